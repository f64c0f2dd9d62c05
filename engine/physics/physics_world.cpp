#include "engine/physics/physics_world.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <Jolt/Jolt.h>

#include <Jolt/Core/Factory.h>
#include <Jolt/Core/JobSystemSingleThreaded.h>
#include <Jolt/Core/JobSystemThreadPool.h>
#include <Jolt/Core/TempAllocator.h>
#include <Jolt/Physics/Body/BodyCreationSettings.h>
#include <Jolt/Physics/Body/BodyLockInterface.h>
#include <Jolt/Physics/Collision/ContactListener.h>
#include <Jolt/Physics/Collision/GroupFilter.h>
#include <Jolt/Physics/Collision/Shape/BoxShape.h>
#include <Jolt/Physics/Collision/Shape/ConvexHullShape.h>
#include <Jolt/Physics/Collision/Shape/CylinderShape.h>
#include <Jolt/Physics/Collision/Shape/SphereShape.h>
#include <Jolt/Physics/PhysicsSystem.h>
#include <Jolt/RegisterTypes.h>

#include "engine/core/datamodel.h"
#include "engine/core/log.h"
#include "engine/core/part.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/physics_math.h"

namespace orvane {

namespace {

constexpr JPH::BroadPhaseLayer kNonMovingBroadPhase{0};
constexpr JPH::BroadPhaseLayer kMovingBroadPhase{1};

class BroadPhaseLayers final : public JPH::BroadPhaseLayerInterface {
public:
    JPH::uint GetNumBroadPhaseLayers() const override { return 2; }
    JPH::BroadPhaseLayer GetBroadPhaseLayer(JPH::ObjectLayer layer) const override {
        return layer != kNonMovingLayer ? kMovingBroadPhase : kNonMovingBroadPhase;
    }
};

class ObjectVsBroadPhase final : public JPH::ObjectVsBroadPhaseLayerFilter {
public:
    bool ShouldCollide(JPH::ObjectLayer layer, JPH::BroadPhaseLayer broadPhase) const override {
        return layer != kNonMovingLayer || broadPhase == kMovingBroadPhase;
    }
};

// Only a pair of static bodies is never tested.
class ObjectPairs final : public JPH::ObjectLayerPairFilter {
public:
    bool ShouldCollide(JPH::ObjectLayer a, JPH::ObjectLayer b) const override {
        return a != kNonMovingLayer || b == kMovingLayer;
    }
};

constexpr auto kMaxBodies = static_cast<JPH::uint>(PhysicsWorld::kMaxBodies);
constexpr JPH::uint kBodyMutexes = 0;  // Jolt picks the number
// A crowd of parts at rest on a baseplate touches it with every part when it wakes at once (a game
// that has just loaded): a pair and a contact for each body, and room for the pairs among them.
// Contacts beyond the limit are dropped, and parts then fall through what holds them.
constexpr JPH::uint kMaxBodyPairs = 2 * kMaxBodies;
constexpr JPH::uint kMaxContactConstraints = kMaxBodies;
constexpr JPH::uint kMaxJobs = 2048;
// Bodies added one at a time hang off the broad phase's trees unbalanced until an update
// rebuilds them, which a world without simulation never runs. A sync that adds at least this
// many (a loaded game, a client's first snapshot) rebalances them at once.
constexpr int kBodiesBeforeRebalance = 64;

// A step that ends with this many bodies awake, or with a heap of parts awake (pairs left out, or
// parts that had pairs left out still settling), costs more than its 1/60 s on the machines we run
// on: such a world runs one step per tick and forgets the backlog, so that it moves in slow motion
// instead of making every tick pay for several steps.
constexpr JPH::uint kBusyActiveBodies = 10000;
// Bodies awake from which a step is spread over the machine's cores.
constexpr JPH::uint kThreadedActiveBodies = 256;
// A step slower than this is reported, once per world.
constexpr double kSlowStepSeconds = 0.05;

// The settings of a world while a heap of parts settles. The engine's sleep threshold is made for
// bodies of about a metre under 9.81 m/s^2 of gravity; under a Workspace's pull of 196.2 studs/s^2
// a part sits still only to within a twentieth of that, and in a pile of thousands of parts some
// part always stirs by more. While a heap is awake the threshold grows with gravity, so that
// a pile at rest falls asleep; every other setting stays the engine's own.
JPH::PhysicsSettings heapSettings(float gravity) {
    JPH::PhysicsSettings settings;
    constexpr float kEngineGravity = 9.81f;
    settings.mPointVelocitySleepThreshold *= std::max(1.0f, std::abs(gravity) / kEngineGravity);
    return settings;
}

// The settings of the next step, with `awake` bodies awake before it. A busy world solves its
// contacts in the order it found them instead of sorting them first. The sort makes a step's
// results the same from run to run whatever the threads' timing, but it sorts by a hash, which
// scatters the solver's reads over the memory of every body of a group of touching parts; a tower
// of 100,000 parts, one such group that never rests, took about a quarter longer a step with it.
// A busy world already runs in slow motion, so whether it repeats itself exactly is of no use;
// every other world keeps the engine's settings.
JPH::PhysicsSettings stepSettings(float gravity, bool heapAwake, JPH::uint awake) {
    JPH::PhysicsSettings settings = heapAwake ? heapSettings(gravity) : JPH::PhysicsSettings{};
    settings.mDeterministicSimulation = awake < kBusyActiveBodies;
    return settings;
}

// Jolt's process-wide state belongs to the live worlds together. Worlds are made and destroyed
// on the game's thread only.
int liveWorlds = 0;

JPH::Vec3 toJolt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 fromJolt(JPH::Vec3 v) { return {v.GetX(), v.GetY(), v.GetZ()}; }

JPH::Quat rotationOf(Vec3 degrees) {
    const Quaternion q = quaternionFromEulerDegrees(degrees);
    return {q.x, q.y, q.z, q.w};
}

Vec3 degreesOf(JPH::Quat q) { return eulerDegreesFromQuaternion({q.GetX(), q.GetY(), q.GetZ(), q.GetW()}); }

JPH::ShapeSettings::ShapeResult makeShape(const PartShapeDesc& desc) {
    switch (desc.kind) {
    case PartShapeDesc::Kind::Sphere:
        return JPH::SphereShapeSettings(desc.radius).Create();
    case PartShapeDesc::Kind::Cylinder:
        return JPH::CylinderShapeSettings(desc.halfHeight, desc.radius, desc.convexRadius).Create();
    case PartShapeDesc::Kind::Wedge: {
        JPH::Array<JPH::Vec3> points;
        points.reserve(desc.wedgePoints.size());
        for (Vec3 p : desc.wedgePoints) points.push_back(toJolt(p));
        return JPH::ConvexHullShapeSettings(points, desc.convexRadius).Create();
    }
    case PartShapeDesc::Kind::Box:
        break;
    }
    return JPH::BoxShapeSettings(toJolt(desc.halfExtents), desc.convexRadius).Create();
}

// A part whose numbers are not all finite would poison the engine's broad phase and solver; it
// gets no body until it is whole again.
bool isUsable(const Part& part) {
    return isFinite(part.size()) && isFinite(part.position()) && isFinite(part.orientation());
}

// Depth-first pre-order over the live tree, without copying it: sync changes no instance. The
// walk keeps its own stack, so that no nesting depth can exhaust the call stack.
template <typename Visit>
void forEachDescendant(const Instance& root, const Visit& visit) {
    std::vector<std::pair<const ChildList*, std::size_t>> stack{{&root.children(), 0}};
    while (!stack.empty()) {
        auto& [children, next] = stack.back();
        if (next == children->size()) {
            stack.pop_back();
            continue;
        }
        const InstancePtr& child = (*children)[next++];
        visit(child);
        if (!child->children().empty()) stack.emplace_back(&child->children(), 0);
    }
}

bool sameObject(const std::weak_ptr<Part>& held, const std::shared_ptr<Instance>& current) {
    return !held.owner_before(current) && !current.owner_before(held);
}

// The properties a part's body follows.
bool shapesTheBody(std::string_view property) {
    return property == "Position" || property == "Orientation" || property == "Size" || property == "Shape" ||
           property == "Anchored" || property == "CanCollide";
}

// Scratch memory for updates and character moves, used last in, first out. An update asks for the
// contact buffer of the most contacts the world allows at once, far more than a fixed block holds;
// fresh heap memory for it on every update cost a crowd of awake parts more in page faults than
// the update itself. Scratch comes instead from one address range reserved for the world's life,
// whose pages become resident as updates touch them. Every so many updates the pages beyond the
// first 8 MiB are given back, so that a crowd that fell asleep leaves no memory behind; updates
// that still need them fault them in again. A request the range cannot hold comes from the heap.
class ScratchAllocator final : public JPH::TempAllocator {
public:
    ScratchAllocator() = default;
    ~ScratchAllocator() override {
        if (base_ != nullptr) munmap(base_, kReservedBytes);
    }

