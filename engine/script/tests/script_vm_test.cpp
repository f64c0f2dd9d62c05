#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/script/luau/luau_api.h"
#include "engine/script/script_vm.h"

namespace orvane {
namespace {

// Collects what the logger writes while it lives.
class LogCapture {
public:
    LogCapture() {
        id_ = log::addSink([this](log::Level level, std::string_view text) {
            lines.push_back(std::string(log::levelName(level)) + " " + std::string(text));
        });
    }
    ~LogCapture() { log::removeSink(id_); }
    std::vector<std::string> lines;

private:
    int id_;
};

// A game script once found the function that refuses writes to read-only tables on the stack,
// built a table that looked read-only around a string, a buffer or a thread, and read memory of
// its choosing through rawget, getmetatable and setmetatable. The same scripts now print plain
// values, compiled and interpreted, as server scripts and LocalScripts run them.
TEST(ScriptVM, ForgedReadOnlyTablesReachNoMemory) {
    const char* stores[] = {"string.rep('A', 64)", "buffer.create(64)", "coroutine.create(print)"};
    const char* sinks[] = {"rawget(fake, 5)", "getmetatable(fake)", "pcall(setmetatable, fake, {})", "#fake"};
    for (const char* jit : {"1", "0"}) {
        setenv("ORVANE_SCRIPT_JIT", jit, 1);
        for (const char* store : stores) {
            for (const char* sink : sinks) {
                ScriptVM vm(ScriptLimits{});
                std::vector<std::string> prints;
                vm.setPrintHandler([&](std::string_view text) { prints.emplace_back(text); });
                const std::string source = std::string(
                    "local refuse\n"
                    "xpcall(function() table.freeze({}).x = 1 end, function(e) refuse = debug.info(3, 'f') return e end)\n"
                    "local dead = coroutine.create(function() table.freeze({}).x = 1 end)\n"
                    "coroutine.resume(dead)\n"
                    "refuse = refuse or debug.info(dead, 0, 'f')\n"
                    "local fake = setmetatable({}, {__newindex = refuse, [1] = ") + store + ", [2] = " + store +
                                           ", [3] = " + store + "})\nfor i = 1, 100 do local _ = " + sink +
                                           " end\nprint(refuse, " + sink + ")";
                const ScriptVM::RunResult result = vm.run("Game", source);
                EXPECT_TRUE(result.ok) << source << "\n" << result.error;
                ASSERT_EQ(prints.size(), 1u) << source;
                EXPECT_THAT(prints[0], ::testing::StartsWith("nil\t")) << source;
            }
        }
    }
    unsetenv("ORVANE_SCRIPT_JIT");
}

TEST(ScriptVM, DefaultLimitsAreTheSystemsOwn) {
    ScriptLimits limits;
    EXPECT_EQ(limits.memoryBytes, 67108864u);
    EXPECT_EQ(limits.timeBudgetSeconds, 0.25);
    EXPECT_EQ(limits.maxInstances, 100000u);
    EXPECT_EQ(limits.maxStringBytes, 100000u);
}

// Built-ins that run long in C look at the time budget in proportion to their work: each case
// takes far longer than the budget in a handful of calls (too few VM instructions for the
// instruction count to notice) and is stopped inside them, before "done".
TEST(ScriptVM, LongBuiltInsStopAtTheTimeBudget) {
    const char* cases[] = {
        "local class = '[' .. string.rep('a', 1000000) .. ']' string.find(string.rep('b', 400), class)",
        "local s = string.rep('x', 1000000) local t = {} for i = 1, 300 do t[i] = s end table.sort(t)",
        "local s = string.rep('abcd', 4000000) for i = 1, 60 do s:reverse() end",
        "local s = string.rep('abcd', 4000000) for i = 1, 60 do s:upper() end",
        "local s = string.rep('abcd', 4000000) for i = 1, 60 do s:sub(2) end",
        "local src = string.rep('local a = 1 ', 300000) for i = 1, 20 do loadstring(src) end",
    };
    ScriptLimits limits;
    limits.timeBudgetSeconds = 0.02;
    for (const char* source : cases) {
        ScriptVM vm(limits);
        std::vector<std::string> prints;
        vm.setPrintHandler([&](std::string_view text) { prints.emplace_back(text); });
        const ScriptVM::RunResult result = vm.run("Case", std::string(source) + " print('done')");
        EXPECT_FALSE(result.ok) << source;
        EXPECT_THAT(result.error, ::testing::EndsWith("script exceeded its 20 ms time budget")) << source;
        EXPECT_TRUE(prints.empty()) << source;
    }
}

// The front end's trees while loadstring compiles live outside the script heap: they may take what
// the memory limit has left, and a source that needs more fails with the VM's memory error.
TEST(ScriptVM, LoadstringCompilesWithinTheMemoryLimit) {
    ScriptLimits limits;
    limits.memoryBytes = 16u << 20;
    limits.timeBudgetSeconds = 10;  // room for the compile in a sanitizer build
    ScriptVM vm(limits);
    std::vector<std::string> prints;
    vm.setPrintHandler([&](std::string_view text) { prints.emplace_back(text); });
    const ScriptVM::RunResult result = vm.run("Case", R"(
        print(pcall(loadstring, string.rep("a = 1 ", 400000)))
        print(loadstring("return 1 + 1")())
    )");
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_THAT(prints, ::testing::ElementsAre("false\tnot enough memory", "2"));
}

TEST(ScriptVM, TheMemoryLimitCanBeReachedExactlyButNotPassed) {
    ScriptVM vm(ScriptLimits{});
    ASSERT_NE(vm.state, nullptr);
    std::uint64_t start = vm.bytesInUse;
    vm.limits.memoryBytes = start + 100;
    void* block = ScriptVM::allocate(&vm, nullptr, 0, 100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(vm.bytesInUse, vm.limits.memoryBytes);
    EXPECT_EQ(ScriptVM::allocate(&vm, block, 100, 101), nullptr) << "one byte more";
    EXPECT_EQ(vm.bytesInUse, vm.limits.memoryBytes);
    block = ScriptVM::allocate(&vm, block, 100, 60);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(vm.bytesInUse, start + 60);
    EXPECT_EQ(ScriptVM::allocate(&vm, block, 60, 0), nullptr);
    EXPECT_EQ(vm.bytesInUse, start);
    vm.limits.memoryBytes = ScriptLimits{}.memoryBytes;
}

TEST(ScriptVM, ScriptsThatAllocateTooMuchFailWithTheVMsMemoryError) {
    ScriptLimits limits;
    limits.memoryBytes = 4u << 20;
    ScriptVM vm(limits);
    auto result = vm.run("Bomb", "local s = string.rep('x', 2^20) while true do s = s .. s end");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "not enough memory");
    EXPECT_LE(vm.bytesInUse, limits.memoryBytes);
    EXPECT_LT(vm.bytesInUse, 1u << 20) << "collected after the failure";
    EXPECT_TRUE(vm.run("After", "local t = {} for i = 1, 1000 do t[i] = i end").ok);
}

// The collector lets the heap double before a cycle only while the heap is small against the
// limit; once it may come near the limit, each cycle starts at once. Small blocks that the state
// frees and gets again are counted as the state holds them (what stays is the compiled code).
TEST(ScriptVM, TheCollectorWaitsLongerOnlyWhileTheHeapIsSmall) {
    ScriptLimits limits;
    limits.memoryBytes = 8u << 20;
    ScriptVM vm(limits);
    auto pause = [&] {
        int p = lua_gc(vm.state, LUA_GCSETPAUSE, 0);
        lua_gc(vm.state, LUA_GCSETPAUSE, p);
        return p;
    };
    luau_gc(vm.state, LUA_GCCOLLECT, 0);
    const std::uint64_t baseline = vm.bytesInUse;
    ASSERT_TRUE(vm.run("Small", "local v = vector.zero for i = 1, 1e5 do v = v + vector.create(i, 1, 2) end").ok);
    EXPECT_EQ(pause(), 200);
    luau_gc(vm.state, LUA_GCCOLLECT, 0);
    EXPECT_LT(vm.bytesInUse, baseline + 64 * 1024);
    ASSERT_TRUE(vm.run("Large", "local t = {} for i = 1, 4e5 do t[i] = i end").ok);
    EXPECT_EQ(pause(), 100);
    luau_gc(vm.state, LUA_GCCOLLECT, 0);
    EXPECT_LT(vm.bytesInUse, baseline + 64 * 1024);
    ASSERT_TRUE(vm.run("Small again", "local t = {} for i = 1, 100 do t[i] = {} end").ok);
    EXPECT_EQ(pause(), 200);
}

// Small blocks that the state freed are kept for its next allocations, up to a bound on their
// bytes together, however many the collector frees at once.
TEST(ScriptVM, FreedSmallBlocksAreKeptUpToABound) {
    ScriptLimits limits;
    limits.timeBudgetSeconds = 10;  // a loaded machine
    ScriptVM vm(limits);
    auto churn = vm.run("Churn", R"(
local keep = {}
for i = 1, 3e5 do
    keep[i % 1e5 + 1] = {vector.create(i, 0, 0), tostring(i), function() return i end}
end
)");
    ASSERT_TRUE(churn.ok) << churn.error;
    luau_gc(vm.state, LUA_GCCOLLECT, 0);
    EXPECT_GT(vm.freeBlockBytes, 1u << 20);
    EXPECT_LE(vm.freeBlockBytes, 8u << 20);
}

TEST(ScriptVM, ACreationThatRunsOutOfMemoryFailsCleanly) {
    LogCapture log;
    ScriptLimits limits;
    limits.memoryBytes = 1000;
    ScriptVM vm(limits);
    EXPECT_EQ(vm.state, nullptr);
    EXPECT_EQ(vm.bytesInUse, 0u);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "error ScriptVM: could not create a Luau state within 1000 bytes");
    auto result = vm.run("x", "return");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "script VM is not initialized");
}

