#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Jolt/Jolt.h>

#include <Jolt/Core/Factory.h>
#include <Jolt/Physics/Collision/Shape/BoxShape.h>
#include <Jolt/Physics/Collision/Shape/CylinderShape.h>
#include <Jolt/Physics/Collision/Shape/SphereShape.h>
#include <Jolt/Physics/Collision/ContactListener.h>
#include <Jolt/Physics/PhysicsStepListener.h>

#include "engine/core/datamodel.h"
#include "engine/core/part.h"
#include "engine/core/tests/tree_test_util.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/physics_world.h"

namespace orvane {
namespace {

std::shared_ptr<Part> addPart(const std::shared_ptr<Instance>& parent, Vec3 position, Vec3 size = {4, 1, 2},
                              bool anchored = false) {
    auto part = std::make_shared<Part>();
    part->setSize(size);
    part->setPosition(position);
    part->setAnchored(anchored);
    part->setParent(parent);
    return part;
}

// Counts the Changed events of one part by property name.
struct ChangeCounter {
    explicit ChangeCounter(Part& part) {
        connection = part.Changed.connect([this](const ValueList& args) {
            const std::string name = std::get<std::string>(args.at(0));
            if (name == "Position") ++positions;
            if (name == "Orientation") ++orientations;
        });
    }
    ~ChangeCounter() { connection->disconnect(); }
    ConnectionPtr connection;
    int positions = 0;
    int orientations = 0;
};

class PhysicsWorldTest : public testing::Test {
protected:
    std::shared_ptr<DataModel> game = DataModel::create();
    std::shared_ptr<Workspace> workspace = game->workspace();

    std::shared_ptr<Part> baseplate() { return addPart(workspace, {0, -0.5f, 0}, {200, 1, 200}, true); }

    // What a script makes that puts `count` cubes at one spot above the baseplate.
    std::vector<std::shared_ptr<Part>> heapAtOneSpot(int count) {
        baseplate();
        std::vector<std::shared_ptr<Part>> parts;
        for (int i = 0; i < count; ++i)
            parts.push_back(addPart(workspace, {0, 5 + static_cast<float>(i % 10) * 0.1f, 0}, {1, 1, 1}));
        return parts;
    }

    static JPH::BodyInterface& bodies(PhysicsWorld& world) { return physicsSystem(world).GetBodyInterface(); }

    static JPH::BodyID bodyOf(PhysicsWorld& world, const Part& part) {
        const BodyRecord* record = findBodyRecord(world, part);
        return record ? record->body : JPH::BodyID();
    }

