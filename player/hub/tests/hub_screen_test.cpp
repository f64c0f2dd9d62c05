// The hub screen's state machine, drawn every frame in a headless Dear ImGui context against the
// fake hub.
#include "player/hub/hub_screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include <imgui_internal.h>

#include "engine/files/package.h"
#include "hub/updater.h"
#include "player/hub/tests/hub_screen_fixture.h"
#include "player/hub/tests/hub_servers.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using State = HubScreen::State;

TEST_F(HubScreenTest, SignInSavesTheSessionAndOpensTheGamesPage) {
    make();
    EXPECT_EQ(screen->state, State::SignedOut);
    frame();
    EXPECT_TRUE(drawn("##signin"));
    signInAndSettle("ann", "secret");

    const auto posts = hub.requestsTo("POST", "/api/sessions");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].authorization, "");
    EXPECT_EQ(nlohmann::json::parse(posts[0].body), (nlohmann::json{{"name", "ann"}, {"password", "secret"}}));
    EXPECT_EQ(screen->session.name, "ann");
    EXPECT_EQ(screen->session.id, annId);
    EXPECT_EQ(screen->page, HubScreen::Page::Games);
    EXPECT_STREQ(screen->passwordText, "");
    EXPECT_STREQ(screen->nameText, "ann");
    const auto stored = loadHubSession();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->token, screen->session.token);
    EXPECT_EQ(stored->url, hub.url());

    // The pages ask with the user's token; the games come in the hub's order.
    const auto gets = hub.requestsTo("GET", "/api/games");
    ASSERT_FALSE(gets.empty());
    EXPECT_EQ(gets[0].authorization, "Bearer " + screen->session.token);
    EXPECT_EQ(gets[0].target, "/api/games?sort=popular&search=");
    ASSERT_EQ(screen->games.list.size(), 2u);
    EXPECT_EQ(screen->games.list[0].name, "Castle");
    EXPECT_EQ(*screen->coins, 100);
    EXPECT_EQ(screen->dailyNote, "+100 daily Coins");
    frame();
    EXPECT_TRUE(drawn("##games"));
    EXPECT_FALSE(drawn("##signin"));
}

TEST_F(HubScreenTest, SignInFailuresStayOnTheForm) {
    make();
    struct Case {
        const char* name;
        std::optional<test::ScriptedReply> reply;
        const char* message;
    };
    const Case cases[] = {
        {"wrong password", std::nullopt, "Wrong name or password"},
        {"no token", test::ScriptedReply{200, {{"user", {{"id", 1}, {"name", "ann"}}}}}, "The hub's answer was not understood"},
        {"id as text", test::ScriptedReply{200, {{"token", "t"}, {"user", {{"id", "1"}, {"name", "ann"}}}}},
         "The hub's answer was not understood"},
        {"not JSON", test::ScriptedReply{200, nullptr, std::string("<html>")}, "The hub's answer was not understood"},
        {"server error", test::ScriptedReply{500, nullptr}, "The hub answered 500 Internal Server Error"},
    };
    for (const Case& c : cases) {
        if (c.reply) hub.queueReply("POST", "/api/sessions", *c.reply);
        signIn("ann", c.reply ? "secret" : "wrong");
        ASSERT_TRUE(frameUntil([&] { return !screen->sessionTask.future.valid(); })) << c.name;
        EXPECT_EQ(screen->state, State::SignedOut) << c.name;
        EXPECT_EQ(screen->signInMessage, c.message) << c.name;
        EXPECT_STRNE(screen->passwordText, "") << c.name;
    }
    EXPECT_FALSE(loadHubSession());
}

TEST_F(HubScreenTest, ValidationSendsNothing) {
    make();
    frameUntil([&] { return !screen->infoTask.valid(); });
    struct Case {
        bool create;
        const char* name;
        const char* password;
        int day, month, year;
        const char* message;
    };
    const Case cases[] = {
        {false, "", "pw", 0, 0, 0, "Enter your name and password"},
        {false, "ann", "", 0, 0, 0, "Enter your name and password"},
        {true, "new", "pw", 0, 3, 1990, "Choose your birthday"},
        {true, "new", "pw", 3, 3, 0, "Choose your birthday"},
    };
    for (const Case& c : cases) {
        std::snprintf(screen->nameText, sizeof screen->nameText, "%s", c.name);
        std::snprintf(screen->passwordText, sizeof screen->passwordText, "%s", c.password);
        screen->birthDay = c.day;
        screen->birthMonth = c.month;
        screen->birthYear = c.year;
        screen->signIn(c.create);
        EXPECT_EQ(screen->signInMessage, c.message);
        EXPECT_FALSE(screen->sessionTask.future.valid());
    }
    EXPECT_EQ(hub.requestCount("/api/(sessions|accounts)"), 0u);
}

