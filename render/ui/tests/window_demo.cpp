// Opens a real window, clears it, draws one user-interface window (through the program shell)
// showing a small scene drawn into an offscreen target, and exits after a number of frames with
// status 0. It then checks that what reached the window's own framebuffer is the clear colour's
// bytes, and can save that picture.
//
//   render_window_demo [--frames N] [--screenshot file.png]

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include <imgui.h>

#include "render/gl_renderer.h"
#include "render/meshes.h"
#include "render/renderer.h"
#include "render/scene_renderer.h"
#include "render/ui/program_shell.h"
#include "render/ui/window.h"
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
    // Small material textures: the demo shows the window and the frame, not the materials.
    auto renderer = orvane::createGlRenderer({.materialSize = 64});
    if (!renderer->initialize(window.handle, window.width, window.height)) return 1;
    const std::uint32_t view = renderer->createRenderTarget(240, 160);
    const std::uint32_t ground = renderer->createMesh(orvane::makeBlockMesh({40, 1, 40}, {0.4f, 0.6f, 0.3f, 1}));
    const std::uint32_t ball = renderer->createMesh(orvane::makeSphereMesh({0.9f, 0.3f, 0.2f, 1}));
    orvane::FrameSettings scene;
    {
        const orvane::Mat4 projection = orvane::perspectiveProjection(1.0f, 1.5f, 0.1f, 500);
        const orvane::Vec3 eye{0, 3, 8};
        scene.viewProjection = orvane::mat4Multiply(projection, orvane::lookAt(eye, {0, 1, 0}, {0, 1, 0}));
        scene.cameraPosition = eye;
        scene.lightDirection = {-0.5f, -1, -0.4f};
        scene.shadows = true;
        scene.drawSky = true;
    }

    orvane::ProgramShell shell;
    if (!shell.start(window, *renderer, {.fontSize = 17})) return 1;

    const orvane::Color clear{0.2f, 0.4f, 0.8f, 1};
    int drawn = 0;
    while (drawn < frames && window.pumpMessages()) {
        if (window.takeResized()) renderer->resize(window.width, window.height);
        shell.beginFrame();
        ImGui::SetNextWindowPos(ImVec2(20, 20));
        ImGui::SetNextWindowSize(ImVec2(270, 230));
        ImGui::Begin("Orvane");
        ImGui::Text("Frame %d of %d", drawn + 1, frames);
        ImGui::Image(static_cast<ImTextureID>(reinterpret_cast<std::uintptr_t>(renderer->renderTargetView(view))),
                     ImVec2(240, 160));
        ImGui::End();
        shell.endFrame();
        renderer->beginFrame(clear);
        renderer->beginScene(scene, view);
        renderer->drawMesh(ground, orvane::translationMatrix({0, -0.5f, 0}), {1, 1, 1, 1}, {}, true, 13);
        renderer->drawMesh(ball, orvane::translationMatrix({0, 1, 0}), {1, 1, 1, 1}, {}, true, 0);
        renderer->renderScene();
        shell.renderDrawData();
        renderer->endFrame();
        ++drawn;
    }

    // What reached the window's own framebuffer. On Mesa's software drivers the back buffer still
    // holds the picture just presented (elsewhere it may not, so run this check under Xvfb).
    int status = 0;
    orvane::test::Pixels shown = orvane::test::readWindow(window.width, window.height);
    auto corner = shown.at(window.width - 2, window.height - 2);
    if (corner[0] != 51 || corner[1] != 102 || corner[2] != 204) {
        std::fprintf(stderr, "the window shows (%d, %d, %d) where the clear colour (51, 102, 204) belongs\n", corner[0],
                     corner[1], corner[2]);
        status = 1;
    }
    if (!screenshot.empty() && !shown.writePng(screenshot)) status = 1;

    shell.shutdown();
    renderer.reset();
    window.close();
    std::printf("drew %d frames\n", drawn);
    return drawn == frames ? status : 1;
}
