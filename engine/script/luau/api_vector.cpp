// Vectors: the VM's foreign-data struct of three floats, with Luau's arithmetic, comparison,
// indexing and errors as its metamethods (C functions, with Lua forms the compiler inlines), the
// making of the vector type when a state is set up, and the vector functions of the C API.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/script/luau/api_internal.h"
#include "engine/script/luau/fronts.h"

extern "C" {
#include <luajit.h>
#include <lualib.h>
}

namespace orvane::luau::detail {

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

namespace {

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
    // A string that reads as a number is that number here, as in Luau's arithmetic.
    int type = lua_type(L, idx);
    if (numberAllowed && (type == LUA_TNUMBER || (type == LUA_TSTRING && lua_isnumber(L, idx)))) {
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

// Pushes the vector whose components components(a, b, r) makes from the values at 1 and 2 when
// they are operands of vector arithmetic (two vectors, or where numbers is true a vector and a
// number, rounded to a float); false otherwise.
template <typename Components>
bool pushComponentwise(lua_State* L, bool numbers, Components components) {
    Operand a{}, b{};
    if (!operand(L, 1, numbers, a) || !operand(L, 2, numbers, b) || (!a.isVector && !b.isVector)) return false;
    float r[3];
    components(a.v, b.v, r);
    lua_pushvector(L, r[0], r[1], r[2]);
    return true;
}

// + - * / (op as luaJIT_vectorarith takes it) by the VM's own component-wise arithmetic, the
// one its interpreter does; else the other operand's metamethod, else Luau's error.
int vectorArith(lua_State* L, const char* name, int op, bool numbers) {
    auto components = [op](const float* a, const float* b, float* r) { luaJIT_vectorarith(op, a, b, r); };
    return pushComponentwise(L, numbers, components) ? 1 : otherOperandMetamethod(L, name);
}

// The quotient is taken in double before its floor (as Luau does), not rounded to a float first.
void floorQuotients(const float* a, const float* b, float* r) {
    for (int i = 0; i < 3; ++i) r[i] = float(std::floor(double(a[i]) / double(b[i])));
}
int vectorIdiv(lua_State* L) {
    return pushComponentwise(L, true, floorQuotients) ? 1 : otherOperandMetamethod(L, "idiv");
}
int vectorMod(lua_State* L) { return otherOperandMetamethod(L, "mod"); }
int vectorPow(lua_State* L) { return otherOperandMetamethod(L, "pow"); }
int vectorUnm(lua_State* L) {
    const float* v = vectorAt(L, 1);
    if (!v) arithmeticError(L, "unm");
    float r[3];
    luaJIT_vectorarith('~', v, v, r);
    lua_pushvector(L, r[0], r[1], r[2]);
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

}  // namespace

bool isPlumbing(lua_CFunction fn) {
    return fn == vectorIndex || fn == readonlyIndex || fn == readonlyIndexValue || fn == floorDivision;
}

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
    // The metamethods the common cases need are Lua (fronts/vector_metamethods.lua), over the
    // C functions above.
    loadFront(L, "vector_metamethods");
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

bool vectorFloorDivision(lua_State* L) { return pushComponentwise(L, true, floorQuotients); }

int vectorAdd(lua_State* L) { return vectorArith(L, "add", '+', false); }
int vectorSub(lua_State* L) { return vectorArith(L, "sub", '-', false); }
int vectorMul(lua_State* L) { return vectorArith(L, "mul", '*', true); }
int vectorDiv(lua_State* L) { return vectorArith(L, "div", '/', true); }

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

int lua_isvector(lua_State* L, int idx) { return vectorAt(L, idx) != nullptr; }
