// Opens a real window, clears it, draws one user-interface window and exits after a number of
// frames with status 0. It then checks that what reached the window's own framebuffer is the clear
// colour's bytes, and can save that picture.
//
//   render_window_demo [--frames N] [--screenshot file.png]

#include <epoxy/gl.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl2.h>

#include "render/renderer.h"
#include "render/window.h"
#include "tests/support/gl_readback.h"

int main(int argc, char** argv) {
    int frames = 30;
    std::string screenshot;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            screenshot = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--frames N] [--screenshot file.png]\n", argv[0]);
            return 2;
        }
    }

    orvane::Window window;
    if (!window.create({"Orvane window demo", 640, 400})) return 1;
    auto renderer = orvane::createRenderer();
    if (!renderer->initialize(window.handle, window.width, window.height)) return 1;

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (SDL_RWops* probe = SDL_RWFromFile(font, "rb")) {
        SDL_RWclose(probe);
        io.Fonts->AddFontFromFileTTF(font, 17.0f * window.dpiScale());
    }
    orvane::NativeDevice device = renderer->nativeDevice();
    ImGui_ImplSDL2_InitForOpenGL(window.handle, device.context);
    ImGui_ImplOpenGL3_Init(device.glslVersion);
    window.eventHook = [](const SDL_Event& event) {
        ImGui_ImplSDL2_ProcessEvent(&event);
        return false;
    };

    const orvane::Color clear{0.2f, 0.4f, 0.8f, 1};
    int drawn = 0;
    while (drawn < frames && window.pumpMessages()) {
        if (window.takeResized()) renderer->resize(window.width, window.height);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(20, 20));
        ImGui::SetNextWindowSize(ImVec2(260, 90));
        ImGui::Begin("Orvane");
        ImGui::Text("Frame %d of %d", drawn + 1, frames);
        ImGui::End();
        ImGui::Render();
        renderer->beginFrame(clear);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        renderer->endFrame();
        ++drawn;
    }

    // What reached the window's own framebuffer. On Mesa's software drivers the back buffer still
    // holds the picture just presented (elsewhere it may not, so run this check under Xvfb).
    int status = 0;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    orvane::test::Pixels shown = orvane::test::readBoundFramebuffer(window.width, window.height);
    auto corner = shown.at(window.width - 2, window.height - 2);
    if (corner[0] != 51 || corner[1] != 102 || corner[2] != 204) {
        std::fprintf(stderr, "the window shows (%d, %d, %d) where the clear colour (51, 102, 204) belongs\n", corner[0],
                     corner[1], corner[2]);
        status = 1;
    }
    if (!screenshot.empty() && !shown.writePng(screenshot)) status = 1;

    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    renderer.reset();
    window.close();
    std::printf("drew %d frames\n", drawn);
    return drawn == frames ? status : 1;
}
