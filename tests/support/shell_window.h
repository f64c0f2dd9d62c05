#pragma once
// A real window for screen tests (run under a virtual display): the window, a renderer and the
// program shell on them, opened the way the programs open theirs, at an interface scale of 1.
// frame() draws one frame; screenshot() reads back what the window shows (save it beside the test
// as a PNG file for a person to look at).
//
// The interface takes no pointer input: wherever the display's pointer is, nothing is hovered and
// no tooltip shows in a picture. Tests that drive input use the headless context instead.
// Link orvane::shell_window. See tests/support/README.md.

#include <functional>
#include <memory>

#include "engine/core/value.h"
#include "render/renderer.h"
#include "render/ui/program_shell.h"
#include "render/ui/window.h"
#include "tests/support/gl_readback.h"

namespace orvane::test {

class ShellWindow {
public:
    // Opens the window and starts the renderer and the shell; false without a display.
    bool open(const WindowConfig& config, ShellSettings settings = {});

    // One frame: the window's events, the renderer's frame begun, the interface drawn by ui (which
    // may render scenes into targets), then the frame shown: the clear colour, what scene draws
    // with the renderer (the scene is optional), the interface on top.
    void frame(const std::function<void()>& ui, Color clear, const std::function<void()>& scene = {});

    // What the window shows after the last frame.
    Pixels screenshot() const { return readWindow(window.width, window.height); }

    // Destroyed in reverse: the shell, then the renderer, then the window.
    Window window;
    std::unique_ptr<Renderer> renderer;
    ProgramShell shell;
};

}  // namespace orvane::test
