/*
 * Runs the game at a fixed pace and decides when serving ends. Each pass of run times one tick,
 * which updates the game, carries out the hub's answers and advances the empty timer. TickLoad
 * takes the tick's cost and TickSchedule says how long to sleep. Call attachHub before run in hub
 * mode, since tick skips the hub while link_ is null.
 */
#include "server/serve_loop.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

#include "engine/core/log.h"
#include "hub/join_token.h"

namespace orvane {

// A lock taken inside the handler could deadlock with the code the signal interrupted.
static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set from a signal handler");

std::atomic<bool> stopRequested{false};

void handleStopSignal(int) { stopRequested.store(true); }

void installStopHandlers() {
    struct sigaction action {};
    action.sa_handler = handleStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

double TickSchedule::startTick(std::int64_t now) {
    const double dt = static_cast<double>(now - previous) / 1e9;
    previous = now;
    return dt < kMaxTickSeconds ? dt : kMaxTickSeconds;
}

void TickSchedule::finishTick(std::int64_t now) {
    next += kTickNanoseconds;
    // With next at 0 before the call, now = 60,000,000 leaves a lag of 43,333,000: next stays
    // 16,667,000 and the coming sleeps return at once until it catches up. At 70,000,000 the lag
    // is 53,333,000, above 50,001,000, so next becomes 86,667,000.
    if (now - next > kMaxCatchUpTicks * kTickNanoseconds) next = now + kTickNanoseconds;
}

bool TickLoad::record(std::int64_t costNs) {
    // An average over about the last 16 ticks.
    average_ += (static_cast<double>(costNs) - average_) / 16;
    ++sinceReport_;
    if (++ticks_ < kAdjustTicks) return false;
    ticks_ = 0;
    const bool wasBehind = behind();
    // Between half an interval and a whole one the level holds, which keeps it from flipping back
    // and forth. From a fresh start, ticks of 20 ms average about 17.1 ms after 30 ticks, so the
    // slowdown goes from 1 to 2.
    if (average_ > kTickNanoseconds) {
        slowdown_ = std::min(slowdown_ + 1, kMaxSlowdown);
    } else if (average_ < kTickNanoseconds / 2) {
        slowdown_ = std::max(slowdown_ - 1, 1);
    }
    // Only the step from 1 to 2 can be reported; at 2 the server already counts as behind.
    if (wasBehind || !behind() || sinceReport_ < kTicksBetweenReports) return false;
    sinceReport_ = 0;
    return true;
}

ServeLoop::ServeLoop(TickTarget target, double exitWhenEmpty)
    : target_(std::move(target)), exitWhenEmpty_(exitWhenEmpty) {}

void ServeLoop::attachHub(HubLink& link, signing::Key& joinKey) {
    link_ = &link;
    joinKey_ = &joinKey;
}

// Assigns through the pointer because the join check reads that same key object.
void ServeLoop::useNewJoinKey() {
    std::string error;
    if (std::optional<signing::Key> key = signing::joinKeyFromPem(link_->registration().joinKey, error)) {
        *joinKey_ = std::move(*key);
    } else {
        // Players already on the server stay; new tokens cannot be checked until the hub sends a key.
        log::error("{}", error);
    }
}

bool ServeLoop::tick(double dt) {
    target_.update(dt);
    if (link_) {
        const HubLink::Status status = link_->update(dt, target_.playerUserIds());
        if (status == HubLink::Status::Stop) return false;
        if (status == HubLink::Status::Reregistered) useNewJoinKey();
        for (const double userId : link_->takeSuspendedUsers()) {
            log::info("Removing player {}: their account was suspended", userId);
            target_.kickUser(userId, "A moderator suspended your account");
        }
    }
    // Counted after the kicks. run caps dt, so a long stall adds at most 0.25 s of empty time.
    if (target_.joinedCount() == 0) {
        emptyTime_ += dt;
    } else {
        emptyTime_ = 0;
    }
    if (exitWhenEmpty_ > 0 && emptyTime_ >= exitWhenEmpty_) {
        log::info("Nobody has played for {} seconds", exitWhenEmpty_);
        return false;
    }
    return true;
}

void ServeLoop::run(const std::atomic<bool>& stop) {
    using Clock = std::chrono::steady_clock;
    const auto nanoseconds = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    };
    TickSchedule schedule(nanoseconds());
    TickLoad load;
    while (!stop.load()) {
        const std::int64_t start = nanoseconds();
        if (!tick(schedule.startTick(start))) return;
        // Read before record, which may change it, so the target hears only of changes.
        const int slowdown = load.slowdown();
        if (load.record(nanoseconds() - start)) {
            log::warn("the server is behind: {:.0f} ms per tick", load.averageMilliseconds());
        }
        if (load.slowdown() != slowdown && target_.setSlowdown) target_.setSlowdown(load.slowdown());
        std::this_thread::sleep_until(Clock::time_point(std::chrono::nanoseconds(schedule.next)));
        schedule.finishTick(nanoseconds());
    }
}

}  // namespace orvane
