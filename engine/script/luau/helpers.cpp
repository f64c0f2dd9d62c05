// The helper table that lowered code receives: the pieces of Luau that Lua 5.1 lacks.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/script/luau/api_internal.h"
#include "engine/script/luau/fronts.h"
#include "engine/script/luau/frontend/compiler.h"
#include "engine/script/luau/frontend/lowering.h"
#include "engine/script/luau/luau_api.h"

namespace orvane::luau {
namespace {

// Luau's message for an arithmetic operation that neither operand supports.
int arithmeticError(lua_State* L, const char* op) {
    const char* a = luaL_typename(L, 1);
    const char* b = luaL_typename(L, 2);
    if (std::string_view(a) == b) luauL_error(L, "attempt to perform arithmetic (%s) on %s", op, a);
    luauL_error(L, "attempt to perform arithmetic (%s) on %s and %s", op, a, b);
    return 0;
}

}  // namespace

// a // b: floor of the quotient for numbers (and numeric strings), else the __idiv metamethod of
// either operand (whose errors name the script's line: see isPlumbing).
int detail::floorDivision(lua_State* L) {
    lua_settop(L, 2);
    if (lua_isnumber(L, 1) && lua_isnumber(L, 2)) {
        lua_pushnumber(L, std::floor(lua_tonumber(L, 1) / lua_tonumber(L, 2)));
        return 1;
    }
    // Vectors directly, as their __idiv would.
    if (vectorFloorDivision(L)) return 1;
    if (!luaL_getmetafield(L, 1, "__idiv") && !luaL_getmetafield(L, 2, "__idiv")) return arithmeticError(L, "idiv");
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    guardedCall(L, 2, 1);  // script code, called from C: it counts towards the bound on C calls
    return 1;
}

namespace {

// Generalized iteration, called with the three values of a generic for: functions iterate as
// in Lua; a table or userdata with __iter iterates by what __iter returns; one with __call is
// called like a function; any other table is walked like pairs. Upvalue 1 is the standard next,
// so that the VM's fast path for next applies.
int iterate(lua_State* L) {
    lua_settop(L, 3);
    int type = lua_type(L, 1);
    if (type == LUA_TFUNCTION) return 3;
    if ((type == LUA_TTABLE || type == LUA_TUSERDATA) && lua_getmetatable(L, 1)) {
        lua_pushliteral(L, "__iter");
        lua_rawget(L, 4);
        if (!lua_isnil(L, 5)) {
            lua_pushvalue(L, 1);
            detail::guardedCall(L, 1, 3);  // script code, called from C: it counts towards the bound
            // The loop calls what __iter gave; a value that cannot be called fails as a call.
            int top = lua_gettop(L);
            if (!lua_isfunction(L, top - 2)) {
                bool callable = luauL_getmetafield(L, top - 2, "__call");
                lua_settop(L, top);
                if (!callable) luauL_error(L, "attempt to call a %s value", luauL_typename(L, top - 2));
            }
            return 3;
        }
        lua_pushliteral(L, "__call");
        lua_rawget(L, 4);
        if (!lua_isnil(L, 6)) {
            lua_settop(L, 3);
            return 3;
        }
        lua_settop(L, 3);
    }
    if (type == LUA_TTABLE) {
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_pushvalue(L, 1);
        lua_pushnil(L);
        return 3;
    }
    return luaL_error(L, "attempt to iterate over a %s value", luauL_typename(L, 1));
}

// The integer constants of a chunk, from their decimal texts separated by blanks (as the lowering
// writes them): an array of the integers.
int integerConstants(lua_State* L) {
    size_t len = 0;
    const char* text = luaL_checklstring(L, 1, &len);
    lua_newtable(L);
    int n = 0;
    const char* end = text + len;
    for (const char* p = text; p < end;) {
        char* after = nullptr;
        long long value = std::strtoll(p, &after, 10);
        if (after == p) break;
        detail::pushInteger(L, int64_t(value));
        lua_rawseti(L, -2, ++n);
        p = after;
    }
    return 1;
}

// next for states without the base library.
int nextFallback(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 2);
    if (lua_next(L, 1)) return 2;
    lua_pushnil(L);
    return 1;
}

// tostring for states without the base library.
int toStringFallback(lua_State* L) {
    luaL_checkany(L, 1);
    if (luaL_callmeta(L, 1, "__tostring")) return 1;
    switch (lua_type(L, 1)) {
        case LUA_TNUMBER:
        case LUA_TSTRING:
            lua_pushvalue(L, 1);
            lua_tostring(L, -1);
            return 1;
        case LUA_TBOOLEAN: lua_pushstring(L, lua_toboolean(L, 1) ? "true" : "false"); return 1;
        case LUA_TNIL: lua_pushliteral(L, "nil"); return 1;
        default: {
            char label[24];
            std::snprintf(label, sizeof label, "0x%016llx",
                          static_cast<unsigned long long>(detail::objectLabel(lua_topointer(L, 1))));
            lua_pushfstring(L, "%s: %s", luaL_typename(L, 1), label);
            return 1;
        }
    }
}

// select(1, ...) for states without the base library.
int passFallback(lua_State* L) {
    lua_remove(L, 1);
    return lua_gettop(L);
}

// The globals of the calling function.
int callerGlobals(lua_State* L) {
    lua_Debug ar;
    if (lua_getstack(L, 1, &ar) && lua_getinfo(L, "f", &ar)) {
        lua_getfenv(L, -1);
        return 1;
    }
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    return 1;
}

// Pushes the floor division helper: the Lua one (fronts/floor_division.lua) when the VM's own
// type and floor are at hand.
void pushFloorDiv(lua_State* L) {
    int top = lua_gettop(L);
    lua_getfield(L, LUA_REGISTRYINDEX, detail::kVmTypeKey);
    lua_getfield(L, LUA_GLOBALSINDEX, "math");
    if (lua_istable(L, -1)) lua_getfield(L, -1, "floor");
    detail::FrontSource front = detail::frontSource("floor_division");
    if (!lua_isfunction(L, top + 1) || !lua_isfunction(L, -1) ||
        luaL_loadbuffer(L, front.text.data(), front.text.size(), front.chunkname) != 0) {
        lua_settop(L, top);
        lua_pushcfunction(L, detail::floorDivision);
        return;
    }
    // Stack: type, math, floor, chunk.
    lua_pushvalue(L, top + 1);
    lua_pushvalue(L, top + 3);
    lua_pushcfunction(L, detail::floorDivision);
    lua_call(L, 3, 1);
    lua_replace(L, top + 1);
    lua_settop(L, top + 1);
}

// Pushes the global `name` when it is a function, else nil.
void pushGlobalFunctionOrNil(lua_State* L, const char* name) {
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    if (lua_type(L, -1) != LUA_TFUNCTION) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
}

// Pushes the VM's own function kept in the registry under key (the base library keeps it there),
// else the global `name` when it is a function, else nil.
void pushRegistryFunctionOr(lua_State* L, const char* key, const char* name) {
    lua_getfield(L, LUA_REGISTRYINDEX, key);
    if (lua_type(L, -1) == LUA_TFUNCTION) return;
    lua_pop(L, 1);
    pushGlobalFunctionOrNil(L, name);
}

// Pushes the global `name` when it is a function, else the fallback.
void pushGlobalFunction(lua_State* L, const char* name, lua_CFunction fallback) {
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    if (lua_type(L, -1) != LUA_TFUNCTION) {
        lua_pop(L, 1);
        lua_pushcfunction(L, fallback);
    }
}

// Pushes the interpolation's tostring: the Lua one (fronts/interpolation_tostring.lua) when the
// VM's own type is at hand.
void pushToString(lua_State* L) {
    int top = lua_gettop(L);
    pushGlobalFunction(L, "tostring", toStringFallback);
    lua_getfield(L, LUA_REGISTRYINDEX, detail::kVmTypeKey);
    detail::FrontSource front = detail::frontSource("interpolation_tostring");
    if (!lua_isfunction(L, top + 2) ||
        luaL_loadbuffer(L, front.text.data(), front.text.size(), front.chunkname) != 0) {
        lua_settop(L, top + 1);
        return;
    }
    lua_insert(L, top + 1);  // chunk, tostring, type
    lua_insert(L, top + 2);  // chunk, type, tostring
    lua_call(L, 2, 1);
}

}  // namespace

