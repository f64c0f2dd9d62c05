#pragma once
// Drawing the editor program in a real window for tests that look at its pixels.

#include "editor/editor_program.h"
#include "tests/support/gl_readback.h"

namespace orvane::editor {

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
