/*
 * Converts sRGB channels to linear light and picks the anisotropy from the renderer's name and the
 * driver's limit.
 */
#include "render/renderer_rules.h"

#include <cmath>

namespace orvane {

float srgbToLinear(float x) {
    return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
}

Color linearColor(const Color& color) {
    return {srgbToLinear(color.r), srgbToLinear(color.g), srgbToLinear(color.b), color.a};
}

float materialAnisotropy(std::string_view rendererName, float driverMost) {
    for (std::string_view software : {"llvmpipe", "softpipe", "swrast"}) {
        if (rendererName.find(software) != std::string_view::npos) return 1;
    }
    // A NaN limit fails this comparison too and gives 1.
    if (!(driverMost > 1)) return 1;
    return driverMost < 8 ? driverMost : 8;
}

}  // namespace orvane