void pushHelpers(lua_State* L) {
    lua_createtable(L, 0, 10);
    int table = lua_gettop(L);

    pushFloorDiv(L);
    lua_setfield(L, table, helper::kFloorDiv);

    pushToString(L);
    lua_setfield(L, table, helper::kToString);

    lua_pushcfunction(L, callerGlobals);
    lua_setfield(L, table, helper::kEnv);

    lua_pushcfunction(L, integerConstants);
    lua_setfield(L, table, helper::kIntegers);

    pushGlobalFunction(L, "select", passFallback);
    lua_setfield(L, table, helper::kPass);

    // box, unbox, mcall, iter and step (fronts/helpers.lua).
    detail::loadFront(L, "helpers");
    pushRegistryFunctionOr(L, detail::kVmNextKey, "next");
    pushGlobalFunctionOrNil(L, "type");
    pushRegistryFunctionOr(L, detail::kVmRawMetatableKey, "getmetatable");
    pushGlobalFunction(L, "next", nextFallback);
    lua_pushcclosure(L, iterate, 1);
    lua_call(L, 4, 5);
    lua_setfield(L, table, helper::kStep);
    lua_setfield(L, table, helper::kIter);
    lua_setfield(L, table, helper::kMethod);
    lua_setfield(L, table, helper::kUnbox);
    lua_setfield(L, table, helper::kBox);
}

}  // namespace orvane::luau
