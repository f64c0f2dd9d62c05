// Script suggestions in a 2,000-line game script: each request is at a new word, so each one runs
// a whole analysis (parse, scope, types). Prints the median and the slowest wall time over the
// requests, and the median processor time; the analysis environment is built before timing.

#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_stats.h"
#include "editor/components/scripting/script_completion.h"

namespace {

constexpr int kLines = 2000;
constexpr int kRequests = 41;

// About 25 lines of typical script code, repeated with fresh names up to the line count.
constexpr const char* kSection = R"(-- Section {0}
local Players{0} = game:GetService("Players")
local part{0} = Instance.new("Part")
part{0}.Anchored = true
part{0}.Size = Vector3.new(4, 1, 2)
local counts{0}: {{number}} = {{}}
local function onTouch{0}(other: Part, amount: number?): boolean
    local total = 0
    for index, child in ipairs(workspace:GetChildren()) do
        if child:IsA("Part") and child.Name == "Coin" then
            total += index * (amount or 1)
        end
    end
    table.insert(counts{0}, total)
    return total > 10
end
local Machine{0} = {{}}
function Machine{0}.new(owner)
    return setmetatable({{ owner = owner, ticks = 0 }}, {{ __index = Machine{0} }})
end
function Machine{0}:step(dt: number)
    self.ticks += 1
    print(`tick {{self.ticks}} of {0}`, dt)
end
)";

}  // namespace

int main() {
    std::string script;
    int lines = 0;
    for (int section = 0; lines < kLines; ++section) {
        const std::string text = fmt::format(fmt::runtime(kSection), section);
        for (char c : text) lines += c == '\n';
        script += text;
    }

    orvane::editor::ScriptCompletion completion;
    // Build the environment (standard libraries and engine definitions) outside the timing.
    completion.complete("x", 0, 1, "x", {});

    std::vector<double> wall;
    std::vector<double> cpu;
    size_t offered = 0;
    for (int i = 0; i < kRequests; ++i) {
        // A member request at the end, in the middle and near the start of the script, in turn;
        // the caret line is new each time so every request analyses.
        const int at = (i % 3 == 0) ? lines : (i % 3 == 1) ? lines / 2 : lines / 10;
        std::string text;
        int line = 0;
        size_t offset = 0;
        while (line < at && offset < script.size()) {
            if (script[offset] == '\n') ++line;
            ++offset;
        }
        const std::string typed = "part0.An";
        text = script.substr(0, offset) + fmt::format("local probe{} = ", i) + typed + "\n" + script.substr(offset);
        const int column = int(fmt::format("local probe{} = ", i).size() + typed.size());
        const auto start = orvane::bench::Clock::now();
        const double cpuStart = orvane::bench::threadCpuSeconds();
        const auto list = completion.complete(text, line, column, "An", {});
        cpu.push_back((orvane::bench::threadCpuSeconds() - cpuStart) * 1000.0);
        wall.push_back(orvane::bench::millisecondsSince(start));
        offered += list.size();
    }
    std::printf("script completion, %d-line script, %d requests (%zu suggestions in all)\n", lines, kRequests, offered);
    std::printf("  request wall median %.2f ms, slowest %.2f ms; processor median %.2f ms (target <= 20 ms)\n",
                orvane::bench::median(wall), orvane::bench::percentile(wall, 1.0), orvane::bench::median(cpu));
    return offered == 0 ? 1 : 0;
}
