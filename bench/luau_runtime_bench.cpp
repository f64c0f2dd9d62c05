// Luau programs against the same programs written in plain Lua, on the same VM with the same
// interrupt hook armed: the Luau side goes through the front end and the script VM, the Lua side
// is loaded as it is onto a sandboxed thread of an identical VM. A third column runs the Lua
// side on a bare VM state (standard libraries, no sandbox, the same count hook) for scale.
//
//   luau_runtime_bench [runs]            all programs, each side runs times (default 7): medians
//                                        of thread CPU time, the sides taking turns
//   luau_runtime_bench luau|lua NAME [n]  one side of one program, n times (default 1), for
//                                        timing whole processes from outside
//   luau_runtime_bench file PATH          runs one program file (bench/luau/*.luau through the
//                                        front end, *.lua as it is) on the script VM with the
//                                        budget armed, its print to standard output: the
//                                        programs of bench/luau, timed as whole processes
//   luau_runtime_bench compare [-n RUNS] YARDSTICK PATH...
//                                        times each program (a file, or every *.luau of a folder)
//                                        as a whole process, this program's file mode against
//                                        YARDSTICK run as `YARDSTICK -O2 FILE`, in RUNS pairs
//                                        (default 5) taken in turn; checks that both print the
//                                        same, and prints processor times (user + system), the
//                                        median of the pairs' ratios and their geometric mean
//   luau_runtime_bench phases PATH        file mode that also writes, as its last line, the
//                                        process's processor time at each step: before main
//                                        (loading the program, its libraries and their set-up),
//                                        making the script VM, loading the script (front end and
//                                        VM parser), running it, closing the VM
//   luau_runtime_bench outside [-n RUNS] YARDSTICK PATH...
//                                        what each program costs outside its own code: runs it
//                                        in phases mode and under YARDSTICK, and each once more
//                                        with `do return end` before its first line (start-up,
//                                        compiling and exit, nothing run), RUNS times in turn
//                                        (default 5); prints medians of processor times

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_stats.h"
#include "engine/script/luau/luau_api.h"
#include "engine/script/script_vm.h"

extern "C" {
#include <luajit.h>
#include <lualib.h>
}

