// The decoder is stb_image with only its PNG and JPEG readers, compiled into this file alone and kept
// static, so its names cannot meet another copy in the same program.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include <climits>

#include "render/picture_decode.h"

namespace orvane {

namespace {

bool usable(std::string_view bytes) { return !bytes.empty() && bytes.size() <= static_cast<std::size_t>(INT_MAX); }

const stbi_uc* data(std::string_view bytes) { return reinterpret_cast<const stbi_uc*>(bytes.data()); }

}  // namespace

std::optional<PictureSize> measurePicture(std::string_view bytes) {
    if (!usable(bytes)) return std::nullopt;
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data(bytes), static_cast<int>(bytes.size()), &width, &height, &channels)) {
        return std::nullopt;
    }
    return PictureSize{width, height};
}

std::optional<Picture> decodePicture(std::string_view bytes) {
    if (!usable(bytes)) return std::nullopt;
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(data(bytes), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    if (!pixels) return std::nullopt;
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    stbi_image_free(pixels);
    return picture;
}

}  // namespace orvane
