#pragma once
// The server program's fixed-tick loop: one network-server update every 16,667,000 ns on the steady
// clock, the hub link's answers carried out in hub mode, the empty timer, and the stop signals.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hub/signing.h"
#include "server/hub_link.h"

namespace orvane {

// Set by the stop signals and read at the top of every tick.
extern std::atomic<bool> stopRequested;

// The handler of SIGINT and SIGTERM: sets stopRequested and does nothing else.
void handleStopSignal(int signalNumber);

// Installs handleStopSignal for SIGINT and SIGTERM.
void installStopHandlers();

inline constexpr std::int64_t kTickNanoseconds = 16'667'000;
// The longest time step one tick hands to the game.
inline constexpr double kMaxTickSeconds = 0.25;

// Ticks the loop runs back to back, at most, to make up for a late one. A server that falls
// further behind starts over from now: it slows down instead of spending ever more ticks catching
// up, which would make it later still.
inline constexpr int kMaxCatchUpTicks = 3;

// The schedule of the loop on a clock of nanoseconds. The loop sleeps until next, so the cost of a
// tick does not stretch the interval; when more than kMaxCatchUpTicks behind it starts over from
// now instead of running the missed ticks.
struct TickSchedule {
    std::int64_t previous = 0;
    std::int64_t next = 0;

    explicit TickSchedule(std::int64_t now) : previous(now), next(now + kTickNanoseconds) {}

    // The length in seconds of the tick that starts at now, at most kMaxTickSeconds.
    double startTick(std::int64_t now);
    // Called after sleeping until next, with the clock's time then.
    void finishTick(std::int64_t now);
};

// How well the loop keeps up, from what each tick costs. A server whose ticks cost more than the
// interval slows its work down step by step: the slowdown is how many times less often it
// replicates (1 while it keeps up). Checked every kAdjustTicks ticks: up by one while the average
// cost is above the interval, down by one once it is below half of it.
class TickLoad {
public:
    static constexpr int kAdjustTicks = 30;
    static constexpr int kMaxSlowdown = 4;
    // A server that keeps falling behind and catching up says so once in this many ticks (a
    // minute's worth at full speed), not at every fall.
    static constexpr int kTicksBetweenReports = 3600;

    // Records a tick that cost costNs of the steady clock. True when this tick made the server fall
    // behind and no fall was reported within kTicksBetweenReports ticks: the loop reports it.
    bool record(std::int64_t costNs);
    int slowdown() const { return slowdown_; }
    bool behind() const { return slowdown_ > 1; }
    // The average cost of a tick, in milliseconds.
    double averageMilliseconds() const { return average_ / 1e6; }

private:
    double average_ = 0;
    int ticks_ = 0;
    int slowdown_ = 1;
    // Ticks since the last report; starts as if the last one were long ago.
    std::int64_t sinceReport_ = kTicksBetweenReports;
};

// What the loop drives each tick: the network server, bound by the program's entry point.
struct TickTarget {
    std::function<void(double dt)> update;
    std::function<std::vector<double>()> playerUserIds;
    std::function<void(double userId, const std::string& reason)> kickUser;
    std::function<std::int32_t()> joinedCount;
    // Told the slowdown whenever it changes; may be empty.
    std::function<void(int slowdown)> setSlowdown;
};

class ServeLoop {
public:
    // exitWhenEmpty: seconds without a joined player after which serving ends; 0 or less: never.
    ServeLoop(TickTarget target, double exitWhenEmpty);

    // Hub mode: the link whose answers the loop carries out, and the join key that the join check
    // reads, replaced by the hub's new one after registering again.
    void attachHub(HubLink& link, signing::Key& joinKey);

    // One tick of dt seconds; false when serving must end.
    bool tick(double dt);

    // Ticks on the steady clock until stop is set or a tick ends serving.
    void run(const std::atomic<bool>& stop);

    double emptySeconds() const { return emptyTime_; }

private:
    void useNewJoinKey();

    TickTarget target_;
    double exitWhenEmpty_;
    double emptyTime_ = 0;
    HubLink* link_ = nullptr;
    signing::Key* joinKey_ = nullptr;
};

}  // namespace orvane
