// What a game's GUI costs the player a frame on the processor: the layout (twice, as the player lays
// it out for input and for drawing), the hit test, the overlay's painting and Dear ImGui's Render,
// in a headless Dear ImGui context. Shapes: full-screen labels with opaque or see-through
// backgrounds (a flood a hostile game might make) and small labels in a grid (a busy but ordinary
// screen), each at 200, 2,000 and 20,000 labels. Prints the median of many frames in ms.
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "bench/bench_stats.h"
#include "engine/core/datamodel.h"
#include "engine/core/gui.h"
#include "engine/core/gui_layout.h"
#include "render/ui/gui_overlay.h"
#include "tests/support/imgui_headless.h"

namespace {

using namespace orvane;
using orvane::bench::median;
using orvane::bench::threadCpuSeconds;

constexpr float kWidth = 1280, kHeight = 720;

enum class Shape { OpaqueFullScreen, SeeThroughFullScreen, Grid };

std::shared_ptr<DataModel> makeGame(Shape shape, int count) {
    std::shared_ptr<DataModel> game = DataModel::create();
    auto screen = std::make_shared<ScreenGui>();
    screen->setParent(game->getService("StarterGui"));
    for (int i = 0; i < count; ++i) {
        auto label = std::make_shared<TextLabel>();
        label->setText(fmt::format("Label {}", i));
        switch (shape) {
        case Shape::OpaqueFullScreen: label->setSize(UDim2{1, 0, 1, 0}); break;
        case Shape::SeeThroughFullScreen:
            label->setSize(UDim2{1, 0, 1, 0});
            label->setBackgroundTransparency(0.5);
            break;
        case Shape::Grid:
            label->setSize(UDim2{0, 60, 0, 18});
            label->setPosition(UDim2{0, float(i % 20) * 64, 0, float((i / 20) % 40) * 18});
            label->setBackgroundTransparency(0.3);
            break;
        }
        label->setParent(screen);
    }
    return game;
}

double frameMs(test::HeadlessImGui& ui, ImFont* font, const DataModel& game) {
    const double start = threadCpuSeconds();
    ui.beginFrame();
    const std::vector<GuiDrawItem> input = layoutGui(game, Vec2{kWidth, kHeight}, 1);
    hitTestGui(input, Vec2{640, 360});
    const std::vector<GuiDrawItem> items = layoutGui(game, Vec2{kWidth, kHeight}, 1);
    const std::shared_ptr<GuiObject> hovered = hitTestGui(items, Vec2{640, 360});
    drawGuiObjects(*ImGui::GetForegroundDrawList(), font, items, ImVec2(0, 0), 1, GuiHighlight{hovered.get(), nullptr},
                   nullptr);
    ui.endFrame();
    return (threadCpuSeconds() - start) * 1000;
}

}  // namespace

int main() {
    test::HeadlessImGui ui({.width = kWidth, .height = kHeight});
    ImFont* font = loadGuiFont(*ui.io().Fonts);
    ui.frame([] {});
    const std::pair<Shape, const char*> shapes[] = {{Shape::OpaqueFullScreen, "full-screen labels, opaque"},
                                                    {Shape::SeeThroughFullScreen, "full-screen labels, see-through"},
                                                    {Shape::Grid, "small labels in a grid"}};
    for (const auto& [shape, name] : shapes) {
        for (const int count : {200, 2000, 20000}) {
            const std::shared_ptr<DataModel> game = makeGame(shape, count);
            std::vector<double> samples;
            const int frames = count >= 20000 ? 15 : 60;
            for (int i = 0; i < frames; ++i) samples.push_back(frameMs(ui, font, *game));
            fmt::print("{:>6} {:<34} {:8.3f} ms a frame\n", count, name, median(samples));
        }
    }
}