namespace {

using orvane::bench::median;
using orvane::bench::threadCpuSeconds;

// One benchmark written twice: the two texts have to compute the same value, as main compares the
// checksums of both sides and stops when they differ. The luau text goes through the front end of
// the script VM; the lua text is used unchanged both on the script VM and on the bare VM. A name
// is also what the one-program mode matches on the command line.
struct Program {
    const char* name;
    const char* luau;
    const char* lua;
};

// Each program ends by storing its checksum in the global `result`.
const Program kPrograms[] = {
    {"fib",
     R"(
local function fib(n: number): number
    if n < 2 then
        return n
    end
    return fib(n - 1) + fib(n - 2)
end
result = fib(29)
)",
     R"(
local function fib(n)
    if n < 2 then
        return n
    end
    return fib(n - 1) + fib(n - 2)
end
result = fib(29)
)"},
    {"n-body",
     R"(
type Body = {x: number, y: number, z: number, vx: number, vy: number, vz: number, mass: number}
local sqrt = math.sqrt
local PI = math.pi
local SOLAR_MASS = 4 * PI * PI
local DAYS_PER_YEAR = 365.24
local function body(x: number, y: number, z: number, vx: number, vy: number, vz: number, mass: number): Body
    return {x = x, y = y, z = z, vx = vx * DAYS_PER_YEAR, vy = vy * DAYS_PER_YEAR, vz = vz * DAYS_PER_YEAR,
        mass = mass * SOLAR_MASS}
end
local bodies: {Body} = {
    body(0, 0, 0, 0, 0, 0, 1),
    body(4.84143144246472090e+00, -1.16032004402742839e+00, -1.03622044471123109e-01,
        1.66007664274403694e-03, 7.69901118419740425e-03, -6.90460016972063023e-05, 9.54791938424326609e-04),
    body(8.34336671824457987e+00, 4.12479856412430479e+00, -4.03523417114321381e-01,
        -2.76742510726862411e-03, 4.99852801234917238e-03, 2.30417297573763929e-05, 2.85885980666130812e-04),
    body(1.28943695621391310e+01, -1.51111514016986312e+01, -2.23307578892655734e-01,
        2.96460137564761618e-03, 2.37847173959480950e-03, -2.96589568540237556e-05, 4.36624404335156298e-05),
    body(1.53796971148509165e+01, -2.59193146099879641e+01, 1.79258772950371181e-01,
        2.68067772490389322e-03, 1.62824170038242295e-03, -9.51592254519715870e-05, 5.15138902046611451e-05),
}
local function advance(bodies: {Body}, nbody: number, dt: number)
    for i = 1, nbody do
        local bi = bodies[i]
        local bix, biy, biz, bimass = bi.x, bi.y, bi.z, bi.mass
        local bivx, bivy, bivz = bi.vx, bi.vy, bi.vz
        for j = i + 1, nbody do
            local bj = bodies[j]
            local dx, dy, dz = bix - bj.x, biy - bj.y, biz - bj.z
            local d2 = dx * dx + dy * dy + dz * dz
            local mag = dt / (d2 * sqrt(d2))
            local bm = bj.mass * mag
            bivx -= dx * bm
            bivy -= dy * bm
            bivz -= dz * bm
            bm = bimass * mag
            bj.vx += dx * bm
            bj.vy += dy * bm
            bj.vz += dz * bm
        end
        bi.vx = bivx
        bi.vy = bivy
        bi.vz = bivz
        bi.x = bix + dt * bivx
        bi.y = biy + dt * bivy
        bi.z = biz + dt * bivz
    end
end
local function energy(bodies: {Body}, nbody: number): number
    local e = 0
    for i = 1, nbody do
        local bi = bodies[i]
        local vx, vy, vz, bim = bi.vx, bi.vy, bi.vz, bi.mass
        e += 0.5 * bim * (vx * vx + vy * vy + vz * vz)
        for j = i + 1, nbody do
            local bj = bodies[j]
            local dx, dy, dz = bi.x - bj.x, bi.y - bj.y, bi.z - bj.z
            e -= bim * bj.mass / sqrt(dx * dx + dy * dy + dz * dz)
        end
    end
    return e
end
local nbody = #bodies
for _ = 1, 100000 do
    advance(bodies, nbody, 0.01)
end
result = energy(bodies, nbody)
)",
     R"(
local sqrt = math.sqrt
local PI = math.pi
local SOLAR_MASS = 4 * PI * PI
local DAYS_PER_YEAR = 365.24
local function body(x, y, z, vx, vy, vz, mass)
    return {x = x, y = y, z = z, vx = vx * DAYS_PER_YEAR, vy = vy * DAYS_PER_YEAR, vz = vz * DAYS_PER_YEAR,
        mass = mass * SOLAR_MASS}
end
local bodies = {
    body(0, 0, 0, 0, 0, 0, 1),
    body(4.84143144246472090e+00, -1.16032004402742839e+00, -1.03622044471123109e-01,
        1.66007664274403694e-03, 7.69901118419740425e-03, -6.90460016972063023e-05, 9.54791938424326609e-04),
    body(8.34336671824457987e+00, 4.12479856412430479e+00, -4.03523417114321381e-01,
        -2.76742510726862411e-03, 4.99852801234917238e-03, 2.30417297573763929e-05, 2.85885980666130812e-04),
    body(1.28943695621391310e+01, -1.51111514016986312e+01, -2.23307578892655734e-01,
        2.96460137564761618e-03, 2.37847173959480950e-03, -2.96589568540237556e-05, 4.36624404335156298e-05),
    body(1.53796971148509165e+01, -2.59193146099879641e+01, 1.79258772950371181e-01,
        2.68067772490389322e-03, 1.62824170038242295e-03, -9.51592254519715870e-05, 5.15138902046611451e-05),
}
local function advance(bodies, nbody, dt)
    for i = 1, nbody do
        local bi = bodies[i]
        local bix, biy, biz, bimass = bi.x, bi.y, bi.z, bi.mass
        local bivx, bivy, bivz = bi.vx, bi.vy, bi.vz
        for j = i + 1, nbody do
            local bj = bodies[j]
            local dx, dy, dz = bix - bj.x, biy - bj.y, biz - bj.z
            local d2 = dx * dx + dy * dy + dz * dz
            local mag = dt / (d2 * sqrt(d2))
            local bm = bj.mass * mag
            bivx = bivx - dx * bm
            bivy = bivy - dy * bm
            bivz = bivz - dz * bm
            bm = bimass * mag
            bj.vx = bj.vx + dx * bm
            bj.vy = bj.vy + dy * bm
            bj.vz = bj.vz + dz * bm
        end
        bi.vx = bivx
        bi.vy = bivy
        bi.vz = bivz
        bi.x = bix + dt * bivx
        bi.y = biy + dt * bivy
        bi.z = biz + dt * bivz
    end
end
local function energy(bodies, nbody)
    local e = 0
    for i = 1, nbody do
        local bi = bodies[i]
        local vx, vy, vz, bim = bi.vx, bi.vy, bi.vz, bi.mass
        e = e + 0.5 * bim * (vx * vx + vy * vy + vz * vz)
        for j = i + 1, nbody do
            local bj = bodies[j]
            local dx, dy, dz = bi.x - bj.x, bi.y - bj.y, bi.z - bj.z
            e = e - bim * bj.mass / sqrt(dx * dx + dy * dy + dz * dz)
        end
    end
    return e
end
local nbody = #bodies
for _ = 1, 100000 do
    advance(bodies, nbody, 0.01)
end
result = energy(bodies, nbody)
)"},
    {"spectral-norm",
     R"(
local function A(i: number, j: number): number
    local ij = i + j - 1
    return 1.0 / (ij * (ij - 1) * 0.5 + i)
end
local function Av(x: {number}, y: {number}, n: number)
    for i = 1, n do
        local a = 0
        for j = 1, n do
            a += x[j] * A(i, j)
        end
        y[i] = a
    end
end
local function Atv(x: {number}, y: {number}, n: number)
    for i = 1, n do
        local a = 0
        for j = 1, n do
            a += x[j] * A(j, i)
        end
        y[i] = a
    end
end
local function AtAv(x: {number}, y: {number}, t: {number}, n: number)
    Av(x, t, n)
    Atv(t, y, n)
end
local n = 220
local u: {number}, v: {number}, t: {number} = {}, {}, {}
for i = 1, n do
    u[i] = 1
end
for _ = 1, 10 do
    AtAv(u, v, t, n)
    AtAv(v, u, t, n)
end
local vBv, vv = 0, 0
for i = 1, n do
    local ui, vi = u[i], v[i]
    vBv += ui * vi
    vv += vi * vi
end
result = math.sqrt(vBv / vv)
)",
     R"(
