#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/datamodel.h"
#include "engine/core/humanoid.h"
#include "engine/core/part.h"
#include "engine/core/player.h"
#include "engine/core/remote_event.h"
#include "engine/core/script.h"
#include "engine/net/loopback.h"
#include "engine/net/network_server.h"
#include "engine/net/replicated_properties.h"
#include "engine/net/tests/session_support.h"

namespace orvane {
namespace {

using nettest::Bot;
using nettest::Bytes;
using nettest::Lines;
using nettest::LogCapture;
using nettest::rootOf;

constexpr double kFlushTick = 1.0 / 30.0;  // with the default send rate every such tick flushes

std::shared_ptr<Player> playerNamed(const DataModel& game, std::string_view name) {
    for (const auto& p : game.players()->getPlayers())
        if (p->name() == name) return p;
    return nullptr;
}

class NetworkServerTest : public ::testing::Test {
protected:
    NetworkServerTest() {
        floor->setName("Floor");
        floor->setAnchored(true);
        floor->setSize({400, 1, 400});
        floor->setPosition({0, 0, 0});
        floor->setParent(game->workspace());
        event->setParent(game->getService("ReplicatedStorage"));
    }

    void start(ServerOptions options = {}) {
        auto end = makeLoopbackServer();
        serverEnd = end.get();
        server = std::make_unique<NetworkServer>(game, std::move(end), std::move(options));
        server->start();
    }

    Bot& bot() {
        bots.push_back(std::make_unique<Bot>(*serverEnd));
        return *bots.back();
    }

    // A server on a scripted transport, with clients 1 and 2 connected and their Hellos waiting for
    // the next update.
    std::shared_ptr<nettest::ScriptedState> startScriptedWithTwoClients() {
        auto state = std::make_shared<nettest::ScriptedState>();
        server = std::make_unique<NetworkServer>(game, std::make_unique<nettest::ScriptedTransport>(state),
                                                 ServerOptions{});
        for (std::uint32_t c : {1u, 2u}) {
            state->incoming.push_back(TransportEvent::connected(c));
            state->incoming.push_back(TransportEvent::packet(c, nettest::helloBytes(fmt::format("P{}", c))));
        }
        return state;
    }

    // A bot that said Hello and got its snapshot.
    Bot& joined(std::string_view name, std::string_view token = {}) {
        Bot& b = bot();
        b.hello(name, token);
        tick();
        return b;
    }

    void tick(double dt = kFlushTick) {
        server->update(dt);
        for (auto& b : bots) b->poll();
    }

