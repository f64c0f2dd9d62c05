#pragma once
// Reading back what a GL renderer drew, for tests under a virtual display (Xvfb with Mesa's
// llvmpipe). The renderer's context must be current (it is, on the thread that initialised it).
// Pixels are the stored bytes (sRGB-encoded for the renderer's targets), rows from the top.
// Link orvane::gl_readback. See tests/support/README.md.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::test {

struct Pixels {
    std::int32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // rows from the top

    std::array<std::uint8_t, 4> at(std::int32_t x, std::int32_t y) const;  // y from the top
    bool writePng(const std::string& path) const;
    static Pixels readPng(const std::string& path);  // empty on failure
};

// A colour's red, green and blue as whole numbers, for comparing colours.
using Rgb = std::array<int, 3>;
// The red, green and blue of the pixel at (x, y).
Rgb rgbAt(const Pixels& pixels, std::int32_t x, std::int32_t y);
// Whether no channel of the two colours differs by more than tolerance.
bool nearColour(const Rgb& a, const Rgb& b, int tolerance);
// How many pixels of the rectangle from (x0, y0) up to (x1, y1), cut to the picture, are near the colour.
int countNear(const Pixels& pixels, int x0, int y0, int x1, int y1, const Rgb& colour, int tolerance);

// The framebuffer bound for reading now (after beginFrame or renderScene: the back buffer), the
// region (0, 0, width, height), rows from the top of the window.
Pixels readBoundFramebuffer(std::int32_t width, std::int32_t height);
// The window's own back buffer after endFrame: on Mesa's software drivers it still holds the
// picture just presented (elsewhere it may not, so read it under Xvfb).
Pixels readWindow(std::int32_t width, std::int32_t height);
// A render target's or texture's mip 0, by its view pointer. A texture's row 0 comes first: the top
// row of an uploaded picture, and of a scene drawn into an offscreen target (drawn upside down
// for the user interface).
Pixels readTexture(void* view, std::int32_t width, std::int32_t height);

// How far two pictures of the same size are apart: the largest difference of any channel, and how
// many pixels differ in some channel by more than the tolerance.
struct PixelDifference {
    int largest = 0;
    std::int64_t pixelsOver = 0;
    bool sameSize = true;
};
PixelDifference comparePixels(const Pixels& a, const Pixels& b, int tolerance);

}  // namespace orvane::test
