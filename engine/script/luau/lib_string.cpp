// The string library. byte, char, len, lower, reverse, sub and upper are the VM's; the pattern
// functions, format, rep, split and the pack functions are ours: they check the time budget while
// they run and write numbers as scripts expect.
//
// Sections, in order:
//   number text                            numbers added to a buffer as scripts write them
//   patterns                               the matcher: classes, sets, repetition, captures
//   captures and find/match
//   gmatch                                 its step function and Lua iterator
//   gsub
//   rep and split
//   format
//   pack, packsize, unpack
//   charged VM functions and their fronts  sub, upper, lower and reverse
//   opening the library
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string.h>

#include "engine/script/luau/api_internal.h"
#include "engine/script/luau/fronts.h"
#include "engine/script/luau/number_format.h"

extern "C" {
#include <lualib.h>
}

namespace orvane::luau::detail {

// ---- number text --------------------------------------------------------------------------------

void addValueText(lua_State* L, luaL_Buffer* b) {
    // Takes the value on top of the stack and leaves the stack one shorter. A number goes through
    // formatNumber instead of luaL_addvalue, which would write it the VM's way.
    if (lua_type(L, -1) == LUA_TNUMBER) {
        char text[kNumberTextSize];
        size_t n = formatNumber(lua_tonumber(L, -1), text);
        // The number comes off before the text is added, because a buffer that has outgrown its
        // inline storage keeps its block on the stack and expects to find it at the top.
        lua_pop(L, 1);
        luaL_addlstring(b, text, n);
        return;
    }
    luaL_addvalue(b);
}

namespace {

// ---- patterns -----------------------------------------------------------------------------------

constexpr int kMaxMatchDepth = 200;
// Both markers are negative, so neither can be mistaken for the length of a finished capture.
constexpr int kCapUnfinished = -1;
constexpr int kCapPosition = -2;
constexpr char kEsc = '%';
// A find pattern with none of these characters can be searched for as plain text.
constexpr char kSpecials[] = "^$*+?.([%-";
// Steps are counted locally and the time budget is asked once per 4096 of them, which keeps the
// cost out of the inner loops.
constexpr unsigned kStepsBetweenChecks = 1u << 12;

// The state of one search. The pointers borrow the subject and pattern strings, so both must stay
// reachable from the Lua stack while it is in use. Entries of capture below level are in use,
// numbered by their opening bracket.
struct MatchState {
    const char* srcInit;
    const char* srcEnd;
    const char* patEnd;
    lua_State* L;
    // Recursion levels still allowed. It counts down from kMaxMatchDepth, and match puts back what
    // it took when it returns.
    int depth;
    int level;
    // Work since the last budget check. It runs on from one starting position to the next, so many
    // short failed attempts add up to a check.
    size_t steps;
    struct {
        const char* init;
        ptrdiff_t len;
    } capture[LUA_MAXCAPTURES];
};

// The units let one costly action, such as scanning a long set, count for its real size. One large
// enough call brings on the check by itself.
void countStep(MatchState* ms, size_t units = 1) {
    ms->steps += units;
    if (ms->steps < kStepsBetweenChecks) return;
    ms->steps = 0;
    checkInterrupt(ms->L);
}

// Turns the digit of a back reference into an index: '1' becomes 0. '%0' becomes -1 and is
// refused, as is a capture still open, so '(a%1)' raises an error.
int checkCapture(MatchState* ms, int l) {
    l -= '1';
    if (l < 0 || l >= ms->level || ms->capture[l].len == kCapUnfinished) {
        luauL_error(ms->L, "invalid capture index %%%d", l + 1);
    }
    return l;
}

// Searches from the newest capture down, so a ')' closes the innermost one still open. Position
// captures carry a different marker and are passed over.
int captureToClose(MatchState* ms) {
    int level = ms->level;
    for (level--; level >= 0; level--) {
        if (ms->capture[level].len == kCapUnfinished) return level;
    }
    luauL_error(ms->L, "invalid pattern capture");
}

// Returns the position just after one single-character item, which is where a repetition mark
// would stand. For 'a*' that is the '*', for '%d+' the '+', for '[a-z]-' the final '-'.
const char* classEnd(MatchState* ms, const char* p) {
    switch (*p++) {
        case kEsc:
            if (p == ms->patEnd) luauL_error(ms->L, "malformed pattern (ends with '%%')");
            return p + 1;
        case '[': {
            const char* start = p;
            if (*p == '^') p++;
            // The first character of the set is consumed before the test for ']', so '[]]' and
            // '[^]]' are sets holding a bracket. An escaped character is skipped in the same way,
            // as in '[%]]'.
            do {
                if (p == ms->patEnd) luauL_error(ms->L, "malformed pattern (missing ']')");
                if (*(p++) == kEsc && p < ms->patEnd) p++;
            } while (*p != ']');
            // The matcher finds the end of a set anew each time it reaches it, so the length of
            // the set counts as work.
            countStep(ms, static_cast<size_t>(p - start));
            return p + 1;
        }
        default: return p;
    }
}

bool matchClass(int c, int cl) {
    // The class letters are ASCII (the programs keep the C locale): an upper-case one is the
    // complement of its lower-case class.
    const bool upper = cl >= 'A' && cl <= 'Z';
    bool res;
    switch (upper ? cl - 'A' + 'a' : cl) {
        case 'a': res = std::isalpha(c); break;
        case 'c': res = std::iscntrl(c); break;
        case 'd': res = std::isdigit(c); break;
        case 'g': res = std::isgraph(c); break;
        case 'l': res = std::islower(c); break;
        case 'p': res = std::ispunct(c); break;
        case 's': res = std::isspace(c); break;
        case 'u': res = std::isupper(c); break;
        case 'w': res = std::isalnum(c); break;
        case 'x': res = std::isxdigit(c); break;
        case 'z': res = (c == 0); break;
        // An escaped character that names no class stands for itself: '%.' matches a dot. The
        // comparison uses the original cl, so case is kept and nothing is complemented.
        default: return cl == c;
    }
    return upper ? !res : res;
}

// Here p is at the opening '[' and ec at the closing ']'. The value sig is the answer for a hit,
// and its opposite is the answer when the whole set has been read without one.
bool matchBracketClass(int c, const char* p, const char* ec) {
    bool sig = true;
    if (*(p + 1) == '^') {
        sig = false;
        p++;
    }
    while (++p < ec) {
        if (*p == kEsc) {
            p++;
            if (matchClass(c, static_cast<unsigned char>(*p))) return sig;
        } else if (*(p + 1) == '-' && (p + 2 < ec)) {
            // After the jump p is at the upper end and p - 2 at the lower: for '[a-c]' and 'b' the
            // test is 97 <= 98 <= 99. The unsigned casts keep bytes above 127 in order.
            p += 2;
            if (static_cast<unsigned char>(*(p - 2)) <= c && c <= static_cast<unsigned char>(*p)) return sig;
        } else if (static_cast<unsigned char>(*p) == c) {
            return sig;
        }
    }
    return !sig;
}

// Tests one subject byte against the item from p to ep. The end of the subject matches nothing,
// not even '.', so the repetition loops need no bounds test of their own.
bool singleMatch(MatchState* ms, const char* s, const char* p, const char* ep) {
    if (s >= ms->srcEnd) return false;
    int c = static_cast<unsigned char>(*s);
    switch (*p) {
        case '.': return true;
        case kEsc: return matchClass(c, static_cast<unsigned char>(*(p + 1)));
        // The set is read again for each byte tested, so its length is charged each time. ep - 1
        // is the closing bracket.
        case '[': countStep(ms, static_cast<size_t>(ep - p)); return matchBracketClass(c, p, ep - 1);
        default: return static_cast<unsigned char>(*p) == c;
    }
}

// The helpers below call match for the rest of the pattern, and match calls them in turn. A null
// result makes the caller try its next choice, and that is the whole of the backtracking.
const char* match(MatchState* ms, const char* s, const char* p);

// Here p is at the two delimiters after '%b'. With '()' on '(a(b)c)d' the count goes 1, 2, 1, 0
// and the result is the position of 'd'.
const char* matchBalance(MatchState* ms, const char* s, const char* p) {
    if (p >= ms->patEnd - 1) luauL_error(ms->L, "malformed pattern (missing arguments to '%%b')");
    if (*s != *p) return nullptr;
    int b = *p;
    int e = *(p + 1);
    int cont = 1;
    while (++s < ms->srcEnd) {
        countStep(ms);
        // The closing delimiter is tested first, so that with two equal delimiters the second
        // occurrence closes the pair instead of opening another.
        if (*s == e) {
            if (--cont == 0) return s + 1;
        } else if (*s == b) {
            cont++;
        }
    }
    return nullptr;
}

// Greedy repetition: takes as many bytes as match the item, then gives them back one at a time
// until the rest of the pattern fits. For 'a*ab' on 'aaab' i reaches 3, the rest fails there, and
// it matches at i = 2.
const char* maxExpand(MatchState* ms, const char* s, const char* p, const char* ep) {
    ptrdiff_t i = 0;
    while (singleMatch(ms, s + i, p, ep)) {
        i++;
        countStep(ms);
    }
    // Zero repetitions is the last choice tried. For '+' the caller has already stepped over the
    // one required byte.
    while (i >= 0) {
        const char* res = match(ms, (s + i), ep + 1);
        if (res) return res;
        i--;
    }
    return nullptr;
}

// Lazy repetition: tries the rest of the pattern first and takes one more byte after each failure.
// It loops instead of recursing, so a long run uses no extra depth, and each call of match counts
// a step.
const char* minExpand(MatchState* ms, const char* s, const char* p, const char* ep) {
    for (;;) {
        const char* res = match(ms, s, ep + 1);
        if (res) return res;
        if (singleMatch(ms, s, p, ep)) {
            s++;
        } else {
            return nullptr;
        }
    }
}

// Opens a capture at s and matches the rest of the pattern inside the call. Here what is one of
// the two markers: a position capture is complete at once, the other kind waits for its ')'.
const char* startCapture(MatchState* ms, const char* s, const char* p, int what) {
    if (ms->level >= LUA_MAXCAPTURES) luauL_error(ms->L, "too many captures");
    ms->capture[ms->level].init = s;
    ms->capture[ms->level].len = what;
    ms->level++;
    const char* res = match(ms, s, p);
    // A failed attempt gives the slot back, so the next choice numbers its captures from the same
    // place.
    if (!res) ms->level--;
    return res;
}

// Fixes the length of the innermost open capture before going on, since the rest of the pattern
// may refer back to it.
const char* endCapture(MatchState* ms, const char* s, const char* p) {
    int l = captureToClose(ms);
    ms->capture[l].len = s - ms->capture[l].init;
    const char* res = match(ms, s, p);
    // Reopens the capture on failure, so that another attempt can close it at a different place.
    if (!res) ms->capture[l].len = kCapUnfinished;
    return res;
}

// Matches the captured bytes again at s. The marker of a position capture becomes a huge length
// when made unsigned, so the bounds test turns it down before memcmp runs.
const char* matchCapture(MatchState* ms, const char* s, int l) {
    l = checkCapture(ms, l);
    size_t len = size_t(ms->capture[l].len);
    if (size_t(ms->srcEnd - s) >= len && std::memcmp(ms->capture[l].init, s, len) == 0) return s + len;
    return nullptr;
}

// Matches the pattern from p at exactly s, and returns the end of the match or null. Branches that
// need backtracking recurse; everything else goes round the loop, so a long run of plain
// characters takes one level of depth.
const char* match(MatchState* ms, const char* s, const char* p) {
    if (ms->depth-- == 0) luauL_error(ms->L, "pattern too complex");
    countStep(ms);
    while (p != ms->patEnd) {
        bool advance = false;
        switch (*p) {
            case '(':
                // '()' records a position and both brackets are skipped. The recursive call
                // matches all that follows, so its result is the final one and the loop ends.
                s = (*(p + 1) == ')') ? startCapture(ms, s, p + 2, kCapPosition)
                                      : startCapture(ms, s, p + 1, kCapUnfinished);
                break;
            case ')': s = endCapture(ms, s, p + 1); break;
            case '$':
                // '$' is an anchor as the last character of the pattern; anywhere else it goes on
                // as an ordinary character.
                if (p + 1 != ms->patEnd) {
                    advance = true;
                    break;
                }
                s = (s == ms->srcEnd) ? s : nullptr;
                break;
            case kEsc:
                switch (*(p + 1)) {
                    case 'b':
                        s = matchBalance(ms, s, p + 2);
                        if (s) {
                            // Skips '%b' and its two delimiters.
                            p += 4;
                            continue;
                        }
                        break;
                    // A frontier consumes nothing: it holds where the byte before s is outside the
                    // set and the byte at s is inside. '%f[%w]' on '  hi' holds at the 'h'.
                    case 'f': {
                        p += 2;
                        if (*p != '[') luauL_error(ms->L, "missing '[' after '%%f' in pattern");
                        const char* ep = classEnd(ms, p);
                        // The edges of the subject read as a zero byte. srcInit is the start of
                        // the whole string, so a search that begins further in still sees the real
                        // byte before it.
                        int previous = (s == ms->srcInit) ? 0 : static_cast<unsigned char>(*(s - 1));
                        int current = (s < ms->srcEnd) ? static_cast<unsigned char>(*s) : 0;
                        if (!matchBracketClass(previous, p, ep - 1) && matchBracketClass(current, p, ep - 1)) {
                            p = ep;
                            continue;
                        }
                        s = nullptr;
                        break;
                    }
                    case '0': case '1': case '2': case '3': case '4':
                    case '5': case '6': case '7': case '8': case '9':
                        s = matchCapture(ms, s, static_cast<unsigned char>(*(p + 1)));
                        if (s) {
                            p += 2;
                            continue;
                        }
                        break;
                    default: advance = true; break;
                }
                break;
            default: advance = true; break;
        }
        if (!advance) break;
        const char* ep = classEnd(ms, p);
        if (!singleMatch(ms, s, p, ep)) {
            // The item did not match, but these three marks also allow none of it, so matching
            // goes on after the mark with s unmoved.
            if (*ep == '*' || *ep == '?' || *ep == '-') {
                p = ep + 1;
                continue;
            }
            s = nullptr;
            break;
        }
        switch (*ep) {
            case '?': {
                // Tries with the optional item first. If the rest fails, the loop goes on without
                // it from the same s.
                const char* res = match(ms, s + 1, ep + 1);
                if (res) {
                    s = res;
                } else {
                    p = ep + 1;
                    continue;
                }
                break;
            }
            case '+': s = maxExpand(ms, s + 1, p, ep); break;
            case '*': s = maxExpand(ms, s, p, ep); break;
            case '-': s = minExpand(ms, s, p, ep); break;
            default:
                // No repetition mark: one byte is consumed and the next item starts at ep.
                s++;
                p = ep;
                continue;
        }
        break;
    }
    // Each way out of the loop passes here, so depth is balanced for the caller. An error skips
    // it, but then the state is abandoned as a whole.
    ms->depth++;
    return s;
}

// ---- captures and find/match --------------------------------------------------------------------

void pushOneCapture(MatchState* ms, int i, const char* s, const char* e) {
    // With no captures in the pattern, index 0 stands for the whole match from s to e. Any other
    // index beyond the captures is an error.
    if (i >= ms->level) {
        if (i == 0) {
            lua_pushlstring(ms->L, s, size_t(e - s));
        } else {
            luauL_error(ms->L, "invalid capture index");
        }
        return;
    }
    ptrdiff_t l = ms->capture[i].len;
    if (l == kCapUnfinished) luauL_error(ms->L, "unfinished capture");
    if (l == kCapPosition) {
        // A position capture gives a number, counted from 1 at the start of the whole subject.
        lua_pushinteger(ms->L, ms->capture[i].init - ms->srcInit + 1);
    } else {
        lua_pushlstring(ms->L, ms->capture[i].init, size_t(l));
    }
}

int pushCaptures(MatchState* ms, const char* s, const char* e, bool wholeIfNone) {
    // With wholeIfNone the result is at least one value. find leaves it off because it has already
    // pushed the two positions, and so can pass null for s and e.
    int n = (ms->level == 0 && wholeIfNone) ? 1 : ms->level;
    luaL_checkstack(ms->L, n, "too many captures");
    for (int i = 0; i < n; i++) pushOneCapture(ms, i, s, e);
    return n;
}

// Called once per search, after any leading '^' has been removed from the pattern. It leaves level
// and depth unset: resetState must follow before match.
void prepareState(MatchState* ms, lua_State* L, const char* s, size_t ls, const char* p, size_t lp) {
    ms->L = L;
    ms->srcInit = s;
    ms->srcEnd = s + ls;
    ms->patEnd = p + lp;
    ms->steps = 0;
}

// Called before each starting position. It leaves steps alone, so the budget count carries over
// between attempts.
void resetState(MatchState* ms) {
    ms->level = 0;
    ms->depth = kMaxMatchDepth;
}

bool noSpecials(const char* p, size_t l) {
    size_t upto = 0;
    // strpbrk stops at a zero byte, so each stretch between zeros is searched in turn. For 'a',
    // zero, '%d' the first stretch has no special, and the second starts at offset 2 and finds the
    // '%'.
    do {
        if (std::strpbrk(p + upto, kSpecials)) return false;
        upto += std::strlen(p + upto) + 1;
    } while (upto <= l);
    return true;
}

int findAux(lua_State* L, bool find) {
    size_t ls = 0, lp = 0;
    const char* s = luauL_checklstring(L, 1, &ls);
    const char* p = luauL_checklstring(L, 2, &lp);
    i64 init = relativePosition(luauL_optinteger(L, 3, 1), ls);
    if (init < 1) init = 1;
    // A start one past the end is allowed, since an empty pattern can match there. Anything
    // further gives nil.
    if (init > i64(ls) + 1) {
        lua_pushnil(L);
        return 1;
    }
    if (find && (lua_toboolean(L, 4) || noSpecials(p, lp))) {
        // memmem runs in linear time, whatever the texts.
        const void* found = memmem(s + init - 1, ls - size_t(init - 1), p, lp);
        if (found) {
            // Positions count from 1 and the end is inclusive: 'lo' in 'hello' gives 4 and 5. An
            // empty text found at 1 gives 1 and 0.
            i64 start = static_cast<const char*>(found) - s + 1;
            lua_pushinteger(L, start);
            lua_pushinteger(L, start + i64(lp) - 1);
            return 2;
        }
    } else {
        MatchState ms;
        const char* s1 = s + init - 1;
        // An empty pattern reads its terminating zero here, so the test needs no length check. The
        // '^' is then dropped and limits the search to one attempt.
        bool anchor = (*p == '^');
        if (anchor) {
            p++;
            lp--;
        }
        prepareState(&ms, L, s, ls, p, lp);
        // The loop compares before it steps, so the last attempt is made at srcEnd itself, where
        // an empty match is still possible.
        do {
            resetState(&ms);
            if (const char* e = match(&ms, s1, p)) {
                if (find) {
                    lua_pushinteger(L, s1 - s + 1);
                    lua_pushinteger(L, e - s);
                    // The captures follow the two positions, and their count is added to the
                    // results.
                    return pushCaptures(&ms, nullptr, nullptr, false) + 2;
                }
                return pushCaptures(&ms, s1, e, true);
            }
        } while (s1++ < ms.srcEnd && !anchor);
    }
    lua_pushnil(L);
    return 1;
}

int strFind(lua_State* L) { return findAux(L, true); }
int strMatch(lua_State* L) { return findAux(L, false); }

// ---- gmatch -------------------------------------------------------------------------------------

// One step of a gmatch iteration: the state table holds the string, the pattern and where the
// next search starts.
int gmatchStep(lua_State* L) {
    size_t ls = 0, lp = 0;
    lua_rawgeti(L, 1, 1);
    lua_rawgeti(L, 1, 2);
    lua_rawgeti(L, 1, 3);
    const char* s = lua_tolstring(L, -3, &ls);
    const char* p = lua_tolstring(L, -2, &lp);
    size_t start = size_t(lua_tointeger(L, -1));
    // Only the position is popped. The two strings stay on the stack, which keeps s and p valid
    // while matching.
    lua_pop(L, 1);
    MatchState ms;
    prepareState(&ms, L, s, ls, p, lp);
    // A leading '^' is not treated as an anchor here, so it matches a literal '^'.
    for (const char* src = s + start; src <= ms.srcEnd; src++) {
        resetState(&ms);
        if (const char* e = match(&ms, src, p)) {
            lua_Integer next = e - s;
            // For 'a*' on 'ba' the first match is empty at 0 and next becomes 1, then 'a' gives 2,
            // then an empty match at the end gives 3. A start of 3 is past the end, so the
            // following step finds nothing.
            if (e == src) next++;  // an empty match: move on
            lua_pushinteger(L, next);
            lua_rawseti(L, 1, 3);
            return pushCaptures(&ms, src, e, true);
        }
    }
    // No results means a nil first value, which ends a for loop. The stored position is left as it
    // was.
    return 0;
}

// Upvalue 1: the chunk's function that makes an iterator for a string and a pattern.
int strGmatch(lua_State* L) {
    // Both arguments are checked now, so a wrong one is reported by the gmatch call and not by the
    // first step of the loop.
    luauL_checkstring(L, 1);
    luauL_checkstring(L, 2);
    lua_settop(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, 2, 1);
    return 1;
}

// ---- gsub ---------------------------------------------------------------------------------------

void addReplacementString(MatchState* ms, luaL_Buffer* b, const char* s, const char* e) {
    // The replacement is read from stack index 3, where strGsub keeps it. '%%' adds a percent
    // sign, '%0' the whole match and '%1' to '%9' a capture; a '%' before anything else, or at the
    // end, is an error.
    size_t l = 0;
    const char* news = lua_tolstring(ms->L, 3, &l);
    for (size_t i = 0; i < l; i++) {
        if (news[i] != kEsc) {
            luaL_addchar(b, news[i]);
            continue;
        }
        i++;
        if (i < l && news[i] == kEsc) {
            luaL_addchar(b, kEsc);
        } else if (i < l && std::isdigit(static_cast<unsigned char>(news[i]))) {
            if (news[i] == '0') {
                luaL_addlstring(b, s, size_t(e - s));
            } else {
                // In a pattern without captures '%1' gives the whole match, as pushOneCapture does
                // for index 0.
                pushOneCapture(ms, news[i] - '1', s, e);
                // A position capture is a number, so it has to be written by addValueText.
                addValueText(ms->L, b);
            }
        } else {
            luauL_error(ms->L, "invalid use of '%%' in replacement string");
        }
    }
}

void addReplacement(MatchState* ms, luaL_Buffer* b, const char* s, const char* e, int replType) {
    lua_State* L = ms->L;
    if (replType == LUA_TNUMBER || replType == LUA_TSTRING) {
        addReplacementString(ms, b, s, e);
        return;
    }
    if (replType == LUA_TFUNCTION) {
        lua_pushvalue(L, 3);
        // A function gets all the captures as arguments, or the whole match if there are none. A
        // table is looked up with the first of these alone.
        int n = pushCaptures(ms, s, e, true);
        guardedCall(L, n, 1);
    } else {
        pushOneCapture(ms, 0, s, e);
        // The lookup honours metamethods, so an __index function of the script may run inside it.
        CDepthGuard guard(L);
        lua_gettable(L, 3);
    }
    // A nil or false result means no replacement. The match still counts in the number that gsub
    // returns.
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        lua_pushlstring(L, s, size_t(e - s));  // keep the original text
    } else if (!lua_isstring(L, -1)) {
        luauL_error(L, "invalid replacement value (a %s)", luauL_typename(L, -1));
    }
    addValueText(L, b);
}

int strGsub(lua_State* L) {
    size_t srcl = 0, lp = 0;
    const char* src = luauL_checklstring(L, 1, &srcl);
    const char* p = luauL_checklstring(L, 2, &lp);
    int replType = lua_type(L, 3);
    if (replType == LUA_TNUMBER) luauL_checkstring(L, 3);
    if (replType != LUA_TNUMBER && replType != LUA_TSTRING && replType != LUA_TTABLE && replType != LUA_TFUNCTION) {
        luaL_typeerror(L, 3, "string/function/table");
    }
    // The default covers the most matches there can be: one at each byte and an empty one at the
    // end, so 4 for 'abc'. The length is tested first so that adding 1 cannot overflow an int.
    i64 maxN = luauL_optinteger(L, 4, srcl > 0x7ffffffe ? 0x7fffffff : int(srcl) + 1);
    bool anchor = (*p == '^');
    if (anchor) {
        p++;
        lp--;
    }
    // Drops the limit argument, so the replacement is at index 3 and the buffer's pieces start
    // right above it.
    lua_settop(L, 3);
    MatchState ms;
    prepareState(&ms, L, src, srcl, p, lp);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    i64 n = 0;
    while (n < maxN) {
        resetState(&ms);
        const char* e = match(&ms, src, p);
        if (e) {
            n++;
            addReplacement(&ms, &b, src, e, replType);
        }
        // Each round must advance or stop. A non-empty match is skipped over; after an empty match
        // or none, one byte is copied. An empty pattern with '-' on 'abc' gives '-a-b-c-' and 4.
        if (e && e > src) {
            src = e;
        } else if (src < ms.srcEnd) {
            luaL_addchar(&b, *src++);
        } else {
            // The end of the subject gets one attempt. For '%w*' on 'abc' the whole word matches
            // first, then the empty rest, which makes two replacements.
            break;
        }
        if (anchor) break;
    }
    // Adds what the limit or the anchor left unread, which is nothing if the loop reached the end.
    luaL_addlstring(&b, src, size_t(ms.srcEnd - src));
    luaL_pushresult(&b);
    lua_pushinteger(L, n);
    return 2;
}

// ---- rep and split ------------------------------------------------------------------------------

int strRep(lua_State* L) {
    size_t l = 0;
    const char* s = luauL_checklstring(L, 1, &l);
    int n = luauL_checkinteger(L, 2);
    // Returning here also keeps zero and negative counts out of the division below.
    if (n <= 0 || l == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    // The language's own ceiling for one string (1 GiB); the memory budget usually stops sooner.
    if (l > (size_t(1) << 30) / size_t(n)) luauL_error(L, "resulting string too large");
    // The division has shown that the product is at most 1 GiB, so it cannot overflow.
    size_t total = l * size_t(n);
    // A short text is built on the stack; a longer one in a block the state owns, so that the
    // memory limit covers it. The copying counts as work once it comes to much.
    char small[256];
    char* block = total <= sizeof small ? small : static_cast<char*>(lua_newuserdata(L, total));
    std::memcpy(block, s, l);
    // The filled part is copied onto the space after it and so doubles each round. For 'abc' five
    // times it grows 3, 6, 12, 15. A chunk is no longer than what is filled, so source and target
    // do not overlap.
    for (size_t done = l; done < total;) {
        size_t chunk = done < total - done ? done : total - done;
        std::memcpy(block + done, block, chunk);
        done += chunk;
        chargeWork(L, chunk);
    }
    lua_pushlstring(L, block, total);
    return 1;
}

int strSplit(lua_State* L) {
    size_t ls = 0, lsep = 0;
    const char* s = luauL_checklstring(L, 1, &ls);
    const char* sep = luauL_optlstring(L, 2, ",", &lsep);
    lua_createtable(L, 0, 0);
    int count = 0;
    // Expects the result table on top of the stack and leaves it there. The budget is asked once
    // every 4096 pieces.
    auto add = [&](const char* piece, size_t len) {
        lua_pushlstring(L, piece, len);
        lua_rawseti(L, -2, ++count);
        if (count % 4096 == 0) checkInterrupt(L);
    };
    // An empty separator splits into single bytes, and an empty string then gives an empty table.
    // The search loop below could not advance on an empty separator.
    if (lsep == 0) {
        for (size_t i = 0; i < ls; ++i) add(s + i, 1);
        return 1;
    }
    const char* start = s;
    const char* end = s + ls;
    // Separators side by side give an empty piece between them: 'a,,b' becomes 'a', '' and 'b'.
    while (const void* found = memmem(start, size_t(end - start), sep, lsep)) {
        const char* at = static_cast<const char*>(found);
        add(start, size_t(at - start));
        start = at + lsep;
    }
    // The text after the last separator is added even when empty, so 'a,' gives two pieces and an
    // empty string gives one.
    add(start, size_t(end - start));
    return 1;
}

// ---- format -------------------------------------------------------------------------------------

constexpr char kFormatFlags[] = "-+ #0";
// The longest specification is '%', five flags, two digits of width, a dot, two of precision,
// 'll', the conversion and the closing zero: 15 bytes.
constexpr size_t kFormatSpecSize = 32;
// Width and precision have at most two digits, so the longest item is the largest double under
// '%.99f': a sign, 309 digits, the point and 99 decimals, 410 bytes in all.
constexpr size_t kFormatItemSize = 512;

// Copies one specification, without its leading '%' in the source, into form as a C format string.
// It returns the position of the conversion character, which the caller reads next.
const char* scanFormat(lua_State* L, const char* strfrmt, char* form) {
    const char* p = strfrmt;
    while (*p != '\0' && std::strchr(kFormatFlags, *p) != nullptr) p++;
    // There are five flags, so a sixth flag character must repeat one. The limit also keeps form
    // from overflowing.
    if (size_t(p - strfrmt) >= sizeof(kFormatFlags)) luauL_error(L, "invalid format (repeated flags)");
    if (std::isdigit(static_cast<unsigned char>(*p))) p++;
    if (std::isdigit(static_cast<unsigned char>(*p))) p++;
    if (*p == '.') {
        p++;
        if (std::isdigit(static_cast<unsigned char>(*p))) p++;
        if (std::isdigit(static_cast<unsigned char>(*p))) p++;
    }
    // A third digit is refused, as in '%100d'. The size of the item buffer rests on this limit.
    if (std::isdigit(static_cast<unsigned char>(*p))) luauL_error(L, "invalid format (width or precision too long)");
    *(form++) = '%';
    // The extra byte copied is the conversion character.
    std::memcpy(form, strfrmt, size_t(p - strfrmt) + 1);
    form += p - strfrmt + 1;
    *form = '\0';
    return p;
}

// Inserts the modifier before the conversion character: '%5d' has length 3, so 'll' goes to index
// 2 and the 'd' moves to index 4, giving '%5lld'. The array must have room for the added bytes.
void addLengthModifier(char* form, const char* modifier) {
    size_t l = std::strlen(form);
    size_t lm = std::strlen(modifier);
    char spec = form[l - 1];
    std::memcpy(form + l - 1, modifier, lm);
    form[l + lm - 1] = spec;
    form[l + lm] = '\0';
}

void addQuoted(lua_State* L, luaL_Buffer* b, int arg) {
    size_t l = 0;
    const char* s = luauL_checklstring(L, arg, &l);
    luaL_addchar(b, '"');
    for (size_t i = 0; i < l; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\' || c == '\n') {
            // A newline becomes a backslash followed by a real newline, which the language reads
            // back as a newline in a quoted string.
            luaL_addchar(b, '\\');
            luaL_addchar(b, char(c));
        } else if (c == '\r') {
            luaL_addlstring(b, "\\r", 2);
        } else if (c == '\0') {
            // All three digits are written, so that a digit following in the text is not read as
            // part of the escape.
            luaL_addlstring(b, "\\000", 4);
        } else {  // other control bytes stay as they are, as in the language's own %q
            luaL_addchar(b, char(c));
        }
    }
    luaL_addchar(b, '"');
}

// A number read as a 64-bit integer, as Luau reads it: one outside the range (or NaN) reads as
// the lowest integer.
long long integerArgument(lua_State* L, int arg) {
    double d = luauL_checknumber(L, arg);
    // The test is negated so that NaN, which fails every comparison, takes this branch as well.
    // The upper bound is exclusive because 2^63 itself does not fit.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<long long>(d);
}

// A number read as an unsigned 64-bit integer, as Luau reads it for %x, %X, %o and %u.
unsigned long long unsignedArgument(lua_State* L, int arg) {
    double d = luauL_checknumber(L, arg);
    // Below 2^63 the value goes through the signed reading, so -1 becomes a number with all 64
    // bits set.
    if (!(d >= 9223372036854775808.0)) return static_cast<unsigned long long>(integerArgument(L, arg));
    // Upper half of the range: 2^63 is taken off so the rest fits a signed integer, and the last
    // line puts the top bit back. For 2^63 + 2048 high is 2048 and the result is
    // 0x8000000000000800.
    double high = d - 9223372036854775808.0;
    // From 2^64 upwards low is the lowest integer, whose one set bit the xor clears, so the result
    // is 0.
    long long low = high < 9223372036854775808.0 ? static_cast<long long>(high) : INT64_MIN;
    return static_cast<unsigned long long>(low) ^ 0x8000000000000000ull;
}

int strFormat(lua_State* L) {
    int top = lua_gettop(L);
    int arg = 1;
    size_t sfl = 0;
    const char* strfrmt = luauL_checklstring(L, arg, &sfl);
    const char* strfrmtEnd = strfrmt + sfl;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    while (strfrmt < strfrmtEnd) {
        if (*strfrmt != '%') {
            luaL_addchar(&b, *strfrmt++);
            continue;
        }
        if (*++strfrmt == '%') {
            luaL_addchar(&b, *strfrmt++);
            continue;
        }
        // Both arrays belong to one item. Text whose length is not bounded goes straight to the
        // Lua buffer and bypasses buff.
        char form[kFormatSpecSize];
        char buff[kFormatItemSize];
        if (*strfrmt == '*') {
            // Any value, as tostring writes it.
            strfrmt++;
            if (++arg > top) luauL_error(L, "missing argument #%d", arg);
            // Pushes the text on top of the stack, from where luaL_addvalue takes it off again.
            luaL_tolstring(L, arg, nullptr);
            luaL_addvalue(&b);
            continue;
        }
        if (++arg > top) luauL_error(L, "missing argument #%d", arg);
        strfrmt = scanFormat(L, strfrmt, form);
        int n = 0;
        switch (*strfrmt++) {
            // For the value 0 snprintf writes a zero byte and counts it, and since the length is
            // passed on below, the byte reaches the result.
            case 'c': n = std::snprintf(buff, sizeof buff, form, luauL_checkinteger(L, arg)); break;
            case 'd':
            case 'i': {
                // An integer is written as it is; %x, %X, %o and %u write its two's complement bits.
                int64_t integer = 0;
                // A value that integerAt accepts keeps all its bits; any other is read as a double
                // and converted.
                bool isInteger = integerAt(L, arg, &integer);
                addLengthModifier(form, "ll");
                n = std::snprintf(buff, sizeof buff, form,
                                  isInteger ? static_cast<long long>(integer) : integerArgument(L, arg));
                break;
            }
            case 'o':
            case 'u':
            case 'x':
            case 'X': {
                int64_t integer = 0;
                bool isInteger = integerAt(L, arg, &integer);
                addLengthModifier(form, "ll");
                n = std::snprintf(buff, sizeof buff, form,
                                  isInteger ? static_cast<unsigned long long>(integer) : unsignedArgument(L, arg));
                break;
            }
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G': n = std::snprintf(buff, sizeof buff, form, luauL_checknumber(L, arg)); break;
            // addQuoted writes to the Lua buffer itself, so there is nothing in buff to add. Flags
            // and width have no effect here.
            case 'q': addQuoted(L, &b, arg); continue;
            case 's': {
                size_t l = 0;
                const char* s = luaL_tolstring(L, arg, &l);
                // A second character 's' means a bare '%s'. A text of 100 bytes or more is wider
                // than any width that can be given, so without a precision it needs no padding
                // either.
                if (form[1] == 's' || (!std::strchr(form, '.') && l >= 100)) {
                    luaL_addvalue(&b);  // the whole text, zeros included (no precision cuts it)
                    continue;
                }
                // What comes here is cut to at most 99 bytes by a precision, or is shorter than
                // 100, so it fits buff. The text stays on the stack while it is read.
                n = std::snprintf(buff, sizeof buff, form, s);
                // Removed before the item is added, so that the buffer's own block is at the top
                // again.
                lua_pop(L, 1);
                break;
            }
            default:
                luauL_error(L, "invalid option '%%%c' to 'format'", strfrmt[-1]);
        }
        // snprintf returns the length it wanted to write. A failure counts as nothing, and a
        // longer item is cut to what buff holds without its closing zero.
        luaL_addlstring(&b, buff, size_t(n < 0 ? 0 : (size_t(n) < sizeof buff ? n : sizeof buff - 1)));
    }
    luaL_pushresult(&b);
    return 1;
}

// ---- pack, packsize, unpack ---------------------------------------------------------------------

constexpr int kMaxIntSize = 16;
// A packed result is a string, so no longer than the longest string there can be (1 GiB).
constexpr size_t kMaxPackSize = size_t(1) << 30;

enum class Option { Int, Uint, Float, Double, Char, String, Zstr, Padding, PadAlign, Nop };

// Settings that one option changes for all that follow it: '<' and '>' set the byte order and '!'
// the largest alignment. The callers start with little-endian and 1, which means no alignment
// padding.
struct Header {
    lua_State* L;
    bool little;
    int maxAlign;
};

bool digit(char c) { return c >= '0' && c <= '9'; }

// A size written in a format; more than 1 GiB (the longest string there can be) is refused.
int getNumber(lua_State* L, const char** fmt, int def) {
    constexpr int kMaxSize = 1 << 30;
    // Without a digit the default is returned and fmt stays where it is.
    if (!digit(**fmt)) return def;
    int a = 0;
    do {
        a = a * 10 + (*((*fmt)++) - '0');
    } while (digit(**fmt) && a <= (0x7fffffff - 9) / 10);
    // The loop stops while another digit still fits in an int, so a digit left over means the
    // number is too large. 1073741824 passes: its first nine digits, 107374182, are below the
    // stop.
    if (a > kMaxSize || digit(**fmt)) luauL_error(L, "size specifier is too large");
    return a;
}

// Used for the sizes after 'i', 'I', 's' and '!', which must be 1 to 16. packInt's local array
// relies on that ceiling.
int getNumberLimit(Header* h, const char** fmt, int def) {
    int sz = getNumber(h->L, fmt, def);
    if (sz > kMaxIntSize || sz <= 0) luauL_error(h->L, "integral size (%d) out of limits [1,%d]", sz, kMaxIntSize);
    return sz;
}

// Reads one option, with any number after it, and moves fmt past both. The size is the fixed part
// of the data: for 's' the length prefix, for 'z' nothing. Options that change a setting end as
// Nop.
Option getOption(Header* h, const char** fmt, int* size) {
    int opt = *((*fmt)++);
    *size = 0;
    switch (opt) {
        case 'b': *size = 1; return Option::Int;
        case 'B': *size = 1; return Option::Uint;
        case 'h': *size = 2; return Option::Int;
        case 'H': *size = 2; return Option::Uint;
        case 'l': *size = 8; return Option::Int;
        case 'L': *size = 8; return Option::Uint;
        case 'j': *size = 4; return Option::Int;
        case 'J': *size = 4; return Option::Uint;
        case 'T': *size = 4; return Option::Uint;
        case 'f': *size = 4; return Option::Float;
        case 'n':
        case 'd': *size = 8; return Option::Double;
        case 'i': *size = getNumberLimit(h, fmt, 4); return Option::Int;
        case 'I': *size = getNumberLimit(h, fmt, 4); return Option::Uint;
        case 's': *size = getNumberLimit(h, fmt, 4); return Option::String;
        case 'c':
            *size = getNumber(h->L, fmt, -1);
            // The default of -1 cannot be written in a format, so it marks a missing number. 'c0'
            // is accepted.
            if (*size == -1) luauL_error(h->L, "missing size for format option 'c'");
            return Option::Char;
        case 'z': return Option::Zstr;
        case 'x': *size = 1; return Option::Padding;
        case 'X': return Option::PadAlign;
        case ' ': break;
        case '<': h->little = true; break;
        case '>': h->little = false; break;
        case '=': h->little = true; break;
        case '!': h->maxAlign = getNumberLimit(h, fmt, 8); break;
        default: luauL_error(h->L, "invalid format option '%c'", opt);
    }
    return Option::Nop;
}

Option getDetails(Header* h, size_t totalSize, const char** fmt, int* size, int* toAlign) {
    Option opt = getOption(h, fmt, size);
    int align = *size;
    // 'X' reads the option after it for its size alone and consumes it. Its own size stays 0, so
    // it gives padding and no data.
    if (opt == Option::PadAlign) {
        if (**fmt == '\0' || getOption(h, fmt, &align) == Option::Char || align == 0) {
            luauL_argerror(h->L, 1, "invalid next option for option 'X'");
        }
    }
    if (align <= 1 || opt == Option::Char) {
        *toAlign = 0;
    } else {
        if (align > h->maxAlign) align = h->maxAlign;
        // The mask arithmetic needs a power of two. With an alignment of 4 and 5 bytes so far, the
        // padding is (4 - 1) & 3 = 3; with 8 bytes so far it is (4 - 0) & 3 = 0.
        if ((align & (align - 1)) != 0) luauL_argerror(h->L, 1, "format asks for alignment not power of 2");
        *toAlign = (align - int(totalSize & size_t(align - 1))) & (align - 1);
    }
    return opt;
}

// Writes the low byte first and places it by byte order. In two bytes -2 is fe ff in little-endian
// and ff fe in big-endian.
void packInt(luaL_Buffer* b, unsigned long long n, bool little, int size, bool negative) {
    char buff[kMaxIntSize];
    buff[little ? 0 : size - 1] = char(n & 0xff);
    for (int i = 1; i < size; i++) {
        n >>= 8;
        // The value has 8 bytes. Any beyond them repeat the sign: ff for a negative number, 0
        // otherwise.
        buff[little ? i : size - 1 - i] = char(i < 8 ? (n & 0xff) : (negative ? 0xff : 0));
    }
    luaL_addlstring(b, buff, size_t(size));
}

// The source is in the host's order, which is taken to be little-endian, so that case is a plain
// copy and the other reverses the bytes. Being symmetric, it serves both packing and unpacking.
void copyWithEndianness(char* dest, const char* src, int size, bool little) {
    if (little) {
        std::memcpy(dest, src, size_t(size));
    } else {
        for (int i = 0; i < size; ++i) dest[i] = src[size - 1 - i];
    }
}

void addZeros(lua_State* L, luaL_Buffer* b, size_t n) {
    static const char zeros[4096] = {};
    for (unsigned chunks = 1; n > 0; ++chunks) {
        size_t chunk = n < sizeof zeros ? n : sizeof zeros;
        luaL_addlstring(b, zeros, chunk);
        n -= chunk;
        // 256 chunks of 4096 bytes make 1 MiB between checks.
        if (chunks % 256 == 0) checkInterrupt(L);
    }
}

int strPack(lua_State* L) {
    const char* fmt = luauL_checkstring(L, 1);
    Header h{L, true, 1};
    // A nil follows the arguments (the first one missing reads as nil, as in Luau); the buffer's
    // pieces go above it, so an argument beyond that is missing whatever the stack holds there.
    int top = lua_gettop(L);
    lua_pushnil(L);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    int arg = 1;
    size_t totalSize = 0;
    while (*fmt != '\0') {
        int size = 0, toAlign = 0;
        Option opt = getDetails(&h, totalSize, &fmt, &size, &toAlign);
        // The running size gives the next option its padding, so it must count every byte written.
        // The variable parts of 's' and 'z' are added in their own cases.
        totalSize += size_t(toAlign) + size_t(size);
        addZeros(L, &b, size_t(toAlign));
        // Moves on for every option; the cases that take no value move it back.
        arg++;
        if (arg > top + 1 && opt != Option::Padding && opt != Option::PadAlign && opt != Option::Nop) {
            bool text = opt == Option::Char || opt == Option::String || opt == Option::Zstr;
            luauL_error(L, "missing argument #%d to 'pack' (%s expected)", arg, text ? "string" : "number");
        }
        switch (opt) {
            case Option::Int: {
                long long n = integerArgument(L, arg);
                if (size < 8) {
                    // For one byte lim is 128, so -128 to 127 are accepted. From 8 bytes up every
                    // 64-bit value fits, and the shift would be out of range.
                    long long lim = 1ll << ((size * 8) - 1);
                    luauL_argcheck(L, -lim <= n && n < lim, arg, "integer overflow");
                }
                packInt(&b, static_cast<unsigned long long>(n), h.little, size, n < 0);
                break;
            }
            case Option::Uint: {
                long long n = integerArgument(L, arg);
                if (size < 8) {
                    // A negative number becomes a huge unsigned one and fails here for sizes below
                    // 8. From 8 bytes up its 64 bits are written as they are, with zeros above
                    // them.
                    luauL_argcheck(L, static_cast<unsigned long long>(n) < (1ull << (size * 8)), arg, "unsigned overflow");
                }
                packInt(&b, static_cast<unsigned long long>(n), h.little, size, false);
                break;
            }
            case Option::Float: {
                float f = float(luauL_checknumber(L, arg));
                char buff[4];
                copyWithEndianness(buff, reinterpret_cast<const char*>(&f), 4, h.little);
                luaL_addlstring(&b, buff, 4);
                break;
            }
            case Option::Double: {
                double d = luauL_checknumber(L, arg);
                char buff[8];
                copyWithEndianness(buff, reinterpret_cast<const char*>(&d), 8, h.little);
                luaL_addlstring(&b, buff, 8);
                break;
            }
            case Option::Char: {
                size_t len = 0;
                const char* s = luauL_checklstring(L, arg, &len);
                luauL_argcheck(L, len <= size_t(size), arg, "string longer than given size");
                luaL_addlstring(&b, s, len);
                // A shorter string is filled with zeros to the full size, so unpack returns it
                // with those zeros.
                addZeros(L, &b, size_t(size) - len);
                break;
            }
            case Option::String: {
                size_t len = 0;
                const char* s = luauL_checklstring(L, arg, &len);
                // The first test guards the shift, which would be out of range for 8 bytes or
                // more.
                luauL_argcheck(L, size >= 8 || len < (size_t(1) << (size * 8)), arg,
                               "string length does not fit in given size");
                packInt(&b, len, h.little, size, false);
                luaL_addlstring(&b, s, len);
                totalSize += len;
                break;
            }
            case Option::Zstr: {
                size_t len = 0;
                const char* s = luauL_checklstring(L, arg, &len);
                // strlen stops at the first zero, so equal lengths mean there is none inside.
                // unpack ends a 'z' string at its first zero and would lose the rest.
                luauL_argcheck(L, std::strlen(s) == len, arg, "string contains zeros");
                luaL_addlstring(&b, s, len);
                luaL_addchar(&b, '\0');
                totalSize += len + 1;
                break;
            }
            case Option::Padding: luaL_addchar(&b, '\0'); arg--; break;
            case Option::PadAlign:
            case Option::Nop: arg--; break;
        }
        if (totalSize > kMaxPackSize) luauL_error(L, "format result too large");
    }
    luaL_pushresult(&b);
    return 1;
}

int strPackSize(lua_State* L) {
    const char* fmt = luauL_checkstring(L, 1);
    Header h{L, true, 1};
    size_t totalSize = 0;
    while (*fmt != '\0') {
        int size = 0, toAlign = 0;
        Option opt = getDetails(&h, totalSize, &fmt, &size, &toAlign);
        // The length of 's' and 'z' depends on the value, so a format holding either has no fixed
        // size.
        luauL_argcheck(L, opt != Option::String && opt != Option::Zstr, 1, "variable-length format");
        totalSize += size_t(toAlign) + size_t(size);
        luauL_argcheck(L, totalSize <= kMaxPackSize, 1, "format result too large");
    }
    lua_pushinteger(L, lua_Integer(totalSize));
    return 1;
}

// Reads the bytes from the most significant to the least, at most the low 8. The caller must have
// checked that size bytes are there.
double unpackInt(lua_State* L, const char* str, bool little, int size, bool issigned) {
    unsigned long long res = 0;
    int limit = size <= 8 ? size : 8;
    for (int i = limit - 1; i >= 0; i--) {
        res <<= 8;
        res |= static_cast<unsigned char>(str[little ? i : size - 1 - i]);
    }
    if (size < 8) {
        if (issigned) {
            unsigned long long mask = 1ull << (size * 8 - 1);
            // Extends the sign: for the single byte fe, fe ^ 80 is 7e, and 126 - 128 gives -2.
            res = ((res ^ mask) - mask);
        }
    } else if (size > 8) {
        // The bytes above the low 8 must all repeat the sign, or be 0 when unsigned, for the value
        // to fit in 64 bits.
        int fill = (!issigned || static_cast<long long>(res) >= 0) ? 0 : 0xff;
        for (int i = limit; i < size; i++) {
            if (static_cast<unsigned char>(str[little ? i : size - 1 - i]) != fill) {
                luauL_error(L, "%d-byte integer does not fit into Lua Integer", size);
            }
        }
    }
    // The result is a double, so integers beyond 2^53 may be rounded.
    return issigned ? double(static_cast<long long>(res)) : double(res);
}

int strUnpack(lua_State* L) {
    const char* fmt = luauL_checkstring(L, 1);
    size_t ld = 0;
    const char* data = luauL_checklstring(L, 2, &ld);
    // Positions at or before the start (0, or negative beyond the length) read from the first byte.
    i64 start = std::max<i64>(relativePosition(lua_isnoneornil(L, 3) ? 1 : intArgument(L, 3), ld) - 1, 0);
    // A start just past the last byte is allowed, and options that need no data still work there.
    luauL_argcheck(L, size_t(start) <= ld, 3, "initial position out of string");
    size_t pos = size_t(start);
    Header h{L, true, 1};
    int n = 0;
    while (*fmt != '\0') {
        int size = 0, toAlign = 0;
        // Alignment is counted from the start of the data string, not from the starting position.
        Option opt = getDetails(&h, pos, &fmt, &size, &toAlign);
        // Every case keeps pos at or below ld, so the subtraction cannot wrap.
        luauL_argcheck(L, size_t(toAlign) + size_t(size) <= ld - pos, 2, "data string too short");
        pos += size_t(toAlign);
        // Room for this option's value and for the final position.
        luaL_checkstack(L, 2, "too many results");
        n++;
        switch (opt) {
            case Option::Int:
            case Option::Uint:
                lua_pushnumber(L, unpackInt(L, data + pos, h.little, size, opt == Option::Int));
                break;
            case Option::Float: {
                float f = 0;
                copyWithEndianness(reinterpret_cast<char*>(&f), data + pos, 4, h.little);
                lua_pushnumber(L, f);
                break;
            }
            case Option::Double: {
                double d = 0;
                copyWithEndianness(reinterpret_cast<char*>(&d), data + pos, 8, h.little);
                lua_pushnumber(L, d);
                break;
            }
            case Option::Char: lua_pushlstring(L, data + pos, size_t(size)); break;
            case Option::String: {
                double len = unpackInt(L, data + pos, h.little, size, false);
                // The length is compared as a double before it is converted, so a huge prefix is
                // refused and cannot wrap round to a small size.
                luauL_argcheck(L, len <= double(ld - pos - size_t(size)), 2, "data string too short");
                lua_pushlstring(L, data + pos + size, size_t(len));
                pos += size_t(len);
                break;
            }
            case Option::Zstr: {
                const void* zero = std::memchr(data + pos, 0, ld - pos);
                luauL_argcheck(L, zero != nullptr, 2, "unfinished string for format 'z'");
                size_t len = size_t(static_cast<const char*>(zero) - (data + pos));
                lua_pushlstring(L, data + pos, len);
                // Steps over the closing zero as well.
                pos += len + 1;
                break;
            }
            case Option::PadAlign:
            case Option::Padding:
            // These give no value, which takes back the count made above. The size of a padding
            // byte is still added below.
            case Option::Nop: n--; break;
        }
        pos += size_t(size);
    }
    // The last result is the position, from 1, of the first byte not read, and can be passed to
    // the next unpack as its start.
    lua_pushinteger(L, lua_Integer(pos + 1));
    return n + 1;
}

}  // namespace

