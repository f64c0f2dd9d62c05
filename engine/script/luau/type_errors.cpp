// Errors for operations on values that do not support them, in Luau's words: "attempt to index
// nil with 'x'", "attempt to perform arithmetic (add) on nil and number", "attempt to call a nil
// value". The VM looks for a metamethod before it gives up on such an operation, also on the
// types that share one metatable per type (nil, booleans, numbers, functions, threads, strings);
// those metatables hold the functions below, which raise the error at the script's line. The
// metatables are the state's own: getmetatable shows none for these types (strings show their
// view), and every library reads them through luau_getmetatable.
//
// Numbers get no arithmetic or comparison entries: the VM asks the left operand first, and
// `2 * v` must reach the vector's metamethods.
#include <cstring>

#include "engine/script/luau/api_internal.h"

namespace orvane::luau::detail {
namespace {

// The type name Luau's messages use: a userdata's __type where it has one.
const char* operandTypeName(lua_State* L, int idx) {
    if (luau_type(L, idx) == LUA_TUSERDATA && luauL_getmetafield(L, idx, "__type")) {
        const char* name = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
        lua_pop(L, 1);  // the metatable keeps the string alive
        if (name) return name;
    }
    return luauL_typename(L, idx);
}

bool isTypeError(lua_CFunction f);

// The VM asks the left operand's type first: when the other operand has a metamethod of its own
// for the event, that one runs, as it would have without these metatables.
bool callOwnMetamethod(lua_State* L, const char* event) {
    lua_settop(L, 2);
    for (int i = 1; i <= 2; ++i) {
        if (!luauL_getmetafield(L, i, event)) continue;
        if (lua_type(L, -1) == LUA_TFUNCTION && isTypeError(lua_tocfunction(L, -1))) {
            lua_pop(L, 1);
            continue;
        }
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 2);
        lua_call(L, 2, 1);
        return true;
    }
    return false;
}

constexpr char kAdd[] = "add", kSub[] = "sub", kMul[] = "mul", kDiv[] = "div", kMod[] = "mod", kPow[] = "pow",
               kUnm[] = "unm", kLess[] = "<", kLessEqual[] = "<=";

// Op names the operation in the message; the event is "__" followed by it.
template <const char* Op>
int arithmetic(lua_State* L) {
    char event[8] = "__";
    std::strncat(event, Op, 5);
    if (std::strcmp(Op, "unm") != 0 && callOwnMetamethod(L, event)) return 1;
    const char* a = operandTypeName(L, 1);
    const char* b = operandTypeName(L, 2);
    if (std::strcmp(Op, "unm") == 0 || std::strcmp(a, b) == 0)
        luauL_error(L, "attempt to perform arithmetic (%s) on %s", Op, a);
    luauL_error(L, "attempt to perform arithmetic (%s) on %s and %s", Op, a, b);
    return 0;
}

template <const char* Op>
int comparison(lua_State* L) {
    luauL_error(L, "attempt to compare %s %s %s", operandTypeName(L, 1), Op, operandTypeName(L, 2));
    return 0;
}

int concatenation(lua_State* L) {
    if (callOwnMetamethod(L, "__concat")) return 1;
    luauL_error(L, "attempt to concatenate %s with %s", operandTypeName(L, 1), operandTypeName(L, 2));
    return 0;
}

// __index and __newindex: (object, key).
int indexing(lua_State* L) {
    const char* type = operandTypeName(L, 1);
    if (lua_type(L, 2) == LUA_TSTRING) luauL_error(L, "attempt to index %s with '%s'", type, lua_tostring(L, 2));
    luauL_error(L, "attempt to index %s with %s", type, operandTypeName(L, 2));
    return 0;
}

// __call: (object, arguments...). A method that was not found names itself and its object.
int calling(lua_State* L) {
    lua_Debug ar;
    if (lua_gettop(L) >= 2 && lua_getstack(L, 0, &ar) && lua_getinfo(L, "n", &ar) && ar.namewhat != nullptr &&
        std::strcmp(ar.namewhat, "method") == 0 && ar.name != nullptr) {
        luauL_error(L, "attempt to call missing method '%s' of %s", ar.name, operandTypeName(L, 2));
    }
    luauL_error(L, "attempt to call a %s value", operandTypeName(L, 1));
    return 0;
}

int length(lua_State* L) {
    luauL_error(L, "attempt to get length of a %s value", operandTypeName(L, 1));
    return 0;
}

// Sets the error entries on the table on top of the stack.
void setEntries(lua_State* L, bool withArithmetic) {
    const Function common[] = {
        {"__index", indexing}, {"__newindex", indexing}, {"__call", calling},
        {"__concat", concatenation}, {"__len", length}, {nullptr, nullptr},
    };
    const Function operators[] = {
        {"__add", arithmetic<kAdd>}, {"__sub", arithmetic<kSub>}, {"__mul", arithmetic<kMul>},
        {"__div", arithmetic<kDiv>}, {"__mod", arithmetic<kMod>}, {"__pow", arithmetic<kPow>},
        {"__unm", arithmetic<kUnm>}, {"__lt", comparison<kLess>}, {"__le", comparison<kLessEqual>},
        {nullptr, nullptr},
    };
    for (const Function* f = common; f->name; ++f) {
        lua_pushcfunction(L, f->fn);
        lua_setfield(L, -2, f->name);
    }
    if (!withArithmetic) return;
    for (const Function* f = operators; f->name; ++f) {
        lua_pushcfunction(L, f->fn);
        lua_setfield(L, -2, f->name);
    }
}

bool isTypeError(lua_CFunction f) {
    for (lua_CFunction e : {arithmetic<kAdd>, arithmetic<kSub>, arithmetic<kMul>, arithmetic<kDiv>, arithmetic<kMod>,
                            arithmetic<kPow>, arithmetic<kUnm>, comparison<kLess>, comparison<kLessEqual>, concatenation,
                            indexing, calling, length})
        if (f == e) return true;
    return false;
}

}  // namespace

