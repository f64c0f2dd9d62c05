// Read-only tables and the holders of metatables. The VM has no read-only tables: a frozen
// table's entries move to a hidden store behind a metatable that refuses writes, its "__" keys to
// a stand-in that objects use as their metatable, and every object given a metatable is listed so
// that the freeze of that metatable can move them to its stand-in. Here are the freeze and thaw,
// the walk of a frozen table in its old order, the holder list and its upkeep, and the raw
// accesses of the C API that read a frozen table's store.
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "engine/script/luau/api_internal.h"

extern "C" {
#include <luajit.h>
}

namespace orvane::luau::detail {
namespace {

// ---- Read-only tables ----------------------------------------------------------------------
// The VM has no read-only tables, but it asks __newindex about every key a table does not hold.
// So a read-only table holds nothing: its entries move to a hidden store, and it gets a metatable
// of its own: [1] the store, [2] the metatable it had, [3] its stand-in (below), [4]..[7] the
// order of its entries (below), __newindex refusing every write (one function shared by all, so
// that Lua code can tell these metatables), __index reading the store (then the old __index), and
// copies of the old metamethods, and __len reading the store unless the old metatable had one.
// The length operator, ipairs, unpack and the libraries read the store.
//
// What makes a table read-only for the layer is a mark in the table's own header, which only C
// code sets and reads: scripts can build a metatable that looks like these (should they ever get
// hold of the function that refuses writes), but never the mark, so the layer takes no table of
// theirs for a read-only one. The layer still checks the type of every entry it reads from such a
// metatable before using it.
//
// next walks a read-only table in the order the table had when it became read-only, so that a
// traversal begun before goes on where it was. [5] is the count of leading positions whose keys
// are 1, 2, ... (the usual array part), [4] lists the keys after them, [6] is the position next
// returned last (a sequential walk finds its key there) and [7], made on the first miss, maps each
// listed key to its position. A table whose "__" keys stayed in place (below) lists every key, and
// [5] is -1.
//
// The VM reads an object's metamethods straight from its metatable, so a read-only table cannot
// itself be an object's metatable. Objects get its stand-in instead: a table holding copies of
// its "__" keys (they never change) and, under kStandInKey, the table it stands for, which is what
// getmetatable shows. Objects that already used a table as their metatable when it became
// read-only move to its stand-in then (see "Holders of metatables" below). Only a table some of
// whose holders are not known (a userdata type's metatable) keeps its "__" keys in place, as
// those objects still read them there. A table that is its own metatable reads its metamethods
// from its new metatable's copies, like any read-only table.

int refuseWrite(lua_State* L);

char kStandInKey = 0;

}  // namespace

void replaceStandIn(lua_State* L) {
    lua_pushlightuserdata(L, &kStandInKey);
    lua_rawget(L, -2);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
    } else {
        lua_remove(L, -2);
    }
}

namespace {

// Whether the table at idx carries the read-only mark in its header.
bool isMarkedReadonly(lua_State* L, int idx) { return luaJIT_tablemark(L, idx) != 0; }

}  // namespace

