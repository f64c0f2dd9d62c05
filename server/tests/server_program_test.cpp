// The real OrvaneServer program: its command line and exit codes, a project served to players over
// UDP, hub mode against the fake hub, the empty timer and the stop signals.
#include <signal.h>

#include <filesystem>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "engine/core/datamodel.h"
#include "engine/core/part.h"
#include "engine/core/remote_event.h"
#include "engine/files/package.h"
#include "engine/files/tests/temp_folder.h"
#include "engine/net/network_client.h"
#include "engine/net/udp/udp_transport.h"
#include "hub/signing.h"
#include "platform/process_sandbox.h"
#include "server/tests/hub_fixture.h"
#include "server/tests/server_process.h"
#include "tests/fakehub/endpoints.h"

namespace orvane {
namespace {

using testing::ServerProcess;
using namespace std::chrono_literals;

const std::string kProgram = ORVANE_SERVER_PROGRAM;
const std::string kExample = ORVANE_EXAMPLE_FOLDER;

// Output is split at newlines, so one usage message becomes three entries and the tag stands on
// the first alone. The spaces matter, because the test compares whole lines.
const std::vector<std::string> kUsageLines = {
    "[error] Usage: OrvaneServer <projectFolder> [--port 27015] [--max-players 50]",
    "       OrvaneServer --hub <url> (--game-key <key> | --instance-token <token>) [--port 27015]",
    "                    [--public-address <host>] [--exit-when-empty <seconds>] [--cache <folder>]",
};

// A player over UDP on a fresh game of its own.
struct UdpPlayer {
    // ASSERT macros return from the function and cannot be used in a constructor, so a failed
    // connection is recorded with EXPECT and construction goes on. The join token is stored here
    // before any test ticks the client.
    UdpPlayer(std::uint16_t port, const std::string& name, const std::string& token = {}) {
        std::string error;
        auto transport = connectUdp("127.0.0.1:" + std::to_string(port), error);
        EXPECT_TRUE(transport) << error;
        client = std::make_unique<NetworkClient>(DataModel::create(), std::move(transport), name, ScriptLimits{});
        client->joinToken = token;
    }
    NetworkClient::State state() const { return client->state; }
    // Looks in this player's own copy of the game, so a hit shows that the object reached the
    // client. A missing service gives null instead of a crash.
    InstancePtr find(std::string_view service, std::string_view name) const {
        const InstancePtr container = client->dataModel->getService(service);
        return container ? container->findFirstChild(name) : nullptr;
    }

    std::unique_ptr<NetworkClient> client;
};

// Ticks the players about 60 times a second until done holds; false after 15 s without.
bool play(const std::vector<UdpPlayer*>& players, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    // The condition comes before the first tick, so one that already holds returns at once without
    // updating anybody. It runs on the test's thread, between ticks, so it can read client state
    // and captured variables without a lock.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Players left out of the list are not updated during the wait. Tests therefore pass
        // everyone whose state has to move, or who should go on playing meanwhile.
        for (UdpPlayer* player : players) player->client->update(1.0 / 60);
        std::this_thread::sleep_for(16ms);
    }
    return true;
}

// Waits for exactly this state: a player who is turned away while Playing is awaited still uses up
// the 15 s before this returns false.
bool playUntilState(UdpPlayer& player, NetworkClient::State state) {
    return play({&player}, [&] { return player.state() == state; });
}

// Meant for the message after an assertion, which is evaluated only when the assertion fails. It
// is a snapshot, so lines that arrive later are not in it.
std::string dump(const ServerProcess& server) {
    std::string text;
    for (const std::string& line : server.lines()) text += line + "\n";
    return text;
}

TEST(ServerProgram, RefusedCommandLinesPrintTheUsageAndExitWithOne) {
    // In order: no folder, a port above 65535, an option without its value, a port that wraps, a
    // hub without credentials, a folder together with a hub, an unknown option, and zero players.
    // 4294994311 is 2^32 + 27015, so a parser that cut it to 32 bits would see the valid port
    // 27015 and start.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {kExample, "--port", "70000"},
        {kExample, "--port"},
        {kExample, "--port", "4294994311"},
        {"--hub", "http://127.0.0.1:1"},
        {kExample, "--hub", "http://127.0.0.1:1", "--game-key", "k"},
        {kExample, "--verbose", "yes"},
        {kExample, "--max-players", "0"},
    };
    for (const auto& args : cases) {
        ServerProcess server(kProgram, args);
        EXPECT_EQ(server.waitForExit(), 1) << ::testing::PrintToString(args);
        // Whole-list equality also fails on extra output before or after the usage. It has to
        // follow waitForExit, which returns an exit code only after waiting for the output to
        // close.
        EXPECT_EQ(server.lines(), kUsageLines) << ::testing::PrintToString(args);
    }
}

