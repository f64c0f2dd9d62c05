// What the trace compiler makes of loops that carry many values (64-bit hashing on 32-bit halves
// held in local variables), watched through the VM's own trace events. The results are the same
// whatever the compiler does (the corpus checks them); these tests check that such code is
// compiled as it should be, which only its speed would show otherwise.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/script/luau/api_internal.h"
#include "engine/script/luau/tests/test_state.h"

extern "C" {
#include <luajit.h>
#include <lualib.h>
}

namespace orvane::luau::testing {
namespace {

// Counts the trace compiler's work in a state through the compiler library's event hook. The
// library is opened here, in the test only, on a state without the sandbox (the layer keeps it
// from scripts); opening it again sets the compiler's parameters to their defaults, so the
// hotness is set after.
struct TraceLog {
    explicit TraceLog(TestState& state) : L(state.L) {
        lua_pushcfunction(L, luaopen_jit);
        if (lua_pcall(L, 0, 0, 0) != 0) throw std::runtime_error(lua_tostring(L, -1));
        lua_getfield(L, LUA_GLOBALSINDEX, "jit");
        lua_getfield(L, -1, "attach");
        lua_getfield(L, LUA_REGISTRYINDEX, "_PRELOAD");
        lua_getfield(L, -1, "jit.util");
        if (lua_pcall(L, 0, 1, 0) != 0) throw std::runtime_error(lua_tostring(L, -1));
        lua_getfield(L, -1, "traceinfo");
        lua_replace(L, -3);
        lua_pop(L, 1);
        const char* watcher = R"(
            local attach, traceinfo = ...
            local log = {loops = 0, mostTriesOfAnExit = 0, aborts = 0}
            local tries = {}
            attach(function(what, trace, func, pc, parent, exit)
                if what == "start" and parent then
                    local key = parent .. "/" .. exit
                    tries[key] = (tries[key] or 0) + 1
                    if tries[key] > log.mostTriesOfAnExit then log.mostTriesOfAnExit = tries[key] end
                elseif what == "stop" and traceinfo(trace).linktype == "loop" then
                    log.loops = log.loops + 1
                elseif what == "abort" then
                    log.aborts = log.aborts + 1
                end
            end, "trace")
            return log
        )";
        if (luaL_loadstring(L, watcher) != 0) throw std::runtime_error(lua_tostring(L, -1));
        lua_insert(L, -3);
        if (lua_pcall(L, 2, 1, 0) != 0) throw std::runtime_error(lua_tostring(L, -1));
        logRef = luaL_ref(L, LUA_REGISTRYINDEX);
        lua_pop(L, 1);
        lua_pushnil(L);
        lua_setfield(L, LUA_GLOBALSINDEX, "jit");
    }

    int count(const char* field) const {
        lua_rawgeti(L, LUA_REGISTRYINDEX, logRef);
        lua_getfield(L, -1, field);
        int n = int(lua_tointeger(L, -1));
        lua_pop(L, 2);
        return n;
    }
    // Traces that loop back to their own start (the loops the compiler made into machine code).
    int loops() const { return count("loops"); }
    // The most side traces recorded from any one exit of a trace.
    int mostTriesOfAnExit() const { return count("mostTriesOfAnExit"); }
    // Recordings given up.
    int aborts() const { return count("aborts"); }