TEST_F(HubScreenTest, CreatingAnAccountOnAnInviteOnlyHub) {
    hub.withState([](test::FakeHubState& state) {
        state.inviteOnly = true;
        state.inviteCode = "WELCOME";
    });
    make();
    ASSERT_TRUE(frameUntil([&] { return screen->inviteOnly; }));
    screen->createAccount = true;
    std::snprintf(screen->nameText, sizeof screen->nameText, "cleo");
    std::snprintf(screen->passwordText, sizeof screen->passwordText, "pw");
    screen->birthDay = 31;
    screen->birthMonth = 2;
    screen->birthYear = 1990;
    screen->signIn(true);
    EXPECT_EQ(screen->signInMessage, "Enter the invite code you were given");
    std::snprintf(screen->inviteCodeText, sizeof screen->inviteCodeText, "WELCOME");
    screen->signIn(true);
    ASSERT_TRUE(frameUntil([&] { return screen->state == State::SignedIn; }));
    const auto posts = hub.requestsTo("POST", "/api/accounts");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(posts[0].body),
              (nlohmann::json{{"name", "cleo"}, {"password", "pw"}, {"birthDate", "1990-02-31"}, {"inviteCode", "WELCOME"}}));
    EXPECT_EQ(screen->session.name, "cleo");
}

TEST_F(HubScreenTest, StoredSessions) {
    // For another hub address: neither used nor deleted.
    saveHubSession({"https://elsewhere.example", "tok-x", "ann", 1});
    make();
    EXPECT_EQ(screen->state, State::SignedOut);
    EXPECT_EQ(hub.requestCount("/api/me"), 0u);
    screen.reset();
    EXPECT_EQ(loadHubSession()->token, "tok-x");

    // Rejected with 401: the form without a message, and the stored session is gone.
    saveHubSession({hub.url(), "stale", "ann", annId});
    make();
    EXPECT_EQ(screen->state, State::SigningIn);
    ASSERT_TRUE(frameUntil([&] { return screen->state != State::SigningIn; }));
    EXPECT_EQ(screen->state, State::SignedOut);
    EXPECT_EQ(screen->signInMessage, "");
    EXPECT_FALSE(loadHubSession());
    screen.reset();

    // Accepted: signed in under the name the hub gives now.
    hub.addUser("good-token", "ann");
    saveHubSession({hub.url(), "good-token", "old name", annId});
    make();
    ASSERT_TRUE(frameUntil([&] { return screen->state == State::SignedIn && screen->games.loaded; }));
    EXPECT_EQ(screen->session.name, "ann");
    EXPECT_EQ(screen->session.token, "good-token");
    screen.reset();
}

TEST_F(HubScreenTest, AStoredSessionSignsInWhenTheHubCannotBeReached) {
    const std::string closed = [] {
        test::FakeHub gone;
        return gone.url();
    }();
    saveHubSession({closed, "tok", "ann", 3});
    make(closed);
    ASSERT_EQ(screen->state, State::SigningIn);
    frame();
    EXPECT_TRUE(drawn("##hub"));
    ASSERT_TRUE(frameUntil([&] { return screen->state == State::SignedIn && screen->games.loaded; }));
    EXPECT_EQ(screen->session.token, "tok");
    EXPECT_NE(screen->games.error.find("Could not reach the hub"), std::string::npos);
    frame();
    EXPECT_TRUE(drawn("##hub"));
}

TEST_F(HubScreenTest, AnInsecureHubAddressIsNotAsked) {
    make("http://hub.example.com");
    EXPECT_NE(screen->signInMessage.find("not a secure address"), std::string::npos);
    signIn("ann", "secret");
    EXPECT_FALSE(screen->sessionTask.future.valid());
    EXPECT_FALSE(screen->infoTask.valid());
    frame();
    EXPECT_EQ(screen->state, State::SignedOut);
}

TEST_F(HubScreenTest, AProfile401SignsOutAndTheNextUserStartsClean) {
    make();
    signInAndSettle("ann", "secret");
    screen->page = HubScreen::Page::Workshop;
    screen->notice = "hello";
    // The next profile request is refused.
    hub.queueReply("POST", "/api/me/daily-coins", {401, {{"error", "Sign in first"}}});
    screen->profileDay.clear();
    ASSERT_TRUE(frameUntil([&] { return screen->state == State::SignedOut; }));
    EXPECT_EQ(screen->signInMessage, "Sign in again");
    EXPECT_TRUE(screen->games.list.empty());
    EXPECT_FALSE(screen->games.loaded);
    EXPECT_FALSE(screen->coins);
    EXPECT_FALSE(loadHubSession());

    signInAndSettle("bob", "hunter2");
    EXPECT_EQ(screen->page, HubScreen::Page::Games);
    EXPECT_EQ(screen->session.name, "bob");
}

