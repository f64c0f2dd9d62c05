// Compiles arbitrary bytes as a Luau script, as packages from the network deliver them: the
// lexer, parser and lowering must answer with lowered text or a "name:line: message" error, and
// never crash or recurse without bound. Whatever compiles must load on the VM (only the VM's own
// resource limits may refuse it) and keep the script's line count. It then runs in a sandboxed
// state as the engine runs scripts (the time budget watched from outside, so hot code runs
// compiled by the VM's trace compiler), within a memory limit and a short budget: it must end in
// results or an error, never in a crash.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/script/luau/frontend/compiler.h"
#include "engine/script/luau/tests/test_state.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

bool isVmLimit(const std::string& message) {
    for (const char* limit : {"too complex", "too long", "has more than", "too many", "overflow"})
        if (message.find(limit) != std::string::npos) return true;
    return false;
}

}  // namespace

// The state lives across inputs, and the VM's trace compiler keeps its instruction buffer through
// a pointer biased below the block (instruction references index it directly), which the leak
// checker cannot follow. What the VM takes through the state's allocator it gives back when the
// state closes; leaks are looked for everywhere else.
extern "C" const char* __lsan_default_suppressions() { return "leak:orvane::luau::testing::MemoryBudget::allocate\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static lua_State* L = luaL_newstate();
    std::string_view source(reinterpret_cast<const char*>(data), size);
    orvane::luau::CompileResult result = orvane::luau::compile(source, "=fuzz");

    if (!result.ok()) {
        if (!result.lua.empty()) fail("lowered text with an error", result.error);
        std::string_view error = result.error;
        size_t digits = 0;
        while (5 + digits < error.size() && error[5 + digits] >= '0' && error[5 + digits] <= '9') ++digits;
        if (error.substr(0, 5) != "fuzz:" || digits == 0 || error.substr(5 + digits, 2) != ": ")
            fail("malformed error", result.error);
        return 0;
    }

    size_t sourceLines = 1, loweredLines = 1;
    for (char c : source) sourceLines += c == '\n';
    for (char c : result.lua) loweredLines += c == '\n';
    if (loweredLines != sourceLines + 1) fail("line count changed", result.lua);

    if (luaL_loadbuffer(L, result.lua.data(), result.lua.size(), "=fuzz") != 0) {
        std::string message = lua_tostring(L, -1);
        lua_pop(L, 1);
        if (!isVmLimit(message)) fail(message.c_str(), result.lua);
        return 0;
    }
    lua_pop(L, 1);
    lua_gc(L, LUA_GCSTEP, 0);

    static orvane::luau::testing::TestState* state = [] {
        auto* s = new orvane::luau::testing::TestState(16u << 20);
        s->scheduledInterrupt = true;
        s->budgetSeconds = 0.01;
        return s;
    }();
    state->run(source);
    return 0;
}
