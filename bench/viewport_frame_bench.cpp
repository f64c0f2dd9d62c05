// What the editor's viewport adds to a frame besides the scene renderer's own work, in a headless
// Dear ImGui context with the recording fake renderer: the processor time of the viewport window
// (picture, game GUI, camera, selection outlines, gizmo, mouse tools) with 5,000 parts and ten of
// them selected, with the mouse resting over the picture and while the selection is dragged (a
// pick under the mouse every frame), and what rendering the viewport costs beyond the scene
// renderer's draw. Prints medians of many frames.
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "bench/bench_stats.h"
#include "editor/editor.h"
#include "engine/core/datamodel.h"
#include "engine/core/gui.h"
#include "engine/core/part.h"
#include "render/ui/window.h"
#include "tests/support/fake_renderer.h"
#include "tests/support/imgui_headless.h"

namespace {

using orvane::bench::median;
using orvane::bench::threadCpuSeconds;

// One frame with the layout and the viewport; the viewport window's processor time in ms.
double viewportFrame(orvane::test::HeadlessImGui& ui, orvane::editor::Editor& editor) {
    ui.beginFrame();
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    ImGui::Begin("##EditorHost", nullptr, ImGuiWindowFlags_NoDecoration);
    editor.drawDockLayout();
    ImGui::End();
    const double start = threadCpuSeconds();
    editor.drawViewport();
    const double ms = (threadCpuSeconds() - start) * 1000;
    ui.endFrame();
    return ms;
}

}  // namespace

int main() {
    orvane::Window window;  // never opened
    window.dpiScaleOverride = 1;
    orvane::test::FakeRenderer renderer;
    renderer.initialize(nullptr, 1600, 900);
    orvane::test::HeadlessImGui ui({.width = 1600, .height = 900});
    orvane::editor::Editor editor(window, renderer, nullptr, nullptr, true);
    editor.replaceProject(orvane::Project(orvane::DataModel::create()));
    const orvane::InstancePtr workspace = editor.project.dataModel->workspace();
    std::vector<orvane::InstancePtr> selected;
    for (int i = 0; i < 5000; ++i) {
        auto part = std::make_shared<orvane::Part>();
        part->setName(fmt::format("Part{}", i));
        part->setAnchored(true);
        part->setSize({4, 1, 2});
        part->setPosition({float(i % 100) * 6 - 300, 0.5f, -float(i / 100) * 4});
        (void)part->setParent(workspace);
        if (i % 500 == 0) selected.push_back(part);
    }
    // A small game GUI, as most games have.
    auto screen = std::make_shared<orvane::ScreenGui>();
    (void)screen->setParent(editor.project.dataModel->getService("StarterGui"));
    for (int i = 0; i < 8; ++i) {
        auto button = std::make_shared<orvane::TextButton>();
        button->setPosition({0, 20, 0, 20 + 60.0f * float(i)});
        button->setSize({0, 160, 0, 50});
        (void)button->setParent(screen);
    }
    editor.selectMany(selected);
    editor.viewport.tool = orvane::editor::Tool::Move;
    editor.viewport.camera = orvane::editor::EditCamera{{0, 30, 40}, 0, -0.5f, 1.0f};
    for (int i = 0; i < 3; ++i) viewportFrame(ui, editor);
    const orvane::Vec2 centre{editor.viewport.pos.x + editor.viewport.size.x / 2,
                              editor.viewport.pos.y + editor.viewport.size.y / 2};
    ui.mouseMove(centre.x, centre.y);
    for (int i = 0; i < 3; ++i) viewportFrame(ui, editor);

    std::vector<double> resting;
    for (int i = 0; i < 300; ++i) resting.push_back(viewportFrame(ui, editor));
    fmt::print("Viewport window, 5,000 parts, 10 selected, Move tool, mouse over the picture: median {:.3f} ms "
               "processor time, 95th percentile {:.3f} ms\n",
               median(resting), orvane::bench::percentile(resting, 0.95));

    // A drag of the selection over the other parts: one pick under the mouse per frame.
    editor.captureTransforms(editor.selectedParts());
    editor.viewport.mouseMode = orvane::editor::MouseMode::DraggingParts;
    ui.mouseButton(0, true);
    viewportFrame(ui, editor);
    std::vector<double> dragging;
    for (int i = 0; i < 300; ++i) {
        ui.mouseMove(centre.x + float(i % 40) * 3 - 60, centre.y + float(i % 25) * 2);
        dragging.push_back(viewportFrame(ui, editor));
    }
    ui.mouseButton(0, false);
    viewportFrame(ui, editor);
    fmt::print("Viewport window while dragging 10 of 5,000 parts: median {:.3f} ms processor time, 95th "
               "percentile {:.3f} ms\n",
               median(dragging), orvane::bench::percentile(dragging, 0.95));

    // Rendering: the viewport's own part is everything in renderViewport but the scene renderer's draw.
    std::vector<double> overhead;
    for (int i = 0; i < 300; ++i) {
        renderer.beginFrame({0, 0, 0, 1});
        const double start = threadCpuSeconds();
        editor.renderViewport();
        const double total = threadCpuSeconds() - start;
        renderer.beginFrame({0, 0, 0, 1});
        renderer.beginScene({}, editor.viewport.target);
        const double drawStart = threadCpuSeconds();
        editor.sceneRenderer->draw(*workspace, 1.0 / 60, nullptr);
        renderer.renderScene();
        const double draw = threadCpuSeconds() - drawStart;
        renderer.endFrame();
        overhead.push_back((total - draw) * 1000);
        renderer.scenes.clear();
    }
    fmt::print("Rendering the viewport beyond the scene renderer's draw: median {:.3f} ms\n", median(overhead));
    fmt::print("Target: the viewport adds at most 1 ms of processor time per frame\n");
    return 0;
}
