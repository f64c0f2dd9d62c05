// Ways a script has tried to leave the sandbox through the layer's own functions: forged
// read-only tables, internal functions found on the stack, and what the registry still held
// after set-up. Each wall is tested on its own, as if the others had fallen.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/script/luau/api_internal.h"
#include "engine/script/luau/tests/test_state.h"

extern "C" {
#include <lualib.h>
}

namespace orvane::luau::testing {
namespace {

// The reproducer family: a table whose metatable holds the function that refuses writes to
// read-only tables, with a string, a buffer, a thread or a table of the wrong shape where the
// layer keeps a read-only table's store, order and stand-in. `refuse` is put into the script's
// globals by the test, as if the script had found it: the layer must still take the table for
// an ordinary one.
struct Forgery {
    const char* source;
    // The start of what the script returns; null where the libraries' Lua fronts read the forged
    // table as the script built it (an error or a plain value, whatever it holds).
    const char* result;
};

const Forgery kForgeries[] = {
    {"local fake = setmetatable({}, {__newindex = refuse, [1] = string.rep('A', 64)}) return rawget(fake, 5)", "nil"},
    {"local fake = setmetatable({}, {__newindex = refuse, [1] = buffer.create(64)}) return rawget(fake, 1), #fake",
     "nil, 0"},
    {"local fake = setmetatable({}, {__newindex = refuse, [1] = coroutine.create(print)}) return rawget(fake, 'x')",
     "nil"},
    {"local fake = setmetatable({}, {__newindex = refuse, [1] = 7, [4] = 'k', [5] = 'x'}) return next(fake)", nullptr},
    {"local fake = setmetatable({}, {__newindex = refuse, [1] = {1, 2, 3}}) return table.unpack(fake)", ""},
    {"local fake = setmetatable({}, {__newindex = refuse, [1] = 'abc'}) return table.concat(fake), rawlen(fake)",
     ", 0"},
    {"local fake = setmetatable({}, {__newindex = refuse, [1] = 'abc'}) return table.find(fake, 'a'), "
     "#table.clone(fake)",
     "nil, 0"},
    {"local fake = setmetatable({}, {__newindex = refuse, [1] = {}, [2] = 'not a table'}) "
     "return type(getmetatable(fake))",
     "table"},
    {"local mt = setmetatable({}, {__newindex = refuse, [3] = 'not a stand-in'}) "
     "local obj = setmetatable({}, mt) return getmetatable(obj) == mt",
     "true"},
    {"local fake = setmetatable({}, {__newindex = refuse, [1] = {}}) "
     "return table.isfrozen(fake), pcall(table.freeze, fake)",
     "false, true, table"},
    {"local fake = setmetatable({}, {__newindex = refuse, [1] = {x = 1}}) for k in pairs(fake) do return k end "
     "return 'none'",
     "none"},
    {"local fake = setmetatable({}, {__newindex = refuse, [1] = {x = 1}}) for k in fake do return k end return 'none'",
     nullptr},
    {"local fake = setmetatable({}, {__newindex = refuse, [1] = {1}}) for _, v in ipairs(fake) do return v end "
     "return 'none'",
     "none"},
};

TEST(Escape, ForgedReadonlyTablesAreOrdinaryTables) {
    for (bool compiled : {false, true}) {
        TestState state;
        if (!compiled) luau_setcompilerhotness(state.L, 0);
        lua_State* thread = state.newThread();
        lua_rawgeti(thread, LUA_REGISTRYINDEX, detail::record(state.L).refuseWrite);
        ASSERT_TRUE(lua_iscfunction(thread, -1));
        lua_setfield(thread, LUA_GLOBALSINDEX, "refuse");
        for (const Forgery& forgery : kForgeries) {
            // Many times over, so that the compiled paths see the forgeries too.
            std::string loop = std::string("local r for i = 1, 200 do r = table.pack(pcall(function() ") +
                               forgery.source + " end)) end return table.unpack(r, 2, r.n)";
            std::string result = state.run(thread, loop);
            if (forgery.result) {
                EXPECT_EQ(result.rfind(forgery.result, 0), 0u)
                    << forgery.source << (compiled ? " (compiled)" : "") << "\n -> " << result;
            }
            EXPECT_EQ(state.run(thread, "return rawget({5}, 1), #'abc', table.concat({1, 2})"), "5, 3, 12");
        }
        // A real read-only table still is one.
        EXPECT_EQ(state.run(thread, "local t = table.freeze({1, 2, x = 3}) return table.isfrozen(t), #t, t.x, "
                                    "pcall(rawset, t, 'y', 1)"),
                  "true, 2, 3, false, attempt to modify a readonly table");
    }
}

// Walks the stack from every kind of callback and collects what debug.info hands out for "f";
// returns the functions that are neither the script's own nor the library's. The library is
// every function reachable from the globals, one table down.
constexpr char kReachability[] = R"(
local G = getmetatable(_G) and getmetatable(_G).__index or _G
local documented = {}
for _, v in pairs(G) do
  if type(v) == 'function' then documented[v] = true end
  if type(v) == 'table' then
    for _, f in pairs(v) do if type(f) == 'function' then documented[f] = true end end
  end
end
local found, bad = {}, {}
local function note(f)
  if f == nil or found[f] then return end
  found[f] = true
  if not documented[f] and debug.info(f, 's') ~= 'test' then
    table.insert(bad, tostring(debug.info(f, 's')) .. ':' .. tostring(debug.info(f, 'n')))
  end
end
local function walk(co)
  for level = 0, 40 do
    local ok, f
    if co then ok, f = pcall(debug.info, co, level, 'f') else ok, f = pcall(debug.info, level, 'f') end
    if ok then note(f) end
  end
  return false
end
local function handler(e) walk() return e end
local function callback(...) walk() return ... end
local function newObject()
  return setmetatable({}, {
    __index = function() walk() return nil end, __newindex = function() walk() end,
    __len = function() walk() return 0 end, __eq = function() walk() return false end,
    __lt = function() walk() return false end, __le = function() walk() return false end,
    __tostring = function() walk() return 's' end, __call = function() walk() end,
    __concat = function() walk() return 'c' end, __unm = function() walk() end,
    __add = function() walk() end, __iter = function(t) walk() return next, {} end,
  })
end
-- Fresh arguments for every call: a call may freeze, clear or take the metatable of a table.
local function arguments()
  local object, frozen = newObject(), table.freeze({1, 2, 3})
  return {
    {}, {nil}, {1e300}, {-1}, {'x'}, {object}, {frozen}, {callback}, {object, newObject()}, {'x', callback},
    {'%d', object}, {{3, 1, 2}, callback}, {'aaa', 'a', callback}, {'aaa', '(a)', object}, {frozen, 'x', 1},
    {callback, handler}, {coroutine.create(callback)}, {buffer.create(4), 0, object},
    {vector.create(1, 2, 3), object}, {{}, object, object},
  }
end
local skipped = {[coroutine.yield] = true, [print] = true}
for f in pairs(documented) do
  if not skipped[f] then
    for _, args in ipairs(arguments()) do xpcall(f, handler, table.unpack(args)) end
  end
end
-- Metamethods and the language's own operations.
local object, other = newObject(), newObject()
xpcall(function() local _ = object.x; object.y = 1; local _ = #object, object == other, object < other,
  object <= other, tostring(object), object(), object .. 'x', -object, object + 1
  for _ in object do end end, handler)
xpcall(function() table.sort({3, 2, 1, 4, 5}, function(a, b) walk() return a < b end) end, handler)
xpcall(function() string.gsub('abc', '%w', function(c) walk() return c end) end, handler)
xpcall(function() table.freeze({}).x = 1 end, handler)
xpcall(function() error(object) end, handler)
xpcall(function() local _ = nil + 1 end, handler)
xpcall(function() local _ = (nil).x end, handler)
xpcall(function() xpcall(error, function() error('again') end) end, handler)
coroutine.wrap(function() walk() end)()
local co = coroutine.create(function() walk() coroutine.yield() end)
coroutine.resume(co)
walk(co)
for _, body in ipairs({
  function() table.freeze({}).x = 1 end,
  function() setmetatable(table.freeze({}), {}) end,
  function() string.rep('x', -1, object) end,
  function() local _ = vector.create(1, 2, 3) + {} end,
  function() xpcall(error, error) end,
}) do
  local dead = coroutine.create(body)
  coroutine.resume(dead)
  walk(dead)
end
-- The walk saw the library's own frames, C and Lua alike.
for _, f in ipairs({table.sort, string.gsub, xpcall, coroutine.resume, tostring}) do
  if not found[f] then table.insert(bad, 'not seen: ' .. tostring(debug.info(f, 'n'))) end
end
return #bad == 0 and 'clean' or table.concat(bad, ' ')
)";

TEST(Escape, IntrospectionHandsOutOnlyScriptAndLibraryFunctions) {
    for (bool compiled : {false, true}) {
        TestState state;
        state.budgetSeconds = 5;
        if (!compiled) luau_setcompilerhotness(state.L, 0);
        EXPECT_EQ(state.run(kReachability), "clean") << (compiled ? "compiled" : "interpreted");
    }
}

// Levels and positions at the ends of the integer range, as the fuzzer found them.
TEST(Escape, ReflectiveFunctionsTakeLevelsAtTheEndsOfTheRange) {
    const Forgery cases[] = {
        {"return debug.traceback('x', 2147483647)", "x\n"},
        {"return debug.traceback(coroutine.create(print), 'x', 2147483647)", "x\n"},
        {"return debug.info(2147483647, 'f')", ""},
        {"return debug.info(coroutine.create(print), 2147483647, 'sl')", ""},
        {"return pcall(getfenv, 2147483647)", "false, invalid argument #1 to 'getfenv' (invalid level)"},
        {"return select('#', pcall(select, 2147483647))", "1"},
    };
    TestState state;
    for (const Forgery& c : cases) EXPECT_EQ(state.run(c.source), c.result) << c.source;
}

// Everything reachable from the registry and the globals through tables (keys, values and
// metatables): none of it may be a function of the VM's foreign-data, compiler or debug libraries.
void collectReachable(lua_State* L, int idx, std::set<const void*>& seen, std::vector<lua_CFunction>& functions) {
    idx = lua_absindex(L, idx);
    if (lua_iscfunction(L, idx)) {
        functions.push_back(lua_tocfunction(L, idx));
        return;
    }
    if (!lua_istable(L, idx) || !seen.insert(lua_topointer(L, idx)).second) return;
    lua_checkstack(L, 8);
    if (lua_getmetatable(L, idx)) {
        collectReachable(L, -1, seen, functions);
        lua_pop(L, 1);
    }
    lua_pushnil(L);
    while (lua_next(L, idx)) {
        collectReachable(L, -2, seen, functions);
        collectReachable(L, -1, seen, functions);
        lua_pop(L, 1);
    }
}

TEST(Escape, NoTableOfTheStateLeadsToTheVmsPrivilegedLibraries) {
    // The functions of those libraries, from a state of their own (C functions are the same in
    // every state).
    std::set<lua_CFunction> privileged;
    lua_State* bare = luaL_newstate();
    for (lua_CFunction open : {luaopen_ffi, luaopen_jit, luaopen_debug}) {
        lua_pushcfunction(bare, open);
        lua_call(bare, 0, 1);
        std::set<const void*> seen;
        std::vector<lua_CFunction> functions;
        collectReachable(bare, -1, seen, functions);
        for (lua_CFunction f : functions) {
            if (f) privileged.insert(f);
        }
        lua_pop(bare, 1);
    }
    lua_close(bare);
    ASSERT_GT(privileged.size(), 20u);

    TestState state;
    std::set<const void*> seen;
    std::vector<lua_CFunction> functions;
    collectReachable(state.L, LUA_REGISTRYINDEX, seen, functions);
    collectReachable(state.L, LUA_GLOBALSINDEX, seen, functions);
    lua_pushliteral(state.L, "");
    lua_getmetatable(state.L, -1);
    collectReachable(state.L, -1, seen, functions);
    lua_pop(state.L, 2);
    for (lua_CFunction f : functions) EXPECT_EQ(privileged.count(f), 0u) << "a privileged function is reachable";
    for (const char* key : {"_LOADED", "_PRELOAD"}) {
        lua_getfield(state.L, LUA_REGISTRYINDEX, key);
        EXPECT_TRUE(lua_isnil(state.L, -1)) << key;
        lua_pop(state.L, 1);
    }
    // Scripts still run, compiled code included, with the libraries' fronts; and what vectors
    // need of the foreign-data library outlives full collections.
    EXPECT_EQ(state.run("collectgarbage() collectgarbage() local v = vector.create(1, 2, 3) local s = 0 for i = 1, 500 do s = s + (v * i).x end "
                        "local b = buffer.create(8) buffer.writef64(b, 0, s) return buffer.readf64(b, 0), bit32.band(7, 3), "
                        "v.y, (v + v).z, v == vector.create(1, 2, 3), typeof(v)"),
              "125250, 3, 2, 6, true, vector");
}

// tostring names a table, function, thread or userdata without its address: a script that knew
// where the process keeps its memory would need one hole less to read or write it. The text
// still tells live objects apart and stays the same for each.
TEST(Escape, ObjectTextsHideAddresses) {
    TestState state;
    lua_State* thread = state.newThread();
    ASSERT_EQ(state.run(thread, "objects = {{}, print, function() end, coroutine.create(print), newproxy(true), "
                                "buffer.create(4)} return #objects"),
              "6");
    lua_getfield(thread, LUA_GLOBALSINDEX, "objects");
    for (int i = 1; i <= 6; ++i) {
        lua_rawgeti(thread, -1, i);
        char address[32];
        std::snprintf(address, sizeof address, "%llx",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(lua_topointer(thread, -1))));
        std::string text = luaL_tolstring(thread, -1, nullptr);
        EXPECT_EQ(text.find(address), std::string::npos) << text << " shows " << address;
        EXPECT_NE(text.find(": 0x"), std::string::npos) << text;
        lua_pop(thread, 2);
    }
    lua_pop(thread, 1);
    EXPECT_EQ(state.run(thread, R"(
        local texts, kept = {}, {}
        for i = 1, 2000 do
          local t = i % 2 == 0 and {} or function() return i end
          kept[i] = t
          local text = tostring(t)
          if texts[text] then return 'repeated ' .. text end
          texts[text] = true
        end
        collectgarbage()
        for i = 1, 2000 do
          if not texts[tostring(kept[i])] then return 'changed' end
          if string.format('%*', kept[i]) ~= tostring(kept[i]) then return 'format differs' end
        end
        return 'distinct'
    )"),
              "distinct");
}