TEST(ServerProgram, ProjectStartUpFailuresExitWithOne) {
    const std::uint16_t port = testing::freeUdpPort();
    ServerProcess holder(kProgram, {kExample, "--port", std::to_string(port)});
    // The line shows that the port is taken before the second program starts. Without this wait
    // the two would race for it, and either could lose.
    ASSERT_TRUE(holder.waitForLine("[info] Serving ")) << dump(holder);

    ServerProcess taken(kProgram, {kExample, "--port", std::to_string(port)});
    EXPECT_EQ(taken.waitForExit(), 1);
    EXPECT_TRUE(taken.hasLine(fmt::format("[error] Could not listen on UDP port {}", port))) << dump(taken);

    // Turning the process filter off (for debugging) is said as a warning.
    ServerProcess missing(kProgram, {"/nonexistent/game"}, {"ORVANE_NO_SECCOMP=1"});
    EXPECT_EQ(missing.waitForExit(), 1);
    // The program has already ended, so waitForLine serves here for its prefix match: the text
    // after the colon is left open, while hasLine would need the whole line.
    EXPECT_TRUE(missing.waitForLine("[error] Could not open /nonexistent/game: ")) << dump(missing);
    EXPECT_TRUE(missing.hasLine("[warn] Sandbox: off (ORVANE_NO_SECCOMP=1): game scripts run without the process filter"))
        << dump(missing);
}

TEST(ServerProgram, ServesAProjectToPlayersOverUdp) {
    const std::uint16_t port = testing::freeUdpPort();
    ServerProcess server(kProgram, {kExample, "--port", std::to_string(port), "--max-players", "2"});
    ASSERT_TRUE(server.waitForLine(fmt::format("[info] Serving examples on UDP port {} (Ctrl+C to stop)", port)))
        << dump(server);
    // Its scripts run behind the process filter, in a process no other can reach.
    EXPECT_TRUE(server.waitForLine(std::string("[info] Sandbox: process filter on: ") + platform::kProcessFilterRefuses +
                                   "; not dumpable; writes "))
        << dump(server);

    UdpPlayer ada(port, "Ada");
    UdpPlayer bea(port, "Bea");
    // Both are ticked in one call, so they connect side by side and neither stands still while the
    // other joins.
    ASSERT_TRUE(play({&ada, &bea}, [&] {
        return ada.state() == NetworkClient::Playing && bea.state() == NetworkClient::Playing;
    })) << ada.client->disconnectReason << "\n" << dump(server);
    EXPECT_TRUE(ada.find("Workspace", "Baseplate"));
    EXPECT_TRUE(bea.find("Workspace", "Block"));
    EXPECT_TRUE(server.waitForLine("[info] Ada joined"));
    EXPECT_TRUE(server.waitForLine("[info] Bea joined"));

    // The limit of two is reached.
    UdpPlayer cy(port, "Cy");
    // Ada and Bea hold both places given by --max-players 2, so the third player is the first over
    // the limit. The refusal must reach the client as a reason, not just as a lost connection.
    ASSERT_TRUE(playUntilState(cy, NetworkClient::Disconnected));
    EXPECT_EQ(cy.client->disconnectReason, "The server is full");

    server.signal(SIGINT);
    EXPECT_EQ(server.waitForExit(), 0);
    EXPECT_TRUE(server.hasLine("[info] Shutting down"));
    // Ada is ticked again only after the process has ended, so the reason she reports must have
    // been sent before it exited.
    EXPECT_TRUE(playUntilState(ada, NetworkClient::Disconnected));
    EXPECT_EQ(ada.client->disconnectReason, "The server shut down");
}

