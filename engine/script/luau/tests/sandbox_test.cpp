// Scripts are untrusted: every way out of the sandbox is refused or stopped, and the host and the
// other scripts go on afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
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
        // The buffer library's Lua fronts read and write through foreign pointers: none is reachable.
        {"setfenv(buffer.readu32, {})", "'setfenv' cannot change environment of given object"},
        {"getfenv(buffer.writef64).buffer = nil", "attempt to modify a readonly table"},
        {"local b = buffer.create(8) local t = {} for i = 1, 300 do t[1] = buffer.readu32(b, 0) "
         "t[2] = buffer.readf64(b, 0) t[3] = buffer.readstring(b, 0, 8) t[4] = buffer.len(b) "
         "t[5] = buffer.writeu8(b, 0, i) t[6] = buffer.writestring(b, 1, 'x') end "
         "return type(t[1]), type(t[2]), type(t[3]), type(t[4]), t[5], t[6]",
         "number, number, string, number, nil, nil"},
        {"return buffer.readu32(newproxy(true), 0)", "invalid argument #1 to 'readu32' (buffer expected, got userdata)"},
        {"local b = buffer.create(8) for i = 1, 300 do buffer.writef64(b, i % 2 == 0 and 0 or 2^31, 1) end",
         "buffer access out of bounds"},
        {"local t = table.freeze({}) local mt = getmetatable(t) return mt", "nil"},
        // Integers are foreign data with no field to read or write and no metatable to reach.
        {"return getmetatable(1i), getmetatable(integer.maxsigned)", "nil, nil"},
        {"local a = 5i a.x = 1", "attempt to index integer with 'x'"},
        {"local a = 5i a[0] = 1", "attempt to index integer with number"},
        {"local a = 5i return a[0]", "attempt to index integer with number"},
        {"local a = 5i return rawget(a, 0)", "invalid argument #1 to 'rawget' (table expected, got integer)"},
        {"integer.maxsigned = 0", "attempt to modify a readonly table"},
        {"local a = integer.create(7) return a == 7i, integer.add(a, 0i) == a", "true, true"},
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
        {"local t = {} for i = 1, 1e8 do t[i] = integer.create(i) end", "not enough memory"},
        {"local t, x = {}, 0i for i = 1, 1e8 do x = integer.add(x, 0x100000001i) t[x] = true end", "not enough memory"},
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
        // Metamethods that C calls (__eq from table.find, __iter from generalized iteration,
        // __idiv from floor division, __index from os.time), each coroutine going deep on a Lua stack of its own: the C
        // stack under them all is one.
        {"local mt, depth = {}, 0 local function find() return table.find({setmetatable({}, mt)}, "
         "setmetatable({}, mt)) end mt.__eq = function() depth += 1 if depth % 2000 == 0 then "
         "local ok, e = coroutine.resume(coroutine.create(find)) if not ok then error(e, 0) end end "
         "return find() ~= nil end return find()",
         "C stack overflow"},
        {"local mt, depth = {}, 0 local function go() for _ in setmetatable({}, mt) do end end "
         "mt.__iter = function() depth += 1 if depth % 2000 == 0 then "
         "local ok, e = coroutine.resume(coroutine.create(go)) if not ok then error(e, 0) end end "
         "go() return next, {} end go()",
         "C stack overflow"},
        {"local mt, depth = {}, 0 local function go() return setmetatable({}, mt) // 1 end "
         "mt.__idiv = function() depth += 1 if depth % 2000 == 0 then "
         "local ok, e = coroutine.resume(coroutine.create(go)) if not ok then error(e, 0) end end "
         "return go() end return go()",
         "C stack overflow"},
        {"local t, depth local function go() return os.time(t) end t = setmetatable({}, {__index = function() "
         "depth = (depth or 0) + 1 if depth % 2000 == 0 then local ok, e = coroutine.resume(coroutine.create(go)) "
         "if not ok then error(e, 0) end end return go() end}) return go()",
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
        // A handler that starts the recursion again, whose every level rethrows what it caught.
        {"local function f() local ok, e = xpcall(f, function(e) f() return e end) error(e, 0) end f()",
         "budget spent"},
        // Handlers of the stop itself, which the VM would run inside its hook, where no
        // interrupt comes: one that loops, and one that restarts a recursion of handlers.
        {"xpcall(function() while true do end end, function() while true do end end)", "budget spent"},
        {"local function f() local ok, e = xpcall(f, function(e) f() return e end) error(e, 0) end "
         "xpcall(function() while true do end end, f)",
         "budget spent"},
        {"local mt = {} local t = table.freeze(setmetatable({}, mt)) mt.__newindex = function(_, k, v) "
         "local ok, e = xpcall(function() t[k] = v end, function(e) t[k] = v return e end) error(e, 0) end t.x = 1",
         "budget spent"},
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
        // Loops whose every iteration copies or compares much.
        {"local s = string.rep('x', 2^16) while true do local c = s .. s .. s end", "budget spent"},
        {"local t = {} for i = 1, 16 do t[i] = string.rep('y', 2^12) end while true do local c = table.concat(t) end",
         "budget spent"},
        {"local a, b = string.rep('a', 2^20), string.rep('a', 2^20 - 1) .. 'b' local n = 0 "
         "while true do if a < b then n += 1 end a, b = b, a end",
         "budget spent"},
        // Vector code, which compiles to loops without calls.
        {"local v = vector.zero while true do v = v + vector.one * 2 end", "budget spent"},
        {"local s = 0 while true do s += vector.dot(vector.one, vector.create(s, 2, 3)) end", "budget spent"},
        {"local x = 1i while true do x = integer.mul(integer.add(x, 3i), 0x100000001b3i) end", "budget spent"},
        {"local b = buffer.create(8) while true do buffer.writeu32(b, 0, buffer.readu32(b, 0) + 1) end",
         "budget spent"},
    };
    // Asking the interrupt every few hundred instructions, and only once the budget is spent.
    for (bool scheduled : {false, true}) {
        SCOPED_TRACE(scheduled ? "scheduled interrupt" : "polled interrupt");
        TestState state(16u << 20);
        state.scheduledInterrupt = scheduled;
        expectAllHandled(state, attempts, std::size(attempts));
    }
}

