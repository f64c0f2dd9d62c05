// A script tab in OrvaneEditor's real window on a virtual display: Luau colouring in the code
// font and the suggestion popup after "workspace.". Run under Xvfb (./test does).

#include <gtest/gtest.h>

#include <SDL.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "editor/editor_program.h"
#include "editor/output_log.h"
#include "editor/tests/window_frames.h"
#include "engine/core/script.h"
#include "engine/files/tests/temp_folder.h"
#include "tests/support/gl_readback.h"

namespace orvane::editor {
namespace {

namespace fs = std::filesystem;

// Runs the whole program on the example project and checks what reaches the screen, the script and
// its file. A test points LOCALAPPDATA at a temporary folder, initialises SDL video, starts the
// program with the script "Main" open, and shuts it down at the end. Results are read from the
// framebuffer, from ImGui's own window and tab records, and from disk. Tests that change files
// work on a copy of the example. Packed palette colours have red in the lowest byte and are
// unpacked here for comparison with pixels.
Rgb rgbOf(uint32_t packed) { return {int(packed & 0xFF), int((packed >> 8) & 0xFF), int((packed >> 16) & 0xFF)}; }

// Pixels of about this colour in the rectangle.
int countNear(const orvane::test::Pixels& pixels, float x0, float y0, float x1, float y1, const Rgb& colour, int tolerance) {
    // The conversions cut fractions off, so an edge at 10.9 becomes 10.
    return orvane::test::countNear(pixels, int(x0), int(y0), int(x1), int(y1), colour, tolerance);
}

// The program on the project folder with the tab of its script "Main" showing; null when any of
// that failed.
std::shared_ptr<BaseScript> openMainScript(EditorProgram& program, const std::string& folder) {
    if (!program.start({folder}, {.dpiScale = 1})) return nullptr;
    std::shared_ptr<BaseScript> script;
    for (const auto& instance : program.editor->project.dataModel->descendants()) {
        // A later instance of the same name replaces an earlier one, and one that is not a script
        // turns the result into null.
        if (instance->name() == "Main") script = std::dynamic_pointer_cast<BaseScript>(instance);
    }
    if (!script) return nullptr;
    program.editor->openScript(script);
    for (int i = 0; i < 5; ++i) program.frame();
    // With exactly one tab open, the callers can take tabs[0] as the tab of this script.
    return program.editor->scripts.tabs.size() == 1 ? script : nullptr;
}

TEST(ScriptTabWindow, ColouredScriptWithTheSuggestionList) {
    // Declared before the program and so destroyed after it: the folder that LOCALAPPDATA names
    // exists for as long as the program runs.
    orvane::testing::TempFolder userFolder;
    ::setenv("LOCALAPPDATA", userFolder.path().c_str(), 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    EditorProgram program;
    const std::shared_ptr<BaseScript> script = openMainScript(program, ORVANE_EXAMPLE_FOLDER);
    ASSERT_TRUE(script);
    TextEditor& widget = program.editor->scripts.tabs[0]->textEditor;
    // The column is far beyond any real line and is clamped to the line's end, so the text goes
    // after the last character.
    widget.model().setCaret({widget.lineCount() - 1, 1 << 20});
    widget.model().type("\nlocal door = workspace.");
    program.frame();
    widget.requestSuggestions();
    ASSERT_TRUE(widget.popupOpen());
    ASSERT_FALSE(widget.popupItems().empty());

    orvane::test::Pixels pixels;
    // The picture is read before the buffers are swapped, because the back buffer's content is
    // undefined afterwards. The hook runs in both frames and the second picture is kept. It refers
    // to a local variable, so it is removed once the frames are done.
    program.beforePresent = [&] { pixels = orvane::test::readBoundFramebuffer(program.window.width, program.window.height); };
    program.frame();
    program.frame();
    program.beforePresent = nullptr;
    ASSERT_EQ(pixels.width, program.window.width);
    pixels.writePng(fs::path(ORVANE_TEST_OUTPUT_FOLDER) / "script_tab_suggestions.png");
    // The typed text is 24 characters long, counting the line break. Finding it at the end of the
    // source shows that the widget's edits reach the script.
    EXPECT_EQ(script->source().substr(script->source().size() - 24), "\nlocal door = workspace.");

    // The list: its background inside, the selected first row at its top.
    const Palette& palette = darkPalette();
    const auto [x0, y0, x1, y1] = widget.popupRect();
    ASSERT_GT(x1, x0);
    // Slightly in from the lower right corner, to miss the border and most likely the item text as
    // well.
    const Rgb inside = rgbAt(pixels, int(x1) - 5, int(y1) - 3);
    EXPECT_TRUE(nearColour(inside, rgbOf(palette[size_t(PaletteIndex::PopupBackground)]), 8))
        << inside[0] << "," << inside[1] << "," << inside[2];
    EXPECT_GT(countNear(pixels, x0, y0, x1, y0 + 20, rgbOf(palette[size_t(PaletteIndex::PopupSelection)]), 4), 100);

    // The code: keywords, strings, comments and built-ins each in their colour.
    const LayoutRect centre = program.editor->regions().centre;
    for (PaletteIndex index : {PaletteIndex::Keyword, PaletteIndex::String, PaletteIndex::Comment, PaletteIndex::KnownIdentifier}) {
        // The area ends at the popup's top edge, so coloured text in the list cannot count as
        // code. The tolerance of 12 takes in pixels slightly changed by smoothing.
        EXPECT_GT(countNear(pixels, centre.x, centre.y, centre.x + centre.width, y0, rgbOf(palette[size_t(index)]), 12), 20)
            << "colour " << int(index);
    }
    program.shutdown();
}

TEST(ScriptTabWindow, ATabWithEditsSaysItsFileChangedOnDisk) {
    orvane::testing::TempFolder userFolder;
    ::setenv("LOCALAPPDATA", userFolder.path().c_str(), 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    orvane::testing::TempFolder temp;
    const fs::path folder = temp.path() / "game";
    fs::copy(ORVANE_EXAMPLE_FOLDER, folder, fs::copy_options::recursive);
    EditorProgram program;
    ASSERT_TRUE(openMainScript(program, folder.string()));
    TextEditor& widget = program.editor->scripts.tabs[0]->textEditor;
    widget.model().setCaret({0, 0});
    // Typed but not saved, which gives the tab edits that a reload from disk would destroy.
    widget.model().type("-- my edit\n");
    program.frame();
    fs::path file;
    for (const auto& entry : fs::recursive_directory_iterator(folder / "scripts")) {
        if (entry.path().filename().string().starts_with("Main.")) file = entry.path();
    }
    ASSERT_FALSE(file.empty());
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "print('changed elsewhere')\n";
    }
    // Moves the time stamp clearly past the old one, so the change is noticed even where file
    // times are coarse.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    program.editor->update(1.0);

    const orvane::test::Pixels pixels = drawFrames(program, 3);
    ASSERT_EQ(pixels.width, program.window.width);
    pixels.writePng(fs::path(ORVANE_TEST_OUTPUT_FOLDER) / "script_tab_changed_on_disk.png");
    // The user's text wins over the file on disk; the tab warns instead of reloading.
    EXPECT_TRUE(widget.text().starts_with("-- my edit\n"));

    // Between the tab's title and its code: the warning in the Output's warning colour.
    ImGuiWindow* code = nullptr;
    for (ImGuiWindow* window : GImGui->Windows) {
        // The id is in the middle of a child window's name, hence the search. Windows that are no
        // longer drawn stay in ImGui's list, so Active is needed as well.
        if (std::string_view(window->Name).find("##code") != std::string_view::npos && window->Active) code = window;
    }
    ASSERT_NE(code, nullptr);
    const LayoutRect centre = program.editor->regions().centre;
    // The strip starts one row of controls and two pixels above the code and ends at the code's
    // top edge.
    const float top = code->Pos.y - ImGui::GetFrameHeightWithSpacing() - 2;
    const LevelColour warn = logLevelColour(log::Level::Warn);
    // Adding 0.5 before the cut rounds to the nearest value: 0.5 gives 127.5 + 0.5 = 128.
    const Rgb warnRgb{int(warn.r * 255 + 0.5f), int(warn.g * 255 + 0.5f), int(warn.b * 255 + 0.5f)};
    EXPECT_GT(countNear(pixels, centre.x, top, centre.x + centre.width, code->Pos.y, warnRgb, 40), 40);
    program.shutdown();
}

// At four frames a second with the code holding the keyboard: Ctrl+S right after typing saves all
// of it, and quick clicks on the centre's tabs and the Explorer act.
TEST(ScriptTabWindow, AtFourFramesASecondKeysAndQuickClicksAllArrive) {
    orvane::testing::TempFolder userFolder;
    ::setenv("LOCALAPPDATA", userFolder.path().c_str(), 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    orvane::testing::TempFolder temp;
    const fs::path folder = temp.path() / "game";
    fs::copy(ORVANE_EXAMPLE_FOLDER, folder, fs::copy_options::recursive);
    EditorProgram program;
    const std::shared_ptr<BaseScript> script = openMainScript(program, folder.string());
    ASSERT_TRUE(script);
    SDL_SetWindowPosition(program.window.handle, 0, 0);
    Editor& editor = *program.editor;
    TextEditor& widget = editor.scripts.tabs[0]->textEditor;
    ASSERT_TRUE(widget.hasKeyboard());
    widget.model().setCaret({0, 0});
    const std::string original = script->source();
    fs::path file;
    for (const auto& entry : fs::recursive_directory_iterator(folder / "scripts")) {
        if (entry.path().filename().string().starts_with("Main.")) file = entry.path();
    }
    ASSERT_FALSE(file.empty());
    // Reads the file anew at each call, in binary so that line endings compare byte for byte.
    auto fileText = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    SlowHand hand{program};
    // Ctrl+S follows the typing with no frames asked for in between. If the save overtook the
    // keys, the file would lack the end of the last round, "q3".
    for (int round = 1; round <= 3; ++round) {
        hand.type(" q" + std::to_string(round));
        hand.ctrlChord(SDL_SCANCODE_S);
        hand.frames(3);
    }
    EXPECT_EQ(fileText(), " q1 q2 q3" + original);
    EXPECT_FALSE(editor.modified);

    // Quick clicks: the Viewport tab, the Scripts tab, an Explorer row, each a few milliseconds long.
    ImGuiWindow* host = ImGui::FindWindowByName("##EditorHost");
    // The id is computed through the host window because ImGui mixes the window's own id into it.
    ImGuiTabBar* bar = GImGui->TabBars.GetByKey(host->GetID("##centre-tabs"));
    ASSERT_NE(bar, nullptr);
    auto tabCentre = [&](int index) {
        const ImGuiTabItem& tab = bar->Tabs[index];
        // A tab's offset counts from the left edge of the bar: with the bar at 300, an offset of
        // 80 and a width of 60, the middle is 300 + 80 + 30 = 410.
        return ImVec2(bar->BarRect.Min.x + tab.Offset + tab.Width * 0.5f, (bar->BarRect.Min.y + bar->BarRect.Max.y) * 0.5f);
    };
    auto count = [&](char c) {
        const std::string text = script->source();
        return std::count(text.begin(), text.end(), c);
    };
    // The script has x and y letters of its own, so the checks compare with these counts. Clicks
    // into the code move the caret, which makes the position of a typed letter no use as a check.
    const auto xs = count('x'), ys = count('y');
    int acted = 0;
    for (int i = 0; i < 3; ++i) {
        hand.type("x");
        hand.click(tabCentre(0));
        hand.frames(4);
        acted += editor.centrePanel == Panel::Viewport;
        hand.click(tabCentre(1));
        hand.frames(4);
        acted += editor.centrePanel == Panel::Scripts;
        // Back into the code for the next round.
        ImGuiWindow* code = nullptr;
        for (ImGuiWindow* window : GImGui->Windows) {
            if (std::string_view(window->Name).find("##code") != std::string_view::npos && window->Active) code = window;
        }
        ASSERT_NE(code, nullptr);
        hand.click(ImVec2(code->Pos.x + code->Size.x / 2, code->Pos.y + code->Size.y / 2));
        hand.frames(3);
        // Three checks in each of three rounds give the expected 9; a single lost click lowers the
        // sum.
        acted += widget.hasKeyboard();
    }
    EXPECT_EQ(acted, 9);
    EXPECT_EQ(count('x'), xs + 3) << "each x typed before a click reached the code";

    // The Explorer's first row, selected by one quick click.
    ImGuiWindow* tree = nullptr;
    for (ImGuiWindow* window : GImGui->Windows) {
        if (std::string_view(window->Name).starts_with("Explorer/##tree") && window->Active) tree = window;
    }
    ASSERT_NE(tree, nullptr);
    // Starts from an empty selection, so anything selected afterwards came from the click.
    editor.select(nullptr);
    hand.type("y");
    // Half a row down from the top of the tree hits the first row. The y typed just before must
    // still go to the code, although the click follows at once.
    hand.click(ImVec2(tree->Pos.x + 70, tree->Pos.y + ImGui::GetFrameHeight() * 0.5f + 1));
    hand.frames(4);
    EXPECT_FALSE(editor.selection.empty());
    EXPECT_EQ(count('y'), ys + 1);
    program.shutdown();
}

}  // namespace
}  // namespace orvane::editor
