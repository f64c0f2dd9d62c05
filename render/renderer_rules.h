#pragma once
// The rules every Renderer shares, as free functions: which sizes and alphas are accepted, how
// colours are converted, which material index is drawn. The GL renderer and the recording fake
// renderer of the tests both follow them.

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "engine/core/math.h"
#include "engine/core/value.h"
#include "render/materials.h"  // kMaterialCount

namespace orvane {

inline constexpr std::int32_t kMaxTextureSide = 16384;
// A tint alpha at or above this draws opaque; above 0 and below it, transparent.
inline constexpr float kOpaqueAlpha = 0.999f;
// Transparent items cast shadows only when their alpha is above this.
inline constexpr float kShadowCasterAlpha = 0.5f;

// A picture texture needs both sides in 1..16384 and pixels to copy.
inline bool textureAccepted(std::int32_t width, std::int32_t height, const std::uint8_t* rgba) {
    return rgba != nullptr && width >= 1 && height >= 1 && width <= kMaxTextureSide &&
           height <= kMaxTextureSide;
}

// Offscreen target sides below 1 become 1.
inline std::int32_t renderTargetSide(std::int32_t side) { return side < 1 ? 1 : side; }

// Material indexes past the last material draw as the first (Plastic).
inline std::uint8_t drawnMaterial(std::uint8_t material) {
    return material >= kMaterialCount ? std::uint8_t{0} : material;
}

inline bool tintDrawn(const Color& tint) { return tint.a > 0; }
inline bool tintOpaque(const Color& tint) { return tint.a >= kOpaqueAlpha; }

// Squared distance from the camera to the translation of a world matrix (elements 12, 13, 14).
inline float distanceSquared(const Mat4& world, Vec3 camera) {
    float dx = world[12] - camera.x, dy = world[13] - camera.y, dz = world[14] - camera.z;
    return dx * dx + dy * dy + dz * dz;
}

// Mip levels of a full chain down to 1×1.
inline std::int32_t fullMipCount(std::int32_t width, std::int32_t height) {
    std::int32_t side = width > height ? width : height, levels = 1;
    while (side > 1) {
        side /= 2;
        ++levels;
    }
    return levels;
}

// The anisotropy of the material textures' filtering: 8, or less when the driver offers less; none
// (1) on the software rasterizers (llvmpipe, softpipe, swrast). Their anisotropic filter takes a
// sample for every texel along the footprint whatever the limit, so a surface seen at a grazing
// angle can hold one rasterizer thread for minutes.
float materialAnisotropy(std::string_view rendererName, float driverMost);

float srgbToLinear(float x);
// r, g and b made linear; alpha kept.
Color linearColor(const Color& color);

}  // namespace orvane
