// How long a player takes to join a large world: a network server on UDP over 127.0.0.1 with a
// world of parts, ticking at 60 Hz on its own thread, and one network client joining it, ticking
// at a player's frame rate on another. Prints the seconds from the client's first tick to its first
// frame of play (the whole snapshot arrived) and whether it stayed connected for two seconds after.
//
//   initial_replication_bench [parts] [anchored|unanchored|falling|column] [client frames per second]
//                             [seconds]    (default: 100000 unanchored 60 2)
//
// A player drawing a large world on a slow machine reads its connection only once a frame: 5
// frames a second is what the software renderer manages.
// unanchored: parts resting in rows on an anchored floor, simulated by the server's physics;
// falling:    the same parts dropped from up to 2,000 studs, still falling while the player joins;
// column:     1x1x1 parts stacked one on another in a column, a world that never rests.
// The server ticks in the server program's own loop (its slowdown included): the figures give its
// ticks for `seconds` (default 2) before anyone connects and for as long after the player's join.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <pthread.h>

#include <fmt/format.h>

#include "bench/bench_stats.h"
#include "engine/core/datamodel.h"
#include "engine/core/part.h"
#include "engine/net/network_client.h"
#include "engine/net/network_server.h"
#include "engine/net/udp/udp_transport.h"
#include "server/serve_loop.h"

namespace {

using namespace orvane;
using orvane::bench::Clock;
using orvane::bench::secondsSince;

constexpr std::uint16_t kPort = 41377;
constexpr double kTick = 1.0 / 60.0;
constexpr int kClientRate = 60;

std::shared_ptr<DataModel> makeWorld(int count, bool anchored, bool falling, bool column) {
    std::shared_ptr<DataModel> game = DataModel::create();
    if (column) {
        auto floor = std::make_shared<Part>();
        floor->setName("Floor");
        floor->setAnchored(true);
        floor->setSize({200, 1, 200});
        floor->setPosition({0, -0.5f, 0});
        floor->setParent(game->workspace());
        for (int i = 0; i < count; ++i) {
            auto part = std::make_shared<Part>();
            part->setName(fmt::format("Crate{}", i));
            part->setSize({1, 1, 1});
            part->setPosition({0, 0.5f + float(i), 0});
            part->setParent(game->workspace());
        }
        return game;
    }
    const int side = static_cast<int>(std::ceil(std::sqrt(double(count))));
    auto floor = std::make_shared<Part>();
    floor->setName("Floor");
    floor->setAnchored(true);
    floor->setSize({float(side) * 3 + 20, 1, float(side) * 3 + 20});
    floor->setPosition({0, -0.5f, 0});
    floor->setParent(game->workspace());
    for (int i = 0; i < count; ++i) {
        auto part = std::make_shared<Part>();
        part->setName(fmt::format("Crate{}", i));
        part->setAnchored(anchored);
        part->setSize({2, 2, 2});
        const float height = falling ? 100 + float(i % 20) * 100 : 1;
        part->setPosition({float(i % side) * 3 - float(side) * 1.5f, height, float(i / side) * 3 - float(side) * 1.5f});
        part->setParent(game->workspace());
    }
    return game;
}

// Runs fn every tick seconds of real time until stop is set.
template <typename F>
void tickLoop(const std::atomic<bool>& stop, double tick, F fn) {
    auto next = Clock::now();
    while (!stop) {
        fn();
        next += std::chrono::microseconds(static_cast<long>(tick * 1e6));
        if (next > Clock::now()) {
            std::this_thread::sleep_until(next);
        } else {
            next = Clock::now();
        }
    }
}

// The server's ticks, each as the wall time of one update, sorted by whether the player played.
struct TickTimes {
    std::mutex mutex;
    std::vector<double> alone, playing;
    bool measuring = true;
    bool withPlayer = false;