// A vector made from outside the scripts (an instance's property, a value that came over the
// network or from a game's file) may hold any bits, NaNs with a payload among them. The VM reads
// a vector's fields as floats and widens them without looking, and a widened NaN with the
// wrong payload is no number to the VM but a tagged value with a pointer of the payload's
// choosing. Such a NaN reaches scripts as the one plain NaN, compiled code and interpreter alike.
TEST(Escape, VectorsMadeFromOutsideHoldOnlyPlainNaNs) {
    const uint32_t payloads[] = {0xffffffffu, 0xffd80000u, 0xffd8abcdu, 0x7fd80001u, 0xff800001u, 0x7fffffffu};
    for (bool compiled : {false, true}) {
        TestState state;
        if (!compiled) luau_setcompilerhotness(state.L, 0);
        lua_State* thread = state.newThread();
        for (uint32_t bits : payloads) {
            float nan = 0;
            std::memcpy(&nan, &bits, sizeof nan);
            lua_pushvector(thread, nan, 1, nan);
            lua_setfield(thread, LUA_GLOBALSINDEX, "v");
            EXPECT_EQ(state.run(thread, R"(
                local seen = {}
                for i = 1, 300 do
                  local x, y, z = v.x, v.y, v.Z
                  seen[type(x) .. type(y) .. type(z) .. tostring(x ~= x) .. tostring(z ~= z)] = true
                  local w = -v * 2
                  seen[type(w.x) .. tostring(w.x ~= w.x)] = true
                end
                local kinds = {}
                for k in seen do table.insert(kinds, k) end
                table.sort(kinds)
                return table.concat(kinds, ' ')
            )"),
                      "numbernumbernumbertruetrue numbertrue")
                << std::hex << bits << (compiled ? " compiled" : " interpreted");
        }
    }
}

}  // namespace
}  // namespace orvane::luau::testing
