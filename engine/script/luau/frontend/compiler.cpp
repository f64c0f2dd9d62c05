/*
 * Turns Luau source into Lua 5.1 text by parsing it and then lowering the tree, stopping at the
 * first step that reports an error. A failure comes back in the error string with lua left empty.
 * Oversized sources are turned away before any parsing starts.
 */
#include "engine/script/luau/frontend/compiler.h"

#include <fmt/format.h>

#include "engine/script/luau/frontend/lowering.h"
#include "engine/script/luau/frontend/parser.h"

namespace orvane::luau {
namespace {

// The chunk name as the VM shows it for names that start with '=' (verbatim) or '@' (a file).
std::string_view displayName(std::string_view chunkName) {
    if (!chunkName.empty() && (chunkName.front() == '=' || chunkName.front() == '@')) chunkName.remove_prefix(1);
    return chunkName;
}

}  // namespace

CompileResult compile(std::string_view source, std::string_view chunkName) {
    CompileResult result;
    auto fail = [&](const ParseError& e) {
        result.lua.clear();
        result.error = fmt::format("{}:{}: {}", displayName(chunkName), e.location.begin.line + 1, e.message);
    };
    if (source.size() > kMaxSourceBytes) {
        result.error = fmt::format("{}: script source of {} bytes is too large to compile (the most is {} bytes)",
                                   displayName(chunkName), source.size(), kMaxSourceBytes);
        return result;
    }
    ParseResult parsed = parse(source);
    if (!parsed.ok()) {
        fail(*parsed.error);
        return result;
    }
    // Lowering runs only on a tree that parsed without error.
    LowerResult lowered = lower(parsed);
    if (lowered.error) {
        fail(*lowered.error);
        return result;
    }
    result.lua = std::move(lowered.lua);
    return result;
}

}  // namespace orvane::luau
