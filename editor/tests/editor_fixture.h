#pragma once
// An editor object for tests: a headless Dear ImGui context, the recording fake renderer, a hidden
// window when a display is there (an uncreated one otherwise), a private per-user folder and a
// folder picker that answers from a queue; EmptyGameTest puts an empty game in it. Input given through
// the fixture reaches the interface and the window, as the program's window hands every event to both.

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "editor/editor.h"
#include "engine/core/datamodel.h"
#include "engine/core/log.h"
#include "engine/files/tests/temp_folder.h"
#include "render/ui/window.h"
#include "tests/support/fake_renderer.h"
#include "tests/support/imgui_headless.h"
#include "tests/support/sdl_events.h"

namespace orvane::editor::testing {

namespace fs = std::filesystem;

// Every log line of the test, with its level.
struct LogRecorder {
    LogRecorder() {
        id = log::addSink([this](log::Level level, std::string_view text) { lines.push_back({level, std::string(text)}); });
    }
    ~LogRecorder() { log::removeSink(id); }
    bool has(log::Level level, std::string_view text) const {
        for (const LogLine& line : lines) {
            if (line.level == level && line.text == text) return true;
        }
        return false;
    }
    int id = 0;
    std::vector<LogLine> lines;
};

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousAppData_ = std::getenv("LOCALAPPDATA") ? std::getenv("LOCALAPPDATA") : "";
        ::setenv("LOCALAPPDATA", (userFolder.path()).c_str(), 1);
        if (SDL_WasInit(SDL_INIT_VIDEO) || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            window.dpiScaleOverride = 1;
            if (window.create({"Orvane Editor", 1280, 720}) && window.handle) SDL_HideWindow(window.handle);
        }
        ui = std::make_unique<orvane::test::HeadlessImGui>();
        editor = std::make_unique<Editor>(window, renderer, nullptr, nullptr, true);
        editor->pickFolder = [this](std::string_view title) {
            pickerTitles.emplace_back(title);
            if (pickerAnswers.empty()) return std::optional<fs::path>();
            std::optional<fs::path> answer = pickerAnswers.front();
            pickerAnswers.pop_front();
            return answer;
        };
    }

    void TearDown() override {
        editor.reset();
        ui.reset();
        if (previousAppData_.empty()) ::unsetenv("LOCALAPPDATA");
        else ::setenv("LOCALAPPDATA", previousAppData_.c_str(), 1);
    }

    void frame() {
        ui->frame([this] { editor->drawUI(); });
        // The window's pump clears these before the next frame's events.
        window.events.clear();
        window.mouseDeltaX = window.mouseDeltaY = 0;
        window.wheel = 0;
    }

    // Input for the next frame, to the interface and to the window (whose held keys and events the
    // Client view of a play test reads). Buttons: 0 left, 1 right, 2 middle, where the pointer is.
    void key(ImGuiKey interfaceKey, SDL_Scancode scancode, bool down) {
        ui->key(interfaceKey, down);
        window.handleEvent(orvane::test::key(down, scancode));
    }
    void mouseMove(Vec2 p) {
        ui->mouseMove(p.x, p.y);
        window.handleEvent(orvane::test::motion(static_cast<int>(p.x), static_cast<int>(p.y)));
    }
    void mouseButton(int button, bool down) {
        static constexpr Uint8 kSdlButtons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
        ui->mouseButton(button, down);
        window.handleEvent(orvane::test::button(down, kSdlButtons[button], window.lastMouseX, window.lastMouseY));
    }

    // A saved project folder of the new-game template below the temporary folder.
    fs::path makeProjectFolder(const std::string& name) {
        const fs::path folder = temp.path() / name;
        Project project = Project::createNew();
        EXPECT_EQ(project.saveTo(folder), "");
        return folder;
    }

    orvane::testing::TempFolder userFolder;
    orvane::testing::TempFolder temp;
    LogRecorder log;
    Window window;
    orvane::test::FakeRenderer renderer;
    std::unique_ptr<orvane::test::HeadlessImGui> ui;
    std::unique_ptr<Editor> editor;
    std::deque<std::optional<fs::path>> pickerAnswers;
    std::vector<std::string> pickerTitles;

private:
    std::string previousAppData_;
};

// The editor on an empty game made in code, with no folder.
class EmptyGameTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        editor->replaceProject(Project(DataModel::create()));
        game = editor->project.dataModel;
        workspace = game->workspace();
    }
    std::shared_ptr<DataModel> game;
    InstancePtr workspace;
};

}  // namespace orvane::editor::testing