TEST_F(HubScreenTest, SlowRepliesForOneUserChangeNothingForTheNext) {
    // Ann comes back with her stored session; her games and profile answers take their time and
    // say things only Ann would see.
    hub.addUser("ann-token", "ann");
    saveHubSession({hub.url(), "ann-token", "ann", annId});
    const std::string ann = "Bearer ann-token";
    hub.queueReply("GET", "/api/games", {200, {{"games", {{{"id", 99}, {"name", "Ann's secret"}}}}}, std::nullopt, 1.5, ann});
    hub.queueReply("GET", "/api/me", {200, {{"name", "ann"}}, std::nullopt, 0, ann});  // the stored-session check
    hub.queueReply("GET", "/api/me", {200, {{"coins", 999999}}, std::nullopt, 1.5, ann});
    hub.queueReply("GET", "/api/me/coins", {200, {{"coins", 999999}, {"entries", nlohmann::json::array()}}, std::nullopt, 1.5, ann});
    make();
    ASSERT_TRUE(frameUntil([&] { return screen->state == State::SignedIn; }));
    screen->loadLedger();
    screen->signOut();
    signInAndSettle("bob", "hunter2");
    // Ann's answers arrive now.
    framesFor(2000ms);
    EXPECT_EQ(screen->session.name, "bob");
    EXPECT_EQ(*screen->coins, 100);
    ASSERT_EQ(screen->games.list.size(), 2u);
    EXPECT_EQ(screen->games.list[0].name, "Castle");
    EXPECT_FALSE(screen->ledgerLoaded);
    EXPECT_EQ(hub.requestsTo("DELETE", "/api/sessions/current").size(), 1u);
}

TEST_F(HubScreenTest, AStale401DoesNotSignOutTheNextUser) {
    hub.addUser("ann-token", "ann");
    saveHubSession({hub.url(), "ann-token", "ann", annId});
    hub.queueReply("POST", "/api/me/daily-coins", {401, {{"error", "Sign in first"}}, std::nullopt, 1.0, "Bearer ann-token"});
    make();
    ASSERT_TRUE(frameUntil([&] { return screen->state == State::SignedIn; }));
    screen->signOut();
    signInAndSettle("bob", "hunter2");
    framesFor(1500ms);
    EXPECT_EQ(screen->state, State::SignedIn);
    EXPECT_EQ(screen->session.name, "bob");
}

TEST_F(HubScreenTest, FramesGoOnWhileTheHubIsSlow) {
    hub.setReplyDelay(2.0);
    make();
    signIn("ann", "secret");
    int framesWhileWaiting = 0;
    ASSERT_TRUE(frameUntil(
        [&] {
            if (screen->state == State::SignedIn) return true;
            ++framesWhileWaiting;
            return false;
        },
        20s));
    // Each frame returned while the two-second answers were on their way.
    EXPECT_GT(framesWhileWaiting, 20);
    frame();
    EXPECT_TRUE(drawn("##hub"));
}

TEST_F(HubScreenTest, ARequiredUpdateBlocksTheFormAndThePages) {
    Updater updater(hub.url(), "OrvanePlayer");
    ReleaseInfo release;
    release.version = "0.2.0";
    release.notes = "Faster joins";
    updater.release = release;
    updater.lastCheckState = 4;
    updater.state = 4;
    make();
    screen->updater = &updater;
    frame();
    EXPECT_TRUE(drawn("##required"));
    EXPECT_FALSE(drawn("##signin"));
    signInAndSettle("ann", "secret");
    frame();
    EXPECT_TRUE(drawn("##required"));
    EXPECT_FALSE(drawn("##games"));

    // Only available: a banner above the page.
    updater.lastCheckState = 3;
    updater.state = 3;
    frame();
    EXPECT_TRUE(drawn("##update"));
    EXPECT_TRUE(drawn("##games"));
}