local function A(i, j)
    local ij = i + j - 1
    return 1.0 / (ij * (ij - 1) * 0.5 + i)
end
local function Av(x, y, n)
    for i = 1, n do
        local a = 0
        for j = 1, n do
            a = a + x[j] * A(i, j)
        end
        y[i] = a
    end
end
local function Atv(x, y, n)
    for i = 1, n do
        local a = 0
        for j = 1, n do
            a = a + x[j] * A(j, i)
        end
        y[i] = a
    end
end
local function AtAv(x, y, t, n)
    Av(x, t, n)
    Atv(t, y, n)
end
local n = 220
local u, v, t = {}, {}, {}
for i = 1, n do
    u[i] = 1
end
for _ = 1, 10 do
    AtAv(u, v, t, n)
    AtAv(v, u, t, n)
end
local vBv, vv = 0, 0
for i = 1, n do
    local ui, vi = u[i], v[i]
    vBv = vBv + ui * vi
    vv = vv + vi * vi
end
result = math.sqrt(vBv / vv)
)"},
    {"tables-and-strings",
     R"(
local parts: {string} = {}
for i = 1, 30000 do
    parts[#parts + 1] = "item" .. i .. ":" .. (i * 3)
end
local joined = table.concat(parts, ",")
local count = 0
for word in string.gmatch(joined, "[^,]+") do
    if string.find(word, "7", 1, true) then
        count += 1
    end
end
local numbers: {number} = {}
for i = 1, 60000 do
    numbers[i] = (i * 7919) % 10007
end
table.sort(numbers)
local buckets: {[string]: number} = {}
for i = 1, 60000 do
    local key = "k" .. (i % 500)
    buckets[key] = (buckets[key] or 0) + numbers[i]
end
local sum = 0
for _, value in buckets do
    sum += value
end
local upper = string.upper(string.sub(joined, 1, 20000))
result = count + sum + #upper + string.len(string.rep("ab", 1000))
)",
     R"(
local parts = {}
for i = 1, 30000 do
    parts[#parts + 1] = "item" .. i .. ":" .. (i * 3)
end
local joined = table.concat(parts, ",")
local count = 0
for word in string.gmatch(joined, "[^,]+") do
    if string.find(word, "7", 1, true) then
        count = count + 1
    end
end
local numbers = {}
for i = 1, 60000 do
    numbers[i] = (i * 7919) % 10007
end
table.sort(numbers)
local buckets = {}
for i = 1, 60000 do
    local key = "k" .. (i % 500)
    buckets[key] = (buckets[key] or 0) + numbers[i]
end
local sum = 0
for _, value in pairs(buckets) do
    sum = sum + value
end
local upper = string.upper(string.sub(joined, 1, 20000))
result = count + sum + #upper + string.len(string.rep("ab", 1000))
)"},
    {"method-calls",
     R"(
local Point = {}
Point.__index = Point
type Point = typeof(setmetatable({} :: {x: number, y: number}, Point))
function Point.new(x: number, y: number): Point
    return setmetatable({x = x, y = y}, Point)
end
function Point.add(self: Point, other: Point): Point
    return Point.new(self.x + other.x, self.y + other.y)
end
function Point.lengthSquared(self: Point): number
    return self.x * self.x + self.y * self.y
end
function Point.scale(self: Point, k: number)
    self.x *= k
    self.y *= k
end
local acc = Point.new(0, 0)
local step = Point.new(1, 2)
local total = 0
for i = 1, 400000 do
    acc = acc:add(step)
    if i % 1000 == 0 then
        acc:scale(0.5)
    end
    total += acc:lengthSquared() % 7
end
result = total
)",
     R"(
local Point = {}
Point.__index = Point
function Point.new(x, y)
    return setmetatable({x = x, y = y}, Point)
end
function Point.add(self, other)
    return Point.new(self.x + other.x, self.y + other.y)
end
function Point.lengthSquared(self)
    return self.x * self.x + self.y * self.y
end
function Point.scale(self, k)
    self.x = self.x * k
    self.y = self.y * k
end
local acc = Point.new(0, 0)
local step = Point.new(1, 2)
local total = 0
for i = 1, 400000 do
    acc = acc:add(step)
    if i % 1000 == 0 then
        acc:scale(0.5)
    end
    total = total + acc:lengthSquared() % 7
end
result = total
)"},
};