    std::shared_ptr<DataModel> game = DataModel::create();
    std::shared_ptr<Part> floor = std::make_shared<Part>();
    std::shared_ptr<RemoteEvent> event = std::make_shared<RemoteEvent>();
    std::unique_ptr<NetworkServer> server;
    Transport* serverEnd = nullptr;
    std::vector<std::unique_ptr<Bot>> bots;
    LogCapture log;
};

// ---- Joining ----

TEST_F(NetworkServerTest, GuestsAreNumberedInHelloOrderAndRefusalsUseNoNumber) {
    start({.maxPlayers = 3});
    Bot& first = joined("");
    Bot& refused = bot();
    refused.send(nettest::helloBytes("x", {}, 5));
    Bot& second = joined("");
    Bot& third = joined("Named");

    EXPECT_EQ(refused.reason, "This server runs a different version of Orvane");
    EXPECT_EQ(server->joinedCount(), 3);
    EXPECT_EQ(server->playerUserIds().size(), 3u);
    for (auto [name, id] : {std::pair{"Player1", 1.0}, {"Player2", 2.0}, {"Named", 3.0}}) {
        auto player = playerNamed(*game, name);
        ASSERT_NE(player, nullptr) << name;
        EXPECT_EQ(player->userId(), id);
        EXPECT_NE(player->character(), nullptr);
        EXPECT_TRUE(log.contains(fmt::format("[info] {} joined", name)));
    }
    for (Bot* b : {&first, &second, &third}) {
        ASSERT_FALSE(b->received.lines.empty());
        EXPECT_EQ(b->received.lines.front().substr(0, 7), "Welcome");
        EXPECT_FALSE(b->disconnected);
    }
    // The Welcome names each bot's own Player.
    EXPECT_EQ(third.received.lines.front(), fmt::format("Welcome {}", third.received.idOf(*playerNamed(*game, "Named"))));
}

TEST_F(NetworkServerTest, BadHellosAndMessagesAtTheWrongTime) {
    const std::string notUnderstood = "The server received a message it did not understand";
    const std::string otherVersion = "This server runs a different version of Orvane";
    struct Case {
        const char* what;
        bool joinFirst;
        Bytes packet;
        std::string reason;
    };
    const Bytes shortHello = [] {
        Bytes b = nettest::helloBytes("Name", "token");
        b.resize(b.size() - 3);
        return b;
    }();
    const Case cases[] = {
        {"version 5", false, nettest::helloBytes("a", {}, 5), otherVersion},
        {"version 7", false, nettest::helloBytes("a", {}, 7), otherVersion},
        {"a Hello too short for its fields", false, shortHello, notUnderstood},
        {"only a type byte", false, Bytes{1}, notUnderstood},
        {"FireServer before joining", false, nettest::fireServerBytes(1, {}), notUnderstood},
        {"Input before joining", false, nettest::inputBytes(1, 0, 0), notUnderstood},
        {"an unknown type", false, Bytes{9}, notUnderstood},
        {"a second Hello", true, nettest::helloBytes("again"), notUnderstood},
        {"Input with x not a number", true, nettest::inputBytes(1, std::nanf(""), 0), notUnderstood},
        {"Input with an infinite z", true, nettest::inputBytes(1, 0, INFINITY), notUnderstood},
        {"Input with a 33-bit sequence", true, nettest::inputBytes(4294967296ull, 0, 0), notUnderstood},
        {"FireServer with 65 arguments", true, nettest::fireServerBytes(1, ValueList(65)), notUnderstood},
        {"FireServer with a truncated value", true, Bytes{2, 1, 1, 4, 10, 'a'}, notUnderstood},
        {"a good Input, then an unknown type", true, nettest::concat({nettest::inputBytes(1, 0, 0), Bytes{200}}), notUnderstood},
    };
    start();
    Bot& bystander = joined("Bystander");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bot& b = c.joinFirst ? joined("Guest") : bot();
        if (!c.joinFirst) tick();
        const int before = server->joinedCount();
        b.send(c.packet);
        b.send(nettest::helloBytes("ignored"));  // nothing after the removal is read
        tick();
        EXPECT_TRUE(b.disconnected);
        EXPECT_EQ(b.reason, c.reason);
        EXPECT_EQ(server->joinedCount(), before - (c.joinFirst ? 1 : 0));
        if (c.joinFirst) {
            EXPECT_TRUE(log.contains(fmt::format("[info] Guest left ({})", c.reason)));
        }
    }
    EXPECT_FALSE(bystander.disconnected);
    EXPECT_EQ(playerNamed(*game, "ignored"), nullptr);
}

TEST_F(NetworkServerTest, HelloFireServerAndInputInOnePacketAreHandledInOrder) {
    start();
    const std::uint32_t eventId = joined("Scout").received.idOf(*event);
    ASSERT_NE(eventId, 0u);
    std::vector<ValueList> fired;
    event->OnServerEvent.connect([&](const ValueList& args) { fired.push_back(args); });

    Bot& b = bot();
    b.send(nettest::concat({nettest::helloBytes("Busy"), nettest::fireServerBytes(eventId, {Value(7.0)}),
                            nettest::inputBytes(1, 0, -1)}));
    tick();
    auto player = playerNamed(*game, "Busy");
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(std::get<InstancePtr>(fired[0][0]), player);
    EXPECT_EQ(std::get<double>(fired[0][1]), 7.0);
    ASSERT_FALSE(b.received.states.empty());
    EXPECT_EQ(b.received.states.back().sequence, 1u) << "the Input was applied";
}

TEST_F(NetworkServerTest, PlayerLimitCountsOnlyJoinedClients) {
    start({.maxPlayers = 2});
    Bot& silent = bot();
    tick();
    joined("A");
    joined("B");
    Bot& third = joined("C");
    EXPECT_EQ(third.reason, "The server is full");
    EXPECT_FALSE(silent.disconnected);
    EXPECT_EQ(server->joinedCount(), 2);

    // Nobody gets in with a limit of 0 or below.
    for (int limit : {0, -1}) {
        game = DataModel::create();
        bots.clear();
        start({.maxPlayers = limit});
        EXPECT_EQ(joined("D").reason, "The server is full");
    }
}

TEST_F(NetworkServerTest, NamesLoseControlBytesAndAreCutToTwentyBytes) {
    struct Case {
        std::string requested;
        double userId;
        std::string expected;
    };
    const Case cases[] = {
        {"Tab\tNew\nLine", 1, "TabNewLine"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXY", 1, "ABCDEFGHIJKLMNOPQRST"},
        {"  spaced  ", 1, "  spaced  "},
        {"\x7f\x01\x1f", 3, "Player3"},
        {"", 12.9, "Player12"},
        {"", -4, "Player-4"},
        {"", std::nan(""), "Player0"},
        // Never inside a character: 19 ASCII bytes and a 2-byte character keep only the ASCII.
        {"abcdefghijklmnopqrs\xc3\xa9", 1, "abcdefghijklmnopqrs"},
        {"abcdefghijklmnopqr\xc3\xa9xyz", 1, "abcdefghijklmnopqr\xc3\xa9"},
        {"abcdefghijklmnopq\xe2\x82\xac\xe2\x82\xac", 1, "abcdefghijklmnopq\xe2\x82\xac"},
        {"abcdefghijklmnopqrs\xf0\x9f\x98\x80", 1, "abcdefghijklmnopqrs"},
        {"abcdefghijklmnopq\xf0\x9f\x98\x80", 1, "abcdefghijklmnopq"},
        {"\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80", 1,
         "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80"},
        // Bytes that are no UTF-8 at all are cut at 20, as before.
        {std::string(25, '\x80'), 1, std::string(20, '\x80')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        EXPECT_EQ(playerDisplayName(c.requested, c.userId), c.expected);
    }
}

// Joins are let in four an update, in the order their Hellos came, with what followed each Hello;
// players already playing are served as before. 256 Hellos may wait; one more is told the server
// is busy, and so is one that waited ten seconds.
TEST_F(NetworkServerTest, JoinsArePacedPerUpdateInTheOrderTheyCame) {
    start({.maxPlayers = 1000});
    Bot& playing = joined("Playing");
    tick();
    std::vector<Bot*> burst;
    for (int i = 0; i < 10; ++i) {
        Bot& b = bot();
        Bytes packet = nettest::helloBytes(fmt::format("Burst{}", i));
        if (i == 9) packet.push_back(static_cast<std::uint8_t>(net::ClientMessage::Hello));  // a second Hello
        b.send(packet);
        burst.push_back(&b);
    }
    const std::size_t before = playing.packets;
    for (int expected : {4, 8, 9}) {
        tick();
        EXPECT_EQ(server->joinedCount(), 1 + expected);
        EXPECT_GT(playing.packets, before) << "the player already there is served";
    }
    for (int i = 0; i < 9; ++i) {
        EXPECT_FALSE(burst[i]->disconnected) << i;
        EXPECT_NE(playerNamed(*game, fmt::format("Burst{}", i)), nullptr) << i;
    }
    EXPECT_EQ(burst[9]->reason, "The server received a message it did not understand")
        << "what followed a waiting Hello is handled with it";

    std::vector<Bot*> waiting;
    for (std::size_t i = 0; i < kJoinsPerTick + kMaxWaitingJoins + 1; ++i) {
        Bot& b = bot();
        b.hello(fmt::format("Wait{}", i));
        waiting.push_back(&b);
    }
    tick();
    EXPECT_EQ(waiting.back()->reason, "The server is busy, try again");
    EXPECT_FALSE(waiting[waiting.size() - 2]->disconnected);
    EXPECT_EQ(server->joinedCount(), 10 + kJoinsPerTick);
    // A tick as long as the Hello deadline: four more get in, the rest waited too long.
    tick(kHelloDeadlineSeconds);
    EXPECT_EQ(server->joinedCount(), 10 + 2 * kJoinsPerTick);
    EXPECT_EQ(waiting[waiting.size() - 2]->reason, "The server is busy, try again");
}

// A server that falls behind flushes less often and lets fewer in per update, but still some.
TEST_F(NetworkServerTest, ASlowedDownServerFlushesAndAdmitsLess) {
    start({.maxPlayers = 1000});
    Bot& counter = joined("Counter");
    tick();
    struct Case {
        int slowdown;
        std::size_t flushesPerSecond;
        int joinsPerTick;
    };
    int joinedBefore = server->joinedCount();
    for (const Case c : {Case{1, 30, 4}, Case{2, 15, 2}, Case{3, 10, 1}, Case{4, 7, 1}}) {
        server->setSlowdown(c.slowdown);
        EXPECT_EQ(server->joinsPerTick(), c.joinsPerTick) << c.slowdown;
        tick(0.5);  // a fresh start for the flush interval
        counter.clear();
        for (int i = 0; i < 60; ++i) tick(1.0 / 60);
        EXPECT_NEAR(static_cast<double>(counter.received.states.size()), static_cast<double>(c.flushesPerSecond), 1)
            << c.slowdown;
        for (int i = 0; i < 6; ++i) bot().hello(fmt::format("S{}-{}", c.slowdown, i));
        tick(1.0 / 60);
        EXPECT_EQ(server->joinedCount(), joinedBefore + c.joinsPerTick) << c.slowdown;
        for (int i = 0; i < 6; ++i) tick(1.0 / 60);
        joinedBefore += 6;
        EXPECT_EQ(server->joinedCount(), joinedBefore) << "the rest waited their turn";
    }
    server->setSlowdown(9);
    EXPECT_EQ(server->joinsPerTick(), 1) << "never none";
    server->setSlowdown(0);
    EXPECT_EQ(server->slowdown(), 1);
}

// ---- Join tokens ----

class JoinTokenTest : public NetworkServerTest {
protected:
    // Tokens are "user:<id>:<name>"; anything else is refused.
    static ServerOptions checked(int maxPlayers = 50) {
        ServerOptions options;
        options.maxPlayers = maxPlayers;
        options.verifyJoinToken = [](std::string_view token, std::string& error) -> std::optional<PlayerIdentity> {
            if (!token.starts_with("user:")) {
                error = "The join token has expired";
                return std::nullopt;
            }
            token.remove_prefix(5);
            const auto colon = token.find(':');
            PlayerIdentity id;
            id.userId = std::stod(std::string(token.substr(0, colon)));
            id.name = std::string(token.substr(colon + 1));
            id.avatar = Avatar{};
            id.avatar->shirt = "asset://shirt";
            id.clubs = {{5, ClubRole::Owner}};
            return id;
        };
        return options;
    }
};

TEST_F(JoinTokenTest, RefusedTokenIsLoggedAndSentAsTheReason) {
    start(checked());
    Bot& b = joined("Mallory", "forged");
    EXPECT_EQ(b.reason, "The join token has expired");
    EXPECT_TRUE(log.contains("[warn] Turned a player away: The join token has expired"));
    EXPECT_EQ(server->joinedCount(), 0);
}

TEST_F(JoinTokenTest, IdentityReplacesTheRequestedName) {
    start(checked());
    joined("Asked", "user:42:Verified");
    auto player = playerNamed(*game, "Verified");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->userId(), 42);
    ASSERT_TRUE(player->avatar.has_value());
    EXPECT_EQ(player->avatar->shirt, "asset://shirt");
    EXPECT_EQ(player->clubRole(5), static_cast<std::int32_t>(ClubRole::Owner));
    EXPECT_EQ(playerNamed(*game, "Asked"), nullptr);
    EXPECT_EQ(server->playerUserIds(), std::vector<double>{42});
}

TEST_F(JoinTokenTest, JoiningAgainReplacesTheEarlierConnectionEvenOnAFullServer) {
    start(checked(2));
    Bot& first = joined("", "user:42:Ann");
    Bot& other = joined("", "user:7:Bob");
    auto oldPlayer = playerNamed(*game, "Ann");
    auto oldCharacter = oldPlayer->character();

    Bot& again = joined("", "user:42:Ann");
    EXPECT_EQ(first.reason, "You joined this game from somewhere else");
    EXPECT_FALSE(again.disconnected);
    EXPECT_FALSE(other.disconnected);
    EXPECT_TRUE(oldPlayer->destroyed());
    EXPECT_TRUE(oldCharacter->destroyed());
    EXPECT_EQ(server->joinedCount(), 2);
    const long left = log.indexOf("[info] Ann left (You joined this game from somewhere else)");
    ASSERT_GE(left, 0);
    EXPECT_GT(log.lines.size(), static_cast<std::size_t>(left + 1));
    EXPECT_EQ(log.lines.back(), "[info] Ann joined");

    // A different user still finds it full.
    EXPECT_EQ(joined("", "user:8:Cy").reason, "The server is full");
}

// A join refused because the server is full leaves the token usable: it is used up only by the
// join that lets the player in.
TEST_F(JoinTokenTest, AJoinRefusedForAFullServerLeavesTheTokenUsable) {
    ServerOptions options = checked(1);
    std::vector<std::string> spent;
    options.verifyJoinToken = [&spent, check = options.verifyJoinToken](std::string_view token, std::string& error) {
        if (std::ranges::find(spent, token) != spent.end()) {
            error = "The join token was already used";
            return std::optional<PlayerIdentity>();
        }
        auto identity = check(token, error);
        if (identity) identity->admitted = [&spent, token = std::string(token)] { spent.push_back(token); };
        return identity;
    };
    start(std::move(options));
    Bot& first = joined("", "user:1:Ann");
    EXPECT_EQ(joined("", "user:2:Bob").reason, "The server is full");
    EXPECT_EQ(spent, std::vector<std::string>{"user:1:Ann"});

    first.end.reset();
    tick();
    Bot& again = joined("", "user:2:Bob");
    EXPECT_FALSE(again.disconnected) << again.reason;
    EXPECT_EQ(server->playerUserIds(), std::vector<double>{2});
    EXPECT_EQ(joined("", "user:2:Bob").reason, "The join token was already used");
}

// ---- Allowances ----

TEST_F(NetworkServerTest, PacketAllowanceOf480PerTickFromAFreshConnection) {
    start();
    // An empty packet costs a token and nothing else; the Hello is the last packet of the tick.
    for (int empties : {479, 480}) {
        SCOPED_TRACE(empties);
        Bot& b = bot();
        for (int i = 0; i < empties; ++i) b.send({});
        b.hello(fmt::format("Sender{}", empties));
        tick();
        const bool overBudget = empties == 480;
        EXPECT_EQ(b.disconnected, overBudget);
        if (overBudget) {
            EXPECT_EQ(b.reason, "Your game sent the server too many messages");
        }
        EXPECT_EQ(playerNamed(*game, fmt::format("Sender{}", empties)) != nullptr, !overBudget)
            << "packets after the removal are ignored";
    }
    // The allowance refills at 240 a second, after the tick's packets.
    for (int second : {70, 71}) {
        SCOPED_TRACE(second);
        Bot& b = bot();
        for (int i = 0; i < 470; ++i) b.send({});
        tick(0.25);  // 10 left, then 60 more
        for (int i = 0; i < second; ++i) b.send({});
        tick();
        EXPECT_EQ(b.disconnected, second == 71);
    }
}

// A client that sent little for a while may send what its allowance gathered in one burst, as
// happens after a stall on the path, up to ten seconds' worth; one packet more removes it.
TEST_F(NetworkServerTest, PacketAllowanceTakesABurstOfTenSecondsAfterAQuietTime) {
    start();
    for (int burst : {2400, 2401}) {
        SCOPED_TRACE(burst);
        Bot& b = joined(fmt::format("Quiet{}", burst));
        for (int i = 0; i < 12 * 30; ++i) tick();
        for (int i = 0; i < burst; ++i) b.send({});
        tick();
        EXPECT_EQ(b.disconnected, burst == 2401);
    }
}

TEST_F(NetworkServerTest, RemoteEventAllowanceDropsAndWarnsAtMostOnceASecond) {
    start();
    const std::uint32_t eventId = joined("Scout").received.idOf(*event);
    int fired = 0;
    event->OnServerEvent.connect([&](const ValueList&) { ++fired; });
    const std::string warning = "[warn] Dropping remote events from Spammer: more than 60 per second";

    Bot& b = bot();
    std::vector<Bytes> messages{nettest::helloBytes("Spammer")};
    for (int i = 0; i < 61; ++i) messages.push_back(nettest::fireServerBytes(eventId, {Value(double(i))}));
    b.send(nettest::concat(messages));
    tick(1.0 / 60);
    EXPECT_EQ(fired, 60);
    EXPECT_EQ(log.count(warning), 1u);

    // One token a tick at 60 ticks a second; drops within the second stay quiet.
    for (int i = 0; i < 5; ++i) b.send(nettest::fireServerBytes(eventId, {}));
    tick(1.0 / 60);
    EXPECT_EQ(fired, 61);
    EXPECT_EQ(log.count(warning), 1u);

    for (int i = 0; i < 70; ++i) tick(1.0 / 60);  // 71 tokens by now, 1.2 s after the warning
    for (int i = 0; i < 80; ++i) b.send(nettest::fireServerBytes(eventId, {}));
    tick(1.0 / 60);
    EXPECT_EQ(fired, 61 + 71);
    EXPECT_EQ(log.count(warning), 2u);
    EXPECT_FALSE(b.disconnected);
}

TEST_F(NetworkServerTest, UnknownEventIdsCostATokenAndDoNothing) {
    auto notAnEvent = std::make_shared<Folder>();
    notAnEvent->setParent(game->getService("ReplicatedStorage"));
    start();
    Bot& scout = joined("Scout");
    const std::uint32_t eventId = scout.received.idOf(*event);
    const std::uint32_t folderId = scout.received.idOf(*notAnEvent);
    int fired = 0;
    event->OnServerEvent.connect([&](const ValueList&) { ++fired; });

    Bot& b = bot();
    std::vector<Bytes> messages{nettest::helloBytes("Prober")};
    for (std::uint64_t id : {std::uint64_t{folderId}, std::uint64_t{99999}, std::uint64_t{0}, std::uint64_t{1} << 40})
        for (int i = 0; i < 15; ++i) messages.push_back(nettest::fireServerBytes(id, {}));
    messages.push_back(nettest::fireServerBytes(eventId, {}));
    b.send(nettest::concat(messages));
    tick(1.0 / 60);
    EXPECT_EQ(fired, 0) << "the 60 tokens were spent on ids that name no event";
    EXPECT_FALSE(b.disconnected);
}

TEST_F(NetworkServerTest, InputIsNormalisedAndMovesTheCharacter) {
    start();
    struct Case {
        float x, z;
        float dx, dz;  // per step at walk speed 16
    };
    const float step = 16.0f / 60;
    const Case cases[] = {{3, 4, 0.6f * step, 0.8f * step}, {0.6f, 0.8f, 0.6f * step, 0.8f * step},
                          {0.3f, 0.4f, 0.3f * step, 0.4f * step}};
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("({}, {})", c.x, c.z));
        Bot& b = joined("Walker");
        auto player = playerNamed(*game, "Walker");
        std::vector<Bytes> standStill;
        for (int i = 1; i <= 20; ++i) standStill.push_back(nettest::inputBytes(i, 0, 0));
        b.send(nettest::concat(standStill));
        for (int i = 0; i < 30; ++i) tick(1.0 / 60);  // land and refill
        auto root = rootOf(*player);
        const Vec3 before = root->position();
        b.send(nettest::inputBytes(21, c.x, c.z));
        tick(1.0 / 60);
        EXPECT_NEAR(root->position().x - before.x, c.dx, 1e-3f);
        EXPECT_NEAR(root->position().z - before.z, c.dz, 1e-3f);
        b.end.reset();
        tick();
    }
}

