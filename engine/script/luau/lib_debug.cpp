// The debug library of scripts: info and traceback only.
#include <climits>
#include <cstdio>
#include <cstring>

#include "engine/script/luau/api_internal.h"

extern "C" {
#include <lualib.h>
}

namespace orvane::luau::detail {
namespace {

constexpr int kTracebackHead = 10;
constexpr int kTracebackTail = 11;

// The arity of the function on top of L: its parameter count and whether it takes varargs. The
// VM's own debug.getinfo knows both: it is info's upvalue, where nothing else reaches it.
void arity(lua_State* L, int* params, bool* vararg) {
    *params = 0;
    *vararg = true;
    if (lua_iscfunction(L, -1)) return;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, -2);
    lua_pushliteral(L, "u");
    guardedCall(L, 2, 1);
    lua_getfield(L, -1, "nparams");
    lua_getfield(L, -2, "isvararg");
    *params = int(lua_tointeger(L, -2));
    *vararg = lua_toboolean(L, -1);
    lua_pop(L, 3);
}

// Both functions take an optional thread first: sets L1 and returns the index after it.
int threadArgument(lua_State* L, lua_State*& L1) {
    if (lua_isthread(L, 1)) {
        L1 = lua_tothread(L, 1);
        return 2;
    }
    L1 = L;
    return 1;
}

int info(lua_State* L) {
    lua_State* L1 = nullptr;
    int arg = threadArgument(L, L1);
    const char* options = luauL_checkstring(L, arg + 1);
    bool seen[128] = {};
    for (const char* p = options; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (!std::strchr("slnaf", c)) luauL_argerror(L, arg + 1, "invalid option");
        if (seen[c]) luauL_argerror(L, arg + 1, "duplicate option");
        seen[c] = true;
    }
    lua_Debug ar{};
    bool isLevel = false;
    if (lua_type(L, arg) == LUA_TNUMBER) {
        int level = luauL_checkinteger(L, arg);
        luauL_argcheck(L, level >= 0, arg, "level can't be negative");
        if (!lua_getstack(L1, level, &ar)) return 0;
        lua_getinfo(L1, "Slnf", &ar);
        if (L1 != L) lua_xmove(L1, L, 1);
        isLevel = true;
    } else if (lua_isfunction(L, arg)) {
        lua_pushvalue(L, arg);
        lua_pushvalue(L, -1);
        lua_getinfo(L, ">S", &ar);
    } else {
        luaL_typeerror(L, arg, "function or level");
    }
    int function = lua_gettop(L);
    // The layer's library functions written in Lua show as the built-ins they stand for.
    bool library = luau_islibrarysource(ar.source);
    bool builtin = library || lua_iscfunction(L, function);
    int results = 0;
    luaL_checkstack(L, 6, "too many results");
    for (const char* p = options; *p; ++p) {
        switch (*p) {
            case 's': lua_pushstring(L, library ? "[C]" : ar.short_src); break;
            case 'l': lua_pushinteger(L, library ? -1 : isLevel ? ar.currentline : ar.linedefined); break;
            case 'n': {
                lua_pushvalue(L, function);
                const char* name = builtin ? debugNameOf(L) : nullptr;
                lua_pop(L, 1);
                if (!name && isLevel) name = ar.name;
                if (name) {
                    lua_pushstring(L, name);
                } else {
                    lua_pushnil(L);
                }
                break;
            }
            case 'a': {
                int params = 0;
                bool vararg = false;
                if (!library) {
                    lua_pushvalue(L, function);
                    arity(L, &params, &vararg);
                    lua_pop(L, 1);
                } else {
                    vararg = true;
                }
                lua_pushinteger(L, params);
                lua_pushboolean(L, vararg);
                results++;
                break;
            }
            case 'f':
                // A frame's function goes to the script only when the script could name it
                // anyway; the layer's own functions and the VM's raw ones stay hidden.
                lua_pushvalue(L, function);
                if (isLevel && !revealableFunction(L)) {
                    lua_pop(L, 1);
                    lua_pushnil(L);
                }
                break;
        }
        results++;
    }
    return results;
}

int traceback(lua_State* L) {
    lua_State* L1 = nullptr;
    int arg = threadArgument(L, L1);
    if (!lua_isnoneornil(L, arg) && lua_type(L, arg) != LUA_TSTRING) {
        lua_pushvalue(L, arg);  // anything else comes back as it was
        return 1;
    }
    int level = luauL_optinteger(L, arg + 1, L1 == L ? 1 : 0);
    luauL_argcheck(L, level >= 0, arg + 1, "level can't be negative");
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    if (lua_type(L, arg) == LUA_TSTRING) {
        lua_pushvalue(L, arg);
        luaL_addvalue(&b);
        luaL_addchar(&b, '\n');
    }
    // The depth of the stack, found by doubling then halving (each probe walks the frames). A
    // level past the stack lists nothing; below it the probes stay within the stack's few
    // thousand frames.
    lua_Debug ar;
    if (level >= INT_MAX / 4) level = INT_MAX / 4;
    int low = level, high = level + 1;
    while (lua_getstack(L1, high - 1, &ar)) {
        low = high;
        high *= 2;
    }
    while (low < high - 1) {
        int mid = low + (high - low) / 2;
        if (lua_getstack(L1, mid - 1, &ar)) {
            low = mid;
        } else {
            high = mid;
        }
    }
    int depth = lua_getstack(L1, low - 1, &ar) ? low : level;
    for (int lv = level; lv < depth; ++lv) {
        if (depth - level > kTracebackHead + kTracebackTail && lv == level + kTracebackHead) {
            luaL_addstring(&b, "...\n");
            lv = depth - kTracebackTail;
        }
        lua_getstack(L1, lv, &ar);
        lua_getinfo(L1, "Sln", &ar);
        luaL_addstring(&b, ar.short_src);
        if (ar.currentline > 0) {
            char line[16];
            std::snprintf(line, sizeof line, ":%d", ar.currentline);
            luaL_addstring(&b, line);
        }
        if (ar.name) {
            luaL_addstring(&b, " function ");
            luaL_addstring(&b, ar.name);
        }
        luaL_addchar(&b, '\n');
    }
    luaL_pushresult(&b);
    return 1;
}

}  // namespace

void openDebug(lua_State* L) {
    // The VM's debug library is opened only to keep its getinfo for the arity of functions (and
    // its getmetatable, which openBase keeps).
    lua_pushcfunction(L, luaopen_debug);
    lua_call(L, 0, 1);
    lua_getfield(L, -1, "getinfo");
    lua_replace(L, -2);
    static const Function functions[] = {{"traceback", traceback}, {nullptr, nullptr}};
    lua_newtable(L);
    lua_insert(L, -2);
    lua_pushcclosurek(L, info, "info", 1, nullptr);
    lua_setfield(L, -2, "info");
    setFunctions(L, functions);
    lua_setfield(L, LUA_GLOBALSINDEX, "debug");
}

}  // namespace orvane::luau::detail
