/*
 * Checks the value variant's kinds, shared tables and float equality, then the matrix, Euler
 * angle, projection and snapping functions against hand-worked results. Matrices are stored column
 * by column, so at(row, column) is element column * 4 + row and the translation sits in elements
 * 12 to 14. The axis rotations take radians and the Euler functions degrees. Most matrix tests
 * either apply a matrix to a known vector or decompose it and compare the parts with the inputs,
 * with a tolerance where trigonometry rounds.
 */
#include <cmath>
#include <limits>
#include <utility>

#include <gtest/gtest.h>

#include "engine/core/math.h"
#include "engine/core/value.h"
#include "tests/support/expect_near.h"

namespace orvane {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// valueKind casts the variant's index straight to the enum, so a type inserted in the middle of
// Value without renumbering ValueKind fails here.
TEST(Value, KindsFollowTheAlternativeOrder) {
    EXPECT_EQ(valueKind(Value{}), ValueKind::Nil);
    EXPECT_EQ(valueKind(Value{true}), ValueKind::Bool);
    EXPECT_EQ(valueKind(Value{2.5}), ValueKind::Number);
    EXPECT_EQ(valueKind(Value{std::string("a")}), ValueKind::String);
    EXPECT_EQ(valueKind(Value{Vec3{}}), ValueKind::Vec3);
    EXPECT_EQ(valueKind(Value{Color{}}), ValueKind::Color);
    EXPECT_EQ(valueKind(Value{InstancePtr{}}), ValueKind::Instance);  // empty pointer is still kind 6
    EXPECT_EQ(valueKind(Value{TablePtr{}}), ValueKind::Table);
    EXPECT_EQ(valueKind(Value{Vec2{}}), ValueKind::Vec2);
    EXPECT_EQ(valueKind(Value{UDim2{}}), ValueKind::UDim2);
}

TEST(Value, TakingTheWrongAlternativeThrows) {
    Value v = 1.0;
    EXPECT_THROW((void)std::get<std::string>(v), std::bad_variant_access);
}

TEST(Value, CopiesShareOneTableInInsertionOrder) {
    auto table = std::make_shared<ValueTable>();
    table->entries.emplace_back(Value{std::string("b")}, Value{1.0});
    table->entries.emplace_back(Value{std::string("a")}, Value{2.0});
    // Converting to TablePtr makes the table constant, so the entries are filled first through the
    // mutable pointer. Copying the Value then copies the pointer, not the entries.
    Value original = TablePtr(table);
    Value copy = original;
    EXPECT_EQ(std::get<TablePtr>(copy).get(), table.get());
    EXPECT_EQ(std::get<std::string>(std::get<TablePtr>(copy)->entries[0].first), "b");
    EXPECT_EQ(std::get<std::string>(std::get<TablePtr>(copy)->entries[1].first), "a");
}

TEST(Value, EqualityIsComponentwiseIeee) {
    EXPECT_FALSE((Vec3{kNaN, 0, 0} == Vec3{kNaN, 0, 0}));  // NaN always counts as a change
    EXPECT_TRUE((Vec3{0, 0, 0} == Vec3{-0.0f, 0, 0}));     // -0 equals +0
    EXPECT_FALSE((Color{1, 1, 1, 1} == Color{1, 1, 1, 0.5f}));  // alpha compared too
    EXPECT_TRUE((UDim2{0.5f, 10, 0, -0.0f} == UDim2{0.5f, 10, 0, 0}));
    EXPECT_FALSE((Vec2{1, kNaN} == Vec2{1, kNaN}));
}

using test::expectNear;

TEST(Math, RotationMatricesFollowTheRowTables) {
    // At 0.3 radians the sine and cosine clearly differ and neither is zero, so a swapped term or
    // a wrong sign shows.
    const float a = 0.3f, c = std::cos(a), s = std::sin(a);
    const Mat4 x = rotationX(a), y = rotationY(a), z = rotationZ(a);
    // row 1 of Rx is (0, cos, -sin, 0), row 2 (0, sin, cos, 0)
    EXPECT_FLOAT_EQ(x.at(1, 1), c);
    EXPECT_FLOAT_EQ(x.at(1, 2), -s);
    EXPECT_FLOAT_EQ(x.at(2, 1), s);
    // row 0 of Ry is (cos, 0, sin, 0), row 2 (-sin, 0, cos, 0)
    EXPECT_FLOAT_EQ(y.at(0, 2), s);
    EXPECT_FLOAT_EQ(y.at(2, 0), -s);
    // row 0 of Rz is (cos, -sin, 0, 0), row 1 (sin, cos, 0, 0)
    EXPECT_FLOAT_EQ(z.at(0, 1), -s);
    EXPECT_FLOAT_EQ(z.at(1, 0), s);
    const Mat4 t = translationMatrix({1, 2, 3});
    EXPECT_EQ(t[12], 1);
    EXPECT_EQ(t[13], 2);
    EXPECT_EQ(t[14], 3);
    EXPECT_EQ(t[15], 1);
}

TEST(Math, MultiplyAppliesTheRightFactorFirst) {
    // The order matters: translating first would move (1,0,0) to (6,0,0), and the rotation would
    // then give (0,0,-6) instead of (5,0,-1).
    const Mat4 m = mat4Multiply(translationMatrix({5, 0, 0}), rotationY(1.5707964f));
    // rotate (1,0,0) about Y by 90 degrees -> (0,0,-1), then translate
    expectNear(transformPoint(m, {1, 0, 0}), {5, 0, -1}, 1e-6f);
}

TEST(Math, EulerAxesMapAsTheConventionSays) {
    const Mat4 yaw = eulerDegreesToMatrix({0, 90, 0});
    // The first three elements are the first column, which is where the matrix sends +X.
    expectNear({yaw[0], yaw[1], yaw[2]}, {0, 0, -1}, 1e-6f);  // +X -> -Z
    const Mat4 pitch = eulerDegreesToMatrix({90, 0, 0});
    expectNear(transformDirection(pitch, {0, 1, 0}), {0, 0, 1}, 1e-6f);  // +Y -> +Z
    EXPECT_EQ(yaw[15], 1);
}

TEST(Math, EulerIsRyRxRz) {
    // Three different non-zero angles make a wrong multiplication order give a different matrix.
    const Vec3 d{30, 45, 60};
    const Mat4 expected =
        mat4Multiply(mat4Multiply(rotationY(45 * kDegToRad), rotationX(30 * kDegToRad)), rotationZ(60 * kDegToRad));
    EXPECT_EQ(eulerDegreesToMatrix(d), expected);
}

TEST(Math, DecomposeInvertsEulerWithTranslation) {
    Mat4 m = eulerDegreesToMatrix({30, 45, 60});
    m[12] = 7;
    m[13] = -2;
    m[14] = 0.5f;
    const TransformParts p = decomposeMatrix(m);
    expectNear(p.orientation, {30, 45, 60}, 1e-3f);
    expectNear(p.scale, {1, 1, 1}, 1e-5f);
    // No tolerance here, because the position is expected back exactly as written.
    expectNear(p.position, {7, -2, 0.5f}, 0);
}

TEST(Math, DecomposeScaledAndRotated) {
    const Mat4 scale = scaleMatrix({2, 3, 0.5f});
    // The scale is the right factor, so it applies before the rotation and multiplies the unit
    // columns. Their lengths are therefore 2, 3 and 0.5, which is what the decomposition has to
    // recover.
    const Mat4 m = mat4Multiply(eulerDegreesToMatrix({-20, 130, 10}), scale);
    const TransformParts p = decomposeMatrix(m);
    expectNear(p.scale, {2, 3, 0.5f}, 1e-5f);
    expectNear(p.orientation, {-20, 130, 10}, 1e-3f);
}

TEST(Math, ZeroColumnDecomposesWithoutDivision) {
    Mat4 m = eulerDegreesToMatrix({10, 20, 30});
    // A scale of 0 on X leaves such a column. Dividing it by its own length would be 0/0, a NaN
    // that would spread into the angles.
    m[0] = m[1] = m[2] = 0;
    const TransformParts p = decomposeMatrix(m);
    EXPECT_EQ(p.scale.x, 0);
    EXPECT_EQ(p.orientation.z, 0);  // atan2(0, ...) with the inverse length taken as 0
    EXPECT_TRUE(isFinite(p.orientation));
}

TEST(Math, GimbalCases) {
    struct Case {
        Vec3 in;
        Vec3 out;
    };
    const Case cases[] = {
        {{90, 40, 10}, {90, 30, 0}},    // (90, y, z) -> (90, y - z, 0)
        {{-90, 40, 10}, {-90, 50, 0}},  // (-90, y, z) -> (-90, y + z, 0)
        {{90, 0, 0}, {90, 0, 0}},
    };
    // At a pitch of 90 or -90 degrees, yaw and roll turn about the same axis, so only their
    // difference or sum can be recovered. The result puts it all in yaw and sets roll to 0.
    for (const Case& c : cases) {
        const Vec3 got = decomposeMatrix(eulerDegreesToMatrix(c.in)).orientation;
        SCOPED_TRACE(testing::Message() << c.in.x << "," << c.in.y << "," << c.in.z);
        // The tolerance is wide because the sine is flat near 90 degrees: an error of 6e-8 in it
        // shifts the angle by about 0.02 degrees.
        expectNear(got, c.out, 0.05f);
        expectNear(rotationToEulerDegrees(eulerDegreesToMatrix(c.in)), c.out, 0.05f);
    }
}

TEST(Math, GimbalBranchTakenAtExactlyTheThreshold) {
    // s = -m[9] = 0.99999 exactly: the normal branch needs strictly less, so z comes out 0
    Mat4 m;
    m[9] = -0.99999f;
    m[1] = 0.5f;  // would give a non-zero z in the normal branch
    m[5] = 0.5f;
    EXPECT_EQ(rotationToEulerDegrees(m).z, 0);
    // Just below the threshold the normal branch runs, and m[1] now gives a non-zero roll.
    m[9] = -0.99998f;
    EXPECT_NE(rotationToEulerDegrees(m).z, 0);
}

TEST(Math, DirectionFromYawPitch) {
    expectNear(directionFromYawPitch(0, 0), {0, 0, -1}, 0);
    expectNear(directionFromYawPitch(0, 1.5707964f), {0, 1, 0}, 1e-6f);
    // Ry(yaw)·Rx(pitch) applied to (0, 0, -1)
    const float yaw = 0.7f, pitch = -0.4f;
    // Pitch is applied first and yaw second, so yaw turns the already tilted direction about the
    // vertical axis.
    const Vec3 expected = transformDirection(mat4Multiply(rotationY(yaw), rotationX(pitch)), {0, 0, -1});
    expectNear(directionFromYawPitch(yaw, pitch), expected, 1e-6f);
}

TEST(Math, PerspectiveProjectionMapsNearToZeroAndFarToOne) {
    const Mat4 p = perspectiveProjection(1.0f, 2.0f, 0.1f, 2000);
    // The first argument is the full vertical angle in radians, so half of it goes into the
    // tangent. The second, 2, is the width to height ratio that divides the horizontal term.
    const float f = 1.0f / std::tan(0.5f);
    EXPECT_FLOAT_EQ(p.at(0, 0), f / 2);
    EXPECT_FLOAT_EQ(p.at(1, 1), f);
    EXPECT_NEAR(p.at(2, 2), -1.00005f, 1e-6f);
    EXPECT_NEAR(p.at(2, 3), -0.100005f, 1e-7f);
    EXPECT_EQ(p.at(3, 2), -1);
    EXPECT_EQ(p.at(3, 3), 0);
    // Depth after the divide: 0 on the near plane, 1 on the far plane (the camera looks along -Z).
    for (const auto& [z, depth] : {std::pair{-0.1f, 0.0f}, std::pair{-2000.0f, 1.0f}}) {
        // Row 3 is (0, 0, -1, 0), so w is -z. At z = -2000 the numerator is about 2000.1 - 0.1 =
        // 2000, and dividing by 2000 gives 1.
        const float w = -z;
        EXPECT_NEAR((p.at(2, 2) * z + p.at(2, 3)) / w, depth, 1e-5f) << z;
    }
}

TEST(Math, SnapToStep) {
    struct Case {
        float value, step, expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Halves round away from zero: 1.5 gives 2 and -1.5 gives -2. With step 15, 7.4 is below half
    // a step and gives 0, while 7.5 gives 15.
    const Case cases[] = {
        {1.4f, 1, 1},      {1.5f, 1, 2},           {-1.5f, 1, -2}, {-0.4f, 1, 0},     {7.4f, 15, 0},
        {7.5f, 15, 15},    {22.4f, 15, 15},        {22.6f, 15, 30}, {0.26f, 0.25f, 0.25f},
        // A step that is not a positive finite number leaves the value.
        {3, 0, 3},         {3, -1, 3},             {3, inf, 3},    {0.3f, kNaN, 0.3f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(snapToStep(c.value, c.step), c.expected) << c.value << " " << c.step;
    // Needs its own check because the float comparison above treats -0 and +0 as equal.
    EXPECT_FALSE(std::signbit(snapToStep(-0.4f, 1))) << "no negative zero";
    EXPECT_FALSE(std::signbit(snapToStep(-0.00004f, 0.0001f)));
    EXPECT_EQ(snapToStep(Vec3{1.4f, -2.6f, 0.2f}, 1), (Vec3{1, -3, 0}));
}

}  // namespace
}  // namespace orvane
