/*
 * Runs Luau test scripts under a memory cap and a time budget and turns each outcome into one
 * string. The allocator charges the state's blocks against the budget, while the interrupt
 * callback reads the deadline that a run sets just before resuming. Both hold raw pointers into
 * the TestState, so the object must stay at one address while its Lua state is open.
 */
#include "engine/script/luau/tests/test_state.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace orvane::luau::testing {
namespace {

void interrupt(lua_State* L, int gc) {
    auto* state = static_cast<TestState*>(lua_callbacks(L)->userdata);
    // A non-negative gc means the collector made the call, where raising an error is not allowed;
    // a zero deadline means no script is being timed.
    if (gc >= 0 || state->deadline == 0 || lua_clock() < state->deadline) return;
    luaL_error(L, "budget spent");
}

}  // namespace

void* MemoryBudget::allocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
    auto* budget = static_cast<MemoryBudget*>(ud);
    if (nsize == 0) {
        std::free(ptr);
        budget->used -= osize;
        return nullptr;
    }
    // Only growth is checked: with limit 100 and used 90, resizing 20 to 40 is refused and the old
    // block stays valid.
    if (nsize > osize && budget->used + (nsize - osize) > budget->limit) return nullptr;
    void* block = std::realloc(ptr, nsize);
    if (block) budget->used = budget->used + nsize - osize;
    return block;
}

TestState::TestState(std::size_t memoryLimit, bool sandbox) {
    memory.limit = memoryLimit;
    L = luau_newstate(MemoryBudget::allocate, &memory);
    if (!L) throw std::runtime_error("no state");
    lua_callbacks(L)->userdata = this;
    lua_callbacks(L)->interrupt = interrupt;
    luauL_openlibs(L);
    if (sandbox) luaL_sandbox(L);
    lua_pushcfunction(L, [](lua_State* S) -> int {
        luaL_tolstring(S, 1, nullptr);
        return 1;
    });
    // Kept in the registry so results can be described through lua_pcall, which contains errors
    // thrown by __tostring.
    describeRef = luaL_ref(L, LUA_REGISTRYINDEX);
}

TestState::~TestState() { luau_close(L); }

lua_State* TestState::newThread() {
    lua_State* thread = lua_newthread(L);
    luaL_sandboxthread(thread);
    return thread;
}

std::string TestState::run(std::string_view source) {
    std::string result = run(newThread(), source);
    // The thread stays on the main stack until now, which keeps it from being collected during the
    // run.
    lua_pop(L, 1);
    if (result.rfind("error: ", 0) == 0) luau_gc(L, LUA_GCCOLLECT, 0);
    return result;
}

std::string TestState::run(lua_State* thread, std::string_view source) {
    size_t size = 0;
    char* compiled = luau_compile(source.data(), source.size(), nullptr, &size);
    int base = lua_gettop(thread);
    int status = luau_load(thread, "=test", compiled, size, 0);
    std::free(compiled);
    if (status == 0) {
        deadline = lua_clock() + budgetSeconds;
        if (scheduledInterrupt) luau_setinterruptat(L, deadline);
        status = luau_resume(thread, nullptr, 0);
        deadline = 0;
        if (scheduledInterrupt) luau_setinterruptat(L, HUGE_VAL);
    }
    std::string out;
    // Compile errors arrive here too, because luau_load reports them from the bytecode.
    if (status != 0 && status != LUA_YIELD) {
        out = "error: ";
        out += lua_isstring(thread, -1) ? lua_tostring(thread, -1) : luauL_typename(thread, -1);
    } else {
        int top = lua_gettop(thread);
        // With base 0, returning 1 and "a" gives top 2 and the text "1, a".
        for (int i = base + 1; i <= top; ++i) {
            if (i > base + 1) out += ", ";
            size_t len = 0;
            lua_rawgeti(thread, LUA_REGISTRYINDEX, describeRef);
            lua_pushvalue(thread, i);
            if (lua_pcall(thread, 1, 1, 0) == 0) {
                const char* s = lua_tolstring(thread, -1, &len);
                out.append(s, len);
            } else {
                out += "<tostring failed>";
            }
            lua_pop(thread, 1);
        }
    }
    lua_settop(thread, base);
    if (out.rfind("error: ", 0) == 0) luau_gc(L, LUA_GCCOLLECT, 0);
    return out;
}

}  // namespace orvane::luau::testing