    lua_State* L;
    int logRef = 0;
};

// A SHA-512 round on 32-bit halves in local variables: more values go around the loop than the
// loop optimization can keep in registers, and its side exits have as many live values.
const char* const kRounds = R"(
local band, bor, bxor, bnot = bit32.band, bit32.bor, bit32.bxor, bit32.bnot
local lshift, rshift = bit32.lshift, bit32.rshift

local function rotr(hi, lo, n)
    if n < 32 then
        return bor(rshift(hi, n), lshift(lo, 32 - n)), bor(rshift(lo, n), lshift(hi, 32 - n))
    end
    n -= 32
    return bor(rshift(lo, n), lshift(hi, 32 - n)), bor(rshift(hi, n), lshift(lo, 32 - n))
end

local function add(ahi, alo, bhi, blo)
    local lo = alo + blo
    local carry = if lo >= 0x100000000 then 1 else 0
    return (ahi + bhi + carry) % 0x100000000, lo % 0x100000000
end

local function rounds(count)
    local ah, al, bh, bl, ch, cl, dh, dl = 0x6a09e667, 0xf3bcc908, 0xbb67ae85, 0x84caa73b, 0x3c6ef372, 0xfe94f82b, 0xa54ff53a, 0x5f1d36f1
    local eh, el, fh, fl, gh, gl, hh, hl = 0x510e527f, 0xade682d1, 0x9b05688c, 0x2b3e6c1f, 0x1f83d9ab, 0xfb41bd6b, 0x5be0cd19, 0x137e2179
    for i = 0, count - 1 do
        local r14h, r14l = rotr(eh, el, 14)
        local r41h, r41l = rotr(eh, el, 41)
        local S1h, S1l = bxor(r14h, r41h), bxor(r14l, r41l)
        local chh = bxor(band(eh, fh), band(bnot(eh), gh))
        local chl = bxor(band(el, fl), band(bnot(el), gl))
        local t1h, t1l = add(hh, hl, S1h, S1l)
        t1h, t1l = add(t1h, t1l, chh, chl)
        t1h, t1l = add(t1h, t1l, i, i * 7919 % 0x100000000)
        local r28h, r28l = rotr(ah, al, 28)
        local r39h, r39l = rotr(ah, al, 39)
        local S0h, S0l = bxor(r28h, r39h), bxor(r28l, r39l)
        local mh = bxor(band(ah, bh), band(ah, ch), band(bh, ch))
        local ml = bxor(band(al, bl), band(al, cl), band(bl, cl))
        local t2h, t2l = add(S0h, S0l, mh, ml)
        hh, hl, gh, gl, fh, fl = gh, gl, fh, fl, eh, el
        eh, el = add(dh, dl, t1h, t1l)
        dh, dl, ch, cl, bh, bl = ch, cl, bh, bl, ah, al
        ah, al = add(t1h, t1l, t2h, t2l)
    end
    return string.format("%08x%08x %08x", ah, al, hl)
end

return rounds(2000)
)";

