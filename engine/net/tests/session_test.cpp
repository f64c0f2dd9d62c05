/*
 * Each end runs in one process over the loopback and is advanced by hand, one fixed step per tick,
 * so a test can say after which tick something has to be true. TestGame builds the server's
 * content first; a fixture test then adds its scripts and handlers, creates the session over that
 * game and only after that calls tick. The two ends hold separate trees, so a test finds the
 * client's copy of an instance by the id of the server's one. The last test does without a session
 * and steps one server, several clients and a hand-driven connection itself.
 */
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/core/datamodel.h"
#include "engine/core/humanoid.h"
#include "engine/core/part.h"
#include "engine/core/player.h"
#include "engine/core/remote_event.h"
#include "engine/core/script.h"
#include "engine/net/local_session.h"
#include "engine/net/loopback.h"
#include "engine/net/tests/replica.h"
#include "engine/net/tests/session_support.h"

namespace orvane {
namespace {

using nettest::findById;
using nettest::LogCapture;
using nettest::rootOf;

// Sixty ticks make one simulated second, which the walking distance checked below depends on.
constexpr double kFrame = 1.0 / 60;

// A game with a floor to walk on, a remote event and a part that server code moves.
struct TestGame {
    // Runs before any session exists, so the floor, the event and the mover are already in the
    // game when a server starts on it.
    TestGame() {
        floor->setAnchored(true);
        floor->setSize({400, 1, 400});
        floor->setParent(game->workspace());
        event->setName("Chat");
        event->setParent(game->getService("ReplicatedStorage"));
        mover->setAnchored(true);
        mover->setPosition({10, 5, 10});
        mover->setParent(game->workspace());
    }

    std::shared_ptr<DataModel> game = DataModel::create();
    std::shared_ptr<Part> floor = std::make_shared<Part>();
    std::shared_ptr<RemoteEvent> event = std::make_shared<RemoteEvent>();
    std::shared_ptr<Part> mover = std::make_shared<Part>();
};

// TestGame is a base, so the game is built before the session member and destroyed after it.
class LocalSessionTest : public ::testing::Test, protected TestGame {
protected:
    // Needs a session: the test must have created one, since the pointer starts out null.
    void tick(int frames = 1) {
        for (int i = 0; i < frames; ++i) session->update(kFrame);
    }