    void* Allocate(JPH::uint size) override {
        if (size == 0) return nullptr;
        const std::size_t bytes = JPH::AlignUp(size, JPH_RVECTOR_ALIGNMENT);
        if (reserve() && top_ + bytes <= kReservedBytes) {
            void* address = base_ + top_;
            top_ += bytes;
            peak_ = std::max(peak_, top_);
            return address;
        }
        return JPH::AlignedAllocate(size, JPH_RVECTOR_ALIGNMENT);
    }

    void Free(void* address, JPH::uint size) override {
        if (address == nullptr) return;
        const auto* bytes = static_cast<const std::uint8_t*>(address);
        if (base_ == nullptr || bytes < base_ || bytes >= base_ + kReservedBytes) {
            JPH::AlignedFree(address);
            return;
        }
        top_ -= JPH::AlignUp(size, JPH_RVECTOR_ALIGNMENT);
        JPH_ASSERT(base_ + top_ == bytes);
    }

    // Called between updates: every kTrimUpdates calls, gives back the pages beyond kKeptBytes
    // that the updates since the last time may have touched.
    void trim() {
        if (base_ == nullptr || top_ != 0 || ++updates_ < kTrimUpdates) return;
        updates_ = 0;
        const std::size_t touched = JPH::AlignUp(peak_, kPageBytes);
        if (touched > kKeptBytes) madvise(base_ + kKeptBytes, touched - kKeptBytes, MADV_DONTNEED);
        peak_ = 0;
    }

private:
    static constexpr std::size_t kReservedBytes = std::size_t{512} << 20;
    static constexpr std::size_t kKeptBytes = std::size_t{8} << 20;
    static constexpr std::size_t kPageBytes = 4096;
    static constexpr int kTrimUpdates = 120;