// A state that runs code interpreted, or compiled once a loop or function has run once, with the
// compiler's work logged and five seconds for a script.
struct ModeState {
    explicit ModeState(bool compiled) : log(state) {
        luau_setcompilerhotness(state.L, compiled ? 1 : 0);
        // Opening the compiler's library for the log turned the compiler on.
        if (!compiled) luaJIT_setmode(state.L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
        state.scheduledInterrupt = true;
        state.budgetSeconds = 5;
    }
    TestState state{64u << 20, false};
    TraceLog log;
};

struct TraceCounts {
    int loops = 0;
    int mostTriesOfAnExit = 0;
};

// Runs the rounds with every loop and exit compiled after its first run, as the corpus does.
TraceCounts compileRounds() {
    TestState state(64u << 20, false);
    TraceLog log(state);
    luau_setcompilerhotness(state.L, 1);
    state.scheduledInterrupt = true;
    state.budgetSeconds = 5;
    EXPECT_EQ(state.run(kRounds), "e4b3960a00a4be0a 23d3f68a");
    return {log.loops(), log.mostTriesOfAnExit()};
}

// The loop is retried without the loop optimization, as a plain loop that reloads its values
// from the stack each iteration, rather than given up and run interpreted.
TEST(CompiledCode, ALoopCarryingManyValuesIsCompiledAsALoop) { EXPECT_GE(compileRounds().loops, 1); }

// A side exit whose side trace cannot be assembled, not even as the stub that returns to the
// interpreter ("register coalescing too complex"), is given up after the compiler's few tries
// (hotexit + tryside) instead of being recorded again each time it is taken, up to 255 times.
TEST(CompiledCode, ASideExitThatCannotBeCompiledIsGivenUp) { EXPECT_LE(compileRounds().mostTriesOfAnExit, 10); }

// The vector and buffer libraries' functions are C functions with Lua recorded forms: a hot loop
// calling them compiles into one looping trace that inlines the forms, where a call to the C
// function itself would end the trace there.
TEST(CompiledCode, LoopsCallingLibraryFunctionsWithRecordedFormsCompileAsLoops) {
    struct Case {
        const char* source;
        const char* result;
    };
    const Case cases[] = {
        {"local v, s = vector.create(3, 4, 0), 0 for i = 1, 300 do s += vector.magnitude(v) end return s", "1500"},
        {"local b, s = buffer.create(8), 0 for i = 1, 300 do buffer.writeu8(b, i % 8, i) s += buffer.readu8(b, i % 8) "
         "end return s",
         "33630"},
    };
    for (const Case& c : cases) {
        TestState state(64u << 20, false);
        TraceLog log(state);
        luau_setcompilerhotness(state.L, 1);
        state.scheduledInterrupt = true;
        EXPECT_EQ(state.run(c.source), c.result) << c.source;
        EXPECT_GE(log.loops(), 1) << c.source;
    }
}

// Compiled code looks at the time budget only between loop iterations, so it leaves ordered
// comparisons of long strings to the interpreter, which stops between two of them: a loop
// compiled on short strings leaves its machine code where it meets long ones, and the side traces
// the compiler then tries to record from there are given up (compiled, the loop would run on
// with none given up). Interpreted and compiled give the same result.
TEST(CompiledCode, LongStringComparisonsRunInterpreted) {
    const char* source = R"(
        local n = 0
        for i = 1, 400 do
            local s, t = words[i], others[i]
            if s < t then n += 1 end
            if s <= t then n += 10 end
            if t > s then n += 100 end
            if "a3" >= s then n += 1000 end
        end
        return n
    )";
    // Short strings first, then strings of 5000 bytes; made here, so that the script is only the
    // loop.
    auto setWords = [](lua_State* L) {
        for (const char* name : {"words", "others"}) {
            const int modulus = name[0] == 'w' ? 7 : 5;
            lua_createtable(L, 400, 0);
            for (int i = 1; i <= 400; ++i) {
                std::string word = i <= 200 ? "a" : std::string(5000, 'b');
                word += std::to_string(i % modulus);
                lua_pushlstring(L, word.data(), word.size());
                lua_rawseti(L, -2, i);
            }
            lua_setfield(L, LUA_GLOBALSINDEX, name);
        }
    };
    std::string interpreted;
    {
        TestState state(64u << 20, false);
        luau_setcompilerhotness(state.L, 0);
        setWords(state.L);
        interpreted = state.run(source);
    }
    EXPECT_EQ(interpreted, "128244");
    TestState state(64u << 20, false);
    setWords(state.L);
    TraceLog log(state);
    luau_setcompilerhotness(state.L, 1);
    state.scheduledInterrupt = true;
    state.budgetSeconds = 5;
    EXPECT_EQ(state.run(source), interpreted);
    EXPECT_GE(log.loops(), 1);
    EXPECT_GE(log.aborts(), 1);
}

// The loop of 120 comparisons of a 16 MiB string with itself, compiled on short strings first,
// stops at the time budget.
TEST(CompiledCode, AnIterationOfLongComparisonsStopsAtTheBudget) {
    std::string source = "local big = string.rep('a', 16 * 1024 * 1024) local list, n = {'a', 'a', 0, 0}, 0\n"
                         "for i = 1, math.huge do\nlocal k = i % 2 + 3\n";
    // The store between two comparisons may change the strings as far as the compiler knows: it
    // reads them again, and makes each comparison anew.
    for (int i = 0; i < 120; ++i) source += "list[k] = n if list[1] <= list[2] then n += 1 end\n";
    // The long strings come in at the end of an iteration: the next one starts in compiled code.
    source += "if i == 2000 then list[1], list[2] = big, big end\nend";
    TestState state(64u << 20, false);
    luau_setcompilerhotness(state.L, 1);
    state.scheduledInterrupt = true;
    state.budgetSeconds = 0.25;
    const std::string result = state.run(source);
    EXPECT_EQ(result.rfind("error: ", 0), 0u) << result;
    EXPECT_NE(result.find("budget spent"), std::string::npos) << result;
}

