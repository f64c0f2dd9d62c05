#pragma once
// The constant blocks the scene shaders read, how a scene's settings fill them, and the matrix
// functions behind them: the shadow map's projection among them. All pure, so tests check the
// numbers without a GPU.
//
// Layouts are std140 uniform blocks: every row is 16 bytes; matrices are 4 × 4 floats column-major
// exactly as Mat4 stores them, uploaded without transposing.

#include <cstddef>
#include <cstdint>

#include "engine/core/math.h"
#include "render/renderer.h"

namespace orvane {

inline constexpr std::int32_t kShadowMapSize = 2048;

// Per scene (binding 0), 464 bytes.
struct FrameConstants {
    float viewProjection[16];
    float lightViewProjection[16];
    float inverseViewProjection[16];
    float cameraPosition[4];  // w: 1 when shadows are on
    float lightDirection[4];  // normalised; w: the shadow filter spread in texels
    float lightColor[4];      // w: exposure
    float ambientUp[4];
    float ambientDown[4];
    float ambientAway[4];
    float fogColor[4];        // w: density
    float fogRange[4];        // start, end (at least start + 0.001), one shadow texel, 0
    float skyZenith[4];       // w: star visibility
    float skyHorizon[4];      // w: haze
    float skyGround[4];       // w: glare
    float sunDirection[4];    // w: sun radius
    float moonDirection[4];   // w: moon radius
    float sunColor[4];        // w: star turn
    float moonColor[4];       // w: star density
    float starPole[4];
    float skyFlags[4];        // skybox complete, sun picture, moon picture, 0
};
static_assert(sizeof(FrameConstants) == 464);

// Per decal draw (binding 1), 192 bytes.
struct ObjectConstants {
    float world[16];
    float normalMatrix[16];
    float tint[4];
    float uvRect[4];
    float layers[4];    // x: layer 0 present, y: layer 1 present
    float material[4];  // x: material index
};
static_assert(sizeof(ObjectConstants) == 192);

// Per mesh instance, 144 bytes: read by the mesh and shadow shaders as instanced vertex attributes
// (locations kInstanceFirstLocation on, one per row of four floats, in this order).
struct InstanceConstants {
    float world[16];
    float normalMatrix[12];  // the three columns of normalMatrix(world)'s upper 3 × 3; w unused
    float tint[4];           // linear
    float extra[4];          // layer 0 present, layer 1 present, material index, 0
};
static_assert(sizeof(InstanceConstants) == 144);
inline constexpr std::uint32_t kInstanceFirstLocation = 4;
inline constexpr std::uint32_t kInstanceRows = sizeof(InstanceConstants) / 16;

// The material looks (binding 2), 320 bytes: studs per tile, reflectance, metallic, glows.
struct MaterialConstants {
    float looks[20][4];
};
static_assert(sizeof(MaterialConstants) == 320);

// The general 4 × 4 inverse by cofactors; the identity when |determinant| < 1e-12.
Mat4 inverseMatrix(const Mat4& m);
// The cofactor matrix of the upper-left 3 × 3 (the inverse transpose times the determinant), with
// the fourth row and column of the identity. The shaders normalise what it gives.
Mat4 normalMatrix(const Mat4& m);
// The shadow map's view-projection: an orthographic box around the view's first shadowDistance
// studs, seen along the light, snapped to whole shadow-map texels.
Mat4 lightViewProjection(const FrameSettings& settings);

// What the sky pass has of the scene's pictures.
struct SkyPictures {
    bool skybox = false;  // all six faces are valid textures
    bool sun = false;
    bool moon = false;
};

FrameConstants frameConstants(const FrameSettings& settings, bool shadowsOn, const Mat4& lightMatrix,
                              SkyPictures pictures);
// A mesh instance: tint made linear, picture-layer flags, the drawn material index.
InstanceConstants instanceConstants(const Mat4& world, const Color& tint, bool layer0, bool layer1,
                                    std::uint8_t material);
ObjectConstants decalConstants(const Mat4& world, const Color& tint, const float* uvRect);

}  // namespace orvane
