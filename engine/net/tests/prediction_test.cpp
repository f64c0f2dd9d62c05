#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/datamodel.h"
#include "engine/core/humanoid.h"
#include "engine/core/part.h"
#include "engine/core/player.h"
#include "engine/net/loopback.h"
#include "engine/net/network_client.h"
#include "engine/net/tests/session_support.h"
#include "tests/support/expect_near.h"

namespace orvane {
namespace {

constexpr float kStepDistance = 16.0f / 60;  // one step at the default walk speed

using test::expectNear;

// A hand-made server whose character the test moves and acknowledges itself.
class PredictionTest : public ::testing::Test {
protected:
    PredictionTest() {
        auto floor = std::make_shared<Part>();
        floor->setAnchored(true);
        floor->setSize({2000, 1, 2000});
        floor->setParent(server.game->workspace());
        player->setName("Tester");
        player->setParent(server.game->players());
        spawn({0, 3, 0});
        server.startReplicating();
    }

    // A character model like the server's, standing on the floor at `at`.
    void spawn(Vec3 at) {
        character = std::make_shared<Model>();
        character->setName("Tester");
        root = std::make_shared<Part>();
        root->setName("HumanoidRootPart");
        root->setSize({2, 5, 1});
        root->setAnchored(true);
        root->setCanCollide(false);
        root->setPosition(at);
        root->setParent(character);
        humanoid = std::make_shared<Humanoid>();
        humanoid->setParent(character);
        character->setParent(server.game->workspace());
        player->setCharacter(character);
    }

    void play(const std::vector<nettest::Bytes>& withSnapshot = {}) {
        client = std::make_unique<NetworkClient>(game, connectLoopback(*server.end), "Tester", ScriptLimits{});
        update(0);
        server.sendWelcome(player.get());
        server.send(withSnapshot);
        update(0);
        ASSERT_EQ(client->state, NetworkClient::Playing);
    }

    void update(double dt) {
        client->update(dt);
        server.poll();
    }

    void acknowledge(std::uint32_t sequence, Vec3 position, Vec3 velocity = {}, float facing = 0) {
        server.sendState({server.idOf(*root), sequence, position, velocity, facing});
    }

    std::shared_ptr<Part> replicaRoot() const {
        const auto local = game->players()->localPlayer();
        return local ? nettest::rootOf(*local) : nullptr;
    }

    std::vector<std::uint32_t> sequencesSent() const {
        std::vector<std::uint32_t> out;
        for (const auto& input : server.received.inputs) out.push_back(input.sequence);
        return out;
    }

    nettest::FakeServer server;
    std::shared_ptr<Player> player = std::make_shared<Player>();
    std::shared_ptr<Model> character;
    std::shared_ptr<Part> root;
    std::shared_ptr<Humanoid> humanoid;
    std::shared_ptr<DataModel> game = DataModel::create();
    std::unique_ptr<NetworkClient> client;
};

std::vector<std::uint32_t> range(std::uint32_t first, std::uint32_t last) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = first; i <= last; ++i) out.push_back(i);
    return out;
}

TEST_F(PredictionTest, StepsAreFixedSixtiethsWithABacklogOfAQuarterSecond) {
    play();
    EXPECT_TRUE(server.received.inputs.empty());
    const std::size_t packets = server.packets.size();

    update(1.0);  // at most 15 steps, all in one packet
    EXPECT_EQ(sequencesSent(), range(1, 15));
    EXPECT_EQ(server.packets.size(), packets + 1);

    update(0.01);
    EXPECT_EQ(sequencesSent().size(), 15u);
    update(0.01);  // about 0.0033 s stays behind
    EXPECT_EQ(sequencesSent(), range(1, 16));
    update(0.0133);
    EXPECT_EQ(sequencesSent(), range(1, 16));
    update(0.0001);
    EXPECT_EQ(sequencesSent(), range(1, 17));
}

