// A hostile game on a network server: one server script from the table below runs on a server
// with a loopback transport while a player tries to join. Prints how long start took, the median
// and the longest tick, how long the player took to join and the process's peak resident memory.
//
//   containment_bench <case> [seconds]      (run each case in a process of its own; wrap it in
//                                            `prlimit --as=...` for cases that grow without bound)
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_stats.h"
#include "engine/core/datamodel.h"
#include "engine/core/log.h"
#include "engine/core/script.h"
#include "engine/net/loopback.h"
#include "engine/net/network_client.h"
#include "engine/net/network_server.h"

namespace {

using namespace orvane;

// One row of the table. Both views point at string literals, which live as long as the program, so
// rows and pointers to them can be kept freely; a view of a temporary string would dangle here.
struct Case {
    std::string_view name;
    std::string_view source;
};

// Each source is a complete server script aimed at one kind of cost, mostly by making a small
// script ask for a lot of work. In remote-events the table holds one 1,000,000-character string 60
// times, so a single FireAllClients call names 60 MB of text while the script owns 1 MB. In
// connections, 20,000 folders with 100 handlers each make 2,000,000 connections. In
// loadstring-memory the repeated piece has 12 characters, so the source reaches 24 MB.
const Case kCases[] = {
    {"idle", "local x = 0"},
    {"remote-events", R"(
        local ev = Instance.new("RemoteEvent")
        ev.Parent = game:GetService("ReplicatedStorage")
        local s = string.rep("x", 1000000)
        local t = {}
        for i = 1, 60 do t[i] = s end
        for i = 1, 6 do task.defer(function() while true do ev:FireAllClients(t) end end) end)"},
    {"changed-handlers", R"(
        local f = Instance.new("Folder")
        f.Parent = workspace
        for i = 1, 200 do f.Changed:Connect(function() f.Name = "n" .. i end) end
        f.Name = "go")"},
    {"sky-strings", R"(
        local s = string.rep("x", 100000)
        local names = {"SkyboxBk", "SkyboxDn", "SkyboxFt", "SkyboxLf", "SkyboxRt", "SkyboxUp", "SunTextureId", "MoonTextureId", "Name"}
        for i = 1, 2000 do
            local sky = Instance.new("Sky")
            for _, n in names do sky[n] = s end
            sky.Parent = workspace
            if i % 50 == 0 then task.wait() end
        end)"},
    {"connections", R"(
        local folders = {}
        local function h() end
        for i = 1, 20000 do
            local f = Instance.new("Folder")
            folders[i] = f
            for j = 1, 100 do f.Changed:Connect(h) end
            if i % 100 == 0 then task.wait() end
        end)"},
    {"loadstring-memory", R"(
        local src = string.rep("local a = 1 ", 2000000)
        print(#src, pcall(loadstring, src)))"},
    {"heartbeat-spin", R"(
        local rs = game:GetService("RunService")
        for i = 1, 20 do rs.Heartbeat:Connect(function() local t = os.clock() while os.clock() - t < 0.2 do end end) end)"},
    {"defer-spin", R"(
        for i = 1, 40 do task.defer(function() while true do end end) end)"},
    {"find-class", R"(
        local class = "[" .. string.rep("a", 1000000) .. "]"
        task.defer(function() while true do string.find("bbbbbbbbbbbbbbbb", class) end end))"},
    {"sort-long", R"(
        local s = string.rep("x", 1000000)
        local t = {}
        for i = 1, 2000 do t[i] = s end
        task.defer(function() while true do table.sort(t) end end))"},
    {"reverse", R"(
        local s = string.rep("abcd", 4000000)
        task.defer(function() while true do s:reverse() end end))"},
    {"loadstring-loop", R"(
        local src = string.rep("local a = 1 ", 1700000)
        task.defer(function() while true do loadstring(src) end end))"},
    {"elseif-chain", R"(
        local src = "if a then " .. string.rep("elseif a then ", 300000) .. "end"
        task.defer(function() loadstring(src) end))"},
};

// Linux reports ru_maxrss in KiB, hence the single division. The value is a high-water mark that
// never falls during a process, so a second case run in the same process would inherit the peak of
// the first.
double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view wanted = argc > 1 ? argv[1] : "";
    const double seconds = argc > 2 ? std::stod(argv[2]) : 8;
    const Case* chosen = nullptr;
    // The pointer refers into the static table and so stays valid for the rest of main; a name
    // that matches no row leaves it null.
    for (const Case& c : kCases)
        if (c.name == wanted) chosen = &c;
    if (chosen == nullptr) {
        std::fprintf(stderr, "usage: containment_bench <case> [seconds]; cases:");
        for (const Case& c : kCases) std::fprintf(stderr, " %.*s", int(c.name.size()), c.name.data());
        std::fprintf(stderr, "\n");
        return 2;
    }
    std::size_t errors = 0;
    // Registered before the game and server exist, so that messages logged while they start are
    // counted too. The comparison adds 1 for every level other than Info.
    log::addSink([&](log::Level level, std::string_view) { errors += level != log::Level::Info; });

    auto game = DataModel::create();
    auto script = std::make_shared<Script>();
    script->setSource(std::string(chosen->source));
    script->setParent(game->getService("ServerScriptService"));

    auto listener = makeLoopbackServer();
    // Taken before the listener is moved into the server, because the client further down has to
    // connect to this same transport object.
    Transport& serverEnd = *listener;
    NetworkServer server(game, std::move(listener), ServerOptions{});
    auto started = bench::Clock::now();
    server.start();
    // Work the server does inside start() shows up in this figure alone, not in the tick times.
    const double startMs = bench::millisecondsSince(started);

    NetworkClient player(DataModel::create(), connectLoopback(serverEnd), "Ada", ScriptLimits{});
    const auto begin = bench::Clock::now();
    double joinMs = -1;
    std::vector<double> ticks;
    // The time limit is checked only between passes, so a long tick is measured to its end and can
    // carry the run past the limit.
    while (bench::secondsSince(begin) < seconds) {
        const auto tick = bench::Clock::now();
        server.update(1.0 / 60);
        // Recorded before the client's update, which keeps the client's own work out of the tick
        // time. Both share this thread, though, so a slow tick delays the join as well.
        ticks.push_back(bench::millisecondsSince(tick));
        player.update(1.0 / 60);
        // The negative start value means not joined yet, so only the first pass that finds the
        // player in the Playing state sets the time.
        if (joinMs < 0 && player.state == NetworkClient::Playing) joinMs = bench::millisecondsSince(begin);
        // Waits until 1/60 s after the tick began, not after it ended. A pass of 5 ms sleeps for
        // about 11.7 ms, while one of 40 ms does not sleep and the next follows at once, with no
        // extra ticks to catch up.
        std::this_thread::sleep_until(tick + std::chrono::microseconds(16667));
    }
    fmt::print("{}: start {:.0f} ms, {} ticks, median tick {:.2f} ms, longest {:.0f} ms, join {}, peak {:.0f} MiB, {} warnings and errors\n",
               chosen->name, startMs, ticks.size(), bench::median(ticks),
               ticks.empty() ? 0.0 : *std::max_element(ticks.begin(), ticks.end()),
               joinMs < 0 ? std::string("never") : fmt::format("{:.0f} ms", joinMs), peakMiB(),
               errors);
    return 0;
}
