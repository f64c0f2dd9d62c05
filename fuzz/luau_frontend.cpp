// Compiles arbitrary bytes as a Luau script, as packages from the network deliver them: the
// lexer, parser and lowering must answer with lowered text or a "name:line: message" error, and
// never crash or recurse without bound. Whatever compiles must load on the VM (only the VM's own
// resource limits may refuse it) and keep the script's line count.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/script/luau/compiler.h"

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
    return 0;
}