    static void runSeconds(PhysicsWorld& world, double seconds) {
        for (int i = 0; i < static_cast<int>(std::lround(seconds * 60)); ++i) world.step(1.0 / 60.0);
    }
};

TEST_F(PhysicsWorldTest, ABlockFallsRestsOnTheBaseplateAndFallsQuiet) {
    baseplate();
    auto block = addPart(workspace, {0, 10, 0}, {2, 2, 2});
    block->setOrientation({0, 30, 0});
    PhysicsWorld world(game, true);
    ASSERT_EQ(bodyCount(world), 2u);

    ChangeCounter changes(*block);
    runSeconds(world, 0.5);
    EXPECT_LT(block->position().y, 9.0f);
    EXPECT_GT(changes.positions, 20);

    runSeconds(world, 5);
    EXPECT_NEAR(block->position().y, 1.0f, 0.05f);
    EXPECT_NEAR(block->orientation().y, 30.0f, 0.5f);
    ASSERT_FALSE(bodies(world).IsActive(bodyOf(world, *block)));

    // Asleep, the block sends no more property traffic.
    const int before = changes.positions + changes.orientations;
    runSeconds(world, 1);
    EXPECT_EQ(changes.positions + changes.orientations, before);
}

TEST_F(PhysicsWorldTest, ShapesOfEachKindComeToRestOnTheBaseplate) {
    baseplate();
    struct Case {
        PartShape shape;
        Vec3 size;
        float restY;
    };
    const Case cases[] = {{PartShape::Ball, {2, 2, 2}, 1.0f},
                          {PartShape::Cylinder, {2, 3, 2}, 1.5f},
                          {PartShape::Wedge, {2, 2, 2}, 1.0f},
                          {PartShape::Block, {4, 1, 2}, 0.5f}};
    std::vector<std::shared_ptr<Part>> parts;
    float x = -30;
    for (const Case& c : cases) {
        auto part = addPart(workspace, {x, 5, 0}, c.size);
        part->setShape(c.shape);
        parts.push_back(part);
        x += 20;
    }
    PhysicsWorld world(game, true);
    runSeconds(world, 4);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(i);
        // The wedge rests on its full bottom face; the ball may roll but stays on the plate.
        EXPECT_NEAR(parts[i]->position().y, cases[i].restY, 0.06f);
    }
}

TEST_F(PhysicsWorldTest, BodiesFollowCanCollide) {
    auto ghost = addPart(workspace, {0, 5, 0});
    ghost->setCanCollide(false);
    auto solid = addPart(workspace, {10, 5, 0});
    PhysicsWorld world(game, true);
    EXPECT_EQ(findBodyRecord(world, *ghost), nullptr);
    ASSERT_NE(findBodyRecord(world, *solid), nullptr);

    // A part without a body is not simulated and keeps its place.
    runSeconds(world, 0.5);
    EXPECT_EQ(ghost->position().y, 5.0f);

    solid->setCanCollide(false);
    ghost->setCanCollide(true);
    world.sync();
    EXPECT_EQ(findBodyRecord(world, *solid), nullptr);
    EXPECT_NE(findBodyRecord(world, *ghost), nullptr);
    EXPECT_EQ(bodyCount(world), 1u);
}

TEST_F(PhysicsWorldTest, AnchoringSwapsTheBodyBetweenLayers) {
    auto part = addPart(workspace, {0, 5, 0});
    PhysicsWorld world(game, true);
    const JPH::BodyID dynamicBody = bodyOf(world, *part);
    EXPECT_EQ(bodies(world).GetObjectLayer(dynamicBody), kMovingLayer);
    EXPECT_EQ(bodies(world).GetMotionType(dynamicBody), JPH::EMotionType::Dynamic);

    part->setAnchored(true);
    world.sync();
    const JPH::BodyID staticBody = bodyOf(world, *part);
    EXPECT_NE(staticBody, dynamicBody);
    EXPECT_EQ(bodies(world).GetObjectLayer(staticBody), kNonMovingLayer);
    EXPECT_EQ(bodies(world).GetMotionType(staticBody), JPH::EMotionType::Static);
    EXPECT_FALSE(findBodyRecord(world, *part)->moving);

    // An anchored part stays put.
    runSeconds(world, 0.5);
    EXPECT_EQ(part->position().y, 5.0f);

    part->setAnchored(false);
    world.sync();
    EXPECT_EQ(bodies(world).GetMotionType(bodyOf(world, *part)), JPH::EMotionType::Dynamic);
    runSeconds(world, 0.5);
    EXPECT_LT(part->position().y, 5.0f);
}

// The simulation's own writes to a falling part do not hide what the game sets afterwards.
TEST_F(PhysicsWorldTest, AFallingPartMovedByTheGameTakesItsBodyAlong) {
    auto part = addPart(workspace, {0, 20, 0}, {2, 2, 2}, false);
    PhysicsWorld world(game, true);
    runSeconds(world, 0.25);
    ASSERT_LT(part->position().y, 20.0f);

    part->setPosition({30, 40, 0});
    world.step(1.0 / 60);
    EXPECT_NEAR(part->position().x, 30, 1e-3);
    EXPECT_GT(part->position().y, 39.0f);
    runSeconds(world, 0.25);
    EXPECT_NEAR(part->position().x, 30, 1e-3);
    EXPECT_LT(part->position().y, 40.0f);
}

TEST_F(PhysicsWorldTest, MovingAPartTeleportsItsBodyAndReshapingRebuildsIt) {
    auto part = addPart(workspace, {0, 5, 0}, {2, 2, 2}, true);
    PhysicsWorld world(game, true);
    const JPH::BodyID body = bodyOf(world, *part);

    part->setPosition({3, 4, 5});
    part->setOrientation({0, 90, 0});
    world.sync();
    EXPECT_EQ(bodyOf(world, *part), body);
    JPH::RVec3 position;
    JPH::Quat rotation;
    bodies(world).GetPositionAndRotation(body, position, rotation);
    EXPECT_NEAR(position.GetX(), 3, 1e-5);
    EXPECT_NEAR(position.GetZ(), 5, 1e-5);
    EXPECT_TRUE(rotation.IsClose(JPH::Quat::sRotation(JPH::Vec3::sAxisY(), JPH::DegreesToRadians(90.0f)), 1e-5f));

    part->setSize({4, 2, 6});
    part->setShape(PartShape::Ball);
    world.sync();
    const JPH::BodyID ball = bodyOf(world, *part);
    EXPECT_NE(ball, body);
    const auto* sphere = static_cast<const JPH::SphereShape*>(bodies(world).GetShape(ball).GetPtr());
    ASSERT_EQ(sphere->GetSubType(), JPH::EShapeSubType::Sphere);
    EXPECT_FLOAT_EQ(sphere->GetRadius(), 1.0f);

    part->setShape(PartShape::Cylinder);
    part->setSize({3, 8, 5});
    world.sync();
    const auto* cylinder = static_cast<const JPH::CylinderShape*>(bodies(world).GetShape(bodyOf(world, *part)).GetPtr());
    ASSERT_EQ(cylinder->GetSubType(), JPH::EShapeSubType::Cylinder);
    EXPECT_FLOAT_EQ(cylinder->GetHalfHeight(), 4.0f);
    EXPECT_FLOAT_EQ(cylinder->GetRadius(), 1.5f);
}

TEST_F(PhysicsWorldTest, AWorldWithoutSimulationOnlyMirrorsTheParts) {
    auto part = addPart(workspace, {0, 5, 0});
    PhysicsWorld world(game, false);
    const JPH::BodyID body = bodyOf(world, *part);
    EXPECT_EQ(bodies(world).GetMotionType(body), JPH::EMotionType::Static);
    EXPECT_EQ(bodies(world).GetObjectLayer(body), kNonMovingLayer);

    ChangeCounter changes(*part);
    runSeconds(world, 1);
    EXPECT_EQ(changes.positions + changes.orientations, 0);
    EXPECT_EQ(accumulatedTime(world), 0);

    // step still syncs: a new part gets its body.
    auto other = addPart(workspace, {5, 5, 0});
    world.step(1.0 / 60.0);
    EXPECT_NE(findBodyRecord(world, *other), nullptr);
}

TEST_F(PhysicsWorldTest, BacklogIsCappedAtFiveSteps) {
    auto part = addPart(workspace, {0, 50, 0});
    PhysicsWorld capped(game, true);
    capped.step(0.5);
    const float afterLongTick = part->position().y;
    EXPECT_NEAR(accumulatedTime(capped), 0, 1e-9);

    // The same fall, five ticks of one step each, in a fresh game.
    auto game2 = DataModel::create();
    auto part2 = addPart(game2->workspace(), {0, 50, 0});
    PhysicsWorld stepped(game2, true);
    for (int i = 0; i < 5; ++i) stepped.step(1.0 / 60.0);
    EXPECT_EQ(afterLongTick, part2->position().y);

    // Less than a step owed runs nothing and keeps the time.
    const float before = part->position().y;
    capped.step(0.01);
    EXPECT_EQ(part->position().y, before);
    EXPECT_NEAR(accumulatedTime(capped), 0.01, 1e-12);
    capped.step(0.01);
    EXPECT_LT(part->position().y, before);
    EXPECT_NEAR(accumulatedTime(capped), 0.02 - 1.0 / 60.0, 1e-12);
}

TEST_F(PhysicsWorldTest, GravityIsReadAtEveryStep) {
    auto part = addPart(workspace, {0, 5, 0});
    workspace->setGravity(-50);
    PhysicsWorld world(game, true);
    runSeconds(world, 0.5);
    EXPECT_GT(part->position().y, 5.5f);

    workspace->setGravity(0);
    const float height = part->position().y;
    JPH::Vec3 velocity = bodies(world).GetLinearVelocity(bodyOf(world, *part));
    runSeconds(world, 0.25);
    // Without gravity it drifts on at its speed (less a little damping).
    EXPECT_GT(part->position().y, height);
    EXPECT_LE(bodies(world).GetLinearVelocity(bodyOf(world, *part)).GetY(), velocity.GetY());
}

TEST_F(PhysicsWorldTest, OnlyPairsOfStaticBodiesAreNeverTested) {
    auto game2 = DataModel::create();
    PhysicsWorld world(game2, true);
    const JPH::ObjectLayerPairFilter& pairs = objectPairs(world);
    const JPH::ObjectVsBroadPhaseLayerFilter& broad = objectVsBroadPhase(world);
    EXPECT_FALSE(pairs.ShouldCollide(kNonMovingLayer, kNonMovingLayer));
    EXPECT_TRUE(pairs.ShouldCollide(kNonMovingLayer, kMovingLayer));
    EXPECT_TRUE(pairs.ShouldCollide(kMovingLayer, kNonMovingLayer));
    EXPECT_TRUE(pairs.ShouldCollide(kMovingLayer, kMovingLayer));
    EXPECT_FALSE(broad.ShouldCollide(kNonMovingLayer, JPH::BroadPhaseLayer(0)));
    EXPECT_TRUE(broad.ShouldCollide(kNonMovingLayer, JPH::BroadPhaseLayer(1)));
    EXPECT_TRUE(broad.ShouldCollide(kMovingLayer, JPH::BroadPhaseLayer(0)));
    EXPECT_TRUE(broad.ShouldCollide(kMovingLayer, JPH::BroadPhaseLayer(1)));
}

TEST_F(PhysicsWorldTest, DynamicPartsStackOnEachOther) {
    baseplate();
    auto lower = addPart(workspace, {0, 1, 0}, {2, 2, 2});
    auto upper = addPart(workspace, {0, 4, 0}, {2, 2, 2});
    PhysicsWorld world(game, true);
    runSeconds(world, 3);
    EXPECT_NEAR(lower->position().y, 1.0f, 0.05f);
    EXPECT_NEAR(upper->position().y, 3.0f, 0.05f);
}

// A world with 10,000 parts or more awake solves its contacts in another order than a small one;
// its stacks stand as still.
TEST_F(PhysicsWorldTest, StacksStandInABusyWorld) {
    constexpr int kSide = 75, kLevels = 3;  // 16,875 parts of 2x2x2, all awake at the start
    constexpr float kSize = 2, kSpacing = 6;
    addPart(workspace, {0, -0.5f, 0}, {kSpacing * kSide + 10, 1, kSpacing * kSide + 10}, true);
    struct Placed {
        std::shared_ptr<Part> part;
        Vec3 start;
    };
    std::vector<Placed> parts;
    for (int i = 0; i < kSide * kSide; ++i) {
        const float x = static_cast<float>(i % kSide - kSide / 2) * kSpacing;
        const float z = static_cast<float>(i / kSide - kSide / 2) * kSpacing;
        for (int level = 0; level < kLevels; ++level) {
            const Vec3 start{x, kSize * (0.5f + static_cast<float>(level)), z};
            parts.push_back({addPart(workspace, start, {kSize, kSize, kSize}), start});
        }
    }
    PhysicsWorld world(game, true);
    runSeconds(world, 3);
    int moved = 0;
    for (const Placed& placed : parts) {
        const Vec3 p = placed.part->position();
        moved += std::abs(p.x - placed.start.x) > 0.05f || std::abs(p.y - placed.start.y) > 0.05f ||
                 std::abs(p.z - placed.start.z) > 0.05f;
    }
    EXPECT_EQ(moved, 0);
}

TEST_F(PhysicsWorldTest, PartsLeavingTheWorkspaceLoseTheirBodies) {
    auto folder = std::make_shared<Folder>();
    folder->setParent(workspace);
    auto nested = addPart(folder, {0, 5, 0});
    auto moved = addPart(workspace, {5, 5, 0});
    auto destroyed = addPart(workspace, {10, 5, 0});
    PhysicsWorld world(game, true);
    EXPECT_EQ(bodyCount(world), 3u);

    moved->setParent(nullptr);
    destroyed->destroy();
    world.step(1.0 / 60.0);
    EXPECT_EQ(bodyCount(world), 1u);
    EXPECT_NE(findBodyRecord(world, *nested), nullptr);

    // Write-back skips an entry whose part is gone before the next sync.
    ChangeCounter changes(*nested);
    folder->destroy();
    EXPECT_EQ(changes.positions, 0);
    world.step(1.0 / 60.0);
    EXPECT_EQ(bodyCount(world), 0u);
}

// Scripts can nest folders without limit; the walk over the Workspace must not recurse per level.
TEST_F(PhysicsWorldTest, APartUnderAVeryDeepChainOfFoldersGetsItsBody) {
    InstancePtr parent = workspace;
    for (int i = 0; i < 100000; ++i) {
        auto folder = std::make_shared<Folder>();
        folder->setParent(parent);
        parent = folder;
    }
    auto deep = addPart(parent, {0, 5, 0});
    PhysicsWorld world(game, true);
    runOnSmallStack([&] {
        deep->setPosition({0, 6, 0});
        world.sync();
    });
    const BodyRecord* record = findBodyRecord(world, *deep);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->position, (Vec3{0, 6, 0}));
}

