#pragma once
// Reading PNG and JPEG pictures from memory. No other format is understood. The decoder is private to
// this library, so nothing else in a program that links it sees a second copy.

#include <cstdint>
#include <optional>
#include <string_view>

#include "render/pictures.h"

namespace orvane {

struct PictureSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The size a PNG or JPEG says it has, read from its header without decoding the pixels; nothing for
// anything else.
std::optional<PictureSize> measurePicture(std::string_view bytes);

// The pixels as RGBA (pictures without alpha get 255); nothing when the bytes are not a whole PNG or
// JPEG picture.
std::optional<Picture> decodePicture(std::string_view bytes);

}  // namespace orvane
