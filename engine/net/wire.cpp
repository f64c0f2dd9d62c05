/*
 * Turns Values and message fields into bytes and back, and groups outgoing messages into packets.
 * A sender calls begin on the builder, appends fields to the buffer it returns with the write
 * functions, and finally calls take. A receiver walks the same fields in the same order with a
 * WireReader, whose position moves forward only and whose ok flag records failure for the whole
 * packet. Fields carry no names, so writer and reader must agree on order and width.
 */
#include "engine/net/wire.h"

#include <bit>
#include <cstring>
#include <limits>
#include <utility>

namespace orvane {

namespace wire {

void writeU8(std::vector<std::uint8_t>& out, std::uint8_t v) { out.push_back(v); }

// The lowest byte goes first whatever the byte order of the machine: 0x12345678 is written as 78
// 56 34 12. readU32 reverses exactly this.
void writeU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                   static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    out.insert(out.end(), bytes, bytes + 4);
}

// The bit pattern travels unchanged, so a negative zero or a NaN is not normalised on the way.
void writeFloat(std::vector<std::uint8_t>& out, float v) { writeU32(out, std::bit_cast<std::uint32_t>(v)); }

void writeDouble(std::vector<std::uint8_t>& out, double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    out.insert(out.end(), bytes, bytes + 8);
}

// Seven bits a byte, lowest group first, with the high bit meaning that more follow. 300 is 0x80
// or more, so its low seven bits 0x2C leave as 0xAC; the remaining 2 ends the number, giving AC
// 02. Zero still takes one byte.
void writeVarint(std::vector<std::uint8_t>& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<std::uint8_t>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
}

// The length counts bytes, not characters, and no terminator is written, so a string may contain
// zero bytes.
void writeString(std::vector<std::uint8_t>& out, std::string_view s) {
    writeVarint(out, s.size());
    out.insert(out.end(), s.begin(), s.end());
}

void writeVec3(std::vector<std::uint8_t>& out, Vec3 v) {
    writeFloat(out, v.x);
    writeFloat(out, v.y);
    writeFloat(out, v.z);
}

namespace {

void writeTag(std::vector<std::uint8_t>& out, Tag tag) { out.push_back(static_cast<std::uint8_t>(tag)); }

// Visitor with one overload for each kind a Value can hold. Each writes its tag and then the
// payload that readValueAt expects for it; a changed payload must change there and in valueBytes
// too.
struct ValueWriter {
    std::vector<std::uint8_t>& out;
    const IdFunction& ids;

