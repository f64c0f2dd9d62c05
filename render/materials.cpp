// Built with -ffp-contract=off: the generated textures must be the same bytes on every machine, so no
// multiply-add may be fused behind our back. Keep the order of operations when editing a formula; the
// tests pin digests of whole textures.
#include "render/materials.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>

#include "engine/core/part.h"
#include "render/picture_decode.h"

namespace orvane {

namespace {

// One material's fixed values. look is handed out by materialLook, while bump and occlusion act
// only on generated relief; pictures loaded from disk already contain their own.
struct MaterialRow {
    std::string_view name;
    MaterialLook look;
    float bump;       // how steep the generated height makes the normal
    float occlusion;  // how much the generated crevices darken
};

// Indexed by the material number that materialSample converts to Material, so the rows must stay
// in that enum's order. The names also form the picture file names, so renaming a row changes
// which files are loaded.
constexpr std::array<MaterialRow, kMaterialCount> kMaterials = {{
    {"Plastic", {8, 0.045f, 0, false}, 0.6f, 0},
    {"Neon", {8, 0.04f, 0, true}, 0, 0},
    {"Glass", {8, 0.08f, 0, false}, 0.5f, 0},
    {"Wood", {8, 0.04f, 0, false}, 1.5f, 0.3f},
    {"WoodPlanks", {10, 0.04f, 0, false}, 2.0f, 0.7f},
    {"Slate", {8, 0.04f, 0, false}, 3.5f, 0.6f},
    {"Concrete", {8, 0.035f, 0, false}, 2.5f, 0.5f},
    {"Cobblestone", {12, 0.04f, 0, false}, 4.5f, 0.9f},
    {"Brick", {8, 0.035f, 0, false}, 4.0f, 0.8f},
    {"Granite", {8, 0.05f, 0, false}, 1.0f, 0.2f},
    {"Marble", {12, 0.05f, 0, false}, 0.4f, 0},
    {"Pebble", {6, 0.04f, 0, false}, 4.0f, 1.0f},
    {"Sand", {8, 0.035f, 0, false}, 2.0f, 0.3f},
    {"Grass", {8, 0.035f, 0, false}, 3.0f, 0.8f},
    {"Fabric", {4, 0.03f, 0, false}, 2.5f, 0.7f},
    {"Metal", {8, 0.04f, 1, false}, 0.8f, 0.1f},
    {"CorrodedMetal", {8, 0.04f, 1, false}, 3.5f, 0.6f},
    {"DiamondPlate", {8, 0.04f, 1, false}, 3.5f, 0.5f},
    {"Foil", {6, 0.04f, 1, false}, 6.0f, 0.3f},
    {"Ice", {10, 0.06f, 0, false}, 1.5f, 0.3f},
}};

// Indexes past the table: no relief at all.
constexpr MaterialRow kOutside = {"Plastic", {8, 0.04f, 0, false}, 0, 0};

// Gives a row for any byte: 19 is the last one in the table, and 20 to 255 get kOutside.
const MaterialRow& row(std::uint8_t material) { return material < kMaterialCount ? kMaterials[material] : kOutside; }

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

// Not a number gives 0.
float clamp01(float x) { return x > 0 ? (x < 1 ? x : 1) : 0; }

float smoothstep(float e0, float e1, float x) {
    // The edges must differ because their distance is the divisor. With edges 0.6 and 0.8, x = 0.7
    // gives t = 0.5 and a result of 0.5; values outside the edges are held at 0 or 1.
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }
float fract(float x) { return x - std::floor(x); }

std::int32_t wrap(std::int32_t i, std::int32_t n) {
    // The % operator keeps the sign of its left side: -1 % 4 is -1, which the next line turns into
    // 3. n must be positive.
    const std::int32_t m = i % n;
    return m < 0 ? m + n : m;
}

// floor(x) as an integer; numbers beyond ±2^30 are held there instead of overflowing the conversion.
std::int32_t floorIndex(float x) {
    // 2^30 is exact as a float and leaves room in 32 bits for the small neighbour offsets added to
    // the index afterwards.
    constexpr float limit = 1073741824.0f;
    return static_cast<std::int32_t>(std::clamp(std::floor(x), -limit, limit));
}

// The smoothstep curve without the clamp, for fractions already within 0 to 1. Its slope is zero
// at both ends, so neighbouring noise cells meet without a crease.
float ease(float f) { return f * f * (3 - 2 * f); }

struct Rgb {
    float r, g, b;
};

Rgb operator*(Rgb c, float k) { return {c.r * k, c.g * k, c.b * k}; }
Rgb lerp(Rgb a, Rgb b, float t) { return {lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t)}; }

// A tint of 1 leaves the part's colour as it is. Metalness defaults to full because the material's
// look decides whether it counts; corrodedMetal is the one pattern that passes its own.
MaterialTexel texel(Rgb tint, float roughness, float height, float metalness = 1) {
    return {tint.r, tint.g, tint.b, roughness, height, metalness};
}

MaterialTexel grey(float level, float roughness, float height) { return texel({level, level, level}, roughness, height); }

// x^n by repeated squaring, so a pattern's powers are plain multiplications.
float power(float x, unsigned n) {
    float result = 1;
    // Each set bit of n multiplies in one square: 22 is 16 + 4 + 2, so the result is x^2 times x^4
    // times x^16.
    while (n != 0) {
        if (n & 1) result *= x;
        x *= x;
        n >>= 1;
    }
    return result;
}

// The noise of one sample point, with the shorthands of the patterns.
struct Sampler {
    // Position within the tile, which repeats every 1. Patterns pass whole cell counts to the
    // noise and whole multiples of u and v to fract and sin, since anything else would show a seam
    // at the tile's edge.
    float u, v;
    float vN(std::int32_t cx, std::int32_t cy, std::int32_t seed) const { return valueNoise(u, v, cx, cy, seed); }
    float fN(std::int32_t cells, std::int32_t octaves, std::int32_t seed) const {
        return fractalNoise(u, v, cells, octaves, seed);
    }
};

// Shared by Wood and by each board of WoodPlanks. The seed s shifts all the noise layers together,
// so another s gives another piece of wood, and k scales its brightness. Noise with few cells
// along u and hundreds along v makes fibres that run along u.
MaterialTexel woodGrain(const Sampler& p, std::int32_t s, float k) {
    const float e = p.vN(2, 6, s + 1);
    // Ten bands across v, bent by two noise layers. The factor on v must stay whole for the bands
    // to meet at the tile's edge.
    const float f = fract((e - 0.5f) * 1.5f + (p.fN(4, 4, s) - 0.5f) * 3 + p.v * 10);
    // Rises from 0.55 to 0.9 and falls back from 0.92 to 1, so the ring is already 0 where fract
    // jumps from 1 to 0 and the jump does not show.
    const float ring = (1 - smoothstep(0.92f, 1, f)) * smoothstep(0.55f, 0.9f, f);
    const float l = p.vN(6, 320, s + 2);
    const float m = smoothstep(0.8f, 0.9f, p.vN(48, 320, s + 4));
    const float a = p.vN(24, 512, s + 3);
    const float base = (1.04f - ring * 0.26f - (l - 0.5f) * 0.12f - (a - 0.5f) * 0.05f - m * 0.16f) * k;
    return texel({base, base * (1 - ring * 0.05f), base * (1 - ring * 0.1f)}, ring * 0.15f + 0.62f + m * 0.1f,
                 0.55f - ring * 0.1f + l * 0.02f - m * 0.08f);
}

MaterialTexel plastic(const Sampler& p) {
    const float c = p.fN(24, 3, 1);
    const float a = p.vN(512, 512, 2);
    // Level varies by at most 0.016 around 1: 0.01 from the coarse noise and 0.006 from the fine.
    return grey((c - 0.5f) * 0.02f + 1 + (a - 0.5f) * 0.012f, c * 0.06f + 0.42f, c * 0.06f + 0.5f + a * 0.003f);
}

MaterialTexel plain() { return grey(1, 0.5f, 0.5f); }

MaterialTexel glass(const Sampler& p) { return grey(1, p.fN(8, 3, 3) * 0.02f + 0.04f, p.fN(4, 3, 4) * 0.02f + 0.5f); }

// Four rows of two boards. Each board is wood grain with its own seed and brightness, then nails
// are laid over it, and the open gaps are coloured last.
MaterialTexel woodPlanks(const Sampler& p) {
    const std::int32_t row = floorIndex(4 * p.v);
    // One of eight offsets per row, each a quarter of a board, so the joints of neighbouring rows
    // seldom line up. The pattern repeats after two boards, so the shifted row still closes at the
    // tile's edge.
    const float shift = std::floor(noiseRandom(row, 0, 21) * 8);
    const float x = (shift / 8 + p.u) * 2;
    const std::int32_t board = wrap(floorIndex(x), 2);
    const float fu = fract(x);
    const float fv = 4 * p.v - static_cast<float>(row);
    // Distance to the nearest board edge in tile units. A board is 0.5 wide and 0.25 high, and
    // without these factors the upright gaps would be twice as wide as the level ones.
    const float d = std::min(std::min(fu, 1 - fu) * 0.5f, std::min(fv, 1 - fv) * 0.25f);
    const float gap = smoothstep(0.0015f, 0.004f, d);
    const float bevel = smoothstep(0.004f, 0.012f, d);
    const std::int32_t id = board + 2 * row;

    // Seeds lie 17 apart, more than the offsets of up to 4 that woodGrain adds, so boards do not
    // share its single-layer noise. Brightness runs from 0.84 to 1.12.
    MaterialTexel t = woodGrain(p, id * 17 + 200, noiseRandom(id, 1, 22) * 0.28f + 0.84f);
    t.height = (t.height * 0.35f + bevel * 0.65f) * gap;
    for (const float nailU : {0.05f, 0.95f}) {
        for (const float nailV : {0.3f, 0.7f}) {
            // Scaled to tile units like the gap distance, so that the nail heads come out round.
            const float du = (fu - nailU) * 0.5f, dv = (fv - nailV) * 0.25f;
            const float n = 1 - smoothstep(0.0025f, 0.0035f, std::sqrt(du * du + dv * dv));
            t.r = lerp(t.r, 0.45f, n);
            t.g = lerp(t.g, 0.45f, n);
            t.b = lerp(t.b, 0.47f, n);
            t.roughness = lerp(t.roughness, 0.45f, n);
            t.height = lerp(t.height, 0.62f, n);
        }
    }
    // Only colour and roughness are blended here; the height was already multiplied by gap above
    // and is 0 in the open joint.
    const float open = 1 - gap;
    t.r = lerp(t.r, 0.3f, open);
    t.g = lerp(t.g, 0.27f, open);
    t.b = lerp(t.b, 0.25f, open);
    t.roughness = lerp(t.roughness, 0.95f, open);
    return t;
}

MaterialTexel slate(const Sampler& p) {
    const WarpedPoint w = warpCoordinates(p.u, p.v, 0.06f, 30);
    const float c = fractalNoise(w.u, w.v, 4, 6, 31);
    // Warped noise cut into seven levels makes the terraces. Layer picks a brightness for each
    // level, and step is the short ramp at its lower edge.
    const float layer = std::floor(7 * c);
    const float step = smoothstep(0, 0.12f, 7 * c - layer);
    const float f = p.fN(32, 3, 33);
    const float a = (p.fN(2, 3, 34) - 0.5f) * 0.06f;
    const float level =
        noiseRandom(floorIndex(layer), 0, 35) * 0.22f + 0.86f - (1 - step) * 0.14f + (f - 0.5f) * 0.08f;
    // The ramp makes the height continuous: just below level 3 it is (1 + 2) / 7, and at level 3
    // it is (0 + 3) / 7.
    return texel({(1 + a) * level, level, (1 - a) * level}, f * 0.22f + 0.62f, (step + layer) / 7 * 0.8f + f * 0.04f);
}

MaterialTexel concrete(const Sampler& p) {
    const float c = p.fN(8, 6, 41);
    const CellSample cell = cellNoise(p.u, p.v, 48, 44);
    // 0 near a cell's point and 1 away from it, so 1 - d marks small round spots. Each spot is
    // lighter or darker by up to 0.1 according to its cell id.
    const float d = smoothstep(0.18f, 0.3f, cell.f1);
    const float pit = smoothstep(0.84f, 0.9f, p.vN(160, 160, 46));
    const float f = p.vN(512, 512, 47);
    const float stain = smoothstep(0.55f, 0.75f, p.fN(2, 4, 43));
    const float level = (c - 0.5f) * 0.12f + 0.97f + (1 - d) * 0.2f * (noiseRandom(cell.id, 0, 45) - 0.5f) -
                        pit * 0.35f - stain * 0.08f + (f - 0.5f) * 0.04f;
    return texel({level, level, level * 0.99f}, 0.88f - (1 - d) * 0.06f,
                 c * 0.1f + 0.5f + (1 - d) * 0.04f - pit * 0.25f + f * 0.004f);
}

MaterialTexel cobblestone(const Sampler& p) {
    const WarpedPoint w = warpCoordinates(p.u, p.v, 0.05f, 50);
    const CellSample cell = cellNoise(w.u, w.v, 6, 51);
    // The two nearest points are equally far on the border between stones, so this is 0 there and
    // grows inwards. One value thus gives both the mortar mask and the rounded top.
    const float gap = cell.f2 - cell.f1;
    const float stone = smoothstep(0.05f, 0.16f, gap);
    const float dome = smoothstep(0, 0.45f, gap);
    const float f = p.fN(32, 4, 54);
    const float mortar = p.fN(64, 3, 56) * 0.12f + 0.42f;
    const float a = p.vN(256, 256, 55);
    const float s = (a - 0.5f) * 0.06f + (noiseRandom(cell.id, 0, 52) * 0.4f + 0.72f) * (f * 0.2f + 0.9f);
    const float wt = (noiseRandom(cell.id, 1, 53) - 0.5f) * 0.1f;
    // Mortar stays low: its height is at most 0.08 times 0.54, about 0.04, while a full stone
    // starts at 0.45.
    return texel(lerp(Rgb{mortar, mortar * 0.98f, mortar * 0.95f}, Rgb{(1 + wt) * s, s, (1 - wt) * s}, stone),
                 lerp(0.95f, f * 0.15f + 0.68f, stone),
                 (dome * 0.4f + 0.45f + f * 0.06f) * stone + (1 - stone) * 0.08f * mortar);
}

MaterialTexel brick(const Sampler& p) {
    const std::int32_t row = floorIndex(8 * p.v);
    // Odd rows are moved by half a brick. Eight rows is an even number, so the bond also continues
    // across the top and bottom of the tile.
    const float x = (row & 1) != 0 ? 4 * p.u + 0.5f : 4 * p.u;
    const float col = std::floor(x);
    const float fr = fract(8 * p.v);
    // Edge distance in tile units, a brick being 0.25 wide and 0.125 high. The noise moves it by
    // up to 0.0025, which makes the edges uneven.
    const float d = (p.vN(64, 64, 63) - 0.5f) * 0.005f +
                    std::min(std::min(fr, 1 - fr) * 0.125f, std::min(x - col, 1 - (x - col)) * 0.25f);
    const float brickness = smoothstep(0.0055f, 0.0085f, d);
    // Starts where brickness does but takes longer to reach 1, so the face slopes away towards the
    // mortar.
    const float edge = smoothstep(0.0055f, 0.0175f, d);
    // The wrap joins the two halves of a brick cut by the tile's edge: in an odd row u = 0.9 is in
    // column 4, which becomes 0, the column of u = 0.05. Both halves then get the same colour.
    const std::int32_t id = 4 * row + wrap(floorIndex(col), 4);
    const float m = noiseRandom(id, 1, 62) - 0.5f;
    const float o = p.fN(32, 4, 64);
    const float r = smoothstep(0.7f, 0.8f, p.vN(96, 96, 65));
    const float a = p.vN(384, 384, 66);
    const float mortar = (a - 0.5f) * 0.1f + 1.28f;
    const float t = (noiseRandom(id, 0, 61) * 0.32f + 0.78f) * (o * 0.14f + 0.92f - r * 0.12f) + (a - 0.5f) * 0.05f;
    const Rgb colour{(1 + 0.07f * m) * t, (1 - 0.02f * m) * t, (1 - 0.07f * m) * t};
    return texel(lerp(Rgb{mortar, mortar, mortar}, colour, brickness), lerp(0.95f, o * 0.1f + 0.8f, brickness),
                 (edge * 0.35f + 0.55f + o * 0.04f - r * 0.05f) * brickness + (a * 0.01f + 0.12f) * (1 - brickness));
}

MaterialTexel granite(const Sampler& p) {
    const WarpedPoint w = warpCoordinates(p.u, p.v, 0.004f, 70);
    const CellSample cell = cellNoise(w.u, w.v, 56, 71);
    const float c = noiseRandom(cell.id, 0, 72);
    Rgb colour;
    // One random number per grain chooses its colour: 22 percent dark, 8 percent grey, 12 percent
    // light, 11 percent reddish, and the remaining 47 percent near the part's own colour.
    if (c < 0.22f) {
        colour = {0.42f, 0.42f, 0.44f};
    } else if (c < 0.3f) {
        colour = {0.64f, 0.62f, 0.62f};
    } else if (c > 0.88f) {
        colour = {1.3f, 1.28f, 1.25f};
    } else if (0.55f < c && c < 0.66f) {
        colour = {1.12f, 1, 0.97f};
    } else {
        colour = Rgb{0.96f, 0.96f, 0.97f} * (noiseRandom(cell.id, 1, 73) * 0.1f + 0.95f);
    }
    const float g = smoothstep(0, 0.08f, cell.f2 - cell.f1);
    const float h = p.vN(256, 256, 74);
    return texel(colour * ((h - 0.5f) * 0.06f + 0.97f) * (g * 0.07f + 0.93f), c < 0.3f ? 0.34f : 0.22f,
                 h * 0.01f + 0.5f - (1 - g) * 0.03f);
}

MaterialTexel marble(const Sampler& p) {
    const WarpedPoint w = warpCoordinates(p.u, p.v, 0.12f, 80);
    // 1 - |sin| peaks where the sine crosses zero, and the high power thins the peak to a vein:
    // 0.9 to the 22nd is only about 0.1. The whole factors on w.u and w.v keep the veins
    // continuous across tiles.
    const float e =
        power(1 - std::fabs(std::sin(kTwoPi * (fractalNoise(w.u, w.v, 3, 6, 81) * 1.3f + 2 * w.v + w.u))), 22);
    const float f =
        power(1 - std::fabs(std::sin(kTwoPi * (fractalNoise(w.u, w.v, 4, 5, 82) * 2.1f + 3 * w.u - w.v))), 40) *
        0.6f;
    const float level = (p.fN(4, 5, 83) - 0.5f) * 0.07f + 1.03f - e * 0.42f - f * 0.2f;
    const float veins = e + f;
    return texel({level - veins * 0.04f, level - veins * 0.02f, level + veins * 0.03f}, veins * 0.08f + 0.1f,
                 0.5f - veins * 0.02f);
}

MaterialTexel pebble(const Sampler& p) {
    static constexpr Rgb palette[5] = {
        {1.15f, 1.05f, 0.88f}, {0.92f, 0.93f, 0.95f}, {0.6f, 0.6f, 0.62f}, {0.95f, 0.8f, 0.68f}, {1.2f, 1.18f, 1.15f}};
    const WarpedPoint w = warpCoordinates(p.u, p.v, 0.01f, 90);
    const CellSample cell = cellNoise(w.u, w.v, 14, 91);
    const float stone = smoothstep(0.04f, 0.12f, cell.f2 - cell.f1);
    const float q = cell.f1 / 0.62f;
    // Half-sphere profile: f1 = 0.31 gives q = 0.5 and a height of 0.87. Beyond 0.62 the max
    // avoids the square root of a negative number.
    const float dome = std::sqrt(std::max(0.0f, 1 - q * q));
    // noiseRandom stays below 1, so the index is 0 to 4; 0.5 gives 2.5 and picks entry 2.
    const Rgb colour = palette[static_cast<std::int32_t>(noiseRandom(cell.id, 0, 92) * 5) % 5];
    const float g = p.vN(192, 192, 94);
    const float grout = p.vN(256, 256, 95) * 0.08f + 0.5f;
    const Rgb stoneColour = colour * (noiseRandom(cell.id, 1, 93) * 0.25f + 0.85f) * (dome * 0.2f + 0.88f) *
                            (g * 0.1f + 0.95f);
    return texel(lerp(Rgb{grout, grout * 0.97f, grout * 0.92f}, stoneColour, stone), lerp(0.95f, 0.55f, stone),
                 (dome * 0.65f + 0.3f) * stone + g * 0.01f);
}

MaterialTexel sand(const Sampler& p) {
    const float c = p.vN(320, 320, 101);
    const float d = p.vN(512, 512, 102);
    const float e = p.fN(4, 4, 103);
    // Five ripples along v, bent by the noise e and moved from -1..1 to 0..1.
    const float ripple = std::sin(kTwoPi * (e * 1.2f + 5 * p.v)) * 0.5f + 0.5f;
    const float sparkle = smoothstep(0.93f, 0.97f, d);
    const float dark = smoothstep(0.85f, 0.92f, p.vN(256, 256, 104));
    const float level = (c - 0.5f) * 0.1f + 0.96f + (e - 0.5f) * 0.05f + sparkle * 0.25f - dark * 0.2f -
                        (1 - ripple) * 0.04f;
    return texel({level, level * 0.99f, level * 0.97f}, 0.95f - sparkle * 0.3f,
                 ripple * 0.35f + c * 0.02f + d * 0.01f);
}

MaterialTexel grass(const Sampler& p) {
    // Many cells along u and few along v make thin upright blades. Taking the largest of three
    // layers lets one blade stand in front of another, where a sum would blur them together.
    const float blades = std::max({p.vN(192, 20, 111), valueNoise(p.u + 0.37f, p.v, 128, 14, 112) * 0.95f,
                                   p.vN(320, 32, 113) * 0.9f});
    const float d = p.fN(4, 4, 114);
    const float dry = smoothstep(0.6f, 0.8f, p.fN(3, 3, 115));
    const float f = (blades * 0.6f + 0.55f) * (d * 0.3f + 0.85f);
    return texel({(blades * 0.1f + 1 + dry * 0.15f) * f, (blades * 0.03f + 1) * f, (0.9f - dry * 0.1f) * f}, 0.8f,
                 d * 0.2f + blades * 0.25f);
}

MaterialTexel fabric(const Sampler& p) {
    const std::int32_t cx = floorIndex(72 * p.u), cy = floorIndex(72 * p.v);
    // A checkerboard that tells which thread lies on top. 72 threads each way is an even number,
    // so the weave continues across the tile's edge.
    const bool along = ((cx & 1) != 0) != ((cy & 1) != 0);
    const float e = std::sin(kPi * fract(72 * (along ? p.u : p.v)));
    // Chosen by the thread's own index, so a thread keeps one brightness along its whole length,
    // also where it reappears after passing under another.
    const float f = noiseRandom(along ? cx : cy, along ? 1 : 0, 141);
    const float g = p.vN(along ? 512 : 24, along ? 24 : 512, along ? 143 : 142);
    const float a = p.vN(384, 384, 144);
    return grey((a - 0.5f) * 0.03f + (e * 0.28f + 0.78f) * (f * 0.12f + 0.92f) + (g - 0.5f) * 0.06f, 0.95f,
                g * 0.01f + e * 0.08f + (along ? 0 : 0.02f));
}

MaterialTexel metal(const Sampler& p) {
    // Three cells along u against 420 along v draw the noise out into brushed lines. corrodedMetal
    // and diamondPlate build on the same surface.
    const float c = p.vN(3, 420, 121);
    const float d = p.fN(4, 5, 123);
    const float scratches =
        smoothstep(0.92f, 0.98f, p.vN(2, 600, 124)) * 0.5f + smoothstep(0.94f, 0.99f, p.vN(500, 3, 125)) * 0.4f;
    const float a = p.vN(8, 180, 122);
    const float level = (a - 0.5f) * 0.03f + (c - 0.5f) * 0.05f + 1 - (d - 0.5f) * 0.05f + scratches * 0.1f;
    return texel({level, level, level * 1.01f}, d * 0.12f + 0.28f + c * 0.06f + scratches * 0.1f,
                 c * 0.004f + 0.5f - scratches * 0.006f);
}

MaterialTexel corrodedMetal(const Sampler& p) {
    const MaterialTexel m = metal(p);
    const WarpedPoint w = warpCoordinates(p.u, p.v, 0.04f, 130);
    // Large warped patches with a finer noise that frays their borders. Below 0.45 the metal stays
    // bare, and above 0.6 it is fully corroded.
    const float corrosion =
        smoothstep(0.45f, 0.6f, (p.vN(48, 48, 132) - 0.5f) * 0.12f + fractalNoise(w.u, w.v, 4, 6, 131));
    const float g = p.fN(64, 3, 133);
    const float pit = smoothstep(0.8f, 0.88f, p.vN(128, 128, 134));
    const Rgb tint = lerp(Rgb{m.r, m.g, m.b} * 0.9f, Rgb{1.08f, 0.62f, 0.4f} * (g * 0.45f + 0.75f), corrosion) *
                     (1 - pit * corrosion * 0.18f);
    // Colour, roughness, height and metalness all follow the same mask, so rust is rough and not
    // metallic exactly where it is coloured.
    return texel(tint, lerp(0.4f, 0.92f, corrosion),
                 (g * 0.08f + 0.58f) * corrosion + (1 - corrosion) * m.height - pit * corrosion * 0.05f,
                 1 - corrosion);
}

MaterialTexel diamondPlate(const Sampler& p) {
    const MaterialTexel m = metal(p);
    const float fu = fract(8 * p.u) - 0.5f, fv = fract(8 * p.v) - 0.5f;
    const float plus = fu + fv, minus = fu - fv;
    const bool even = ((floorIndex(8 * p.u) + floorIndex(8 * p.v)) & 1) == 0;
    // Swapping the diagonals in every second cell turns its stud by 90 degrees. Eight cells each
    // way keeps the alternation intact across tiles.
    const float a = even ? minus : plus, b = even ? plus : minus;
    // 0.7071 turns the sum or difference into a distance along the diagonal. The stud is an
    // ellipse with half-axes of 0.09 and 0.36 of a cell.
    const float x = a * 0.7071f / 0.09f, y = b * 0.7071f / 0.36f;
    const float bump = std::sqrt(std::max(0.0f, 1 - std::min(1.0f, x * x + y * y)));
    const float k = bump * 0.06f + 1;
    return texel({m.r * k, m.g * k, m.b * k}, lerp(m.roughness, 0.24f, bump), bump * 0.25f + 0.3f);
}

MaterialTexel foil(const Sampler& p) {
    const WarpedPoint w = warpCoordinates(p.u, p.v, 0.02f, 150);
    const CellSample cell = cellNoise(w.u, w.v, 16, 151);
    const float b = smoothstep(0, 0.05f, cell.f2 - cell.f1);
    // Each cell becomes a flat facet: the height changes linearly with the distance from the
    // cell's point, with two random slopes between -1 and 1.
    return grey((noiseRandom(cell.id, 0, 154) * 0.2f + 0.9f) * (b * 0.06f + 0.97f), (1 - b) * 0.1f + 0.12f,
                ((2 * noiseRandom(cell.id, 2, 153) - 1) * cell.dy + (2 * noiseRandom(cell.id, 1, 152) - 1) * cell.dx) *
                        0.35f +
                    0.5f);
}

MaterialTexel ice(const Sampler& p) {
    const WarpedPoint w = warpCoordinates(p.u, p.v, 0.04f, 160);
    const CellSample big = cellNoise(w.u, w.v, 5, 161);
    const float crack = smoothstep(0, 0.025f, big.f2 - big.f1);
    const CellSample small = cellNoise(p.u, p.v, 13, 162);
    // A second, finer net of cracks at half strength, unwarped and with its own seed, so that it
    // does not follow the large cracks.
    const float fine = (1 - smoothstep(0, 0.015f, small.f2 - small.f1)) * 0.5f;
    const float e = p.fN(4, 5, 163);
    const float frost = smoothstep(0.55f, 0.75f, p.fN(8, 4, 164));
    const float level = (1 - crack) * 0.18f + 1 + fine * 0.1f + (e - 0.5f) * 0.08f + frost * 0.12f;
    return texel({level * 0.98f, level, level * 1.03f}, frost * 0.45f + 0.05f + (1 - crack) * 0.2f,
                 0.6f - (1 - crack) * 0.06f - fine * 0.03f + e * 0.02f);
}

// Rounds to nearest: 0.5 gives 128 and 1 gives 255. Values outside 0 to 1 are held at the ends,
// and clamp01 turns a NaN into 0 before the conversion.
std::uint8_t toByte(float f) { return static_cast<std::uint8_t>(clamp01(f) * 255 + 0.5f); }

std::optional<std::vector<std::uint8_t>> loadPicture(const std::filesystem::path& path, std::int32_t size) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Measure first: a picture of the wrong size is refused without decoding it.
    const auto measured = measurePicture(bytes);
    if (!measured || measured->width != size || measured->height != size) return std::nullopt;
    auto picture = decodePicture(bytes);
    if (!picture || picture->width != size || picture->height != size) return std::nullopt;
    return std::move(picture->pixels);
}

}  // namespace

