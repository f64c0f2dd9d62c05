/*
 * Turns a part's rotation and size into the numbers its physics body is built from, and a
 * simulated rotation back into degrees. The two rotation functions work through the same matrix
 * convention, so a change of axis order in one must be made in the other. No state is shared, so
 * calls may come in any order.
 */
#include "engine/physics/physics_math.h"

#include <algorithm>
#include <cmath>

#include "engine/core/math.h"

namespace orvane {

Quaternion quaternionFromEulerDegrees(Vec3 degrees) {
    const Mat4 m = eulerDegreesToMatrix(degrees);
    const float m00 = m.at(0, 0), m01 = m.at(0, 1), m02 = m.at(0, 2);
    const float m10 = m.at(1, 0), m11 = m.at(1, 1), m12 = m.at(1, 2);
    const float m20 = m.at(2, 0), m21 = m.at(2, 1), m22 = m.at(2, 2);
    Quaternion q;
    const float trace = m00 + m11 + m22;
    // The trace is 4w² - 1, so here s = 4w is at least 2. Otherwise the largest diagonal entry
    // picks the largest of x, y and z, which keeps the divisor away from zero.
    if (trace >= 0) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 >= m11 && m00 >= m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 >= m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / len, q.y / len, q.z / len, q.w / len};
}

Vec3 eulerDegreesFromQuaternion(Quaternion q) {
    // Rounding can push the sine just past 1, where asin would return NaN.
    const float s = std::clamp(2.0f * (q.w * q.x - q.y * q.z), -1.0f, 1.0f);
    const float ax = std::asin(s);
    float ay, az;
    // Beyond this, about a quarter degree from vertical, both atan2 arguments shrink towards zero
    // and the angles become noise.
    if (std::fabs(s) < 0.99999f) {
        az = std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.x * q.x + q.z * q.z));
        ay = std::atan2(2.0f * (q.w * q.y + q.x * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
    } else {
        az = 0;
        ay = std::atan2(2.0f * (q.w * q.y - q.x * q.z), 1.0f - 2.0f * (q.y * q.y + q.z * q.z));
    }
    return {ax * kRadToDeg, ay * kRadToDeg, az * kRadToDeg};
}

PartShapeDesc partShapeDesc(std::int32_t shape, Vec3 size) {
    const float hx = size.x * 0.5f, hy = size.y * 0.5f, hz = size.z * 0.5f;
    // The smallest half extent; on a tie the first one wins (all equal values anyway).
    float e = hx;
    if (hy < e) e = hy;
    if (hz < e) e = hz;
    // Size (2, 5, 1) gives e = 0.5 and the cap 0.05; a part 0.1 thick gives 0.025.
    const float c = std::min(0.5f * e, 0.05f);

    PartShapeDesc desc;
    desc.halfExtents = {hx, hy, hz};
    desc.convexRadius = c;
    switch (shape) {
    case 1:
        desc.kind = PartShapeDesc::Kind::Sphere;
        // The ball fits inside the smallest extent: size (4, 2, 6) gives radius 1.
        desc.radius = e;
        break;
    case 2:
        desc.kind = PartShapeDesc::Kind::Cylinder;
        desc.halfHeight = hy;
        desc.radius = std::min(hz, hx);
        desc.convexRadius = std::min(0.5f * desc.radius, c);
        break;
    case 3:
        // The block with its top front edge cut away: full bottom, top edge along the back
        // (+Z), slope down to the bottom front edge (-Z).
        desc.kind = PartShapeDesc::Kind::Wedge;
        desc.wedgePoints = {Vec3{-hx, -hy, -hz}, Vec3{hx, -hy, -hz}, Vec3{-hx, -hy, hz},
                            Vec3{hx, -hy, hz},   Vec3{-hx, hy, hz},  Vec3{hx, hy, hz}};
        break;
    default:
        desc.kind = PartShapeDesc::Kind::Box;
        break;
    }
    return desc;
}

}  // namespace orvane
