/*
 * Stands in for a renderer by keeping its objects in vectors and turning frame calls into records.
 * An id is a vector position plus one, and destroying an object leaves its slot in place, so other
 * ids stay valid and none is reused. A frame runs from beginFrame through beginScene, the draws
 * and renderScene to endFrame; draws gather in pending_ and move to scenes when the scene is
 * rendered. Each operation counts its call before the checks that may ignore it.
 */
#include "tests/support/fake_renderer.h"

#include <algorithm>
#include <cstring>

#include "render/renderer_rules.h"

namespace orvane::test {

bool FakeRenderer::meshAlive(std::uint32_t id) const {
    // The range is tested before indexing: with two meshes, ids 1 and 2 reach slots 0 and 1, while
    // 0 and 3 are rejected.
    return id >= 1 && id <= meshes.size() && meshes[id - 1].has_value();
}

bool FakeRenderer::textureAlive(std::uint32_t id) const {
    return id >= 1 && id <= textures.size() && textures[id - 1].alive;
}

bool FakeRenderer::targetAlive(std::uint32_t id) const {
    // Target 0 has no record behind it, so code that goes on to index targets must exclude 0
    // itself.
    return id == 0 || (id <= targets.size() && targets[id - 1].alive);
}

std::vector<FakeRenderer::Scene> FakeRenderer::takeScenes() {
    std::vector<Scene> out;
    out.swap(scenes);
    return out;
}

void FakeRenderer::resetRecords() {
    // The open frame and pending scene are left alone, so a reset in mid-frame still lets that
    // scene be recorded later.
    calls = {};
    frameClearColors.clear();
    scenes.clear();
    framesEnded = 0;
}

// Reads and clears the flag in one step, so one request makes just one creation fail.
bool FakeRenderer::takeFailure() {
    bool fail = failNextCreation;
    failNextCreation = false;
    return fail;
}

bool FakeRenderer::initialize(SDL_Window* w, std::int32_t width_, std::int32_t height_) {
    ++calls.initialize;
    window = w;
    width = width_;
    height = height_;
    // A false result also makes later resize and beginFrame calls ignored, and without a begun
    // frame no scene can start.
    initialized = initializeResult;
    return initializeResult;
}

void FakeRenderer::resize(std::int32_t w, std::int32_t h) {
    ++calls.resize;
    if (!initialized || w <= 0 || h <= 0) return;
    width = w;
    height = h;
}

std::uint32_t FakeRenderer::createMesh(const Mesh& mesh) {
    ++calls.createMesh;
    // takeFailure comes last in the condition, so a mesh refused for being empty does not use up
    // the requested failure.
    if (mesh.vertices.empty() || mesh.indices.empty() || takeFailure()) return 0;
    meshes.emplace_back(mesh);
    return static_cast<std::uint32_t>(meshes.size());
}

void FakeRenderer::destroyMesh(std::uint32_t mesh) {
    ++calls.destroyMesh;
    if (meshAlive(mesh)) meshes[mesh - 1].reset();
}

std::uint32_t FakeRenderer::createRenderTarget(std::int32_t w, std::int32_t h) {
    ++calls.createRenderTarget;
    if (takeFailure()) return 0;
    targets.push_back({renderTargetSide(w), renderTargetSide(h), true, 0});
    return static_cast<std::uint32_t>(targets.size());
}

void FakeRenderer::resizeRenderTarget(std::uint32_t target, std::int32_t w, std::int32_t h) {
    ++calls.resizeRenderTarget;
    if (target == 0 || !targetAlive(target)) return;
    TargetRecord& t = targets[target - 1];
    w = renderTargetSide(w);
    h = renderTargetSide(h);
    // Sizes are compared after renderTargetSide, so a request that ends in the same size keeps the
    // generation and thus the view pointer.
    if (w == t.width && h == t.height) return;
    t.width = w;
    t.height = h;
    ++t.generation;
}

void FakeRenderer::destroyRenderTarget(std::uint32_t target) {
    ++calls.destroyRenderTarget;
    if (target != 0 && targetAlive(target)) targets[target - 1].alive = false;
}

void* FakeRenderer::renderTargetView(std::uint32_t target) {
    ++calls.renderTargetView;
    if (target == 0 || !targetAlive(target)) return nullptr;
    return fakeTargetView(target, targets[target - 1].generation);
}

std::uint32_t FakeRenderer::createTexture(std::int32_t w, std::int32_t h, const std::uint8_t* rgba) {
    ++calls.createTexture;
    if (!textureAccepted(w, h, rgba) || takeFailure()) return 0;
    TextureRecord t{w, h, {}, true};
    // Four bytes per pixel are copied, 24 for a 2 by 3 texture, so the record does not depend on
    // the caller's buffer afterwards.
    t.rgba.assign(rgba, rgba + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    textures.push_back(std::move(t));
    return static_cast<std::uint32_t>(textures.size());
}

void FakeRenderer::destroyTexture(std::uint32_t texture) {
    ++calls.destroyTexture;
    if (textureAlive(texture)) {
        textures[texture - 1].alive = false;
        // Frees the pixel bytes; the size stays readable in the dead record.
        textures[texture - 1].rgba = {};
    }
}

void* FakeRenderer::textureView(std::uint32_t texture) {
    ++calls.textureView;
    return textureAlive(texture) ? fakeTextureView(texture) : nullptr;
}

void FakeRenderer::beginFrame(const Color& clearColor) {
    ++calls.beginFrame;
    if (!initialized) return;
    frameBegun_ = true;
    frameClearColors.push_back(clearColor);
}

void FakeRenderer::beginScene(const FrameSettings& settings, std::uint32_t target) {
    ++calls.beginScene;
    if (!frameBegun_ || !targetAlive(target)) return;
    // A scene still pending here is replaced and never reaches scenes.
    pending_ = Scene{settings, target, {}, {}, false};
    // Scenes tend to repeat: room for as many draws as the last one had.
    pending_->meshes.reserve(lastMeshCount_);
    pending_->decals.reserve(lastDecalCount_);
}

void FakeRenderer::drawMesh(std::uint32_t mesh, const Mat4& world, const Color& tint, PictureLayers layers,
                            bool castShadow, std::uint8_t material) {
    ++calls.drawMesh;
    if (!pending_ || !meshAlive(mesh) || !tintDrawn(tint)) return;
    pending_->meshes.push_back({mesh, world, tint, layers, castShadow, material, tintOpaque(tint)});
}

void FakeRenderer::drawDecal(std::uint32_t texture, const Mat4& world, const Color& tint, const float* uvRect) {
    ++calls.drawDecal;
    if (!pending_ || !textureAlive(texture)) return;
    DecalDraw d{texture, world, tint, {0, 0, 1, 1}};
    // A null uvRect keeps the whole texture, 0, 0, 1, 1; otherwise it must point to at least four
    // floats.
    if (uvRect) std::memcpy(d.uvRect, uvRect, sizeof d.uvRect);
    pending_->decals.push_back(d);
}

void FakeRenderer::renderScene() {
    ++calls.renderScene;
    if (!pending_) return;
    // Checked again because the target may have been destroyed since beginScene; the scene is
    // recorded either way.
    pending_->drawn = targetAlive(pending_->target);
    // The counts must be taken before the move below empties the vectors.
    lastMeshCount_ = pending_->meshes.size();
    lastDecalCount_ = pending_->decals.size();
    scenes.push_back(std::move(*pending_));
    // Moving the value out leaves the optional engaged, so this reset is what ends the pending
    // scene.
    pending_.reset();
}

void FakeRenderer::endFrame() {
    ++calls.endFrame;
    if (!frameBegun_) return;
    if (pending_) {
        --calls.renderScene;  // counted as the renderer's own step, not a caller's call
        renderScene();
    }
    frameBegun_ = false;
    ++framesEnded;
}

NativeDevice FakeRenderer::nativeDevice() {
    ++calls.nativeDevice;
    return {};
}

void* FakeRenderer::fakeTextureView(std::uint32_t texture) {
    // A made-up address to compare, never to dereference: texture 3 gives 0x10000003.
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x10000000u + texture));
}

void* FakeRenderer::fakeTargetView(std::uint32_t target, std::uint32_t generation) {
    // The generation sits above the low 16 bits, so target 2 after one resize gives 0x20010002
    // instead of 0x20000002.
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x20000000u + (generation << 16) + target));
}

}  // namespace orvane::test
