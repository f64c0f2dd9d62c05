// Scripts written for Luau run unchanged: small scripts, each with the result that the language's
// reference interpreter gives for it (its results joined by ", ", or its error), grouped by what
// they exercise.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "engine/script/luau/tests/test_state.h"

namespace orvane::luau::testing {
namespace {

struct Case {
    const char* source;
    const char* reference;  // what the reference interpreter gives
};

void expectReference(std::span<const Case> cases) {
    TestState state;
    state.budgetSeconds = 5;
    for (const Case& c : cases) EXPECT_EQ(state.run(c.source), c.reference) << c.source;
}

// const and export declarations, explicit type arguments, bracketed attributes, access modifiers
// in table types and typeof(...) in signatures.
TEST(LuauCompatibility, Syntax) {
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
    expectReference(cases);
}

// 64-bit integers are a value type of their own in the reference (123i gives 123 there, of type
// integer); the VM has no such value, so their literals are refused with a clear message.
TEST(LuauCompatibility, IntegerLiteralsAreRefused) {
    TestState state;
    EXPECT_EQ(state.run("return 123i"), "error: test:1: Integer literals are not supported; write the value as a number");
    EXPECT_EQ(state.run("return 0x6a09e667f3bcc908i"),
              "error: test:1: Integer literals are not supported; write the value as a number");
    EXPECT_EQ(state.run("return 12j"), "error: test:1: Malformed number");
}

}  // namespace
}  // namespace orvane::luau::testing
