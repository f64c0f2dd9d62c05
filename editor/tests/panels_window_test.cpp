// The Explorer with its class icons and the Properties panel with the colour picker open, in
// OrvaneEditor's real window on a virtual display, checked by a few pixels. Run under Xvfb
// (./test does); the pictures are written beside the test for a look.

#include <gtest/gtest.h>

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstdlib>
#include <filesystem>

#include "editor/editor_program.h"
#include "engine/core/datamodel.h"
#include "engine/core/part.h"
#include "engine/core/script.h"
#include "engine/core/services.h"
#include "engine/core/tests/tree_test_util.h"
#include "engine/files/tests/temp_folder.h"
#include "tests/support/gl_readback.h"

namespace orvane::editor {
namespace {

namespace fs = std::filesystem;

int countNear(const orvane::test::Pixels& pixels, ImRect r, const orvane::test::Rgb& colour, int tolerance) {
    return orvane::test::countNear(pixels, int(r.Min.x), int(r.Min.y), int(r.Max.x), int(r.Max.y), colour, tolerance);
}

TEST(PanelsWindow, ExplorerIconsAndThePropertiesColourPicker) {
    orvane::testing::TempFolder userFolder;
    ::setenv("LOCALAPPDATA", userFolder.path().c_str(), 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    EditorProgram program;
    ASSERT_TRUE(program.start({}, {.dpiScale = 1}));
    Editor& editor = *program.editor;
    editor.replaceProject(Project(DataModel::create()));
    const InstancePtr workspace = editor.project.dataModel->workspace();
    auto folder = add<Folder>(workspace, "Level");
    auto door = add<Part>(folder, "Door");
    door->setColor({0.9f, 0.2f, 0.2f, 1});
    add<Script>(folder, "Opener");
    auto model = add<Model>(workspace, "House");
    add<Part>(model, "Wall");
    editor.select(door);
    // Inside the virtual screen, so the pointer can reach every panel.
    SDL_SetWindowPosition(program.window.handle, 0, 0);
    SDL_SetWindowSize(program.window.handle, 1200, 800);
    for (int i = 0; i < 6; ++i) program.frame();

    // The colour swatch at the right end of the Properties panel's Color row (the seventh).
    ImGuiWindow* properties = ImGui::FindWindowByName("Properties");
    ASSERT_TRUE(properties);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float rowHeight = ImGui::GetFrameHeight() + 2 * style.CellPadding.y;
    const float square = ImGui::GetFrameHeight();
    const ImVec2 swatch(properties->WorkRect.Max.x - square / 2 - 2,
                        properties->ContentRegionRect.Min.y + 6.5f * rowHeight);
    // A real click: the pointer moved there, the button through the window's event queue.
    SDL_WarpMouseInWindow(program.window.handle, int(swatch.x), int(swatch.y));
    const Uint32 windowId = SDL_GetWindowID(program.window.handle);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = windowId;
    motion.motion.x = int(swatch.x);
    motion.motion.y = int(swatch.y);
    SDL_PushEvent(&motion);
    program.frame();
    for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
        SDL_Event button{};
        button.type = type;
        button.button.windowID = windowId;
        button.button.button = SDL_BUTTON_LEFT;
        button.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        button.button.clicks = 1;
        button.button.x = int(swatch.x);
        button.button.y = int(swatch.y);
        SDL_PushEvent(&button);
        program.frame();
    }
    program.frame();
    ImGuiWindow* popup = nullptr;
    for (ImGuiWindow* w : GImGui->Windows) {
        if ((w->Flags & ImGuiWindowFlags_Popup) && w->Active) popup = w;
    }

    orvane::test::Pixels pixels;
    program.beforePresent = [&] { pixels = orvane::test::readBoundFramebuffer(program.window.width, program.window.height); };
    program.frame();
    program.beforePresent = nullptr;
    ASSERT_EQ(pixels.width, program.window.width);
    pixels.writePng(fs::path(ORVANE_TEST_OUTPUT_FOLDER) / "explorer_and_colour_picker.png");
    ASSERT_TRUE(popup) << "the picker did not open; swatch at " << swatch.x << "," << swatch.y;

    // Explorer: the Workspace's green ground, the folder's yellow and the part's grey cube.
    ImGuiWindow* explorer = ImGui::FindWindowByName("Explorer");
    ASSERT_TRUE(explorer);
    const ImRect explorerRect(explorer->Pos, ImVec2(explorer->Pos.x + 60, explorer->Pos.y + explorer->Size.y));
    EXPECT_GT(countNear(pixels, explorerRect, {92, 200, 120}, 12), 8);   // Workspace
    EXPECT_GT(countNear(pixels, explorerRect, {250, 200, 70}, 12), 20);  // Folder, and the Lighting sun
    EXPECT_GT(countNear(pixels, explorerRect, {200, 205, 214}, 10), 8);  // Part's top face

    // The picker: the honeycomb's red cells and white centre inside the popup, the selected part's
    // colour in the swatch.
    const ImRect popupRect(popup->Pos, ImVec2(popup->Pos.x + popup->Size.x, popup->Pos.y + popup->Size.y));
    EXPECT_GT(countNear(pixels, popupRect, {255, 0, 0}, 30), 30);
    EXPECT_GT(countNear(pixels, popupRect, {0, 255, 255}, 30), 30);
    const ImRect swatchRect(ImVec2(swatch.x - 3, swatch.y - 3), ImVec2(swatch.x + 3, swatch.y + 3));
    EXPECT_GT(countNear(pixels, swatchRect, {230, 51, 51}, 6), 10);
    program.shutdown();
}

}  // namespace
}  // namespace orvane::editor
