#pragma once
// The seam between the code that decides what to draw and the graphics device. Callers hand meshes
// and pictures over once and get small ids back; each frame they describe every scene by its
// settings and a list of draw calls. The renderer owns every device object.
//
// Ids: meshes and textures are numbered from 1 in order of creation, one counter per kind; 0 is
// "none" and a failed creation takes no number. Ids are never reused. Render target 0 is the
// window's back buffer; offscreen targets are numbered from 1. Any id is accepted by every
// operation: 0, ids past the last one and ids of destroyed objects make it do nothing.
//
// Not thread-safe: every operation runs on the thread that created the renderer.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/value.h"

struct SDL_Window;

namespace orvane {

// 48 bytes, no padding: the shaders' vertex input reads exactly this layout.
struct Vertex {
    float position[3] = {0, 0, 0};  // in the mesh's own space
    float normal[3] = {0, 0, 0};    // unit normal
    float color[4] = {1, 1, 1, 1};  // sRGB, straight alpha; made linear when the mesh is created
    float uv[2] = {0, 0};           // picture-layer coordinates; outside 0..1 shows nothing of it
};
static_assert(sizeof(Vertex) == 48);

// A triangle list; triangles wind counter-clockwise seen from the side they face.
struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
};

// Two pictures painted over a mesh's colour at its uv coordinates (0 = none).
struct PictureLayers {
    std::uint32_t layer0 = 0;
    std::uint32_t layer1 = 0;
};

// What the user-interface backend needs of the device: the GL context and the shader version line.
struct NativeDevice {
    void* context = nullptr;
    const char* glslVersion = nullptr;
};

// Everything one scene needs besides its draw calls. Colours are linear except clearColor (sRGB).
struct FrameSettings {
    Mat4 viewProjection;  // projection times view, column-major; clip depth 0 (near) to 1 (far)
    Vec3 cameraPosition{0, 0, 0};
    Vec3 lightDirection{0, -1, 0};  // the way the light travels
    Color clearColor{0, 0, 0, 1};
    Color lightColor{0.8f, 0.8f, 0.8f, 1};
    Color ambientUp{0.2f, 0.2f, 0.2f, 1};
    Color ambientDown{0.2f, 0.2f, 0.2f, 1};
    Color ambientAway{0, 0, 0, 1};
    float exposure = 1;
    Color fogColor{0.75f, 0.75f, 0.75f, 1};
    float fogStart = 0;
    float fogEnd = 1e9f;
    float fogDensity = 0;
    bool shadows = false;
    float shadowSoftness = 0.2f;
    float shadowDistance = 180;
    bool drawSky = false;
    Color skyZenith{0.06f, 0.2f, 0.65f, 1};
    Color skyHorizon{0.4f, 0.58f, 0.8f, 1};
    Color skyGround{0.1f, 0.11f, 0.13f, 1};
    Vec3 sunDirection{0, 1, 0};
    Vec3 moonDirection{0, -1, 0};
    float sunRadius = 0;
    float moonRadius = 0;
    Color sunColor{1, 0.95f, 0.85f, 1};
    Color moonColor{0.75f, 0.78f, 0.85f, 1};
    float starVisibility = 0;
    float starDensity = 0.6f;
    float starTurn = 0;
    float glare = 0;
    float haze = 0;
    std::array<std::uint32_t, 6> skyboxTextures{};  // back, down, front, left, right, up
    std::uint32_t sunTexture = 0;
    std::uint32_t moonTexture = 0;
};

class Renderer {
public:
    virtual ~Renderer() = default;

    // Creates the device for the window (null: an offscreen surface for tests and tools), every
    // pipeline and the material textures. False at the first step that fails, each one logged.
    virtual bool initialize(SDL_Window* window, std::int32_t width, std::int32_t height) = 0;
    virtual void resize(std::int32_t width, std::int32_t height) = 0;

    virtual std::uint32_t createMesh(const Mesh& mesh) = 0;
    virtual void destroyMesh(std::uint32_t mesh) = 0;

    virtual std::uint32_t createRenderTarget(std::int32_t width, std::int32_t height) = 0;
    virtual void resizeRenderTarget(std::uint32_t target, std::int32_t width, std::int32_t height) = 0;
    virtual void destroyRenderTarget(std::uint32_t target) = 0;
    // The target's colour as a user-interface texture handle; null for target 0 and invalid ids.
    virtual void* renderTargetView(std::uint32_t target) = 0;

    // width × height × 4 bytes, RGBA rows from the top, sRGB with straight alpha.
    virtual std::uint32_t createTexture(std::int32_t width, std::int32_t height, const std::uint8_t* rgba) = 0;
    virtual void destroyTexture(std::uint32_t texture) = 0;
    virtual void* textureView(std::uint32_t texture) = 0;

    virtual void beginFrame(const Color& clearColor) = 0;
    virtual void beginScene(const FrameSettings& settings, std::uint32_t target) = 0;
    virtual void drawMesh(std::uint32_t mesh, const Mat4& world, const Color& tint, PictureLayers layers,
                          bool castShadow, std::uint8_t material) = 0;
    // uvRect: texture coordinates at the square's top-left corner, then at its bottom-right corner.
    virtual void drawDecal(std::uint32_t texture, const Mat4& world, const Color& tint, const float* uvRect) = 0;
    virtual void renderScene() = 0;
    virtual void endFrame() = 0;

    virtual NativeDevice nativeDevice() = 0;
};

// The GL renderer, not yet initialised.
std::unique_ptr<Renderer> createRenderer();

}  // namespace orvane
