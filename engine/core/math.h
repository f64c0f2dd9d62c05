#pragma once
// 4x4 matrices and the rotation conventions that tie a part's Orientation (Euler degrees, applied
// as Ry(y)·Rx(x)·Rz(z) on column vectors) to matrices. +Y is up, rotations are right-handed and a
// camera with yaw 0 and pitch 0 looks along -Z.

#include <array>

#include "engine/core/value.h"

namespace orvane {

inline constexpr float kDegToRad = 0.017453292f;
inline constexpr float kRadToDeg = 57.29578f;

// Sixteen floats, column-major: the element in row r, column c is at index c*4 + r.
// A transform applies as M·v; translation sits at 12, 13 and 14.
struct Mat4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // identity

    float& operator[](int i) { return m[static_cast<std::size_t>(i)]; }
    float operator[](int i) const { return m[static_cast<std::size_t>(i)]; }
    float at(int row, int col) const { return m[static_cast<std::size_t>(col * 4 + row)]; }
    bool operator==(const Mat4&) const = default;

    static Mat4 identity() { return Mat4{}; }
};

struct TransformParts {
    Vec3 position;
    Vec3 orientation;  // Euler degrees (x, y, z)
    Vec3 scale;        // lengths of the first three columns
};

// a·b, with b acting first.
Mat4 mat4Multiply(const Mat4& a, const Mat4& b);
Mat4 rotationX(float angle);
Mat4 rotationY(float angle);
Mat4 rotationZ(float angle);
Mat4 translationMatrix(Vec3 t);
// Scales along x, y and z by the vector's components.
Mat4 scaleMatrix(Vec3 s);
Mat4 eulerDegreesToMatrix(Vec3 degrees);
TransformParts decomposeMatrix(const Mat4& m);
Vec3 rotationToEulerDegrees(const Mat4& m);
Vec3 directionFromYawPitch(float yaw, float pitch);

// M·p for a point (w = 1) and M·d for a direction (w = 0).
Vec3 transformPoint(const Mat4& m, Vec3 p);
Vec3 transformDirection(const Mat4& m, Vec3 d);

// Right-handed perspective projection, column-major: vertical field of view fovY in radians,
// width / height aspect, clip depth 0 at nearZ to 1 at farZ.
Mat4 perspectiveProjection(float fovY, float aspect, float nearZ, float farZ);

// The value on the grid of the step: value / step to the nearest whole number (halves away from
// zero), times step; never a negative zero. A step that is not a positive finite number leaves the
// value as it is.
float snapToStep(float value, float step);
// Each component on the grid of the step.
Vec3 snapToStep(Vec3 v, float step);

}  // namespace orvane
