// How a scene's queue becomes batches (pure), and the draws the GL renderer makes of them, recorded
// on llvmpipe under a virtual display.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "render/gl_renderer.h"
#include "render/material_set.h"
#include "render/meshes.h"
#include "render/orbit_camera.h"
#include "render/scene_batches.h"
#include "render/scene_renderer.h"  // lookAt
#include "tests/support/gl_draw_recorder.h"

namespace orvane {
namespace {

// The x coordinate doubles as the item's identity, which xs() reads back, and as its distance:
// distanceSquared is x * x, so the sign drops out and items at 2 and -2 tie at 4. No camera
// position enters into it, so a test sets the far-to-near order through x alone.
MeshItem item(std::uint32_t mesh, float x, std::uint8_t material = 0, float alpha = 1, bool castShadow = true,
              PictureLayers layers = {}) {
    MeshItem m;
    m.mesh = mesh;
    m.world = translationMatrix({x, 0, 0});
    m.tint = {1, 1, 1, alpha};
    m.layers = layers;
    m.castShadow = castShadow;
    m.material = material;
    m.distanceSquared = x * x;
    return m;
}

// Plans without leaving anything out: no bounds known, shadows on.
void planAll(const std::vector<MeshItem>& opaque, std::vector<MeshItem>& transparent, ScenePlan& plan) {
    // With an empty bounds list no item can be judged outside a pass, so the identity matrices
    // have no effect, even for an item at x = 30. Whether an item casts a shadow still depends on
    // its flag and its alpha.
    planScene(opaque, transparent, {}, {Mat4::identity(), true, Mat4::identity()}, plan);
}

// A perspective of the given vertical field of view, square, clip depth 0 (0.1 studs) to 1 (2000).
Mat4 perspective(float fovY) {
    OrbitCamera camera;
    camera.fov = fovY;
    return camera.projection(1);
}

// Which queued item each instance of a batch is, by its x position.
std::vector<float> xs(const ScenePlan& plan, const MeshBatch& batch) {
    std::vector<float> out;
    // Element 12 of the column-major matrix is the x translation. A batch is a contiguous range of
    // plan.instances, an array that the opaque, transparent and shadow batches all index, so this
    // works for a batch of any pass.
    for (std::uint32_t i = batch.first; i < batch.first + batch.count; ++i) out.push_back(plan.instances[i].world[12]);
    return out;
}

TEST(ScenePlan, OpaqueItemsGroupByMeshAndPicturesWhateverTheirMaterialInQueueOrder) {
    std::vector<MeshItem> opaque, transparent;
    // Three meshes interleaved, every item its own material; two with pictures on mesh 2.
    for (int i = 0; i < 12; ++i) {
        // Counts down 3, 2, 1 as i rises, so items reach the queue in the opposite order to the
        // ascending mesh order expected of the batches. Mesh 3 gets x = 0, 3, 6, 9 and mesh 1 gets
        // 2, 5, 8, 11.
        const std::uint32_t mesh = static_cast<std::uint32_t>(3 - i % 3);
        opaque.push_back(item(mesh, static_cast<float>(i), static_cast<std::uint8_t>(i)));
    }
    // Same mesh as four of the items above, but with picture 7 in the first layer, so these two
    // need a batch of their own. Their x lies above 11 to keep them out of the material check
    // below, since their material is 0 and not equal to x.
    opaque.push_back(item(2, 20, 0, 1, true, {7, 0}));
    opaque.push_back(item(2, 21, 0, 1, true, {7, 0}));
    ScenePlan plan;
    planAll(opaque, transparent, plan);
    ASSERT_EQ(plan.opaque.size(), 4u);
    EXPECT_EQ(plan.opaque[0].mesh, 1u);
    EXPECT_EQ(xs(plan, plan.opaque[0]), (std::vector<float>{2, 5, 8, 11}));
    EXPECT_EQ(plan.opaque[1].mesh, 2u);
    EXPECT_EQ(plan.opaque[1].layers.layer0, 0u);
    EXPECT_EQ(xs(plan, plan.opaque[1]), (std::vector<float>{1, 4, 7, 10}));
    EXPECT_EQ(plan.opaque[2].mesh, 2u);
    EXPECT_EQ(plan.opaque[2].layers.layer0, 7u);
    EXPECT_EQ(xs(plan, plan.opaque[2]), (std::vector<float>{20, 21}));
    EXPECT_EQ(xs(plan, plan.opaque[3]), (std::vector<float>{0, 3, 6, 9}));
    // Each instance keeps its own material and says which pictures it shows.
    for (const MeshBatch& b : plan.opaque) {
        for (std::uint32_t i = b.first; i < b.first + b.count; ++i) {
            const InstanceConstants& c = plan.instances[i];
            if (c.world[12] < 12) {
                // For the first twelve items material, x and i are the same number, so comparing
                // extra[2] with x proves that grouping items of different materials did not mix up
                // their materials.
                EXPECT_EQ(c.extra[2], c.world[12]);
            }
            EXPECT_EQ(c.extra[0], b.layers.layer0 ? 1 : 0);
        }
    }
    // Twelve plain items plus two with pictures. All fourteen also cast shadows, and the count is
    // still 14: the shadow batches of opaque items point at the same instances as the main pass
    // and add no copies.
    EXPECT_EQ(plan.instanceCount, 14u);
    EXPECT_TRUE(plan.transparent.empty());
}

TEST(ScenePlan, ShadowsDrawEachMeshsCastersOnceTransparentOnesAboveHalfAlphaOnly) {
    std::vector<MeshItem> opaque, transparent;
    for (int i = 0; i < 8; ++i) {
        // Odd x goes to mesh 1 and even x to mesh 2. Item 3, the one that does not cast, therefore
        // falls in the middle of mesh 1's items 1, 3, 5, 7.
        const std::uint32_t mesh = i % 2 ? 1u : 2u;
        opaque.push_back(item(mesh, static_cast<float>(i), static_cast<std::uint8_t>(i), 1, i != 3));
    }
    transparent.push_back(item(1, 30, 0, 0.6f));
    transparent.push_back(item(2, 31, 0, 0.4f));         // too faint to cast
    transparent.push_back(item(2, 32, 0, 0.8f));
    transparent.push_back(item(1, 33, 0, 0.7f));
    transparent.push_back(item(1, 34, 0, 0.9f, false));  // not flagged
    ScenePlan plan;
    planAll(opaque, transparent, plan);
    std::vector<std::vector<float>> shadow;
    // A batch is one unbroken run, so for mesh 1 to be a single draw in both passes, item 3 has to
    // stand at an end of the group's instances and not between 1 and 5. The transparent casters
    // are grouped by mesh here, although 32 lies between 33 and 30 in distance: blending order
    // does not matter to a depth-only pass. Within a mesh they stay far to near.
    for (const MeshBatch& b : plan.shadow) shadow.push_back(xs(plan, b));
    // Mesh 1's casters without the one that does not cast, mesh 2's; then the transparent ones by mesh.
    EXPECT_EQ(shadow, (std::vector<std::vector<float>>{{1, 5, 7}, {0, 2, 4, 6}, {33, 30}, {32}}));
    EXPECT_EQ(plan.shadow[2].mesh, 1u);
    EXPECT_EQ(plan.shadow[3].mesh, 2u);
    // Mesh 1 in the main pass: casters and the non-caster in one draw.
    EXPECT_EQ(plan.opaque.size(), 2u);
    EXPECT_EQ(plan.opaque[0].count, 4u);
}

TEST(ScenePlan, TransparentItemsGoFarToNearAndOnlyNeighboursShareADraw) {
    // Blending needs far-to-near order, so items may share a draw only when they are neighbours
    // after sorting. In the first case the middle item has material 3 and still joins the run,
    // because material is per instance. In the last case all three distances are 4, so a sort that
    // does not keep queue order for ties could change the result.
    const struct {
        const char* name;
        std::vector<MeshItem> queue;
        std::vector<std::vector<float>> batches;  // the x of each instance, batch by batch
    } cases[] = {
        {"same mesh, queued near to far", {item(1, 1, 0, 0.5f), item(1, 2, 3, 0.5f), item(1, 3, 0, 0.5f)}, {{3, 2, 1}}},
        {"another mesh between", {item(1, 3, 0, 0.5f), item(2, 2, 0, 0.5f), item(1, 1, 0, 0.5f)}, {{3}, {2}, {1}}},
        {"pictures split a run",
         {item(1, 3, 0, 0.5f), item(1, 2, 0, 0.5f, true, {4, 0}), item(1, 1, 0, 0.5f, true, {4, 0})},
         {{3}, {2, 1}}},
        {"equal distances keep their queue order",
         {item(1, 2, 0, 0.5f), item(2, -2, 0, 0.5f), item(1, -2, 0, 0.5f)},
         {{2}, {-2}, {-2}}},
    };
    for (const auto& c : cases) {
        std::vector<MeshItem> opaque, transparent = c.queue;
        ScenePlan plan;
        planAll(opaque, transparent, plan);
        std::vector<std::vector<float>> batches;
        for (const MeshBatch& b : plan.transparent) batches.push_back(xs(plan, b));
        EXPECT_EQ(batches, c.batches) << c.name;
    }
    // The equal-distance case: mesh 2 first, as queued.
    std::vector<MeshItem> opaque, transparent = cases[3].queue;
    ScenePlan plan;
    planAll(opaque, transparent, plan);
    // Both later batches hold x = -2, so the comparison of x values above cannot tell whether they
    // were swapped. The mesh can.
    EXPECT_EQ(plan.transparent[1].mesh, 2u);
}

TEST(ScenePlan, AReusedPlanHoldsOnlyTheNewScene) {
    ScenePlan plan;
    std::vector<MeshItem> opaque, transparent;
    // Fifty meshes with four items each. Mesh 9, used again below, gets x = 8, 58, 108 and 158, so
    // a group that survived from this scene would show up as extra instances.
    for (int i = 0; i < 200; ++i) opaque.push_back(item(static_cast<std::uint32_t>(1 + i % 50), static_cast<float>(i)));
    planAll(opaque, transparent, plan);
    EXPECT_EQ(plan.opaque.size(), 50u);  // more groups than the table's first size
    opaque = {item(9, 1), item(9, 2)};
    transparent = {item(3, 5, 0, 0.5f)};
    planAll(opaque, transparent, plan);
    ASSERT_EQ(plan.opaque.size(), 1u);
    EXPECT_EQ(xs(plan, plan.opaque[0]), (std::vector<float>{1, 2}));
    ASSERT_EQ(plan.transparent.size(), 1u);
    // Transparent instances follow the opaque ones in the shared array: the two opaque items take
    // slots 0 and 1, so this batch starts at 2.
    EXPECT_EQ(plan.transparent[0].first, 2u);
    EXPECT_EQ(plan.instanceCount, 3u);
    EXPECT_EQ(plan.shadow.size(), 1u);  // the transparent item is too faint to cast
}

TEST(ScenePlan, ItemsOutsideAPassAreLeftOutOfIt) {
    // The camera at the origin looking down -z (90 degrees, 0.1 to 2000); the shadow map's box
    // 40 studs wide and high, from z = 0 down to z = -100.
    SceneView view;
    view.viewProjection = perspective(1.5707964f);
    view.shadows = true;
    // These scales map x = 20 to 1 and z = -100 to 1. An item at x = 50 lands at 2.5 and one at z
    // = -200 lands at 2, both outside by more than their radius of 1 allows. At z = 10 the result
    // is -0.1, in front of the near side, which does not exclude a caster.
    view.lightViewProjection[0] = 1.0f / 20;
    view.lightViewProjection[5] = 1.0f / 20;
    view.lightViewProjection[10] = -1.0f / 100;
    // The list is indexed by mesh minus one, so the first entry, a sphere of radius 1 about the
    // origin, belongs to mesh 1. A mesh with unknown bounds has to be kept in both passes, since
    // dropping it could lose something visible.
    const std::vector<MeshBounds> bounds = {{{0, 0, 0}, 1}, {}};  // mesh 2: bounds unknown
    // The near-plane case works by the radius: a centre at z = 0.8 reaches back to -0.2, just
    // beyond the plane at -0.1, so the item stays although its centre is behind the camera.
    const struct {
        const char* name;
        std::uint32_t mesh;
        Mat4 world;
        bool inMain, inShadow;
    } cases[] = {
        {"ahead, in the box", 1, translationMatrix({0, 0, -10}), true, true},
        {"behind the camera, before the box's near side (depth is clamped there)", 1, translationMatrix({0, 0, 10}),
         false, true},
        {"ahead past the box's far side", 1, translationMatrix({0, 0, -200}), true, false},
        {"beside both", 1, translationMatrix({50, 0, 10}), false, false},
        {"touching the camera's near plane from behind", 1, translationMatrix({0, 0, 0.8f}), true, true},
        {"past the far plane", 1, translationMatrix({0, 0, -2100}), false, false},
        {"bounds unknown", 2, translationMatrix({50, 0, 10}), true, true},
        {"a world matrix that is not affine", 1, [] {
             Mat4 m = translationMatrix({50, 0, 10});
             // Makes w depend on x, so a sphere moved by this matrix no longer bounds the mesh.
             // The same position with a plain translation is left out of both passes; here the
             // item must be kept.
             m[3] = 0.01f;
             return m;
         }(), true, true},
        {"stretched: reaches by its longest axis", 1, [] {
             Mat4 m = translationMatrix({0, 0, 8});
             // Stretching z tenfold turns the radius of 1 into 10, so from z = 8 the item reaches
             // -2 and comes into view. With the unscaled radius it would end at z = 7 and be
             // dropped wrongly.
             m[10] = 10;
             return m;
         }(), true, true},
    };
    for (const auto& c : cases) {
        // Runs each case through both queues. 0.8 is above half alpha, so the transparent item
        // casts a shadow just as the opaque one does.
        for (float alpha : {1.0f, 0.8f}) {
            MeshItem queued = item(c.mesh, 0, 0, alpha);
            queued.world = c.world;
            std::vector<MeshItem> opaque, transparent;
            (alpha == 1 ? opaque : transparent).push_back(queued);
            ScenePlan plan;
            planScene(opaque, transparent, bounds, view, plan);
            EXPECT_EQ(!(alpha == 1 ? plan.opaque : plan.transparent).empty(), c.inMain) << c.name << ", alpha " << alpha;
            EXPECT_EQ(!plan.shadow.empty(), c.inShadow) << c.name << ", alpha " << alpha;
            // An opaque item uses one instance for whichever passes it is in. A transparent caster
            // takes a second one, because the shadow pass groups by mesh and the main pass by
            // distance. Behind the camera but in the shadow box, the opaque item thus counts 1 and
            // the transparent one 2.
            EXPECT_EQ(plan.instanceCount, (c.inMain || c.inShadow ? 1u : 0u) + (alpha < 1 && c.inShadow ? 1u : 0u))
                << c.name;
        }
    }
    // Without shadows, no shadow batches.
    view.shadows = false;
    std::vector<MeshItem> opaque = {item(1, 0)}, transparent;
    // The first case's position, inside both volumes, so the shadow batch can be missing only
    // because shadows are off.
    opaque[0].world = translationMatrix({0, 0, -10});
    ScenePlan plan;
    planScene(opaque, transparent, bounds, view, plan);
    EXPECT_TRUE(plan.shadow.empty());
    EXPECT_EQ(plan.opaque.size(), 1u);
}

TEST(ScenePlan, MeshBoundsHoldEveryVertex) {
    for (const Mesh& mesh : {makeBlockMesh({2, 4, 6}, {1, 1, 1, 1}), makeSphereMesh({1, 1, 1, 1}),
                             makeWedgeMesh({1, 1, 1, 1})}) {
        const MeshBounds b = meshBounds(mesh);
        ASSERT_GT(b.radius, 0);
        for (const Vertex& v : mesh.vertices) {
            const Vec3 d{v.position[0] - b.centre.x, v.position[1] - b.centre.y, v.position[2] - b.centre.z};
            // No tolerance is allowed: a radius even slightly too small could let an item be left
            // out while one of its vertices is still in view.
            EXPECT_LE(std::sqrt(dot(d, d)), b.radius);
        }
    }
    // An empty mesh gets a negative radius, which no real sphere has, so it cannot be mistaken for
    // a mesh shrunk to a point.
    EXPECT_LT(meshBounds(Mesh{}).radius, 0);
}

// The diagnostic mode's check of a planned scene and of a mesh: every kind of unsound draw is named,
// a sound plan of the built-in shapes passes.
TEST(ScenePlan, DiagnosticsNameEveryUnsoundDraw) {
    std::vector<MeshItem> opaque{item(1, 0), item(2, 1), item(1, 2)}, transparent{item(2, 3, 0, 0.8f)};
    ScenePlan sound;
    planAll(opaque, transparent, sound);
    // Index counts by mesh minus one, so clearing c[1] below stands for destroying mesh 2.
    const std::vector<std::uint32_t> counts{36, 36};
    EXPECT_EQ(planProblem(sound, counts), "");

    struct Case {
        const char* name;
        void (*spoil)(ScenePlan&, std::vector<std::uint32_t>&);
        const char* names;
    };
    // Each entry damages one thing in a fresh copy of the sound plan. The wrapping case matters
    // because shadow[0] holds two instances: in 32 bits ~0u + 2 is 1, which would pass a plain
    // comparison of first + count with the instance count.
    const Case cases[] = {
        {"a destroyed mesh", [](ScenePlan&, std::vector<std::uint32_t>& c) { c[1] = 0; }, "no indices"},
        {"mesh 0", [](ScenePlan& p, std::vector<std::uint32_t>&) { p.opaque[0].mesh = 0; }, "mesh 0"},
        {"a mesh never made", [](ScenePlan& p, std::vector<std::uint32_t>&) { p.shadow[0].mesh = 9; }, "mesh 9"},
        {"past the instances", [](ScenePlan& p, std::vector<std::uint32_t>&) { p.opaque[0].count += 100; }, "draws instances"},
        {"an empty batch", [](ScenePlan& p, std::vector<std::uint32_t>&) { p.transparent[0].count = 0; }, "draws instances"},
        {"a wrapping first", [](ScenePlan& p, std::vector<std::uint32_t>&) { p.shadow[0].first = ~0u; }, "draws instances"},
        {"more planned than stored", [](ScenePlan& p, std::vector<std::uint32_t>&) { p.instanceCount = 1000; }, "stored"},
        {"a NaN matrix", [](ScenePlan& p, std::vector<std::uint32_t>&) { p.instances[1].world[5] = NAN; }, "not finite"},
        {"an infinite tint", [](ScenePlan& p, std::vector<std::uint32_t>&) { p.instances[2].tint[0] = INFINITY; }, "not finite"},
    };
    for (const Case& c : cases) {
        ScenePlan plan = sound;
        std::vector<std::uint32_t> indexCounts = counts;
        c.spoil(plan, indexCounts);
        EXPECT_NE(planProblem(plan, indexCounts).find(c.names), std::string::npos) << c.name;
    }

    for (const Mesh& mesh : {makeBlockMesh({1, 1, 1}, {1, 1, 1, 1}), makeSphereMesh({1, 1, 1, 1}),
                             makeCylinderMesh({1, 1, 1, 1}), makeWedgeMesh({1, 1, 1, 1})}) {
        EXPECT_EQ(meshProblem(mesh), "");
    }
    Mesh pastTheEnd = makeBlockMesh({1, 1, 1}, {1, 1, 1, 1});
    // The block has 24 vertices, so 24 is the smallest index that is out of range; this catches a
    // check that is off by one.
    pastTheEnd.indices[4] = static_cast<std::uint32_t>(pastTheEnd.vertices.size());
    EXPECT_NE(meshProblem(pastTheEnd).find("past the"), std::string::npos);
    Mesh notFinite = makeBlockMesh({1, 1, 1}, {1, 1, 1, 1});
    notFinite.vertices[3].position[1] = INFINITY;
    EXPECT_NE(meshProblem(notFinite).find("not finite"), std::string::npos);
}

// The GL renderer's draws for a scene of many parts: one per mesh and picture set in the main pass,
// one per mesh in the shadow pass, the sky, and transparent items by their far-to-near runs.
TEST(GlBatches, AWorldOfFewShapesTakesFewDraws) {
    GlRendererOptions options;
    options.materialSize = 16;
    options.materials = {nullptr, [](std::uint8_t, std::int32_t size) { return plainMaterialTextures(size); }};
    auto renderer = createGlRenderer(std::move(options));
    ASSERT_TRUE(renderer->initialize(nullptr, 64, 64)) << "the GL tests need a display: run them under xvfb-run";
    const std::uint32_t target = renderer->createRenderTarget(64, 64);
    const std::uint32_t meshes[3] = {renderer->createMesh(makeBlockMesh({1, 1, 1}, {1, 1, 1, 1})),
                                     renderer->createMesh(makeSphereMesh({1, 1, 1, 1})),
                                     renderer->createMesh(makeWedgeMesh({1, 1, 1, 1}))};
    const std::uint8_t white[4] = {255, 255, 255, 255};
    const std::uint32_t picture = renderer->createTexture(1, 1, white);
    FrameSettings s;
    s.viewProjection = mat4Multiply(perspective(1.2f), lookAt({0, 20, 40}, {0, 0, -20}, {0, 1, 0}));
    s.cameraPosition = {0, 20, 40};
    s.shadows = true;
    s.drawSky = true;
    auto queue = [&] {
        for (int i = 0; i < 300; ++i) {
            const Mat4 world = translationMatrix({static_cast<float>(i % 20 - 10) * 2, 0, static_cast<float>(i / 20) * -2});
            // Picks i = 0, 60, 120, 180 and 240. All are multiples of 3 and so use the block mesh,
            // which means the picture adds exactly one opaque group.
            const PictureLayers layers = i % 60 == 0 ? PictureLayers{picture, 0} : PictureLayers{};
            renderer->drawMesh(meshes[i % 3], world, {1, 1, 1, 1}, layers, true, static_cast<std::uint8_t>(i % 20));
        }
        // Transparent, far to near: two blocks, a ball, a block.
        renderer->drawMesh(meshes[0], translationMatrix({0, 0, 5}), {1, 1, 1, 0.5f}, {}, false, 0);
        renderer->drawMesh(meshes[1], translationMatrix({0, 0, 0}), {1, 1, 1, 0.5f}, {}, false, 0);
        renderer->drawMesh(meshes[0], translationMatrix({0, 0, -20}), {1, 1, 1, 0.5f}, {}, false, 0);
        renderer->drawMesh(meshes[0], translationMatrix({0, 0, -30}), {1, 1, 1, 0.5f}, {}, false, 0);
    };
    renderer->beginFrame({0, 0, 0, 1});
    renderer->beginScene(s, target);
    queue();
    renderer->renderScene();  // a first scene, so the driver's functions are resolved before recording
    renderer->endFrame();

    // Created after the first frame has ended, so it records the second, identical scene alone.
    test::GlDrawRecorder recorder;
    renderer->beginFrame({0, 0, 0, 1});
    renderer->beginScene(s, target);
    queue();
    renderer->renderScene();
    renderer->endFrame();
    int shadowDraws = 0, shadowInstances = 0, opaqueDraws = 0, opaqueInstances = 0, sky = 0;
    std::vector<int> transparent;
    for (const test::GlDraw& d : recorder.draws()) {
        // The order of the tests matters: a draw without an index buffer is taken as the sky, then
        // depth-only draws as shadows, then blended ones as transparent, and what remains counts
        // as opaque.
        if (!d.elements) {
            ++sky;
        } else if (d.depthOnly) {
            ++shadowDraws;
            shadowInstances += d.instances;
        } else if (d.blending) {
            transparent.push_back(d.instances);
        } else {
            ++opaqueDraws;
            opaqueInstances += d.instances;
        }
    }
    // Pictures do not split the shadow pass, so plain and pictured blocks share a draw there. The
    // transparent items are queued as non-casters and add nothing to the 300 instances.
    EXPECT_EQ(shadowDraws, 3);
    EXPECT_EQ(shadowInstances, 300);
    EXPECT_EQ(opaqueDraws, 4);  // the three meshes, and the blocks with a picture
    EXPECT_EQ(opaqueInstances, 300);
    EXPECT_EQ(sky, 1);
    // Seen from z = 40 the order is the blocks at -30 and -20, the ball at 0, then the block at 5.
    // The first two are neighbours and share a draw; the ball keeps the last block from joining
    // them.
    EXPECT_EQ(transparent, (std::vector<int>{2, 1, 1}));
}

}  // namespace
}  // namespace orvane
