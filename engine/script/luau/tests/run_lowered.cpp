/*
 * Turns Luau source into Lua text and executes it on a VM that lives as long as the runner, so
 * globals set by one run remain for the next. Each stage starts only if the one before succeeded,
 * and its failure lands in its own result field. Printed text gathers in a member string that the
 * replaced print reaches by pointer.
 */
#include "engine/script/luau/tests/run_lowered.h"

#include "engine/script/luau/frontend/compiler.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace orvane::luau::test {
namespace {

int capturePrint(lua_State* L) {
    auto* out = static_cast<std::string*>(lua_touserdata(L, lua_upvalueindex(1)));
    int n = lua_gettop(L);
    // Stays on top of the stack between iterations, so index -1 finds it each time while the
    // arguments keep indices 1 to n.
    lua_pushvalue(L, lua_upvalueindex(2));  // the original tostring
    for (int i = 1; i <= n; ++i) {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        if (i > 1) *out += '\t';
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        out->append(text ? text : "", length);
        lua_pop(L, 1);
    }
    *out += '\n';
    return 0;
}

std::string popMessage(lua_State* L) {
    const char* text = lua_tostring(L, -1);
    // Copied before the pop, after which the VM may collect the string.
    std::string message = text ? text : "(error object is not a string)";
    lua_pop(L, 1);
    return message;
}

}  // namespace

LoweredRunner::LoweredRunner() : L_(luaL_newstate()) {
    const lua_CFunction libraries[] = {luaopen_base, luaopen_string, luaopen_table, luaopen_math};
    for (lua_CFunction open : libraries) {
        lua_pushcfunction(L_, open);
        lua_call(L_, 0, 0);
    }
    lua_pushlightuserdata(L_, &output_);
    lua_getglobal(L_, "tostring");
    lua_pushcclosure(L_, capturePrint, 2);
    lua_setglobal(L_, "print");
}

LoweredRunner::~LoweredRunner() { lua_close(L_); }

RunResult LoweredRunner::run(std::string_view source, std::string_view chunkName) {
    RunResult result;
    output_.clear();
    CompileResult compiled = compile(source, chunkName);
    if (!compiled.ok()) {
        result.compileError = compiled.error;
        return result;
    }
    // A string_view need not end in a null, which the loader's name argument requires.
    std::string name(chunkName);
    if (luaL_loadbuffer(L_, compiled.lua.data(), compiled.lua.size(), name.c_str()) != 0) {
        result.loadError = popMessage(L_);
        return result;
    }
    pushHelpers(L_);
    // If the factory call fails, || skips the second call; either failure leaves one error value
    // to pop.
    if (lua_pcall(L_, 1, 1, 0) != 0 || lua_pcall(L_, 0, 0, 0) != 0) result.runError = popMessage(L_);
    result.output = output_;
    return result;
}

std::string LoweredRunner::check(std::string_view source) {
    CompileResult compiled = compile(source, "=script");
    if (!compiled.ok()) return compiled.error;
    if (luaL_loadbuffer(L_, compiled.lua.data(), compiled.lua.size(), "=script") != 0) return popMessage(L_);
    lua_pop(L_, 1);
    return {};
}

}  // namespace orvane::luau::test
