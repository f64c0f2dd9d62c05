/*
 * Moves one capsule through the physics world with Jolt's CharacterVirtual, which is swept by its
 * own update and not simulated as a rigid body. Each move turns the input into a horizontal
 * velocity, derives the vertical one from the ground state left by the previous step, and then
 * lets Jolt resolve collisions, stairs and floor contact. Position, velocity and ground state live
 * in the Jolt object, facing in the controller. setState replaces all of it, so that later moves
 * continue from there.
 */
#include "engine/physics/character_controller.h"

#include <cmath>

#include <Jolt/Jolt.h>

#include <Jolt/Physics/Character/CharacterVirtual.h>
#include <Jolt/Physics/Collision/Shape/CapsuleShape.h>

#include "engine/core/math.h"
#include "engine/physics/physics_internal.h"

namespace orvane {

namespace {

constexpr float kCapsuleRadius = 1.0f;
// Half of the straight part only; with a cap at each end the capsule is 2 * (1.5 + 1) = 5 tall.
constexpr float kCapsuleHalfHeight = 1.5f;
constexpr float kMaxSlopeRadians = 0.87266463f;  // 50 degrees
// Contacts below this depth under the centre (on the lower hemisphere) can carry the character.
constexpr float kSupportDepth = 1.5f;
constexpr float kLeaveGroundSpeed = 0.1f;

// The two vectors set how far a step may snap down or climb. The server and a predicting client
// must use equal values, or their characters part at the first stair.
JPH::CharacterVirtual::ExtendedUpdateSettings stepSettings() {
    JPH::CharacterVirtual::ExtendedUpdateSettings s;
    s.mStickToFloorStepDown = JPH::Vec3(0, -1, 0);
    s.mWalkStairsStepUp = JPH::Vec3(0, 1, 0);
    s.mWalkStairsMinStepForward = 0.02f;
    s.mWalkStairsStepForwardTest = 0.15f;
    s.mWalkStairsCosAngleForwardContact = JPH::Cos(JPH::DegreesToRadians(75.0f));
    s.mWalkStairsStepDownExtra = JPH::Vec3::sZero();
    return s;
}

}  // namespace

// Opposite keys cancel. At yaw 0, W alone gives (0, -1); W with D gives (1, -1), of length 1.414,
// which is shortened to about (0.707, -0.707).
MoveInput movementInput(float yaw, bool forwardKey, bool leftKey, bool backKey, bool rightKey, bool jumpKey) {
    const float forward = static_cast<float>(forwardKey) - static_cast<float>(backKey);
    const float right = static_cast<float>(rightKey) - static_cast<float>(leftKey);
    float x = std::cos(yaw) * right - std::sin(yaw) * forward;
    float z = -std::cos(yaw) * forward - std::sin(yaw) * right;
    const float length = std::sqrt(x * x + z * z);
    if (length > 1) {
        x /= length;
        z /= length;
    }
    return MoveInput{x, z, jumpKey};
}

float facingForInput(float x, float z, float previous) {
    if (std::sqrt(x * x + z * z) > 0.01f) return std::atan2(-x, -z) * kRadToDeg;
    return previous;
}

// Half a step of gravity is taken off because velocity changes in whole steps. With g 60 and
// height 7.5 the root is 30 and the result 29.5; the steps then move at 29.5, 28.5 and so on down
// to 0.5, which adds up to 450 / 60 = 7.5.
float jumpImpulse(float g, float jumpHeight) {
    const float twice = 2.0f * g * jumpHeight;
    // Without a real square root (gravity pushing up) a jump adds nothing.
    if (!(twice > 0)) return 0;
    const float v = std::sqrt(twice) - g * 0.5f * kCharacterStep;
    return v > 0 ? v : 0;
}

float nextVerticalVelocity(bool standing, float vy, float groundVy, float g, bool jump, float jumpHeight) {
    // A character that has just jumped can still touch the floor. Without the speed test it would
    // count as standing and lose its jump on the next step.
    if (!standing || vy - groundVy > kLeaveGroundSpeed) return vy - g * kCharacterStep;
    return groundVy + (jump ? jumpImpulse(g, jumpHeight) : 0.0f);
}

// Defined here so that the header needs no Jolt types.
struct CharacterController::Character {
    JPH::Ref<JPH::CharacterVirtual> virtualCharacter;
};

namespace {

// The character queries as a moving object, so it meets static and dynamic bodies alike.
struct QueryFilters {
    explicit QueryFilters(PhysicsWorld& world)
        : broadPhase(objectVsBroadPhase(world), kMovingLayer), objectLayer(objectPairs(world), kMovingLayer) {}
    JPH::DefaultBroadPhaseLayerFilter broadPhase;
    JPH::DefaultObjectLayerFilter objectLayer;
    JPH::BodyFilter body;
    JPH::ShapeFilter shape;
};

}  // namespace

CharacterController::CharacterController(PhysicsWorld& w, Vec3 position)
    : character(std::make_unique<Character>()), world(&w) {
    JPH::CharacterVirtualSettings settings;
    settings.mShape = new JPH::CapsuleShape(kCapsuleHalfHeight, kCapsuleRadius);
    settings.mUp = JPH::Vec3::sAxisY();
    settings.mMaxSlopeAngle = kMaxSlopeRadians;
    settings.mSupportingVolume = JPH::Plane(JPH::Vec3::sAxisY(), kSupportDepth);
    character->virtualCharacter = new JPH::CharacterVirtual(
        &settings, JPH::RVec3(position.x, position.y, position.z), JPH::Quat::sIdentity(), 0, &physicsSystem(w));
}

// Has to be defined where Character is complete, since unique_ptr deletes it here.
CharacterController::~CharacterController() = default;

// Horizontal velocity is set anew each step, so there is no momentum: a zero input stops the
// character at once, in the air too.
void CharacterController::move(const MoveInput& input, float walkSpeed, float jumpHeight) {
    JPH::CharacterVirtual& c = *character->virtualCharacter;
    const float g = world->gravity();

    float x = input.x, z = input.z;
    const float len = std::sqrt(x * x + z * z);
    if (len > 1) {
        x /= len;
        z /= len;
    }
    facing = facingForInput(x, z, facing);

    // This is the ground found by the previous step or by setState, so it must be read before the
    // update below replaces it.
    const bool standing = c.GetGroundState() == JPH::CharacterBase::EGroundState::OnGround;
    const float vy = nextVerticalVelocity(standing, c.GetLinearVelocity().GetY(), c.GetGroundVelocity().GetY(), g,
                                          input.jump, jumpHeight);
    c.SetLinearVelocity(JPH::Vec3(x * walkSpeed, vy, z * walkSpeed));

    const QueryFilters filters(*world);
    // Jolt uses the gravity passed here to press on bodies underfoot, not to accelerate the
    // character; falling comes from nextVerticalVelocity alone.
    c.ExtendedUpdate(kCharacterStep, JPH::Vec3(0, -g, 0), stepSettings(), filters.broadPhase, filters.objectLayer,
                     filters.body, filters.shape, tempAllocator(*world));
}

Vec3 CharacterController::position() const {
    const JPH::RVec3 p = character->virtualCharacter->GetPosition();
    return {static_cast<float>(p.GetX()), static_cast<float>(p.GetY()), static_cast<float>(p.GetZ())};
}

Vec3 CharacterController::velocity() const {
    const JPH::Vec3 v = character->virtualCharacter->GetLinearVelocity();
    return {v.GetX(), v.GetY(), v.GetZ()};
}

// Moving the capsule does not update its ground state. Without the refresh the next move would
// decide between standing and falling by the contacts of the old place.
void CharacterController::setState(Vec3 position, Vec3 velocity, float facingDegrees) {
    JPH::CharacterVirtual& c = *character->virtualCharacter;
    c.SetPosition(JPH::RVec3(position.x, position.y, position.z));
    c.SetLinearVelocity(JPH::Vec3(velocity.x, velocity.y, velocity.z));
    const QueryFilters filters(*world);
    c.RefreshContacts(filters.broadPhase, filters.objectLayer, filters.body, filters.shape, tempAllocator(*world));
    facing = facingDegrees;
}

bool CharacterController::onGround() const {
    return character->virtualCharacter->GetGroundState() == JPH::CharacterBase::EGroundState::OnGround;
}

}  // namespace orvane