// Used for each script VM made here, so both sides of a comparison carry the same budget checks.
// Limits other than the time budget keep their defaults.
orvane::ScriptLimits benchLimits() {
    orvane::ScriptLimits limits;
    limits.timeBudgetSeconds = 3600;  // armed and checked, never reached
    return limits;
}

// Reads the checksum through the thread that ran the program, because globals are looked up on the
// thread passed in. The value is turned into text so that results can be compared and printed as
// strings; a program that set nothing gives "nil".
std::string resultOf(lua_State* thread) {
    lua_getfield(thread, LUA_GLOBALSINDEX, "result");
    std::string text = luaL_tolstring(thread, -1, nullptr);
    // Two values are on the stack by now: the global itself and the string luaL_tolstring pushed.
    // The text was copied into a std::string first, so popping both cannot leave it dangling.
    lua_pop(thread, 2);
    return text;
}

// Runs source on a new sandboxed thread of vm; Luau goes through the front end, Lua is loaded as
// it is. Returns seconds, with the checksum in result.
double runOnScriptVM(orvane::ScriptVM& vm, const char* source, bool luau, std::string& result) {
    // The new thread sits on the stack of vm.state, and that slot is what keeps it from being
    // collected while the program runs. The pop at the end of the function balances it, so
    // repeated runs do not grow the stack.
    lua_State* thread = lua_newthread(vm.state);
    luaL_sandboxthread(thread);
    std::string error;
    // The two loaders report failure differently: vm.load fills error, while luaL_loadbufferx
    // leaves its message on top of the thread's stack. The message below therefore prints one or
    // the other. Mode "t" accepts source text only, not bytecode.
    bool loaded = luau ? vm.load(thread, "bench", source, error)
                       : luaL_loadbufferx(thread, source, std::strlen(source), "=bench", "t") == 0;
    if (!loaded) {
        std::fprintf(stderr, "load failed: %s%s\n", error.c_str(), luau ? "" : lua_tostring(thread, -1));
        std::exit(1);
    }
    // The clock starts after loading, so the front end and the VM's parser are not part of this
    // figure; only the resume is timed.
    double start = threadCpuSeconds();
    int status = vm.resume(thread, 0, nullptr);
    double seconds = threadCpuSeconds() - start;
    // Any status but 0 ends the benchmark, and that includes a yield, since a program that stopped
    // halfway has no checksum to compare.
    if (status != 0) {
        std::fprintf(stderr, "run failed: %s\n", lua_tostring(thread, -1));
        std::exit(1);
    }
    result = resultOf(thread);
    // The checksum has been read by now, so the thread can be let go. The full collection comes
    // after the pop, so that the thread and its tables can be freed, and outside the timed part,
    // so that the next run does not pay for this one's garbage.
    lua_pop(vm.state, 1);
    luau_gc(vm.state, LUA_GCCOLLECT, 0);
    return seconds;
}

// Point on lua_clock after which bareHook stops the program; 0 means no deadline. It is a global
// because the hook receives only the Lua state and its debug record.
double bareDeadline = 0;

// Does the same kind of work as a budget check, so that the bare column also bears the cost of a
// hook that reads the clock. An error raised here unwinds to the lua_pcall in runOnBareVM, which
// then returns a nonzero status.
void bareHook(lua_State* L, lua_Debug*) {
    if (bareDeadline != 0 && lua_clock() > bareDeadline) luaL_error(L, "budget");
}

// Makes a new state for each call and closes it afterwards, so no garbage passes from one run to
// the next and no explicit collection is needed. As on the script VM, creating the state and
// loading the source stay outside the measured time.
double runOnBareVM(const char* source, std::string& result) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // Turns the JIT compiler off for the whole state, so this column measures the interpreter. It
    // also matters for the hook: LuaJIT does not normally call count hooks from compiled code.
    luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    // The hook is called after every 1000 VM instructions, so the clock is read once per thousand
    // instructions and not on each one.
    lua_sethook(L, bareHook, LUA_MASKCOUNT, 1000);
    if (luaL_loadbufferx(L, source, std::strlen(source), "=bench", "t") != 0) std::exit(1);
    // Armed just before the run and set back to 0 straight after it, so the deadline of one run
    // cannot carry over into the loading of the next.
    bareDeadline = lua_clock() + 3600;
    double start = threadCpuSeconds();
    int status = lua_pcall(L, 0, 0, 0);
    double seconds = threadCpuSeconds() - start;
    bareDeadline = 0;
    if (status != 0) std::exit(1);
    lua_getfield(L, LUA_GLOBALSINDEX, "result");
    // The string belongs to the Lua state, so it has to be copied into result before lua_close
    // frees it.
    result = lua_tostring(L, -1);
    lua_close(L);
    return seconds;
}

}  // namespace