// Whether the value at idx is a read-only table; its metatable is then left pushed.
bool readonlyMeta(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TTABLE || !isMarkedReadonly(L, idx)) return false;
    if (!lua_getmetatable(L, idx)) return false;
    if (lua_istable(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

namespace {

// The table entry meta[n] pushed when it is a table; nothing pushed and false otherwise.
bool pushTableAt(lua_State* L, int meta, int n) {
    lua_rawgeti(L, meta, n);
    if (lua_istable(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

}  // namespace

// Looks the key (argument 2) up through the __index value on top of the stack, as the VM does:
// a function is called with self (argument 1) and the key, anything else is indexed.
int indexThrough(lua_State* L) {
    if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 2);
        guardedCall(L, 2, 1);
        return 1;
    }
    lua_pushvalue(L, 2);
    CDepthGuard guard(L);
    lua_gettable(L, -2);
    return 1;
}

namespace {

// The __newindex of every read-only table. A write of a key the table does not hold goes to the
// __newindex of the metatable the table had (looked up at the time of the write), as it did before
// the table became read-only: a function is called with the table, the key and the value, anything
// else is assigned to. Every other write is refused.
int refuseWrite(lua_State* L) {
    lua_settop(L, 3);
    if (readonlyMeta(L, 1) && pushTableAt(L, 4, kReadonlyStore)) {  // 4: its metatable, 5: the store
        lua_pushvalue(L, 2);
        lua_rawget(L, 5);
        bool held = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (!held && pushTableAt(L, 4, kReadonlyOldMeta)) {  // 6: the old metatable
            lua_pushliteral(L, "__newindex");
            lua_rawget(L, 6);
            if (lua_isfunction(L, -1)) {
                lua_pushvalue(L, 1);
                lua_pushvalue(L, 2);
                lua_pushvalue(L, 3);
                guardedCall(L, 3, 0);
                return 0;
            }
            if (!lua_isnil(L, -1)) {
                lua_pushvalue(L, 2);
                lua_pushvalue(L, 3);
                CDepthGuard guard(L);
                lua_settable(L, -3);
                return 0;
            }
        }
    }
    luauL_error(L, "attempt to modify a readonly table");
}

// __len of a read-only table whose old metatable had none: the length of the store.
int readonlyLength(lua_State* L) {
    lua_pushinteger(L, lua_Integer(lua_objlen(L, lua_upvalueindex(1))));
    return 1;
}

}  // namespace

// The old __index of a read-only table when it is not a function: indexed as the VM does.
int readonlyIndexValue(lua_State* L) {
    lua_settop(L, 2);
    CDepthGuard guard(L);
    lua_gettable(L, 1);
    return 1;
}

// __index of a read-only table whose old metatable had an __index: the store first.
int readonlyIndex(lua_State* L) {
    lua_settop(L, 2);
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 1);
    lua_pushvalue(L, lua_upvalueindex(2));
    return indexThrough(L);
}

namespace {

bool isMetaKey(lua_State* L, int keyIndex) {
    if (lua_type(L, keyIndex) != LUA_TSTRING) return false;
    size_t len = 0;
    const char* s = lua_tolstring(L, keyIndex, &len);
    return len >= 2 && s[0] == '_' && s[1] == '_';
}

// Whether the key at idx is a whole number 1 .. length.
bool inArray(lua_State* L, int idx, int length) {
    if (lua_type(L, idx) != LUA_TNUMBER) return false;
    double d = lua_tonumber(L, idx);
    return d >= 1 && d <= double(length) && d == std::floor(d);
}

// Entries between two looks at the time budget while a table is frozen from a script.
constexpr unsigned kEntriesBetweenChecks = 1u << 16;

void makeReadonly(lua_State* L, int t, bool keepMetaKeys, bool fromScript) {
    // Everything that can fail (memory, the time budget) happens before the table changes: the
    // store, the key order and the stand-in are filled first, then the metatable goes in, then
    // the entries go.
    int length = int(lua_objlen(L, t));
    // The entries and whether the table's order starts with 1 .. length.
    int total = 0;
    bool ordered = !keepMetaKeys;
    lua_pushnil(L);
    while (lua_next(L, t)) {
        lua_pop(L, 1);
        ++total;
        if (ordered && total <= length) ordered = lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) == total;
        if (fromScript && unsigned(total) % kEntriesBetweenChecks == 0) checkInterrupt(L);
    }
    int leading = ordered ? length : 0;
    lua_createtable(L, length, total - length);  // the store
    int store = lua_gettop(L);
    lua_pushnil(L);  // the stand-in, once there is a "__" key to copy
    int standIn = store + 1;
    lua_createtable(L, total - leading, 0);  // the keys after the leading positions
    int keys = store + 2;
    for (int i = 1; i <= leading; ++i) {
        lua_rawgeti(L, t, i);
        lua_rawseti(L, store, i);
        if (fromScript && unsigned(i) % kEntriesBetweenChecks == 0) checkInterrupt(L);
    }
    int listed = 0;
    lua_pushnil(L);
    for (int position = 1; lua_next(L, t); ++position) {
        if (position <= leading) {
            lua_pop(L, 1);
            continue;
        }
        lua_pushvalue(L, -2);
        lua_rawseti(L, keys, ++listed);
        if (fromScript && unsigned(position) % kEntriesBetweenChecks == 0) checkInterrupt(L);
        bool metaKey = isMetaKey(L, -2);
        if (metaKey && keepMetaKeys) {
            lua_pop(L, 1);
            continue;
        }
        if (metaKey) {
            if (lua_isnil(L, standIn)) {
                lua_createtable(L, 0, 4);
                lua_replace(L, standIn);
            }
            lua_pushvalue(L, -2);
            lua_pushvalue(L, -2);
            lua_rawset(L, standIn);
        }
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, store);
    }

    lua_createtable(L, kReadonlyPositions, 4);
    int meta = lua_gettop(L);
    lua_pushvalue(L, store);
    lua_rawseti(L, meta, kReadonlyStore);
    lua_pushvalue(L, keys);
    lua_rawseti(L, meta, kReadonlyKeys);
    lua_pushinteger(L, keepMetaKeys ? -1 : leading);
    lua_rawseti(L, meta, kReadonlyLeading);
    lua_pushinteger(L, 0);
    lua_rawseti(L, meta, kReadonlyLastPosition);
    bool oldIndex = false;
    bool oldLength = false;
    if (lua_getmetatable(L, t)) {
        int old = lua_gettop(L);
        lua_pushvalue(L, old);
        lua_rawseti(L, meta, kReadonlyOldMeta);
        lua_pushnil(L);
        while (lua_next(L, old)) {
            if (isMetaKey(L, -2)) {
                const char* k = lua_tostring(L, -2);
                if (std::strcmp(k, "__index") == 0) {
                    oldIndex = true;
                    if (int maker = record(L).readonlyIndexMaker) {
                        lua_rawgeti(L, LUA_REGISTRYINDEX, maker);
                        lua_pushvalue(L, store);
                        lua_pushvalue(L, -3);
                        guardedCall(L, 2, 1);
                    } else {
                        lua_pushvalue(L, store);
                        lua_pushvalue(L, -2);
                        lua_pushcclosure(L, readonlyIndex, 2);
                    }
                    lua_setfield(L, meta, "__index");
                } else if (std::strcmp(k, "__newindex") != 0 && std::strcmp(k, "__metatable") != 0 &&
                           std::strcmp(k, "__mode") != 0) {
                    oldLength = oldLength || std::strcmp(k, "__len") == 0;
                    lua_pushvalue(L, -2);
                    lua_pushvalue(L, -2);
                    lua_rawset(L, meta);
                }
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    if (!oldIndex) {
        lua_pushvalue(L, store);
        lua_setfield(L, meta, "__index");
    }
    if (!oldLength) {
        lua_pushvalue(L, store);
        lua_pushcclosure(L, readonlyLength, 1);
        lua_setfield(L, meta, "__len");
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, record(L).refuseWrite);
    lua_setfield(L, meta, "__newindex");
    if (!lua_isnil(L, standIn)) {
        lua_pushlightuserdata(L, &kStandInKey);
        lua_pushvalue(L, t);
        lua_rawset(L, standIn);
        // The usual class (its __index is itself): objects look methods up in the store at once,
        // unless lookups that miss there have to go on to the old __index.
        lua_pushliteral(L, "__index");
        lua_rawget(L, standIn);
        bool self = lua_rawequal(L, -1, t);
        lua_pop(L, 1);
        if (self && !oldIndex) {
            lua_pushvalue(L, store);
            lua_setfield(L, standIn, "__index");
        }
        lua_pushvalue(L, standIn);
        lua_rawseti(L, meta, kReadonlyStandIn);
    }

    lua_setmetatable(L, t);
    luaJIT_settablemark(L, t, 1);
    // Assigning nil to present keys during a traversal is allowed, and allocates nothing.
    for (int i = 1; i <= length; ++i) {
        lua_pushnil(L);
        lua_rawseti(L, t, i);
    }
    lua_pushnil(L);
    while (lua_next(L, t)) {
        lua_pop(L, 1);
        if (keepMetaKeys && isMetaKey(L, -1)) continue;
        lua_pushvalue(L, -1);
        lua_pushnil(L);
        lua_rawset(L, t);
    }
    // A table with no room left for a new key is resized to what it holds when one comes, which
    // gives back the room its entries took (a list has no room for any key but its numbers).
    lua_pushlightuserdata(L, &kStandInKey);
    lua_pushboolean(L, 1);
    lua_rawset(L, t);
    lua_pushlightuserdata(L, &kStandInKey);
    lua_pushnil(L);
    lua_rawset(L, t);
    lua_pop(L, 3);
}

lua_Integer integerAt(lua_State* L, int idx, int n) {
    lua_rawgeti(L, idx, n);
    lua_Integer v = lua_type(L, -1) == LUA_TNUMBER ? lua_tointeger(L, -1) : 0;
    lua_pop(L, 1);
    return v;
}

// The position of the key at key in the order of the read-only table whose metatable is at meta
// (0 for nil); raises "invalid key to 'next'" for a key the table did not hold.
lua_Integer positionOf(lua_State* L, int meta, int keys, int key, lua_Integer leading) {
    if (lua_isnil(L, key)) return 0;
    if (inArray(L, key, int(leading))) return lua_Integer(lua_tonumber(L, key));
    lua_Integer last = integerAt(L, meta, kReadonlyLastPosition);
    if (last > leading) {
        lua_rawgeti(L, keys, int(last - leading));
        bool same = lua_rawequal(L, -1, key);
        lua_pop(L, 1);
        if (same) return last;
    }
    lua_rawgeti(L, meta, kReadonlyPositions);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        int n = int(lua_objlen(L, keys));
        lua_createtable(L, 0, n);
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, keys, i);
            lua_pushinteger(L, leading + i);
            lua_rawset(L, -3);
        }
        lua_pushvalue(L, -1);
        lua_rawseti(L, meta, kReadonlyPositions);
    }
    lua_pushvalue(L, key);
    lua_rawget(L, -2);
    if (lua_isnil(L, -1)) {
        lua_pushliteral(L, "invalid key to 'next'");  // without a location, as the VM's next
        lua_error(L);
    }
    lua_Integer position = lua_tointeger(L, -1);
    lua_pop(L, 2);
    return position;
}

// lua_next on the read-only table at t, its metatable pushed above the key.
int readonlyNext(lua_State* L, int t) {
    int meta = lua_gettop(L);
    int key = meta - 1;
    lua_Integer leading = integerAt(L, meta, kReadonlyLeading);
    bool kept = leading < 0;  // its "__" keys are in the table itself
    if (kept) leading = 0;
    if (!pushTableAt(L, meta, kReadonlyKeys)) lua_createtable(L, 0, 0);
    int keys = meta + 1;
    if (!pushTableAt(L, meta, kReadonlyStore)) lua_createtable(L, 0, 0);
    int store = keys + 1;
    int next = store + 1;
    for (lua_Integer position = positionOf(L, meta, keys, key, leading) + 1;; ++position) {
        lua_settop(L, store);
        if (position <= leading) {
            lua_pushinteger(L, position);
        } else {
            lua_rawgeti(L, keys, int(position - leading));
            if (lua_isnil(L, -1)) {
                lua_settop(L, key - 1);
                return 0;
            }
            lua_pushinteger(L, position);
            lua_rawseti(L, meta, kReadonlyLastPosition);
        }
        lua_pushvalue(L, next);
        lua_rawget(L, store);
        if (!kept || !lua_isnil(L, -1)) break;
        // A "__" key kept in the table may have been taken out since.
        lua_pop(L, 1);
        lua_pushvalue(L, next);
        lua_rawget(L, t);
        if (!lua_isnil(L, -1)) break;
    }
    lua_replace(L, key + 1);
    lua_pushvalue(L, next);
    lua_replace(L, key);
    lua_settop(L, key + 1);
    return 1;
}

// Objects that got the stand-in keep the "__" keys the table had while it was read-only.
void makeWritable(lua_State* L, int t) {
    int meta = lua_gettop(L);  // pushed by readonlyMeta
    if (!pushTableAt(L, meta, kReadonlyStore)) lua_createtable(L, 0, 0);
    int store = lua_gettop(L);
    lua_rawgeti(L, meta, kReadonlyOldMeta);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
    lua_setmetatable(L, t);  // the old metatable, or none
    luaJIT_settablemark(L, t, 0);
    lua_pushnil(L);
    while (lua_next(L, store)) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, t);
    }
    lua_pop(L, 2);
}

