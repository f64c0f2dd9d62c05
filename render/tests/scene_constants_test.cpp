// The constant blocks' layouts, how settings fill them, and the matrices behind the shadow map.
#include "render/scene_constants.h"
#include "render/scene_renderer.h"

#include <cmath>
#include <cstddef>

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(SceneConstants, BlockLayoutsMatchTheShaders) {
    struct Field {
        const char* name;
        std::size_t offset, expected;
    };
    const Field frame[] = {
        {"viewProjection", offsetof(FrameConstants, viewProjection), 0},
        {"lightViewProjection", offsetof(FrameConstants, lightViewProjection), 64},
        {"inverseViewProjection", offsetof(FrameConstants, inverseViewProjection), 128},
        {"cameraPosition", offsetof(FrameConstants, cameraPosition), 192},
        {"lightDirection", offsetof(FrameConstants, lightDirection), 208},
        {"lightColor", offsetof(FrameConstants, lightColor), 224},
        {"ambientUp", offsetof(FrameConstants, ambientUp), 240},
        {"ambientDown", offsetof(FrameConstants, ambientDown), 256},
        {"ambientAway", offsetof(FrameConstants, ambientAway), 272},
        {"fogColor", offsetof(FrameConstants, fogColor), 288},
        {"fogRange", offsetof(FrameConstants, fogRange), 304},
        {"skyZenith", offsetof(FrameConstants, skyZenith), 320},
        {"skyHorizon", offsetof(FrameConstants, skyHorizon), 336},
        {"skyGround", offsetof(FrameConstants, skyGround), 352},
        {"sunDirection", offsetof(FrameConstants, sunDirection), 368},
        {"moonDirection", offsetof(FrameConstants, moonDirection), 384},
        {"sunColor", offsetof(FrameConstants, sunColor), 400},
        {"moonColor", offsetof(FrameConstants, moonColor), 416},
        {"starPole", offsetof(FrameConstants, starPole), 432},
        {"skyFlags", offsetof(FrameConstants, skyFlags), 448},
        {"world", offsetof(ObjectConstants, world), 0},
        {"normalMatrix", offsetof(ObjectConstants, normalMatrix), 64},
        {"tint", offsetof(ObjectConstants, tint), 128},
        {"uvRect", offsetof(ObjectConstants, uvRect), 144},
        {"layers", offsetof(ObjectConstants, layers), 160},
        {"material", offsetof(ObjectConstants, material), 176},
    };
    for (const Field& f : frame) EXPECT_EQ(f.offset, f.expected) << f.name;
}

void expectNear(const Mat4& a, const Mat4& b, float tolerance) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

TEST(SceneMatrices, InverseUndoesTheMatrixAndASingularOneGivesTheIdentity) {
    Mat4 m = mat4Multiply(translationMatrix({3, -2, 7}), mat4Multiply(rotationY(0.7f), scaleMatrix({2, 3, 0.5f})));
    expectNear(mat4Multiply(inverseMatrix(m), m), Mat4::identity(), 1e-5f);
    EXPECT_EQ(inverseMatrix(scaleMatrix({1, 0, 1})), Mat4::identity());
}

TEST(SceneMatrices, TheNormalMatrixKeepsNormalsPerpendicularUnderUnevenScale) {
    // A slanted face of a box stretched along x: its normal must stay perpendicular to the face.
    Mat4 world = mat4Multiply(rotationZ(0.3f), scaleMatrix({4, 1, 1}));
    Vec3 edge = transformDirection(world, {1, -1, 0});  // lies in the face whose normal is (1, 1, 0)
    Vec3 normal = transformDirection(normalMatrix(world), {1, 1, 0});
    EXPECT_NEAR(dot(edge, normal), 0, 1e-5f);
    EXPECT_EQ(normalMatrix(world)[15], 1);
    // For a rotation the cofactor matrix is the rotation itself.
    expectNear(normalMatrix(rotationX(1.1f)), rotationX(1.1f), 1e-6f);
}

// Clip-space x, y, z and w of a point.
std::array<float, 4> clipOf(const Mat4& m, Vec3 p) {
    std::array<float, 4> out{};
    for (int r = 0; r < 4; ++r) out[r] = m.at(r, 0) * p.x + m.at(r, 1) * p.y + m.at(r, 2) * p.z + m.at(r, 3);
    return out;
}

TEST(LightViewProjection, ABoxAroundTheViewSeenAlongTheLightAndSnappedToTexels) {
    // With the identity view-projection the view is the box x, y in -1..1, z in 0..1: centre
    // (0, 0, 0.5), radius 1.5, rounded up to 8.
    FrameSettings s;
    s.lightDirection = {0, -10, 0};  // straight down: the light's up vector is +Z
    Mat4 m = lightViewProjection(s);
    auto centre = clipOf(m, {0, 0, 0.5f});
    EXPECT_NEAR(centre[0], 0, 1.0f / 1024);
    EXPECT_NEAR(centre[1], 0, 1.0f / 1024);
    // The eye is r + 300 = 308 above the centre, depth runs over 2r + 300 = 316.
    EXPECT_NEAR(centre[2], 308.0f / 316.0f, 1e-5f);
    EXPECT_NEAR(m.at(0, 0) * m.at(0, 0) + m.at(0, 1) * m.at(0, 1) + m.at(0, 2) * m.at(0, 2), 1.0f / 64, 1e-7f);
    // Up is +Z: a point further along +Z lands higher in the map.
    EXPECT_GT(clipOf(m, {0, 0, 4})[1], centre[1]);
    // The world origin sits on a texel corner.
    auto origin = clipOf(m, {0, 0, 0});
    EXPECT_NEAR(origin[0] * 1024, std::round(origin[0] * 1024), 1e-3f);
    EXPECT_NEAR(origin[1] * 1024, std::round(origin[1] * 1024), 1e-3f);
}

