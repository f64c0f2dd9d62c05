// Compiles a 5,000-line game script the way the script runtime will: parse, lower, and load the
// lowered text on the VM. Prints the median wall time of each stage and of the whole over 31 runs,
// and the median processor time of the whole (which other load on the machine does not inflate).

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_stats.h"
#include "engine/script/luau/frontend/lowering.h"
#include "engine/script/luau/frontend/parser.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

constexpr int kRuns = 31;
constexpr int kLines = 5000;

// About 50 lines of typical script code; repeated with fresh names to reach the line count. Each
// section is a block of its own, as a function can hold at most 200 locals.
constexpr const char* kSection = R"(-- Section {0}: enemies, scoring and a little state machine
do
type Enemy{0} = {{ name: string, health: number, position: Vector3?, tags: {{string}} }}
export type Handler{0}<T...> = (T...) -> ()

local Enemies{0}: {{Enemy{0}}} = {{}}
local score{0}, wave{0} = 0, 1
local STATE_IDLE{0}, STATE_RUN{0} = "idle", "run"

local function spawn{0}(name: string, health: number?): Enemy{0}
    local enemy: Enemy{0} = {{ name = name, health = health or 100, position = nil, tags = {{}} }}
    table.insert(Enemies{0}, enemy)
    return enemy
end

local function damage{0}(enemy: Enemy{0}, amount: number): boolean
    enemy.health -= amount
    if enemy.health <= 0 then
        score{0} += 10 * wave{0}
        return true
    end
    return false
end

local Machine{0} = {{}}
Machine{0}.__index = Machine{0}

function Machine{0}.new(owner: any)
    return setmetatable({{ owner = owner, state = STATE_IDLE{0}, ticks = 0 }}, Machine{0})
end

function Machine{0}:step(dt: number)
    self.ticks += 1
    local speed = if self.state == STATE_RUN{0} then 16 else 8
    for index, enemy in Enemies{0} do
        if enemy.health <= 0 then continue end
        local label = `{{enemy.name}} #{{index}} at {{speed * dt}}`
        if #label > 200 then
            print(label)
        end
    end
    local total = 0
    for i = 1, 10 do
        if i % 2 == 0 then continue end
        total += i // 2
    end
    self.state = if total > 10 then STATE_RUN{0} elseif total > 5 then STATE_IDLE{0} else self.state
    return total :: number
end

local m{0} = Machine{0}.new("owner{0}")
m{0}:step(1 / 60)
end
)";

std::string makeScript() {
    std::string script;
    int lines = 0;
    for (int section = 0; lines < kLines; ++section) {
        std::string text = fmt::format(kSection, section);
        for (char c : text) lines += c == '\n';
        script += text;
    }
    return script;
}

}  // namespace

int main() {
    using orvane::bench::Clock;
    using orvane::bench::median;
    using orvane::bench::threadCpuSeconds;
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };

    std::string source = makeScript();
    size_t lines = 1;
    for (char c : source) lines += c == '\n';

    lua_State* L = luaL_newstate();
    std::vector<double> parseMs, lowerMs, loadMs, totalMs, cpuMs;
    size_t loweredBytes = 0;
    for (int run = 0; run < kRuns; ++run) {
        double cpu0 = threadCpuSeconds();
        auto t0 = Clock::now();
        orvane::luau::ParseResult parsed = orvane::luau::parse(source);
        auto t1 = Clock::now();
        if (!parsed.ok()) {
            std::fprintf(stderr, "parse error: %s\n", parsed.error->message.c_str());
            return 1;
        }
        orvane::luau::LowerResult lowered = orvane::luau::lower(parsed);
        auto t2 = Clock::now();
        if (luaL_loadbuffer(L, lowered.lua.data(), lowered.lua.size(), "=bench") != 0) {
            std::fprintf(stderr, "load error: %s\n", lua_tostring(L, -1));
            return 1;
        }
        auto t3 = Clock::now();
        cpuMs.push_back((threadCpuSeconds() - cpu0) * 1e3);
        lua_pop(L, 1);
        lua_gc(L, LUA_GCCOLLECT, 0);
        loweredBytes = lowered.lua.size();
        parseMs.push_back(ms(t1 - t0));
        lowerMs.push_back(ms(t2 - t1));
        loadMs.push_back(ms(t3 - t2));
        totalMs.push_back(ms(t3 - t0));
    }
    lua_close(L);

    std::printf("script: %zu lines, %zu bytes; lowered: %zu bytes\n", lines, source.size(), loweredBytes);
    std::printf("median of %d runs: parse %.2f ms, lower %.2f ms, load %.2f ms, total %.2f ms (target 20 ms); "
                "processor time %.2f ms\n",
                kRuns, median(parseMs), median(lowerMs), median(loadMs), median(totalMs), median(cpuMs));
    return 0;
}
