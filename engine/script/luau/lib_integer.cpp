// The integer library: 64-bit integers, which no operator accepts, made, compared, combined and
// converted by these functions. Arithmetic wraps around modulo 2^64; shifts and bit fields work
// on the two's complement bits.
#include <cmath>
#include <cstring>

#include "engine/script/luau/api_internal.h"
#include "engine/script/luau/number_format.h"

namespace orvane::luau::detail {
namespace {

// Operands reach the functions below through this check, which raises a type error naming the
// argument's position. The error call does not return, so the initial 0 never stands in for a bad
// argument.
int64_t check(lua_State* L, int narg) {
    int64_t value = 0;
    if (!integerAt(L, narg, &value)) luaL_typeerror(L, narg, "integer");
    return value;
}

int push(lua_State* L, int64_t value) {
    pushInteger(L, value);
    return 1;
}

// Results computed on unsigned values come back through this overload, because unsigned overflow
// wraps in C++ while signed overflow is undefined. The bits are kept and only read as signed: 2^64
// - 1 is pushed as -1. A plain int matches neither overload better than the other, hence the
// int64_t casts at some calls.
int push(lua_State* L, uint64_t bits) { return push(L, int64_t(bits)); }

int pushBoolean(lua_State* L, bool value) {
    lua_pushboolean(L, value);
    return 1;
}

// ---- Conversions ---------------------------------------------------------------------------------

// The integer a number stands for: nil unless it is whole and within range.
int create(lua_State* L) {
    double d = luauL_checknumber(L, 1);
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    // The upper bound is exclusive because 2^63 itself does not fit, while -2^63 does. The range
    // test precedes the cast, which is undefined for values out of range, and NaN fails the
    // comparisons and so gives nil.
    if (d >= -kLimit && d < kLimit && std::trunc(d) == d) return push(L, int64_t(d));
    lua_pushnil(L);
    return 1;
}

// The nearest number.
int tonumber(lua_State* L) {
    // Beyond 2^53 in magnitude a double cannot hold every integer, so the result may be rounded:
    // 9007199254740993 becomes 9007199254740992.
    lua_pushnumber(L, double(check(L, 1)));
    return 1;
}

// Text that does not parse gives nil, but a base outside 2 to 36 raises an error.
int fromstring(lua_State* L) {
    size_t len = 0;
    const char* text = luauL_checklstring(L, 1, &len);
    int base = 10;
    if (!lua_isnoneornil(L, 2)) {
        base = luauL_checkinteger(L, 2);
        luauL_argcheck(L, base >= 2 && base <= 36, 2, "base out of range");
    }
    chargeWork(L, len);
    // The view carries the explicit length, so a zero byte inside the string is part of what is
    // parsed instead of ending it.
    std::optional<int64_t> value = parseIntegerText(std::string_view(text, len), base);
    if (!value) {
        lua_pushnil(L);
        return 1;
    }
    return push(L, *value);
}

// ---- Arithmetic ------------------------------------------------------------------------------------

int add(lua_State* L) { return push(L, uint64_t(check(L, 1)) + uint64_t(check(L, 2))); }
int sub(lua_State* L) { return push(L, uint64_t(check(L, 1)) - uint64_t(check(L, 2))); }
// The low 64 bits of a product are the same for signed and unsigned operands, so the unsigned
// product also serves negative values.
int mul(lua_State* L) { return push(L, uint64_t(check(L, 1)) * uint64_t(check(L, 2))); }
// The least integer has no positive counterpart and wraps back to itself.
int neg(lua_State* L) { return push(L, uint64_t(0) - uint64_t(check(L, 1))); }

struct Operands {
    int64_t a, b;
};

// The operands of a division; the divisor is not 0. overflowRaises: the least integer divided by
// -1 (whose quotient does not fit) raises; otherwise the caller handles a divisor of -1.
Operands divisionOperands(lua_State* L, bool overflowRaises) {
    // Braces evaluate their elements left to right, so when both arguments are bad the first is
    // the one reported.
    Operands o{check(L, 1), check(L, 2)};
    if (o.b == 0) luauL_error(L, "division by zero");
    if (overflowRaises && o.b == -1 && o.a == INT64_MIN) luauL_error(L, "integer overflow");
    return o;
}

// Truncating division.
int div(lua_State* L) {
    Operands o = divisionOperands(L, true);
    return push(L, o.a / o.b);
}

// Floor division.
int idiv(lua_State* L) {
    Operands o = divisionOperands(L, true);
    int64_t q = o.a / o.b;
    // C++ division truncates towards zero, so an inexact quotient of operands with different signs
    // is one too high: -7 by 2 gives -3 with remainder -1, and becomes -4.
    if (o.a % o.b != 0 && (o.a < 0) != (o.b < 0)) --q;
    return push(L, q);
}

// The remainder of floor division: the sign of the divisor.
int mod(lua_State* L) {
    Operands o = divisionOperands(L, false);
    // Any integer divided by -1 leaves 0. Returning early keeps the least integer away from the %
    // operator, where that pair is undefined.
    if (o.b == -1) return push(L, int64_t(0));
    int64_t r = o.a % o.b;
    // -7 by 3 leaves -1, which becomes 2; 7 by -3 leaves 1, which becomes -2. The two addends have
    // opposite signs, so the sum cannot overflow.
    if (r != 0 && (r < 0) != (o.b < 0)) r += o.b;
    return push(L, r);
}

// The remainder of truncating division: the sign of the dividend.
int rem(lua_State* L) {
    Operands o = divisionOperands(L, false);
    if (o.b == -1) return push(L, int64_t(0));
    return push(L, o.a % o.b);
}

int udiv(lua_State* L) {
    // Read as unsigned, a divisor of -1 is 2^64 - 1, an ordinary value that needs no special case;
    // only zero has to be refused.
    Operands o = divisionOperands(L, false);
    return push(L, uint64_t(o.a) / uint64_t(o.b));
}

int urem(lua_State* L) {
    Operands o = divisionOperands(L, false);
    return push(L, uint64_t(o.a) % uint64_t(o.b));
}

template <bool Max>
int extreme(lua_State* L) {
    int n = lua_gettop(L);
    // At least one argument is required, since a missing first one fails the check.
    int64_t result = check(L, 1);
    for (int i = 2; i <= n; ++i) {
        int64_t v = check(L, i);
        if (Max ? v > result : v < result) result = v;
    }
    return push(L, result);
}

int clamp(lua_State* L) {
    int64_t v = check(L, 1);
    int64_t min = check(L, 2);
    int64_t max = check(L, 3);
    luauL_argcheck(L, min <= max, 3, "max must be greater than or equal to min");
    return push(L, v < min ? min : (v > max ? max : v));
}

// ---- Comparison -------------------------------------------------------------------------------------

int lt(lua_State* L) { return pushBoolean(L, check(L, 1) < check(L, 2)); }
int le(lua_State* L) { return pushBoolean(L, check(L, 1) <= check(L, 2)); }
int gt(lua_State* L) { return pushBoolean(L, check(L, 1) > check(L, 2)); }
int ge(lua_State* L) { return pushBoolean(L, check(L, 1) >= check(L, 2)); }
// The unsigned comparisons read the same bits without a sign, so -1 counts as 2^64 - 1 and is
// greater than 1.
int ult(lua_State* L) { return pushBoolean(L, uint64_t(check(L, 1)) < uint64_t(check(L, 2))); }
int ule(lua_State* L) { return pushBoolean(L, uint64_t(check(L, 1)) <= uint64_t(check(L, 2))); }
int ugt(lua_State* L) { return pushBoolean(L, uint64_t(check(L, 1)) > uint64_t(check(L, 2))); }
int uge(lua_State* L) { return pushBoolean(L, uint64_t(check(L, 1)) >= uint64_t(check(L, 2))); }

// ---- Bits -----------------------------------------------------------------------------------------------

// All arguments combined by op, starting from start (which no arguments give).
template <typename Op>
uint64_t combined(lua_State* L, uint64_t start, Op op) {
    int n = lua_gettop(L);
    uint64_t result = start;
    for (int i = 1; i <= n; ++i) result = op(result, uint64_t(check(L, i)));
    return result;
}

// All ones leave the other operand of an AND unchanged, so a call without arguments gives -1; for
// OR and XOR that neutral start is 0.
int band(lua_State* L) { return push(L, combined(L, ~uint64_t(0), [](uint64_t a, uint64_t b) { return a & b; })); }
int bor(lua_State* L) { return push(L, combined(L, 0, [](uint64_t a, uint64_t b) { return a | b; })); }
int bxor(lua_State* L) { return push(L, combined(L, 0, [](uint64_t a, uint64_t b) { return a ^ b; })); }
// Without arguments the result is true, because the all-ones start is not zero.
int btest(lua_State* L) {
    return pushBoolean(L, combined(L, ~uint64_t(0), [](uint64_t a, uint64_t b) { return a & b; }) != 0);
}
int bnot(lua_State* L) { return push(L, ~uint64_t(check(L, 1))); }

// The size of a shift by a negative count, which shifts the other way.
uint64_t magnitude(int64_t n) { return n < 0 ? uint64_t(0) - uint64_t(n) : uint64_t(n); }
// C++ leaves a shift by 64 or more undefined, so such counts are answered with 0 here. This also
// covers the magnitude of the least integer, 2^63.
uint64_t shiftedLeft(uint64_t x, uint64_t n) { return n >= 64 ? 0 : x << n; }
uint64_t shiftedRight(uint64_t x, uint64_t n) { return n >= 64 ? 0 : x >> n; }

int lshift(lua_State* L) {
    uint64_t x = uint64_t(check(L, 1));
    int64_t n = check(L, 2);
    return push(L, n < 0 ? shiftedRight(x, magnitude(n)) : shiftedLeft(x, magnitude(n)));
}

int rshift(lua_State* L) {
    uint64_t x = uint64_t(check(L, 1));
    int64_t n = check(L, 2);
    // The shift is done on unsigned bits, so zeros enter from the left: -1 shifted right by 63
    // gives 1.
    return push(L, n < 0 ? shiftedLeft(x, magnitude(n)) : shiftedRight(x, magnitude(n)));
}

// Copies of the sign bit come in from the left; a negative count shifts left.
int arshift(lua_State* L) {
    int64_t x = check(L, 1);
    int64_t n = check(L, 2);
    if (n < 0) return push(L, shiftedLeft(uint64_t(x), magnitude(n)));
    // Once every original bit is shifted out, only copies of the sign remain: -1 for a negative
    // value, otherwise 0.
    if (n >= 64) return push(L, int64_t(x < 0 ? -1 : 0));
    return push(L, x >> n);
}

// The count must be within 0 to 63. Zero is handled apart because the right shift would then be by
// 64.
uint64_t rotatedLeft(uint64_t x, unsigned n) { return n == 0 ? x : (x << n) | (x >> (64 - n)); }

int lrotate(lua_State* L) {
    uint64_t x = uint64_t(check(L, 1));
    // The low six bits reduce the count modulo 64, for negative counts too: -1 becomes 63, a
    // rotation right by one.
    return push(L, rotatedLeft(x, unsigned(uint64_t(check(L, 2)) & 63)));
}

int rrotate(lua_State* L) {
    uint64_t x = uint64_t(check(L, 1));
    // Rotating right by n is rotating left by -n modulo 64, so a count of 1 becomes 63.
    return push(L, rotatedLeft(x, unsigned((uint64_t(0) - uint64_t(check(L, 2))) & 63)));
}

struct Field {
    unsigned at;     // 0..63
    unsigned width;  // 1..64 - at
    // The full width is a separate case, since shifting 1 by 64 is undefined. A width of 8 gives
    // 255.
    uint64_t mask() const { return width == 64 ? ~uint64_t(0) : (uint64_t(1) << width) - 1; }
};

// The field and width arguments of extract and replace, starting at narg.
Field checkField(lua_State* L, int narg) {
    int64_t at = check(L, narg);
    int64_t width = lua_isnoneornil(L, narg + 1) ? 1 : check(L, narg + 1);
    luauL_argcheck(L, at >= 0 && at < 64, narg, "field cannot be negative");
    luauL_argcheck(L, width > 0, narg + 1, "width must be positive");
    // Subtracting from 64 cannot overflow once the position is checked, whereas adding a huge
    // width to it could. Position 60 with width 5 raises, as only 4 bits remain.
    if (width > 64 - at) luauL_error(L, "trying to access non-existent bits");
    return {unsigned(at), unsigned(width)};
}

int extract(lua_State* L) {
    uint64_t x = uint64_t(check(L, 1));
    Field f = checkField(L, 2);
    // With 0xABCD, position 4 and width 8, the shift gives 0xABC and the mask leaves 0xBC.
    return push(L, (x >> f.at) & f.mask());
}

int replace(lua_State* L) {
    uint64_t x = uint64_t(check(L, 1));
    uint64_t v = uint64_t(check(L, 2));
    Field f = checkField(L, 3);
    uint64_t mask = f.mask() << f.at;
    // Bits of v beyond the width are dropped, not reported: putting 0x123 into 0xFFFF at position
    // 4 with width 8 gives 0xF23F.
    return push(L, (x & ~mask) | ((v << f.at) & mask));
}

int countlz(lua_State* L) {
    uint64_t x = uint64_t(check(L, 1));
    // The builtin is undefined for 0, so that case is answered with the full 64.
    return push(L, int64_t(x == 0 ? 64 : __builtin_clzll(x)));
}

int countrz(lua_State* L) {
    uint64_t x = uint64_t(check(L, 1));
    return push(L, int64_t(x == 0 ? 64 : __builtin_ctzll(x)));
}

int bswap(lua_State* L) { return push(L, __builtin_bswap64(uint64_t(check(L, 1)))); }

}  // namespace

void openInteger(lua_State* L) {
    static const Function functions[] = {
        {"create", create},   {"tonumber", tonumber}, {"fromstring", fromstring},
        {"add", add},         {"sub", sub},           {"mul", mul},
        {"div", div},         {"idiv", idiv},         {"mod", mod},
        {"rem", rem},         {"udiv", udiv},         {"urem", urem},
        {"neg", neg},         {"min", extreme<false>}, {"max", extreme<true>},
        {"clamp", clamp},     {"lt", lt},             {"le", le},
        {"gt", gt},           {"ge", ge},             {"ult", ult},
        {"ule", ule},         {"ugt", ugt},           {"uge", uge},
        {"band", band},       {"bor", bor},           {"bxor", bxor},
        {"bnot", bnot},       {"btest", btest},       {"lshift", lshift},
        {"rshift", rshift},   {"arshift", arshift},   {"lrotate", lrotate},
        {"rrotate", rrotate}, {"extract", extract},   {"replace", replace},
        {"countlz", countlz}, {"countrz", countrz},   {"bswap", bswap},
        {nullptr, nullptr},
    };
    // The new table stays on the stack while it is filled, which is why the constants are set at
    // index -2; the last lua_setfield pops it into the global.
    lua_newtable(L);
    setFunctions(L, functions);
    // The limits are pushed as integers because a double cannot represent 2^63 - 1.
    pushInteger(L, INT64_MAX);
    lua_setfield(L, -2, "maxsigned");
    pushInteger(L, INT64_MIN);
    lua_setfield(L, -2, "minsigned");
    lua_setfield(L, LUA_GLOBALSINDEX, "integer");
}

}  // namespace orvane::luau::detail