void openTypeErrors(lua_State* L) {
    // nil, a boolean, a number, a function and a thread stand for their types.
    lua_pushnil(L);
    lua_pushboolean(L, 0);
    lua_pushnumber(L, 0);
    lua_pushcfunction(L, length);
    lua_newthread(L);
    int last = lua_gettop(L);
    for (int i = last - 4; i <= last; ++i) {
        lua_createtable(L, 0, 14);
        setEntries(L, lua_type(L, i) != LUA_TNUMBER);
        lua_setmetatable(L, i);
    }
    lua_settop(L, last - 5);
    // Strings keep their metatable, which reads the string library; everything but indexing
    // fails on them with Luau's words. (Arithmetic on numeric strings converts them first.)
    lua_pushliteral(L, "");
    if (lua_getmetatable(L, -1)) {
        const Function entries[] = {
            {"__call", calling}, {"__concat", concatenation}, {"__add", arithmetic<kAdd>},
            {"__sub", arithmetic<kSub>}, {"__mul", arithmetic<kMul>}, {"__div", arithmetic<kDiv>},
            {"__mod", arithmetic<kMod>}, {"__pow", arithmetic<kPow>}, {"__unm", arithmetic<kUnm>},
            {nullptr, nullptr},
        };
        for (const Function* f = entries; f->name; ++f) {
            lua_pushcfunction(L, f->fn);
            lua_setfield(L, -2, f->name);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

bool hasTypeMetatable(lua_State* L, int idx) {
    switch (lua_type(L, idx)) {
        case LUA_TNIL:
        case LUA_TBOOLEAN:
        case LUA_TNUMBER:
        case LUA_TFUNCTION:
        case LUA_TTHREAD: return true;
        default: return false;
    }
}

}  // namespace orvane::luau::detail
