// The script runtime's three costs that games pay every tick:
//  1. a script that reads and writes Part.Position in a loop of 1,000,000 rounds (two property
//     accesses per round, each write a change): accesses per second; also with one vector addition
//     per round, the usual way a script moves a part;
//  2. firing an engine signal that 1,000 script handlers are connected to, then stepping until the
//     deferred queue is drained: milliseconds per fire;
//  3. an idle step while 1,000 tasks wait: microseconds per step.
// Each figure is the median of several runs.

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_stats.h"
#include "engine/core/datamodel.h"
#include "engine/core/part.h"
#include "engine/core/script.h"
#include "engine/script/script_runtime.h"

namespace {

using orvane::bench::Clock;
using orvane::bench::median;

struct Game {
    std::shared_ptr<orvane::DataModel> game = orvane::DataModel::create();
    std::unique_ptr<orvane::ScriptRuntime> runtime;
    int errors = 0;

    explicit Game(const std::string& source) {
        auto part = std::make_shared<orvane::Part>();
        part->setParent(game->workspace());
        auto script = std::make_shared<orvane::Script>();
        script->setSource(source);
        script->setParent(game->getService("ServerScriptService"));
        orvane::ScriptLimits limits;
        limits.timeBudgetSeconds = 60;  // the property loop runs as one resumption
        runtime = std::make_unique<orvane::ScriptRuntime>(game, limits);
        runtime->setErrorHandler([this](std::string_view text) {
            ++errors;
            std::fprintf(stderr, "script error: %.*s\n", static_cast<int>(text.size()), text.data());
        });
        runtime->setPrintHandler({});
    }
};

double propertyAccessesPerSecond(const char* source) {
    constexpr int kRounds = 1000000;
    Game g(source);
    const auto start = Clock::now();
    g.runtime->start();
    const double seconds = orvane::bench::secondsSince(start);
    return g.errors == 0 ? 2.0 * kRounds / seconds : 0;
}

constexpr char kReadWrite[] = R"(
    local part = workspace.Part
    local a, b = Vector3.new(0, 1, 0), Vector3.new(1, 0, 0)
    for i = 1, 1000000 do
        local position = part.Position
        part.Position = if position == a then b else a
    end
)";

constexpr char kReadAddWrite[] = R"(
    local part = workspace.Part
    local step = Vector3.new(0, 1, 0)
    for i = 1, 1000000 do
        part.Position = part.Position + step
    end
)";

double millisecondsPerFire() {
    constexpr int kFires = 50;
    Game g(R"(
        local count = 0
        for i = 1, 1000 do
            workspace.Part.Changed:Connect(function(name) count = count + 1 end)
        end
    )");
    g.runtime->start();
    auto& part = static_cast<orvane::Part&>(*g.game->workspace()->findFirstChild("Part"));
    std::vector<double> times;
    for (int i = 0; i < kFires; ++i) {
        const auto start = Clock::now();
        part.setPosition({0, static_cast<float>(i + 1), 0});
        g.runtime->step(1.0 / 60);
        times.push_back(orvane::bench::millisecondsSince(start));
    }
    return g.errors == 0 ? median(times) : -1;
}

double microsecondsPerIdleStep() {
    constexpr int kSteps = 2000;
    Game g(R"(
        for i = 1, 1000 do
            task.spawn(function() task.wait(1e9) end)
        end
    )");
    g.runtime->start();
    std::vector<double> times;
    for (int i = 0; i < kSteps; ++i) {
        const auto start = Clock::now();
        g.runtime->step(1.0 / 60);
        times.push_back(orvane::bench::millisecondsSince(start) * 1e3);
    }
    return g.errors == 0 ? median(times) : -1;
}

}  // namespace

int main() {
    constexpr int kRuns = 5;
    std::vector<double> accesses, accessesWithAdd, fires, steps;
    for (int run = 0; run < kRuns; ++run) {
        accesses.push_back(propertyAccessesPerSecond(kReadWrite));
        accessesWithAdd.push_back(propertyAccessesPerSecond(kReadAddWrite));
        fires.push_back(millisecondsPerFire());
        steps.push_back(microsecondsPerIdleStep());
    }
    std::printf("Part.Position read and write: %.2f million accesses per second (target at least 5)\n",
                median(accesses) / 1e6);
    std::printf("Part.Position read, vector addition, write: %.2f million accesses per second\n",
                median(accessesWithAdd) / 1e6);
    std::printf("Engine signal with 1,000 script handlers: %.3f ms per fire until drained (target at most 1)\n",
                median(fires));
    std::printf("Idle step with 1,000 waiting tasks: %.2f us (target at most 50)\n", median(steps));
    return 0;
}
