// The games list and joining through the hub as a state of their own, against the fake hub: no
// screen, no Dear ImGui.

#include "player/hub/games_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "engine/files/package.h"
#include "engine/files/tests/temp_folder.h"
#include "player/hub/tests/hub_servers.h"
#include "player/hub/tests/repeat_until.h"
#include "tests/fakehub/fake_hub.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

struct GamesStateTest : ::testing::Test {
    testing::TempFolder home;
    test::FakeHub hub;
    std::uint64_t generation = 1;
    GamesState games{generation};

    void SetUp() override {
        hub.addAccount({0, "ann", "secret"});
        hub.addUser("ann-token", "ann");
        hub.publishGame({5, "Obby", 1, 50, packageBytes(), "Jump", "ann", 3, 1});
        hub.publishGame({6, "Castle", 1, 50, "package six", "", "bob", 12, 12345});
    }
    HubClient client() const {
        HubClient c(hub.url());
        c.authorization = "Bearer ann-token";
        return c;
    }
    static std::string packageBytes() {
        return writePackage({{"game.json", R"({"format":1,"root":{"className":"DataModel","children":[]}})"}});
    }
    // Polls (as the frame does) until done() holds; false after the time limit.
    bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
        return test::repeatUntil([&] { games.poll(); }, done, limit);
    }
    // Polls the join until it ends; the request when one was handed over.
    std::optional<JoinRequest> joinUntilDone(std::optional<std::string>& signOut) {
        const auto end = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < end) {
            if (std::optional<JoinRequest> request = games.pollJoin(signOut)) return request;
            if (signOut || !games.joining || !games.joinError.empty()) return std::nullopt;
            std::this_thread::sleep_for(2ms);
        }
        ADD_FAILURE() << "the join did not end";
        return std::nullopt;
    }
};

TEST_F(GamesStateTest, TheListLoadsWithItsSearchAndSortAndRefreshesWhenDue) {
    hub.setReplyDelay(0.3);  // the first load still runs when the second is asked for
    games.load(client());
    EXPECT_TRUE(games.task.busy());
    games.load(client());  // one load at a time
    hub.setReplyDelay(0);
    ASSERT_TRUE(pollUntil([&] { return games.loaded; }));
    ASSERT_EQ(games.list.size(), 2u);
    EXPECT_EQ(games.list[0].name, "Castle");  // popular first
    EXPECT_EQ(hub.requestCount("/api/games"), 1u);
    EXPECT_FALSE(games.refreshDue(0.1));

    // Typing waits until it settles; then the search is asked with the text, encoded.
    std::snprintf(games.searchText, sizeof games.searchText, "cas tle");
    games.timer = 0;
    EXPECT_FALSE(games.refreshDue(0.3));
    EXPECT_TRUE(games.refreshDue(0.2));
    games.sortNew = true;
    games.load(client());
    ASSERT_TRUE(pollUntil([&] { return !games.task.busy(); }));
    EXPECT_EQ(games.search, "cas tle");
    EXPECT_EQ(hub.requestsTo("GET", "/api/games").back().target, "/api/games?sort=new&search=cas%20tle");

    // Twenty seconds on, the list is asked again; not while a join runs.
    EXPECT_TRUE(games.refreshDue(21));
    games.joining = games.list.empty() ? GameCard{.id = 5} : games.list[0];
    EXPECT_FALSE(games.refreshDue(21));
    games.joining.reset();

    // A failure keeps the shown list and says why.
    hub.queueReply("GET", "/api/games", {503, {{"error", "Maintenance"}}});
    const std::vector<GameCard> before = games.list;
    games.load(client());
    ASSERT_TRUE(pollUntil([&] { return !games.error.empty(); }));
    EXPECT_EQ(games.error, "Maintenance");
    EXPECT_EQ(games.list.size(), before.size());
}

TEST_F(GamesStateTest, AListAskedForTheLastSessionIsDropped) {
    hub.setReplyDelay(0.3);
    games.load(client());
    ++generation;
    games.retire();
    games.clear();
    EXPECT_FALSE(games.task.busy());
    // The next session's load starts at once.
    games.load(client());
    EXPECT_EQ(games.task.generation, generation);
    ASSERT_TRUE(pollUntil([&] { return games.loaded; }));
    EXPECT_EQ(games.list.size(), 2u);
}

