// OrvaneEditor's window on a virtual display: the default layout as drawn, and the question on
// closing with unsaved changes. Run under Xvfb (./test does).

#include <gtest/gtest.h>

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <filesystem>

#include "editor/editor_program.h"
#include "editor/tests/window_frames.h"
#include "engine/core/part.h"
#include "engine/files/tests/temp_folder.h"
#include "tests/support/gl_readback.h"

namespace orvane::editor {
namespace {

namespace fs = std::filesystem;

class EditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("LOCALAPPDATA", userFolder.path().c_str(), 1);
    }


    orvane::testing::TempFolder userFolder;
};

TEST_F(EditorWindowTest, DrawsTheDefaultLayoutAndAsksBeforeClosingWithUnsavedChanges) {
    EditorProgram program;
    ASSERT_TRUE(program.start({ORVANE_EXAMPLE_FOLDER}, {.dpiScale = 1}));
    EXPECT_EQ(program.editor->title, "examples - Orvane Editor");
    EXPECT_FALSE(program.editor->resetLayout && program.framesDrawn > 0);
    const orvane::test::Pixels pixels = drawFrames(program, 6);
    ASSERT_EQ(pixels.width, program.window.width);
    pixels.writePng(fs::path(ORVANE_TEST_OUTPUT_FOLDER) / "editor_default_layout.png");

    const LayoutRegions& r = program.editor->regions();
    // The default shares of the work area below the menu bar.
    const float areaWidth = static_cast<float>(program.window.width);
    EXPECT_NEAR(r.explorer.width, areaWidth * 0.18f, 1.0f);
    EXPECT_NEAR(r.output.height, r.explorer.height * 0.24f, 1.0f);

    // Each panel shows its body colour inside, and the panels with a title bar show it on top.
    const Rgb body = styleColour(ImGuiCol_WindowBg);
    const Rgb title = styleColour(ImGuiCol_TitleBg);
    const Rgb titleActive = styleColour(ImGuiCol_TitleBgActive);
    for (const LayoutRect* panel : {&r.explorer, &r.properties, &r.output}) {
        EXPECT_TRUE(nearColour(rgbAt(pixels, panel->x + panel->width / 2, panel->y + panel->height - 8), body, 6));
        const Rgb top = rgbAt(pixels, panel->x + panel->width - 40, panel->y + 4);
        EXPECT_TRUE(nearColour(top, title, 6) || nearColour(top, titleActive, 6)) << top[0] << "," << top[1] << "," << top[2];
    }
    // The centre shows the game's scene, not an empty panel.
    EXPECT_FALSE(nearColour(rgbAt(pixels, r.centre.x + r.centre.width / 2, r.centre.y + r.centre.height / 2), body, 6));
    // The menu bar across the top.
    EXPECT_TRUE(nearColour(rgbAt(pixels, program.window.width - 10, 5), styleColour(ImGuiCol_MenuBarBg), 6));
    // The Output panel lists the open.
    bool opened = false;
    for (const LogLine& line : program.editor->output.lines.snapshot()) opened |= line.text.rfind("Opened ", 0) == 0;
    EXPECT_TRUE(opened);

    // The folder picker runs modally on the window: Escape cancels it, and so does closing the
    // window, which leaves the editor's own question alone.
    auto pushKey = [](SDL_Scancode code) {
        for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
            SDL_Event key{};
            key.type = type;
            key.key.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
            key.key.keysym.scancode = code;
            key.key.keysym.sym = SDL_GetKeyFromScancode(code);
            SDL_PushEvent(&key);
        }
    };
    pushKey(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(program.editor->pickFolder("Open an Orvane project folder"));
    SDL_Event closeEvent{};
    closeEvent.type = SDL_QUIT;
    SDL_PushEvent(&closeEvent);
    EXPECT_FALSE(program.editor->pickFolder("Open an Orvane project folder"));
    EXPECT_NE(program.window.handle, nullptr);
    EXPECT_EQ(program.editor->pendingAction, NoAction);
    drawFrames(program, 2);

    // Closing with unsaved changes keeps the window and asks.
    auto workspace = program.editor->project.dataModel->getService("Workspace");
    ASSERT_EQ(program.editor->reparent(std::make_shared<Part>(), workspace, Instance::kAppend), "");
    EXPECT_EQ(program.editor->title, "examples* - Orvane Editor");

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    const orvane::test::Pixels asked = drawFrames(program, 4);
    ASSERT_NE(program.window.handle, nullptr) << "the window stays open";
    EXPECT_EQ(program.editor->pendingAction, ExitAction);
    ImGuiWindow* dialog = ImGui::FindWindowByName("Unsaved changes");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->Active);
    asked.writePng(fs::path(ORVANE_TEST_OUTPUT_FOLDER) / "editor_unsaved_changes.png");
    // The modal dims what is behind it; the dialog sits in the middle with its own background.
    const Rgb centre = rgbAt(asked, int(dialog->Pos.x + dialog->Size.x / 2), int(dialog->Pos.y + dialog->Size.y - 3));
    EXPECT_TRUE(nearColour(centre, styleColour(ImGuiCol_PopupBg), 10)) << centre[0] << "," << centre[1] << "," << centre[2];

    // "Don't Save" ends the program without writing anything.
    program.editor->modified = false;
    program.editor->performAction(ExitAction);
    EXPECT_FALSE(program.frame());
    program.shutdown();
    EXPECT_TRUE(fs::exists(userFolder.path() / "Orvane" / "editor-layout.ini"));
    EXPECT_FALSE(fs::exists(fs::path(ORVANE_EXAMPLE_FOLDER) / "game.json.tmp"));
}

// X servers without raw pointer events (virtual displays, some remote desktops) report where the
// pointer once was while the window has the keyboard; the editor follows the window's own motion
// events instead, as the player does, so clicks land where the pointer is.
TEST_F(EditorWindowTest, ThePointerFollowsTheWindowsMotionEvents) {
    EditorProgram program;
    ASSERT_TRUE(program.start({}, {.dpiScale = 1}));
    SDL_Window* handle = program.window.handle;
    SDL_SetWindowPosition(handle, 0, 0);
    SDL_RaiseWindow(handle);
    drawFrames(program, 3);
    // The display's pointer over the window, which then has the mouse; then motion the display
    // does not know of.
    SDL_WarpMouseInWindow(handle, 40, 40);
    drawFrames(program, 3);
    ASSERT_EQ(SDL_GetMouseFocus(), handle);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = SDL_GetWindowID(handle);
    motion.motion.x = 300;
    motion.motion.y = 200;
    SDL_PushEvent(&motion);
    drawFrames(program, 3);
    EXPECT_EQ(ImGui::GetIO().MousePos.x, 300);
    EXPECT_EQ(ImGui::GetIO().MousePos.y, 200);
    program.shutdown();
}

}  // namespace
}  // namespace orvane::editor
