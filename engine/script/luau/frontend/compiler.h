#pragma once
// The Luau front end: parses Luau source and lowers it to Lua 5.1 source (plus goto) for the VM,
// keeping every statement on its original line so that errors and tracebacks name the script's
// own lines.

#include <cstddef>
#include <string>
#include <string_view>

struct lua_State;

namespace orvane::luau {

struct CompileResult {
    std::string lua;    // the lowered chunk; empty on failure
    std::string error;  // "chunkname:line: message" on failure; empty on success
    bool ok() const { return error.empty(); }
};

// The longest source the front end compiles: a longer one fails to compile with a message that
// says so. (A compile also stops at the memory and time limits of the caller.)
inline constexpr size_t kMaxSourceBytes = size_t{8} << 20;

// The lowered text is a factory: loading it and calling the loaded function with one argument,
// the helper table made by pushHelpers, returns the script's main function. Every statement of
// the script stays on its own line. A syntax error reads "name:line: message", where the name is
// chunkName without a leading '=' or '@' (as the VM shows such names in its own messages); a
// source longer than kMaxSourceBytes reads "name: message".
CompileResult compile(std::string_view source, std::string_view chunkName);

// Pushes onto the stack the helper table that lowered code receives (iteration, floor division
// and the other pieces of Luau that Lua 5.1 lacks). It captures the global functions next, select, type,
// getmetatable and tostring as they are at the time of the call, so call it once the base library
// (and any replacement of tostring) is in place. Factories copy what they need out of the table when they
// run, so one table can serve every script and scripts never see it.
void pushHelpers(lua_State* L);

}  // namespace orvane::luau
