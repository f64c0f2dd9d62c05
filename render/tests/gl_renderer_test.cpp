// The GL renderer's device, frame, targets and textures, on an offscreen context (run under a virtual
// display: ./test wraps ctest in xvfb-run). Pixels are read back as stored bytes.
#include <epoxy/gl.h>

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "render/gl_renderer.h"
#include "render/renderer.h"
#include "render/renderer_rules.h"
#include "render/scene_shader.h"
#include "tests/support/gl_readback.h"

namespace orvane {
namespace {

using test::Pixels;
using test::readBoundFramebuffer;
using test::readTexture;

using Rgba = std::array<std::uint8_t, 4>;

// GoogleTest builds this fixture anew for each test, so ids start again from 1 and the tests can
// name them outright. A test that must not have an initialized renderer uses plain TEST instead.
class GlRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Small material textures: these tests are about the device, not the materials.
        renderer = createGlRenderer({.materialSize = 16});
        // A null window asks for an offscreen context. A fatal failure in SetUp keeps the test
        // body from running, so the bodies can use the renderer without checking it.
        ASSERT_TRUE(renderer->initialize(nullptr, kWidth, kHeight))
            << "the GL tests need a display: run them under xvfb-run";
    }

    // The back buffer's size in the tests until they resize it. The sides differ, so swapping
    // width and height would show.
    static constexpr std::int32_t kWidth = 64, kHeight = 48;
    std::unique_ptr<Renderer> renderer;
};

// Vertices with their default values are enough: the tests that use this only need a mesh that is
// not empty.
Mesh triangle() {
    Mesh mesh;
    mesh.vertices.resize(3);
    mesh.indices = {0, 1, 2};
    return mesh;
}

// Tightly packed rows of four bytes per pixel, the layout createTexture is given in these tests.
std::vector<std::uint8_t> solid(std::int32_t w, std::int32_t h, Rgba c) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 4) std::copy(c.begin(), c.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i));
    return bytes;
}

// Counts mip levels from 0 up to the first whose width is 0, which is what GL reports for a level
// that was never defined. The view is the GL texture name carried in a pointer, so it is cast back
// to a number. The previous binding is restored, so the renderer's state is left as it was.
GLint textureLevels(void* view) {
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(view)));
    GLint levels = 0;
    for (GLint level = 0; level < 20; ++level) {
        GLint width = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        if (width == 0) break;
        ++levels;
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return levels;
}

// Reads the size of level 0. Unlike textureLevels, it leaves no texture bound instead of restoring
// the earlier one.
std::array<GLint, 2> textureSize(void* view) {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(view)));
    std::array<GLint, 2> size{};
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &size[0]);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &size[1]);
    glBindTexture(GL_TEXTURE_2D, 0);
    return size;
}

// A scene that only clears its target.
void clearScene(Renderer& r, std::uint32_t target, Color color) {
    FrameSettings s;
    s.clearColor = color;
    // beginScene only notes the settings and the target; the clear happens in renderScene, so both
    // calls are needed.
    r.beginScene(s, target);
    r.renderScene();
}

TEST_F(GlRendererTest, TheClearColourIsStoredAsTheSrgbBytesGiven) {
    renderer->beginFrame({0.2f, 0.4f, 0.8f, 1});
    Pixels back = readBoundFramebuffer(kWidth, kHeight);
    // Each channel is the given value times 255: 0.2 gives 51, 0.4 gives 102 and 0.8 gives 204.
    // Were the colour taken as linear and encoded on the way in, 0.2 would be stored as about 124.
    EXPECT_EQ(back.at(0, 0), (Rgba{51, 102, 204, 255}));
    EXPECT_EQ(back.at(kWidth - 1, kHeight - 1), (Rgba{51, 102, 204, 255}));

    std::uint32_t target = renderer->createRenderTarget(8, 8);
    clearScene(*renderer, target, {1, 0.6f, 0, 1});
    EXPECT_EQ(readTexture(renderer->renderTargetView(target), 8, 8).at(3, 3), (Rgba{255, 153, 0, 255}));
    renderer->endFrame();
}

