/*
 * Turns a tree of instances into JSON scene text and back. Writing is one recursive walk,
 * writeInstance, over a sink that either builds a JSON value or appends text; reading goes through
 * SceneReader, which fills a given instance and creates its children. The two sides treat trouble
 * differently: a write stops at the first bad value with a message in error, while a read drops
 * the bad part, adds a warning to the project and goes on. Script text stays out of the JSON,
 * which holds a relative path that the reader loads the script from. The streaming writer hands
 * out pieces before it knows whether the walk succeeds, so its result counts only once error is
 * still empty.
 */
#include "engine/files/scene_file.h"

#include <charconv>
#include <cstdio>
#include <functional>
#include <cmath>
#include <limits>
#include <type_traits>
#include <unordered_map>

#include <fmt/format.h>

#include "engine/core/datamodel.h"
#include "engine/core/script.h"

namespace orvane {

namespace fs = std::filesystem;

// Takes one character per round: the lead byte gives the length and, for four lead bytes, a
// narrower range for the second byte. That range is what rejects overlong forms, surrogates and
// values above U+10FFFF. Empty text is valid.
bool isValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t length = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
        // C0 and C1 are left out because they could only start an overlong form of ASCII; 80 to BF
        // cannot lead at all, and both end in the false below.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            // Below A0 the character would fit in two bytes: E0 80 80 is refused.
            if (c == 0xE0) lo = 0xA0;
            // ED 9F BF is U+D7FF, the last character before the surrogates.
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) lo = 0x90;
            // F4 8F BF BF is U+10FFFF, the highest character there is.
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        // The length test must stay first, since it keeps p[1] and the loop below inside the text:
        // a lone C3 at the end has one byte left where two are needed.
        if (static_cast<std::size_t>(end - p) < length || p[1] < lo || p[1] > hi) return false;
        for (std::size_t i = 2; i < length; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF) return false;
        }
        p += length;
    }
    return true;
}

namespace {

// JSON has no notation for infinity or NaN, so a value holding one would not read back as a
// number. Kinds without numbers pass.
bool isSavable(const Value& value) {
    if (const auto* number = std::get_if<double>(&value)) return std::isfinite(*number);
    if (const auto* v = std::get_if<Vec3>(&value)) return isFinite(*v);
    if (const auto* v = std::get_if<Color>(&value)) return isFinite(*v);
    if (const auto* v = std::get_if<Vec2>(&value)) return isFinite(*v);
    if (const auto* v = std::get_if<UDim2>(&value)) return isFinite(*v);
    return true;
}

// Appends a number given as to_chars writes it (fixed or scientific, shortest round trip) in the
// layout the JSON library gives doubles: fixed with at least one decimal ("64.0", "0.001") while the
// decimal point stays within 15 digits on the left and 4 zeros on the right, else one digit, the
// other digits after a point and an exponent of at least two digits ("1e-07", "1.5e+20").
void appendNumberText(std::string& out, std::string_view text) {
    std::size_t at = 0;
    if (text[at] == '-') {
        out += '-';
        ++at;
    }
    // Collects the digits without the point, and the point's place as a count of the digits before
    // it: 6.4e+01 gives digits 64, point 1 and exponent 1. Both callers pass shortest forms, which
    // stay well below 48 digits.
    char digits[48];
    int count = 0;
    int point = -1;
    for (; at < text.size() && text[at] != 'e' && count < 48; ++at) {
        if (text[at] == '.') point = count;
        else digits[count++] = text[at];
    }
    int exponent = 0;
    if (at < text.size()) {
        ++at;
        // from_chars accepts a minus but not a plus, so a plus has to be stepped over.
        if (text[at] == '+') ++at;
        std::from_chars(text.data() + at, text.data() + text.size(), exponent);
    }
    if (point < 0) point = count;
    // Zeros at both ends are dropped, but one digit stays, so that zero itself is left as a single
    // 0. 0.001 has digits 0001 and point 1; first becomes 3, which gives k = 1 and n = -2.
    int first = 0;
    while (first < count - 1 && digits[first] == '0') ++first;
    int last = count;
    while (last > first + 1 && digits[last - 1] == '0') --last;
    const char* d = digits + first;
    const int k = last - first;          // significant digits
    const int n = point - first + exponent;  // where the decimal point stands after them
    if (k == 1 && d[0] == '0') {
        // The sign was written above, so negative zero comes out as -0.0 and keeps its sign.
        out += "0.0";
    } else if (k <= n && n <= 15) {
        // The digits end at or before the point, so zeros fill the gap: 100 has k = 1 and n = 3,
        // and becomes 1, 00 and .0.
        out.append(d, static_cast<std::size_t>(k));
        out.append(static_cast<std::size_t>(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= 15) {
        // The point falls inside the digits: 125 with n = 2 gives 12.5.
        out.append(d, static_cast<std::size_t>(n));
        out += '.';
        out.append(d + n, static_cast<std::size_t>(k - n));
    } else if (-4 < n && n <= 0) {
        // The point stands before the digits: 1 with n = -2 gives 0.001.
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out.append(d, static_cast<std::size_t>(k));
    } else {
        out += d[0];
        if (k > 1) {
            out += '.';
            out.append(d + 1, static_cast<std::size_t>(k - 1));
        }
        // One digit now stands before the point, so the exponent is one less than n: 1.5e+20 has n
        // = 21 and gets its 20 back.
        int e = n - 1;
        out += e < 0 ? "e-" : "e+";
        if (e < 0) e = -e;
        if (e < 10) out += '0';
        char buffer[8];
        out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, e).ptr);
    }
}

// The instance tree is written through one walk that reports what it writes in the order of the
// file, as nlohmann's SAX events: into a JSON value (writeSceneInstance) or straight into the file's
// text (writeSceneDocument), which saves building and freeing a whole document per save.
using DomSink = nlohmann::detail::json_sax_dom_parser<SceneJson>;

// Writes the text that SceneJson::dump(2) writes for the same events. With a writer, the text is
// handed over whenever about a megabyte has gathered.
class TextSink {
public:
    using Writer = std::function<void(std::string_view)>;

