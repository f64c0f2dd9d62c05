// Compiled scripts give what interpreted ones give. Each input is the body of a Luau function;
// it runs in two fresh sandboxed states, one with the VM's trace compiler off and one as the
// engine runs scripts (the time budget watched from outside, so hot code runs compiled). The
// function is called often enough for it and its loops to pass the compiler's thresholds, and
// what every call returned or raised, and the script's globals at the end, must read the same in
// both states. Runs that a budget stopped, or that ran out of memory, are not compared: the two
// states spend time and memory differently (the compiled one keeps its traces in its heap).
//
// What would differ for other reasons is taken out of the script's reach: the clock, the
// collector's figures and random numbers, and object addresses in texts. (Fuzzing builds of the
// VM seed its string hashing alike in every state, so walks over string keys agree.)

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/script/luau/tests/test_state.h"

namespace {

using orvane::luau::testing::TestState;

// Before the input: what the function sees instead of what would differ between states, and
// the writer of values (scalars exactly, tables by their entries, other objects by their type).
constexpr std::string_view kPrologue =
    "local __tostring, __type, __pcall, __pack, __sort, __concat, __pairs, __select = "
    "tostring, type, pcall, table.pack, table.sort, table.concat, pairs, select\n"
    "local __seed = 1\n"
    "local math = table.clone(math)\n"
    "math.random = function(m, n) __seed = (__seed * 1103515245 + 12345) % 2147483648 "
    "local r = __seed / 2147483648 if m == nil then return r end if n == nil then m, n = 1, m end "
    "return m + math.floor(r * (n - m + 1)) end\n"
    "math.randomseed = function(s) __seed = math.floor(tonumber(s) or 1) % 2147483648 end\n"
    "local os = table.freeze({})\n"
    "local function collectgarbage() return 0 end\n"
    "local function gcinfo() return 0 end\n"
    "local __printed = {}\n"
    "local function print(...) local p = __pack(...) for i = 1, p.n do p[i] = __tostring(p[i]) end "
    "if #__printed < 500 then __printed[#__printed + 1] = __concat(p, ' ') end end\n"
    "local function __scalar(v)\n"
    "  local t = __type(v)\n"
    "  if t == 'number' then if v ~= v then return 'nan' end return __tostring(v) end\n"
    "  if t == 'string' then return string.format('%q', #v > 200 and v:sub(1, 200) .. '...' or v) end\n"
    "  if t == 'boolean' or t == 'nil' or t == 'vector' or t == 'integer' then return __tostring(v) end\n"
    "  return t\n"
    "end\n"
    "local function __show(v)\n"
    "  if __type(v) ~= 'table' then return __scalar(v) end\n"
    "  local parts = {}\n"
    "  for k, x in __pairs(v) do\n"
    "    if #parts >= 100 then break end\n"
    "    parts[#parts + 1] = __scalar(k) .. '=' .. __scalar(x)\n"
    "  end\n"
    "  __sort(parts)\n"
    "  return '{' .. __concat(parts, ',') .. '}#' .. #v\n"
    "end\n"
    "local function __main(...)\n";

// After the input: the calls and the final account.
constexpr std::string_view kEpilogue =
    "\nend\n"
    "local __out = {}\n"
    "for __call = 1, 130 do\n"
    "  local r = __pack(__pcall(__main, __call, __call % 7 == 0 and 'x' or __call / 4))\n"
    "  local line = {}\n"
    "  for i = 1, r.n do line[i] = __show(r[i]) end\n"
    "  __out[#__out + 1] = __concat(line, ' ')\n"
    "end\n"
    "local __globals = {}\n"
    "for k, v in __pairs(getfenv(1)) do __globals[#__globals + 1] = __scalar(k) .. '=' .. __show(v) end\n"
    "__sort(__globals)\n"
    "return __concat(__out, '\\n') .. '\\n--\\n' .. __concat(__globals, '\\n') .. '\\n--\\n' .. "
    "__concat(__printed, '\\n')\n";

// Object addresses in texts ("table: 0x55d0...") differ from state to state.
std::string withoutAddresses(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '0' && i + 1 < text.size() && text[i + 1] == 'x') {
            out += 'x';
            i += 2;
            while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]))) ++i;
            --i;
        }
    }
    return out;
}

std::string runIn(bool compiled, const std::string& source) {
    TestState state(48u << 20);
    state.budgetSeconds = 0.3;
    state.scheduledInterrupt = compiled;
    return withoutAddresses(state.run(source));
}

bool incomparable(const std::string& result) {
    for (const char* reason : {"budget spent", "not enough memory"})
        if (result.find(reason) != std::string::npos) return true;
    return false;
}

}  // namespace

// The VM's trace compiler keeps its instruction buffer through a pointer biased below the block
// (instruction references index it directly), which the leak checker cannot follow. What the VM
// takes through the state's allocator it gives back when the state closes; leaks are looked for
// everywhere else.
extern "C" const char* __lsan_default_suppressions() { return "leak:orvane::luau::testing::MemoryBudget::allocate\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    std::string source(kPrologue);
    source.append(reinterpret_cast<const char*>(data), size);
    source += kEpilogue;
    std::string interpreted = runIn(false, source);
    if (incomparable(interpreted)) return 0;
    std::string compiled = runIn(true, source);
    if (incomparable(compiled) || compiled == interpreted) return 0;
    std::fprintf(stderr, "compiled and interpreted differ\n--- interpreted\n%s\n--- compiled\n%s\n", interpreted.c_str(),
                 compiled.c_str());
    std::abort();
}
