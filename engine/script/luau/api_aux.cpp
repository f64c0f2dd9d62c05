// Errors and argument checks with Luau's messages, text conversion, C closures with debug names
// and continuations, compiling and loading, the sandbox and the library set.
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>

#include "engine/script/luau/api_internal.h"
#include "engine/script/luau/frontend/compiler.h"
#include "engine/script/luau/frontend/lowering.h"

extern "C" {
#include <luajit.h>
}
#include "engine/script/luau/number_format.h"

namespace orvane::luau::detail {
namespace {

void registerName(lua_State* L, int idx, const char* name) {
    if (!name) return;
    idx = lua_absindex(L, idx);
    lua_rawgeti(L, LUA_REGISTRYINDEX, record(L).debugNames);
    lua_pushvalue(L, idx);
    lua_pushlightuserdata(L, const_cast<char*>(name));
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// The debug name of the running C function, or null.
const char* currentFunctionName(lua_State* L) {
    lua_Debug ar;
    if (!lua_getstack(L, 0, &ar) || !lua_getinfo(L, "f", &ar)) return nullptr;
    const char* name = debugNameOf(L);
    lua_pop(L, 1);
    return name;
}

int ownUpvalueCount(lua_State* L) {
    lua_Debug ar;
    lua_getstack(L, 0, &ar);
    lua_getinfo(L, "u", &ar);
    return ar.nups;
}

int withNormalMarker(lua_State* L, int results) {
    if (results < 0) return results;  // yielded
    lua_pushlightuserdata(L, &kNormalReturn);
    lua_insert(L, -(results + 1));
    return results + 1;
}

// The C sides of a closure with a continuation: the function or continuation pointer is the last
// upvalue, after the closure's own.
int functionThunk(lua_State* L) {
    int nup = ownUpvalueCount(L);
    auto fn = reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(nup)));
    return withNormalMarker(L, fn(L));
}

int continuationThunk(lua_State* L) {
    int nup = ownUpvalueCount(L);
    auto cont = reinterpret_cast<lua_Continuation>(lua_touserdata(L, lua_upvalueindex(nup)));
    return withNormalMarker(L, cont(L, LUA_OK));
}

void pushThunk(lua_State* L, int firstUpvalue, int nup, lua_CFunction thunk, void* target, const char* name) {
    for (int i = 0; i < nup; ++i) lua_pushvalue(L, firstUpvalue + i);
    lua_pushlightuserdata(L, target);
    lua_pushcclosure(L, thunk, nup + 1);
    registerName(L, -1, name);
}

// Lua's chunk id: "=name" and "@name" give name, anything else [string "..."].
std::string chunkId(const char* chunkname) {
    if (chunkname[0] == '=' || chunkname[0] == '@') return chunkname + 1;
    std::string first(chunkname, std::strcspn(chunkname, "\r\n"));
    if (first.size() > 40) first = first.substr(0, 40) + "...";
    return "[string \"" + first + "\"]";
}

void pushHelperTable(lua_State* L) {
    VmRecord& rec = record(L);
    if (!rec.helpers) {
        pushHelpers(L);
        rec.helpers = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, rec.helpers);
}

int defaultPrint(lua_State* L) {
    int n = lua_gettop(L);
    std::string line;
    for (int i = 1; i <= n; ++i) {
        size_t len = 0;
        const char* s = luaL_tolstring(L, i, &len);
        if (i > 1) line += '\t';
        line.append(s, len);
        lua_pop(L, 1);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    return 0;
}

// luaL_where(L, 1), looking past the layer's own frames between the script and the caller.
void pushWhere(lua_State* L) {
    lua_Debug ar;
    for (int level = 1; lua_getstack(L, level, &ar); ++level) {
        lua_getinfo(L, "Slf", &ar);
        bool plumbing = isPlumbing(lua_tocfunction(L, -1));
        lua_pop(L, 1);
        if (plumbing || std::strcmp(ar.source, kTrampolineChunk) == 0) continue;
        if (ar.currentline > 0) {
            lua_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
            return;
        }
        break;
    }
    lua_pushliteral(L, "");
}

}  // namespace

namespace {

uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// SipHash-2-4 of one 64-bit word under a 128-bit key.
uint64_t sipHash(const uint64_t key[2], uint64_t m) {
    uint64_t v0 = key[0] ^ 0x736f6d6570736575ull, v1 = key[1] ^ 0x646f72616e646f6dull;
    uint64_t v2 = key[0] ^ 0x6c7967656e657261ull, v3 = key[1] ^ 0x7465646279746573ull;
    auto round = [&] {
        v0 += v1, v1 = rotl(v1, 13), v1 ^= v0, v0 = rotl(v0, 32);
        v2 += v3, v3 = rotl(v3, 16), v3 ^= v2;
        v0 += v3, v3 = rotl(v3, 21), v3 ^= v0;
        v2 += v1, v1 = rotl(v1, 17), v1 ^= v2, v2 = rotl(v2, 32);
    };
    const uint64_t last = uint64_t(8) << 56;
    v3 ^= m, round(), round(), v0 ^= m;
    v3 ^= last, round(), round(), v0 ^= last;
    v2 ^= 0xff, round(), round(), round(), round();
    return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace

uint64_t objectLabel(const void* p) {
    // A key of the process's own, drawn once.
    static const auto key = [] {
        std::random_device device;
        std::array<uint64_t, 2> k{};
        for (uint64_t& word : k) word = (uint64_t(device()) << 32) ^ device();
        return k;
    }();
    // Four Feistel rounds over the two halves: a permutation of 64-bit values, so live objects
    // keep distinct labels, that no one without the key can run backwards.
    auto x = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
    uint32_t left = uint32_t(x >> 32), right = uint32_t(x);
    for (uint64_t round = 0; round < 4; ++round) {
        uint32_t f = uint32_t(sipHash(key.data(), (round << 32) | right));
        uint32_t next = left ^ f;
        left = right;
        right = next;
    }
    return (uint64_t(left) << 32) | right;
}

const char* messageTypeName(lua_State* L, int idx) {
    if (luau_type(L, idx) == LUA_TUSERDATA && luauL_getmetafield(L, idx, "__type")) {
        const char* name = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
        lua_pop(L, 1);  // the metatable keeps the string alive
        if (name) return name;
    }
    return luauL_typename(L, idx);
}

const char* debugNameOf(lua_State* L) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, record(L).debugNames);
    lua_pushvalue(L, -2);
    lua_rawget(L, -2);
    auto* name = static_cast<const char*>(lua_touserdata(L, -1));
    lua_pop(L, 2);
    return name;
}

void pushFunction(lua_State* L, lua_CFunction fn, const char* name) { lua_pushcclosurek(L, fn, name, 0, nullptr); }

void nameLibraryFunction(lua_State* L, int idx, const char* name) { registerName(L, idx, name); }

void nameLuaFronts(lua_State* L, int idx, const Function* functions) {
    idx = lua_absindex(L, idx);
    for (const Function* f = functions; f->name; ++f) {
        lua_getfield(L, idx, f->name);
        if (!lua_iscfunction(L, -1)) nameLibraryFunction(L, -1, f->name);
        lua_pop(L, 1);
    }
}

void holdCFunctions(lua_State* L, int idx, const Function* functions) {
    idx = lua_absindex(L, idx);
    for (const Function* f = functions; f->name; ++f) {
        lua_getfield(L, idx, f->name);
        if (lua_iscfunction(L, -1)) {
            lua_pop(L, 1);
            continue;
        }
        pushFunction(L, f->fn, f->name);
        lua_insert(L, -2);
        luaJIT_setrecordedform(L, -2);
        lua_setfield(L, idx, f->name);
    }
}

void setFunctions(lua_State* L, const Function* functions) {
    for (const Function* f = functions; f->name; ++f) {
        pushFunction(L, f->fn, f->name);
        lua_setfield(L, -2, f->name);
    }
}

}  // namespace orvane::luau::detail