MaterialLook materialLook(std::uint8_t material) { return row(material).look; }

std::string_view materialName(std::uint8_t material) { return row(material).name; }

std::uint32_t noiseHash(std::int32_t x, std::int32_t y, std::int32_t seed) {
    // The casts come before the multiplications because unsigned overflow wraps by definition,
    // which gives negative coordinates the same hash everywhere.
    std::uint32_t h = static_cast<std::uint32_t>(seed) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y) * 0xC2B2AE3Du ^
                      static_cast<std::uint32_t>(x) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

float noiseRandom(std::int32_t x, std::int32_t y, std::int32_t seed) {
    // 24 bits fit a float exactly, so the division loses nothing and the result is at least 0 and
    // below 1.
    return static_cast<float>(noiseHash(x, y, seed) & 0xFFFFFFu) / 16777216.0f;
}

float valueNoise(float u, float v, std::int32_t cellsX, std::int32_t cellsY, std::int32_t seed) {
    if (cellsX <= 0 || cellsY <= 0) return 0;
    const float px = static_cast<float>(cellsX) * u, py = static_cast<float>(cellsY) * v;
    const std::int32_t cx = floorIndex(px), cy = floorIndex(py);
    const float fx = ease(px - static_cast<float>(cx)), fy = ease(py - static_cast<float>(cy));
    // Only the corners used for hashing are wrapped, after the fractions were taken. With 4 cells,
    // px = 3.5 blends corners 3 and 0, so the right edge of the tile meets the left.
    const std::int32_t x0 = wrap(cx, cellsX), x1 = wrap(cx + 1, cellsX);
    const std::int32_t y0 = wrap(cy, cellsY), y1 = wrap(cy + 1, cellsY);
    const float top = lerp(noiseRandom(x0, y0, seed), noiseRandom(x1, y0, seed), fx);
    const float bottom = lerp(noiseRandom(x0, y1, seed), noiseRandom(x1, y1, seed), fx);
    return lerp(top, bottom, fy);
}