// ---- Leaving, kicking, shutting down ----

TEST_F(NetworkServerTest, ClientThatLeavesIsRemovedWithItsPlayerAndCharacter) {
    start();
    Bot& b = joined("Quiet");
    Bot& watcher = joined("Watcher");
    auto player = playerNamed(*game, "Quiet");
    auto character = player->character();
    const std::uint32_t playerId = watcher.received.idOf(*player);
    watcher.clear();

    b.end->disconnect(1, "");
    tick();
    EXPECT_TRUE(log.contains("[info] Quiet left (disconnected)"));
    EXPECT_TRUE(player->destroyed());
    EXPECT_TRUE(character->destroyed());
    EXPECT_EQ(server->joinedCount(), 1);
    EXPECT_NE(std::find(watcher.received.lines.begin(), watcher.received.lines.end(), fmt::format("Destroy {}", playerId)),
              watcher.received.lines.end());
}

// What a peer chose (its name, its reason for leaving) is logged with control characters escaped,
// so it can neither forge a log line nor send commands to a terminal.
TEST_F(NetworkServerTest, PeerTextIsLoggedWithControlCharactersEscaped) {
    start();
    Bot& b = joined("Eve\u009b2J");
    b.end->disconnect(1, "bye\n[error] forged\x1b[2J");
    tick();
    EXPECT_TRUE(log.contains("[info] Eve\\u009b2J joined"));
    EXPECT_TRUE(log.contains("[info] Eve\\u009b2J left (bye\\x0a[error] forged\\x1b[2J)"));
}

