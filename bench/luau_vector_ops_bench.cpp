// The cost of one vector operation on the script VM: interpreted (the compiler kept off, as for
// code the compiler does not take: loops that make closures, event handlers, cold paths) and, for
// scale, compiled.
//
//   luau_vector_ops_bench [runs [NAME]]
//       each operation (or those whose name contains NAME) runs in a loop on its own, runs times
//       (default 7); the median of the loop's thread processor time, less the same loop with the
//       bare operand, divided by its iterations

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_stats.h"
#include "engine/script/luau/luau_api.h"
#include "engine/script/script_vm.h"

namespace {

using orvane::bench::median;
using orvane::bench::threadCpuSeconds;

struct Op {
    const char* name;
    const char* expression;  // of the locals a, b (vectors), s (a number) and i (the loop index)
};

const Op kOps[] = {
    {"vector.create(x, y, z)", "vector.create(s, i, 2)"},
    {"vector.create(x, y)", "vector.create(s, i)"},
    {"a + b", "a + b"},
    {"a - b", "a - b"},
    {"a * b", "a * b"},
    {"a * s", "a * s"},
    {"s * a", "s * a"},
    {"a / s", "a / s"},
    {"a // s", "a // s"},
    {"-a", "-a"},
    {"a.x", "a.x"},
    {"a.X", "a.X"},
    {"a == b", "a == b"},
    {"vector.magnitude", "vector.magnitude(a)"},
    {"vector.normalize", "vector.normalize(a)"},
    {"vector.cross", "vector.cross(a, b)"},
    {"vector.dot", "vector.dot(a, b)"},
    {"vector.angle", "vector.angle(a, b)"},
    {"vector.floor", "vector.floor(a)"},
    {"vector.ceil", "vector.ceil(a)"},
    {"vector.abs", "vector.abs(a)"},
    {"vector.sign", "vector.sign(a)"},
    {"vector.clamp", "vector.clamp(a, lo, hi)"},
    {"vector.max", "vector.max(a, b)"},
    {"vector.min", "vector.min(a, b)"},
};

constexpr int kIterations = 200000;

orvane::ScriptLimits benchLimits() {
    orvane::ScriptLimits limits;
    limits.timeBudgetSeconds = 3600;  // armed and checked, never reached
    return limits;
}

// Seconds per iteration of a loop that runs the expression and keeps its value, the median of
// runs.
double secondsPerIteration(orvane::ScriptVM& vm, const char* expression, int runs) {
    std::string source = fmt::format(R"(
local a, b, s = vector.create(1.5, -2.25, 3), vector.create(0.5, 4, -1), 1.75
local lo, hi = vector.create(-1, -1, -1), vector.create(1, 1, 1)
local keep
return function(n)
    for i = 1, n do
        keep = {}
    end
    return keep
end
)",
                                     expression);
    lua_State* thread = lua_newthread(vm.state);
    luaL_sandboxthread(thread);
    std::string error;
    if (!vm.load(thread, "bench", source, error)) {
        fmt::print(stderr, "load failed: {}\n", error);
        std::exit(1);
    }
    if (vm.resume(thread, 0, nullptr) != 0) {
        fmt::print(stderr, "run failed: {}\n", orvane::ScriptVM::errorText(thread));
        std::exit(1);
    }
    std::vector<double> samples;
    for (int run = 0; run < runs; ++run) {
        lua_pushvalue(thread, 1);
        lua_pushinteger(thread, kIterations);
        double start = threadCpuSeconds();
        int status = vm.resume(thread, 1, nullptr);
        double seconds = threadCpuSeconds() - start;
        if (status != 0) {
            fmt::print(stderr, "{} failed: {}\n", expression, orvane::ScriptVM::errorText(thread));
            std::exit(1);
        }
        lua_settop(thread, 1);
        samples.push_back(seconds / kIterations);
    }
    lua_pop(vm.state, 1);
    luau_gc(vm.state, LUA_GCCOLLECT, 0);
    return median(samples);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::string_view only = argc > 2 ? argv[2] : "";
    orvane::ScriptVM interpreted(benchLimits());
    luau_setcompilerhotness(interpreted.state, 0);
    orvane::ScriptVM compiled(benchLimits());
    double interpretedBase = secondsPerIteration(interpreted, "a", runs);
    double compiledBase = secondsPerIteration(compiled, "a", runs);
    fmt::print("{:<24} {:>12} {:>12}\n", "operation", "interpreted", "compiled");
    fmt::print("{:<24} {:>9.1f} ns {:>9.1f} ns\n", "(the loop itself)", interpretedBase * 1e9, compiledBase * 1e9);
    for (const Op& op : kOps) {
        if (std::string_view(op.name).find(only) == std::string_view::npos) continue;
        double i = secondsPerIteration(interpreted, op.expression, runs) - interpretedBase;
        double c = secondsPerIteration(compiled, op.expression, runs) - compiledBase;
        fmt::print("{:<24} {:>9.1f} ns {:>9.1f} ns\n", op.name, i * 1e9, c * 1e9);
    }
    return 0;
}