using namespace orvane::luau::detail;

void luauL_error(lua_State* L, const char* format, ...) {
    char message[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    pushWhere(L);
    lua_pushstring(L, message);
    lua_concat(L, 2);
    lua_error(L);
    __builtin_unreachable();
}

void lua_pushcclosurek(lua_State* L, lua_CFunction fn, const char* debugname, int nup, lua_Continuation cont) {
    if (!cont) {
        lua_pushcclosure(L, fn, nup);
        registerName(L, -1, debugname);
        return;
    }
    lua_rawcheckstack(L, nup + 6);
    int first = lua_gettop(L) - nup + 1;
    lua_rawgeti(L, LUA_REGISTRYINDEX, record(L).trampolineFactory);
    pushThunk(L, first, nup, functionThunk, reinterpret_cast<void*>(fn), debugname);
    pushThunk(L, first, nup, continuationThunk, reinterpret_cast<void*>(cont), debugname);
    lua_call(L, 2, 1);
    if (nup > 0) {
        lua_replace(L, first);
        lua_pop(L, nup - 1);
    }
}

void luauL_argerror(lua_State* L, int narg, const char* extramsg) {
    if (const char* fname = currentFunctionName(L)) {
        luauL_error(L, "invalid argument #%d to '%s' (%s)", narg, fname, extramsg);
    }
    luauL_error(L, "invalid argument #%d (%s)", narg, extramsg);
}

void luaL_typeerror(lua_State* L, int narg, const char* tname) {
    const char* fname = currentFunctionName(L);
    if (lua_type(L, narg) == LUA_TNONE) {
        if (fname) luauL_error(L, "missing argument #%d to '%s' (%s expected)", narg, fname, tname);
        luauL_error(L, "missing argument #%d (%s expected)", narg, tname);
    }
    const char* got = messageTypeName(L, narg);
    if (fname) luauL_error(L, "invalid argument #%d to '%s' (%s expected, got %s)", narg, fname, tname, got);
    luauL_error(L, "invalid argument #%d (%s expected, got %s)", narg, tname, got);
}

const char* luauL_checklstring(lua_State* L, int narg, size_t* len) {
    int type = lua_type(L, narg);
    if (type == LUA_TNUMBER) {
        char text[orvane::luau::kNumberTextSize];
        size_t n = orvane::luau::formatNumber(lua_tonumber(L, narg), text);
        lua_pushlstring(L, text, n);
        lua_replace(L, narg);
    } else if (type != LUA_TSTRING) {
        luaL_typeerror(L, narg, "string");
    }
    return lua_tolstring(L, narg, len);
}

const char* luauL_optlstring(lua_State* L, int narg, const char* def, size_t* len) {
    if (lua_isnoneornil(L, narg)) {
        if (len) *len = def ? std::strlen(def) : 0;
        return def;
    }
    return luauL_checklstring(L, narg, len);
}

double luauL_checknumber(lua_State* L, int narg) {
    int isnum = 0;
    double d = lua_tonumberx(L, narg, &isnum);
    if (!isnum) luaL_typeerror(L, narg, "number");
    return d;
}

double luauL_optnumber(lua_State* L, int narg, double def) {
    return lua_isnoneornil(L, narg) ? def : luauL_checknumber(L, narg);
}

int luauL_checkinteger(lua_State* L, int narg) {
    double d = luauL_checknumber(L, narg);
    if (std::isnan(d)) return 0;
    if (d <= -2147483648.0) return INT32_MIN;
    if (d >= 2147483647.0) return INT32_MAX;
    return int(d);
}

namespace orvane::luau::detail {
int intArgument(lua_State* L, int narg) {
    double d = luauL_checknumber(L, narg);
    if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
    return int(d);
}
}  // namespace orvane::luau::detail

int luauL_optinteger(lua_State* L, int narg, int def) {
    return lua_isnoneornil(L, narg) ? def : luauL_checkinteger(L, narg);
}

int luaL_checkboolean(lua_State* L, int narg) {
    if (lua_type(L, narg) != LUA_TBOOLEAN) luaL_typeerror(L, narg, "boolean");
    return lua_toboolean(L, narg);
}

int luaL_optboolean(lua_State* L, int narg, int def) {
    return lua_isnoneornil(L, narg) ? def : luaL_checkboolean(L, narg);
}

void luauL_checktype(lua_State* L, int narg, int t) {
    if (luau_type(L, narg) != t) luaL_typeerror(L, narg, luau_typename(L, t));
}

void luauL_checkany(lua_State* L, int narg) {
    if (lua_type(L, narg) != LUA_TNONE) return;
    if (const char* fname = currentFunctionName(L)) luauL_error(L, "missing argument #%d to '%s'", narg, fname);
    luauL_error(L, "missing argument #%d", narg);
}

const float* luaL_checkvector(lua_State* L, int narg) {
    const float* v = lua_tovector(L, narg);
    if (!v) luaL_typeerror(L, narg, "vector");
    return v;
}

const float* luaL_optvector(lua_State* L, int narg, const float* def) {
    return lua_isnoneornil(L, narg) ? def : luaL_checkvector(L, narg);
}

const char* luaL_tolstring(lua_State* L, int idx, size_t* len) {
    idx = lua_absindex(L, idx);
    if (luauL_getmetafield(L, idx, "__tostring")) {
        lua_pushvalue(L, idx);
        guardedCall(L, 1, 1);
        if (!lua_isstring(L, -1)) luauL_error(L, "'__tostring' must return a string");
        return lua_tolstring(L, -1, len);
    }
    char text[3 * orvane::luau::kNumberTextSize + 8];
    switch (luau_type(L, idx)) {
        case LUA_TNIL: lua_pushliteral(L, "nil"); break;
        case LUA_TBOOLEAN: lua_pushstring(L, lua_toboolean(L, idx) ? "true" : "false"); break;
        case LUA_TNUMBER:
            lua_pushlstring(L, text, orvane::luau::formatNumber(lua_tonumber(L, idx), text));
            break;
        case LUA_TSTRING: lua_pushvalue(L, idx); break;
        case LUA_TINTEGER: {
            int64_t value = 0;
            integerAt(L, idx, &value);
            lua_pushlstring(L, text, size_t(std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value))));
            break;
        }
        case LUA_TVECTOR: {
            const float* v = lua_tovector(L, idx);
            size_t n = 0;
            for (int i = 0; i < 3; ++i) {
                if (i > 0) {
                    text[n++] = ',';
                    text[n++] = ' ';
                }
                // Each component as the number it reads as in a script: the float's exact value.
                n += orvane::luau::formatNumber(double(v[i]), text + n);
            }
            lua_pushlstring(L, text, n);
            break;
        }
        // A userdata whose type has a name of its own (a UDim, a Connection) shows that name.
        default: {
            char label[24];
            std::snprintf(label, sizeof label, "0x%016llx",
                          static_cast<unsigned long long>(objectLabel(lua_topointer(L, idx))));
            lua_pushfstring(L, "%s: %s", messageTypeName(L, idx), label);
            break;
        }
    }
    return lua_tolstring(L, -1, len);
}