TEST_F(NetworkServerTest, KickUserRemovesTheFirstMatchingPlayer) {
    start();
    Bot& a = joined("A");
    Bot& b = joined("B");
    server->kickUser(2, "You were kicked");
    server->kickUser(99, "nobody");
    tick();
    EXPECT_EQ(b.reason, "You were kicked");
    EXPECT_FALSE(a.disconnected);
    EXPECT_TRUE(log.contains("[info] B left (You were kicked)"));
    EXPECT_EQ(server->playerUserIds(), std::vector<double>{1});
}

TEST_F(NetworkServerTest, ConnectionsThatNeverSayHelloAreClosedAfterTenSeconds) {
    start();
    Bot& idle = bot();
    Bot& player = joined("Player");
    for (int i = 0; i < 29; ++i) tick(1.0 / 3);  // 9.7 s
    EXPECT_FALSE(idle.disconnected);
    tick(1.0 / 3);
    tick(1.0 / 3);
    EXPECT_EQ(idle.reason, "You took too long to join");
    EXPECT_FALSE(player.disconnected);
}

TEST_F(NetworkServerTest, DestroyingTheServerClosesEveryConnectionAndKeepsThePlayers) {
    start();
    Bot& idle = bot();
    Bot& b = joined("Stays");
    auto player = playerNamed(*game, "Stays");
    server.reset();
    idle.poll();
    b.poll();
    EXPECT_EQ(idle.reason, "The server shut down");
    EXPECT_EQ(b.reason, "The server shut down");
    EXPECT_FALSE(player->destroyed());
    EXPECT_EQ(player->parent(), game->players());
    EXPECT_FALSE(log.contains("[info] Stays left (The server shut down)"));
    EXPECT_EQ(game->networkHooks(), nullptr);
    EXPECT_EQ(game->role(), NetworkRole::Server);
}

