#pragma once
// Plain RGBA pictures and the pictures built into the programs ("orvane://" references).

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace orvane {

// width × height × 4 bytes: R, G, B, A, straight alpha, sRGB, rows from the top, no padding.
// A picture owns its pixels; move it, don't share it.
struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// The built-in picture named by the whole reference, compared exactly: only "orvane://smile".
std::optional<Picture> builtinPicture(std::string_view reference);

// The default face: a dark smiley on a transparent background, 256 × 256, painted anew on every call.
Picture makeSmileyPicture();

// A shape as a signed distance in pixels from a point (negative inside).
using ShapeDistance = std::function<float(float x, float y)>;

// Blends the colour over every pixel the shape covers, with a one-pixel anti-aliased edge.
void paintShape(Picture& picture, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                const ShapeDistance& distance);

// An approximate signed distance to an ellipse, in pixels.
float ellipseDistance(float x, float y, float centreX, float centreY, float radiusX, float radiusY);
// The signed distance to a thick arc with round caps; angles in radians, y grows downward.
float arcDistance(float x, float y, float centreX, float centreY, float radius, float startAngle, float endAngle,
                  float thickness);

}  // namespace orvane