TEST(ServerProgram, ServerScriptsRunAndAnswerRemoteEvents) {
    const std::uint16_t port = testing::freeUdpPort();
    ServerProcess server(kProgram, {kExample, "--port", std::to_string(port)});
    ASSERT_TRUE(server.waitForLine("[info] Serving ")) << dump(server);
    // hasLine does not wait, so this counts on the script's greeting having been read by the time
    // the Serving line is seen.
    EXPECT_TRUE(server.hasLine("[info] [server] Hello from the server!"));

    UdpPlayer ada(port, "Ada");
    UdpPlayer bea(port, "Bea");
    ASSERT_TRUE(play({&ada, &bea}, [&] {
        return ada.state() == NetworkClient::Playing && bea.state() == NetworkClient::Playing;
    })) << ada.client->disconnectReason << "\n" << dump(server);
    EXPECT_TRUE(ada.find("Workspace", "Crate")) << "the server script drops crates";

    // A remote event to the server script, which paints the block and tells everyone.
    auto paint = std::dynamic_pointer_cast<RemoteEvent>(ada.find("ReplicatedStorage", "Paint"));
    // The two events are taken from different players on purpose: Ada fires Paint and Bea listens
    // to Announce, so the answer has to pass through the server. The cast gives null for a missing
    // object or another class, and the ASSERT below stops before either is used.
    auto announce = std::dynamic_pointer_cast<RemoteEvent>(bea.find("ReplicatedStorage", "Announce"));
    ASSERT_TRUE(paint && announce);
    std::vector<std::string> announced;
    // The handler runs while play ticks Bea, on this same thread, so announced needs no lock. The
    // type is checked first because std::get throws when the value is not a string.
    auto listening = announce->OnClientEvent.connect([&](const ValueList& args) {
        if (!args.empty() && std::holds_alternative<std::string>(args[0])) {
            announced.push_back(std::get<std::string>(args[0]));
        }
    });
    const Color red{1, 0, 0, 1};
    EXPECT_EQ(paint->fireServer({red}), "");
    // This is Bea's copy of the block. Ada sent the request and nothing here paints it locally, so
    // a red block on this side means the server's change was replicated.
    auto block = std::dynamic_pointer_cast<Part>(bea.find("Workspace", "Block"));
    ASSERT_TRUE(block);
    EXPECT_TRUE(play({&ada, &bea}, [&] {
        return std::count(announced.begin(), announced.end(), "Ada painted the block") > 0;
    })) << dump(server);
    // Waited for separately, since the colour and the announcement need not arrive in the same
    // tick.
    EXPECT_TRUE(play({&ada, &bea}, [&] { return block->color() == red; }));
}

TEST(ServerProgram, EndsWhenNobodyPlaysForTheGivenTime) {
    const std::uint16_t port = testing::freeUdpPort();
    ServerProcess server(kProgram, {kExample, "--port", std::to_string(port), "--exit-when-empty", "1.5"});
    ASSERT_TRUE(server.waitForLine("[info] Serving ")) << dump(server);
    {
        UdpPlayer ada(port, "Ada");
        ASSERT_TRUE(playUntilState(ada, NetworkClient::Playing)) << dump(server);
        // Two seconds is longer than the 1.5 s limit, so a timer that ignored the joined player
        // would have ended the server by now.
        const auto until = std::chrono::steady_clock::now() + 2s;
        // The result is not needed: the condition is the clock itself and holds after 2 s, well
        // inside play's 15 s.
        play({&ada}, [&] { return std::chrono::steady_clock::now() > until; });
        // With a limit of 0 ms this polls once and returns -1 for a program that still runs. A
        // program ended by a signal gives -1 too, but it could not go on to write the "Ada left"
        // line awaited below.
        EXPECT_EQ(server.waitForExit(0ms), -1) << "a joined player keeps the server running";
    }
    // Ada's client was destroyed at the end of the block above. The empty time starts from her
    // leaving, so this line is awaited before the exit.
    ASSERT_TRUE(server.waitForLine("[info] Ada left"));
    EXPECT_EQ(server.waitForExit(), 0);
    EXPECT_TRUE(server.hasLine("[info] Nobody has played for 1.5 seconds")) << dump(server);
    EXPECT_TRUE(server.hasLine("[info] Shutting down"));
}