TEST_F(PhysicsWorldTest, PartsSharingAnIdGetABodyEach) {
    baseplate();
    auto first = addPart(workspace, {0, 5, 0}, {2, 2, 2});
    auto second = addPart(workspace, {10, 8, 0}, {2, 2, 2});
    second->setId(first->id());
    PhysicsWorld world(game, true);
    EXPECT_EQ(bodyCount(world), 3u);
    EXPECT_NE(bodyOf(world, *first), bodyOf(world, *second));
    runSeconds(world, 3);
    EXPECT_NEAR(first->position().x, 0, 0.01f);
    EXPECT_NEAR(second->position().x, 10, 0.01f);
    EXPECT_NEAR(first->position().y, 1, 0.05f);
    EXPECT_NEAR(second->position().y, 1, 0.05f);
}

TEST_F(PhysicsWorldTest, PartsBeyondTheBodyLimitWaitForRoom) {
    constexpr int kLimit = static_cast<int>(PhysicsWorld::kMaxBodies);
    std::vector<std::shared_ptr<Part>> parts;
    for (int i = 0; i <= kLimit; ++i) {
        parts.push_back(addPart(workspace, {static_cast<float>(i % 512) * 3, 0, static_cast<float>(i / 512) * 3},
                                {1, 1, 1}, true));
    }
    PhysicsWorld world(game, false);
    EXPECT_EQ(bodyCount(world), static_cast<std::size_t>(kLimit));
    EXPECT_EQ(findBodyRecord(world, *parts.back()), nullptr);
    world.sync();
    EXPECT_EQ(findBodyRecord(world, *parts.back()), nullptr);

    // The freed body goes at the end of one sync; the next one hands its room on.
    parts.front()->destroy();
    world.sync();
    world.sync();
    EXPECT_NE(findBodyRecord(world, *parts.back()), nullptr);
    EXPECT_EQ(bodyCount(world), static_cast<std::size_t>(kLimit));
}