    // Keeps a reference and a pointer, not copies, so the string and the writer must outlive the
    // sink. With a null writer the text just gathers in the string.
    TextSink(std::string& out, const Writer* writer) : out_(out), writer_(writer) {}

    // The size arguments are ignored; they are there so that the walk can call this sink and the
    // DOM builder alike.
    bool start_object(std::size_t = 0) { return open('{'); }
    bool end_object() { return close('}'); }
    bool start_array(std::size_t = 0) { return open('['); }
    bool end_array() { return close(']'); }
    // Needs an open object. The comma and line break belong to the key, so the value that follows
    // adds none of its own.
    bool key(std::string_view name) {
        nextItem();
        quoted(name);
        out_ += ": ";
        return true;
    }
    bool null() { return scalar("null"); }
    bool boolean(bool value) { return scalar(value ? "true" : "false"); }
    bool number_integer(std::int64_t value) {
        beforeValue();
        char buffer[24];
        out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
        return true;
    }
    // The shortest decimal that reads back as the same double.
    bool number_float(double value, const std::string& = {}) {
        beforeValue();
        char buffer[64];
        // The scientific form holds only the significant digits, at most 17 for a double, without
        // padding zeros; appendNumberText then chooses the final layout.
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
        appendNumberText(out_, std::string_view(buffer, static_cast<std::size_t>(written.ptr - buffer)));
        return true;
    }
    // The same for the double of floatToJsonNumber, whose shortest form is the float's own shortest
    // text (at most 15 significant digits name one double only).
    bool number_single(float value) {
        beforeValue();
        char buffer[32];
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
        appendNumberText(out_, std::string_view(buffer, static_cast<std::size_t>(written.ptr - buffer)));
        return true;
    }
    bool string(std::string_view text) {
        beforeValue();
        quoted(text);
        return true;
    }

private:
    // One open bracket. empty decides whether the next item needs a comma before it and whether
    // the closing bracket gets its own line.
    struct Level {
        bool inArray;
        bool empty;
    };

