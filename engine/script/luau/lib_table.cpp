// The table library, all ours: read-only tables refuse every change and are read through their
// store, long loops check the time budget, and concat writes numbers as scripts expect.
#include <cstring>

#include <algorithm>

#include "engine/script/luau/api_internal.h"
#include "engine/script/luau/number_format.h"

extern "C" {
#include <luajit.h>
}

namespace orvane::luau::detail {
namespace {

constexpr unsigned kElementsBetweenChecks = 1u << 16;

void checkEvery(lua_State* L, i64 counter) {
    if ((counter & (kElementsBetweenChecks - 1)) == 0) checkInterrupt(L);
}

int checkTable(lua_State* L, int narg) {
    luauL_checktype(L, narg, LUA_TTABLE);
    return int(luau_objlen(L, narg));
}

int checkWritable(lua_State* L, int narg) {
    int n = checkTable(L, narg);
    if (lua_getreadonly(L, narg)) readonlyError(L);
    return n;
}

// Pieces go onto the stack a group at a time, and the VM joins each group in one go: it sizes
// the result first and builds it in its own scratch buffer, which it keeps. (A growing buffer
// that joins its parts as it goes copies a long result many times over, and allocates and gives
// back the memory of every intermediate string.) The results of groups are joined as in a
// binary counter, so each byte is copied a few times at most however long the table is.
constexpr int kConcatGroup = 2048;

void joinGroup(lua_State* L, int firstGroup, int& groups, int& pending) {
    if (pending > 1) lua_concat(L, pending);
    if (pending == 0) return;
    pending = 0;
    ++groups;
    while (groups >= 2 && lua_objlen(L, firstGroup + groups - 2) <= lua_objlen(L, firstGroup + groups - 1)) {
        lua_concat(L, 2);
        --groups;
    }
}

int concat(lua_State* L) {
    size_t lsep = 0;
    const char* sep = luauL_optlstring(L, 2, "", &lsep);
    int last = checkTable(L, 1);
    i64 i = luauL_optinteger(L, 3, 1);
    last = luauL_optinteger(L, 4, last);
    lua_settop(L, 4);
    lua_pushlstring(L, sep, lsep);
    int sepIndex = lua_gettop(L);
    int firstGroup = sepIndex + 1;
    int groups = 0, pending = 0;
    for (; i <= last; i++) {
        if (pending + 2 > kConcatGroup) joinGroup(L, firstGroup, groups, pending);
        luaL_checkstack(L, 3, "too many results");
        luau_rawgeti(L, 1, int(i));
        int type = lua_type(L, -1);
        if (type == LUA_TNUMBER) {
            char text[kNumberTextSize];
            size_t n = formatNumber(lua_tonumber(L, -1), text);
            lua_pop(L, 1);
            lua_pushlstring(L, text, n);
        } else if (type != LUA_TSTRING) {
            luauL_error(L, "invalid value (%s) at index %d in table for 'concat'", luauL_typename(L, -1), int(i));
        }
        ++pending;
        if (i != last && lsep != 0) {
            lua_pushvalue(L, sepIndex);
            ++pending;
        }
        checkEvery(L, i);
    }
    joinGroup(L, firstGroup, groups, pending);
    if (groups == 0) {
        lua_pushliteral(L, "");
    } else if (groups > 1) {
        lua_concat(L, groups);
    }
    return 1;
}

int foreach(lua_State* L) {
    luauL_checktype(L, 1, LUA_TTABLE);
    luauL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushnil(L);
    while (luau_next(L, 1)) {
        lua_pushvalue(L, 2);
        lua_pushvalue(L, -3);
        lua_pushvalue(L, -3);
        guardedCall(L, 2, 1);
        if (!lua_isnil(L, -1)) return 1;
        lua_pop(L, 2);
    }
    return 0;
}

int foreachi(lua_State* L) {
    int n = checkTable(L, 1);
    luauL_checktype(L, 2, LUA_TFUNCTION);
    for (int i = 1; i <= n; i++) {
        lua_pushvalue(L, 2);
        lua_pushinteger(L, i);
        luau_rawgeti(L, 1, i);
        guardedCall(L, 2, 1);
        if (!lua_isnil(L, -1)) return 1;
        lua_pop(L, 1);
    }
    return 0;
}

int getn(lua_State* L) {
    lua_pushinteger(L, checkTable(L, 1));
    return 1;
}

int maxn(lua_State* L) {
    luauL_checktype(L, 1, LUA_TTABLE);
    double max = 0;
    lua_pushnil(L);
    for (i64 count = 1; luau_next(L, 1); ++count) {
        lua_pop(L, 1);
        if (lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) > max) max = lua_tonumber(L, -1);
        checkEvery(L, count);
    }
    lua_pushnumber(L, max);
    return 1;
}

// Moves t[from .. to] by delta places (raw), walking so that nothing is overwritten early.
void shift(lua_State* L, int t, i64 from, i64 to, int delta) {
    if (delta > 0) {
        for (i64 i = to; i >= from; i--) {
            lua_rawgeti(L, t, int(i));
            lua_rawseti(L, t, int(i + delta));
            checkEvery(L, i);
        }
    } else {
        for (i64 i = from; i <= to; i++) {
            lua_rawgeti(L, t, int(i));
            lua_rawseti(L, t, int(i + delta));
            checkEvery(L, i);
        }
    }
}

int insert(lua_State* L) {
    int n = checkWritable(L, 1);
    i64 pos = i64(n) + 1;
    switch (lua_gettop(L)) {
        case 2: break;
        case 3:
            pos = luauL_checkinteger(L, 2);
            // A position outside the list is stored as it is, nothing moves.
            if (pos >= 1 && pos <= i64(n)) shift(L, 1, pos, n, 1);
            break;
        default: luauL_error(L, "wrong number of arguments to 'insert'");
    }
    lua_rawseti(L, 1, int(pos));
    return 0;
}

int remove(lua_State* L) {
    int n = checkWritable(L, 1);
    i64 pos = luauL_optinteger(L, 2, n);
    if (lua_gettop(L) < 2 && n == 0) return 0;
    if (!(pos >= 1 && pos <= i64(n) + 1)) return 0;
    lua_rawgeti(L, 1, int(pos));
    if (pos <= n) {
        shift(L, 1, pos + 1, n, -1);
        lua_pushnil(L);
        lua_rawseti(L, 1, n);
    }
    return 1;
}

// ---- sort --------------------------------------------------------------------------------------

struct Sorter {
    lua_State* L;
    bool hasComparator;
    size_t length;  // the table's length when the sort began
    int arraySize;  // the size of its array part then
    i64 comparisons = 0;