    bool reserve() {
        if (base_ != nullptr) return true;
        if (failed_) return false;
        void* range = mmap(nullptr, kReservedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                           -1, 0);
        if (range == MAP_FAILED) {
            failed_ = true;
            return false;
        }
        base_ = static_cast<std::uint8_t*>(range);
        return true;
    }

    std::uint8_t* base_ = nullptr;
    bool failed_ = false;
    std::size_t top_ = 0;
    // The most in use since the last trim.
    std::size_t peak_ = 0;
    int updates_ = 0;
};

// Parts heaped into one another (a script that makes a thousand parts at one spot) overlap in
// pairs that grow with the square of their number, and every pair costs the engine a cache lookup,
// a collision test and a contact to solve: a few thousand such parts held a step for seconds.
// Parts that lie side by side, however many, touch only a few neighbours of their own size. So in
// each step a moving body takes part in pairs with other moving bodies up to a budget of
// kNeighbours neighbours of its own size; a smaller neighbour costs it the share of its surface
// that the neighbour's surface makes (a big part holds any number of small parts resting on it).
// A pair that would take either body over its budget is left out of that step. A heap still pushes
// itself apart through the pairs it keeps, and once its parts lie side by side no pair is left out.
// Pairs with static bodies never count, so a part never falls through what holds it.
//
// The engine asks for each candidate pair from its collision jobs at once, before it checks that
// the two bounding boxes overlap; the budgets are reset before each step.
class CrowdLimit final : public JPH::GroupFilter {
public:
    // More than any body of equal size touches without overlapping (26 in a packing of cubes).
    static constexpr float kNeighbours = 32;

    bool CanCollide(const JPH::CollisionGroup& group1, const JPH::CollisionGroup& group2) const override {
        if (group1.GetGroupFilter() != this || group2.GetGroupFilter() != this) return true;
        const JPH::uint index1 = group1.GetSubGroupID(), index2 = group2.GetSubGroupID();
        if (index1 >= bodies_.size() || index2 >= bodies_.size()) return true;
        std::atomic<std::uint32_t>& spent1 = spent_[index1];
        std::atomic<std::uint32_t>& spent2 = spent_[index2];
        // A body whose budget is spent is the usual case inside a heap: refused before anything else.
        if (spent1.load(std::memory_order_relaxed) + kUnit / 64 > kBudget) return leaveOut(index1);
        const JPH::Body* body1 = bodies_[index1];
        const JPH::Body* body2 = bodies_[index2];
        if (body1 == nullptr || body2 == nullptr) return true;
        const JPH::AABox& box1 = body1->GetWorldSpaceBounds();
        const JPH::AABox& box2 = body2->GetWorldSpaceBounds();
        if (!box1.Overlaps(box2)) return true;  // the engine drops it next

        const float area1 = std::max(box1.GetSurfaceArea(), 1e-6f), area2 = std::max(box2.GetSurfaceArea(), 1e-6f);
        const auto cost1 = static_cast<std::uint32_t>(kUnit * std::min(1.0f, area2 / area1)) + 1;
        const auto cost2 = static_cast<std::uint32_t>(kUnit * std::min(1.0f, area1 / area2)) + 1;
        // Only a pair that may fit writes to the budgets: inside a heap nearly every pair is
        // refused, and refusals that wrote would pass the cache lines from core to core.
        if (spent2.load(std::memory_order_relaxed) + cost2 > kBudget) return leaveOut(index1, index2);
        // Other jobs spend from the same budgets at once: take first, give back what does not fit.
        if (spent1.fetch_add(cost1, std::memory_order_relaxed) + cost1 > kBudget) {
            spent1.fetch_sub(cost1, std::memory_order_relaxed);
            return leaveOut(index1, index2);
        }
        if (spent2.fetch_add(cost2, std::memory_order_relaxed) + cost2 > kBudget) {
            spent2.fetch_sub(cost2, std::memory_order_relaxed);
            spent1.fetch_sub(cost1, std::memory_order_relaxed);
            return leaveOut(index1, index2);
        }
        return true;
    }

