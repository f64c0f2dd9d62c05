// The coroutine library: the VM's create, running, yield and isyieldable; resume, wrap, status
// and close of our own (closed threads, Luau's messages and a bound on nested resumes).
#include "engine/script/luau/api_internal.h"
#include "engine/script/luau/fronts.h"

namespace orvane::luau::detail {
namespace {

lua_State* checkThread(lua_State* L, int narg) {
    lua_State* co = lua_tothread(L, narg);
    if (!co) luaL_typeerror(L, narg, "thread");
    return co;
}

// Resumes co with the values from index first up; returns the number of results pushed on L
// (after a true where status is asked for), or -1 with the error object pushed.
int resumeWith(lua_State* L, lua_State* co, int first, bool status) {
    int nargs = lua_gettop(L) - first + 1;
    if (const char* refusal = resumeRefusal(lua_costatus(L, co))) {
        lua_pushstring(L, refusal);
        return -1;
    }
    if (nargs > 0 && !lua_checkstack(co, nargs + LUA_MINSTACK)) {
        lua_pushliteral(L, "too many arguments to resume");
        return -1;
    }
    lua_xmove(L, co, nargs);
    int result = resumeSuspended(co, nargs);
    if (result != LUA_OK && result != LUA_YIELD) {
        lua_pushvalue(co, -1);  // the error stays on the coroutine too, for close
        lua_xmove(co, L, 1);
        return -1;
    }
    // A C function has LUA_MINSTACK free slots on entry, and the arguments have left.
    int nresults = lua_gettop(co);
    if (nresults >= LUA_MINSTACK && !lua_checkstack(L, nresults + 1)) {
        lua_pop(co, nresults);
        lua_pushliteral(L, "too many results to resume");
        return -1;
    }
    if (status) lua_pushboolean(L, 1);
    lua_xmove(co, L, nresults);
    return nresults + (status ? 1 : 0);
}

int resume(lua_State* L) {
    lua_State* co = checkThread(L, 1);
    int n = resumeWith(L, co, 2, true);
    if (n < 0) {
        lua_pushboolean(L, 0);
        lua_insert(L, -2);
        return 2;
    }
    return n;
}

// Resumes the thread given first with the rest of the values: what a function that
// coroutine.wrap returned does.
int resumeWrapped(lua_State* L) {
    lua_State* co = checkThread(L, 1);
    int n = resumeWith(L, co, 2, false);
    if (n >= 0) return n;
    if (lua_type(L, -1) == LUA_TSTRING) {
        luaL_where(L, 1);
        lua_insert(L, -2);
        lua_concat(L, 2);
    }
    return lua_error(L);
}

// Upvalue 1: the chunk's function that makes a wrapping function for a thread.
int wrap(lua_State* L) {
    luauL_checktype(L, 1, LUA_TFUNCTION);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_State* co = lua_newthread(L);
    lua_pushvalue(L, 1);
    lua_xmove(L, co, 1);
    lua_call(L, 1, 1);
    return 1;
}

int status(lua_State* L) {
    static const char* const names[] = {"running", "suspended", "normal", "dead", "dead"};
    lua_pushstring(L, names[lua_costatus(L, checkThread(L, 1))]);
    return 1;
}

int close(lua_State* L) {
    lua_State* co = checkThread(L, 1);
    switch (lua_costatus(L, co)) {
        case LUA_CORUN: luauL_error(L, "cannot close running coroutine");
        case LUA_CONOR: luauL_error(L, "cannot close normal coroutine");
        case LUA_COERR:
            // The error is reported once; closed again, the coroutine is plainly dead.
            markClosed(L, 1);
            lua_pushboolean(L, 0);
            if (lua_gettop(co) > 0) {
                lua_pushvalue(co, -1);
                lua_xmove(co, L, 1);
                return 2;
            }
            return 1;
        case LUA_COSUS:
            if (lua_status(co) == LUA_YIELD) markClosed(L, 1);
            lua_settop(co, 0);
            break;
        default: break;
    }
    lua_pushboolean(L, 1);
    return 1;
}

}  // namespace

void openCoroutine(lua_State* L) {
    static const Function functions[] = {
        {"resume", resume}, {"status", status}, {"close", close}, {nullptr, nullptr},
    };
    lua_getfield(L, LUA_GLOBALSINDEX, "coroutine");
    setFunctions(L, functions);
    loadFront(L, "coroutine_wrap");
    pushFunction(L, resumeWrapped, "wrap");
    lua_call(L, 1, 1);
    lua_pushcclosurek(L, wrap, "wrap", 1, nullptr);
    lua_setfield(L, -2, "wrap");
    lua_pop(L, 1);
}

}  // namespace orvane::luau::detail
