#pragma once
// Small helpers of the hub screen's page files.

#include <cstdint>
#include <string>

#include <imgui.h>

namespace orvane::detail {

// A picture handle of the renderer as Dear ImGui's texture id.
inline ImTextureID textureId(void* picture) {
    return static_cast<ImTextureID>(reinterpret_cast<std::uintptr_t>(picture));
}

// A request's result that failed with the message (the hub's answer could not be read).
template <class T>
T failedWith(const std::string& message) {
    T value;
    value.message = message;
    return value;
}

}  // namespace orvane::detail