float fractalNoise(float u, float v, std::int32_t cells, std::int32_t octaves, std::int32_t seed) {
    float sum = 0, weights = 0, weight = 0.5f;
    for (std::int32_t i = 0; i < octaves; ++i) {
        // Each octave doubles the cells and halves the weight: 8 cells and 6 octaves end at 256.
        // The seed offset keeps the octaves from repeating one another.
        const std::int32_t c = cells << i;
        sum += valueNoise(u, v, c, c, seed + 101 * i) * weight;
        weights += weight;
        weight *= 0.5f;
    }
    // Dividing by the weights brings the sum back to 0..1; three octaves add up to 0.875. No
    // octaves gives 0.
    return weights > 0 ? sum / weights : 0;
}

// Finds the nearest and second nearest of one random point per cell, with the nearest cell's id
// and the offset from its point. It looks at the sample's own cell and the eight around it.
CellSample cellNoise(float u, float v, std::int32_t cells, std::int32_t seed) {
    CellSample result;
    if (cells <= 0) return result;
    const float px = static_cast<float>(cells) * u, py = static_cast<float>(cells) * v;
    const std::int32_t ix = floorIndex(px), iy = floorIndex(py);
    for (std::int32_t j = -1; j <= 1; ++j) {
        for (std::int32_t i = -1; i <= 1; ++i) {
            const std::int32_t ci = ix + i, cj = iy + j;
            const std::int32_t wi = wrap(ci, cells), wj = wrap(cj, cells);
            // The position uses the unwrapped cell but the hash uses the wrapped one. Distances
            // across the tile's edge are therefore true, while both sides see the same points.
            // Points keep 0.1 away from their cell's border.
            const float pointX = static_cast<float>(ci) + 0.1f + 0.8f * noiseRandom(wi, wj, seed);
            const float pointY = static_cast<float>(cj) + 0.1f + 0.8f * noiseRandom(wi, wj, seed + 7);
            const float dx = px - pointX, dy = py - pointY;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d < result.f1) {
                // The former nearest has to move to second place before it is overwritten.
                result.f2 = result.f1;
                result.f1 = d;
                result.id = wi + cells * wj;
                result.dx = dx;
                result.dy = dy;
            } else if (d < result.f2) {
                result.f2 = d;
            }
        }
    }
    return result;
}