    // Array elements stand on lines of their own; object members are placed by key().
    void beforeValue() {
        // The outermost value has no level around it, so nothing is put before it.
        if (!levels_.empty() && levels_.back().inArray) nextItem();
    }
    void nextItem() {
        Level& level = levels_.back();
        // The separator goes before an item rather than after it, so no comma is left hanging when
        // the container closes.
        out_ += level.empty ? "\n" : ",\n";
        level.empty = false;
        indent(levels_.size());
    }
    bool open(char bracket) {
        // Must run before the push: it places the bracket as an item of the container around it,
        // not of the new one.
        beforeValue();
        out_ += bracket;
        levels_.push_back({bracket == '[', true});
        return true;
    }
    bool close(char bracket) {
        const bool empty = levels_.back().empty;
        // Popped before the indent, so that the bracket lines up with the line that opened the
        // container. An empty container skips the line break and stays {} or [].
        levels_.pop_back();
        if (!empty) {
            out_ += '\n';
            indent(levels_.size());
        }
        out_ += bracket;
        // Checked only at closing brackets, so a piece may exceed the limit, but it does not end
        // inside a string or number. Text after the last handover stays in out_ for the caller to
        // pass on.
        if (writer_ && out_.size() >= kPieceSize) {
            (*writer_)(out_);
            out_.clear();
        }
        return true;
    }
    bool scalar(std::string_view text) {
        beforeValue();
        out_ += text;
        return true;
    }
    void indent(std::size_t depth) { out_.append(2 * depth, ' '); }
    // UTF-8 passes unchanged (it was checked before); quotes, backslashes and control characters are
    // escaped as the JSON library escapes them.
    void quoted(std::string_view text) {
        out_ += '"';
        // Start of the stretch that is not copied yet. Ordinary characters go over in whole
        // stretches: a"b appends a, then the escaped quote, then b after the loop.
        std::size_t plain = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Without the unsigned cast, the bytes of non-ASCII characters could be negative and
            // be taken for control characters.
            const auto c = static_cast<unsigned char>(text[i]);
            if (c >= 0x20 && c != '"' && c != '\\') continue;
            out_.append(text, plain, i - plain);
            plain = i + 1;
            switch (c) {
                case '"': out_ += "\\\""; break;
                case '\\': out_ += "\\\\"; break;
                case '\b': out_ += "\\b"; break;
                case '\f': out_ += "\\f"; break;
                case '\n': out_ += "\\n"; break;
                case '\r': out_ += "\\r"; break;
                case '\t': out_ += "\\t"; break;
                default: {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                    out_ += buffer;
                }
            }
        }
        out_.append(text, plain, std::string_view::npos);
        out_ += '"';
    }

    static constexpr std::size_t kPieceSize = 1u << 20;

    std::string& out_;
    const Writer* writer_;
    std::vector<Level> levels_;
};

// The DOM builder takes its text by non-constant reference; the text writer only reads it.
template <typename Sink>
void emitKey(Sink& sink, std::string_view name) {
    if constexpr (std::is_same_v<Sink, TextSink>) {
        sink.key(name);
    } else {
        std::string text(name);
        sink.key(text);
    }
}

template <typename Sink>
void emitString(Sink& sink, const std::string& text) {
    if constexpr (std::is_same_v<Sink, TextSink>) {
        sink.string(text);
    } else {
        std::string copy = text;
        sink.string(copy);
    }
}

template <typename Sink>
void emitFloats(Sink& sink, std::initializer_list<float> values) {
    sink.start_array(values.size());
    for (float v : values) {
        if constexpr (std::is_same_v<Sink, TextSink>) {
            // Both branches stand for the same number; this one skips the detour through a double
            // because only the text is wanted.
            sink.number_single(v);
        } else {
            sink.number_float(floatToJsonNumber(v), {});
        }
    }
    sink.end_array();
}