    void operator()(std::monostate) const { writeTag(out, Tag::Nil); }
    // The tag itself carries the truth value, so no payload follows.
    void operator()(bool b) const { writeTag(out, b ? Tag::True : Tag::False); }
    void operator()(double d) const {
        writeTag(out, Tag::Number);
        writeDouble(out, d);
    }
    void operator()(const std::string& s) const {
        writeTag(out, Tag::String);
        writeString(out, s);
    }
    void operator()(Vec3 v) const {
        writeTag(out, Tag::Vec3);
        writeVec3(out, v);
    }
    // Alpha is not sent; the reader sets it to 1.
    void operator()(const Color& c) const {
        writeTag(out, Tag::Color);
        writeFloat(out, c.r);
        writeFloat(out, c.g);
        writeFloat(out, c.b);
    }
    void operator()(const InstancePtr& instance) const {
        writeTag(out, Tag::Instance);
        // Testing `ids` first matters because calling an empty std::function throws. Id 0 is read
        // back as a null instance.
        writeVarint(out, instance && ids ? ids(*instance) : 0u);
    }
    void operator()(const TablePtr& table) const {
        writeTag(out, Tag::Table);
        // A null table is written like an empty one, so the peer receives an empty table and not a
        // null.
        if (!table) {
            writeVarint(out, 0);
            return;
        }
        writeVarint(out, table->entries.size());
        // Keys are full Values with tags of their own, and pairs keep the order of `entries`.
        // Nested tables recurse through this same visitor.
        for (const auto& [key, value] : table->entries) {
            std::visit(*this, key);
            std::visit(*this, value);
        }
    }
    void operator()(Vec2 v) const {
        writeTag(out, Tag::Vec2);
        writeFloat(out, v.x);
        writeFloat(out, v.y);
    }
    void operator()(const UDim2& u) const {
        writeTag(out, Tag::UDim2);
        writeFloat(out, u.xScale);
        writeFloat(out, u.xOffset);
        writeFloat(out, u.yScale);
        writeFloat(out, u.yOffset);
    }
};

}  // namespace

void writeValue(std::vector<std::uint8_t>& out, const Value& value, const IdFunction& ids) {
    std::visit(ValueWriter{out, ids}, value);
}

// One byte for each started group of seven bits: 127 takes 1, 128 takes 2 and the largest 64-bit
// value takes 10.
std::size_t varintBytes(std::uint64_t v) {
    std::size_t n = 1;
    for (; v >= 0x80; v >>= 7) ++n;
    return n;
}

// Mirrors ValueWriter without writing anything, the leading 1 in each sum being the tag. The
// string "hi" gives 1 + 1 + 2 = 4; a table holding the single pair 1 and true gives 2 + 9 + 1 =
// 12.
std::size_t valueBytes(const Value& value) {
    struct Sizer {
        std::size_t operator()(std::monostate) const { return 1; }
        std::size_t operator()(bool) const { return 1; }
        std::size_t operator()(double) const { return 1 + 8; }
        std::size_t operator()(const std::string& s) const { return 1 + varintBytes(s.size()) + s.size(); }
        std::size_t operator()(Vec3) const { return 1 + 12; }
        std::size_t operator()(const Color&) const { return 1 + 12; }
        // The id is not known here, so it counts as the longest 32-bit varint: 5 bytes, 6 with the
        // tag.
        std::size_t operator()(const InstancePtr&) const { return 1 + varintBytes(0xFFFFFFFFu); }
        std::size_t operator()(const TablePtr& table) const {
            if (!table) return 1 + 1;
            std::size_t bytes = 1 + varintBytes(table->entries.size());
            for (const auto& [key, item] : table->entries) bytes += std::visit(*this, key) + std::visit(*this, item);
            return bytes;
        }
        std::size_t operator()(Vec2) const { return 1 + 8; }
        std::size_t operator()(const UDim2&) const { return 1 + 16; }
    };
    return std::visit(Sizer{}, value);
}

}  // namespace wire

// Every read ends up here or makes the same check itself. Since position never passes size, the
// subtraction cannot wrap, whereas position + n could for a huge n. The zero fill lets callers
// such as readU32 ignore the result and still return a defined value.
bool WireReader::readBytes(void* dest, std::size_t n) {
    if (!ok || n > size - position) {
        ok = false;
        if (n > 0) std::memset(dest, 0, n);
        return false;
    }
    // An empty packet may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (n > 0) std::memcpy(dest, data + position, n);
    position += n;
    return true;
}

std::uint8_t WireReader::readU8() {
    std::uint8_t b = 0;
    readBytes(&b, 1);
    return b;
}