// Meshes, textures and render targets each count on their own, so the first of every kind is 1.
// Destroying an id twice, or one never given, does nothing and does not disturb the count: the
// next mesh is 2, not 1 again.
TEST_F(GlRendererTest, IdsStartAtOnePerKindAndAreNeverReused) {
    auto pixel = solid(1, 1, {1, 2, 3, 4});
    EXPECT_EQ(renderer->createMesh(triangle()), 1u);
    EXPECT_EQ(renderer->createTexture(1, 1, pixel.data()), 1u);
    EXPECT_EQ(renderer->createRenderTarget(4, 4), 1u);
    renderer->destroyMesh(1);
    renderer->destroyMesh(1);  // twice: nothing
    renderer->destroyMesh(0);
    renderer->destroyMesh(77);
    EXPECT_EQ(renderer->createMesh(triangle()), 2u);
    renderer->destroyTexture(1);
    EXPECT_EQ(renderer->textureView(1), nullptr);
    EXPECT_EQ(renderer->createTexture(1, 1, pixel.data()), 2u);
    renderer->destroyRenderTarget(1);
    EXPECT_EQ(renderer->createRenderTarget(4, 4), 2u);
}

TEST_F(GlRendererTest, AnEmptyMeshIsRefusedWithTheErrorLine) {
    std::vector<std::string> errors;
    // Collects only error lines, so anything else the renderer logs meanwhile does not upset the
    // comparison.
    int sink = log::addSink([&](log::Level level, std::string_view text) {
        if (level == log::Level::Error) errors.emplace_back(text);
    });
    Mesh noIndices = triangle();
    noIndices.indices.clear();
    Mesh noVertices = triangle();
    noVertices.vertices.clear();
    EXPECT_EQ(renderer->createMesh(noIndices), 0u);
    EXPECT_EQ(renderer->createMesh(noVertices), 0u);
    // The sink writes into the local list by reference, so it must be gone before that list is.
    log::removeSink(sink);
    EXPECT_EQ(errors, (std::vector<std::string>{"GL: createMesh called with an empty mesh",
                                                "GL: createMesh called with an empty mesh"}));
    EXPECT_EQ(renderer->createMesh(triangle()), 1u);  // the refusals took no number
}

// Both pixel buffers are big enough for every call they are passed to, so a refusal comes from the
// sides or the null pointer alone. The accepted sizes get ids 1 and 2, which shows that the five
// refusals before them used up no numbers.
TEST_F(GlRendererTest, TextureSidesFromOneTo16384AreAcceptedAndNothingElse) {
    auto wide = solid(16384, 1, {9, 9, 9, 255});
    auto tooWide = solid(16385, 1, {9, 9, 9, 255});
    EXPECT_EQ(renderer->createTexture(16385, 1, tooWide.data()), 0u);
    EXPECT_EQ(renderer->createTexture(1, 16385, tooWide.data()), 0u);
    EXPECT_EQ(renderer->createTexture(0, 1, wide.data()), 0u);
    EXPECT_EQ(renderer->createTexture(1, -1, wide.data()), 0u);
    EXPECT_EQ(renderer->createTexture(1, 1, nullptr), 0u);
    EXPECT_EQ(renderer->createTexture(16384, 1, wide.data()), 1u);
    EXPECT_EQ(renderer->createTexture(1, 16384, wide.data()), 2u);
    EXPECT_EQ(textureSize(renderer->textureView(1)), (std::array<GLint, 2>{16384, 1}));
}