template <typename Sink>
void emitValue(Sink& sink, const Value& value) {
    switch (valueKind(value)) {
        case ValueKind::Bool:
            sink.boolean(std::get<bool>(value));
            return;
        case ValueKind::Number:
            sink.number_float(std::get<double>(value), {});
            return;
        case ValueKind::String:
            emitString(sink, std::get<std::string>(value));
            return;
        case ValueKind::Vec3: {
            const Vec3& v = std::get<Vec3>(value);
            emitFloats(sink, {v.x, v.y, v.z});
            return;
        }
        case ValueKind::Color: {
            const Color& c = std::get<Color>(value);
            // Alpha is not written; valueFromJson sets it to 1 on reading.
            emitFloats(sink, {c.r, c.g, c.b});
            return;
        }
        case ValueKind::Vec2: {
            const Vec2& v = std::get<Vec2>(value);
            emitFloats(sink, {v.x, v.y});
            return;
        }
        case ValueKind::UDim2: {
            const UDim2& u = std::get<UDim2>(value);
            emitFloats(sink, {u.xScale, u.xOffset, u.yScale, u.yOffset});
            return;
        }
        case ValueKind::Nil:
        case ValueKind::Instance:
        case ValueKind::Table:
            // These kinds have no JSON form here, and valueFromJson refuses them, so such a null
            // does not read back.
            sink.null();
            return;
    }
}


// Stops at the first value that could not be read back, with the message in error.
template <typename Sink>
void writeInstance(const Instance& instance, ScriptFileList& scripts, std::string& error, std::size_t depth,
                   Sink& sink) {
    // The root counts as depth 0. readChildren applies the same limit, so a tree that passes here
    // is not cut for its depth on reading. The test also bounds the recursion.
    if (depth > kMaxSceneDepth) {
        error = fmt::format("{} is nested more than {} levels deep, so the game cannot be saved", instance.fullName(),
                            kMaxSceneDepth);
        return;
    }
    if (!isValidUtf8(instance.id())) {
        error = fmt::format("The id of {} is not UTF-8 text, so the game cannot be saved", instance.fullName());
        // From here on an error return may leave objects open in the sink, so whoever started the
        // walk must discard what was written.
        return;
    }
    sink.start_object(std::size_t(-1));
    emitKey(sink, "id");
    emitString(sink, instance.id());
    emitKey(sink, "class");
    emitString(sink, std::string(instance.className()));

    emitKey(sink, "properties");
    sink.start_object(std::size_t(-1));
    // The order comes from the class descriptors, so saving an unchanged tree writes its
    // properties in the same order again.
    for (const PropertyDescriptor* row : savedProperties(instance.classDescriptor())) {
        const Value value = row->get(instance);
        if (!isSavable(value)) {
            error = fmt::format("{}.{} is not a finite number, so the game cannot be saved", instance.fullName(),
                                row->name);
            return;
        }
        if (const auto* text = std::get_if<std::string>(&value); text && !isValidUtf8(*text)) {
            error = fmt::format("{}.{} is not UTF-8 text, so the game cannot be saved", instance.fullName(), row->name);
            return;
        }
        emitKey(sink, row->name);
        emitValue(sink, value);
    }
    sink.end_object();

    if (instance.isA("BaseScript")) {
        // The static cast relies on the isA test above. shared_from_this requires that a
        // shared_ptr already owns the instance.
        auto script = std::static_pointer_cast<BaseScript>(std::const_pointer_cast<Instance>(instance.shared_from_this()));
        // Written with forward slashes, which the reader turns back into a path below the project
        // folder.
        std::string source = genericUtf8(scriptFilePath(scripts, script));
        if (!isValidUtf8(source)) {
            error = fmt::format("The script file name of {} is not UTF-8 text, so the game cannot be saved",
                                instance.fullName());
            return;
        }
        emitKey(sink, "source");
        emitString(sink, source);
    }

    // Without children the member is left out; the reader takes a missing one as none.
    if (!instance.children().empty()) {
        emitKey(sink, "children");
        sink.start_array(instance.children().size());
        for (const InstancePtr& child : instance.children()) {
            writeInstance(*child, scripts, error, depth + 1, sink);
            // Ends the walk at all levels in turn, so the first message is kept and nothing more
            // is written.
            if (!error.empty()) return;
        }
        sink.end_array();
    }
    sink.end_object();
}