std::uint32_t WireReader::readU32() {
    std::uint8_t b[4];
    readBytes(b, 4);
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

float WireReader::readFloat() { return std::bit_cast<float>(readU32()); }

double WireReader::readDouble() {
    std::uint8_t b[8];
    readBytes(b, 8);
    std::uint64_t bits = 0;
    // Starts at the last byte, the highest one, so that each shift moves the earlier ones up into
    // place.
    for (int i = 7; i >= 0; --i) bits = bits << 8 | b[i];
    return std::bit_cast<double>(bits);
}

// Returns 0 both for an encoded zero and on failure, so a caller that acts on the number has to
// check ok first.
std::uint64_t WireReader::readVarint() {
    std::uint64_t result = 0;
    int shift = 0;
    for (;;) {
        std::uint8_t byte = 0;
        if (!readBytes(&byte, 1)) return 0;
        result |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return result;
        shift += 7;
        // Shift is 63 after nine bytes and 70 after ten, so a tenth byte is still accepted but may
        // not announce another.
        if (shift >= 64) {
            // A continuation bit on the tenth byte.
            ok = false;
            return 0;
        }
    }
}

std::string WireReader::readString() {
    const std::uint64_t n = readVarint();
    if (!ok) return {};
    // The length comes from the packet, so it is compared with what remains before any memory is
    // allocated for it.
    if (n > size - position) {
        ok = false;
        return {};
    }
    std::string s(reinterpret_cast<const char*>(data + position), static_cast<std::size_t>(n));
    position += static_cast<std::size_t>(n);
    return s;
}

Vec3 WireReader::readVec3() {
    Vec3 v;
    v.x = readFloat();
    v.y = readFloat();
    v.z = readFloat();
    return v;
}

// The result alone does not tell a failed read from a real nil; the caller checks ok.
Value WireReader::readValue(const wire::Resolver& resolve) {
    std::uint64_t budget = entryBudget;
    return readValueAt(resolve, 0, budget);
}

Value WireReader::readValueAt(const wire::Resolver& resolve, int depth, std::uint64_t& budget) {
    using wire::Tag;
    const auto tag = static_cast<Tag>(readU8());
    if (!ok) return {};
    Value result;
    switch (tag) {
        case Tag::Nil: return {};
        case Tag::False: return false;
        case Tag::True: return true;
        case Tag::Number: result = readDouble(); break;
        case Tag::String: result = readString(); break;
        case Tag::Vec3: result = readVec3(); break;
        case Tag::Color: {
            Color c;
            c.r = readFloat();
            c.g = readFloat();
            c.b = readFloat();
            c.a = 1;
            result = c;
            break;
        }
        case Tag::Instance: {
            const std::uint64_t id = readVarint();
            if (!ok) return {};
            // An id that names nothing yields a null instance and leaves ok set: the bytes were
            // well formed, so the values after it can still be read.
            if (id == 0 || id > std::numeric_limits<std::uint32_t>::max() || !resolve) return InstancePtr{};
            return resolve(static_cast<unsigned>(id));
        }
        case Tag::Table: {
            const std::uint64_t n = readVarint();
            if (!ok) return {};
            // The outermost table has depth 0, so eight levels may nest and a ninth fails. The
            // count is checked before reserve, because a few bytes can claim any number of
            // entries.
            if (depth >= maxTableDepth || n > budget) {
                ok = false;
                return {};
            }
            // Subtracted before the entries are read, so nested tables share what is left: an
            // outer table of 16000 entries leaves 384 for everything inside it.
            budget -= n;
            auto table = std::make_shared<ValueTable>();
            table->entries.reserve(static_cast<std::size_t>(n));
            for (std::uint64_t i = 0; i < n && ok; ++i) {
                Value key = readValueAt(resolve, depth + 1, budget);
                if (!ok) break;
                Value value = readValueAt(resolve, depth + 1, budget);
                table->entries.emplace_back(std::move(key), std::move(value));
            }
            return TablePtr(std::move(table));
        }
        case Tag::Vec2: {
            Vec2 v;
            v.x = readFloat();
            v.y = readFloat();
            result = v;
            break;
        }
        case Tag::UDim2: {
            UDim2 u;
            u.xScale = readFloat();
            u.xOffset = readFloat();
            u.yScale = readFloat();
            u.yOffset = readFloat();
            result = u;
            break;
        }
        // A value has no overall length, so an unknown tag cannot be skipped and the rest of the
        // packet has no readable start.
        default: ok = false; return {};
    }
    // Drops values cut short, such as a Vec3 with a real x and zeros for the rest.
    if (!ok) return {};
    return result;
}

namespace net {

// The reference is to `current` itself, so a message must be complete before the next begin, which
// may move those bytes away. With 131071 bytes held the new message still joins the packet; with
// 131072 it opens another.
std::vector<std::uint8_t>& MessageBuilder::begin(std::uint8_t type) {
    if (current.size() >= packetLimit) {
        packets.push_back(std::move(current));
        // A moved-from vector has no guaranteed content, so it is emptied explicitly.
        current = {};
    }
    current.push_back(type);
    return current;
}

// The open packet is closed first, so it comes last in the result. With nothing written the result
// is empty, without an empty packet in it.
std::vector<std::vector<std::uint8_t>> MessageBuilder::take() {
    if (!current.empty()) {
        packets.push_back(std::move(current));
        current = {};
    }
    return std::exchange(packets, {});
}

std::size_t MessageBuilder::size() const {
    std::size_t bytes = current.size();
    for (const auto& packet : packets) bytes += packet.size();
    return bytes;
}

}  // namespace net

}  // namespace orvane
