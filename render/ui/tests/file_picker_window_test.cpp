// The file dialogs' modal loop on a real window (ctest runs under xvfb-run): Escape and closing the
// window cancel, and the caller's interface context is current again afterwards.
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl2.h>

#include "engine/files/tests/temp_folder.h"
#include "render/ui/file_picker.h"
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
    ASSERT_TRUE(window.create({"Orvane", 800, 600})) << "needs a display: run under xvfb-run";
    std::unique_ptr<Renderer> renderer = createRenderer();
    ASSERT_TRUE(renderer->initialize(window.handle, window.width, window.height));
    ImGuiContext* outer = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    const NativeDevice device = renderer->nativeDevice();
    ImGui_ImplSDL2_InitForOpenGL(window.handle, device.context);
    ImGui_ImplOpenGL3_Init(device.glslVersion);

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

    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(outer);
}

}  // namespace
}  // namespace orvane
