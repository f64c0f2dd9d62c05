// The editor's Explorer with a large game and duplicating many parts, in a headless Dear ImGui
// context with the recording fake renderer: the processor time of one Explorer frame with 50,000
// instances, of the first frame after a filter is typed, and of duplicating 1,000 parts and undoing
// it. Prints the medians of several runs.
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "bench/bench_stats.h"
#include "editor/editor.h"
#include "engine/core/datamodel.h"
#include "engine/core/part.h"
#include "render/ui/window.h"
#include "tests/support/fake_renderer.h"
#include "tests/support/imgui_headless.h"

namespace {

using orvane::bench::median;
using orvane::bench::threadCpuSeconds;

// One frame in which only the layout and the Explorer are drawn; the Explorer's processor time in ms.
double explorerFrame(orvane::test::HeadlessImGui& ui, orvane::editor::Editor& editor) {
    ui.beginFrame();
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    ImGui::Begin("##EditorHost", nullptr, ImGuiWindowFlags_NoDecoration);
    editor.drawDockLayout();
    ImGui::End();
    const double start = threadCpuSeconds();
    editor.drawExplorer();
    const double ms = (threadCpuSeconds() - start) * 1000;
    ui.endFrame();
    return ms;
}

}  // namespace

int main() {
    orvane::Window window;  // never opened: the editor only needs it for its title
    orvane::test::FakeRenderer renderer;
    orvane::test::HeadlessImGui ui({.width = 1280, .height = 900});
    orvane::editor::Editor editor(window, renderer, nullptr, nullptr, true);
    editor.replaceProject(orvane::Project(orvane::DataModel::create()));
    const orvane::InstancePtr workspace = editor.project.dataModel->workspace();
    std::vector<orvane::InstancePtr> parts;
    for (int i = 0; i < 50000; ++i) {
        auto part = std::make_shared<orvane::Part>();
        part->setName(fmt::format("Part{}", i));
        part->setPosition({float(i % 200) * 5, 0.5f, float(i / 200) * 3});
        (void)part->setParent(workspace);
        parts.push_back(part);
    }
    editor.select(parts[25000]);  // revealed and scrolled to in the first frame
    for (int i = 0; i < 3; ++i) explorerFrame(ui, editor);

    std::vector<double> frames;
    for (int i = 0; i < 200; ++i) frames.push_back(explorerFrame(ui, editor));
    fmt::print("Explorer frame, 50,000 parts in the open Workspace: median {:.3f} ms processor time, 95th "
               "percentile {:.3f} ms (target 2 ms)\n",
               median(frames), orvane::bench::percentile(frames, 0.95));

    std::vector<double> filters;
    for (int i = 0; i < 15; ++i) {
        editor.explorer.filter = i % 2 ? "part4999" : "art12";
        filters.push_back(explorerFrame(ui, editor));
        editor.explorer.filter.clear();
        explorerFrame(ui, editor);
    }
    fmt::print("Explorer frame after a filter is typed, 50,000 names: median {:.3f} ms (target: one frame, "
               "16.7 ms)\n",
               median(filters));

    // Duplicating: 1,000 parts of a model, then 1,000 of the 49,000 parts right in the Workspace
    // (where every insertion among that many siblings moves the ones after it).
    auto measureDuplicate = [&](const std::vector<orvane::InstancePtr>& thousand) {
        std::vector<double> samples;
        for (int run = 0; run < 9; ++run) {
            editor.selectMany(thousand);
            const double start = threadCpuSeconds();
            editor.duplicate();
            editor.undo();
            samples.push_back((threadCpuSeconds() - start) * 1000);
        }
        return median(samples);
    };
    auto model = std::make_shared<orvane::Model>();
    (void)model->setParent(workspace);
    std::vector<orvane::InstancePtr> inModel(parts.end() - 1000, parts.end());
    for (const orvane::InstancePtr& part : inModel) (void)part->setParent(model);
    std::vector<orvane::InstancePtr> inWorkspace(parts.begin(), parts.begin() + 1000);
    fmt::print("Duplicating 1,000 parts of a model and undoing it (50,000 parts in the game): median {:.2f} ms "
               "(target 50 ms)\n",
               measureDuplicate(inModel));
    fmt::print("Duplicating 1,000 of 49,000 parts right in the Workspace and undoing it: median {:.2f} ms\n",
               measureDuplicate(inWorkspace));
    return 0;
}