TEST_F(GlRendererTest, TexturesKeepTheirBytesAndGetAFullMipChain) {
    auto one = solid(1, 1, {10, 20, 30, 40});
    std::vector<std::uint8_t> picture = solid(256, 128, {200, 100, 50, 255});
    // Only the red byte of the first pixel changes, from 200 to 0. Reading it back at (0, 0) shows
    // that the first row given is the first row stored, not flipped.
    picture[0] = 0;  // the top-left pixel differs, to see the row order
    std::uint32_t small = renderer->createTexture(1, 1, one.data());
    std::uint32_t big = renderer->createTexture(256, 128, picture.data());
    EXPECT_EQ(textureLevels(renderer->textureView(small)), 1);
    // The levels are 256, 128, 64, 32, 16, 8, 4, 2 and 1 pixels wide; the height reaches 1 one
    // level earlier and stays there.
    EXPECT_EQ(textureLevels(renderer->textureView(big)), 9);  // 256×128 down to 1×1
    Pixels stored = readTexture(renderer->textureView(big), 256, 128);
    EXPECT_EQ(stored.at(0, 0), (Rgba{0, 100, 50, 255}));
    EXPECT_EQ(stored.at(1, 0), (Rgba{200, 100, 50, 255}));
    EXPECT_EQ(readTexture(renderer->textureView(small), 1, 1).at(0, 0), (Rgba{10, 20, 30, 40}));
    // 0 is never a texture, and 3 has not been handed out yet.
    EXPECT_EQ(renderer->textureView(0), nullptr);
    EXPECT_EQ(renderer->textureView(3), nullptr);
}

TEST_F(GlRendererTest, RenderTargetViewsFollowTheResizeRules) {
    EXPECT_EQ(renderer->renderTargetView(0), nullptr);
    EXPECT_EQ(renderer->renderTargetView(1), nullptr);
    // Sides below 1 are raised to 1 instead of refused, so a panel with no area still gets a
    // usable 1 × 1 target.
    std::uint32_t target = renderer->createRenderTarget(0, -5);
    ASSERT_EQ(target, 1u);
    void* view = renderer->renderTargetView(target);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(textureSize(view), (std::array<GLint, 2>{1, 1}));

    // -1 becomes 1 by the same rule, so nothing changes and the old view stays good.
    renderer->resizeRenderTarget(target, -1, 1);  // the same size after the rule: kept
    EXPECT_EQ(renderer->renderTargetView(target), view);
    renderer->resizeRenderTarget(target, 32, 16);
    void* resized = renderer->renderTargetView(target);
    // A real change of size gives a new texture under the same target id. Whoever keeps the view
    // must fetch it again after such a resize.
    EXPECT_NE(resized, view);
    EXPECT_EQ(textureSize(resized), (std::array<GLint, 2>{32, 16}));
    renderer->resizeRenderTarget(0, 5, 5);  // the back buffer is not a target to resize
    renderer->resizeRenderTarget(9, 5, 5);

    renderer->destroyRenderTarget(target);
    EXPECT_EQ(renderer->renderTargetView(target), nullptr);
    renderer->resizeRenderTarget(target, 64, 64);  // destroyed: stays so
    EXPECT_EQ(renderer->renderTargetView(target), nullptr);
}

TEST_F(GlRendererTest, AFrameAfterAResizeCoversTheNewSize) {
    // A side of 0 leaves the whole size alone, the valid 100 included: the viewport below is still
    // 64 × 48.
    renderer->resize(0, 100);  // minimised: ignored
    renderer->beginFrame({0, 0, 0, 1});
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Elements 2 and 3 of the viewport are its width and height; 0 and 1 are its corner.
    EXPECT_EQ(viewport[2], kWidth);
    EXPECT_EQ(viewport[3], kHeight);
    renderer->endFrame();

    renderer->resize(100, 80);
    renderer->beginFrame({0.2f, 0.4f, 0.8f, 1});
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 100);
    EXPECT_EQ(viewport[3], 80);
    Pixels back = readBoundFramebuffer(100, 80);
    // This pixel lies outside the old 64 × 48, so it has the clear colour only if the back buffer
    // itself grew and not just the viewport.
    EXPECT_EQ(back.at(99, 79), (Rgba{51, 102, 204, 255}));
    EXPECT_EQ(back.at(0, 0), (Rgba{51, 102, 204, 255}));
    renderer->endFrame();
}

