#pragma once
// The GL renderer with options: createRenderer() is createGlRenderer({}). Tests and tools choose a
// smaller material texture size or another source of material textures.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "render/material_set.h"
#include "render/renderer.h"

namespace orvane {

struct GlRendererOptions {
    std::int32_t materialSize = 512;
    std::filesystem::path materialsFolder;  // empty: the "materials" folder beside the program
    MaterialSource materials = defaultMaterialSource();
    std::string shaderSource;  // empty: the built-in scene shader
    // A debug context whose messages are logged, every scene's draws checked before they are made
    // and frames over two seconds logged. Slower; for finding what a driver chokes on.
    bool diagnostics = false;
};

// True when the environment asks for the renderer's diagnostic mode (ORVANE_GL_DEBUG=1).
bool glDiagnosticsRequested();

std::unique_ptr<Renderer> createGlRenderer(GlRendererOptions options);

}  // namespace orvane