TEST_F(NetworkServerTest, RepeatedConnectedRemovesTheOldRecordsPlayer) {
    auto state = std::make_shared<nettest::ScriptedState>();
    server = std::make_unique<NetworkServer>(game, std::make_unique<nettest::ScriptedTransport>(state), ServerOptions{});
    state->incoming.push_back(TransportEvent::connected(7));
    state->incoming.push_back(TransportEvent::packet(7, nettest::helloBytes("Twice")));
    server->update(kFlushTick);
    auto first = playerNamed(*game, "Twice");
    ASSERT_NE(first, nullptr);
    auto character = first->character();

    state->incoming.push_back(TransportEvent::connected(7));
    state->incoming.push_back(TransportEvent::packet(7, nettest::helloBytes("Twice")));
    server->update(kFlushTick);
    EXPECT_TRUE(first->destroyed());
    EXPECT_TRUE(character->destroyed());
    EXPECT_TRUE(log.contains("[info] Twice left (disconnected)"));
    EXPECT_EQ(server->joinedCount(), 1) << "the fresh record joined again";
    EXPECT_EQ(game->players()->getPlayers().size(), 1u);
}

// ---- Remote events from server scripts ----

TEST_F(NetworkServerTest, HooksOnTheServer) {
    start();
    joined("Here");
    auto here = playerNamed(*game, "Here");
    auto absent = std::make_shared<Player>();
    absent->setName("Absent");

    EXPECT_EQ(event->fireServer({}), "FireServer can only be called on a client");
    EXPECT_EQ(server->fireServer(*event, {}), "FireServer can only be called on a client");
    EXPECT_EQ(event->fireClient(here.get(), ValueList(64)), "");
    EXPECT_EQ(event->fireClient(here.get(), ValueList(65)), "Remote events take at most 64 arguments");
    EXPECT_EQ(event->fireAllClients(ValueList(65)), "Remote events take at most 64 arguments");
    EXPECT_EQ(event->fireClient(absent.get(), {}), "Absent is not connected");
    EXPECT_EQ(event->fireAllClients({}), "");
}

// A script's remote events: the argument count is refused before anything is converted (the
// function below would be refused otherwise), and what waits for the next flush holds at most the
// scripts' memory limit; once flushed, events go out again.
TEST_F(NetworkServerTest, ScriptRemoteEventsAreCountedFirstAndTheirQueueIsBounded) {
    auto script = std::make_shared<Script>();
    script->setSource(R"(
        local ev = game:GetService("ReplicatedStorage").RemoteEvent
        local many = {} for i = 1, 65 do many[i] = print end
        print(pcall(ev.FireAllClients, ev, table.unpack(many)))
        local s = string.rep("x", 1000000)
        local t = {} for i = 1, 10 do t[i] = s end
        local sent = 0
        local ok, err = pcall(function() while true do ev:FireAllClients(t) sent += 1 end end)
        print(sent, err)
        task.wait() -- the flush of this tick comes after the scripts
        task.wait()
        print(pcall(ev.FireAllClients, ev, t))
    )");
    script->setParent(game->getService("ServerScriptService"));
    ServerOptions options;
    options.limits.memoryBytes = 16u << 20;
    // Encoding two events of 10 MB is slow on a busy machine; the budget is not what is tested.
    options.limits.timeBudgetSeconds = 5;
    start(options);
    tick();
    tick();
    EXPECT_TRUE(log.contains("[info] [server] false\tRemote events take at most 64 arguments"));
    EXPECT_TRUE(log.contains("[info] [server] 1\tServerScriptService.Script:8: Too much remote-event data is waiting "
                             "to be sent: at most 16777216 bytes per network update"));
    EXPECT_TRUE(log.contains("[info] [server] true"));
}