// ---- Holders of metatables ------------------------------------------------------------------
// To move the objects that use a table as their metatable to its stand-in when it becomes
// read-only, every table or userdata given a metatable through the layer is appended to one
// weak-valued list, and the metatable is marked in usedMetatables; the freeze of a marked table
// walks the list. An append costs far less than a set insert, and script setmetatable does it from
// Lua, which the VM's compiler sees through. An object is listed once: when it gets a metatable
// while it holds a marked one it is listed already (only an object whose metatable was taken
// away or replaced by a stand-in may come twice, and the next compaction drops such repeats).
//
// The list (VmRecord::metatableHolders) is a table: h the array, n its count, cap the room h was
// made with, limit the count at which it is compacted, repeats whether an object may be in it
// twice, compact the Lua function that compacts it (see lib_base.cpp). A compaction drops the
// slots the collector cleared and makes the limit twice what is left, so its upkeep per append
// stays constant; this file's own compaction below is the one for repeats (and for states
// without the base library).

int usedState(lua_State* L, int mt) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, record(L).usedMetatables);
    lua_pushvalue(L, mt);
    lua_rawget(L, -2);
    int state = int(lua_tointeger(L, -1));
    lua_pop(L, 2);
    return state;
}

int intField(lua_State* L, int idx, const char* key) {
    lua_getfield(L, idx, key);
    int v = int(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return v;
}

void setField(lua_State* L, int idx, const char* key, int value) {
    lua_pushinteger(L, value);
    lua_setfield(L, idx, key);
}

// Whether the value on top has a metatable whose holders are all listed.
bool holdsListedMetatable(lua_State* L) {
    if (!lua_getmetatable(L, -1)) return false;
    int state = usedState(L, lua_gettop(L));
    lua_pop(L, 1);
    return state == kHoldersListed;
}

// Pushes an empty holder array with room for n, weak as h (at h) is.
void pushHolderArray(lua_State* L, int h, int n) {
    lua_createtable(L, n, 0);
    lua_getmetatable(L, h);
    lua_setmetatable(L, -2);
}

// Copies the list (at list) into a new array without the slots the collector cleared, without
// repeats and without the objects that no longer hold a marked table. Everything that allocates
// happens before the list changes.
void compactHolders(lua_State* L, int list) {
    lua_getfield(L, list, "h");
    int h = lua_gettop(L);
    int n = intField(L, list, "n");
    // Maps each holder to its first slot; sized for all of them, so filling it allocates nothing.
    lua_createtable(L, 0, n);
    int seen = lua_gettop(L);
    int live = 0;
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, h, i);
        bool keep = !lua_isnil(L, -1) && holdsListedMetatable(L);
        if (keep) {
            lua_pushvalue(L, -1);
            lua_rawget(L, seen);
            keep = lua_isnil(L, -1);
            lua_pop(L, 1);
        }
        if (keep) {
            lua_pushvalue(L, -1);
            lua_pushinteger(L, i);
            lua_rawset(L, seen);
            ++live;
        }
        lua_pop(L, 1);
    }
    int limit = live > kMinHolderLimit / 2 ? 2 * live : kMinHolderLimit;
    pushHolderArray(L, h, limit);
    int fresh = lua_gettop(L);
    int count = 0;
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, h, i);
        bool keep = !lua_isnil(L, -1);
        if (keep) {
            lua_pushvalue(L, -1);
            lua_rawget(L, seen);
            keep = lua_tointeger(L, -1) == i;
            lua_pop(L, 1);
        }
        if (keep) {
            lua_rawseti(L, fresh, ++count);
        } else {
            lua_pop(L, 1);
        }
    }
    lua_setfield(L, list, "h");
    setField(L, list, "n", count);
    setField(L, list, "cap", limit);
    setField(L, list, "limit", limit);
    lua_pushboolean(L, 0);
    lua_setfield(L, list, "repeats");
    lua_settop(L, h - 1);
}