// The state of one readSceneInstance call.
struct SceneReader {
    Project& project;
    // Which instance took each id of the file; a second instance with the same id keeps its own.
    std::unordered_map<std::string, const Instance*> ids;

    void warn(std::string text) { project.warnings.push_back(std::move(text)); }

    // Gives empty text for a missing member and for one that is not a string. The view points into
    // the JSON value and must not outlive it.
    static std::string_view stringMember(const SceneJson& object, std::string_view name) {
        if (!object.is_object()) return {};
        const auto it = object.find(name);
        return it != object.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>())
                                                     : std::string_view();
    }

    void readId(const SceneJson& object, Instance& target) {
        const auto it = object.find("id");
        if (it == object.end() || !it->is_string()) return;
        const std::string& id = it->get_ref<const std::string&>();
        // The first instance to use an id claims it. Reading the same instance twice with one id
        // is no clash, as when a service is listed twice. A missing id leaves the target with its
        // own.
        const auto [claim, fresh] = ids.try_emplace(id, &target);
        if (!fresh && claim->second != &target) {
            warn(fmt::format("Duplicate id \"{}\" on a {} replaced with a new id", id, target.className()));
            return;
        }
        target.setId(id);
    }

    void readProperties(const SceneJson& object, Instance& target) {
        const auto it = object.find("properties");
        if (it == object.end() || !it->is_object()) return;
        const ClassDescriptor& descriptor = target.classDescriptor();
        for (const auto& [key, json] : it->items()) {
            const PropertyDescriptor* row = descriptor.findProperty(key);
            // The same kinds of row that savedProperties leaves out: those without a setter and
            // those that refer to an instance.
            if (!row || !row->set || row->kind == ValueKind::Instance) {
                warn(fmt::format("{} has no property {}; ignored", descriptor.name, key));
                continue;
            }
            Value value;
            if (!valueFromJson(json, row->kind, value)) {
                warn(fmt::format("{}.{} has an invalid value; ignored", target.fullName(), key));
                continue;
            }
            // The setter reports a refusal as text and success as an empty string; a refusal
            // becomes a warning and reading goes on.
            if (std::string problem = row->set(target, value); !problem.empty()) warn(std::move(problem));
        }
    }

    void readSource(const SceneJson& object, const InstancePtr& target) {
        auto& script = static_cast<BaseScript&>(*target);
        const fs::path relative = pathFromUtf8(stringMember(object, "source"));
        // The path is joined to the project folder below, so an absolute one or one with a .. part
        // must not get through. A missing source gives an empty path and ends here as well.
        if (!isSafeRelativePath(relative)) {
            warn(fmt::format("Script {} has an invalid source path", script.name()));
            return;
        }
        const fs::path file = project.folder / relative;
        std::optional<std::string> bytes = readTextFile(file);
        if (!bytes) {
            warn(fmt::format("Script file {} is missing", genericUtf8(relative)));
            return;
        }
        // Has to come before the record below, which moves the bytes away.
        script.setSource(*bytes);
        std::error_code ec;
        fs::file_time_type written = fs::last_write_time(file, ec);
        // When the time cannot be read, the lowest possible one stands in, and the script is still
        // recorded.
        if (ec) written = fs::file_time_type::min();
        project.scriptFiles[script.id()] =
            ScriptFileRecord{relative, written, std::static_pointer_cast<BaseScript>(target), std::move(*bytes)};
    }

    void readChildren(const SceneJson& object, const InstancePtr& target, std::size_t depth) {
        const auto it = object.find("children");
        if (it == object.end() || !it->is_array()) return;
        const bool isGame = target->isA("DataModel");
        for (const SceneJson& element : *it) {
            const std::string_view className = stringMember(element, "class");
            if (isGame) {
                // Directly under the game, a class that names a service is read into the instance
                // getService returns instead of a new one. Other classes fall through to the
                // factory.
                if (InstancePtr service = static_cast<DataModel&>(*target).getService(className)) {
                    read(element, service, depth + 1);
                    continue;
                }
            }
            const ClassDescriptor* descriptor = findClass(className);
            // A class may be known and yet have no factory; it cannot be created from a file
            // either.
            if (!descriptor || !descriptor->factory) {
                warn(fmt::format("Unknown class \"{}\" skipped with its children", className));
                continue;
            }
            if (depth + 1 > kMaxSceneDepth) {
                warn(fmt::format("A {} nested more than {} levels deep skipped with its children", className,
                                 kMaxSceneDepth));
                continue;
            }
            InstancePtr child = descriptor->factory();
            // The child is filled with its whole subtree before it gets a parent, so the tree does
            // not receive a half-read instance.
            read(element, child, depth + 1);
            (void)child->setParent(target);
        }
    }

    void read(const SceneJson& object, const InstancePtr& target, std::size_t depth) {
        if (!object.is_object()) return;
        // The id comes first because readSource files the script under it; the properties come
        // before the source, so that its warnings show the name from the file.
        readId(object, *target);
        readProperties(object, *target);
        if (target->isA("BaseScript")) readSource(object, target);
        readChildren(object, target, depth);
    }
};

}  // namespace