// More parts than the old contact limit, all awake at once on one baseplate, as in a big game that
// has just loaded: each keeps its contact with the plate, none falls through, and they go to sleep.
TEST_F(PhysicsWorldTest, ACrowdOfPartsWokenTogetherStaysOnTheBaseplate) {
    constexpr int kSide = 160;  // 25,600 parts
    addPart(workspace, {0, -0.5f, 0}, {3 * kSide + 10, 1, 3 * kSide + 10}, true);
    std::vector<std::shared_ptr<Part>> parts;
    for (int i = 0; i < kSide * kSide; ++i) {
        const float x = static_cast<float>(i % kSide - kSide / 2) * 3;
        const float z = static_cast<float>(i / kSide - kSide / 2) * 3;
        parts.push_back(addPart(workspace, {x, 0.5f, z}, {2, 1, 2}));
    }
    PhysicsWorld world(game, true);
    runSeconds(world, 2.0);
    int fallen = 0;
    for (const auto& part : parts) fallen += part->position().y < 0.4f;
    EXPECT_EQ(fallen, 0);
    EXPECT_FALSE(bodies(world).IsActive(bodyOf(world, *parts.front())));
    EXPECT_FALSE(bodies(world).IsActive(bodyOf(world, *parts.back())));
}

// Counts the engine's steps and the contacts between two moving bodies (reported from the engine's
// collision jobs, hence atomic), and hands the contacts on to the world's own listener.
struct StepCounter final : JPH::PhysicsStepListener, JPH::ContactListener {
    explicit StepCounter(PhysicsWorld& world) : system(physicsSystem(world)), next(system.GetContactListener()) {
        system.AddStepListener(this);
        system.SetContactListener(this);
    }
    ~StepCounter() override {
        system.RemoveStepListener(this);
        system.SetContactListener(next);
    }
    void OnStep(const JPH::PhysicsStepListenerContext&) override { ++steps; }
    void OnContactAdded(const JPH::Body& a, const JPH::Body& b, const JPH::ContactManifold& manifold,
                        JPH::ContactSettings& settings) override {
        count(a, b);
        if (next) next->OnContactAdded(a, b, manifold, settings);
    }
    void OnContactPersisted(const JPH::Body& a, const JPH::Body& b, const JPH::ContactManifold& manifold,
                            JPH::ContactSettings& settings) override {
        count(a, b);
        if (next) next->OnContactPersisted(a, b, manifold, settings);
    }
    void count(const JPH::Body& a, const JPH::Body& b) {
        if (a.IsDynamic() && b.IsDynamic()) ++movingContacts;
    }
    JPH::PhysicsSystem& system;
    JPH::ContactListener* next;
    int steps = 0;
    std::atomic<int> movingContacts{0};
};

