#include "player/hub/player_style.h"

#include <imgui.h>

namespace orvane {

void applyPlayerStyle(float scale) {
    ImGui::StyleColorsDark();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowPadding = ImVec2(18, 16);
    style.WindowRounding = 8;
    style.WindowBorderSize = 0;
    style.ChildRounding = 8;
    style.PopupRounding = 6;
    style.FramePadding = ImVec2(10, 7);
    style.FrameRounding = 6;
    style.ItemSpacing = ImVec2(10, 10);
    style.GrabRounding = 6;
    style.Colors[ImGuiCol_WindowBg] = ImVec4(0.08f, 0.09f, 0.11f, 1);
    style.Colors[ImGuiCol_ChildBg] = ImVec4(0.11f, 0.12f, 0.15f, 1);
    style.Colors[ImGuiCol_Border] = ImVec4(0.22f, 0.24f, 0.29f, 1);
    style.Colors[ImGuiCol_FrameBg] = ImVec4(0.17f, 0.18f, 0.22f, 1);
    // Dialogs (a profile, an item) dim the page behind them; the dark style would wash it light.
    style.Colors[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 0.55f);
    style.ScaleAllSizes(scale);
    style.FontScaleDpi = scale;
}

}  // namespace orvane