// The rows point into the class descriptors and are not owned by the result. The writer takes what
// to save from here.
std::vector<const PropertyDescriptor*> savedProperties(const ClassDescriptor& descriptor) {
    std::vector<const ClassDescriptor*> chain;
    for (const ClassDescriptor* d = &descriptor; d; d = d->base) chain.push_back(d);
    std::vector<const PropertyDescriptor*> rows;
    // The chain was gathered from the class up to its root, so walking it backwards puts inherited
    // rows first.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const bool isBaseScript = (*it)->name == "BaseScript";
        for (const PropertyDescriptor& row : (*it)->properties) {
            if (!row.set || row.kind == ValueKind::Instance) continue;
            // The script's text lives in its own file, named by the source member that
            // writeInstance adds.
            if (isBaseScript && row.name == "Source") continue;
            rows.push_back(&row);
        }
    }
    return rows;
}

// error must be empty on entry, since any text in it counts as failure. A failed walk returns a
// null value instead of the part built so far.
SceneJson writeSceneInstance(const Instance& instance, ScriptFileList& scripts, std::string& error) {
    SceneJson out;
    DomSink sink(out, false);
    writeInstance(instance, scripts, error, 0, sink);
    return error.empty() ? out : SceneJson();
}

void writeSceneDocument(const DataModel& game, ScriptFileList& scripts, std::string& error,
                        const std::function<void(std::string_view)>& write) {
    std::string text;
    // Twice the size at which a piece is handed over, so the text can run past that size without
    // growing the buffer. Clearing a string normally keeps its storage for the next piece.
    text.reserve(2u << 20);
    TextSink sink(text, &write);
    sink.start_object();
    sink.key("format");
    sink.number_integer(kSceneFormat);
    sink.key("game");
    writeInstance(game, scripts, error, 0, sink);
    // Pieces may have gone to write already; the caller has to throw them away when error is set.
    if (!error.empty()) return;
    sink.end_object();
    text += '\n';
    // Hands over what gathered since the last full piece, at least the final line break, so a
    // successful save calls write at least once.
    write(text);
}

std::string writeSceneDocument(const DataModel& game, ScriptFileList& scripts, std::string& error) {
    std::string text;
    writeSceneDocument(game, scripts, error, [&text](std::string_view piece) { text += piece; });
    // Empty text means failure, since a successful save holds at least the outer object.
    if (!error.empty()) text.clear();
    return text;
}

void readSceneInstance(Project& project, const SceneJson& object, const InstancePtr& target) {
    // The table of ids lives for this one call, so duplicates are found within the object being
    // read, not against instances read earlier.
    SceneReader reader{project, {}};
    reader.read(object, target, 0);
}

// Uses the same emitValue as the scene writer, so a single value gets the form it has in a scene.
SceneJson valueToJson(const Value& value) {
    SceneJson out;
    DomSink sink(out, false);
    emitValue(sink, value);
    return out;
}

