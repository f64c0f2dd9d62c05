// The utf8 library.
#include "engine/script/luau/api_internal.h"

namespace orvane::luau::detail {
namespace {

// Counts, decodes, encodes and steps through UTF-8 text in Lua strings, and registers these
// functions as the global utf8 table. Reading goes through decode, which validates one sequence
// and returns the start of the next, so its callers advance by that result; offset looks only at
// byte classes and decodes nothing. Scripts see 1-based byte positions while the loops work on
// 0-based ones. Several scans may read the byte just past the text, relying on the zero terminator
// Lua keeps there.
constexpr uint32_t kMaxUnicode = 0x10ffff;
constexpr char kCharPattern[] = "[\0-\x7F\xC2-\xF4][\x80-\xBF]*";

bool isContinuation(const char* p) { return (static_cast<unsigned char>(*p) & 0xc0) == 0x80; }

// Decodes one sequence; null when it is not valid.
const char* decode(const char* o, const char* end, uint32_t* val) {
    // Indexed by the number of continuation bytes: a value at or below its entry had a shorter
    // encoding and is refused. Entry 0 refuses a stray continuation byte used as a lead, whose
    // result is below 0x80.
    static const uint32_t limits[] = {0xff, 0x7f, 0x7ff, 0xffff};
    const auto* s = reinterpret_cast<const unsigned char*>(o);
    unsigned c = s[0];
    uint32_t res = 0;
    if (c < 0x80) {
        res = c;
    } else {
        int count = 0;
        for (; c & 0x40; c <<= 1) {
            // Sequences are at most four bytes long.
            if (count == 3 || o + count + 1 >= end) return nullptr;
            unsigned cc = s[++count];
            if ((cc & 0xc0) != 0x80) return nullptr;
            res = (res << 6) | (cc & 0x3f);
        }
        // The loop shifted c left once per continuation byte, so its payload needs only five more
        // bits for each. For E2 82 AC, count is 2, the tail gives 0xAC, the lead gives 8 << 10,
        // and the result is 0x20AC.
        res |= (uint32_t(c & 0x7f) << (count * 5));
        // Surrogates (U+D800 to U+DFFF) are not characters.
        if (res > kMaxUnicode || res <= limits[count] || (res >= 0xd800 && res <= 0xdfff)) return nullptr;
        s += count;
    }
    if (val) *val = res;
    return reinterpret_cast<const char*>(s) + 1;
}

int len(lua_State* L) {
    size_t l = 0;
    const char* s = luauL_checklstring(L, 1, &l);
    i64 posi = relativePosition(luauL_optinteger(L, 2, 1), l);
    i64 posj = relativePosition(luauL_optinteger(L, 3, -1), l);
    // A start just past the last byte is accepted, and the loop then counts nothing.
    luauL_argcheck(L, 1 <= posi && --posi <= i64(l), 2, "initial position out of string");
    luauL_argcheck(L, --posj < i64(l), 3, "final position out of string");
    i64 n = 0;
    while (posi <= posj) {
        // Decoding may run past posj, up to the end of the string: a character counts when its
        // first byte is in the range.
        const char* next = decode(s + posi, s + l, nullptr);
        if (!next) {
            lua_pushnil(L);
            lua_pushinteger(L, posi + 1);
            return 2;
        }
        posi = next - s;
        n++;
    }
    lua_pushinteger(L, n);
    return 1;
}

int codepoint(lua_State* L) {
    size_t l = 0;
    const char* s = luauL_checklstring(L, 1, &l);
    i64 posi = relativePosition(luauL_optinteger(L, 2, 1), l);
    i64 pose = relativePosition(luauL_optinteger(L, 3, int(posi)), l);
    luauL_argcheck(L, posi >= 1, 2, "out of range");
    luauL_argcheck(L, pose <= i64(l), 3, "out of range");
    if (posi > pose) return 0;
    // Tested before the narrowing to int, so that the byte count, an upper bound on the results,
    // cannot overflow.
    if (pose - posi >= 0x7fffffff) luauL_error(L, "string slice too long");
    int n = int(pose - posi) + 1;
    luaL_checkstack(L, n, "string slice too long");
    n = 0;
    const char* strEnd = s + l;
    const char* end = s + pose;
    for (s += posi - 1; s < end;) {
        uint32_t code = 0;
        s = decode(s, strEnd, &code);
        if (!s) luauL_error(L, "invalid UTF-8 code");
        lua_pushinteger(L, code);
        n++;
    }
    return n;
}

void pushChar(lua_State* L, luaL_Buffer* b, int arg) {
    double d = luauL_checknumber(L, arg);
    // NaN fails both comparisons, so the cast below only sees values in range.
    luauL_argcheck(L, d >= 0 && d <= kMaxUnicode, arg, "value out of range");
    uint32_t x = uint32_t(d);
    char buff[8];
    int n = 1;
    if (x < 0x80) {
        buff[7] = char(x);
    } else {
        // mfb is the largest payload the lead byte can still hold. Bytes are filled in from the
        // back: 0x20AC stores AC, then 82, leaving 2, which fits under 0x0f, and the lead becomes
        // E2.
        unsigned mfb = 0x3f;
        do {
            buff[8 - (n++)] = char(0x80 | (x & 0x3f));
            x >>= 6;
            mfb >>= 1;
        } while (x > mfb);
        buff[8 - n] = char((~mfb << 1) | x);
    }
    luaL_addlstring(b, buff + 8 - n, size_t(n));
}

int utfchar(lua_State* L) {
    // Taken before the buffer starts, because a luaL_Buffer may keep pieces on the stack above the
    // arguments.
    int n = lua_gettop(L);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 1; i <= n; i++) pushChar(L, &b, i);
    luaL_pushresult(&b);
    return 1;
}

int offset(lua_State* L) {
    size_t len = 0;
    const char* s = luauL_checklstring(L, 1, &len);
    i64 n = luauL_checkinteger(L, 2);
    i64 posi = (n >= 0) ? 1 : i64(len) + 1;
    posi = relativePosition(luauL_optinteger(L, 3, int(posi)), len);
    luauL_argcheck(L, 1 <= posi && --posi <= i64(len), 3, "position out of range");
    if (n == 0) {
        while (posi > 0 && isContinuation(s + posi)) posi--;
    } else {
        if (isContinuation(s + posi)) luauL_error(L, "initial position is a continuation byte");
        if (n < 0) {
            while (n < 0 && posi > 0) {
                do {
                    posi--;
                } while (posi > 0 && isContinuation(s + posi));
                n++;
            }
        } else {
            // The character at posi is itself number 1, so n = 1 moves nothing.
            n--;
            while (n > 0 && posi < i64(len)) {
                do {
                    posi++;
                } while (isContinuation(s + posi));
                n--;
            }
        }
    }
    // A remaining count means the text ran out first. Just past the end is still a valid answer:
    // for the bytes 61 C3 A9, n = 3 gives 4 and n = 4 gives nil.
    if (n == 0) {
        lua_pushinteger(L, posi + 1);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

int iterate(lua_State* L) {
    size_t len = 0;
    const char* s = luauL_checklstring(L, 1, &len);
    // The control value is the position of the previous code; one beyond the text (or NaN, from a
    // script calling the iterator itself) ends the walk.
    const double control = lua_tonumber(L, 2);
    if (!(control <= double(len))) return 0;
    i64 n = control < 1 ? -1 : i64(control) - 1;
    if (n < 0) {
        n = 0;
    } else if (n < i64(len)) {
        n++;
        while (isContinuation(s + n)) n++;
    }
    if (n >= i64(len)) return 0;
    uint32_t code = 0;
    const char* next = decode(s + n, s + len, &code);
    // A continuation byte after a complete sequence must fail here, since the next step would skip
    // it silently.
    if (!next || isContinuation(next)) luauL_error(L, "invalid UTF-8 code");
    lua_pushinteger(L, n + 1);
    lua_pushinteger(L, code);
    return 2;
}

int codes(lua_State* L) {
    luauL_checkstring(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_pushinteger(L, 0);
    return 3;
}

}  // namespace

void openUtf8(lua_State* L) {
    static const Function functions[] = {
        {"offset", offset}, {"codepoint", codepoint}, {"char", utfchar}, {"len", len}, {nullptr, nullptr},
    };
    lua_newtable(L);
    setFunctions(L, functions);
    // The iterator must be on top of the stack here, as the next call captures it as upvalue 1 of
    // codes.
    pushFunction(L, iterate, "codes");
    lua_pushcclosurek(L, codes, "codes", 1, nullptr);
    lua_setfield(L, -2, "codes");
    // The explicit size is needed because the pattern contains a zero byte right after its opening
    // bracket.
    lua_pushlstring(L, kCharPattern, sizeof(kCharPattern) - 1);
    lua_setfield(L, -2, "charpattern");
    lua_setfield(L, LUA_GLOBALSINDEX, "utf8");
}

}  // namespace orvane::luau::detail