    // On the game's thread, between steps.
    void track(JPH::BodyID id, const JPH::Body* body) {
        const JPH::uint index = id.GetIndex();
        if (index >= bodies_.size()) {
            const std::size_t size = std::max<std::size_t>(index + 1, 2 * bodies_.size());
            // Heap membership lasts across steps; the rest is the current step's.
            auto inHeap = std::make_unique<std::atomic<bool>[]>(size);
            for (std::size_t i = 0; i < bodies_.size(); ++i)
                inHeap[i].store(inHeap_[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
            bodies_.resize(size, nullptr);
            swept_.resize(size, false);
            spent_ = std::make_unique<std::atomic<std::uint32_t>[]>(size);
            leftOut_ = std::make_unique<std::atomic<bool>[]>(size);
            touching_ = std::make_unique<std::atomic<bool>[]>(size);
            inHeap_ = std::move(inHeap);
        }
        bodies_[index] = body;
    }
    void forget(JPH::BodyID id) {
        const JPH::uint index = id.GetIndex();
        if (index >= bodies_.size()) return;
        bodies_[index] = nullptr;
        inHeap_[index].store(false, std::memory_order_relaxed);
        if (swept_[index]) {
            swept_[index] = false;
            --sweptCount_;
        }
    }
    void beginStep() {
        for (std::size_t i = 0; i < bodies_.size(); ++i) {
            spent_[i].store(0, std::memory_order_relaxed);
            leftOut_[i].store(false, std::memory_order_relaxed);
        }
    }

    // A body that had pairs left out belongs to a heap for as long as it lies on or in anything,
    // asleep or awake; a part that flies free of it, once no pair is left out any more, is an
    // ordinary part again. Read and marked from the engine's collision jobs.
    bool inHeap(JPH::uint index) const {
        return index < bodies_.size() && inHeap_[index].load(std::memory_order_relaxed);
    }
    void markTouching(JPH::uint index) const {
        if (inHeap(index)) touching_[index].store(true, std::memory_order_relaxed);
    }

    // On the game's thread, after a step (`spreading`: it left pairs out): lets go of the bodies of
    // heaps that fly free, and counts those awake. A part thrown out of a heap can fall further
    // than its own size in a step; while a body of a heap is awake it is swept along its path
    // instead of moved in one jump, so that it cannot pass through the floor.
    std::size_t settle(JPH::BodyInterface& bodies, bool spreading) {
        if (!anyInHeap_.load(std::memory_order_relaxed) && sweptCount_ == 0) return 0;
        std::size_t awake = 0, members = 0;
        for (std::size_t i = 0; i < bodies_.size(); ++i) {
            const JPH::Body* body = bodies_[i];
            if (body == nullptr) continue;
            const bool touching = touching_[i].exchange(false, std::memory_order_relaxed);
            const bool active = body->IsActive();
            if (swept_[i] && !active) {
                swept_[i] = false;
                --sweptCount_;
                bodies.SetMotionQuality(body->GetID(), JPH::EMotionQuality::Discrete);
            }
            if (!inHeap_[i].load(std::memory_order_relaxed)) continue;
            if (active && !touching && !spreading) {
                inHeap_[i].store(false, std::memory_order_relaxed);
                continue;
            }
            ++members;
            if (!active) continue;
            ++awake;
            if (!swept_[i]) {
                swept_[i] = true;
                ++sweptCount_;
                bodies.SetMotionQuality(body->GetID(), JPH::EMotionQuality::LinearCast);
            }
        }
        anyInHeap_.store(members > 0, std::memory_order_relaxed);
        return awake;
    }

    // The moving bodies that had pairs with other moving bodies left out in the last step.
    std::size_t leftOut() const {
        std::size_t count = 0;
        for (std::size_t i = 0; i < bodies_.size(); ++i) count += leftOut_[i].load(std::memory_order_relaxed);
        return count;
    }

private:
    // Marks the body whose neighbours are being found as having pairs left out (only its own job
    // writes that mark), and it and the neighbour, when there is one, as in a heap. A heap refuses
    // millions of pairs a step from every core at once: each mark is written only when it
    // changes, so that the refusals only read what they share.
    bool leaveOut(JPH::uint index, std::optional<JPH::uint> neighbour = std::nullopt) const {
        mark(leftOut_[index]);
        mark(inHeap_[index]);
        if (neighbour) mark(inHeap_[*neighbour]);
        mark(anyInHeap_);
        return false;
    }
    static void mark(std::atomic<bool>& flag) {
        if (!flag.load(std::memory_order_relaxed)) flag.store(true, std::memory_order_relaxed);
    }

    static constexpr float kUnit = 1024;
    static constexpr auto kBudget = static_cast<std::uint32_t>(kNeighbours * (kUnit + 1));

    // By body index: the moving bodies of the world, and what each spent in this step.
    std::vector<const JPH::Body*> bodies_;
    mutable std::unique_ptr<std::atomic<std::uint32_t>[]> spent_;
    std::unique_ptr<std::atomic<bool>[]> leftOut_;
    // By body index: in a heap (lasts across steps), touched anything in this step.
    std::unique_ptr<std::atomic<bool>[]> inHeap_;
    std::unique_ptr<std::atomic<bool>[]> touching_;
    mutable std::atomic<bool> anyInHeap_{false};
    // Swept along their path since they were in a heap; the game's thread only.
    std::vector<bool> swept_;
    std::size_t sweptCount_ = 0;
};

// Inside a heap, parts pushed out of one another in every direction crush the lowest ones into
// what holds the heap until they come out below it. Where two moving bodies are deep inside one
// another, the lower one (along gravity) is as immovable as the ground for that contact: the heap
// rises and spreads out of itself instead of sinking through the floor. Contacts of bodies that
// merely touch are left as the engine makes them, except between two bodies of a heap (parts
// that had pairs left out): there a part resting on another, the contact within 45 degrees of
// vertical, does not press it down, so that the weight of the heap need not be carried from part
// to part down to the floor, which the solver does not manage for thousands of parts; the pile
// stands still, and can fall asleep, in a few seconds. Once no pair is left out any more, two
// parts of a heap still deep inside one another stay so: pushing them apart inside the pile only
// stirs it up for good. Called from the engine's collision jobs at once.
class HeapContacts final : public JPH::ContactListener {
public:
    // Penetration, in studs, beyond a resting contact's few hundredths.
    static constexpr float kDeep = 0.1f;
    // The cosine of the angle between a contact's normal and the vertical up to which one part
    // of a heap rests on another.
    static constexpr float kUpright = 0.7f;

    void OnContactAdded(const JPH::Body& body1, const JPH::Body& body2, const JPH::ContactManifold& manifold,
                        JPH::ContactSettings& settings) override {
        hold(body1, body2, manifold, settings);
    }
    void OnContactPersisted(const JPH::Body& body1, const JPH::Body& body2, const JPH::ContactManifold& manifold,
                            JPH::ContactSettings& settings) override {
        hold(body1, body2, manifold, settings);
    }

    // Set before each step: positive when gravity pulls down; whether pairs were left out in the
    // last step.
    float down = 1;
    bool spreading = false;
    const CrowdLimit* crowd = nullptr;

private:
    void hold(const JPH::Body& body1, const JPH::Body& body2, const JPH::ContactManifold& manifold,
              JPH::ContactSettings& settings) const {
        const JPH::uint index1 = body1.GetID().GetIndex(), index2 = body2.GetID().GetIndex();
        if (body1.IsDynamic()) crowd->markTouching(index1);
        if (body2.IsDynamic()) crowd->markTouching(index2);
        if (!body1.IsDynamic() || !body2.IsDynamic() || down == 0) return;
        const bool heap = crowd->inHeap(index1) && crowd->inHeap(index2);
        if (manifold.mPenetrationDepth >= kDeep) {
            if (heap && !spreading) {
                settings.mIsSensor = true;
                return;
            }
        } else if (!heap || std::abs(manifold.mWorldSpaceNormal.GetY()) < kUpright) {
            return;
        }
        const float height1 = body1.GetCenterOfMassPosition().GetY() * down;
        const float height2 = body2.GetCenterOfMassPosition().GetY() * down;
        if (height1 < height2) {
            settings.mInvMassScale1 = 0;
            settings.mInvInertiaScale1 = 0;
        } else {
            settings.mInvMassScale2 = 0;
            settings.mInvInertiaScale2 = 0;
        }
    }
};

}  // namespace

struct PhysicsWorld::Impl {
    Impl(std::shared_ptr<DataModel> game, bool simulating)
        : model(std::move(game)),
          simulate(simulating),
          jobSystem(makeJobSystem(simulating)),
          gameThreadJobs(simulating ? std::make_unique<JPH::JobSystemSingleThreaded>(kMaxJobs) : nullptr) {}

