/*
 * Paints the built-in face in code. Shapes are signed-distance functions; paintShape evaluates one
 * at each pixel centre and blends its colour over what is already there. makeSmileyPicture starts
 * from transparent pixels, so the order of its calls decides which shape lies on top.
 */
#include "render/pictures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvane {

namespace {

constexpr std::string_view kSmileReference = "orvane://smile";
constexpr std::int32_t kSmileySize = 256;

std::uint8_t roundByte(float value) { return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0f, 255.0f)); }

}  // namespace

std::optional<Picture> builtinPicture(std::string_view reference) {
    if (reference == kSmileReference) return makeSmileyPicture();
    return std::nullopt;
}

float ellipseDistance(float x, float y, float centreX, float centreY, float radiusX, float radiusY) {
    const float dx = (x - centreX) / radiusX, dy = (y - centreY) / radiusY;
    // The smaller radius turns the unit-circle distance back into pixels. With radii 18 and 22, a
    // point 22 right of the centre gives (22/18 - 1) · 18 = 4.
    return (std::sqrt(dx * dx + dy * dy) - 1) * std::min(radiusX, radiusY);
}

float arcDistance(float x, float y, float centreX, float centreY, float radius, float startAngle, float endAngle,
                  float thickness) {
    const float dx = x - centreX, dy = y - centreY;
    const float theta = std::atan2(dy, dx);
    // atan2 returns -π to π, so the two angles must be in ascending order within that range.
    if (startAngle <= theta && theta <= endAngle) {
        return std::fabs(std::sqrt(dx * dx + dy * dy) - radius) - thickness / 2;
    }
    // Outside the angles the nearest point of the stroke's middle line is one of its ends, which
    // makes the caps round.
    const auto toEnd = [&](float angle) {
        const float ex = x - (centreX + radius * std::cos(angle)), ey = y - (centreY + radius * std::sin(angle));
        return std::sqrt(ex * ex + ey * ey);
    };
    return std::min(toEnd(startAngle), toEnd(endAngle)) - thickness / 2;
}

void paintShape(Picture& picture, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                const ShapeDistance& distance) {
    const float colour[3] = {static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue)};
    for (std::int32_t y = 0; y < picture.height; ++y) {
        for (std::int32_t x = 0; x < picture.width; ++x) {
            const float d = distance(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            // Coverage falls from 1 half a pixel inside the edge to 0 half a pixel outside: d =
            // -0.2 gives 0.7.
            const float c = std::clamp(0.5f - d, 0.0f, 1.0f);
            if (!(c > 0)) continue;
            std::uint8_t* pixel = &picture.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                                                   static_cast<std::size_t>(x)) *
                                                  4];
            const float a = static_cast<float>(pixel[3]) / 255;
            // Colours are weighted by alpha and divided by the combined alpha o. At c = 0.5 over a
            // transparent pixel, o is 0.5, so the colour stays undarkened and alpha becomes 128.
            const float o = c + (1 - c) * a;
            for (int i = 0; i < 3; ++i) {
                pixel[i] = roundByte((static_cast<float>(pixel[i]) * a * (1 - c) + colour[i] * c) / std::max(o, 0.000001f));
            }
            pixel[3] = roundByte(o * 255);
        }
    }
}

Picture makeSmileyPicture() {
    Picture picture;
    picture.width = kSmileySize;
    picture.height = kSmileySize;
    picture.pixels.assign(static_cast<std::size_t>(kSmileySize) * kSmileySize * 4, 0);
    for (const float eyeX : {128.0f - 44, 128.0f + 44}) {
        paintShape(picture, 34, 30, 40, [eyeX](float x, float y) { return ellipseDistance(x, y, eyeX, 102, 18, 22); });
        paintShape(picture, 255, 255, 255,
                   [eyeX](float x, float y) { return ellipseDistance(x, y, eyeX + 6, 93, 5.5f, 5.5f); });
    }
    constexpr float pi = std::numbers::pi_v<float>;
    // With y downward, 0.2π to 0.8π is the lower part of the circle.
    paintShape(picture, 34, 30, 40,
               [](float x, float y) { return arcDistance(x, y, 128, 112, 58, 0.2f * pi, 0.8f * pi, 13); });
    return picture;
}

}  // namespace orvane
