#pragma once
// The physics engine's side of a PhysicsWorld, for the character controller (which moves its
// virtual character through the world's bodies) and for tests that look at the bodies.

#include <cstddef>
#include <cstdint>
#include <memory>

#include <Jolt/Jolt.h>

#include <Jolt/Core/TempAllocator.h>
#include <Jolt/Physics/Body/BodyID.h>
#include <Jolt/Physics/Collision/BroadPhase/BroadPhaseLayer.h>
#include <Jolt/Physics/Collision/ObjectLayer.h>
#include <Jolt/Physics/PhysicsSystem.h>

#include "engine/core/value.h"
#include "engine/physics/physics_world.h"

namespace orvane {

class Part;

// Object layers: static bodies, and dynamic bodies (also the layer characters query with).
inline constexpr JPH::ObjectLayer kNonMovingLayer = 0;
inline constexpr JPH::ObjectLayer kMovingLayer = 1;

// One part's body and what the body was last built or posed from.
struct BodyRecord {
    std::weak_ptr<Part> part;
    JPH::BodyID body;
    bool moving = false;
    Vec3 position;
    Vec3 orientation;
    Vec3 size;
    std::int32_t shape = 0;
    // The last sync that met the part; the entries it did not meet lose their bodies.
    std::uint64_t seenPass = 0;
};

JPH::PhysicsSystem& physicsSystem(PhysicsWorld& world);
JPH::TempAllocator& tempAllocator(PhysicsWorld& world);
const JPH::ObjectVsBroadPhaseLayerFilter& objectVsBroadPhase(PhysicsWorld& world);
const JPH::ObjectLayerPairFilter& objectPairs(PhysicsWorld& world);

// Inspection: the entry of a part (null when it has no body), the number of bodies, the pairs of
// moving bodies that the last step left out (parts heaped into one another), the bodies of such
// heaps still awake after it, and the simulated time still owed.
const BodyRecord* findBodyRecord(PhysicsWorld& world, const Part& part);
std::size_t bodyCount(PhysicsWorld& world);
std::size_t pairsLeftOut(PhysicsWorld& world);
std::size_t heapAwake(PhysicsWorld& world);
double accumulatedTime(PhysicsWorld& world);

}  // namespace orvane
