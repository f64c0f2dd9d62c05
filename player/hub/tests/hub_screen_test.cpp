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
    EXPECT_EQ(screen->session.state, State::SignedOut);
    frame();
    EXPECT_TRUE(drawn("##signin"));
    signInAndSettle("ann", "secret");

    const auto posts = hub.requestsTo("POST", "/api/sessions");
    ASSERT_EQ(posts.size(), 1u);
    // No token exists yet, so the sign-in itself goes out without one.
    EXPECT_EQ(posts[0].authorization, "");
    EXPECT_EQ(nlohmann::json::parse(posts[0].body), (nlohmann::json{{"name", "ann"}, {"password", "secret"}}));
    EXPECT_EQ(screen->session.user.name, "ann");
    EXPECT_EQ(screen->session.user.id, annId);
    EXPECT_EQ(screen->page, HubScreen::Page::Games);
    // The password is wiped once it has been used; the name stays in the form.
    EXPECT_STREQ(screen->session.passwordText, "");
    EXPECT_STREQ(screen->session.nameText, "ann");
    const auto stored = loadHubSession();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->token, screen->session.user.token);
    EXPECT_EQ(stored->url, hub.url());

    // The pages ask with the user's token; the games come in the hub's order.
    const auto gets = hub.requestsTo("GET", "/api/games");
    ASSERT_FALSE(gets.empty());
    EXPECT_EQ(gets[0].authorization, "Bearer " + screen->session.user.token);
    EXPECT_EQ(gets[0].target, "/api/games?sort=popular&search=");
    ASSERT_EQ(screen->games.list.size(), 2u);
    EXPECT_EQ(screen->games.list[0].name, "Castle");
    // signInAndSettle has waited for the coins, so the optional holds a value here.
    EXPECT_EQ(*screen->session.coins, 100);
    EXPECT_EQ(screen->session.dailyNote, "+100 daily Coins");
    frame();
    EXPECT_TRUE(drawn("##games"));
    EXPECT_FALSE(drawn("##signin"));
}

TEST_F(HubScreenTest, AStoredSessionSignsInWhenTheHubCannotBeReached) {
    // The fake hub is gone when the lambda returns, which leaves a well-formed address where
    // nothing answers.
    const std::string closed = [] {
        test::FakeHub gone;
        return gone.url();
    }();
    // Saved before make(), because the screen picks up the stored session as it is built: it is
    // already SigningIn before the first frame. The stored address is the one the screen is made
    // with.
    saveHubSession({closed, "tok", "ann", 3});
    make(closed);
    ASSERT_EQ(screen->session.state, State::SigningIn);
    frame();
    EXPECT_TRUE(drawn("##hub"));
    ASSERT_TRUE(frameUntil([&] { return screen->session.state == State::SignedIn && screen->games.loaded; }));
    // An unreachable hub is no refusal, so the stored token is kept. The failed list still counts
    // as loaded, and its reason is in games.error.
    EXPECT_EQ(screen->session.user.token, "tok");
    EXPECT_NE(screen->games.error.find("Could not reach the hub"), std::string::npos);
    frame();
    EXPECT_TRUE(drawn("##hub"));
}

TEST_F(HubScreenTest, AProfile401SignsOutAndTheNextUserStartsClean) {
    make();
    signInAndSettle("ann", "secret");
    // Any page but Games would do: the check after bob signs in shows that he does not land where
    // ann left off.
    screen->page = HubScreen::Page::Workshop;
    screen->notice = "hello";
    // The next profile request is refused.
    hub.queueReply("POST", "/api/me/daily-coins", {401, {{"error", "Sign in first"}}});
    // With its day emptied the profile is due again, so a coming frame asks for it and meets the
    // 401.
    screen->session.profileDay.clear();
    ASSERT_TRUE(frameUntil([&] { return screen->session.state == State::SignedOut; }));
    EXPECT_EQ(screen->session.signInMessage, "Sign in again");
    EXPECT_TRUE(screen->games.list.empty());
    EXPECT_FALSE(screen->games.loaded);
    EXPECT_FALSE(screen->session.coins);
    // The saved session must go too, or the next start would try the refused token again.
    EXPECT_FALSE(loadHubSession());

    signInAndSettle("bob", "hunter2");
    EXPECT_EQ(screen->page, HubScreen::Page::Games);
    EXPECT_EQ(screen->session.user.name, "bob");
}

