// Tagged userdata and their destructors, vectors, type names, metatables and read-only tables.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/script/luau/api_internal.h"

extern "C" {
#include <luajit.h>
#include <lualib.h>
}

namespace orvane::luau::detail {
namespace {

// Every userdata of the layer ends in this trailer. The check ties it to the block's address, so
// a block that is not ours (or that was destroyed) is never taken for a tagged one.
struct Trailer {
    uint64_t check;
    uint32_t size;
    int32_t tag;
};
constexpr uint64_t kTrailerSecret = 0x9e3779b97f4a7c15ull;
constexpr int32_t kDestroyedTag = -2;

constexpr size_t align8(size_t n) { return (n + 7) & ~size_t(7); }

Trailer* trailerOf(lua_State* L, int idx, void** block) {
    void* p = lua_touserdata(L, idx);
    if (!p) return nullptr;
    size_t n = lua_objlen(L, idx);  // 0 for light userdata
    if (n < sizeof(Trailer)) return nullptr;
    auto* t = reinterpret_cast<Trailer*>(static_cast<char*>(p) + n - sizeof(Trailer));
    if (t->check != (reinterpret_cast<uintptr_t>(p) ^ kTrailerSecret)) return nullptr;
    if (align8(t->size) + sizeof(Trailer) != n) return nullptr;
    if (block) *block = p;
    return t;
}

// __gc of every metatable whose tag has a destructor.
int runDestructor(lua_State* L) {
    void* block = nullptr;
    Trailer* t = trailerOf(L, 1, &block);
    if (!t || t->tag < 0 || t->tag >= kTagCount) return 0;
    lua_Destructor dtor = record(L).dtors[t->tag];
    t->tag = kDestroyedTag;
    if (dtor) dtor(L, block);
    return 0;
}

// Adds the destructor call to the metatable at idx unless it has one.
void addDestructorCall(lua_State* L, int idx) {
    idx = lua_absindex(L, idx);
    lua_pushliteral(L, "__gc");
    lua_rawget(L, idx);
    bool has = lua_tocfunction(L, -1) == runDestructor;
    lua_pop(L, 1);
    if (has) return;
    lua_pushliteral(L, "__gc");
    lua_pushcfunction(L, runDestructor);
    lua_rawset(L, idx);
}

void checkTag(lua_State* L, int tag) {
    if (tag < 0 || tag >= LUA_UTAG_LIMIT) luaL_error(L, "userdata tag %d is out of range", tag);
}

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

int refuseWrite(lua_State* L) { luauL_error(L, "attempt to modify a readonly table"); }

char kStandInKey = 0;

// Whether the table at idx carries the read-only mark in its header.
bool isMarkedReadonly(lua_State* L, int idx) { return luaJIT_tablemark(L, idx) != 0; }

// Whether the value at idx is a read-only table; its metatable is then left pushed.
bool readonlyMeta(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TTABLE || !isMarkedReadonly(L, idx)) return false;
    if (!lua_getmetatable(L, idx)) return false;
    if (lua_istable(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

// The table entry meta[n] pushed when it is a table; nothing pushed and false otherwise.
bool pushTableAt(lua_State* L, int meta, int n) {
    lua_rawgeti(L, meta, n);
    if (lua_istable(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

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

// __len of a read-only table whose old metatable had none: the length of the store.
int readonlyLength(lua_State* L) {
    lua_pushinteger(L, lua_Integer(lua_objlen(L, lua_upvalueindex(1))));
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

    lua_createtable(L, 7, 4);
    int meta = lua_gettop(L);
    lua_pushvalue(L, store);
    lua_rawseti(L, meta, 1);
    lua_pushvalue(L, keys);
    lua_rawseti(L, meta, 4);
    lua_pushinteger(L, keepMetaKeys ? -1 : leading);
    lua_rawseti(L, meta, 5);
    lua_pushinteger(L, 0);
    lua_rawseti(L, meta, 6);
    bool oldIndex = false;
    bool oldLength = false;
    if (lua_getmetatable(L, t)) {
        int old = lua_gettop(L);
        lua_pushvalue(L, old);
        lua_rawseti(L, meta, 2);
        lua_pushnil(L);
        while (lua_next(L, old)) {
            if (isMetaKey(L, -2)) {
                const char* k = lua_tostring(L, -2);
                if (std::strcmp(k, "__index") == 0) {
                    oldIndex = true;
                    lua_pushvalue(L, store);
                    lua_pushvalue(L, -2);
                    lua_pushcclosure(L, readonlyIndex, 2);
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
        lua_rawseti(L, meta, 3);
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
    lua_Integer last = integerAt(L, meta, 6);
    if (last > leading) {
        lua_rawgeti(L, keys, int(last - leading));
        bool same = lua_rawequal(L, -1, key);
        lua_pop(L, 1);
        if (same) return last;
    }
    lua_rawgeti(L, meta, 7);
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
        lua_rawseti(L, meta, 7);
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
    lua_Integer leading = integerAt(L, meta, 5);
    bool kept = leading < 0;  // its "__" keys are in the table itself
    if (kept) leading = 0;
    if (!pushTableAt(L, meta, 4)) lua_createtable(L, 0, 0);
    int keys = meta + 1;
    if (!pushTableAt(L, meta, 1)) lua_createtable(L, 0, 0);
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
            lua_rawseti(L, meta, 6);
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
    if (!pushTableAt(L, meta, 1)) lua_createtable(L, 0, 0);
    int store = lua_gettop(L);
    lua_rawgeti(L, meta, 2);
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

// The table at t has just become read-only with its "__" keys moved: every listed holder that
// uses it as its metatable gets its stand-in, as objects given it from now on do. Allocates
// nothing, so it cannot fail halfway.
void repointHolders(lua_State* L, int t) {
    int top = lua_gettop(L);
    if (!readonlyMeta(L, t)) return;
    lua_rawgeti(L, -1, 3);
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

// ---- Vectors -------------------------------------------------------------------------------
// A vector is the VM's foreign-data struct { const float x, y, z; }. The compiler reads its fields
// as float loads, inlines the Lua metamethods below, and does not allocate the vectors that a
// loop makes and drops; a store into a float field rounds as Luau's float arithmetic does. The
// foreign-data library is opened only while the state is made, into a module table that is
// dropped again: the library itself (which keeps the type's metatable alive), the type and its
// test live where scripts cannot reach them (the registry, and upvalues of Lua functions that
// only take and give numbers, vectors, booleans and strings).
//
// So a script can hold no foreign data but vectors. C still reads one only after checking its
// type: the type id in the object's header (whose layout is confirmed when the state is made),
// or else the library's own test.

constexpr int kForeignData = 10;  // what lua_type says for the VM's foreign data
// Where the object header in front of a foreign-data payload keeps the object's type byte and
// its foreign-data type id (the VM's 64-bit object layout; confirmed by setupVectors).
constexpr std::ptrdiff_t kHeaderGcTypeOffset = -7;
constexpr std::ptrdiff_t kHeaderTypeIdOffset = -6;
constexpr unsigned char kForeignDataGcType = 10;

uint16_t headerTypeId(const unsigned char* payload) {
    uint16_t id = 0;
    std::memcpy(&id, payload + kHeaderTypeIdOffset, sizeof id);
    return id;
}

// Whether the foreign data at idx is of the type whose type object the registry keeps at
// typeRef, by the library's own test. The test also says yes for the type object itself (which
// names the type): the one such object the state keeps is told apart by identity (the others that
// the library made while the state was set up are unreferenced: nobody can hand one in).
bool hasForeignType(lua_State* L, int idx, int typeRef) {
    idx = lua_absindex(L, idx);
    lua_rawcheckstack(L, 3);
    lua_rawgeti(L, LUA_REGISTRYINDEX, record(L).vectorIsType);
    lua_rawgeti(L, LUA_REGISTRYINDEX, typeRef);
    bool typeObject = lua_rawequal(L, -1, idx);
    lua_pushvalue(L, idx);
    lua_call(L, 2, 1);
    bool is = lua_toboolean(L, -1) && !typeObject;
    lua_pop(L, 1);
    return is;
}

const float* vectorAt(lua_State* L, int idx) {
    if (lua_type(L, idx) != kForeignData) return nullptr;
    const auto* payload = static_cast<const unsigned char*>(lua_topointer(L, idx));
    if (payload == nullptr) return nullptr;
    VmRecord& rec = record(L);
    if (rec.vectorHeaderCheck) {
        if (payload[kHeaderGcTypeOffset] != kForeignDataGcType || headerTypeId(payload) != rec.vectorTypeId) {
            return nullptr;
        }
        return reinterpret_cast<const float*>(payload);
    }
    return hasForeignType(L, idx, rec.vectorType) ? reinterpret_cast<const float*>(payload) : nullptr;
}

[[noreturn]] void arithmeticError(lua_State* L, const char* op) {
    const char* a = luauL_typename(L, 1);
    const char* b = luauL_typename(L, 2);
    if (std::strcmp(a, b) == 0) luauL_error(L, "attempt to perform arithmetic (%s) on %s", op, a);
    luauL_error(L, "attempt to perform arithmetic (%s) on %s and %s", op, a, b);
}

// An operand of vector arithmetic: a vector, or (where allowed) a number.
struct Operand {
    float v[3];
    bool isVector;
};

bool operand(lua_State* L, int idx, bool numberAllowed, Operand& out) {
    if (const float* v = vectorAt(L, idx)) {
        std::memcpy(out.v, v, sizeof out.v);
        out.isVector = true;
        return true;
    }
    if (numberAllowed && lua_type(L, idx) == LUA_TNUMBER) {
        float f = float(lua_tonumber(L, idx));
        out.v[0] = out.v[1] = out.v[2] = f;
        out.isVector = false;
        return true;
    }
    return false;
}

// Vectors have no arithmetic metamethods of their own in the language: an operation that is not
// vector arithmetic goes to the operation's metamethod of the first table or userdata operand
// that has one (vector + t calls t's __add with the vector and t), and fails without one.
int otherOperandMetamethod(lua_State* L, const char* name) {
    char event[16];
    std::snprintf(event, sizeof event, "__%s", name);
    for (int idx = 1; idx <= 2; ++idx) {
        int type = lua_type(L, idx);
        if (type != LUA_TTABLE && type != LUA_TUSERDATA) continue;
        if (luaL_getmetafield(L, idx, event) == 0) continue;
        if (lua_isfunction(L, -1)) {
            lua_pushvalue(L, 1);
            lua_pushvalue(L, 2);
            guardedCall(L, 2, 1);
            return 1;
        }
        lua_pop(L, 1);
    }
    arithmeticError(L, name);
}

template <typename Op>
int vectorArith(lua_State* L, const char* name, bool numbers, Op op) {
    Operand a{}, b{};
    if (!operand(L, 1, numbers, a) || !operand(L, 2, numbers, b) || (!a.isVector && !b.isVector)) {
        return otherOperandMetamethod(L, name);
    }
    lua_pushvector(L, op(a.v[0], b.v[0]), op(a.v[1], b.v[1]), op(a.v[2], b.v[2]));
    return 1;
}

int vectorAdd(lua_State* L) {
    return vectorArith(L, "add", false, [](float x, float y) { return x + y; });
}
int vectorSub(lua_State* L) {
    return vectorArith(L, "sub", false, [](float x, float y) { return x - y; });
}
int vectorMul(lua_State* L) {
    return vectorArith(L, "mul", true, [](float x, float y) { return x * y; });
}
int vectorDiv(lua_State* L) {
    return vectorArith(L, "div", true, [](float x, float y) { return x / y; });
}
// The quotient is taken in double before its floor (as Luau does), not rounded to a float first.
float floorQuotient(float x, float y) { return float(std::floor(double(x) / double(y))); }
int vectorIdiv(lua_State* L) {
    return vectorArith(L, "idiv", true, floorQuotient);
}
int vectorMod(lua_State* L) { return otherOperandMetamethod(L, "mod"); }
int vectorPow(lua_State* L) { return otherOperandMetamethod(L, "pow"); }
int vectorUnm(lua_State* L) {
    const float* v = vectorAt(L, 1);
    if (!v) arithmeticError(L, "unm");
    lua_pushvector(L, -v[0], -v[1], -v[2]);
    return 1;
}

// Indexing a vector or an integer (the foreign data scripts can hold) with what it does not have.
[[noreturn]] void indexError(lua_State* L) {
    const char* type = luauL_typename(L, 1);
    if (lua_type(L, 2) == LUA_TSTRING) luauL_error(L, "attempt to index %s with '%s'", type, lua_tostring(L, 2));
    luauL_error(L, "attempt to index %s with %s", type, luauL_typename(L, 2));
}

int vectorIndex(lua_State* L) {
    const float* v = vectorAt(L, 1);
    if (!v) luauL_error(L, "attempt to index %s with %s", luauL_typename(L, 1), luauL_typename(L, 2));
    size_t len = 0;
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tolstring(L, 2, &len) : nullptr;
    if (key && len == 1) {
        int c = (key[0] | ' ') - 'x';
        if (c >= 0 && c < 3) {
            lua_pushnumber(L, v[c]);
            return 1;
        }
    }
    VmRecord& rec = record(L);
    if (rec.vectorTypeMetatable) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, rec.vectorTypeMetatable);
        lua_pushliteral(L, "__index");
        luau_rawget(L, -2);  // the engine's type metatable is read-only
        if (lua_isfunction(L, -1) || lua_istable(L, -1)) return indexThrough(L);
    }
    indexError(L);
}

// Every write to a field of foreign data: vectors and integers are immutable.
int vectorNewindex(lua_State* L) { indexError(L); }

int vectorLen(lua_State* L) { return luaL_error(L, "attempt to get length of a vector value"); }

int vectorConcat(lua_State* L) {
    return luaL_error(L, "attempt to concatenate %s with %s", luauL_typename(L, 1), luauL_typename(L, 2));
}

int vectorLt(lua_State* L) {
    return luaL_error(L, "attempt to compare %s < %s", luauL_typename(L, 1), luauL_typename(L, 2));
}

int vectorLe(lua_State* L) {
    return luaL_error(L, "attempt to compare %s <= %s", luauL_typename(L, 1), luauL_typename(L, 2));
}

int vectorEq(lua_State* L) {
    const float* a = vectorAt(L, 1);
    const float* b = vectorAt(L, 2);
    lua_pushboolean(L, a && b && a[0] == b[0] && a[1] == b[1] && a[2] == b[2]);
    return 1;
}

int vectorCall(lua_State* L) { return luaL_error(L, "attempt to call a vector value"); }

int vectorToString(lua_State* L) {
    luaL_tolstring(L, 1, nullptr);
    return 1;
}

// The metamethods of the vector type. What the common cases need (vectors, and numbers where
// Luau allows them) is Lua, which the compiler inlines; the interpreter leaves them to the C
// functions above by a tail call (one C call costs it a fraction of the Lua), and so does
// everything else (wrong types, errors), so results, error texts and their locations are theirs.
// The two paths give the same results: a number operand is first rounded to a float, as Luau
// does (in Lua by a store into a vector's field), and a float sum, difference, product or
// quotient taken in double and then rounded is the float result.
constexpr char kVectorMetamethods[] = R"(
local vec, type, istype, recording, C = ...
local add, sub, mul, div, unm, eq, index = C.add, C.sub, C.mul, C.div, C.unm, C.eq, C.index
local mt = {
  __add = function(a, b)
    if recording() and istype(vec, a) and istype(vec, b) then
      local r = vec(a.x + b.x, a.y + b.y, a.z + b.z) return r
    end
    return add(a, b)
  end,
  __sub = function(a, b)
    if recording() and istype(vec, a) and istype(vec, b) then
      local r = vec(a.x - b.x, a.y - b.y, a.z - b.z) return r
    end
    return sub(a, b)
  end,
  __mul = function(a, b)
    if recording() then
      if istype(vec, a) then
        if istype(vec, b) then local r = vec(a.x * b.x, a.y * b.y, a.z * b.z) return r end
        if type(b) == "number" then
          local s = vec(b, 0, 0).x
          local r = vec(a.x * s, a.y * s, a.z * s) return r
        end
      elseif type(a) == "number" and istype(vec, b) then
        local s = vec(a, 0, 0).x
        local r = vec(s * b.x, s * b.y, s * b.z) return r
      end
    end
    return mul(a, b)
  end,
  __div = function(a, b)
    if recording() then
      if istype(vec, a) then
        if istype(vec, b) then local r = vec(a.x / b.x, a.y / b.y, a.z / b.z) return r end
        if type(b) == "number" then
          local s = vec(b, 0, 0).x
          local r = vec(a.x / s, a.y / s, a.z / s) return r
        end
      elseif type(a) == "number" and istype(vec, b) then
        local s = vec(a, 0, 0).x
        local r = vec(s / b.x, s / b.y, s / b.z) return r
      end
    end
    return div(a, b)
  end,
  __unm = function(a)
    if recording() and istype(vec, a) then local r = vec(-a.x, -a.y, -a.z) return r end
    return unm(a)
  end,
  __eq = function(a, b)
    if recording() then
      return istype(vec, a) and istype(vec, b) and a.x == b.x and a.y == b.y and a.z == b.z
    end
    return eq(a, b)
  end,
  __index = function(v, k)
    if recording() and istype(vec, v) then
      if k == "X" then return v.x elseif k == "Y" then return v.y elseif k == "Z" then return v.z end
    end
    return index(v, k)
  end,
}
return mt
)";

// ---- Integers --------------------------------------------------------------------------------
// An integer is foreign data of a type whose eight bytes are two unnamed bit fields: the VM's
// foreign-data library offers a script no field of it to read or write, and its metatype raises
// Luau's errors for every operator. Only pushInteger makes one, writing its value into the fresh
// object before anything else sees it. A weak-valued cache keeps one object per value, keyed by
// the value as a number where a double holds it exactly and by its eight bytes otherwise: equal
// integers are then one object, so == (which compares foreign data of this type by address),
// rawequal and table keys go by value.

void pushIntegerKey(lua_State* L, int64_t value) {
    constexpr int64_t kExact = int64_t(1) << 53;
    if (value >= -kExact && value <= kExact) {
        lua_pushnumber(L, double(value));
    } else {
        char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        lua_pushlstring(L, bytes, sizeof bytes);
    }
}

}  // namespace

bool integerAt(lua_State* L, int idx, int64_t* value) {
    if (lua_type(L, idx) != kForeignData) return false;
    const auto* payload = static_cast<const unsigned char*>(lua_topointer(L, idx));
    VmRecord& rec = record(L);
    if (payload == nullptr || rec.integerType == 0) return false;
    if (rec.integerHeaderCheck) {
        if (payload[kHeaderGcTypeOffset] != kForeignDataGcType || headerTypeId(payload) != rec.integerTypeId) {
            return false;
        }
    } else if (!hasForeignType(L, idx, rec.integerType)) {
        return false;
    }
    if (value) std::memcpy(value, payload, sizeof *value);
    return true;
}

const char* foreignDataName(lua_State* L, const void* payload) {
    const VmRecord& rec = record(L);
    if (!rec.vectorHeaderCheck || payload == nullptr) return nullptr;
    const auto* bytes = static_cast<const unsigned char*>(payload);
    if (bytes[kHeaderGcTypeOffset] != kForeignDataGcType) return nullptr;
    uint16_t id = headerTypeId(bytes);
    if (id == rec.vectorTypeId) return "vector";
    if (rec.integerHeaderCheck && id == rec.integerTypeId) return "integer";
    return nullptr;
}

void pushInteger(lua_State* L, int64_t value) {
    VmRecord& rec = record(L);
    lua_rawcheckstack(L, 4);
    lua_rawgeti(L, LUA_REGISTRYINDEX, rec.integerCache);
    int cache = lua_gettop(L);
    pushIntegerKey(L, value);
    lua_rawget(L, cache);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        if (rec.integerHeaderCheck) {
            luaJIT_pushcdata(L, rec.integerTypeId, &value, sizeof value);
        } else {
            lua_rawgeti(L, LUA_REGISTRYINDEX, rec.integerType);
            lua_call(L, 0, 1);
            std::memcpy(const_cast<void*>(lua_topointer(L, -1)), &value, sizeof value);
        }
        pushIntegerKey(L, value);
        lua_pushvalue(L, -2);
        lua_rawset(L, cache);
    }
    lua_remove(L, cache);
}

void setupIntegers(lua_State* L, int library) {
    VmRecord& rec = record(L);
    int top = lua_gettop(L);
    lua_rawcheckstack(L, 6);
    lua_getfield(L, library, "typeof");
    lua_pushliteral(L, "struct { int32_t : 32; int32_t : 32; }");
    lua_call(L, 1, 1);
    int type = lua_gettop(L);
    lua_getfield(L, library, "metatype");
    lua_pushvalue(L, type);
    lua_createtable(L, 0, 16);
    setUnsupportedOperations(L);
    lua_call(L, 2, 0);

    // One integer, to confirm that its header carries the id the type object names (the layout
    // setupVectors confirmed for vectors).
    const auto* typeObject = static_cast<const unsigned char*>(lua_topointer(L, type));
    uint32_t id = 0;
    if (typeObject) std::memcpy(&id, typeObject, sizeof id);
    lua_pushvalue(L, type);
    lua_call(L, 0, 1);
    const auto* sample = static_cast<const unsigned char*>(lua_topointer(L, -1));
    rec.integerHeaderCheck = rec.vectorHeaderCheck && lua_type(L, -1) == kForeignData && sample && id != 0 &&
                             id <= 0xffff && sample[kHeaderGcTypeOffset] == kForeignDataGcType &&
                             headerTypeId(sample) == id && id != rec.vectorTypeId;
    rec.integerTypeId = uint16_t(id);
    lua_pushvalue(L, type);
    rec.integerType = luaL_ref(L, LUA_REGISTRYINDEX);

    rec.integerCache = newWeakTable(L, "v");
    lua_settop(L, top);
}

void* newTagged(lua_State* L, size_t sz, int tag) {
    if (sz > 0x7fff0000u) luaL_error(L, "memory allocation error: block too big");
    size_t offset = align8(sz);
    void* p = lua_newuserdata(L, offset + sizeof(Trailer));
    auto* t = reinterpret_cast<Trailer*>(static_cast<char*>(p) + offset);
    t->check = reinterpret_cast<uintptr_t>(p) ^ kTrailerSecret;
    t->size = uint32_t(sz);
    t->tag = tag;
    return p;
}

int tagOf(lua_State* L, int idx) {
    Trailer* t = trailerOf(L, idx, nullptr);
    return t ? t->tag : -1;
}

void* toTagged(lua_State* L, int idx, int tag) {
    void* block = nullptr;
    Trailer* t = trailerOf(L, idx, &block);
    return t && t->tag == tag ? block : nullptr;
}

bool pushReadonlyStore(lua_State* L, int idx) {
    idx = lua_absindex(L, idx);
    if (!readonlyMeta(L, idx)) return false;
    bool store = pushTableAt(L, lua_gettop(L), 1);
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
            lua_rawgeti(L, -1, 3);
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

bool isPlumbing(lua_CFunction fn) { return fn == vectorIndex || fn == readonlyIndex || fn == floorDivision; }

void setupVectors(lua_State* L) {
    VmRecord& rec = record(L);
    int top = lua_gettop(L);
    lua_rawcheckstack(L, 12);
    // The libraries register themselves as loaded modules: into a module table of their own,
    // which is dropped again.
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    int loaded = lua_gettop(L);
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_pushcfunction(L, luaopen_ffi);
    lua_call(L, 0, 1);
    int library = lua_gettop(L);
    // The VM's own type function, from its base library opened on a scratch thread that has
    // globals of its own.
    lua_State* scratch = lua_newthread(L);
    lua_newtable(scratch);
    lua_replace(scratch, LUA_GLOBALSINDEX);
    lua_pushcfunction(scratch, luaopen_base);
    lua_call(scratch, 0, 1);
    lua_getfield(scratch, -1, "type");
    lua_xmove(scratch, L, 1);
    lua_remove(L, -2);
    int vmType = lua_gettop(L);
    lua_pushvalue(L, loaded);
    lua_setfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_getfield(L, library, "typeof");
    lua_pushliteral(L, "struct { const float x, y, z; }");
    lua_call(L, 1, 1);
    int type = lua_gettop(L);
    lua_getfield(L, library, "istype");
    int istype = lua_gettop(L);
    lua_getfield(L, library, "recording");
    int recording = lua_gettop(L);

    static const Function slowPaths[] = {
        {"add", vectorAdd}, {"sub", vectorSub}, {"mul", vectorMul},     {"div", vectorDiv},
        {"unm", vectorUnm}, {"eq", vectorEq},       {"index", vectorIndex}, {nullptr, nullptr},
    };
    // Metamethods that only raise (or format) are C functions in the metatable itself.
    static const Function cMetamethods[] = {
        {"__mod", vectorMod}, {"__pow", vectorPow}, {"__len", vectorLen},   {"__concat", vectorConcat},
        {"__lt", vectorLt},   {"__le", vectorLe},   {"__call", vectorCall}, {"__tostring", vectorToString},
        {nullptr, nullptr},
    };
    if (luaL_loadbuffer(L, kVectorMetamethods, sizeof(kVectorMetamethods) - 1, kTrampolineChunk) != 0) lua_error(L);
    lua_pushvalue(L, type);
    lua_pushvalue(L, vmType);
    lua_pushvalue(L, istype);
    lua_pushvalue(L, recording);
    lua_newtable(L);
    setFunctions(L, slowPaths);
    lua_call(L, 5, 1);
    int metatable = lua_gettop(L);
    setFunctions(L, cMetamethods);
    lua_getfield(L, library, "metatype");
    lua_pushvalue(L, type);
    lua_pushvalue(L, metatable);
    lua_call(L, 2, 0);

    // One vector, to confirm where its header keeps the type id: a type object's own payload is
    // the id of the type it names, and its header carries another id.
    lua_pushvalue(L, type);
    lua_pushnumber(L, 1);
    lua_pushnumber(L, 2);
    lua_pushnumber(L, 3);
    lua_call(L, 3, 1);
    int sample = lua_gettop(L);
    const auto* vector = static_cast<const unsigned char*>(lua_topointer(L, sample));
    const auto* typeObject = static_cast<const unsigned char*>(lua_topointer(L, type));
    uint32_t id = 0;
    if (typeObject) std::memcpy(&id, typeObject, sizeof id);
    float fields[3] = {};
    if (vector) std::memcpy(fields, vector, sizeof fields);
    rec.vectorHeaderCheck = lua_type(L, sample) == kForeignData && lua_type(L, type) == kForeignData && vector &&
                            typeObject && id != 0 && id <= 0xffff && vector[kHeaderGcTypeOffset] == kForeignDataGcType &&
                            typeObject[kHeaderGcTypeOffset] == kForeignDataGcType && headerTypeId(vector) == id &&
                            headerTypeId(typeObject) != id && fields[0] == 1 && fields[1] == 2 && fields[2] == 3;
    rec.vectorTypeId = uint16_t(id);
    // C makes vectors directly once their layout is confirmed: the made one must read back alike.
    if (rec.vectorHeaderCheck) {
        const float made[3] = {1, 2, 3};
        luaJIT_pushcdata(L, id, made, sizeof made);
        const auto* copy = static_cast<const unsigned char*>(lua_topointer(L, -1));
        rec.vectorHeaderCheck = lua_type(L, -1) == kForeignData && copy && headerTypeId(copy) == id &&
                                copy[kHeaderGcTypeOffset] == kForeignDataGcType &&
                                std::memcmp(copy, made, sizeof made) == 0;
        lua_pop(L, 1);
        // The interpreter then adds, subtracts, multiplies, divides and negates vectors itself,
        // as the C functions above do, while the compiler is not recording; and tables key
        // vectors by value. That type id is one for the process: every state makes this type
        // first, so their ids agree.
        if (rec.vectorHeaderCheck && !luaJIT_setvectortype(L, id)) {
            luaL_error(L, "the vector type (%d) is not the one of the process's other states", int(id));
        }
    }

    // Foreign data share one base metatable; a script can only ever hold vectors, and a write to
    // any field of one is refused with Luau's message (the library would raise its own about a
    // constant location). The front end's floor division finds __idiv there.
    lua_getmetatable(L, sample);
    lua_getfield(L, -1, "__newindex");  // the library's own, kept for the buffer library's fronts
    rec.foreignStore = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushcfunction(L, vectorNewindex);
    lua_setfield(L, -2, "__newindex");
    lua_pushcfunction(L, vectorIdiv);
    lua_setfield(L, -2, "__idiv");

    // The library's tables (the metatypes among them) live only as long as the library itself.
    lua_pushvalue(L, library);
    rec.foreignLibrary = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushvalue(L, type);
    rec.vectorType = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushvalue(L, vmType);
    rec.vectorVmType = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushvalue(L, istype);
    rec.vectorIsType = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushvalue(L, recording);
    rec.compilerRecording = luaL_ref(L, LUA_REGISTRYINDEX);
    setupIntegers(L, library);
    lua_settop(L, top);
}

bool vectorFloorDivision(lua_State* L) {
    Operand a{}, b{};
    if (!operand(L, 1, true, a) || !operand(L, 2, true, b) || (!a.isVector && !b.isVector)) return false;
    lua_pushvector(L, floorQuotient(a.v[0], b.v[0]), floorQuotient(a.v[1], b.v[1]), floorQuotient(a.v[2], b.v[2]));
    return true;
}

void pushCompilerRecording(lua_State* L) { lua_rawgeti(L, LUA_REGISTRYINDEX, record(L).compilerRecording); }

void pushVectorType(lua_State* L) {
    VmRecord& rec = record(L);
    lua_rawcheckstack(L, 3);
    lua_rawgeti(L, LUA_REGISTRYINDEX, rec.vectorType);
    lua_rawgeti(L, LUA_REGISTRYINDEX, rec.vectorVmType);
    lua_rawgeti(L, LUA_REGISTRYINDEX, rec.vectorIsType);
}

}  // namespace orvane::luau::detail

using namespace orvane::luau::detail;

void* lua_newuserdatatagged(lua_State* L, size_t sz, int tag) {
    checkTag(L, tag);
    void* p = newTagged(L, sz, tag);
    if (record(L).dtors[tag]) {
        // The destructor runs from __gc, so the userdata needs a metatable until it gets one.
        int ref = record(L).tagMetatables[tag];
        if (ref) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        } else {
            lua_pushnil(L);
        }
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            lua_createtable(L, 0, 1);
            addDestructorCall(L, -1);
        }
        lua_setmetatable(L, -2);
    }
    return p;
}

void* lua_newuserdatataggedwithmetatable(lua_State* L, size_t sz, int tag) {
    void* p = lua_newuserdatatagged(L, sz, tag);
    VmRecord& rec = record(L);
    int ref = rec.tagMetatables[tag];
    // A tag with a destructor has its metatable from lua_newuserdatatagged already.
    if (ref && !rec.dtors[tag]) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_setmetatable(L, -2);
    }
    return p;
}

void* lua_touserdatatagged(lua_State* L, int idx, int tag) { return toTagged(L, idx, tag); }

int lua_userdatatag(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TUSERDATA) return -1;
    int tag = tagOf(L, idx);
    if (tag >= LUA_UTAG_LIMIT) return -1;  // vectors and buffers are types of their own
    return tag < 0 ? 0 : tag;
}

// The registry keeps the table the VM is given: a read-only table's stand-in.
void lua_setuserdatametatable(lua_State* L, int tag) {
    checkTag(L, tag);
    VmRecord& rec = record(L);
    toVmMetatable(L, 0);
    if (rec.dtors[tag]) addDestructorCall(L, -1);
    if (rec.tagMetatables[tag]) luaL_unref(L, LUA_REGISTRYINDEX, rec.tagMetatables[tag]);
    rec.tagMetatables[tag] = luaL_ref(L, LUA_REGISTRYINDEX);
}

void lua_getuserdatametatable(lua_State* L, int tag) {
    checkTag(L, tag);
    int ref = record(L).tagMetatables[tag];
    if (!ref) {
        lua_pushnil(L);
        return;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushlightuserdata(L, &kStandInKey);
    lua_rawget(L, -2);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
    } else {
        lua_remove(L, -2);
    }
}

void lua_setuserdatadtor(lua_State* L, int tag, lua_Destructor dtor) {
    checkTag(L, tag);
    VmRecord& rec = record(L);
    rec.dtors[tag] = dtor;
    if (dtor && rec.tagMetatables[tag]) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, rec.tagMetatables[tag]);
        addDestructorCall(L, -1);
        lua_pop(L, 1);
    }
}

lua_Destructor lua_getuserdatadtor(lua_State* L, int tag) {
    checkTag(L, tag);
    return record(L).dtors[tag];
}

namespace {

// The VM widens a vector's fields to numbers as they are, and takes a widened NaN with some
// payloads for a tagged value (a pointer of the payload's choosing) instead of a number. A
// vector made from outside the scripts (a property, a value from the network or a file) may
// hold such a NaN: it gets the plain one instead. The vectors scripts make from numbers and by
// arithmetic only ever hold plain NaNs.
float plainNaN(float f) { return f == f ? f : std::copysign(std::numeric_limits<float>::quiet_NaN(), f); }

}  // namespace

void lua_pushvector(lua_State* L, float x, float y, float z) {
    lua_rawcheckstack(L, 4);
    VmRecord& rec = record(L);
    if (rec.vectorHeaderCheck) {
        const float fields[3] = {plainNaN(x), plainNaN(y), plainNaN(z)};
        luaJIT_pushcdata(L, rec.vectorTypeId, fields, sizeof fields);
        return;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, rec.vectorType);
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    lua_pushnumber(L, z);
    lua_call(L, 3, 1);
}

const float* lua_tovector(lua_State* L, int idx) { return vectorAt(L, idx); }

void luau_pushinteger64(lua_State* L, int64_t value) { pushInteger(L, value); }

int luau_tointeger64(lua_State* L, int idx, int64_t* value) { return integerAt(L, idx, value); }

int lua_isvector(lua_State* L, int idx) { return vectorAt(L, idx) != nullptr; }

int luau_type(lua_State* L, int idx) {
    int type = lua_type(L, idx);
    if (type == LUA_TUSERDATA && tagOf(L, idx) == kBufferTag) return LUA_TBUFFER;
    // Foreign data other than vectors never reaches scripts; should any, it is an opaque object.
    if (type == kForeignData) {
        if (vectorAt(L, idx)) return LUA_TVECTOR;
        return integerAt(L, idx, nullptr) ? LUA_TINTEGER : LUA_TUSERDATA;
    }
    return type;
}

const char* luau_typename(lua_State* L, int tp) {
    if (tp == LUA_TVECTOR) return "vector";
    if (tp == LUA_TBUFFER) return "buffer";
    if (tp == LUA_TINTEGER) return "integer";
    return lua_typename(L, tp);
}

const char* luauL_typename(lua_State* L, int idx) { return luau_typename(L, luau_type(L, idx)); }

int luau_getmetatable(lua_State* L, int objindex) {
    objindex = lua_absindex(L, objindex);
    if (lua_isvector(L, objindex)) {
        int ref = record(L).vectorTypeMetatable;
        if (!ref) return 0;
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        return 1;
    }
    if (hasTypeMetatable(L, objindex) || integerAt(L, objindex, nullptr)) return 0;
    if (lua_type(L, objindex) == LUA_TUSERDATA && tagOf(L, objindex) == kBufferTag) return 0;
    if (readonlyMeta(L, objindex)) {
        lua_rawgeti(L, -1, 2);
        lua_remove(L, -2);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            return 0;
        }
    } else if (!lua_getmetatable(L, objindex)) {
        return 0;
    }
    // A stand-in shows the read-only table it stands for.
    lua_pushlightuserdata(L, &kStandInKey);
    lua_rawget(L, -2);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
    } else {
        lua_remove(L, -2);
    }
    return 1;
}

