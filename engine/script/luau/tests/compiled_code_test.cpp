// What the trace compiler makes of loops that carry many values (64-bit hashing on 32-bit halves
// held in local variables), watched through the VM's own trace events. The results are the same
// whatever the compiler does (the corpus checks them); these tests check that such code is
// compiled as it should be, which only its speed would show otherwise.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/script/luau/tests/test_state.h"

extern "C" {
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
            local log = {loops = 0, mostTriesOfAnExit = 0}
            local tries = {}
            attach(function(what, trace, func, pc, parent, exit)
                if what == "start" and parent then
                    local key = parent .. "/" .. exit
                    tries[key] = (tries[key] or 0) + 1
                    if tries[key] > log.mostTriesOfAnExit then log.mostTriesOfAnExit = tries[key] end
                elseif what == "stop" and traceinfo(trace).linktype == "loop" then
                    log.loops = log.loops + 1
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

}  // namespace
}  // namespace orvane::luau::testing