// 20 Heartbeat handlers that each spin 200 ms: the server keeps ticking, lets a player in, warns
// about the script, ends when nobody has played for 3 s and stops on a signal.
TEST(ServerProgram, SpinningScriptsDoNotHoldTheServer) {
    orvane::testing::TempFolder game;
    std::filesystem::copy(kExample, game.path(), std::filesystem::copy_options::recursive);
    // Replaces the main server script in the temporary copy, so the example folder itself stays as
    // it is. Run to their end, the handlers would take 20 x 0.2 s = 4 s for every Heartbeat, far
    // more than the 100 ms named in the warning expected below.
    game.write("scripts/ServerScriptService/Main.server.luau", R"(
        local rs = game:GetService("RunService")
        for i = 1, 20 do
            rs.Heartbeat:Connect(function() local t = os.clock() while os.clock() - t < 0.2 do end end)
        end
    )");
    const std::uint16_t port = testing::freeUdpPort();
    ServerProcess server(kProgram, {game.path().string(), "--port", std::to_string(port), "--exit-when-empty", "3"});
    ASSERT_TRUE(server.waitForLine("[info] Serving ")) << dump(server);
    {
        UdpPlayer ada(port, "Ada");
        ASSERT_TRUE(playUntilState(ada, NetworkClient::Playing)) << dump(server);
        // The prefix stops after the script's name, so whatever position the server adds behind it
        // does not matter.
        EXPECT_TRUE(server.waitForLine("[warn] Scripts ran for 100 ms in one tick (last in ServerScriptService.Main"))
            << dump(server);
    }
    ASSERT_TRUE(server.waitForLine("[info] Ada left"));
    // Ten seconds leaves room for the 3 s timer but is half the usual limit, so a server badly
    // slowed by the handlers fails here.
    EXPECT_TRUE(server.waitForLine("[info] Nobody has played for 3 seconds", 10s)) << dump(server);
    EXPECT_EQ(server.waitForExit(), 0);

    // Started without --exit-when-empty, so the exit below comes from the signal and not from the
    // timer. The port can be used again because the first server has been reaped.
    ServerProcess again(kProgram, {game.path().string(), "--port", std::to_string(port)});
    ASSERT_TRUE(again.waitForLine("[info] Serving ")) << dump(again);
    // Gives the Heartbeat handlers time to be spinning when the signal arrives.
    std::this_thread::sleep_for(500ms);
    again.signal(SIGTERM);
    EXPECT_EQ(again.waitForExit(), 0) << dump(again);
}

// Publishes the example game on the fake hub and picks a port before each test. GoogleTest builds
// a new fixture object for every test, so the temporary folder, and the download cache inside it,
// start empty each time.
class HubModeProgram : public testing::HubFixture {
protected:
    void SetUp() override {
        // The base class goes first, because the code below already publishes to its hub.
        HubFixture::SetUp();
        std::string error;
        const auto files = collectGameFiles(kExample, error, {});
        // A fatal failure in SetUp keeps the test body from running, so no test starts a server
        // without a published game.
        ASSERT_TRUE(files) << error;
        // Game 7 at version 3: the forged token below names game 7 and servingLine names "Example
        // (version 3)", so these values have to change together.
        hub.publishGame({7, "Example", 3, 12, writePackage(*files)});
        port = testing::freeUdpPort();
    }