    bool less(int a, int b) {
        if (++comparisons % kElementsBetweenChecks == 0) {
            checkInterrupt(L);
            checkLength();
        }
        if (hasComparator) {
            lua_pushvalue(L, 2);
            lua_pushvalue(L, a - 1);
            lua_pushvalue(L, b - 2);
            guardedCall(L, 2, 1);
            bool r = lua_toboolean(L, -1);
            lua_pop(L, 1);
            unchangedByScript();
            return r;
        }
        int ta = lua_type(L, a);
        int tb = lua_type(L, b);
        // Comparing two strings costs as much as their common length.
        if (ta == LUA_TSTRING && tb == LUA_TSTRING) chargeWork(L, std::min(lua_objlen(L, a), lua_objlen(L, b)));
        bool r;
        {
            CDepthGuard guard(L);
            r = lua_lessthan(L, a, b);
        }
        if (ta == LUA_TTABLE || ta == LUA_TUSERDATA || tb == LUA_TTABLE || tb == LUA_TUSERDATA) unchangedByScript();
        return r;
    }

    // Script code that ran in a comparison (a comparator, __lt) may have frozen the table: the
    // sort writes it raw, which would put entries back into a frozen table. A comparison that
    // made the table grow or shrink its array part (new keys do when the table is rebuilt for
    // them) fails the sort, as in Luau, whose sort works in that array. One look at the table's
    // header tells both (a frozen table carries the mark).
    void unchangedByScript() {
        int marked = 0;
        int size = luaJIT_arraysize(L, 1, &marked);
        if (marked && lua_getreadonly(L, 1)) readonlyError(L);
        if (size != arraySize) luauL_error(L, "table modified during sorting");
    }

