#include <cmath>
#include <memory>
#include <numbers>

#include <gtest/gtest.h>

#include "engine/core/datamodel.h"
#include "engine/core/part.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/physics_world.h"

namespace orvane {
namespace {

constexpr float kGravity = 196.2f;
constexpr float kWalkSpeed = 16.0f;
constexpr float kJumpHeight = 7.2f;

TEST(CharacterRules, FacingFollowsTheInputDirection) {
    struct Case {
        float x, z, previous, expected;
    };
    const Case cases[] = {
        {0, -1, 45, 0},              // towards -Z faces 0
        {1, 0, 0, -90},              // towards +X faces -90
        {-1, 0, 0, 90},
        {0, 1, 0, -180},             // atan2 of -0 and -1
        {3, 4, 0, -143.13010f},      // length is irrelevant, only the direction
        {0.6f, 0.8f, 0, -143.13010f},
        {0, 0, 37, 37},              // no input keeps the facing
        {0.003f, 0.004f, 12, 12},    // length 0.005: too short to turn
        {0.01f, 0, -5, -5},          // exactly 0.01 still keeps it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
        EXPECT_NEAR(facingForInput(c.x, c.z, c.previous), c.expected, 1e-3f);
    }
}

// The movement keys seen from the camera: forward goes away from it, diagonals are no faster.
TEST(CharacterRules, MovementKeysTurnWithTheCamera) {
    const float quarter = std::numbers::pi_v<float> / 2;
    const float diagonal = std::sqrt(0.5f);
    struct Case {
        const char* name;
        float yaw;
        bool w, a, s, d, space;
        float x, z;
        bool jump;
    };
    const Case cases[] = {
        {"no key", 0, false, false, false, false, false, 0, 0, false},
        {"W from behind goes along -Z", 0, true, false, false, false, false, 0, -1, false},
        {"S", 0, false, false, true, false, false, 0, 1, false},
        {"D goes right, along +X", 0, false, false, false, true, false, 1, 0, false},
        {"A with Space", 0, false, true, false, false, true, -1, 0, true},
        {"W and S cancel", 0, true, false, true, false, false, 0, 0, false},
        {"W and D together at unit speed", 0, true, false, false, true, false, diagonal, -diagonal, false},
        {"W with the camera turned a quarter left goes along -X", quarter, true, false, false, false, false, -1, 0,
         false},
        {"D with the camera turned a quarter left", quarter, false, false, false, true, false, 0, -1, false},
        {"Space alone jumps in place", 0, false, false, false, false, true, 0, 0, true},
    };
    for (const Case& c : cases) {
        const MoveInput input = movementInput(c.yaw, c.w, c.a, c.s, c.d, c.space);
        EXPECT_NEAR(input.x, c.x, 1e-6f) << c.name;
        EXPECT_NEAR(input.z, c.z, 1e-6f) << c.name;
        EXPECT_EQ(input.jump, c.jump) << c.name;
        EXPECT_LE(std::hypot(input.x, input.z), 1.0f + 1e-6f) << c.name;
    }
}

TEST(CharacterRules, JumpImpulse) {
    struct Case {
        float g, height, expected;
    };
    const Case cases[] = {
        {196.2f, 7.2f, std::sqrt(2 * 196.2f * 7.2f) - 196.2f * 0.5f / 60},  // about 51.5
        {196.2f, 0, 0},       // clamped at 0, never negative
        {0, 7.2f, 0},
        {-50, 7.2f, 0},       // gravity pushing up: no real root, no jump
        {196.2f, 1e-6f, 0},   // the half-step correction outweighs a tiny jump
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.g << ", " << c.height);
        EXPECT_NEAR(jumpImpulse(c.g, c.height), c.expected, 1e-4f);
    }
    EXPECT_NEAR(jumpImpulse(196.2f, 7.2f), 51.5f, 0.05f);
}

TEST(CharacterRules, VerticalVelocityOfTheNextStep) {
    const float jump = jumpImpulse(kGravity, kJumpHeight);
    struct Case {
        bool standing;
        float vy, groundVy;
        bool jump;
        float expected;
    };
    const Case cases[] = {
        {false, 0, 0, false, -kGravity * kCharacterStep},   // airborne: falls
        {false, 10, 0, true, 10 - kGravity * kCharacterStep},  // jump held in the air: nothing
        {true, 5, 0, true, 5 - kGravity * kCharacterStep},   // leaving the ground counts as airborne
        {true, 0.05f, 0, false, 0},                           // barely moving: standing
        {true, -3, 2, false, 2},                              // standing takes the ground's speed
        {true, 0, 0, true, jump},
        {true, 2, 2, true, 2 + jump},                         // a rising platform adds its speed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.standing << " " << c.vy << " " << c.groundVy << " " << c.jump);
        EXPECT_FLOAT_EQ(nextVerticalVelocity(c.standing, c.vy, c.groundVy, kGravity, c.jump, kJumpHeight), c.expected);
    }
}

std::shared_ptr<Part> addBlock(const std::shared_ptr<Instance>& parent, Vec3 position, Vec3 size,
                               Vec3 orientation = {}) {
    auto part = std::make_shared<Part>();
    part->setSize(size);
    part->setPosition(position);
    part->setOrientation(orientation);
    part->setAnchored(true);
    part->setParent(parent);
    return part;
}

class CharacterControllerTest : public testing::Test {
protected:
    CharacterControllerTest() {
        // A floor whose top is y = 0.
        addBlock(game->workspace(), {0, -0.5f, 0}, {400, 1, 400});
    }

