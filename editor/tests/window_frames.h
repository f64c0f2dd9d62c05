#pragma once
// Drawing the editor program in a real window for tests that look at its pixels, and the colours
// they compare.

#include <SDL.h>
#include <imgui.h>

#include <chrono>
#include <string_view>
#include <thread>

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

// The window's events as a hand makes them at a few frames a second: whole bursts of keys and
// quick clicks arrive between two slow frames.
struct SlowHand {
    EditorProgram& program;
    Uint32 windowId = SDL_GetWindowID(program.window.handle);

    void key(SDL_Scancode code, bool down, Uint16 mods = KMOD_NONE) {
        SDL_Event e = orvane::test::key(down, code);
        e.key.windowID = windowId;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        e.key.keysym.mod = mods;
        SDL_PushEvent(&e);
    }
    // Lower-case letters, digits, '-', '.' and spaces.
    void type(std::string_view text) {
        for (char c : text) {
            const SDL_Scancode code = c >= 'a' && c <= 'z'   ? SDL_Scancode(SDL_SCANCODE_A + (c - 'a'))
                                      : c >= '1' && c <= '9' ? SDL_Scancode(SDL_SCANCODE_1 + (c - '1'))
                                      : c == '0'             ? SDL_SCANCODE_0
                                      : c == '-'             ? SDL_SCANCODE_MINUS
                                      : c == '.'             ? SDL_SCANCODE_PERIOD
                                                             : SDL_SCANCODE_SPACE;
            key(code, true);
            SDL_Event e{};
            e.type = SDL_TEXTINPUT;
            e.text.windowID = windowId;
            e.text.text[0] = c;
            SDL_PushEvent(&e);
            key(code, false);
        }
    }
    // Ctrl held down around one key, as a hand presses Ctrl+S.
    void ctrlChord(SDL_Scancode code) {
        key(SDL_SCANCODE_LCTRL, true, KMOD_LCTRL);
        key(code, true, KMOD_LCTRL);
        key(code, false, KMOD_LCTRL);
        key(SDL_SCANCODE_LCTRL, false);
    }
    // A press and its release a few milliseconds later: both between two frames.
    void click(ImVec2 at) {
        pushPointerMove(program, at);
        for (bool down : {true, false}) pushLeftButton(program, at, down);
    }
    // Frames at about four a second, or the given milliseconds apart.
    void frames(int count, int milliseconds = 250) {
        for (int i = 0; i < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            program.frame();
        }
    }
};

}  // namespace orvane::editor