    // Starts the program against the fake hub with the game key in the environment.
    std::unique_ptr<ServerProcess> startServer(std::vector<std::string> extra = {}) {
        // The cache lies in the test's own folder, so the package has to be fetched from the hub,
        // which the "Downloading" line checked below depends on.
        std::vector<std::string> args = {"--hub",  hub.url(),      "--port", std::to_string(port),
                                         "--cache", (temp.path() / "games").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        // The key goes in through the environment and not the command line. childEnvironment drops
        // an inherited ORVANE_GAME_KEY, so the server sees just this one.
        return std::make_unique<ServerProcess>(kProgram, args, std::vector<std::string>{"ORVANE_GAME_KEY=key-1"});
    }

    std::string servingLine() const {
        return fmt::format("[info] Serving Example (version 3) on UDP port {} for the hub at {} (Ctrl+C to stop)",
                           port, hub.url());
    }

    // The only server the hub knows that has not unregistered.
    std::string liveServerId() const {
        // Returns the first match, so it is exact while at most one server is registered. An empty
        // string means that none is, for example before the server has registered.
        for (const test::ServerRecord& s : hub.servers()) {
            if (!s.unregistered) return s.serverId;
        }
        return "";
    }

    std::uint16_t port = 0;
    orvane::testing::TempFolder temp;
};

TEST_F(HubModeProgram, AdmitsOnlyPlayersWithTheHubsTokensAndReportsThem) {
    auto server = startServer();
    ASSERT_TRUE(server->waitForLine(servingLine())) << dump(*server);
    EXPECT_TRUE(server->hasLine("[info] Downloading version 3 of the game"));
    // Safe to ask for now, because the test has waited for the Serving line and the server
    // registers before it listens.
    const std::string id = liveServerId();
    ASSERT_EQ(hub.server(id)->credentials, "GameKey key-1");
    EXPECT_EQ(hub.server(id)->port, port);

    const std::string token = hub.joinTokenFor(id, 42, "Ada");
    // The client calls itself "Someone" while the token says "Ada". The join line expected below
    // has the token's name, so the client cannot choose its own.
    UdpPlayer ada(port, "Someone", token);
    ASSERT_TRUE(playUntilState(ada, NetworkClient::Playing)) << ada.client->disconnectReason << dump(*server);
    EXPECT_TRUE(server->waitForLine("[info] Ada joined"));
    // The list reaches the hub in a later report, so it is polled while Ada keeps ticking.
    EXPECT_TRUE(play({&ada}, [&] { return hub.server(id)->players == std::vector<std::int64_t>{42}; }));

    std::string otherPrivate, otherPublic;
    ASSERT_TRUE(signing::generateKeyPair(otherPrivate, otherPublic));
    // Each row breaks one thing. The reused token is the one Ada joined with; the forged one names
    // the right game and this server but is signed with a key the hub does not own; the expired
    // one is issued with -10 as its lifetime; the next is made for another server id; the last is
    // empty.
    const struct {
        const char* name;
        std::string token;
        const char* reason;
    } refused[] = {
        {"reused", token, "The join token was already used"},
        {"forged",
         signing::signToken(signing::privateKeyFromPem(otherPrivate),
                            R"({"v":1,"uid":5,"name":"Eve","game":7,"server":")" + id +
                                R"(","exp":99999999999,"nonce":"x"})"),
         "The join token was not signed by the hub"},
        {"expired", hub.joinTokenFor(id, 5, "Eve", -10), "The join token has expired"},
        {"another server", hub.joinTokenFor("srv-elsewhere", 5, "Eve"), "The join token is for a different server"},
        {"none", "", "The join token is malformed"},
    };
    for (const auto& c : refused) {
        UdpPlayer eve(port, "Eve", c.token);
        // Ada is ticked along with every refused player, so the check after the loop can show that
        // the refusals did not disturb her game.
        ASSERT_TRUE(play({&ada, &eve}, [&] { return eve.state() == NetworkClient::Disconnected; })) << c.name;
        EXPECT_EQ(eve.client->disconnectReason, c.reason) << c.name;
        // waitForLine searches from the first line on, but the five reasons differ, so an earlier
        // refusal cannot satisfy a later case.
        EXPECT_TRUE(server->waitForLine(std::string("[warn] Turned a player away: ") + c.reason)) << c.name;
    }
    EXPECT_EQ(ada.state(), NetworkClient::Playing);

    // The hub knows players by the uid in their token, hence 42 and not a name.
    hub.kick(id, 42);
    ASSERT_TRUE(playUntilState(ada, NetworkClient::Disconnected));
    EXPECT_EQ(ada.client->disconnectReason, "A moderator suspended your account");
    EXPECT_TRUE(server->waitForLine("[info] Removing player 42: their account was suspended"));
}