WarpedPoint warpCoordinates(float u, float v, float amount, std::int32_t seed) {
    // Noise less 0.5 lies within ±0.5, so the doubled product moves the point by at most amount
    // each way. The result may leave 0..1, which the noise functions handle by wrapping. The
    // second seed makes the two shifts independent.
    const float du = fractalNoise(u, v, 4, 3, seed) - 0.5f;
    const float dv = fractalNoise(u, v, 4, 3, seed + 977) - 0.5f;
    return {u + 2 * du * amount, v + 2 * dv * amount};
}

std::vector<float> boxBlur(const std::vector<float>& map, std::int32_t size, std::int32_t r) {
    // A map that does not match size is returned unchanged, which also keeps the indexing below
    // within bounds. r must not be negative.
    if (size <= 0 || map.size() != static_cast<std::size_t>(size) * static_cast<std::size_t>(size)) return map;
    const auto n = static_cast<std::size_t>(size);
    const auto count = static_cast<float>(2 * r + 1);
    std::vector<float> across(map.size()), result(map.size());
    // Blurring rows and then columns equals a square blur at far less cost: for r = 10 it reads 42
    // values per texel and not 441. Both passes wrap, so the blur does not create a seam.
    for (std::int32_t y = 0; y < size; ++y) {
        const float* line = &map[static_cast<std::size_t>(y) * n];
        for (std::int32_t x = 0; x < size; ++x) {
            float sum = 0;
            for (std::int32_t i = -r; i <= r; ++i) sum += line[wrap(x + i, size)];
            across[static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x)] = sum / count;
        }
    }
    for (std::int32_t y = 0; y < size; ++y) {
        for (std::int32_t x = 0; x < size; ++x) {
            float sum = 0;
            for (std::int32_t i = -r; i <= r; ++i) {
                sum += across[static_cast<std::size_t>(wrap(y + i, size)) * n + static_cast<std::size_t>(x)];
            }
            result[static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x)] = sum / count;
        }
    }
    return result;
}

