/*
 * Tests the scene renderer against a fake renderer that records draw calls, so the checks read
 * meshes, matrices and tints instead of pixels. The tests build a small world of parts, decals or
 * characters, draw one or more frames through the shared fixture, then compare the recorded draws
 * with values worked out by hand. Character poses persist from frame to frame: the first frame
 * places a figure and later ones smooth toward its root, so tests of motion draw once before
 * moving anything. Other tests call the placement, smoothing and view matrix functions directly,
 * or check which frame settings the lighting step fills in and which it leaves alone.
 */
#include "render/scene_renderer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/datamodel.h"
#include "engine/core/humanoid.h"
#include "engine/core/lighting.h"
#include "engine/core/services.h"
#include "engine/core/sound.h"
#include "engine/files/accessory.h"
#include "engine/files/tests/temp_folder.h"
#include "render/accessory_cache.h"
#include "render/image_cache.h"
#include "tests/support/expect_near.h"
#include "tests/support/fake_renderer.h"

namespace orvane {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
using Draw = test::FakeRenderer::MeshDraw;

// Matrices are stored column by column, so elements 12 to 14 are the fourth column, the
// translation.
Vec3 translationOf(const Mat4& m) { return {m[12], m[13], m[14]}; }
// The length of column c is the scale along the object's own axis c, since a rotation keeps
// lengths. The size checks below rely on this.
Vec3 column(const Mat4& m, int c) { return {m[c * 4], m[c * 4 + 1], m[c * 4 + 2]}; }
Vec3 axis(const Mat4& m, Vec3 direction) { return transformDirection(m, direction); }

using test::expectNear;

// setParent returns an error text, and an empty one means success. A part that could not be
// attached therefore fails the test here, not later as a puzzling missing draw.
std::shared_ptr<Part> addPart(const InstancePtr& parent, Vec3 size, PartShape shape = PartShape::Block) {
    auto part = std::make_shared<Part>();
    part->setSize(size);
    part->setShape(shape);
    EXPECT_EQ(part->setParent(parent), "");
    return part;
}

struct Character {
    std::shared_ptr<Model> model;
    std::shared_ptr<Part> root;
    std::shared_ptr<Humanoid> humanoid;
};

// Builds the least a figure needs: a model holding a part named HumanoidRootPart and a humanoid.
// The root is fully transparent, so it adds no mesh draw of its own and a lone character yields
// exactly its six body draws. The model joins the world last, already complete. Yaw is in degrees.
Character addCharacter(const InstancePtr& parent, Vec3 at, float yaw = 0) {
    Character c;
    c.model = std::make_shared<Model>();
    c.root = std::make_shared<Part>();
    c.root->setName("HumanoidRootPart");
    c.root->setSize({2, 5, 1});
    c.root->setTransparency(1);
    c.root->setPosition(at);
    c.root->setOrientation({0, yaw, 0});
    c.humanoid = std::make_shared<Humanoid>();
    EXPECT_EQ(c.root->setParent(c.model), "");
    EXPECT_EQ(c.humanoid->setParent(c.model), "");
    EXPECT_EQ(c.model->setParent(parent), "");
    return c;
}

// Member order matters: the scene takes a pointer to the renderer and destroys its meshes there
// when it goes, so the renderer must be declared first in order to be destroyed last.
struct SceneFixture : ::testing::Test {
    test::FakeRenderer renderer;
    bool initialized = renderer.initialize(nullptr, 640, 480);
    std::shared_ptr<DataModel> game = DataModel::create();
    InstancePtr workspace = game->workspace();
    SceneRenderer scene{&renderer};

