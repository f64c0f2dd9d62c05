#include <cmath>

#include <gtest/gtest.h>

#include "engine/core/math.h"
#include "engine/physics/physics_math.h"
#include "tests/support/expect_near.h"

namespace orvane {
namespace {

// Rotates v by the unit quaternion q (v' = q v q*).
Vec3 rotate(Quaternion q, Vec3 v) {
    const Vec3 u{q.x, q.y, q.z};
    const Vec3 t = 2.0f * cross(u, v);
    return v + q.w * t + cross(u, t);
}

using test::expectNear;

// The quaternion must turn vectors exactly as the part's rotation matrix does, in every branch
// of the matrix conversion (positive trace and each largest diagonal element).
TEST(PartRotation, QuaternionTurnsLikeTheMatrix) {
    const Vec3 cases[] = {{0, 0, 0},    {30, 0, 0},     {0, 45, 0},      {0, 0, 60},    {10, 20, 30},
                          {180, 0, 0},  {0, 180, 0},    {0, 0, 180},     {170, 10, 5},  {-90, 0, 0},
                          {45, -135, 80}, {89, 179, -179}, {-30, 200, 400}, {90, 30, 0}};
    const Vec3 probes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3f, -0.7f, 0.2f}};
    for (Vec3 degrees : cases) {
        SCOPED_TRACE(testing::Message() << degrees.x << ", " << degrees.y << ", " << degrees.z);
        const Quaternion q = quaternionFromEulerDegrees(degrees);
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
        const Mat4 m = eulerDegreesToMatrix(degrees);
        for (Vec3 p : probes) expectNear(rotate(q, p), transformDirection(m, p), 1e-5f);
    }
}

TEST(PartRotation, DegreesRoundTripThroughTheQuaternion) {
    struct Case {
        Vec3 in;
        Vec3 out;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{10, 20, 30}, {10, 20, 30}},
        {{-45, 135, -60}, {-45, 135, -60}},
        {{0, -90, 0}, {0, -90, 0}},
        {{0, 0, 179}, {0, 0, 179}},
        // Outside the principal ranges the same rotation comes back in them.
        {{0, 270, 0}, {0, -90, 0}},
        {{0, 0, 360}, {0, 0, 0}},
        {{90, 30, 0}, {90, 30, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.x << ", " << c.in.y << ", " << c.in.z);
        expectNear(eulerDegreesFromQuaternion(quaternionFromEulerDegrees(c.in)), c.out, 2e-3f);
    }
}

// Looking straight up or down, Y and Z turn about the same axis: Z comes back 0 and the whole
// turn lands in Y, giving the same rotation.
TEST(PartRotation, StraightUpOrDownPutsTheTurnIntoY) {
    for (Vec3 in : {Vec3{-90, 0, 40}, Vec3{90, 10, -25}, Vec3{-90, 120, 70}}) {
        SCOPED_TRACE(testing::Message() << in.x << ", " << in.y << ", " << in.z);
        const Vec3 out = eulerDegreesFromQuaternion(quaternionFromEulerDegrees(in));
        EXPECT_EQ(out.z, 0);
        EXPECT_NEAR(out.x, in.x, 0.5f);
        const Mat4 a = eulerDegreesToMatrix(in), b = eulerDegreesToMatrix(out);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], 2e-3f);
    }
}

TEST(PartShapes, EachShapeGetsItsSettings) {
    const PartShapeDesc ball = partShapeDesc(1, {4, 2, 6});
    EXPECT_EQ(ball.kind, PartShapeDesc::Kind::Sphere);
    EXPECT_FLOAT_EQ(ball.radius, 1);

    const PartShapeDesc cylinder = partShapeDesc(2, {3, 8, 5});
    EXPECT_EQ(cylinder.kind, PartShapeDesc::Kind::Cylinder);
    EXPECT_FLOAT_EQ(cylinder.halfHeight, 4);
    EXPECT_FLOAT_EQ(cylinder.radius, 1.5f);
    EXPECT_FLOAT_EQ(cylinder.convexRadius, 0.05f);

    const PartShapeDesc block = partShapeDesc(0, {4, 1, 2});
    EXPECT_EQ(block.kind, PartShapeDesc::Kind::Box);
    expectNear(block.halfExtents, {2, 0.5f, 1}, 0);
    EXPECT_FLOAT_EQ(block.convexRadius, 0.05f);
    // Thinner than 0.1 stud: the convex radius is half the smallest half extent.
    EXPECT_FLOAT_EQ(partShapeDesc(0, {4, 0.06f, 2}).convexRadius, 0.015f);
    // Shape values beyond the four are blocks.
    EXPECT_EQ(partShapeDesc(7, {1, 1, 1}).kind, PartShapeDesc::Kind::Box);
    EXPECT_EQ(partShapeDesc(-1, {1, 1, 1}).kind, PartShapeDesc::Kind::Box);
}

TEST(PartShapes, WedgeSlopesDownToTheFront) {
    const PartShapeDesc wedge = partShapeDesc(3, {2, 4, 6});
    EXPECT_EQ(wedge.kind, PartShapeDesc::Kind::Wedge);
    const Vec3 expected[] = {{-1, -2, -3}, {1, -2, -3}, {-1, -2, 3}, {1, -2, 3}, {-1, 2, 3}, {1, 2, 3}};
    for (std::size_t i = 0; i < 6; ++i) expectNear(wedge.wedgePoints[i], expected[i], 0);
    EXPECT_FLOAT_EQ(wedge.convexRadius, 0.05f);
}

}  // namespace
}  // namespace orvane
