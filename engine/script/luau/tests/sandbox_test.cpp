// Scripts are untrusted: every way out of the sandbox is refused or stopped, and the host and the
// other scripts go on afterwards.
#include <gtest/gtest.h>

#include <string>

#include "engine/script/luau/tests/test_state.h"

namespace orvane::luau::testing {
namespace {

constexpr char kSanity[] =
    "return math.floor(1.5), string.upper('a'), type(print), rawget(_G, 'x'), getmetatable('').__index == string, "
    "select('#', table.unpack({1, 2}))";
constexpr char kSane[] = "1, A, function, nil, true, 2";

// A script that lives through every attempt: it counts its resumptions and checks its globals.
constexpr char kBystander[] =
    "local n = 0 mine = 'kept' while true do n = n + 1 coroutine.yield(n .. ':' .. tostring(mine) .. ':' .. tostring(x)) end";

struct Attempt {
    const char* source;
    const char* outcome;  // a part of the result, or of the error that stopped the script
};

void expectAllHandled(TestState& state, const Attempt* attempts, size_t count) {
    lua_State* bystander = state.newThread();  // first on the main stack: stays anchored
    ASSERT_EQ(state.run(bystander, kBystander), "1:kept:nil");
    for (size_t i = 0; i < count; ++i) {
        std::string result = state.run(attempts[i].source);
        EXPECT_NE(result.find(attempts[i].outcome), std::string::npos) << attempts[i].source << "\n -> " << result;
        EXPECT_EQ(state.run(kSanity), kSane) << "after " << attempts[i].source;
        lua_settop(bystander, 0);
        state.deadline = lua_clock() + 1;
        ASSERT_EQ(luau_resume(bystander, nullptr, 0), LUA_YIELD) << "after " << attempts[i].source;
        state.deadline = 0;
        EXPECT_EQ(std::string(lua_tostring(bystander, -1)), std::to_string(i + 2) + ":kept:nil");
        lua_settop(state.L, 1);  // drop the threads of earlier attempts
    }
}

TEST(Sandbox, RemovedFunctionsAreUnreachable) {
    TestState state;
    const char* names[] = {
        "io", "load", "loadfile", "dofile", "require", "module", "package", "jit", "ffi", "bit", "arg",
        "string.dump", "os.execute", "os.exit", "os.getenv", "os.remove", "os.rename", "os.tmpname", "os.setlocale",
        "debug.getinfo", "debug.sethook", "debug.gethook", "debug.getregistry", "debug.getmetatable",
        "debug.setmetatable", "debug.getupvalue", "debug.setupvalue", "debug.getlocal", "debug.setlocal",
        "debug.getfenv", "debug.setfenv", "debug.upvalueid", "debug.upvaluejoin", "debug.debug",
    };
    for (const char* name : names) {
        EXPECT_EQ(state.run(std::string("return ") + name + " == nil"), "true") << name;
    }
    EXPECT_EQ(state.run("local n = collectgarbage('step')"), "error: test:1: collectgarbage must be called with 'count' or 'collect'");
    EXPECT_EQ(state.run("local f = loadstring('\\27LJ\\2\\0\\0') return f == nil"), "true");
    EXPECT_EQ(state.run("return pcall(setfenv, 0, {}) and 'changed'"), "changed");  // only its own thread
}

TEST(Sandbox, SharedTablesAndMetatablesAreLocked) {
    TestState state;
    const Attempt attempts[] = {
        {"math.floor = nil", "attempt to modify a readonly table"},
        {"string.upper = function() return 'evil' end", "attempt to modify a readonly table"},
        {"_G.print = nil", "attempt to modify a readonly table"},
        {"_G.x = 1", "attempt to modify a readonly table"},
        {"rawset(_G, 'x', 1)", "attempt to modify a readonly table"},
        {"rawset(math, 'pi', 3)", "attempt to modify a readonly table"},
        {"setmetatable(_G, {})", "attempt to modify a readonly table"},
        {"table.insert(string, 1)", "attempt to modify a readonly table"},
        {"table.clear(math)", "attempt to modify a readonly table"},
        {"getmetatable('').__index = {}", "attempt to modify a readonly table"},
        {"getmetatable('').__index.upper = nil", "attempt to modify a readonly table"},
        {"setmetatable(getmetatable(''), nil)", "attempt to modify a readonly table"},
        {"getmetatable(getfenv(0)).__index.x = 1", "attempt to modify a readonly table"},
        {"getmetatable(getfenv(0)).__index = {}", "attempt to modify a readonly table"},
        {"getfenv(print).x = 1", "attempt to modify a readonly table"},
        {"getfenv(string.format).math = nil", "attempt to modify a readonly table"},
        {"vector.zero = vector.one", "attempt to modify a readonly table"},
        {"coroutine.wrap = nil", "attempt to modify a readonly table"},
        {"setfenv(print, {})", "'setfenv' cannot change environment of given object"},
        {"setfenv(string.gsub, {string = {}})", "'setfenv' cannot change environment of given object"},
        {"setmetatable(newproxy(true), {})", "invalid argument #1 to 'setmetatable'"},
        {"local mt = getmetatable(newproxy(true)) setmetatable(mt, {})", "cannot change a protected metatable"},
        {"return getmetatable(vector.zero), getmetatable(buffer.create(1))", "nil, nil"},
        {"vector.one.x = 2", "attempt to index vector with 'x'"},
        {"setfenv(vector.dot, {})", "'setfenv' cannot change environment of given object"},
        {"getfenv(vector.create).vector = nil", "attempt to modify a readonly table"},
        {"local t = table.freeze({}) local mt = getmetatable(t) return mt", "nil"},
        {"x = 'private'", ""},  // a script's own globals: allowed, and invisible to the others
    };
    expectAllHandled(state, attempts, std::size(attempts));
}

TEST(Sandbox, MemoryBombsRunOutOfMemory) {
    const Attempt attempts[] = {
        {"local s = string.rep('x', 2^20) while true do s = s .. s end", "not enough memory"},
        {"return #string.rep('x', 2^30)", "not enough memory"},
        {"return #string.rep('ab', 2^28)", "not enough memory"},
        {"local t, s = {}, string.rep('x', 2^20) for i = 1, 100 do t[i] = s end return #table.concat(t)",
         "not enough memory"},
        {"local t = {} for i = 1, 1e8 do t[i] = i end", "not enough memory"},
        {"local t = {} for i = 1, 1e7 do t[i] = {} end", "not enough memory"},
        {"return buffer.create(2^30)", "not enough memory"},
        {"local s = 'x' for i = 1, 40 do s = s:rep(2) end", "not enough memory"},
        {"return #string.format('%s%s', string.rep('x', 6e6), string.rep('y', 6e6))", "not enough memory"},
        {"local t = {} while true do t[#t + 1] = vector.create(1, 2, 3) end", "not enough memory"},
        {"local t, v = {}, vector.one for i = 1, 1e8 do t[i] = v + v end", "not enough memory"},
    };
    // Interpreted, and compiled (the compiler runs once the interrupt is scheduled).
    for (bool scheduled : {false, true}) {
        SCOPED_TRACE(scheduled ? "scheduled interrupt" : "polled interrupt");
        TestState state(16u << 20);
        state.budgetSeconds = 5;  // the limit, not the clock, stops these
        state.scheduledInterrupt = scheduled;
        expectAllHandled(state, attempts, std::size(attempts));
    }
}

TEST(Sandbox, RunawayScriptsAreStopped) {
    const Attempt attempts[] = {
        // Deep recursion, in the VM and through C.
        {"local function f() return 1 + f() end return f()", "stack overflow"},
        {"local function f() return coroutine.wrap(f)() end return f()", "C stack overflow"},
        {"local depth = 0 local function f() depth = depth + 1 coroutine.resume(coroutine.create(f)) end f() "
         "return depth < 250",
         "true"},
        {"local t = setmetatable({}, {__index = function(t, k) return t[k] end}) return t.x", "stack overflow"},
        {"local function f() return (string.gsub('x', 'x', f)) end return f()", "C stack overflow"},
        {"local t = setmetatable({}, {__tostring = function(s) return tostring(s) end}) return tostring(t)",
         "C stack overflow"},
        {"local function cmp(a, b) table.sort({2, 1}, cmp) return a < b end table.sort({2, 1}, cmp)",
         "C stack overflow"},
        {"return string.match(string.rep('a', 300), string.rep('a?', 300) .. string.rep('a', 300))",
         "pattern too complex"},
        // Endless loops, also where the stop could be caught.
        {"while true do end", "budget spent"},
        {"repeat until false", "budget spent"},
        {"for i = 1, math.huge do end", "budget spent"},
        // Loops that come round only through continue, or past a break that never comes; calls
        // in a loop; recursion without a loop.
        {"while true do continue end", "budget spent"},
        {"local i = 0 repeat i += 1 if i > 0 then continue end local x = i until false", "budget spent"},
        {"for i = 1, math.huge do if i < 0 then break end end", "budget spent"},
        {"local function g(x) return x end local n = 0 while true do n = g(n) + 1 end", "budget spent"},
        {"local function f(n) if n > 0 then f(n - 1) f(n - 1) end end f(100)", "budget spent"},
        {"local function f() return f() end return f()", "budget spent"},
        {"while true do pcall(function() while true do end end) end", "budget spent"},
        {"while true do xpcall(function() while true do end end, function() return 'caught' end) end",
         "budget spent"},
        {"while true do pcall(pcall, error, 'x') end", "budget spent"},
        {"local co = coroutine.wrap(function() while true do end end) while true do pcall(co) end", "budget spent"},
        {"pcall(string.gsub, string.rep('a', 1e5), 'a', function() while true do end end) while true do end",
         "budget spent"},
        {"local t = {} for i = 1, 100 do t[i] = i end table.sort(t, function(a, b) while true do end end)",
         "budget spent"},
        // Matching that backtracks for ever inside one call.
        {"return string.find(string.rep('a', 20000), '.-.-.-.-.-b')", "budget spent"},
        {"return string.match(string.rep('a', 30), string.rep('a?', 30) .. string.rep('a', 30))", "budget spent"},
        {"return string.gsub(string.rep('a', 20000), '.-.-.-b', '')", "budget spent"},
        {"return pcall(string.find, string.rep('a', 20000), '.-.-.-.-.-b')", "budget spent"},
        {"return string.find(string.rep('a', 2e5), string.rep('a', 1e5) .. 'b', 1, true)", "nil"},
        // Vector code, which compiles to loops without calls.
        {"local v = vector.zero while true do v = v + vector.one * 2 end", "budget spent"},
        {"local s = 0 while true do s += vector.dot(vector.one, vector.create(s, 2, 3)) end", "budget spent"},
    };
    // Asking the interrupt every few hundred instructions, and only once the budget is spent.
    for (bool scheduled : {false, true}) {
        SCOPED_TRACE(scheduled ? "scheduled interrupt" : "polled interrupt");
        TestState state(16u << 20);
        state.scheduledInterrupt = scheduled;
        expectAllHandled(state, attempts, std::size(attempts));
    }
}

TEST(Sandbox, ScriptsCannotReachEachOthersGlobals) {
    TestState state;
    lua_State* a = state.newThread();
    lua_State* b = state.newThread();
    EXPECT_EQ(state.run(a, "secret = 'a' return secret"), "a");
    EXPECT_EQ(state.run(b, "return secret, getfenv(0).secret, getfenv(1).secret"), "nil, nil, nil");
    // Replacing one's own environment touches nobody else.
    EXPECT_EQ(state.run(a, "setfenv(0, {print = print}) return 1"), "1");
    EXPECT_EQ(state.run(b, "return type(print), type(math)"), "function, table");
    EXPECT_EQ(state.run(b, "local env = getmetatable(getfenv(0)).__index return env.secret, rawget(env, 'math') ~= nil"),
              "nil, true");
    // Functions shared by every script keep the shared environment.
    EXPECT_EQ(state.run(b, "return pcall(setfenv, 1, {})"), "false, 'setfenv' cannot change environment of given object");
    EXPECT_EQ(state.run(a, "return secret"), "nil");
}

TEST(Sandbox, ProxyFinalizersNeverRunScriptCode) {
    TestState state;
    lua_State* thread = state.newThread();
    EXPECT_EQ(state.run(thread, "seen = {} local p = newproxy(true) getmetatable(p).__gc = function() seen.ran = true end "
                                "local q = newproxy(true) rawset(getmetatable(q), '__gc', function() seen.ran = true end) "
                                "return getmetatable(p).__gc"),
              "nil");
    luau_gc(state.L, LUA_GCCOLLECT, 0);
    luau_gc(state.L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(state.run(thread, "return seen.ran"), "nil");
}

}  // namespace
}  // namespace orvane::luau::testing
