#pragma once
// A sandboxed state for the tests of the language layer: the library surface, the sandbox, an
// interrupt that stops code after a time budget, and a memory limit.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/script/luau/luau_api.h"

namespace orvane::luau::testing {

// An allocation function (Lua 5.1's contract) that refuses growth beyond a limit.
struct MemoryBudget {
    std::size_t used = 0;
    std::size_t limit = 0;
    static void* allocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize);
};

class TestState {
public:
    explicit TestState(std::size_t memoryLimit = 64u << 20, bool sandbox = true);
    ~TestState();
    TestState(const TestState&) = delete;
    TestState& operator=(const TestState&) = delete;

    // A new thread (anchored on the main stack until the state closes) with private globals.
    lua_State* newThread();
    // Loads source on thread under the chunk name "=test" and resumes it with a fresh budget.
    // Returns the results converted with tostring and joined by ", ", or "error: " and the
    // message.
    std::string run(lua_State* thread, std::string_view source);
    // run on a new thread, dropped afterwards.
    std::string run(std::string_view source);

    lua_State* L = nullptr;
    MemoryBudget memory;
    double budgetSeconds = 0.05;
    double deadline = 0;
    // Running code asks the interrupt only once the budget is spent (luau_setinterruptat), as the
    // engine runs scripts; otherwise every few hundred instructions.
    bool scheduledInterrupt = false;
    // The function that writes a result as text, made in advance: a script may end with the
    // heap full, and writing its results out must not need memory of its own first.
    int describeRef = 0;
};

}  // namespace orvane::luau::testing