// Lists the table or userdata at obj as a holder of the metatable at mt, which it is about to get.
void appendHolder(lua_State* L, int obj, int mt) {
    VmRecord& rec = record(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, rec.metatableHolders);
    int list = lua_gettop(L);
    if (lua_getmetatable(L, obj)) {
        bool listed = usedState(L, lua_gettop(L)) == kHoldersListed;
        lua_pop(L, 1);
        if (listed) {
            lua_pop(L, 1);
            return;
        }
        lua_pushboolean(L, 1);
        lua_setfield(L, list, "repeats");
    }
    if (intField(L, list, "n") >= intField(L, list, "limit")) {
        lua_getfield(L, list, "compact");
        if (lua_isfunction(L, -1)) {
            guardedCall(L, 0, 0);
        } else {
            lua_pop(L, 1);
            compactHolders(L, list);
        }
    }
    int n = intField(L, list, "n") + 1;
    lua_getfield(L, list, "h");
    lua_pushvalue(L, obj);
    lua_rawseti(L, -2, n);
    lua_pop(L, 1);
    setField(L, list, "n", n);
    lua_pop(L, 1);
}

}  // namespace

// An object that had a metatable is left without one: it may be listed already when it gets one
// again.
void holderLeft(lua_State* L, int obj) {
    if (!lua_getmetatable(L, obj)) return;
    lua_pop(L, 1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, record(L).metatableHolders);
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, "repeats");
    lua_pop(L, 1);
}

