#pragma once
// Runs a Luau chunk on the VM the way scripts will run: compile, load the factory, call it with
// the helper table, call the main function. Only the base, string, table and math libraries are
// open; print writes into `output`, one line per call.

#include <string>
#include <string_view>

struct lua_State;

namespace orvane::luau::test {

struct RunResult {
    std::string compileError;  // empty when the chunk compiled
    std::string loadError;     // empty when the VM accepted the lowered text
    std::string runError;      // empty when the chunk ran to its end
    std::string output;
};

class LoweredRunner {
public:
    LoweredRunner();
    ~LoweredRunner();
    LoweredRunner(const LoweredRunner&) = delete;
    LoweredRunner& operator=(const LoweredRunner&) = delete;

    RunResult run(std::string_view source, std::string_view chunkName = "=script");
    // Compiles and loads without running: the compile or load error, empty when both succeed.
    std::string check(std::string_view source);
    lua_State* state() const { return L_; }

private:
    lua_State* L_;
    std::string output_;
};

}  // namespace orvane::luau::test
