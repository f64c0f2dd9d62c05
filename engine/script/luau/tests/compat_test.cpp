// Scripts written for Luau run unchanged: small scripts, each with the result that the language's
// reference interpreter gives for it (its results joined by ", ", or its error), grouped by what
// they exercise.
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>

#include "engine/script/luau/tests/test_state.h"

namespace orvane::luau::testing {
namespace {

// A script and the text its run must give. Both are borrowed pointers, so text built at run time,
// as in LengthOfArraysEndingInNil, has to outlive the array of cases. An error that leaves the
// script reads as "error: " and its message; one the script catches with pcall reads as "false, "
// and the message, because by then it is an ordinary result.
struct Case {
    // Line breaks inside a script are part of what is tested: messages name the chunk "test" and a
    // line, so "local n\nreturn #n" fails at test:2. Moving code to another line of the script
    // changes the expected text with it.
    const char* source;
    // Compared whole, so the number of results counts as well as their values: a trailing nil has
    // to show up as ", nil". A vector prints as its three components, so a single vector result
    // can read "2, 4, 6".
    const char* reference;  // what the reference interpreter gives
};

// Runs the cases in order in a single state. A case therefore also runs after the errors and stack
// overflows of the cases before it, and a state left damaged by one of them shows up as a failure
// in a later one. The interrupt mode stays as TestState sets it; a test that must cover both modes
// uses expectReferenceOnBothPaths.
void expectReference(std::span<const Case> cases) {
    TestState state;
    // Set before the first run. A script that uses up its budget ends with "budget spent", which
    // would stand in the result instead of the reference's text.
    state.budgetSeconds = 5;
    // EXPECT rather than ASSERT, so one mismatch does not hide the cases after it. The source is
    // printed with a failure because the cases have no names.
    for (const Case& c : cases) EXPECT_EQ(state.run(c.source), c.reference) << c.source;
}

// The cases run interpreted (polled interrupt) and compiled (scheduled interrupt); each state is
// handed to more afterwards.
void expectReferenceOnBothPaths(std::span<const Case> cases,
                                const std::function<void(TestState&)>& more = {}) {
    // The polled pass comes first, then the scheduled one. Each pass makes its own state inside
    // the loop, so nothing the first pass left in a state can help or disturb the second.
    for (bool scheduled : {false, true}) {
        // Both passes run the same sources, so the source printed with a failure does not tell
        // them apart; this trace adds the mode to each failure in the scope, those raised inside
        // the callback included.
        SCOPED_TRACE(scheduled ? "compiled" : "interpreted");
        TestState state;
        state.budgetSeconds = 5;
        // Has to be set before the first run, since it decides how the scripts that follow are
        // interrupted, and with that whether they run compiled.
        state.scheduledInterrupt = scheduled;
        for (const Case& c : cases) EXPECT_EQ(state.run(c.source), c.reference) << c.source;
        // The default argument is an empty std::function, and calling one throws, hence the test.
        // The callback gets the state after the cases have run in it, with the same budget and
        // interrupt mode, so what it runs also checks that the state is still usable.
        if (more) more(state);
    }
}

// const and export declarations, explicit type arguments, bracketed attributes, access modifiers
// in table types and typeof(...) in signatures.
TEST(LuauCompatibility, Syntax) {
    // Several cases come in pairs that mark a boundary. "const a, b = 1" is refused for its
    // missing initializer, but one call may fill both names, since its number of results is not
    // known when compiling. An assignment to a const fails even inside a function that is not
    // called, so the check belongs to compiling. The words const and export stay usable as plain
    // names. In "print(a<<b)" the two signs open explicit type arguments; the second one stands at
    // column 9, and that is the one the message says is unclosed.
    const Case cases[] = {
        {"const LIMIT = 64\nreturn LIMIT",
         "64"},
        {"const a, b: number = 1, 2\nreturn a + b",
         "3"},
        {"const a, b = (function() return 1, 2, 3 end)()\nreturn a, b",
         "1, 2"},
        {"const function f() return 1 end\nreturn f()",
         "1"},
        {"local const = 5\nconst = const + 1\nreturn const",
         "6"},
        {"const x = 1 x = 2",
         "error: test:1: Variable 'x' is constant and may not be reassigned"},
        {"const x = 1 x += 1",
         "error: test:1: Variable 'x' is constant and may not be reassigned"},
        {"const x = 1 local function g() x = 3 end",
         "error: test:1: Variable 'x' is constant and may not be reassigned"},
        {"const f = function() end function f() end",
         "error: test:1: Variable 'f' is constant and may not be reassigned"},
        {"const t = {} t.a = 1 function t.f() return t.a end\nreturn t.f()",
         "1"},
        {"const x = 1 do local x = 2 x = 3 end\nreturn x",
         "1"},
        {"const x",
         "error: test:1: Missing initializer in const declaration"},
        {"const a, b = 1",
         "error: test:1: Missing initializer in const declaration"},
        {"export local x = 1 x = 2\nreturn x",
         "2"},
        {"export function f() return 2 end\nreturn f(), rawget(getfenv(), \"f\")",
         "2, nil"},
        {"export function f() end f = 3",
         "error: test:1: Variable 'f' is constant and may not be reassigned"},
        {"export const x = 1\nreturn x",
         "1"},
        {"export local function q() end",
         "error: test:1: 'export' must be followed by an identifier or 'function'; try removing 'local'"},
        {"export const function q() end",
         "error: test:1: 'export' must be followed by an identifier or 'function'"},
        {"export function a.b() end",
         "error: test:1: Expected '(' when parsing function, got '.'"},
        {"export = 3\nreturn export",
         "3"},
        {"local function id<T>(x: T): T return x end\nlocal g = id<<number>>\nreturn id<<number>>(1), g(2), id<<>> \"s\", id<<(number) -> (), ...string>>(4)",
         "1, 2, s, 4"},
        {"local t = {f = function(self, x) return x end}\nreturn t:f<<number>>(3)",
         "3"},
        {"local a, b = 1, 2\nreturn a < b, a<b",
         "true, true"},
        {"local a, b = 1, 2\nprint(a<<b)",
         "error: test:2: Expected '>' (to close '<' at column 9), got ')'"},
        {"@[deprecated{ reason = \"old\", use = \"new\" }, native] local function g() return 5 end\n@[checked] function h() return 6 end\nlocal k = @[native] function() return 7 end\n@[native] const function c() return 8 end\nreturn g(), h(), k(), c()",
         "5, 6, 7, 8"},
        {"@[] local function g() end",
         "error: test:1: Attribute list cannot be empty"},
        {"@[foo] local function g() end",
         "error: test:1: Invalid attribute '@foo'"},
        {"@[deprecated, deprecated] local function g() end",
         "error: test:1: Cannot duplicate attribute '@deprecated'"},
        {"@[deprecated \"old\"] local function g() end",
         "error: test:1: Unknown argument type for @deprecated"},
        {"@[deprecated{ reason = 1 }] local function g() end",
         "error: test:1: Only constant string allowed as value for 'reason'"},
        {"@[deprecated{ bad = \"x\" }] local function g() end",
         "error: test:1: Unknown argument 'bad' for @deprecated. Only string constants for 'use' and 'reason' are allowed"},
        {"@[deprecated{ \"x\" }] local function g() end",
         "error: test:1: Only constants keys 'use' and 'reason' are allowed for @deprecated attribute"},
        {"@[deprecated{ reason = \"a\" .. \"b\" }] local function g() end",
         "error: test:1: Only literals can be passed as arguments for attributes"},
        {"@[deprecated local function g() end",
         "error: test:1: Expected ']' (to close '@[' at column 1), got 'local'"},
        {"@[native] local x = 1",
         "error: test:1: Expected 'function' after local declaration with attribute, but got 'x' instead"},
        {"@native x = 1",
         "error: test:1: Expected 'function', 'local function', 'const function', 'declare function' or a function type declaration after attribute, but got 'x' instead"},
        {"local a: {read number} = {1, 2}\nlocal b: {write string} = {}\nlocal c: {read {number}} = {}\nlocal d: {read x: number, write y: string, [string]: number} = {}\nlocal e: {read: number, write: string} = {read = 1, write = \"w\"}\nreturn #a, e.read",
         "2, 1"},
        {"local t: {read} = {}",
         "error: test:1: Expected type, got '}'"},
        {"local function f(a: number, b: typeof(a)): typeof(a) return a end\nlocal function g(a): typeof(...) return a end\nreturn f(1, 2), g(3)",
         "1, 3"},
        {"local function g(x) local function f(a): typeof(...) return a end return f(x) end",
         "error: test:1: Cannot use '...' outside of a vararg function"},
        {"do export local x = 1 end",
         "error: test:1: 'export' may only be applied to top-level statements"},
        {"local function f() export function g() end end",
         "error: test:1: 'export' may only be applied to top-level statements"},
        {"@native export function e() return 9 end\nreturn e()",
         "9"},
    };
    // The values returned show that type syntax leaves no trace at run time: id<<number>> without
    // a call is the function itself, so g(2) gives 2. An exported function is reached by its name
    // but is not a global, which is why rawget on the environment gives nil beside the 2 from f().
    expectReference(cases);
}

// Library and runtime behaviour: endless recursion overflows, and the overflow names its line;
// handlers that fail, next looked up as a global, __eq in table.find,
// and the math, string, utf8 and os functions at their edges.
TEST(LuauCompatibility, Behaviour) {
    // Some results are easy to misread. In the utf8.len case the first call is not last in the
    // list and is cut to its nil, so the 2 is the second call's count of characters, not a
    // position. math.min keeps its first argument unless a later one compares smaller, and nothing
    // compares smaller than nan: min(1, n) is 1, min(n, 1) is nan, and min(1, n, 0) still reaches
    // 0. The first table.move shifts up within one table, so it has to copy from the top; from the
    // bottom, 10 would fill every slot.
    const Case cases[] = {
        {"local a = {10, 20, 30, 40}\ntable.move(a, 1, 4, 2, a)\nlocal b = {10, 20, 30, 40}\ntable.move(b, 2, 4, 1, b)\nreturn table.concat(a, \",\"), table.concat(b, \",\")",
         "10,10,20,30,40, 20,30,40,40"},
        {"local function f() f() end\nreturn pcall(f)",
         "false, test:1: stack overflow"},
        {"local function g(n) return 1 + g(n + 1) end\nreturn pcall(g, 1)",
         "false, test:1: stack overflow"},
        {"return xpcall(function() error(\"e\") end, function(m) error(\"again\") end)",
         "false, error in error handling"},
        {"return pcall(xpcall, print, nil)",
         "false, invalid argument #2 to 'xpcall' (function expected, got nil)"},
        {"local function m(...) return select(\"#\", ...), ... end\nlocal function t() return m(1, nil, 3) end\nreturn t()",
         "3, 1, nil, 3"},
        {"getfenv(1).next = function() return \"mine\" end\nreturn next({1})",
         "mine"},
        {"local e = getfenv(1)\ne.next = function(t, k) if k == nil then return 1, \"mine\" end end\nlocal seen = {}\nfor k, v in next, {5} do seen[#seen + 1] = v end\nreturn table.concat(seen, \",\"), next == e.next",
         "mine, true"},
        {"local mt = {__eq = function() return true end}\nlocal a, b = setmetatable({}, mt), setmetatable({}, mt)\nreturn a == b, table.find({a}, b), table.find({1, 2}, 2)",
         "true, 1, 2"},
        {"return pcall(math.random, 1, 2, 3)",
         "false, wrong number of arguments"},
        {"return pcall(math.random, 2, 1)",
         "false, invalid argument #2 to 'random' (interval is empty)"},
        {"return pcall(math.random, 0/0)",
         "false, invalid argument #1 to 'random' (interval is empty)"},
        {"return math.random(3, 3), math.random(1.5)",
         "3, 1"},
        {"local n = 0/0\nreturn math.min(1, n), math.min(n, 1), math.max(1, n), math.max(n, 1), math.min(n, 1, 2), math.min(1, n, 0)",
         "1, nan, 1, nan, nan, 0"},
        {"return math.isnan(0/0), math.isinf(-math.huge), math.isfinite(math.huge), math.nan ~= math.nan",
         "true, true, false, true"},
        {"return string.format(\"%.17g %.17g %.17g %.17g\", math.e, math.phi, math.sqrt2, math.tau)",
         "2.7182818284590451 1.6180339887498949 1.4142135623730951 6.2831853071795862"},
        {"return pcall(math.isnan)",
         "false, missing argument #1 to 'isnan' (number expected)"},
        {"return pcall(string.rep, \"x\", 2e9)",
         "false, resulting string too large"},
        {"return pcall(string.packsize, \"c2000000000c2000000000\")",
         "false, size specifier is too large"},
        {"return string.packsize(\"c1073741824\"), pcall(string.packsize, \"c1073741825\")",
         "1073741824, false, size specifier is too large"},
        {"local a = {3, 1, 2}\nlocal ok = pcall(table.sort, a, function(x, y) a[4] = \"\" return x < y end)\nreturn ok, #a",
         "false, 4"},
        {"return string.packsize(string.rep(\"c268435456\", 4)), pcall(string.packsize, string.rep(\"c268435456\", 7) .. \"c268435453\")",
         "1073741824, false, invalid argument #1 to 'packsize' (format result too large)"},
        {"return (\"%q\"):format(\"a\\0b\\r\\n\\\"\\\\\")",
         "\"a\\000b\\r\\\n\\\"\\\\\""},
        {"return string.unpack(\"b\", \"\\1\", 0)",
         "1, 2"},
        {"return string.unpack(\"b\", \"\\1\", -5)",
         "1, 2"},
        {"return pcall(utf8.codepoint, \"\\u{D800}\")",
         "false, invalid UTF-8 code"},
        {"return utf8.len(\"a\\u{DFFF}b\"), utf8.len(\"\\u{D7FF}\\u{E000}\")",
         "nil, 2"},
        {"return os.date(\"\", -1), os.date(\"%Y\", -1), os.date(\"*t\", -1), os.date(\"!%Y\", -1), os.date(\"\", 0)",
         "nil, nil, nil, 1969, "},
        {"return os.time({year = 1969, month = 12, day = 31, hour = 23, min = 59, sec = 59}), os.time({year = 1970, month = 1, day = 1, hour = 0})",
         "nil, 0"},
    };
    // The packsize cases pin two separate limits. A single item may take 1073741824 bytes (2^30)
    // and one byte more is refused. Items that each stay below that are still refused by their
    // total: seven of 268435456 and one of 268435453 make 2147483645, which is reported as a
    // format result too large and not as an item's size.
    expectReference(cases);
}

// The length operator calls a table's __len, with the table and nil, and takes a number back;
// equality calls __eq for an object compared with itself too, and takes its result as a
// condition. The library functions and the raw functions read past both. The loops run long
// enough to be compiled.
TEST(LuauCompatibility, LengthAndEqualityMetamethods) {
    // __eq is called only when both tables carry the same function. Two metatables that each
    // create their own closure leave calls at 0 and the tables unequal, while two metatables
    // sharing f compare equal. table.find does consult __eq: a table whose __eq returns false is
    // not found even in a list that holds it. __len gets two arguments, the table and nil, and of
    // its results 7, 8 the operator takes the first.
    const Case cases[] = {
        {"local got = {}\nlocal t = setmetatable({1, 2}, {__len = function(...) got = {select(\"#\", ...), ...} return 7, 8 end})\nreturn #t, got[1], got[2] == t, got[3], rawlen(t)",
         "7, 2, true, nil, 2"},
        {"local t = setmetatable({}, {__len = function() return \"3\" end})\nreturn #t",
         "error: test:2: '__len' must return a number"},
        {"local t = setmetatable({}, {__len = function() end})\nlocal n = 1\nreturn n + #t",
         "error: test:3: '__len' must return a number"},
        {"return #setmetatable({}, {__len = function() return 2.5 end}), #setmetatable({1}, {__len = function() return -1 end})",
         "2.5, -1"},
        {"local t = setmetatable({1, 2}, {__len = false})\nreturn #t",
         "error: test:2: attempt to call a boolean value"},
        {"local t = setmetatable({1, 2}, {__len = setmetatable({}, {__call = function(_, x) return 5 end})})\nreturn #t",
         "5"},
        {"local t = table.freeze(setmetatable({1, 2, 3}, {__len = function() return 9 end}))\nreturn #t, #table.freeze({1, 2}), rawlen(t)",
         "9, 2, 3"},
        {"local t = setmetatable({1, 2, 3}, {__len = function() return 9 end})\ntable.insert(t, 4)\nreturn #t, rawlen(t), select(\"#\", table.unpack(t)), table.concat(t, \",\")",
         "9, 4, 4, 1,2,3,4"},
        {"local s = \"abc\"\nreturn #s, rawlen(s)",
         "3, 3"},
        {"local calls = 0\nlocal mt = {__len = function() calls += 1 return calls end}\nlocal t = setmetatable({}, mt)\nlocal sum = 0\nfor i = 1, 200 do sum += #t end\nreturn sum, calls",
         "20100, 200"},
        {"local n = 0\nlocal t = setmetatable({}, {__len = function() return n end})\nlocal sum = 0\nfor i = 1, 200 do\n  if i == 150 then n = \"x\" end\n  sum += #t\nend\nreturn sum",
         "error: test:6: '__len' must return a number"},
        {"local calls = 0\nlocal mt = {__eq = function(a, b) calls += 1 return false end}\nlocal a = setmetatable({}, mt)\nreturn a == a, a ~= a, rawequal(a, a), calls",
         "false, true, true, 2"},
        {"local args\nlocal mt = {__eq = function(...) args = {select(\"#\", ...), ...} return true end}\nlocal a = setmetatable({}, mt)\nlocal same = a == a\nreturn same, args[1], args[2] == a, args[3] == a",
         "true, 2, true, true"},
        {"local mt = {__eq = function() return 1 end}\nlocal a, b = setmetatable({}, mt), setmetatable({}, mt)\nreturn a == b, a ~= b, a == a",
         "true, false, true"},
        {"local mt = {__eq = function() return nil end}\nlocal a = setmetatable({}, mt)\nreturn a == a, a ~= a",
         "false, true"},
        {"local calls = 0\nlocal a = setmetatable({}, {__eq = function() calls += 1 return true end})\nlocal b = setmetatable({}, {__eq = function() calls += 1 return true end})\nreturn a == b, b == a, a == {}, {} == a, calls",
         "false, false, false, false, 0"},
        {"local f = function() return true end\nlocal a, b = setmetatable({}, {__eq = f}), setmetatable({}, {__eq = f})\nreturn a == b",
         "true"},
        {"local a = setmetatable({}, {__eq = 5})\nreturn a == a",
         "error: test:2: attempt to call a number value"},
        {"local a = setmetatable({}, {__eq = function() error(\"no\") end})\nreturn a ~= a",
         "error: test:1: no"},
        {"local a = setmetatable({}, {__eq = function() return false end})\nreturn table.find({a}, a), a == 1, a == nil, a == \"a\"",
         "nil, false, false, false"},
        {"local calls = 0\nlocal a = setmetatable({}, {__eq = function() calls += 1 return false end})\nlocal hits = 0\nfor i = 1, 200 do\n  if a == a then hits += 1 end\n  if a ~= a then hits += 1000 end\nend\nreturn hits, calls",
         "200000, 400"},
        {"local t = {}\nlocal hits = 0\nfor i = 1, 200 do\n  if t == t then hits += 1 end\nend\nreturn hits",
         "200"},
    };
    // The sums in the loops count the calls, so a compiled loop that skipped or repeated one would
    // show. With __len returning 1, 2, 3 and so on, 200 rounds add up to 200 * 201 / 2 = 20100.
    // With an __eq that returns false, each round adds 1000 through the ~= branch and nothing
    // through ==, giving 200000 from 400 calls. The loop that turns n into a string at round 150
    // checks that the result's type is still tested once the loop is hot.
    expectReference(cases);
}

// An error handler that fails ends the protected call with "error in error handling" at once:
// an error of its own, a recursion that overflows the stack, or an error inside it caught by a
// pcall of its own before it fails. The handler runs once: a handler that restarted the
// recursion that failed (xpcall(loop, loop)) does not run again for its own error. The thread
// stays usable. (A handler of a stack overflow has little room: one that overflows again ends
// the call with the overflow's message.)
TEST(LuauCompatibility, FailingHandlersEnd) {
    // The nested xpcall case gives "false, false" because an error handler's first result alone
    // becomes the message: h returns false and "inner ...", and the text is dropped. The runs
    // counter stays at 1 even when the handler fails, which shows that it is not called for its
    // own error. The plain "return 1 + 1" has to stay last, as it checks that the state still
    // works after the failures above it.
    const Case cases[] = {
        {"local function loop() assert(pcall(loop)) end\nreturn xpcall(loop, loop)",
         "false, error in error handling"},
        {"local runs = 0\nlocal function h(e) runs += 1 error(\"again\") end\nlocal ok, e = xpcall(error, h, \"x\")\nreturn ok, e, runs",
         "false, error in error handling, 1"},
        {"local runs = 0\nlocal function h(e) runs += 1 local ok = pcall(error, \"inner\") error(e) end\nlocal ok, e = xpcall(error, h, \"x\")\nreturn ok, e, runs",
         "false, error in error handling, 1"},
        {"local function r() return 1 + r() end\nreturn xpcall(error, function(e) return r() end, \"x\")",
         "false, error in error handling"},
        {"local function f() error(\"x\") end\nlocal function h(e) return xpcall(f, function(e2) return \"inner \" .. e2 end) end\nreturn xpcall(f, h)",
         "false, false"},
        {"return 1 + 1",
         "2"},
    };
    // Both modes matter here because the failing recursions may be compiled code by the time the
    // handler runs, and unwinding has to give the same text either way.
    expectReferenceOnBothPaths(cases);
}

// Library edges: a comparator that makes the table rebuild its array fails the sort, an __iter
// that gives no function fails as the loop's call, os.date writes the UTC offset, a coroutine that
// died in an error reports it to the first close only, and a string that reads as a number scales
// a vector.
TEST(LuauCompatibility, LibraryEdges) {
    // The __iter case that sums to 6 returns a callable table. Its __call receives the table
    // itself, the missing loop state and then the control value, which is nil on the first round;
    // (i or 0) + 1 yields 1, 2, 3 and then nothing, which ends the loop. In the coroutine case the
    // first close returns false and the error, the second returns true, and the status stays dead.
    const Case cases[] = {
        {"local a = {\"l\", \"k\", \"j\", \"i\", \"h\", \"g\", \"f\", \"e\", \"d\", \"c\", \"b\", \"a\"}\n"
         "return pcall(table.sort, a, function(x, y) a[x] = true return x < y end)",
         "false, table modified during sorting"},
        {"local a = {5, 3, 1, 4, 2}\nlocal seen = 0\ntable.sort(a, function(x, y) seen += 1 return x < y end)\nreturn table.concat(a, \",\"), seen > 0",
         "1,2,3,4,5, true"},
        {"for k in setmetatable({}, {__iter = function() end}) do end",
         "error: test:1: attempt to call a nil value"},
        {"for k in setmetatable({}, {__iter = function() return 5 end}) do end",
         "error: test:1: attempt to call a number value"},
        {"local n = 0\nlocal step = setmetatable({}, {__call = function(_, _, i) i = (i or 0) + 1 if i <= 3 then return i end end})\n"
         "for i in setmetatable({}, {__iter = function() return step end}) do n += i end\nreturn n",
         "6"},
        {"return os.date(\"!%z\", 0), os.date(\"!%H:%M %z\", 3600)",
         "+0000, 01:00 +0000"},
        {"local co = coroutine.create(function() error(\"x\") end)\ncoroutine.resume(co)\nlocal a, b = coroutine.close(co)\n"
         "return a, b, coroutine.close(co), coroutine.status(co)",
         "false, test:1: x, true, dead"},
        {"local v = vector.create(1, 2, 3)\nreturn v * \"2\", \"2\" * v, v / \"2\", \"6\" / v",
         "2, 4, 6, 2, 4, 6, 0.5, 1, 1.5, 6, 3, 2"},
        {"return pcall(function() return vector.create(1, 2, 3) + \"2\" end)",
         "false, test:1: attempt to perform arithmetic (add) on vector and string"},
        {"return pcall(function() return \"x\" * vector.create(1, 2, 3) end)",
         "false, test:1: attempt to perform arithmetic (mul) on string and vector"},
    };
    // A string operand scales a vector when it reads as a number, on either side: "6" / v divides
    // 6 by each component of 1, 2, 3 and gives 6, 3, 2. Addition has no such conversion and
    // multiplying by "x" fails, and both messages keep the operands in the order they were
    // written.
    expectReferenceOnBothPaths(cases);
}

// A frozen table refuses writes to the keys it holds; a key it does not hold goes to its
// metatable's __newindex first, as for any table (a function is called, a table is assigned to),
// and only a table without one refuses it. Interpreted and compiled alike.
TEST(LuauCompatibility, FrozenTablesSendNewKeysToNewindex) {
    // Freezing covers the table but not its metatable: a __newindex added to mt after the freeze
    // is found at the next write, so n becomes 1. With rawset as __newindex the write reaches the
    // frozen table after all and is refused there; the message has no "test:1:" in front because a
    // built-in raised it, not a line of the script. A key that the table already holds is refused
    // without asking __newindex.
    const Case cases[] = {
        {"local log = {}\nlocal t = table.freeze(setmetatable({a = 1}, {__newindex = function(t, k, v) log[#log + 1] = k .. '=' .. v end}))\n"
         "t.b = 2\nreturn #log, log[1], rawget(t, 'b')",
         "1, b=2, nil"},
        {"local t = table.freeze(setmetatable({a = 1}, {__newindex = function() end}))\nt.a = 3",
         "error: test:2: attempt to modify a readonly table"},
        {"local t = table.freeze({a = 1})\nt.b = 3", "error: test:2: attempt to modify a readonly table"},
        {"local sink = {}\nlocal t = table.freeze(setmetatable({}, {__newindex = sink}))\nt.z = 1\nreturn sink.z, t.z",
         "1, nil"},
        {"local t = table.freeze(setmetatable({}, {__newindex = rawset}))\nreturn pcall(function() t.y = 2 end)",
         "false, attempt to modify a readonly table"},
        {"local mt = {}\nlocal t = table.freeze(setmetatable({}, mt))\nlocal n = 0\nmt.__newindex = function() n += 1 end\nt.x = 1\nreturn n",
         "1"},
        {"local n = 0\nlocal t = table.freeze(setmetatable({}, {__newindex = function(_, k, v) n += k * v end}))\n"
         "for i = 1, 300 do t[i] = 2 end\nreturn n, #t",
         "90300, 0"},
    };
    // In the case before this, each of 300 writes adds i * 2, which makes 300 * 301 = 90300, while
    // the table's length stays 0. The recursion below has no fixed expected text, so it goes in
    // the callback and not in the list.
    expectReferenceOnBothPaths(cases, [](TestState& state) {
        // A __newindex that writes the frozen table again comes back each time: the nesting ends it.
        std::string result = state.run(
            "local t = table.freeze(setmetatable({}, {__newindex = function(t, k, v) t[k] = v end}))\n"
            "return pcall(function() t.x = 1 end)");
        EXPECT_TRUE(result == "false, test:1: C stack overflow" || result == "false, test:1: stack overflow") << result;
    });
}

// A stack overflow names the line of the call that did not fit, as the reference does, however the
// recursion goes (calls, operators, metamethods) and whether the recursion runs interpreted
// (polled interrupt) or compiled (scheduled interrupt).
TEST(LuauCompatibility, StackOverflowEndsTheRecursion) {
    const Case cases[] = {
        {"local function f() f() end return pcall(f)", "false, test:1: stack overflow"},
        {"local function f() return (f()) end local ok, e = pcall(f) return ok, e", "false, test:1: stack overflow"},
        {"local function f() return 1 + f() end return pcall(f)", "false, test:1: stack overflow"},
        {"local function f() f() end f()", "error: test:1: stack overflow"},
        {"local function f()\n  local x = f()\n  return x\nend\nreturn pcall(f)", "false, test:2: stack overflow"},
        {"local function g()\n  return 1 + g()\nend\nreturn pcall(g)", "false, test:2: stack overflow"},
        {"local t = setmetatable({}, {__index = function(t, k)\n  return t[k]\nend})\n"
         "return pcall(function()\n  return t.x\nend)",
         "false, test:2: stack overflow"},
        {"local t = setmetatable({}, {__index = function(t, k)\n  return t[k .. 'x']\nend})\n"
         "return pcall(function() return t.y end)",
         "false, test:2: stack overflow"},
        {"C = 0\nfunction y()\n  C = C + 1; y()\nend\nlocal a = select(2, pcall(y))\n"
         "local b = select(2, pcall(y))\nreturn a, b",
         "test:3: stack overflow, test:3: stack overflow"},
    };
    // These run in a state that has already overflowed once for each case above. In the third
    // script the overflow and the failing handler are repeated three times, so stack space or
    // handler state not restored by one round would be felt in the next.
    expectReferenceOnBothPaths(cases, [](TestState& state) {
        // An error handler that overflows the stack in turn, at once or after nesting another
        // protected call: the second overflow cannot grow the stack, and its message must not try.
        const char* sources[] = {
            "local function rec(n) return rec(n + 1) + 1 end\n"
            "local function h(e) return h(e) + 1 end\n"
            "return xpcall(rec, h, 1)",
            "local function rec(n) return rec(n + 1) + 1 end\n"
            "local function h(e) return h(e) + 1 end\n"
            "local function h2(e) local function r(x) return r(x) + 1 end return r(1) end\n"
            "local a = {pcall(rec, 1)}\nlocal b = {xpcall(rec, h, 1)}\nlocal c = {xpcall(rec, h2, 1)}\n"
            "return xpcall(rec, function(e) return xpcall(rec, h, 1) end, 1)",
            "local function rec(n) return rec(n + 1) + 1 end\n"
            "local function h(e) return h(e) + 1 end\n"
            "local function deep(n) if n == 0 then return xpcall(rec, h, 1) end return deep(n - 1) end\n"
            "local r = {}\nfor i = 1, 3 do r[i] = tostring(pcall(deep, 150)) end\nreturn false, table.concat(r)",
        };
        // A crash or a hang is the main failure to look for here: the scripts need to come back
        // with a result at all, whatever words the second overflow ends in.
        for (const char* source : sources) {
            std::string result = state.run(source);
            // rfind with position 0 tests for a prefix, so this accepts any message after "false,
            // ". The third script returns a literal false itself; for it the check says that all
            // three rounds ended and the script reached its last line.
            EXPECT_EQ(result.rfind("false, ", 0), 0u) << source << "\n" << result;
        }
    });
}

// Calls in tail position: recursion through locals, globals and methods, mutual recursion,
// results passed on whole, and built-ins whose errors name the line of the call.
TEST(LuauCompatibility, TailCalls) {
    // The depth of 10000 stays within what the reference can hold with a frame for each call, so
    // both give the same answer. The mutual recursion starts from an odd number: even(10001) ends
    // in odd(0) and gives false, while odd(10001) ends in even(0) and gives true. The last case is
    // no tail call, as the addition still waits for the result, so g(19000) needs 19000 real
    // frames.
    const Case cases[] = {
        {"local function deep(n) if n > 0 then return deep(n - 1) else return 101 end end\nreturn deep(10000)",
         "101"},
        {"function deep(n) if n > 0 then return deep(n - 1) else return 101 end end\nreturn deep(10000)",
         "101"},
        {"local a = {}\nfunction a:deep(n) if n > 0 then return self:deep(n - 1) else return 101 end end\nreturn a:deep(10000)",
         "101"},
        {"local even\nlocal function odd(n) if n == 0 then return false end return even(n - 1) end\n"
         "function even(n) if n == 0 then return true end return odd(n - 1) end\nreturn even(10001), odd(10001)",
         "false, true"},
        {"local function t(...) return select(\"#\", ...), ... end\nlocal function u() return t(1, nil, 3, nil) end\nreturn u()",
         "4, 1, nil, 3, nil"},
        {"local function f()\n  return error(\"boom\")\nend\nreturn pcall(f)",
         "false, test:2: boom"},
        {"local rep = string.rep\nlocal function h()\n  return rep()\nend\nreturn pcall(h)",
         "false, test:3: missing argument #1 to 'rep' (string expected)"},
        {"local function k(t)\n  return setmetatable(t, 1)\nend\nreturn pcall(k, {})",
         "false, test:2: invalid argument #2 to 'setmetatable' (nil or table expected, got number)"},
        {"local function g(n) if n == 0 then return 0 end return 1 + g(n - 1) end\nreturn g(19000)",
         "19000"},
    };
    // The errors of the built-ins error, rep and setmetatable come from calls in return position.
    // Their messages name the line of that return, so the calling function's frame must still be
    // there when the message is made.
    expectReference(cases);
}

// A function that calls itself by its own name in return position replaces its frame, so such
// recursion runs at any depth; the reference keeps every frame and overflows past about 20,000
// ("test:1: stack overflow" for both of these). Endless tail recursion then runs until the time
// budget stops it. The frames it replaced are not seen by levels: error(message, 2) at the
// bottom of such a recursion names the line of its first caller (the reference names the line of
// the recursive call).
TEST(LuauCompatibility, TailCallsGoDeeperThanTheReference) {
    // Keeps TestState's own budget, unlike the helpers above. One of the scripts below never ends
    // by itself, and it is the budget that stops it.
    TestState state;
    // At 100000 calls the recursion is about five times deeper than the reference's limit, so the
    // 101 can come back only if the frames are reused.
    EXPECT_EQ(state.run("local function deep(n) if n > 0 then return deep(n - 1) else return 101 end end\n"
                        "return deep(100000)"),
              "101");
    // The same for a method calling itself through self, which passes the table along as a hidden
    // first argument. It returns 102 where the function above returns 101, so the two results
    // cannot be confused.
    EXPECT_EQ(state.run("local a = {}\nfunction a:deep(n) if n > 0 then return self:deep(n - 1) else return 102 end end\n"
                        "return a:deep(100000)"),
              "102");
    // With its frame replaced on each call this recursion is in effect an endless loop: the stack
    // does not grow, so no overflow can end it. The interrupt has to be asked even though no loop
    // statement runs.
    EXPECT_EQ(state.run("local function f() return f() end f()"), "error: test:1: budget spent");
    EXPECT_EQ(state.run("local function f(n) if n == 0 then error(\"x\", 2) end return f(n - 1) end\n"
                        "return pcall(function()\n  f(3)\nend)"),
              "false, test:3: x");
    // A million calls deep, declared or assigned; the time budget is far from the point here.
    TestState deeper;
    // The script below makes three million calls in all. Running out of budget would end it with
    // "budget spent" and say nothing about the depth.
    deeper.budgetSeconds = 30;
    // The three functions differ in how they find themselves: a local function by its own local,
    // one assigned to a local declared earlier, and one read from a table's field on each call.
    // Their results 103, 104 and 105 tell which of them went wrong.
    EXPECT_EQ(deeper.run("local function deep(n) if n > 0 then return deep(n - 1) else return 103 end end\n"
                         "local other\nother = function(n) if n > 0 then return other(n - 1) else return 104 end end\n"
                         "local t = {}\nt.deep = function(n) if n > 0 then return t.deep(n - 1) else return 105 end end\n"
                         "return deep(1000000), other(1000000), t.deep(1000000)"),
              "103, 104, 105");
}

// Every other call in return position keeps its caller's frame, as every call does in Luau:
// levels (error(message, level), debug.info, tracebacks) count the caller, at the line of its
// call.
TEST(LuauCompatibility, LevelsCountTheCallersOfCallsInReturnPosition) {
    const Case cases[] = {
        {"local function check(v) if type(v) ~= \"number\" then error(\"expected number\", 2) end return v end\n"
         "local function g(v) return check(v) end\nreturn pcall(g, \"x\")",
         "false, test:2: expected number"},
        {"local function check(v) error(\"bad\", 3) end\nlocal function g(v) return check(v) end\n"
         "local function h(v) return g(v) end\nreturn pcall(h, 1)",
         "false, test:3: bad"},
        {"local function f() return debug.info(2, \"l\") end\nlocal function g()\n  return f()\nend\nreturn g()",
         "3"},
        {"local function f() return debug.info(3, \"n\") end\nlocal function g() return f() end\n"
         "local function named() return g() end\nreturn named()",
         "named"},
        {"local function d() return debug.traceback() end\nlocal function c() return d() end\n"
         "local function b() return c() end\nlocal function a() return b() end\nreturn a()",
         "test:1 function d\ntest:2 function c\ntest:3 function b\ntest:4 function a\ntest:5\n"},
        {"local obj = {}\nfunction obj:check() error(\"m\", 2) end\nfunction obj:run()\n  return self:check()\nend\n"
         "return pcall(obj.run, obj)",
         "false, test:4: m"},
        {"function check() error(\"g\", 2) end\nfunction run()\n  return check()\nend\nreturn pcall(run)",
         "false, test:3: g"},
        {"local t = table.freeze(setmetatable({}, {__index = function(t, k) error(\"no field \" .. k, 2) end}))\n"
         "local ok, e = pcall(function()\n  return t.x\nend)\nreturn e",
         "test:3: no field x"},
        {"local t = table.freeze(setmetatable({a = 1}, {__index = {b = 2}}))\nreturn t.a, t.b, t.c",
         "1, 2, nil"},
        {"local t = table.freeze(setmetatable({}, {__index = setmetatable({}, {__index = function(_, k) return k .. \"!\" end})}))\n"
         "return t.x",
         "x!"},
        {"local function m(...) return select(\"#\", ...), ... end\nlocal function t() return m(1, nil, 3, nil) end\n"
         "local n = 0\nfor i = 1, 300 do n += t() end\nreturn n, t()",
         "1200, 4, 1, nil, 3, nil"},
    };
    // The last case calls through return position in a hot loop: t() passes on five results, of
    // which "n += t()" takes the first, the 4, so 300 rounds give 1200. The t() at the end of the
    // return list then has to deliver all five, its trailing nil included.
    expectReferenceOnBothPaths(cases);
}

// A numeric for loop whose step is 0 runs as one counting down: while the limit is at most the
// index, until it is broken out of. Constant steps, steps in locals and computed steps alike;
// the loops run long enough to be compiled.
TEST(LuauCompatibility, ZeroStepLoops) {
    // The breaks are what makes these loops end, and the counts show where. For 10, 1, 0 the limit
    // is below the index, so the loop runs until n is 1000 and the index stays at 10; for 1, 10, 0
    // it does not run at all. With a limit equal to the index the body runs, and math.sign(5 - 5)
    // reaches the same step 0 by computation. Negative zero counts as zero.
    const Case cases[] = {
        {"local n = 0\nfor i = 1, 10, 0 do n += 1 if n == 1000 then break end end\nreturn n",
         "0"},
        {"local n, last = 0, nil\nfor i = 10, 1, 0 do n += 1 last = i if n == 1000 then break end end\nreturn n, last",
         "1000, 10"},
        {"local n = 0\nfor i = 1, 1, 0 do n += 1 if n == 1000 then break end end\nreturn n",
         "1000"},
        {"local a, b, n = 5, 5, 0\nfor i = a, b, math.sign(b - a) do n += 1 if n == 1000 then break end end\nreturn n",
         "1000"},
        {"local step, n = 0, 0\nfor j = 1, 300 do for i = 3, 3, step do n += 1 if n % 7 == 0 then break end end end\nreturn n",
         "2100"},
        {"local step, n = 0, 0\nfor j = 1, 300 do for i = 1, 3, step do n += 1 end end\nreturn n",
         "0"},
        {"local n = 0\nfor j = 1, 300 do for i = 2, 1, -0 do n += 1 break end end\nreturn n",
         "300"},
        {"local steps, out = {1, 0, -1, 0.5, 0}, {}\nfor _, s in steps do local n = 0 for i = 2, 2, s do n += 1 if n == 9 then break end end out[#out + 1] = n end\nreturn table.concat(out, \" \")",
         "1 9 1 1 9"},
    };
    // The list of steps runs through one and the same loop from 2 to 2. A step other than 0 gives
    // a single round, up or down, and a step of 0 runs until the break at 9, so 1, 0, -1, 0.5, 0
    // gives "1 9 1 1 9". A compiled loop that settled on the direction of the first step it saw
    // would get the later ones wrong.
    expectReferenceOnBothPaths(cases);
}

// The length of a table whose array ends in nil is the border the reference's search finds in
// the array: the array is as long as the values a constructor, ... or table.pack were given, and
// table.clone keeps it. Every pattern of nils and values of 1 to 7 values, through {...},
// table.pack and table.clone, then literal constructors.
TEST(LuauCompatibility, LengthOfArraysEndingInNil) {
    // For n slots, m runs through the numbers of n bits, and slot i holds a value when bit i - 1
    // of m is set: n = 3 with m = 5 makes {1, nil, 3}. The values are passed on by table.unpack(a,
    // 1, n), whose explicit end keeps trailing nils; without it the length of a, the very thing in
    // question, would decide how many values arrive.
    const char* const patterns =
        "local function all(make)\n"
        "  local out = {}\n"
        "  for n = 1, 7 do\n"
        "    for m = 0, 2 ^ n - 1 do\n"
        "      local a = {}\n"
        "      for i = 1, n do if bit32.extract(m, i - 1) == 1 then a[i] = i end end\n"
        "      out[#out + 1] = make(table.unpack(a, 1, n))\n"
        "    end\n"
        "  end\n"
        "  return table.concat(out)\n"
        "end\n";
    // One digit for each pattern, in the order in which the sweep makes them: 2 for n = 1, then 4,
    // and so on up to 128 for n = 7, 254 in all. The digits cannot run together because no length
    // exceeds 7. The start reads as 01 for {nil} and {1}, then 0122 for {nil, nil}, {1, nil},
    // {nil, 2} and {1, 2}, then 01223333 for three slots.
    const std::string lengths =
        "01012201223333012233334444444401223333012244445555555555555555012201334444444401220133555555556666666666666666"
        "666666666666666601223333444444440122333355555555012233336666666601223333666666667777777777777777777777777777"
        "777777777777777777777777777777777777";
    // The same sweep with three ways to build the array, which must agree digit for digit. These
    // strings own the sources that the cases below point into, so the array has to be declared
    // before the cases and must not change while they are in use.
    const std::string sweeps[] = {
        std::string(patterns) + "return all(function(...) return #{...} end)",
        std::string(patterns) + "return all(function(...) return #table.pack(...) end)",
        std::string(patterns) + "return all(function(...) return #table.clone({...}) end)",
    };
    // The length is a border, not the number of values given, and the two are set side by side:
    // f(1, nil, 3, nil) has length 3 where select counts 4, and table.pack keeps that 4 in its
    // field n. The border need not be the last value either: {1, 2, nil, 4, nil} has length 2
    // although slot 4 is filled. The case with x and y builds its tables from variables, so they
    // cannot be laid out as constants beforehand.
    const Case cases[] = {
        {sweeps[0].c_str(), lengths.c_str()},
        {sweeps[1].c_str(), lengths.c_str()},
        {sweeps[2].c_str(), lengths.c_str()},
        {"local function f(...) return #{...} end\nreturn f(1, nil, 3, nil), select(\"#\", 1, nil, 3, nil)",
         "3, 4"},
        {"local p = table.pack(1, nil, 3, nil)\nreturn #p, p.n",
         "3, 4"},
        {"return #{nil, 2, nil}, #{1, 2, nil, 4, nil}, #{1, nil, nil, nil, 5, nil}, #{nil, nil, nil, 4, nil, nil, nil}, #{nil, nil, 3}",
         "2, 2, 1, 4, 3"},
        {"local x, y = 1, 3\nreturn #{x, nil, y, nil}, #{nil, x, nil}, #table.clone({nil, x, nil})",
         "3, 2, 2"},
    };
    // The cases borrow their text from sweeps and lengths, both of which live until this function
    // returns, after the last run.
    expectReferenceOnBothPaths(cases);
}

// Operations on values that do not support them fail in Luau's words, at the line of the
// operation, whatever names the operand: a local, an upvalue, a global or a field. A metamethod of
// the other operand still runs.
TEST(LuauCompatibility, ErrorTexts) {
    // The wording depends on the operation. Arithmetic names a type once when both operands have
    // the same one, so nil % nil says "on nil", while concatenation and comparison name both sides
    // in any case. a > b is carried out as b < a, so 1 > "x" is reported as string < number, and a
    // >= b likewise as <=. An __lt does not help when the operands are of different types. A
    // missing method is named in t:m(), but the failed call t.y() says only that a nil value was
    // called.
    const Case cases[] = {
        {"local aaa = \"x\"\nreturn aaa + nil",
         "error: test:2: attempt to perform arithmetic (add) on string and nil"},
        {"local aaa = \"x\"\nreturn b + aaa",
         "error: test:2: attempt to perform arithmetic (add) on nil and string"},
        {"local t = {}\nreturn t.y * 2",
         "error: test:2: attempt to perform arithmetic (mul) on nil and number"},
        {"local n\nreturn -n, 1",
         "error: test:2: attempt to perform arithmetic (unm) on nil"},
        {"local n\nreturn n % n",
         "error: test:2: attempt to perform arithmetic (mod) on nil"},
        {"local up\nlocal function f() return up ^ 2 end\nreturn f()",
         "error: test:2: attempt to perform arithmetic (pow) on nil and number"},
        {"local function f(a)\n  return a // 2\nend\nreturn f(nil)",
         "error: test:2: attempt to perform arithmetic (idiv) on nil and number"},
        {"return \"abc\" - 1",
         "error: test:1: attempt to perform arithmetic (sub) on string and number"},
        {"return true / 1",
         "error: test:1: attempt to perform arithmetic (div) on boolean and number"},
        {"return coroutine.create(print) + 1",
         "error: test:1: attempt to perform arithmetic (add) on thread and number"},
        {"return nil * vector.create(1, 2, 3)",
         "error: test:1: attempt to perform arithmetic (mul) on nil and vector"},
        {"local t = {x = {}}\nreturn t.x .. \"a\"",
         "error: test:2: attempt to concatenate table with string"},
        {"return \"a\" .. zz",
         "error: test:1: attempt to concatenate string with nil"},
        {"return true .. \"x\", 1",
         "error: test:1: attempt to concatenate boolean with string"},
        {"return 1 .. {}",
         "error: test:1: attempt to concatenate number with table"},
        {"local n\nreturn n < n",
         "error: test:2: attempt to compare nil < nil"},
        {"return 1 < \"x\"",
         "error: test:1: attempt to compare number < string"},
        {"return 1 > \"x\"",
         "error: test:1: attempt to compare string < number"},
        {"return 1 <= \"x\"",
         "error: test:1: attempt to compare number <= string"},
        {"local a, b = 1, \"x\"\nreturn a >= b",
         "error: test:2: attempt to compare string <= number"},
        {"return {} >= {}",
         "error: test:1: attempt to compare table <= table"},
        {"local t = setmetatable({}, {__lt = function() return true end})\nreturn t > 1",
         "error: test:2: attempt to compare number < table"},
        {"return newproxy() < 1",
         "error: test:1: attempt to compare userdata < number"},
        {"local t = {}\nreturn t + 1",
         "error: test:2: attempt to perform arithmetic (add) on table and number"},
        {"local t = setmetatable({}, {})\nreturn 1 - t",
         "error: test:2: attempt to perform arithmetic (sub) on number and table"},
        {"local t = {}\nreturn -t",
         "error: test:2: attempt to perform arithmetic (unm) on table"},
        {"return {} % {}",
         "error: test:1: attempt to perform arithmetic (mod) on table"},
        {"return \"10\" + {}",
         "error: test:1: attempt to perform arithmetic (add) on string and table"},
        {"local u = newproxy()\nreturn u ^ 2",
         "error: test:2: attempt to perform arithmetic (pow) on userdata and number"},
        {"return {} .. {}",
         "error: test:1: attempt to concatenate table with table"},
        {"local t = {}\nt()",
         "error: test:2: attempt to call a table value"},
        {"local u = newproxy()\nu()",
         "error: test:2: attempt to call a userdata value"},
        {"local u = newproxy()\nreturn u.x",
         "error: test:2: attempt to index userdata with 'x'"},
        {"local u = newproxy()\nu[1] = 2",
         "error: test:2: attempt to index userdata with number"},
        {"local u = newproxy()\nreturn #u",
         "error: test:2: attempt to get length of a userdata value"},
        {"local f = print\nreturn f <= f",
         "error: test:2: attempt to compare function <= function"},
        {"local up\nlocal function f() return up.x end\nreturn f()",
         "error: test:2: attempt to index nil with 'x'"},
        {"return zz.x",
         "error: test:1: attempt to index nil with 'x'"},
        {"local t = {}\nreturn t.y.z",
         "error: test:2: attempt to index nil with 'z'"},
        {"local q\nreturn q[1]",
         "error: test:2: attempt to index nil with number"},
        {"local b = true\nreturn b.x",
         "error: test:2: attempt to index boolean with 'x'"},
        {"local n = 5\nreturn n.x",
         "error: test:2: attempt to index number with 'x'"},
        {"return print.x",
         "error: test:1: attempt to index function with 'x'"},
        {"local t = {}\nt.x.y = 1",
         "error: test:2: attempt to index nil with 'y'"},
        {"local q\nreturn q:m()",
         "error: test:2: attempt to index nil with 'm'"},
        {"zz()",
         "error: test:1: attempt to call a nil value"},
        {"local t = {}\nt.y()",
         "error: test:2: attempt to call a nil value"},
        {"local n = 5\nn()",
         "error: test:2: attempt to call a number value"},
        {"local s = \"x\"\ns()",
         "error: test:2: attempt to call a string value"},
        {"local t = {}\nt:m()",
         "error: test:2: attempt to call missing method 'm' of table"},
        {"local s = \"x\"\nreturn s:nope()",
         "error: test:2: attempt to call missing method 'nope' of string"},
        {"local m = setmetatable({}, {__index = function() return nil end})\nm.f()",
         "error: test:2: attempt to call a nil value"},
        {"local m = setmetatable({}, {__index = function() error(\"idx\") end})\nm.f()",
         "error: test:1: idx"},
        {"return pcall(nil)",
         "false, attempt to call a nil value"},
        {"local n\nreturn #n",
         "error: test:2: attempt to get length of a nil value"},
        {"local mt = {__add = function(a, b) return \"added\" end, __concat = function(a, b) return \"joined\" end}\n"
         "local o = setmetatable({}, mt)\nreturn nil + o, \"x\" + o, o + true, \"x\" .. o, o .. nil, 2 + o",
         "added, added, added, joined, joined, added"},
        {"return getmetatable(nil), getmetatable(1), getmetatable(print), getmetatable(true), getmetatable(coroutine.running())",
         "nil, nil, nil, nil, nil"},
        {"return \"10\" + 1, 2 * vector.create(1, 2, 3), (\"x\"):rep(2)",
         "11, 2, 4, 6, xx"},
    };
    // The case with __add and __concat shows that the error is the last resort: nil + o, "x" + o
    // and o .. nil call the metamethod of the operand that has one. A message has a line when an
    // operation in the script raised it; pcall(nil) fails in a built-in, so its message has none.
    expectReference(cases);
}

// Numbers joined by `..` read as tostring writes them: the shortest digits that read back as the
// same number (the even ones between two equally close), in chains, through `..=`, in loops hot
// enough for the compiler, next to a __concat and where the join fails.
TEST(LuauCompatibility, ConcatenationWritesNumbersAsTostringDoes) {
    // A number that lies exactly between two shortest candidates takes the even digit:
    // 881035929493843.25 could end in .2 or .3 and is written with .2. 2^63 is written as
    // 9223372036854776000, the shortest digits that read back, filled up with zeros, not as its
    // exact value. Large numbers are written out, as 1e15 is, until the exponent form takes over,
    // as for 1e21. Arithmetic binds tighter than the join, so i * 1e14 is computed before it is
    // written.
    const Case cases[] = {
        {"return (0.1 + 0.2) .. \"\", 1/3 .. \"\", 1e15 .. \"\", 2^53 .. \"\", 2^63 .. \"\", 1e-7 .. \"\", -0.0 .. \"\", 1e300 .. \"|\", 0/0 .. \"\", 5e-324 .. \"\"",
         "0.30000000000000004, 0.3333333333333333, 1000000000000000, 9007199254740992, 9223372036854776000, 1e-07, -0, 1e+300|, nan, 5e-324"},
        {"local n = 0.1 + 0.2\nlocal s = \"x\"\ns ..= n\nreturn s .. n .. \"|\" .. 123456789012 .. 1e21 .. -math.huge",
         "x0.300000000000000040.30000000000000004|1234567890121e+21-inf"},
        {"local parts = {}\nfor i = 1, 300 do parts[i] = (i / 7) .. \",\" .. i * 1e14 .. \",\" .. 2^-i end\nreturn parts[1], parts[7], parts[300]",
         "0.14285714285714285,100000000000000,0.5, 1,700000000000000,0.0078125, 42.857142857142854,30000000000000000,4.909093465297727e-91"},
        {"return 881035929493843.25 .. \"\", 2^-25 .. \"\", 0.1 * 3 .. \"\"",
         "881035929493843.2, 2.9802322387695312e-08, 0.30000000000000004"},
        {"local mt = {__concat = function(a, b) return typeof(a) .. \"+\" .. typeof(b) end}\nlocal o = setmetatable({}, mt)\nreturn 0.5 .. o, o .. 1e16",
         "number+table, table+number"},
        {"local t = {}\nreturn 1.5 .. t.x",
         "error: test:2: attempt to concatenate number with nil"},
    };
    // In the loop, entry 7 checks all three parts by hand: 7 / 7 is 1, 7 * 1e14 is 700000000000000
    // and 2^-7 is 0.0078125. Whole and fractional values alternate there, so a compiled join
    // cannot rely on having seen one kind only.
    expectReference(cases);
}

// Base-library arguments and the library functions whose ranges or options Luau checks:
// collectgarbage, assert, and table.move over ranges far wider than the tables (which finishes
// at once), with Luau's reading of arguments outside the int range.
TEST(LuauCompatibility, LibraryArguments) {
    // The wide moves also check what happens to slots without a value. Moving -1e6 to 1e6 up by 3
    // takes 1 and 2 to slots 4 and 5 and writes nil over the rest of the target range, so the
    // entries that r held from -5 to 10 are gone. Within one table, moving 1 to 1e6 up by 1 takes
    // "far" to 1e6 + 1 and empties slot 1e6; moving down by 1 leaves the old slot 1e6 as it was,
    // because it lies outside the target range.
    const Case cases[] = {
        {"collectgarbage()\ncollectgarbage(\"collect\")\nreturn select(\"#\", collectgarbage()), type(collectgarbage(\"count\"))",
         "0, number"},
        {"return pcall(collectgarbage, \"step\")",
         "false, collectgarbage must be called with 'count' or 'collect'"},
        {"return pcall(collectgarbage, {})",
         "false, invalid argument #1 to 'collectgarbage' (string expected, got table)"},
        {"return pcall(collectgarbage, nil)",
         "true"},
        {"return pcall(assert)",
         "false, missing argument #1"},
        {"select(0, 1)",
         "error: test:1: invalid argument #1 to 'select' (index out of range)"},
        {"select()",
         "error: test:1: missing argument #1 to 'select' (number expected)"},
        {"select(\"x\")",
         "error: test:1: invalid argument #1 to 'select' (number expected, got string)"},
        {"tonumber()",
         "error: test:1: missing argument #1"},
        {"tonumber(\"10\", 99)",
         "error: test:1: invalid argument #2 to 'tonumber' (base out of range)"},
        {"math.floor(\"x\")",
         "error: test:1: invalid argument #1 to 'floor' (number expected, got string)"},
        {"return tonumber(\"0b101\"), tonumber(\"0B11\"), tonumber(\"0x1F\"), tonumber(\" 10 \"), tonumber(\"0x1p4\"), tonumber(\"1e\"), tonumber(\"1_000\"), tonumber(\"101\", 2), tonumber(\"zz\", 36)",
         "nil, nil, 31, 10, 16, nil, nil, 5, 1295"},
        {"return 0b101 + 1, pcall(function() return \"0b1\" + 1 end)",
         "6, false, test:1: attempt to perform arithmetic (add) on string and number"},
        {"return pcall(assert, false)",
         "false, assertion failed!"},
        {"return pcall(assert, nil, \"m\")",
         "false, m"},
        {"return pcall(assert, false, {})",
         "false, invalid argument #2 to 'assert' (string expected, got table)"},
        {"return pcall(assert, false, 5)",
         "false, 5"},
        {"return assert(1, 2, 3)",
         "1, 2, 3"},
        {"assert(false, \"stop\")",
         "error: test:1: stop"},
        {"assert()",
         "error: test:1: missing argument #1"},
        {"local ok, e = pcall(function() assert(false, 5) end)\nreturn type(e), e",
         "string, test:1: 5"},
        {"local t, r = {1, 2, 3, 4, 5}, {}\ntable.move(t, -1e8, 1e8, -1e8, r)\nreturn #r, r[1], r[5]",
         "5, 1, 5"},
        {"local t = {1, 2, 3, 4, 5}\ntable.move(t, 1, 5, 3)\nreturn table.concat(t, \",\")",
         "1,2,1,2,3,4,5"},
        {"local r = {} for i = -5, 10 do r[i] = i end\ntable.move({1, 2}, -1e6, 1e6, -1e6 + 3, r)\n"
         "local keys = {} for k, v in pairs(r) do keys[#keys + 1] = k .. \"=\" .. v end table.sort(keys)\n"
         "return table.concat(keys, \" \")",
         "4=1 5=2"},
        {"local t = {1, 2, 3} t[1e6] = \"far\" t[1.5] = \"half\" t.x = \"x\"\ntable.move(t, 1, 1e6, 2)\n"
         "return t[1], t[2], t[3], t[4], t[1e6], t[1e6 + 1], t[1.5], t.x",
         "1, 1, 2, 3, nil, far, half, x"},
        {"local u = {1, 2, 3} u[1e6] = \"far\"\ntable.move(u, 2, 1e6, 1)\nreturn u[1], u[2], u[3], u[1e6 - 1], u[1e6]",
         "2, 3, nil, far, far"},
        {"return (pcall(table.move, {}, 1, 2^31, 2)), (pcall(table.move, {1}, 1, 1, 2^31)), (pcall(table.move, {}, -2^31, 2^31, 2))",
         "true, true, true"},
        {"return pcall(table.move, {}, 1, 1)",
         "false, missing argument #4 to 'move' (number expected)"},
        {"return pcall(table.unpack, {}, 1, 1e7)",
         "false, too many results to unpack"},
        {"return pcall(table.unpack, {}, -2^31, 2^31)",
         "true, nil"},
        {"return select(\"#\", table.unpack({1, 2, 3}, -1, 1)), (pcall(table.unpack, {}, 0/0)), select(\"#\", table.unpack({1, 2}, 1, 0/0))",
         "3, false, 0"},
        {"return pcall(table.unpack, {1, 2}, -2^31 + 1, -2^31 + 3)",
         "true, nil, nil, nil"},
        {"return table.pack().n, table.pack(nil).n, table.pack(1, nil, 3).n",
         "0, 1, 3"},
        {"return string.packsize(\"j\"), string.packsize(\"J\"), string.packsize(\"T\"), #string.pack(\"s\", \"abc\"), string.unpack(\"s\", string.pack(\"s\", \"abc\"))",
         "4, 4, 4, 7, abc, 8"},
        {"return pcall(string.pack, \"i4\")",
         "false, invalid argument #2 to 'pack' (number expected, got nil)"},
        {"return pcall(string.pack, \"i4i4i4\", 1)",
         "false, invalid argument #3 to 'pack' (number expected, got nil)"},
        {"return pcall(string.pack, \"z\")",
         "false, invalid argument #2 to 'pack' (string expected, got nil)"},
        {"return pcall(string.pack, \"j\", 2^31)",
         "false, invalid argument #2 to 'pack' (integer overflow)"},
        {"return pcall(string.pack, \"J\", 2^32)",
         "false, invalid argument #2 to 'pack' (unsigned overflow)"},
        {"return pcall(string.pack, \"j\", 2^63)",
         "false, invalid argument #2 to 'pack' (integer overflow)"},
        {"return string.unpack(\"i4\", \"abcd\", 2^40)",
         "1684234849, 5"},
        {"return string.unpack(\"l\", string.pack(\"l\", 2^63)), string.unpack(\"l\", string.pack(\"l\", 0/0))",
         "-9223372036854776000, -9223372036854776000, 9"},
        {"return string.format(\"%d %x %d %X %i\", 2^63, -1, 0/0, 2^64, -2^63)",
         "-9223372036854775808 ffffffffffffffff -9223372036854775808 0 -9223372036854775808"},
        {"return string.format(\"%x %x %o %u\", 0/0, 2^63 + 2^12, -1, 1e30)",
         "8000000000000000 8000000000001000 1777777777777777777777 0"},
    };
    // The letters j, J and T pack 4 bytes here, so "s" writes a 4-byte length before the text:
    // "abc" takes 7 bytes and reading goes on at 8. The number 1684234849 is the bytes of "abcd"
    // read with the lowest byte first. assert adds the position when a script function calls it,
    // so the message 5 comes back as the string "test:1: 5", but through pcall(assert, false, 5)
    // it stays 5.
    expectReference(cases);
}

// A wide move copies only the entries present; it must leave what the copy slot by slot leaves,
// for ranges in both directions within one table and into another table, with keys that are not
// whole numbers beside them.
TEST(LuauCompatibility, WideMovesLeaveWhatTheCopyBySlotsLeaves) {
    // Compares table.move with a plain loop over the slots written in the script itself, so there
    // is no result to copy from the reference: the script answers "same", or "differs" with the
    // seed, the range and whether a second table was used.
    TestState state;
    // The slot loop visits up to 200001 slots for each of 30 combinations (3 seeds, 5 ranges, one
    // table or two), so this test gets more time than the case lists.
    state.budgetSeconds = 20;
    // fill scatters 40 entries between -100000 and 99999, then adds a dense run from 1 to 10 and
    // two keys that are no whole numbers. slots goes from the top down when the target starts
    // inside the source range of the same table, as for {1, 70000, 5}; going up, it would read
    // slots it had already overwritten. same looks both ways, since one pass would miss keys that
    // only the other table has. The source tables are compared too, so a move that disturbs its
    // source is found.
    EXPECT_EQ(state.run(R"(
local function fill(seed)
    local t = {}
    for i = 1, 40 do
        local k = ((i * 7919 + seed) % 200000) - 100000
        t[k] = i
    end
    for i = 1, 10 do t[i] = -i end
    t[0.5], t.name = "half", "name"
    return t
end
local function slots(a, f, e, t, b)
    if t > e or t <= f or a ~= b then
        for i = 0, e - f do b[t + i] = a[f + i] end
    else
        for i = e - f, 0, -1 do b[t + i] = a[f + i] end
    end
end
local function same(x, y)
    for k, v in pairs(x) do if y[k] ~= v then return false end end
    for k, v in pairs(y) do if x[k] ~= v then return false end end
    return true
end
local ranges = {{-100000, 100000, -99990}, {1, 70000, 5}, {5, 70000, 1}, {-70000, 0, 3}, {1, 100000, -50000}}
for seed = 1, 3 do
    for _, r in ipairs(ranges) do
        for _, other in ipairs({false, true}) do
            local a1, a2 = fill(seed), fill(seed)
            local b1 = other and fill(seed + 10) or a1
            local b2 = other and fill(seed + 10) or a2
            table.move(a1, r[1], r[2], r[3], b1)
            slots(a2, r[1], r[2], r[3], b2)
            if not same(b1, b2) or not same(a1, a2) then return "differs", seed, r[1], r[2], r[3], other end
        end
    end
end
return "same"
)"),
              "same");
}

// Joins n copies of piece and gives an empty string for n = 0. It builds deeply nested sources:
// repeat("do ", 2) is "do do ". The view is read only during the call, so a temporary may be
// passed.
std::string repeat(std::string_view piece, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += piece;
    return out;
}

// A function may use 200 locals of the functions around it, as in the reference: those beyond
// the VM's 120 upvalues live in a table of their function's activation.
TEST(LuauCompatibility, UpvaluesBeyondTheVmsLimit) {
    // Builds a function that uses locals of two enclosing functions: u0 to u149 belong to the
    // chunk and u150 to u199 to outer, so that neither has to declare all of them. Each local has
    // its own number as value, which makes the expected sum easy to work out and lets a wrongly
    // connected name show up in it.
    std::string source;
    for (int i = 0; i < 150; ++i) source += "local u" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    // The parameter p is captured as well, and sum writes u3 with it. A local that is only read
    // could be handed over as a copy; one that is written has to be shared.
    source += "local function outer(p)\n";
    for (int i = 150; i < 200; ++i) source += "  local u" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    // The write comes before the return, so each call's sum already contains its own change to u3.
    source += "  local function sum()\n    u3 += p\n    return 0";
    // All 200 names are read in one expression, which makes all of them captures of the same
    // function, however far out they were declared.
    for (int i = 0; i < 200; ++i) source += " + u" + std::to_string(i);
    source += "\n  end\n  return sum(), sum()\nend\nlocal a, b = outer(1)\nreturn a, b, u3";
    TestState state;
    // 0 to 199 add up to 19900. The first call raises u3 by p = 1 and gives 19901, the second
    // gives 19902. The chunk then reads u3 as 3 + 1 + 1 = 5, which proves that it sees the
    // variable sum wrote to and not a copy.
    EXPECT_EQ(state.run(source), "19901, 19902, 5");  // the reference's result
}

// A function that captures as many locals as it may without boxing, and holds many functions of
// its own, still loads: the lowering's own upvalues stay within what the allowance leaves.
TEST(LuauCompatibility, ManyCapturesAndManyInnerFunctions) {
    // Here it is the combination that counts: outer captures 48 locals of the chunk, and beside
    // them holds 32 functions that each capture two variables of their own, total and one of the
    // 48.
    std::string source;
    for (int i = 0; i < 48; ++i) source += "local u" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    source += "local function outer()\n  local total = 0\n";
    // Each inner function has a loop and writes total, so total has to be shared between all of
    // them and outer. Its index j stays below 48, so the local u that it returns exists.
    for (int j = 0; j < 32; ++j)
        source += "  local function f" + std::to_string(j) + "() for i = 1, 2 do total += i end return u" +
                  std::to_string(j) + " end\n";
    // total is a plain local operand, so it is read when the addition is carried out, after f0 has
    // run and added 1 + 2 to it. It counts as 3 here, not 0; what f31 adds later comes too late
    // for this sum.
    source += "  return total + f0() + f31()";
    for (int i = 0; i < 48; ++i) source += " + u" + std::to_string(i);
    source += "\nend\nreturn outer()";
    TestState state;
    // total gives 3, f0 returns 0, f31 returns 31, and the locals 0 to 47 add up to 1128: together
    // 1162. Reading total before the call of f0 would give 1159.
    EXPECT_EQ(state.run(source), "1162");  // the reference's result
}

// One assignment to 255 names, as the reference takes it, the last value a call with two
// results. (Targets that index tables stay limited, below.)
TEST(LuauCompatibility, LongAssignmentsToNames) {
    // The targets are a and g1 to g254, 255 names. The index i of a name is also its place in the
    // list when a counts as place 0, and the values below use the same numbering.
    std::string source = "local a\na";
    for (int i = 1; i < 255; ++i) source += ", g" + std::to_string(i);
    source += " = 0";
    // Ends one earlier than the loop for the names: with the 0 for a, the values 1 to 253 make
    // 254, and g254 is left for the call that follows.
    for (int i = 1; i < 254; ++i) source += ", " + std::to_string(i);
    // The call comes last and may give more values than there are names left: g254 takes 'last'
    // and 'extra' is dropped. Returning g253 as well shows that no value slipped by one place next
    // to it.
    source += ", (function() return 'last', 'extra' end)()\nreturn a, g253, g254";
    TestState state;
    EXPECT_EQ(state.run(source), "0, 253, last");  // the reference's result
}

// Limits the VM sets below the reference's: the largest size accepted runs, one more is refused
// with the language's wording and the script's line. (The reference accepts 200 upvalues, about
// 1,000 nested blocks, 499 nested functions, 253 nested calls and 254 assignment targets.)
TEST(LuauCompatibility, LimitsBelowTheReferenceAreRefusedInItsWords) {
    // One construct whose size can be varied. The test takes both sides of the border from the
    // same builder, so the size is the only difference between the accepted source and the refused
    // one.
    struct Limit {
        const char* name;
        // Builds the source for size n. Its layout is tied to refusal, which contains a line
        // number.
        std::function<std::string(size_t)> make;
        size_t largest;       // the largest size we accept
        const char* refusal;  // the error for one more
    };
    // The largest sizes are exact, not rough lower bounds, because size largest + 1 must already
    // fail. A change to the lowering that needs a register more or less, or nests its output
    // differently, moves these numbers, and they then have to be set anew together with the limit
    // stated in the message.
    const Limit limits[] = {
        {"upvalues declared in a loop",
         [](size_t n) {
             // The loop around the declarations matters: UpvaluesBeyondTheVmsLimit shows 200
             // captures accepted when the locals are declared outside a loop, while here the limit
             // of 120 holds.
             std::string s = "for _ = 1, 1 do\n";
             for (size_t i = 0; i < n; ++i) s += "local u" + std::to_string(i) + " = 1\n";
             s += "local function f()\n  return 0";
             for (size_t i = 0; i < n; ++i) s += " + u" + std::to_string(i);
             return s + "\nend\nend";
         },
         120, "error: test:124: Out of upvalue registers: exceeded limit 120"},
        {"nested blocks", [](size_t n) { return repeat("do ", n) + "local x = 1 " + repeat("end ", n); }, 193,
         "error: test:1: Exceeded allowed recursion depth; simplify your expression to make the code compile"},
        {"nested functions",
         [](size_t n) { return "local f = " + repeat("function() return ", n) + "1" + repeat(" end", n); }, 96,
         "error: test:1: Exceeded allowed recursion depth; simplify your expression to make the code compile"},
        {"nested calls", [](size_t n) { return "local function f(x) return x end return " + repeat("f(", n) + "1" + repeat(")", n); },
         122, "error: test:1: Out of registers: exceeded limit 250"},
        {"assignment targets",
         [](size_t n) {
             std::string s = "local t = {}\n";
             // Targets that index a table cost more than names do: LongAssignmentsToNames passes
             // 255 names, while these stop at 197. For n = 2 the statement reads "t[1], t[2] = 1,
             // 1".
             for (size_t i = 0; i < n; ++i) s += (i ? ", t[" : "t[") + std::to_string(i + 1) + "]";
             s += " = 1";
             // Starts at 1 because the line above has already written the first value, so there
             // are as many values as targets.
             for (size_t i = 1; i < n; ++i) s += ", 1";
             return s + "\nreturn #t";
         },
         197, "error: test:2: Out of registers: exceeded limit 200"},
    };
    // One state for all the limits, so a source that was refused must not keep the next builder's
    // source from loading.
    TestState state;
    for (const Limit& limit : limits) {
        // The largest size is run, not just loaded, so registers laid out wrongly close to the
        // limit would have a chance to show.
        std::string accepted = state.run(limit.make(limit.largest));
        // Only an "error" at the very start counts as a failure. The accepted sources return
        // different things, nothing at all or a function among them, so there is no common value
        // to compare with.
        EXPECT_EQ(accepted.rfind("error", 0), std::string::npos) << limit.name << ": " << accepted;
        // One more than the accepted size must be refused with exactly this text. That keeps the
        // table honest: if the limit rises, this line fails and the entry has to be brought up to
        // date.
        EXPECT_EQ(state.run(limit.make(limit.largest + 1)), limit.refusal) << limit.name;
    }
}

// 64-bit integers: literals (a minus straight before one belongs to it), their errors, and the
// operators, which accept no integer.
TEST(LuauCompatibility, IntegerLiterals) {
    // A decimal literal is checked before the minus is applied, so -9223372036854775808i overflows
    // although the value itself would fit; the smallest integer is written in hexadecimal or
    // binary, which may use all 64 bits and so reach negative values. One minus directly before a
    // literal belongs to it, also with a space between. A second minus or parentheses make it the
    // operator, which integers refuse. In -1i ^ 2 the minus is already part of the literal, so the
    // complaint is about pow, not unm.
    const Case cases[] = {
        {"return 123i, 0i, 00012i, 1_000i, 12_345_i",
         "123, 0, 12, 1000, 12345"},
        {"return 0xffi, 0XFFi, 0x_1i, 0b1111i, 0B11i",
         "255, 255, 1, 15, 3"},
        {"return 0xffffffffffffffffi, 0x8000000000000000i, 9223372036854775807i",
         "-1, -9223372036854775808, 9223372036854775807"},
        {"return 0b1000000000000000000000000000000000000000000000000000000000000000i",
         "-9223372036854775808"},
        {"return -1i, - 5i, -0i, -0x8000000000000000i, -9223372036854775807i",
         "-1, -5, 0, -9223372036854775808, -9223372036854775807"},
        {"return 9223372036854775808i",
         "error: test:1: Integer overflow"},
        {"return 0x10000000000000000i",
         "error: test:1: Integer overflow"},
        {"return -9223372036854775808i",
         "error: test:1: Integer overflow"},
        {"return 0b10000000000000000000000000000000000000000000000000000000000000000i",
         "error: test:1: Integer overflow"},
        {"return 1.0i",
         "error: test:1: Malformed integer"},
        {"return 1e3i",
         "error: test:1: Malformed integer"},
        {"return 12ii",
         "error: test:1: Malformed integer"},
        {"return 0xi",
         "error: test:1: Malformed integer"},
        {"return 0b12i",
         "error: test:1: Malformed integer"},
        {"return .5i",
         "error: test:1: Malformed integer"},
        {"return 123I",
         "error: test:1: Malformed number"},
        {"local x = 1i\nreturn x.y",
         "error: test:2: attempt to index integer with 'y'"},
        {"return -(1i)",
         "error: test:1: attempt to perform arithmetic (unm) on integer"},
        {"return - -1i",
         "error: test:1: attempt to perform arithmetic (unm) on integer"},
        {"return -1i ^ 2",
         "error: test:1: attempt to perform arithmetic (pow) on integer and number"},
        {"local t = {[1i] = 'a', [2i] = 'b'}\nt[1i] ..= '!'\nreturn t[1i], t[2i], t[1]",
         "a!, b, nil"},
    };
    // The last case sets integer keys beside a number key: 1i finds the entry written under
    // another 1i, so the key goes by value, while t[1] with a plain number finds nothing.
    expectReference(cases);
}

// Integers as values: their type, text and formats, equality and table keys by value, and what
// every operator and the other libraries say about them.
TEST(LuauCompatibility, IntegerValues) {
    // 5i and 5 are different values to ==, to rawequal and as table keys. Writing t[1i] leaves the
    // array part alone, so #t counts the entry at the number 1 alone. The case with the large key
    // shows why integers must not pass through numbers on the way: that value needs more than the
    // 53 bits a number holds, so integer.create gets a rounded one and finds nil, while
    // integer.fromstring finds the entry.
    const Case cases[] = {
        {"local a = 123i\nreturn type(a), typeof(a), tostring(a), `{a}`",
         "integer, integer, 123, 123"},
        {"return tostring(integer.minsigned), tostring(integer.maxsigned), tostring(-0i)",
         "-9223372036854775808, 9223372036854775807, 0"},
        {"local a = 5i\nreturn a == 5i, a ~= 6i, a == 5, 5 == a, rawequal(a, 5i), rawequal(a, 5)",
         "true, true, false, false, true, false"},
        {"return integer.create(3) == 3i, integer.fromstring('3') == integer.create(3), integer.create(2^53) == 9007199254740992i",
         "true, true, true"},
        {"local t = {}\nt[1i] = 'i'\nt[1] = 'n'\nt[integer.create(1)] = t[1i] .. '+'\nreturn t[1i], t[1], #t",
         "i+, n, 1"},
        {"local t = {[0x123456789abcdef0i] = 1}\nreturn t[integer.fromstring('0x123456789abcdef0')], t[integer.create(0x123456789abcdef0)]",
         "1, nil"},
        {"local n = 0\nfor k, v in pairs({[1i] = 1, [2i] = 2, [1] = 3}) do if typeof(k) == 'integer' then n += 1 end end\nreturn n",
         "2"},
        {"local a = 1i\nreturn not a, a and 2i, nil or a, if a then 'yes' else 'no'",
         "false, 2, 1, yes"},
        {"return getmetatable(1i), tonumber(1i), select('#', integer.fromstring('x'))",
         "nil, nil, 1"},
        {"local a = 1i\nreturn a + 1i",
         "error: test:2: attempt to perform arithmetic (add) on integer"},
        {"local a = 1i\nreturn a - 1",
         "error: test:2: attempt to perform arithmetic (sub) on integer and number"},
        {"local a = 1i\nreturn 2 * a",
         "error: test:2: attempt to perform arithmetic (mul) on number and integer"},
        {"local a = 1i\nreturn a / a",
         "error: test:2: attempt to perform arithmetic (div) on integer"},
        {"local a = 1i\nreturn a // 2",
         "error: test:2: attempt to perform arithmetic (idiv) on integer and number"},
        {"local a = 1i\nreturn 2 // a",
         "error: test:2: attempt to perform arithmetic (idiv) on number and integer"},
        {"local a = 1i\nreturn a % a",
         "error: test:2: attempt to perform arithmetic (mod) on integer"},
        {"local a = 1i\nreturn a ^ 2",
         "error: test:2: attempt to perform arithmetic (pow) on integer and number"},
        {"local a = 1i\nreturn -a",
         "error: test:2: attempt to perform arithmetic (unm) on integer"},
        {"local a = 1i\nlocal x = 1\nx += a",
         "error: test:3: attempt to perform arithmetic (add) on number and integer"},
        {"local a = 1i\nreturn a < 2i",
         "error: test:2: attempt to compare integer < integer"},
        {"local a = 1i\nreturn a <= 2",
         "error: test:2: attempt to compare integer <= number"},
        {"local a = 1i\nreturn 1 > a",
         "error: test:2: attempt to compare integer < number"},
        {"local a = 1i\nreturn 'x' < a",
         "error: test:2: attempt to compare string < integer"},
        {"local a = 1i\nreturn a .. 'x'",
         "error: test:2: attempt to concatenate integer with string"},
        {"local a = 1i\nreturn 'x' .. a",
         "error: test:2: attempt to concatenate string with integer"},
        {"local a = 1i\nreturn #a",
         "error: test:2: attempt to get length of a integer value"},
        {"local a = 1i\nreturn a.x",
         "error: test:2: attempt to index integer with 'x'"},
        {"local a = 1i\na.x = 1",
         "error: test:2: attempt to index integer with 'x'"},
        {"local a = 1i\nreturn a[1]",
         "error: test:2: attempt to index integer with number"},
        {"local a = 1i\nreturn a:m()",
         "error: test:2: attempt to index integer with 'm'"},
        {"local a = 1i\nlocal x = a()\nreturn x",
         "error: test:2: attempt to call a integer value"},
        {"local a = 1i\nreturn 1i + vector.one",
         "error: test:2: attempt to perform arithmetic (add) on integer and vector"},
        {"return vector.one * 1i",
         "error: test:1: attempt to perform arithmetic (mul) on vector and integer"},
        {"return pcall(string.rep, 'x', 2i)",
         "false, invalid argument #2 to 'rep' (number expected, got integer)"},
        {"return pcall(string.pack, 'i8', 5i)",
         "false, invalid argument #2 to 'pack' (number expected, got integer)"},
        {"return pcall(setmetatable, 1i, {})",
         "false, invalid argument #1 to 'setmetatable' (table expected, got integer)"},
        {"return pcall(ipairs, 1i)",
         "false, invalid argument #1 to 'ipairs' (table expected, got integer)"},
        {"local a = 1i\nfor x in a do end",
         "error: test:2: attempt to iterate over a integer value"},
        {"return pcall(error, 7i)",
         "false, 7"},
        {"return coroutine.wrap(function(x) return x end)(4i)",
         "4"},
        {"return string.format('%d %i %x %X %o %u', 123i, -5i, -1i, integer.minsigned, -1i, -1i)",
         "123 -5 ffffffffffffffff 8000000000000000 1777777777777777777777 18446744073709551615"},
        {"return string.format('%+d|% d|%#x|%#o|%.3d|%10.5d|%-5d|%05d', 5i, 5i, 255i, 8i, 5i, -42i, 7i, -7i)",
         "+5| 5|0xff|010|005|    -00042|7    |-0007"},
        {"return string.format('%d', integer.maxsigned), string.format('%x', 0x0123456789abcdefi)",
         "9223372036854775807, 123456789abcdef"},
        {"return pcall(string.format, '%c', 65i)",
         "false, invalid argument #2 to 'format' (number expected, got integer)"},
        {"return pcall(string.format, '%f', 1i)",
         "false, invalid argument #2 to 'format' (number expected, got integer)"},
        {"return pcall(string.format, '%g', 1i)",
         "false, invalid argument #2 to 'format' (number expected, got integer)"},
    };
    // The integer formats see all 64 bits: -1i prints as sixteen f's with %x and as
    // 18446744073709551615 with %u. Precision fills up with zeros and width with spaces, so %10.5d
    // turns -42i into four spaces and -00042. Formats for characters and fractions refuse an
    // integer and do not convert it. error(7i) passes through pcall as it is, with no position
    // added, since it is not a string.
    expectReference(cases);
}

// The integer library: wrapping arithmetic, the divisions and their errors, comparisons, bits,
// conversions and argument errors.
TEST(LuauCompatibility, IntegerLibrary) {
    // The two kinds of division differ for mixed signs: div cuts toward zero, so -7i by 2i is -3,
    // while idiv rounds down to -4. rem goes with div and takes the sign of the first operand; mod
    // goes with idiv and takes the sign of the second. Dividing minsigned by -1i is an overflow
    // error, though its remainder is 0 and mul simply wraps. The unsigned forms read -1i as
    // 18446744073709551615, which gives the 5 for urem by 10i.
    const Case cases[] = {
        {"return integer.add(1i, 2i), integer.add(integer.maxsigned, 1i), integer.sub(integer.minsigned, 1i), integer.sub(1i, 2i)",
         "3, -9223372036854775808, 9223372036854775807, -1"},
        {"return integer.mul(3i, 4i), integer.mul(integer.maxsigned, 2i), integer.mul(integer.minsigned, -1i), integer.neg(5i), integer.neg(integer.minsigned)",
         "12, -2, -9223372036854775808, -5, -9223372036854775808"},
        {"return integer.div(7i, 2i), integer.div(-7i, 2i), integer.div(7i, -2i), integer.idiv(7i, 2i), integer.idiv(-7i, 2i), integer.idiv(7i, -2i)",
         "3, -3, -3, 3, -4, -4"},
        {"return integer.mod(7i, 3i), integer.mod(-7i, 3i), integer.mod(7i, -3i), integer.mod(-7i, -3i), integer.mod(integer.minsigned, -1i)",
         "1, 2, -2, -1, 0"},
        {"return integer.rem(7i, 3i), integer.rem(-7i, 3i), integer.rem(7i, -3i), integer.rem(integer.minsigned, -1i)",
         "1, -1, 1, 0"},
        {"return integer.udiv(-1i, 2i), integer.udiv(integer.minsigned, -1i), integer.urem(-1i, 10i)",
         "9223372036854775807, 0, 5"},
        {"return pcall(integer.div, 7i, 0i)",
         "false, division by zero"},
        {"return integer.idiv(1i, 0i)",
         "error: test:1: division by zero"},
        {"return pcall(integer.mod, 7i, 0i)",
         "false, division by zero"},
        {"return pcall(integer.rem, 7i, 0i)",
         "false, division by zero"},
        {"return pcall(integer.udiv, 7i, 0i)",
         "false, division by zero"},
        {"return pcall(integer.urem, 7i, 0i)",
         "false, division by zero"},
        {"return pcall(integer.div, integer.minsigned, -1i)",
         "false, integer overflow"},
        {"return integer.idiv(integer.minsigned, -1i)",
         "error: test:1: integer overflow"},
        {"return integer.min(3i, 1i, 2i), integer.max(3i, 1i, 2i), integer.min(4i), integer.max(-1i, 0i)",
         "1, 3, 4, 0"},
        {"return integer.clamp(5i, 1i, 3i), integer.clamp(0i, 1i, 3i), integer.clamp(2i, 1i, 3i)",
         "3, 1, 2"},
        {"return pcall(integer.clamp, 2i, 3i, 1i)",
         "false, invalid argument #3 to 'clamp' (max must be greater than or equal to min)"},
        {"return pcall(integer.min)",
         "false, missing argument #1 to 'min' (integer expected)"},
        {"return pcall(integer.max, 1i, 2)",
         "false, invalid argument #2 to 'max' (integer expected, got number)"},
        {"return integer.lt(1i, 2i), integer.le(2i, 2i), integer.gt(1i, 2i), integer.ge(2i, 2i), integer.lt(-1i, 1i)",
         "true, true, false, true, true"},
        {"return integer.ult(-1i, 1i), integer.ule(1i, -1i), integer.ugt(-1i, 1i), integer.uge(1i, 1i)",
         "false, true, true, true"},
        {"return integer.band(12i, 10i), integer.band(), integer.band(7i, 6i, 3i), integer.bor(12i, 10i), integer.bor(), integer.bxor(12i, 10i), integer.bxor()",
         "8, -1, 2, 14, 0, 6, 0"},
        {"return integer.bnot(0i), integer.bnot(5i), integer.btest(12i, 3i), integer.btest(12i, 4i), integer.btest()",
         "-1, -6, false, true, true"},
        {"return integer.lshift(3i, 1i), integer.lshift(3i, 63i), integer.lshift(3i, 64i), integer.lshift(3i, -1i), integer.lshift(3i, integer.minsigned)",
         "6, -9223372036854775808, 0, 1, 0"},
        {"return integer.rshift(integer.minsigned, 1i), integer.rshift(integer.minsigned, 63i), integer.rshift(integer.minsigned, 64i), integer.rshift(1i, -1i)",
         "4611686018427387904, 1, 0, 2"},
        {"return integer.arshift(integer.minsigned, 1i), integer.arshift(integer.minsigned, 100i), integer.arshift(5i, 100i), integer.arshift(integer.minsigned, -1i), integer.arshift(integer.minsigned, integer.minsigned)",
         "-4611686018427387904, -1, 0, 0, 0"},
        {"return integer.lrotate(3i, 1i), integer.lrotate(3i, 63i), integer.lrotate(3i, -1i), integer.lrotate(3i, 100i), integer.rrotate(3i, 1i), integer.rrotate(3i, integer.maxsigned)",
         "6, -9223372036854775807, -9223372036854775807, 206158430208, -9223372036854775807, 6"},
        {"return integer.extract(0xf0i, 4i, 4i), integer.extract(-1i, 0i, 64i), integer.extract(-1i, 63i), integer.extract(-1i, 1i, 63i)",
         "15, -1, 1, 9223372036854775807"},
        {"return integer.replace(0i, 0xfi, 4i, 4i), integer.replace(0i, -1i, 0i, 64i), integer.replace(0i, 1i, 63i), integer.replace(-1i, 0i, 60i, 4i)",
         "240, -1, -9223372036854775808, 1152921504606846975"},
        {"return pcall(integer.extract, -1i, 0i, 65i)",
         "false, trying to access non-existent bits"},
        {"return pcall(integer.extract, -1i, 64i)",
         "false, invalid argument #2 to 'extract' (field cannot be negative)"},
        {"return pcall(integer.extract, -1i, -1i)",
         "false, invalid argument #2 to 'extract' (field cannot be negative)"},
        {"return pcall(integer.extract, -1i, 0i, 0i)",
         "false, invalid argument #3 to 'extract' (width must be positive)"},
        {"return pcall(integer.replace, 0i, 1i, 0i, integer.minsigned)",
         "false, invalid argument #4 to 'replace' (width must be positive)"},
        {"return pcall(integer.extract, -1i, 0)",
         "false, invalid argument #2 to 'extract' (integer expected, got number)"},
        {"return integer.countlz(0i), integer.countlz(1i), integer.countlz(-1i), integer.countrz(0i), integer.countrz(8i), integer.countrz(integer.minsigned)",
         "64, 63, 0, 64, 3, 63"},
        {"return integer.bswap(1i), integer.bswap(0x0102030405060708i)",
         "72057594037927936, 578437695752307201"},
        {"return integer.create(5), integer.create(-5.5), integer.create(2^63), integer.create(-2^63), integer.create(0/0), integer.create(math.huge), integer.create('12'), integer.create(-0)",
         "5, nil, nil, -9223372036854775808, nil, nil, 12, 0"},
        {"return pcall(integer.create, 12i)",
         "false, invalid argument #1 to 'create' (number expected, got integer)"},
        {"return pcall(integer.create)",
         "false, missing argument #1 to 'create' (number expected)"},
        {"return integer.tonumber(12i), integer.tonumber(9007199254740993i), integer.tonumber(integer.maxsigned)",
         "12, 9007199254740992, 9223372036854776000"},
        {"return pcall(integer.tonumber, 12)",
         "false, invalid argument #1 to 'tonumber' (integer expected, got number)"},
        {"return integer.fromstring('123'), integer.fromstring(' -123 '), integer.fromstring('+5'), integer.fromstring('0x10'), integer.fromstring('-0x10'), integer.fromstring('010')",
         "123, -123, 5, 16, -16, 10"},
        {"return integer.fromstring('9223372036854775808'), integer.fromstring('-9223372036854775809'), integer.fromstring('0x8000000000000000'), integer.fromstring('0x1ffffffffffffffff')",
         "9223372036854775807, -9223372036854775808, -9223372036854775808, -1"},
        {"return integer.fromstring('ff', 16), integer.fromstring('0x11', 16), integer.fromstring('z', 36), integer.fromstring('101', 2), integer.fromstring('11', 2.5), integer.fromstring('11', '16')",
         "255, 17, 35, 5, 3, 17"},
        {"return integer.fromstring('-8000000000000001', 16), integer.fromstring('11111111111111111111111111111111111111111111111111111111111111111', 2), integer.fromstring('zzzzzzzzzzzzz', 36)",
         "9223372036854775807, -1, -1"},
        {"return integer.fromstring(''), integer.fromstring('1.5'), integer.fromstring('1_000'), integer.fromstring('12 3'), integer.fromstring('0x'), integer.fromstring('123i'), integer.fromstring('0b101')",
         "nil, nil, nil, nil, nil, nil, nil"},
        {"return integer.fromstring('5\\0x'), integer.fromstring(5), integer.fromstring('\\t7\\n')",
         "5, 5, 7"},
        {"return pcall(integer.fromstring, '10', 1)",
         "false, invalid argument #2 to 'fromstring' (base out of range)"},
        {"return pcall(integer.fromstring, '10', 37)",
         "false, invalid argument #2 to 'fromstring' (base out of range)"},
        {"return pcall(integer.fromstring, 5i)",
         "false, invalid argument #1 to 'fromstring' (string expected, got integer)"},
        {"return pcall(integer.fromstring, '11', 16i)",
         "false, invalid argument #2 to 'fromstring' (number expected, got integer)"},
        {"return pcall(integer.add, 1i, 2)",
         "false, invalid argument #2 to 'add' (integer expected, got number)"},
        {"return pcall(integer.add, 1i)",
         "false, missing argument #2 to 'add' (integer expected)"},
        {"return pcall(integer.bnot, '1')",
         "false, invalid argument #1 to 'bnot' (integer expected, got string)"},
        {"local t = {3i, 1i, 2i}\ntable.sort(t, integer.lt)\nreturn t[1], t[2], t[3]",
         "1, 2, 3"},
        {"local h = 0xcbf29ce484222325i\nfor _, c in {string.byte('hello', 1, -1)} do h = integer.mul(integer.bxor(h, integer.create(c)), 0x100000001b3i) end\nreturn string.format('%016x', h)",
         "a430d84680aabd0b"},
    };
    // A negative shift count shifts the other way, and a count of 64 or more leaves 0, or copies
    // of the sign for arshift to the right. Rotation takes the count modulo 64: 100 is 36, and 3 *
    // 2^36 is 206158430208. fromstring holds decimal text at the ends of the range, while
    // hexadecimal text fills the 64 bits and can come out negative. Sorting needs integer.lt
    // because < refuses integers. The last case chains bxor with a mul that wraps, so one lost
    // high bit changes its result.
    expectReference(cases);
}

// The built-ins kept from the VM name integers and vectors in their argument errors as the
// reference does, not by the VM's word for foreign data.
TEST(LuauCompatibility, TheVmsBuiltinsNameIntegersAndVectors) {
    // These call the built-ins directly from a script, so the message starts with the line of the
    // call; the same kind of error through pcall, as with string.rep in IntegerValues, has no
    // position. The argument number is checked too: tonumber takes the string '5' and complains
    // about #2.
    const Case cases[] = {
        {"local a = 1i\nreturn math.floor(a)",
         "error: test:2: invalid argument #1 to 'floor' (number expected, got integer)"},
        {"local a = 1i\nreturn string.len(a)",
         "error: test:2: invalid argument #1 to 'len' (string expected, got integer)"},
        {"local a = 1i\nreturn select(a, 'x')",
         "error: test:2: invalid argument #1 to 'select' (number expected, got integer)"},
        {"local a = 1i\nreturn tonumber('5', a)",
         "error: test:2: invalid argument #2 to 'tonumber' (number expected, got integer)"},
        {"return math.abs(vector.one)",
         "error: test:1: invalid argument #1 to 'abs' (number expected, got vector)"},
    };
    // select also accepts the string "#" as its first argument, and yet its message for an integer
    // asks for a number.
    expectReference(cases);
}

// A field whose end lies past bit 64 is refused however large its width: the reference lets a
// width near the top of the range wrap the sum around and reads or writes bits that are not
// there (extract(-1i, 1i, maxsigned) gives maxsigned, replace(0i, -1i, 63i, maxsigned) gives
// minsigned).
TEST(LuauCompatibility, IntegerFieldsEndAtBit64) {
    // Kept apart from IntegerLibrary because the expected text differs from the reference's
    // results on purpose.
    TestState state;
    // Each call is tried with fields starting at 1 and at 63. With a width of maxsigned the end is
    // 2^63 or more, beyond what a signed 64-bit sum can hold, so a plain test of field + width
    // against 64 would see a negative number and let it pass.
    for (const char* call : {"integer.extract(-1i, 1i, integer.maxsigned)", "integer.extract(-1i, 63i, integer.maxsigned)",
                             "integer.replace(0i, -1i, 1i, integer.maxsigned)", "integer.replace(0i, -1i, 63i, integer.maxsigned)"}) {
        // The call sits in a function of its own inside pcall, so the error carries "test:1:".
        // With integer.extract handed to pcall directly, as in IntegerLibrary, the same message
        // comes without a position.
        EXPECT_EQ(state.run(std::string("return pcall(function() return ") + call + " end)"),
                  "false, test:1: trying to access non-existent bits")
            << call;
    }
}

}  // namespace
}  // namespace orvane::luau::testing
