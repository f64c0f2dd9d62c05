// One network server tick under load: 50 players on loopback ends, each sending one Input message a
// frame at 60 Hz, and 1,000 moving parts. Times NetworkServer::update alone (transport poll, inputs,
// characters, physics and the 30 Hz flush to every player) over 10 seconds of ticks after a
// warm-up, as CPU time of the server's thread, and counts the bytes each player receives per
// second.
//
//   network_server_bench [animated|falling|decor]     (run it pinned to one core)
//
// animated: anchored, colliding parts that the game moves every tick, as a script would;
// falling:  unanchored parts moved by the physics simulation, dropped again every two seconds;
// decor:    parts that do not collide, moved by the game every tick (replication without physics).
#include <ctime>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_stats.h"
#include "engine/core/datamodel.h"
#include "engine/core/part.h"
#include "engine/net/loopback.h"
#include "engine/net/network_server.h"
#include "engine/net/tests/session_support.h"

namespace {

using namespace orvane;
using bench::percentile;

constexpr int kPlayers = 50;
constexpr int kMovingParts = 1000;
constexpr double kTick = 1.0 / 60;
constexpr int kWarmupTicks = 120;
constexpr int kMeasuredTicks = 600;

// CPU time of this thread: the machine's other load does not count.
double threadMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Bot {
    std::unique_ptr<Transport> end;
    std::vector<TransportEvent> events;
    std::uint32_t sequence = 0;
    std::size_t bytes = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "animated";
    if (mode != "animated" && mode != "falling" && mode != "decor") {
        std::fprintf(stderr, "usage: network_server_bench [animated|falling|decor]\n");
        return 2;
    }
    const bool anchored = mode != "falling";
    auto game = DataModel::create();
    auto floor = std::make_shared<Part>();
    floor->setAnchored(true);
    floor->setSize({1000, 1, 1000});
    floor->setParent(game->workspace());
    std::vector<std::shared_ptr<Part>> parts;
    for (int i = 0; i < kMovingParts; ++i) {
        auto part = std::make_shared<Part>();
        part->setAnchored(anchored);
        part->setCanCollide(mode != "decor");
        part->setSize({2, 1, 2});
        part->setPosition({float(i % 40) * 6 - 120, 20, float(i / 40) * 6 - 75});
        part->setParent(game->workspace());
        parts.push_back(part);
    }

    auto listener = makeLoopbackServer();
    Transport& serverEnd = *listener;
    NetworkServer server(game, std::move(listener), ServerOptions{});
    server.start();

    std::vector<Bot> players(kPlayers);
    for (int i = 0; i < kPlayers; ++i) {
        players[i].end = connectLoopback(serverEnd);
        players[i].end->send(1, nettest::helloBytes(fmt::format("Bot{}", i)));
    }

    // Ticks that flushed (every other one at the default send rate) and the others.
    std::vector<double> ticks, quietTicks;
    for (int tick = 0; tick < kWarmupTicks + kMeasuredTicks; ++tick) {
        const bool measuring = tick >= kWarmupTicks;
        const float t = float(tick) * float(kTick);
        for (int i = 0; i < kMovingParts; ++i) {
            const Vec3 p = parts[i]->position();
            if (anchored) parts[i]->setPosition({p.x, 20 + 3 * std::sin(t * 2 + float(i)), p.z});
            else if (tick % 120 == 0) parts[i]->setPosition({p.x, 20 + float(i % 7), p.z});
        }
        for (int i = 0; i < kPlayers; ++i) {
            Bot& player = players[i];
            const float angle = t + float(i);
            player.end->send(1, nettest::inputBytes(++player.sequence, std::sin(angle), std::cos(angle), tick % 120 == i));
        }

        const double start = threadMilliseconds();
        server.update(kTick);
        const double ms = threadMilliseconds() - start;

        bool flushed = false;
        for (Bot& player : players) {
            player.events.clear();
            player.end->poll(player.events);
            flushed = flushed || !player.events.empty();
            if (!measuring) continue;
            for (const auto& e : player.events) player.bytes += e.data.size();
        }
        if (measuring) (flushed ? ticks : quietTicks).push_back(ms);
    }

    if (server.joinedCount() != kPlayers) {
        std::fprintf(stderr, "only %d of %d players joined\n", server.joinedCount(), kPlayers);
        return 1;
    }
    std::size_t bytes = 0;
    for (const Bot& player : players) bytes += player.bytes;
    const double seconds = kMeasuredTicks * kTick;
    std::vector<double> all = ticks;
    all.insert(all.end(), quietTicks.begin(), quietTicks.end());
    fmt::print("network server ({}): {} players at 60 Hz input, {} moving parts, {} ticks of 1/60 s\n", mode,
               kPlayers, kMovingParts, kMeasuredTicks);
    fmt::print("  update, every tick:     median {:.3f} ms, p90 {:.3f} ms, max {:.3f} ms\n", percentile(all, 0.5),
               percentile(all, 0.9), percentile(all, 1.0));
    fmt::print("  update, flushing ticks: median {:.3f} ms, p90 {:.3f} ms, max {:.3f} ms\n", percentile(ticks, 0.5),
               percentile(ticks, 0.9), percentile(ticks, 1.0));
    fmt::print("  update, other ticks:    median {:.3f} ms, p90 {:.3f} ms, max {:.3f} ms\n",
               percentile(quietTicks, 0.5), percentile(quietTicks, 0.9), percentile(quietTicks, 1.0));
    fmt::print("  each player receives {:.0f} bytes per second ({:.1f} KiB/s)\n", bytes / seconds / kPlayers,
               bytes / seconds / kPlayers / 1024);
    return 0;
}
