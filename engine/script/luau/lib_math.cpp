// The math library: the VM's own functions plus Luau's clamp, sign, round, noise, lerp, map, isnan,
// isinf, isfinite and constants; min, max and random follow the language's rules.
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/script/luau/api_internal.h"
#include "engine/script/luau/fronts.h"

extern "C" {
#include <lualib.h>
}

namespace orvane::luau::detail {
namespace {

// Ken Perlin's permutation for improved noise.
constexpr unsigned char kPermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180,
};

int perm(int i) { return kPermutation[i & 255]; }

float fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }

float lerpf(float t, float a, float b) { return a + t * (b - a); }

float grad(int hash, float x, float y, float z) {
    int h = hash & 15;
    float u = h < 8 ? x : y;
    float v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
    return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
}

// The lattice cell of a floored coordinate modulo the permutation's period, for any float: huge
// values, infinities and NaN included (they never reach an integer conversion).
int cell(float floored) {
    if (!std::isfinite(floored)) return 0;
    return int(std::fmod(floored, 256.0f)) & 255;
}

float perlin(float x, float y, float z) {
    float xflr = std::floor(x), yflr = std::floor(y), zflr = std::floor(z);
    int xi = cell(xflr), yi = cell(yflr), zi = cell(zflr);
    float xf = x - xflr, yf = y - yflr, zf = z - zflr;
    float u = fade(xf), v = fade(yf), w = fade(zf);
    int a = perm(xi) + yi, aa = perm(a) + zi, ab = perm(a + 1) + zi;
    int b = perm(xi + 1) + yi, ba = perm(b) + zi, bb = perm(b + 1) + zi;
    return lerpf(w,
                 lerpf(v, lerpf(u, grad(perm(aa), xf, yf, zf), grad(perm(ba), xf - 1, yf, zf)),
                       lerpf(u, grad(perm(ab), xf, yf - 1, zf), grad(perm(bb), xf - 1, yf - 1, zf))),
                 lerpf(v, lerpf(u, grad(perm(aa + 1), xf, yf, zf - 1), grad(perm(ba + 1), xf - 1, yf, zf - 1)),
                       lerpf(u, grad(perm(ab + 1), xf, yf - 1, zf - 1), grad(perm(bb + 1), xf - 1, yf - 1, zf - 1))));
}

int clamp(lua_State* L) {
    double v = luauL_checknumber(L, 1);
    double min = luauL_checknumber(L, 2);
    double max = luauL_checknumber(L, 3);
    luauL_argcheck(L, min <= max, 3, "max must be greater than or equal to min");
    lua_pushnumber(L, v < min ? min : (v > max ? max : v));
    return 1;
}

int sign(lua_State* L) {
    double v = luauL_checknumber(L, 1);
    lua_pushnumber(L, v > 0 ? 1 : (v < 0 ? -1 : 0));
    return 1;
}

int round(lua_State* L) {
    lua_pushnumber(L, std::round(luauL_checknumber(L, 1)));
    return 1;
}

int noise(lua_State* L) {
    float x = float(luauL_checknumber(L, 1));
    float y = float(luauL_optnumber(L, 2, 0));
    float z = float(luauL_optnumber(L, 3, 0));
    lua_pushnumber(L, perlin(x, y, z));
    return 1;
}

int lerp(lua_State* L) {
    double a = luauL_checknumber(L, 1);
    double b = luauL_checknumber(L, 2);
    double t = luauL_checknumber(L, 3);
    lua_pushnumber(L, t == 1 ? b : a + (b - a) * t);
    return 1;
}

int map(lua_State* L) {
    double x = luauL_checknumber(L, 1);
    double inMin = luauL_checknumber(L, 2);
    double inMax = luauL_checknumber(L, 3);
    double outMin = luauL_checknumber(L, 4);
    double outMax = luauL_checknumber(L, 5);
    lua_pushnumber(L, outMin + (x - inMin) * (outMax - outMin) / (inMax - inMin));
    return 1;
}

// min and max keep the first of equal or unordered values: math.min(1, 0/0) is 1 and
// math.min(0/0, 1) is NaN, as in the language's own library.
int min(lua_State* L) {
    int n = lua_gettop(L);
    double result = luauL_checknumber(L, 1);
    for (int i = 2; i <= n; ++i) {
        double v = luauL_checknumber(L, i);
        if (v < result) result = v;
    }
    lua_pushnumber(L, result);
    return 1;
}

int max(lua_State* L) {
    int n = lua_gettop(L);
    double result = luauL_checknumber(L, 1);
    for (int i = 2; i <= n; ++i) {
        double v = luauL_checknumber(L, i);
        if (v > result) result = v;
    }
    lua_pushnumber(L, result);
    return 1;
}

