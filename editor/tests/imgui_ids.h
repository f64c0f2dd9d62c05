#pragma once
// The Dear ImGui id of an item from the id of the window (or any id on its stack) and the labels
// pushed on the way to it, for activating items in tests.

#include <initializer_list>

#include <imgui.h>
#include <imgui_internal.h>

namespace orvane::editor {

inline ImGuiID idIn(ImGuiID seed, std::initializer_list<const char*> path) {
    for (const char* name : path) seed = ImHashStr(name, 0, seed);
    return seed;
}

}  // namespace orvane::editor