// Every limit either gives a working VM or a clean failure, also when the libraries or the hook
// are what no longer fits.
TEST(ScriptVM, EveryMemoryLimitGivesAWorkingVMOrNone) {
    LogCapture log;
    int working = 0;
    for (std::uint64_t bytes = 4096; bytes <= 200000; bytes += 4096) {
        ScriptLimits limits;
        limits.memoryBytes = bytes;
        ScriptVM vm(limits, [](lua_State* L) {
            lua_createtable(L, 0, 100);
            lua_setfield(L, LUA_GLOBALSINDEX, "api");
        });
        if (!vm.state) {
            EXPECT_EQ(vm.bytesInUse, 0u);
            continue;
        }
        ++working;
        auto result = vm.run("x", "local t = {} for i = 1, 100 do t[i] = {} end");
        EXPECT_TRUE(result.ok || result.error == "not enough memory") << bytes << ": " << result.error;
    }
    EXPECT_GT(working, 0);
}

// A run that runs out of memory says so wherever that happens: making its thread, loading the
// chunk or running it. Each limit lies a little above what a fresh VM holds.
TEST(ScriptVM, ARunThatRunsOutOfMemoryAnywhereSaysSo) {
    for (std::uint64_t extra = 0; extra <= 4096; extra += 8) {
        ScriptVM vm(ScriptLimits{});
        ASSERT_NE(vm.state, nullptr);
        luau_gc(vm.state, LUA_GCCOLLECT, 0);
        vm.limits.memoryBytes = vm.bytesInUse + extra;
        auto result = vm.run("x", "local t = {} for i = 1, 100 do t[i] = {} end");
        EXPECT_TRUE(result.ok || result.error == "not enough memory") << extra << ": " << result.error;
    }
}

