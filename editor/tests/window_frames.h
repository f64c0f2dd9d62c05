#pragma once
// Drawing the editor program in a real window for tests that look at its pixels, and the colours
// they compare.

#include <imgui.h>

#include "editor/editor_program.h"
#include "tests/support/gl_readback.h"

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

}  // namespace orvane::editor