TEST_F(HubModeProgram, RegistersAgainWhenForgottenAndStopsWhenRemoved) {
    auto server = startServer();
    ASSERT_TRUE(server->waitForLine(servingLine())) << dump(*server);
    const std::string first = liveServerId();

    // Dropping the record and changing the join key together means the server must both register
    // anew and take up the new key. Ada's token below is issued after the change, so her joining
    // tests both.
    hub.forgetServer(first);
    hub.replaceJoinKey();
    ASSERT_TRUE(server->waitForLine("[warn] Registered with the hub again")) << dump(*server);
    const std::string second = liveServerId();
    ASSERT_NE(second, first);

    UdpPlayer ada(port, "Ada", hub.joinTokenFor(second, 42, "Ada"));
    ASSERT_TRUE(playUntilState(ada, NetworkClient::Playing)) << ada.client->disconnectReason;

    hub.revokeServer(second, "The game was taken down");
    // Removal by the hub counts as an orderly stop: the exit code is 0, unlike the start-up
    // failures, which give 1.
    EXPECT_EQ(server->waitForExit(), 0);
    EXPECT_TRUE(server->hasLine("[warn] The hub removed this server: The game was taken down")) << dump(*server);
    EXPECT_TRUE(server->hasLine("[info] Shutting down"));
    EXPECT_TRUE(playUntilState(ada, NetworkClient::Disconnected));
    EXPECT_EQ(ada.client->disconnectReason, "The server shut down");
}

TEST_F(HubModeProgram, TerminationSignalStopsCleanlyAndTellsTheHub) {
    auto server = startServer();
    ASSERT_TRUE(server->waitForLine(servingLine())) << dump(*server);
    const std::string id = liveServerId();
    UdpPlayer ada(port, "Ada", hub.joinTokenFor(id, 42, "Ada"));
    ASSERT_TRUE(playUntilState(ada, NetworkClient::Playing));

    server->signal(SIGTERM);
    EXPECT_EQ(server->waitForExit(), 0);
    EXPECT_TRUE(server->hasLine("[info] Shutting down"));
    // Checked without waiting, because the process is gone and anything it told the hub was sent
    // before it exited.
    EXPECT_TRUE(hub.server(id)->unregistered);
    EXPECT_TRUE(playUntilState(ada, NetworkClient::Disconnected));
    EXPECT_EQ(ada.client->disconnectReason, "The server shut down");
}

TEST_F(HubModeProgram, StopSignalDuringRegisteringStillUnregisters) {
    // The hub answers registering slowly, so the signal arrives while the server waits for it.
    hub.on("POST", "/api/servers", [](test::FakeHubState& state, const test::HubCall& call, httplib::Response& r) {
        // The delay comes before the built-in handler is called, so for this half second the hub
        // has no record of the server. The original reply still follows, so registering succeeds
        // after the signal has been sent.
        std::this_thread::sleep_for(500ms);
        for (const test::BuiltInEndpoint& e : test::builtInEndpoints()) {
            if (std::string(e.method) == "POST" && std::string(e.pattern) == "/api/servers") e.handler(state, call, r);
        }
    });
    auto server = startServer();
    // Relies on the hub listing a request before its handler returns: the first one seen means
    // that registering is under way, and the signal falls within the delay.
    ASSERT_TRUE(testing::waitFor([&] { return !hub.requests().empty(); }));
    server->signal(SIGTERM);
    EXPECT_EQ(server->waitForExit(), 0) << dump(*server);
    EXPECT_TRUE(server->hasLine("[info] Shutting down"));
    // Exactly one record shows that the registration went through, and the next check that the
    // server withdrew it in spite of the early signal.
    ASSERT_EQ(hub.servers().size(), 1u);
    EXPECT_TRUE(hub.servers()[0].unregistered);
}