TEST_F(PredictionTest, InputsCarryTheOwnersMovement) {
    play();
    client->input = {0.6f, -0.8f, true};
    update(1.0 / 30);
    ASSERT_EQ(server.received.inputs.size(), 2u);
    for (const auto& input : server.received.inputs) {
        EXPECT_EQ(input.x, 0.6f);
        EXPECT_EQ(input.z, -0.8f);
        EXPECT_TRUE(input.jump);
    }
}

// A jump tap that was over before the owner looked at the held keys is kept until a step has used
// it, however the frames fall: not lost in an update that runs no step, used by one step only.
TEST_F(PredictionTest, AJumpPressWaitsForTheNextStepAndJumpsOnce) {
    play();
    update(0.1);
    const float standing = replicaRoot()->position().y;
    const std::size_t before = server.received.inputs.size();
    client->jumpPressed = true;  // pressed and released again within the frame: input.jump stays false
    update(0.005);               // too short for a step
    EXPECT_EQ(server.received.inputs.size(), before);
    EXPECT_TRUE(client->jumpPressed);
    update(0.1);  // six steps: the first jumps
    ASSERT_EQ(server.received.inputs.size(), before + 6);
    EXPECT_TRUE(server.received.inputs[before].jump);
    for (std::size_t i = before + 1; i < server.received.inputs.size(); ++i) EXPECT_FALSE(server.received.inputs[i].jump);
    EXPECT_FALSE(client->jumpPressed);
    EXPECT_GT(replicaRoot()->position().y, standing + 0.1f) << "the predicted character left the floor";

    // A dead character has nothing to jump later with.
    client->jumpPressed = true;
    humanoid->setHealth(0);
    server.sendChanges();
    update(1.0 / 60);
    EXPECT_FALSE(client->jumpPressed);
}

TEST_F(PredictionTest, ReconciliationReplaysWhatTheServerHasNotApplied) {
    play();
    client->input = {1, 0, false};
    for (int i = 0; i < 20; ++i) update(0.25);  // 300 steps; only the last 240 are kept
    EXPECT_EQ(sequencesSent(), range(1, 300));
    const Vec3 at{0, 3, 0};
    const Vec3 running{16, 0, 0};
    auto replica = replicaRoot();
    ASSERT_NE(replica, nullptr);

    struct Case {
        std::uint32_t acknowledged;
        int replayed;
    };
    const Case cases[] = {
        {50, 240},   // older than the queue's front: nothing dropped, everything replayed
        {100, 200},  // 61 to 100 dropped, 101 to 300 replayed
        {100, 200},  // the same state again replays the same steps
        {1000, 0},   // newer than everything: the server's state exactly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.acknowledged);
        acknowledge(c.acknowledged, at, running, -90);
        update(0);
        expectNear(replica->position(), {at.x + c.replayed * kStepDistance, at.y, at.z}, 0.05f);
        expectNear(replica->orientation(), {0, -90, 0}, 0);
    }
    // Acknowledged steps are gone for good: an older state finds nothing left to replay.
    acknowledge(50, at, running, -90);
    update(0);
    expectNear(replica->position(), at, 0);
}

TEST_F(PredictionTest, StatesForOtherRootsOrWithoutACharacterAreIgnored) {
    play();
    client->input = {1, 0, false};
    update(0.25);
    auto replica = replicaRoot();
    const Vec3 predicted = replica->position();
    server.sendState({server.idOf(*root) + 1000, 0, {50, 3, 50}, {}, 0});
    update(0);
    expectNear(replica->position(), predicted, 0);
}

