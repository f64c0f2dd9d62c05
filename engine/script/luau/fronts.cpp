// The one loader of the Lua fronts.
#include "engine/script/luau/fronts.h"

#include <string>

#include "engine/script/luau/api_internal.h"

namespace orvane::luau::detail {

FrontSource frontSource(std::string_view name) {
    for (size_t i = 0; i < kEmbeddedFrontCount; ++i) {
        if (kEmbeddedFronts[i].name != name) continue;
        // pcall and xpcall, and the front end's helpers, have chunk names of their own; every other
        // front runs as plumbing that error locations look past.
        const char* chunkname = name == "protected_call" ? kProtectedCallChunk
                                : name == "helpers"      ? kHelpersChunk
                                                         : kTrampolineChunk;
        return {kEmbeddedFronts[i].text, chunkname};
    }
    return {{}, kTrampolineChunk};
}

void loadFront(lua_State* L, std::string_view name) {
    FrontSource front = frontSource(name);
    if (front.text.empty()) luaL_error(L, "no front called %s", std::string(name).c_str());
    if (luaL_loadbuffer(L, front.text.data(), front.text.size(), front.chunkname) != 0) lua_error(L);
}

}  // namespace orvane::luau::detail