    // The mesh draws of one frame.
    std::vector<Draw> frame(double dt = 1.0 / 60, const Instance* local = nullptr) {
        // The scene may only be drawn between beginScene and renderScene. Each call of this helper
        // advances the poses by dt, so calling it is never a neutral look at the world.
        renderer.beginFrame({0, 0, 0, 1});
        renderer.beginScene(FrameSettings{}, 0);
        scene.draw(*workspace, dt, local);
        renderer.renderScene();
        renderer.endFrame();
        std::vector<test::FakeRenderer::Scene> scenes = renderer.takeScenes();
        EXPECT_EQ(scenes.size(), 1u);
        // Decals are recorded apart from meshes. They are kept here for tests that need them, and
        // the next frame overwrites them.
        lastDecals = scenes.empty() ? std::vector<test::FakeRenderer::DecalDraw>{} : scenes.back().decals;
        return scenes.empty() ? std::vector<Draw>{} : scenes.back().meshes;
    }
    std::vector<test::FakeRenderer::DecalDraw> lastDecals;
};

TEST(SceneRendererMeshes, MadeInOrderAndReleasedAtTheEnd) {
    test::FakeRenderer renderer;
    {
        // The inner block ends the scene's life while the renderer still exists, so the counts
        // after it see what the destructor released.
        SceneRenderer scene(&renderer);
        const std::uint32_t ids[8] = {scene.blockMesh,  scene.sphereMesh, scene.cylinderMesh,  scene.wedgeMesh,
                                      scene.torsoMesh,  scene.headMesh,   scene.rightLimbMesh, scene.leftLimbMesh};
        // The fake renderer numbers meshes from 1 in order of creation, so mesh id n sits at index
        // n - 1 of its list.
        for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(ids[i], i + 1);
        // Six faces with four corners each: corners are not shared between faces, since each face
        // needs its own normal.
        EXPECT_EQ(renderer.meshes[0]->vertices.size(), 24u);   // block
        EXPECT_EQ(renderer.meshes[5]->vertices.size(), 784u);  // head
        for (const auto& mesh : renderer.meshes) {
            // With no channel above 1, a sum of 4 means opaque white, so the tint alone decides
            // the colour of what is drawn.
            for (const Vertex& v : mesh->vertices) ASSERT_EQ(v.color[0] + v.color[1] + v.color[2] + v.color[3], 4.0f);
        }
        EXPECT_EQ(scene.frameCounter, 0u);
    }
    EXPECT_EQ(renderer.calls.destroyMesh, 8);
    for (std::uint32_t id = 1; id <= 8; ++id) EXPECT_FALSE(renderer.meshAlive(id));
}

TEST_F(SceneFixture, PartsByTransparencyShapeAndMaterial) {
    const auto nearlyGone = addPart(workspace, {1, 1, 1});
    // Opacity is 1 - transparency. This part is left with 0.001 and is dropped, while the next
    // keeps 0.002 and is drawn, so five parts give four draws.
    nearlyGone->setTransparency(0.999);
    const auto faint = addPart(workspace, {1, 1, 1});
    faint->setTransparency(0.998);
    // The alpha of 0.1 stored in the colour must not reach the tint. The check below expects
    // 0.002, which comes from the transparency alone.
    faint->setColor({0.2f, 0.4f, 0.6f, 0.1f});
    faint->setMaterial(15);
    faint->setCastShadow(false);
    const auto ball = addPart(workspace, {4, 1, 2}, PartShape::Ball);
    ball->setPosition({1, 2, 3});
    const auto cylinder = addPart(workspace, {3, 5, 2}, PartShape::Cylinder);
    const auto wedge = addPart(workspace, {1, 2, 3}, PartShape::Wedge);
    wedge->setOrientation({0, 90, 0});

    const std::vector<Draw> draws = frame();
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[0].mesh, scene.blockMesh);
    EXPECT_NEAR(draws[0].tint.a, 0.002f, 1e-6f);
    EXPECT_EQ(draws[0].tint.r, 0.2f);
    EXPECT_FALSE(draws[0].opaque);
    EXPECT_EQ(draws[0].material, 15);
    EXPECT_FALSE(draws[0].castShadow);

    EXPECT_EQ(draws[1].mesh, scene.sphereMesh);  // a sphere of diameter 1: the smallest side
    // The size is {4, 1, 2}, so every axis is scaled by the smallest side, 1, and the ball stays
    // round.
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(length(column(draws[1].world, c)), 1);
    EXPECT_EQ(translationOf(draws[1].world), (Vec3{1, 2, 3}));
    EXPECT_EQ(draws[1].tint.a, 1.0f);
    EXPECT_TRUE(draws[1].castShadow);

    // From size {3, 5, 2} the diameter is the smaller of x and z, so 2, and the height is y, so 5.
    EXPECT_EQ(draws[2].mesh, scene.cylinderMesh);  // diameter 2, height 5
    EXPECT_EQ(length(column(draws[2].world, 0)), 2.0f);
    EXPECT_EQ(length(column(draws[2].world, 1)), 5.0f);
    EXPECT_EQ(length(column(draws[2].world, 2)), 2.0f);

    EXPECT_EQ(draws[3].mesh, scene.wedgeMesh);  // turned 90° about Y: its own x axis now points to -Z
    // The size is {1, 2, 3}. The turn takes x to -Z with length 1 and z to +X with length 3, so
    // scaling happens before rotation.
    expectNear(column(draws[3].world, 0), {0, 0, -1});
    expectNear(column(draws[3].world, 2), {3, 0, 0});
}

