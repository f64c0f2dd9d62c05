// Runs a stream of tree operations, property assignments and GUI presses, as scripts, files, peers
// and the player would issue them, against one game and a pool of instances: any sequence and any
// Value must give results or error texts, never a crash, and must keep the tree consistent and
// every stored number finite.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/datamodel.h"
#include "engine/core/gui_layout.h"
#include "engine/core/lighting.h"
#include "engine/core/reflection.h"

namespace {

using namespace orvane;

// Turns the fuzzer's bytes into typed values through one read position shared by all the readers,
// so what each draw means depends on how many bytes the earlier ones took. Adding or reordering a
// draw changes what an existing input does. The bytes are borrowed, not copied.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    // Past the end this gives 0 rather than failing, so a step begun on the last byte still
    // finishes: number() then yields NaN, text() an empty string and makeValue() an empty Value.
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    double number() {
        switch (byte() % 6) {
            case 0: return std::nan("");
            case 1: return INFINITY;
            case 2: return -INFINITY;
            // The byte is read as signed and quartered, giving small exact values from -32 to
            // 31.75; 0xFE is -2 and becomes -0.5.
            case 3: return static_cast<double>(static_cast<std::int8_t>(byte())) / 4.0;
            // Remainders 4 and 5 both land here and take eight raw bytes, so any bit pattern of a
            // double can come out, including further NaNs and infinities.
            default: {
                double d = 0;
                std::uint8_t raw[sizeof d];
                for (std::uint8_t& b : raw) b = byte();
                std::memcpy(&d, raw, sizeof d);
                return d;
            }
        }
    }
    float component() { return static_cast<float>(number()); }
    std::string text() {
        static const char* const words[] = {"Block", "ball", "WEDGE", "Metal", "diamondplate", "Lava", "", " Ball"};
        // An odd byte picks from the list, and the 8 must match its length. An even one gives 0 to
        // 11 arbitrary bytes, which may include zero bytes.
        if (byte() % 2) return words[byte() % 8];
        std::string s(byte() % 12, '\0');
        for (char& c : s) c = static_cast<char>(byte());
        return s;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

Value makeValue(Input& in, const std::vector<InstancePtr>& pool) {
    switch (in.byte() % 10) {
        case 0: return Value{};
        case 1: return Value{in.byte() % 2 == 1};
        case 2: return Value{in.number()};
        case 3: return Value{in.text()};
        // Braces fix the order of the draws from left to right, so the same input builds the same
        // vector everywhere.
        case 4: return Value{Vec3{in.component(), in.component(), in.component()}};
        case 5: return Value{Color{in.component(), in.component(), in.component(), in.component()}};
        // The empty check comes first because the remainder by the pool's size would otherwise
        // divide by zero. Bytes 5 and 9 with a pool of four give pool[1]; a first byte divisible
        // by four gives a null reference.
        case 6: return Value{pool.empty() || in.byte() % 4 == 0 ? InstancePtr() : pool[in.byte() % pool.size()]};
        case 7: return Value{TablePtr(std::make_shared<ValueTable>())};
        case 8: return Value{Vec2{in.component(), in.component()}};
        default: return Value{UDim2{in.component(), in.component(), in.component(), in.component()}};
    }
}

bool finiteValue(const Value& v) {
    switch (valueKind(v)) {
        case ValueKind::Number: return std::isfinite(std::get<double>(v));
        case ValueKind::Vec3: return isFinite(std::get<Vec3>(v));
        case ValueKind::Color: return isFinite(std::get<Color>(v));
        case ValueKind::Vec2: return isFinite(std::get<Vec2>(v));
        case ValueKind::UDim2: return isFinite(std::get<UDim2>(v));
        default: return true;
    }
}

// Every stored number is finite, and the time of day stays within [0, 24).
void checkProperties(const Instance& instance) {
    // Each descriptor lists its own properties, so the walk follows base up to the root to reach
    // the inherited ones too.
    for (const ClassDescriptor* d = &instance.classDescriptor(); d; d = d->base) {
        for (const PropertyDescriptor& row : d->properties) {
            if (!finiteValue(row.get(instance))) std::abort();
        }
    }
    if (const auto* lighting = dynamic_cast<const Lighting*>(&instance)) {
        // Written as a negated range so that NaN, which fails both comparisons, aborts as well.
        if (!(lighting->clockTime() >= 0 && lighting->clockTime() < 24)) std::abort();
    }
}

// Parent links and child lists agree.
void checkTree(const std::vector<InstancePtr>& pool) {
    for (const InstancePtr& instance : pool) {
        for (const InstancePtr& child : instance->children()) {
            if (child->parent() != instance) std::abort();
        }
        if (InstancePtr parent = instance->parent()) {
            // The index an instance reports must be its real place among its siblings, so every
            // insertion, move or removal has to keep it in step.
            if (parent->children()[instance->childIndex()] != instance) std::abort();
        }
        if (instance->id().size() != 32) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    auto game = DataModel::create();
    // The game sits at index 0 and entries are never removed, so the remainders by pool.size() are
    // always defined. Destroyed or detached instances stay in the pool and go on being picked.
    std::vector<InstancePtr> pool{game};
    for (const InstancePtr& service : game->children()) pool.push_back(service);
    std::vector<const ClassDescriptor*> makeable;
    for (const ClassDescriptor* d : classRegistry()) {
        if (d->factory) makeable.push_back(d);
    }

    // Lives across steps, so a press can be followed by a release against a layout made after the
    // tree has changed.
    GuiPointer pointer;

    int steps = 0;
    // The counter is raised before the comparison, so at most 399 steps run however long the input
    // is.
    while (!in.empty() && ++steps < 400) {
        InstancePtr subject = pool[in.byte() % pool.size()];
        switch (in.byte() % 10) {
            case 0:
                if (pool.size() < 64) pool.push_back(makeable[in.byte() % makeable.size()]->factory());
                break;
            case 1: {
                const std::uint8_t pick = in.byte();
                // The parent may be null, the subject itself or one of its own descendants, so
                // impossible moves are tried too. A pick of 7 in a pool of four gives pool[3]; a
                // pick of 10 gives null.
                InstancePtr parent = pick % 5 == 0 ? nullptr : pool[pick % pool.size()];
                // One byte in four appends; the others ask for positions 0 to 7, which can lie
                // beyond the end of the child list.
                const std::size_t index = in.byte() % 4 == 0 ? Instance::kAppend : in.byte() % 8;
                (void)subject->setParentAt(parent, index);
                break;
            }
            case 2: (void)subject->destroy(); break;
            case 3:
                // Copies parented back into their source double it: keep trees small.
                if (pool.size() < 64 && subject->descendants().size() < 256) {
                    if (InstancePtr copy = subject->clone(in.byte() % 2 == 0)) pool.push_back(copy);
                }
                break;
            case 4:
            case 5: {
                std::vector<const PropertyDescriptor*> rows;
                for (const ClassDescriptor* d = &subject->classDescriptor(); d; d = d->base) {
                    for (const PropertyDescriptor& row : d->properties) rows.push_back(&row);
                }
                const PropertyDescriptor* row = rows.empty() ? nullptr : rows[in.byte() % rows.size()];
                // Rows without a setter are skipped. The value's kind is drawn without regard to
                // the property's, so refusals are expected and the result is dropped; what matters
                // is the state checked next.
                if (row && row->set) (void)row->set(*subject, makeValue(in, pool));
                checkProperties(*subject);
                break;
            }
            case 6: (void)subject->findFirstChild(in.text(), in.byte() % 2 == 0); break;
            case 7: (void)subject->fullName(); (void)subject->descendants(); break;
            case 8: {
                // The GUI as the player shows it: laid out, then pressed or released somewhere.
                const auto items = layoutGui(*game, {in.component(), in.component()}, in.component());
                for (const GuiDrawItem& item : items) {
                    if (item.width < 0 || item.height < 0) std::abort();
                }
                const Vec2 point{in.component(), in.component()};
                if (in.byte() % 2 == 0) {
                    (void)pointer.press(items, point);
                } else {
                    (void)pointer.release(items, point);
                }
                break;
            }
            default: {
                // This leaves only the switch, so the tree check below still runs. The bound keeps
                // repeated whole-game copies affordable.
                if (game->descendants().size() > 512) break;
                const std::shared_ptr<DataModel> copy = game->clone();
                if (copy->children().size() < game->children().size()) std::abort();
                break;
            }
        }
        // Checking after every step makes an abort point at the operation that broke the links.
        checkTree(pool);
    }
    // During the run only the subject of an assignment is checked, so this last pass covers
    // created and copied instances, and any that changed through another one.
    for (const InstancePtr& instance : pool) checkProperties(*instance);
    return 0;
}