    std::unique_ptr<PhysicsWorld> makeWorld(bool simulate = false) {
        return std::make_unique<PhysicsWorld>(game, simulate);
    }

    static void run(CharacterController& c, MoveInput input, int steps, float jumpHeight = kJumpHeight) {
        for (int i = 0; i < steps; ++i) c.move(input, kWalkSpeed, jumpHeight);
    }

    // Standing on the floor: the capsule's centre 2.5 above it.
    static void land(CharacterController& c) {
        run(c, {}, 30);
        ASSERT_TRUE(c.onGround());
        ASSERT_NEAR(c.position().y, 2.5f, 0.05f);
    }

    std::shared_ptr<DataModel> game = DataModel::create();
};

TEST_F(CharacterControllerTest, WalksAtWalkSpeedInTheShortenedDirection) {
    auto world = makeWorld();
    CharacterController c(*world, {0, 3, 0});
    EXPECT_EQ(c.facing, 0);
    land(c);

    const Vec3 start = c.position();
    run(c, {3, 4, false}, 60);
    const Vec3 moved = c.position() - start;
    EXPECT_NEAR(moved.x, 0.6f * kWalkSpeed, 0.05f);
    EXPECT_NEAR(moved.z, 0.8f * kWalkSpeed, 0.05f);
    EXPECT_NEAR(moved.y, 0, 0.01f);
    EXPECT_NEAR(c.velocity().x, 9.6f, 1e-3f);
    EXPECT_NEAR(c.velocity().z, 12.8f, 1e-3f);
    EXPECT_NEAR(c.facing, -143.13f, 0.01f);
    EXPECT_TRUE(c.onGround());

    // No input: stops at once and keeps facing the way it went.
    const Vec3 stop = c.position();
    run(c, {}, 1);
    EXPECT_EQ(c.velocity().x, 0);
    EXPECT_EQ(c.velocity().z, 0);
    EXPECT_NEAR(c.position().x, stop.x, 1e-4f);
    EXPECT_NEAR(c.position().z, stop.z, 1e-4f);
    EXPECT_NEAR(c.facing, -143.13f, 0.01f);

    // A very short input creeps without turning.
    run(c, {0.005f, 0, false}, 60);
    EXPECT_NEAR(c.position().x - stop.x, 0.005f * kWalkSpeed, 0.01f);
    EXPECT_NEAR(c.facing, -143.13f, 0.01f);
}

TEST_F(CharacterControllerTest, JumpsToTheJumpHeight) {
    auto world = makeWorld();
    CharacterController c(*world, {0, 3, 0});
    land(c);
    const float ground = c.position().y;

    run(c, {0, 0, true}, 1);
    EXPECT_NEAR(c.velocity().y, 51.5f, 0.05f);
    // Still holding jump in the air only lets gravity act.
    const float vy = c.velocity().y;
    run(c, {0, 0, true}, 1);
    EXPECT_NEAR(c.velocity().y, vy - kGravity / 60, 1e-3f);

    float apex = c.position().y;
    for (int i = 0; i < 120 && !(c.onGround() && c.velocity().y <= 0); ++i) {
        run(c, {0, 0, false}, 1);
        apex = std::max(apex, c.position().y);
    }
    EXPECT_NEAR(apex - ground, kJumpHeight, 0.3f);
    EXPECT_TRUE(c.onGround());
    EXPECT_NEAR(c.position().y, ground, 0.05f);
}

TEST_F(CharacterControllerTest, AJumpHeightOfZeroDoesNotLeaveTheGround) {
    auto world = makeWorld();
    CharacterController c(*world, {0, 3, 0});
    land(c);
    run(c, {0, 0, true}, 10, 0.0f);
    EXPECT_LE(c.velocity().y, 0.0f);
    EXPECT_NEAR(c.position().y, 2.5f, 0.05f);
    EXPECT_TRUE(c.onGround());
}

TEST_F(CharacterControllerTest, StaysOnLowLedgesAndFallsOffHighOnes) {
    // From the floor (top 0) along +X: a drop of 0.8 onto a lower plate, then a drop of 6.
    auto ws = game->workspace();
    for (const auto& child : ws->children()) child->destroy();
    addBlock(ws, {0, -0.5f, 0}, {10, 1, 10});       // top 0, x up to 5
    addBlock(ws, {10, -1.3f, 0}, {10, 1, 10});      // top -0.8, x 5 to 15
    addBlock(ws, {35, -7.3f, 0}, {40, 1, 40});      // top -6.8, from x 15
    auto world = makeWorld();
    CharacterController c(*world, {0, 3, 0});
    land(c);

    // Over the low edge the capsule rolls down onto the lower plate: at most a step or two
    // rounding the corner without firm ground, and no falling speed builds up.
    int offGround = 0;
    for (int i = 0; i < 40; ++i) {
        run(c, {1, 0, false}, 1);
        if (!c.onGround()) ++offGround;
        EXPECT_GT(c.velocity().y, -kGravity / 60 - 1e-3f) << "step " << i;
    }
    EXPECT_LE(offGround, 2);
    EXPECT_TRUE(c.onGround());
    EXPECT_GT(c.position().x, 10.0f);
    EXPECT_NEAR(c.position().y, 2.5f - 0.8f, 0.05f);

    // Walk off the high edge: once airborne, each step adds g/60 of downward speed.
    float previous = 0;
    int airborneSteps = 0;
    for (int i = 0; i < 60 && airborneSteps < 4; ++i) {
        run(c, {1, 0, false}, 1);
        if (c.onGround()) continue;
        if (airborneSteps++ > 0) {
            EXPECT_NEAR(c.velocity().y - previous, -kGravity / 60, 1e-3f);
        }
        previous = c.velocity().y;
    }
    EXPECT_EQ(airborneSteps, 4);
    run(c, {}, 120);
    EXPECT_TRUE(c.onGround());
    EXPECT_NEAR(c.position().y, 2.5f - 6.8f, 0.05f);
}

TEST_F(CharacterControllerTest, ClimbsStepsOfUpToOneStud) {
    addBlock(game->workspace(), {10, 0.45f, 0}, {6, 0.9f, 20});    // a 0.9 step from x = 7
    addBlock(game->workspace(), {10, 0.75f, 20}, {6, 1.5f, 10});   // a 1.5 wall beside it, at z 15..25
    auto world = makeWorld();

    CharacterController climber(*world, {0, 3, 0});
    land(climber);
    run(climber, {1, 0, false}, 36);
    EXPECT_GT(climber.position().x, 9.0f);
    EXPECT_NEAR(climber.position().y, 2.5f + 0.9f, 0.05f);

    CharacterController blocked(*world, {0, 3, 20});
    land(blocked);
    run(blocked, {1, 0, false}, 60);
    EXPECT_LT(blocked.position().x, 6.1f);
    EXPECT_NEAR(blocked.position().y, 2.5f, 0.05f);
}

TEST_F(CharacterControllerTest, SlopesSteeperThanFiftyDegreesAreNotGround) {
    struct Case {
        float degrees;
        bool ground;
    };
    for (const Case& c : {Case{0, true}, Case{30, true}, Case{45, true}, Case{60, false}, Case{70, false}}) {
        SCOPED_TRACE(c.degrees);
        auto slopeGame = DataModel::create();
        // A wide block tilted about Z; the character is set down onto its middle.
        addBlock(slopeGame->workspace(), {0, 0, 0}, {40, 1, 40}, {0, 0, c.degrees});
        PhysicsWorld world(slopeGame, false);
        const float rad = c.degrees * 3.14159265f / 180;
        // The lower hemisphere just touching the tilted top face (which passes through n·0.5).
        const Vec3 normal{-std::sin(rad), std::cos(rad), 0};
        const Vec3 start = normal * (0.5f + 1.0f) + Vec3{0, 1.5f, 0};
        CharacterController character(world, {0, 30, 0});
        character.setState(start, {}, 0);
        EXPECT_EQ(character.onGround(), c.ground);

        // Standing still: firm ground holds the character, a steep slope lets it slide down.
        run(character, {}, 20);
        if (c.ground) {
            EXPECT_NEAR(character.position().y, start.y, 0.01f);
        } else {
            EXPECT_LT(character.position().y, start.y - 0.5f);
        }
    }
}

TEST_F(CharacterControllerTest, SetStateRefreshesTheContactsAtOnce) {
    auto world = makeWorld();
    CharacterController c(*world, {0, 30, 0});
    EXPECT_FALSE(c.onGround());

    c.setState({5, 2.5f, -3}, {1, 0, 2}, 77);
    EXPECT_TRUE(c.onGround());
    EXPECT_NEAR(c.position().x, 5, 1e-5f);
    EXPECT_NEAR(c.position().z, -3, 1e-5f);
    EXPECT_EQ(c.velocity().x, 1);
    EXPECT_EQ(c.velocity().z, 2);
    EXPECT_EQ(c.facing, 77);

    c.setState({5, 20, -3}, {0, -4, 0}, -10);
    EXPECT_FALSE(c.onGround());
    EXPECT_EQ(c.velocity().y, -4);
    EXPECT_EQ(c.facing, -10);
}

TEST_F(CharacterControllerTest, StandsOnDynamicParts) {
    auto crate = std::make_shared<Part>();
    crate->setSize({6, 2, 6});
    crate->setPosition({0, 1, 0});
    crate->setParent(game->workspace());
    auto world = makeWorld(true);
    for (int i = 0; i < 30; ++i) world->step(1.0 / 60.0);

    CharacterController c(*world, {0, 6, 0});
    run(c, {}, 60);
    EXPECT_TRUE(c.onGround());
    EXPECT_NEAR(c.position().y, 2 + 2.5f, 0.1f);
}

TEST_F(CharacterControllerTest, FollowsTheWorkspaceGravity) {
    game->workspace()->setGravity(50);
    auto world = makeWorld();
    CharacterController c(*world, {0, 40, 0});
    run(c, {}, 3);
    EXPECT_NEAR(c.velocity().y, -3 * 50.0f / 60, 1e-3f);
    run(c, {}, 120);
    ASSERT_TRUE(c.onGround());
    run(c, {0, 0, true}, 1);
    EXPECT_NEAR(c.velocity().y, jumpImpulse(50, kJumpHeight), 1e-3f);
}

}  // namespace
}  // namespace orvane