MaterialTexel materialSample(std::uint8_t material, float u, float v) {
    const Sampler p{u, v};
    using enum Material;
    switch (static_cast<Material>(material)) {
        case Plastic: return plastic(p);
        case Glass: return glass(p);
        case Wood: return woodGrain(p, 11, 1);
        case WoodPlanks: return woodPlanks(p);
        case Slate: return slate(p);
        case Concrete: return concrete(p);
        case Cobblestone: return cobblestone(p);
        case Brick: return brick(p);
        case Granite: return granite(p);
        case Marble: return marble(p);
        case Pebble: return pebble(p);
        case Sand: return sand(p);
        case Grass: return grass(p);
        case Fabric: return fabric(p);
        case Metal: return metal(p);
        case CorrodedMetal: return corrodedMetal(p);
        case DiamondPlate: return diamondPlate(p);
        case Foil: return foil(p);
        case Ice: return ice(p);
        default: return plain();  // Neon and every index past the table
    }
}

std::optional<MaterialTextures> loadMaterialTextures(std::uint8_t material, const std::filesystem::path& folder,
                                                     std::int32_t size) {
    if (size <= 0) return std::nullopt;
    const std::string name(materialName(material));
    // Both pictures are needed. If either is missing or has the wrong size the result is empty, so
    // a loaded surface is never paired with a generated relief.
    auto surface = loadPicture(folder / (name + ".surface.png"), size);
    if (!surface) return std::nullopt;
    auto relief = loadPicture(folder / (name + ".relief.png"), size);
    if (!relief) return std::nullopt;
    return MaterialTextures{std::move(*surface), std::move(*relief)};
}