// Runs one side of one built-in program and prints its checksum, with no timing of its own. A side
// other than "luau" selects the Lua text. Returns 2 when no program has exactly this name.
int runOne(const char* side, const char* name, int times) {
    for (const Program& program : kPrograms) {
        if (std::strcmp(program.name, name) != 0) continue;
        bool luau = std::strcmp(side, "luau") == 0;
        orvane::ScriptVM vm(benchLimits());
        std::string result;
        // The runs share one VM, each on a fresh thread. Each overwrites result, so the line
        // printed below shows the checksum of the last run.
        for (int i = 0; i < times; ++i) runOnScriptVM(vm, luau ? program.luau : program.lua, luau, result);
        fmt::print("{} {} {}\n", side, name, result);
        return 0;
    }
    fmt::print(stderr, "no program {}\n", name);
    return 2;
}

// The text of a program file; false (and a message) when it cannot be read.
bool readProgram(const char* path, std::string& source) {
    // Binary mode hands the bytes to the loader as they are on disk. On failure source is left
    // untouched; an empty file counts as read and gives an empty source.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fmt::print(stderr, "cannot read {}\n", path);
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    source = text.str();
    return true;
}

// Runs a single program file and returns the exit code of the process: 2 when the file cannot be
// read, 1 when loading or running fails, 0 otherwise. The compare mode relies on this code and on
// the printed output to judge a run.
int runFile(const char* path) {
    std::string source;
    if (!readProgram(path, source)) return 2;
    std::string_view name(path);
    // The ending of the path alone picks the loader: "a.luau" has 6 characters, its last 5 are
    // ".luau", so it goes through the front end. Any other ending is loaded as plain Lua.
    bool luau = name.size() > 5 && name.substr(name.size() - 5) == ".luau";
    orvane::ScriptVM vm(benchLimits());
    // The handler gets a line without its newline and adds one. Writing '\n' and not std::endl
    // avoids a flush per line, which would weigh on programs that print a lot.
    vm.setPrintHandler([](std::string_view line) { std::cout << line << '\n'; });
    lua_State* thread = lua_newthread(vm.state);
    luaL_sandboxthread(thread);
    std::string error;
    bool loaded = luau ? vm.load(thread, "bench", source, error)
                       : luaL_loadbufferx(thread, source.data(), source.size(), "=bench", "t") == 0;
    if (!loaded) {
        fmt::print(stderr, "load failed: {}{}\n", error, luau ? "" : lua_tostring(thread, -1));
        return 1;
    }
    if (vm.resume(thread, 0, nullptr) != 0) {
        fmt::print(stderr, "run failed: {}\n", orvane::ScriptVM::errorText(thread));
        return 1;
    }
    std::cout.flush();
    return 0;
}