    // A world that simulates steps on the machine's cores when it is busy: the game's thread and
    // one worker for each other core. One that only holds bodies for queries never steps and needs
    // no threads.
    static std::unique_ptr<JPH::JobSystem> makeJobSystem(bool simulating) {
        if (!simulating) return nullptr;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        return std::make_unique<JPH::JobSystemThreadPool>(kMaxJobs, JPH::cMaxPhysicsBarriers,
                                                          static_cast<int>(cores) - 1);
    }

    std::shared_ptr<DataModel> model;
    bool simulate;
    ScratchAllocator tempAllocator;
    // None in a world that never steps.
    std::unique_ptr<JPH::JobSystem> jobSystem;
    std::unique_ptr<JPH::JobSystem> gameThreadJobs;
    BroadPhaseLayers broadPhaseLayers;
    ObjectVsBroadPhase objectVsBroadPhase;
    ObjectPairs objectPairs;
    JPH::PhysicsSystem physicsSystem;
    // Held by every moving body; outlives them.
    JPH::Ref<CrowdLimit> crowd = new CrowdLimit;
    HeapContacts heapContacts;
    bool slowStepReported = false;
    // Bodies of a heap still awake after the last step.
    std::size_t heapAwake = 0;
    // Keyed by the part object itself: two parts that carry the same id (copies made with their
    // ids kept) are two bodies. The record's weak pointer tells a live part from a freed one
    // whose address was reused.
    using Bodies = std::unordered_map<const Part*, BodyRecord>;
    Bodies bodies;
    double accumulator = 0;
    // Numbers the syncs; an entry not marked by the current one has lost its part.
    std::uint64_t syncPass = 0;
    std::size_t bodiesCreated = 0;
    // The entry of each body by the body's index, so that the write-back visits only the
    // bodies the engine reports active instead of every entry. Grows with the highest index in
    // use, not with the limit.
    std::vector<Bodies::value_type*> entryOfBody;
    JPH::BodyIDVector activeBodies;

