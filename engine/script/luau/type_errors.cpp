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
    // A string that reads as a number times or over a vector: the vector arithmetic the other
    // order reaches through the vector's metamethods.
    if (lua_type(L, 1) == LUA_TSTRING && lua_isvector(L, 2)) {
        if (std::strcmp(Op, "mul") == 0) return vectorMul(L);
        if (std::strcmp(Op, "div") == 0) return vectorDiv(L);
    }
    const char* a = messageTypeName(L, 1);
    const char* b = messageTypeName(L, 2);
    if (std::strcmp(Op, "unm") == 0 || std::strcmp(a, b) == 0)
        luauL_error(L, "attempt to perform arithmetic (%s) on %s", Op, a);
    luauL_error(L, "attempt to perform arithmetic (%s) on %s and %s", Op, a, b);
    return 0;
}

template <const char* Op>
int comparison(lua_State* L) {
    luauL_error(L, "attempt to compare %s %s %s", messageTypeName(L, 1), Op, messageTypeName(L, 2));
    return 0;
}

int concatenation(lua_State* L) {
    if (callOwnMetamethod(L, "__concat")) return 1;
    luauL_error(L, "attempt to concatenate %s with %s", messageTypeName(L, 1), messageTypeName(L, 2));
    return 0;
}

// __index and __newindex: (object, key).
int indexing(lua_State* L) {
    const char* type = messageTypeName(L, 1);
    if (lua_type(L, 2) == LUA_TSTRING) luauL_error(L, "attempt to index %s with '%s'", type, lua_tostring(L, 2));
    luauL_error(L, "attempt to index %s with %s", type, messageTypeName(L, 2));
    return 0;
}

// __call: (object, arguments...). A method that was not found names itself and its object; the
// iterator of a for-in loop (pairs replaced by a function that returns no function) names what
// the loop could not iterate over.
int calling(lua_State* L) {
    lua_Debug ar;
    if (lua_getstack(L, 0, &ar) && lua_getinfo(L, "n", &ar) && ar.name != nullptr) {
        if (std::strcmp(ar.name, "(for generator)") == 0) {
            luauL_error(L, "attempt to iterate over a %s value", messageTypeName(L, 1));
        }
        if (lua_gettop(L) >= 2 && ar.namewhat != nullptr && std::strcmp(ar.namewhat, "method") == 0) {
            luauL_error(L, "attempt to call missing method '%s' of %s", ar.name, messageTypeName(L, 2));
        }
    }
    luauL_error(L, "attempt to call a %s value", messageTypeName(L, 1));
    return 0;
}

int length(lua_State* L) {
    luauL_error(L, "attempt to get length of a %s value", messageTypeName(L, 1));
    return 0;
}

// The entries, by the types that get them.
const Function kIndexing[] = {{"__index", indexing}, {"__newindex", indexing}, {"__len", length}, {nullptr, nullptr}};
const Function kCallAndConcat[] = {{"__call", calling}, {"__concat", concatenation}, {nullptr, nullptr}};
const Function kArithmetic[] = {
    {"__add", arithmetic<kAdd>}, {"__sub", arithmetic<kSub>}, {"__mul", arithmetic<kMul>}, {"__div", arithmetic<kDiv>},
    {"__mod", arithmetic<kMod>}, {"__pow", arithmetic<kPow>}, {"__unm", arithmetic<kUnm>}, {nullptr, nullptr},
};
const Function kComparison[] = {{"__lt", comparison<kLess>}, {"__le", comparison<kLessEqual>}, {nullptr, nullptr}};

bool isTypeError(lua_CFunction f) {
    for (const Function* list : {kIndexing, kCallAndConcat, kArithmetic, kComparison})
        for (const Function* e = list; e->name; ++e)
            if (f == e->fn) return true;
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
        setFunctions(L, kIndexing);
        setFunctions(L, kCallAndConcat);
        if (lua_type(L, i) != LUA_TNUMBER) {
            setFunctions(L, kArithmetic);
            setFunctions(L, kComparison);
        }
        lua_setmetatable(L, i);
    }
    lua_settop(L, last - 5);
    // Strings keep their metatable, which reads the string library; everything but indexing
    // fails on them with Luau's words. (Arithmetic on numeric strings converts them first.)
    lua_pushliteral(L, "");
    if (lua_getmetatable(L, -1)) {
        setFunctions(L, kCallAndConcat);
        setFunctions(L, kArithmetic);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

void setUnsupportedOperations(lua_State* L) {
    for (const Function* list : {kIndexing, kCallAndConcat, kArithmetic, kComparison}) setFunctions(L, list);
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
