#include "tests/support/shell_window.h"

#include <imgui.h>

namespace orvane::test {

bool ShellWindow::open(const WindowConfig& config, ShellSettings settings) {
    window.dpiScaleOverride = 1;
    renderer = openWindowWithRenderer(window, config);
    if (!renderer || !shell.start(window, *renderer, std::move(settings))) return false;
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouse;
    return true;
}

void ShellWindow::frame(const std::function<void()>& ui, Color clear, const std::function<void()>& scene) {
    window.pumpMessages();
    // The renderer's frame is begun first, as the player does for its hub screen: the interface
    // may render scenes into targets while it is drawn.
    renderer->beginFrame(clear);
    shell.beginFrame();
    ui();
    shell.endFrame();
    if (scene) scene();
    shell.renderDrawData();
    renderer->endFrame();
}

}  // namespace orvane::test