    // Every part under the Workspace is watched for the properties its body follows. A sync
    // walks the whole tree only when some instance has changed parents since the last walk;
    // otherwise it looks only at the parts whose watched properties changed, and at those still
    // waiting for a body. A world of resting parts then costs its sync next to nothing.
    struct Watch {
        std::weak_ptr<Part> part;
        ConnectionPtr changed;
        std::uint64_t seenPass = 0;
        bool touched = false;   // listed in `touched`
        bool homeless = false;  // listed in `homeless`
    };
    std::unordered_map<const Part*, Watch> watches;
    std::vector<Watch*> touched;
    // Parts that can collide but got no body: no room was left, or the engine refused the shape.
    std::vector<Watch*> homeless;
    bool walked = false;
    // The part whose body's place a step is writing back: its record holds that place already,
    // so its new Position and Orientation need no look at the next sync.
    const Part* writingBack = nullptr;
    std::uint64_t parentChangesWalked = 0;

    ~Impl() {
        for (auto& [part, watch] : watches) watch.changed->disconnect();
    }

    Watch& watch(const InstancePtr& instance, Part* part, std::uint64_t pass) {
        auto [it, added] = watches.try_emplace(part);
        Watch& entry = it->second;
        if (!added && !sameObject(entry.part, instance)) {
            // A freed part's address now holds another part.
            entry.changed->disconnect();
            added = true;
        }
        if (added) {
            entry = Watch{std::shared_ptr<Part>(instance, part)};
            entry.changed = part->Changed.connect([this, &entry, part](const ValueList& args) {
                if (entry.touched || args.empty()) return;
                const auto* property = std::get_if<std::string>(&args.front());
                if (property == nullptr || !shapesTheBody(*property)) return;
                if (part == writingBack && (*property == "Position" || *property == "Orientation")) return;
                entry.touched = true;
                touched.push_back(&entry);
            });
        }
        entry.seenPass = pass;
        return entry;
    }

