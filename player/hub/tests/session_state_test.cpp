// Signing in, the remembered login, the coins and the ledger, and reports, as a state of their own
// against the fake hub: no screen, no Dear ImGui.

#include "player/hub/session_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

#include "engine/files/tests/temp_folder.h"
#include "player/hub/tests/repeat_until.h"
#include "tests/fakehub/fake_hub.h"
#include "tests/fakehub/scoped_env.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using State = SessionState::State;

// Each test gets its own temp folder, a LOCALAPPDATA pointing into it, and its own fake hub, so no
// stored login passes from one test to the next. The member order matters: appData is built from
// home, and the session, declared after the hub, is destroyed before it. SetUp leaves session
// null; a test calls make() once it has stored a login or scripted the hub, because the
// constructor already reads the stored login. After that nothing moves unless poll() runs, and the
// two counters add up what the polls report.
struct SessionStateTest : ::testing::Test {
    testing::TempFolder home;
    test::ScopedEnv appData{"LOCALAPPDATA", home.path().string()};
    test::FakeHub hub;
    std::unique_ptr<SessionState> session;
    double annId = 0;
    int signedInCount = 0;  // pollSignIn said "signed in"
    int signedOutCount = 0;  // pollAccount said "signed out"

    void SetUp() override {
        // The id the hub gives is kept so that a test can compare it with the one the session
        // reads from the sign-in answer. Bob is there for the test that changes users.
        annId = hub.addAccount({0, "ann", "secret"});
        hub.addAccount({0, "bob", "hunter2"});
    }
    void make(const std::string& address = "") {
        // The new session is constructed before the old one is destroyed. A test that needs the
        // old one gone first must reset the pointer itself, as RememberedLogins does.
        session = std::make_unique<SessionState>(address.empty() ? hub.url() : address);
    }
    // One frame's polls, dt seconds on.
    void poll(double dt = 0.002) {
        // The sign-in is polled before the account, so a sign-in that completes here can be
        // followed by account work in the same call. Only pollAccount takes dt, so only its timers
        // move when a test passes a large step.
        if (session->pollSignIn()) ++signedInCount;
        if (session->pollAccount(dt).signedOut) ++signedOutCount;
        session->pollReport();
    }
    // Polls until done() holds; false after the time limit.
    bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
        // The condition is tested after a poll, so at least one poll runs even if it already
        // holds. The default dt of 0.002 equals the 2 ms pause between steps.
        return test::repeatUntil([&] { poll(); }, done, limit);
    }
    void pollFor(std::chrono::milliseconds time) { test::repeatFor([&] { poll(); }, time); }
    void fillForm(const char* name, const char* password) {
        // snprintf cuts a long value and still ends it with a null. The sizeof is right only while
        // these fields are arrays; with pointers it would give the pointer's size.
        std::snprintf(session->nameText, sizeof session->nameText, "%s", name);
        std::snprintf(session->passwordText, sizeof session->passwordText, "%s", password);
    }
    void signInAndSettle(const char* name, const char* password) {
        fillForm(name, password);
        session->signIn(false);
        // Being signed in is not enough: the coins arrive with a later answer, so a test that
        // reads them straight after the sign-in would find them empty.
        ASSERT_TRUE(pollUntil([&] { return session->state == State::SignedIn && session->coins.has_value(); }));
    }
};