namespace {

// The VM's parser refuses lowered code beyond its own limits (which lie below the language's): its
// message, which talks about the lowered code, becomes the language's wording for the limit that
// was reached. The "name:line: " in front stays: the lowering keeps every line.
void rewordLimitError(lua_State* L) {
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    if (text == nullptr) return;
    std::string_view message(text, length);
    struct Limit {
        std::string_view vm;        // a part of the VM's message
        std::string_view language;  // what the script's author reads instead
    };
    static constexpr Limit kLimits[] = {
        {"more than 120 upvalues", "Out of upvalue registers: exceeded limit 120"},
        {"more than 200 local variables", "Out of local registers: exceeded limit 200"},
        {"more than 200 variable names", "Out of registers: exceeded limit 200"},
        {"function or expression too complex", "Out of registers: exceeded limit 250"},
        {"too many syntax levels", "Exceeded allowed recursion depth; simplify your expression to make the code compile"},
    };
    for (const Limit& limit : kLimits) {
        if (message.find(limit.vm) == std::string_view::npos) continue;
        // "name:line: " stays; the rest is the VM's own text.
        size_t colon = message.find(':');
        size_t second = colon == std::string_view::npos ? colon : message.find(':', colon + 1);
        std::string reworded(second == std::string_view::npos ? std::string_view() : message.substr(0, second + 2));
        reworded += limit.language;
        lua_pop(L, 1);
        lua_pushlstring(L, reworded.data(), reworded.size());
        return;
    }
}

}  // namespace

