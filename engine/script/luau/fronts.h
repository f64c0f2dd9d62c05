#pragma once
// The layer's Lua fronts (fronts/*.lua, embedded when the layer is built; fronts/README.md says
// which kind of front serves what). Not for the engine.

#include <cstddef>
#include <string_view>

#include "engine/script/luau/luau_api.h"

namespace orvane::luau::detail {

// A front's text as the build embedded it (its header left out), under its file name without
// ".lua". The table is written by fronts/embed.cmake.
struct EmbeddedFront {
    std::string_view name;
    std::string_view text;
};
extern const EmbeddedFront kEmbeddedFronts[];
extern const size_t kEmbeddedFrontCount;

struct FrontSource {
    std::string_view text;
    const char* chunkname;
};
// The text of the front called name and the chunk name it loads under (error locations,
// debug.info and the sandbox's frame filter know the layer's frames by it); an empty text for
// a name no front has.
FrontSource frontSource(std::string_view name);
// Pushes the front called name as a function, ready to be called with what it takes.
void loadFront(lua_State* L, std::string_view name);

}  // namespace orvane::luau::detail