// Hot code that the VM's trace compiler once got wrong: a crash there takes down the server or
// every player that joins. Each runs interpreted and compiled and must give the same result.
TEST(Sandbox, HotCodeGivesTheInterpretedResult) {
    const char* programs[] = {
        // A constructor's key -0 read in a hot loop (the value was a string at a bad address).
        "local r for i = 1, 100 do r = ({[-0] = 'r', [1] = 1})[0] end return r",
        "local t for i = 1, 200 do t = {[-0] = i, [0.5] = 'h', [true] = 't', [2^53] = 'big'} end "
        "return t[0], t[-0], t[0.5], t[true], t[2^53]",
        // Tables that rehash while compiled code forwards loads across the change: a constructor,
        // cleared array slots, then a new string key.
        "local function f(n) local t = {1, 2, 3, 4, a = 1, b = 2} t[1] = nil t[2] = nil t[3] = nil t.c = n "
        "return t[4] + t.a + t.b + t.c + (t[1] or 0) end local s = 0 for i = 1, 300 do s = s + f(i) end return s",
        "local s = 0 for i = 1, 300 do local t = {1, 2, 3, 4, 5, 6, 7, 8, x = 0} "
        "for k = 1, 6 do t[k] = nil end t.y = i t.z = i s = s + t[7] + t[8] + t.y + t.z + #t end return s",
        "local function f(n) local t = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, a = 1} "
        "for k = 1, 12 do t[k] = nil end t.b = n t[17] = n return t[13] + t[16] + t.a + t.b + t[17] end "
        "local s = 0 for i = 1, 300 do s = s + f(i) end return s",
        // Integers made, compared and used as keys in hot loops.
        "local t, x = {}, 0i for i = 1, 300 do x = integer.add(integer.mul(x, 31i), integer.create(i)) "
        "t[integer.band(x, 15i)] = i end local n = 0 for k, v in pairs(t) do n += v end "
        "return n, tostring(x), t[3i], x == integer.fromstring(tostring(x))",
        // Varargs read in a loop (compiled, it gave the second extra argument).
        "local function g(...) local v for _ = 1, 300 do v = ... end return v end return g('first', 'second')",
        "local v for _ = 1, 300 do v = ... end return v, select('#', ...)",
        // Bytes read as floats: a NaN of any bit pattern is read as the VM's one NaN (other
        // patterns would stand for values of other types); reading it back gives that NaN's bits.
        "local b, out = buffer.create(8), {} for i = 1, 300 do buffer.writeu32(b, 0, i * 7919) "
        "buffer.writeu32(b, 4, (i % 3 == 0 and 0x3ff00000 or i % 2 == 0 and 0xfff00000 or 0x7ff00000) "
        "+ i * 0x1111 % 0x100000) "
        "local v = buffer.readf64(b, 0) buffer.writef64(b, 0, v) "
        "out[#out + 1] = type(v) .. (v == v and v or 'nan') .. buffer.readu32(b, 0) .. ':' .. buffer.readu32(b, 4) end "
        "return table.concat(out, ' ', 250)",
        "local b, out = buffer.create(4), {} for i = 1, 300 do buffer.writeu32(b, 0, (i % 3 == 0 and 0x3f800000 "
        "or i % 2 == 0 and 0xff800000 or 0x7f800000) + i * 0x2711 % 0x800000) "
        "local v = buffer.readf32(b, 0) buffer.writef32(b, 0, v) "
        "out[#out + 1] = type(v) .. (v == v and v or 'nan') .. buffer.readu32(b, 0) end return table.concat(out, ' ', 250)",
        // A buffer's bytes written as one type and read as another, at offsets the loop computes
        // differently.
        "local b, j, s = buffer.create(8), 0, 0 for i = 1, 300 do buffer.writef32(b, j, i) s += buffer.readu32(b, 0) "
        "buffer.writeu16(b, j + 4, i) s += buffer.readi32(b, 4) + buffer.readu8(b, 4) end return s",
        // Whole numbers of any size written as integers, and offsets that are not whole numbers.
        "local b, out = buffer.create(8), {} for i = 1, 300 do local v = (i % 5 - 2) * 2^(i % 70) + i % 3 * 0.25 "
        "buffer.writei32(b, 0, v) buffer.writeu8(b, 4, v) buffer.writei16(b, 6, v) "
        "local ok = pcall(buffer.writeu8, b, (i % 4 - 1) / 2, i) out[#out + 1] = buffer.readi32(b, 0) .. ',' "
        ".. buffer.readu8(b, 4) .. ',' .. buffer.readu16(b, 6) .. ',' .. buffer.readu8(b, 0) .. tostring(ok) end "
        "return table.concat(out, ' ', 220)",
        // A loop compiled counting up whose step turns to 0 (passed as -0, which counts down): its
        // index stays above a short table's array while the check of the array's end was made for
        // the limit only (compiled, it wrote past the array once per entry).
        "local n = 0 local function f(t, last, s, v) for i = 100, last, s do t[i] = v n += 1 "
        "if n > 50 then return end end end local big = table.create(300, 0) "
        "for r = 1, 200 do n = 0 f(big, 200, 1, r) end local small = table.create(10, 0) "
        "for r = 1, 20 do n = 0 f(small, 1, r % 2 == 0 and 0 or 1, r) end return n, small[100], #small",
    };
    for (const char* program : programs) {
        std::string results[2];
        for (bool compiled : {false, true}) {
            TestState state;
            state.budgetSeconds = 5;
            state.scheduledInterrupt = compiled;
            results[compiled] = state.run(program);
        }
        EXPECT_EQ(results[0].rfind("error", 0), std::string::npos) << program << "\n -> " << results[0];
        EXPECT_EQ(results[1], results[0]) << program;
    }
}