TEST_F(GlRendererTest, ScenesNeedABegunFrameAndAValidTarget) {
    std::uint32_t a = renderer->createRenderTarget(4, 4);
    std::uint32_t b = renderer->createRenderTarget(4, 4);
    auto colourOf = [&](std::uint32_t t) { return readTexture(renderer->renderTargetView(t), 4, 4).at(1, 1); };
    // Both targets start out blue, so each later check can tell "not drawn" (still blue) from red
    // or green.
    renderer->beginFrame({});
    clearScene(*renderer, a, {0, 0, 1, 1});
    clearScene(*renderer, b, {0, 0, 1, 1});
    renderer->endFrame();

    // No frame: ignored.
    clearScene(*renderer, a, {1, 0, 0, 1});
    EXPECT_EQ(colourOf(a), (Rgba{0, 0, 255, 255}));

    renderer->beginFrame({});
    // Two scenes begun: only the second is drawn.
    FrameSettings red, green;
    red.clearColor = {1, 0, 0, 1};
    green.clearColor = {0, 1, 0, 1};
    renderer->beginScene(red, a);
    renderer->beginScene(green, b);
    renderer->beginScene(red, 99);  // invalid target: the pending scene stays
    renderer->renderScene();
    // Target a stays blue because beginning the second scene replaced the first, and the call with
    // target 99 neither replaced nor cancelled the green one.
    EXPECT_EQ(colourOf(a), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(colourOf(b), (Rgba{0, 255, 0, 255}));

    // endFrame draws a scene still pending.
    renderer->beginScene(red, a);
    renderer->endFrame();
    EXPECT_EQ(colourOf(a), (Rgba{255, 0, 0, 255}));

    // A target destroyed after beginScene: nothing is drawn, the back buffer is bound again.
    renderer->beginFrame({0.2f, 0.4f, 0.8f, 1});
    renderer->beginScene(green, a);
    renderer->destroyRenderTarget(a);
    renderer->renderScene();
    // The back buffer still has the colour beginFrame gave it, so the green of the lost scene did
    // not land there in place of the destroyed target.
    EXPECT_EQ(readBoundFramebuffer(kWidth, kHeight).at(5, 5), (Rgba{51, 102, 204, 255}));
    renderer->endFrame();
}

TEST_F(GlRendererTest, AFailedResizeLeavesTheTargetInvalidUntilItIsRemade) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    // One more than this driver allows, so the failure comes from GL itself on any machine, not
    // from a size rule of the renderer.
    const std::int32_t tooBig = largest + 1;
    std::vector<std::string> errors;
    int sink = log::addSink([&](log::Level level, std::string_view text) {
        if (level == log::Level::Error) errors.emplace_back(text);
    });
    EXPECT_EQ(renderer->createRenderTarget(tooBig, 4), 0u);
    std::uint32_t target = renderer->createRenderTarget(4, 4);
    EXPECT_EQ(target, 1u);  // the failure took no number
    renderer->resizeRenderTarget(target, tooBig, 4);
    log::removeSink(sink);
    // One error for the failed creation and one for the failed resize. 0x0501 is GL_INVALID_VALUE,
    // GL's answer to a side beyond its limit.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "GL: glTexImage2D(render target) failed (error 0x0501)");
    EXPECT_EQ(renderer->renderTargetView(target), nullptr);
    // A failed resize costs the target its texture for good. Even a valid size does not bring the
    // id back; a new target has to be created.
    renderer->resizeRenderTarget(target, 4, 4);  // invalid now: ignored
    EXPECT_EQ(renderer->renderTargetView(target), nullptr);

    // The back buffer: frames are not begun until a resize succeeds.
    std::uint32_t other = renderer->createRenderTarget(4, 4);
    renderer->resize(tooBig, 4);
    renderer->beginFrame({0, 0, 0, 1});
    clearScene(*renderer, other, {0, 1, 0, 1});
    renderer->endFrame();
    // A target that has never been drawn has no colour to rely on, so the check is only that it
    // did not turn green: without a begun frame the scene was ignored.
    EXPECT_NE(readTexture(renderer->renderTargetView(other), 4, 4).at(0, 0), (Rgba{0, 255, 0, 255}));
    // The back buffer, unlike a render target, recovers by a later resize to a valid size, and
    // then both frames and scenes work again.
    renderer->resize(kWidth, kHeight);
    renderer->beginFrame({0.2f, 0.4f, 0.8f, 1});
    EXPECT_EQ(readBoundFramebuffer(kWidth, kHeight).at(1, 1), (Rgba{51, 102, 204, 255}));
    clearScene(*renderer, other, {0, 1, 0, 1});
    renderer->endFrame();
    EXPECT_EQ(readTexture(renderer->renderTargetView(other), 4, 4).at(0, 0), (Rgba{0, 255, 0, 255}));
}