// Vector + - * / run three ways: the interpreter does the arithmetic itself, compiled code inlines
// the metamethods' Lua front (fronts/vector_metamethods.lua), and the C functions behind that
// front answer everything else (the interpreter and they share the VM's luaJIT_vectorarith);
// a // b on vectors is C alone. Each case runs on every path: interpreted, compiled (a hot loop,
// compiled after its first runs) and the C function called directly. All must give the expected
// text: values to 17 digits, or the error without its location.
TEST(CompiledCode, VectorArithmeticIsTheSameOnEveryPath) {
    struct Case {
        const char* left;  // the operands are Lua expressions
        const char* op;
        const char* right;
        const char* result;
    };
    const Case cases[] = {
        {"v", "+", "w", "5 -1.75 0.5"},
        {"v", "-", "w", "-3 -2.25 0.5"},
        {"v", "*", "w", "4 -0.5 -0"},
        {"v", "/", "w", "0.25 -8 -inf"},
        // A number operand is rounded to a float first, and so is every result.
        {"v", "*", "0.1", "0.10000000149011612 -0.20000000298023224 0.05000000074505806"},
        {"0.1", "*", "v", "0.10000000149011612 -0.20000000298023224 0.05000000074505806"},
        {"v", "/", "3", "0.3333333432674408 -0.66666668653488159 0.1666666716337204"},
        {"3", "/", "v", "3 -1.5 6"},
        {"v", "//", "2", "0 -1 0"},
        {"7", "//", "vector.create(2, -2, 0)", "3 -4 inf"},
        // Zeros of both signs, infinities, NaN, and overflow of a float.
        {"vector.create(-0, 0, -0)", "+", "vector.create(-0, -0, 0)", "-0 0 0"},
        {"vector.zero", "*", "-1", "-0 -0 -0"},
        {"vector.create(1 / 0, -1 / 0, 3e38)", "*", "10", "inf -inf inf"},
        {"vector.create(1 / 0, 1, 0)", "-", "vector.create(1 / 0, 1, 0)", "-nan 0 0"},
        {"vector.create(0 / 0, 1, 0)", "/", "vector.create(1, 0, 0)", "-nan inf -nan"},
        // A table with the metamethod answers for either side; anything else is Luau's error.
        {"v", "+", "t", "add(vector, table)"},
        {"t", "-", "v", "sub(table, vector)"},
        {"v", "*", "t", "mul(vector, table)"},
        {"t", "/", "v", "div(table, vector)"},
        {"v", "+", "1", "error: attempt to perform arithmetic (add) on vector and number"},
        {"1", "-", "v", "error: attempt to perform arithmetic (sub) on number and vector"},
        // A string that reads as a number is that number for * / and //, not for + and -.
        {"v", "*", "'2'", "2 -4 1"},
        {"'2'", "/", "v", "2 -1 4"},
        {"v", "//", "' 2 '", "0 -1 0"},
        {"v", "+", "'2'", "error: attempt to perform arithmetic (add) on vector and string"},
        {"'x'", "*", "v", "error: attempt to perform arithmetic (mul) on string and vector"},
        {"true", "/", "v", "error: attempt to perform arithmetic (div) on boolean and vector"},
        {"v", "+", "{}", "error: attempt to perform arithmetic (add) on vector and table"},
        {"v", "*", "nil", "error: attempt to perform arithmetic (mul) on vector and nil"},
        {"v", "//", "'x'", "error: attempt to perform arithmetic (idiv) on vector and string"},
    };
    const struct {
        const char* op;
        lua_CFunction fn;
    } cFunctions[] = {{"//", detail::floorDivision}, {"+", detail::vectorAdd}, {"-", detail::vectorSub},
                      {"*", detail::vectorMul},      {"/", detail::vectorDiv}};
    for (const Case& c : cases) {
        lua_CFunction fn = nullptr;
        for (const auto& f : cFunctions) {
            if (std::strcmp(f.op, c.op) == 0) fn = f.fn;
        }
        const std::string left = c.left, right = c.right;
        const std::string expression = left + " " + c.op + " " + right;
        const std::string source = R"lua(
local v, w = vector.create(1, -2, 0.5), vector.create(4, 0.25, -0)
local function named(op) return function(a, b) return op .. "(" .. typeof(a) .. ", " .. typeof(b) .. ")" end end
local t = setmetatable({}, {__add = named("add"), __sub = named("sub"), __mul = named("mul"), __div = named("div")})
local function show(ok, r)
  if not ok then return "error: " .. string.gsub(tostring(r), "^[^:]*:%d+: ", "") end
  if typeof(r) == "vector" then return string.format("%.17g %.17g %.17g", r.x, r.y, r.z) end
  return tostring(r)
end
local function operator() return )lua" + expression + R"lua( end
local function direct() return cfunction()lua" + left + ", " + right + R"lua() end
local ok, results = pcall(operator), {}
if ok then
  for i = 1, 300 do results[i] = operator() end  -- a loop the compiler can take whole
else
  for i = 1, 300 do results[i] = select(2, pcall(operator)) end
end
local first, same = show(ok, results[1]), true
for i = 2, 300 do same = same and show(ok, results[i]) == first end
return first, same, show(pcall(direct))
)lua";
        for (bool compiled : {false, true}) {
            ModeState mode(compiled);
            TestState& state = mode.state;
            const TraceLog& log = mode.log;
            lua_pushcfunction(state.L, fn);
            lua_setfield(state.L, LUA_GLOBALSINDEX, "cfunction");
            EXPECT_EQ(state.run(source), std::string(c.result) + ", true, " + c.result)
                << expression << (compiled ? " (compiled)" : " (interpreted)");
            if (compiled) {
                // The loops whose vector result comes from + - * / compile whole, through the Lua
                // front; an error, a C function (//, the table's metamethod, a string operand)
                // ends the recording.
                bool viaFront = std::strcmp(c.op, "//") != 0 && std::strncmp(c.result, "error", 5) != 0 &&
                                std::strchr(c.result, '(') == nullptr && std::strchr(c.left, '\'') == nullptr &&
                                std::strchr(c.right, '\'') == nullptr;
                if (viaFront) {
                    EXPECT_GE(log.loops(), 1) << expression;
                }
            } else {
                EXPECT_EQ(log.loops(), 0) << expression;
            }
        }
    }
}

