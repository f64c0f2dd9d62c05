/*
 * Checks the Luau front end from source text to tree, error message and generated Lua. Tests of
 * the tree call parse and walk the nodes, tests of messages call compile and compare the whole
 * text, and tests of accepted code pass it to a LoweredRunner, whose check returns an empty string
 * on success. The last two tests grow the source by depth or length to find where it is refused
 * and to show that the refusal is an ordinary error.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/script/luau/frontend/compiler.h"
#include "engine/script/luau/frontend/parser.h"
#include "engine/script/luau/tests/run_lowered.h"

namespace orvane::luau {
namespace {

// Reserves the final size first, because callers ask for up to a million copies. A count of 0
// gives an empty string.
std::string repeat(std::string_view text, size_t count) {
    std::string out;
    out.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i) out += text;
    return out;
}

// Takes the start line and column, then the end line and column. All count from 0 and the end lies
// just past the last character, so loc(0, 6, 0, 7) is the single x in "local x".
Location loc(uint32_t l1, uint32_t c1, uint32_t l2, uint32_t c2) { return {{l1, c1}, {l2, c2}}; }

// Every form of the syntax parses, lowers, and the VM accepts the result.
TEST(LuauParser, EverySyntaxFormCompilesAndLoads) {
    // Each string is a chunk of its own. Names such as f and obj are never declared and so parse
    // as globals. The lines with continue, type and export as variables show that these words are
    // keywords only where the syntax around them calls for it.
    const char* forms[] = {
        // statements
        "local a, b: number, c = 1, 2",
        "local x x = 1 x += 1 x -= 1 x *= 2 x /= 2 x //= 1 x %= 3 x ^= 2 x ..= 'a'",
        "local t = {} t.a, t['b'] = 1, 2 t.a += 1 t[1 + 1] = 3",
        "do local x = 1 end",
        "while false do break end",
        "repeat local y = 1 until y == 1",
        "if a then elseif b then elseif c then else end",
        "for i = 1, 10 do end for i = 10, 1, -1 do end",
        "for k, v in pairs({}) do end for k in {} do end for a, b, c, d in next, {} do end",
        "function f() end function t1.a.b() end function t1.a:m() return self end",
        "local function g(...) return ... end",
        "@native function nat() end @checked local function chk() end @deprecated @native function old() end",
        "return",
        "return 1, 2;",
        "for i = 1, 2 do continue end",
        "while true do if x then continue end break end",
        "local continue = 1 continue = 2 print(continue)",
        "local type = 1 type = 2 type.x = 3 type(1)",
        "local export = 1 export.type = 2",
        "type A = number",
        "export type B<T> = {T}",
        "type C<T, U = string, V... = ...number, W... = (string, number)> = (T) -> U",
        "type function D(t) return t end export type function E(t, u) return u end",
        "f() ; g() ; (h)()",
        // expressions
        "local v = nil, true, false, 1, 0x10, 0b11, 1_000, 1e3, 'a', \"b\", [[c]], [==[d]==], ...",
        "local s = `a{1}b{`nested {2}`}c` .. `plain` .. `{3}` .. `\\{ \\``",
        "local i = if a then 1 elseif b then 2 else 3",
        "local c = (x :: number) + (y :: any) :: string",
        "local q = 7 // 2 + 2 ^ -3 - -4 % 5 .. 'x' .. #{} == 1 ~= not true and 1 or 2 < 3",
        "local fn = function<T>(a: T, ...: number): (T, ...string) return a end",
        "local af = @native function() end",
        "local tt = {1, 2; a = 3, ['b'] = 4, [5] = 6,}",
        "print'str' print[[long]] print{1} obj:method() obj:m'x' obj:m{} a.b.c:d(1)(2)[3]()",
        // types
        "local t1: number? = nil",
        "local t2: number | string | nil, t3: A & B = 1, 2",
        "local t4: {x: number, y: string?} = {}",
        "local t5: {[string]: number} = {}",
        "local t6: {number} = {}",
        "local t7: {read x: number, write y: string, read [number]: boolean} = {}",
        "local t8: {read: number, write: number, ['key']: number} = {}",
        "local t9: (number, string) -> boolean = nil",
        "local u1: (a: number, b: string) -> () = nil",
        "local u2: <T, U...>(T, U...) -> (T, U...) = nil",
        "local u3: () -> ...number = nil",
        "local u4: () -> T... = nil",
        "local u5: (...any) -> () = nil",
        "local u6: (number) -> (string) -> boolean = nil",
        "local u7: ((number) -> string)? = nil",
        "local u8: typeof(setmetatable({}, {})) = nil",
        "local u9: mod.Type<number, string> = nil",
        "local w1: Foo<(number, string), ...boolean, T..., ()> = nil",
        "local w2: 'lit' | \"other\" | true | false | nil = nil",
        "type Lead = | 'a' | 'b' type Lead2 = & A & B",
        "local w3: (number) = 1",
        "local function r1(): number return 1 end",
        "local function r2(): (number, string) return 1, '' end",
        "local function r3(): ...number return 1 end",
        "local function r4<T...>(...: T...): T... return ... end",
        "local function r5(): () -> () return function() end end",
        "local function r6(): (number) -> () return function() end end",
        "local function r7(): (number)? return nil end",
    };
    test::LoweredRunner runner;
    // EXPECT lets the loop go on after a failure, so one run reports every form that breaks, each
    // with its source and error.
    for (const char* form : forms) EXPECT_EQ(runner.check(form), "") << form;
}

TEST(LuauParser, NodesRecordTheirPositions) {
    // The source covers three lines so that nodes can end on a later line than they start. In the
    // third line the opening backtick is at column 7, the x at 10 and the closing backtick at 12.
    ParseResult r = parse("local x: number = foo(1,\n  bar)\nreturn `a{x}`");
    // Must stop the test on failure, since the lines below walk into the tree. The streamed
    // message is evaluated only when the assertion fails, which is when there is an error to read.
    ASSERT_TRUE(r.ok()) << r.error->message;
    ASSERT_EQ(r.root->body.size, 2u);

    auto* local = r.root->body[0]->as<AstStatLocal>();
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->location, loc(0, 0, 1, 6));
    // The variable's own range is the name alone; its annotation has a separate range.
    EXPECT_EQ(local->vars[0]->location, loc(0, 6, 0, 7));
    auto* annotation = local->vars[0]->annotation->as<AstTypeReference>();
    ASSERT_NE(annotation, nullptr);
    EXPECT_EQ(annotation->name.name, "number");
    EXPECT_EQ(annotation->location, loc(0, 9, 0, 15));

    auto* call = local->values[0]->as<AstExprCall>();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->location, loc(0, 18, 1, 6));
    // The argument range takes in both parentheses: it starts at the opening one, where the range
    // of foo ends, and closes together with the call.
    EXPECT_EQ(call->argLocation, loc(0, 21, 1, 6));
    EXPECT_EQ(call->func->location, loc(0, 18, 0, 21));
    ASSERT_EQ(call->args.size, 2u);
    EXPECT_EQ(call->args[1]->location, loc(1, 2, 1, 5));

    auto* ret = r.root->body[1]->as<AstStatReturn>();
    ASSERT_NE(ret, nullptr);
    EXPECT_EQ(ret->location, loc(2, 0, 2, 13));
    auto* interp = ret->list[0]->as<AstExprInterpString>();
    ASSERT_NE(interp, nullptr);
    EXPECT_EQ(interp->location, loc(2, 7, 2, 13));
    auto* ref = interp->expressions[0]->as<AstExprLocal>();
    ASSERT_NE(ref, nullptr);
    // Compares pointers: a use refers to the very node that the declaration made, not to an equal
    // copy.
    EXPECT_EQ(ref->local, local->vars[0]);
    EXPECT_EQ(ref->location, loc(2, 10, 2, 11));
}

TEST(LuauParser, NamesResolveToTheirLocals) {
    // The name a is declared twice and used at three points, so each use shows which declaration
    // was in scope there. The name i is used both in a closure before the loop and in the loop's
    // own start value, where no local i exists.
    ParseResult r = parse(
        "local a = 1\n"
        "local function f(b)\n"
        "  local a = a + b\n"
        "  return function() return a, i end\n"
        "end\n"
        "for i = i, 2 do end");
    ASSERT_TRUE(r.ok()) << r.error->message;
    auto* outer = r.root->body[0]->as<AstStatLocal>()->vars[0];
    auto* f = r.root->body[1]->as<AstStatLocalFunction>();
    auto* inner = f->func->body->body[0]->as<AstStatLocal>();
    auto* sum = inner->values[0]->as<AstExprBinary>();
    EXPECT_EQ(sum->left->as<AstExprLocal>()->local, outer);  // the new local is not yet in scope
    EXPECT_EQ(sum->right->as<AstExprLocal>()->local, f->func->args[0]);
    // The inner a keeps a link to the declaration it hides, here the one from the main chunk.
    EXPECT_EQ(inner->vars[0]->shadow, outer);
    // It is declared inside f, one function below the main chunk, hence 1.
    EXPECT_EQ(inner->vars[0]->functionDepth, 1u);

    auto* closure = f->func->body->body[1]->as<AstStatReturn>()->list[0]->as<AstExprFunction>();
    auto* values = closure->body->body[0]->as<AstStatReturn>();
    auto* captured = values->list[0]->as<AstExprLocal>();
    ASSERT_NE(captured, nullptr);
    EXPECT_EQ(captured->local, inner->vars[0]);
    // The use sits in the anonymous function while the variable belongs to f, so it crosses a
    // function boundary and counts as an upvalue.
    EXPECT_TRUE(captured->upvalue);
    // The later for loop declares an i, but its scope does not reach back to this closure.
    EXPECT_TRUE(values->list[1]->is<AstExprGlobal>());

    auto* loop = r.root->body[2]->as<AstStatFor>();
    EXPECT_TRUE(loop->from->is<AstExprGlobal>());  // the loop variable is visible in the body only
    // The variable counts as inside the loop that declares it, so an outermost loop gives 1 and
    // not 0.
    EXPECT_EQ(loop->var->loopDepth, 1u);
}

TEST(LuauParser, ElseifChainsAreFlat) {
    ParseResult r = parse("if a then x = 1 elseif b then x = 2 elseif c then x = 3 else x = 4 end\n"
                          "y = if a then 1 elseif b then 2 else 3");
    ASSERT_TRUE(r.ok());
    auto* s = r.root->body[0]->as<AstStatIf>();
    // Three conditions make three clauses side by side in one node, with the final else kept
    // apart. Nesting each elseif in the else of the one before would make the tree as deep as the
    // chain is long, and LongSequences compiles chains of 100000.
    ASSERT_EQ(s->clauses.size, 3u);
    // A clause runs from its own keyword to the end of its block: "if a then x = 1 " is 16
    // characters, and "elseif b then x = 2" is 19 more, which gives 35.
    EXPECT_EQ(s->clauses[1].location, loc(0, 16, 0, 35));
    ASSERT_NE(s->elseBody, nullptr);
    auto* e = r.root->body[1]->as<AstStatAssign>()->values[0]->as<AstExprIfElse>();
    // The expression form is built the same way: two conditional branches, then a separate else
    // value.
    ASSERT_EQ(e->branches.size, 2u);
    EXPECT_TRUE(e->elseExpr->is<AstExprConstantNumber>());
}

TEST(LuauParser, AssignedGlobalsAreListed) {
    // The source mixes writes that count with writes that do not. A plain, compound or multiple
    // assignment to a global counts, and so does a global function. The local y does not, nor does
    // t, since only its field is written.
    ParseResult r = parse("x = 1 function g() end local y y = 2 t.z = 3 w += 1 a, b = 1, 2");
    ASSERT_TRUE(r.ok());
    std::vector<std::string_view> want = {"x", "g", "w", "a", "b"};
    // The order matters too: names are listed as they appear in the source.
    EXPECT_EQ(r.assignedGlobals, want);
}

TEST(LuauParser, SyntaxErrorsSayWhatWasExpected) {
    // The source is compiled under the chunk name "=script", so each expected message starts with
    // "script:" and a line number counted from 1, unlike the positions in the tree.
    struct Case {
        std::string_view source;
        std::string_view error;
    };
    const Case cases[] = {
        {"local x = ", "script:1: Expected identifier when parsing expression, got <eof>"},
        {"if x then", "script:1: Expected 'end' (to close 'if' at column 1), got <eof>"},
        {"if x then\n\ny = 1\n", "script:4: Expected 'end' (to close 'if' at line 1), got <eof>"},
        {"function f()\n  return 1\n  x = 2\nend", "script:3: Expected 'end' (to close 'function' at line 1), got 'x'"},
        {"local 5 = 1", "script:1: Expected identifier when parsing variable name, got '5'"},
        {"for i 1", "script:1: Expected 'in' when parsing for loop, got '1'"},
        {"for i = 1 do end", "script:1: Expected ',' when parsing index range, got 'do'"},
        {"while true end", "script:1: Expected 'do' when parsing while loop, got 'end'"},
        {"if x end", "script:1: Expected 'then' when parsing if statement, got 'end'"},
        {"repeat x = 1", "script:1: Expected 'until' (to close 'repeat' at column 1), got <eof>"},
        {"x", "script:1: Incomplete statement: expected assignment or a function call"},
        {"x.y", "script:1: Incomplete statement: expected assignment or a function call"},
        {"f().x, g() = 1, 2", "script:1: Assigned expression must be a variable or a field"},
        {"(x) = 1", "script:1: Assigned expression must be a variable or a field"},
        {"a, b += 1", "script:1: Expected '=' when parsing assignment, got '+='"},
        {"break", "script:1: break statement must be inside a loop"},
        {"continue", "script:1: continue statement must be inside a loop"},
        {"while x do local f = function() continue end end", "script:1: continue statement must be inside a loop"},
        {"function f() return ... end", "script:1: Cannot use '...' outside of a vararg function"},
        {"return 1 print(2)", "script:1: Expected <eof>, got 'print'"},
        {"while x do break x = 1 end", "script:1: Expected 'end' (to close 'while' at column 1), got 'x'"},
        {"local s = \"abc", "script:1: Malformed string; did you forget to finish it?"},
        {"local s = 'a\nb'", "script:1: Malformed string; did you forget to finish it?"},
        {"local s = '\\x4'", "script:1: String literal contains malformed escape sequence"},
        {"local s = '\\u{110000}'", "script:1: String literal contains malformed escape sequence"},
        {"local s = '\\u{}'", "script:1: String literal contains malformed escape sequence"},
        {"local s = '\\300'", "script:1: String literal contains malformed escape sequence"},
        {"local n = 0x", "script:1: Malformed number"},
        {"local n = 1.2.3", "script:1: Malformed number"},
        {"local n = 3x", "script:1: Malformed number"},
        {"local n = 0x1ffffffffffffffff", "script:1: Integer number value is out of range"},
        {"local s = [==[ abc ]=]", "script:1: Unfinished long string"},
        {"local s = [=x", "script:1: Invalid long string delimiter"},
        {"x = 1 --[[ never\nclosed", "script:1: Unfinished long comment"},
        {"local s = `abc", "script:1: Malformed interpolated string; did you forget to add a '`'?"},
        {"local s = `{}`", "script:1: Malformed interpolated string, expected expression inside '{}'"},
        {"local s = `{{x}}`",
         "script:1: Double braces are not permitted within interpolated strings; did you mean '\\{'?"},
        {"local s = `{x y}`", "script:1: Malformed interpolated string; did you forget to add a '}'?"},
        {"print `x`", "script:1: Interpolated strings cannot be used alone to call a function; wrap it in parentheses"},
        {"local x = if a then b", "script:1: Expected 'else' when parsing if then else expression, got <eof>"},
        {"local x = if a b else c", "script:1: Expected 'then' when parsing if then else expression, got 'b'"},
        {"@foo function f() end", "script:1: Invalid attribute '@foo'"},
        {"@native @native function f() end", "script:1: Cannot duplicate attribute '@native'"},
        {"@native local x = 1", "script:1: Expected 'function' after local declaration with attribute, but got 'x' instead"},
        {"@native x = 1",
         "script:1: Expected 'function', 'local function', 'const function', 'declare function' or a function type "
         "declaration after attribute, but got 'x' instead"},
        {"type T = A | B & C",
         "script:1: Mixing union and intersection types is not allowed; consider wrapping in parentheses"},
        {"local x: (number, string) = 1", "script:1: Expected '->' when parsing function type, got '='"},
        {"local x: <T>(T) = 1", "script:1: Expected '->' when parsing function type, got '='"},
        {"local x: = 1", "script:1: Expected type, got '='"},
        {"local x: `t` = 1", "script:1: Interpolated string literals cannot be used as types"},
        {"local x: function = 1",
         "script:1: Using 'function' as a type annotation is not supported, consider replacing with a function type "
         "annotation e.g. '(...any) -> ...any'"},
        {"local x: {[string]: number, [number]: string}", "script:1: Cannot have more than one table indexer"},
        {"local x: {a: number, b number}", "script:1: Expected ':' when parsing table field, got 'number'"},
        {"local x: {a number}", "script:1: Expected '}' (to close '{' at column 10), got 'number'"},
        {"local x: typeof x", "script:1: Expected '(' when parsing typeof type, got 'x'"},
        {"type = = 1", "script:1: Expected identifier when parsing expression, got '='"},
        {"type 1 = 2", "script:1: Expected identifier when parsing type name, got '1'"},
        {"type T number", "script:1: Expected '=' when parsing type alias, got 'number'"},
        {"local f = g\n(h)()",
         "script:2: Ambiguous syntax: this looks like an argument list for a function call, but could also be a "
         "start of new statement; use ';' to separate statements"},
        {"repeat if x then continue end local y = 1 until y == 1",
         "script:1: Local y used in the repeat..until condition is undefined because continue statement on line 1 "
         "jumps over it"},
        {"local x = 1 $", "script:1: Expected identifier when parsing expression, got '$'"},
        {"local caf\xC3\xA9 = 1", "script:1: Unexpected Unicode character: U+e9"},
        {"x = 1\n\xEF\xBB\xBF", "script:2: Unexpected Unicode character: U+feff"},
        {"x = {[1] 2}", "script:1: Expected '=' when parsing table field, got '2'"},
        {"t:m", "script:1: Expected '(', '{' or <string> when parsing function call, got <eof>"},
        {"local t = {1, 2", "script:1: Expected '}' (to close '{' at column 11), got <eof>"},
        {"f(1, 2", "script:1: Expected ')' (to close '(' at column 2), got <eof>"},
        {"x = a.end", "script:1: Expected identifier when parsing field name, got 'end'"},
        {"function f(a, 1) end", "script:1: Expected identifier when parsing variable name, got '1'"},
    };
    for (const Case& c : cases) {
        CompileResult r = compile(c.source, "=script");
        EXPECT_FALSE(r.ok()) << c.source;
        // A refused source must leave no generated Lua behind, not even the part before the error.
        EXPECT_TRUE(r.lua.empty()) << c.source;
        // The full text is compared, so changing the wording, the quoting or the line number of a
        // message means changing the table as well.
        EXPECT_EQ(r.error, c.error) << c.source;
    }
}

TEST(LuauParser, ErrorsNameTheChunkAsTheVmDoes) {
    // The leading = only marks the name as one to show as it is, and does not appear in the
    // message. The @ of a file name is dropped in the same way below.
    EXPECT_EQ(compile("x", "=Workspace.Script").error,
              "Workspace.Script:1: Incomplete statement: expected assignment or a function call");
    EXPECT_EQ(compile("x", "@scripts/main.luau").error,
              "scripts/main.luau:1: Incomplete statement: expected assignment or a function call");
    EXPECT_EQ(compile("\n\nx", "plain").error, "plain:3: Incomplete statement: expected assignment or a function call");
}

// Nesting beyond the limit is refused with a clear message, never by exhausting the stack, and
// whatever compiles also loads: the lowering counts nesting as the VM's own parser does.
TEST(LuauParser, NestingIsBoundedAndWhatCompilesLoads) {
    // make(n) returns a complete chunk with the construct repeated n times, and name appears only
    // in failure messages.
    struct Construct {
        const char* name;
        std::function<std::string(size_t)> make;
    };
    // Each entry drives a different recursion. For n = 2, tables give "return {{}}" and
    // if-expressions give "return if x then if x then 1 else 2 else 2". Some entries look flat in
    // the source but still nest: .. and ^ group to the right, so every further operand lies one
    // level deeper. Others, such as compound assignment and continue, put a statement that needs
    // lowering at the bottom of n blocks.
    const Construct constructs[] = {
        {"parentheses", [](size_t n) { return "return " + repeat("(", n) + "1" + repeat(")", n); }},
        {"tables", [](size_t n) { return "return " + repeat("{", n) + repeat("}", n); }},
        {"unary", [](size_t n) { return "return " + repeat("- ", n) + "1"; }},
        {"concatenation", [](size_t n) { return "return " + repeat("'a'..", n) + "'b'"; }},
        {"power", [](size_t n) { return "return " + repeat("2^", n) + "1"; }},
        {"blocks", [](size_t n) { return repeat("do ", n) + repeat("end ", n); }},
        {"functions", [](size_t n) { return repeat("local f = function() ", n) + repeat("end ", n); }},
        {"indexing", [](size_t n) { return "return " + repeat("a[", n) + "1" + repeat("]", n); }},
        {"calls", [](size_t n) { return "return " + repeat("f(", n) + repeat(")", n); }},
        {"if-expressions", [](size_t n) { return "return " + repeat("if x then ", n) + "1" + repeat(" else 2", n); }},
        {"boxed if-expressions", [](size_t n) { return "return " + repeat("if x then y else ", n) + "z"; }},
        {"interpolation", [](size_t n) { return "return " + repeat("`a{", n) + "x" + repeat("}b`", n); }},
        {"floor division", [](size_t n) { return "return a" + repeat(" // a", n); }},
        {"compound assignment", [](size_t n) { return repeat("do ", n) + "t[k()] //= 2 " + repeat("end ", n); }},
        {"continue", [](size_t n) { return repeat("while x do ", n) + "if y then continue end " + repeat("end ", n); }},
        {"repeat-continue",
         [](size_t n) { return repeat("repeat if y then continue end local z = 1 ", n) + repeat("until x ", n); }},
        {"generic for", [](size_t n) { return repeat("for k in t do ", n) + repeat("end ", n); }},
        {"types", [](size_t n) { return "local x: " + repeat("{", n) + "number" + repeat("}", n); }},
    };
    test::LoweredRunner runner;
    for (const Construct& c : constructs) {
        // Set at the first refusal, whichever side it comes from, and checked after the loop.
        bool limited = false;
        // Going up one level at a time means that every depth below the first refusal has been
        // compiled and accepted. Raising a limit beyond 260 would make the check after the loop
        // fail.
        for (size_t n = 1; n <= 260; ++n) {
            std::string source = c.make(n);
            std::string error = runner.check(source);
            if (error.empty()) continue;
            // These two phrases pick out refusals by the VM over registers or locals, which a
            // construct may meet before the nesting limit. They are accepted as a bound like any
            // other, provided they come deeper than 40.
            if (error.find("too complex") != std::string::npos || error.find("has more than") != std::string::npos) {
                EXPECT_GT(n, 40u) << c.name << ": " << error;  // the VM's register and local limits
                limited = true;
                break;
            }
            // Any other error has to be one of the two nesting messages, word for word. A chunk
            // that compiles but then fails to load for another reason is caught here. The line is
            // always 1 because the generated sources contain no line breaks.
            EXPECT_TRUE(error == "script:1: " + std::string(kNestingMessage) ||
                        error == "script:1: " + std::string(kBlockNestingMessage))
                << c.name << " at depth " << n << ": " << error;
            // Sets a floor for what scripts can rely on: 40 levels of each construct have to work.
            EXPECT_GT(n, 40u) << c.name;
            limited = true;
            break;
        }
        // Fails for a construct that was still accepted at depth 260, which would mean that
        // nothing bounds it.
        EXPECT_TRUE(limited) << c.name << " was never refused";
    }
}

// Lists that the tree keeps flat have no limit; chains that nest in the tree (operators, field
// and call suffixes) are bounded like nesting, and nothing exhausts the stack.
TEST(LuauParser, LongSequences) {
    // The first five sources are long but flat: elseif clauses, table items, interpolation parts
    // and statements are list entries in the tree. The other four are chains in which each suffix
    // or operator wraps all that came before, so 900 of them make a tree about 900 levels deep.
    // That is far more than bracket nesting is allowed in the test above.
    const std::string accepted[] = {
        "if x == 0 then " + repeat("elseif x == 1 then y = 1 ", 100000) + "end",
        "y = if x then 1 " + repeat("elseif x then 1 ", 100000) + "else 2",
        "y = {" + repeat("1, ", 200000) + "}",
        "y = `" + repeat("{1}x", 50000) + "`",
        repeat("x = 1\n", 100000),
        "y = a" + repeat(".b", 900),
        "y = a" + repeat(" + a", 900),
        "f()" + repeat("(1)", 900),
        "function a" + repeat(".b", 900) + "() end",
    };
    for (const std::string& source : accepted) {
        // Only compile is called here, so these sizes say what the parser and the lowering accept,
        // not what the VM would load.
        CompileResult r = compile(source, "=script");
        // The source is cut to 60 characters because the longest runs to megabytes: 100000 clauses
        // of 25 characters are 2.5 million.
        EXPECT_TRUE(r.ok()) << source.substr(0, 60) << ": " << r.error;
    }
    // The first four are chains accepted above at 900 links, now with 200000, so their limit lies
    // somewhere between. The last three never close their brackets or finish their operand.
    const std::string refused[] = {
        "y = a" + repeat(".b", 200000),
        "y = a" + repeat(" + a", 200000),
        "f()" + repeat("(1)", 200000),
        "function a" + repeat(".b", 200000) + "() end",
        repeat("(", 1000000),
        "x = " + repeat("{", 1000000),
        "x = " + repeat("- ", 1000000),
    };
    // Expecting the nesting message also for the unfinished sources shows that the parser gives up
    // on the way down. Had it read on to the end of the text, it would have reported a missing
    // bracket or expression instead.
    for (const std::string& source : refused)
        EXPECT_EQ(compile(source, "=script").error, "script:1: " + std::string(kNestingMessage)) << source.substr(0, 60);
}

}  // namespace
}  // namespace orvane::luau