TEST_F(GlRendererTest, TheNativeDeviceIsTheContextAndTheShaderVersionLine) {
    NativeDevice device = renderer->nativeDevice();
    EXPECT_NE(device.context, nullptr);
    EXPECT_STREQ(device.glslVersion, "#version 330 core");
}

// Uses plain TEST because the fixture would call initialize. The arguments are all valid, so the
// zeros can only mean that there is no device yet, and the frame calls must return without
// touching GL.
TEST(GlRendererLifecycle, NothingHappensBeforeInitialize) {
    auto renderer = createRenderer();
    auto pixel = solid(1, 1, {1, 1, 1, 1});
    EXPECT_EQ(renderer->createTexture(1, 1, pixel.data()), 0u);
    EXPECT_EQ(renderer->createRenderTarget(4, 4), 0u);
    renderer->resize(10, 10);
    renderer->beginFrame({});
    renderer->endFrame();
    EXPECT_EQ(renderer->nativeDevice().context, nullptr);
}

// Anisotropic filtering of the material textures: 8 at most, and none on the software rasterizers,
// whose filter samples every texel along a grazing surface's footprint (a frame of minutes).
TEST(MaterialAnisotropy, SoftwareRasterizersFilterWithoutIt) {
    // The driver's limit is cut to 8, so 16 gives 8 and 4 stays 4. A limit of 0 or NaN falls back
    // to 1, which means no anisotropy. The Radeon name contains "LLVM" without being a software
    // rasterizer, so looking for that word alone would be wrong.
    struct Case {
        const char* renderer;
        float driverMost, expected;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 16, 1},
        {"softpipe", 16, 1},
        {"Mesa Offscreen swrast", 16, 1},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", 16, 8},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 4, 4},
        {"a driver without the extension's limit", 0, 1},
        {"a broken limit", NAN, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(materialAnisotropy(c.renderer, c.driverMost), c.expected) << c.renderer;
}

TEST_F(GlRendererTest, TheMaterialSamplerFollowsTheAnisotropyRule) {
    // Either extension will do, since both use the same names for the limit and the sampler
    // parameter. Without one of them the queries below would be GL errors.
    if (!epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") &&
        !epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic")) {
        GTEST_SKIP() << "the driver has no anisotropic filtering";
    }
    GLint sampler = 0;
    // The sampler binding is read for the active unit, so the unit of the material surfaces is
    // selected first and unit 0 put back afterwards. Initialization alone must have left a sampler
    // object there, as no frame has been drawn.
    glActiveTexture(GL_TEXTURE0 + kUnitMaterialSurfaces);
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    glActiveTexture(GL_TEXTURE0);
    ASSERT_NE(sampler, 0);
    float anisotropy = 0, most = 0;
    glGetSamplerParameterfv(static_cast<GLuint>(sampler), GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
    // The expected value comes from the same rule fed with this driver's own name and limit, so
    // the test holds on software rasterizers and on real graphics cards alike.
    EXPECT_EQ(anisotropy, materialAnisotropy(reinterpret_cast<const char*>(glGetString(GL_RENDERER)), most));
}

}  // namespace
}  // namespace orvane
