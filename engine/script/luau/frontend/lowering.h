#pragma once
// Lowering of a parsed Luau chunk to Lua source (5.1 syntax plus goto) for the VM.
//
// Every statement and expression starts on its own source line, so runtime errors and tracebacks
// name the script's lines. Types vanish; `continue` becomes a goto to a label at the end of the
// loop body; compound assignment evaluates its target's table and key once; `//`, generalized
// iteration, if-expressions and string interpolation call helpers of the helper table.
//
// The result is a factory chunk: loading it and calling it with the helper table returns the
// script's main function. The prefix that takes the helpers apart sits on line 1, before the
// script's first line; the closing `end` follows the script's last line.

#include <optional>
#include <string>

#include "engine/script/luau/frontend/parser.h"

namespace orvane::luau {

// Keys of the helper table (see pushHelpers).
namespace helper {
inline constexpr const char* kIter = "iter";          // generalized iteration: (f, s, c) -> iterator triple
inline constexpr const char* kFloorDiv = "idiv";      // a // b
inline constexpr const char* kToString = "tostring";  // string interpolation
inline constexpr const char* kBox = "box";            // if-expressions: nil and false as markers
inline constexpr const char* kUnbox = "unbox";
inline constexpr const char* kEnv = "env";      // the calling function's globals, for names the lowering reserves
inline constexpr const char* kMethod = "mcall";  // obj:name(...) where name is a Lua reserved word
inline constexpr const char* kPass = "pass";     // return lib(...) kept out of tail position: select, called with 1
inline constexpr const char* kStep = "step";      // a numeric for's step: 0 as -0 (counts down)
inline constexpr const char* kIntegers = "ints";  // the integer constants of a chunk, from their decimal text
}  // namespace helper

struct LowerResult {
    std::string lua;                  // empty on failure
    std::optional<ParseError> error;  // the VM's nesting limit exceeded
};

// Lowers a successful parse.
LowerResult lower(const ParseResult& parsed);

}  // namespace orvane::luau