TEST(LightViewProjection, TheViewIsCutAtTheShadowDistance) {
    FrameSettings s;
    Mat4 view = lookAt({0, 5, 0}, {0, 5, -10}, {0, 1, 0});
    s.viewProjection = mat4Multiply(perspectiveProjection(1.2f, 1.5f, 0.1f, 5000), view);
    s.lightDirection = {0.3f, -1, 0.2f};
    auto radiusOf = [](const Mat4& m) {
        return 1.0f / std::sqrt(m.at(0, 0) * m.at(0, 0) + m.at(0, 1) * m.at(0, 1) + m.at(0, 2) * m.at(0, 2));
    };
    s.shadowDistance = 180;
    float near = radiusOf(lightViewProjection(s));
    s.shadowDistance = 40;
    float nearer = radiusOf(lightViewProjection(s));
    EXPECT_LT(nearer, near);
    EXPECT_LT(near, 400);  // far below the 5000-stud view
    for (float r : {near, nearer}) EXPECT_NEAR(std::fmod(r, 8.0f), 0, 1e-2f) << r;
    // The view's first 40 studs straight ahead fall inside the map.
    auto ahead = clipOf(lightViewProjection(s), {0, 5, -30});
    EXPECT_LE(std::fabs(ahead[0] / ahead[3]), 1);
    EXPECT_LE(std::fabs(ahead[1] / ahead[3]), 1);
}

TEST(FrameConstantsFill, SettingsBecomeTheBlockAsTheShadersReadIt) {
    struct Case {
        float softness, spread;
    };
    for (Case c : {Case{3, 5}, Case{-1, 1}, Case{0.2f, 1.8f}}) {
        FrameSettings s;
        s.shadowSoftness = c.softness;
        EXPECT_FLOAT_EQ(frameConstants(s, false, {}, {}).lightDirection[3], c.spread) << c.softness;
    }
    FrameSettings s;
    s.fogStart = 50;
    s.fogEnd = 10;
    s.lightDirection = {0, -3, 4};
    s.sunDirection = {0, 0, 0};
    s.exposure = 1.5f;
    s.cameraPosition = {1, 2, 3};
    FrameConstants c = frameConstants(s, true, translationMatrix({1, 2, 3}), {true, false, true});
    EXPECT_FLOAT_EQ(c.fogRange[0], 50);
    EXPECT_FLOAT_EQ(c.fogRange[1], 50.001f);
    EXPECT_FLOAT_EQ(c.fogRange[2], 0.00048828125f);
    EXPECT_FLOAT_EQ(c.lightDirection[1], -0.6f);
    EXPECT_FLOAT_EQ(c.lightDirection[2], 0.8f);
    EXPECT_EQ(c.sunDirection[0] + c.sunDirection[1] + c.sunDirection[2], 0);  // zero stays zero
    EXPECT_FLOAT_EQ(c.lightColor[3], 1.5f);
    EXPECT_EQ(c.cameraPosition[3], 1);
    EXPECT_EQ(c.lightViewProjection[12], 1);
    EXPECT_EQ(c.skyFlags[0], 1);
    EXPECT_EQ(c.skyFlags[1], 0);
    EXPECT_EQ(c.skyFlags[2], 1);
    EXPECT_FLOAT_EQ(c.starPole[1], 0.70710677f);
    // Shadows off: w 0 and the identity, whatever matrix was computed.
    FrameConstants off = frameConstants(s, false, translationMatrix({1, 2, 3}), {});
    EXPECT_EQ(off.cameraPosition[3], 0);
    EXPECT_EQ(off.lightViewProjection[12], 0);
}

TEST(ObjectConstantsFill, TintIsLinearisedAndMaterialsPastTheLastDrawAsPlastic) {
    // A sheared, scaled world: the instance carries the columns of its normal matrix.
    Mat4 world = translationMatrix({5, 6, 7});
    world[0] = 2;
    world[4] = 0.5f;
    world[10] = 3;
    InstanceConstants c = instanceConstants(world, {0.5f, 1, 0, 0.25f}, true, false, 25);
    EXPECT_NEAR(c.tint[0], 0.21404f, 1e-4f);
    EXPECT_EQ(c.tint[1], 1);
    EXPECT_EQ(c.tint[3], 0.25f);
    EXPECT_EQ(c.extra[0], 1);
    EXPECT_EQ(c.extra[1], 0);
    EXPECT_EQ(c.extra[2], 0);
    EXPECT_EQ(c.world[12], 5);
    const Mat4 normal = normalMatrix(world);
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) EXPECT_EQ(c.normalMatrix[column * 4 + row], normal.at(row, column));
    }
    EXPECT_EQ(instanceConstants(Mat4::identity(), {}, false, false, 19).extra[2], 19);
    const float uv[4] = {0.25f, 0, 0.5f, 1};
    ObjectConstants d = decalConstants(Mat4::identity(), {1, 1, 1, 1}, uv);
    EXPECT_EQ(d.uvRect[0], 0.25f);
    EXPECT_EQ(d.uvRect[2], 0.5f);
    EXPECT_EQ(d.layers[0] + d.material[0], 0);
}

}  // namespace
}  // namespace orvane
