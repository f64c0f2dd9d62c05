// The bit32 library: 32-bit operations on numbers taken modulo 2^32.
#include <cmath>

extern "C" {
#include <lualib.h>
}

#include "engine/script/luau/api_internal.h"
#include "engine/script/luau/fronts.h"

namespace orvane::luau::detail {
namespace {

constexpr uint32_t kAllOnes = 0xffffffffu;

// Raises a type error unless the value is a number or a string that Lua can convert to one. The
// wrap is done by toUint32, so -1 arrives as 0xffffffff.
uint32_t arg(lua_State* L, int narg) {
    int isnum = 0;
    double d = lua_tonumberx(L, narg, &isnum);
    if (!isnum) luaL_typeerror(L, narg, "number");
    return toUint32(d);
}

// Goes through double because a double holds each 32-bit value exactly; the result is therefore
// never negative.
int push(lua_State* L, uint32_t r) {
    lua_pushnumber(L, double(r));
    return 1;
}

// Starts from all ones, the neutral value of AND, so a call without arguments gives 4294967295
// from band and true from btest.
uint32_t andAll(lua_State* L) {
    int n = lua_gettop(L);
    uint32_t r = kAllOnes;
    for (int i = 1; i <= n; i++) r &= arg(L, i);
    return r;
}

int band(lua_State* L) { return push(L, andAll(L)); }
int btest(lua_State* L) {
    lua_pushboolean(L, andAll(L) != 0);
    return 1;
}
int bor(lua_State* L) {
    int n = lua_gettop(L);
    uint32_t r = 0;
    for (int i = 1; i <= n; i++) r |= arg(L, i);
    return push(L, r);
}
int bxor(lua_State* L) {
    int n = lua_gettop(L);
    uint32_t r = 0;
    for (int i = 1; i <= n; i++) r ^= arg(L, i);
    return push(L, r);
}
int bnot(lua_State* L) { return push(L, ~arg(L, 1)); }

// A positive disp shifts left, a negative one right. Counts of 32 or more are answered with 0 up
// front, since C++ leaves a shift by the full width undefined; the same test keeps INT32_MIN from
// being negated.
uint32_t shifted(uint32_t r, int disp) {
    if (disp < 0) {
        return disp <= -32 ? 0 : r >> -disp;
    }
    return disp >= 32 ? 0 : r << disp;
}

int lshift(lua_State* L) { return push(L, shifted(arg(L, 1), luauL_checkinteger(L, 2))); }
int rshift(lua_State* L) {
    int disp = luauL_checkinteger(L, 2);
    // A right shift is a left shift by the negated count. INT32_MIN has no positive counterpart,
    // so INT32_MAX stands in; both shift out all bits.
    return push(L, shifted(arg(L, 1), disp == INT32_MIN ? INT32_MAX : -disp));
}

// A count outside the int range reads as the smallest int, a shift to the left by all bits.
int arshift(lua_State* L) {
    uint32_t r = arg(L, 1);
    int disp = intArgument(L, 2);
    // Only a right shift of a value with its top bit set needs ones filled in; the other cases
    // equal the logical shift.
    if (disp < 0 || !(r & 0x80000000u)) return push(L, shifted(r, disp == INT32_MIN ? INT32_MAX : -disp));
    if (disp >= 32) return push(L, kAllOnes);
    // The second operand fills the vacated top bits: 0x80000000 by 4 gives 0x08000000 | 0xf0000000
    // = 0xf8000000.
    return push(L, (r >> disp) | ~(kAllOnes >> disp));
}

// The mask takes the count modulo 32 for negative counts too: -1 becomes 31. Zero returns early
// because r >> 32 would be undefined.
uint32_t rotated(uint32_t r, int disp) {
    int i = disp & 31;
    return i == 0 ? r : (r << i) | (r >> (32 - i));
}

int lrotate(lua_State* L) { return push(L, rotated(arg(L, 1), luauL_checkinteger(L, 2))); }
int rrotate(lua_State* L) {
    int disp = luauL_checkinteger(L, 2);
    // Masked before it is negated, so INT32_MIN cannot overflow; a right rotation by 1 becomes -1,
    // which rotated turns into 31 to the left.
    return push(L, rotated(arg(L, 1), -(disp & 31)));
}

// The field and width arguments of extract and replace.
int fieldArgs(lua_State* L, int farg, int* width) {
    int f = luauL_checkinteger(L, farg);
    int w = luauL_optinteger(L, farg + 1, 1);
    luauL_argcheck(L, 0 <= f, farg, "field cannot be negative");
    luauL_argcheck(L, 0 < w, farg + 1, "width must be positive");
    // Compares w with 32 - f rather than adding the two, as f + w could overflow for a large
    // width. Field 31 leaves room for width 1 only.
    if (f > 31 || w > 32 - f) luauL_error(L, "trying to access non-existent bits");
    *width = w;
    return f;
}

// Width 32 is answered apart, because shifting by it is undefined. Width 3 gives ~0xfffffff8 = 7.
uint32_t mask(int width) { return width >= 32 ? kAllOnes : ~(kAllOnes << width); }

int extract(lua_State* L) {
    uint32_t r = arg(L, 1);
    int w = 0;
    int f = fieldArgs(L, 2, &w);
    return push(L, (r >> f) & mask(w));
}

int replace(lua_State* L) {
    uint32_t r = arg(L, 1);
    uint32_t v = arg(L, 2);
    int w = 0;
    int f = fieldArgs(L, 3, &w);
    uint32_t m = mask(w);
    // Clears the field, then sets it from the low bits of v: with r = 0xff, v = 1, field 4 and
    // width 2, m is 3 and the result is 0xcf | 0x10 = 0xdf.
    return push(L, (r & ~(m << f)) | ((v & m) << f));
}

int countlz(lua_State* L) {
    uint32_t r = arg(L, 1);
    // The builtin is undefined for 0, so that case is answered with the full width.
    return push(L, r == 0 ? 32 : uint32_t(__builtin_clz(r)));
}

int countrz(lua_State* L) {
    uint32_t r = arg(L, 1);
    return push(L, r == 0 ? 32 : uint32_t(__builtin_ctz(r)));
}

int byteswap(lua_State* L) { return push(L, __builtin_bswap32(arg(L, 1))); }

}  // namespace

uint32_t toUint32(double d) {
    // Most arguments are whole numbers well inside 64 bits: the conversion alone is exact then.
    if (d > -9007199254740992.0 && d < 9007199254740992.0) return uint32_t(uint64_t(int64_t(d)));
    if (!std::isfinite(d)) return 0;
    // fmod is exact and keeps the sign of its first operand, hence the step below: -(2^53 + 2)
    // leaves -2, which becomes 4294967294.
    double m = std::fmod(std::trunc(d), 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return uint32_t(m);
}

void openBit32(lua_State* L) {
    static const Function functions[] = {
        {"arshift", arshift}, {"band", band},       {"bnot", bnot},         {"bor", bor},
        {"btest", btest},     {"bxor", bxor},       {"byteswap", byteswap}, {"countlz", countlz},
        {"countrz", countrz}, {"extract", extract}, {"lrotate", lrotate},   {"lshift", lshift},
        {"replace", replace}, {"rrotate", rrotate}, {"rshift", rshift},     {nullptr, nullptr},
    };
    lua_newtable(L);
    setFunctions(L, functions);
    int table = lua_gettop(L);
    // The VM's bit library registers itself as a global and a loaded module: taken out again.
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    // Noted before luaopen_bit runs, as it decides the cleanup: an existing _LOADED table loses
    // only its bit entry, while one that appears during the call is removed whole.
    bool hadLoaded = !lua_isnil(L, -1);
    lua_pop(L, 1);
    lua_pushcfunction(L, luaopen_bit);
    lua_call(L, 0, 0);
    lua_getfield(L, LUA_GLOBALSINDEX, "bit");
    // The copy goes to the registry before the global is cleared. openBuffer looks for it there,
    // so its fronts are installed only if this function has run first.
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kVmBitKey);
    lua_pushnil(L);
    lua_setfield(L, LUA_GLOBALSINDEX, "bit");
    if (hadLoaded) {
        lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
        lua_pushnil(L);
        lua_setfield(L, -2, "bit");
        lua_pop(L, 1);
    } else {
        lua_pushnil(L);
        lua_setfield(L, LUA_REGISTRYINDEX, "_LOADED");
    }
    lua_getfield(L, LUA_REGISTRYINDEX, kVmTypeKey);
    bool haveType = lua_isfunction(L, -1);
    lua_pop(L, 1);
    // The top of the stack is still the bit table fetched from the globals above.
    if (lua_istable(L, -1) && haveType) {
        // The usual calls go to the VM's bit operations (fronts/bit32.lua), the rest to the C
        // functions.
        loadFront(L, "bit32");
        // Moves the loaded front below the bit table, which so becomes the first of the five
        // arguments: bit table, library table, floor, select and the VM's type function.
        lua_insert(L, -2);
        lua_pushvalue(L, table);
        lua_getfield(L, LUA_GLOBALSINDEX, "math");
        lua_getfield(L, -1, "floor");
        lua_remove(L, -2);
        lua_getfield(L, LUA_GLOBALSINDEX, "select");
        lua_getfield(L, LUA_REGISTRYINDEX, kVmTypeKey);
        lua_call(L, 5, 0);
        nameLuaFronts(L, table, functions);
    } else {
        // Drops the bit table, which the call consumes in the other branch. Either way the library
        // table is on top for the last lua_setfield.
        lua_pop(L, 1);
    }
    lua_setfield(L, LUA_GLOBALSINDEX, "bit32");
}

}  // namespace orvane::luau::detail
