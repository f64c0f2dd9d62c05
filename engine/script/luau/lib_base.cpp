// The base library: the VM's own functions where they already behave as Luau's, ours where
// read-only tables, vectors, buffers, environments or the sandbox need it.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "engine/script/luau/api_internal.h"
#include "engine/script/luau/fronts.h"
#include "engine/script/luau/frontend/ast.h"

extern "C" {
#include <lualib.h>
}

namespace orvane::luau::detail {
namespace {

// ---- newproxy --------------------------------------------------------------------------------
// A proxy's metatable belongs to the script, but a __gc in it would run script code from inside
// the collector (at any allocation, and while the state closes). Its own metatable drops that key.

int proxyMetatableNewindex(lua_State* L) {
    if (lua_type(L, 2) == LUA_TSTRING && std::strcmp(lua_tostring(L, 2), "__gc") == 0) return 0;
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 0;
}

// The guard is one table that scripts never see: it is told by identity, not by its contents
// (a script that got hold of proxyMetatableNewindex could put it in a table of its own).
bool isProxyGuard(lua_State* L, int idx) {
    if (!lua_istable(L, idx)) return false;
    idx = lua_absindex(L, idx);
    lua_getfield(L, LUA_REGISTRYINDEX, "orvane.proxyguard");
    bool guard = lua_rawequal(L, -1, idx);
    lua_pop(L, 1);
    return guard;
}

// Whether the table at idx is the metatable of a proxy.
bool isProxyMetatable(lua_State* L, int idx) {
    if (!lua_getmetatable(L, idx)) return false;
    bool guarded = isProxyGuard(L, -1);
    lua_pop(L, 1);
    return guarded;
}

// Pushes the one metatable of every proxy's metatable, made the first time.
void pushProxyGuard(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, "orvane.proxyguard");
    if (!lua_isnil(L, -1)) return;
    lua_pop(L, 1);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, proxyMetatableNewindex);
    lua_setfield(L, -2, "__newindex");
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, "orvane.proxyguard");
}

int newproxy(lua_State* L) {
    int type = lua_type(L, 1);
    if (type != LUA_TNONE && type != LUA_TNIL && type != LUA_TBOOLEAN) luaL_typeerror(L, 1, "nil or boolean");
    bool withMetatable = lua_toboolean(L, 1);
    lua_settop(L, 0);
    newTagged(L, 0, 0);
    if (withMetatable) {
        lua_newtable(L);
        pushProxyGuard(L);
        lua_setmetatable(L, -2);
        setScriptMetatable(L, 1);
    }
    return 1;
}

// ---- Metatables ------------------------------------------------------------------------------

int getmetatable(lua_State* L) {
    luauL_checkany(L, 1);
    VmRecord& rec = record(L);
    if (lua_type(L, 1) == LUA_TSTRING && rec.stringMetatableView) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, rec.stringMetatableView);
        return 1;
    }
    if (!luau_getmetatable(L, 1) || isProxyGuard(L, -1)) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushliteral(L, "__metatable");
    luau_rawget(L, -2);
    if (lua_isnil(L, -1)) lua_pop(L, 1);
    return 1;
}

int setmetatable(lua_State* L) {
    luauL_checktype(L, 1, LUA_TTABLE);
    int type = lua_type(L, 2);
    if (type != LUA_TNIL && type != LUA_TTABLE) luaL_typeerror(L, 2, "nil or table");
    lua_settop(L, 2);
    // A table without a metatable is neither read-only nor protected: the common case, quickly.
    if (lua_getmetatable(L, 1)) {
        lua_pop(L, 1);
        if (lua_getreadonly(L, 1)) readonlyError(L);
        if (luauL_getmetafield(L, 1, "__metatable") || isProxyMetatable(L, 1)) {
            luauL_error(L, "cannot change a protected metatable");
        }
    }
    setScriptMetatable(L, 1);
    return 1;
}

// ---- Raw access and iteration ------------------------------------------------------------------