// ---- charged VM functions and their fronts ------------------------------------------------------

// The VM's own reverse, upper, lower and sub run in C without looking at the time budget: each is
// wrapped to charge its string's length first (the VM function is upvalue 1).
int chargedByLength(lua_State* L) {
    size_t len = 0;
    luauL_checklstring(L, 1, &len);
    // Charged before the VM function is called, so the budget is asked before the work and not
    // after it.
    chargeWork(L, len);
    lua_pushvalue(L, lua_upvalueindex(1));
    // Puts the VM function below the arguments, as lua_call needs. The call consumes both, so
    // whatever is on the stack afterwards is the result.
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// sub's positions are checked here too, so that their errors read as Luau's.
int chargedSub(lua_State* L) {
    luauL_checklstring(L, 1, nullptr);
    luauL_checknumber(L, 2);
    luauL_optnumber(L, 3, -1);
    // A plain C call, so upvalue 1 is still that of the running closure, which holds the VM's sub.
    return chargedByLength(L);
}

namespace {

// Takes a length and not the string, and is handed to the Lua front in openString.
int chargeLength(lua_State* L) {
    chargeWork(L, size_t(lua_tonumber(L, 1)));
    return 0;
}

}  // namespace

// ---- opening the library ------------------------------------------------------------------------

void openString(lua_State* L) {
    lua_pushcfunction(L, luaopen_string);
    lua_call(L, 0, 0);
    lua_getfield(L, LUA_GLOBALSINDEX, "string");
    int table = lua_gettop(L);
    static const Function charged[] = {
        {"sub", chargedSub}, {"upper", chargedByLength}, {"lower", chargedByLength},
        {"reverse", chargedByLength}, {nullptr, nullptr},
    };
    for (const Function* f = charged; f->name; ++f) {
        // Each closure takes the VM function it replaces as its upvalue, so this must run after
        // luaopen_string and before the name is overwritten.
        lua_getfield(L, table, f->name);
        lua_pushcclosure(L, f->fn, 1);
        nameLibraryFunction(L, -1, f->name);
        lua_setfield(L, table, f->name);
    }
    // The string front needs the type function kept in the registry. If there is none, the
    // charging closures stay in place as they are.
    lua_getfield(L, LUA_REGISTRYINDEX, kVmTypeKey);
    bool haveType = lua_isfunction(L, -1);
    lua_pop(L, 1);
    if (haveType) {
        // The usual calls go straight to the VM's functions (fronts/string.lua), the rest to the
        // charging closures.
        loadFront(L, "string");
        // The front gets seven arguments: the library table, the type function, chargeLength and
        // the four VM functions in the order of charged.
        lua_pushvalue(L, table);
        lua_getfield(L, LUA_REGISTRYINDEX, kVmTypeKey);
        lua_pushcfunction(L, chargeLength);
        for (const Function* f = charged; f->name; ++f) {
            lua_getfield(L, table, f->name);
            // The table now holds the closures, so the VM function is fetched from upvalue 1 and
            // the closure below it is removed.
            lua_getupvalue(L, -1, 1);
            lua_remove(L, -2);
        }
        lua_call(L, 7, 0);
        nameLuaFronts(L, table, charged);
    }
    lua_pop(L, 1);
    static const Function functions[] = {
        {"find", strFind},       {"match", strMatch},       {"gsub", strGsub},
        {"rep", strRep},         {"split", strSplit},   {"format", strFormat},     {"pack", strPack},
        {"packsize", strPackSize}, {"unpack", strUnpack}, {nullptr, nullptr},
    };
    // These are set after the VM's library is opened, so they replace its functions of the same
    // names.
    lua_getfield(L, LUA_GLOBALSINDEX, "string");
    setFunctions(L, functions);
    loadFront(L, "gmatch");
    pushFunction(L, gmatchStep, "gmatch");
    // The chunk receives gmatchStep and returns the iterator maker, which becomes upvalue 1 of
    // strGmatch.
    lua_call(L, 1, 1);
    lua_pushcclosurek(L, strGmatch, "gmatch", 1, nullptr);
    lua_setfield(L, -2, "gmatch");
    // Assigning nil removes the name, so scripts find no string.dump.
    lua_pushnil(L);
    lua_setfield(L, -2, "dump");
    lua_pop(L, 1);
}

}  // namespace orvane::luau::detail