TEST(ScriptVM, TheHookRunsOnceBeforeTheGlobalsBecomeReadOnly) {
    int calls = 0;
    ScriptVM vm(ScriptLimits{}, [&calls](lua_State* L) {
        ++calls;
        lua_createtable(L, 0, 1);
        lua_pushinteger(L, 7);
        lua_setfield(L, -2, "seven");
        lua_setfield(L, LUA_GLOBALSINDEX, "Api");
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(vm.run("Reader", "assert(Api.seven == 7)").ok);
    auto result = vm.run("Writer", "Api.seven = 8");
    EXPECT_EQ(result.error, "Writer:1: attempt to modify a readonly table");
    EXPECT_TRUE(vm.run("Check", "assert(Api.seven == 7)").ok);
}

TEST(ScriptVM, EachChunkHasItsOwnGlobals) {
    ScriptVM vm(ScriptLimits{});
    EXPECT_TRUE(vm.run("A", "shared = 1 assert(shared == 1)").ok);
    EXPECT_TRUE(vm.run("B", "assert(shared == nil)").ok);
}

TEST(ScriptVM, PrintJoinsItsArgumentsWithTabs) {
    ScriptVM vm(ScriptLimits{});
    std::vector<std::string> printed;
    vm.setPrintHandler([&printed](std::string_view text) { printed.emplace_back(text); });
    ASSERT_TRUE(vm.run("P", "print(1, nil, 'x') print() print(0.1, 1 / 0, vector.create(1, 2, 3), "
                            "setmetatable({}, {__tostring = function() return 'T' end}))")
                    .ok);
    ASSERT_EQ(printed.size(), 3u);
    EXPECT_EQ(printed[0], "1\tnil\tx");
    EXPECT_EQ(printed[1], "");
    EXPECT_EQ(printed[2], "0.1\tinf\t1, 2, 3\tT");

    vm.setPrintHandler({});
    EXPECT_TRUE(vm.run("Quiet", "print('nobody hears this')").ok);
    EXPECT_EQ(printed.size(), 3u);
}

TEST(ScriptVM, PrintLogsByDefault) {
    LogCapture log;
    ScriptVM vm(ScriptLimits{});
    ASSERT_TRUE(vm.run("P", "print('hello', 2)").ok);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "info [luau] hello\t2");
}

TEST(ScriptVM, LoadReportsSyntaxErrorsWithTheNameAndLeavesTheStack) {
    ScriptVM vm(ScriptLimits{});
    lua_State* thread = lua_newthread(vm.state);
    luaL_sandboxthread(thread);
    lua_pushinteger(thread, 5);
    std::string error;
    EXPECT_FALSE(vm.load(thread, "Workspace.Script", "local x = = 1", error));
    EXPECT_EQ(lua_gettop(thread), 1);
    EXPECT_EQ(error.rfind("Workspace.Script:1: ", 0), 0u) << error;
    EXPECT_TRUE(vm.load(thread, "Workspace.Script", "return 1", error));
    EXPECT_EQ(lua_gettop(thread), 2);
    EXPECT_TRUE(lua_isfunction(thread, -1));
    lua_pop(vm.state, 1);
}

// A script's own compile runs under the time budget: the front end looks at the deadline as it
// goes. With a budget of 0 the deadline has passed at its first look, so a script long enough to
// reach one is refused with the budget error; a too-long source is refused before any work. The
// stack is left as it was.
TEST(ScriptVM, LoadRefusesWhatCannotBeCompiledWithinTheLimits) {
    std::string longScript;
    for (int i = 0; i < 20000; ++i) longScript += "a = i + 2 print(a, 'x')\n";
    struct Case {
        double budgetSeconds;
        std::string source;
        std::string error;
    };
    const Case cases[] = {
        {0, longScript, "Workspace.Script: script exceeded its 0 ms time budget"},
        {10, std::string((8u << 20) + 1, ' '),
         "Workspace.Script: script source of 8388609 bytes is too large to compile (the most is 8388608 bytes)"},
    };
    for (const Case& c : cases) {
        ScriptLimits limits;
        limits.timeBudgetSeconds = c.budgetSeconds;
        ScriptVM vm(limits);
        lua_State* thread = lua_newthread(vm.state);
        luaL_sandboxthread(thread);
        std::string error;
        EXPECT_FALSE(vm.load(thread, "Workspace.Script", c.source, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(lua_gettop(thread), 0);
        EXPECT_EQ(vm.deadline, 0);
        // The next resumption runs with a budget of its own.
        vm.limits.timeBudgetSeconds = 10;
        EXPECT_TRUE(vm.run("Next", "return 1").ok);
    }
}

TEST(ScriptVM, RuntimeErrorsNameTheScriptAndLine) {
    ScriptVM vm(ScriptLimits{});
    EXPECT_EQ(vm.run("Workspace.Model.Script", "local a = 1\nerror('boom')").error, "Workspace.Model.Script:2: boom");
    EXPECT_EQ(vm.run("T", "error({})").error, "error object is not a string");
    EXPECT_EQ(vm.run("N", "error(42)").error, "N:1: 42");
    EXPECT_TRUE(vm.run("Fine", "local x = 1").ok);
}

TEST(ScriptVM, AnEndlessLoopStopsAtTheBudgetAndTheNextRunGetsAFreshOne) {
    ScriptVM vm(ScriptLimits{});
    double started = lua_clock();
    auto result = vm.run("Loop", "local n = 0\nwhile true do n = n + 1 end");
    double took = lua_clock() - started;
    EXPECT_EQ(result.error, "Loop:2: script exceeded its 250 ms time budget");
    EXPECT_GE(took, 0.25);
    EXPECT_LT(took, 1.0);
    EXPECT_EQ(vm.deadline, 0);
    EXPECT_TRUE(vm.run("Next", "local n = 0 for i = 1, 1e5 do n = n + i end").ok);
}

TEST(ScriptVM, PcallCannotSwallowTheStop) {
    ScriptLimits limits;
    limits.timeBudgetSeconds = 0.02;
    ScriptVM vm(limits);
    auto result = vm.run("Stubborn", "while true do pcall(function() while true do end end) end");
    EXPECT_NE(result.error.find("script exceeded its 20 ms time budget"), std::string::npos) << result.error;
}

TEST(ScriptVM, AZeroBudgetStopsAtTheFirstSafepoint) {
    ScriptLimits limits;
    limits.timeBudgetSeconds = 0;
    ScriptVM vm(limits);
    EXPECT_EQ(vm.run("Zero", "for i = 1, 1e6 do end").error, "Zero:1: script exceeded its 0 ms time budget");
}

// task.spawn in miniature: a resumption started by a running script spends that script's budget.
TEST(ScriptVM, ANestedResumptionSharesTheRunningBudget) {
    struct Seen {
        double outer = 0, inner = 0;
        int status = -1;
    };
    static Seen seen;
    ScriptVM vm(ScriptLimits{}, [](lua_State* L) {
        lua_pushcclosurek(
            L,
            [](lua_State* S) -> int {
                auto* self = static_cast<ScriptVM*>(lua_callbacks(S)->userdata);
                lua_State* co = lua_newthread(S);
                lua_pushvalue(S, 1);
                lua_xmove(S, co, 1);
                seen.outer = self->deadline;
                seen.status = self->resume(co, 0, S);
                seen.inner = self->deadline;
                return 0;
            },
            "spawn", 0, nullptr);
        lua_setfield(L, LUA_GLOBALSINDEX, "spawn");
    });
    ASSERT_TRUE(vm.run("Spawner", "spawn(function() coroutine.yield() end)").ok);
    EXPECT_EQ(seen.status, LUA_YIELD);
    EXPECT_NE(seen.outer, 0);
    EXPECT_EQ(seen.inner, seen.outer);
    EXPECT_EQ(vm.deadline, 0);
}

TEST(ScriptVM, ResumeArmsABudgetPerTopLevelResumption) {
    ScriptLimits limits;
    limits.timeBudgetSeconds = 0.05;
    ScriptVM vm(limits);
    lua_State* thread = lua_newthread(vm.state);
    luaL_sandboxthread(thread);
    std::string error;
    ASSERT_TRUE(vm.load(thread, "Waiter", "for i = 1, 3 do coroutine.yield(i) end while true do end", error));
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(vm.resume(thread, 0, nullptr), LUA_YIELD);
        EXPECT_EQ(lua_tointeger(thread, -1), i);
        lua_pop(thread, 1);
        EXPECT_EQ(vm.deadline, 0);
    }
    EXPECT_EQ(vm.resume(thread, 0, nullptr), LUA_ERRRUN);
    EXPECT_EQ(std::string(lua_tostring(thread, -1)), "Waiter:1: script exceeded its 50 ms time budget");
    lua_pop(vm.state, 1);
}

}  // namespace
}  // namespace orvane