    void destroyBody(JPH::BodyID id) {
        entryOfBody[id.GetIndex()] = nullptr;
        crowd->forget(id);
        JPH::BodyInterface& bi = physicsSystem.GetBodyInterface();
        bi.RemoveBody(id);
        bi.DestroyBody(id);
    }
};

PhysicsWorld::PhysicsWorld(std::shared_ptr<DataModel> model, bool simulate) {
    if (liveWorlds++ <= 0) {
        JPH::RegisterDefaultAllocator();
        JPH::Factory::sInstance = new JPH::Factory();
        JPH::RegisterTypes();
    }
    impl_ = std::make_unique<Impl>(std::move(model), simulate);
    impl_->physicsSystem.Init(kMaxBodies, kBodyMutexes, kMaxBodyPairs, kMaxContactConstraints,
                              impl_->broadPhaseLayers, impl_->objectVsBroadPhase, impl_->objectPairs);
    impl_->heapContacts.crowd = impl_->crowd.GetPtr();
    impl_->physicsSystem.SetContactListener(&impl_->heapContacts);
    sync();
}

PhysicsWorld::~PhysicsWorld() {
    for (auto& [part, record] : impl_->bodies) impl_->destroyBody(record.body);
    impl_.reset();
    if (--liveWorlds <= 0) {
        JPH::UnregisterTypes();
        delete JPH::Factory::sInstance;
        JPH::Factory::sInstance = nullptr;
    }
}

float PhysicsWorld::gravity() const {
    const auto& workspace = impl_->model->workspace();
    return workspace ? static_cast<float>(workspace->gravity()) : 0.0f;
}

void PhysicsWorld::sync() {
    Impl& w = *impl_;
    const std::uint64_t pass = ++w.syncPass;
    JPH::BodyInterface& bi = w.physicsSystem.GetBodyInterface();
    const std::size_t created = w.bodiesCreated;

    // Gives the part the body its properties call for, or none; marks the entry it keeps.
    auto examine = [&](const InstancePtr& instance, Part* part, Impl::Watch& watch) {
        if (!part->canCollide()) return;

        const bool moving = w.simulate && !part->anchored();
        auto it = w.bodies.find(part);
        if (it != w.bodies.end() && !sameObject(it->second.part, instance)) {
            // A freed part's address now holds another part.
            w.destroyBody(it->second.body);
            w.bodies.erase(it);
            it = w.bodies.end();
        }
        // The entry's numbers were finite when stored, and a NaN never compares equal, so
        // only a part that differs from its entry needs its numbers checked.
        if (it != w.bodies.end()) {
            BodyRecord& record = it->second;
            if (record.moving == moving && record.size == part->size() &&
                record.shape == static_cast<std::int32_t>(part->shape())) {
                const Vec3 position = part->position();
                const Vec3 orientation = part->orientation();
                if (record.position == position && record.orientation == orientation) {
                    record.seenPass = pass;
                    return;
                }
                if (!isFinite(position) || !isFinite(orientation)) return;  // loses its body
                record.seenPass = pass;
                bi.SetPositionAndRotation(record.body, JPH::RVec3(toJolt(position)), rotationOf(orientation),
                                          moving ? JPH::EActivation::Activate : JPH::EActivation::DontActivate);
                record.position = position;
                record.orientation = orientation;
                return;
            }
            w.destroyBody(record.body);
            w.bodies.erase(it);
        }
        if (isUsable(*part) && !createBody(std::shared_ptr<Part>(instance, part)) && !watch.homeless) {
            watch.homeless = true;
            w.homeless.push_back(&watch);
        }
    };

    const std::uint64_t parentChanges = Instance::parentChanges();
    if (!w.walked || parentChanges != w.parentChangesWalked) {
        // The tree may have gained or lost parts: the whole walk, which looks at every part.
        w.walked = true;
        w.parentChangesWalked = parentChanges;
        for (Impl::Watch* watch : std::exchange(w.touched, {})) watch->touched = false;
        for (Impl::Watch* watch : std::exchange(w.homeless, {})) watch->homeless = false;

        // Part is final: its descriptor tells a part from anything else without a dynamic cast.
        const ClassDescriptor* const partClass = &Part::staticDescriptor();
        auto visit = [&](const InstancePtr& instance) {
            if (&instance->classDescriptor() != partClass) return;
            auto* part = static_cast<Part*>(instance.get());
            examine(instance, part, w.watch(instance, part, pass));
        };
        if (const auto& workspace = w.model->workspace()) forEachDescendant(*workspace, visit);

        for (auto it = w.bodies.begin(); it != w.bodies.end();) {
            if (it->second.seenPass == pass) {
                ++it;
                continue;
            }
            w.destroyBody(it->second.body);
            it = w.bodies.erase(it);
        }
        for (auto it = w.watches.begin(); it != w.watches.end();) {
            if (it->second.seenPass == pass) {
                ++it;
                continue;
            }
            it->second.changed->disconnect();
            it = w.watches.erase(it);
        }
    } else {
        // The same parts as at the last walk: only those that changed, or wait for room, can
        // need anything.
        std::vector<Impl::Watch*> due = std::exchange(w.touched, {});
        for (Impl::Watch* watch : std::exchange(w.homeless, {})) {
            watch->homeless = false;
            if (!watch->touched) due.push_back(watch);
        }
        for (Impl::Watch* watch : due) {
            watch->touched = false;
            const std::shared_ptr<Part> part = watch->part.lock();
            if (!part) continue;
            examine(part, part.get(), *watch);
            const auto it = w.bodies.find(part.get());
            if (it != w.bodies.end() && it->second.seenPass != pass) {
                w.destroyBody(it->second.body);
                w.bodies.erase(it);
            }
        }
    }

    if (w.bodiesCreated - created >= kBodiesBeforeRebalance) w.physicsSystem.OptimizeBroadPhase();
}

bool PhysicsWorld::createBody(const std::shared_ptr<Part>& part) {
    Impl& w = *impl_;
    const bool moving = w.simulate && !part->anchored();
    const Vec3 size = part->size();
    const auto shape = static_cast<std::int32_t>(part->shape());
    const Vec3 position = part->position();
    const Vec3 orientation = part->orientation();

    JPH::ShapeSettings::ShapeResult result = makeShape(partShapeDesc(shape, size));
    if (result.HasError()) return false;

    const JPH::BodyCreationSettings settings(result.Get(), JPH::RVec3(toJolt(position)), rotationOf(orientation),
                                             moving ? JPH::EMotionType::Dynamic : JPH::EMotionType::Static,
                                             moving ? kMovingLayer : kNonMovingLayer);
    const JPH::BodyID body = w.physicsSystem.GetBodyInterface().CreateAndAddBody(
        settings, moving ? JPH::EActivation::Activate : JPH::EActivation::DontActivate);
    if (body.IsInvalid()) return false;
    if (moving) {
        w.physicsSystem.GetBodyInterfaceNoLock().SetCollisionGroup(body, JPH::CollisionGroup(w.crowd, 0, body.GetIndex()));
        w.crowd->track(body, w.physicsSystem.GetBodyLockInterfaceNoLock().TryGetBody(body));
    }

    auto& entry = *w.bodies.try_emplace(part.get()).first;
    BodyRecord& record = entry.second;
    record = BodyRecord{part, body, moving, position, orientation, size, shape};
    record.seenPass = w.syncPass;
    if (body.GetIndex() >= w.entryOfBody.size()) w.entryOfBody.resize(body.GetIndex() + 1, nullptr);
    w.entryOfBody[body.GetIndex()] = &entry;
    ++w.bodiesCreated;
    return true;
}

// Writing a moving part back reads a chain of memory of its own (its record, the part, the
// handlers of its Changed signal), which a world of many moving parts seldom has in the cache:
// a tower of 100,000 parts spent about 33 ms a tick waiting on it. While part `i` is written,
// the links of the parts a few places ahead are asked for, each as soon as the link before it
// has had time to arrive: about 23 ms. A part's own memory is read only while it is alive.
// `entryAt(k)` is the body entry (the part's address, its record) of the k-th active body, or none.
template <typename EntryAt>
void readAhead(std::size_t i, std::size_t count, const EntryAt& entryAt) {
    if (i + 24 < count) {
        if (const auto* entry = entryAt(i + 24)) __builtin_prefetch(entry);
    }
    if (i + 16 < count) {
        if (const auto* entry = entryAt(i + 16)) {
            __builtin_prefetch(entry->first);
            __builtin_prefetch(&entry->first->Changed);
        }
    }
    if (i + 8 < count) {
        if (const auto* entry = entryAt(i + 8); entry && !entry->second.part.expired())
            __builtin_prefetch(entry->first->Changed.connections.data());
    }
    if (i + 4 < count) {
        if (const auto* entry = entryAt(i + 4); entry && !entry->second.part.expired()) {
            const auto& handlers = entry->first->Changed.connections;
            for (std::size_t h = 0; h < handlers.size() && h < 2; ++h) __builtin_prefetch(handlers[h].get());
        }
    }
}

void PhysicsWorld::step(double dt) {
    sync();
    Impl& w = *impl_;
    if (!w.simulate) return;

    w.physicsSystem.SetGravity(JPH::Vec3(0, -gravity(), 0));
    w.heapContacts.down = gravity() > 0 ? 1.0f : gravity() < 0 ? -1.0f : 0.0f;
    w.accumulator = std::min(kMaxBacklog, w.accumulator + dt);
    while (w.accumulator >= kFixedStep) {
        w.accumulator -= kFixedStep;
        w.crowd->beginStep();
        const JPH::uint awakeBefore = w.physicsSystem.GetNumActiveBodies(JPH::EBodyType::RigidBody);
        w.physicsSystem.SetPhysicsSettings(stepSettings(gravity(), w.heapAwake > 0, awakeBefore));
        const auto start = std::chrono::steady_clock::now();
        // A world with few bodies awake steps on the game's thread alone: waking every worker for
        // a step of a few hundred microseconds costs more than the step.
        const bool threaded = w.jobSystem != nullptr && awakeBefore >= kThreadedActiveBodies;
        w.physicsSystem.Update(static_cast<float>(kFixedStep), 1, &w.tempAllocator,
                               threaded ? w.jobSystem.get() : w.gameThreadJobs.get());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        w.tempAllocator.trim();
        const JPH::uint awake = w.physicsSystem.GetNumActiveBodies(JPH::EBodyType::RigidBody);
        const std::size_t leftOut = w.crowd->leftOut();
        w.heapContacts.spreading = leftOut > 0;
        w.heapAwake = w.crowd->settle(w.physicsSystem.GetBodyInterfaceNoLock(), leftOut > 0);
        if (seconds > kSlowStepSeconds && !w.slowStepReported) {
            w.slowStepReported = true;
            log::warn("A physics step took {:.0f} ms with {} parts awake, {} of them heaped into one another; the "
                      "world runs slower than real time while it is this busy",
                      seconds * 1000, awake, w.heapAwake);
        }
        if (awake >= kBusyActiveBodies || leftOut > 0 || w.heapAwake > 0) {
            w.accumulator = std::fmod(w.accumulator, kFixedStep);
            break;
        }
    }

    // Sleeping bodies are not in the active list, so resting parts cost nothing here.
    // Between steps on the game's thread, where nothing else moves a body: no locks.
    JPH::BodyInterface& bi = w.physicsSystem.GetBodyInterfaceNoLock();
    w.physicsSystem.GetActiveBodies(JPH::EBodyType::RigidBody, w.activeBodies);
    const JPH::BodyIDVector& ids = w.activeBodies;
    const auto entryAt = [&](std::size_t k) -> Impl::Bodies::value_type* {
        const JPH::uint index = ids[k].GetIndex();
        return index < w.entryOfBody.size() ? w.entryOfBody[index] : nullptr;
    };
    for (std::size_t i = 0; i < ids.size(); ++i) {
        readAhead(i, ids.size(), entryAt);
        const JPH::BodyID id = ids[i];
        Impl::Bodies::value_type* entry = entryAt(i);
        BodyRecord* record = entry != nullptr ? &entry->second : nullptr;
        if (!record || !record->moving) continue;
        const std::shared_ptr<Part> part = record->part.lock();
        if (!part) continue;
        JPH::RVec3 position;
        JPH::Quat rotation;
        bi.GetPositionAndRotation(id, position, rotation);
        record->position = fromJolt(JPH::Vec3(position));
        record->orientation = degreesOf(rotation);
        w.writingBack = part.get();
        part->setPosition(record->position);
        part->setOrientation(record->orientation);
        w.writingBack = nullptr;
    }
}

JPH::PhysicsSystem& physicsSystem(PhysicsWorld& world) { return world.impl().physicsSystem; }
JPH::TempAllocator& tempAllocator(PhysicsWorld& world) { return world.impl().tempAllocator; }
const JPH::ObjectVsBroadPhaseLayerFilter& objectVsBroadPhase(PhysicsWorld& world) {
    return world.impl().objectVsBroadPhase;
}
const JPH::ObjectLayerPairFilter& objectPairs(PhysicsWorld& world) { return world.impl().objectPairs; }

const BodyRecord* findBodyRecord(PhysicsWorld& world, const Part& part) {
    const auto& bodies = world.impl().bodies;
    const auto it = bodies.find(&part);
    if (it == bodies.end() || it->second.part.lock().get() != &part) return nullptr;
    return &it->second;
}

std::size_t bodyCount(PhysicsWorld& world) { return world.impl().bodies.size(); }
std::size_t pairsLeftOut(PhysicsWorld& world) { return world.impl().crowd->leftOut(); }
std::size_t heapAwake(PhysicsWorld& world) { return world.impl().heapAwake; }
double accumulatedTime(PhysicsWorld& world) { return world.impl().accumulator; }

}  // namespace orvane
