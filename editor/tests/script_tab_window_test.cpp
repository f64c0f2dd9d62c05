// A script tab in OrvaneEditor's real window on a virtual display: Luau colouring in the code
// font and the suggestion popup after "workspace.". Run under Xvfb (./test does).

#include <gtest/gtest.h>

#include <SDL.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "editor/editor_program.h"
#include "editor/output_log.h"
#include "editor/tests/window_frames.h"
#include "engine/core/script.h"
#include "engine/files/tests/temp_folder.h"
#include "tests/support/gl_readback.h"

namespace orvane::editor {
namespace {

namespace fs = std::filesystem;

Rgb rgbOf(uint32_t packed) { return {int(packed & 0xFF), int((packed >> 8) & 0xFF), int((packed >> 16) & 0xFF)}; }

// Pixels of about this colour in the rectangle.
int countNear(const orvane::test::Pixels& pixels, float x0, float y0, float x1, float y1, const Rgb& colour, int tolerance) {
    return orvane::test::countNear(pixels, int(x0), int(y0), int(x1), int(y1), colour, tolerance);
}

// The program on the project folder with the tab of its script "Main" showing; null when any of
// that failed.
std::shared_ptr<BaseScript> openMainScript(EditorProgram& program, const std::string& folder) {
    if (!program.start({folder}, {.dpiScale = 1})) return nullptr;
    std::shared_ptr<BaseScript> script;
    for (const auto& instance : program.editor->project.dataModel->descendants()) {
        if (instance->name() == "Main") script = std::dynamic_pointer_cast<BaseScript>(instance);
    }
    if (!script) return nullptr;
    program.editor->openScript(script);
    for (int i = 0; i < 5; ++i) program.frame();
    return program.editor->scriptTabs.size() == 1 ? script : nullptr;
}

TEST(ScriptTabWindow, ColouredScriptWithTheSuggestionList) {
    orvane::testing::TempFolder userFolder;
    ::setenv("LOCALAPPDATA", userFolder.path().c_str(), 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    EditorProgram program;
    const std::shared_ptr<BaseScript> script = openMainScript(program, ORVANE_EXAMPLE_FOLDER);
    ASSERT_TRUE(script);
    TextEditor& widget = program.editor->scriptTabs[0]->textEditor;
    widget.model().setCaret({widget.lineCount() - 1, 1 << 20});
    widget.model().type("\nlocal door = workspace.");
    program.frame();
    widget.requestSuggestions();
    ASSERT_TRUE(widget.popupOpen());
    ASSERT_FALSE(widget.popupItems().empty());

    orvane::test::Pixels pixels;
    program.beforePresent = [&] { pixels = orvane::test::readBoundFramebuffer(program.window.width, program.window.height); };
    program.frame();
    program.frame();
    program.beforePresent = nullptr;
    ASSERT_EQ(pixels.width, program.window.width);
    pixels.writePng(fs::path(ORVANE_TEST_OUTPUT_FOLDER) / "script_tab_suggestions.png");
    EXPECT_EQ(script->source().substr(script->source().size() - 24), "\nlocal door = workspace.");

    // The list: its background inside, the selected first row at its top.
    const Palette& palette = darkPalette();
    const auto [x0, y0, x1, y1] = widget.popupRect();
    ASSERT_GT(x1, x0);
    const Rgb inside = rgbAt(pixels, int(x1) - 5, int(y1) - 3);
    EXPECT_TRUE(nearColour(inside, rgbOf(palette[size_t(PaletteIndex::PopupBackground)]), 8))
        << inside[0] << "," << inside[1] << "," << inside[2];
    EXPECT_GT(countNear(pixels, x0, y0, x1, y0 + 20, rgbOf(palette[size_t(PaletteIndex::PopupSelection)]), 4), 100);

    // The code: keywords, strings, comments and built-ins each in their colour.
    const LayoutRect centre = program.editor->regions().centre;
    for (PaletteIndex index : {PaletteIndex::Keyword, PaletteIndex::String, PaletteIndex::Comment, PaletteIndex::KnownIdentifier}) {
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
    TextEditor& widget = program.editor->scriptTabs[0]->textEditor;
    widget.model().setCaret({0, 0});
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
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    program.editor->update(1.0);

    const orvane::test::Pixels pixels = drawFrames(program, 3);
    ASSERT_EQ(pixels.width, program.window.width);
    pixels.writePng(fs::path(ORVANE_TEST_OUTPUT_FOLDER) / "script_tab_changed_on_disk.png");
    EXPECT_TRUE(widget.text().starts_with("-- my edit\n"));

    // Between the tab's title and its code: the warning in the Output's warning colour.
    ImGuiWindow* code = nullptr;
    for (ImGuiWindow* window : GImGui->Windows) {
        if (std::string_view(window->Name).find("##code") != std::string_view::npos && window->Active) code = window;
    }
    ASSERT_NE(code, nullptr);
    const LayoutRect centre = program.editor->regions().centre;
    const float top = code->Pos.y - ImGui::GetFrameHeightWithSpacing() - 2;
    const LevelColour warn = logLevelColour(log::Level::Warn);
    const Rgb warnRgb{int(warn.r * 255 + 0.5f), int(warn.g * 255 + 0.5f), int(warn.b * 255 + 0.5f)};
    EXPECT_GT(countNear(pixels, centre.x, top, centre.x + centre.width, code->Pos.y, warnRgb, 40), 40);
    program.shutdown();
}

}  // namespace
}  // namespace orvane::editor