// Processor time (user + system) in a resource usage record.
double cpuSeconds(const rusage& usage) {
    // Joins whole seconds and microseconds: 1 s and 250000 µs give 1 + 0.25 = 1.25.
    auto seconds = [](const timeval& tv) { return double(tv.tv_sec) + double(tv.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Processor time the process has used so far, its threads together.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return cpuSeconds(usage);
}

// The file mode, timing its steps; the times go to standard error as the last line, after the
// program's own output: "phases START SETUP LOAD RUN CLOSE" in seconds of processor time.
int runPhases(const char* path, double atMain) {
    std::string source;
    if (!readProgram(path, source)) return 2;
    // Slot 0 is the time used before main, measured by the caller; slots 1 to 4 are filled by step
    // as the work goes on.
    double times[5] = {atMain, 0, 0, 0, 0};
    // Taken after the file has been read, so that reading is charged to no phase. The five figures
    // can therefore add up to a little less than the whole process.
    double mark = processCpuSeconds();
    // Charges the processor time since the last mark to slot i and moves the mark on. The calls
    // have to follow the order of the work, as each slot means "since the previous step". With
    // marks at 0.010 and then 0.014, the slot gets 0.004.
    auto step = [&](int i) {
        double now = processCpuSeconds();
        times[i] = now - mark;
        mark = now;
    };
    {
        orvane::ScriptVM vm(benchLimits());
        vm.setPrintHandler([](std::string_view line) { std::cout << line << '\n'; });
        lua_State* thread = lua_newthread(vm.state);
        luaL_sandboxthread(thread);
        step(1);
        std::string error;
        // Loads through the front end whatever the file is called, unlike runFile. A failure here
        // or in the run returns before the phases line is printed, so the reader of that line sees
        // a nonzero exit code instead.
        if (!vm.load(thread, "bench", source, error)) {
            fmt::print(stderr, "load failed: {}\n", error);
            return 1;
        }
        step(2);
        if (vm.resume(thread, 0, nullptr) != 0) {
            fmt::print(stderr, "run failed: {}\n", orvane::ScriptVM::errorText(thread));
            return 1;
        }
        // Flushing before step(3) counts the writing of the output as part of the run. It also
        // puts the program's text ahead of the phases line when standard output and standard error
        // share one pipe.
        std::cout.flush();
        step(3);
    }
    step(4);
    fmt::print(stderr, "phases {:.6f} {:.6f} {:.6f} {:.6f} {:.6f}\n", times[0], times[1], times[2], times[3], times[4]);
    return 0;
}

// Passed to posix_spawn so that each child gets the environment of this process.
extern "C" char** environ;

namespace {

// The outcome of one child process. The status and the time mean something only when started is
// true, which runProcess sets after the child has been waited for.
struct ProcessRun {
    bool started = false;
    // The raw wait status and not the exit code; it has to be taken apart with WIFEXITED and
    // WEXITSTATUS.
    int status = 0;
    double cpuSeconds = 0;  // user + system of the finished child
    std::string output;     // standard output and error, when kept
};

// Runs a program to its end with an empty standard input; its output is kept or thrown away.
ProcessRun runProcess(const std::vector<std::string>& args, bool keepOutput) {
    ProcessRun run;
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which outlive the spawn. The cast is there
    // because posix_spawn takes char* const[], though it does not change the strings.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    if (keepOutput && pipe(pipeFds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (keepOutput) {
        // Standard output and standard error go into the same pipe, so run.output holds both in
        // the order they were written. This is how the phases line, written to standard error,
        // reaches the outside mode.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
        // Once the pipe has been copied onto descriptors 1 and 2, the child has no use for the two
        // original ends, so they are closed before the program starts.
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    // posix_spawn returns an error number, with 0 for success. It does not search PATH, so args[0]
    // must be a path to the program: a bare yardstick name is looked for in the current folder.
    int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (keepOutput) {
        // The parent has to close its own writing end before reading. While it stayed open, the
        // read loop would wait for ever, since end of file comes only when every writing end is
        // closed.
        close(pipeFds[1]);
        // The pipe is emptied before the child is waited for. The other way round, a child that
        // prints more than the pipe can hold would block on its write while the parent blocked in
        // wait4.
        if (failed == 0) {
            char chunk[4096];
            ssize_t got = 0;
            while ((got = read(pipeFds[0], chunk, sizeof chunk)) > 0) run.output.append(chunk, size_t(got));
        }
        close(pipeFds[0]);
    }
    if (failed != 0) return run;
    rusage usage{};
    // wait4 returns the resource usage of this very child along with its status, so the times of
    // earlier children do not mix in.
    if (wait4(pid, &run.status, 0, &usage) != pid) return run;
    run.started = true;
    run.cpuSeconds = cpuSeconds(usage);
    return run;
}

// True only for a child that ended by itself with code 0. WIFEXITED is tested first because the
// exit code has no meaning for a child killed by a signal.
bool finishedCleanly(const ProcessRun& run) {
    return run.started && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
}

// The arguments the compare and outside modes share: [-n RUNS] YARDSTICK, then at least one
// path; at is left on the first path. False (and the usage) when no path follows.
bool readTimingArguments(int argc, char** argv, const char* usage, int& runs, std::string& yardstick, int& at) {
    runs = 5;
    at = 2;
    // For "compare -n 3 ref a.luau", argc is 6: runs becomes 3 and at moves from 2 to 4. Two
    // arguments are left, "ref" becomes the yardstick, and at ends on 5, the path. A count that is
    // not a number, or is below 1, becomes 1.
    if (at + 1 < argc && std::strcmp(argv[at], "-n") == 0) {
        runs = std::max(1, std::atoi(argv[at + 1]));
        at += 2;
    }
    if (argc - at < 2) {
        fmt::print(stderr, "usage: {} {}\n", argv[0], usage);
        return false;
    }
    yardstick = argv[at++];
    return true;
}

// Builds the list of programs, checks each one with an untimed pair of runs, then times the pairs
// and prints one row per program. A program that fails is reported and left out of the mean while
// the rest go on; the exit code is then 1.
int compare(int argc, char** argv) {
    int runs = 0, at = 0;
    std::string yardstick;
    if (!readTimingArguments(argc, argv, "compare [-n RUNS] YARDSTICK PATH...", runs, yardstick, at)) return 2;
    std::vector<std::string> files;
    for (; at < argc; ++at) {
        std::filesystem::path path(argv[at]);
        if (std::filesystem::is_directory(path)) {
            std::vector<std::string> found;
            for (const auto& entry : std::filesystem::directory_iterator(path))
                if (entry.path().extension() == ".luau") found.push_back(entry.path().string());
            // A folder is listed in no particular order, so its files are sorted to make tables
            // comparable from one call to the next. Sorting is done per folder, which keeps the
            // order of the arguments.
            std::sort(found.begin(), found.end());
            files.insert(files.end(), found.begin(), found.end());
        } else {
            files.push_back(path.string());
        }
    }
    // The link leads to the running binary, so the children are the same build whatever argv[0]
    // holds, and the result is a full path, as runProcess needs.
    std::string ours = std::filesystem::canonical("/proc/self/exe").string();
    fmt::print("{:<28} {:>9} {:>9} {:>7} {:>15}\n", "program", "ours s", "ref s", "ratio", "pairs min-max");
    double logSum = 0;
    int counted = 0, failures = 0;
    for (const std::string& file : files) {
        std::string name = std::filesystem::path(file).stem().string();
        std::vector<std::string> ourArgs{ours, "file", file};
        std::vector<std::string> refArgs{yardstick, "-O2", file};
        // The first pair is not timed: it checks that both finish and print the same.
        ProcessRun ourCheck = runProcess(ourArgs, true);
        ProcessRun refCheck = runProcess(refArgs, true);
        // The kept output includes standard error, so a warning printed by just one side also
        // counts as a difference.
        if (!finishedCleanly(ourCheck) || !finishedCleanly(refCheck) || ourCheck.output != refCheck.output) {
            fmt::print("{:<28} outputs differ or a run failed\n  ours: {}\n  ref:  {}\n", name, ourCheck.output,
                       refCheck.output);
            ++failures;
            continue;
        }
        std::vector<double> ourTimes, refTimes, ratios;
        // Both sides run back to back within a pair, so a slow spell of the machine tends to hit
        // both and largely cancels in their ratio.
        for (int i = 0; i < runs; ++i) {
            ProcessRun a = runProcess(ourArgs, false);
            ProcessRun b = runProcess(refArgs, false);
            if (!finishedCleanly(a) || !finishedCleanly(b)) {
                const ProcessRun& failed = finishedCleanly(a) ? b : a;
                const char* side = finishedCleanly(a) ? "the yardstick" : "ours";
                if (failed.started) {
                    // The raw status is shown in hexadecimal: on Linux exit code 1 appears as
                    // 0x100, and death by signal 9 as 0x9.
                    fmt::print("{:<28} a timed run of {} ended with status {:#x}\n", name, side, failed.status);
                } else {
                    fmt::print("{:<28} a timed run of {} could not be started\n", name, side);
                }
                break;
            }
            ourTimes.push_back(a.cpuSeconds);
            refTimes.push_back(b.cpuSeconds);
            // The divisor is held at 1 ms or more, so a yardstick time of 0 cannot divide by zero
            // and very short runs do not blow up the ratio: 0.002 s against 0.0004 s counts as 2,
            // not 5.
            ratios.push_back(a.cpuSeconds / std::max(b.cpuSeconds, 1e-3));
        }
        // Fewer ratios than runs means the loop broke off, so the partial samples are dropped and
        // no row is made from them.
        if (ratios.size() != size_t(runs)) {
            ++failures;
            continue;
        }
        // The median is taken over the ratios of the pairs, so it may differ from the quotient of
        // the two median times in the same row.
        double ratio = median(ratios);
        // Summing logarithms gives the geometric mean at the end, where a factor and its inverse
        // cancel: ratios 2 and 0.5 sum to 0, and exp(0) is 1.
        logSum += std::log(ratio);
        ++counted;
        fmt::print("{:<28} {:>9.3f} {:>9.3f} {:>7.2f} {:>7.2f}-{:<7.2f}\n", name, median(ourTimes), median(refTimes),
                   ratio, *std::min_element(ratios.begin(), ratios.end()),
                   *std::max_element(ratios.begin(), ratios.end()));
        std::fflush(stdout);
    }
    if (counted > 0)
        fmt::print("geometric mean of {} ratios: {:.3f}\n", counted, std::exp(logSum / double(counted)));
    return failures == 0 ? 0 : 1;
}

// The program's text behind a first line that returns at once: loading it still lowers,
// parses and compiles all of it, but none of it runs. Kept beside the original, for the time of
// the call.
std::string writeUnrun(const std::string& file) {
    std::string text;
    readProgram(file.c_str(), text);
    // The process id keeps two benchmarks running at once from sharing a file. The .luau ending is
    // needed too, as runFile chooses the front end by it.
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 fmt::format("unrun-{}-{}.luau", getpid(), std::filesystem::path(file).stem().string());
    std::ofstream out(path, std::ios::binary);
    // A return must be the last statement of its block in Lua, so a bare one followed by the
    // program would be a syntax error. Wrapped in do and end, it leaves the chunk at once while
    // the rest still has to compile.
    out << "do return end\n" << text;
    // The stream is closed as the function returns, so the text is written out before a child
    // opens the file. Removing the file is left to the caller.
    return path.string();
}

// Separates the cost of a program's own code from everything around it, in two ways: by taking the
// timed run phase off the whole, and by timing a copy that returns at once. Each row holds medians
// over the rounds, and a failing program makes the exit code 1.
int outside(int argc, char** argv) {
    int runs = 0, at = 0;
    std::string yardstick;
    if (!readTimingArguments(argc, argv, "outside [-n RUNS] YARDSTICK FILE...", runs, yardstick, at)) return 2;
    std::string ours = std::filesystem::canonical("/proc/self/exe").string();
    fmt::print("processor seconds, medians of {} runs; whole: the program run; unrun: start-up, compiling and exit\n",
               runs);
    fmt::print("{:<20} {:>8} {:>8} {:>8} {:>8} | ours: {:>7} {:>7} {:>7} {:>7} {:>7} {:>8}\n", "program", "ours",
               "ref", "ours", "ref", "start", "setup", "load", "run", "close", "whole-run");
    fmt::print("{:<20} {:>8} {:>8} {:>8} {:>8} |\n", "", "whole", "whole", "unrun", "unrun");
    int failures = 0;
    for (; at < argc; ++at) {
        std::string file = argv[at];
        std::string name = std::filesystem::path(file).stem().string();
        std::string unrun = writeUnrun(file);
        std::vector<double> ourWhole, refWhole, ourUnrun, refUnrun, outsideRun;
        std::vector<double> phases[5];
        bool failed = false;
        // One round is four processes, in a fixed order: both sides on the whole program, then
        // both on the unrun copy. Only the first keeps its output, as the phases line has to be
        // read from it.
        for (int i = 0; i < runs && !failed; ++i) {
            ProcessRun a = runProcess({ours, "phases", file}, true);
            ProcessRun b = runProcess({yardstick, "-O2", file}, false);
            ProcessRun c = runProcess({ours, "file", unrun}, false);
            ProcessRun d = runProcess({yardstick, "-O2", unrun}, false);
            double t[5] = {};
            // Searches from the end, because the program may itself print the word; the line
            // wanted is the last one written.
            std::size_t line = a.output.rfind("phases ");
            // The order of the tests matters: the position is checked against npos before it is
            // added to the pointer for sscanf. All five numbers must be read for the round to
            // count.
            if (!finishedCleanly(a) || !finishedCleanly(b) || !finishedCleanly(c) || !finishedCleanly(d) ||
                line == std::string::npos ||
                std::sscanf(a.output.c_str() + line, "phases %lf %lf %lf %lf %lf", &t[0], &t[1], &t[2], &t[3],
                            &t[4]) != 5) {
                failed = true;
                break;
            }
            ourWhole.push_back(a.cpuSeconds);
            refWhole.push_back(b.cpuSeconds);
            ourUnrun.push_back(c.cpuSeconds);
            refUnrun.push_back(d.cpuSeconds);
            // t[3] is the run phase, so this is what the process spent outside the script: a whole
            // of 0.050 s with 0.042 s of running leaves 0.008 s.
            outsideRun.push_back(a.cpuSeconds - t[3]);
            for (int k = 0; k < 5; ++k) phases[k].push_back(t[k]);
        }
        // Done before the failure is looked at, so that a program with a failed round does not
        // leave its copy behind.
        std::filesystem::remove(unrun);
        if (failed) {
            fmt::print("{:<20} a run failed\n", name);
            ++failures;
            continue;
        }
        fmt::print("{:<20} {:>8.4f} {:>8.4f} {:>8.4f} {:>8.4f} |       {:>7.4f} {:>7.4f} {:>7.4f} {:>7.4f} {:>7.4f} {:>8.4f}\n",
                   name, median(ourWhole), median(refWhole), median(ourUnrun), median(refUnrun), median(phases[0]),
                   median(phases[1]), median(phases[2]), median(phases[3]), median(phases[4]), median(outsideRun));
        std::fflush(stdout);
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to stay the first statement: it captures the time spent on loading the binary and on
    // static set-up, and anything placed above it would be charged to the start phase.
    double atMain = processCpuSeconds();
    if (argc == 3 && std::strcmp(argv[1], "file") == 0) return runFile(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "phases") == 0) return runPhases(argv[2], atMain);
    if (argc > 1 && std::strcmp(argv[1], "compare") == 0) return compare(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "outside") == 0) return outside(argc, argv);
    // Reached only when no mode word above matched, so two or more other arguments are read as a
    // side, a program name and an optional count of at least 1.
    if (argc > 2) return runOne(argv[1], argv[2], argc > 3 ? std::max(1, std::atoi(argv[3])) : 1);
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    fmt::print("{:<20} {:>10} {:>10} {:>8} {:>10}\n", "program", "luau ms", "lua ms", "ratio", "bare ms");
    double logSum = 0;
    for (const Program& program : kPrograms) {
        std::vector<double> luau, lua, bare;
        std::string luauResult, luaResult, bareResult;
        // One VM serves both sides of a program, and the next program gets a new one, so what a
        // program leaves in the VM cannot affect the ones after it.
        orvane::ScriptVM vm(benchLimits());
        // The three columns take turns inside each round, so a change in the machine's speed is
        // spread over all of them. Times are turned from seconds into milliseconds here.
        for (int i = 0; i < runs; ++i) {
            luau.push_back(runOnScriptVM(vm, program.luau, true, luauResult) * 1000);
            lua.push_back(runOnScriptVM(vm, program.lua, false, luaResult) * 1000);
            bare.push_back(runOnBareVM(program.lua, bareResult) * 1000);
        }
        // The checksums are compared as text, and a mismatch ends the benchmark, since times for
        // different work say nothing. The bare result takes no part in this check.
        if (luauResult != luaResult) {
            fmt::print(stderr, "{}: results differ ({} against {})\n", program.name, luauResult, luaResult);
            return 1;
        }
        // Here the ratio is that of the two medians, Luau over Lua: 120 ms against 100 ms gives
        // 1.2, so above 1 the Luau side is slower. The bare column does not enter into it.
        double ratio = median(luau) / median(lua);
        logSum += std::log(ratio);
        fmt::print("{:<20} {:>10.1f} {:>10.1f} {:>8.3f} {:>10.1f}\n", program.name, median(luau), median(lua), ratio,
                   median(bare));
    }
    // Dividing by the size of the whole table is right because no program is skipped: a mismatch
    // or a failed run has already ended the process.
    fmt::print("geometric mean of the ratios: {:.3f}\n", std::exp(logSum / double(std::size(kPrograms))));
    return 0;
}
