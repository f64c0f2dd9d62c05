/*
 * Converts avatar records and colours between JSON and engine values. Body colours are all or
 * nothing: one bad colour empties the set and with it the whole avatar. The other avatar fields
 * are lenient, and a bad reference is dropped without failing the read. Both directions go through
 * the same hex colour functions.
 */
#include "engine/files/avatar.h"

#include <cmath>

#include <fmt/format.h>

namespace orvane {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Clamping comes before scaling, so the result lies in 0 to 255 and fills exactly two hex digits.
// Halves round away from zero: 0.5 gives 127.5, then 128, written as 80.
long channelByte(float v) {
    if (!(v > 0.0f)) return 0;  // also NaN
    if (v > 1.0f) v = 1.0f;
    return std::lroundf(v * 255.0f);
}

// A string of at most kMaxAvatarReferenceBytes, or nothing.
const std::string* referenceText(const nlohmann::json& value) {
    if (!value.is_string()) return nullptr;
    // Bound by reference so that the returned pointer leads into the JSON value and not to a local
    // copy; it is valid only while that value lives unchanged.
    const std::string& text = value.get_ref<const std::string&>();
    return text.size() <= kMaxAvatarReferenceBytes ? &text : nullptr;
}

}  // namespace

std::optional<Avatar> avatarFromJson(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto colors = value.find("bodyColors");
    if (colors == value.end()) return std::nullopt;
    std::optional<std::array<Color, 6>> bodyColors = bodyColorsFromJson(*colors);
    if (!bodyColors) return std::nullopt;

    Avatar avatar;
    avatar.bodyColors = *bodyColors;
    const auto readReference = [&](const char* key, std::string& field) {
        const auto it = value.find(key);
        if (it == value.end()) return;
        if (const std::string* text = referenceText(*it)) field = *text;
    };
    readReference("shirt", avatar.shirt);
    readReference("pants", avatar.pants);
    readReference("face", avatar.face);

    const auto accessories = value.find("accessories");
    if (accessories != value.end() && accessories->is_array()) {
        for (const nlohmann::json& element : *accessories) {
            // The cap counts accepted references, so skipped elements do not use up a place.
            if (avatar.accessories.size() == kMaxAvatarAccessories) break;
            if (const std::string* text = referenceText(element)) avatar.accessories.push_back(*text);
        }
    }
    return avatar;
}

std::optional<std::array<Color, 6>> bodyColorsFromJson(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    std::array<Color, 6> colors;
    // The position in bodyColorKeys is also the index into the colours, so reordering the keys
    // would swap colours between body parts.
    for (std::size_t i = 0; i < bodyColorKeys.size(); ++i) {
        const auto it = value.find(bodyColorKeys[i]);
        if (it == value.end() || !it->is_string()) return std::nullopt;
        const std::optional<Color> color = colorFromHex(it->get_ref<const std::string&>());
        if (!color) return std::nullopt;
        colors[i] = *color;
    }
    return colors;
}

nlohmann::json bodyColorsToJson(const std::array<Color, 6>& colors) {
    nlohmann::json object = nlohmann::json::object();
    for (std::size_t i = 0; i < bodyColorKeys.size(); ++i) {
        object[std::string(bodyColorKeys[i])] = colorToHex(colors[i]);
    }
    return object;
}

std::optional<Color> colorFromHex(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    unsigned v = 0;
    for (std::size_t i = 1; i < 7; ++i) {
        const int d = hexDigit(text[i]);
        if (d < 0) return std::nullopt;
        // Six digits fill 24 bits, red highest. For "#FF8000" v ends as 0xFF8000, which splits
        // into 255, 128 and 0, each divided by 255. colorToHex rounds these back to the same
        // digits.
        v = v * 16 + static_cast<unsigned>(d);
    }
    return Color{static_cast<float>((v >> 16) & 255) / 255.0f, static_cast<float>((v >> 8) & 255) / 255.0f,
                 static_cast<float>(v & 255) / 255.0f, 1.0f};
}

std::string colorToHex(const Color& color) {
    return fmt::format("#{:02X}{:02X}{:02X}", channelByte(color.r), channelByte(color.g), channelByte(color.b));
}

}  // namespace orvane
