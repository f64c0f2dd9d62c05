// The server program's tick loop: its schedule, the empty timer, the hub's answers carried out, and
// the stop signals.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "hub/join_token.h"
#include "server/join_check.h"
#include "server/serve_loop.h"
#include "server/tests/hub_fixture.h"
#include "server/tests/log_capture.h"

namespace orvane {
namespace {

using testing::LogCapture;

// A network server stand-in that records what the loop asks of it.
struct FakeGame {
    int updates = 0;
    double updatedSeconds = 0;
    // Set by the tests to say who is playing. The player list and the player count are both read
    // from it, so they cannot disagree.
    std::vector<double> players;
    std::vector<std::pair<double, std::string>> kicks;

    // The functions are matched to TickTarget's members by position, so their order matters. They
    // hold a pointer to this object, which therefore has to outlive the loop that uses them.
    TickTarget target() {
        return {
            [this](double dt) {
                ++updates;
                updatedSeconds += dt;
            },
            [this] { return players; },
            [this](double userId, const std::string& reason) { kicks.emplace_back(userId, reason); },
            [this] { return static_cast<std::int32_t>(players.size()); },
        };
    }
};

TEST(TickSchedule, CapsTheStepAndStartsOverWhenFarBehind) {
    TickSchedule schedule(1'000'000'000);
    EXPECT_EQ(schedule.next, 1'000'000'000 + kTickNanoseconds);
    // startTick gives the seconds since the tick before, here since the start time: one tick,
    // about a sixtieth of a second.
    EXPECT_DOUBLE_EQ(schedule.startTick(1'000'000'000 + kTickNanoseconds), 0.016667);
    // Nearly four seconds have gone by, but the step is cut to kMaxTickSeconds so that the game
    // never advances by one huge step.
    EXPECT_EQ(schedule.startTick(5'000'000'000), kMaxTickSeconds);

    const std::int64_t due = 2'000'000'000;
    // Set by hand so that the sums below start from a round time.
    schedule.next = due;
    schedule.finishTick(due + 40'000'000);  // late, but within three ticks: keep the schedule
    // The next tick is planned from the schedule and not from now, so a small delay is made up for
    // later.
    EXPECT_EQ(schedule.next, due + kTickNanoseconds);
    schedule.finishTick(due + (2 + kMaxCatchUpTicks) * kTickNanoseconds);  // exactly three ticks behind
    // The plan moves to due + 2 ticks while now is due + 5 ticks: exactly 3 behind, which is still
    // allowed.
    EXPECT_EQ(schedule.next, due + 2 * kTickNanoseconds);
    schedule.finishTick(due + (3 + kMaxCatchUpTicks) * kTickNanoseconds + 1);  // further: start over
    // Now is due + 6 ticks + 1 ns and the plan would be due + 3 ticks, one nanosecond too far
    // behind. The schedule restarts one tick from now, at due + 7 ticks + 1 ns.
    EXPECT_EQ(schedule.next, due + (4 + kMaxCatchUpTicks) * kTickNanoseconds + 1);
}

// A server that takes longer than a tick for its ticks never catches up by running them back to
// back: at most kMaxCatchUpTicks follow a late one without a sleep, however long it lasts.
TEST(TickSchedule, ASlowServerRunsAFewTicksBackToBackAtMost) {
    // With a cost of 3 ticks, counted in ticks: at 3 the plan is 2, at 6 it is 3, which is just
    // within the limit, and at 9 it would be 4, so it restarts at 10.
    for (const std::int64_t cost : {kTickNanoseconds * 3 / 2, 3 * kTickNanoseconds, 60 * kTickNanoseconds}) {
        TickSchedule schedule(0);
        std::int64_t now = 0;
        for (int tick = 0; tick < 200; ++tick) {
            now += cost;                          // the tick's work
            now = std::max(now, schedule.next);   // the sleep, if any is left
            schedule.finishTick(now);
            // The distance by which the plan trails now is the time that could be run without a
            // sleep.
            EXPECT_LE(now - schedule.next, kMaxCatchUpTicks * kTickNanoseconds) << cost;
        }
    }
}

// The slowdown follows the cost of the ticks, one step per checked stretch, and a fall behind is
// reported once, and again only after a minute's worth of ticks.
TEST(TickLoad, SlowsDownStepByStepAndRecovers) {
    TickLoad load;
    int reports = 0;
    // Feeds whole stretches of equally costly ticks, because the slowdown is reconsidered once per
    // kAdjustTicks, and counts how often record asks for a report.
    const auto run = [&](std::int64_t cost, int stretches) {
        for (int i = 0; i < stretches * TickLoad::kAdjustTicks; ++i) reports += load.record(cost);
    };
    run(kTickNanoseconds / 2, 4);
    EXPECT_EQ(load.slowdown(), 1);
    EXPECT_FALSE(load.behind());
    run(3 * kTickNanoseconds, 1);
    EXPECT_EQ(load.slowdown(), 2);
    EXPECT_TRUE(load.behind());
    // Three ticks last about 50 ms; 40 leaves room for the cheap ticks before them in the average.
    EXPECT_GT(load.averageMilliseconds(), 40);
    run(3 * kTickNanoseconds, 5);
    EXPECT_EQ(load.slowdown(), TickLoad::kMaxSlowdown) << "bounded";
    EXPECT_EQ(reports, 1);
    // The gap between the two limits keeps the slowdown from swinging back and forth when the cost
    // lies near one of them.
    run(kTickNanoseconds * 3 / 4, 3);
    EXPECT_EQ(load.slowdown(), TickLoad::kMaxSlowdown) << "between half a tick and a tick: holds";
    // One step down per stretch, so kMaxSlowdown - 1 stretches lead from the maximum back to 1.
    run(kTickNanoseconds / 4, TickLoad::kMaxSlowdown - 1);
    EXPECT_EQ(load.slowdown(), 1);
    EXPECT_FALSE(load.behind());
    run(2 * kTickNanoseconds, 1);
    EXPECT_EQ(reports, 1) << "a fall soon after the last is not reported";
    // Cheap ticks for the whole waiting time between reports, so that the next fall may be
    // reported.
    run(kTickNanoseconds / 4, TickLoad::kTicksBetweenReports / TickLoad::kAdjustTicks);
    EXPECT_FALSE(load.behind());
    run(2 * kTickNanoseconds, 1);
    EXPECT_EQ(reports, 2) << "a fall a minute later is reported again";
}

TEST(ServeLoop, EndsAfterTheGivenTimeWithoutPlayers) {
    FakeGame game;
    // The empty time runs 0.25, back to 0 while a player is there, 0.25, then 0.5, which reaches
    // the limit and makes the fourth tick return false.
    ServeLoop loop(game.target(), 0.5);
    LogCapture log;
    EXPECT_TRUE(loop.tick(0.25));
    game.players = {1};
    EXPECT_TRUE(loop.tick(0.25)) << "a joined player restarts the count";
    game.players.clear();
    EXPECT_TRUE(loop.tick(0.25));
    EXPECT_FALSE(loop.tick(0.25));
    EXPECT_TRUE(log.contains("info: Nobody has played for 0.5 seconds"));
    // The tick that ends the loop still updates the game.
    EXPECT_EQ(game.updates, 4);
}

TEST(ServeLoop, WithoutAnExitTimeItNeverEndsByItself) {
    FakeGame game;
    ServeLoop loop(game.target(), 0);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(loop.tick(kMaxTickSeconds));
    // 100 steps of 0.25 seconds. The empty time is still counted when 0 turns the limit off, and
    // the sum is exact in binary.
    EXPECT_EQ(loop.emptySeconds(), 25);
}

TEST(ServeLoop, RunsOnTheClockUntilStopped) {
    std::atomic<bool> stop{false};
    FakeGame game;
    TickTarget target = game.target();
    target.update = [&](double dt) {
        ++game.updates;
        EXPECT_LE(dt, kMaxTickSeconds);
        // Set in the middle of the third tick: that tick is completed and no fourth one begins.
        if (game.updates == 3) stop = true;
    };
    ServeLoop(target, 0).run(stop);
    EXPECT_EQ(game.updates, 3);

    ServeLoop(game.target(), 0).run(stop);
    EXPECT_EQ(game.updates, 3) << "a stop requested before serving ends it before the first tick";
}

TEST(StopSignals, SetTheStopFlag) {
    // Without the handlers, raising these signals would end the test program.
    installStopHandlers();
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        stopRequested = false;
        // raise returns after the handler has run, so the flag can be read at once.
        std::raise(signalNumber);
        EXPECT_TRUE(stopRequested.load()) << signalNumber;
    }
    // The flag is shared by the whole process and would otherwise stay set for whatever runs
    // later.
    stopRequested = false;
}

class ServeLoopWithHub : public testing::HubFixture {
protected:
    // Ticks without advancing time until done holds; false when the loop ended first.
    bool tickUntil(ServeLoop& loop, const std::function<bool()>& done) {
        bool serving = true;
        EXPECT_TRUE(testing::waitFor([&] {
            // No time passes, so this takes a pending answer without making another heartbeat due.
            // done is asked after a complete tick, and no longer once the loop has ended.
            serving = loop.tick(0);
            return !serving || done();
        }));
        return serving;
    }
};

TEST_F(ServeLoopWithHub, ReportsPlayersAndRemovesSuspendedOnes) {
    auto link = registeredLink();
    // Left empty, since no token is checked in this test; attachHub still needs a key to refer to.
    signing::Key joinKey;
    FakeGame game;
    game.players = {42, 7};
    ServeLoop loop(game.target(), 0);
    loop.attachHub(*link, joinKey);

    // Must come before the heartbeat, whose answer carries the kick.
    hub.kick(link->registration().serverId, 42);
    LogCapture log;
    // One second is the fixture's interval, so this tick starts a heartbeat. Its answer is taken
    // by the ticks in tickUntil.
    ASSERT_TRUE(loop.tick(1.0));
    ASSERT_TRUE(tickUntil(loop, [&] { return !game.kicks.empty(); }));
    EXPECT_EQ(game.kicks, (std::vector<std::pair<double, std::string>>{{42, "A moderator suspended your account"}}));
    EXPECT_TRUE(log.contains("info: Removing player 42: their account was suspended"));
    EXPECT_EQ(hub.server(link->registration().serverId)->players, (std::vector<std::int64_t>{42, 7}));
}

TEST_F(ServeLoopWithHub, EndsWhenTheHubRemovesTheServer) {
    auto link = registeredLink();
    signing::Key joinKey;
    FakeGame game;
    ServeLoop loop(game.target(), 0);
    loop.attachHub(*link, joinKey);

    hub.revokeServer(link->registration().serverId, "Stopped by the owner");
    ASSERT_TRUE(loop.tick(1.0));
    // The condition never holds and there is no exit time, so the wait can end early only because
    // the hub's removal stopped the loop.
    EXPECT_FALSE(tickUntil(loop, [] { return false; }));
}

TEST_F(ServeLoopWithHub, AfterRegisteringAgainTokensForTheNewRegistrationAreAccepted) {
    auto link = registeredLink();
    std::string error;
    signing::Key joinKey = *signing::joinKeyFromPem(link->registration().joinKey, error);
    FakeGame game;
    ServeLoop loop(game.target(), 0);
    // The loop refers to joinKey and writes a new key into it after registering again, so both the
    // link and the key have to outlive the loop.
    loop.attachHub(*link, joinKey);

    const std::string oldId = link->registration().serverId;
    hub.forgetServer(oldId);
    // From now on the hub signs with another key, so the old joinKey would no longer fit its
    // tokens.
    hub.replaceJoinKey();
    ASSERT_TRUE(loop.tick(1.0));
    // The id and the key change within one tick, so once the new id is seen, joinKey is up to date
    // as well.
    ASSERT_TRUE(tickUntil(loop, [&] { return link->registration().serverId != oldId; }));
    const std::string newId = link->registration().serverId;

    UsedNonces usedNonces;
    const auto admit = [&](const std::string& token) {
        auto identity = verifyHubJoinToken(joinKey, link->registration(), usedNonces, token, unixSeconds(), error);
        if (identity) identity->admitted();
        return identity;
    };
    EXPECT_TRUE(admit(hub.joinTokenFor(newId, 5, "Ada"))) << error;
    // Signed with the new key but for the old id. That the error names the server shows that the
    // signature was accepted.
    EXPECT_FALSE(admit(hub.joinTokenFor(oldId, 6, "Bea")));
    EXPECT_EQ(error, "The join token is for a different server");
}

TEST_F(ServeLoopWithHub, AnUnreadableNewJoinKeyKeepsTheOldOne) {
    auto link = registeredLink();
    std::string error;
    signing::Key joinKey = *signing::joinKeyFromPem(link->registration().joinKey, error);
    // A copy to compare with, since the loop could overwrite joinKey.
    const signing::Key first = joinKey;
    FakeGame game;
    ServeLoop loop(game.target(), 0);
    loop.attachHub(*link, joinKey);

    const std::string oldId = link->registration().serverId;
    hub.forgetServer(oldId);
    // Registering again still succeeds, because the link passes the key on as text; the loop is
    // what fails to read it.
    hub.setJoinKeyText("not a key");
    LogCapture log;
    ASSERT_TRUE(loop.tick(1.0));
    // The loop goes on serving under the new id: an unreadable key is logged as an error and does
    // not end it.
    ASSERT_TRUE(tickUntil(loop, [&] { return link->registration().serverId != oldId; }));
    EXPECT_EQ(joinKey, first);
    EXPECT_TRUE(log.contains("error: The hub's join key is not a P-256 public key"));
}

}  // namespace
}  // namespace orvane
