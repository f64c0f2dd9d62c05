/*
 * Packs a scene's settings, mesh instances and decals into the float rows the shaders read, and
 * works out the light's matrix for the shadow map. lightViewProjection takes the camera's view
 * back into the world through inverseMatrix and fits a box around its near part; frameConstants
 * then receives that matrix as an argument, or stores the identity in its place when shadows are
 * off. Instances and decals share normalMatrix and the step that makes tints linear. No state is
 * kept here between calls.
 */
#include "render/scene_constants.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/renderer_rules.h"
#include "render/scene_renderer.h"  // lookAt

namespace orvane {

namespace {

void put(float* dst, const Mat4& m) { std::memcpy(dst, m.m.data(), sizeof(float) * 16); }

void put(float* dst, float x, float y, float z, float w) {
    dst[0] = x;
    dst[1] = y;
    dst[2] = z;
    dst[3] = w;
}

// The colour's alpha is dropped, because w carries an unrelated number: the exposure beside the
// light colour, for example, or the density beside the fog colour.
void putRgb(float* dst, const Color& c, float w) { put(dst, c.r, c.g, c.b, w); }

// Normalised; a zero vector is left as it is.
Vec3 normalised(Vec3 v) {
    float len = std::sqrt(dot(v, v));
    return len > 0 ? v * (1.0f / len) : v;
}

void putDirection(float* dst, Vec3 v, float w) {
    Vec3 n = normalised(v);
    put(dst, n.x, n.y, n.z, w);
}

// m · (x, y, z, w)
void transform(const Mat4& m, const float in[4], float out[4]) {
    for (int r = 0; r < 4; ++r) {
        out[r] = m.at(r, 0) * in[0] + m.at(r, 1) * in[1] + m.at(r, 2) * in[2] + m.at(r, 3) * in[3];
    }
}

// Transforms a point and divides by w, which an inverse perspective matrix leaves at values other
// than 1. A w of exactly 0 is taken as 1 to avoid dividing by zero.
Vec3 project(const Mat4& m, float x, float y, float z) {
    const float in[4] = {x, y, z, 1};
    float out[4];
    transform(m, in, out);
    float w = out[3] == 0 ? 1.0f : out[3];
    return {out[0] / w, out[1] / w, out[2] / w};
}

// Rounds halves away from zero.
float roundHalfAway(float v) { return std::round(v); }

}  // namespace

// Each inv entry is a signed 3 × 3 cofactor already written to its transposed place, so only the
// division by the determinant remains. The indices are column-major: m[4] is row 0 of column 1.
Mat4 inverseMatrix(const Mat4& mat) {
    const auto& m = mat.m;
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Written as a negated >= so that a NaN determinant also ends here. The limit is absolute, not
    // relative to the matrix: a uniform scale of 0.00001 has determinant 1e-15 and gives the
    // identity, although it could be inverted.
    if (!(std::fabs(det) >= 1e-12f)) return Mat4::identity();
    Mat4 out;
    for (int i = 0; i < 16; ++i) out[i] = inv[i] / det;
    return out;
}

// There is no division by the determinant, so a flattened matrix still gives a usable normal. A
// scale of (2, 1, 0) gives the diagonal (0, 0, 2), where an inverse would not exist.
Mat4 normalMatrix(const Mat4& m) {
    // Upper-left 3 × 3 as a[row][col].
    float a[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) a[r][c] = m.at(r, c);
    Mat4 out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Taking the next two rows and columns cyclically gives each cofactor its sign, so no
            // separate plus and minus pattern is needed.
            int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            float cofactor = a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1];
            out[c * 4 + r] = cofactor;
        }
    }
    return out;
}

// Encloses the visible part of the camera's view in a sphere and builds the light's box around
// that, so the box keeps its size when the camera only turns, apart from rounding in the corner
// positions.
Mat4 lightViewProjection(const FrameSettings& settings) {
    const float d = settings.shadowDistance;
    const Mat4 inverse = inverseMatrix(settings.viewProjection);
    Vec3 points[8];
    const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        // Clip depth runs from 0 to 1 here, so the near corners are unprojected at 0 and the far
        // ones at 1.
        Vec3 nearPoint = project(inverse, corners[i][0], corners[i][1], 0);
        Vec3 farPoint = project(inverse, corners[i][0], corners[i][1], 1);
        Vec3 segment = farPoint - nearPoint;
        float len = length(segment);
        // Shortens the edge to shadowDistance along its own direction: with d = 200 and an edge of
        // 1000, the far point moves to 0.2 of the way.
        if (len > d) farPoint = nearPoint + segment * (d / len);
        points[i * 2] = nearPoint;
        points[i * 2 + 1] = farPoint;
    }
    Vec3 centre{0, 0, 0};
    for (const Vec3& p : points) centre = centre + p;
    centre = centre * (1.0f / 8.0f);
    // Starting from 1 keeps r at 8 or more, so the divisions by r below cannot meet zero even if
    // all eight points coincide.
    float radius = 1;
    for (const Vec3& p : points) radius = std::max(radius, length(p - centre));
    // Rounds the radius up to a multiple of 8, for example 70 to 72. Small changes in the radius
    // then leave the world size of a texel alone, which the snapping below depends on.
    const float r = std::ceil(radius * 0.125f) * 8.0f;

    const Vec3 light = normalised(settings.lightDirection);
    // lookAt needs an up vector that is not parallel to the view direction, so a nearly vertical
    // light takes the z axis instead.
    const Vec3 up = std::fabs(light.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
    // The eye stands 300 studs outside the sphere, against the light, so casters between the light
    // and the visible part still fall within the depth range.
    const Vec3 eye = centre - light * (r + 300.0f);
    const Mat4 view = lookAt(eye, centre, up);
    Mat4 projection;
    projection[0] = 1.0f / r;
    projection[5] = 1.0f / r;
    // Maps view z from 0 at the eye to depth 0, and from -(2r + 300), the far side of the sphere,
    // to depth 1. It must change together with the eye's distance above.
    projection[10] = -1.0f / (2.0f * r + 300.0f);
    projection[15] = 1;
    const Mat4 m = mat4Multiply(projection, view);

    // Whole texels: the world origin lands on a texel corner, so the map does not shimmer as the
    // camera moves.
    const float half = static_cast<float>(kShadowMapSize / 2);
    const Vec3 origin = project(m, 0, 0, 0);
    const float x = origin.x * half, y = origin.y * half;
    Mat4 snap;
    // Clip x from -1 to 1 covers 2048 texels, so one texel is 1/1024. An origin at x = 0.3 lies at
    // texel 307.2, rounds to 307 and moves the map by -0.2/1024.
    snap[12] = (roundHalfAway(x) - x) / half;
    snap[13] = (roundHalfAway(y) - y) / half;
    return mat4Multiply(snap, m);
}

