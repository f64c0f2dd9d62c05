// The buffer library: fixed-size byte arrays with bounds-checked reads and writes.
#include <cmath>
#include <cstring>

#include "engine/script/luau/api_internal.h"
#include "engine/script/luau/fronts.h"

namespace orvane::luau::detail {
namespace {

// Stays below 2^31, so a size fits the int32_t in the block's header and an int offset can reach
// each byte.
constexpr size_t kMaxBufferSize = size_t(1) << 30;

// A buffer's block starts with its size (an int32_t) and padding; its bytes follow, 8-aligned.
// The library's Lua fronts read the size there.
constexpr size_t kDataOffset = 8;

// A view into the userdata's block, with data pointing past the header. It owns nothing: it is
// valid only while the Lua value is alive, which holds during a call because the buffer is an
// argument on the stack.
struct Buffer {
    char* data;
    size_t size;
};

// Raises a type error unless the argument carries the buffer tag, so callers can use the result
// without a check. The size is read from the header on each call.
Buffer checkBuffer(lua_State* L, int narg) {
    void* block = toTagged(L, narg, kBufferTag);
    if (!block) luaL_typeerror(L, narg, "buffer");
    int32_t size = 0;
    std::memcpy(&size, block, sizeof size);
    return {static_cast<char*>(block) + kDataOffset, size_t(size)};
}

// Leaves the new userdata on top of the stack and returns the address of its first byte. The size
// must not exceed kMaxBufferSize, which create and fromstring check beforehand, since it is
// narrowed to int32_t here. The contents start as zeros.
char* newBuffer(lua_State* L, size_t size) {
    auto* block = static_cast<char*>(newTagged(L, kDataOffset + size, kBufferTag));
    std::memset(block, 0, kDataOffset + size);
    const auto stored = int32_t(size);
    std::memcpy(block, &stored, sizeof stored);
    // Every buffer has the one metatable, which tells the fronts a buffer from other userdata
    // and gives the VM's own errors the type's name.
    lua_rawgeti(L, LUA_REGISTRYINDEX, record(L).bufferMetatable);
    lua_setmetatable(L, -2);
    return block + kDataOffset;
}

[[noreturn]] void outOfBounds(lua_State* L) { luauL_error(L, "buffer access out of bounds"); }

// The offset of an access of count bytes, checked against the buffer. An offset outside the int
// range (or NaN) reads as the smallest int, which no buffer holds.
size_t checkAccess(lua_State* L, const Buffer& b, int narg, size_t count) {
    int offset = intArgument(L, narg);
    // The order matters: only after offset <= size is known can the subtraction not wrap around.
    // In a buffer of 10 bytes a 4-byte access passes at offset 6 (4 left) and fails at 7 (3 left).
    // A count of 0 is allowed at the very end.
    if (offset < 0 || size_t(offset) > b.size || count > b.size - size_t(offset)) outOfBounds(L);
    return size_t(offset);
}

template <typename T>
int read(lua_State* L) {
    Buffer b = checkBuffer(L, 1);
    size_t offset = checkAccess(L, b, 2, sizeof(T));
    T v;
    // Copied rather than read through a cast pointer, because the offset need not be a multiple of
    // the type's alignment. The instantiated types all convert to double without loss.
    std::memcpy(&v, b.data + offset, sizeof v);
    lua_pushnumber(L, double(v));
    return 1;
}

// An integer write stores the value's 64-bit two's complement modulo 2^32; a value outside the
// 64-bit range (NaN and the infinities too) stores 0.
uint32_t storedBits(double d) {
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    // NaN fails both comparisons and so gives 0. The range test is needed besides toUint32, which
    // would wrap a large finite value: 2^63 + 2048 would give 2048 there, but gives 0 here.
    return d >= -kLimit && d < kLimit ? toUint32(d) : 0;
}

template <typename T>
int writeInteger(lua_State* L) {
    Buffer b = checkBuffer(L, 1);
    size_t offset = checkAccess(L, b, 2, sizeof(T));
    // The cast to T keeps the low bits: 300 is stored as 44 in a u8, and 200 reads back as -56
    // from an i8.
    T v = T(storedBits(luauL_checknumber(L, 3)));
    std::memcpy(b.data + offset, &v, sizeof v);
    return 0;
}

// The 64-bit integers of the integer library, as eight bytes of two's complement.
int readInteger64(lua_State* L) {
    Buffer b = checkBuffer(L, 1);
    size_t offset = checkAccess(L, b, 2, sizeof(int64_t));
    int64_t v;
    std::memcpy(&v, b.data + offset, sizeof v);
    // Not pushed as a double, which cannot hold every integer beyond 2^53.
    pushInteger(L, v);
    return 1;
}

int writeInteger64(lua_State* L) {
    Buffer b = checkBuffer(L, 1);
    size_t offset = checkAccess(L, b, 2, sizeof(int64_t));
    int64_t v = 0;
    if (!integerAt(L, 3, &v)) luaL_typeerror(L, 3, "integer");
    std::memcpy(b.data + offset, &v, sizeof v);
    return 0;
}

template <typename T>
int writeFloat(lua_State* L) {
    Buffer b = checkBuffer(L, 1);
    size_t offset = checkAccess(L, b, 2, sizeof(T));
    // For float this rounds, so a value such as 0.1 does not read back exactly; for double it
    // changes nothing.
    T v = T(luauL_checknumber(L, 3));
    std::memcpy(b.data + offset, &v, sizeof v);
    return 0;
}

int create(lua_State* L) {
    int size = luauL_checkinteger(L, 1);
    luauL_argcheck(L, size >= 0, 1, "size cannot be negative");
    // Relies on the check above: a negative size cast to size_t would be huge and get the wrong
    // message.
    luauL_argcheck(L, size_t(size) <= kMaxBufferSize, 1, "size is too large");
    newBuffer(L, size_t(size));
    return 1;
}

int fromstring(lua_State* L) {
    size_t len = 0;
    const char* s = luauL_checklstring(L, 1, &len);
    luauL_argcheck(L, len <= kMaxBufferSize, 1, "string is too large");
    // The source string stays at index 1 of the stack, so s remains valid while the new buffer is
    // allocated.
    std::memcpy(newBuffer(L, len), s, len);
    return 1;
}

int tostring(lua_State* L) {
    Buffer b = checkBuffer(L, 1);
    lua_pushlstring(L, b.data, b.size);
    return 1;
}

int len(lua_State* L) {
    lua_pushnumber(L, double(checkBuffer(L, 1).size));
    return 1;
}

int readstring(lua_State* L) {
    Buffer b = checkBuffer(L, 1);
    int count = luauL_checkinteger(L, 3);
    // Must come before the cast to size_t in the next call, where a negative count would turn into
    // a huge one and be reported as out of bounds.
    luauL_argcheck(L, count >= 0, 3, "count cannot be negative");
    size_t offset = checkAccess(L, b, 2, size_t(count));
    lua_pushlstring(L, b.data + offset, size_t(count));
    return 1;
}

int writestring(lua_State* L) {
    Buffer b = checkBuffer(L, 1);
    size_t len = 0;
    const char* s = luauL_checklstring(L, 3, &len);
    // Without a count the whole string is written; the default is capped because the count is an
    // int.
    int count = luauL_optinteger(L, 4, len > 0x7fffffff ? 0x7fffffff : int(len));
    luauL_argcheck(L, count >= 0, 4, "count cannot be negative");
    // Keeps the memcpy below from reading past the string; checkAccess guards only the buffer's
    // side.
    luauL_argcheck(L, size_t(count) <= len, 4, "string length overflow");
    size_t offset = checkAccess(L, b, 2, size_t(count));
    std::memcpy(b.data + offset, s, size_t(count));
    return 0;
}

int copy(lua_State* L) {
    Buffer target = checkBuffer(L, 1);
    Buffer source = checkBuffer(L, 3);
    int sourceOffset = luauL_optinteger(L, 4, 0);
    // Checked before the subtraction below, which would wrap around if the offset were larger than
    // the source.
    if (sourceOffset < 0 || size_t(sourceOffset) > source.size) outOfBounds(L);
    size_t rest = source.size - size_t(sourceOffset);
    int count = luauL_optinteger(L, 5, rest > 0x7fffffff ? 0x7fffffff : int(rest));
    if (count < 0 || size_t(count) > rest) outOfBounds(L);
    size_t targetOffset = checkAccess(L, target, 2, size_t(count));
    // memmove, because target and source may be the same buffer with overlapping ranges. The
    // bounds of both sides are settled by now, so a refused copy changes nothing.
    std::memmove(target.data + targetOffset, source.data + sourceOffset, size_t(count));
    return 0;
}

int fill(lua_State* L) {
    Buffer b = checkBuffer(L, 1);
    int offset = luauL_checkinteger(L, 2);
    if (offset < 0 || size_t(offset) > b.size) outOfBounds(L);
    // Keeps the low 8 bits of the value: 256 fills with 0 and -1 with 255.
    unsigned char value = static_cast<unsigned char>(toUint32(luauL_checknumber(L, 3)));
    size_t rest = b.size - size_t(offset);
    int count = luauL_optinteger(L, 4, rest > 0x7fffffff ? 0x7fffffff : int(rest));
    if (count < 0 || size_t(count) > rest) outOfBounds(L);
    std::memset(b.data + offset, value, size_t(count));
    return 0;
}

// The bit range of readbits and writebits; the bytes it touches are [first, first + bytes).
struct BitRange {
    size_t first;
    unsigned shift;
    unsigned bytes;
    unsigned count;
};

// Turns the bit offset in argument 2 and the bit count in argument 3 into whole bytes, raising an
// error unless the range lies inside the buffer. The callers then index data without further
// checks.
BitRange checkBits(lua_State* L, const Buffer& b) {
    double bitOffset = luauL_checknumber(L, 2);
    int count = luauL_checkinteger(L, 3);
    luauL_argcheck(L, count >= 0 && count <= 32, 3, "bit count is out of range");
    // Written as a negation so that NaN is refused as well. The sum is compared as a double, so a
    // huge or infinite offset is caught before the cast to an integer; floor matches the fraction
    // that the cast drops.
    if (!(bitOffset >= 0) || std::floor(bitOffset) + count > double(b.size) * 8) outOfBounds(L);
    auto offset = static_cast<unsigned long long>(bitOffset);
    BitRange r;
    r.first = size_t(offset / 8);
    r.shift = unsigned(offset % 8);
    // Rounds up to whole bytes: bit offset 13 with count 6 gives first 1, shift 5 and (5 + 6 + 7)
    // / 8 = 2 bytes. The most is 5 bytes, for shift 7 and count 32, which is why the callers
    // collect them in 64 bits.
    r.bytes = (r.shift + unsigned(count) + 7) / 8;
    r.count = unsigned(count);
    return r;
}

int readbits(lua_State* L) {
    Buffer b = checkBuffer(L, 1);
    BitRange r = checkBits(L, b);
    unsigned long long window = 0;
    for (unsigned i = 0; i < r.bytes; ++i) {
        // The first byte lands in the lowest bits. The cast to unsigned char prevents a byte of
        // 0x80 or more from being sign-extended over the others.
        window |= static_cast<unsigned long long>(static_cast<unsigned char>(b.data[r.first + i])) << (8 * i);
    }
    // The 64-bit one makes a count of 32 a valid shift; a count of 0 gives an empty mask and so
    // the result 0.
    unsigned long long mask = (1ull << r.count) - 1;
    // With bytes 0xe0 and 0x01 in the window, shift 5 and count 6, 0x01e0 >> 5 is 15.
    lua_pushnumber(L, double((window >> r.shift) & mask));
    return 1;
}

int writebits(lua_State* L) {
    Buffer b = checkBuffer(L, 1);
    BitRange r = checkBits(L, b);
    unsigned long long value = toUint32(luauL_checknumber(L, 4));
    unsigned long long mask = ((1ull << r.count) - 1) << r.shift;
    unsigned long long window = 0;
    for (unsigned i = 0; i < r.bytes; ++i) {
        window |= static_cast<unsigned long long>(static_cast<unsigned char>(b.data[r.first + i])) << (8 * i);
    }
    // Only the bits under the mask change. The neighbours in the first and last byte come from the
    // window read above, and bits of the value beyond the count are cut off.
    window = (window & ~mask) | ((value << r.shift) & mask);
    for (unsigned i = 0; i < r.bytes; ++i) b.data[r.first + i] = char((window >> (8 * i)) & 0xff);
    return 0;
}

}  // namespace

void openBuffer(lua_State* L) {
    static const Function functions[] = {
        {"create", create},
        {"fromstring", fromstring},
        {"tostring", tostring},
        {"len", len},
        {"readi8", read<int8_t>},
        {"readu8", read<uint8_t>},
        {"readi16", read<int16_t>},
        {"readu16", read<uint16_t>},
        {"readi32", read<int32_t>},
        {"readu32", read<uint32_t>},
        {"readf32", read<float>},
        {"readf64", read<double>},
        {"writei8", writeInteger<int8_t>},
        {"writeu8", writeInteger<uint8_t>},
        {"writei16", writeInteger<int16_t>},
        {"writeu16", writeInteger<uint16_t>},
        {"writei32", writeInteger<int32_t>},
        {"writeu32", writeInteger<uint32_t>},
        {"writef32", writeFloat<float>},
        {"writef64", writeFloat<double>},
        {"readinteger", readInteger64},
        {"writeinteger", writeInteger64},
        {"readstring", readstring},
        {"writestring", writestring},
        {"copy", copy},
        {"fill", fill},
        {"readbits", readbits},
        {"writebits", writebits},
        {nullptr, nullptr},
    };
    VmRecord& rec = record(L);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "buffer");
    lua_setfield(L, -2, "__type");
    // luaL_ref pops the table and keeps it alive in the registry. The reference has to be set
    // before a buffer is made, because newBuffer fetches the metatable through it.
    rec.bufferMetatable = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_newtable(L);
    setFunctions(L, functions);
    int table = lua_gettop(L);
    // The fronts need the foreign-data library, the VM's bit library and its own getmetatable
    // (the compiler knows them), and math.floor.
    lua_rawgeti(L, LUA_REGISTRYINDEX, rec.foreignLibrary);
    lua_getfield(L, LUA_GLOBALSINDEX, "math");
    lua_getfield(L, LUA_REGISTRYINDEX, kVmTypeKey);
    lua_getfield(L, LUA_REGISTRYINDEX, kVmGetmetatableKey);
    lua_getfield(L, LUA_REGISTRYINDEX, kVmBitKey);
    // The five values occupy fixed slots above the library table, a missing one as nil, so they
    // can be tested by index. If one is not of the expected type, the library keeps its C
    // functions alone.
    if (lua_istable(L, table + 1) && lua_istable(L, table + 2) && lua_isfunction(L, table + 3) &&
        lua_isfunction(L, table + 4) && lua_istable(L, table + 5)) {
        int ffi = table + 1, math = table + 2, vmType = table + 3, vmGetmetatable = table + 4, bit = table + 5;
        loadFront(L, "buffer");
        lua_pushvalue(L, table);
        lua_pushvalue(L, ffi);
        lua_rawgeti(L, LUA_REGISTRYINDEX, rec.foreignStore);
        lua_pushvalue(L, bit);
        lua_rawgeti(L, LUA_REGISTRYINDEX, rec.bufferMetatable);
        pushCompilerRecording(L);
        lua_pushvalue(L, vmGetmetatable);
        lua_pushvalue(L, vmType);
        lua_getfield(L, math, "floor");
        // The front receives the size of the header as its last argument, so that its own accesses
        // agree with kDataOffset.
        lua_pushinteger(L, lua_Integer(kDataOffset));
        lua_call(L, 10, 0);
        nameLuaFronts(L, table, functions);
        holdCFunctions(L, table, functions);
    }
    // Drops the five fetched values, whichever way the test went, so that the library table is on
    // top for the assignment.
    lua_settop(L, table);
    lua_setfield(L, LUA_GLOBALSINDEX, "buffer");
}

}  // namespace orvane::luau::detail
