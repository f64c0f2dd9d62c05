// Tagged userdata: the layer's userdata carry a tag in a trailer behind their block, which says
// what they are and which destructor runs when they are collected, and each tag may have a
// metatable that new userdata of the tag get (the lua_newuserdatatagged family of the C API).
#include <cstddef>
#include <cstdint>

#include "engine/script/luau/api_internal.h"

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


}  // namespace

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

namespace {

void checkTag(lua_State* L, int tag) {
    if (tag < 0 || tag >= LUA_UTAG_LIMIT) luaL_error(L, "userdata tag %d is out of range", tag);
}

}  // namespace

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
    replaceStandIn(L);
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