TEST_F(SessionStateTest, SigningInSavesTheSessionAndClaimsTheDailyCoins) {
    make();
    EXPECT_EQ(session->state, State::SignedOut);
    // Taken before the sign-in because only the growth of the number is checked below, not its
    // value.
    const std::uint64_t before = session->generation;
    signInAndSettle("ann", "secret");
    EXPECT_EQ(signedInCount, 1);
    EXPECT_GT(session->generation, before);

    const auto posts = hub.requestsTo("POST", "/api/sessions");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].authorization, "");
    // Comparing parsed JSON ignores the order of the keys but still fails on an extra or missing
    // field.
    EXPECT_EQ(nlohmann::json::parse(posts[0].body), (nlohmann::json{{"name", "ann"}, {"password", "secret"}}));
    EXPECT_EQ(session->user.name, "ann");
    EXPECT_EQ(session->user.id, annId);
    // Success clears the password but keeps the name; a failed sign-in keeps both, as the next
    // test checks for the password.
    EXPECT_STREQ(session->passwordText, "");
    EXPECT_STREQ(session->nameText, "ann");
    const auto stored = loadHubSession();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->token, session->user.token);
    EXPECT_EQ(stored->url, hub.url());
    EXPECT_EQ(session->client().authorization, "Bearer " + session->user.token);

    EXPECT_EQ(*session->coins, 100);
    EXPECT_EQ(session->dailyNote, "+100 daily Coins");
    EXPECT_EQ(hub.requestsTo("POST", "/api/me/daily-coins")[0].authorization, "Bearer " + session->user.token);

    // Signing out forgets the session here and at the hub.
    session->signOut();
    // No poll runs between signOut() and these checks, so the call itself has to clear the local
    // state and the stored login without waiting for an answer.
    EXPECT_EQ(session->state, State::SignedOut);
    EXPECT_EQ(session->user.token, "");
    EXPECT_EQ(session->client().authorization, "");
    EXPECT_FALSE(session->coins);
    EXPECT_EQ(session->dailyNote, "");
    EXPECT_FALSE(loadHubSession());
    // Nobody waits for the hub's answer; the request goes out all the same.
    ASSERT_TRUE(test::repeatUntil([] {}, [&] { return !hub.requestsTo("DELETE", "/api/sessions/current").empty(); }, 15s));
    // The wait above ends at the first such request, so the exact count is checked separately. Its
    // step is empty because the request must go out without further polls.
    EXPECT_EQ(hub.requestsTo("DELETE", "/api/sessions/current").size(), 1u);
}

TEST_F(SessionStateTest, SignInFailuresStayOnTheForm) {
    make();
    // Without a reply the fake hub judges the password itself; with one, the scripted answer is
    // served instead, whatever the password.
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
        fillForm("ann", c.reply ? "secret" : "wrong");
        session->signIn(false);
        // The future turns invalid when a poll has taken the answer. Waiting for that makes the
        // checks below look at the form after the answer and not before it.
        ASSERT_TRUE(pollUntil([&] { return !session->sessionTask.future.valid(); })) << c.name;
        EXPECT_EQ(session->state, State::SignedOut) << c.name;
        EXPECT_EQ(session->signInMessage, c.message) << c.name;
        // The typed password must survive a failure, so the user can correct it or try again.
        EXPECT_STRNE(session->passwordText, "") << c.name;
    }
    EXPECT_EQ(signedInCount, 0);
    EXPECT_FALSE(loadHubSession());
}

TEST_F(SessionStateTest, ValidationSendsNothing) {
    make();
    // Lets the hub info request end first, so that no earlier request is still running while the
    // form is validated.
    pollUntil([&] { return !session->infoTask.valid(); });
    struct Case {
        bool create;
        const char* name;
        const char* password;
        int day, month, year;
        const char* message;
    };
    // A day or year of 0 means nothing was chosen. The birthday matters only when creating an
    // account: the first two cases leave it at 0 and are stopped by the missing name or password.
    const Case cases[] = {
        {false, "", "pw", 0, 0, 0, "Enter your name and password"},
        {false, "ann", "", 0, 0, 0, "Enter your name and password"},
        {true, "new", "pw", 0, 3, 1990, "Choose your birthday"},
        {true, "new", "pw", 3, 3, 0, "Choose your birthday"},
    };
    for (const Case& c : cases) {
        fillForm(c.name, c.password);
        session->birthDay = c.day;
        session->birthMonth = c.month;
        session->birthYear = c.year;
        session->signIn(c.create);
        EXPECT_EQ(session->signInMessage, c.message);
        // Checked without a poll: signIn() has to refuse before it starts a task. The request
        // count after the loop confirms it from the hub's side, for both addresses in one pattern.
        EXPECT_FALSE(session->sessionTask.future.valid());
    }
    EXPECT_EQ(hub.requestCount("/api/(sessions|accounts)"), 0u);
}

