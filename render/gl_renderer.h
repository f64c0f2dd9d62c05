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
};

std::unique_ptr<Renderer> createGlRenderer(GlRendererOptions options);

}  // namespace orvane
