// The C API layer as the engine's bindings use it.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <unordered_map>

#include "engine/script/luau/api_internal.h"
#include "engine/script/luau/frontend/ast.h"
#include "engine/script/luau/frontend/compiler.h"
#include "engine/script/luau/tests/test_state.h"

extern "C" {
#include <luajit.h>
}

namespace orvane::luau::testing {
namespace {

std::string topText(lua_State* L) {
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    return s ? std::string(s, len) : std::string(luauL_typename(L, -1));
}

// Loads source onto thread (for tests that drive resumption themselves).
void load(lua_State* thread, const char* source) {
    size_t size = 0;
    char* compiled = luau_compile(source, std::strlen(source), nullptr, &size);
    ASSERT_EQ(luau_load(thread, "=test", compiled, size, 0), 0) << topText(thread);
    std::free(compiled);
}

int destroyedSum = 0;
void addToDestroyed(lua_State*, void* block) { destroyedSum += *static_cast<int*>(block); }

void pushThing(lua_State* L, int tag, int value) {
    *static_cast<int*>(lua_newuserdatataggedwithmetatable(L, sizeof(int), tag)) = value;
}

TEST(TaggedUserdata, CarryTheirTagMetatableAndDestructor) {
    destroyedSum = 0;
    {
        TestState state(64u << 20, false);
        lua_State* L = state.L;
        lua_newtable(L);
        lua_pushliteral(L, "Thing");
        lua_setfield(L, -2, "__type");
        lua_setuserdatametatable(L, 3);
        lua_setuserdatadtor(L, 3, addToDestroyed);  // after the metatable, as the runtime does it
        lua_setuserdatadtor(L, 4, addToDestroyed);  // a tag without a metatable

        pushThing(L, 3, 1);
        EXPECT_EQ(lua_userdatatag(L, -1), 3);
        EXPECT_NE(lua_touserdatatagged(L, -1, 3), nullptr);
        EXPECT_EQ(lua_touserdatatagged(L, -1, 4), nullptr);
        lua_setfield(L, LUA_GLOBALSINDEX, "thing");
        *static_cast<int*>(lua_newuserdatatagged(L, sizeof(int), 4)) = 10;
        lua_pop(L, 1);
        pushThing(L, 3, 100);
        lua_setfield(L, LUA_GLOBALSINDEX, "kept");

        EXPECT_EQ(state.run("return typeof(thing), type(thing), typeof(newproxy())"), "Thing, userdata, userdata");
        EXPECT_EQ(state.run("local s = string.rep(thing)"),
                  "error: test:1: invalid argument #1 to 'rep' (string expected, got Thing)");
        lua_pushnil(L);
        lua_setfield(L, LUA_GLOBALSINDEX, "thing");
        luau_gc(L, LUA_GCCOLLECT, 0);
        EXPECT_EQ(destroyedSum, 11);
    }
    EXPECT_EQ(destroyedSum, 111);  // the rest when the state closes
}

TEST(TaggedUserdata, TagsOfOtherValues) {
    TestState state(64u << 20, false);
    lua_State* L = state.L;
    struct Case {
        const char* source;
        int tag;
    };
    const Case cases[] = {
        {"return newproxy()", 0}, {"return vector.one", -1}, {"return buffer.create(4)", -1},
        {"return 1", -1},         {"return {}", -1},
    };
    for (const Case& c : cases) {
        lua_State* thread = state.newThread();
        load(thread, c.source);
        ASSERT_EQ(luau_resume(thread, nullptr, 0), 0);
        EXPECT_EQ(lua_userdatatag(thread, -1), c.tag) << c.source;
        lua_settop(L, 0);
    }
    lua_pushlightuserdata(L, &state);
    EXPECT_EQ(lua_userdatatag(L, -1), -1);
    EXPECT_EQ(lua_touserdatatagged(L, -1, 0), nullptr);
}

TEST(TaggedUserdata, ADestructorThatRaisesCannotEscapeACollection) {
    TestState state(64u << 20, false);
    lua_State* L = state.L;
    lua_setuserdatadtor(L, 5, [](lua_State* S, void*) { luaL_error(S, "dtor failed"); });
    lua_newuserdatatagged(L, 8, 5);
    lua_pop(L, 1);
    luau_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(state.run("return 1 + 1"), "2");
}

int magnitudeIndex(lua_State* L) {
    const float* v = luaL_checkvector(L, 1);
    if (std::strcmp(luauL_checkstring(L, 2), "Magnitude") != 0) luauL_error(L, "no member");
    lua_pushnumber(L, std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    return 1;
}

TEST(Vectors, AreValuesWithOneSharedTypeMetatable) {
    TestState state(64u << 20, false);
    lua_State* L = state.L;
    lua_pushvector(L, 3, 4, 0);
    ASSERT_TRUE(lua_isvector(L, -1));
    EXPECT_EQ(luau_type(L, -1), LUA_TVECTOR);
    EXPECT_EQ(lua_tovector(L, -1)[1], 4.0f);
    EXPECT_EQ(luau_getmetatable(L, -1), 0);
    lua_newtable(L);
    lua_pushcclosurek(L, magnitudeIndex, "__index", 0, nullptr);
    lua_setfield(L, -2, "__index");
    lua_pushliteral(L, "The metatable is locked");
    lua_setfield(L, -2, "__metatable");
    luau_setmetatable(L, -2);
    ASSERT_EQ(luau_getmetatable(L, -1), 1);
    lua_pop(L, 2);
    EXPECT_EQ(state.run("local v = vector.create(3, 4, 0) return v.Magnitude, v.x, v + v, getmetatable(v)"),
              "5, 3, 6, 8, 0, The metatable is locked");
    EXPECT_EQ(state.run("return vector.one.Unit"), "error: test:1: no member");
    EXPECT_EQ(state.run("return rawequal(vector.one, vector.create(1, 1, 1)), vector.one == vector.zero"),
              "true, false");
    lua_pushvector(L, 1, 2, 3);
    lua_pushvector(L, 1, 2, 3);
    EXPECT_TRUE(luau_rawequal(L, -1, -2));
    EXPECT_FALSE(lua_rawequal(L, -1, -2));  // the VM's own call compares identity
}

// A vector is foreign data of the VM, and so is the vector type itself (the one other foreign
// datum a state holds, out of scripts' reach). C takes a value for a vector only when its object
// header names the vector type (a layout confirmed when the state is made), or, were that layout
// not confirmed, when the type test says so.
TEST(Vectors, OnlyVectorsPassTheTypeCheck) {
    TestState state(64u << 20, false);
    lua_State* L = state.L;
    detail::VmRecord& rec = detail::record(L);
    EXPECT_TRUE(rec.vectorHeaderCheck);
    for (bool header : {true, false}) {
        rec.vectorHeaderCheck = header;
        lua_pushvector(L, 1, 2, 3);
        detail::pushVectorType(L);  // the type, the VM's type function, the type test
        EXPECT_TRUE(lua_isvector(L, -4)) << header;
        EXPECT_EQ(lua_tovector(L, -4)[2], 3.0f) << header;
        EXPECT_FALSE(lua_isvector(L, -3)) << header;
        EXPECT_EQ(lua_tovector(L, -3), nullptr) << header;
        EXPECT_EQ(luau_type(L, -3), LUA_TUSERDATA) << header;
        lua_pop(L, 4);
    }
    rec.vectorHeaderCheck = true;
}

// Tables key vectors by value under one vector type for the whole process: every state names
// the same type id, and another struct of three floats is refused.
TEST(Vectors, OneVectorTypeForTheProcess) {
    TestState first(64u << 20, false), second(64u << 20, false);
    lua_State* L = first.L;
    detail::VmRecord& rec = detail::record(L);
    EXPECT_EQ(rec.vectorTypeId, detail::record(second.L).vectorTypeId);
    lua_rawgeti(L, LUA_REGISTRYINDEX, rec.foreignLibrary);
    lua_getfield(L, -1, "typeof");
    lua_pushliteral(L, "struct { float x, y, z; }");
    lua_call(L, 1, 1);
    uint32_t other = 0;
    std::memcpy(&other, lua_topointer(L, -1), sizeof other);  // a type object's payload is its id
    lua_pop(L, 2);
    EXPECT_NE(other, rec.vectorTypeId);
    EXPECT_EQ(luaJIT_setvectortype(L, other), 0);
    EXPECT_EQ(luaJIT_setvectortype(L, rec.vectorTypeId), 1);
    EXPECT_EQ(first.run("local t = {[vector.one] = 1} return t[vector.create(1, 1, 1)]"), "1");
}

TEST(ReadonlyTables, CodeInCReadsThemThroughTheLayer) {
    TestState state(64u << 20, false);
    lua_State* L = state.L;
    lua_createtable(L, 2, 2);
    lua_pushinteger(L, 10);
    lua_rawseti(L, -2, 1);
    lua_pushinteger(L, 20);
    lua_rawseti(L, -2, 2);
    lua_pushinteger(L, 30);
    lua_setfield(L, -2, "name");
    lua_newtable(L);
    lua_setmetatable(L, -2);
    int t = lua_gettop(L);
    lua_setreadonly(L, t, 1);
    EXPECT_TRUE(lua_getreadonly(L, t));

    int entries = 0;
    lua_pushnil(L);
    while (luau_next(L, t)) {
        ++entries;
        lua_pop(L, 1);
    }
    EXPECT_EQ(entries, 3);
    lua_pushliteral(L, "name");
    luau_rawget(L, t);
    EXPECT_EQ(lua_tointeger(L, -1), 30);
    luau_rawgeti(L, t, 2);
    EXPECT_EQ(lua_tointeger(L, -1), 20);
    lua_pop(L, 2);
    lua_pushliteral(L, "name");
    lua_rawget(L, t);
    EXPECT_TRUE(lua_isnil(L, -1)) << "the VM's raw read sees only what stays in the table";
    lua_pop(L, 1);
    ASSERT_EQ(luau_getmetatable(L, t), 1);  // the metatable it had, not the layer's
    lua_pop(L, 1);

    lua_setreadonly(L, t, 0);
    EXPECT_FALSE(lua_getreadonly(L, t));
    lua_pushliteral(L, "name");
    lua_rawget(L, t);
    EXPECT_EQ(lua_tointeger(L, -1), 30);
    lua_pop(L, 1);
    lua_pushinteger(L, 5);
    lua_setfield(L, t, "other");
    ASSERT_EQ(luau_getmetatable(L, t), 1);
    lua_pop(L, 1);
}

int yieldThenAddOne(lua_State* L) { return lua_yield(L, 0); }

int addUpvalue(lua_State* L, int status) {
    EXPECT_EQ(status, LUA_OK);
    lua_pushnumber(L, luauL_checknumber(L, 1) + lua_tonumber(L, lua_upvalueindex(1)));
    return 1;
}

int yieldTwice(lua_State* L) {
    lua_pushinteger(L, 1);
    return lua_yield(L, 1);
}

int secondYield(lua_State* L, int) {
    if (lua_tointeger(L, 1) == 0) {
        lua_pushinteger(L, 2);
        return lua_yield(L, 1);
    }
    lua_pushliteral(L, "done");
    return 1;
}

int noYield(lua_State* L) {
    lua_pushnumber(L, luauL_checknumber(L, 1) + 1);
    lua_pushliteral(L, "second");
    return 2;
}

TEST(Continuations, RunWhenAYieldingFunctionIsResumed) {
    TestState state(64u << 20, false);
    lua_State* L = state.L;
    lua_pushnumber(L, 1);
    lua_pushcclosurek(L, yieldThenAddOne, "wait", 1, addUpvalue);
    lua_setfield(L, LUA_GLOBALSINDEX, "wait");
    lua_pushcclosurek(L, yieldTwice, "twice", 0, secondYield);
    lua_setfield(L, LUA_GLOBALSINDEX, "twice");
    lua_pushcclosurek(L, noYield, "plain", 0, secondYield);
    lua_setfield(L, LUA_GLOBALSINDEX, "plain");

    lua_State* thread = state.newThread();
    load(thread, "return wait() * 2");
    ASSERT_EQ(luau_resume(thread, nullptr, 0), LUA_YIELD);
    lua_pushnumber(thread, 41);
    ASSERT_EQ(luau_resume(thread, nullptr, 1), LUA_OK);
    EXPECT_EQ(lua_tonumber(thread, -1), 84);

    thread = state.newThread();
    load(thread, "return twice()");
    ASSERT_EQ(luau_resume(thread, nullptr, 0), LUA_YIELD);
    EXPECT_EQ(lua_tointeger(thread, -1), 1);
    lua_settop(thread, 0);
    lua_pushinteger(thread, 0);
    ASSERT_EQ(luau_resume(thread, nullptr, 1), LUA_YIELD);
    EXPECT_EQ(lua_tointeger(thread, -1), 2);
    lua_settop(thread, 0);
    lua_pushinteger(thread, 1);
    ASSERT_EQ(luau_resume(thread, nullptr, 1), LUA_OK);
    EXPECT_EQ(topText(thread), "done");

    EXPECT_EQ(state.run("return plain(5)"), "6, second");
    EXPECT_EQ(state.run("local x = plain()"), "error: test:1: missing argument #1 to 'plain' (number expected)");
}

TEST(Coroutines, StatusAndResumptionFromC) {
    TestState state(64u << 20, false);
    lua_State* L = state.L;
    lua_State* fresh = state.newThread();
    load(fresh, "local x = ... coroutine.yield(x) return");
    EXPECT_EQ(lua_costatus(L, fresh), LUA_COSUS);
    lua_pushinteger(fresh, 7);
    ASSERT_EQ(luau_resume(fresh, L, 1), LUA_YIELD);
    EXPECT_EQ(lua_tointeger(fresh, -1), 7);
    EXPECT_EQ(lua_costatus(L, fresh), LUA_COSUS);
    lua_settop(fresh, 0);
    ASSERT_EQ(luau_resume(fresh, L, 0), LUA_OK);
    EXPECT_EQ(lua_costatus(L, fresh), LUA_COFIN);
    EXPECT_EQ(luau_resume(fresh, L, 0), LUA_ERRRUN);
    EXPECT_EQ(topText(fresh), "cannot resume dead coroutine");

    lua_State* failing = state.newThread();
    load(failing, "error('no')");
    EXPECT_EQ(luau_resume(failing, nullptr, 0), LUA_ERRRUN);
    EXPECT_EQ(lua_costatus(L, failing), LUA_COERR);

    // Seen from inside: the running thread, and the one that resumed it.
    lua_pushcclosurek(
        L,
        [](lua_State* S) -> int {
            lua_pushinteger(S, lua_costatus(S, S));
            lua_pushinteger(S, lua_costatus(S, lua_tothread(S, 1)));
            return 2;
        },
        "status", 0, nullptr);
    lua_setfield(L, LUA_GLOBALSINDEX, "status");
    EXPECT_EQ(state.run("local outer = coroutine.running() "
                        "return coroutine.resume(coroutine.create(function() return status(outer) end))"),
              "true, 0, 2");
}

int interruptCalls = 0;

TEST(Interrupts, ARaisedStopIsRepeatedUntilTheInterruptAllowsRunningAgain) {
    TestState state(64u << 20, false);
    lua_State* L = state.L;
    interruptCalls = 0;
    lua_callbacks(L)->interrupt = [](lua_State* S, int gc) {
        if (gc >= 0) return;
        if (++interruptCalls == 1) luaL_error(S, "stop");
    };
    // The first call stops the inner loop; pcall catches it, the next instruction asks again, is
    // let through, and from then on the interrupt is only asked every so often.
    EXPECT_EQ(state.run("local ok = pcall(function() while true do end end) for i = 1, 1e6 do end return ok"),
              "false");
    EXPECT_GE(interruptCalls, 2);
    EXPECT_LT(interruptCalls, 100000);
}

TEST(Interrupts, LongRunningBuiltinsAskToo) {
    TestState state(64u << 20, false);
    lua_State* L = state.L;
    interruptCalls = 0;
    lua_callbacks(L)->interrupt = [](lua_State*, int) { ++interruptCalls; };
    lua_sethook(L, nullptr, 0, 0);  // only the built-ins ask now
    EXPECT_EQ(state.run("return #string.rep('x', 2^24), #table.concat(table.create(2^17, 'ab'))"), "16777216, 262144");
    EXPECT_GT(interruptCalls, 4);
    int before = interruptCalls;
    EXPECT_EQ(state.run("return string.find(string.rep('a', 200), '.-.-b')"), "nil");
    EXPECT_GT(interruptCalls, before + 100);
}

TEST(Interrupts, AScheduledInterruptIsAskedOnlyFromItsTimeOn) {
    TestState state(64u << 20, false);
    lua_State* L = state.L;
    interruptCalls = 0;
    static double stopAt = 0;
    lua_callbacks(L)->interrupt = [](lua_State* S, int gc) {
        if (gc >= 0) return;
        ++interruptCalls;
        if (stopAt != 0 && lua_clock() >= stopAt) luaL_error(S, "stop");
    };
    stopAt = 0;
    luau_setinterruptat(L, HUGE_VAL);
    EXPECT_EQ(state.run("local n = 0 for i = 1, 1e6 do n = n + i end return n"), "500000500000");
    EXPECT_EQ(interruptCalls, 0);

    // A loop without calls, one that catches the stop, and one inside a coroutine all end soon
    // after the time.
    const char* runaways[] = {
        "while true do end",
        "while true do pcall(function() while true do end end) end",
        "local co = coroutine.wrap(function() while true do end end) while true do pcall(co) end",
    };
    for (const char* source : runaways) {
        double start = lua_clock();
        stopAt = start + 0.02;
        luau_setinterruptat(L, stopAt);
        EXPECT_NE(state.run(source).find("stop"), std::string::npos) << source;
        EXPECT_LT(lua_clock() - start, 1.0) << source;
        luau_setinterruptat(L, HUGE_VAL);
    }
    // Once the stop is let through, code runs on without asking.
    stopAt = 0;
    EXPECT_EQ(state.run("for i = 1, 1e5 do end return 1"), "1");
    interruptCalls = 0;
    EXPECT_EQ(state.run("for i = 1, 1e6 do end return 2"), "2");
    EXPECT_EQ(interruptCalls, 0);

    // Back to asking every so often.
    luau_setinterruptat(L, 0);
    EXPECT_EQ(state.run("for i = 1, 1e6 do end return 3"), "3");
    EXPECT_GT(interruptCalls, 100);
}

// A script of one state that runs a script of another on the same thread keeps its own time.
TEST(Interrupts, AScheduledStateThatRunsAnotherIsStillStopped) {
    TestState outer(64u << 20, false);
    static TestState* other = nullptr;
    TestState inner(64u << 20, false);
    other = &inner;
    outer.scheduledInterrupt = inner.scheduledInterrupt = true;
    lua_pushcfunction(outer.L, [](lua_State*) -> int {
        other->run("return 1");
        return 0;
    });
    lua_setfield(outer.L, LUA_GLOBALSINDEX, "runOther");
    std::string stopped = outer.run("runOther() while true do end");
    EXPECT_TRUE(stopped.starts_with("error: ") && stopped.ends_with("budget spent")) << stopped;
}

// A time scheduled while the watchdog waits for a later one wakes it, and the runaway stops at
// the earlier time.
TEST(Interrupts, AnEarlierTimeWakesTheWatchdogWaitingForALaterOne) {
    TestState later(64u << 20, false);
    luau_setinterruptat(later.L, lua_clock() + 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the watchdog now waits for it
    TestState state(64u << 20, false);
    state.scheduledInterrupt = true;
    double start = lua_clock();
    std::string stopped = state.run("while true do end");
    EXPECT_TRUE(stopped.starts_with("error: ") && stopped.ends_with("budget spent")) << stopped;
    EXPECT_LT(lua_clock() - start, 0.5);
    luau_setinterruptat(later.L, HUGE_VAL);
}

// A thread that blocks every signal cannot be told the time has come: it asks every few hundred
// instructions instead, and runaways still stop.
TEST(Interrupts, AThreadBlockingSignalsStillStopsRunaways) {
    std::string result;
    std::thread runner([&result] {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        TestState state(64u << 20, false);
        state.scheduledInterrupt = true;
        result = state.run("while true do end");
    });
    runner.join();
    EXPECT_EQ(result, "error: budget spent");
}

// ORVANE_SCRIPT_JIT=0 in the environment: states made from then on run every script
// interpreted, with the same results.
TEST(Interrupts, TheOperatorsSwitchKeepsScriptsInterpreted) {
    const char* before = std::getenv("ORVANE_SCRIPT_JIT");
    std::string saved = before ? before : "";
    for (const char* value : {"0", "1", ""}) {
        setenv("ORVANE_SCRIPT_JIT", value, 1);
        TestState state;
        state.scheduledInterrupt = true;
        EXPECT_EQ(state.run("local s = 0 for i = 1, 1e5 do s = s + i % 7 end return s"), "300000") << value;
        EXPECT_EQ(luau_compilerused(state.L), std::string(value) != "0") << value;
    }
    if (before) {
        setenv("ORVANE_SCRIPT_JIT", saved.c_str(), 1);
    } else {
        unsetenv("ORVANE_SCRIPT_JIT");
    }
}

TEST(Loading, ReportsErrorsWithTheChunkName) {
    TestState state(64u << 20, false);
    lua_State* L = state.L;
    struct Case {
        const char* chunkname;
        std::string data;
        const char* message;
    };
    const Case cases[] = {
        {"=Workspace.Script", std::string("\0:3: Expected 'end'", 19), "Workspace.Script:3: Expected 'end'"},
        {"@folder/file.luau", std::string("\0:1: oops", 9), "folder/file.luau:1: oops"},
        {"chunk", std::string("\0:2: bad", 8), "[string \"chunk\"]:2: bad"},
        {"=bin", "\x1bLJ\x02", "attempt to load chunk with wrong mode"},
        {"=empty", "", "empty: empty chunk"},
    };
    for (const Case& c : cases) {
        int top = lua_gettop(L);
        EXPECT_NE(luau_load(L, c.chunkname, c.data.data(), c.data.size(), 0), 0);
        EXPECT_EQ(topText(L).substr(0, std::strlen(c.message)), c.message) << c.chunkname;
        lua_settop(L, top);
    }
    size_t size = 0;
    char* compiled = luau_compile("local x = = 1", 13, nullptr, &size);
    EXPECT_NE(luau_load(L, "=Broken", compiled, size, 0), 0);
    std::free(compiled);
    EXPECT_EQ(topText(L).substr(0, 9), "Broken:1:");
    lua_pop(L, 1);

    // An environment given by index.
    lua_createtable(L, 0, 1);
    lua_pushinteger(L, 42);
    lua_setfield(L, -2, "answer");
    compiled = luau_compile("return answer", 13, nullptr, &size);
    ASSERT_EQ(luau_load(L, "=env", compiled, size, -1), 0);
    std::free(compiled);
    lua_call(L, 0, 1);
    EXPECT_EQ(lua_tointeger(L, -1), 42);
}

// A program of about 600 KB: its lowered text is read by the VM in several pieces.
std::string longProgram() {
    std::string source;
    for (int i = 0; i < 20000; ++i) source += "a = i + 2 print(a, 'x')\n";
    return source;
}

// The VM's parse of the lowered text asks the compile watch before each piece it reads but the
// first; a stop there fails the load.
TEST(Loading, TheVmParseStopsWhereTheCompileWatchSaysSo) {
    TestState state(64u << 20, false);
    lua_State* L = state.L;
    const std::string source = longProgram();
    size_t size = 0;
    char* compiled = luau_compile(source.data(), source.size(), nullptr, &size);
    const int pieces = int((size + kVmParseChunk - 1) / kVmParseChunk);
    ASSERT_GE(pieces, 4);
    for (int stopAt : {0, 1, pieces - 1}) {  // 0: never
        int calls = 0;
        std::function<bool()> stop = [&] { return ++calls == stopAt; };
        CompileWatch watch([](void* f) { return (*static_cast<std::function<bool()>*>(f))(); }, &stop);
        const int status = luau_load(L, "=test", compiled, size, 0);
        if (stopAt == 0) {
            EXPECT_EQ(status, 0) << topText(L);
            EXPECT_EQ(calls, pieces - 1);
        } else {
            EXPECT_NE(status, 0);
            EXPECT_EQ(topText(L), "compile stopped");
            EXPECT_EQ(calls, stopAt);
        }
        EXPECT_EQ(watch.stopped(), stopAt != 0);
        lua_pop(L, 1);
    }
    std::free(compiled);
}

// loadstring asks the interrupt as the front end and the VM's parse go, not only before and
// after: an interrupt that raises at its n-th call from loadstring stops the compile there, in
// whichever stage that call falls, and the error reaches the script.
struct LoadstringInterrupts {
    int loadstringRef = 0;
    int calls = 0;
    int raiseAt = 0;  // 0: never
};

void countLoadstringInterrupts(lua_State* L, int gc) {
    if (gc >= 0) return;
    auto* counts = static_cast<LoadstringInterrupts*>(lua_callbacks(L)->userdata);
    lua_Debug ar;
    if (!lua_getstack(L, 0, &ar)) return;
    lua_getinfo(L, "f", &ar);
    lua_rawgeti(L, LUA_REGISTRYINDEX, counts->loadstringRef);
    const bool inLoadstring = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    if (!inLoadstring) return;
    if (++counts->calls == counts->raiseAt) luaL_error(L, "stopped at check %d", counts->calls);
}

TEST(Loading, LoadstringStopsInsideTheCompileAtTheInterrupt) {
    const std::string program = "local ok, message = pcall(loadstring, src) return ok, message == nil";
    int checks = 0;
    for (int raiseAt : {0, 2, -1, -2}) {
        TestState state(64u << 20);
        LoadstringInterrupts counts;
        lua_getfield(state.L, LUA_GLOBALSINDEX, "loadstring");
        counts.loadstringRef = luaL_ref(state.L, LUA_REGISTRYINDEX);
        // Raise at the n-th check from the end: -1 the last check before the one after the
        // compile (in the VM's parse), -2 the one before.
        counts.raiseAt = raiseAt < 0 ? checks + raiseAt : raiseAt;
        lua_callbacks(state.L)->userdata = &counts;
        lua_callbacks(state.L)->interrupt = countLoadstringInterrupts;
        lua_State* thread = state.newThread();
        const std::string source = longProgram();
        lua_pushlstring(thread, source.data(), source.size());
        lua_setfield(thread, LUA_GLOBALSINDEX, "src");
        const std::string result = state.run(thread, program);
        if (raiseAt == 0) {
            // Once before, once after, and many times between.
            EXPECT_EQ(result, "true, false");
            checks = counts.calls;
            ASSERT_GE(checks, 20);
        } else {
            EXPECT_EQ(result, "false, false") << raiseAt;
            EXPECT_EQ(counts.calls, counts.raiseAt) << raiseAt;
        }
    }
}

TEST(Clock, IsMonotonicAndAdvances) {
    double a = lua_clock();
    double b = lua_clock();
    while (b == a) b = lua_clock();
    EXPECT_GT(b, a);
    EXPECT_LT(b - a, 0.1);
}

// A memory budget that remembers each block's size itself. The VM's bit library, when it runs out
// of memory while registering its functions, frees one of them later with a smaller size than it
// was made with (nothing is lost: the whole block is freed), so a count of the sizes the VM reports
// can end above zero after a clean close. Remembering the sizes tells leaks from that.
struct TrackedBudget {
    std::size_t used = 0;
    std::size_t limit = 0;
    std::unordered_map<void*, std::size_t> live;

    // Blocks the VM gave back or resized naming another size than they had.
    std::size_t misreported = 0;

    static void* allocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
        auto* budget = static_cast<TrackedBudget*>(ud);
        const std::size_t old = ptr ? budget->live.at(ptr) : 0;
        if (ptr && osize != old) ++budget->misreported;
        if (nsize == 0) {
            std::free(ptr);
            budget->used -= old;
            budget->live.erase(ptr);
            return nullptr;
        }
        if (nsize > old && budget->used + (nsize - old) > budget->limit) return nullptr;
        void* block = std::realloc(ptr, nsize);
        if (!block) return nullptr;
        if (ptr) budget->live.erase(ptr);
        budget->live[block] = nsize;
        budget->used = budget->used - old + nsize;
        return block;
    }
};

// Under every memory limit, creating a state and opening its libraries either works or fails
// cleanly: within the limit, and every block given back at the close.
TEST(States, SurviveRunningOutOfMemoryWhileBeingBuilt) {
    for (size_t limit = 2048; limit < 160000; limit += 1536) {
        TrackedBudget budget;
        budget.limit = limit;
        lua_State* L = luau_newstate(TrackedBudget::allocate, &budget);
        if (!L) {
            EXPECT_TRUE(budget.live.empty()) << limit;
            continue;
        }
        int status = lua_cpcall(
            L,
            [](lua_State* S) -> int {
                luauL_openlibs(S);
                luaL_sandbox(S);
                return 0;
            },
            nullptr);
        EXPECT_LE(budget.used, limit);
        (void)status;
        luau_close(L);
        EXPECT_TRUE(budget.live.empty()) << limit << ": " << budget.live.size() << " blocks left";
    }
}

// Under every memory limit, making closures that each open many upvalues of their own either
// works or runs out of memory cleanly, and the VM gives every block back with the size it was
// made with: a closure whose upvalues could not all be made is not freed as a smaller one, which
// would leave the state's account of its memory above what it holds.
TEST(States, ClosuresRunningOutOfMemoryGiveBackWhatTheyTook) {
    const char* source = R"(
        local made = {}
        for i = 1, 100000 do
            local a, b, c, d, e, f, g, h = i, i, i, i, i, i, i, i
            local j, k, l, m, n, o, p, q = i, i, i, i, i, i, i, i
            made[i] = function() return a + b + c + d + e + f + g + h + j + k + l + m + n + o + p + q end
        end
    )";
    int outOfMemory = 0;
    for (size_t extra = 0; extra < 3072; extra += 8) {
        TrackedBudget budget;
        budget.limit = 64u << 20;
        lua_State* L = luau_newstate(TrackedBudget::allocate, &budget);
        ASSERT_NE(L, nullptr);
        luauL_openlibs(L);
        load(L, source);
        luau_gc(L, LUA_GCCOLLECT, 0);
        budget.limit = budget.used + extra;
        if (lua_pcall(L, 0, 0, 0) == LUA_ERRMEM) ++outOfMemory;
        luau_close(L);
        EXPECT_EQ(budget.misreported, 0u) << extra;
        EXPECT_TRUE(budget.live.empty()) << extra;
    }
    EXPECT_GT(outOfMemory, 0);
}

}  // namespace
}  // namespace orvane::luau::testing
