// The physics world under load: 2,000 unanchored parts of mixed shapes falling onto an anchored
// baseplate among 5,000 anchored parts. Measures building the world, one PhysicsWorld::step of
// 1/60 s (with the write-back of moved parts) while the parts fall and once all of them sleep,
// and the same bodies stepped by the physics engine directly, without our layer, for comparison.
//
// Two more rows play a game's server ticks, each tick's step given the time the last tick took:
// a heap of 4,000 unanchored 1x1x1 parts made at one spot, 1,000 a tick, as a script can; and a
// column of 100,000 of them stacked one on another, 5,000 made a tick. They give the ticks' times
// (the gap between two Heartbeats, less the scripts' share), the steps slower than 50 ms, and
// for the column the time until all its parts are made.
//
//   physics_bench [runs] [--heaps-only] [--trace TICKS]
//   (--trace prints, every TICKS ticks of the heap rows, what the engine did: bodies awake,
//   bodies with pairs left out, contacts, and where the parts are)
//   (the first rows are best run pinned to one core, e.g. with taskset -c 2; the heap rows use
//   every core, as the server does)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include <Jolt/Jolt.h>

#include <Jolt/Core/Factory.h>
#include <Jolt/Core/JobSystemSingleThreaded.h>
#include <Jolt/Core/TempAllocator.h>
#include <Jolt/Physics/Body/BodyCreationSettings.h>
#include <Jolt/Physics/Body/BodyLockInterface.h>
#include <Jolt/Physics/Collision/ContactListener.h>
#include <Jolt/Physics/PhysicsStepListener.h>
#include <Jolt/Physics/Collision/Shape/BoxShape.h>
#include <Jolt/Physics/Collision/Shape/ConvexHullShape.h>
#include <Jolt/Physics/Collision/Shape/CylinderShape.h>
#include <Jolt/Physics/Collision/Shape/SphereShape.h>
#include <Jolt/Physics/PhysicsSystem.h>
#include <Jolt/RegisterTypes.h>

#include "bench/bench_stats.h"
#include "engine/core/datamodel.h"
#include "engine/core/part.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/physics_math.h"
#include "engine/physics/physics_world.h"

using namespace orvane;
using bench::Clock;
using bench::median;
using bench::percentile;