TEST_F(SessionStateTest, CreatingAnAccountOnAnInviteOnlyHub) {
    // Set before make(), so the info answer the session fetches already says that the hub is
    // invite-only.
    hub.withState([](test::FakeHubState& state) {
        state.inviteOnly = true;
        state.inviteCode = "WELCOME";
    });
    make();
    // The session learns of the invite rule from an answer taken by a poll. Without this wait the
    // first signIn() could run before the rule is known and not ask for the code.
    ASSERT_TRUE(pollUntil([&] { return session->inviteOnly; }));
    session->createAccount = true;
    fillForm("cleo", "pw");
    // 31 February passes on purpose: the client checks that a date was chosen, not that it exists.
    // Day 31, month 2 and year 1990 are sent as "1990-02-31", with the month padded to two digits.
    session->birthDay = 31;
    session->birthMonth = 2;
    session->birthYear = 1990;
    session->signIn(true);
    EXPECT_EQ(session->signInMessage, "Enter the invite code you were given");
    std::snprintf(session->inviteCodeText, sizeof session->inviteCodeText, "WELCOME");
    session->signIn(true);
    ASSERT_TRUE(pollUntil([&] { return session->state == State::SignedIn; }));
    const auto posts = hub.requestsTo("POST", "/api/accounts");
    // One request in all, so the attempt without an invite code never reached the hub.
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(posts[0].body),
              (nlohmann::json{{"name", "cleo"}, {"password", "pw"}, {"birthDate", "1990-02-31"}, {"inviteCode", "WELCOME"}}));
    EXPECT_EQ(session->user.name, "cleo");
}

TEST_F(SessionStateTest, RememberedLogins) {
    // The fake hub lives only inside this lambda. Its address stays well formed, but nothing
    // answers there once the hub is destroyed.
    const std::string closed = [] {
        test::FakeHub gone;
        return gone.url();
    }();
    hub.addUser("good-token", "ann");
    // An empty url in stored is filled in by the loop, since the hub's address is known only at
    // run time. start is the state right after construction, before any poll; end is the state
    // once the check of the stored login has finished.
    struct Case {
        const char* name;
        HubSession stored;
        bool unreachable;
        State start;
        State end;
        const char* endName;
        bool stillStored;
    };
    const Case cases[] = {
        // For another hub address: neither used nor deleted.
        {"other hub", {"https://elsewhere.example", "tok-x", "ann", 1}, false, State::SignedOut, State::SignedOut, "", true},
        // Rejected with 401: the form without a message, and the stored session is gone.
        {"rejected", {"", "stale", "ann", 1}, false, State::SigningIn, State::SignedOut, "", false},
        // Accepted: signed in under the name the hub gives now.
        {"accepted", {"", "good-token", "old name", 1}, false, State::SigningIn, State::SignedIn, "ann", true},
        // The hub cannot be reached: signed in with the stored session; the pages show their errors.
        {"unreachable", {"", "tok", "ann", 3}, true, State::SigningIn, State::SignedIn, "ann", true},
    };
    for (const Case& c : cases) {
        HubSession stored = c.stored;
        if (stored.url.empty()) stored.url = c.unreachable ? closed : hub.url();
        // The login has to be stored before make(), because the constructor decides from it
        // whether to start in SigningIn.
        saveHubSession(stored);
        // The cases share one fixture, so the count starts again for each.
        signedInCount = 0;
        make(c.unreachable ? closed : hub.url());
        EXPECT_EQ(session->state, c.start) << c.name;
        if (c.start == State::SigningIn) {
            ASSERT_TRUE(pollUntil([&] { return session->state != State::SigningIn; })) << c.name;
        } else {
            // The count covers the hub's whole life, so this holds only while the case that asks
            // nothing comes before those that send a check.
            EXPECT_EQ(hub.requestCount("/api/me"), 0u) << c.name;
        }
        EXPECT_EQ(session->state, c.end) << c.name;
        EXPECT_EQ(session->signInMessage, "") << c.name;
        EXPECT_EQ(session->user.name, c.endName) << c.name;
        // A restored login is reported by pollSignIn just like one from the form, also when the
        // hub could not be reached.
        EXPECT_EQ(signedInCount, c.end == State::SignedIn ? 1 : 0) << c.name;
        if (c.end == State::SignedIn) {
            EXPECT_EQ(session->user.token, stored.token) << c.name;
        }
        // The session is destroyed before the store is read, so the check sees what is left for
        // the next start.
        session.reset();
        const std::optional<HubSession> left = loadHubSession();
        EXPECT_EQ(left.has_value(), c.stillStored) << c.name;
        if (left) {
            EXPECT_EQ(left->token, stored.token) << c.name;
        }
    }
}