char* luau_compile(const char* source, size_t size, lua_CompileOptions*, size_t* outsize) {
    orvane::luau::CompileResult result;
    try {
        result = orvane::luau::compile(std::string_view(source, size), "");
    } catch (const std::bad_alloc&) {
        // Out of memory, or past the tree limit of the caller: reported as "not enough memory".
        *outsize = 0;
        return nullptr;
    } catch (const orvane::luau::CompileStopped&) {
        // The caller's watch said stop; the caller knows why and says so itself.
        result.error = ": compile stopped";
    }
    // A compile error travels as a zero byte and the message (":line: message"), so that
    // luau_load can put the chunk's name in front of it.
    std::string out = result.ok() ? std::move(result.lua) : std::string(1, '\0') + result.error;
    char* buffer = static_cast<char*>(std::malloc(out.size() + 1));
    if (!buffer) {
        *outsize = 0;
        return nullptr;
    }
    std::memcpy(buffer, out.data(), out.size());
    buffer[out.size()] = '\0';
    *outsize = out.size();
    return buffer;
}

int luau_load(lua_State* L, const char* chunkname, const char* data, size_t size, int env) {
    if (env != 0) env = lua_absindex(L, env);
    if (!data || size == 0) {
        lua_pushfstring(L, "%s: empty chunk", chunkId(chunkname).c_str());
        return LUA_ERRSYNTAX;
    }
    if (data[0] == '\0') {
        std::string message = chunkId(chunkname);
        message.append(data + 1, size - 1);
        lua_pushlstring(L, message.data(), message.size());
        return LUA_ERRSYNTAX;
    }
    // Text only: precompiled VM code is never loaded. The VM's parse takes the text in pieces and
    // asks the compile watch of this thread (if any) before each piece but the first.
    struct Pieces {
        const char* data;
        size_t left;
        bool first;
    } pieces{data, size, true};
    auto readPiece = [](lua_State* S, void* ud, size_t* n) -> const char* {
        auto* p = static_cast<Pieces*>(ud);
        if (p->left == 0) {
            *n = 0;
            return nullptr;
        }
        if (!p->first && orvane::luau::compileShouldStop()) {
            lua_pushliteral(S, "compile stopped");
            lua_error(S);
        }
        p->first = false;
        *n = p->left < orvane::luau::kVmParseChunk ? p->left : orvane::luau::kVmParseChunk;
        const char* piece = p->data;
        p->data += *n;
        p->left -= *n;
        return piece;
    };
    int status = lua_loadx(L, readPiece, &pieces, chunkname, "t");
    if (status != 0) {
        rewordLimitError(L);
        return status;
    }
    auto runFactory = [](lua_State* S) -> int {
        pushHelperTable(S);
        lua_call(S, 1, 1);
        return 1;
    };
    lua_pushcfunction(L, runFactory);
    lua_insert(L, -2);
    status = lua_pcall(L, 1, 1, 0);
    if (status != 0) return status;
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        lua_pushfstring(L, "%s: the front end produced no function", chunkId(chunkname).c_str());
        return LUA_ERRSYNTAX;
    }
    if (env != 0) {
        lua_pushvalue(L, env);
        lua_setfenv(L, -2);
    }
    return 0;
}