// A script that makes a thousand parts at one spot: half a million overlapping pairs. Each step
// keeps at most 32 neighbours of a part's size per part and runs one step however much time is
// owed; the heap spreads out of itself, and no part is pushed through the baseplate.
TEST_F(PhysicsWorldTest, AHeapOfPartsAtOneSpotIsBounded) {
    constexpr int kParts = 1000;
    const std::vector<std::shared_ptr<Part>> parts = heapAtOneSpot(kParts);
    PhysicsWorld world(game, true);
    StepCounter counter(world);

    // Still cubes, each with 32 neighbours at most.
    world.step(PhysicsWorld::kMaxBacklog);
    EXPECT_EQ(counter.steps, 1);
    EXPECT_GT(pairsLeftOut(world), 0u);
    EXPECT_LE(counter.movingContacts, kParts * 32 / 2);
    EXPECT_GT(counter.movingContacts, kParts * 32 / 4);
    // Turned cubes have larger bounds and cost their neighbours less.
    for (int i = 0; i < 60; ++i) {
        counter.movingContacts = 0;
        world.step(1.0 / 60.0);
        EXPECT_LE(counter.movingContacts, kParts * 32);
    }
    EXPECT_EQ(counter.steps, 61);
    // A part of the bottom layer may still be pressed into the baseplate (whose top is at 0 and
    // bottom at -1), by up to about half its size; one whose centre passed the plate's middle is
    // going through it. Which neighbours a part keeps depends on the order the step's threads meet
    // them, so how deep the bottom layer presses varies from run to run.
    int sinking = 0;
    for (const auto& part : parts) sinking += part->position().y < -0.5f;
    EXPECT_EQ(sinking, 0);
}