TEST_F(SessionStateTest, AnInsecureHubAddressIsNotAsked) {
    make("http://hub.example.com");
    EXPECT_NE(session->signInMessage.find("not a secure address"), std::string::npos);
    fillForm("ann", "secret");
    session->signIn(false);
    // Neither the password nor even the info request may leave for this address, and the message
    // is already there after construction.
    EXPECT_FALSE(session->sessionTask.future.valid());
    EXPECT_FALSE(session->infoTask.valid());
    EXPECT_EQ(session->state, State::SignedOut);
}

TEST_F(SessionStateTest, CoinsLedgerAndDailyNote) {
    hub.withState([](test::FakeHubState& state) {
        // The last entry is deliberately not an object, to show that one malformed entry does not
        // spoil the whole list.
        state.users["ann"].ledger = {{{"amount", -1500}, {"note", "Hat"}, {"createdAt", "2026-01-02T10:00:00Z"}},
                                     {{"amount", 25}, {"note", "Sale"}, {"createdAt", "2026-01-03T10:00:00Z"}, {"heldUntil", "2026-01-10"}},
                                     "junk"};
        // The daily claim adds 100 during the sign-in: 1234467 + 100 gives the 1234567 expected
        // below.
        state.users["ann"].coins = 1234467;
    });
    make();
    signInAndSettle("ann", "secret");
    EXPECT_EQ(*session->coins, 1234567);
    EXPECT_EQ(session->dailyNote, "+100 daily Coins");
    EXPECT_GT(session->dailyNoteTime, 7.0);
    session->loadLedger();
    session->loadLedger();  // one request while the first runs
    ASSERT_TRUE(pollUntil([&] { return session->ledgerLoaded; }));
    EXPECT_EQ(hub.requestsTo("GET", "/api/me/coins").size(), 1u);
    // Three entries were set up and the daily claim added a fourth, which comes first. The others
    // therefore move down by one: the hat is at 1, the sale at 2 and the malformed entry at 3.
    ASSERT_EQ(session->ledgerEntries.size(), 4u);
    EXPECT_EQ(session->ledgerEntries[0].amount, 100);
    EXPECT_EQ(session->ledgerEntries[1].amount, -1500);
    // Only the day is kept of "2026-01-02T10:00:00Z".
    EXPECT_EQ(session->ledgerEntries[1].date, "2026-01-02");
    EXPECT_TRUE(session->ledgerEntries[2].onHold);
    EXPECT_FALSE(session->ledgerEntries[1].onHold);
    // The malformed entry is kept as a blank row, not dropped.
    EXPECT_EQ(session->ledgerEntries[3].note, "");
    // The claim was made once today: the next day's check does not run again.
    pollFor(200ms);
    EXPECT_EQ(hub.requestsTo("POST", "/api/me/daily-coins").size(), 1u);
    // The note goes after eight seconds.
    poll(8.0);
    // The earlier polls had already used up part of the eight seconds, so a plain subtraction
    // would go below zero. The exact 0 shows that the timer stops there.
    EXPECT_EQ(session->dailyNoteTime, 0);

    // A purchase sets the coins and drops the held ledger, so the next look asks again.
    session->purchased(1234000, 30);
    EXPECT_EQ(*session->coins, 1234000);
    EXPECT_EQ(session->heldCoins, 30);
    EXPECT_FALSE(session->ledgerLoaded);
    EXPECT_TRUE(session->ledgerEntries.empty());
    session->purchased(std::nullopt, 0);  // an answer without coins keeps the known ones
    EXPECT_EQ(*session->coins, 1234000);

    // A failed ledger shows its error and keeps the coins.
    hub.queueReply("GET", "/api/me/coins", {503, {{"error", "Maintenance"}}});
    // The purchase cleared ledgerLoaded, which is why this call sends a new request. The flag is
    // also set after a failure, so the wait below works for both outcomes.
    session->loadLedger();
    ASSERT_TRUE(pollUntil([&] { return session->ledgerLoaded; }));
    EXPECT_EQ(session->ledgerError, "Maintenance");
    EXPECT_EQ(*session->coins, 1234000);
}