namespace {

// The table at t has just become read-only with its "__" keys moved: every listed holder that
// uses it as its metatable gets its stand-in, as objects given it from now on do. Allocates
// nothing, so it cannot fail halfway.
void repointHolders(lua_State* L, int t) {
    int top = lua_gettop(L);
    if (!readonlyMeta(L, t)) return;
    lua_rawgeti(L, -1, kReadonlyStandIn);
    int standIn = lua_gettop(L);
    if (lua_istable(L, standIn)) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, record(L).metatableHolders);
        int n = intField(L, -1, "n");
        lua_getfield(L, -1, "h");
        int h = lua_gettop(L);
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, h, i);
            if (lua_getmetatable(L, -1)) {
                bool holds = lua_rawequal(L, -1, t);
                lua_pop(L, 1);
                if (holds) {
                    lua_pushvalue(L, standIn);
                    lua_setmetatable(L, -2);
                }
            }
            lua_pop(L, 1);
        }
        // Forgotten as a metatable: objects get the stand-in from now on (removing a key
        // allocates nothing).
        lua_rawgeti(L, LUA_REGISTRYINDEX, record(L).usedMetatables);
        lua_pushvalue(L, t);
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    // Without a stand-in (the table had no "__" keys) its holders keep it and stay listed as
    // such: were it forgotten, a compaction would drop them from the list, and once the table was
    // marked again they would hold a marked table unlisted, which a later freeze of their next
    // metatable would miss.
    lua_settop(L, top);
}

