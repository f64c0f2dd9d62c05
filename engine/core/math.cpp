/*
 * Builds, combines and takes apart 4x4 matrices for column vectors, and snaps numbers to a grid.
 * Element (row, column) sits at index column * 4 + row, so the translation is in 12 to 14. In a
 * product the right-hand matrix acts first. The rotation builders take radians, while the Euler
 * functions take and return degrees.
 */
#include "engine/core/math.h"

#include <algorithm>
#include <cmath>

namespace orvane {

Mat4 mat4Multiply(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.at(row, k) * b.at(k, c);
            r[c * 4 + row] = sum;
        }
    }
    return r;
}

Mat4 rotationX(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    // Only the cells that differ from the identity are written; the builders rely on a new Mat4
    // being the identity.
    Mat4 r;
    r[5] = c;   // (1,1)
    r[9] = -s;  // (1,2)
    r[6] = s;   // (2,1)
    r[10] = c;  // (2,2)
    return r;
}

Mat4 rotationY(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    Mat4 r;
    r[0] = c;   // (0,0)
    r[8] = s;   // (0,2)
    r[2] = -s;  // (2,0)
    r[10] = c;  // (2,2)
    return r;
}

Mat4 rotationZ(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    Mat4 r;
    r[0] = c;   // (0,0)
    r[4] = -s;  // (0,1)
    r[1] = s;   // (1,0)
    r[5] = c;   // (1,1)
    return r;
}

Mat4 translationMatrix(Vec3 t) {
    Mat4 r;
    r[12] = t.x;
    r[13] = t.y;
    r[14] = t.z;
    return r;
}

Mat4 scaleMatrix(Vec3 s) {
    Mat4 r;
    r[0] = s.x;
    r[5] = s.y;
    r[10] = s.z;
    return r;
}

Mat4 eulerDegreesToMatrix(Vec3 d) {
    const Mat4 rz = rotationZ(d.z * kDegToRad);
    const Mat4 rx = rotationX(d.x * kDegToRad);
    const Mat4 ry = rotationY(d.y * kDegToRad);
    // Turns about Z first, then X, then Y. eulerFromScaled inverts exactly this order, so the two
    // must change together.
    return mat4Multiply(mat4Multiply(ry, rx), rz);
}

namespace {

Vec3 eulerFromScaled(const Mat4& m, float ix, float iy, float iz) {
    // Rounding can push the value just past 1, where asin would give NaN.
    const float s = std::clamp(-m[9] * iz, -1.0f, 1.0f);
    const float x = std::asin(s);
    float y, z;
    if (std::fabs(s) < 0.99999f) {
        z = std::atan2(m[1] * ix, m[5] * iy);
        y = std::atan2(m[8] * iz, m[10] * iz);
    } else {
        // Within about 0.26 degrees of x = 90 or -90, Y and Z turn about the same axis and only
        // their combination is known. Z is set to 0 and Y takes it all: (90, 30, 10) comes back as
        // (90, 20, 0).
        z = 0;
        y = std::atan2(-m[2] * ix, m[0] * ix);
    }
    return {x * kRadToDeg, y * kRadToDeg, z * kRadToDeg};
}

}  // namespace

TransformParts decomposeMatrix(const Mat4& m) {
    TransformParts parts;
    parts.position = {m[12], m[13], m[14]};
    const float sx = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    const float sy = std::sqrt(m[4] * m[4] + m[5] * m[5] + m[6] * m[6]);
    const float sz = std::sqrt(m[8] * m[8] + m[9] * m[9] + m[10] * m[10]);
    parts.scale = {sx, sy, sz};
    // A zero inverse for a collapsed axis keeps infinity and NaN out of the angles.
    const float ix = sx > 0 ? 1 / sx : 0;
    const float iy = sy > 0 ? 1 / sy : 0;
    const float iz = sz > 0 ? 1 / sz : 0;
    parts.orientation = eulerFromScaled(m, ix, iy, iz);
    return parts;
}

// The factors of 1 require a matrix without scale.
Vec3 rotationToEulerDegrees(const Mat4& m) { return eulerFromScaled(m, 1, 1, 1); }

Vec3 directionFromYawPitch(float yaw, float pitch) {
    const float cp = std::cos(pitch);
    return {-std::sin(yaw) * cp, std::sin(pitch), -std::cos(yaw) * cp};
}

Vec3 transformPoint(const Mat4& m, Vec3 p) {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

Vec3 transformDirection(const Mat4& m, Vec3 d) {
    // Translation is left out, but scale still applies, so a unit direction may change length.
    return {m[0] * d.x + m[4] * d.y + m[8] * d.z, m[1] * d.x + m[5] * d.y + m[9] * d.z,
            m[2] * d.x + m[6] * d.y + m[10] * d.z};
}

Mat4 perspectiveProjection(float fovY, float aspect, float nearZ, float farZ) {
    const float f = 1.0f / std::tan(fovY / 2);
    Mat4 p;
    // Each row of four below is one column. The camera looks along -z, and depth after the divide
    // by w runs from 0 at nearZ to 1 at farZ.
    p.m = {f / aspect, 0, 0, 0,                                //
           0,          f, 0, 0,                                //
           0,          0, farZ / (nearZ - farZ), -1,           //
           0,          0, nearZ * farZ / (nearZ - farZ), 0};
    return p;
}

float snapToStep(float value, float step) {
    // Written as a negation so that a NaN step also returns the value unchanged. With step 2, 7.3
    // becomes 8.
    if (!(step > 0) || !std::isfinite(step)) return value;
    return std::round(value / step) * step + 0.0f;  // + 0 turns a negative zero into zero
}

Vec3 snapToStep(Vec3 v, float step) { return {snapToStep(v.x, step), snapToStep(v.y, step), snapToStep(v.z, step)}; }

}  // namespace orvane
