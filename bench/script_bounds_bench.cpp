// What a hostile game can make one tick or one script start cost, under the standard limits
// (250 ms time budget, 64 MiB):
//  1. a Heartbeat handler that compiles a 5 MB source with pcall(loadstring, src) on every tick,
//     beside one that only spins: the longest and the median step over the steps measured;
//  2. a game whose own Script is 5 MB or 11 MB of source: the time its start takes, what it
//     reports, and how far the process's peak memory grew;
//  3. a hot loop whose one iteration is 120 comparisons of a 16 MiB string with itself, compiled
//     on short strings first (the long string comes in at the end of an iteration, so the next
//     one starts in compiled code), then interpreted (ORVANE_SCRIPT_JIT=0): the time to the stop.
// Wall times: on a busy machine, read them beside the processor time printed with them.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_stats.h"
#include "engine/core/datamodel.h"
#include "engine/core/script.h"
#include "engine/script/script_runtime.h"

namespace {

using orvane::bench::Clock;

std::string elseifChain(int clauses) {
    std::string source = "if x then ";
    for (int i = 0; i < clauses; ++i) source += "elseif x then ";
    return source + " end";
}

struct Game {
    std::shared_ptr<orvane::DataModel> game = orvane::DataModel::create();
    std::unique_ptr<orvane::ScriptRuntime> runtime;
    std::vector<std::string> errors;

    explicit Game(const std::string& source) {
        auto script = std::make_shared<orvane::Script>();
        script->setSource(source);
        script->setParent(game->getService("ServerScriptService"));
        runtime = std::make_unique<orvane::ScriptRuntime>(game, orvane::ScriptLimits{});
        runtime->setErrorHandler([this](std::string_view text) { errors.emplace_back(text.substr(0, 160)); });
        runtime->setPrintHandler({});
    }
};

void heartbeat(const char* label, const std::string& handler, int steps) {
    Game g(handler);
    g.runtime->start();
    std::vector<double> ms;
    const double cpu0 = orvane::bench::threadCpuSeconds();
    for (int i = 0; i < steps; ++i) {
        const auto start = Clock::now();
        g.runtime->step(1.0 / 60);
        ms.push_back(orvane::bench::millisecondsSince(start));
    }
    const double cpu = orvane::bench::threadCpuSeconds() - cpu0;
    double longest = 0;
    for (double m : ms) longest = std::max(longest, m);
    std::printf("%-44s longest step %7.1f ms, median %7.1f ms, processor %6.1f ms per step; %zu errors%s%s\n", label,
                longest, orvane::bench::median(ms), cpu * 1000 / steps, g.errors.size(),
                g.errors.empty() ? "" : ", first: ", g.errors.empty() ? "" : g.errors.front().c_str());
}

// Starts a game whose one Script is source and prints what the start cost and what it reported.
void start(const char* label, const char* what, const std::string& source) {
    const double peak0 = orvane::bench::statusMiB(getpid(), "VmHWM");
    Game g(source);
    const auto start = Clock::now();
    const double cpu0 = orvane::bench::threadCpuSeconds();
    g.runtime->start();
    const double ms = orvane::bench::millisecondsSince(start);
    const double cpu = orvane::bench::threadCpuSeconds() - cpu0;
    const double peak = orvane::bench::statusMiB(getpid(), "VmHWM");
    std::printf("%-44s %s %7.1f ms (processor %7.1f ms), peak memory +%.0f MiB; %s\n", label, what, ms, cpu * 1000,
                peak - peak0, g.errors.empty() ? "no error" : g.errors.front().c_str());
}

constexpr char kComparisons[] = R"(
local big = string.rep("a", 16 * 1024 * 1024)
local list = {"a", "a", 0, 0}
local n = 0
for i = 1, math.huge do
    local k = i % 2 + 3
    %s
    if i == 2000 then list[1], list[2] = big, big end
end
)";

void comparisons(const char* label) {
    std::string body;
    // The store between two comparisons may change the strings as far as the compiler knows: it
    // reads them again, and makes each comparison anew.
    for (int i = 0; i < 120; ++i) body += "list[k] = n if list[1] <= list[2] then n += 1 end\n";
    std::string source(kComparisons);
    source.replace(source.find("%s"), 2, body);
    start(label, "stopped after", source);
}

}  // namespace

int main() {
    // The scripts first: the process's peak memory has not been raised by anything else yet.
    start("Script of 5 MB", "start", elseifChain(357142));
    start("Script of 11 MB", "start", elseifChain(785714));
    heartbeat("Heartbeat handler compiling 5 MB",
              "local src = string.rep('elseif x then ', 357142)\nsrc = 'if x then ' .. src .. ' end'\n"
              "game:GetService('RunService').Heartbeat:Connect(function() pcall(loadstring, src) end)",
              20);
    heartbeat("Heartbeat handler spinning",
              "game:GetService('RunService').Heartbeat:Connect(function() while true do end end)", 20);
    for (int run = 0; run < 3; ++run) comparisons("120 comparisons of 16 MiB, compiled");
    setenv("ORVANE_SCRIPT_JIT", "0", 1);
    for (int run = 0; run < 3; ++run) comparisons("120 comparisons of 16 MiB, interpreted");
    return 0;
}