TEST_F(SessionStateTest, AFailedProfileIsAskedAgainAfterThirtySecondsAndA401EndsTheSession) {
    make();
    // Scripted before the sign-in, because the profile is requested as soon as the session is
    // signed in.
    hub.queueReply("GET", "/api/me", {503, {{"error", "Maintenance"}}});
    fillForm("ann", "secret");
    session->signIn(false);
    ASSERT_TRUE(pollUntil([&] { return session->state == State::SignedIn && !session->profileTask.busy(); }));
    EXPECT_FALSE(session->coins);
    // The day stays empty after a failure, so the daily claim does not count as made and is tried
    // again.
    EXPECT_EQ(session->profileDay, "");
    EXPECT_EQ(session->profileRetry, 30);
    // 30 - 29 leaves one second, so no request may start yet; the next poll uses up that second
    // and starts it.
    poll(29.0);
    EXPECT_FALSE(session->profileTask.busy());
    poll(1.0);
    EXPECT_TRUE(session->profileTask.busy());
    ASSERT_TRUE(pollUntil([&] { return session->coins.has_value(); }));
    EXPECT_EQ(*session->coins, 100);

    // A new UTC day asks again; this time the hub refuses the session.
    hub.queueReply("POST", "/api/me/daily-coins", {401, {{"error", "Sign in first"}}});
    // Any day other than today counts as a new one, so an old date stands in for midnight passing.
    session->profileDay = "2000-01-01";
    ASSERT_TRUE(pollUntil([&] { return session->state == State::SignedOut; }));
    EXPECT_EQ(signedOutCount, 1);
    EXPECT_EQ(session->signInMessage, "Sign in again");
    EXPECT_FALSE(session->coins);
    EXPECT_FALSE(loadHubSession());
}

