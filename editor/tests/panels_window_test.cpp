// The Explorer with its class icons and the Properties panel with the colour picker open, in
// OrvaneEditor's real window on a virtual display, checked by a few pixels. Run under Xvfb
// (./test does); the pictures are written beside the test for a look.

#include <gtest/gtest.h>

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "editor/editor_program.h"
#include "editor/explorer.h"
#include "engine/core/gui.h"
#include "engine/core/datamodel.h"
#include "engine/core/part.h"
#include "engine/core/script.h"
#include "engine/core/services.h"
#include "engine/core/tests/tree_test_util.h"
#include "engine/files/tests/temp_folder.h"
#include "editor/tests/window_frames.h"
#include "tests/support/gl_readback.h"

namespace orvane::editor {
namespace {

namespace fs = std::filesystem;

// The editor program on an empty game with the per-user folder given, its window at the screen's
// corner in that size.
void startOnAnEmptyGame(EditorProgram& program, const fs::path& userFolder, int width, int height) {
    ::setenv("LOCALAPPDATA", userFolder.c_str(), 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    ASSERT_TRUE(program.start({}, {.dpiScale = 1}));
    program.editor->replaceProject(Project(DataModel::create()));
    SDL_SetWindowPosition(program.window.handle, 0, 0);
    SDL_SetWindowSize(program.window.handle, width, height);
}

// Draws a frame and writes what it showed beside the test.
void screenshot(EditorProgram& program, const char* name) {
    orvane::test::Pixels pixels;
    program.beforePresent = [&] { pixels = orvane::test::readBoundFramebuffer(program.window.width, program.window.height); };
    program.frame();
    program.beforePresent = nullptr;
    pixels.writePng(fs::path(ORVANE_TEST_OUTPUT_FOLDER) / name);
}

// The Properties panel's table.
ImGuiTable* propertiesTable(ImGuiWindow* properties) {
    for (int i = 0; i < GImGui->Tables.GetMapSize(); ++i) {
        ImGuiTable* t = GImGui->Tables.TryGetMapData(i);
        if (t && t->OuterWindow == properties) return t;
    }
    return nullptr;
}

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
    pushPointerMove(program, swatch);
    program.frame();
    for (bool down : {true, false}) {
        pushLeftButton(program, swatch, down);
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

// Properties at 1280 by 720: the empty panel's line wrapped within it, whole property names, whole
// numbers without decimals, and a number field that a double-click at five frames a second opens
// for typing. The pictures are written beside the test for a look.
TEST(PanelsWindow, PropertiesShowWholeNamesAndNumbersAndTakeSlowDoubleClicks) {
    orvane::testing::TempFolder userFolder;
    EditorProgram program;
    ASSERT_NO_FATAL_FAILURE(startOnAnEmptyGame(program, userFolder.path(), 1280, 720));
    Editor& editor = *program.editor;
    for (int i = 0; i < 6; ++i) program.frame();
    screenshot(program, "properties_empty.png");
    ImGuiWindow* properties = ImGui::FindWindowByName("Properties");
    ASSERT_TRUE(properties);
    EXPECT_LE(properties->ContentSize.x, properties->ContentRegionRect.GetWidth() + 1) << "the line stays in the panel";
    EXPECT_FALSE(properties->ScrollbarX);

    const InstancePtr gui = editor.project.dataModel->getService("StarterGui");
    auto screen = add<ScreenGui>(gui, "Hud");
    auto label = add<TextLabel>(screen, "Score");
    editor.select(label);
    for (int i = 0; i < 3; ++i) program.frame();
    screenshot(program, "properties_text_label.png");
    ImGuiTable* table = propertiesTable(properties);
    ASSERT_TRUE(table);
    EXPECT_GE(table->Columns[0].WidthGiven + 2 * table->CellPaddingX, ImGui::CalcTextSize("BackgroundTransparency").x);

    // TextSize: its row, then a double-click on its value as two quick clicks a frame apart at five
    // frames a second.
    const std::vector<const PropertyDescriptor*> rows = propertyRows(*label);
    int textSizeRow = -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i]->name == "TextSize") textSizeRow = int(i);
    }
    ASSERT_GE(textSizeRow, 0);
    EXPECT_EQ(numberFormat(label->textSize()), "%.0f");
    // Rows differ in height (four numbers take two lines): the pointer goes down the value column
    // until the field is under it.
    const ImGuiID textSizeId = ImHashStr("##value", 0, ImHashStr("TextSize", 0, table->ID));
    ImVec2 field(properties->WorkRect.Max.x - 30, properties->ContentRegionRect.Min.y);
    for (; field.y < properties->Pos.y + properties->Size.y && GImGui->HoveredId != textSizeId; field.y += 4) {
        pushPointerMove(program, field);
        program.frame();
    }
    ASSERT_EQ(GImGui->HoveredId, textSizeId) << "the row is on show";
    field.y += ImGui::GetFrameHeight() / 2 - 2;
    pushPointerMove(program, field);
    program.frame();
    auto slowFrame = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        program.frame();
    };
    for (int click = 0; click < 2; ++click) {
        for (bool down : {true, false}) pushLeftButton(program, field, down, Uint8(click + 1));
        slowFrame();
    }
    for (int i = 0; i < 4 && !ImGui::GetIO().WantTextInput; ++i) slowFrame();
    EXPECT_TRUE(ImGui::GetIO().WantTextInput) << "the double-click opened the field for typing";
    screenshot(program, "properties_typing_text_size.png");
    program.shutdown();
}

