// The library surface scripts see: exactly Luau's names, and a table of calls with their results.
#include <gtest/gtest.h>

#include <string>

#include "engine/script/luau/tests/test_state.h"

namespace orvane::luau::testing {
namespace {

// The sorted keys of a global table (or of the globals), space-separated.
constexpr char kKeysOf[] = R"(
local t = ...
local keys = {}
for k in pairs(t) do keys[#keys + 1] = tostring(k) end
table.sort(keys)
return table.concat(keys, " ")
)";

// Asks the state itself for the names: the chunk above is passed to the script's own loadstring
// and called with the table, which it receives as its vararg. The level-two long bracket lets the
// chunk contain quotes and single square brackets without ending the literal. The table parameter
// is source text, evaluated as an expression by the script, so "os" gives "clock date difftime
// time". A failure in loadstring, pairs, tostring, table.sort or table.concat therefore also shows
// up here.
std::string keysOf(TestState& state, const std::string& table) {
    // Both f here and the variables inside the chunk are locals. This matters for the "_G" case: a
    // helper that left a global behind could appear in the very list of names being checked.
    return state.run("local f = loadstring([==[" + std::string(kKeysOf) + "]==]) return f(" + table + ")");
}

// Compares the whole joined list of names, so a missing function and an additional one both fail
// the test. Adding or removing a library function means changing the matching string here as well.
// Only the names are checked; the tests below check what the functions do.
TEST(LibrarySurface, HoldsExactlyLuausNames) {
    TestState state;
    // Pairs one table of the surface with the list it must hold.
    struct Library {
        // A script expression rather than a handle: keysOf pastes it into the source, and the
        // failure text prints it.
        const char* table;
        // The names in the order table.sort gives strings, which is character by character and not
        // numeric: readi16 and readi32 come before readi8, and the underscore names of the globals
        // come before the lowercase ones. A new name must go at its sorted place, with one space
        // between names.
        const char* keys;
    };
    // Adjacent literals are joined by the compiler without a separator, so a list that runs over
    // several lines needs the space at the end of each piece but the last. Without it two names
    // would merge into one and the comparison would fail. The first entry lists the globals and so
    // includes the library tables themselves; the other entries list what is inside those tables.
    const Library libraries[] = {
        {"_G",
         "_G _VERSION assert bit32 buffer collectgarbage coroutine debug error gcinfo getfenv getmetatable integer ipairs "
         "loadstring math newproxy next os pairs pcall print rawequal rawget rawlen rawset select setfenv "
         "setmetatable string table tonumber tostring type typeof unpack utf8 vector xpcall"},
        {"coroutine", "close create isyieldable resume running status wrap yield"},
        {"table", "clear clone concat create find foreach foreachi freeze getn insert isfrozen maxn move pack remove "
                  "sort unpack"},
        {"string", "byte char find format gmatch gsub len lower match pack packsize rep reverse split sub unpack "
                   "upper"},
        {"math", "abs acos asin atan atan2 ceil clamp cos cosh deg e exp floor fmod frexp huge isfinite isinf isnan "
                 "ldexp lerp log log10 map max min modf nan noise phi pi pow rad random randomseed round sign sin sinh "
                 "sqrt sqrt2 tan tanh tau"},
        {"bit32", "arshift band bnot bor btest bxor byteswap countlz countrz extract lrotate lshift replace rrotate "
                  "rshift"},
        {"utf8", "char charpattern codepoint codes len offset"},
        {"buffer", "copy create fill fromstring len readbits readf32 readf64 readi16 readi32 readi8 readinteger "
                   "readstring readu16 readu32 readu8 tostring writebits writef32 writef64 writei16 writei32 writei8 "
                   "writeinteger writestring writeu16 writeu32 writeu8"},
        {"os", "clock date difftime time"},
        {"debug", "info traceback"},
        {"vector", "abs angle ceil clamp create cross dot floor lerp magnitude max min normalize one sign zero"},
        {"integer", "add arshift band bnot bor bswap btest bxor clamp countlz countrz create div extract fromstring "
                    "ge gt idiv le lrotate lshift lt max maxsigned min minsigned mod mul neg rem replace rrotate "
                    "rshift sub tonumber udiv uge ugt ule ult urem"},
    };
    // The same state serves every library, so the lists describe one set of globals and not a
    // fresh one per row.
    for (const Library& library : libraries) {
        // A mismatch is recorded and the loop goes on, so one run reports all the libraries that
        // differ, each by name.
        EXPECT_EQ(keysOf(state, library.table), library.keys) << library.table;
    }
}

// One row of a table test. The text in result is what TestState::run gives for the source: the
// returned values in order, joined by a comma and a space, or "error: " and the message when the
// script raises. An empty string leaves nothing between its separators, so three results of which
// the last two are empty read "ababab, , ".
struct Call {
    // Usually a complete chunk. The vector arithmetic test instead stores a bare call expression
    // here and puts it into a larger script before running it.
    const char* source;
    // Compared as exact text, so the spelling of numbers matters: -0 differs from 0, and a changed
    // number format fails even when the value is equal.
    const char* result;
};

// A budget above the state's usual one is for cases that make thousands of objects, which take
// longer than that on a loaded machine.
void expectResults(const Call* calls, size_t count, double budgetSeconds = 0) {
    // One state runs the whole table from top to bottom, so rows share whatever the state keeps
    // between runs. Rows should hold their data in locals, as the present ones do, so that they
    // can be reordered or removed without changing the result of another row.
    TestState state;
    // Zero, the default, means the caller has no wish of its own and the state keeps its usual
    // budget. The assignment has to come before the first run to cover every row.
    if (budgetSeconds > 0) state.budgetSeconds = budgetSeconds;
    for (size_t i = 0; i < count; ++i) {
        // EXPECT_EQ does not end the function, so later rows still run after a mismatch. The
        // source is printed because the rows have no names and the loop index would not help to
        // find one.
        EXPECT_EQ(state.run(calls[i].source), calls[i].result) << calls[i].source;
    }
}

// Covers the globals and how values become text. Numbers print with as many digits as are needed
// to read the same double back: 1 / 3 gives 0.3333333333333333 and 0.1 + 0.2 gives
// 0.30000000000000004, while 2 ^ 53 and 1e15 print in full and 1e21 takes an exponent. Both signs
// of NaN print as nan here, unlike in the "%.17g" output of the vector arithmetic test.
TEST(LibraryCalls, BaseFunctionsAndNumberText) {
    // A call that is not last in a return list is cut to one value, which explains several short
    // results: getting the message of a failed loadstring needs two locals. The ipairs rows stop
    // at the first nil, so {1, 2, nil, 4} counts 2. With an __index that answers every key the
    // loop still ends after the two stored values, and the sum is 3, because ipairs reads raw
    // entries. Option 'a' of debug.info yields two values, the parameter count and whether there
    // is a vararg.
    const Call calls[] = {
        {"return 1, nil, 'x', true", "1, nil, x, true"},
        {"return 10 / 2, 1 / 3, 2 ^ 53, 1e15, 1e21, 0.1 + 0.2", "5, 0.3333333333333333, 9007199254740992, "
                                                                "1000000000000000, 1e+21, 0.30000000000000004"},
        {"return 1 / 0, -1 / 0, 0 / 0, -(0 / 0)", "inf, -inf, nan, nan"},
        {"return tostring(-0.5e-7), tostring(12345678.875)", "-5e-08, 12345678.875"},
        {"return type(vector.create(1, 2, 3)), type(buffer.create(1)), type(newproxy()), type(print)",
         "vector, buffer, userdata, function"},
        {"return typeof(vector.zero), typeof(buffer.create(0)), typeof({}), typeof(nil)", "vector, buffer, table, nil"},
        {"return rawlen({1, 2, 3}), rawlen('abcd')", "3, 4"},
        {"return rawequal(vector.create(1, 2, 3), vector.create(1, 2, 3)), rawequal({}, {})", "true, false"},
        {"return select('#', 1, nil, 3), select(-1, 1, 2, 3)", "3, 3"},
        {"return getmetatable(newproxy(true)) ~= nil, getmetatable(newproxy())", "true, nil"},
        {"return gcinfo() > 0, collectgarbage('count') > 0", "true, true"},
        {"return _VERSION, tonumber('0x10'), tonumber('z', 36), tonumber('1e2'), tonumber('x')", "Luau, 16, 35, 100, nil"},
        {"return loadstring('return 1 + 2')()", "3"},
        {"local f, e = loadstring('return +') return f, e ~= nil", "nil, true"},
        {"return pcall(error, 'boom', 0)", "false, boom"},
        {"return pcall(error)", "false, nil"},
        {"return xpcall(function(a) return a * 2 end, print, 21)", "true, 42"},
        {"local t = setmetatable({}, {__metatable = 'locked'}) return getmetatable(t)", "locked"},
        {"local t = {} for k, v in pairs({a = 1}) do t[#t + 1] = k .. v end return t[1]", "a1"},
        {"local n = 0 for i, v in ipairs({1, 2, nil, 4}) do n = n + 1 end return n", "2"},
        // pairs and ipairs answer plain tables in Lua and hand the rest to the C functions.
        {"local n = 0 for i, v in ipairs(setmetatable({1, 2}, {__index = function(_, k) return k end})) do "
         "n += v end local s = 0 for k, v in pairs(setmetatable({a = 1}, {})) do s += v end "
         "return n, s, select('#', ipairs({})), select(3, ipairs({})), select(3, pairs({}))",
         "3, 1, 3, 0, nil"},
        // # of anything but a local: strings and tables in Lua, the rest by the C helper.
        {"local t = {s = 'abc', l = {1, 2}, f = table.freeze({1, 2, 3}), e = {}, z = table.freeze({})} "
         "local function two() return 'four', 5 end return #t.s, #t.l, #t.f, #t.e, #t.z, #two()",
         "3, 2, 3, 0, 0, 4"},
        {"local s1, n1 = debug.info(ipairs, 'sn') local s2, l2, a2, v2 = debug.info(pairs, 'sla') "
         "local s3, n3 = debug.info(bit32.band, 'sn') return s1, n1, s2, l2, a2, v2, s3, n3",
         "[C], ipairs, [C], -1, 0, true, [C], band"},
        {"return next({}), rawget({5}, 1)", "nil, 5"},
        {"return unpack({1, 2, 3}, 2)", "2, 3"},
        {"return tostring(setmetatable({}, {__tostring = function() return 'custom' end}))", "custom"},
    };
    // The size is taken here, where calls is still an array; inside expectResults it is only a
    // pointer and its length is lost.
    expectResults(calls, std::size(calls));
}

// Covers splitting, formatting, patterns and binary packing. Positions count from 1 and an empty
// match ends one before it starts, so finding '' in 'abc' from position 4 gives 4, 3, while a
// start of 10 lies beyond the end and gives nil. An empty pattern matches before each character
// and once at the end: gmatch finds 4 matches in 'abc', and gsub with '-' gives -a-b-c-.
TEST(LibraryCalls, StringFunctions) {
    // Packing rows can be checked by counting bytes. 'i4i8' takes 4 + 8 = 12, but '!8i4i8' adds 4
    // bytes of padding before the second integer and takes 16. For 'z s1 d' the parts are 'hi'
    // with its zero byte (3), a length byte with 'yo' (3) and a double (8), 14 in all, so unpack
    // returns 15 as the next position. Doubled backslashes reach the script as single ones, which
    // the script then reads as its own escapes.
    const Call calls[] = {
        {"return table.concat(('a,b,,c'):split(','), '|'), #(''):split(','), table.concat(('abc'):split(''), '|')",
         "a|b||c, 1, a|b|c"},
        {"return table.concat(('a--b--c'):split('--'), '|'), #('a,b'):split()", "a|b|c, 2"},
        {"return string.format('%5.2f|%d|%s|%q', 3.14159, 42, 1 / 3, 'a\\nb\\0')",
         " 3.14|42|0.3333333333333333|\"a\\\nb\\000\""},
        {"return string.format('%x %X %o %c %5s %-3d| %%', 255, 255, 8, 65, 'ab', 7)", "ff FF 10 A    ab 7  | %"},
        {"return string.format('%*,%s', 0.1, setmetatable({}, {__tostring = function() return 'T' end}))", "0.1,T"},
        {"return string.format('%.3s|%g|%e', 'abcdef', 1e20, 1)", "abc|1e+20|1.000000e+00"},
        {"return string.rep('ab', 3), string.rep('x', 0), string.rep('', 5)", "ababab, , "},
        {"return string.find('hello world', 'o w'), string.find('a+b', '+', 1, true)", "5, 2, 2"},
        {"return string.find('abc', 'b', -1), string.find('abc', '', 10), string.find('abc', '', 4)", "nil, nil, 4, 3"},
        {"return string.match('key=val', '(%w+)=(%w+)')", "key, val"},
        {"return string.match('  trim  ', '^%s*(.-)%s*$'), string.match('x', '()')", "trim, 1"},
        {"return string.find('THE (quick) fox', '%((%a+)%)')", "5, 11, quick"},
        {"return string.match('x(a(b)c)y', '%b()'), string.match('hello', '(l)%1')", "(a(b)c), l"},
        {"return string.gsub('THE (quick) fox', '%f[%a]%a+', 'W')", "W (W) W, 3"},
        {"return string.gsub('hello', 'l', 'L'), string.gsub('abc', '%w', '%0%0')", "heLLo, aabbcc, 3"},
        {"return string.gsub('abc', 'b', {b = 1}), string.gsub('abc', 'b', {})", "a1c, abc, 1"},
        {"return (string.gsub('x y', '%a', function(c) return c == 'x' and 0.5 or nil end))", "0.5 y"},
        {"return string.gsub('abc', '', '-'), string.gsub('abc', 'b', '%%')", "-a-b-c-, a%c, 1"},
        {"return string.gsub('aaa', 'a', 'b', 2)", "bba, 2"},
        {"local t = {} for k, v in string.gmatch('a=1, b=2', '(%w+)=(%w+)') do t[#t + 1] = k .. v end "
         "return table.concat(t, ',')",
         "a1,b2"},
        {"local n = 0 for _ in string.gmatch('abc', '') do n = n + 1 end return n", "4"},
        {"return string.byte(string.pack('>I2', 258), 1, -1)", "1, 2"},
        {"return string.unpack('<i4', string.pack('<i4', -2))", "-2, 5"},
        {"return string.packsize('i4i8'), string.packsize('!8i4i8'), string.packsize('c10b')", "12, 16, 11"},
        {"return string.unpack('z s1 d', string.pack('z s1 d', 'hi', 'yo', 0.5))", "hi, yo, 0.5, 15"},
        {"return string.unpack('>i16', string.pack('>i16', -3))", "-3, 17"},
        {"return ('%d'):format(3), ('abc'):upper(), ('abc'):sub(2), ('abc'):len(), ('ab'):reverse()",
         "3, ABC, bc, 3, ba"},
    };
    expectResults(calls, std::size(calls));
}

// Covers reading, moving, sorting and resizing. In the moves the source and target ranges overlap:
// moving 1 to 3 up by one must not overwrite an entry before it is copied, or the result would be
// 1,1,1,1 and not 1,1,2,3. Moving down has the opposite need. table.create(2) only reserves room,
// so its length is 0, while a fill value makes real entries.
TEST(LibraryCalls, TableFunctions) {
    // The long join is checked against a text built in 90 blocks of 100, the first starting at
    // entry 3 because r begins with entry 2. The lengths agree too: all pieces together have 40521
    // characters, leaving out entry 1 ('ab') takes away 2, and the 8998 separators add 17996,
    // which makes 58515. In the sort row, i * 37 modulo the prime 101 visits each number from 1 to
    // 100 once, so the input is well mixed without being random.
    const Call calls[] = {
        {"return table.concat({1, 2.5, 'x', 1 / 3}, '-')", "1-2.5-x-0.3333333333333333"},
        // Long lists are joined a group of pieces at a time: the same text as piece by piece.
        {"local t = {} for i = 1, 9000 do t[i] = if i % 3 == 0 then i / 4 else ('ab'):rep(i % 5) end "
         "local s, r = table.concat(t, ', ', 2), t[2] for b = 0, 89 do local block = '' "
         "for i = math.max(3, b * 100 + 1), b * 100 + 100 do block = block .. ', ' .. t[i] end r = r .. block end "
         "return #s, s == r, #table.concat(t), table.concat(t, '', 4, 3), table.concat(t, '-', 9000)",
         "58515, true, 40521, , 2250"},
        {"return table.concat({1, 2, 3}, ',', 2, 3), table.concat({}, ','), table.concat({1, 2}, ',', 3)", "2,3, , "},
        {"return table.find({5, 6, 7}, 6), table.find({5, 6, 7}, 5, 2), table.find({1}, 9)", "2, nil, nil"},
        {"local t = table.create(3, 'x') return #t, t[3]", "3, x"},
        {"local t = table.create(2) return #t", "0"},
        {"local t = table.freeze({}) return table.isfrozen(t), table.isfrozen({})", "true, false"},
        {"local t = table.clone({a = 1, 2}) return t.a, t[1], table.isfrozen(t)", "1, 2, false"},
        {"local t = {1, 2, 3, x = 1} table.clear(t) return #t, t.x, next(t)", "0, nil, nil"},
        {"return table.concat(table.move({1, 2, 3}, 1, 3, 2), ',')", "1,1,2,3"},
        {"return table.concat(table.move({1, 2, 3}, 2, 3, 1), ',')", "2,3,3"},
        {"local t = table.move({1, 2}, 1, 2, 3, {9}) return t[1], t[2], t[3], t[4]", "9, nil, 1, 2"},
        {"local t = table.pack(1, nil, 3) return t.n, t[3]", "3, 3"},
        {"return table.unpack({1, 2, 3}, 2)", "2, 3"},
        {"return table.maxn({[5] = 1, [2] = 1, x = 3}), table.getn({1, 2})", "5, 2"},
        {"local t = {1, 2} table.insert(t, 3) table.insert(t, 1, 0) return table.concat(t, ',')", "0,1,2,3"},
        {"local t = {1, 2, 3} return table.remove(t), table.remove(t, 1), table.concat(t, ',')", "3, 1, 2"},
        {"local t = {} return table.remove(t), #t", "nil, 0"},
        {"local t = {3, 1, 2} table.sort(t) return table.concat(t, ',')", "1,2,3"},
        {"local t = {'b', 'c', 'a'} table.sort(t, function(a, b) return a > b end) return table.concat(t)", "cba"},
        {"local t = {} for i = 1, 100 do t[i] = (i * 37) % 101 end table.sort(t) "
         "for i = 2, 100 do if t[i - 1] > t[i] then return 'unsorted' end end return 'sorted'",
         "sorted"},
        {"local s = '' table.foreach({a = 1}, function(k, v) s = k .. v end) return s", "a1"},
        {"return table.foreachi({4, 5}, function(i, v) if v == 5 then return i end end)", "2"},
    };
    expectResults(calls, std::size(calls), 5.0);  // the 9,000-piece joins, on a loaded machine
}

// Rounding goes to the nearest integer with halves away from zero, so 2.5 gives 3 and -2.5 gives
// -3. The row with 0.49999999999999994 rules out adding 0.5 and taking the floor: that sum already
// rounds to 1 in a double, while the right answer is 0. A result of -0 keeps its sign. Noise is 0
// at whole-number coordinates, which is why the range check uses fractional ones.
TEST(LibraryCalls, MathBit32AndUtf8) {
    // bit32 works on numbers modulo 2^32 and returns them unsigned, so -1 acts as 4294967295 and
    // 2^32 + 5 as 5. Shifts by 32 give 0, a negative count shifts the other way (rshift(1, -2) is
    // 4), and rotations wrap their count, so lrotate(1, 33) is 2. With no arguments band returns
    // all ones, the value that changes nothing in an and. In the utf8 rows positions are bytes:
    // the third character of 'H\195\164!' starts at byte 4.
    const Call calls[] = {
        {"return math.clamp(5, 1, 3), math.clamp(-1, 0, 1), math.clamp(0.5, 0, 1)", "3, 0, 0.5"},
        {"return math.sign(-2), math.sign(0), math.sign(3), math.sign(0 / 0)", "-1, 0, 1, 0"},
        {"return math.round(2.5), math.round(-2.5), math.round(0.49999999999999994), math.round(-0.4)",
         "3, -3, 0, -0"},
        {"return math.lerp(0, 10, 0.5), math.lerp(1, 3, 1), math.map(5, 0, 10, 0, 100)", "5, 3, 50"},
        {"return math.noise(1, 2, 3), math.noise(0), math.noise(-4, 0, 2)", "0, 0, 0"},
        {"return math.noise(1e30, -1e30), math.noise(0 / 0), math.noise(math.huge, 1, 1)", "0, nan, nan"},
        {"local n = math.noise(0.5, 0.25, 0.75) return n ~= 0 and n >= -1 and n <= 1, n == math.noise(0.5, 0.25, 0.75)",
         "true, true"},
        {"return math.floor(-1.5), math.max(1, 5, 3), math.huge, math.pi", "-2, 5, inf, 3.141592653589793"},
        {"return bit32.band(0xff, 0x0f), bit32.bor(1, 2, 4), bit32.bxor(3, 1), bit32.bnot(0)", "15, 7, 2, 4294967295"},
        {"return bit32.band(), bit32.btest(1, 2), bit32.btest(3, 2)", "4294967295, false, true"},
        {"return bit32.countlz(1), bit32.countlz(0), bit32.countrz(8), bit32.countrz(0)", "31, 32, 3, 32"},
        {"return bit32.byteswap(0x01020304), bit32.arshift(-1, 4), bit32.arshift(0x80000000, 31)",
         "67305985, 4294967295, 4294967295"},
        {"return bit32.extract(0xf0, 4, 4), bit32.replace(0, 1, 31), bit32.lrotate(1, 33), bit32.rrotate(1, 1)",
         "15, 2147483648, 2, 2147483648"},
        {"return bit32.lshift(1, 31), bit32.lshift(1, 32), bit32.rshift(-1, 28), bit32.rshift(1, -2)",
         "2147483648, 0, 15, 4"},
        {"return bit32.band(2^32 + 5, -1), bit32.bor(1.9), bit32.bnot(0 / 0)", "5, 1, 4294967295"},
        // Around the edges of the built-in fast path: fractions truncate, large and negative
        // values wrap, odd shift counts and argument counts give the same answers.
        {"return bit32.band(-1.5, 0xffffffff), bit32.bxor(2.5, 1, 0.5), bit32.bor(2^51 + 2^32 + 3, 0), bit32.bnot(-2^52)",
         "4294967295, 3, 3, 4294967295"},
        {"return bit32.lshift(-1, 31), bit32.rshift(-1, 0), bit32.arshift(-8, 1.5), bit32.rrotate(1, -1), bit32.lrotate(2^33 + 1, 32)",
         "2147483648, 4294967295, 4294967292, 2, 1"},
        {"return bit32.band(3, 5, 6, 7), bit32.bor('1', 2), bit32.bxor(1, 2, 4, 8)", "0, 3, 15"},
        {"return utf8.char(72, 228, 8364), utf8.len('H\\195\\164\\226\\130\\172')", "H\xC3\xA4\xE2\x82\xAC, 3"},
        {"return utf8.codepoint('\\195\\164'), utf8.len('\\255'), utf8.offset('H\\195\\164!', 3)", "228, nil, 4"},
        {"local t = {} for p, c in utf8.codes('a\\195\\164') do t[#t + 1] = p .. ':' .. c end "
         "return table.concat(t, ' ')",
         "1:97 2:228"},
        {"return utf8.codepoint('abc', 1, -1)", "97, 98, 99"},
        {"local f = utf8.codes('abc') return select('#', f('abc', 1e300)), select('#', f('abc', 0 / 0)), f('abc', -1e300)",
         "0, 0, 1, 97"},
        {"return utf8.len('\\255\\129\\154\\154\\154\\154\\154'), utf8.len('\\248\\136\\128\\128\\128')",
         "nil, nil, 1"},
        {"return #utf8.charpattern, ('\\195\\164x'):match(utf8.charpattern)", "14, \xC3\xA4"},
    };
    expectResults(calls, std::size(calls));
}

TEST(LibraryCalls, BufferOsDebugVectorAndCoroutines) {
    // Buffer offsets count from 0 and stores wrap: 256 + 7 written as a byte reads as 7, and the
    // bytes of -5 read unsigned as 4294967291. Writing nine one bits at bit 3 gives 511 * 8 =
    // 4088. Dates use the '!' form or a result in universal time, so the machine's time zone must
    // not alter them. In the row with many values, resume returns true and the 30 values, 31 in
    // all, and the second resume adds 25 to the 30 counted before, giving 55.
    const Call calls[] = {
        {"local b = buffer.create(8) buffer.writei32(b, 0, -5) "
         "return buffer.readi32(b, 0), buffer.readu32(b, 0), buffer.len(b), buffer.readu8(b, 7)",
         "-5, 4294967291, 8, 0"},
        {"local b = buffer.create(4) buffer.writeu8(b, 0, 256 + 7) buffer.writei16(b, 1, -1) "
         "return buffer.readu8(b, 0), buffer.readu16(b, 1), buffer.readi8(b, 1)",
         "7, 65535, -1"},
        {"local b = buffer.create(8) buffer.writef32(b, 0, 0.5) buffer.writef64(b, 0, 0.1) "
         "return buffer.readf64(b, 0)",
         "0.1"},
        {"local b = buffer.fromstring('hello') buffer.writestring(b, 1, 'EYxx', 2) "
         "return buffer.tostring(b), buffer.readstring(b, 1, 3)",
         "hEYlo, EYl"},
        {"local b = buffer.create(6) buffer.fill(b, 1, 65, 3) local c = buffer.create(6) buffer.copy(c, 2, b, 1, 2) "
         "return buffer.tostring(b):byte(1, -1)",
         "0, 65, 65, 65, 0, 0"},
        {"local b = buffer.create(2) buffer.writebits(b, 3, 9, 511) "
         "return buffer.readbits(b, 3, 9), buffer.readu16(b, 0), buffer.readbits(b, 0, 0)",
         "511, 4088, 0"},
        {"return type(os.clock()), os.date('!%Y-%m-%d %H:%M:%S', 0), os.date('!*t', 86400).day", "number, "
                                                                                              "1970-01-01 00:00:00, 2"},
        {"return os.time({year = 2000, month = 1, day = 1, hour = 0}), os.difftime(5, 3), os.difftime(4)",
         "946684800, 2, 4"},
        {"return debug.info(1, 'l'), debug.info(1, 's'), debug.info(print, 'n'), debug.info(print, 's')",
         "1, test, print, [C]"},
        {"return debug.info(function(a, b) end, 'a'), debug.info(function(...) end, 'a')", "2, 0, true"},
        {"return debug.info(setmetatable, 'sln')", "[C], -1, setmetatable"},
        {"local function f() local line = debug.info(2, 'l') return line end\nlocal line = f() return line", "2"},
        {"return debug.info(50, 'l'), debug.info(print, 'f') == print", "nil, true"},
        {"return (debug.traceback('msg'):sub(1, 10)), debug.traceback(42), type(debug.traceback())",
         "msg\ntest:1, 42, string"},
        {"return vector.create(1, 2, 3) + vector.create(1, 1, 1), vector.create(1, 2, 3) * 2, 2 * vector.one",
         "2, 3, 4, 2, 4, 6, 2, 2, 2"},
        {"return vector.create(1, 2, 4) / 2, 8 / vector.create(1, 2, 4), -vector.create(1, 0, 0)",
         "0.5, 1, 2, 8, 4, 2, -1, -0, -0"},
        {"local v = vector.create(1, 2, 3) return v.x, v.Y, v.z, v == vector.create(1, 2, 3), v ~= vector.zero",
         "1, 2, 3, true, true"},
        {"return vector.magnitude(vector.create(3, 4, 0)), vector.dot(vector.create(1, 2, 3), vector.one)", "5, 6"},
        {"return vector.cross(vector.create(1, 0, 0), vector.create(0, 1, 0)), vector.create(0.1, 0.2, 0.3)",
         "0, 0, 1, 0.10000000149011612, 0.20000000298023224, 0.30000001192092896"},
        {"return vector.normalize(vector.create(0, 3, 4)), vector.create(1, 2)", "0, 0.6000000238418579, 0.800000011920929, 1, 2, 0"},
        {"return vector.max(vector.create(1, 5, 3), vector.create(4, 2, 6)), vector.min(vector.one, vector.zero)",
         "4, 5, 6, 0, 0, 0"},
        {"return vector.floor(vector.create(1.5, -1.5, 0)), vector.abs(vector.create(-1, 2, -3)), "
         "vector.sign(vector.create(-2, 0, 5))",
         "1, -2, 0, 1, 2, 3, -1, 0, 1"},
        {"return vector.clamp(vector.create(5, -5, 0.5), vector.zero, vector.one), vector.ceil(vector.create(0.2, 1, -0.5))",
         "1, 0, 0.5, 1, 1, -0"},
        {"return vector.angle(vector.create(1, 0, 0), vector.create(0, 1, 0)), "
         "vector.angle(vector.create(1, 0, 0), vector.create(0, 1, 0), vector.create(0, 0, -1))",
         "1.5707963267948966, -1.5707963267948966"},
        {"return coroutine.status(coroutine.create(function() end)), coroutine.isyieldable()", "suspended, true"},
        {"local co = coroutine.wrap(function(a) local b = coroutine.yield(a + 1) return b * 2 end) return co(1), co(5)",
         "2, 10"},
        {"local co = coroutine.create(function() coroutine.yield() end) coroutine.resume(co) "
         "return coroutine.close(co), coroutine.status(co), coroutine.resume(co)",
         "true, dead, false, cannot resume dead coroutine"},
        {"local co = coroutine.create(function() error('x', 0) end) coroutine.resume(co) "
         "return coroutine.status(co), coroutine.close(co)",
         "dead, false, x"},
        {"local co = coroutine.create(function() end) coroutine.resume(co) return coroutine.resume(co)",
         "false, cannot resume dead coroutine"},
        // More values each way than a C function has free stack slots.
        {"local co = coroutine.create(function(...) local n = select('#', ...) return select('#', coroutine.yield(...)) + n end) "
         "local r = table.pack(coroutine.resume(co, table.unpack(table.create(30, 1)))) "
         "local ok, m = coroutine.resume(co, table.unpack(table.create(25, 2))) "
         "return r.n, r[31], ok, m, select('#', coroutine.wrap(function() return table.unpack(table.create(40, 3)) end)())",
         "31, 1, true, 55, 40"},
        {"local co co = coroutine.create(function() return coroutine.resume(co) end) return coroutine.resume(co)",
         "true, false, cannot resume non-suspended coroutine"},
        {"local outer = coroutine.running() local co = coroutine.create(function() return coroutine.status(outer) end) "
         "return coroutine.resume(co)",
         "true, normal"},
    };
    expectResults(calls, std::size(calls));
}

// Fixes the exact wording of messages, including the chunk name and line in front. A missing
// argument and one of the wrong type read differently, so both are listed. A few rows do not raise
// and sit beside their neighbours because they mark the limit of an error: table.insert accepts
// positions 5 and -1 in a list of one, and '%d' accepts 2^63.
TEST(LibraryCalls, ErrorsReadAsLuausDo) {
    // Range rows are set just past the limit: eight bits from bit 1 need nine in a buffer of
    // eight, four bits from bit 30 end at 34 of 32, and 200 does not fit a signed byte. The sort
    // row uses nine entries with a comparator that answers true to everything, which sorting must
    // detect instead of running out of the table. An error leaving coroutine.wrap gets the
    // caller's position added to its own, hence test:1 twice.
    const Call calls[] = {
        {"math.clamp(1, 3, 2)", "error: test:1: invalid argument #3 to 'clamp' (max must be greater than or equal to min)"},
        {"string.rep()", "error: test:1: missing argument #1 to 'rep' (string expected)"},
        {"string.split({})", "error: test:1: invalid argument #1 to 'split' (string expected, got table)"},
        {"buffer.len(vector.zero)", "error: test:1: invalid argument #1 to 'len' (buffer expected, got vector)"},
        {"setmetatable(1, {})", "error: test:1: invalid argument #1 to 'setmetatable' (table expected, got number)"},
        {"collectgarbage('step')", "error: test:1: collectgarbage must be called with 'count' or 'collect'"},
        {"collectgarbage(1)", "error: test:1: collectgarbage must be called with 'count' or 'collect'"},
        {"collectgarbage({})", "error: test:1: invalid argument #1 to 'collectgarbage' (string expected, got table)"},
        {"string.format('%y', 1)", "error: test:1: invalid option '%y' to 'format'"},
        {"string.format('%d')", "error: test:1: missing argument #2"},
        {"string.format('%a', 1)", "error: test:1: invalid option '%a' to 'format'"},
        {"return string.format('%d %x', 2^63, 0/0)", "-9223372036854775808 8000000000000000"},
        {"string.format('%123d', 1)", "error: test:1: invalid format (width or precision too long)"},
        {"('x'):rep(1e10)", "error: test:1: resulting string too large"},
        {"string.find('a', '(')", "error: test:1: unfinished capture"},
        {"string.find('a', '%')", "error: test:1: malformed pattern (ends with '%')"},
        {"string.find('a', '[a')", "error: test:1: malformed pattern (missing ']')"},
        {"string.gsub('a', 'a', '%2')", "error: test:1: invalid capture index"},
        {"string.find('aa', '(a)%2')", "error: test:1: invalid capture index %2"},
        {"string.gsub('a', 'a', '%x')", "error: test:1: invalid use of '%' in replacement string"},
        {"string.gsub('a', 'a', function() return {} end)", "error: test:1: invalid replacement value (a table)"},
        {"string.pack('i17', 1)", "error: test:1: integral size (17) out of limits [1,16]"},
        {"string.pack('i1', 200)", "error: test:1: invalid argument #2 to 'pack' (integer overflow)"},
        {"string.unpack('i4', 'ab')", "error: test:1: invalid argument #2 to 'unpack' (data string too short)"},
        {"return vector.create(1, 2, 3).w", "error: test:1: attempt to index vector with 'w'"},
        {"local v = vector.one v.x = 2", "error: test:1: attempt to index vector with 'x'"},
        {"return vector.create(1, 2, 3) + 1", "error: test:1: attempt to perform arithmetic (add) on vector and number"},
        {"return vector.one < vector.zero", "error: test:1: attempt to compare vector < vector"},
        {"return #vector.one", "error: test:1: attempt to get length of a vector value"},
        {"local function none() end return #none()", "error: test:1: attempt to get length of a nil value"},
        {"local t = {f = print} return #t.f", "error: test:1: attempt to get length of a function value"},
        {"ipairs()", "error: test:1: missing argument #1 to 'ipairs' (table expected)"},
        {"for _ in pairs('x') do end", "error: test:1: invalid argument #1 to 'pairs' (table expected, got string)"},
        {"vector.clamp(vector.one, vector.one, vector.zero)",
         "error: test:1: invalid argument #3 to 'clamp' (max.x must be greater than or equal to min.x)"},
        {"table.freeze(table.freeze({}))", "error: test:1: invalid argument #1 to 'freeze' (table is already frozen)"},
        {"table.freeze(setmetatable({}, {__metatable = 1}))",
         "error: test:1: invalid argument #1 to 'freeze' (table has a protected metatable)"},
        {"local t = {'a'} table.insert(t, 5, 1) table.insert(t, -1, 2) return t[5], t[-1], #t, t[1]", "1, 2, 1, a"},
        {"table.insert({}, 1, 2, 3)", "error: test:1: wrong number of arguments to 'insert'"},
        {"table.concat({{}})", "error: test:1: invalid value (table) at index 1 in table for 'concat'"},
        {"table.concat({1, nil, 3}, ',', 1, 3)", "error: test:1: invalid value (nil) at index 2 in table for 'concat'"},
        {"table.sort({3, 2, 1, 5, 4, 7, 6, 9, 8}, function() return true end)",
         "error: test:1: invalid order function for sorting"},
        {"table.create(-1)", "error: test:1: invalid argument #1 to 'create' (size out of range)"},
        {"buffer.create(-1)", "error: test:1: invalid argument #1 to 'create' (size cannot be negative)"},
        {"buffer.readu8(buffer.create(1), 1)", "error: test:1: buffer access out of bounds"},
        {"buffer.writestring(buffer.create(2), 1, 'abc')", "error: test:1: buffer access out of bounds"},
        {"buffer.readbits(buffer.create(1), 1, 8)", "error: test:1: buffer access out of bounds"},
        {"os.date('%Ez')", "error: test:1: invalid conversion specifier '%E'"},
        {"os.time({year = 2000})", "error: test:1: field 'day' missing in date table"},
        {"utf8.char(-1)", "error: test:1: invalid argument #1 to 'char' (value out of range)"},
        {"utf8.codepoint('\\255')", "error: test:1: invalid UTF-8 code"},
        {"coroutine.close(coroutine.running())", "error: test:1: cannot close running coroutine"},
        {"coroutine.wrap(function() error('inner') end)()", "error: test:1: test:1: inner"},
        {"debug.info(1, 'x')", "error: test:1: invalid argument #2 to 'info' (invalid option)"},
        {"debug.info(1, 'll')", "error: test:1: invalid argument #2 to 'info' (duplicate option)"},
        {"bit32.extract(1, 30, 4)", "error: test:1: trying to access non-existent bits"},
        {"tostring(setmetatable({}, {__tostring = function() return {} end}))",
         "error: test:1: '__tostring' must return a string"},
        {"rawset({}, nil, 1)", "error: test:1: table index is nil"},
        {"rawset({}, 0/0, 1)", "error: test:1: table index is NaN"},
    };
    // These rows run under the state's usual budget, so a case that failed to stop, such as the
    // sort with the inconsistent comparator, would be cut off and not match its expected message.
    expectResults(calls, std::size(calls));
}

// Operators and library calls on vectors that the fast paths do not take: each reads as Luau's
// message, located at the script's line.
TEST(Vectors, OddOperandsAndWritesReadAsLuausDo) {
    // The message for > names its operands in reverse because a > b is evaluated as b < a:
    // vector.one > 1 reads "number < vector". Equality never raises, so comparing a vector with
    // nil or a number just gives false. Arithmetic messages name the operation and both types in
    // source order, so a table on the left is named first. vector.create accepts numeric strings,
    // and a left out third component becomes 0.
    const Call calls[] = {
        {"local v = vector.one v.Y = 2", "error: test:1: attempt to index vector with 'Y'"},
        {"local v = vector.one v.z = 2", "error: test:1: attempt to index vector with 'z'"},
        {"local v = vector.one v[1] = 2", "error: test:1: attempt to index vector with number"},
        {"return vector.one % 2", "error: test:1: attempt to perform arithmetic (mod) on vector and number"},
        {"return vector.one ^ 2", "error: test:1: attempt to perform arithmetic (pow) on vector and number"},
        {"return vector.one + nil", "error: test:1: attempt to perform arithmetic (add) on vector and nil"},
        {"return {} * vector.one", "error: test:1: attempt to perform arithmetic (mul) on table and vector"},
        {"return vector.one / 'x'", "error: test:1: attempt to perform arithmetic (div) on vector and string"},
        {"return vector.one > 1", "error: test:1: attempt to compare number < vector"},
        {"return 'a' .. vector.one", "error: test:1: attempt to concatenate string with vector"},
        {"return vector.one()", "error: test:1: attempt to call a vector value"},
        {"for _ in vector.one do end", "error: test:1: attempt to iterate over a vector value"},
        {"return vector.one:Dot(vector.one)", "error: test:1: attempt to index vector with 'Dot'"},
        {"vector.create()", "error: test:1: missing argument #1 to 'create' (number expected)"},
        {"vector.create(1, {})", "error: test:1: invalid argument #2 to 'create' (number expected, got table)"},
        {"vector.dot(vector.one, 1)", "error: test:1: invalid argument #2 to 'dot' (vector expected, got number)"},
        {"vector.magnitude()", "error: test:1: missing argument #1 to 'magnitude' (vector expected)"},
        {"vector.angle(vector.one, vector.one, 1)", "error: test:1: invalid argument #3 to 'angle' (vector expected, got number)"},
        {"return vector.one == nil, nil == vector.one, vector.one ~= 1, vector.one == vector.create(1, 1, 1)",
         "false, false, true, true"},
        {"return tostring(vector.create(0.5, -0, 1 / 0)), type(vector.one), typeof(vector.one)", "0.5, -0, inf, vector, vector"},
        {"return vector.create('1', '2'), (vector.one // 0).x", "1, 2, 0, inf"},
        {"return debug.info(vector.create, 'n'), debug.info(vector.dot, 'sln')", "create, [C], -1, dot"},
        // Equal vectors are one table key.
        {"local t = {} t[vector.one] = 1 return t[vector.create(1, 1, 1)], t[vector.one]", "1, 1"},
    };
    expectResults(calls, std::size(calls));
}

// A cleared vector key stays in its node, kept only by identity, and its object may be freed: the
// allocator then hands its address to the next vector made. Such a vector, equal to a key further
// down the same chain, must still find that key (for reading and writing) and never the cleared
// node. Half the trials put both keys in one chain of a table of two nodes.
TEST(Vectors, AClearedKeysFreedObjectNeverHidesAnEqualKey) {
    // Every trial has a table of its own with two vector keys, p and the vector (-trial, 7, trial
    // * 3). Removing p's entry and then the local p leaves no reference that keeps the object
    // alive, so the full collection can free it. Both steps must come before the collection;
    // otherwise the address would stay taken and the trial would test nothing.
    TestState state;
    state.budgetSeconds = 5;  // a collection in every trial, on a loaded machine
    // The 3000 lookups each make a new vector, giving the allocator many chances to reuse the
    // freed address. The break makes misses count trials and not single lookups. The writing loop
    // then stores to the equal key over and over, and since p was cleared, exactly one entry must
    // be left. A second one would mean that a write had taken the cleared node, so doubles counts
    // those trials. A correct table returns 0 for both.
    EXPECT_EQ(state.run(R"(
local misses, doubles = 0, 0
for trial = 1, 100 do
  local t = {}
  local p = vector.create(trial, 0.5, 0)
  t[p] = 1
  t[vector.create(-trial, 7, trial * 3)] = 2
  t[p] = nil
  p = nil
  collectgarbage()
  for i = 1, 3000 do
    local w = vector.create(-trial, 7, trial * 3)
    if t[w] ~= 2 then misses += 1 break end
  end
  for i = 1, 3000 do t[vector.create(-trial, 7, trial * 3)] = 2 end
  local n = 0
  for k in pairs(t) do n += 1 end
  if n ~= 1 then doubles += 1 end
end
return misses, doubles
)"),
              "0, 0");
}

// A vector with a NaN component was never a key, so it never takes a cleared key's node, even
// when its object is at the address the cleared key's freed object had: the assignment raises.
// (Whether a new vector gets that address is up to the allocator: without the rule, about half
// the trials here revive the node.)
TEST(Vectors, ANaNVectorNeverRevivesAClearedKey) {
    // The state is set up as in the test before it: store a key, clear it, drop the last reference
    // and collect. Here the table has no other key, so the cleared node is the only one a new
    // vector could wrongly match by address.
    TestState state;
    state.budgetSeconds = 5;  // a collection in every trial, on a loaded machine
    // The store is wrapped in put and called through pcall because a NaN key is expected to raise;
    // without pcall the first of the 300 attempts would end the script. A store that succeeds is
    // therefore the failure being counted, at most once per trial because of the break. The second
    // and third components differ between attempts, but no component other than the NaN one
    // matters for the refusal.
    EXPECT_EQ(state.run(R"(
local revived = 0
for trial = 1, 100 do
  local t = {}
  local function put(v) t[v] = 1 end
  local p = vector.create(trial, 0.5, 0)
  t[p] = 1
  t[p] = nil
  p = nil
  collectgarbage()
  for i = 1, 300 do
    if pcall(put, vector.create(0 / 0, trial, i)) then revived += 1 break end
  end
end
return revived
)"),
              "0");
}

// math.clamp, sign, min and max at the edges (NaN, zeros of both signs, numeric strings, a bound
// that is NaN), as the reference interpreter gives them, the same in every pass of a loop that runs
// interpreted (polled) and compiled (budget scheduled).
TEST(MathFunctions, EdgesAsTheReferenceInterpretedAndCompiled) {
    // Each pass joins all results into one text and compares it with the pass before, so a change
    // of behaviour when the loop becomes compiled returns "differs: " and the new text. The order
    // of the arguments matters for min and max: a NaN in first place stays, one in second place is
    // passed over, and of two zeros the first is kept, so min(0, -0) is 0 but min(-0, 0) is -0.
    // The clamp with a NaN bound raises, and select picks its message.
    const char* source = R"(
local nan = 0/0
local function s(v) return tostring(v) end
local last
for i = 1, 300 do
  local r = table.concat({s(math.clamp(5, 1, 3)), s(math.clamp(-5, 1, 3)), s(math.clamp(nan, 1, 3)), s(math.clamp(-0, 0, 1)),
    s(math.clamp(0, -0, 1)), s(math.sign(-2)), s(math.sign(-0)), s(math.sign(nan)), s(math.min(nan, 1)), s(math.min(1, nan)),
    s(math.min(0, -0)), s(math.min(-0, 0)), s(math.max(nan, 1)), s(math.max(1, nan)), s(math.max(0, -0)), s(math.max(-0, 0)),
    s(math.min("1", 2)), s(math.max(1, 2, 3)), select(2, pcall(math.clamp, 1, nan, 1))}, " ")
  if last and r ~= last then return "differs: " .. r end
  last = r
end
return last
)";
    // Runs the same source in both modes against one expected text, so the two modes are tied to
    // each other as well as to the reference.
    for (bool scheduled : {false, true}) {
        // A fresh state for each mode, so that nothing compiled or cached in the first can carry
        // over into the second.
        TestState state;
        // Has to be set before run, since it decides whether the loop is polled or has its budget
        // scheduled, and with that whether it can be compiled.
        state.scheduledInterrupt = scheduled;
        state.budgetSeconds = 5;  // the interpreted pass is slow on a loaded machine
        // The last value has no test:1 in front, unlike the clamp error in the table of messages:
        // there a script line calls clamp, here pcall calls it directly and there is no script
        // position to report.
        EXPECT_EQ(state.run(source),
                  "3 1 nan -0 0 -1 0 0 nan 1 0 -0 nan 1 0 -0 1 3 invalid argument #3 to 'clamp' (max must be greater "
                  "than or equal to min)")
            << (scheduled ? "compiled" : "interpreted");
    }
}

// Luau computes vectors in float: every result below is what its reference interpreter gives.
// Each expression runs in a loop, once polled (interpreted) and once with the budget scheduled
// (the loop is compiled), and must give the same text on every pass.
TEST(Vectors, ArithmeticIsLuausFloatArithmeticInterpretedAndCompiled) {
    // Each source is a call of p with the inputs a, b, c and the number s. Seventeen digits show
    // the float exactly, so a result computed in double and rounded late would differ: 0.1 + 3.3
    // must give 3.3999998569488525. Floor division rounds down per component, so -2.7 // 0.25 is
    // -11. A float holds 24 significant bits, so 16777217 becomes 16777216, and 1e40 becomes inf.
    // Dividing 1 by a component reveals the sign of a zero, as -inf.
    const Call calls[] = {
        {"p(a + b, a - b, a * b, a / b)",
         "3.3999998569488525 -2.4500000476837158 -6.999000072479248 | -3.2000000476837158 -2.9500000476837158 "
         "7.000999927520752 | 0.33000001311302185 -0.67500001192092896 -0.0070000002160668373 | "
         "0.030303031206130981 -10.800000190734863 -0.00014285715587902814"},
        {"p(a * s, s * a, a / s, s / a, -a)",
         "0.0010000000474974513 -0.027000000700354576 1.0000000656873453e-05 | 0.0010000000474974513 "
         "-0.027000000700354576 1.0000000656873453e-05 | 10 -270 0.10000000894069672 | 0.099999994039535522 "
         "-0.0037037036381661892 9.9999990463256836 | -0.10000000149011612 2.7000000476837158 -0.0010000000474974513"},
        {"p(a // s, s // a, a // b)", "10 -271 0 | 0 -1 9 | 0 -11 -1"},
        {"p(vector.dot(a, b), vector.magnitude(a), vector.cross(a, b), vector.normalize(a))",
         "-0.35199999809265137 | 2.7018516063690186 | 18.899749755859375 0.70329999923706055 8.9349994659423828 | "
         "0.037011656910181046 -0.99931472539901733 0.00037011658423580229"},
        {"p(vector.angle(a, b), vector.angle(a, b, c))", "1.5876229930078662 | -1.5876229930078662"},
        {"p(vector.floor(a * 10), vector.ceil(a * 10), vector.abs(a), vector.sign(a))",
         "1 -27 0 | 1 -27 1 | 0.10000000149011612 2.7000000476837158 0.0010000000474974513 | 1 -1 1"},
        {"p(1 / vector.ceil(vector.create(-0.6, 0.6, 0)).x, 1 / vector.floor(-c).x, 1 / (-c).x)", "-inf | -inf | -inf"},
        {"p(vector.create(1e40, 16777217, 0.1), vector.create(a.x, a.y), a.X + a.Y + a.Z)",
         "inf 16777216 0.10000000149011612 | 0.10000000149011612 -2.7000000476837158 0 | -2.5990000461461022"},
        // A chain of two dozen operations, which the compiler takes in one trace.
        {"p((((a * s + b) * a - b / s) * 0.5 + a * b - (a + b) * s) * 2 + vector.cross(a, b) * s + "
         "vector.normalize(b) * 3 - a / 7 + b * a * c - (c - a) * (b + c) / 3)",
         "-327.51458740234375 -26.638492584228516 694.833740234375"},
        // The edges: NaN, zeros of both signs, infinities, overflow and underflow of a float.
        {"p(vector.normalize(vector.zero), vector.zero / 0, -vector.zero, vector.zero * -1, "
         "vector.magnitude(vector.create(1e30, 1e30, 0)), vector.create(1e-45, 3e38, 0) * 0.5, "
         "vector.create(1e-45, 3e38, 1) * 3)",
         "-nan -nan -nan | -nan -nan -nan | -0 -0 -0 | -0 -0 -0 | inf | 0 1.5000000027488779e+38 0 | "
         "4.2038953929744512e-45 inf 3"},
        {"p(vector.dot(vector.create(1e20, 1, 0), vector.create(1e20, 1, 0)), "
         "vector.cross(vector.create(1 / 0, 0, 0), vector.create(0, 1, 0)), vector.angle(vector.zero, vector.zero), "
         "vector.angle(a, a), vector.sign(vector.create(0 / 0, -0, 2)), vector.abs(-vector.zero))",
         "inf | 0 -nan inf | 0 | 0 | 0 0 1 | 0 0 0"},
        // Library functions reached other than by a plain call of the library's field: through
        // pcall, a vararg tail call, a local, multiple values, as an iterator, a metamethod or
        // the body of a coroutine.
        {"p(pcall(vector.dot, a, b), select('#', vector.create(1, 2)), (function(...) return vector.cross(...) end)(a, b), "
         "vector.create(table.unpack({4, 5, 6})), (function() for m in vector.magnitude, a do return m end end)())",
         "true | 1 | 18.899749755859375 0.70329999923706055 8.9349994659423828 | 4 5 6 | 2.7018516063690186"},
        {"p((function(f) return f(b) end)(vector.normalize), coroutine.wrap(vector.ceil)(b), "
         "select(2, pcall(function() return -setmetatable({}, {__unm = vector.abs}) end)), "
         "select(2, pcall(function() return setmetatable({}, {__index = vector.sign}).k end)))",
         "0.42619693279266357 0.03228764608502388 -0.90405410528182983 | 4 1 -7 | test:14: invalid argument #1 to 'abs' "
         "(vector expected, got table) | test:14: invalid argument #1 to 'sign' (vector expected, got table)"},
        {"p(a * 1e39, 1e-40 / a, vector.create(1.0000001, 16777217, -0.1) * 1.0000001, "
         "a == vector.create(0.1, -2.7, 0.001), a == a * 1, vector.zero == -vector.zero, a == b, a ~= 1)",
         "inf -inf inf | 9.9999461011147596e-40 -3.7036318412104915e-41 9.9999461011147596e-38 | "
         "1.0000002384185791 16777218 -0.10000001639127731 | true | true | true | false | true"},
    };
    // The outer loop picks the mode and the inner one runs every expression in it, so each
    // expression meets both the interpreter and the compiler.
    for (bool scheduled : {false, true}) {
        // All expressions of one mode share this state, but each is run as a chunk with a loop of
        // its own.
        TestState state;
        state.scheduledInterrupt = scheduled;
        state.budgetSeconds = 5;  // the interpreted pass is slow on a loaded machine
        for (const Call& call : calls) {
            std::string source = std::string(R"(
local function p(...)
  local t = {}
  for _, v in {...} do
    t[#t + 1] = type(v) == "vector" and string.format("%.17g %.17g %.17g", v.x, v.y, v.z)
      or type(v) == "number" and string.format("%.17g", v) or tostring(v)
  end
  return table.concat(t, " | ")
end
local inputs = {vector.create(0.1, -2.7, 1e-3), vector.create(3.3, 0.25, -7), vector.create(0, 0, -1), 0.01}
local first, same = nil, true
for i = 1, 200 do
  local a, b, c, s = inputs[1], inputs[2], inputs[3], inputs[4]
  local text = )") + call.source + R"(
  first = first or text
  same = same and text == first
end
return first, same
)";
            // The script returns the first text and whether all passes agreed, so the expected
            // text gets ", true" added. A right first pass followed by a different one ends in
            // false, which tells a mode change inside the loop apart from a result that was wrong
            // from the start. The failure names the expression and marks the compiled mode.
            EXPECT_EQ(state.run(source), std::string(call.result) + ", true") << call.source << (scheduled ? " (compiled)" : "");
        }
    }
}

// The interpreter makes the vector of an operator itself and may collect garbage while doing so;
// a collection can move the script's stack (it shrinks a stack that deep recursion left large),
// and the result must land in the moved stack. Every step of the sum below makes garbage, in a
// thread whose stack grew deep just before.
TEST(Vectors, ResultsSurviveACollectionThatMovesTheStack) {
    // The recursion and the arithmetic must run in the same coroutine: the 20000 nested calls
    // enlarge that thread's stack, and once they return, most of it is unused, which is what lets
    // a collection shrink it. Recursion in the main script would enlarge a different stack.
    TestState state;
    state.budgetSeconds = 5;  // interpreted, on a loaded machine
    // Each pass makes four vectors, from the sum, the product and the two negations, so 400000
    // objects give the collector many moments to run in the middle of an operator. Multiplying by
    // 1 and negating twice leave the value alone. The sums are multiples of 0.5 far below the
    // limit of a float's precision, so the result is exact: 100000 times (1, 2, 0.5). Any other
    // number means a lost or misplaced result and cannot be rounding.
    EXPECT_EQ(state.run(R"(
local function deep(n) if n == 0 then return 0 end return 1 + deep(n - 1) end
local co = coroutine.create(function()
  deep(20000)
  local v, w = vector.zero, vector.create(1, 2, 0.5)
  for i = 1, 100000 do v = v + w v = v * 1 v = -(-v) end
  return v
end)
local ok, v = coroutine.resume(co)
return ok, v.x, v.y, v.z
)"),
              "true, 100000, 200000, 50000");
}

// Every way a script writes a table is refused for a frozen one, and every way it reads one gives
// what it gives for any table; frozen tables serve as metatables as before. The results are the
// reference interpreter's (a library function raises the refusal without a location, as there).
TEST(FrozenTables, ReadLikeAnyTableAndRefuseEveryChange) {
    // Assignments written in the script report test:1, while rawset, setmetatable and the table
    // functions give the bare message. The row with 3000 objects keeps those whose number ends in
    // 0 or 1: 300 of each, with sums 451500 and 448800, hence 600 and 900300. Its first kept
    // object is number 1, a D, and the second is number 10, a B. In the rows that freeze during a
    // walk the table has six 'k' entries, five list entries and two others, which makes the 13
    // that next must visit.
    const Call calls[] = {
        {"local t = table.freeze({1, 2}) t[1] = 5",
         "error: test:1: attempt to modify a readonly table"},
        {"local t = table.freeze({1, 2}) t[3] = 5",
         "error: test:1: attempt to modify a readonly table"},
        {"local t = table.freeze({1, 2}) t[1] = nil",
         "error: test:1: attempt to modify a readonly table"},
        {"local t = table.freeze({a = 1}) t.a = 2",
         "error: test:1: attempt to modify a readonly table"},
        {"local t = table.freeze({a = 1}) t.b = 2",
         "error: test:1: attempt to modify a readonly table"},
        {"local t = table.freeze({__k = 1}) t.__k = 2",
         "error: test:1: attempt to modify a readonly table"},
        {"local t = table.freeze({}) t.__index = t",
         "error: test:1: attempt to modify a readonly table"},
        {"local t = table.freeze({1}) t[#t + 1] = 2",
         "error: test:1: attempt to modify a readonly table"},
        {"local t = table.freeze({1}) t[1] += 1",
         "error: test:1: attempt to modify a readonly table"},
        {"local t = table.freeze({}) rawset(t, 'a', 1)",
         "error: attempt to modify a readonly table"},
        {"local t = table.freeze({1}) rawset(t, 1, 2)",
         "error: attempt to modify a readonly table"},
        {"table.insert(table.freeze({}), 1)",
         "error: attempt to modify a readonly table"},
        {"table.insert(table.freeze({1}), 1, 0)",
         "error: attempt to modify a readonly table"},
        {"table.remove(table.freeze({1}))",
         "error: attempt to modify a readonly table"},
        {"table.remove(table.freeze({1, 2}), 1)",
         "error: attempt to modify a readonly table"},
        {"table.sort(table.freeze({3, 1}))",
         "error: attempt to modify a readonly table"},
        {"table.move({1}, 1, 1, 1, table.freeze({}))",
         "error: attempt to modify a readonly table"},
        {"table.clear(table.freeze({1}))",
         "error: attempt to modify a readonly table"},
        {"setmetatable(table.freeze({}), {})",
         "error: attempt to modify a readonly table"},
        {"setmetatable(table.freeze(setmetatable({}, {})), nil)",
         "error: attempt to modify a readonly table"},
        {"local C = {} C.__index = C table.freeze(C) local o = setmetatable({}, C) C.__index = {}",
         "error: test:1: attempt to modify a readonly table"},
        {"local C = table.freeze({__index = {}}) local o = setmetatable({}, C) getmetatable(o).__index = nil",
         "error: test:1: attempt to modify a readonly table"},
        {"local t = table.freeze({10, 20, 30, a = 'x', __k = 'y'}) return #t, rawlen(t), t[2], t.a, t.__k, "
         "rawget(t, 3), rawget(t, '__k'), t[4]",
         "3, 3, 20, x, y, 30, y, nil"},
        {"local h = {t = table.freeze({1, 2})} local t = h.t return #h.t, #(h.t), #table.freeze({1}), "
         "(function() return #t end)(), #table.freeze({})",
         "2, 2, 1, 2, 0"},
        {"local t = table.freeze({1, 2, 3, a = 1}) local i, p, g = 0, 0, 0 for _ in ipairs(t) do i += 1 end "
         "for _ in pairs(t) do p += 1 end for _ in t do g += 1 end return i, p, g, next(t) ~= nil",
         "3, 4, 4, true"},
        {"local t = table.freeze({5, 6, 7}) return select('#', unpack(t)), table.unpack(t, 2), "
         "table.concat(t, '-'), table.find(t, 7), unpack(t, 3, 3)",
         "3, 6, 5-6-7, 3, 7"},
        {"local t = table.freeze({5, 6, a = 1}) local c = table.clone(t) c[1] = 9 c.b = 2 return "
         "table.isfrozen(t), table.isfrozen(c), c[1], c[2], c.a, c.b, t[1], #c",
         "true, false, 9, 6, 1, 2, 5, 2"},
        {"local mt = {} local t = table.freeze(setmetatable({}, mt)) return getmetatable(t) == mt, "
         "getmetatable(table.freeze({}))",
         "true, nil"},
        {"local C = {} C.__index = C function C.get(self) return self.v end table.freeze(C) local o = "
         "setmetatable({v = 5}, C) return o:get(), getmetatable(o) == C, "
         "rawequal(getmetatable(table.clone(o)), C), table.isfrozen(o)",
         "5, true, true, false"},
        {"local C = {} C.__index = C function C.hello() return 'hi' end local before = setmetatable({}, C) "
         "table.freeze(C) return before.hello(), setmetatable({}, C).hello()",
         "hi, hi"},
        {"local Base = {} Base.__index = Base function Base.hi() return 'hi' end local D = setmetatable({}, "
         "Base) D.__index = D table.freeze(D) return setmetatable({}, D).hi()",
         "hi"},
        // A table frozen while objects use it as their metatable: its "__" keys are read-only too,
        // and those objects keep working (among many others made and dropped before, objects of
        // a derived class made from base objects, a clone, a proxy).
        {"local C = {} C.__index = C function C.hello() return 'hi' end local o = setmetatable({}, C) "
         "local p = setmetatable(setmetatable({}, C), nil) table.freeze(C) local ok, e = pcall(function() "
         "C.__index = {} end) return o.hello(), getmetatable(o) == C, getmetatable(p), ok, e",
         "hi, true, nil, false, test:1: attempt to modify a readonly table"},
        {"local m = {__metatable = 'locked', __index = function(_, k) return k end} local q = setmetatable({}, "
         "m) table.freeze(m) local ok, e = pcall(function() m.__index = nil end) return q.key, "
         "getmetatable(q), ok, e, pcall(setmetatable, q, {})",
         "key, locked, false, test:1: attempt to modify a readonly table, false, cannot change a protected metatable"},
        {"local B = {} B.__index = B function B.new(v) return setmetatable({v = v}, B) end function B:get() "
         "return self.v end local D = setmetatable({}, B) D.__index = D function D.new(v) return "
         "setmetatable(B.new(v), D) end function D:twice() return self.v * 2 end local keep = {} for i = 1, "
         "3000 do local o = if i % 2 == 0 then B.new(i) else D.new(i) if i % 10 < 2 then table.insert(keep, o) "
         "end end local c = table.clone(keep[1]) table.freeze(D) table.freeze(B) local sum = 0 for _, o in "
         "keep do sum += o:get() end return #keep, sum, keep[1]:twice(), c:twice(), getmetatable(keep[1]) == "
         "D, getmetatable(keep[2]) == B, pcall(function() D.__index = B end)",
         "600, 900300, 2, 2, true, true, false, test:1: attempt to modify a readonly table"},
        {"local C = {__index = {x = 1}} local o = {} for i = 1, 600 do setmetatable(o, C) setmetatable(o, nil) "
         "end setmetatable(o, C) table.freeze(C) return o.x, pcall(function() C.__index = nil end)",
         "1, false, test:1: attempt to modify a readonly table"},
        {"local p = newproxy(true) local m = getmetatable(p) m.__index = function(_, k) return k .. '!' end "
         "m.__len = function() return 7 end table.freeze(m) return p.x, #p, getmetatable(p) == m, "
         "pcall(function() m.__index = nil end)",
         "x!, 7, true, false, test:1: attempt to modify a readonly table"},
        // Taking an object's metatable away and giving it again does not make what is kept to
        // find the objects of a metatable grow (by about 500 KB here if it did). Measured after a
        // first round, so that the memory of compiling the loop does not count, and after full
        // collections, so that the garbage of the list's upkeep does not either: how much of it
        // the collector has not reached yet depends on how big the heap was before.
        {"local C = {__index = {x = 1}} local o = {} for i = 1, 5000 do setmetatable(o, nil) setmetatable(o, C) "
         "end collectgarbage('collect') local before = gcinfo() for i = 1, 20000 do setmetatable(o, nil) "
         "setmetatable(o, C) end collectgarbage('collect') return o.x, gcinfo() - before < 128",
         "1, true"},
        // An object whose metatable is in use is given another: a protected one (whatever its
        // __metatable shows) is still refused, and a frozen one still works as a metatable.
        {"local A = {} setmetatable({}, A) local t1 = setmetatable({}, {__metatable = false}) local t2 = "
         "setmetatable({}, {__metatable = A}) local ok1, e1 = pcall(function() setmetatable(t1, A) end) local "
         "ok2, e2 = pcall(function() setmetatable(t2, nil) end) return ok1, e1, ok2, e2, getmetatable(t1), "
         "getmetatable(t2) == A",
         "false, test:1: cannot change a protected metatable, false, test:1: cannot change a protected "
         "metatable, false, true"},
        {"local B = {} local C = {__index = function(_, k) return k end} setmetatable({}, C) table.freeze(C) "
         "local o = setmetatable(setmetatable({}, B), C) return o.key, getmetatable(o) == C, pcall(function() "
         "getmetatable(o).__index = nil end)",
         "key, true, false, test:1: attempt to modify a readonly table"},
        // A table frozen without "__" keys while in use, then used again after the list was
        // compacted: its earlier objects are still found when their next metatable is frozen.
        {"local M = {} local o = setmetatable({}, M) table.freeze(M) setmetatable(setmetatable({}, {}), nil) "
         "local F, keep = {}, {} for i = 1, 600 do keep[i] = setmetatable({}, F) end setmetatable({}, M) local "
         "D = {__index = {y = 1}} setmetatable({}, D) setmetatable(o, D) table.freeze(D) return o.y, "
         "getmetatable(o) == D",
         "1, true"},
        {"local m = table.freeze({__metatable = 'locked', __tostring = function() return 'T' end, __eq = "
         "function() return true end}) local a, b = setmetatable({}, m), setmetatable({}, m) return "
         "getmetatable(a), tostring(a), a == b",
         "locked, T, true"},
        {"local m = table.freeze({__metatable = 'locked'}) setmetatable(setmetatable({}, m), {})",
         "error: test:1: cannot change a protected metatable"},
        {"local m = table.freeze({__call = function(_, x) return x * 2 end, __add = function() return 'add' "
         "end, __concat = function() return 'cat' end, __index = function(_, k) return k end}) local o = "
         "setmetatable({}, m) return o(21), o + 1, o .. 'x', o.key",
         "42, add, cat, key"},
        {"local m = table.freeze({__iter = function(t) return next, {7, 8} end}) local n = 0 for _, v in "
         "setmetatable({}, m) do n += v end return n",
         "15"},
        {"local mt = table.freeze({__newindex = function(t, k, v) rawset(t, k, v * 2) end}) local o = "
         "setmetatable({}, mt) o.x = 2 return o.x",
         "4"},
        {"local weak = setmetatable({}, table.freeze({__mode = 'k'})) weak[{}] = 1 return getmetatable(weak).__mode",
         "k"},
        {"return table.isfrozen(table.freeze({})), pcall(table.freeze, table.freeze({}))",
         "true, false, invalid argument #1 to 'freeze' (table is already frozen)"},
        {"local t = table.freeze({a = 1}) return next(t), next(t, 'a')", "a, nil"},
        // A table frozen while next walks it: the walk goes on where it was and visits every
        // entry once (n, repeats, then a full walk by next afterwards). Generalized iteration over
        // a plain table runs by slot index, as a pairs loop does, for speed: there the freeze ends
        // the loop (the reference walks on), cleanly, and the frozen table holds every entry.
        {"local t = {} for i = 1, 10 do t['k' .. i] = i end for i = 1, 10, 3 do t['k' .. i] = nil end for i = "
         "1, 5 do t[i] = i end t[1.5] = true t[false] = 1 local seen, n, dup = {}, 0, 0 for k in t do if "
         "seen[k] then dup += 1 end seen[k] = true n += 1 if n == 3 then table.freeze(t) end end local m, k = "
         "0, nil repeat k = next(t, k) if k ~= nil then m += 1 end until k == nil return n, dup, m",
         "3, 0, 13"},
        {"local t = {} for i = 1, 10 do t['k' .. i] = i end for i = 1, 10, 3 do t['k' .. i] = nil end for i = "
         "1, 5 do t[i] = i end t[1.5] = true t[false] = 1 local seen, n, dup = {}, 0, 0 for k in next, t do if "
         "seen[k] then dup += 1 end seen[k] = true n += 1 if n == 3 then table.freeze(t) end end local m, k = "
         "0, nil repeat k = next(t, k) if k ~= nil then m += 1 end until k == nil return n, dup, m",
         "13, 0, 13"},
        // next from any key of a frozen table, not only the one it returned last; a key the table
        // does not hold is refused.
        {"local t = table.freeze({10, 20, a = 1, b = 2, c = 3, [0] = 0, [7] = 7}) local keys, k = {}, nil "
         "repeat k = next(t, k) table.insert(keys, k) until k == nil local ok = true for i = #keys, 1, -1 do "
         "if next(t, keys[i]) ~= keys[i + 1] then ok = false end end local e1 = select(2, pcall(next, t, "
         "'zz')) local e2 = select(2, pcall(function() return next(t, 'zz') end)) return #keys, ok, e1, e2",
         "7, true, invalid key to 'next', invalid key to 'next'"},
        // A table that is its own metatable: its "__" keys are read-only too.
        {"local t = {a = 1} t.__index = t setmetatable(t, t) local o = setmetatable({}, t) table.freeze(t) "
         "local n = 0 for k, v in t do n += 1 end local p = 0 for k, v in pairs(t) do p += 1 end return n, p, "
         "o.a, getmetatable(t) == t, rawequal(t.__index, t), pcall(function() t.b = 1 end), "
         "select(2, pcall(function() t.__index = nil end))",
         "2, 2, 1, true, true, false, test:1: attempt to modify a readonly table"},
        // Where the reference lets a sort go on writing a table that its comparator froze, the sort
        // stops: it would put entries back into the table.
        {"local t = {3, 1, 2} local ok, e = pcall(table.sort, t, function(a, b) "
         "if not table.isfrozen(t) then table.freeze(t) end return a < b end) "
         "return ok, e, pcall(function() t[1] = 0 end)",
         "false, attempt to modify a readonly table, false, test:1: attempt to modify a readonly table"},
        {"local base = {greet = function() return 'base' end} "
         "local t = table.freeze(setmetatable({}, {__index = base, __tostring = function() return 'T' end})) "
         "return t.greet(), tostring(t)",
         "base, T"},
    };
    // The larger budget is for rows that make many objects or change metatables thousands of
    // times, such as the 3000 objects of two classes and the 25000 rounds of taking a metatable
    // away and giving it back, with two full collections between them.
    expectResults(calls, std::size(calls), 2.0);
}

}  // namespace
}  // namespace orvane::luau::testing