// A program of two thousand lines (code generation for a small machine, big numbers, sorting,
// text, classes, coroutines, vectors, a data format, matrices, graphs) hashes what each of its
// sections computes. Compiled, it must give what it gives interpreted, which is what the
// reference interpreter gives.
TEST(Sandbox, ALongProgramGivesTheSameHashesCompiledAndInterpreted) {
    std::ifstream file(ORVANE_LUAU_TEST_PROGRAMS "/workload.luau");
    ASSERT_TRUE(file) << "workload.luau";
    std::stringstream text;
    text << file.rdbuf();
    const char* expected =
        "machine ae83eebd\nbig f2ce2363\nsort 34adbf01\ntext d5e7e508\nclasses 994efaee\ncoroutines 5e6dd4d9\n"
        "vectors 7eb7c239\nformat 51eeede4\nmatrices f2c6e529\ngraphs e3344ca2\nvarargs 1cf976ce\n"
        "tables 1777c12e\nnumbers af996432\nall 695ced12";
    for (bool compiled : {false, true}) {
        TestState state(256u << 20);
        state.budgetSeconds = 300;  // a loaded machine with sanitizers
        state.scheduledInterrupt = compiled;
        EXPECT_EQ(state.run(text.str()), expected) << (compiled ? "compiled" : "interpreted");
    }
}

