// The real OrvaneServer on the example game: processor time and resident memory while idle, then
// with 50 bot players on UDP over 127.0.0.1, each sending one input message 60 times a second. The
// server's own processor time (user and system, from /proc) is read over several windows; the
// medians are printed as a share of one core.

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_stats.h"
#include "engine/net/messages.h"
#include "engine/net/udp/udp_transport.h"
#include "engine/net/wire.h"
#include "server/tests/server_process.h"

namespace {

using orvane::bench::Clock;
using orvane::bench::median;
using orvane::bench::processorSeconds;
using orvane::bench::statusMiB;
using namespace std::chrono_literals;

constexpr int kBots = 50;
constexpr int kWindows = 5;
// Five windows of three seconds make each call to measure last about 15 s. A median of five stays
// put even if one or two windows are disturbed by other work on the machine.
constexpr auto kWindow = 3s;

// Two zeros carry state here: connection is 0 until the Connected event arrives, and sequence is 0
// until Hello has been sent. After that, sequence is the number of the next input.
struct Bot {
    std::unique_ptr<orvane::Transport> transport;
    std::uint32_t connection = 0;
    bool gone = false;
    std::uint32_t sequence = 0;
    std::vector<orvane::TransportEvent> events;
};

// Has to run regularly, since it both notices connection changes and lets queued packets leave.
// Clearing events first keeps an old event from being handled twice. Once set, gone stays set.
void pollBots(std::vector<Bot>& bots) {
    for (Bot& bot : bots) {
        bot.events.clear();
        bot.transport->poll(bot.events);
        for (const orvane::TransportEvent& e : bot.events) {
            if (e.kind == orvane::TransportEvent::Connected) bot.connection = e.connection;
            if (e.kind == orvane::TransportEvent::Disconnected) bot.gone = true;
        }
    }
}

void send(Bot& bot, orvane::net::MessageBuilder& builder) {
    for (const auto& packet : builder.take()) bot.transport->send(bot.connection, packet);
}

// The share of one core the server used over each window while step ran every 1/60 s.
std::vector<double> measure(pid_t pid, const std::function<void()>& step) {
    std::vector<double> shares;
    for (int w = 0; w < kWindows; ++w) {
        const double cpuBefore = processorSeconds(pid);
        const auto start = Clock::now();
        auto next = start;
        while (Clock::now() - start < kWindow) {
            step();
            // The next wake-up is counted from the previous one, not from now, so a late step is
            // followed by a shorter sleep and the rate stays near 60 a second.
            next += std::chrono::nanoseconds(16'666'667);
            std::this_thread::sleep_until(next);
        }
        const double wall = orvane::bench::secondsSince(start);
        // Divided by the measured time, because the last step may run past the window: 0.15 s of
        // processor time over 3.0 s gives 5. Work on several threads can take the share above 100.
        shares.push_back(100.0 * (processorSeconds(pid) - cpuBefore) / wall);
    }
    return shares;
}

}  // namespace

int main() {
    const std::uint16_t port = orvane::testing::freeUdpPort();
    orvane::testing::ServerProcess server(ORVANE_SERVER_PROGRAM, {ORVANE_EXAMPLE_FOLDER, "--port", std::to_string(port)});
    if (!server.waitForLine("[info] Serving ")) {
        std::fprintf(stderr, "the server did not start\n");
        for (const auto& line : server.lines()) std::fprintf(stderr, "%s\n", line.c_str());
        return 1;
    }
    // Work the server still does just after start-up stays out of the idle windows.
    std::this_thread::sleep_for(2s);

    const std::vector<double> idle = measure(server.pid(), [] {});
    // Read before any bot exists, so it can be compared with the figure taken under load.
    const double idleRss = statusMiB(server.pid(), "VmRSS");

    std::vector<Bot> bots(kBots);
    for (int i = 0; i < kBots; ++i) {
        std::string error;
        bots[i].transport = orvane::connectUdp("127.0.0.1:" + std::to_string(port), error);
        if (!bots[i].transport) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    // Each bot says Hello once connected; packets leave at the bots' next poll.
    const std::string lastJoined = "[info] Bot" + std::to_string(kBots) + " joined";
    const auto deadline = Clock::now() + 30s;
    while (!server.hasLine(lastJoined) && Clock::now() < deadline) {
        pollBots(bots);
        for (int i = 0; i < kBots; ++i) {
            // Connected but not yet greeted. Setting sequence to 1 below stops a second Hello and
            // also numbers the first input 1.
            if (bots[i].connection != 0 && bots[i].sequence == 0) {
                orvane::net::MessageBuilder builder;
                orvane::wire::writeHello(builder, "Bot" + std::to_string(i + 1), "");
                send(bots[i], builder);
                bots[i].sequence = 1;
            }
        }
        std::this_thread::sleep_for(5ms);
    }
    if (!server.hasLine(lastJoined)) {
        std::fprintf(stderr, "the bots did not all join\n");
        return 1;
    }

    double angle = 0;
    // The direction has length 1 and turns 0.05 radians a step, a full circle in about 126 steps,
    // or 2.1 s. The last argument is true on inputs 120, 240 and so on, about every two seconds
    // for each bot.
    const std::vector<double> busy = measure(server.pid(), [&] {
        pollBots(bots);
        angle += 0.05;
        for (Bot& bot : bots) {
            orvane::net::MessageBuilder builder;
            const std::uint32_t sequence = bot.sequence++;
            orvane::wire::writeInput(builder, sequence, static_cast<float>(std::cos(angle)),
                                     static_cast<float>(std::sin(angle)), sequence % 120 == 0);
            send(bot, builder);
        }
    });
    const double busyRss = statusMiB(server.pid(), "VmRSS");
    int gone = 0;
    for (const Bot& bot : bots) gone += bot.gone;

    std::printf("OrvaneServer on the example game, %d windows of %lld s each\n", kWindows,
                static_cast<long long>(kWindow.count()));
    std::printf("  idle:              %.2f%% of one core (median), %.1f MiB resident\n", median(idle), idleRss);
    // VmHWM is the highest resident size since the process started, so it covers start-up and the
    // idle phase too.
    std::printf("  %d bots at 60 Hz:  %.2f%% of one core (median), %.1f MiB resident, peak %.1f MiB\n", kBots,
                median(busy), busyRss, statusMiB(server.pid(), "VmHWM"));
    if (gone > 0) std::printf("  %d bots were disconnected\n", gone);
    // The bots' transports are destroyed while the server still runs; gone was counted earlier, so
    // this cannot alter it.
    bots.clear();
    server.signal(SIGTERM);
    return server.waitForExit() == 0 ? 0 : 1;
}