// The editor at about nine frames a second, the Properties panel at its usual width: a click into
// a text field followed at once by Ctrl+A and typing replaces the text, a burst of typing arrives
// whole, and a GUI element's numbers and parent show whole, also while a number is typed.
TEST(PanelsWindow, PropertyFieldsAtNineFramesASecond) {
    orvane::testing::TempFolder userFolder;
    EditorProgram program;
    ASSERT_NO_FATAL_FAILURE(startOnAnEmptyGame(program, userFolder.path(), 1600, 900));
    Editor& editor = *program.editor;
    auto bell = add<Part>(editor.project.dataModel->workspace(), "Ring the bell");
    add<Part>(editor.project.dataModel->workspace(), "Other");
    editor.select(bell);
    for (int i = 0; i < 6; ++i) program.frame();
    ASSERT_EQ(program.window.width, 1600) << "the program's usual size";

    // The Name field is the first row; a click at its right end, then Ctrl+A and the new name, all
    // between two frames, on a freshly opened editor and again.
    ImGuiWindow* properties = ImGui::FindWindowByName("Properties");
    ASSERT_TRUE(properties);
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 nameField(properties->WorkRect.Max.x - 10,
                           properties->ContentRegionRect.Min.y + style.CellPadding.y + ImGui::GetFrameHeight() / 2);
    const ImVec2 explorerPoint(editor.regions().explorer.x + 40,
                               editor.regions().explorer.y + editor.regions().explorer.height - 20);
    SlowHand hand{program};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        bell->setName("Ring the bell");
        // Other programs' windows on the same display may have taken the keyboard.
        SDL_RaiseWindow(program.window.handle);
        hand.click(nameField);
        hand.ctrlChord(SDL_SCANCODE_A);
        hand.type("ring it");
        hand.frames(20, 110);
        EXPECT_EQ(bell->name(), "ring it");
        EXPECT_EQ(editor.selection, std::vector<std::string>{bell->id()}) << "Ctrl+A went to the field only";
        // Out of the field: a click on the Explorer's empty space below its rows.
        hand.click(explorerPoint);
        hand.frames(4, 110);
        editor.select(bell);
        hand.frames(2, 110);
    }

    // Typing comes in bursts: a word typed between two frames is in the field one frame later.
    hand.click(nameField);
    for (int i = 0; i < 8 && !ImGui::GetIO().WantTextInput; ++i) hand.frames(1, 110);
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    const std::string before = bell->name();
    hand.type(" and the gong");
    hand.frames(2, 110);
    EXPECT_EQ(bell->name(), before + " and the gong");
    hand.click(explorerPoint);
    hand.frames(4, 110);

    // A Frame in a ScreenGui: Position and Size, four numbers each, and the Parent's full name.
    auto screen = add<ScreenGui>(editor.project.dataModel->getService("StarterGui"), "ScreenGui");
    auto frame = add<Frame>(screen, "Panel");
    frame->setSize(UDim2{0, 210, 0, 60});
    frame->setPosition(UDim2{0.25f, 20, 0.5f, -30});
    editor.select(frame);
    for (int i = 0; i < 4; ++i) program.frame();
    screenshot(program, "properties_frame.png");
    ImGuiTable* table = propertiesTable(properties);
    ASSERT_TRUE(table);
    EXPECT_LE(table->Columns[1].ContentMaxXUnfrozen, table->Columns[1].WorkMaxX + 1) << "nothing is cut at the edge";

    // From the Name field, Tab goes through the numbers of Position and Size, each opened for
    // typing: each is wide enough for its number, and a longer one typed in stays in view.
    hand.click(nameField);
    for (int i = 0; i < 8 && !ImGui::GetIO().WantTextInput; ++i) hand.frames(1, 110);
    const std::array<float, 8> values{0.25f, 20, 0.5f, -30, 0, 210, 0, 60};
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        hand.key(SDL_SCANCODE_TAB, true);
        hand.key(SDL_SCANCODE_TAB, false);
        hand.frames(3, 110);
        const ImRect field = GImGui->NavWindow ? GImGui->NavWindow->NavRectRel[0] : ImRect();
        const std::string shown = fmt::format("{:.2f}", values[i]);
        EXPECT_GE(field.GetWidth(), ImGui::CalcTextSize(shown.c_str()).x + 2 * style.FramePadding.x);
        if (i == 5) {
            hand.type("1234.5");
            hand.frames(3, 110);
            ImGuiInputTextState* typing = ImGui::GetInputTextState(GImGui->ActiveId);
            ASSERT_TRUE(typing);
            EXPECT_EQ(typing->Scroll.x, 0.0f) << "the whole number is in view";
            screenshot(program, "properties_typing_size.png");
        }
    }
    hand.key(SDL_SCANCODE_RETURN, true);
    hand.key(SDL_SCANCODE_RETURN, false);
    hand.frames(3, 110);
    EXPECT_EQ(frame->size().xOffset, 1234.5f);
    program.shutdown();
}

}  // namespace
}  // namespace orvane::editor

