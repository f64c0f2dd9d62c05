// The library functions that read script-supplied text in C: patterns (find, match, gmatch,
// gsub), format strings, pack formats, date formats, UTF-8 and split. Any input must give a
// result or a script error, within the memory limit and the time budget, and never crash.
//
// Input: one byte choosing the function, then up to three texts separated by zero bytes.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/script/luau/luau_api.h"
#include "engine/script/luau/tests/test_state.h"

namespace {

using orvane::luau::testing::TestState;

// Each call: a library function and how the texts become its arguments.
constexpr const char* kCalls[] = {
    "local p, s = ... return string.find(s, p)",
    "local p, s, init = ... return string.find(s, p, #init - 3)",
    "local p, s = ... return string.match(s, p)",
    "local p, s = ... local n = 0 for a, b in string.gmatch(s, p) do n += 1 if n > 1000 then break end end return n",
    "local p, s, r = ... return string.gsub(s, p, r)",
    "local p, s = ... return string.gsub(s, p, function(a) return a end)",
    "local p, s = ... return string.gsub(s, p, {a = 1, b = true})",
    "local f, s = ... return string.format(f, s, 1.5, 42, -7, s)",
    "local f, s = ... return string.unpack(f, s)",
    "local f, s = ... return string.pack(f, 1, s, 2.5, 3, s, 4, 5)",
    "local f = ... return string.packsize(f)",
    "local f = ... return os.date(f, 86400 * 365)",
    "local f = ... return os.date('!' .. f, 1e9)",
    "local s = ... return utf8.len(s), utf8.codepoint(s, 1, -1)",
    "local s, t = ... return utf8.offset(s, #t - 5), utf8.offset(s, 3, 2)",
    "local s = ... local n = 0 for p, c in utf8.codes(s) do n += c end return n",
    "local sep, s = ... return #string.split(s, sep)",
    "local s, t = ... local b = buffer.fromstring(s) buffer.writestring(b, #t % 7, t) "
    "return buffer.readbits(b, #t, #s % 33), buffer.readstring(b, 0, buffer.len(b))",
    "local s, t = ... return string.rep(s, #t % 50, t)",
    "local s, t = ... return table.concat(string.split(s, ''), t)",
};
constexpr std::size_t kCallCount = sizeof(kCalls) / sizeof(kCalls[0]);

struct Harness {
    TestState state{32u << 20};
    lua_State* L = state.L;
    std::vector<int> functions;

    Harness() {
        for (const char* source : kCalls) {
            std::size_t size = 0;
            char* compiled = luau_compile(source, std::strlen(source), nullptr, &size);
            if (luau_load(L, "=call", compiled, size, 0) != 0) std::abort();
            std::free(compiled);
            functions.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
        }
    }
};

}  // namespace

// The state lives across inputs, and the VM's trace compiler keeps its instruction buffer through
// a pointer biased below the block (instruction references index it directly), which the leak
// checker cannot follow. What the VM takes through the state's allocator it gives back when the
// state closes; leaks are looked for everywhere else.
extern "C" const char* __lsan_default_suppressions() { return "leak:orvane::luau::testing::MemoryBudget::allocate\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness harness;
    if (size == 0) return 0;
    lua_State* L = harness.L;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string texts[3];
    for (std::string& text : texts) {
        std::size_t end = rest.find('\0');
        text = std::string(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    lua_State* thread = lua_newthread(L);
    lua_rawgeti(thread, LUA_REGISTRYINDEX, harness.functions[data[0] % kCallCount]);
    for (const std::string& text : texts) lua_pushlstring(thread, text.data(), text.size());
    // The budget is watched from outside, as the engine runs scripts: hot code runs compiled.
    harness.state.deadline = lua_clock() + harness.state.budgetSeconds;
    luau_setinterruptat(L, harness.state.deadline);
    int status = luau_resume(thread, nullptr, 3);
    harness.state.deadline = 0;
    luau_setinterruptat(L, HUGE_VAL);
    if (status != LUA_OK && status != LUA_YIELD && !lua_isstring(thread, -1)) std::abort();  // errors are text
    lua_settop(L, 0);
    if (status != LUA_OK) luau_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
