// The vector library.
#include <cmath>

#include "engine/script/luau/api_internal.h"
#include "engine/script/luau/fronts.h"

namespace orvane::luau::detail {
namespace {

// Returns 1, the number of Lua results, so a library function can end with a call to it.
int push(lua_State* L, float x, float y, float z) {
    lua_pushvector(L, x, y, z);
    return 1;
}

// The squares are summed in float, so a component beyond about 1.8e19 gives an infinite length.
float length(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// x and y are required while z falls back to 0: create(1, 2) gives (1, 2, 0).
int create(lua_State* L) {
    float x = float(luauL_checknumber(L, 1));
    float y = float(luauL_checknumber(L, 2));
    return push(L, x, y, float(luauL_optnumber(L, 3, 0)));
}

int magnitude(lua_State* L) {
    lua_pushnumber(L, length(luaL_checkvector(L, 1)));
    return 1;
}

int normalize(lua_State* L) {
    const float* v = luaL_checkvector(L, 1);
    // (3, 0, 4) has length 5, so inv is 0.2 and the result (0.6, 0, 0.8). A zero vector makes inv
    // infinite, and 0 times infinity gives NaN in each component; no error is raised.
    float inv = 1.0f / length(v);
    return push(L, v[0] * inv, v[1] * inv, v[2] * inv);
}

int cross(lua_State* L) {
    const float* a = luaL_checkvector(L, 1);
    const float* b = luaL_checkvector(L, 2);
    return push(L, a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
}

int dot(lua_State* L) {
    const float* a = luaL_checkvector(L, 1);
    const float* b = luaL_checkvector(L, 2);
    lua_pushnumber(L, a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
    return 1;
}

float dotf(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The sine and cosine are the float length of the cross product and the float dot product; only
// the arc tangent is taken in double.
int angle(lua_State* L) {
    const float* a = luaL_checkvector(L, 1);
    const float* b = luaL_checkvector(L, 2);
    const float* axis = luaL_optvector(L, 3, nullptr);
    float c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    // sinA and cosA both carry the factor |a| * |b|, which cancels in the arc tangent, so the
    // inputs need not have unit length.
    float sinA = std::sqrt(dotf(c, c));
    float cosA = dotf(a, b);
    double result = std::atan2(double(sinA), double(cosA));
    // sinA is not negative, so the angle starts out between 0 and pi and the optional axis
    // supplies the sign. For (1, 0, 0) and (0, 1, 0), c is (0, 0, 1) and the angle pi/2; the axis
    // (0, 0, -1) turns it into -pi/2.
    if (axis && dotf(c, axis) < 0.0f) result = -result;
    lua_pushnumber(L, result);
    return 1;
}

// F is a template argument, so each instance is a plain C function that fits the function table
// without upvalues. The wrappers below give F the exact float signature it needs.
template <float (*F)(float)>
int componentwise(lua_State* L) {
    const float* v = luaL_checkvector(L, 1);
    return push(L, F(v[0]), F(v[1]), F(v[2]));
}

float floorf(float x) { return std::floor(x); }
float ceilf(float x) { return std::ceil(x); }
float absf(float x) { return std::fabs(x); }
// NaN fails both comparisons and so gives 0, as does negative zero.
float signf(float x) { return x > 0 ? 1.0f : (x < 0 ? -1.0f : 0.0f); }

int clamp(lua_State* L) {
    const float* v = luaL_checkvector(L, 1);
    const float* min = luaL_checkvector(L, 2);
    const float* max = luaL_checkvector(L, 3);
    // These checks come before the loop because its result depends on ordered bounds. A NaN bound
    // fails them too, since the comparison is false.
    luauL_argcheck(L, min[0] <= max[0], 3, "max.x must be greater than or equal to min.x");
    luauL_argcheck(L, min[1] <= max[1], 3, "max.y must be greater than or equal to min.y");
    luauL_argcheck(L, min[2] <= max[2], 3, "max.z must be greater than or equal to min.z");
    float r[3];
    for (int i = 0; i < 3; ++i) r[i] = v[i] < min[i] ? min[i] : (v[i] > max[i] ? max[i] : v[i]);
    return push(L, r[0], r[1], r[2]);
}

// b at t == 1, otherwise a + (b - a) * t in float arithmetic.
int lerp(lua_State* L) {
    const float* a = luaL_checkvector(L, 1);
    const float* b = luaL_checkvector(L, 2);
    double t = luauL_checknumber(L, 3);
    // The formula can miss b through rounding: from 1e8 to 1, b - a rounds to -1e8 and the sum is
    // 0, not 1. Other values of t are not clamped, so t = 2 goes past b.
    if (t == 1) return push(L, b[0], b[1], b[2]);
    float tf = float(t);
    float r[3];
    for (int i = 0; i < 3; ++i) {
        float d = b[i] - a[i];
        float scaled = d * tf;
        r[i] = a[i] + scaled;
    }
    return push(L, r[0], r[1], r[2]);
}

template <bool Max>
int extreme(lua_State* L) {
    int n = lua_gettop(L);
    const float* first = luaL_checkvector(L, 1);
    float r[3] = {first[0], first[1], first[2]};
    // Components compete separately, so the result may equal none of the arguments: the max of (1,
    // 5, 0) and (3, 2, 0) is (3, 5, 0). The comparison is strict, so a NaN in a later vector is
    // passed over, while one in the first stays.
    for (int i = 2; i <= n; ++i) {
        const float* v = luaL_checkvector(L, i);
        for (int c = 0; c < 3; ++c) {
            if (Max ? v[c] > r[c] : v[c] < r[c]) r[c] = v[c];
        }
    }
    return push(L, r[0], r[1], r[2]);
}

}  // namespace

// Needs the global math table to be in place already; without it the Lua fronts are skipped and
// the library keeps just its C functions and constants. The stack ends at the height it had on
// entry.
void openVector(lua_State* L) {
    static const Function functions[] = {
        {"create", create},
        {"magnitude", magnitude},
        {"normalize", normalize},
        {"cross", cross},
        {"dot", dot},
        {"angle", angle},
        {"floor", componentwise<floorf>},
        {"ceil", componentwise<ceilf>},
        {"abs", componentwise<absf>},
        {"sign", componentwise<signf>},
        {"clamp", clamp},
        {"lerp", lerp},
        {"max", extreme<true>},
        {"min", extreme<false>},
        {nullptr, nullptr},
    };
    lua_newtable(L);
    setFunctions(L, functions);
    int table = lua_gettop(L);
    // The Lua functions need the VM's own math functions (the compiler knows them).
    lua_getfield(L, LUA_GLOBALSINDEX, "math");
    if (lua_istable(L, -1)) {
        int math = lua_gettop(L);
        loadFront(L, "vector");
        pushVectorType(L);
        pushCompilerRecording(L);
        // These values are positional arguments to the front, so their order matters. The library
        // table goes last, and a name added here must also raise the argument count in lua_call.
        for (const char* name : {"sqrt", "floor", "abs", "atan2"}) lua_getfield(L, math, name);
        lua_pushvalue(L, table);
        lua_call(L, 9, 0);
        nameLuaFronts(L, table, functions);
        // The library itself holds the C functions, which the interpreter calls directly; each
        // Lua front is the recorded form of its function, which the compiler follows instead.
        holdCFunctions(L, table, functions);
    }
    // Drops whatever the lookup of math left, table or not, so that -2 below is the library table
    // once a vector is pushed.
    lua_settop(L, table);
    lua_pushvector(L, 0, 0, 0);
    lua_setfield(L, -2, "zero");
    lua_pushvector(L, 1, 1, 1);
    lua_setfield(L, -2, "one");
    lua_setfield(L, LUA_GLOBALSINDEX, "vector");
}

}  // namespace orvane::luau::detail
