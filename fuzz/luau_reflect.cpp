// The reflective functions of the script library (debug.info, getfenv/setfenv, getmetatable/
// setmetatable, the raw functions, next, the table and coroutine libraries, select) driven over a
// pool of values of every kind: read-only tables, tables with metamethods, proxies, buffers,
// vectors (two equal ones, one with a -0 and one with a NaN component), threads in every state,
// library functions and every function that debug.info hands out from inside callbacks. Results
// go back into the pool, so a value one call hands out is the argument of the next. Any input
// must end in results or script errors, never in a crash.
//
// Input: a sequence of steps, three bytes each: what to call, then two argument choices.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/script/luau/luau_api.h"
#include "engine/script/luau/tests/test_state.h"

namespace {

using orvane::luau::testing::TestState;

constexpr char kDriver[] = R"(
local input = ...
local pool = {}
local function add(v) if #pool < 200 then pool[#pool + 1] = v end end
local function walk()
  for level = 0, 12 do
    local ok, f = pcall(debug.info, level, 'f')
    if ok and f ~= nil then add(f) end
  end
end
local meta = {
  __index = function(t, k) walk() return k end, __newindex = function() walk() end,
  __len = function() walk() return 3 end, __eq = function() walk() return true end,
  __tostring = function() walk() return 'x' end, __call = function(...) walk() return ... end,
  __iter = function(t) walk() return next, {1, 2} end, __lt = function() walk() return true end,
}
local G = getmetatable(_G) and getmetatable(_G).__index or _G
for _, v in ipairs({
  0, -0, 1, 2 ^ 53, 0 / 0, math.huge, -1, 3.5, 'x', '', '__index', '__newindex', true, false,
  {}, {1, 2, 3}, {x = 1, [1] = 'a'}, table.freeze({1, 2, x = 3}), setmetatable({}, meta),
  table.freeze(setmetatable({4, 5}, meta)), setmetatable({}, {__metatable = 'locked'}),
  setmetatable({}, {__mode = 'k'}), newproxy(true), newproxy(false), buffer.create(16),
  vector.create(1, 2, 3), vector.create(1, 2, 3), vector.create(-0, 0, 0), vector.create(0, 0 / 0, 0),
  coroutine.create(function(...) walk() coroutine.yield(...) return 1 end),
  coroutine.running(), _G, G, string, table, math, getmetatable(''), tostring, walk, meta,
}) do add(v) end
local dead = coroutine.create(function() table.freeze({}).x = 1 end)
coroutine.resume(dead)
add(dead)
local finished = coroutine.create(function() return 1 end)
coroutine.resume(finished)
add(finished)
-- Functions met on the stack inside callbacks and errors.
xpcall(function() local _ = setmetatable({}, meta).y end, function(e) walk() return e end)
xpcall(function() table.freeze({}).x = 1 end, function(e) walk() return e end)
table.sort({3, 1, 2}, function(a, b) walk() return a < b end)
string.gsub('ab', '%w', function(c) walk() return c end)
for i = 0, 8 do
  local ok, f = pcall(debug.info, dead, i, 'f')
  if ok and f ~= nil then add(f) end
end
local calls = {
  debug.info, debug.traceback, getfenv, setfenv, getmetatable, setmetatable, rawget, rawset, rawlen,
  rawequal, next, pairs, ipairs, select, type, typeof, tostring, unpack, newproxy, pcall, xpcall,
  coroutine.create, coroutine.resume, coroutine.status, coroutine.wrap, coroutine.close,
  coroutine.isyieldable, coroutine.running, table.insert, table.remove, table.concat, table.clone,
  table.find, table.freeze, table.isfrozen, table.clear, table.move, table.sort, table.unpack,
  table.pack, table.create, table.maxn, table.foreach, table.foreachi, table.getn,
}
local options = {'f', 's', 'l', 'n', 'a', 'sln', 'fa', 'ff'}
for step = 1, #input - 2, 3 do
  local op, a, b = string.byte(input, step, step + 2)
  local x, y = pool[a % #pool + 1], pool[b % #pool + 1]
  local r
  if op % 8 == 7 then
    -- A value of the pool called as a function.
    r = table.pack(pcall(x, y, x))
  elseif op % 8 == 6 then
    r = table.pack(pcall(debug.info, a % 16, options[b % #options + 1]))
  elseif op % 8 == 5 then
    r = table.pack(pcall(debug.info, x, b % 8, options[op % #options + 1]))
  else
    local f = calls[op % #calls + 1]
    r = table.pack(pcall(f, x, y, b % 5 - 1))
  end
  for i = 2, math.min(r.n, 4) do add(r[i]) end
end
return #pool
)";

struct Harness {
    TestState state{32u << 20};
    lua_State* L = state.L;
    int driver = 0;

    Harness() {
        std::size_t size = 0;
        char* compiled = luau_compile(kDriver, std::strlen(kDriver), nullptr, &size);
        if (luau_load(L, "=reflect", compiled, size, 0) != 0) std::abort();
        std::free(compiled);
        driver = luaL_ref(L, LUA_REGISTRYINDEX);
    }
};

}  // namespace

// As in the other script targets: the trace compiler's biased instruction buffer is not a leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:orvane::luau::testing::MemoryBudget::allocate\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness harness;
    if (size > 3000) return 0;
    lua_State* L = harness.L;
    lua_State* thread = lua_newthread(L);
    luaL_sandboxthread(thread);
    lua_rawgeti(thread, LUA_REGISTRYINDEX, harness.driver);
    lua_pushvalue(thread, LUA_GLOBALSINDEX);
    lua_setfenv(thread, -2);
    lua_pushlstring(thread, reinterpret_cast<const char*>(data), size);
    harness.state.deadline = lua_clock() + harness.state.budgetSeconds;
    luau_setinterruptat(L, harness.state.deadline);
    int status = luau_resume(thread, nullptr, 1);
    harness.state.deadline = 0;
    luau_setinterruptat(L, HUGE_VAL);
    if (status != LUA_OK && status != LUA_YIELD && !lua_isstring(thread, -1)) std::abort();  // errors are text
    lua_settop(L, 0);
    luau_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
