/*
 * Converts accessories between their JSON text and AccessoryModel. Reading stops at the first rule
 * the text breaks, going from file size, format, version, body part and part count to the fields
 * and limits of each part, and a model comes out only when every part has passed. Writing rounds
 * the numbers and checks nothing, so a caller that wants a file readAccessory accepts must keep to
 * the limits itself. The part check is shared with buildAccessory, so both ways of getting a model
 * obey the same size and distance limits.
 */
#include "engine/files/accessory.h"

#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/files/avatar.h"

namespace orvane {

namespace {

using nlohmann::json;

constexpr std::size_t kMaxFileBytes = 65536;
// The side and reach limits are whole thousandths, or so close that the writer's rounding to three
// decimals cannot push a size or position that passed the check outside them.
constexpr float kMinSide = 0.05f;
constexpr float kMaxSide = 8.0f;
constexpr float kMaxReach = 6.0f;
constexpr double kMaxVectorNumber = 100000;

// Exactly three finite JSON numbers of magnitude at most 100000.
std::optional<Vec3> readVector(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_array() || it->size() != 3) return std::nullopt;
    float v[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const json& n = (*it)[i];
        if (!n.is_number()) return std::nullopt;
        const double d = n.get<double>();
        if (!std::isfinite(d) || std::fabs(d) > kMaxVectorNumber) return std::nullopt;
        v[i] = static_cast<float>(d);
    }
    return Vec3{v[0], v[1], v[2]};
}

// The view points into the string held by the JSON object, so it must not outlive that object. A
// missing key and a value of another type both come back empty.
std::optional<std::string_view> readString(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return std::string_view(it->get_ref<const std::string&>());
}

double roundToThousandths(double v) { return std::round(v * 1000) / 1000; }

// Widening 0.1f to double gives about 0.1000000015, which would be written with all its digits;
// rounding in double turns it back into 0.1.
json writeVector(const Vec3& v) {
    auto number = [](float f) {
        const double r = roundToThousandths(f);
        return r == 0 ? 0.0 : r;  // no negative zero in the file
    };
    return json::array({number(v.x), number(v.y), number(v.z)});
}

}  // namespace

std::string checkAccessoryPart(const AccessoryPart& part, int number) {
    // Written as "not within" so that a NaN fails too.
    for (float side : {part.size.x, part.size.y, part.size.z}) {
        if (!(side >= kMinSide && side <= kMaxSide)) {
            return fmt::format("Part {} is {:.2f} x {:.2f} x {:.2f}; accessory parts are 0.05 to {:.0f} studs a side",
                               number, part.size.x, part.size.y, part.size.z, kMaxSide);
        }
    }
    // The limit holds for each axis and not for the straight distance: (6, 6, 6) passes, (6.1, 0,
    // 0) does not.
    for (float axis : {part.position.x, part.position.y, part.position.z}) {
        if (!(std::fabs(axis) <= kMaxReach)) {
            return fmt::format(
                "Part {} is too far from the body part; accessories reach at most {:.0f} studs from its center", number,
                kMaxReach);
        }
    }
    return {};
}

std::optional<AccessoryModel> readAccessory(std::string_view text, std::string& error) {
    auto fail = [&](std::string message) -> std::optional<AccessoryModel> {
        error = std::move(message);
        return std::nullopt;
    };
    // Tested before parsing, so oversized text costs no parsing work. Exactly 65536 bytes still
    // pass, and the message shows 65536 / 1024 = 64 KB.
    if (text.size() > kMaxFileBytes) return fail(fmt::format("Accessory files are at most {} KB", kMaxFileBytes / 1024));

    // With exceptions off, malformed text yields a discarded value. That is not an object, so it
    // ends in the same refusal as foreign JSON.
    const json doc = json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
    if (!doc.is_object() || readString(doc, "format") != std::optional<std::string_view>("orvane-accessory")) {
        return fail("This is not an Orvane accessory");
    }
    auto version = doc.find("version");
    // The version must be stored as a JSON integer: 1 passes, 1.0 does not.
    if (version == doc.end() || !version->is_number_integer() || *version != 1) {
        return fail("This accessory was made by a newer Orvane");
    }
    const auto bodyPartText = readString(doc, "bodyPart");
    const auto bodyPart = bodyPartText ? bodyPartFromName(*bodyPartText) : std::nullopt;
    if (!bodyPart) {
        return fail("The accessory's bodyPart must be Head, Torso, LeftArm, RightArm, LeftLeg or RightLeg");
    }
    auto parts = doc.find("parts");
    if (parts == doc.end() || !parts->is_array() || parts->empty()) return fail("The accessory has no parts");
    if (parts->size() > kMaxAccessoryParts) {
        return fail(
            fmt::format("Accessories have at most {} parts; this one has {}", kMaxAccessoryParts, parts->size()));
    }

    AccessoryModel model;
    model.bodyPart = *bodyPart;
    int number = 0;
    for (const json& element : *parts) {
        ++number;
        std::optional<PartShape> shape;
        std::optional<Vec3> size, position, orientation;
        std::optional<Color> color;
        if (element.is_object()) {
            if (auto name = readString(element, "shape")) shape = parsePartShape(*name);
            size = readVector(element, "size");
            position = readVector(element, "position");
            orientation = readVector(element, "orientation");
            if (auto hex = readString(element, "color")) color = colorFromHex(*hex);
        }
        // An element that is not an object leaves all five values empty and is refused here too.
        // The dereferences further down rely on this test.
        if (!shape || !size || !position || !orientation || !color) {
            return fail(fmt::format("Part {} needs a shape (Block, Ball, Cylinder or Wedge), a size, position and "
                                    "orientation, and a color like #A0A0A0",
                                    number));
        }
        double transparency = 0;
        if (auto t = element.find("transparency"); t != element.end()) {
            // A value of another type becomes NaN, which fails the range test, so both mistakes
            // share one message. An absent key keeps 0.
            const double value = t->is_number() ? t->get<double>() : NAN;
            if (!(value >= 0 && value <= 1)) return fail(fmt::format("Part {}'s transparency must be 0 to 1", number));
            transparency = roundToThousandths(value);
        }
        AccessoryPart part{*shape, *size, *position, *orientation, *color, transparency};
        if (std::string problem = checkAccessoryPart(part, number); !problem.empty()) return fail(std::move(problem));
        model.parts.push_back(part);
    }
    return model;
}

std::string writeAccessory(const AccessoryModel& model) {
    // The default object type keeps its keys in byte order.
    json parts = json::array();
    // Parts keep the model's order, so "Part 3" in a later message from readAccessory is
    // model.parts[2].
    for (const AccessoryPart& part : model.parts) {
        parts.push_back({
            {"shape", partShapeName(part.shape)},
            {"size", writeVector(part.size)},
            {"position", writeVector(part.position)},
            {"orientation", writeVector(part.orientation)},
            {"color", colorToHex(part.color)},
            {"transparency", roundToThousandths(part.transparency)},
        });
    }
    const json doc = {
        {"format", "orvane-accessory"},
        {"version", 1},
        {"bodyPart", bodyPartName(model.bodyPart)},
        {"parts", std::move(parts)},
    };
    return doc.dump();
}

}  // namespace orvane
