// The fake renderer keeps the real renderer's id and state rules, so code tested against it behaves
// the same on the GL renderer.
#include "tests/support/fake_renderer.h"

#include <gtest/gtest.h>

namespace orvane::test {
namespace {

// The smallest mesh these tests need: three default vertices and one index triple, enough for
// createMesh to accept where an empty Mesh is refused.
Mesh triangle() {
    Mesh mesh;
    mesh.vertices.resize(3);
    mesh.indices = {0, 1, 2};
    return mesh;
}

Mat4 at(float x, float y, float z) { return translationMatrix({x, y, z}); }

// Each kind of resource counts its own ids from 1, with 0 as the answer for a refusal.
TEST(FakeRenderer, IdsStartAtOnePerKindAndAreNeverReused) {
    FakeRenderer r;
    ASSERT_TRUE(r.initialize(nullptr, 64, 64));
    std::uint8_t pixel[4] = {1, 2, 3, 4};
    EXPECT_EQ(r.createMesh(triangle()), 1u);
    EXPECT_EQ(r.createTexture(1, 1, pixel), 1u);
    EXPECT_EQ(r.createRenderTarget(8, 8), 1u);
    r.destroyMesh(1);
    // Id 1 is free again by now, yet the next mesh gets 2, so a stale id cannot come to mean a
    // newer mesh.
    EXPECT_EQ(r.createMesh(triangle()), 2u);
    EXPECT_FALSE(r.meshAlive(1));
    // Refusals take no number.
    EXPECT_EQ(r.createMesh(Mesh{}), 0u);
    EXPECT_EQ(r.createTexture(16385, 1, pixel), 0u);
    EXPECT_EQ(r.createTexture(0, 1, pixel), 0u);
    EXPECT_EQ(r.createTexture(1, 1, nullptr), 0u);
    // The flag spoils one creation only: the next call fails, and the one after it succeeds with
    // id 3, the refusals having used up no number.
    r.failNextCreation = true;
    EXPECT_EQ(r.createMesh(triangle()), 0u);
    EXPECT_EQ(r.createMesh(triangle()), 3u);
    // The temporary vector lives until the end of this statement, and 2 x 1 pixels of four bytes
    // make the 8 bytes checked below. Id 2 is found at index 1.
    EXPECT_EQ(r.createTexture(2, 1, std::vector<std::uint8_t>(8, 9).data()), 2u);
    EXPECT_EQ(r.textures[1].rgba.size(), 8u);
    // Attempts are counted, refused ones included: three that gave ids and two that gave 0.
    EXPECT_EQ(r.calls.createMesh, 5);
}

TEST(FakeRenderer, ViewsAreNullForInvalidIdsAndChangeWithARealResize) {
    FakeRenderer r;
    r.initialize(nullptr, 64, 64);
    // Sizes below 1 are raised to 1, so 0 by -3 becomes a 1 by 1 target instead of a refusal.
    std::uint32_t target = r.createRenderTarget(0, -3);
    EXPECT_EQ(r.targets[0].width, 1);
    EXPECT_EQ(r.targets[0].height, 1);
    EXPECT_EQ(r.renderTargetView(0), nullptr);
    EXPECT_EQ(r.renderTargetView(7), nullptr);
    void* view = r.renderTargetView(target);
    ASSERT_NE(view, nullptr);
    // The height of 0 is raised to 1, which is the size the target already has, so its view must
    // survive. Only the 32 by 16 resize below replaces it, and code holding the old pointer has to
    // ask again.
    r.resizeRenderTarget(target, 1, 0);
    EXPECT_EQ(r.renderTargetView(target), view);
    r.resizeRenderTarget(target, 32, 16);
    EXPECT_NE(r.renderTargetView(target), view);
    r.destroyRenderTarget(target);
    EXPECT_EQ(r.renderTargetView(target), nullptr);
}

TEST(FakeRenderer, RecordsScenesByTheRendererRules) {
    FakeRenderer r;
    r.initialize(nullptr, 64, 64);
    std::uint32_t mesh = r.createMesh(triangle());
    std::uint8_t pixel[4] = {255, 255, 255, 255};
    std::uint32_t texture = r.createTexture(1, 1, pixel);
    FrameSettings settings;

    r.beginScene(settings, 0);  // no frame begun: ignored
    r.drawMesh(mesh, at(0, 0, 0), {1, 1, 1, 1}, {}, false, 0);
    EXPECT_FALSE(r.scenePending());

    r.beginFrame({0.1f, 0.2f, 0.3f, 1});
    r.beginScene(settings, 0);
    // Alpha decides between opaque and blended: 0.999 still counts as opaque, while 0.998 on the
    // next line does not.
    r.drawMesh(mesh, at(1, 0, 0), {1, 1, 1, 0.999f}, {}, true, 25);
    r.drawMesh(mesh, at(2, 0, 0), {1, 1, 1, 0.998f}, {}, false, 3);
    r.drawMesh(mesh, at(3, 0, 0), {1, 1, 1, 0}, {}, false, 0);     // alpha 0: not drawn
    r.drawMesh(99, at(4, 0, 0), {1, 1, 1, 1}, {}, false, 0);       // unknown mesh
    float uv[4] = {0, 0, 0.5f, 0.5f};
    r.drawDecal(texture, at(5, 0, 0), {1, 1, 1, 1}, uv);
    // Texture id 0 is no texture, so this decal is dropped and one remains in the scene.
    r.drawDecal(0, at(6, 0, 0), {1, 1, 1, 1}, uv);
    r.beginScene(settings, 42);  // invalid target: the pending scene stays
    r.endFrame();                // draws the pending scene

    ASSERT_EQ(r.scenes.size(), 1u);
    const auto& scene = r.scenes[0];
    ASSERT_EQ(scene.meshes.size(), 2u);
    EXPECT_TRUE(scene.meshes[0].opaque);
    EXPECT_EQ(scene.meshes[0].material, 25);
    EXPECT_FALSE(scene.meshes[1].opaque);
    ASSERT_EQ(scene.decals.size(), 1u);
    EXPECT_EQ(scene.decals[0].uvRect[2], 0.5f);
    EXPECT_TRUE(scene.drawn);
    EXPECT_EQ(r.framesEnded, 1);
    // The count takes in the call made before any frame had begun and the two that drew nothing,
    // so it is 5 although the scene holds 2 meshes.
    EXPECT_EQ(r.calls.drawMesh, 5);
    // The scene was drawn by endFrame() itself, without a call to renderScene().
    EXPECT_EQ(r.calls.renderScene, 0);
    EXPECT_FALSE(r.frameBegun());
}

TEST(FakeRenderer, ASecondBeginSceneDropsTheFirstAndADestroyedTargetDrawsNothing) {
    FakeRenderer r;
    r.initialize(nullptr, 64, 64);
    std::uint32_t mesh = r.createMesh(triangle());
    std::uint32_t target = r.createRenderTarget(16, 16);
    r.beginFrame({});
    FrameSettings first, second;
    // The two exposures tell the scenes apart, showing below which one was recorded.
    first.exposure = 2;
    second.exposure = 3;
    r.beginScene(first, 0);
    r.drawMesh(mesh, {}, {1, 1, 1, 1}, {}, false, 0);
    r.beginScene(second, target);
    // The target dies while its scene is pending, so renderScene() still records the scene but
    // marks it as not drawn.
    r.destroyRenderTarget(target);
    r.renderScene();
    ASSERT_EQ(r.scenes.size(), 1u);
    EXPECT_EQ(r.scenes[0].settings.exposure, 3);
    // The mesh belonged to the first scene and was dropped with it, not carried over into the
    // second.
    EXPECT_TRUE(r.scenes[0].meshes.empty());
    EXPECT_FALSE(r.scenes[0].drawn);
}

}  // namespace
}  // namespace orvane::test
