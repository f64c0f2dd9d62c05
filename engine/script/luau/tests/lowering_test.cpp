/*
 * Compiles Luau source to Lua text and checks what that text does when it runs. Most tests are
 * tables of small programs that runPrograms feeds to a LoweredRunner, comparing the printed output
 * after making sure that compiling, loading and running gave no error. The others look at runtime
 * error messages, at the lowered text itself, at stopping the parser and the lowering through a
 * CompileWatch, and at the limit on source size. A case's name appears in its failure message, so
 * a table can grow without a new test.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/script/luau/frontend/compiler.h"
#include "engine/script/luau/frontend/lowering.h"
#include "engine/script/luau/tests/run_lowered.h"

namespace orvane::luau {
namespace {

// The output is the whole text the program prints: print puts a tab between values and a newline
// after each call, so "1\tx\tnil\n" is one call with three values.
struct Program {
    const char* name;
    const char* source;
    const char* output;
};

// Takes the half-open range from begin to end. The three error strings are checked before the
// output and name the stage that failed, since a program that didn't load would otherwise show
// only as missing output. The checks are EXPECTs, so one bad program doesn't hide the ones after
// it.
void runPrograms(const Program* begin, const Program* end) {
    for (const Program* p = begin; p != end; ++p) {
        // A new runner for each program, because several of them set globals or replace pairs,
        // next and others, which must not carry over to the next program.
        test::LoweredRunner runner;
        test::RunResult r = runner.run(p->source);
        EXPECT_EQ(r.compileError, "") << p->name;
        EXPECT_EQ(r.loadError, "") << p->name;
        EXPECT_EQ(r.runError, "") << p->name;
        EXPECT_EQ(r.output, p->output) << p->name;
    }
}

TEST(LuauLowering, Statements) {
    // Types, casts and attributes must leave no trace at run time, except that a cast cuts a call
    // to one value, as parentheses do: two() :: number prints 1, not 1 and 2. The until condition
    // of a repeat loop sees the locals of the body: done is false with i at 0 and 1, true with i
    // at 2, and i += 1 still runs, so 3 is printed. A call that isn't last in a list gives one
    // value, hence 1, 1, 2 for print(two(), two()).
    const Program programs[] = {
        {"locals with types", "local a: number, b: string = 1, 'x' local c: {number}? print(a, b, c)", "1\tx\tnil\n"},
        {"multiple assignment swaps", "local a, b = 1, 2 a, b = b, a print(a, b)", "2\t1\n"},
        {"byte-order mark skipped", "\xEF\xBB\xBFprint('bom')", "bom\n"},
        {"do block scope", "local x = 1 do local x = 2 print(x) end print(x)", "2\n1\n"},
        {"while and break", "local i = 0 while true do i += 1 if i == 3 then break end end print(i)", "3\n"},
        {"repeat sees body locals", "local i = 0 repeat local done = i >= 2 i += 1 until done print(i)", "3\n"},
        {"if chains", "for i = 1, 4 do if i == 1 then print('one') elseif i == 2 then print('two') "
                      "elseif i == 3 then print('three') else print('many') end end",
         "one\ntwo\nthree\nmany\n"},
        {"numeric for steps", "for i = 3, 1, -1 do print(i) end for i = 0, 1, 0.5 do print(i) end", "3\n2\n1\n0\n0.5\n1\n"},
        {"functions and methods",
         "local obj = {n = 1} function obj:add(k) self.n += k return self end function obj.get(o) return o.n end "
         "obj:add(2):add(3) print(obj.get(obj), obj:get())",
         "6\t6\n"},
        {"nested function names", "local m = {a = {}} function m.a.f() return 'f' end function m.a:g() return self == m.a end "
                                  "print(m.a.f(), m.a:g())",
         "f\ttrue\n"},
        {"local function recursion", "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end print(fib(15))",
         "610\n"},
        {"varargs", "local function f(...) return select('#', ...), ... end print(f(1, nil, 3)) print(select('#', ...))",
         "3\t1\tnil\t3\n0\n"},
        {"multiple returns expand last", "local function two() return 1, 2 end print(two(), two()) print((two()))",
         "1\t1\t2\n1\n"},
        {"attributes vanish", "@native local function a() return 1 end @checked @deprecated function b() return 2 end "
                              "local c = @native function() return 3 end print(a(), b(), c())",
         "1\t2\t3\n"},
        {"types vanish",
         "type Point<T = number> = {x: T, y: T} export type Cb<A...> = (A...) -> () "
         "type function Id(t) return t end\n"
         "local function id<T>(x: T): T return x end local p: Point = {x = 1, y = 2} "
         "print(id(p.x), (p.y :: any) :: number)",
         "1\t2\n"},
        {"casts keep one value", "local function two() return 1, 2 end print(two() :: number) print((two() :: any))", "1\n1\n"},
        {"contextual keywords as names",
         "local type = type local continue = 1 local export = {type = 2} print(type(continue), export.type) "
         "continue = 3 print(continue)",
         "number\t2\n3\n"},
        {"semicolons", "local a = 1; local b = 2; print(a + b);", "3\n"},
        {"statement starting with a parenthesis", "local f = print; (f)('called')", "called\n"},
    };
    runPrograms(std::begin(programs), std::end(programs));
}

// A chain of more than 64 elseif clauses is written as separate if statements (the VM's parser is
// quadratic in a chain's length): still the first true clause alone runs, no later condition is
// evaluated, the else runs when none holds, and loop exits and returns in a clause still work. A
// chain of 300,000 clauses compiles and loads.
TEST(LuauLowering, LongElseifChains) {
    // The function is adds to tested each time a condition is evaluated, so the second value pick
    // returns is the number of conditions tried. pick(70) must give 70, and pick(0) goes through
    // all 100 before the else. A count that is too high means that clauses after the match were
    // still tested.
    std::string chain = "local function pick(x) local tested = 0 local function is(n) tested += 1 return x == n end ";
    chain += "if is(1) then return 'one', tested ";
    // One if and 99 elseif clauses, enough to pass the limit of 64 at which a chain is split.
    for (int i = 2; i <= 100; ++i) chain += "elseif is(" + std::to_string(i) + ") then return '" + std::to_string(i) + "', tested ";
    chain += "else return 'none', tested end end ";
    chain += "print(pick(1)) print(pick(70)) print(pick(100)) print(pick(0)) ";
    // With i at 1 every clause fails and the else prints. With i at 2 the first elseif breaks, and
    // that break has to leave the script's own for loop from inside a split chain; otherwise "loop
    // 2" or "loop 3" would be printed as well.
    chain += "for i = 1, 3 do if i == 0 then print('no') ";
    for (int i = 0; i < 70; ++i) chain += "elseif i == 2 then break ";
    chain += "else print('loop', i) end end";
    test::LoweredRunner runner;
    const test::RunResult r = runner.run(chain);
    // The three errors are joined so that one check covers every stage and shows whichever text
    // isn't empty.
    EXPECT_EQ(r.compileError + r.loadError + r.runError, "");
    EXPECT_EQ(r.output, "one\t1\n70\t70\n100\t100\nnone\t100\nloop\t1\n");

    // a is false, so each of the 300,000 conditions is tried before the final print. Only the
    // output is compared: a failure to compile, load or run would leave it without "compiled".
    std::string huge = "local a = false if a then ";
    for (int i = 0; i < 300000; ++i) huge += "elseif a then ";
    huge += "end print('compiled')";
    EXPECT_EQ(runner.run(huge).output, "compiled\n");
}

TEST(LuauLowering, Continue) {
    // A continue in a repeat loop still goes on to the until condition. In the case that reads
    // stop, the first pass sets stop to false, n becomes 1 and continue skips the print; the
    // passes with n at 2 and 3 print, and stop is true in the last. When sq is declared after the
    // continue, the condition doesn't use it, so skipping its declaration is allowed. Lua accepts
    // return only as the last statement of a block, so a body that ends in one can't simply have
    // more code put after it. Closures keep the i of their own iteration, 1 and 3.
    const Program programs[] = {
        {"while", "local i = 0 while i < 5 do i += 1 if i % 2 == 0 then continue end print(i) end", "1\n3\n5\n"},
        {"repeat", "local i = 0 repeat i += 1 if i == 2 then continue end print(i) until i >= 3", "1\n3\n"},
        {"numeric for", "for i = 1, 4 do if i == 3 then continue end print(i) end", "1\n2\n4\n"},
        {"generic for", "for _, v in ipairs({5, 6, 7}) do if v == 6 then continue end print(v) end", "5\n7\n"},
        {"generalized for", "for k, v in {10, 20, 30} do if k == 1 then continue end print(v) end", "20\n30\n"},
        {"nested loops continue the inner one",
         "for i = 1, 2 do for j = 1, 3 do if j == 2 then continue end print(i, j) end end",
         "1\t1\n1\t3\n2\t1\n2\t3\n"},
        {"from a nested block", "for i = 1, 3 do do if i == 2 then continue end end print(i) end", "1\n3\n"},
        {"repeat with locals after the continue",
         "local i = 0 repeat i += 1 if i < 3 then continue end local sq = i * i print(sq) until i >= 4",
         "9\n16\n"},
        {"repeat condition reads an earlier local",
         "local n = 0 repeat local stop = n >= 2 n += 1 if n == 1 then continue end print(n) until stop", "2\n3\n"},
        {"body ending in return", "local function f() for i = 1, 3 do if i < 3 then continue end return i end end print(f())",
         "3\n"},
        {"body ending in break", "for i = 1, 5 do if i < 2 then continue end print(i) break end", "2\n"},
        {"closures see their own iteration",
         "local fs = {} for i = 1, 3 do if i == 2 then continue end fs[#fs + 1] = function() return i end end "
         "print(fs[1](), fs[2]())",
         "1\t3\n"},
        {"continue in a function inside a loop",
         "for i = 1, 2 do local f = function() for j = 1, 2 do if j == 1 then continue end print(i, j) end end f() end",
         "1\t2\n2\t2\n"},
    };
    runPrograms(std::begin(programs), std::end(programs));
}

TEST(LuauLowering, CompoundAssignment) {
    // The target's object and key are evaluated once, although the statement both reads and writes
    // the field: four statements call obj four times and key twice, and t[2] goes from 10 to 30 to
    // 7. The old value is read before the right side runs, so t.v += bump() is 1 + 1 even though
    // bump sets t.v to 100 in between. The right side is a unit: x *= 1 + 2 makes 6 from 2, where
    // pasting the text unparenthesised would make 4.
    const Program programs[] = {
        {"every operator",
         "local x = 10 x += 5 print(x) x -= 3 print(x) x *= 2 print(x) x /= 8 print(x) x //= 1 print(x) "
         "x %= 2 print(x) x ^= 3 print(x) x ..= '!' print(x)",
         "15\n12\n24\n3\n3\n1\n1\n1!\n"},
        {"target evaluated once",
         "local n, k = 0, 0 local t = {a = 1, [2] = 10} "
         "local function obj() n += 1 return t end local function key() k += 1 return 2 end "
         "obj().a += 1 obj()[key()] *= 3 obj()[key()] //= 4 obj().a ..= 'x' "
         "print(t.a, t[2], n, k)",
         "2x\t7\t4\t2\n"},
        {"value read before the right side runs",
         "local t = {v = 1} local function bump() t.v = 100 return 1 end t.v += bump() print(t.v)", "2\n"},
        {"globals and upvalues",
         "g = 1 g += 1 local u = 1 local function f() u *= 5 g ..= 'x' end f() print(g, u)", "2x\t5\n"},
        {"metamethods see one index each",
         "local log = {} local store = {x = 1} "
         "local p = setmetatable({}, {__index = function(_, k) log[#log + 1] = 'get ' .. k return store[k] end, "
         "__newindex = function(_, k, v) log[#log + 1] = 'set ' .. k store[k] = v end}) "
         "p.x += 1 print(store.x, table.concat(log, ', '))",
         "2\tget x, set x\n"},
        {"right side is one expression", "local x = 2 x *= 1 + 2 print(x) local s = 'a' s ..= 'b' .. 'c' print(s)", "6\nabc\n"},
    };
    runPrograms(std::begin(programs), std::end(programs));
}

// Many of these forms have no direct counterpart in plain Lua, so the cases look for the places
// where a simple rewrite goes wrong: precedence, the number of values, the order of evaluation,
// and results that are nil or false.
TEST(LuauLowering, Expressions) {
    // If-expressions can't be lowered to "c and a or b" when a may be nil or false: with true, nil
    // and 1 that form gives 1 where nil is expected. Only the chosen branch runs, which the log
    // cadgh shows: c picks a, then d is tested and rejected, and g picks h. Floor division rounds
    // down, so -7 // 2 is -4, and it binds like multiplication: 2 + 9 // 2 * 2 is 2 + 4 * 2, or
    // 10. An interpolated call gives exactly one value, nil when it returns none.
    const Program programs[] = {
        {"number forms", "print(0x10, 0B101, 1_000_000, 1e3, .5, 0xff_ff)", "16\t5\t1000000\t1000\t0.5\t65535\n"},
        {"huge numbers", "print(1e999, -1e999, 0xFFFFFFFFFFFFFFFF == 2^64)", "inf\t-inf\ttrue\n"},
        {"string escapes", "print('\\x41\\u{42}\\67', #'\\0\\0', 'a\\z\n    b', [==[x]]y]==], \"q\\\"\")",
         "ABC\t2\tab\tx]]y\tq\"\n"},
        {"escaped bytes survive", "local s = '\\1\\127\\255\\r\\n\\\\' print(#s, s:byte(1, -1))",
         "6\t1\t127\t255\t13\t10\t92\n"},
        {"precedence", "print(2 ^ -2, -2 ^ 2, not nil == true, 1 + 2 * 3, (1 + 2) * 3, 2 ^ 3 ^ 2, 'a' .. 1 + 2)",
         "0.25\t-4\ttrue\t7\t9\t512\ta3\n"},
        {"length", "local t, s = {1, 2}, 'abc' t[#t + 1] = #s local u = {v = t} "
         "print(#t, #u.v, (#t) ^ 2, -#s, #'x' .. #{}, #(#s .. ''), (function() return #t end)())",
         "3\t3\t9\t-3\t10\t1\t3\n"},
        {"floor division",
         "print(7 // 2, -7 // 2, 7 // -2, 7.5 // 2, '9' // 2, 1 // 0, 2 + 9 // 2 * 2, 2 ^ 3 // 3, -9 // 4)",
         "3\t-4\t-4\t3\t4\tinf\t10\t2\t-3\n"},
        {"floor division metamethods",
         "local mt = {__idiv = function(a, b) return 'idiv' end} local t = setmetatable({}, mt) "
         "local u = newproxy(true) getmetatable(u).__idiv = function(a, b) return type(a) .. '/' .. type(b) end "
         "print(t // 1, 1 // t, u // 2, 2 // u)",
         "idiv\tidiv\tuserdata/number\tnumber/userdata\n"},
        {"interpolation",
         "local name, n = 'world', 3 print(`hello {name}!`, `{n} + {n} = {n + n}`, `{nil} {true}`, `plain`, ``)",
         "hello world!\t3 + 3 = 6\tnil true\tplain\t\n"},
        {"interpolation escapes and nesting",
         "local x = 1 print(`\\{x} = {x}`, `a{`b{x}c`}d`, `\\``, `{ ({1, 2})[2] }`, `{'}'}`)",
         "{x} = 1\tab1cd\t`\t2\t}\n"},
        {"interpolation uses tostring",
         "local v = setmetatable({}, {__tostring = function() return 'custom' end}) print(`<{v}>`, `{1.5}`)",
         "<custom>\t1.5\n"},
        {"interpolation takes one value of a call",
         "local function none() end local function two() return 1, 2 end print(`{none()}|{two()}`) "
         "local function v(...) return `{...}` end print(v(), v(3, 4))",
         "nil|1\nnil\t3\n"},
        {"interpolation evaluates once, in order",
         "local log = '' local function f(s) log ..= s return s end local r = `{f('a')}{f('b')}{f('c')}` print(r, log)",
         "abc\tabc\n"},
        {"if-expressions",
         "local function pick(n) return if n == 1 then 'one' elseif n == 2 then 'two' else 'other' end "
         "print(pick(1), pick(2), pick(3))",
         "one\ttwo\tother\n"},
        {"if-expressions yield nil and false",
         "local x = if true then nil else 1 local y = if 1 then false else true local z = if false then 1 elseif true then nil else 3 "
         "print(x, y, z)",
         "nil\tfalse\tnil\n"},
        {"if-expressions evaluate one branch",
         "local log = '' local function f(s) log ..= s return s end local v = if f('c') then f('a') else f('b') "
         "local w = if not f('d') then f('e') elseif f('g') then f('h') else f('i') print(v, w, log)",
         "a\th\tcadgh\n"},
        {"if-expressions keep one value",
         "local function two() return 1, 2 end print(if true then two() else 0) "
         "print(1 + if false then 1 else 2, (if true then 'a' else 'b') .. 'c')",
         "1\n3\tac\n"},
        {"if-expressions returned",
         "local function two() return 1, 2 end "
         "local function f(n, ...) return if n == 1 then nil elseif n == 2 then two() else if n == 3 then false else ... end "
         "print(f(1), f(2), f(3), f(4, 'v'), select('#', f(2)))",
         "nil\t1\tfalse\tv\t1\n"},
        {"if-expressions assigned",
         "local a = 1 a = if a == 1 then nil else 2 g = if a == nil then false else true local b = if g then 1 else nil "
         "print(a, g, b)",
         "nil\tfalse\tnil\n"},
        {"if-expression initializer sees the outer name",
         "local x = 5 do local x = if x > 1 then x * 2 else 0 print(x) end local print = if print then print else nil "
         "print(x)",
         "10\n5\n"},
        {"if-expression conditions with operators",
         "local a, b = false, 5 print(if a or b then 'x' else 'y', if a and b then 'x' else a or 'z')", "x\tz\n"},
        {"tables", "local t = {1, 2; n = 3, ['k'] = 4, [10] = 5, nested = {6}} print(#t, t.n, t.k, t[10], t.nested[1])",
         "2\t3\t4\t5\t6\n"},
        {"call forms", "local function f(x) return type(x) end print(f'str', f{1}, f[[long]], ('abc'):upper(), #'x')",
         "string\ttable\tstring\tABC\t1\n"},
        {"anonymous functions with types",
         "local add = function<T>(a: number, b: number, ...: number): number return a + b + select('#', ...) end "
         "print(add(1, 2, 3, 4))",
         "5\n"},
    };
    runPrograms(std::begin(programs), std::end(programs));
}

TEST(LuauLowering, GeneralizedIteration) {
    // What a loop does depends on the value it gets at run time. __iter comes first, and its
    // results replace the table's own contents, so {9, 9} with an __iter over {7} prints only 7. A
    // table with __call and no __iter is called as the iterator, and any other table is walked by
    // key. The last case sends a table, an iterator function, a userdata and an empty table
    // through the same loop in count, so the choice has to be made on each run of the loop and
    // can't be fixed when compiling.
    const Program programs[] = {
        {"array part in order", "for i, v in {'a', 'b', 'c'} do print(i, v) end", "1\ta\n2\tb\n3\tc\n"},
        {"hash part", "local n = 0 for k, v in {x = 1, y = 2} do n += v end print(n)", "3\n"},
        {"__iter", "local t = setmetatable({}, {__iter = function(self) local i = 0 "
                   "return function() i += 1 if i <= 2 then return i, i * 10 end end end}) "
                   "for k, v in t do print(k, v) end",
         "1\t10\n2\t20\n"},
        {"__iter ignores contents",
         "local t = setmetatable({9, 9}, {__iter = function(self) return next, {7} end}) for k, v in t do print(k, v) end",
         "1\t7\n"},
        {"__call", "local n = 0 local t = setmetatable({}, {__call = function(self, state, last) n += 1 "
                   "if n <= 2 then return n end end}) for v in t do print(v) end",
         "1\n2\n"},
        {"metatable without __iter walks the table",
         "local t = setmetatable({5}, {__index = function() return 0 end}) for k, v in t do print(k, v) end", "1\t5\n"},
        {"userdata with __iter",
         "local u = newproxy(true) getmetatable(u).__iter = function() return ipairs({'u'}) end for k, v in u do print(k, v) end",
         "1\tu\n"},
        {"iterator functions", "local function range(n) local i = 0 return function() i += 1 if i <= n then return i end end end "
                               "for i in range(3) do print(i) end",
         "1\n2\n3\n"},
        {"pairs, ipairs and next forms",
         "for k, v in pairs({7}) do print(k, v) end for i, v in ipairs({8}) do print(i, v) end "
         "for k, v in next, {9} do print(k, v) end",
         "1\t7\n1\t8\n1\t9\n"},
        {"one loop site sees many kinds",
         "local function count(x) local n = 0 for _ in x do n += 1 end return n end "
         "local u = newproxy(true) getmetatable(u).__iter = function() return next, {1, 2} end "
         "print(count({1, 2, 3}), count(string.gmatch('a b c d', '%a')), count(u), count({}))",
         "3\t4\t2\t0\n"},
    };
    runPrograms(std::begin(programs), std::end(programs));
}

// Names that the lowering uses for itself stay the script's own.
TEST(LuauLowering, ScriptNamesNeverMeetLoweringNames) {
    // A script may use names such as __Lidiv, __Lh or goto for its own locals, globals and fields,
    // and they must hold its values while // and generalized loops keep working beside them. The
    // reverse matters too. In the case with a replaced global next, "mine" is printed once, by the
    // script's direct call; the loop over {8} doesn't go through the replacement. An explicit call
    // to a replaced pairs, however, has to reach the script's version.
    const Program programs[] = {
        {"locals named like helpers",
         "local pairs, goto, __Lidiv, __Lu_pairs, __Lh = 1, 2, 3, 4, 5 print(pairs, goto, __Lidiv, __Lu_pairs, __Lh) "
         "print(7 // 2) for k, v in {1} do print(k, v) end",
         "1\t2\t3\t4\t5\n3\n1\t1\n"},
        {"parameters named like helpers", "local function f(pairs, __Lbox) return pairs + __Lbox end print(f(1, 2))", "3\n"},
        {"globals named like helpers",
         "__Lpairs = 'g1' __Lgenv = 'g2' goto = 'g3' print(__Lpairs, __Lgenv, goto) __Lpairs ..= '!' print(__Lpairs)",
         "g1\tg2\tg3\ng1!\n"},
        {"fields and methods named goto",
         "local t = {goto = 1} t.goto += 1 local m = {v = 'm'} function m.goto() return 'f' end "
         "function m:goto2() return self.v end m.goto3 = function(self, x) return self.v .. x end "
         "print(t.goto, m.goto(), m:goto2(), m:goto3('!'), ({goto = 'k'}).goto)",
         "2\tf\tm\tm!\tk\n"},
        {"method named goto", "local m = {v = 'm'} function m:goto(x) return self.v .. x end print(m:goto('?'))", "m?\n"},
        {"global function named goto", "function goto() return 'g' end print(goto())", "g\n"},
        {"global pairs replaced by the script",
         "local real = pairs pairs = function(t) print('mine') return real(t) end for k, v in pairs({4}) do print(k, v) end",
         "mine\n1\t4\n"},
        {"global pairs used as a value", "local p = pairs print(p == next, type(p), select('#', pairs({})))", "false\tfunction\t3\n"},
        {"locals named next",
         "local next = next local t = setmetatable({}, {__iter = function() return next, {'i'} end}) "
         "for k, v in t do print(k, v) end print(next({5})) "
         "do local function next() return 'mine' end for k in {1} do print(next(), k) end end "
         "for k, v in {2} do print(k, v) end",
         "1\ti\n1\t5\nmine\t1\n1\t2\n"},
        {"parameters and loop variables named next",
         "local function f(next) for k in {1} do print(next, k) end end f('p') "
         "for next = 1, 2 do for k in {3} do print(next, k) end end",
         "p\t1\n1\t1\n2\t1\n"},
        {"global next replaced by the script",
         "local real = next next = function(t, k) print('mine') return real(t, k) end print(next({7})) "
         "for k, v in {8} do print(k, v) end",
         "mine\n1\t7\n1\t8\n"},
        {"global next as a value", "print(next == rawget(_G, 'next'), next({}))", "true\tnil\n"},
    };
    runPrograms(std::begin(programs), std::end(programs));
}

// Lowering drops types and comments and rewrites expressions, yet a message must still give the
// line of the Luau source.
TEST(LuauLowering, RuntimeErrorsNameTheSourceLine) {
    struct Case {
        const char* name;
        const char* source;
        const char* error;
    };
    const Case cases[] = {
        {"plain", "local x = 1\n\nerror('boom')", "script:3: boom"},
        {"after a long string", "local s = [[a\nb\nc]] error('x')", "script:3: x"},
        {"after a multi-line string escape", "local s = 'a\\\nb\\z\n\n  c' error('x')", "script:4: x"},
        {"inside a table constructor", "local t = {\n  a = 1,\n  b = error('in table'),\n}", "script:3: in table"},
        {"inside an if-expression", "local v = if true\n  then error('branch')\n  else 1", "script:2: branch"},
        {"inside interpolation", "local s = `a{\n  error('interp')\n}`", "script:2: interp"},
        {"after types and comments",
         "type T = {\n  x: number,\n}\n--[[ long\ncomment ]]\nlocal y: T = nil\nerror('late')",
         "script:7: late"},
        {"compound assignment", "local t = {}\n\nt.x += 1", "script:3: attempt to perform arithmetic (add) on nil and number"},
        {"floor division", "local a\nlocal b = a // 2", "script:2: attempt to perform arithmetic (idiv) on nil and number"},
        {"floor division of one type", "local b = {} // {}", "script:1: attempt to perform arithmetic (idiv) on table"},
        {"iterating nil", "local t\n\nfor k in t do end", "script:3: attempt to iterate over a nil value"},
        {"pairs of nil names pairs", "local t\nfor k in pairs(t) do end", "script:2: invalid argument #1 to 'pairs' (table expected, got nil)"},
        {"next of nil names next", "local t\nlocal k = next(t)", "script:2: invalid argument #1 to 'next' (table expected, got nil)"},
        {"continue loop", "for i = 1, 2 do\n  if i == 1 then continue end\n  error('second')\nend", "script:3: second"},
        {"chunk name without '='", "error('x')", "script:1: x"},
        {"length of a local", "local t\n\nlocal n = #t", "script:3: attempt to get length of a nil value"},
        {"length of a field, returned", "local t = {}\n\nreturn #t.x", "script:3: attempt to get length of a nil value"},
        {"length of a call", "local n = #(function() return 5 end)()", "script:1: attempt to get length of a number value"},
    };
    // All cases share one runner, so a script that ends in an error must leave it fit for the
    // next.
    test::LoweredRunner runner;
    for (const Case& c : cases) {
        test::RunResult r = runner.run(c.source);
        EXPECT_EQ(r.compileError, "") << c.name;
        EXPECT_EQ(r.loadError, "") << c.name;
        EXPECT_EQ(r.runError, c.error) << c.name;
    }
}

// With next set to nil, the loop over {1} still has to walk the table, and `{2}` must give 2 and
// not "hijacked" after tostring is replaced. __Lh and __Liter are read here as ordinary globals
// that nobody has set, so both print as nil.
TEST(LuauLowering, HelpersAreOutOfTheScriptsReach) {
    test::LoweredRunner runner;
    // The helper table is not a global, and replacing the globals that helpers captured changes nothing.
    test::RunResult r = runner.run(
        "next = nil tostring = function() return 'hijacked' end "
        "for k, v in {1} do print(k, v) end print(`{2}`, __Lh, __Liter)");
    EXPECT_EQ(r.runError, "");
    EXPECT_EQ(r.output, "1\t1\n2\tnil\tnil\n");
}

TEST(LuauLowering, LoweredTextKeepsLines) {
    // Six newlines make seven lines: two blank lines, a table over three lines, and a comment with
    // no newline after it.
    std::string source = "local a = 1\n\n\nlocal b = {\n  c = 2,\n}\n-- trailing comment";
    CompileResult r = compile(source, "=script");
    ASSERT_TRUE(r.ok()) << r.error;
    // The factory prefix shares line 1 with the script; the closing `end` follows its 7 lines.
    size_t lines = 1;
    // Adds 1 for each newline. The count starts at 1 because n newlines separate n + 1 lines.
    for (char c : r.lua) lines += c == '\n';
    EXPECT_EQ(lines, 8u);
    // The newline before end is needed: this source finishes in a line comment, which would
    // otherwise swallow the end and leave the factory function open.
    EXPECT_EQ(r.lua.substr(r.lua.size() - 4), "\nend");
    // Spacing inside a line isn't kept, only the line breaks: "local a = 1" comes out as "local
    // a=1;" straight after the opening of the function.
    EXPECT_NE(r.lua.find("return function(...)local a=1;"), std::string::npos);
}

// A compile watch is asked as the lexer, the parser and the lowering go, in proportion to their
// work, and each stops at the check that says so.
TEST(LuauLowering, ACompileWatchStopsEachStageWhereItSaysSo) {
    // Long enough for each stage to ask the watch many times. The program is parsed and lowered
    // but never run, so the undefined i does no harm.
    std::string source;
    for (int i = 0; i < 20000; ++i) source += "a = i + 2 print(a, 'x')\n";
    // State handed to the check through its context pointer. Calls are counted from 1, so a stopAt
    // of 0 is never matched and the counter only measures.
    struct Counter {
        int calls = 0;
        int stopAt = 0;  // 0: never
    };
    // Says stop on exactly one call, the one whose number equals stopAt. It captures nothing and
    // gets at its counter through context.
    const CompileWatch::Check check = [](void* context) {
        auto* counter = static_cast<Counter*>(context);
        return ++counter->calls == counter->stopAt;
    };
    // Parsed with no watch active, so the checks counted for lower later on are its own and none
    // come from the parser.
    const ParseResult parsed = parse(source);
    ASSERT_TRUE(parsed.ok());
    int parseChecks = 0, lowerChecks = 0;
    {
        // The watch isn't passed to parse: it is in force while the object lives. The braces end
        // it before the next one begins, and keep the two counts apart.
        Counter counter;
        CompileWatch watch(check, &counter);
        ASSERT_TRUE(parse(source).ok());
        parseChecks = counter.calls;
        EXPECT_FALSE(watch.stopped());
    }
    {
        Counter counter;
        CompileWatch watch(check, &counter);
        ASSERT_FALSE(lower(parsed).error);
        lowerChecks = counter.calls;
        EXPECT_FALSE(watch.stopped());
    }
    // With at least 10 checks, the first, middle and last check used below are three different
    // points in the work.
    EXPECT_GE(parseChecks, 10);
    EXPECT_GE(lowerChecks, 10);
    // Gives both stages one signature so that a single loop can drive them; each lambda ignores
    // the argument it has no use for.
    struct Stage {
        const char* name;
        int checks;
        void (*run)(std::string_view source, const ParseResult& parsed);
    };
    const Stage stages[] = {
        {"parse", parseChecks, [](std::string_view s, const ParseResult&) { parse(s); }},
        {"lower", lowerChecks, [](std::string_view, const ParseResult& p) { lower(p); }},
    };
    for (const Stage& stage : stages) {
        // Stops at the first, the middle and the last check counted above, for example 1, 20 and
        // 40 of 40. This relies on a stage asking equally often each time it gets the same input;
        // if it asked less often, the last stop would never be reached and nothing would be
        // thrown.
        for (int stopAt : {1, stage.checks / 2, stage.checks}) {
            Counter counter{0, stopAt};
            CompileWatch watch(check, &counter);
            EXPECT_THROW(stage.run(source, parsed), CompileStopped) << stage.name << " " << stopAt;
            // A stage that went on after being told to stop would have asked again, and the count
            // would be higher than stopAt.
            EXPECT_EQ(counter.calls, stopAt) << stage.name;
            EXPECT_TRUE(watch.stopped()) << stage.name;
        }
    }
    // Outside a watch nothing is asked, and the front end compiles as before.
    EXPECT_TRUE(compile(source, "=x").ok());
}

// A source longer than the front end takes is refused with a message that says so, before any
// work on it.
TEST(LuauLowering, ASourceTooLongIsRefused) {
    // One byte over the limit. Spaces are enough, as the length alone must cause the refusal.
    const std::string source(kMaxSourceBytes + 1, ' ');
    const CompileResult result = compile(source, "=Workspace.Script");
    // The leading = of the chunk name marks it as a name to show as it stands and is left out of
    // the message.
    EXPECT_EQ(result.error, "Workspace.Script: script source of 8388609 bytes is too large to compile (the most is "
                            "8388608 bytes)");
    // The limit is inclusive: exactly 8388608 bytes still compile, here as a program with no
    // statements.
    EXPECT_TRUE(compile(std::string(kMaxSourceBytes, ' '), "=Workspace.Script").ok());
}

}  // namespace
}  // namespace orvane::luau