int luau_islibrarysource(const char* source) { return source != nullptr && isInternalSource(source); }

namespace orvane::luau::detail {

bool isInternalSource(const char* source) {
    if (!source) return true;
    return std::strcmp(source, kTrampolineChunk) == 0 || std::strcmp(source, kProtectedCallChunk) == 0 ||
           std::strcmp(source, kHelpersChunk) == 0;
}

namespace {

void addPublic(lua_State* L, int set, int value) {
    if (!lua_isfunction(L, value)) return;
    lua_pushvalue(L, value);
    lua_pushboolean(L, 1);
    lua_rawset(L, set);
}

}  // namespace

void collectPublicFunctions(lua_State* L) {
    VmRecord& rec = record(L);
    lua_rawcheckstack(L, 8);
    if (!rec.publicFunctions) rec.publicFunctions = newWeakTable(L, "k", 256);
    lua_rawgeti(L, LUA_REGISTRYINDEX, rec.publicFunctions);
    int set = lua_gettop(L);
    lua_pushnil(L);
    while (luau_next(L, LUA_GLOBALSINDEX)) {
        int value = lua_gettop(L);
        addPublic(L, set, value);
        if (lua_istable(L, value)) {
            lua_pushnil(L);
            while (luau_next(L, value)) {
                addPublic(L, set, lua_gettop(L));
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

bool isBuiltinFunction(lua_State* L) {
    if (lua_iscfunction(L, -1)) return true;
    lua_Debug ar;
    lua_pushvalue(L, -1);
    lua_getinfo(L, ">S", &ar);
    return isInternalSource(ar.source);
}

bool revealableFunction(lua_State* L) {
    if (!lua_isfunction(L, -1)) return false;
    if (!isBuiltinFunction(L)) return true;
    int ref = record(L).publicFunctions;
    if (!ref) return false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushvalue(L, -2);
    lua_rawget(L, -2);
    bool known = lua_toboolean(L, -1);
    lua_pop(L, 2);
    return known;
}

namespace {

int keepAlive(lua_State*) { return 0; }

}  // namespace

void sealSetup(lua_State* L) {
    VmRecord& rec = record(L);
    // The module tables hold what the VM's libraries registered while they were opened (its
    // debug library among them), and the keys below the VM's raw functions that the libraries'
    // fronts took as upvalues while they were made.
    for (const char* key : {"_LOADED", "_PRELOAD", kVmTypeKey, kVmGetmetatableKey, kVmBitKey, kVmNextKey,
                            kVmRawMetatableKey}) {
        lua_pushnil(L);
        lua_setfield(L, LUA_REGISTRYINDEX, key);
    }
    // The foreign-data library and its functions: the fronts that need them hold them as upvalues.
    // The library itself stays alive (its functions hold the table of the types' metatables, which
    // every vector operation reads) as the upvalue of a C function that does nothing, where no
    // walk through tables finds it. Its type test stays only where vectors and integers cannot be
    // told by their header.
    if (rec.foreignLibrary) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, rec.foreignLibrary);
        lua_pushcclosure(L, keepAlive, 1);
        luaL_ref(L, LUA_REGISTRYINDEX);
    }
    int* refs[] = {&rec.foreignLibrary, &rec.foreignStore, &rec.compilerRecording, &rec.vectorVmType,
                   rec.vectorHeaderCheck && rec.integerHeaderCheck ? &rec.vectorIsType : nullptr};
    for (int* ref : refs) {
        if (!ref || *ref == 0) continue;
        luaL_unref(L, LUA_REGISTRYINDEX, *ref);
        *ref = 0;
    }
}

}  // namespace orvane::luau::detail

void luaL_sandbox(lua_State* L) {
    VmRecord& rec = record(L);
    collectPublicFunctions(L);
    // Every table stored in a global, then the globals themselves.
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX)) {
        if (lua_istable(L, -1) && !lua_rawequal(L, -1, LUA_GLOBALSINDEX)) lua_setreadonly(L, -1, true);
        lua_pop(L, 1);
    }
    // Strings: scripts see a read-only view of their metatable; the metatable itself reads the
    // string library's entries directly.
    lua_pushliteral(L, "");
    if (lua_getmetatable(L, -1)) {
        lua_createtable(L, 0, 1);
        lua_getfield(L, -2, "__index");
        lua_setfield(L, -2, "__index");
        makeView(L, -1);
        rec.stringMetatableView = luaL_ref(L, LUA_REGISTRYINDEX);
        lua_getfield(L, -1, "__index");
        if (pushReadonlyStore(L, -1)) lua_setfield(L, -3, "__index");
        lua_pop(L, 2);
    }
    lua_pop(L, 1);
    lua_setreadonly(L, LUA_GLOBALSINDEX, true);
    // The metatable of every sandboxed thread's globals: reads go straight to the store of the
    // shared globals; getmetatable shows a read-only view that names the shared table instead.
    lua_createtable(L, 0, 2);
    if (pushReadonlyStore(L, LUA_GLOBALSINDEX)) lua_setfield(L, -2, "__index");
    lua_createtable(L, 0, 1);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_setfield(L, -2, "__index");
    makeView(L, -1);
    lua_setfield(L, -2, "__metatable");
    if (rec.threadGlobalsMetatable) luaL_unref(L, LUA_REGISTRYINDEX, rec.threadGlobalsMetatable);
    rec.threadGlobalsMetatable = luaL_ref(L, LUA_REGISTRYINDEX);
    sealSetup(L);
}

void luaL_sandboxthread(lua_State* L) {
    VmRecord& rec = record(L);
    lua_newtable(L);
    if (rec.threadGlobalsMetatable) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, rec.threadGlobalsMetatable);
    } else {
        lua_createtable(L, 0, 1);
        lua_pushvalue(L, LUA_GLOBALSINDEX);
        lua_setfield(L, -2, "__index");
    }
    lua_setmetatable(L, -2);
    lua_replace(L, LUA_GLOBALSINDEX);
}

void luauL_openlibs(lua_State* L) {
    openBase(L);
    pushFunction(L, defaultPrint, "print");
    lua_setfield(L, LUA_GLOBALSINDEX, "print");
    openCoroutine(L);
    openString(L);
    openTypeErrors(L);
    openTable(L);
    openMath(L);
    openBit32(L);
    openUtf8(L);
    openBuffer(L);
    openOs(L);
    openDebug(L);
    openVector(L);
    openInteger(L);
    // The front end's helpers capture library functions: made once, now, with the shared globals
    // as their environment.
    pushHelperTable(L);
    lua_pop(L, 1);
}
