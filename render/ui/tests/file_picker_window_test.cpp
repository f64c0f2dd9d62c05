// The file dialogs' modal loop on a real window (ctest runs under xvfb-run): Escape and closing the
// window cancel, and the caller's interface context is current again afterwards.
#include <SDL.h>

#include <atomic>
#include <functional>
#include <string>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <imgui.h>

#include "engine/files/tests/temp_folder.h"
#include "render/ui/file_picker.h"
#include "render/ui/program_shell.h"
#include "render/renderer.h"
#include "render/ui/window.h"

namespace orvane {
namespace {

TEST(FilePickerWindow, EscapeAndClosingTheWindowCancel) {
    orvane::testing::TempFolder temp;
    std::atomic<bool> done{false};
    temp.write("tee.png", "picture");
    Window window;
    window.dpiScaleOverride = 1;
    std::unique_ptr<Renderer> renderer = openWindowWithRenderer(window, {"Orvane", 800, 600});
    ASSERT_TRUE(renderer) << "needs a display: run under xvfb-run";
    ProgramShell shell;
    ASSERT_TRUE(shell.start(window, *renderer, {}));
    ImGuiContext* outer = shell.context();

    // Escape, waiting for the dialog's first frame.
    SDL_Event escape{};
    escape.type = SDL_KEYDOWN;
    escape.key.state = SDL_PRESSED;
    escape.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    escape.key.keysym.sym = SDLK_ESCAPE;
    escape.key.windowID = SDL_GetWindowID(window.handle);
    ASSERT_EQ(SDL_PushEvent(&escape), 1);
    // Should Escape be missed, closing the window ends the dialog after a while, and the test fails.
    const auto started = std::chrono::steady_clock::now();
    std::thread watchdog([&] {
        while (std::chrono::steady_clock::now() - started < std::chrono::seconds(20) && !done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (done) return;
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    EXPECT_FALSE(runFilePicker(window, *renderer, "Choose the clothing picture", "Images (PNG, JPEG)",
                               "*.png;*.jpg;*.jpeg", temp.path()));
    done = true;
    watchdog.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(ImGui::GetCurrentContext(), outer);

    // Closing the window cancels the dialog, not the program.
    bool closeAsked = false;
    window.closeRequested = [&] {
        closeAsked = true;
        return false;
    };
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    EXPECT_FALSE(runSaveFilePicker(window, *renderer, "Save the clothing template", "clothing-template.png",
                                   "PNG image", "*.png", temp.path()));
    EXPECT_EQ(ImGui::GetCurrentContext(), outer);
    EXPECT_FALSE(closeAsked);
    ASSERT_TRUE(window.closeRequested);  // the program's own handler is back

    shell.shutdown();
}

struct PickerWindow : ::testing::Test {
    void SetUp() override {
        window.dpiScaleOverride = 1;
        renderer = openWindowWithRenderer(window, {"Orvane", 800, 600});
        ASSERT_TRUE(renderer) << "needs a display: run under xvfb-run";
    }
    // Runs the modal loop for `frames` frames, calling `atFrame` with each frame's number.
    void runFrames(int frames, const std::function<void(int)>& atFrame) {
        int frame = 0;
        runModalInterface(window, *renderer, [&] { atFrame(++frame); }, [&] { return frame >= frames; }, [] {});
    }
    orvane::testing::TempFolder temp;
    Window window;
    std::unique_ptr<Renderer> renderer;
};

// X servers without raw pointer events (virtual displays, some remote desktops) report where the
// pointer once was while the window has the keyboard; a dialog follows the window's own motion
// events, as the programs under it do, so its buttons are clicked where the pointer is.
TEST_F(PickerWindow, TheDialogTakesThePointerFromTheWindowsMotionEvents) {
    ProgramShell shell;
    ASSERT_TRUE(shell.start(window, *renderer, {}));
    SDL_SetWindowPosition(window.handle, 0, 0);
    SDL_RaiseWindow(window.handle);
    bool hadMouse = false;
    ImVec2 seen;
    runFrames(12, [&](int frame) {
        if (frame == 3) SDL_WarpMouseInWindow(window.handle, 40, 40);
        if (frame == 6) {
            hadMouse = SDL_GetMouseFocus() == window.handle;
            SDL_Event motion{};
            motion.type = SDL_MOUSEMOTION;
            motion.motion.windowID = SDL_GetWindowID(window.handle);
            motion.motion.x = 300;
            motion.motion.y = 200;
            SDL_PushEvent(&motion);
        }
        if (frame == 12) seen = ImGui::GetIO().MousePos;
    });
    ASSERT_TRUE(hadMouse);
    EXPECT_EQ(seen.x, 300);
    EXPECT_EQ(seen.y, 200);
}

// A dialog over a program looks like the program: its style, its base font size and its font
// folder, wherever the program keeps its fonts.
TEST_F(PickerWindow, TheDialogTakesTheProgramsStyleAndFonts) {
    ShellSettings settings;
    settings.applyStyle = [](float) {
        ImGui::GetStyle().WindowRounding = 13;
        ImGui::GetStyle().FontSizeBase = 19;
    };
    settings.fontFolder = temp.path();
    ProgramShell shell;
    ASSERT_TRUE(shell.start(window, *renderer, settings));
    float rounding = 0, fontSize = 0;
    std::string fontName;
    runFrames(2, [&](int) {
        rounding = ImGui::GetStyle().WindowRounding;
        fontSize = ImGui::GetStyle().FontSizeBase;
        fontName = ImGui::GetFont()->GetDebugName();
    });
    EXPECT_EQ(rounding, 13);
    EXPECT_EQ(fontSize, 19);
    // No DejaVu Sans in the program's font folder: the built-in font, not the system's file.
    EXPECT_NE(fontName.find("ProggyClean"), std::string::npos) << fontName;
    EXPECT_EQ(ImGui::GetCurrentContext(), shell.context());
}

}  // namespace
}  // namespace orvane