// ---- Flush ----

TEST_F(NetworkServerTest, FlushHappensAtMostOncePerSendInterval) {
    start();
    Bot& b = joined("Counter");
    b.clear();
    for (int i = 0; i < 9; ++i) tick(0.01);  // flushes at 0.04 (0.0067 carried) and 0.07
    EXPECT_EQ(b.received.states.size(), 2u);
    b.clear();
    tick(1.0);  // a long tick flushes once, not thirty times
    EXPECT_EQ(b.received.states.size(), 1u);
}

TEST_F(NetworkServerTest, WhatEachClientReceivesPerFlushInOrder) {
    auto hidden = std::make_shared<RemoteEvent>();
    hidden->setParent(game->getService("ServerStorage"));
    start();
    Bot& early = joined("Early");
    const std::uint32_t eventId = early.received.idOf(*event);
    const std::uint32_t floorId = early.received.idOf(*floor);
    early.clear();

    // A PlayerAdded handler answers the newcomer at once.
    game->players()->PlayerAdded.connect([&](const ValueList& args) {
        auto player = std::dynamic_pointer_cast<Player>(std::get<InstancePtr>(args[0]));
        EXPECT_EQ(event->fireClient(player.get(), {Value("hi")}), "");
    });
    Bot& silent = bot();
    Bot& late = bot();
    late.hello("Late");
    floor->setTransparency(0.5);
    EXPECT_EQ(event->fireAllClients({Value(1.0)}), "");
    EXPECT_EQ(hidden->fireAllClients({}), "");
    tick();

    const auto lateRoot = rootOf(*playerNamed(*game, "Late"));
    const auto earlyRoot = rootOf(*playerNamed(*game, "Early"));
    // The newcomer: the snapshot (no separate changes), its character, then the events.
    Lines lateOutline = late.received.outline();
    EXPECT_EQ(lateOutline,
              (Lines{fmt::format("Welcome {}", late.received.idOf(*playerNamed(*game, "Late"))), "SnapshotDone",
                     fmt::format("CharacterState {} @0", late.received.idOf(*lateRoot)),
                     fmt::format("FireClient {} [1]", eventId), fmt::format("FireClient {} [1]", eventId)}));
    // In the order they were queued: the one for everybody came before the newcomer's Hello.
    EXPECT_EQ(std::get<double>(late.received.fired[0].args[0]), 1.0);
    EXPECT_EQ(std::get<std::string>(late.received.fired[1].args[0]), "hi");
    // The earlier player: the changes (Late's arrival, the floor's change), its own character,
    // and only the event for everybody.
    EXPECT_NE(std::find(early.received.lines.begin(), early.received.lines.end(), fmt::format("Property {} #{}", floorId, net::propertyIndex(Part::staticDescriptor(), "Transparency"))),
              early.received.lines.end());
    EXPECT_EQ(early.received.outline(), (Lines{fmt::format("CharacterState {} @0", early.received.idOf(*earlyRoot)),
                                               fmt::format("FireClient {} [1]", eventId)}));
    EXPECT_EQ(silent.packets, 0u) << "a client that has not joined receives nothing";
}

TEST_F(NetworkServerTest, FlushWithoutClientsStillEmptiesTheQueues) {
    start();
    floor->setTransparency(0.25);
    event->fireAllClients({Value(1.0)});
    tick();  // nobody to send to
    Bot& b = joined("Later");
    b.clear();
    tick();
    EXPECT_EQ(b.received.outline(), (Lines{fmt::format("CharacterState {} @0", b.received.idOf(*rootOf(*playerNamed(*game, "Later"))))}));
    EXPECT_TRUE(b.received.fired.empty());
}

TEST_F(NetworkServerTest, EventsForPlayersWhoLeftOrFromUnreplicatedEventsReachNobody) {
    start();
    Bot& staying = joined("Staying");
    Bot& leaving = joined("Leaving");
    auto leaver = playerNamed(*game, "Leaving");
    staying.clear();
    EXPECT_EQ(event->fireClient(leaver.get(), {Value(1.0)}), "");
    leaving.end.reset();
    tick();
    EXPECT_TRUE(staying.received.fired.empty());

    auto gone = std::make_shared<RemoteEvent>();
    gone->setParent(game->getService("ReplicatedStorage"));
    tick();
    EXPECT_EQ(gone->fireAllClients({}), "");
    gone->destroy();
    tick();
    EXPECT_TRUE(staying.received.fired.empty());
}

TEST_F(NetworkServerTest, DeadCharactersSendNoStateUntilTheyRespawn) {
    start();
    Bot& b = joined("Mortal");
    auto player = playerNamed(*game, "Mortal");
    auto humanoid = std::dynamic_pointer_cast<Humanoid>(player->character()->findFirstChildOfClass("Humanoid"));
    humanoid->setHealth(0);
    b.clear();
    for (int i = 0; i < 80; ++i) tick();  // 2.67 s
    EXPECT_TRUE(b.received.states.empty());
    for (int i = 0; i < 12; ++i) tick();
    ASSERT_FALSE(b.received.states.empty());
    EXPECT_EQ(b.received.states.back().rootId, b.received.idOf(*rootOf(*player)));
}

TEST_F(NetworkServerTest, AClientWhoseSendsStallIsRemovedOnlyAfterItsGraceAtTheEndOfTheFlush) {
    auto state = startScriptedWithTwoClients();
    server->update(kFlushTick);
    state->sent.clear();
    state->refuse.insert(2);
    event->fireAllClients({Value(1.0)});
    floor->setTransparency(0.5);
    // Refused packets wait; the client goes once nothing was taken for the whole grace.
    const int graceTicks = static_cast<int>(kStalledSendSeconds / kFlushTick);
    for (int i = 0; i < graceTicks - 2; ++i) server->update(kFlushTick);
    EXPECT_TRUE(state->disconnects.empty());
    EXPECT_EQ(server->joinedCount(), 2);
    for (int i = 0; i < 4; ++i) server->update(kFlushTick);

    EXPECT_EQ(state->disconnects,
              (std::vector<std::pair<std::uint32_t, std::string>>{{2, "Your connection could not keep up with the game"}}));
    EXPECT_TRUE(log.contains("[info] P2 left (Your connection could not keep up with the game)"));
    nettest::ServerTrace toFirst;
    for (const auto& [c, packet] : state->sent) {
        EXPECT_EQ(c, 1u);
        toFirst.read(packet);
    }
    EXPECT_EQ(toFirst.fired.size(), 1u);
    EXPECT_EQ(server->joinedCount(), 1);
}