TEST_F(HubScreenTest, SearchWaitsForTheLastKeystroke) {
    make();
    signInAndSettle("ann", "secret");
    const std::size_t before = hub.requestCount("/api/games");
    std::snprintf(screen->games.searchText, sizeof screen->games.searchText, "cas");
    screen->games.timer = 0;
    frame();
    EXPECT_EQ(hub.requestCount("/api/games"), before);
    ASSERT_TRUE(frameUntil([&] { return screen->games.search == "cas" && screen->games.loaded && !screen->games.task.running() && screen->games.list.size() == 1; }));
    bool sawSearch = false;
    for (const auto& request : hub.requestsTo("GET", "/api/games")) sawSearch |= request.target == "/api/games?sort=popular&search=cas";
    EXPECT_TRUE(sawSearch);
    EXPECT_EQ(screen->games.list[0].name, "Castle");
}

// The creator's name on a game card is a link to the creator's profile, as in the item window.
TEST_F(HubScreenTest, TheCreatorsNameOnACardOpensTheirProfile) {
    make();
    signInAndSettle("ann", "secret");
    frame();
    std::vector<ImGuiWindow*> cards;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (window->Active && std::strstr(window->Name, "##card")) cards.push_back(window);
    }
    ASSERT_EQ(cards.size(), 2u);  // Castle by bob first (popular), then Obby by ann
    ASSERT_EQ(screen->games.list[0].creator, "bob");
    ASSERT_TRUE(clickLinkIn(*cards[0])) << "no link on the card";
    frame();
    EXPECT_EQ(screen->social.profileTargetName, "bob");
    EXPECT_TRUE(drawn("##profile-window"));
    EXPECT_TRUE(joins.empty());
}

std::string packageBytes() {
    return writePackage({{"game.json", R"({"format":1,"root":{"className":"DataModel","children":[]}})"}});
}

TEST_F(HubScreenTest, JoiningDownloadsTheGameAndHandsOverTheRequest) {
    hub.publishGame({5, "Obby", 1, 50, packageBytes(), "Jump", "ann", 3, 1});
    hub.withState([](test::FakeHubState& state) { state.joinStartingAnswers[5] = 1; });
    addServer(hub, 5, 27999);
    make();
    signInAndSettle("ann", "secret");
    const HubScreen::GameCard card = screen->games.list[1];
    ASSERT_EQ(card.id, 5);
    screen->join(card, 0);
    ASSERT_TRUE(frameUntil([&] { return !joins.empty() || !screen->games.joinError.empty(); }));
    ASSERT_EQ(screen->games.joinError, "");
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(joins[0].address, "127.0.0.1:27999");
    EXPECT_EQ(joins[0].gameName, "Obby");
    EXPECT_EQ(joins[0].gameId, 5);
    EXPECT_TRUE(std::filesystem::exists(joins[0].folder / "game.json"));
    EXPECT_FALSE(joins[0].token.empty());
    EXPECT_FALSE(screen->games.joining);
    const auto posts = hub.requestsTo("POST", "/api/games/5/join");
    ASSERT_EQ(posts.size(), 2u);  // "starting" once, then "ready"
    EXPECT_EQ(nlohmann::json::parse(posts[0].body), (nlohmann::json{{"protocol", 6}}));
    EXPECT_EQ(hub.requestCount("/api/packages/.*"), 1u);
}

TEST_F(HubScreenTest, AJoinFailureWaitsForOkAndA401SignsOut) {
    make();
    signInAndSettle("ann", "secret");
    const HubScreen::GameCard card = screen->games.list[1];

    // A failure stays on the overlay until "OK".
    hub.queueReply("POST", "/api/games/5/join", {200, {{"status", "full"}, {"message", "The game is full"}}});
    screen->join(card, 0);
    ASSERT_TRUE(frameUntil([&] { return !screen->games.joinError.empty(); }));
    EXPECT_EQ(screen->games.joinError, "The game is full");
    EXPECT_TRUE(drawn("##joining"));
    ASSERT_TRUE(click("##joining", "OK"));
    frame();
    EXPECT_FALSE(screen->games.joining);
    EXPECT_FALSE(drawn("##joining"));

    // A 401 on the join signs out with its own sentence.
    hub.queueReply("POST", "/api/games/5/join", {401, {{"error", "Sign in first"}}});
    screen->join(card, 0);
    ASSERT_TRUE(frameUntil([&] { return screen->state == State::SignedOut; }));
    EXPECT_EQ(screen->signInMessage, "Sign in again to play");
    EXPECT_FALSE(screen->games.joining);
}