TEST_F(PredictionTest, StatesWithNumbersThatAreNotFiniteAreIgnored) {
    play();
    client->input = {1, 0, false};
    update(0.25);
    auto replica = replicaRoot();
    ASSERT_NE(replica, nullptr);
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        Vec3 position;
        Vec3 velocity;
        float facing;
    };
    const Case cases[] = {
        {"a position that is not a number", {nan, 3, 0}, {}, 0},
        {"an infinite velocity", {0, 3, 0}, {0, -inf, 0}, 0},
        {"a facing that is not a number", {0, 3, 0}, {}, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Vec3 before = replica->position();
        server.sendState({server.idOf(*root), 0, c.position, c.velocity, c.facing});
        update(0);
        expectNear(replica->position(), before, 0);
        // The prediction goes on from where it was.
        update(1.0 / 60);
        expectNear(replica->position(), {before.x + kStepDistance, before.y, before.z}, 1e-3f);
        expectNear(replica->orientation(), {0, -90, 0}, 0);
    }
}

TEST_F(PredictionTest, ServerPositionsOfTheOwnRootAreIgnoredOnlyWhilePredicting) {
    // Before a controller exists (in the snapshot's poll) the server's position is applied, and
    // the first controller starts from it.
    root->setPosition({7, 3, 7});
    net::MessageBuilder moved;
    server.replicator->writeChanges(moved);
    play(moved.take());
    auto replica = replicaRoot();
    expectNear(replica->position(), {7, 3, 7});

    // While predicting, the root's place comes from the prediction; other parts follow the server.
    auto other = std::make_shared<Part>();
    other->setParent(server.game->workspace());
    server.sendChanges();
    update(0);
    root->setPosition({100, 3, 100});
    root->setOrientation({0, 45, 0});
    root->setTransparency(0.5);
    other->setPosition({1, 2, 3});
    server.sendChanges();
    update(0);
    expectNear(replica->position(), {7, 3, 7});
    expectNear(replica->orientation(), {0, 0, 0});
    EXPECT_EQ(replica->transparency(), 0.5);
    bool otherMoved = false;
    for (const InstancePtr& i : game->workspace()->children())
        if (i->id() == other->id()) otherMoved = std::dynamic_pointer_cast<Part>(i)->position() == Vec3{1, 2, 3};
    EXPECT_TRUE(otherMoved);
}

TEST_F(PredictionTest, ANewControllerFacesForwardUntilItMoves) {
    root->setOrientation({0, 90, 0});
    play();
    auto replica = replicaRoot();
    expectNear(replica->orientation(), {0, 0, 0}, 0);
    client->input = {1, 0, false};
    update(1.0 / 60);
    expectNear(replica->orientation(), {0, -90, 0}, 0);
}

TEST_F(PredictionTest, UpdatesWithoutAStepChangeNothing) {
    play();
    client->input = {1, 0, false};
    update(1.0 / 60);
    auto replica = replicaRoot();
    int changes = 0;
    replica->Changed.connect([&](const ValueList&) { ++changes; });
    update(0.001);
    update(0.001);
    EXPECT_EQ(changes, 0);
    update(1.0 / 60);
    EXPECT_GT(changes, 0);
}

TEST_F(PredictionTest, DeathStopsThePredictionAndARespawnStartsAnew) {
    play();
    client->input = {1, 0, false};
    update(0.1);  // 6 steps
    EXPECT_EQ(sequencesSent(), range(1, 6));

    humanoid->setHealth(0);
    server.sendChanges();
    update(0.1);
    update(0.1);
    EXPECT_EQ(sequencesSent().size(), 6u) << "a dead character sends no input";
    acknowledge(6, {40, 3, 40});  // no controller: ignored
    update(0);

    character->destroy();
    spawn({20, 3, -20});
    server.sendChanges();
    update(0);
    auto replica = replicaRoot();
    ASSERT_NE(replica, nullptr);
    expectNear(replica->position(), {20, 3, -20});
    update(1.0 / 60);
    EXPECT_EQ(sequencesSent(), range(1, 7)) << "sequence numbers go on across deaths";
    EXPECT_GT(replica->position().x, 20.0f);
}

}  // namespace
}  // namespace orvane