// A large world's welcome goes out as fast as the connection takes it, over many flushes, with
// what changed meanwhile behind it in order; a slow reader is not dropped for it.
TEST_F(NetworkServerTest, ALargeWelcomeIsPacedToTheConnection) {
    for (int i = 0; i < 3000; ++i) {
        auto part = std::make_shared<Part>();
        part->setName(fmt::format("Crate{}", i));
        part->setAnchored(true);
        part->setParent(game->workspace());
    }
    auto state = startScriptedWithTwoClients();
    state->takes[2] = 1;
    server->update(kFlushTick);
    floor->setTransparency(0.5);
    event->fireAllClients({Value(1.0)});
    int flushes = 1;
    while (state->takes[2] == 0 && flushes < 2000) {
        state->takes[2] = 1;
        server->update(kFlushTick);
        ++flushes;
    }
    state->takes.erase(2);
    for (int i = 0; i < 3; ++i) server->update(kFlushTick);
    EXPECT_GT(flushes, 4);
    EXPECT_TRUE(state->disconnects.empty());
    EXPECT_EQ(server->joinedCount(), 2);

    nettest::ServerTrace first, second;
    for (const auto& [c, packet] : state->sent) (c == 1 ? first : second).read(packet);
    const auto withoutStates = [](const nettest::Lines& lines) {
        nettest::Lines out;
        for (const std::string& line : lines) {
            if (!line.starts_with("CharacterState") && !line.starts_with("Welcome")) out.push_back(line);
        }
        return out;
    };
    EXPECT_GT(first.lines.size(), 3000u);
    EXPECT_EQ(withoutStates(second.lines), withoutStates(first.lines));
    EXPECT_EQ(second.fired.size(), 1u);
    EXPECT_FALSE(second.states.empty());
}

// A reader slower than the world is not sent every change: what waits for it keeps each changed
// property once, written with its value when its turn comes, so it gets fewer, newer values and
// stays as long as its connection takes something.
TEST_F(NetworkServerTest, ASlowReaderGetsTheLatestValuesInsteadOfEveryChange) {
    auto mover = std::make_shared<Part>();
    mover->setAnchored(true);
    mover->setParent(game->workspace());
    auto state = startScriptedWithTwoClients();
    server->update(kFlushTick);
    constexpr int kFlushes = 300;  // ten seconds
    for (int i = 0; i < kFlushes; ++i) {
        mover->setPosition({static_cast<float>(i), 5, 0});
        // The slow reader's connection takes one packet every tenth flush.
        state->takes[2] = i % 10 == 0 ? 1 : 0;
        server->update(kFlushTick);
    }
    state->takes.erase(2);
    for (int i = 0; i < 3; ++i) server->update(kFlushTick);
    EXPECT_TRUE(state->disconnects.empty());
    EXPECT_EQ(server->joinedCount(), 2);

    nettest::ServerTrace fast, slow;
    for (const auto& [c, packet] : state->sent) (c == 1 ? fast : slow).read(packet);
    const auto moves = [&](const nettest::ServerTrace& trace) {
        const std::string prefix = fmt::format("Property {} ", trace.idOf(*mover));
        return std::ranges::count_if(trace.lines, [&](const std::string& line) { return line.starts_with(prefix); });
    };
    EXPECT_GE(moves(fast), kFlushes);
    EXPECT_GE(moves(slow), 1);
    EXPECT_LE(moves(slow), 4 * kFlushes / 10);
}

// While a client's transport is busy (its peer acknowledges, but slower than it is sent to) the
// server offers it nothing more: the changes wait, each property once, and none of that time
// counts as a stall, however long it lasts. Once the transport has room the client gets the
// newest values.
TEST_F(NetworkServerTest, ABusyConnectionIsHeldBackButNeverDroppedForIt) {
    auto mover = std::make_shared<Part>();
    mover->setAnchored(true);
    mover->setParent(game->workspace());
    auto state = startScriptedWithTwoClients();
    server->update(kFlushTick);
    const std::size_t welcomed = state->sent.size();
    state->busy.insert(2);
    const int flushes = static_cast<int>(3 * kStalledSendSeconds / kFlushTick);
    for (int i = 0; i < flushes; ++i) {
        mover->setPosition({static_cast<float>(i), 5, 0});
        server->update(kFlushTick);
    }
    EXPECT_TRUE(state->disconnects.empty());
    EXPECT_EQ(server->joinedCount(), 2);
    EXPECT_TRUE(std::none_of(state->sent.begin() + static_cast<std::ptrdiff_t>(welcomed), state->sent.end(),
                             [](const auto& sent) { return sent.first == 2; }));

    state->busy.erase(2);
    for (int i = 0; i < 3; ++i) server->update(kFlushTick);
    nettest::ServerTrace slow;
    for (const auto& [c, packet] : state->sent)
        if (c == 2) slow.read(packet);
    const std::string prefix = fmt::format("Property {} ", slow.idOf(*mover));
    EXPECT_EQ(std::ranges::count_if(slow.lines, [&](const std::string& line) { return line.starts_with(prefix); }), 1);
    EXPECT_FALSE(slow.states.empty());
    EXPECT_TRUE(state->disconnects.empty());
}

// A player who applies what the server sends to a replica of the game, over a loopback end.
class MovementTest : public NetworkServerTest {
protected:
    // Unanchored parts in a grid above the floor, 3 studs apart: they fall, each by itself.
    void dropParts(int count) {
        constexpr int kSide = 55;
        for (int i = 0; i < count; ++i) {
            auto part = std::make_shared<Part>();
            part->setSize({1, 1, 1});
            part->setPosition({float(i % kSide) * 3 - 80, 5, float(i / kSide) * 3 - 80});
            part->setParent(game->workspace());
            parts.push_back(part);
        }
    }

    // Starts the server and takes the snapshot.
    void join() {
        start();
        end = connectLoopback(*serverEnd);
        end->send(1, nettest::helloBytes("Watcher"));
        flushOnce();
        ASSERT_TRUE(replica.snapshotDone);
    }