// Makes the table at t read-only, moving the objects that use it as their metatable to its
// stand-in. Everything that can fail (the time budget, for the walk of the holder list too)
// happens before anything changes.
void makeReadonlyInUse(lua_State* L, int t, bool fromScript) {
    int state = usedState(L, t);
    bool keepMetaKeys = state == kHoldersUnknown;
    bool repoint = state == kHoldersListed && !keepMetaKeys;
    if (repoint && fromScript) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, record(L).metatableHolders);
        chargeWork(L, size_t(intField(L, -1, "n")));
        lua_pop(L, 1);
    }
    makeReadonly(L, t, keepMetaKeys, fromScript);
    if (repoint) repointHolders(L, t);
}

}  // namespace

bool pushReadonlyStore(lua_State* L, int idx) {
    idx = lua_absindex(L, idx);
    if (!readonlyMeta(L, idx)) return false;
    bool store = pushTableAt(L, lua_gettop(L), kReadonlyStore);
    lua_remove(L, store ? -2 : -1);
    return store;
}

// As the language raises it from its libraries: without a location.
void readonlyError(lua_State* L) {
    lua_pushliteral(L, "attempt to modify a readonly table");
    lua_error(L);
    std::abort();  // lua_error does not return
}

void makeView(lua_State* L, int idx) {
    idx = lua_absindex(L, idx);
    if (!readonlyMeta(L, idx)) {
        makeReadonly(L, idx, false, false);
        return;
    }
    lua_pop(L, 1);
}

void freezeTable(lua_State* L, int idx) {
    idx = lua_absindex(L, idx);
    if (readonlyMeta(L, idx)) {
        lua_pop(L, 1);
        return;
    }
    makeReadonlyInUse(L, idx, true);
}

void setScriptMetatable(lua_State* L, int objindex) {
    objindex = lua_absindex(L, objindex);
    int type = lua_type(L, objindex);
    bool holder = type == LUA_TTABLE || type == LUA_TUSERDATA;
    if (holder && lua_isnil(L, -1)) holderLeft(L, objindex);
    toVmMetatable(L, holder ? objindex : 0);  // keeps the stack height
    lua_setmetatable(L, objindex);
}

