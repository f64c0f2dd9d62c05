#pragma once
// FakeRenderer: a Renderer for tests that draws nothing. It follows the real renderer's rules
// (ids from 1 per kind, never reused, 0 for none, invalid ids and calls in the wrong state ignored
// silently, the same size, alpha and material rules) and records what it was asked:
//   - calls: how often each operation was called, accepted or not;
//   - meshes, textures, targets: what was created, with the bytes it was given, and what is alive;
//   - scenes: every rendered scene with its settings, target and accepted draws in call order.
// Link orvane::fake_renderer. See tests/support/README.md.

#include <cstdint>
#include <optional>
#include <vector>

#include "render/renderer.h"

namespace orvane::test {

class FakeRenderer : public Renderer {
public:
    struct Calls {
        int initialize = 0, resize = 0;
        int createMesh = 0, destroyMesh = 0;
        int createRenderTarget = 0, resizeRenderTarget = 0, destroyRenderTarget = 0, renderTargetView = 0;
        int createTexture = 0, destroyTexture = 0, textureView = 0;
        int beginFrame = 0, beginScene = 0, drawMesh = 0, drawDecal = 0, renderScene = 0, endFrame = 0;
        int nativeDevice = 0;
    };

    struct MeshDraw {
        std::uint32_t mesh = 0;
        Mat4 world;
        Color tint;
        PictureLayers layers;
        bool castShadow = false;
        std::uint8_t material = 0;  // as passed; drawnMaterial() gives what the renderer draws
        bool opaque = true;         // tint alpha >= 0.999
    };

    struct DecalDraw {
        std::uint32_t texture = 0;
        Mat4 world;
        Color tint;
        float uvRect[4] = {0, 0, 1, 1};
    };

    struct Scene {
        FrameSettings settings;
        std::uint32_t target = 0;
        std::vector<MeshDraw> meshes;  // opaque and transparent, in call order
        std::vector<DecalDraw> decals;
        bool drawn = false;  // false when its target became invalid before renderScene
    };

    struct TextureRecord {
        std::int32_t width = 0, height = 0;
        std::vector<std::uint8_t> rgba;
        bool alive = true;
    };

    struct TargetRecord {
        std::int32_t width = 0, height = 0;
        bool alive = true;
        std::uint32_t generation = 0;  // bumped by each real resize; the view pointer changes with it
    };

    // What initialize returns.
    bool initializeResult = true;
    // When set, the next creation of a mesh, texture or target fails (returns 0, takes no id).
    bool failNextCreation = false;

    Calls calls;
    bool initialized = false;
    std::int32_t width = 0, height = 0;  // the back buffer
    SDL_Window* window = nullptr;
    std::vector<std::optional<Mesh>> meshes;  // index = id - 1; nullopt once destroyed
    std::vector<TextureRecord> textures;      // index = id - 1
    std::vector<TargetRecord> targets;        // index = id - 1 (target 0, the back buffer, is not here)
    std::vector<Color> frameClearColors;      // one per begun frame
    std::vector<Scene> scenes;                // rendered scenes in order
    int framesEnded = 0;

    bool frameBegun() const { return frameBegun_; }
    bool scenePending() const { return pending_.has_value(); }
    bool meshAlive(std::uint32_t id) const;
    bool textureAlive(std::uint32_t id) const;
    bool targetAlive(std::uint32_t id) const;  // 0 is always alive
    // The scenes drawn since the last call, then forgets them.
    std::vector<Scene> takeScenes();
    // Clears the counts and the recorded frames and scenes; keeps the objects.
    void resetRecords();

    bool initialize(SDL_Window* window, std::int32_t width, std::int32_t height) override;
    void resize(std::int32_t width, std::int32_t height) override;
    std::uint32_t createMesh(const Mesh& mesh) override;
    void destroyMesh(std::uint32_t mesh) override;
    std::uint32_t createRenderTarget(std::int32_t width, std::int32_t height) override;
    void resizeRenderTarget(std::uint32_t target, std::int32_t width, std::int32_t height) override;
    void destroyRenderTarget(std::uint32_t target) override;
    void* renderTargetView(std::uint32_t target) override;
    std::uint32_t createTexture(std::int32_t width, std::int32_t height, const std::uint8_t* rgba) override;
    void destroyTexture(std::uint32_t texture) override;
    void* textureView(std::uint32_t texture) override;
    void beginFrame(const Color& clearColor) override;
    void beginScene(const FrameSettings& settings, std::uint32_t target) override;
    void drawMesh(std::uint32_t mesh, const Mat4& world, const Color& tint, PictureLayers layers, bool castShadow,
                  std::uint8_t material) override;
    void drawDecal(std::uint32_t texture, const Mat4& world, const Color& tint, const float* uvRect) override;
    void renderScene() override;
    void endFrame() override;
    NativeDevice nativeDevice() override;

    // The opaque handles the views hand out: distinct, stable and never null for live objects.
    static void* fakeTextureView(std::uint32_t texture);
    static void* fakeTargetView(std::uint32_t target, std::uint32_t generation);

private:
    bool takeFailure();

    bool frameBegun_ = false;
    std::optional<Scene> pending_;
    std::size_t lastMeshCount_ = 0, lastDecalCount_ = 0;
};

}  // namespace orvane::test
