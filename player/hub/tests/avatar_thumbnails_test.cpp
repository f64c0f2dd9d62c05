/*
 * Checks the avatar thumbnail cache against a fake renderer that records scenes and render
 * targets. Each test asks for pictures within an open frame, then counts the recorded scenes or
 * asks which targets are alive. Together they cover reuse, redrawing on change, failed target
 * creation, eviction, the turning live view, the projection and the release of targets.
 */
#include "player/hub/avatar_thumbnails.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/fake_renderer.h"

namespace orvane {
namespace {

struct ThumbnailsTest : ::testing::Test {
    test::FakeRenderer renderer;
    // Member order matters: this initializer sets the renderer up before thumbnails is built on
    // it, and destruction in reverse order ends thumbnails while the renderer still exists.
    bool initialized = renderer.initialize(nullptr, 640, 480);
    AvatarThumbnails thumbnails{renderer, nullptr, nullptr};

    void SetUp() override { renderer.beginFrame({0, 0, 0, 1}); }
    // Hands over the recorded scenes and empties the record, so each count covers only what was
    // drawn since the last call.
    std::vector<test::FakeRenderer::Scene> scenes() { return renderer.takeScenes(); }
};

TEST_F(ThumbnailsTest, ASettledPictureIsRenderedOnceUntilSomethingChanges) {
    Avatar outfit;
    void* first = thumbnails.headshot("a", outfit, 64);
    ASSERT_NE(first, nullptr);
    auto drawn = scenes();
    ASSERT_EQ(drawn.size(), 2u);  // rendered twice in a row
    EXPECT_NE(drawn[0].target, 0u);
    EXPECT_FLOAT_EQ(drawn[0].settings.clearColor.r, 0.14f);
    EXPECT_FALSE(drawn[0].meshes.empty());

    EXPECT_EQ(thumbnails.headshot("a", outfit, 64), first);
    EXPECT_TRUE(scenes().empty());

    // The size, the turn and the accessory order each render again.
    thumbnails.headshot("a", outfit, 96);
    EXPECT_EQ(scenes().size(), 2u);
    // Going from 64 to 96 resizes the target this key already has.
    EXPECT_EQ(renderer.calls.resizeRenderTarget, 1);
    thumbnails.portrait("a", outfit, 96, true);  // another key: a target of its own
    EXPECT_EQ(scenes().size(), 2u);
    thumbnails.portrait("a", outfit, 96, false);
    EXPECT_EQ(scenes().size(), 2u);
    outfit.accessories = {"asset://1", "asset://2"};
    thumbnails.headshot("a", outfit, 96);
    // Discards the scenes drawn for the new accessories, so the count below belongs to the swap
    // alone.
    scenes();
    std::swap(outfit.accessories[0], outfit.accessories[1]);
    thumbnails.headshot("a", outfit, 96);
    EXPECT_EQ(scenes().size(), 2u);
}

TEST_F(ThumbnailsTest, NothingIsDrawnIntoTheWindowWhenNoTargetCanBeMade) {
    renderer.failNextCreation = true;
    EXPECT_EQ(thumbnails.ownHeadshot(Avatar{}, 64), nullptr);
    EXPECT_TRUE(scenes().empty());
    // The flag is spent by one failed creation, so it is set again for the live view, and the
    // later request succeeds without a reset.
    renderer.failNextCreation = true;
    EXPECT_EQ(thumbnails.liveView(Avatar{}, 100, 200, 0.1), nullptr);
    EXPECT_TRUE(scenes().empty());
    // The next request tries again.
    EXPECT_NE(thumbnails.ownHeadshot(Avatar{}, 64), nullptr);
    for (const auto& scene : scenes()) EXPECT_NE(scene.target, 0u);
    EXPECT_EQ(thumbnails.ownHeadshot(Avatar{}, 0), nullptr);
}

TEST_F(ThumbnailsTest, The129thKeyEvictsTheOldest) {
    // Targets are numbered from 1 in order of creation, so k0 holds 1 and k1 holds 2.
    for (int i = 0; i < 128; ++i) thumbnails.fullBody("k" + std::to_string(i), Avatar{}, 8, false);
    thumbnails.fullBody("k0", Avatar{}, 8, false);  // k1 is now the oldest
    // Still 128, so asking for k0 again made no new target and only renewed its age.
    ASSERT_EQ(renderer.targets.size(), 128u);
    thumbnails.fullBody("k128", Avatar{}, 8, false);
    EXPECT_EQ(thumbnails.cachedCount(), 128u);
    EXPECT_FALSE(renderer.targetAlive(2));  // k1's
    EXPECT_TRUE(renderer.targetAlive(1));
    thumbnails.ownHeadshot(Avatar{}, 8);
    EXPECT_EQ(thumbnails.cachedCount(), 128u);
}

TEST_F(ThumbnailsTest, TheLiveViewTurnsAndWraps) {
    thumbnails.liveView(Avatar{}, 100, 200, 1.0);
    // The numbers fit a start at 20 degrees and 35 degrees per second: 20 + 35 = 55 after one
    // second. Ten more seconds add 350, and 405 wraps to 45.
    EXPECT_NEAR(thumbnails.liveTurn(), 55, 1e-4);
    thumbnails.liveView(Avatar{}, 100, 200, 10.0);
    EXPECT_NEAR(thumbnails.liveTurn(), std::fmod(55.0f + 350.0f, 360.0f), 1e-3);
    EXPECT_EQ(scenes().size(), 2u);  // once per call
}

TEST(ThumbnailProjection, MatchesTheFixedLens) {
    const Mat4 m = thumbnailProjection(1);
    // These values match a near plane of 0.1 and a far plane of 100 with depth from 0 to 1: 100 /
    // (0.1 - 100) = -1.001001, and 0.1 times that is -0.1001001.
    EXPECT_NEAR(m[10], -1.001001f, 1e-5);
    EXPECT_NEAR(m[14], -0.1001001f, 1e-6);
    EXPECT_EQ(m[11], -1);
    // 0.305 is half the vertical view angle in radians.
    EXPECT_NEAR(m[5], 1.0f / std::tan(0.305f), 1e-5);
}

TEST(ThumbnailsLifetime, TheDestructorReleasesEveryTarget) {
    test::FakeRenderer renderer;
    renderer.initialize(nullptr, 64, 64);
    renderer.beginFrame({0, 0, 0, 1});
    {
        // The inner scope ends the thumbnails before the renderer, which can then still be asked
        // about its targets.
        AvatarThumbnails thumbnails(renderer, nullptr, nullptr);
        thumbnails.ownHeadshot(Avatar{}, 8);
        thumbnails.headshot("x", Avatar{}, 8);
        thumbnails.liveView(Avatar{}, 8, 8, 0);
    }
    for (std::uint32_t id = 1; id <= renderer.targets.size(); ++id) EXPECT_FALSE(renderer.targetAlive(id));
}

}  // namespace
}  // namespace orvane