void toVmMetatable(lua_State* L, int objindex) {
    if (!lua_istable(L, -1)) return;
    if (objindex != 0) objindex = lua_absindex(L, objindex);
    int mt = lua_gettop(L);
    if (isMarkedReadonly(L, mt) && lua_getmetatable(L, mt)) {
        bool standIn = false;
        if (lua_istable(L, -1)) {
            lua_rawgeti(L, -1, kReadonlyStandIn);
            standIn = lua_istable(L, -1);
            if (standIn) {
                lua_replace(L, mt);
            } else {
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
        if (standIn) return;
    }
    int state = usedState(L, mt);
    int now = objindex == 0 ? kHoldersUnknown : state == 0 ? kHoldersListed : state;
    if (now != state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, record(L).usedMetatables);
        lua_pushvalue(L, mt);
        lua_pushinteger(L, now);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
    if (now == kHoldersListed) appendHolder(L, objindex, mt);
}

void installReadonlyTables(lua_State* L) {
    lua_pushcfunction(L, refuseWrite);
    record(L).refuseWrite = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_createtable(L, 0, 6);
    int list = lua_gettop(L);
    lua_createtable(L, kMinHolderLimit, 0);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_setfield(L, list, "h");
    setField(L, list, "n", 0);
    setField(L, list, "cap", kMinHolderLimit);
    setField(L, list, "limit", kMinHolderLimit);
    lua_pushboolean(L, 0);
    lua_setfield(L, list, "repeats");
    lua_pushboolean(L, 0);  // until the base library sets it
    lua_setfield(L, list, "compact");
    record(L).metatableHolders = luaL_ref(L, LUA_REGISTRYINDEX);
}

int compactHolderRepeats(lua_State* L) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, record(L).metatableHolders);
    compactHolders(L, lua_gettop(L));
    return 0;
}

int newHolderArray(lua_State* L) {
    int n = int(lua_tointeger(L, 1));
    lua_rawgeti(L, LUA_REGISTRYINDEX, record(L).metatableHolders);
    lua_getfield(L, -1, "h");
    pushHolderArray(L, lua_gettop(L), n);
    return 1;
}

}  // namespace orvane::luau::detail

using namespace orvane::luau::detail;

void lua_setreadonly(lua_State* L, int idx, int enabled) {
    idx = lua_absindex(L, idx);
    if (lua_type(L, idx) != LUA_TTABLE) return;
    bool ro = readonlyMeta(L, idx);
    if (enabled && !ro) makeReadonlyInUse(L, idx, false);
    if (!enabled && ro) makeWritable(L, idx);
    if (enabled && ro) lua_pop(L, 1);
}

int lua_getreadonly(lua_State* L, int idx) {
    if (!readonlyMeta(L, idx)) return 0;
    lua_pop(L, 1);
    return 1;
}

int luau_next(lua_State* L, int idx) {
    idx = lua_absindex(L, idx);
    if (!readonlyMeta(L, idx)) return lua_next(L, idx);
    return readonlyNext(L, idx);
}

void luau_rawget(lua_State* L, int idx) {
    idx = lua_absindex(L, idx);
    lua_pushvalue(L, -1);
    lua_rawget(L, idx);
    if (!lua_isnil(L, -1) || !pushReadonlyStore(L, idx)) {
        lua_remove(L, -2);
        return;
    }
    // key nil store
    lua_pushvalue(L, -3);
    lua_rawget(L, -2);
    lua_replace(L, -4);
    lua_pop(L, 2);
}

void luau_rawgeti(lua_State* L, int idx, int n) {
    idx = lua_absindex(L, idx);
    lua_rawgeti(L, idx, n);
    if (!lua_isnil(L, -1) || !pushReadonlyStore(L, idx)) return;
    lua_rawgeti(L, -1, n);
    lua_replace(L, -3);
    lua_pop(L, 1);
}

size_t luau_objlen(lua_State* L, int idx) {
    size_t n = lua_objlen(L, idx);
    if (n != 0 || !pushReadonlyStore(L, idx)) return n;
    n = lua_objlen(L, -1);
    lua_pop(L, 1);
    return n;
}