FrameConstants frameConstants(const FrameSettings& s, bool shadowsOn, const Mat4& lightMatrix,
                              SkyPictures pictures) {
    FrameConstants c{};
    put(c.viewProjection, s.viewProjection);
    put(c.lightViewProjection, shadowsOn ? lightMatrix : Mat4::identity());
    put(c.inverseViewProjection, inverseMatrix(s.viewProjection));
    put(c.cameraPosition, s.cameraPosition.x, s.cameraPosition.y, s.cameraPosition.z, shadowsOn ? 1.0f : 0.0f);
    const float softness = std::clamp(s.shadowSoftness, 0.0f, 1.0f);
    // Softness 0 gives a spread of 1 texel, 0.5 gives 3 and 1 gives 5; values outside 0 to 1 are
    // clamped first.
    putDirection(c.lightDirection, s.lightDirection, softness * 4.0f + 1.0f);
    putRgb(c.lightColor, s.lightColor, s.exposure);
    putRgb(c.ambientUp, s.ambientUp, 0);
    putRgb(c.ambientDown, s.ambientDown, 0);
    putRgb(c.ambientAway, s.ambientAway, 0);
    putRgb(c.fogColor, s.fogColor, s.fogDensity);
    // Keeps the end beyond the start when the settings give an empty or reversed range: start 0
    // and end 0 become 0 and 0.001.
    put(c.fogRange, s.fogStart, std::max(s.fogStart + 0.001f, s.fogEnd), 1.0f / static_cast<float>(kShadowMapSize), 0);
    putRgb(c.skyZenith, s.skyZenith, s.starVisibility);
    putRgb(c.skyHorizon, s.skyHorizon, s.haze);
    putRgb(c.skyGround, s.skyGround, s.glare);
    putDirection(c.sunDirection, s.sunDirection, s.sunRadius);
    putDirection(c.moonDirection, s.moonDirection, s.moonRadius);
    putRgb(c.sunColor, s.sunColor, s.starTurn);
    putRgb(c.moonColor, s.moonColor, s.starDensity);
    put(c.starPole, 0, 0.70710677f, -0.70710677f, 0);
    put(c.skyFlags, pictures.skybox ? 1.0f : 0.0f, pictures.sun ? 1.0f : 0.0f, pictures.moon ? 1.0f : 0.0f, 0);
    return c;
}

InstanceConstants instanceConstants(const Mat4& world, const Color& tint, bool layer0, bool layer1,
                                    std::uint8_t material) {
    // Not zeroed first, unlike the other two blocks, so every row has to be written below; a row
    // added to the struct needs its own put here.
    InstanceConstants c;
    put(c.world, world);
    const Mat4 normal = normalMatrix(world);
    for (int column = 0; column < 3; ++column) {
        put(c.normalMatrix + column * 4, normal[column * 4], normal[column * 4 + 1], normal[column * 4 + 2], 0);
    }
    Color t = linearColor(tint);
    put(c.tint, t.r, t.g, t.b, t.a);
    put(c.extra, layer0 ? 1.0f : 0.0f, layer1 ? 1.0f : 0.0f, static_cast<float>(drawnMaterial(material)), 0);
    return c;
}

// The layers and material rows keep the zeros of c{}; only the matrices, the tint and the picture
// rectangle are filled. A null uvRect means the whole picture, otherwise it must point to four
// floats.
ObjectConstants decalConstants(const Mat4& world, const Color& tint, const float* uvRect) {
    ObjectConstants c{};
    put(c.world, world);
    put(c.normalMatrix, normalMatrix(world));
    Color t = linearColor(tint);
    put(c.tint, t.r, t.g, t.b, t.a);
    if (uvRect) {
        put(c.uvRect, uvRect[0], uvRect[1], uvRect[2], uvRect[3]);
    } else {
        put(c.uvRect, 0, 0, 1, 1);
    }
    return c;
}

}  // namespace orvane