int next(lua_State* L) {
    luauL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 2);
    if (luau_next(L, 1)) return 2;
    lua_pushnil(L);
    return 1;
}

// pairs hands out the VM's own next for ordinary tables (its loops run on the VM's fast path) and
// ours for read-only ones.
int pairs(lua_State* L) {
    luauL_checktype(L, 1, LUA_TTABLE);
    lua_pushvalue(L, lua_getreadonly(L, 1) ? lua_upvalueindex(2) : lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_pushnil(L);
    return 3;
}

// ipairs likewise: the VM's own step function for ordinary tables, this one for read-only ones.
int ipairsReadonlyStep(lua_State* L) {
    luauL_checktype(L, 1, LUA_TTABLE);
    int i = luauL_checkinteger(L, 2);
    if (i == INT_MAX) return 0;
    lua_pushinteger(L, ++i);
    luau_rawgeti(L, 1, i);
    return lua_isnil(L, -1) ? 1 : 2;
}

int ipairs(lua_State* L) {
    luauL_checktype(L, 1, LUA_TTABLE);
    lua_pushvalue(L, lua_getreadonly(L, 1) ? lua_upvalueindex(2) : lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_pushinteger(L, 0);
    return 3;
}

// Replaces the C pairs or ipairs on top of the stack with its front: step is the VM's own step
// function at that index, start the control value a loop starts from.
void putFront(lua_State* L, int vmType, int vmGetmetatable, int step, bool zeroStart, const char* name) {
    loadFront(L, "pairs_ipairs");
    lua_pushvalue(L, vmType);
    lua_pushvalue(L, vmGetmetatable);
    lua_pushvalue(L, step);
    if (zeroStart) lua_pushinteger(L, 0);
    else lua_pushnil(L);
    lua_pushvalue(L, -6);
    lua_call(L, 5, 1);
    lua_replace(L, -2);
    nameLibraryFunction(L, -1, name);
}

// The VM's unpack reads a table raw; this one reads a read-only table's store.
int unpack(lua_State* L) {
    luauL_checktype(L, 1, LUA_TTABLE);
    int from = 1;
    int top = lua_gettop(L);
    if (lua_getmetatable(L, 1)) {
        lua_pop(L, 1);
        if (pushReadonlyStore(L, 1)) {
            lua_replace(L, 1);  // the table itself is not needed any more
        }
    }
    int first = top >= 2 && !lua_isnil(L, 2) ? intArgument(L, 2) : 1;
    int last = top >= 3 && !lua_isnil(L, 3) ? intArgument(L, 3) : int(lua_objlen(L, from));
    if (first > last) return 0;
    long long n = (long long)last - first + 1;
    // Room for LUA_MINSTACK values is always there.
    if (n > LUA_MINSTACK && (n >= INT_MAX || !lua_checkstack(L, int(n)))) luauL_error(L, "too many results to unpack");
    for (int i = first;; ++i) {
        lua_rawgeti(L, from, i);
        if (i == last) break;
    }
    return int(n);
}

int rawget(lua_State* L) {
    luauL_checktype(L, 1, LUA_TTABLE);
    luauL_checkany(L, 2);
    lua_settop(L, 2);
    luau_rawget(L, 1);
    return 1;
}

int rawset(lua_State* L) {
    luauL_checktype(L, 1, LUA_TTABLE);
    luauL_checkany(L, 2);
    luauL_checkany(L, 3);
    lua_settop(L, 3);
    if (lua_getreadonly(L, 1)) readonlyError(L);
    if (lua_isnil(L, 2)) luauL_error(L, "table index is nil");
    if (lua_type(L, 2) == LUA_TNUMBER && std::isnan(lua_tonumber(L, 2))) luauL_error(L, "table index is NaN");
    bool dropped = lua_type(L, 2) == LUA_TSTRING && std::strcmp(lua_tostring(L, 2), "__gc") == 0 &&
                   isProxyMetatable(L, 1);
    if (!dropped) lua_rawset(L, 1);
    lua_settop(L, 1);
    return 1;
}

int rawequal(lua_State* L) {
    luauL_checkany(L, 1);
    luauL_checkany(L, 2);
    lua_pushboolean(L, luau_rawequal(L, 1, 2));
    return 1;
}

int rawlen(lua_State* L) {
    int type = lua_type(L, 1);
    if (type != LUA_TTABLE && type != LUA_TSTRING) luaL_typeerror(L, 1, "table or string");
    lua_pushinteger(L, lua_Integer(luau_objlen(L, 1)));
    return 1;
}

// ---- Types and text ------------------------------------------------------------------------------

int tostring(lua_State* L) {
    luauL_checkany(L, 1);
    luaL_tolstring(L, 1, nullptr);
    return 1;
}

int type(lua_State* L) {
    luauL_checkany(L, 1);
    lua_pushstring(L, luauL_typename(L, 1));
    return 1;
}

int typeof(lua_State* L) {
    luauL_checkany(L, 1);
    if (luau_type(L, 1) == LUA_TUSERDATA && luauL_getmetafield(L, 1, "__type")) {
        if (lua_type(L, -1) == LUA_TSTRING) return 1;
        lua_pop(L, 1);
    }
    lua_pushstring(L, luauL_typename(L, 1));
    return 1;
}

// ---- Environments ------------------------------------------------------------------------------

// Pushes the function named by argument 1 (a function, or a level counted from the caller);
// level 0 pushes nothing and returns false.
bool pushTarget(lua_State* L) {
    if (lua_isfunction(L, 1)) {
        lua_pushvalue(L, 1);
        return true;
    }
    int level = luauL_optinteger(L, 1, 1);
    if (level < 0) luauL_argerror(L, 1, "level must be non-negative");
    if (level == 0) return false;
    lua_Debug ar;
    if (!lua_getstack(L, level, &ar)) luauL_argerror(L, 1, "invalid level");
    lua_getinfo(L, "f", &ar);
    if (lua_isnil(L, -1)) luauL_error(L, "no function environment for tail call at level %d", level);
    return true;
}

int getfenv(lua_State* L) {
    if (!pushTarget(L)) {
        lua_pushvalue(L, LUA_GLOBALSINDEX);
        return 1;
    }
    if (isBuiltinFunction(L)) {
        // Built-ins share the globals of the state.
        lua_State* main = record(L).mainThread;
        lua_pushvalue(main, LUA_GLOBALSINDEX);
        if (main != L) lua_xmove(main, L, 1);
        return 1;
    }
    lua_getfenv(L, -1);
    return 1;
}

int setfenv(lua_State* L) {
    luauL_checktype(L, 2, LUA_TTABLE);
    if (!pushTarget(L)) {
        // Level 0: the running thread's globals.
        lua_pushvalue(L, 2);
        lua_replace(L, LUA_GLOBALSINDEX);
        return 0;
    }
    int fn = lua_gettop(L);
    // Built-ins and functions that see the shared read-only globals serve every script: one
    // script may not change what they see.
    bool refused = isBuiltinFunction(L);
    if (!refused) {
        lua_getfenv(L, fn);
        refused = lua_getreadonly(L, -1);
        lua_pop(L, 1);
    }
    if (refused) luauL_error(L, "'setfenv' cannot change environment of given object");
    lua_pushvalue(L, 2);
    lua_setfenv(L, fn);
    return 1;
}

// ---- Memory and loading ------------------------------------------------------------------------

int gcinfo(lua_State* L) {
    lua_pushinteger(L, lua_gc(L, LUA_GCCOUNT, 0));
    return 1;
}

int collectgarbage(lua_State* L) {
    const char* option = luauL_optstring(L, 1, "collect");
    if (std::strcmp(option, "count") == 0) {
        lua_pushnumber(L, lua_gc(L, LUA_GCCOUNT, 0) + lua_gc(L, LUA_GCCOUNTB, 0) / 1024.0);
        return 1;
    }
    if (std::strcmp(option, "collect") != 0) luauL_error(L, "collectgarbage must be called with 'count' or 'collect'");
    // A full collection cannot be stopped halfway: the budget is looked at before and after it,
    // so its time counts as the script's own.
    checkInterrupt(L);
    luau_gc(L, LUA_GCCOLLECT, 0);
    checkInterrupt(L);
    return 0;
}

// assert's failures, reached from its front below when the condition is false or nil.
int assertFailed(lua_State* L) {
    if (lua_gettop(L) == 0) luauL_error(L, "missing argument #1");
    luauL_error(L, "%s", luauL_optstring(L, 2, "assertion failed!"));
    return 0;
}

int loadstring(lua_State* L) {
    size_t len = 0;
    const char* source = luauL_checklstring(L, 1, &len);
    const char* chunkname = luauL_optstring(L, 2, source);
    checkInterrupt(L);
    // The front end and the VM's parse ask the interrupt as they go, so the time budget stops a
    // long compile as it stops running code: with the budget error, raised from inside.
    orvane::luau::CompileWatch watch(
        [](void* context) {
            checkInterrupt(static_cast<lua_State*>(context));
            return false;
        },
        L);
    size_t size = 0;
    char* compiled = nullptr;
    {
        // The front end's trees live outside the script heap: they get what the limit has left.
        orvane::luau::TreeMemoryLimit treeLimit(memoryLeft(L));
        compiled = luau_compile(source, len, nullptr, &size);
    }
    if (!compiled) luauL_error(L, "not enough memory");
    int status = luau_load(L, chunkname, compiled, size, 0);
    std::free(compiled);
    // The budget ran out inside the VM's parse, which turned the error into a failed load: the
    // script stops all the same.
    if (status != 0 && record(L).everyInstruction) lua_error(L);
    if (status == 0) checkInterrupt(L);
    if (status == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// The VM calls a handler again for an error the handler itself raises. Luau does not: such an
// error ends the protected call with "error in error handling" at once. A script's handler runs
// behind this guard (upvalue 1 the handler, upvalue 2 the guard's serial), which answers so
// itself when it is called while its handler runs, and also once too many handlers of different
// protected calls are nested (a handler that calls xpcall whose handler does, ...).
constexpr int kMaxNestedHandlers = 64;

int guardedHandler(lua_State* L) {
    VmRecord& rec = record(L);
    // A script being stopped (the interrupt raised, and raises again at every instruction) runs
    // no more handlers: the error goes on as it is. A handler would only run to its next
    // instruction, but one whose every call starts a recursion that overflows the stack again
    // raises and handles errors in C without end, never reaching an instruction. Nor does the
    // interrupt's own error run one: it is raised inside the VM's hook, and a handler run
    // there would run with the hook off, never stopped.
    if (rec.everyInstruction || rec.interrupting) {
        lua_settop(L, 1);
        return 1;
    }
    auto serial = uint64_t(lua_tonumber(L, lua_upvalueindex(2)));
    bool again = std::find(rec.runningHandlers.begin(), rec.runningHandlers.end(), serial) !=
                 rec.runningHandlers.end();
    if (again || rec.nestedHandlers >= kMaxNestedHandlers) {
        lua_settop(L, 0);
        lua_pushliteral(L, "error in error handling");
        return 1;
    }
    rec.runningHandlers.push_back(serial);
    struct Nesting {
        VmRecord& rec;
        ~Nesting() {
            --rec.nestedHandlers;
            rec.runningHandlers.pop_back();
        }
    } nesting{rec};
    ++rec.nestedHandlers;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    guardedCall(L, lua_gettop(L) - 1, 1);
    return 1;
}

// A Lua handler behind the guard; the libraries' C handlers run no script code and stay as they are.
int guardHandler(lua_State* L) {
    lua_settop(L, 1);
    if (lua_iscfunction(L, 1)) return 1;
    lua_pushnumber(L, double(++record(L).handlerSerial));
    lua_pushcclosure(L, guardedHandler, 2);
    return 1;
}

int locateHandler(lua_State* L) {
    lua_settop(L, 1);
    locateStackOverflow(L, L, 1);
    return 1;
}

}  // namespace

void locateStackOverflow(lua_State* L, lua_State* where, int level) {
    if (lua_type(L, -1) != LUA_TSTRING || std::strcmp(lua_tostring(L, -1), "stack overflow") != 0) return;
    lua_Debug ar;
    for (; lua_getstack(where, level, &ar); ++level) {
        if (!lua_getinfo(where, "Sl", &ar) || ar.currentline <= 0) continue;
        if (std::strcmp(ar.source, kProtectedCallChunk) == 0) continue;
        lua_pop(L, 1);
        lua_pushfstring(L, "%s:%d: stack overflow", ar.short_src, ar.currentline);
        return;
    }
}

void openBase(lua_State* L) {
    lua_pushcfunction(L, luaopen_base);
    lua_call(L, 0, 0);
    // What the VM's base library has beyond Luau's goes; the rest stays (assert, error, pcall,
    // xpcall, select, tonumber and the coroutine library's core). ipairs and unpack are ours: the
    // VM's read tables raw.
    for (const char* name : {"dofile", "load", "loadfile", "module", "require"}) {
        lua_pushnil(L);
        lua_setfield(L, LUA_GLOBALSINDEX, name);
    }
    static const Function functions[] = {
        {"getmetatable", getmetatable},
        {"setmetatable", setmetatable},
        {"next", next},
        {"rawget", rawget},
        {"rawset", rawset},
        {"rawequal", rawequal},
        {"rawlen", rawlen},
        {"tostring", tostring},
        {"type", type},
        {"typeof", typeof},
        {"getfenv", getfenv},
        {"setfenv", setfenv},
        {"newproxy", newproxy},
        {"gcinfo", gcinfo},
        {"collectgarbage", collectgarbage},
        {"loadstring", loadstring},
        {"unpack", unpack},
        {nullptr, nullptr},
    };
    // The VM's own type, for the library code that its compiler should see through.
    lua_getfield(L, LUA_GLOBALSINDEX, "type");
    int vmType = lua_gettop(L);
    lua_pushvalue(L, vmType);
    lua_setfield(L, LUA_REGISTRYINDEX, kVmTypeKey);
    lua_getfield(L, LUA_GLOBALSINDEX, "getmetatable");  // the VM's own, for the fronts
    int vmGetmetatable = lua_gettop(L);
    lua_pushvalue(L, vmGetmetatable);
    lua_setfield(L, LUA_REGISTRYINDEX, kVmGetmetatableKey);
    // The VM's own setmetatable, rawget and rawequal, for the fronts of setmetatable and next.
    lua_getfield(L, LUA_GLOBALSINDEX, "setmetatable");
    int vmSetmetatable = lua_gettop(L);
    lua_getfield(L, LUA_GLOBALSINDEX, "rawget");
    int vmRawget = lua_gettop(L);
    lua_getfield(L, LUA_GLOBALSINDEX, "rawequal");
    int vmRawequal = lua_gettop(L);
    // The VM's raw getmetatable, from its debug library (which openDebug opens again and keeps
    // from scripts), for the front of setmetatable.
    lua_pushcfunction(L, luaopen_debug);
    lua_call(L, 0, 1);
    lua_getfield(L, LUA_GLOBALSINDEX, "debug");
    if (lua_rawequal(L, -1, -2)) {
        lua_pushnil(L);
        lua_setfield(L, LUA_GLOBALSINDEX, "debug");
    }
    lua_pop(L, 1);
    lua_getfield(L, -1, "getmetatable");
    lua_replace(L, -2);
    int vmRawmeta = lua_gettop(L);
    lua_pushvalue(L, vmRawmeta);
    lua_setfield(L, LUA_REGISTRYINDEX, kVmRawMetatableKey);
    // The VM's own step function of ipairs, kept for ours.
    lua_getfield(L, LUA_GLOBALSINDEX, "ipairs");
    lua_newtable(L);
    lua_call(L, 1, 1);
    int ipairsStep = lua_gettop(L);
    lua_pushvalue(L, ipairsStep);
    pushFunction(L, ipairsReadonlyStep, "ipairs");
    lua_pushcclosurek(L, ipairs, "ipairs", 2, nullptr);
    putFront(L, vmType, vmGetmetatable, ipairsStep, true, "ipairs");
    lua_setfield(L, LUA_GLOBALSINDEX, "ipairs");
    lua_getfield(L, LUA_GLOBALSINDEX, "next");  // the VM's own
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kVmNextKey);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    setFunctions(L, functions);
    // The maker of read-only tables' __index (fronts/readonly_index.lua).
    loadFront(L, "readonly_index");
    lua_pushvalue(L, vmRawget);
    lua_pushvalue(L, vmType);
    lua_pushcfunction(L, readonlyIndexValue);
    lua_call(L, 3, 1);
    record(L).readonlyIndexMaker = luaL_ref(L, LUA_REGISTRYINDEX);
    // next's front goes in first: pairs hands it out for read-only tables.
    loadFront(L, "next");
    lua_pushvalue(L, -3);
    lua_pushvalue(L, vmGetmetatable);
    lua_pushvalue(L, vmRawget);
    lua_pushvalue(L, vmRawequal);
    lua_pushvalue(L, vmType);
    lua_rawgeti(L, LUA_REGISTRYINDEX, record(L).refuseWrite);
    lua_getfield(L, -8, "next");
    lua_call(L, 7, 1);
    nameLibraryFunction(L, -1, "next");
    lua_setfield(L, -2, "next");
    lua_pushvalue(L, -2);
    lua_getfield(L, -2, "next");
    lua_pushcclosurek(L, pairs, "pairs", 2, nullptr);
    putFront(L, vmType, vmGetmetatable, lua_gettop(L) - 2, false, "pairs");
    lua_setfield(L, -2, "pairs");
    lua_pushliteral(L, "Luau");
    lua_setfield(L, -2, "_VERSION");
    loadFront(L, "assert");
    pushFunction(L, assertFailed, "assert");
    lua_call(L, 1, 1);
    nameLibraryFunction(L, -1, "assert");
    lua_setfield(L, -2, "assert");
    loadFront(L, "setmetatable");
    VmRecord& rec = record(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, rec.usedMetatables);
    lua_rawgeti(L, LUA_REGISTRYINDEX, rec.metatableHolders);
    lua_pushvalue(L, vmSetmetatable);
    lua_pushvalue(L, vmRawmeta);
    lua_pushvalue(L, vmRawget);
    lua_rawgeti(L, LUA_REGISTRYINDEX, rec.refuseWrite);
    pushProxyGuard(L);
    lua_pushvalue(L, vmType);
    lua_getfield(L, -10, "setmetatable");
    pushFunction(L, compactHolderRepeats, "setmetatable");
    pushFunction(L, newHolderArray, "setmetatable");
    lua_pushinteger(L, kMinHolderLimit);
    lua_call(L, 12, 1);
    nameLibraryFunction(L, -1, "setmetatable");
    lua_setfield(L, -2, "setmetatable");
    loadFront(L, "protected_call");
    lua_getfield(L, -2, "xpcall");
    pushFunction(L, locateHandler, "pcall");
    lua_getfield(L, -4, "type");
    lua_getfield(L, -5, "error");
    lua_pushcfunction(L, guardHandler);
    lua_call(L, 5, 2);
    lua_setfield(L, -3, "xpcall");
    lua_setfield(L, -2, "pcall");
    lua_pop(L, 2);
    lua_settop(L, vmType - 1);
}

}  // namespace orvane::luau::detail
