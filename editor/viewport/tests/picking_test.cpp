/*
 * Checks picking in two ways. A random scene is picked both through pickPartIn and through a plain
 * walk that calls intersectPart on every part, and the two must agree, which shows that the sphere
 * test drops no winner. A small hand-placed scene then pins down ties, the ignore list, a ray
 * starting inside parts and a ray that meets nothing.
 */
#include "editor/viewport/picking.h"

#include <random>

#include <gtest/gtest.h>

#include "engine/core/part.h"

namespace orvane::editor {
namespace {

std::shared_ptr<Part> addPart(const InstancePtr& parent, Vec3 position, Vec3 size, Vec3 orientation = {}) {
    auto part = std::make_shared<Part>();
    part->setPosition(position);
    part->setSize(size);
    part->setOrientation(orientation);
    part->setParent(parent);
    return part;
}

// The walk without the bounding-sphere pass.
std::optional<PartHit> pickExhaustive(const Instance& root, Vec3 o, Vec3 d) {
    std::optional<PartHit> best;
    for (const InstancePtr& i : root.descendants()) {
        auto part = std::dynamic_pointer_cast<Part>(i);
        if (!part) continue;
        const auto hit = intersectPart(o, d, *part);
        // The point stays empty because the comparison reads only the part and the distance. The
        // strict less-than must match pickPartIn's, or ties would be settled differently.
        if (hit && (!best || hit->distance < best->distance)) best = PartHit{part, hit->distance, {}, hit->normal};
    }
    return best;
}

TEST(Picking, QuickPassPicksWhatTheFullWalkPicks) {
    auto root = std::make_shared<Model>();
    // A fixed seed gives the same scene and rays on each run, so a failing index can be
    // reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-30, 30), size(0.05f, 8), angle(-180, 180);
    for (int i = 0; i < 400; ++i) {
        addPart(root, {pos(rng), pos(rng), pos(rng)}, {size(rng), size(rng), size(rng)},
                {angle(rng), angle(rng), angle(rng)});
    }
    int hits = 0;
    for (int i = 0; i < 500; ++i) {
        const Vec3 o{pos(rng), pos(rng), pos(rng)};
        Vec3 d{pos(rng), pos(rng), pos(rng)};
        d = d * (1.0f / length(d));
        const auto quick = pickPartIn(*root, o, d, {});
        const auto full = pickExhaustive(*root, o, d);
        ASSERT_EQ(quick.has_value(), full.has_value()) << i;
        if (quick) {
            ++hits;
            EXPECT_EQ(quick->part, full->part) << i;
            // Exact equality holds because both walks get the distance from intersectPart with the
            // same arguments.
            EXPECT_EQ(quick->distance, full->distance) << i;
        }
    }
    // Guards against an empty success: if nearly all rays missed, the comparisons above would
    // prove little.
    EXPECT_GT(hits, 100);
}

TEST(Picking, TiesIgnoredPartsAndACameraInsideAPart) {
    auto root = std::make_shared<Model>();
    // Two parts whose front faces lie at the same distance: the earlier in tree order wins.
    auto first = addPart(root, {0, 0, -10}, {2, 2, 2});
    // The depth is again 2, so the front face is at z = -9 as for the first part; only the width
    // and height differ.
    auto second = addPart(root, {0, 0, -10}, {4, 4, 2});
    auto behind = addPart(root, {0, 0, -20}, {2, 2, 2});
    auto hit = pickPartIn(*root, {0, 0, 0}, {0, 0, -1}, {});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->part, first);
    EXPECT_NEAR(hit->point.z, -9.0f, 1e-5f);
    EXPECT_EQ(hit->normal, (Vec3{0, 0, 1}));
    hit = pickPartIn(*root, {0, 0, 0}, {0, 0, -1}, {first});
    EXPECT_EQ(hit->part, second);
    // From inside the first two, only the part behind can be picked.
    hit = pickPartIn(*root, {0, 0, -10}, {0, 0, -1}, {});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->part, behind);
    // Fully transparent parts are still picked.
    behind->setTransparency(1);
    EXPECT_EQ(pickPartIn(*root, {0, 0, -10}, {0, 0, -1}, {})->part, behind);
    // All three parts lie towards -Z, so a ray along +Z leaves them behind it.
    EXPECT_FALSE(pickPartIn(*root, {0, 0, 0}, {0, 0, 1}, {}));
}

}  // namespace
}  // namespace orvane::editor