namespace {

constexpr int kFalling = 2000;
constexpr int kAnchored = 5000;  // the baseplate included
constexpr int kFallSteps = 60;      // the first second after release
constexpr int kFreeFallSteps = 17;  // dropped from 10 to 14 studs, nothing touches down before
constexpr int kSleepSteps = 300;
constexpr int kMaxSteps = 60 * 300;

struct ScenePart {
    Vec3 position;
    Vec3 orientation;
    Vec3 size;
    PartShape shape;
    bool anchored;
};

// The same scene every run: a baseplate with a 40 x 50 grid of pens walled by anchored parts,
// a ring of anchored pillars around them, and one part of the four shapes dropped into each pen
// (walled in, balls and cylinders stop rolling and every body can fall asleep).
std::vector<ScenePart> sceneParts() {
    constexpr int kCols = 40, kRows = 50;
    constexpr float kCell = 8;
    const float x0 = -kCols * kCell / 2, z0 = -kRows * kCell / 2;
    std::vector<ScenePart> parts;
    parts.push_back({{0, -0.5f, 0}, {}, {500, 1, 500}, PartShape::Block, true});
    for (int row = 0; row < kRows; ++row)  // walls along Z between columns
        for (int col = 0; col <= kCols; ++col)
            parts.push_back({{x0 + col * kCell, 1.5f, z0 + (row + 0.5f) * kCell}, {}, {0.5f, 3, kCell},
                             PartShape::Block, true});
    for (int row = 0; row <= kRows; ++row)  // walls along X between rows
        for (int col = 0; col < kCols; ++col)
            parts.push_back({{x0 + (col + 0.5f) * kCell, 1.5f, z0 + row * kCell}, {}, {kCell, 3, 0.5f},
                             PartShape::Block, true});
    for (int i = 0; parts.size() < kAnchored; ++i) {
        const float angle = static_cast<float>(i) * 0.00691f;  // once round the ring
        parts.push_back({{230 * std::cos(angle), 2, 230 * std::sin(angle)}, {0, float(i % 90), 0}, {1, 4, 1},
                         PartShape::Block, true});
    }
    const PartShape shapes[] = {PartShape::Block, PartShape::Ball, PartShape::Cylinder, PartShape::Wedge};
    for (int i = 0; i < kFalling; ++i) {
        const int col = i % kCols, row = i / kCols;
        parts.push_back({{x0 + (col + 0.5f) * kCell, 10.0f + static_cast<float>(i % 5), z0 + (row + 0.5f) * kCell},
                         {float(i % 30), float(i % 360), 0}, {2, 2, 2}, shapes[i % 4], false});
    }
    return parts;
}

std::shared_ptr<DataModel> buildGame(const std::vector<ScenePart>& parts) {
    auto game = DataModel::create();
    for (const ScenePart& s : parts) {
        auto part = std::make_shared<Part>();
        part->setSize(s.size);
        part->setPosition(s.position);
        part->setOrientation(s.orientation);
        part->setShape(s.shape);
        part->setAnchored(s.anchored);
        part->setParent(game->workspace());
    }
    return game;
}

struct Figures {
    // Per run: building the world. Per step: the first step, the steps in free fall, the steps
    // from the first touch-down until the end of the first second, and steps with all asleep.
    std::vector<double> build, first, freeFall, landing, asleep;
    int stepsToSleep = 0;
};

void report(const char* name, const Figures& f) {
    std::vector<double> falling = f.freeFall;
    falling.insert(falling.end(), f.landing.begin(), f.landing.end());
    std::printf("%s\n", name);
    std::printf("  build the world           median %7.3f ms\n", median(f.build));
    std::printf("  first step                median %7.3f ms\n", median(f.first));
    std::printf("  step while falling        median %7.3f ms   (first second: p90 %.3f, max %.3f)\n", median(falling),
                percentile(falling, 0.9), percentile(falling, 1.0));
    std::printf("    in free fall            median %7.3f ms\n", median(f.freeFall));
    std::printf("    landing and settling    median %7.3f ms\n", median(f.landing));
    std::printf("  step with all asleep      median %7.3f ms   (all asleep after %d steps)\n", median(f.asleep),
                f.stepsToSleep);
}

// Steps until every body sleeps, timing the first second after release and then kSleepSteps
// with every body asleep.
template <typename Step, typename ActiveCount>
void measureSteps(Figures& f, Step step, ActiveCount active) {
    for (int i = 0; i < kFallSteps; ++i) {
        const auto start = Clock::now();
        step();
        const double ms = bench::millisecondsSince(start);
        if (i == 0) {
            f.first.push_back(ms);
        } else {
            (i < kFreeFallSteps ? f.freeFall : f.landing).push_back(ms);
        }
    }
    int steps = kFallSteps;
    while (active() > 0 && steps < kMaxSteps) {
        step();
        ++steps;
    }
    if (active() > 0) {
        std::fprintf(stderr, "%d bodies still awake after %d steps\n", static_cast<int>(active()), steps);
        std::exit(1);
    }
    f.stepsToSleep = std::max(f.stepsToSleep, steps);
    for (int i = 0; i < kSleepSteps; ++i) {
        const auto start = Clock::now();
        step();
        f.asleep.push_back(bench::millisecondsSince(start));
    }
}

void runOurs(const std::vector<ScenePart>& parts, Figures& f) {
    auto game = buildGame(parts);
    const auto start = Clock::now();
    PhysicsWorld world(game, true);
    f.build.push_back(bench::millisecondsSince(start));
    if (bodyCount(world) != parts.size()) {
        std::fprintf(stderr, "only %zu bodies for %zu parts\n", bodyCount(world), parts.size());
        std::exit(1);
    }
    JPH::PhysicsSystem& system = physicsSystem(world);
    measureSteps(f, [&] { world.step(1.0 / 60.0); },
                 [&] { return system.GetNumActiveBodies(JPH::EBodyType::RigidBody); });
}

// The engine alone: the same layers, limits, shapes and bodies, one Update per step, and the
// pose of every active dynamic body read back.
namespace raw {

class Layers final : public JPH::BroadPhaseLayerInterface {
public:
    JPH::uint GetNumBroadPhaseLayers() const override { return 2; }
    JPH::BroadPhaseLayer GetBroadPhaseLayer(JPH::ObjectLayer l) const override { return JPH::BroadPhaseLayer(l != 0); }
};
class VsBroadPhase final : public JPH::ObjectVsBroadPhaseLayerFilter {
public:
    bool ShouldCollide(JPH::ObjectLayer l, JPH::BroadPhaseLayer b) const override {
        return l != 0 || b == JPH::BroadPhaseLayer(1);
    }
};
class Pairs final : public JPH::ObjectLayerPairFilter {
public:
    bool ShouldCollide(JPH::ObjectLayer a, JPH::ObjectLayer b) const override { return a != 0 || b == 1; }
};

JPH::RefConst<JPH::Shape> shapeFor(const PartShapeDesc& s) {
    switch (s.kind) {
    case PartShapeDesc::Kind::Sphere:
        return JPH::SphereShapeSettings(s.radius).Create().Get();
    case PartShapeDesc::Kind::Cylinder:
        return JPH::CylinderShapeSettings(s.halfHeight, s.radius, s.convexRadius).Create().Get();
    case PartShapeDesc::Kind::Wedge: {
        JPH::Array<JPH::Vec3> points;
        for (Vec3 p : s.wedgePoints) points.push_back(JPH::Vec3(p.x, p.y, p.z));
        return JPH::ConvexHullShapeSettings(points, s.convexRadius).Create().Get();
    }
    case PartShapeDesc::Kind::Box:
        break;
    }
    return JPH::BoxShapeSettings(JPH::Vec3(s.halfExtents.x, s.halfExtents.y, s.halfExtents.z), s.convexRadius)
        .Create()
        .Get();
}

void run(const std::vector<ScenePart>& parts, Figures& f) {
    JPH::TempAllocatorImplWithMallocFallback temp(8 * 1024 * 1024);
    JPH::JobSystemSingleThreaded jobs(2048);
    Layers layers;
    VsBroadPhase vsBroadPhase;
    Pairs pairs;
    JPH::PhysicsSystem system;
    system.Init(16384, 0, 65536, 16384, layers, vsBroadPhase, pairs);
    system.SetGravity(JPH::Vec3(0, -196.2f, 0));
    JPH::BodyInterface& bi = system.GetBodyInterface();

    std::vector<JPH::BodyID> dynamicBodies, allBodies;
    const auto start = Clock::now();
    for (const ScenePart& s : parts) {
        const Quaternion q = quaternionFromEulerDegrees(s.orientation);
        const JPH::BodyCreationSettings settings(
            shapeFor(partShapeDesc(static_cast<std::int32_t>(s.shape), s.size)),
            JPH::RVec3(s.position.x, s.position.y, s.position.z), JPH::Quat(q.x, q.y, q.z, q.w),
            s.anchored ? JPH::EMotionType::Static : JPH::EMotionType::Dynamic, s.anchored ? 0 : 1);
        const JPH::BodyID id =
            bi.CreateAndAddBody(settings, s.anchored ? JPH::EActivation::DontActivate : JPH::EActivation::Activate);
        allBodies.push_back(id);
        if (!s.anchored) dynamicBodies.push_back(id);
    }
    system.OptimizeBroadPhase();  // as the world does after adding many bodies
    f.build.push_back(bench::millisecondsSince(start));

    volatile float sink = 0;
    measureSteps(
        f,
        [&] {
            system.Update(1.0f / 60.0f, 1, &temp, &jobs);
            for (JPH::BodyID id : dynamicBodies) {
                if (!bi.IsActive(id)) continue;
                JPH::RVec3 p;
                JPH::Quat r;
                bi.GetPositionAndRotation(id, p, r);
                sink = sink + p.GetY() + r.GetW();
            }
        },
        [&] { return system.GetNumActiveBodies(JPH::EBodyType::RigidBody); });

    for (JPH::BodyID id : allBodies) {
        bi.RemoveBody(id);
        bi.DestroyBody(id);
    }
}

}  // namespace raw

// What the engine did in the steps of a traced tick: contacts between two moving bodies (and how
// many of them deeper than 0.1 stud), contacts of moving bodies with static ones. Reported from the
// engine's collision jobs, hence atomic; hands every contact on to the world's own listener.
struct ContactCounts final : JPH::ContactListener, JPH::PhysicsStepListener {
    explicit ContactCounts(JPH::PhysicsSystem& s) : system(s), next(s.GetContactListener()) {
        system.SetContactListener(this);
        system.AddStepListener(this);
    }
    ~ContactCounts() override {
        system.SetContactListener(next);
        system.RemoveStepListener(this);
    }
    void OnStep(const JPH::PhysicsStepListenerContext&) override { ++steps; }
    int steps = 0;
    void OnContactAdded(const JPH::Body& a, const JPH::Body& b, const JPH::ContactManifold& manifold,
                        JPH::ContactSettings& settings) override {
        count(a, b, manifold);
        if (next) next->OnContactAdded(a, b, manifold, settings);
    }
    void OnContactPersisted(const JPH::Body& a, const JPH::Body& b, const JPH::ContactManifold& manifold,
                            JPH::ContactSettings& settings) override {
        count(a, b, manifold);
        if (next) next->OnContactPersisted(a, b, manifold, settings);
    }
    void count(const JPH::Body& a, const JPH::Body& b, const JPH::ContactManifold& manifold) {
        if (a.IsDynamic() && b.IsDynamic()) {
            moving.fetch_add(1, std::memory_order_relaxed);
            if (manifold.mPenetrationDepth >= 0.1f) deep.fetch_add(1, std::memory_order_relaxed);
        } else {
            fixed.fetch_add(1, std::memory_order_relaxed);
        }
    }
    void reset() { moving = deep = fixed = 0; }
    JPH::PhysicsSystem& system;
    JPH::ContactListener* next;
    std::atomic<int> moving{0}, deep{0}, fixed{0};
};

// With tracing on, every `every` ticks: the tick's time, the bodies awake and how many of them move
// faster than the engine's sleep threshold, the moving bodies with pairs left out and those of a
// heap still awake, the contacts of the tick's steps, and where the parts are (lowest and highest
// centre, and how far out from the spot the farthest one lies).
constexpr float kRestless = 0.03f;

struct Trace {
    int every = 0;
    void header() const {
        if (every > 0) std::printf("  %5s %5s %8s %6s %8s %7s %6s %8s %7s %7s %7s %7s %7s\n", "tick", "steps", "ms",
                                   "awake", "restless", "leftout", "heaped", "moving", "deep", "static", "low", "high",
                                   "reach");
        if (every > 0)
            std::printf("  (steps: run so far; restless: awake bodies whose speed, or spin times half a diagonal, is"
                        " over %.2f studs/s; leftout: bodies with pairs left out; heaped: bodies of a heap awake;"
                        " moving, deep, static: contacts in the tick's steps)\n",
                        kRestless);
    }
};

// A server's ticks over a world that a script fills: `perTick` parts a tick until `count` are
// made, at `place(i)`, then `afterTicks` more. Each tick steps the world by the time the last tick
// took, as the server does.
struct HeapFigures {
    double makeSeconds = 0;
    std::vector<double> ticksAfterFirstSecond;  // ms
    int ticks = 0, slowSteps = 0;
    double worstTick = 0;
    int asleepAt = -1;  // the first tick after which every body slept, once all were made
};

template <typename Place>
HeapFigures playTicks(int count, int perTick, int afterTicks, Place place, const Trace& trace) {
    auto game = DataModel::create();
    auto baseplate = std::make_shared<Part>();
    baseplate->setSize({512, 1, 512});
    baseplate->setPosition({0, -0.5f, 0});
    baseplate->setAnchored(true);
    baseplate->setParent(game->workspace());
    PhysicsWorld world(game, true);
    std::unique_ptr<ContactCounts> contacts;
    if (trace.every > 0) contacts = std::make_unique<ContactCounts>(physicsSystem(world));
    std::vector<std::shared_ptr<Part>> parts;
    trace.header();
    HeapFigures f;
    int made = 0, after = 0;
    double dt = 1.0 / 60.0, clock = 0;
    const auto start = Clock::now();
    while (after < afterTicks) {
        const auto tickStart = Clock::now();
        for (int k = 0; k < perTick && made < count; ++k, ++made) {
            auto part = std::make_shared<Part>();
            part->setSize({1, 1, 1});
            part->setPosition(place(made));
            part->setParent(game->workspace());
            if (trace.every > 0) parts.push_back(part);
        }
        const bool allMade = made == count;
        if (contacts) contacts->reset();
        world.step(dt);
        const double ms = bench::millisecondsSince(tickStart);
        if (trace.every > 0 && f.ticks % trace.every == 0) {
            float low = 1e9f, high = -1e9f, reach = 0;
            for (const auto& part : parts) {
                const Vec3 p = part->position();
                low = std::min(low, p.y);
                high = std::max(high, p.y);
                reach = std::max(reach, std::sqrt(p.x * p.x + p.z * p.z));
            }
            JPH::PhysicsSystem& system = physicsSystem(world);
            JPH::BodyIDVector active;
            system.GetActiveBodies(JPH::EBodyType::RigidBody, active);
            int restless = 0;
            for (const JPH::BodyID id : active) {
                const JPH::Body* body = system.GetBodyLockInterfaceNoLock().TryGetBody(id);
                if (body == nullptr) continue;
                const float reachOfSpin = 0.5f * body->GetShape()->GetLocalBounds().GetSize().Length();
                restless += body->GetLinearVelocity().Length() > kRestless ||
                            body->GetAngularVelocity().Length() * reachOfSpin > kRestless;
            }
            std::printf("  %5d %5d %8.1f %6zu %8d %7zu %6zu %8d %7d %7d %7.2f %7.2f %7.2f\n", f.ticks, contacts->steps, ms,
                        active.size(), restless, pairsLeftOut(world), heapAwake(world), contacts->moving.load(),
                        contacts->deep.load(), contacts->fixed.load(), low, high, reach);
        }
        ++f.ticks;
        if (ms > 50) ++f.slowSteps;  // one step a tick while heaped: a slow tick is a slow step
        clock += ms / 1000;
        if (allMade) {
            if (f.makeSeconds == 0) f.makeSeconds = bench::secondsSince(start);
            ++after;
            if (f.asleepAt < 0 && physicsSystem(world).GetNumActiveBodies(JPH::EBodyType::RigidBody) == 0)
                f.asleepAt = f.ticks;
        }
        if (clock > 1.0) {
            f.ticksAfterFirstSecond.push_back(ms);
            f.worstTick = std::max(f.worstTick, ms);
        }
        dt = std::max(1.0 / 60.0, ms / 1000);
    }
    return f;
}

void reportHeap(const char* name, const HeapFigures& f) {
    std::printf("%s\n", name);
    std::printf("  all parts made after      %7.2f s\n", f.makeSeconds);
    std::printf("  tick after the first s    median %7.1f ms   (p90 %.1f, max %.1f)\n", median(f.ticksAfterFirstSecond),
                percentile(f.ticksAfterFirstSecond, 0.9), f.worstTick);
    std::printf("  ticks over 50 ms          %d of %d\n", f.slowSteps, f.ticks);
    if (f.asleepAt >= 0) {
        std::printf("  all asleep after tick     %d\n", f.asleepAt);
    } else {
        std::printf("  all asleep after tick     never\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool heapsOnly = false;
    int runs = 5;
    Trace trace;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--heaps-only") {
            heapsOnly = true;
        } else if (std::string_view(argv[i]) == "--trace" && i + 1 < argc) {
            trace.every = std::max(1, std::atoi(argv[++i]));
        } else {
            runs = std::max(1, std::atoi(argv[i]));
        }
    }
    const auto heaps = [&] {
        reportHeap("heap: 4,000 parts made at one spot, 1,000 a tick, then 600 ticks",
                   playTicks(4000, 1000, 600, [](int i) { return Vec3{0, 5 + static_cast<float>(i % 10) * 0.1f, 0}; },
                             trace));
        reportHeap("column: 100,000 parts stacked one on another, 5,000 a tick, then 120 ticks",
                   playTicks(100000, 5000, 120, [](int i) { return Vec3{0, 0.5f + static_cast<float>(i), 0}; },
                             trace));
    };
    if (heapsOnly) {
        heaps();
        return 0;
    }
    const std::vector<ScenePart> parts = sceneParts();
    std::printf("%d falling parts, %d anchored, %d runs\n", kFalling, kAnchored, runs);

    Figures ours, engine;
    for (int r = 0; r < runs; ++r) runOurs(parts, ours);

    // The raw runs need the engine's process-wide state, which a live world keeps up.
    {
        PhysicsWorld keepRegistered(DataModel::create(), false);
        for (int r = 0; r < runs; ++r) raw::run(parts, engine);
    }

    report("PhysicsWorld", ours);
    report("engine only", engine);
    heaps();
    return 0;
}
