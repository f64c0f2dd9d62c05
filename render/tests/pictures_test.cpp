#include "render/pictures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

namespace orvane {
namespace {

using Rgba = std::array<int, 4>;

Rgba pixel(const Picture& p, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)) * 4;
    return {p.pixels[i], p.pixels[i + 1], p.pixels[i + 2], p.pixels[i + 3]};
}

TEST(BuiltinPictures, OnlyTheExactSmileReference) {
    const auto smile = builtinPicture("orvane://smile");
    ASSERT_TRUE(smile);
    EXPECT_EQ(smile->width, 256);
    EXPECT_EQ(smile->height, 256);
    EXPECT_EQ(smile->pixels.size(), 262144u);
    for (const char* other : {"orvane://Smile", "orvane://smile ", "orvane://smiles", "orvane://", "smile",
                              " orvane://smile", "asset://smile", ""}) {
        EXPECT_FALSE(builtinPicture(other)) << '"' << other << '"';
    }
}

TEST(BuiltinPictures, SmileyPixels) {
    const Picture p = makeSmileyPicture();
    for (const auto& [x, y] : {std::pair{0, 0}, {255, 0}, {0, 255}, {255, 255}}) {
        EXPECT_EQ(pixel(p, x, y), (Rgba{0, 0, 0, 0}));
    }
    EXPECT_EQ(pixel(p, 84, 110), (Rgba{34, 30, 40, 255}));    // left eye, below its highlight
    EXPECT_EQ(pixel(p, 172, 110), (Rgba{34, 30, 40, 255}));   // right eye
    EXPECT_EQ(pixel(p, 90, 93), (Rgba{255, 255, 255, 255}));  // left highlight
    EXPECT_EQ(pixel(p, 178, 93), (Rgba{255, 255, 255, 255}));  // right highlight
    EXPECT_EQ(pixel(p, 128, 170), (Rgba{34, 30, 40, 255}));   // the mouth's lowest point
    EXPECT_EQ(pixel(p, 128, 128), (Rgba{0, 0, 0, 0}));         // between mouth and eyes
    EXPECT_EQ(pixel(p, 128, 100), (Rgba{0, 0, 0, 0}));         // between the eyes
}

// Every shape has a one-pixel soft edge: walking out of a shape along a line, the alpha falls from
// 255 to 0 through values strictly between.
TEST(BuiltinPictures, ShapeEdgesAreAntiAliased) {
    const Picture p = makeSmileyPicture();
    struct Walk {
        const char* what;
        int x, y, dx, dy;
    };
    for (const Walk& w : {Walk{"eye to the left", 84, 102, -1, 0}, Walk{"eye downward", 172, 102, 0, 1},
                          Walk{"mouth downward", 128, 170, 0, 1}, Walk{"mouth upward", 128, 170, 0, -1},
                          Walk{"mouth's round end", 175, 147, 1, -1}}) {
        SCOPED_TRACE(w.what);
        int x = w.x, y = w.y, partial = 0;
        ASSERT_EQ(pixel(p, x, y)[3], 255);
        while (pixel(p, x, y)[3] != 0) {
            if (pixel(p, x, y)[3] < 255) ++partial;
            x += w.dx;
            y += w.dy;
            ASSERT_TRUE(x >= 0 && x < 256 && y >= 0 && y < 256);
        }
        EXPECT_GE(partial, 1);
    }
    // The highlight's rim blends white over the opaque eye: opaque, a colour between the two.
    bool blended = false;
    for (int x = 90; x < 100 && !blended; ++x) {
        const Rgba c = pixel(p, x, 93);
        blended = c[3] == 255 && c[0] > 34 && c[0] < 255;
    }
    EXPECT_TRUE(blended);
}

TEST(BuiltinPictures, PaintingIsRepeatable) {
    EXPECT_EQ(makeSmileyPicture().pixels, makeSmileyPicture().pixels);
}

TEST(BuiltinPictures, PaintShapeBlendsOverStraightAlpha) {
    Picture p{2, 1, {10, 20, 30, 255, 200, 100, 0, 0}};
    // A distance of 0 at every pixel centre: half coverage everywhere.
    paintShape(p, 110, 120, 130, [](float, float) { return 0.0f; });
    // Opaque below: o = 1, each channel halfway (rounded half away from zero).
    EXPECT_EQ(pixel(p, 0, 0), (Rgba{60, 70, 80, 255}));
    // Transparent below: o = 0.5, the colour is the new colour alone, alpha round(127.5) = 128.
    EXPECT_EQ(pixel(p, 1, 0), (Rgba{110, 120, 130, 128}));
    // Nothing covered: untouched.
    paintShape(p, 0, 0, 0, [](float, float) { return 0.5f; });
    EXPECT_EQ(pixel(p, 1, 0), (Rgba{110, 120, 130, 128}));
}

TEST(BuiltinPictures, DistanceFunctions) {
    EXPECT_FLOAT_EQ(ellipseDistance(10, 0, 0, 0, 5, 5), 5);
    EXPECT_FLOAT_EQ(ellipseDistance(0, 0, 0, 0, 4, 8), -4);
    EXPECT_FLOAT_EQ(ellipseDistance(0, 16, 0, 0, 4, 8), 4);  // one radius out along y, times the smaller radius
    const float pi = std::numbers::pi_v<float>;
    // On the arc: distance to the ring minus half the thickness.
    EXPECT_NEAR(arcDistance(0, 12, 0, 0, 10, 0.25f * pi, 0.75f * pi, 2), 1, 1e-5f);
    // Outside the arc's angles: the nearer round cap.
    EXPECT_NEAR(arcDistance(10, -3, 0, 0, 10, 0, 0.5f * pi, 2), 2, 1e-5f);
    EXPECT_NEAR(arcDistance(-13, 0, 0, 0, 10, 0, 0.5f * pi, 2), std::hypot(13.0f, 10.0f) - 1, 1e-4f);
}

}  // namespace
}  // namespace orvane