int luau_setmetatable(lua_State* L, int objindex) {
    objindex = lua_absindex(L, objindex);
    if (lua_isvector(L, objindex)) {
        VmRecord& rec = record(L);
        if (rec.vectorTypeMetatable) luaL_unref(L, LUA_REGISTRYINDEX, rec.vectorTypeMetatable);
        rec.vectorTypeMetatable = lua_istable(L, -1) ? luaL_ref(L, LUA_REGISTRYINDEX) : (lua_pop(L, 1), 0);
        return 1;
    }
    if (integerAt(L, objindex, nullptr)) {
        lua_pop(L, 1);  // integers have no metatable of their own
        return 1;
    }
    if (lua_getreadonly(L, objindex)) readonlyError(L);
    int type = lua_type(L, objindex);
    bool holder = type == LUA_TTABLE || type == LUA_TUSERDATA;
    if (holder && lua_isnil(L, -1)) holderLeft(L, objindex);
    toVmMetatable(L, holder ? objindex : 0);
    int tag = tagOf(L, objindex);
    if (tag >= 0 && tag < kTagCount && record(L).dtors[tag] && lua_istable(L, -1)) addDestructorCall(L, -1);
    lua_setmetatable(L, objindex);
    return 1;
}

int luau_rawequal(lua_State* L, int idx1, int idx2) {
    const float* a = vectorAt(L, idx1);
    const float* b = a ? vectorAt(L, idx2) : nullptr;
    if (a && b) return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    return lua_rawequal(L, idx1, idx2);
}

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

int luauL_getmetafield(lua_State* L, int obj, const char* e) {
    if (!luau_getmetatable(L, obj)) return 0;
    lua_pushstring(L, e);
    luau_rawget(L, -2);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 2);
        return 0;
    }
    lua_remove(L, -2);
    return 1;
}
