#pragma once
// The looks of the 20 part materials and their two square textures: read from a pair of picture files
// when both are there at the right size, else generated from tileable noise. Every function here is a
// pure function of its arguments, safe to call from any thread; the output is the same on every
// machine, byte for byte.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace orvane {

inline constexpr int kMaterialCount = 20;

struct MaterialLook {
    float studsPerTile = 8;    // how many studs one repeat of the textures covers
    float reflectance = 0.04f;  // at normal incidence, for a non-metal
    float metallic = 0;         // 0 or 1; the shader multiplies it by the relief's metalness
    bool glows = false;         // drawn self-lit, without shading
};

// size × size × 4 bytes each, RGBA, rows from the top.
// surface: the tint halved (128 leaves the part's colour as it is), alpha = roughness.
// relief: x and y of the unit surface normal mapped to 0..255, blue = occlusion (255 = none),
// alpha = metalness.
struct MaterialTextures {
    std::vector<std::uint8_t> surface;
    std::vector<std::uint8_t> relief;
};

// One sample of a material's pattern: tint (1 is neutral), roughness, height and metalness.
struct MaterialTexel {
    float r = 1, g = 1, b = 1;
    float roughness = 0.5f;
    float height = 0.5f;
    float metalness = 1;
};

// Indexes of 20 and more get the look (8, 0.04, 0, no glow) and the name "Plastic".
MaterialLook materialLook(std::uint8_t material);
std::string_view materialName(std::uint8_t material);

// "{Name}.surface.png" and "{Name}.relief.png" from the folder, only when both decode at exactly
// size × size; otherwise nothing, without a message.
std::optional<MaterialTextures> loadMaterialTextures(std::uint8_t material, const std::filesystem::path& folder,
                                                     std::int32_t size);
// The textures generated from the material's pattern; they tile seamlessly. Empty for size ≤ 0.
MaterialTextures generateMaterialTextures(std::uint8_t material, std::int32_t size);
// The material's pattern at (u, v) in 0..1.
MaterialTexel materialSample(std::uint8_t material, float u, float v);
// The relief texture of a square map of samples, rows from the top, wrapping at the edges: the normal
// from the Sobel gradient of the heights made bump times steeper (scaled with the size, so a pattern
// keeps its look at any size), occlusion where a texel lies below the blurred heights around it, and
// the metalness. Empty when the samples are not size × size.
std::vector<std::uint8_t> reliefPixels(const std::vector<MaterialTexel>& samples, std::int32_t size, float bump,
                                       float occlusion);

// Tileable noise over the unit square; cells are whole counts per unit, neighbours wrap around.
std::uint32_t noiseHash(std::int32_t x, std::int32_t y, std::int32_t seed);
// The low 24 bits of the hash as a number in 0..1.
float noiseRandom(std::int32_t x, std::int32_t y, std::int32_t seed);
float valueNoise(float u, float v, std::int32_t cellsX, std::int32_t cellsY, std::int32_t seed);
// Octave i has 2^i times the cells, weight 0.5^(i+1) and seed + 101 i; normalised by the weights.
float fractalNoise(float u, float v, std::int32_t cells, std::int32_t octaves, std::int32_t seed);

// Worley noise: distances (in cells) to the nearest and second nearest feature points, the nearest
// point's cell id, and the sample minus that point.
struct CellSample {
    float f1 = 9, f2 = 9;
    std::int32_t id = 0;
    float dx = 0, dy = 0;
};
CellSample cellNoise(float u, float v, std::int32_t cells, std::int32_t seed);

struct WarpedPoint {
    float u = 0, v = 0;
};
// The point moved by up to ±amount along each axis by two fractal noises.
WarpedPoint warpCoordinates(float u, float v, float amount, std::int32_t seed);

// Averages 2r + 1 values around each texel of a square map, along rows and then columns, wrapping.
std::vector<float> boxBlur(const std::vector<float>& map, std::int32_t size, std::int32_t r);

}  // namespace orvane