// A loop stops within twice the budget whatever one iteration costs: the loops below first run
// cheaply (the compiler takes them) and then spend milliseconds per iteration in comparisons,
// concatenations and copies that the compiled code does itself or hands to the libraries. (The
// long strings are made beforehand, outside the time measured.)
TEST(Sandbox, LoopsWithCostlyIterationsStopOnTime) {
    std::string comparisons;
    for (int i = 0; i < 60; ++i) comparisons += "if a <= b then n += 1 end a, b = b, a\n";
    const std::string warm = "local i, n = 0, 0\nlocal a, b = 'a', 'b'\n";
    const std::string attempts[] = {
        warm + "while true do\ni += 1\nif i == 3000 then a, b = big, other end\n" + comparisons + "end",
        warm + "for k = 1, math.huge do\nif k == 3000 then a, b = big, other end\nlocal c = a .. b .. a\nn += #c\nend",
        warm + "local parts = table.create(8, 'a')\nwhile true do\ni += 1\nif i == 3000 then parts[3] = big end\n"
               "n += #table.concat(parts)\nend",
        warm + "local function step(x, y) return x < y, x == y, #(x .. 'z') end\n"
               "while true do\ni += 1\nif i == 3000 then a, b = big, other end\nstep(a, b) step(b, a)\nend",
        warm + "while true do\ni += 1\nif i == 3000 then a = big end\nn += #string.upper(a) + #a:rep(2)\nend",
    };
    for (bool scheduled : {false, true}) {
        SCOPED_TRACE(scheduled ? "scheduled interrupt" : "polled interrupt");
        TestState state(256u << 20);
        state.scheduledInterrupt = scheduled;
        state.budgetSeconds = 0.2;
        const std::string big(size_t{1} << 20, 'a');
        const std::string other = big.substr(1) + "b";
        for (const std::string& source : attempts) {
            lua_State* thread = state.newThread();
            lua_pushlstring(thread, big.data(), big.size());
            lua_setfield(thread, LUA_GLOBALSINDEX, "big");
            lua_pushlstring(thread, other.data(), other.size());
            lua_setfield(thread, LUA_GLOBALSINDEX, "other");
            // As TestState::run, timed up to the stop (not the collection after it).
            size_t size = 0;
            char* compiled = luau_compile(source.data(), source.size(), nullptr, &size);
            ASSERT_EQ(luau_load(thread, "=test", compiled, size, 0), 0);
            std::free(compiled);
            double start = lua_clock();
            state.deadline = start + state.budgetSeconds;
            if (scheduled) luau_setinterruptat(state.L, state.deadline);
            int status = luau_resume(thread, nullptr, 0);
            double seconds = lua_clock() - start;
            state.deadline = 0;
            if (scheduled) luau_setinterruptat(state.L, HUGE_VAL);
            std::string result = lua_isstring(thread, -1) ? lua_tostring(thread, -1) : "";
            EXPECT_EQ(status, LUA_ERRRUN) << source;
            EXPECT_NE(result.find("budget spent"), std::string::npos) << source << "\n -> " << result;
            EXPECT_LT(seconds, 0.5) << source << "\n -> " << result;
            lua_pop(state.L, 1);
            luau_gc(state.L, LUA_GCCOLLECT, 0);
        }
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
