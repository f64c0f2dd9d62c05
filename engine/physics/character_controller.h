#pragma once
// A humanoid character moved through a PhysicsWorld as a capsule (radius 1, 5 studs tall) that
// is swept through the world's bodies, climbs steps of up to 1 stud and sticks to floors that
// drop away by up to 1 stud. It advances only in fixed steps of 1/60 s, one MoveInput a step.
// The server and the predicting client run the very same step, so nothing here may depend on
// anything but the inputs, the world and the state.

#include <memory>

#include "engine/core/value.h"

namespace orvane {

class PhysicsWorld;

// One step's movement: a world-space horizontal direction (longer than 1 is shortened to 1,
// shorter moves proportionally slower) and whether jump is held.
struct MoveInput {
    float x = 0;
    float z = 0;
    bool jump = false;
};

inline constexpr float kCharacterStep = 1.0f / 60.0f;

// The movement a person asks for with the movement keys, seen from a camera behind the character
// turned by yaw (radians; at 0 it looks along -Z): forward = W - S goes away from the camera and
// right = D - A to its right. A diagonal is no faster than a straight move (the length never exceeds
// 1); jump while Space is held.
MoveInput movementInput(float yaw, bool forwardKey, bool leftKey, bool backKey, bool rightKey, bool jumpKey);

// The yaw in degrees that faces the direction (x, z): moving towards -Z faces 0, towards +X
// faces -90. An input of length 0.01 or less keeps `previous`.
float facingForInput(float x, float z, float previous);

// Upward speed a jump adds on the ground with gravity g (downwards positive) for a jump of
// jumpHeight studs; never negative, and 0 when gravity does not pull down.
float jumpImpulse(float g, float jumpHeight);

// The vertical velocity of the next step: airborne (not standing, or moving away from the
// ground faster than 0.1) keeps falling under g; standing takes the ground's vertical velocity,
// plus the jump impulse when jump is held.
float nextVerticalVelocity(bool standing, float vy, float groundVy, float g, bool jump, float jumpHeight);

class CharacterController {
public:
    // A character whose capsule centre is at `position`, facing 0.
    CharacterController(PhysicsWorld& world, Vec3 position);
    ~CharacterController();
    CharacterController(const CharacterController&) = delete;
    CharacterController& operator=(const CharacterController&) = delete;

    // One 1/60 s step with the Humanoid's walk speed (studs per second) and jump height (studs).
    void move(const MoveInput& input, float walkSpeed, float jumpHeight);

    Vec3 position() const;  // centre of the capsule
    Vec3 velocity() const;
    // Puts the character into a reported state and refreshes its contacts there at once.
    void setState(Vec3 position, Vec3 velocity, float facingDegrees);
    // Standing on walkable ground (a slope of at most 50 degrees).
    bool onGround() const;

private:
    struct Character;
    std::unique_ptr<Character> character;
    PhysicsWorld* world;

public:
    // Yaw of the character in degrees; the controller alone holds it, the capsule never turns.
    float facing = 0;
};

}  // namespace orvane