    // It may also have added or removed entries, which the sort scatters or loses: looked at
    // now and then while sorting (the length costs more than a comparison) and once at the end.
    void checkLength() {
        if (luau_objlen(L, 1) != length) luauL_error(L, "table modified during sorting");
    }

    void set2(int i, int j) {
        lua_rawseti(L, 1, i);
        lua_rawseti(L, 1, j);
    }

    void sort(int lo, int up) {
        while (lo < up) {
            lua_rawgeti(L, 1, lo);
            lua_rawgeti(L, 1, up);
            if (less(-1, -2)) {
                set2(lo, up);
            } else {
                lua_pop(L, 2);
            }
            if (up - lo == 1) break;
            int i = lo + (up - lo) / 2;
            lua_rawgeti(L, 1, i);
            lua_rawgeti(L, 1, lo);
            if (less(-2, -1)) {
                set2(i, lo);
            } else {
                lua_pop(L, 1);
                lua_rawgeti(L, 1, up);
                if (less(-1, -2)) {
                    set2(i, up);
                } else {
                    lua_pop(L, 2);
                }
            }
            if (up - lo == 2) break;
            lua_rawgeti(L, 1, i);
            lua_pushvalue(L, -1);
            lua_rawgeti(L, 1, up - 1);
            set2(i, up - 1);
            i = lo;
            int j = up - 1;
            for (;;) {
                while (lua_rawgeti(L, 1, ++i), less(-1, -2)) {
                    if (i >= up) luauL_error(L, "invalid order function for sorting");
                    lua_pop(L, 1);
                }
                while (lua_rawgeti(L, 1, --j), less(-3, -1)) {
                    if (j <= lo) luauL_error(L, "invalid order function for sorting");
                    lua_pop(L, 1);
                }
                if (j < i) {
                    lua_pop(L, 3);
                    break;
                }
                set2(i, j);
            }
            lua_rawgeti(L, 1, up - 1);
            lua_rawgeti(L, 1, i);
            set2(up - 1, i);
            if (i - lo < up - i) {
                j = lo;
                i = i - 1;
                lo = i + 2;
            } else {
                j = i + 1;
                i = up;
                up = j - 2;
            }
            sort(j, i);
        }
    }
};

int sort(lua_State* L) {
    int n = checkWritable(L, 1);
    luaL_checkstack(L, 40, "");
    if (!lua_isnoneornil(L, 2)) luauL_checktype(L, 2, LUA_TFUNCTION);
    lua_settop(L, 2);
    Sorter sorter{L, !lua_isnil(L, 2), size_t(n), luaJIT_arraysize(L, 1, nullptr)};
    sorter.sort(1, n);
    sorter.checkLength();
    return 0;
}

// The comparator's operands sit at a and b counted from the top before the function is pushed;
// pushing the function shifts them, hence the adjusted indices above.

// ---- Luau's additions ------------------------------------------------------------------------

int pack(lua_State* L) {
    int n = lua_gettop(L);
    lua_createtable(L, n, 1);
    lua_insert(L, 1);
    for (int i = n; i >= 1; i--) lua_rawseti(L, 1, i);
    lua_pushinteger(L, n);
    lua_setfield(L, 1, "n");
    return 1;
}

// Whether the number on top of the stack is a whole number in [from, to].
bool keyInRange(lua_State* L, i64 from, i64 to) {
    if (lua_type(L, -1) != LUA_TNUMBER) return false;
    double k = lua_tonumber(L, -1);
    return k >= double(from) && k <= double(to) && k == double(i64(k));
}

// Moving a range much wider than the tables hold: only the entries present are copied, and the
// entries of the destination range that no source entry replaces are cleared, which is what the
// copy one slot at a time leaves. Returns false, changing nothing, when the tables hold enough
// entries for the copy by slots to be as quick.
bool moveSparse(lua_State* L, int tt, i64 f, i64 e, i64 t) {
    i64 n = e - f + 1;
    i64 entries = 0;
    for (int table : {1, tt}) {
        lua_pushnil(L);
        while (luau_next(L, table)) {
            lua_pop(L, 1);
            checkEvery(L, ++entries);
            if (entries * 4 >= n) {
                lua_pop(L, 1);
                return false;
            }
        }
        if (tt == 1) break;
    }
    // The source's entries in the range, as key and value pairs, before anything is written.
    lua_createtable(L, 0, 0);
    int moved = lua_gettop(L);
    int count = 0;
    lua_pushnil(L);
    while (luau_next(L, 1)) {
        lua_pushvalue(L, -2);
        if (keyInRange(L, f, e)) {
            lua_rawseti(L, moved, ++count);
            lua_pushvalue(L, -1);
            lua_rawseti(L, moved, ++count);
        } else {
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        checkEvery(L, count + 1);
    }
    // Clearing an entry that is present is allowed while walking the table.
    lua_pushnil(L);
    while (lua_next(L, tt)) {
        lua_pop(L, 1);
        lua_pushvalue(L, -1);
        if (keyInRange(L, t, t + n - 1)) {
            lua_pushnil(L);
            lua_rawset(L, tt);
        } else {
            lua_pop(L, 1);
        }
    }
    for (int i = 1; i < count; i += 2) {
        lua_rawgeti(L, moved, i);
        lua_pushnumber(L, lua_tonumber(L, -1) - double(f) + double(t));
        lua_replace(L, -2);
        lua_rawgeti(L, moved, i + 1);
        lua_rawset(L, tt);
        checkEvery(L, i + 1);
    }
    lua_pop(L, 1);
    return true;
}

// Ranges at least this wide are looked at for moveSparse.
constexpr i64 kSparseMoveFrom = 1 << 16;

int move(lua_State* L) {
    luauL_checktype(L, 1, LUA_TTABLE);
    i64 f = intArgument(L, 2);
    i64 e = intArgument(L, 3);
    i64 t = intArgument(L, 4);
    int tt = lua_isnoneornil(L, 5) ? 1 : 5;
    luauL_checktype(L, tt, LUA_TTABLE);
    if (lua_getreadonly(L, tt)) readonlyError(L);
    lua_settop(L, 5);
    if (e >= f) {
        luauL_argcheck(L, f > 0 || e < 0x7fffffff + f, 3, "too many elements to move");
        i64 n = e - f;
        luauL_argcheck(L, t <= 0x7fffffff - n, 4, "destination wrap around");
        if (n >= kSparseMoveFrom && moveSparse(L, tt, f, e, t)) {
            // done
        } else if (t > e || t <= f || !lua_rawequal(L, 1, tt)) {  // overlapping ranges of one table copy backwards
            for (i64 i = 0; i <= n; i++) {
                luau_rawgeti(L, 1, int(f + i));
                lua_rawseti(L, tt, int(t + i));
                checkEvery(L, i + 1);
            }
        } else {
            for (i64 i = n; i >= 0; i--) {
                luau_rawgeti(L, 1, int(f + i));
                lua_rawseti(L, tt, int(t + i));
                checkEvery(L, i + 1);
            }
        }
    }
    lua_pushvalue(L, tt);
    return 1;
}

int create(lua_State* L) {
    int size = luauL_checkinteger(L, 1);
    luauL_argcheck(L, size >= 0, 1, "size out of range");
    lua_settop(L, 2);
    lua_createtable(L, size, 0);
    if (!lua_isnil(L, 2)) {
        for (int i = 1; i <= size; i++) {
            lua_pushvalue(L, 2);
            lua_rawseti(L, -2, i);
            checkEvery(L, i);
        }
    }
    return 1;
}

int find(lua_State* L) {
    luauL_checktype(L, 1, LUA_TTABLE);
    luauL_checkany(L, 2);
    int init = luauL_optinteger(L, 3, 1);
    luauL_argcheck(L, init >= 1, 3, "index out of range");
    for (i64 i = init; i <= 0x7fffffff; i++) {
        luau_rawgeti(L, 1, int(i));
        if (lua_isnil(L, -1)) break;
        // Honours __eq, as the language's own table.find does. Only two tables, two userdata or
        // two foreign data can have one: script code run from C, which counts towards the bound
        // on nested C calls.
        int type = lua_type(L, -1);
        bool equal;
        if (type > LUA_TTHREAD && lua_isvector(L, -1) && lua_isvector(L, 2)) {
            // The VM's own equality compares foreign data by identity; vectors are values.
            equal = luau_rawequal(L, -1, 2);
        } else if (type == lua_type(L, 2) && (type == LUA_TTABLE || type == LUA_TUSERDATA || type > LUA_TTHREAD)) {
            CDepthGuard guard(L);
            equal = lua_equal(L, -1, 2);
        } else {
            equal = lua_equal(L, -1, 2);
        }
        if (equal) {
            lua_pushinteger(L, i);
            return 1;
        }
        lua_pop(L, 1);
        checkEvery(L, i);
    }
    lua_pushnil(L);
    return 1;
}

int clear(lua_State* L) {
    checkWritable(L, 1);
    lua_settop(L, 1);
    lua_pushnil(L);
    for (i64 count = 1; lua_next(L, 1); ++count) {
        lua_pop(L, 1);
        lua_pushvalue(L, -1);
        lua_pushnil(L);
        lua_rawset(L, 1);
        checkEvery(L, count);
    }
    return 0;
}

int freeze(lua_State* L) {
    luauL_checktype(L, 1, LUA_TTABLE);
    luauL_argcheck(L, !lua_getreadonly(L, 1), 1, "table is already frozen");
    bool protectedMeta = luauL_getmetafield(L, 1, "__metatable");
    luauL_argcheck(L, !protectedMeta, 1, "table has a protected metatable");
    freezeTable(L, 1);
    lua_settop(L, 1);
    return 1;
}

int isfrozen(lua_State* L) {
    luauL_checktype(L, 1, LUA_TTABLE);
    lua_pushboolean(L, lua_getreadonly(L, 1));
    return 1;
}

int clone(lua_State* L) {
    luauL_checktype(L, 1, LUA_TTABLE);
    bool protectedMeta = luauL_getmetafield(L, 1, "__metatable");
    luauL_argcheck(L, !protectedMeta, 1, "table has a protected metatable");
    lua_settop(L, 1);
    // The copy's array part is as large as the original's, which keeps its length where the
    // array ends in nil.
    lua_createtable(L, luaJIT_arraysize(L, 1, nullptr), 0);
    lua_pushnil(L);
    for (i64 count = 1; luau_next(L, 1); ++count) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, 2);
        checkEvery(L, count);
    }
    if (luau_getmetatable(L, 1)) setScriptMetatable(L, 2);
    return 1;
}

}  // namespace

void openTable(lua_State* L) {
    static const Function functions[] = {
        {"concat", concat}, {"foreach", foreach}, {"foreachi", foreachi}, {"getn", getn},
        {"insert", insert}, {"maxn", maxn},       {"remove", remove},     {"sort", sort},
        {"pack", pack},     {"move", move},       {"create", create},     {"find", find},
        {"clear", clear},   {"freeze", freeze},   {"isfrozen", isfrozen}, {"clone", clone},
        {nullptr, nullptr},
    };
    lua_newtable(L);
    setFunctions(L, functions);
    lua_getfield(L, LUA_GLOBALSINDEX, "unpack");
    lua_setfield(L, -2, "unpack");
    lua_setfield(L, LUA_GLOBALSINDEX, "table");
}

}  // namespace orvane::luau::detail
