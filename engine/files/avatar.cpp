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

long channelByte(float v) {
    if (!(v > 0.0f)) return 0;  // also NaN
    if (v > 1.0f) v = 1.0f;
    return std::lroundf(v * 255.0f);
}

}  // namespace

std::optional<Color> colorFromHex(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    unsigned v = 0;
    for (std::size_t i = 1; i < 7; ++i) {
        const int d = hexDigit(text[i]);
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<unsigned>(d);
    }
    return Color{static_cast<float>((v >> 16) & 255) / 255.0f, static_cast<float>((v >> 8) & 255) / 255.0f,
                 static_cast<float>(v & 255) / 255.0f, 1.0f};
}

std::string colorToHex(const Color& color) {
    return fmt::format("#{:02X}{:02X}{:02X}", channelByte(color.r), channelByte(color.g), channelByte(color.b));
}

}  // namespace orvane
