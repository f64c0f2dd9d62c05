// OrvaneEditor's menus and ribbon in a real window on a virtual display, and a real local test
// started from the ribbon: the server program and two player windows join, then "Stop server"
// ends all three. Run under Xvfb (./test does).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "editor/editor_program.h"
#include "editor/tests/window_frames.h"
#include "editor/tests/imgui_ids.h"
#include "engine/core/part.h"
#include "engine/files/tests/temp_folder.h"
#include "server/tests/server_process.h"
#include "tests/support/gl_readback.h"

namespace orvane::editor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

ImGuiWindow* ribbonWindow() {
    for (ImGuiWindow* window : GImGui->Windows) {
        if (std::string_view(window->Name).find("/##ribbon_") != std::string_view::npos) return window;
    }
    return nullptr;
}

// Where in the rectangle the colour is: left, right and how many pixels.
struct Found {
    int left = INT32_MAX;
    int right = -1;
    int count = 0;
};
Found findColour(const orvane::test::Pixels& pixels, const ImRect& area, const Rgb& colour) {
    Found found;
    for (int y = int(area.Min.y); y < int(area.Max.y); ++y) {
        for (int x = int(area.Min.x); x < int(area.Max.x); ++x) {
            if (!nearColour(rgbAt(pixels, x, y), colour, 2)) continue;
            found.left = std::min(found.left, x);
            found.right = std::max(found.right, x);
            ++found.count;
        }
    }
    return found;
}

class MenusWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("LOCALAPPDATA", userFolder.path().c_str(), 1); }


    // Chooses a ribbon button as keyboard navigation would, in the next frame.
    void press(EditorProgram& program, std::initializer_list<const char*> path) {
        ImGuiWindow* ribbon = ribbonWindow();
        ASSERT_NE(ribbon, nullptr);
        ImGui::ActivateItemByID(idIn(ribbon->ID, path));
        program.frame();
    }

    orvane::testing::TempFolder userFolder;
};

TEST_F(MenusWindowTest, TheRibbonShowsTheToolInUse) {
    EditorProgram program;
    ASSERT_TRUE(program.start({ORVANE_EXAMPLE_FOLDER}, {.dpiScale = 1}));
    Editor& editor = *program.editor;
    for (const InstancePtr& child : editor.project.dataModel->workspace()->children()) {
        if (child->isA("Part") && child->name() != "Baseplate") {
            editor.select(child);
            break;
        }
    }
    editor.viewport.tool = Tool::Move;
    orvane::test::Pixels pixels = drawFrames(program, 6);
    ASSERT_EQ(pixels.width, program.window.width);
    pixels.writePng(fs::path(ORVANE_TEST_OUTPUT_FOLDER) / "editor_ribbon.png");

    // The menu bar on top, the ribbon below it across the window.
    EXPECT_TRUE(nearColour(rgbAt(pixels, program.window.width - 10, 5), styleColour(ImGuiCol_MenuBarBg), 6));
    ImGuiWindow* ribbon = ribbonWindow();
    ASSERT_NE(ribbon, nullptr);
    EXPECT_NEAR(ribbon->Size.x, float(program.window.width), 1.0f);
    EXPECT_GT(ribbon->Pos.y, 10.0f);
    const float f = ImGui::GetFontSize();
    EXPECT_NEAR(ribbon->Size.y, ImGui::GetFrameHeight() + 3.4f * f + 2 * ImGui::GetStyle().WindowPadding.y +
                                    ImGui::GetStyle().ItemSpacing.y, 1.0f);

    // Undo and Redo sit in the tabs' row at the right end: nothing of them below the line under the
    // tabs.
    ImGuiTabBar* tabs = GImGui->TabBars.GetByKey(ribbon->GetID("##ribbon-tabs"));
    ASSERT_NE(tabs, nullptr);
    const ImRect belowTabs(ribbon->Pos.x + ribbon->Size.x - 6 * f, tabs->BarRect.Max.y + 2, ribbon->Pos.x + ribbon->Size.x - 2,
                           ribbon->Pos.y + ribbon->Size.y - 2);
    int foreign = 0;
    for (int y = int(belowTabs.Min.y); y < int(belowTabs.Max.y); ++y) {
        for (int x = int(belowTabs.Min.x); x < int(belowTabs.Max.x); ++x) {
            foreign += !nearColour(rgbAt(pixels, x, y), styleColour(ImGuiCol_MenuBarBg), 3);
        }
    }
    EXPECT_EQ(foreign, 0);

    // The tool in use is the one lit button of the ribbon's row; choosing another moves the light.
    const ImRect buttons(ribbon->Pos.x, ribbon->Pos.y + ImGui::GetFrameHeight() + 4, ribbon->Pos.x + ribbon->Size.x * 0.6f,
                         ribbon->Pos.y + ribbon->Size.y);
    const Rgb lit = styleColour(ImGuiCol_ButtonActive);
    const Found move = findColour(pixels, buttons, lit);
    ASSERT_GT(move.count, 200) << "the Move button is lit";
    EXPECT_GT(move.right - move.left, int(1.5f * f));
    EXPECT_LT(move.right - move.left, int(5 * f));
    editor.viewport.tool = Tool::Rotate;
    const Found rotate = findColour(drawFrames(program, 2), buttons, lit);
    ASSERT_GT(rotate.count, 200);
    EXPECT_GT(rotate.left, move.right) << "Rotate sits right of Move";

    // The shortcuts window opens in the middle, 26 by 30 font sizes, over the panels.
    editor.showShortcuts = true;
    const orvane::test::Pixels shortcuts = drawFrames(program, 4);
    shortcuts.writePng(fs::path(ORVANE_TEST_OUTPUT_FOLDER) / "editor_shortcuts.png");
    ImGuiWindow* window = ImGui::FindWindowByName("Keyboard Shortcuts");
    ASSERT_NE(window, nullptr);
    EXPECT_NEAR(window->Size.x, 26 * f, 1.0f);
    EXPECT_NEAR(window->Size.y, 30 * f, 1.0f);
    EXPECT_NEAR(window->Pos.x + window->Size.x / 2, program.window.width / 2.0f, 1.0f);
    const Rgb title = rgbAt(shortcuts, int(window->Pos.x + window->Size.x - 60), int(window->Pos.y + 3));
    EXPECT_TRUE(nearColour(title, styleColour(ImGuiCol_TitleBgActive), 6) ||
                nearColour(title, styleColour(ImGuiCol_TitleBg), 6));
    // It stands over the scene and hides it: its margin is the window colour itself.
    ASSERT_LT(window->Pos.x, editor.regions().centre.x + editor.regions().centre.width);
    ASSERT_GT(window->Pos.x, editor.regions().centre.x);
    const Rgb margin = rgbAt(shortcuts, int(window->Pos.x + 3), int(window->Pos.y + window->Size.y / 2));
    EXPECT_TRUE(nearColour(margin, styleColour(ImGuiCol_WindowBg), 1)) << margin[0] << "," << margin[1] << "," << margin[2];
    // Every key is read whole: the first column is as wide as the longest keys.
    ImGuiTable* table = ImGui::TableFindByID(window->GetID("##shortcuts"));
    ASSERT_NE(table, nullptr);
    EXPECT_GE(table->Columns[0].WidthGiven + 1, ImGui::CalcTextSize("Scale handles + Ctrl / Shift").x);
    program.shutdown();
}