// The same heap, left alone: once it has spread out of itself it comes to rest and falls asleep,
// and the world then runs as any other. The heap is one pile touching itself throughout, which
// sleeps only when every part in it is still at once. How long that takes varies from run to run
// with the order in which the step's threads meet the pairs; the bound is several times the
// usual.
TEST_F(PhysicsWorldTest, AHeapOfPartsAtOneSpotComesToRest) {
    constexpr int kParts = 1000;
    constexpr int kMostSteps = 60 * 15;
    const std::vector<std::shared_ptr<Part>> parts = heapAtOneSpot(kParts);
    PhysicsWorld world(game, true);
    StepCounter counter(world);
    JPH::PhysicsSystem& system = physicsSystem(world);

    bool heaped = false;
    while (system.GetNumActiveBodies(JPH::EBodyType::RigidBody) > 0 && counter.steps < kMostSteps) {
        world.step(1.0 / 60.0);
        heaped = heaped || heapAwake(world) > 0;
    }
    EXPECT_TRUE(heaped);
    EXPECT_LT(counter.steps, kMostSteps);
    EXPECT_EQ(heapAwake(world), 0u);
    // Parts thrown about by the heap are swept along their path only while they are in it.
    int sinking = 0, swept = 0;
    for (const auto& part : parts) {
        sinking += part->position().y < -0.5f;
        swept += bodies(world).GetMotionQuality(bodyOf(world, *part)) != JPH::EMotionQuality::Discrete;
    }
    EXPECT_EQ(sinking, 0);
    EXPECT_EQ(swept, 0);

    // A part made afterwards is an ordinary part: the world runs the steps owed again.
    addPart(workspace, {0, 20, 0}, {1, 1, 1});
    const int before = counter.steps;
    world.step(PhysicsWorld::kMaxBacklog);
    EXPECT_EQ(counter.steps - before, 5);
}

