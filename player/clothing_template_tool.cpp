// Writes clothing-template.png, the picture people paint shirts and pants over: every face of the
// torso and the limbs where the body meshes take it from, outlined and named, on a light ground.
// Run by the build; the picture ships beside OrvanePlayer.
//
//   orvane_clothing_template <output.png>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#include <stb_easy_font.h>

#include "render/meshes.h"

namespace {

using namespace orvane;

constexpr int W = kClothingTemplateWidth;
constexpr int H = kClothingTemplateHeight;

struct Rgb {
    std::uint8_t r, g, b;
};

struct Canvas {
    std::vector<std::uint8_t> rgba = std::vector<std::uint8_t>(static_cast<std::size_t>(W * H * 4), 0);

    void put(int x, int y, Rgb c, std::uint8_t a = 255) {
        if (x < 0 || y < 0 || x >= W || y >= H) return;
        std::uint8_t* p = &rgba[static_cast<std::size_t>((y * W + x) * 4)];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = a;
    }
    void fill(int x0, int y0, int x1, int y1, Rgb c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) put(x, y, c);
    }
    void frame(int x0, int y0, int x1, int y1, Rgb c) {
        fill(x0, y0, x1, y0 + 1, c);
        fill(x0, y1 - 1, x1, y1, c);
        fill(x0, y0, x0 + 1, y1, c);
        fill(x1 - 1, y0, x1, y1, c);
    }
    // Text in the small built-in font, scale pixels per font pixel, centred on (cx, cy).
    void text(const std::string& line, int cx, int cy, int scale, Rgb c) {
        std::vector<char> quads(static_cast<std::size_t>(line.size() * 1000 + 64));
        const int count = stb_easy_font_print(0, 0, const_cast<char*>(line.c_str()), nullptr, quads.data(),
                                              static_cast<int>(quads.size()));
        const int width = stb_easy_font_width(const_cast<char*>(line.c_str()));
        const int height = stb_easy_font_height(const_cast<char*>(line.c_str()));
        const int left = cx - width * scale / 2, top = cy - height * scale / 2;
        const auto* vertices = reinterpret_cast<const float*>(quads.data());
        for (int q = 0; q < count; ++q) {
            // Four vertices of x, y, z and a colour each (16 bytes).
            const float* v = vertices + q * 16;
            const int x0 = static_cast<int>(v[0]), y0 = static_cast<int>(v[1]);
            const int x1 = static_cast<int>(v[8]), y1 = static_cast<int>(v[9]);
            fill(left + x0 * scale, top + y0 * scale, left + x1 * scale, top + y1 * scale, c);
        }
    }
};

struct PixelRect {
    int x, y, w, h;
};

// The template rectangle a uv rectangle was made from (one pixel inside each edge).
PixelRect pixelsOf(const UvRect& uv) {
    const int x = static_cast<int>(std::lround(uv.u0 * W)) - 1;
    const int y = static_cast<int>(std::lround(uv.v0 * H)) - 1;
    return {x, y, static_cast<int>(std::lround(uv.u1 * W)) + 1 - x, static_cast<int>(std::lround(uv.v1 * H)) + 1 - y};
}

// The faces of one body mesh, each in its own shade of the group's colour and named.
void drawGroup(Canvas& canvas, const BodyUvRects& rects, Rgb base, const char* title) {
    // Face order of the meshes: front, back, -X side, +X side, top, bottom. The character looks
    // along -Z, so its right hand side is +X.
    static constexpr const char* names[6] = {"FRONT", "BACK", "LEFT", "RIGHT", "UP", "DOWN"};
    static constexpr float shades[6] = {1.0f, 0.82f, 0.9f, 0.9f, 0.95f, 0.76f};
    int top = H, left = W, right = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        const PixelRect r = pixelsOf(rects[i]);
        const Rgb shade{static_cast<std::uint8_t>(base.r * shades[i]), static_cast<std::uint8_t>(base.g * shades[i]),
                        static_cast<std::uint8_t>(base.b * shades[i])};
        canvas.fill(r.x, r.y, r.x + r.w, r.y + r.h, shade);
        canvas.frame(r.x, r.y, r.x + r.w, r.y + r.h, Rgb{70, 74, 84});
        canvas.text(names[i], r.x + r.w / 2, r.y + r.h / 2, 2, Rgb{60, 64, 74});
        top = std::min(top, r.y);
        left = std::min(left, r.x);
        right = std::max(right, r.x + r.w);
    }
    if (title) canvas.text(title, (left + right) / 2, top - 12, 1, Rgb{90, 94, 104});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvane_clothing_template <output.png>\n");
        return 2;
    }
    Canvas canvas;
    canvas.fill(0, 0, W, H, Rgb{236, 238, 242});
    drawGroup(canvas, torsoUvRects(), Rgb{178, 206, 250}, nullptr);
    drawGroup(canvas, rightLimbUvRects(), Rgb{250, 214, 170}, "RIGHT ARM AND LEG");
    drawGroup(canvas, leftLimbUvRects(), Rgb{186, 232, 190}, "LEFT ARM AND LEG");
    canvas.text("TORSO", 80, 40, 3, Rgb{90, 94, 104});
    canvas.text("Paint inside the boxes;", 80, 140, 1, Rgb{90, 94, 104});
    canvas.text("the rest is never shown.", 80, 152, 1, Rgb{90, 94, 104});
    if (!stbi_write_png(argv[1], W, H, 4, canvas.rgba.data(), W * 4)) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