TEST_F(GamesStateTest, AJoinDownloadsTheGameOnceAndHandsOverTheRequest) {
    hub.withState([](test::FakeHubState& state) { state.joinStartingAnswers[5] = 1; });
    addServer(hub, 5, 27999);
    const GameCard card{.id = 5, .name = "Obby"};
    std::optional<std::string> signOut;

    // The hub holds its first answer back until the first status has been looked at.
    hub.setReplyDelay(0.3);
    games.join(client(), card, 0, home.path() / "games");
    EXPECT_EQ(games.joinStatus(), "Finding a server…");
    hub.setReplyDelay(0);
    games.join(client(), GameCard{.id = 6}, 0, home.path() / "games");  // one join at a time
    std::optional<JoinRequest> request = joinUntilDone(signOut);
    ASSERT_TRUE(request) << games.joinError;
    EXPECT_EQ(request->address, "127.0.0.1:27999");
    EXPECT_EQ(request->gameName, "Obby");
    EXPECT_EQ(request->gameId, 5);
    EXPECT_FALSE(request->token.empty());
    EXPECT_TRUE(std::filesystem::exists(request->folder / "game.json"));
    EXPECT_FALSE(games.joining);
    EXPECT_EQ(hub.requestsTo("POST", "/api/games/5/join").size(), 2u);  // "starting" once, then "ready"
    EXPECT_EQ(hub.requestCount("/api/games/6/join"), 0u);

    // Installed already: no second download; a friend's join names the friend.
    games.join(client(), card, 77, home.path() / "games");
    ASSERT_TRUE(joinUntilDone(signOut));
    EXPECT_EQ(hub.requestCount("/api/packages/.*"), 1u);
    EXPECT_EQ(nlohmann::json::parse(hub.requestsTo("POST", "/api/games/5/join").back().body),
              (nlohmann::json{{"protocol", 6}, {"friendId", 77}}));

    // An id that cannot name a game starts nothing.
    games.join(client(), GameCard{.id = 1.5}, 0, home.path() / "games");
    EXPECT_FALSE(games.joining);
}

TEST_F(GamesStateTest, JoinFailuresCancelAndSignOut) {
    const GameCard card{.id = 5, .name = "Obby"};
    struct Case {
        const char* name;
        test::ScriptedReply reply;
        const char* error;
    };
    const Case cases[] = {
        {"full", {200, {{"status", "full"}, {"message", "The game is full"}}}, "The game is full"},
        {"unknown status", {200, {{"status", "???"}}}, "This game cannot be joined right now"},
        {"hub error", {503, {{"error", "Maintenance"}}}, "Maintenance"},
        {"no token", {200, {{"status", "ready"}, {"address", "127.0.0.1"}, {"port", 1}, {"package", {{"hash", "h"}, {"url", "/u"}}}}},
         "The hub's answer was not understood"},
        {"port out of range", {200, {{"status", "ready"}, {"address", "127.0.0.1"}, {"port", 70000}, {"token", "t"},
                                     {"package", {{"hash", "h"}, {"url", "/u"}}}}},
         "The hub's answer was not understood"},
        {"status not text", {200, {{"status", 5}}}, "This game cannot be joined right now"},
    };
    std::optional<std::string> signOut;
    for (const Case& c : cases) {
        hub.queueReply("POST", "/api/games/5/join", c.reply);
        games.join(client(), card, 0, home.path() / "games");
        EXPECT_FALSE(joinUntilDone(signOut)) << c.name;
        EXPECT_EQ(games.joinError, c.error) << c.name;
        EXPECT_TRUE(games.joining) << c.name;  // the overlay stays with the error
        games.dismissJoin();
        EXPECT_FALSE(games.joining) << c.name;
    }
    EXPECT_FALSE(signOut);

    // Cancel while the hub starts a server: the join ends and nothing is handed over.
    hub.withState([](test::FakeHubState& state) { state.joinStartingAnswers[5] = 100000; });
    games.join(client(), card, 0, home.path() / "games");
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (games.joinStatus() != "Starting a server…" && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_EQ(games.joinStatus(), "Starting a server…");
    games.cancelJoin();
    EXPECT_FALSE(joinUntilDone(signOut));
    EXPECT_FALSE(games.joining);
    EXPECT_EQ(games.joinError, "");

    // A 401 asks the owner to sign out, with the join's own sentence.
    hub.queueReply("POST", "/api/games/5/join", {401, {{"error", "Sign in first"}}});
    games.join(client(), card, 0, home.path() / "games");
    EXPECT_FALSE(joinUntilDone(signOut));
    ASSERT_TRUE(signOut);
    EXPECT_EQ(*signOut, "Sign in again to play");
}

}  // namespace
}  // namespace orvane
