/*
 * Reads GL pixels into RGBA images whose first row is the top one, and samples, compares, loads
 * and saves such images. readWindow and readTexture each select what to read and share
 * readBoundFramebuffer, which reads the framebuffer bound at that moment and flips its rows. The
 * three read functions need a current GL context; the image helpers work on memory alone.
 */
#include "tests/support/gl_readback.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <stb_image.h>
#include <stb_image_write.h>

namespace orvane::test {

namespace {

// glReadPixels gives rows from the bottom; flip them.
void flipRows(Pixels& p) {
    const std::size_t row = static_cast<std::size_t>(p.width) * 4;
    std::vector<std::uint8_t> tmp(row);
    // Stopping at half the height swaps each pair once: with 5 rows, 0 and 4 then 1 and 3 trade
    // places and row 2 stays.
    for (std::int32_t y = 0; y < p.height / 2; ++y) {
        std::uint8_t* a = p.rgba.data() + static_cast<std::size_t>(y) * row;
        std::uint8_t* b = p.rgba.data() + static_cast<std::size_t>(p.height - 1 - y) * row;
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
}

}  // namespace

std::array<std::uint8_t, 4> Pixels::at(std::int32_t x, std::int32_t y) const {
    // Rows are packed without gaps: in an image 10 wide, pixel (3, 2) starts at byte (2 * 10 + 3)
    // * 4 = 92. The coordinates must lie inside the image.
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

bool Pixels::writePng(const std::string& path) const {
    return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

Pixels Pixels::readPng(const std::string& path) {
    Pixels p;
    int w = 0, h = 0, n = 0;
    // The final 4 makes stb_image deliver four channels whatever the file holds, which the copy
    // below counts on; n only receives the file's own count.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    // A file that cannot be read or decoded gives a default Pixels, not an exception.
    if (!data) return p;
    p.width = w;
    p.height = h;
    p.rgba.assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(data);
    return p;
}

Rgb rgbAt(const Pixels& pixels, std::int32_t x, std::int32_t y) {
    const std::array<std::uint8_t, 4> p = pixels.at(x, y);
    return {p[0], p[1], p[2]};
}

bool nearColour(const Rgb& a, const Rgb& b, int tolerance) {
    for (int i = 0; i < 3; ++i) {
        // Channels are judged separately and the limit is inclusive: with tolerance 2, 100 matches
        // 102 but not 103.
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    }
    return true;
}

int countNear(const Pixels& pixels, int x0, int y0, int x1, int y1, const Rgb& colour, int tolerance) {
    int count = 0;
    // The rectangle is clipped to the image and excludes x1 and y1: x from -5 to 3 visits 0, 1 and
    // 2. An empty or reversed range counts 0.
    for (int y = std::max(0, y0); y < std::min(pixels.height, y1); ++y) {
        for (int x = std::max(0, x0); x < std::min(pixels.width, x1); ++x) {
            count += nearColour(rgbAt(pixels, x, y), colour, tolerance);
        }
    }
    return count;
}

Pixels readBoundFramebuffer(std::int32_t width, std::int32_t height) {
    Pixels p{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)};
    // Rows must arrive without padding: under an alignment of 8, a row of 3 pixels would take 16
    // bytes instead of 12. The setting stays in the context afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
    flipRows(p);
    return p;
}

Pixels readWindow(std::int32_t width, std::int32_t height) {
    // Framebuffer 0 stays bound for reading. Call this before the buffers are swapped, as the back
    // buffer's contents are undefined after that.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    return readBoundFramebuffer(width, height);
}

Pixels readTexture(void* view, std::int32_t width, std::int32_t height) {
    GLint previousRead = 0;
    // Remembered so that the caller's read binding can be put back once the temporary framebuffer
    // has served.
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    // The view carries a GL texture name in a pointer, not an address, so it is converted back to
    // a number.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(view)), 0);
    Pixels p = readBoundFramebuffer(width, height);
    flipRows(p);  // a texture's row 0 is its top row already
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
    glDeleteFramebuffers(1, &framebuffer);
    return p;
}

PixelDifference comparePixels(const Pixels& a, const Pixels& b, int tolerance) {
    PixelDifference d;
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size()) {
        d.sameSize = false;
        return d;
    }
    for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
        int worst = 0;
        // The conversion to int lets differences go negative before abs. A pixel counts once by
        // its worst channel, alpha included: differences 1, 5, 0, 3 with tolerance 2 add one to
        // pixelsOver.
        for (std::size_t c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])));
        d.largest = std::max(d.largest, worst);
        if (worst > tolerance) ++d.pixelsOver;
    }
    return d;
}

}  // namespace orvane::test
