#pragma once
// The rules that turn a part into what the physics engine needs: the rotation of its Euler
// degrees as a quaternion and back, and the collision shape its Shape and Size give. Pure
// functions, free of the physics engine's types, so that they can be checked on their own.

#include <array>
#include <cstdint>

#include "engine/core/value.h"

namespace orvane {

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
};

// Euler degrees (R = Ry·Rx·Rz) to a unit quaternion.
Quaternion quaternionFromEulerDegrees(Vec3 degrees);
// The inverse under the same convention; looking straight up or down puts the whole yaw into Y.
Vec3 eulerDegreesFromQuaternion(Quaternion q);

struct PartShapeDesc {
    enum class Kind { Box, Sphere, Cylinder, Wedge };
    Kind kind = Kind::Box;
    Vec3 halfExtents;          // box; also the wedge's bounds
    float radius = 0;          // sphere, cylinder
    float halfHeight = 0;      // cylinder, along the part's Y
    float convexRadius = 0;    // box, cylinder; the wedge's largest convex radius
    std::array<Vec3, 6> wedgePoints{};
};

// The collision shape of a part. `shape` is the part's Shape value: 1 ball, 2 cylinder,
// 3 wedge, anything else a block.
PartShapeDesc partShapeDesc(std::int32_t shape, Vec3 size);

}  // namespace orvane