TEST_F(MenusWindowTest, ALocalTestRunsTheRealProgramsUntilStopped) {
    EditorProgram program;
    ASSERT_TRUE(program.start({ORVANE_EXAMPLE_FOLDER}, {.dpiScale = 1}));
    Editor& editor = *program.editor;
    editor.localTest.programFolder = ORVANE_EDITOR_FOLDER;  // the programs built beside the editor
    // Tests run side by side on this machine: a port of our own instead of the usual 27015.
    editor.localTest.port = orvane::testing::freeUdpPort();
    const std::string address = "127.0.0.1:" + std::to_string(editor.localTest.port);
    drawFrames(program, 3);
    press(program, {"##ribbon-tabs", "Test"});
    program.frame();

    // The children write their console lines into a file of ours.
    const fs::path logFile = userFolder.path() / "local-test.log";
    const int saved[2] = {::dup(1), ::dup(2)};
    const int file = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(file, 1);
    ::dup2(file, 2);
    press(program, {"##ribbon-tabs", "Test", "2 players", "##button"});
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(saved[0], 1);
    ::dup2(saved[1], 2);
    ::close(file);
    ::close(saved[0]);
    ::close(saved[1]);

    ASSERT_EQ(editor.localTest.processes.size(), 3u);
    std::vector<pid_t> pids;
    for (ProcessHandle& handle : editor.localTest.processes) pids.push_back(handle.pid());
    const fs::path copy = editor.localTest.folder;
    EXPECT_TRUE(fs::exists(copy / "game.json"));

    auto logText = [&] {
        std::ifstream in(logFile);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    std::string text;
    while (std::chrono::steady_clock::now() < deadline) {
        program.frame();
        text = logText();
        if (text.find("Player1 joined") != std::string::npos && text.find("Player2 joined") != std::string::npos) break;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_NE(text.find("Serving orvane-local-server-"), std::string::npos) << text;
    EXPECT_NE(text.find("Player1 joined"), std::string::npos) << text;
    EXPECT_NE(text.find("Player2 joined"), std::string::npos) << text;
    ASSERT_EQ(editor.localTest.processes.size(), 3u) << "all three still run";
    drawFrames(program, 3).writePng(fs::path(ORVANE_TEST_OUTPUT_FOLDER) / "editor_local_test.png");
    for (pid_t pid : pids) EXPECT_EQ(::kill(pid, 0), 0);

    press(program, {"##ribbon-tabs", "Test", "Stop server", "##button"});
    EXPECT_TRUE(editor.localTest.processes.empty());
    // The frames go on while the programs end; they are reaped as they go.
    const auto ending = std::chrono::steady_clock::now() + 10s;
    while (!editor.localTest.endingProcesses.empty() && std::chrono::steady_clock::now() < ending) {
        program.frame();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(editor.localTest.endingProcesses.empty());
    for (pid_t pid : pids) EXPECT_NE(::kill(pid, 0), 0) << pid << " has ended";
    EXPECT_NE(logText().find("Shutting down"), std::string::npos) << "the server was asked to end and did";
    const auto messages = editor.output.lines.snapshot();
    const auto said = [&](std::string_view line) {
        return std::any_of(messages.begin(), messages.end(), [&](const LogLine& l) { return l.text == line; });
    };
    EXPECT_TRUE(said("Started a local server on " + address + " with 2 players"));
    EXPECT_TRUE(said("Stopped the local server"));
    program.shutdown();
    EXPECT_FALSE(fs::exists(copy)) << "the copy goes with the editor";
}

}  // namespace
}  // namespace orvane::editor