// The part's world matrix is T × R × S with R = Ry × Rx × Rz, the same as the shared helpers give.
TEST_F(SceneFixture, PartMatrixFollowsTheOrientationConvention) {
    // The cases cover a mix of all three angles, a pitch of -90 where yaw and roll turn about the
    // same line, and a lone negative roll.
    for (const Vec3 orientation : {Vec3{30, 45, 60}, Vec3{-90, 180, 10}, Vec3{0, 0, -135}}) {
        const auto part = addPart(workspace, {2, 3, 4});
        part->setPosition({-3, 7, 11});
        part->setOrientation(orientation);
        const std::vector<Draw> draws = frame();
        ASSERT_FALSE(draws.empty());
        const Mat4 expected = mat4Multiply(
            mat4Multiply(translationMatrix(part->position()), eulerDegreesToMatrix(orientation)),
            scaleMatrix({2, 3, 4}));
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(draws.back().world[i], expected[i], 1e-5f) << i;
        // Taking the part out again leaves the next orientation alone in the workspace.
        EXPECT_EQ(part->setParent(nullptr), "");
    }
}

TEST_F(SceneFixture, DecalsFollowTheirFaceAndShowOnAnInvisiblePart) {
    orvane::testing::TempFolder temp;
    AssetSource source("", temp.path(), {});
    ImageCache images(&renderer, &source);

    const auto part = addPart(workspace, {4, 1, 2});
    part->setTransparency(1);
    part->setPosition({10, 0, 0});
    // Attaches a decal to the shared part. The order of these calls is the order of the recorded
    // decals, which the checks below rely on.
    const auto addDecal = [&](const char* face, double transparency) {
        auto decal = std::make_shared<Decal>();
        decal->setTexture("orvane://smile");
        EXPECT_EQ(decal->setFaceByName(face), "");
        decal->setTransparency(transparency);
        decal->setColor3({1, 0.5f, 0.25f, 0.3f});
        EXPECT_EQ(decal->setParent(part), "");
        return decal;
    };
    addDecal("Front", 0.2);
    addDecal("Left", 0);
    // Its opacity is 0.01, so it is dropped although the texture exists.
    addDecal("Back", 0.99);  // too faint to draw
    auto unknown = addDecal("Top", 0);
    unknown->setTexture("orvane://nothing");  // no picture: skipped

    // The part is fully transparent and gives no mesh draw in either frame. Only the decals change
    // once the image cache is set.
    EXPECT_TRUE(frame().empty());
    EXPECT_TRUE(lastDecals.empty());  // no image cache, no decals
    scene.imageCache = &images;
    EXPECT_TRUE(frame().empty());
    ASSERT_EQ(lastDecals.size(), 2u);

    const auto& front = lastDecals[0];
    EXPECT_EQ(front.texture, images.texture("orvane://smile"));
    // The tint's alpha is 1 - 0.2 = 0.8. The 0.3 stored in the decal's colour plays no part, just
    // as for parts.
    EXPECT_NEAR(front.tint.a, 0.8f, 1e-6f);
    EXPECT_EQ(front.tint.g, 0.5f);
    // The part is 2 deep, so its front lies 1 from the centre, and 0.01 more lifts the picture off
    // the surface so the two do not fight for the same depth.
    expectNear(translationOf(front.world), {10, 0, -1.01f});
    expectNear(axis(front.world, {0, 0, 1}), {0, 0, -1});  // facing -Z
    EXPECT_NEAR(length(column(front.world, 0)), 4, 1e-5f);
    EXPECT_NEAR(length(column(front.world, 1)), 1, 1e-5f);
    EXPECT_EQ(std::vector<float>(front.uvRect, front.uvRect + 4), (std::vector<float>{0, 0, 1, 1}));

    const auto& left = lastDecals[1];
    // Half the width of 4 is 2, plus the gap of 0.01. The picture is as wide as the part is deep,
    // 2, because a side face runs along z.
    expectNear(translationOf(left.world), {10 - 2.01f, 0, 0});
    expectNear(axis(left.world, {0, 0, 1}), {-1, 0, 0});  // facing -X
    EXPECT_NEAR(length(column(left.world, 0)), 2, 1e-5f);
    EXPECT_NEAR(length(column(left.world, 1)), 1, 1e-5f);
}

