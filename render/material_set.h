#pragma once
// The textures of the 20 part materials as the renderer gathers them at start-up: one task per
// material, all running at once, each loading the material's picture pair from the materials folder
// or else generating it. A task that fails (for instance out of memory) does not end start-up: that
// material is generated again once the others are done, and if even that fails it gets plain
// textures (the part's own colour, mid roughness, flat).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "render/materials.h"

namespace orvane {

// Where the textures come from; tests replace these.
struct MaterialSource {
    std::function<std::optional<MaterialTextures>(std::uint8_t, const std::filesystem::path&, std::int32_t)> load;
    std::function<MaterialTextures(std::uint8_t, std::int32_t)> generate;
};

// loadMaterialTextures, then generateMaterialTextures.
MaterialSource defaultMaterialSource();
// The folder "materials" beside the program.
std::filesystem::path materialsFolder();

// size × size textures that leave the part's colour unchanged: tint 128, roughness 128, a flat normal,
// no occlusion, full metalness (the look decides whether the material is metallic).
MaterialTextures plainMaterialTextures(std::int32_t size);

// Gathers all 20 in material order; every result holds exactly size × size × 4 bytes per texture.
std::vector<MaterialTextures> gatherMaterialTextures(const std::filesystem::path& folder, std::int32_t size,
                                                     const MaterialSource& source);

}  // namespace orvane