std::vector<std::uint8_t> reliefPixels(const std::vector<MaterialTexel>& samples, std::int32_t size, float bump,
                                       float occlusion) {
    const auto n = static_cast<std::size_t>(std::max(size, 0));
    // A sample count that does not match gives an empty result, which gatherMaterialTextures would
    // reject by its size.
    if (n == 0 || samples.size() != n * n) return {};
    std::vector<float> heights(n * n);
    for (std::size_t i = 0; i < heights.size(); ++i) heights[i] = samples[i].height;
    // The blur radius grows with the texture, 10 texels at 512 and at least 1, so crevices look
    // alike at every size. Without occlusion the copy makes the difference below zero and saves
    // the blur.
    const std::vector<float> blurred = occlusion > 0 ? boxBlur(heights, size, std::max(1, size / 48)) : heights;
    // Doubling the size halves the height step between neighbouring texels, so the slope is scaled
    // by size: 4 times bump at 512 and 0.5 times bump at 64.
    const float k = static_cast<float>(size) * 0.5f / 64 * bump;
    const auto H = [&](std::int32_t x, std::int32_t y) {
        return heights[static_cast<std::size_t>(wrap(y, size)) * n + static_cast<std::size_t>(wrap(x, size))];
    };
    std::vector<std::uint8_t> relief(n * n * 4);
    for (std::int32_t y = 0; y < size; ++y) {
        for (std::int32_t x = 0; x < size; ++x) {
            // Sobel gradient: the difference between the right and left columns, with the middle
            // row counted twice. H wraps its coordinates, so normals also match across the tile's
            // edge.
            const float gx =
                (2 * H(x + 1, y) + H(x + 1, y - 1) + H(x + 1, y + 1) - 2 * H(x - 1, y) - H(x - 1, y - 1) - H(x - 1, y + 1)) /
                4;
            const float gy =
                (2 * H(x, y + 1) + H(x - 1, y + 1) + H(x + 1, y + 1) - 2 * H(x, y - 1) - H(x - 1, y - 1) - H(x + 1, y - 1)) /
                4;
            // The normal leans away from rising ground, hence the minus signs. Its third part is
            // not stored, because the other two channels carry occlusion and metalness; flat
            // ground gives 128 and 128.
            const float nx = -gx * k, ny = -gy * k;
            const float len = std::sqrt(nx * nx + ny * ny + 1);
            const std::size_t i = static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x);
            std::uint8_t* texel = &relief[i * 4];
            texel[0] = toByte(nx / len * 0.5f + 0.5f);
            texel[1] = toByte(ny / len * 0.5f + 0.5f);
            // Only texels lower than their blurred surroundings darken. One that lies 0.1 deep
            // with occlusion 0.8 gets 1 - 0.8 * 0.3 = 0.76, stored as 194.
            texel[2] = toByte(1 - occlusion * clamp01((blurred[i] - heights[i]) * 3));
            texel[3] = toByte(samples[i].metalness);
        }
    }
    return relief;
}

MaterialTextures generateMaterialTextures(std::uint8_t material, std::int32_t size) {
    MaterialTextures textures;
    if (size <= 0) return textures;
    const auto n = static_cast<std::size_t>(size);
    std::vector<MaterialTexel> samples(n * n);
    for (std::int32_t y = 0; y < size; ++y) {
        // Samples are taken at texel centres, so the last texel of one tile and the first of the
        // next are exactly one step apart.
        const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(size);
        for (std::int32_t x = 0; x < size; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(size);
            samples[static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x)] = materialSample(material, u, v);
        }
    }
    textures.surface.resize(n * n * 4);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const MaterialTexel& s = samples[i];
        std::uint8_t* texel = &textures.surface[i * 4];
        // Halved so that tints up to 2 fit in a byte and a pattern can brighten the part's colour
        // as well as darken it. Roughness below is stored at full scale.
        texel[0] = toByte(s.r * 0.5f);
        texel[1] = toByte(s.g * 0.5f);
        texel[2] = toByte(s.b * 0.5f);
        texel[3] = toByte(s.roughness);
    }
    const MaterialRow& table = row(material);
    textures.relief = reliefPixels(samples, size, table.bump, table.occlusion);
    return textures;
}

}  // namespace orvane