TEST(DecalPlacement, EveryFaceSitsJustOffItsSide) {
    const Vec3 size{4, 1, 2};
    struct Case {
        std::int32_t face;
        Vec3 centre, facing, width, height;  // width and height: where the square's x and y axes go
    };
    // In each row width × height points along facing, so no face shows its picture mirrored. For
    // face 0, (-4, 0, 0) × (0, 1, 0) = (0, 0, -4), which is the -Z side. The three differing sizes
    // would expose swapped axes.
    for (const Case& c : {Case{0, {0, 0, -1.01f}, {0, 0, -1}, {-4, 0, 0}, {0, 1, 0}},
                          Case{1, {0, 0, 1.01f}, {0, 0, 1}, {4, 0, 0}, {0, 1, 0}},
                          Case{2, {0, 0.51f, 0}, {0, 1, 0}, {4, 0, 0}, {0, 0, -2}},
                          Case{3, {0, -0.51f, 0}, {0, -1, 0}, {4, 0, 0}, {0, 0, 2}},
                          Case{4, {-2.01f, 0, 0}, {-1, 0, 0}, {0, 0, 2}, {0, 1, 0}},
                          Case{5, {2.01f, 0, 0}, {1, 0, 0}, {0, 0, -2}, {0, 1, 0}}}) {
        SCOPED_TRACE(c.face);
        const Mat4 m = decalPlacement(c.face, size);
        expectNear(translationOf(m), c.centre);
        expectNear(axis(m, {0, 0, 1}), c.facing);
        expectNear(axis(m, {1, 0, 0}), c.width);
        expectNear(axis(m, {0, 1, 0}), c.height);
    }
    // Face numbers run from 0 to 5. Anything outside gives the identity matrix instead of a
    // placement.
    EXPECT_EQ(decalPlacement(6, size), Mat4::identity());
    EXPECT_EQ(decalPlacement(-1, size), Mat4::identity());
}

TEST(Smoothing, RatesAndTheShortWayRound) {
    // The value covers 1 - exp(-rate × dt) of the remaining way. The result depends on elapsed
    // time, not on the number of frames, and cannot overshoot.
    EXPECT_FLOAT_EQ(smoothToward(0, 10, 40, 0.1), 10 * (1 - std::exp(-4.0f)));  // ≈ 98 %
    EXPECT_FLOAT_EQ(smoothToward(0, 10, 14, 0.1), 10 * (1 - std::exp(-1.4f)));  // ≈ 75 %
    EXPECT_EQ(smoothToward(3, 10, 14, 0), 3);
    // The raw difference of -340 is taken as +20. With 12 × 0.05 = 0.6 about 45 % of it is
    // covered, which gives roughly 179.
    const float turned = smoothAngleToward(170, -170, 12, 0.05);
    EXPECT_NEAR(turned, 170 + 20 * (1 - std::exp(-0.6f)), 1e-4f);  // through 180, not 340 back
    // The difference of 340 becomes -20, so the angle runs on to -190. Callers must therefore
    // expect angles outside -180 to 180.
    EXPECT_NEAR(smoothAngleToward(-170, 170, 12, 10), -190, 1e-3f);  // not wrapped
}