TEST_F(HubScreenTest, SlowRepliesForOneUserChangeNothingForTheNext) {
    // Ann comes back with her stored session; her games and profile answers take their time and
    // say things only Ann would see.
    hub.addUser("ann-token", "ann");
    saveHubSession({hub.url(), "ann-token", "ann", annId});
    // Ties the scripted replies to ann's token. Bob asks the same paths and must get the fake
    // hub's ordinary answers, not hers.
    const std::string ann = "Bearer ann-token";
    hub.queueReply("GET", "/api/games", {200, {{"games", {{{"id", 99}, {"name", "Ann's secret"}}}}}, std::nullopt, 1.5, ann});
    hub.queueReply("GET", "/api/me", {200, {{"name", "ann"}}, std::nullopt, 0, ann});  // the stored-session check
    // Second in the queue for this path: the check above takes the quick reply and lets ann in,
    // and the profile request after it gets this slow one.
    hub.queueReply("GET", "/api/me", {200, {{"coins", 999999}}, std::nullopt, 1.5, ann});
    hub.queueReply("GET", "/api/me/coins", {200, {{"coins", 999999}, {"entries", nlohmann::json::array()}}, std::nullopt, 1.5, ann});
    make();
    ASSERT_TRUE(frameUntil([&] { return screen->session.state == State::SignedIn; }));
    // Asked for just before signing out, so the ledger answer is still 1.5 seconds away when the
    // session ends.
    screen->session.loadLedger();
    screen->signOut();
    signInAndSettle("bob", "hunter2");
    // Ann's answers arrive now.
    framesFor(2000ms);
    EXPECT_EQ(screen->session.user.name, "bob");
    // Bob's own balance; ann's late answer would have made it 999999.
    EXPECT_EQ(*screen->session.coins, 100);
    ASSERT_EQ(screen->games.list.size(), 2u);
    EXPECT_EQ(screen->games.list[0].name, "Castle");
    EXPECT_FALSE(screen->session.ledgerLoaded);
    // Signing out also ends the session at the hub, with one request.
    EXPECT_EQ(hub.requestsTo("DELETE", "/api/sessions/current").size(), 1u);
}

TEST_F(HubScreenTest, AStale401DoesNotSignOutTheNextUser) {
    hub.addUser("ann-token", "ann");
    saveHubSession({hub.url(), "ann-token", "ann", annId});
    // Held back for a second, so the refusal of ann's token arrives after she has signed out,
    // while bob is signing in or already in.
    hub.queueReply("POST", "/api/me/daily-coins", {401, {{"error", "Sign in first"}}, std::nullopt, 1.0, "Bearer ann-token"});
    make();
    ASSERT_TRUE(frameUntil([&] { return screen->session.state == State::SignedIn; }));
    screen->signOut();
    signInAndSettle("bob", "hunter2");
    // Outlasts the one-second delay. A 401 taken for bob's would have signed him out by the end of
    // it.
    framesFor(1500ms);
    EXPECT_EQ(screen->session.state, State::SignedIn);
    EXPECT_EQ(screen->session.user.name, "bob");
}