// Tables key vectors by value. A hot loop that reads or writes a table through vector keys
// compiles, and finds what the interpreter finds: equal vectors made apart are one key, a -0
// component equals 0, a NaN component finds nothing and refuses a new key, __index and
// __newindex still answer for absent keys, and other keys share the loop. Each case is one loop
// (with no other loop in its chunk), run interpreted and then compiled after its first runs.
TEST(CompiledCode, VectorKeysCompileAndFindWhatTheInterpreterFinds) {
    struct Case {
        const char* what;
        const char* source;
        const char* result;
        bool compiles;  // the loop is compiled whole
    };
    const Case cases[] = {
        {"read with equal keys made apart",
         R"(local t = {[vector.create(1, 2, 3)] = 5, [vector.create(0, 0, 0)] = 1}
            local s = 0
            for i = 1, 300 do s += t[vector.create(1, 2, 3 + i % 1)] + t[vector.zero] end
            return s)",
         "1800", true},
        {"counts kept by position",
         R"(local t, new = {}, 0
            for i = 1, 300 do
              local k = vector.create(i % 7, 0, i % 3)
              if t[k] == nil then new += 1 end
              t[k] = (t[k] or 0) + 1
            end
            return new, t[vector.create(0, 0, 0)], t[vector.create(6, 0, 2)])",
         "21, 14, 14", true},
        {"-0 components equal 0",
         R"(local t, n = {[vector.create(0, -0, 0)] = "a"}, 0
            for i = 1, 300 do
              if t[vector.create(-0, 0, -0)] == "a" then n += 1 end
              t[vector.create(-0, -0, -0)] = "a"
              t[vector.create(0, 0, 0)] = "a"
            end
            local k = next(t)
            return n, next(t, k), 1 / k.y)",
         "300, nil, -inf", true},
        {"a NaN component finds nothing",
         R"(local t, nan, n = {[vector.create(1, 1, 1)] = 1}, 0 / 0, 0
            for i = 1, 300 do
              if t[vector.create(nan, 1, 1)] == nil and t[vector.create(1, 1, nan)] == nil then n += 1 end
            end
            return n)",
         "300", true},
        {"a NaN component refuses a new key with the line",
         R"(local t = {}
            local ok, err = pcall(function()
              for i = 1, 300 do t[vector.create(1, i, if i == 250 then 0 / 0 else 0)] = i end
            end)
            return err, t[vector.create(1, 249, 0)], t[vector.create(1, 250, 0)])",
         "test:3: table index contains NaN, 249, nil", true},
        {"new keys grow the table, absent ones read nil",
         R"(local t, found, missing = {}, 0, 0
            for i = 1, 300 do
              t[vector.create(i, -i, 0.5)] = i
              if t[vector.create(i - 1, 1 - i, 0.5)] == i - 1 then found += 1 end
              if t[vector.create(i + 1, -i - 1, 0.5)] == nil then missing += 1 end
            end
            return found, missing)",
         "299, 300", true},
        {"cleared keys and equal new ones",
         R"(local t, n = {}, 0
            for i = 1, 300 do
              t[vector.create(1, 1, 1)] = i
              t[vector.create(1, 1, 1)] = nil
              if t[vector.create(1, 1, 1)] == nil then n += 1 end
              t[vector.create(1, 1, 1)] = i
              if t[vector.create(1, 1, 1)] == i then n += 1 end
            end
            local k, v = next(t)
            return n, v, next(t, k))",
         "600, 300, nil", true},
        {"__index and __newindex answer for absent keys",
         R"(local store = {}
            local t = setmetatable({[vector.create(0, 0, 0)] = "here"}, {
              __index = function(_, k) return "default" end,
              __newindex = function(_, k, v) store[k] = v end})
            local hits, defaults = 0, 0
            for i = 1, 300 do
              if t[vector.create(i % 3, 0, 0)] == "here" then hits += 1 else defaults += 1 end
              t[vector.create(i % 4 + 1, 0, 0)] = i
              t[vector.create(0, -0, 0)] = "here"
            end
            return hits, defaults, rawget(t, vector.create(1, 0, 0)), store[vector.create(1, 0, 0)],
                   store[vector.create(4, 0, 0)])",
         "100, 200, nil, 300, 299", true},
        {"an __index table keyed by vectors",
         R"(local base = {[vector.create(2, 0, 0)] = "inherited"}
            local t = setmetatable({[vector.create(1, 0, 0)] = "own"}, {__index = base})
            local own, inherited, none = 0, 0, 0
            for i = 1, 300 do
              local v = t[vector.create(i % 3, 0, 0)]
              if v == "own" then own += 1 elseif v == "inherited" then inherited += 1 elseif v == nil then none += 1 end
            end
            return own, inherited, none)",
         "100, 100, 100", true},
        {"equal vectors held as upvalues",
         R"(local a, b = vector.create(1, 2, 3), vector.create(1, 2, 3)
            local t = {}
            local function step(i) t[b] = 0 t[a] = i return t[b] end
            local s = 0
            for i = 1, 300 do s += step(i) end
            return s)",
         "45150", true},
        // Integers are foreign data of another type (one object per value): the trace leaves
        // such keys to the interpreter, and vectors in the same slot are still found by value.
        {"mixed keys",
         R"(local keys = {vector.create(1, 2, 3), "s", 1, vector.create(-0, 0, 0), true, 2.5, integer.create(7),
                         vector.create(1, 2, 3)}
            local t = {}
            for i = 1, 300 do
              local k = keys[i % #keys + 1]
              t[k] = (t[k] or 0) + 1
            end
            return t[vector.create(1, 2, 3)], t.s, t[1], t[vector.zero], t[true], t[2.5], t[keys[7]],
                   t[integer.create(7)])",
         "74, 38, 38, 38, 38, 37, 37, 37", false},
    };
    for (const Case& c : cases) {
        for (bool compiled : {false, true}) {
            ModeState mode(compiled);
            EXPECT_EQ(mode.state.run(c.source), c.result) << c.what << (compiled ? " (compiled)" : " (interpreted)");
            if (compiled && c.compiles) {
                EXPECT_GE(mode.log.loops(), 1) << c.what;
            }
        }
    }
}

}  // namespace
}  // namespace orvane::luau::testing