TEST(LookAt, RightHandedViewMatrix) {
    const Mat4 view = lookAt({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
    expectNear(transformPoint(view, {0, 0, 0}), {0, 0, -10});  // in front of the camera is -Z
    expectNear(transformPoint(view, {1, 2, 10}), {1, 2, 0});
    // The camera looks along -X, so the point tested next is 5 ahead of it and 1 to its right.
    const Mat4 side = lookAt({5, 0, 0}, {0, 0, 0}, {0, 1, 0});
    expectNear(transformPoint(side, {0, 0, -1}), {1, 0, -5});  // -Z of the world is the camera's right
    // Elements 3 and 15 belong to the bottom row, which must stay (0, 0, 0, 1) so that the view
    // leaves w at 1.
    EXPECT_EQ(side[3], 0.0f);
    EXPECT_EQ(side[15], 1.0f);
    // Looking straight along up: the side axis is zero and stays so.
    const Mat4 degenerate = lookAt({0, 0, 0}, {0, 5, 0}, {0, 1, 0});
    // Forward and up are parallel, so their cross product has no length. Normalizing it must give
    // zero rather than divide by zero and spread NaN through the matrix.
    EXPECT_EQ(column(degenerate, 0), (Vec3{0, 0, 0}));
    EXPECT_TRUE(std::isfinite(degenerate[0]));
}

TEST_F(SceneFixture, FirstDrawPlacesTheFigureAtTheRootInOrder) {
    // A yaw of 90 with an off-centre root makes a wrong rotation order or a lost offset visible in
    // the positions below.
    Character c = addCharacter(workspace, {5, 3, -2}, 90);
    c.humanoid->setTorsoColor({0.1f, 0.2f, 0.3f, 0.5f});
    const std::vector<Draw> draws = frame();
    ASSERT_EQ(draws.size(), 6u);  // the root part is fully transparent
    const std::uint32_t meshes[6] = {scene.torsoMesh,     scene.headMesh,      scene.rightLimbMesh,
                                     scene.leftLimbMesh, scene.rightLimbMesh, scene.leftLimbMesh};
    // The draw order is torso, head, right arm, left arm, right leg, left leg. Later tests pick
    // limbs by these indices, so changing the order breaks them as well.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(draws[i].mesh, meshes[i]) << i;
        EXPECT_TRUE(draws[i].castShadow);
        EXPECT_EQ(draws[i].material, 0);
        EXPECT_EQ(draws[i].layers.layer0, 0u);  // no image cache
        expectNear(axis(draws[i].world, {0, 1, 0}), {0, 1, 0});  // limbs hang straight
        expectNear(axis(draws[i].world, {1, 0, 0}), {0, 0, -1});  // yaw 90: the figure's right is -Z
    }
    EXPECT_EQ(draws[0].tint, (Color{0.1f, 0.2f, 0.3f, 0.5f}));  // as stored, alpha included
    // The root is at y = 3, so the torso sits 0.5 above it and the head 1.995. The right arm is
    // 1.5 to the figure's right, which is -Z here: -2 - 1.5 = -3.5. The left leg is 0.5 to the
    // left and 1.5 down.
    expectNear(translationOf(draws[0].world), {5, 3.5f, -2});
    expectNear(translationOf(draws[1].world), {5, 4.995f, -2});
    expectNear(translationOf(draws[2].world), {5, 3.5f, -3.5f});  // right arm at +X of the figure
    expectNear(translationOf(draws[5].world), {5, 1.5f, -1.5f});  // left leg
    const AvatarPose& pose = scene.poses.at(c.model->id());
    // A new pose starts at rest and exactly at the root's position and yaw, with no gliding in
    // from the origin.
    EXPECT_EQ(pose.walk, 0);
    EXPECT_EQ(pose.air, 0);
    EXPECT_EQ(pose.fall, 0);
    EXPECT_EQ(pose.yaw, 90);
    EXPECT_EQ(pose.lastFrame, 1u);
    Vec3 focus;
    ASSERT_TRUE(scene.cameraTarget(*c.model, focus));
    // The focus lies 2.1 above the root, slightly over the centre of the head.
    expectNear(focus, {5, 5.1f, -2});
}

TEST_F(SceneFixture, LocalAndRemoteCharactersFollowAtTheirRates) {
    Character local = addCharacter(workspace, {0, 0, 0});
    Character remote = addCharacter(workspace, {100, 0, 0});
    // This frame creates both poses at their roots. Without it the later positions would be taken
    // over at once and nothing would be smoothed.
    frame(0.1, local.model.get());
    local.root->setPosition({10, 0, 0});
    remote.root->setPosition({110, 0, 0});
    frame(0.1, local.model.get());
    // The local figure follows at rate 40 and reaches about 9.82 of 10 in 0.1 s. The others follow
    // at rate 14 and cover about 7.53 of 10.
    EXPECT_NEAR(scene.poses.at(local.model->id()).root.x, 10 * (1 - std::exp(-4.0f)), 1e-4f);
    EXPECT_NEAR(scene.poses.at(remote.model->id()).root.x, 100 + 10 * (1 - std::exp(-1.4f)), 1e-3f);

    // A turn from 170 to -170 degrees goes through 180.
    local.root->setOrientation({0, 170, 0});
    // Ten seconds of frames let the yaw settle at 170 before the turn that is tested.
    for (int i = 0; i < 100; ++i) frame(0.1, local.model.get());
    local.root->setOrientation({0, -170, 0});
    frame(0.05, local.model.get());
    // The short way leads up to about 179. The long way round would have dropped below 170 at
    // once.
    EXPECT_GT(scene.poses.at(local.model->id()).yaw, 170);
    // dt 0 changes nothing smoothed.
    const AvatarPose before = scene.poses.at(local.model->id());
    // The root jumps by about 40, but with dt 0 the share covered is 1 - exp(0) = 0, so neither
    // the position nor the walk weight may move.
    local.root->setPosition({50, 0, 0});
    frame(0, local.model.get());
    EXPECT_EQ(scene.poses.at(local.model->id()).root, before.root);
    EXPECT_EQ(scene.poses.at(local.model->id()).walk, before.walk);
}

TEST_F(SceneFixture, WalkingSwingsTheLimbsAndJumpingLiftsTheArms) {
    Character c = addCharacter(workspace, {0, 0, 0});
    const Instance* local = c.model.get();
    frame(1.0 / 60, local);
    // Walk along -Z at 16 studs a second for two seconds.
    float lowest = 0, highest = 0;
    for (int i = 1; i <= 120; ++i) {
        // Each frame moves 16 / 60 of a stud, so after 120 frames the figure stands at z = -32,
        // where the jump below begins.
        c.root->setPosition({0, 0, -16.0f * static_cast<float>(i) / 60});
        const std::vector<Draw> draws = frame(1.0 / 60, local);
        const Vec3 down = axis(draws[4].world, {0, -1, 0});  // the right leg's lower end
        // The figure faces -Z. A leg hanging straight down gives 0, and one swung forward gives a
        // positive angle.
        const float angle = std::atan2(-down.z, -down.y);    // forward swing, radians
        // The first second is skipped because the walk weight is still growing and the swing has
        // not reached its full width.
        if (i > 60) lowest = std::min(lowest, angle), highest = std::max(highest, angle);
    }
    // This is a reference into the scene's own pose, so the checks after the jump read the current
    // values through it.
    const AvatarPose& pose = scene.poses.at(c.model->id());
    EXPECT_GT(pose.walk, 0.99f);
    EXPECT_NEAR(highest, 0.9f, 0.05f);
    EXPECT_NEAR(lowest, -0.9f, 0.05f);
    EXPECT_EQ(pose.air, 0);

    // Rising at 20 studs a second: the swing fades and the arms lift toward 2.8 radians.
    for (int i = 1; i <= 60; ++i) {
        c.root->setPosition({0, 20.0f * static_cast<float>(i) / 60, -32});
        frame(1.0 / 60, local);
    }
    EXPECT_GT(pose.air, 0.99f);
    const std::vector<Draw> draws = frame(1.0 / 60, local);
    const Vec3 down = axis(draws[2].world, {0, -1, 0});  // the right arm's lower end
    // The angle is compared with the present air weight, not with a flat 2.8, since the weight
    // only comes close to 1.
    EXPECT_NEAR(std::atan2(-down.z, -down.y), 2.8f * pose.air, 0.05f);
}

TEST_F(SceneFixture, ADeadFigureTipsBackAboutItsFeet) {
    Character c = addCharacter(workspace, {0, 2.5f, 0});
    // One frame while alive makes an upright pose, from which the fall can then develop.
    frame();
    c.humanoid->setHealth(0);
    // Four seconds in all, enough for the fall weight to come close to 1.
    for (int i = 0; i < 120; ++i) frame(1.0 / 30);
    const AvatarPose& pose = scene.poses.at(c.model->id());
    EXPECT_GT(pose.fall, 0.99f);
    const std::vector<Draw> draws = frame(1.0 / 30);
    // The head has swung toward +Z, down near the feet' height; the feet stay at y = 0.
    const Vec3 head = translationOf(draws[1].world);
    // The turning point is at the feet, 2.5 below the root. The head is 2.5 + 1.995 = 4.495 above
    // them, and a quarter turn lays that length along +Z, hence a little over 4.4.
    EXPECT_GT(head.z, 4.4f);
    EXPECT_LT(head.y, 0.2f);
    // The point {0, -1, 0} is the lower end of the leg, one stud under its centre. It is near the
    // turning point and so hardly moves.
    EXPECT_NEAR(transformPoint(draws[4].world, {0, -1, 0}).y, 0, 0.15f);

    // Barely dead: at fall 0.001 or below no tipping is applied at all.
    Character d = addCharacter(workspace, {20, 2.5f, 0});
    d.humanoid->setHealth(0);
    const std::vector<Draw> barely = frame(1e-4);
    EXPECT_GT(scene.poses.at(d.model->id()).fall, 0);
    EXPECT_LE(scene.poses.at(d.model->id()).fall, 0.001f);
    // The new figure is drawn last, so the fifth draw from the end is its head. The tolerance of 0
    // demands an untouched matrix, not merely a tiny tilt.
    expectNear(axis(barely[barely.size() - 5].world, {0, 1, 0}), {0, 1, 0}, 0);
}

TEST_F(SceneFixture, CharactersWithoutRootOrRemovedLoseTheirPose) {
    Character c = addCharacter(workspace, {0, 0, 0});
    auto orphan = std::make_shared<Humanoid>();
    EXPECT_EQ(orphan->setParent(workspace), "");  // its parent holds no root part
    frame();
    EXPECT_EQ(scene.poses.size(), 1u);
    Vec3 focus;
    EXPECT_TRUE(scene.cameraTarget(*c.model, focus));
    EXPECT_EQ(c.model->setParent(nullptr), "");
    // Poses of figures that were not drawn are dropped during the next frame, so one frame has to
    // pass before the pose and the camera target are gone.
    EXPECT_TRUE(frame().empty());
    EXPECT_TRUE(scene.poses.empty());
    EXPECT_FALSE(scene.cameraTarget(*c.model, focus));
    // Back again: it starts afresh, without smoothing.
    c.root->setPosition({30, 0, 0});
    EXPECT_EQ(c.model->setParent(workspace), "");
    frame();
    // Had the old pose at x = 0 survived, one frame at rate 14 would have reached only about 6.2
    // instead of 30.
    EXPECT_EQ(scene.poses.at(c.model->id()).root, (Vec3{30, 0, 0}));
    EXPECT_EQ(scene.poses.at(c.model->id()).lastFrame, scene.frameCounter);
}

TEST_F(SceneFixture, ClothesFaceAndAtMostTenAccessories) {
    orvane::testing::TempFolder temp;
    AccessoryModel hat;
    hat.bodyPart = BodyPart::RightArm;
    AccessoryPart block;
    block.size = {1, 1, 1};
    block.position = {0, -1, 0};
    block.color = {0.5f, 0.5f, 0.5f, 1};
    // Each hat has two blocks but only the first is visible, so each worn hat adds exactly one
    // draw.
    hat.parts = {block, block};
    hat.parts[1].transparency = 0.999;  // left out
    std::string ids;
    for (int i = 0; i < 12; ++i) {
        // The red value tells the hats apart, so the checks can show both which hats were worn and
        // in which order.
        hat.parts[0].color.r = static_cast<float>(i * 10) / 255;  // the file keeps whole bytes
        temp.write("hat" + std::to_string(i) + ".json", writeAccessory(hat));
        ids += "hat" + std::to_string(i) + ".json ";
    }
    temp.write("shirt.png", std::string("not a picture"));
    AssetSource source("", temp.path(), {});
    ImageCache images(&renderer, &source);
    AccessoryCache accessories(&source);
    scene.imageCache = &images;
    scene.accessoryCache = &accessories;

    Character c = addCharacter(workspace, {0, 0, 0});
    c.humanoid->setAccessories(ids);
    c.humanoid->setShirt("shirt.png");
    c.humanoid->setPants("orvane://smile");
    std::vector<Draw> draws = frame();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Files may not be ready in the first frame, so it draws again until six body parts and ten
    // hats appear. The deadline turns a failed load into a failed test instead of an endless loop.
    while (draws.size() < 16 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        draws = frame();
    }
    ASSERT_EQ(draws.size(), 6u + 10u);
    const std::uint32_t smile = images.texture("orvane://smile");
    // A shirt that cannot be read leaves no gap or blank layer: the pants hold layer 0, and layer
    // 1 stays 0, which means no texture.
    EXPECT_EQ(draws[0].layers.layer0, smile);  // pants under the shirt, which failed
    EXPECT_EQ(draws[0].layers.layer1, 0u);
    EXPECT_EQ(draws[1].layers.layer0, smile);  // the default face
    EXPECT_EQ(draws[4].layers.layer0, smile);  // legs wear the pants
    for (int i = 0; i < 10; ++i) {
        // Hats follow the six body draws. The right arm's centre is at {1.5, 0.5, 0}, so a block
        // one stud lower lands at y = -0.5.
        const Draw& d = draws[6 + static_cast<std::size_t>(i)];
        EXPECT_EQ(d.mesh, scene.blockMesh);
        EXPECT_NEAR(d.tint.r, static_cast<float>(i * 10) / 255, 1e-6f);  // in order
        // Worn on the right arm: one stud below its centre.
        expectNear(translationOf(d.world), {1.5f, -0.5f, 0});
    }
    EXPECT_TRUE(accessories.settled("hat9.json"));
    // Twelve names are listed, but the limit applies before loading, so the files past the tenth
    // are not even requested.
    EXPECT_FALSE(accessories.settled("hat10.json"));  // never asked for
}

struct LightingFixture : ::testing::Test {
    std::shared_ptr<DataModel> game = DataModel::create();
    std::shared_ptr<Lighting> lighting = std::dynamic_pointer_cast<Lighting>(game->getService("Lighting"));
    test::FakeRenderer renderer;
    SceneRenderer scene{&renderer};

    // Fills the settings with telltale values before applying the lighting. The camera, clear
    // colour and shadow distance belong to the caller and must come back unchanged. The skybox is
    // left to each test, since a sky replaces it.
    FrameSettings apply() {
        FrameSettings s;
        s.viewProjection[3] = 7;
        s.cameraPosition = {1, 2, 3};
        s.clearColor = {0.5f, 0.5f, 0.5f, 1};
        s.shadowDistance = 55;
        s.skyboxTextures = {9, 9, 9, 9, 9, 9};
        scene.applyLighting(*game, s);
        EXPECT_EQ(s.viewProjection[3], 7);
        EXPECT_EQ(s.cameraPosition, (Vec3{1, 2, 3}));
        EXPECT_EQ(s.clearColor, (Color{0.5f, 0.5f, 0.5f, 1}));
        EXPECT_EQ(s.shadowDistance, 55);
        return s;
    }
};

TEST_F(LightingFixture, DayAndNight) {
    lighting->setClockTime(14);
    FrameSettings day = apply();
    expectNear(day.lightDirection, lighting->sunDirection());  // the sun lights the scene
    // The vector gives the way the light travels, so by day it points down.
    EXPECT_LT(day.lightDirection.y, 0);
    EXPECT_EQ(day.starVisibility, 0);
    EXPECT_TRUE(day.shadows);
    EXPECT_TRUE(day.drawSky);
    // The settings want the direction toward the sun, the reverse of its light. The moon stands
    // opposite the sun, so the moon's light travels exactly that way.
    EXPECT_EQ(day.sunDirection, lighting->moonDirection());
    // Without a sky: sun and moon of 21 and 11 degrees, stars at 3000 / 5000.
    EXPECT_NEAR(day.sunRadius, 10.5f * kPi / 180, 1e-6f);
    EXPECT_NEAR(day.moonRadius, 5.5f * kPi / 180, 1e-6f);
    EXPECT_FLOAT_EQ(day.starDensity, 0.6f);
    EXPECT_EQ(day.skyboxTextures[0], 9u);  // without a sky the caller's values stay
    // No atmosphere: the lighting's own fog.
    EXPECT_EQ(day.fogEnd, 100000);
    EXPECT_EQ(day.fogDensity, 0);
    // 192 / 255 = 0.753, and ((0.753 + 0.055) / 1.055) ^ 2.4 is about 0.527.
    EXPECT_NEAR(day.fogColor.r, 0.527f, 1e-3f);  // sRGB 192 made linear

    lighting->setClockTime(0);
    FrameSettings night = apply();
    expectNear(night.lightDirection, lighting->moonDirection());
    const float brightness = static_cast<float>(lighting->brightness());
    EXPECT_GT(night.lightColor.b, 0);
    // Moonlight is bounded by its bluish colour times 6 % of the brightness setting. The 1e-6 only
    // allows for rounding.
    EXPECT_LE(night.lightColor.r, 0.55f * brightness * 0.06f + 1e-6f);
    EXPECT_LE(night.lightColor.b, 0.82f * brightness * 0.06f + 1e-6f);
    EXPECT_GT(night.starVisibility, 0.99f);
    EXPECT_NEAR(night.starTurn, 0, 1e-6f);
}

TEST_F(LightingFixture, SkyAndAtmosphereOverride) {
    orvane::testing::TempFolder temp;
    AssetSource source("", temp.path(), {});
    ImageCache images(&renderer, &source);
    scene.imageCache = &images;

    auto sky = std::make_shared<Sky>();
    // Hiding the bodies must bring both radii and the star visibility to 0, whatever the clock
    // says.
    sky->setCelestialBodiesShown(false);
    sky->setSkybox(2, "orvane://smile");
    sky->setStarCount(1000);
    EXPECT_EQ(sky->setParent(lighting), "");
    auto atmosphere = std::make_shared<Atmosphere>();
    atmosphere->setDensity(0.5);
    atmosphere->setOffset(0.5);
    atmosphere->setGlare(2);
    EXPECT_EQ(atmosphere->setParent(lighting), "");
    // A near fog end that would show at once in the result if it were used in spite of the
    // atmosphere.
    lighting->setFogEnd(50);

    lighting->setClockTime(0);
    const FrameSettings s = apply();
    EXPECT_EQ(s.sunRadius, 0);
    EXPECT_EQ(s.moonRadius, 0);
    EXPECT_EQ(s.starVisibility, 0);  // hidden even at midnight
    // 1000 / 5000 = 0.2: the density still follows the star count, although the stars are hidden.
    EXPECT_FLOAT_EQ(s.starDensity, 0.2f);
    const std::uint32_t smile = images.texture("orvane://smile");
    // The sky replaces all six of the caller's nines. Sides without a picture become 0, and only
    // side 2 has a texture.
    EXPECT_EQ(s.skyboxTextures, (std::array<std::uint32_t, 6>{0, 0, smile, 0, 0, 0}));
    EXPECT_EQ(s.sunTexture, 0u);
    EXPECT_EQ(s.fogEnd, 1e9f);  // the lighting's fog is ignored
    EXPECT_EQ(s.fogStart, 200);
    EXPECT_FLOAT_EQ(s.fogDensity, 0.01f);
    EXPECT_EQ(s.glare, 2);

    // A game without a Lighting service leaves the settings alone.
    auto bare = std::make_shared<DataModel>();
    FrameSettings untouched;
    untouched.exposure = 3;
    scene.applyLighting(*bare, untouched);
    EXPECT_EQ(untouched.exposure, 3);
    EXPECT_FALSE(untouched.drawSky);
}

}  // namespace
}  // namespace orvane