// The generator behind math.random and math.randomseed: a permuted congruential generator (PCG32,
// the XSH RR output of a 64-bit state) whose seeding and draws give Luau's sequences for a seed.
// Its state is a userdata that only the two functions hold, as their upvalue.
struct Generator {
    uint64_t state;
};

constexpr uint64_t kPcgMultiplier = 6364136223846793005ull;
constexpr uint64_t kPcgIncrement = 105;

uint32_t nextDraw(Generator& g) {
    uint64_t old = g.state;
    g.state = old * kPcgMultiplier + kPcgIncrement;
    uint32_t shifted = uint32_t(((old >> 18) ^ old) >> 27);
    uint32_t rotation = uint32_t(old >> 59);
    return (shifted >> rotation) | (shifted << ((0u - rotation) & 31));
}

void seedGenerator(Generator& g, uint64_t seed) {
    g.state = 0;
    nextDraw(g);
    g.state += seed;
    nextDraw(g);
}

Generator& generatorOf(lua_State* L) {
    return *static_cast<Generator*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// At most two arguments, whole bounds read as C ints (a bound outside their range reads as the
// smallest), and an interval that is not empty. Without bounds: a number in [0, 1) of 64 drawn
// bits; with them, a draw scaled onto the interval.
int random(lua_State* L) {
    Generator& g = generatorOf(L);
    int n = lua_gettop(L);
    if (n > 2) luauL_error(L, "wrong number of arguments");
    if (n == 0) {
        uint32_t low = nextDraw(g);
        uint32_t high = nextDraw(g);
        lua_pushnumber(L, std::ldexp(double(uint64_t(low) | (uint64_t(high) << 32)), -64));
        return 1;
    }
    int low = n == 1 ? 1 : intArgument(L, 1);
    int high = intArgument(L, n);
    luauL_argcheck(L, low <= high, n, "interval is empty");
    uint64_t width = uint64_t(int64_t(high) - int64_t(low) + 1);
    lua_pushnumber(L, double(int64_t(low) + int64_t((uint64_t(nextDraw(g)) * width) >> 32)));
    return 1;
}

int randomseed(lua_State* L) {
    int seed = intArgument(L, 1);
    seedGenerator(generatorOf(L), uint64_t(int64_t(seed)));
    return 0;
}

int isnan(lua_State* L) {
    lua_pushboolean(L, std::isnan(luauL_checknumber(L, 1)));
    return 1;
}

int isinf(lua_State* L) {
    lua_pushboolean(L, std::isinf(luauL_checknumber(L, 1)));
    return 1;
}

int isfinite(lua_State* L) {
    lua_pushboolean(L, std::isfinite(luauL_checknumber(L, 1)));
    return 1;
}

void setConstant(lua_State* L, const char* name, double value) {
    lua_pushnumber(L, value);
    lua_setfield(L, -2, name);
}

void putFastFunctions(lua_State* L, int table, const Function* functions) {
    lua_getfield(L, LUA_REGISTRYINDEX, kVmTypeKey);
    bool haveType = lua_isfunction(L, -1);
    lua_pop(L, 1);
    if (!haveType) return;
    // clamp, sign, min and max of numbers in Lua (fronts/math.lua), over the C functions.
    loadFront(L, "math");
    lua_pushvalue(L, table);
    lua_getfield(L, LUA_REGISTRYINDEX, kVmTypeKey);
    lua_getfield(L, LUA_GLOBALSINDEX, "select");
    lua_call(L, 3, 0);
    nameLuaFronts(L, table, functions);
}

}  // namespace

void openMath(lua_State* L) {
    lua_pushcfunction(L, luaopen_math);
    lua_call(L, 0, 0);
    static const Function functions[] = {
        {"clamp", clamp}, {"sign", sign}, {"round", round}, {"noise", noise},      {"lerp", lerp},
        {"map", map},     {"min", min},   {"max", max},     {"isnan", isnan},      {"isinf", isinf},
        {"isfinite", isfinite}, {nullptr, nullptr},
    };
    lua_getfield(L, LUA_GLOBALSINDEX, "math");
    setFunctions(L, functions);
    putFastFunctions(L, lua_gettop(L), functions);
    auto* generator = static_cast<Generator*>(lua_newuserdata(L, sizeof(Generator)));
    seedGenerator(*generator, 0);
    lua_pushvalue(L, -1);
    lua_pushcclosurek(L, random, "random", 1, nullptr);
    lua_setfield(L, -3, "random");
    lua_pushcclosurek(L, randomseed, "randomseed", 1, nullptr);
    lua_setfield(L, -2, "randomseed");
    setConstant(L, "e", 2.71828182845904523536);
    setConstant(L, "phi", 1.61803398874989484820);
    setConstant(L, "sqrt2", 1.41421356237309504880);
    setConstant(L, "tau", 6.28318530717958647692);
    setConstant(L, "nan", std::numeric_limits<double>::quiet_NaN());
    lua_pop(L, 1);
}

}  // namespace orvane::luau::detail