// The wanted kind decides which JSON is accepted, without conversion between kinds: the text "5"
// is no Number, while the integer 5 becomes 5.0. On false, value is left as it was.
bool valueFromJson(const SceneJson& json, ValueKind kind, Value& value) {
    float f[4];
    switch (kind) {
        case ValueKind::Bool:
            if (!json.is_boolean()) return false;
            value = json.get<bool>();
            return true;
        case ValueKind::Number: {
            if (!json.is_number()) return false;
            const double number = json.get<double>();
            if (!std::isfinite(number)) return false;
            value = number;
            return true;
        }
        case ValueKind::String:
            if (!json.is_string()) return false;
            value = json.get<std::string>();
            return true;
        case ValueKind::Vec3:
            if (!readNumberArray(json, f, 3)) return false;
            value = Vec3{f[0], f[1], f[2]};
            return true;
        case ValueKind::Color:
            if (!readNumberArray(json, f, 3)) return false;
            value = Color{f[0], f[1], f[2], 1};
            return true;
        case ValueKind::Vec2:
            if (!readNumberArray(json, f, 2)) return false;
            value = Vec2{f[0], f[1]};
            return true;
        case ValueKind::UDim2:
            if (!readNumberArray(json, f, 4)) return false;
            value = UDim2{f[0], f[1], f[2], f[3]};
            return true;
        case ValueKind::Nil:
        case ValueKind::Instance:
        case ValueKind::Table:
            break;
    }
    return false;
}

// Needs exactly count elements, and count may be at most 4, the size of the buffer. Integers and
// fractions may be mixed, as in [1, 0.5, 0].
bool readNumberArray(const SceneJson& json, float* out, std::size_t count) {
    if (!json.is_array() || json.size() != count) return false;
    float values[4];
    if (count > std::size(values)) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const SceneJson& element = json[i];
        // is_number_integer holds for unsigned numbers too, so they are excluded here and read as
        // unsigned below; otherwise values above the signed range would wrap.
        if (element.is_number_integer() && !element.is_number_unsigned()) {
            values[i] = static_cast<float>(element.get<std::int64_t>());
        } else if (element.is_number_unsigned()) {
            values[i] = static_cast<float>(element.get<std::uint64_t>());
        } else if (element.is_number_float()) {
            // Beyond the float range the conversion itself would be undefined; such a number is not a
            // float at all.
            const double d = element.get<double>();
            // Written as a negated <= so that NaN, which fails any comparison, is refused too.
            if (!(std::fabs(d) <= std::numeric_limits<float>::max())) return false;
            values[i] = static_cast<float>(d);
        } else {
            return false;
        }
        if (!std::isfinite(values[i])) return false;
    }
    // Copied only after all elements have passed, so out is unchanged on failure.
    std::copy(values, values + count, out);
    return true;
}

// Goes through the float's shortest text to get the double a person would type: 0.1f becomes 0.1,
// whereas plain widening gives 0.10000000149011612 and would put those digits in the file.
double floatToJsonNumber(float value) {
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (written.ec != std::errc()) return 0;
    double result = 0;
    const auto parsed = std::from_chars(buffer, written.ptr, result, std::chars_format::general);
    return parsed.ec == std::errc() ? result : 0;
}

// Judges the text alone, with both kinds of slash and drive letters considered on any platform,
// since a scene may come from another one.
bool isSafeRelativePath(const fs::path& path) {
    const std::string& text = path.native();
    if (text.empty() || path.is_absolute()) return false;
    // A leading backslash is an ordinary character to a POSIX path, so is_absolute does not catch
    // it.
    if (text[0] == '/' || text[0] == '\\') return false;
    const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (text.size() >= 2 && isLetter(text[0]) && text[1] == ':') return false;
    std::size_t start = 0;
    // Looks at the parts between separators: a/../b is refused, while a..b/c passes because no
    // part is exactly two dots. When no separator is left, start moves past the end and the loop
    // stops.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("/\\", start);
        if (end == std::string::npos) end = text.size();
        if (std::string_view(text).substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

fs::path pathFromUtf8(std::string_view text) { return fs::path(std::string(text)); }

std::string genericUtf8(const fs::path& path) {
    std::string text = path.native();
    for (char& c : text) {
        // Replaces every backslash, including one that is part of a file name where the platform
        // allows that.
        if (c == '\\') c = '/';
    }
    return text;
}

}  // namespace orvane
