// What any value is and which metatable it has, as scripts see them: the type and type names of
// the C API (vectors, buffers and integers beside the VM's own types), getmetatable and
// setmetatable through stand-ins and read-only tables, and rawequal, which compares vectors by value.
#include <cstdint>

#include "engine/script/luau/api_internal.h"

namespace orvane::luau::detail {

// Names the foreign data whose payload is given, or returns null for a null payload, another GC
// type or an unknown id. Nothing is read from the header until vectorHeaderCheck is set, and
// integers are told apart only when integerHeaderCheck is set too.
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

}  // namespace orvane::luau::detail

using namespace orvane::luau::detail;

int luau_type(lua_State* L, int idx) {
    int type = lua_type(L, idx);
    // To the VM a buffer is plain userdata; only the tag in its trailer sets it apart.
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

// Returns 1 with the metatable pushed, or 0 with the stack as it was, so callers must pop only
// after a 1.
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
    // A true result leaves the read-only metatable on the stack. The one the script set is under
    // kReadonlyOldMeta; anything but a table there means the object has none.
    if (readonlyMeta(L, objindex)) {
        lua_rawgeti(L, -1, kReadonlyOldMeta);
        lua_remove(L, -2);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            return 0;
        }
    } else if (!lua_getmetatable(L, objindex)) {
        return 0;
    }
    replaceStandIn(L);
    return 1;
}

int luau_setmetatable(lua_State* L, int objindex) {
    // Made absolute first, since a relative index would shift with the pushes and pops below.
    objindex = lua_absindex(L, objindex);
    if (lua_isvector(L, objindex)) {
        VmRecord& rec = record(L);
        if (rec.vectorTypeMetatable) luaL_unref(L, LUA_REGISTRYINDEX, rec.vectorTypeMetatable);
        // One metatable serves all vectors. luaL_ref pops the table; any other value is popped by
        // hand and stored as 0, which luau_getmetatable reads as none.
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
    // An untagged value gives -1, so the range test must precede the array access. Without __gc in
    // the new metatable, the tag's destructor would no longer run on collection.
    if (tag >= 0 && tag < kTagCount && record(L).dtors[tag] && lua_istable(L, -1)) addDestructorCall(L, -1);
    lua_setmetatable(L, objindex);
    return 1;
}

// Float comparison makes (0, 1, 2) equal to (-0, 1, 2), while a vector holding NaN differs even
// from itself.
int luau_rawequal(lua_State* L, int idx1, int idx2) {
    const float* a = vectorAt(L, idx1);
    const float* b = a ? vectorAt(L, idx2) : nullptr;
    if (a && b) return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    return lua_rawequal(L, idx1, idx2);
}

int luauL_getmetafield(lua_State* L, int obj, const char* e) {
    if (!luau_getmetatable(L, obj)) return 0;
    lua_pushstring(L, e);
    luau_rawget(L, -2);
    if (lua_isnil(L, -1)) {
        // Drops both the nil and the metatable, so a 0 leaves nothing behind.
        lua_pop(L, 2);
        return 0;
    }
    lua_remove(L, -2);
    return 1;
}
