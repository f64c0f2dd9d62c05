#pragma once
// Small helpers of the hub screen's page files.

#include <cstdint>

#include <imgui.h>

namespace orvane::detail {

// A picture handle of the renderer as Dear ImGui's texture id.
inline ImTextureID textureId(void* picture) {
    return static_cast<ImTextureID>(reinterpret_cast<std::uintptr_t>(picture));
}

}  // namespace orvane::detail
