// 64-bit integers: foreign data of a type no script can read or write a field of, one object per
// value (so that equal integers are one table key), made only by pushInteger, with the integer
// functions of the C API.
#include <cstdint>
#include <cstring>

#include "engine/script/luau/api_internal.h"

extern "C" {
#include <luajit.h>
}

namespace orvane::luau::detail {
namespace {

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

}  // namespace orvane::luau::detail

using namespace orvane::luau::detail;

void luau_pushinteger64(lua_State* L, int64_t value) { pushInteger(L, value); }

int luau_tointeger64(lua_State* L, int idx, int64_t* value) { return integerAt(L, idx, value); }