TEST_F(SessionStateTest, AProfileAskedForTheLastUserIsDropped) {
    hub.addUser("ann-token", "ann");
    saveHubSession({hub.url(), "ann-token", "ann", annId});
    const std::string ann = "Bearer ann-token";
    // The last field ties a scripted reply to ann's token. Bob's requests to the same paths get
    // the hub's ordinary answers and cannot use up these replies. The 0.6 is a delay in seconds,
    // which keeps ann's answers on their way while the user changes.
    hub.queueReply("GET", "/api/me", {200, {{"name", "ann"}}, std::nullopt, 0, ann});  // the check
    hub.queueReply("POST", "/api/me/daily-coins", {401, {}, std::nullopt, 0.6, ann});
    hub.queueReply("GET", "/api/me/coins", {200, {{"coins", 999999}}, std::nullopt, 0.6, ann});
    make();
    ASSERT_TRUE(pollUntil([&] { return session->state == State::SignedIn; }));
    session->loadLedger();
    session->signOut();
    signInAndSettle("bob", "hunter2");
    // Longer than the 0.6 second delay, so ann's late answers have had time to arrive while bob is
    // signed in.
    pollFor(1000ms);
    EXPECT_EQ(session->state, State::SignedIn);
    EXPECT_EQ(session->user.name, "bob");
    // Bob's own daily claim gives 100; ann's late ledger answer would have made it 999999.
    EXPECT_EQ(*session->coins, 100);
    EXPECT_FALSE(session->ledgerLoaded);
    // Ann's late 401 must not end bob's session. Her own signOut() is not counted either, since
    // only pollAccount's report adds to this number.
    EXPECT_EQ(signedOutCount, 0);
}

TEST_F(SessionStateTest, ReportsGoToTheHubAndAnswerTheirOwnDialog) {
    make();
    signInAndSettle("ann", "secret");
    session->openReport("games", 5, "Obby");
    EXPECT_TRUE(session->reportOpen);
    EXPECT_TRUE(session->reportPopupPending);
    session->sendReport();
    EXPECT_FALSE(session->reportTask.future.valid());  // no reason chosen yet
    // The reason is an index into the list of categories; 3 is sent as "broken", as the body below
    // shows.
    session->reportReason = 3;
    session->sendReport();
    ASSERT_TRUE(pollUntil([&] { return session->reportSent; }));
    EXPECT_EQ(session->reportStatus, "Thanks for telling us. A moderator will look at it.");
    const auto posts = hub.requestsTo("POST", "/api/games/5/reports");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(posts[0].body), (nlohmann::json{{"category", "broken"}, {"details", ""}}));
    session->closeReport();
    EXPECT_FALSE(session->reportOpen);
    EXPECT_EQ(session->reportKind, "");

    // A slow failure of one dialog does not land in the next one, even for the same thing.
    hub.queueReply("POST", "/api/users/42/reports", {500, nullptr, std::nullopt, 0.8});
    session->openReport("users", 42, "mallory");
    session->reportReason = 0;
    std::snprintf(session->reportDetails, sizeof session->reportDetails, "spam");
    session->sendReport();
    // The same kind and id on purpose: the late answer has to be tied to the opening of the
    // dialog, because comparing what is reported would let it through.
    session->openReport("users", 42, "mallory");
    EXPECT_STREQ(session->reportDetails, "");
    // Outlasts the 0.8 second delay of the failure, so the empty status below is not just an
    // answer still to come.
    pollFor(1200ms);
    EXPECT_EQ(session->reportStatus, "");
    EXPECT_FALSE(session->reportSent);
    // Opening the second dialog emptied the text field, yet the first request still carries the
    // text it was sent with.
    EXPECT_EQ(nlohmann::json::parse(hub.requestsTo("POST", "/api/users/42/reports")[0].body)["details"], "spam");

    // A refused report keeps the form with the error; a 401 does not sign out.
    hub.queueReply("POST", "/api/users/42/reports", {401, {{"error", "Sign in first"}}});
    // The dialog opened above is still open, so this report goes out from it.
    session->reportReason = 4;
    session->sendReport();
    ASSERT_TRUE(pollUntil([&] { return !session->reportStatus.empty(); }));
    EXPECT_EQ(session->reportStatus, "Sign in first");
    EXPECT_FALSE(session->reportSent);
    // A 401 on a report stays in the dialog, unlike one on the daily claim, which ends the
    // session.
    EXPECT_EQ(session->state, State::SignedIn);
}

}  // namespace
}  // namespace orvane
