#pragma once
// The scene shader program: one GLSL 330 source text with seven entry points, each compiled with the
// text (the entry point chosen by a #define) and linked in pairs into four programs.

#include <cstdint>
#include <string_view>

namespace orvane {

// The whole source text, after its #version line.
std::string_view sceneShaderSource();

// Entry points: "vsMain", "psMain", "vsShadow", "vsDecal", "psDecal", "vsSky", "psSky".
// Compiles one entry point of `source` and returns the shader, or 0 after logging
// "GL: shader {} failed to compile: {}" with the entry name and the driver's message.
std::uint32_t compileShaderEntry(std::string_view source, std::string_view entry);
// Links a program from a vertex entry and an optional fragment entry (empty: depth only) and binds
// its blocks (FrameConstants 0, ObjectConstants 1, MaterialConstants 2) and its samplers to their
// texture units. 0 after logging "GL: program {} failed to link: {}" (or the compile failure).
std::uint32_t buildShaderProgram(std::string_view source, std::string_view name, std::string_view vertexEntry,
                                 std::string_view fragmentEntry);

// Texture units of the samplers.
enum TextureUnit : int {
    kUnitDecal = 0,
    kUnitLayer0 = 1,
    kUnitLayer1 = 2,
    kUnitShadowMap = 3,
    kUnitSkyFirst = 4,  // back, down, front, left, right, up, sun picture, moon picture: 4..11
    kUnitMaterialSurfaces = 12,
    kUnitMaterialReliefs = 13,
};

}  // namespace orvane