TEST_F(HubScreenTest, ReportsGoToTheHubAndAnswerTheirOwnDialog) {
    make();
    signInAndSettle("ann", "secret");
    screen->openGameReport(5, "Obby");
    frame();
    EXPECT_TRUE(drawn("Report a game"));
    screen->sendReport();
    EXPECT_FALSE(screen->reportTask.future.valid());  // no reason chosen yet
    screen->reportReason = 3;
    screen->sendReport();
    ASSERT_TRUE(frameUntil([&] { return screen->reportSent; }));
    EXPECT_EQ(screen->reportStatus, "Thanks for telling us. A moderator will look at it.");
    const auto posts = hub.requestsTo("POST", "/api/games/5/reports");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(posts[0].body), (nlohmann::json{{"category", "broken"}, {"details", ""}}));

    // A slow failure of one dialog does not land in the next one.
    hub.queueReply("POST", "/api/users/42/reports", {500, nullptr, std::nullopt, 0.8});
    screen->openReport("users", 42, "mallory");
    screen->reportReason = 0;
    screen->sendReport();
    screen->openReport("users", 43, "trent");
    framesFor(1200ms);
    EXPECT_TRUE(drawn("Report a player"));
    EXPECT_EQ(screen->reportStatus, "");
    EXPECT_FALSE(screen->reportSent);

    // A refused report keeps the form with the error; a 401 does not sign out.
    hub.queueReply("POST", "/api/users/43/reports", {401, {{"error", "Sign in first"}}});
    screen->reportReason = 4;
    screen->sendReport();
    ASSERT_TRUE(frameUntil([&] { return !screen->reportStatus.empty(); }));
    EXPECT_EQ(screen->reportStatus, "Sign in first");
    EXPECT_FALSE(screen->reportSent);
    EXPECT_EQ(screen->state, State::SignedIn);
}

TEST_F(HubScreenTest, CoinsLedgerAndDailyNote) {
    hub.withState([](test::FakeHubState& state) {
        state.users["ann"].ledger = {{{"amount", -1500}, {"note", "Hat"}, {"createdAt", "2026-01-02T10:00:00Z"}},
                                     {{"amount", 25}, {"note", "Sale"}, {"createdAt", "2026-01-03T10:00:00Z"}, {"heldUntil", "2026-01-10"}},
                                     "junk"};
        state.users["ann"].coins = 1234467;
    });
    make();
    signInAndSettle("ann", "secret");
    EXPECT_EQ(*screen->coins, 1234567);
    EXPECT_EQ(screen->dailyNote, "+100 daily Coins");
    EXPECT_GT(screen->dailyNoteTime, 7.0);
    screen->loadLedger();
    screen->loadLedger();  // one request while the first runs
    ASSERT_TRUE(frameUntil([&] { return screen->ledgerLoaded; }));
    EXPECT_EQ(hub.requestsTo("GET", "/api/me/coins").size(), 1u);
    ASSERT_EQ(screen->ledgerEntries.size(), 4u);
    EXPECT_EQ(screen->ledgerEntries[0].amount, 100);
    EXPECT_EQ(screen->ledgerEntries[1].amount, -1500);
    EXPECT_EQ(screen->ledgerEntries[1].date, "2026-01-02");
    EXPECT_TRUE(screen->ledgerEntries[2].onHold);
    EXPECT_FALSE(screen->ledgerEntries[1].onHold);
    EXPECT_EQ(screen->ledgerEntries[3].note, "");
    // The claim was made once today: the next day's check does not run again.
    framesFor(200ms);
    EXPECT_EQ(hub.requestsTo("POST", "/api/me/daily-coins").size(), 1u);
}

TEST_F(HubScreenTest, GarbledRepliesNeverEndTheProgram) {
    const nlohmann::json odd[] = {nullptr, 5, "text", nlohmann::json::array({1, 2}),
                                  {{"games", {{{"id", 1e300}}, {{"id", nullptr}}, 7}}},
                                  {{"coins", "many"}, {"avatar", {{"bodyColors", 5}}}}};
    make();
    signInAndSettle("ann", "secret");
    for (const nlohmann::json& body : odd) {
        hub.queueReply("GET", "/api/games", {200, body});
        hub.queueReply("GET", "/api/me", {200, body});
        hub.queueReply("GET", "/api/me/coins", {200, body});
        screen->loadGames();
        screen->profileDay.clear();
        screen->loadLedger();
        ASSERT_TRUE(frameUntil([&] {
            return !screen->games.task.future.valid() && !screen->profileTask.future.valid() &&
                   !screen->ledgerTask.future.valid();
        })) << body.dump();
        EXPECT_EQ(screen->state, State::SignedIn);
        EXPECT_EQ(screen->games.error, "");
    }
    EXPECT_TRUE(screen->games.list.empty());
}

}  // namespace
}  // namespace orvane
