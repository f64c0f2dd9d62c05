#pragma once
// Drawing the editor program in a real window for tests that look at its pixels, and the colours
// they compare.

#include <SDL.h>
#include <imgui.h>

#include "editor/editor_program.h"
#include "tests/support/gl_readback.h"
#include "tests/support/sdl_events.h"

namespace orvane::editor {

using orvane::test::nearColour;
using orvane::test::Rgb;
using orvane::test::rgbAt;

// The stored bytes of a style colour drawn over the dark background (interface colours are not
// converted: they land in the framebuffer as given).
inline Rgb styleColour(ImGuiCol colour) {
    const ImVec4 c = ImGui::GetStyle().Colors[colour];
    return {int(c.x * 255 + 0.5f), int(c.y * 255 + 0.5f), int(c.z * 255 + 0.5f)};
}

// Runs frames until the picture has settled, then reads what the last one drew.
inline orvane::test::Pixels drawFrames(EditorProgram& program, int frames) {
    orvane::test::Pixels pixels;
    int left = frames;
    program.beforePresent = [&] {
        if (--left == 0) pixels = orvane::test::readBoundFramebuffer(program.window.width, program.window.height);
    };
    for (int i = 0; i < frames && program.frame(); ++i) {
    }
    program.beforePresent = nullptr;
    return pixels;
}

// The pointer moved to `at` in the program's window, as the window system reports it: the
// pointer itself goes there and the motion joins the window's event queue.
inline void pushPointerMove(EditorProgram& program, ImVec2 at) {
    SDL_WarpMouseInWindow(program.window.handle, int(at.x), int(at.y));
    SDL_Event e = orvane::test::motion(int(at.x), int(at.y));
    e.motion.windowID = SDL_GetWindowID(program.window.handle);
    SDL_PushEvent(&e);
}

// The left button pressed or released at `at`, queued for the program's window; `clicks` is 2 for
// the second press of a double-click.
inline void pushLeftButton(EditorProgram& program, ImVec2 at, bool down, Uint8 clicks = 1) {
    SDL_Event e = orvane::test::button(down, SDL_BUTTON_LEFT, int(at.x), int(at.y));
    e.button.windowID = SDL_GetWindowID(program.window.handle);
    e.button.clicks = clicks;
    SDL_PushEvent(&e);
}

}  // namespace orvane::editor