    // One flush; the bytes the player received in it.
    std::size_t flushOnce() {
        server->update(kFlushTick);
        std::vector<TransportEvent> events;
        end->poll(events);
        std::size_t bytes = 0;
        for (const TransportEvent& e : events) {
            if (e.kind != TransportEvent::Data) continue;
            bytes += e.data.size();
            EXPECT_TRUE(replica.apply({e.data}));
        }
        return bytes;
    }

    std::shared_ptr<Part> replicaOf(const Instance& instance, const nettest::Replica& of) const {
        for (const InstancePtr& child : of.game->workspace()->children())
            if (child->id() == instance.id()) return std::dynamic_pointer_cast<Part>(child);
        return nullptr;
    }
    std::shared_ptr<Part> replicaOf(const Instance& instance) const { return replicaOf(instance, replica); }

    // Parts whose position the player does not have.
    int partsBehind(const nettest::Replica& of) const {
        int behind = 0;
        for (const auto& part : parts) {
            const auto copy = replicaOf(*part, of);
            behind += copy == nullptr || copy->position() != part->position();
        }
        return behind;
    }
    int partsBehind() const { return partsBehind(replica); }

    // The flushes that all parts' moves need at once, and one more: a part's position takes well
    // under 40 bytes.
    int flushesForAllParts() const { return static_cast<int>(parts.size() * 40 / kMovementBytesPerFlush) + 2; }

    std::vector<std::shared_ptr<Part>> parts;
    std::unique_ptr<Transport> end;
    nettest::Replica replica;
};

// While a flush's movement fits, the player has every part where the server has it after each flush.
TEST_F(MovementTest, MovementThatFitsArrivesWhole) {
    dropParts(300);
    join();
    for (int flush = 0; flush < 20; ++flush) {
        flushOnce();
        EXPECT_EQ(partsBehind(), 0) << "flush " << flush;
    }
    EXPECT_LT(parts.front()->position().y, 5.0f);
}

// A world whose simulation moves more parts than one flush's movement takes: the player is sent
// the moves over several flushes, never more than the budget at once, and has every part's final
// position within as many flushes as that many moves need. What the game itself changes in the
// meantime (a property, a destroy) is not held back behind the moves.
TEST_F(MovementTest, MovementBeyondTheBudgetIsSpreadOverFlushesAndHoldsBackNothingElse) {
    dropParts(3000);
    join();

    // The parts fall: each flush carries at most the budget (one part's moves over it at most,
    // and the character's state), and fewer moves than there were.
    constexpr std::size_t kSlack = 256;
    for (int flush = 0; flush < 10; ++flush) {
        EXPECT_LE(flushOnce(), kMovementBytesPerFlush + kSlack);
        EXPECT_GT(partsBehind(), 0);
    }

    // Set by the game while moves wait: sent in the same flush.
    parts[0]->setColor({1, 0, 0, 1});
    parts[1]->setPosition({0, 40, 0});
    floor->setTransparency(0.5);
    const std::string goneId = parts[2]->id();
    parts[2]->destroy();
    flushOnce();
    ASSERT_NE(replicaOf(*parts[0]), nullptr);
    EXPECT_EQ(replicaOf(*parts[0])->color(), parts[0]->color());
    EXPECT_EQ(replicaOf(*parts[1])->position(), parts[1]->position());
    EXPECT_EQ(replicaOf(*floor)->transparency(), 0.5);
    EXPECT_EQ(replicaOf(*parts[2]), nullptr);
    parts.erase(parts.begin() + 2);

    // Anchored, the parts stop where they are; the moves still waiting arrive within the flushes
    // that all parts' moves need at once.
    for (const auto& part : parts) part->setAnchored(true);
    int flushes = 0;
    while (partsBehind() > 0 && flushes < 100) {
        flushOnce();
        ++flushes;
    }
    EXPECT_EQ(partsBehind(), 0);
    EXPECT_GT(flushes, 1);
    EXPECT_LE(flushes, flushesForAllParts());
    EXPECT_EQ(nettest::describeReplicatedTree(*replica.game).find(goneId), std::string::npos);
}

// The moves that go out while a client's connection is busy wait for that client, and once it has
// room it catches up at the same pace; the other client is not held back meanwhile.
TEST_F(MovementTest, AClientThatWasBusyCatchesUpOnTheMovesItMissed) {
    dropParts(3000);
    auto state = startScriptedWithTwoClients();
    nettest::Replica replicas[2];
    std::size_t applied = 0;
    // One flush; the bytes each client was sent in it.
    const auto flushOnce = [&] {
        server->update(kFlushTick);
        std::size_t bytes[2] = {0, 0};
        for (; applied < state->sent.size(); ++applied) {
            const auto& [connection, packet] = state->sent[applied];
            bytes[connection - 1] += packet.size();
            EXPECT_TRUE(replicas[connection - 1].apply({packet}));
        }
        return std::pair{bytes[0], bytes[1]};
    };
    flushOnce();  // the snapshots
    ASSERT_TRUE(replicas[0].snapshotDone && replicas[1].snapshotDone);

    // Busy while the parts fall, and until every move has gone out to the other client.
    state->busy.insert(2);
    for (int flush = 0; flush < 10; ++flush) {
        const auto [first, second] = flushOnce();
        EXPECT_LE(first, kMovementBytesPerFlush + 256);
        EXPECT_EQ(second, 0u);
    }
    for (const auto& part : parts) part->setAnchored(true);
    for (int flush = 0; flush < flushesForAllParts(); ++flush) EXPECT_EQ(flushOnce().second, 0u);
    EXPECT_EQ(partsBehind(replicas[0]), 0);
    EXPECT_GT(partsBehind(replicas[1]), 0);

    state->busy.erase(2);
    int flushes = 0;
    while ((partsBehind(replicas[0]) > 0 || partsBehind(replicas[1]) > 0) && flushes < 100) {
        flushOnce();
        ++flushes;
    }
    EXPECT_EQ(partsBehind(replicas[0]), 0);
    EXPECT_EQ(partsBehind(replicas[1]), 0);
    EXPECT_LE(flushes, flushesForAllParts());
    EXPECT_TRUE(state->disconnects.empty());
}

}  // namespace
}  // namespace orvane