TEST_F(HubScreenTest, FramesGoOnWhileTheHubIsSlow) {
    // Set before the screen exists, so the sign-in and the page requests after it are all slow.
    hub.setReplyDelay(2.0);
    make();
    signIn("ann", "secret");
    int framesWhileWaiting = 0;
    // The condition doubles as the counter, since it is asked between frames. If a frame waited
    // for the hub itself, only a few would fit before the sign-in ended and the count would stay
    // far below 20.
    ASSERT_TRUE(frameUntil(
        [&] {
            if (screen->session.state == State::SignedIn) return true;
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
    // The updater's fields are filled in by hand to put it straight into the wanted state. With 4
    // the required update takes the place of form and pages; with 3, further down, it is a banner.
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
    // This drives the session directly and not through the hidden form, so it works while the
    // update blocks the screen. It shows that being signed in does not get past the block.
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
    // Signing in has already loaded the list, so only requests beyond this count matter.
    const std::size_t before = hub.requestCount("/api/games");
    std::snprintf(screen->games.searchText, sizeof screen->games.searchText, "cas");
    // Restarts the wait as a keystroke would. The single frame that follows is much shorter than
    // the wait, so no request may go out yet.
    screen->games.timer = 0;
    frame();
    EXPECT_EQ(hub.requestCount("/api/games"), before);
    // The search text alone is not enough: the load must also have ended and the list shrunk to
    // the one match, or the old list could be the one checked below.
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
        // Dear ImGui keeps windows that are no longer drawn in this list, so only active ones
        // count.
        if (window->Active && std::strstr(window->Name, "##card")) cards.push_back(window);
    }
    ASSERT_EQ(cards.size(), 2u);  // Castle by bob first (popular), then Obby by ann
    // Makes sure the first card is bob's, since the signed-in ann opening her own profile would
    // prove less.
    ASSERT_EQ(screen->games.list[0].creator, "bob");
    ASSERT_TRUE(clickLinkIn(*cards[0])) << "no link on the card";
    frame();
    EXPECT_EQ(screen->social.profileTargetName, "bob");
    EXPECT_TRUE(drawn("##profile-window"));
    // The click on the name must not also count as a click on the card and start a join.
    EXPECT_TRUE(joins.empty());
}

std::string packageBytes() {
    return writePackage({{"game.json", R"({"format":1,"root":{"className":"DataModel","children":[]}})"}});
}

TEST_F(HubScreenTest, JoiningDownloadsTheGameAndHandsOverTheRequest) {
    // Replaces the fixture's game 5, whose package is plain text. Joining unpacks the download, so
    // it needs a real package with the game.json looked for below.
    hub.publishGame({5, "Obby", 1, 50, packageBytes(), "Jump", "ann", 3, 1});
    hub.withState([](test::FakeHubState& state) { state.joinStartingAnswers[5] = 1; });
    addServer(hub, 5, 27999);
    make();
    signInAndSettle("ann", "secret");
    // A copy, since a refresh may replace the list while the join runs. Obby comes second because
    // Castle is more popular.
    const HubScreen::GameCard card = screen->games.list[1];
    ASSERT_EQ(card.id, 5);
    screen->join(card, 0);
    // Also stops on an error, so a failed join shows its message at once instead of running into
    // the time limit.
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
    // Friend id 0 means no friend: the body then has no friendId at all.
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
    // Goes through the mouse, so the button must really be reachable on the overlay. Only this
    // click ends the join that failed.
    ASSERT_TRUE(click("##joining", "OK"));
    frame();
    EXPECT_FALSE(screen->games.joining);
    EXPECT_FALSE(drawn("##joining"));

    // A 401 on the join signs out with its own sentence.
    hub.queueReply("POST", "/api/games/5/join", {401, {{"error", "Sign in first"}}});
    screen->join(card, 0);
    ASSERT_TRUE(frameUntil([&] { return screen->session.state == State::SignedOut; }));
    EXPECT_EQ(screen->session.signInMessage, "Sign in again to play");
    EXPECT_FALSE(screen->games.joining);
}

// The dialog's rules are the session's; here, the dialog the screen draws for them.
TEST_F(HubScreenTest, TheReportDialogSendsWhatIsChosenInIt) {
    make();
    signInAndSettle("ann", "secret");
    screen->openGameReport(5, "Obby");
    frame();
    EXPECT_TRUE(drawn("Report a game"));
    // click() returns false for a disabled button as well as for a missing one; the same call
    // succeeds once a reason is chosen.
    EXPECT_FALSE(click("Report a game", "Send report"));  // no reason chosen yet
    ASSERT_TRUE(click("Report a game", kReportReasons[3].label));
    ASSERT_TRUE(click("Report a game", "Send report"));
    ASSERT_TRUE(frameUntil([&] { return screen->session.reportSent; }));
    const auto posts = hub.requestsTo("POST", "/api/games/5/reports");
    ASSERT_EQ(posts.size(), 1u);
    // The reason picked by its label is sent as its category, and details left blank go out as
    // empty text, not left out.
    EXPECT_EQ(nlohmann::json::parse(posts[0].body), (nlohmann::json{{"category", "broken"}, {"details", ""}}));
    ASSERT_TRUE(click("Report a game", "Close"));
    EXPECT_FALSE(screen->session.reportOpen);
    // click() draws one more frame after the click, so the dialog is already gone from the last
    // frame.
    EXPECT_FALSE(drawn("Report a game"));

    // Another kind opens a dialog of its own title.
    screen->openReport("users", 43, "trent");
    frame();
    EXPECT_TRUE(drawn("Report a player"));
    ASSERT_TRUE(click("Report a player", "Cancel"));
    EXPECT_FALSE(screen->session.reportOpen);
}

TEST_F(HubScreenTest, GarbledRepliesNeverEndTheProgram) {
    // Valid JSON of the wrong shape: no object at all, games whose ids are unusable or that are
    // not objects, and fields of the wrong type.
    const nlohmann::json odd[] = {nullptr, 5, "text", nlohmann::json::array({1, 2}),
                                  {{"games", {{{"id", 1e300}}, {{"id", nullptr}}, 7}}},
                                  {{"coins", "many"}, {"avatar", {{"bodyColors", 5}}}}};
    make();
    signInAndSettle("ann", "secret");
    for (const nlohmann::json& body : odd) {
        hub.queueReply("GET", "/api/games", {200, body});
        hub.queueReply("GET", "/api/me", {200, body});
        hub.queueReply("GET", "/api/me/coins", {200, body});
        // Starts the list here and the ledger below, while the emptied profile day makes a coming
        // frame ask for the profile, so one body goes through all three readers.
        screen->loadGames();
        screen->session.profileDay.clear();
        screen->session.loadLedger();
        ASSERT_TRUE(frameUntil([&] {
            // A future stops being valid once its result is taken, so this waits until the frames
            // have read the replies, not merely until they arrived.
            return !screen->games.task.future.valid() && !screen->session.profileTask.future.valid() &&
                   !screen->session.ledgerTask.future.valid();
        })) << body.dump();
        EXPECT_EQ(screen->session.state, State::SignedIn);
        // A 200 with an odd body counts as an empty answer, not as a failure to show.
        EXPECT_EQ(screen->games.error, "");
    }
    // The two games loaded at sign-in are gone: a successful reply replaces the list even when it
    // holds no usable game, unlike a failed one, which keeps it.
    EXPECT_TRUE(screen->games.list.empty());
}

}  // namespace
}  // namespace orvane