    void add(double milliseconds) {
        std::lock_guard lock(mutex);
        if (measuring) (withPlayer ? playing : alone).push_back(milliseconds);
    }
    void setPhase(bool measure, bool player) {
        std::lock_guard lock(mutex);
        measuring = measure;
        withPlayer = player;
    }
    static std::string describe(const std::vector<double>& ticks) {
        return fmt::format("median {:.1f} ms, p95 {:.1f} ms over {} ticks", bench::median(ticks),
                           bench::percentile(ticks, 0.95), ticks.size());
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const std::string_view mode = argc > 2 ? std::string_view(argv[2]) : "unanchored";
    const bool anchored = mode == "anchored";
    const bool falling = mode == "falling";
    const bool column = mode == "column";
    const int clientRate = argc > 3 ? std::max(1, std::atoi(argv[3])) : kClientRate;
    const double seconds = argc > 4 ? std::max(0.5, std::atof(argv[4])) : 2.0;
    std::string error;
    auto listening = listenUdp(kPort, error);
    if (!listening) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const auto building = Clock::now();
    NetworkServer server(makeWorld(count, anchored, falling, column), std::move(listening), ServerOptions{});
    server.start();
    // The world settles a little before anyone joins, as it would while the server waits.
    for (int i = 0; i < 60; ++i) server.update(kTick);
    std::printf("world of %d %.*s parts built and ticked for a second in %.1f s\n", count, int(mode.size()),
                mode.data(), secondsSince(building));

    TickTimes ticks;
    TickTarget target;
    target.update = [&](double dt) {
        const auto start = Clock::now();
        server.update(dt);
        ticks.add(bench::millisecondsSince(start));
    };
    target.playerUserIds = [&] { return server.playerUserIds(); };
    target.kickUser = [&](double userId, const std::string& reason) { server.kickUser(userId, reason); };
    target.joinedCount = [&] { return server.joinedCount(); };
    target.setSlowdown = [&](int slowdown) { server.setSlowdown(slowdown); };
    ServeLoop loop(std::move(target), 0);
    std::atomic<bool> stop = false;
    std::thread serverThread([&] {
        pthread_setname_np(pthread_self(), "server");
        loop.run(stop);
    });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    ticks.setPhase(false, false);

    auto end = connectUdp(fmt::format("127.0.0.1:{}", kPort), error);
    if (!end) {
        std::fprintf(stderr, "%s\n", error.c_str());
        stop = true;
        serverThread.join();
        return 1;
    }
    NetworkClient client(DataModel::create(), std::move(end), "Joiner", ScriptLimits{});
    const auto joining = Clock::now();
    double joinSeconds = -1;
    Clock::time_point joinedAt;
    std::atomic<bool> clientStop = false;
    tickLoop(clientStop, 1.0 / clientRate, [&] {
        client.update(1.0 / clientRate);
        if (joinSeconds < 0 && client.state == NetworkClient::Playing) {
            joinSeconds = secondsSince(joining);
            joinedAt = Clock::now();
            ticks.setPhase(true, true);
        }
        const bool over = client.state == NetworkClient::Disconnected || secondsSince(joining) > 120 ||
                          (joinSeconds >= 0 && secondsSince(joinedAt) > seconds);
        if (over) clientStop = true;
    });
    stop = true;
    serverThread.join();

    std::size_t parts = 0;
    for (const InstancePtr& child : client.dataModel->workspace()->children()) parts += child->name().starts_with("Crate");
    if (joinSeconds < 0) {
        std::printf("did not join: %s\n", client.disconnectReason.c_str());
    } else {
        std::printf("joined in %.2f s with %zu of %d parts; %s %g seconds later\n", joinSeconds, parts, count,
                    client.state == NetworkClient::Disconnected
                        ? fmt::format("dropped ({})", client.disconnectReason).c_str()
                        : "still connected",
                    seconds);
    }
    std::printf("server ticks alone:       %s\n", TickTimes::describe(ticks.alone).c_str());
    std::printf("server ticks with player: %s\n", TickTimes::describe(ticks.playing).c_str());
    return joinSeconds < 0 ? 1 : 0;
}
