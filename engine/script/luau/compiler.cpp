// Placeholder until the parser and lowering land: passes Lua-compatible source through unchanged,
// wrapped as the factory that compile() promises.
#include "engine/script/luau/compiler.h"

extern "C" {
#include <lua.h>
}

namespace orvane::luau {

CompileResult compile(std::string_view source, std::string_view) {
    CompileResult r;
    r.lua = "local __luau = ...; return function(...) ";
    r.lua += source;
    r.lua += "\nend";
    return r;
}

void pushHelpers(lua_State* L) { lua_newtable(L); }

}  // namespace orvane::luau