TEST_F(HubModeProgram, StartUpFailuresExitWithOneAndUnregister) {
    // The registered flag tells on which side of registration the failure falls. A refused key
    // leaves no record on the hub, while a bad join key or package comes to light later, when the
    // server must also unregister before it exits.
    const struct {
        const char* name;
        std::function<void(test::FakeHub&)> setUp;
        const char* logged;  // {} stands for the hub's address
        bool registered;
    } cases[] = {
        {"key refused",
         [](test::FakeHub& h) { h.withState([](test::FakeHubState& s) { s.gameKeys.clear(); }); },
         "[error] Could not register with the hub at {}: The game key or instance token is not valid", false},
        {"unreadable join key", [](test::FakeHub& h) { h.setJoinKeyText("not a key"); },
         "[error] The hub's join key is not a P-256 public key", true},
        {"damaged package",
         [](test::FakeHub& h) {
             h.on("GET", "/api/packages/.*", [](test::FakeHubState&, const test::HubCall&, httplib::Response& r) {
                 r.set_content("garbage", "application/octet-stream");
             });
         },
         "[error] Could not load the game: The downloaded game does not match what the hub published", true},
    };
    std::string error;
    const auto files = collectGameFiles(kExample, error, {});
    ASSERT_TRUE(files) << error;
    for (const auto& c : cases) {
        // A new hub for each case keeps one fault from leaking into the next. The cache folder
        // below is named after the case as well, so a package stored by another run cannot hide
        // the damaged one.
        test::FakeHub fresh;
        fresh.publishGame({7, "Example", 3, 12, writePackage(*files)});
        fresh.addGameKey("key-1", 7);
        // Comes after publishing and adding the key, because the first case works by clearing the
        // keys again.
        c.setUp(fresh);
        ServerProcess server(kProgram,
                             {"--hub", fresh.url(), "--port", std::to_string(port), "--cache",
                              (temp.path() / c.name).string()},
                             {"ORVANE_GAME_KEY=key-1"});
        EXPECT_EQ(server.waitForExit(), 1) << c.name;
        // fmt::runtime is needed because the pattern is not known at compile time. Patterns
        // without {} simply leave the address unused.
        EXPECT_TRUE(server.hasLine(fmt::format(fmt::runtime(c.logged), fresh.url()))) << c.name << "\n" << dump(server);
        const auto servers = fresh.servers();
        EXPECT_EQ(servers.size(), c.registered ? 1u : 0u) << c.name;
        if (!servers.empty()) {
            EXPECT_TRUE(servers[0].unregistered) << c.name;
        }
    }
}

// The holder serves a plain project and never contacts the hub, so the single record checked at
// the end belongs to the second server. That one registers first and finds the port taken
// afterwards, so it has a registration to withdraw.
TEST_F(HubModeProgram, PortInUseUnregisters) {
    ServerProcess holder(kProgram, {kExample, "--port", std::to_string(port)});
    ASSERT_TRUE(holder.waitForLine("[info] Serving ")) << dump(holder);
    auto server = startServer();
    EXPECT_EQ(server->waitForExit(), 1);
    EXPECT_TRUE(server->hasLine(fmt::format("[error] Could not listen on UDP port {}", port))) << dump(*server);
    ASSERT_EQ(hub.servers().size(), 1u);
    EXPECT_TRUE(hub.servers()[0].unregistered);
}

}  // namespace
}  // namespace orvane