    std::unique_ptr<LocalSession> session;
    // Capturing starts before the test body, so lines written by the session's constructor are
    // included. Being declared after the session, it is destroyed first and misses what a session
    // still alive at the end logs while going down.
    LogCapture log;
};

TEST_F(LocalSessionTest, ThePairComesUpInTwoTicks) {
    session = std::make_unique<LocalSession>(game, "", ServerOptions{});
    EXPECT_EQ(game->role(), NetworkRole::Server);
    EXPECT_EQ(session->client->dataModel->role(), NetworkRole::Client);
    int joinedInTick = 0;
    int ticks = 0;
    // Holds the number of the tick in which the handler ran; it stays 0 if the player is never
    // added. The counter is raised before each tick, so the first one counts as 1.
    game->players()->PlayerAdded.connect([&](const ValueList&) { joinedInTick = ticks; });

    ++ticks;
    tick();
    EXPECT_EQ(session->client->state, NetworkClient::Joining);
    EXPECT_EQ(session->server->joinedCount(), 0);
    ++ticks;
    tick();
    EXPECT_EQ(joinedInTick, 2);
    EXPECT_EQ(session->client->state, NetworkClient::Playing);
    // An empty name gives the guest's number on both ends.
    const auto local = session->client->dataModel->players()->localPlayer();
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->name(), "Player1");
    EXPECT_EQ(game->players()->getPlayers().at(0)->name(), "Player1");
    EXPECT_EQ(local->userId(), 1);
    EXPECT_TRUE(log.contains("[info] Player1 joined"));
}

TEST_F(LocalSessionTest, AGamePlaysThroughTheSession) {
    session = std::make_unique<LocalSession>(game, "Ada", ServerOptions{});
    NetworkClient& client = *session->client;
    const auto& clientGame = client.dataModel;

    // Remote events both ways: the server answers every client event with the sender's name.
    std::vector<std::string> heard;
    // On the server the sender comes first and the client's own values follow from index 1; on the
    // client the values start at index 0. An empty string returned from a fire call means it was
    // accepted.
    event->OnServerEvent.connect([&](const ValueList& args) {
        auto sender = std::dynamic_pointer_cast<Player>(std::get<InstancePtr>(args[0]));
        heard.push_back(std::get<std::string>(args[1]));
        EXPECT_EQ(event->fireClient(sender.get(), {Value("hello " + sender->name())}), "");
    });
    tick(2);
    ASSERT_EQ(client.state, NetworkClient::Playing);
    // The cast gives null both for a missing instance and for one of another class, so the
    // assertion after it covers both.
    auto clientEvent = std::dynamic_pointer_cast<RemoteEvent>(findById(*clientGame, event->id()));
    ASSERT_NE(clientEvent, nullptr);
    std::vector<std::string> answers;
    clientEvent->OnClientEvent.connect([&](const ValueList& args) { answers.push_back(std::get<std::string>(args[0])); });
    EXPECT_EQ(clientEvent->fireServer({Value("hi")}), "");
    // Enough ticks for the round trip. Comparing whole vectors also shows that each message was
    // delivered exactly once.
    tick(3);
    EXPECT_EQ(heard, std::vector<std::string>{"hi"});
    EXPECT_EQ(answers, std::vector<std::string>{"hello Ada"});

    // Property changes follow.
    mover->setPosition({-3, 7, 2});
    tick(2);
    auto clientMover = std::dynamic_pointer_cast<Part>(findById(*clientGame, mover->id()));
    ASSERT_NE(clientMover, nullptr);
    EXPECT_EQ(clientMover->position(), (Vec3{-3, 7, 2}));

    // The own character walks at once on the client; the server follows and agrees.
    auto serverPlayer = game->players()->getPlayers().at(0);
    auto serverRoot = rootOf(*serverPlayer);
    auto clientRoot = rootOf(*clientGame->players()->localPlayer());
    ASSERT_NE(serverRoot, nullptr);
    ASSERT_NE(clientRoot, nullptr);
    // A copy, because the root moves on while the later checks still need the starting point.
    const Vec3 start = clientRoot->position();
    client.input = {0, -1, false};
    // This single step and the 59 after it hold the input for 60 frames, one second, in which the
    // character covers about 16 units towards negative z.
    session->update(kFrame);
    EXPECT_LT(clientRoot->position().z, start.z) << "predicted before the server saw the input";
    tick(59);
    client.input = {};
    // Frames without input let the server work through what is still on its way and both
    // characters come to rest, so their positions can be compared tightly.
    tick(30);
    EXPECT_NEAR(clientRoot->position().z, start.z - 16, 0.5f);
    EXPECT_NEAR(serverRoot->position().x, clientRoot->position().x, 1e-3f);
    EXPECT_NEAR(serverRoot->position().y, clientRoot->position().y, 1e-3f);
    EXPECT_NEAR(serverRoot->position().z, clientRoot->position().z, 1e-3f);
}

template <typename T>
void addScript(const InstancePtr& parent, std::string source) {
    // The source is set before the parent, so the script is complete by the time it enters the
    // tree.
    auto script = std::make_shared<T>();
    script->setSource(std::move(source));
    script->setParent(parent);
}

// Messages up to the largest packet cross; a remote event above it is refused at once in the code
// that fires it, and a replicated text above it reaches the players empty, with an error line
// naming the instance, while the join goes on.
TEST_F(LocalSessionTest, MessagesAboveTheLargestPacketAreRefusedAtTheSender) {
    // 15 * 1,048,576 = 15,728,640 bytes, which must still cross. The other text is one byte over
    // the limit on its own, before any encoding is added.
    const std::string big(15u << 20, 'b');
    const std::string tooBig(kMaxTransportPacketBytes + 1, 't');
    auto kept = std::make_shared<LocalScript>();
    kept->setName("Kept");
    kept->setSource(std::string(300000, '-'));
    kept->setParent(game->getService("ReplicatedStorage"));
    auto emptied = std::make_shared<LocalScript>();
    emptied->setName("Emptied");
    emptied->setSource(tooBig);
    emptied->setParent(game->getService("ReplicatedStorage"));

    session = std::make_unique<LocalSession>(game, "Ada", ServerOptions{});
    NetworkClient& client = *session->client;
    tick(3);
    ASSERT_EQ(client.state, NetworkClient::Playing);
    const auto sourceOf = [&](const std::shared_ptr<LocalScript>& script) {
        auto replica = std::dynamic_pointer_cast<LocalScript>(findById(*client.dataModel, script->id()));
        // A missing replica gives 1, which matches neither expected size, so it can't pass for a
        // script that arrived empty.
        return replica ? replica->source().size() : std::size_t(1);
    };
    EXPECT_EQ(sourceOf(kept), 300000u);
    EXPECT_EQ(sourceOf(emptied), 0u);
    // The capture compares whole lines, so the limit named here, 196,608 bytes below the largest
    // packet, has to match the logged one exactly.
    EXPECT_TRUE(log.contains(fmt::format("[error] ReplicatedStorage.Emptied's Source takes {} bytes, more than one "
                                         "message carries ({}): players get it empty",
                                         tooBig.size(), kMaxTransportPacketBytes - 131072 - 65536)));

    auto clientEvent = std::dynamic_pointer_cast<RemoteEvent>(findById(*client.dataModel, event->id()));
    ASSERT_NE(clientEvent, nullptr);
    std::vector<std::size_t> serverHeard, clientHeard;
    event->OnServerEvent.connect([&](const ValueList& args) { serverHeard.push_back(std::get<std::string>(args[1]).size()); });
    clientEvent->OnClientEvent.connect([&](const ValueList& args) { clientHeard.push_back(std::get<std::string>(args[0]).size()); });
    // The reported size includes encoding bytes on top of the text, so only its leading digits are
    // compared: 2,000,001 would give the prefix 2000, which 2,000,010 also has.
    const auto refused = [&](const std::string& error) {
        return error.starts_with(fmt::format("The remote event's data takes {}", tooBig.size() / 1000)) &&
               error.ends_with(fmt::format(" bytes; one event carries at most {}", kMaxTransportPacketBytes));
    };
    // The refusal comes back from the call itself, without a tick. Firing the oversized values
    // first means the single entry in each list later proves that they never arrived and that the
    // connection still works.
    const std::string byServer = event->fireAllClients({Value(tooBig)});
    const std::string byClient = clientEvent->fireServer({Value(tooBig)});
    EXPECT_TRUE(refused(byServer)) << byServer;
    EXPECT_TRUE(refused(byClient)) << byClient;
    EXPECT_EQ(event->fireAllClients({Value(big)}), "");
    EXPECT_EQ(clientEvent->fireServer({Value(big)}), "");
    tick(3);
    EXPECT_EQ(serverHeard, std::vector<std::size_t>{big.size()});
    EXPECT_EQ(clientHeard, std::vector<std::size_t>{big.size()});
    EXPECT_EQ(client.state, NetworkClient::Playing);
}

TEST_F(LocalSessionTest, ScriptsOnBothEndsTalkThroughRemoteEvents) {
    addScript<Script>(game->getService("ServerScriptService"), R"(
        local chat = game.ReplicatedStorage.Chat
        print("server up")
        game.Players.PlayerAdded:Connect(function(player)
            print("welcome " .. player.Name)
            chat:FireClient(player, "hello", player.UserId)
        end)
        chat.OnServerEvent:Connect(function(player, text)
            print(player.Name .. " says " .. text)
            chat:FireAllClients("echo " .. text)
        end)
    )");
    // A script that fails must cost one error line and nothing else: the session still comes up
    // and the other scripts go on.
    addScript<Script>(game->getService("ServerScriptService"), "error('on purpose')");
    addScript<LocalScript>(game->getService("StarterPlayer"), R"(
        local chat = game.ReplicatedStorage.Chat
        print("I am " .. game.Players.LocalPlayer.Name)
        chat.OnClientEvent:Connect(function(a, b)
            print("got " .. tostring(a) .. " " .. tostring(b))
            if a == "hello" then chat:FireServer("hi there") end
        end)
    )");
    session = std::make_unique<LocalSession>(game, "Ada", ServerOptions{});
    EXPECT_TRUE(log.contains("[info] [server] server up")) << "server scripts run during construction";
    EXPECT_EQ(log.lines.size(), 2u);
    EXPECT_NE(log.lines.back().find("on purpose"), std::string::npos);
    EXPECT_TRUE(log.lines.back().starts_with("[error] [server] ")) << log.lines.back();

    tick(6);
    const std::vector<std::string> expected = {
        "[info] Ada joined",
        "[info] [server] welcome Ada",
        "[info] [Ada] I am Ada",
        // Sent by the PlayerAdded handler with the snapshot, before the client scripts ran.
        "[info] [Ada] got hello 1",
        "[info] [server] Ada says hi there",
        "[info] [Ada] got echo hi there nil",
    };
    // Skips the two lines checked after construction and compares all the rest, so an extra or
    // reordered line fails too. The echo has one value, hence the nil, and as it isn't "hello" the
    // client doesn't answer again.
    EXPECT_EQ(std::vector<std::string>(log.lines.begin() + 2, log.lines.end()), expected);
}

TEST_F(LocalSessionTest, DestroyingTheSessionLeavesTheGameWithItsPlayer) {
    session = std::make_unique<LocalSession>(game, "Stay", ServerOptions{});
    tick(3);
    auto player = game->players()->getPlayers().at(0);
    auto character = player->character();
    // The player and character pointers were taken beforehand, so both can be examined once the
    // session is gone.
    session.reset();
    EXPECT_FALSE(player->destroyed());
    EXPECT_FALSE(character->destroyed());
    EXPECT_EQ(game->networkHooks(), nullptr);
    // Shutting down must not be logged as the player leaving.
    for (const auto& line : log.lines) EXPECT_EQ(line.find(" left ("), std::string::npos) << line;
}

// ---- Many clients, and one that sends garbage ----

TEST(RogueClient, RandomBytesNeverDisturbTheOthers) {
    TestGame world;
    LogCapture log;
    auto serverEnd = makeLoopbackServer();
    // Taken before the move below: moving the unique_ptr leaves the transport where it is, so
    // later connections can still be made through this reference.
    Transport& listener = *serverEnd;
    NetworkServer server(world.game, std::move(serverEnd), ServerOptions{});
    server.start();

    std::vector<std::unique_ptr<NetworkClient>> good;
    for (int i = 0; i < 3; ++i)
        good.push_back(std::make_unique<NetworkClient>(DataModel::create(), connectLoopback(listener),
                                                       fmt::format("Good{}", i), ScriptLimits{}));

    // A fixed seed, so a failing run can be repeated.
    std::mt19937 random(12345);
    std::unique_ptr<nettest::Bot> rogue;
    int rogues = 0;
    std::set<std::string> reasons;
    auto randomPacket = [&](bool helloFirst) {
        nettest::Bytes packet;
        // A name of 0 to 29 copies of one arbitrary byte, which may be zero or not valid UTF-8.
        // The random bytes then follow the Hello in the same packet.
        if (helloFirst) packet = nettest::helloBytes(std::string(random() % 30, char(random())));
        const std::size_t n = random() % 48;
        for (std::size_t i = 0; i < n; ++i) {
            // Mostly plausible message types, so that the readers behind them get exercised.
            packet.push_back(static_cast<std::uint8_t>(i == 0 && random() % 4 != 0 ? 1 + random() % 3 : random()));
        }
        return packet;
    };

    for (int tick = 0; tick < 900; ++tick) {
        // A rogue that was cut off is replaced in the next tick. About half of them start with a
        // proper Hello, so garbage arrives both before and after joining.
        if (!rogue || rogue->disconnected) {
            if (rogue) reasons.insert(rogue->reason);
            rogue = std::make_unique<nettest::Bot>(listener);
            ++rogues;
            if (random() % 2) rogue->hello(fmt::format("Rogue{}", rogues));
        }
        for (int p = 0; p < 4; ++p) rogue->send(randomPacket(random() % 8 == 0));
        // Moves at ticks 50, 150 and so on up to 850, which leaves 49 more ticks for the last
        // position to reach the clients before it is compared.
        if (tick % 100 == 50) world.mover->setPosition({float(tick), 5, 0});
        for (auto& c : good) c->input = {std::sin(tick * 0.05f), std::cos(tick * 0.05f), tick % 90 == 0};
        // The server goes first, then the clients, then the rogue's poll, which decides whether
        // the next tick opens a new connection.
        server.update(kFrame);
        for (auto& c : good) c->update(kFrame);
        rogue->poll();
    }

    // Without this the loop over the reasons could pass on an empty set.
    EXPECT_GT(rogues, 20);
    for (const auto& reason : reasons)
        EXPECT_TRUE(reason == "The server received a message it did not understand" ||
                    reason == "This server runs a different version of Orvane")
            << reason;
    for (auto& c : good) {
        SCOPED_TRACE(c->dataModel->players()->localPlayer() ? c->dataModel->players()->localPlayer()->name() : "?");
        ASSERT_EQ(c->state, NetworkClient::Playing);
        auto mover = std::dynamic_pointer_cast<Part>(findById(*c->dataModel, world.mover->id()));
        ASSERT_NE(mover, nullptr);
        EXPECT_EQ(mover->position(), world.mover->position());
        // Every good player sees the other good players.
        int others = 0;
        // The count includes the client's own player, hence 3. Filtering by prefix leaves out a
        // rogue that happens to be joined at the end.
        for (const auto& p : c->dataModel->players()->getPlayers()) others += p->name().starts_with("Good") ? 1 : 0;
        EXPECT_EQ(others, 3);
    }
    int goodOnServer = 0;
    for (const auto& p : world.game->players()->getPlayers()) goodOnServer += p->name().starts_with("Good") ? 1 : 0;
    EXPECT_EQ(goodOnServer, 3);
}

}  // namespace
}  // namespace orvane
