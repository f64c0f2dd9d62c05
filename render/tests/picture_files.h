#pragma once
// Picture files made in memory for the render tests (the encoder comes from the system's stb).

#include <cstdint>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

namespace orvane::test {

namespace detail {
inline void appendTo(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}
}  // namespace detail

inline std::string pngBytes(int width, int height, int channels, const std::vector<std::uint8_t>& pixels) {
    std::string out;
    stbi_write_png_to_func(detail::appendTo, &out, width, height, channels, pixels.data(), width * channels);
    return out;
}

inline std::string jpegBytes(int width, int height, const std::vector<std::uint8_t>& rgb) {
    std::string out;
    stbi_write_jpg_to_func(detail::appendTo, &out, width, height, 3, rgb.data(), 90);
    return out;
}

// width × height × channels bytes of a fixed pattern that differs with salt.
inline std::vector<std::uint8_t> testPattern(int width, int height, int channels, int salt) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                     static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(salt));
    }
    return pixels;
}

}  // namespace orvane::test