// Parts that lie side by side never lose a pair, however many neighbours they have: a block of
// cubes (26 neighbours each inside), and a big moving slab that carries a hundred small parts,
// which stay on it.
TEST_F(PhysicsWorldTest, PartsSideBySideKeepEveryPair) {
    struct Placed {
        Vec3 position;
        Vec3 size;
        float lowest;  // where the part must still be after a second
    };
    struct Case {
        const char* name;
        std::vector<Placed> parts;
    };
    std::vector<Case> cases(2);
    cases[0].name = "block of cubes";
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 5; ++y)
            for (int z = 0; z < 5; ++z)
                cases[0].parts.push_back({{float(x), 0.5f + float(y), float(z)}, {1, 1, 1}, 0.4f});
    cases[1].name = "slab with parts on it";
    cases[1].parts.push_back({{0, 0.5f, 0}, {30, 1, 30}, 0.4f});
    for (int i = 0; i < 100; ++i)
        cases[1].parts.push_back({{float(i % 10) * 2 - 9, 1.5f, float(i / 10) * 2 - 9}, {1, 1, 1}, 1.4f});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto caseGame = DataModel::create();
        addPart(caseGame->workspace(), {0, -0.5f, 0}, {200, 1, 200}, true);
        std::vector<std::shared_ptr<Part>> parts;
        for (const Placed& p : c.parts) parts.push_back(addPart(caseGame->workspace(), p.position, p.size));
        PhysicsWorld world(caseGame, true);
        std::size_t leftOut = 0, heaped = 0;
        for (int i = 0; i < 60; ++i) {
            world.step(1.0 / 60.0);
            leftOut += pairsLeftOut(world);
            heaped += heapAwake(world);
        }
        EXPECT_EQ(leftOut, 0u);
        EXPECT_EQ(heaped, 0u);
        for (std::size_t i = 0; i < parts.size(); ++i) EXPECT_GT(parts[i]->position().y, c.parts[i].lowest);
    }
}

TEST_F(PhysicsWorldTest, TwoWorldsShareTheEngineRegistration) {
    auto part = addPart(workspace, {0, 5, 0});
    auto clientGame = DataModel::create();
    auto clientPart = addPart(clientGame->workspace(), {0, 5, 0});
    auto server = std::make_unique<PhysicsWorld>(game, true);
    {
        PhysicsWorld client(clientGame, false);
        EXPECT_NE(JPH::Factory::sInstance, nullptr);
        EXPECT_NE(findBodyRecord(client, *clientPart), nullptr);
    }
    // The server world still works after the client world is gone.
    EXPECT_NE(JPH::Factory::sInstance, nullptr);
    auto late = addPart(workspace, {5, 5, 0});
    runSeconds(*server, 0.5);
    EXPECT_LT(late->position().y, 5.0f);
    server.reset();
    EXPECT_EQ(JPH::Factory::sInstance, nullptr);

    // A world made after the last one went sets the engine up again.
    PhysicsWorld again(game, true);
    runSeconds(again, 0.25);
    EXPECT_LT(part->position().y, 5.0f);
}

}  // namespace
}  // namespace orvane
