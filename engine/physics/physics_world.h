#pragma once
// The physics world of one game: a rigid body for every part under the Workspace that can
// collide, kept in step with the tree. A simulating world (the server's) moves unanchored parts
// in fixed steps of 1/60 s and writes their new pose back through the part's setters, so that
// Changed fires; a world without simulation (a client's) only mirrors the parts as static
// obstacles for the predicted character.

#include <cstddef>
#include <memory>

namespace orvane {

class DataModel;
class Part;

class PhysicsWorld {
public:
    static constexpr double kFixedStep = 1.0 / 60.0;
    static constexpr double kMaxBacklog = 1.0 / 12.0;
    // Bodies at most: parts beyond wait without one until others make room.
    static constexpr std::size_t kMaxBodies = 131072;

    // Builds the world and gives every colliding part its body at once.
    PhysicsWorld(std::shared_ptr<DataModel> model, bool simulate);
    // Every CharacterController made on this world must be gone before it.
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // Makes the body set match the colliding parts of the Workspace now: new, moved, re-shaped
    // and vanished parts. Walks the Workspace only after instances changed parents; otherwise
    // looks only at parts whose position, orientation, size, shape, Anchored or CanCollide
    // changed since, and at parts still waiting for a body.
    void sync();
    // sync, then (simulating only) the fixed steps owed for dt seconds and the write-back.
    void step(double dt);

    // The Workspace's Gravity as a float (studs per second squared, pointing down).
    float gravity() const;

    // The physics engine's side. Opaque here; physics_internal.h reaches into it for the
    // character controller and for inspection.
    struct Impl;
    Impl& impl() { return *impl_; }

private:
    // False when the part got no body: no room is left, or the engine refused its shape.
    bool createBody(const std::shared_ptr<Part>& part);

    std::unique_ptr<Impl> impl_;
};

}  // namespace orvane
