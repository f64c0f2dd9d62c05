// The headless context runs real Dear ImGui frames: widgets react to synthetic input and the font
// texture is answered as a renderer backend would.
#include "tests/support/imgui_headless.h"

#include <string>

#include <gtest/gtest.h>
#include <imgui_stdlib.h>

namespace orvane::test {
namespace {

// Reads the rectangle of the item submitted last, so it must be called straight after the widget
// it measures.
ImVec2 centre() {
    ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
}

TEST(HeadlessImGui, AButtonSeesAClickAndTextReachesAnInputField) {
    HeadlessImGui ui;
    int clicks = 0;
    std::string name;
    ImVec2 buttonCentre, fieldCentre;
    auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({400, 200});
        ImGui::Begin("Test");
        if (ImGui::Button("Press")) ++clicks;
        buttonCentre = centre();
        ImGui::InputText("Name", &name);
        fieldCentre = centre();
        ImGui::End();
    };
    // Both centres are zero until the window has been drawn, so the layout has to run before
    // anything is clicked.
    ui.settle(draw);
    ui.click(buttonCentre.x, buttonCentre.y, draw);
    // The lambda runs in all three frames of the click, but Button() returns true only in the one
    // that sees the release.
    EXPECT_EQ(clicks, 1);

    // The click makes the field active; without it the typed characters would reach no widget.
    ui.click(fieldCentre.x, fieldCentre.y, draw);
    ui.typeText("Ada", draw);
    ui.pressKey(ImGuiKey_Backspace, draw);
    EXPECT_EQ(name, "Ad");
}

TEST(HeadlessImGui, TheFontTextureIsAnsweredAndTheContextIsItsOwn) {
    ImGuiContext* before = ImGui::GetCurrentContext();
    {
        HeadlessImGui ui({640, 480, 0.5f});
        ui.frame([] { ImGui::Text("Hello"); });
        EXPECT_GE(ui.texturesCreated(), 1);
        // One frame is enough, because endFrame() answers requests before it returns.
        for (ImTextureData* tex : ImGui::GetPlatformIO().Textures) EXPECT_EQ(tex->Status, ImTextureStatus_OK);
        ASSERT_NE(ui.drawData(), nullptr);
        EXPECT_GT(ui.drawData()->TotalVtxCount, 0);
        EXPECT_EQ(ui.io().DisplaySize.x, 640);
        EXPECT_EQ(ui.frameCount(), 1);
    }
    // The destructor puts back whichever context was current earlier, null included.
    EXPECT_EQ(ImGui::GetCurrentContext(), before);
}

}  // namespace
}  // namespace orvane::test
