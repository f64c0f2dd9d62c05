// The scene passes on llvmpipe under a virtual display: each test draws a small scene into an
// offscreen target and asserts a few pixel facts. Materials are plain here (they leave the colour as
// it is) so the expected colours follow from the shading rules alone; one test compares a lit scene
// with real materials against the reference picture in reference/.
#include <epoxy/gl.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "render/gl_renderer.h"
#include "render/material_set.h"
#include "render/materials.h"
#include "render/meshes.h"
#include "render/scene_constants.h"
#include "render/scene_renderer.h"
#include "render/scene_shader.h"
#include "tests/support/gl_readback.h"

namespace orvane {
namespace {

using test::Pixels;
using Rgba = std::array<std::uint8_t, 4>;

// Takes linear light to an sRGB byte, left unrounded so that tolerances are measured from the
// exact value. It clamps first, since a highlight may exceed 1 while the target stops at 255.
// Linear 0.25 gives about 0.537, a byte of about 137.
float srgbByte(float linear) {
    linear = std::clamp(linear, 0.0f, 1.0f);
    float encoded = linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
    return encoded * 255.0f;
}

// The inverse curve of srgbByte without the byte scale, for 0..1 colours as meshes and tints carry
// them: 0.5 becomes about 0.214. It doesn't clamp.
float toLinear(float srgb) {
    return srgb <= 0.04045f ? srgb / 12.92f : std::pow((srgb + 0.055f) / 1.055f, 2.4f);
}

// What a plain surface texture does to a colour: 128 / 255 doubled.
constexpr float kPlainTint = 256.0f / 255.0f;
// About 0.502. The highlight formula takes it to the fourth power, about 0.0635.
constexpr float kPlainRoughness = 128.0f / 255.0f;

Mat4 placed(Vec3 position) { return translationMatrix(position); }

// The generator ignores the material number, so each slice holds the same textures and a
// difference between two materials can't come from them.
MaterialSource plainMaterials() {
    return {nullptr, [](std::uint8_t, std::int32_t size) { return plainMaterialTextures(size); }};
}

// A dark world with one white light and no ambient light: what is seen is the light's alone.
FrameSettings darkScene(Vec3 eye, Vec3 target, Vec3 up = {0, 1, 0}) {
    // The angle is 60 degrees in radians and the aspect is 1, so the target must stay square. At
    // distance 10 the view reaches 5.77 studs to each side of its centre, so a 4-stud block covers
    // the centre and leaves the corners clear. Light direction, shadows and drawSky keep their
    // defaults until a test sets them.
    FrameSettings s;
    s.viewProjection = mat4Multiply(perspectiveProjection(1.0471976f, 1, 0.1f, 1000), lookAt(eye, target, up));
    s.cameraPosition = eye;
    s.clearColor = {0, 0, 0, 1};
    s.lightColor = {1, 1, 1, 1};
    s.ambientUp = s.ambientDown = s.ambientAway = {0, 0, 0, 1};
    s.skyZenith = s.skyHorizon = s.skyGround = {0, 0, 0, 1};
    return s;
}

// Holds one renderer and one square offscreen target. GoogleTest builds a new fixture object for
// each test, so settings, meshes and textures don't carry over from one test to the next.
class ScenePassesTest : public ::testing::Test {
protected:
    // If an assertion in start fails, GoogleTest doesn't run the test body, so the tests can use
    // renderer and target without checking them.
    void SetUp() override { start(plainMaterials(), 16); }

    // A test may call this again to change the materials. The old renderer is destroyed by the
    // assignment, before the new one is initialised, so handles obtained earlier are void: create
    // meshes and textures after the call. It has to return void because the ASSERT macros leave
    // the function with a plain return.
    void start(MaterialSource materials, std::int32_t materialSize) {
        GlRendererOptions options;
        options.materialSize = materialSize;
        options.materials = std::move(materials);
        renderer = createGlRenderer(std::move(options));
        ASSERT_TRUE(renderer->initialize(nullptr, 64, 64)) << "the GL tests need a display: run them under xvfb-run";
        target = renderer->createRenderTarget(size, size);
        ASSERT_NE(target, 0u);
    }

    // Keeps size in step with the target. draw reads back size × size pixels and centre indexes by
    // size, so changing one without the other would read the wrong area.
    void resizeTarget(std::int32_t side) {
        size = side;
        renderer->resizeRenderTarget(target, side, side);
    }

    // Runs one whole frame and returns what the target holds. The callback must queue its meshes
    // between beginScene and renderScene, and the pixels are read before endFrame. A null queue is
    // allowed and leaves only the background, which the sky tests use.
    Pixels draw(const FrameSettings& settings, const std::function<void()>& queue) {
        renderer->beginFrame({0, 0, 0, 1});
        renderer->beginScene(settings, target);
        if (queue) queue();
        renderer->renderScene();
        Pixels pixels = test::readTexture(renderer->renderTargetView(target), size, size);
        renderer->endFrame();
        return pixels;
    }

    // With an even side this is the pixel just right of and below the exact middle: (32, 32) of
    // 64. Row 0 is the top of the picture.
    Rgba centre(const Pixels& p) const { return p.at(size / 2, size / 2); }

    std::uint32_t block(Vec3 extent, Color colour = {1, 1, 1, 1}) { return renderer->createMesh(makeBlockMesh(extent, colour)); }

    // Side of the square target in pixels. Change it through resizeTarget only.
    std::int32_t size = 64;
    std::unique_ptr<Renderer> renderer;
    // beginScene takes 0 to mean the back buffer, so a real offscreen target must have a non-zero
    // handle.
    std::uint32_t target = 0;
};

// Expected values are linear and the tolerance is in bytes after encoding. Values above 1 are
// compared as 255, and alpha isn't checked.
void expectColour(const Rgba& pixel, float r, float g, float b, float tolerance = 2.0f) {
    EXPECT_NEAR(pixel[0], srgbByte(r), tolerance) << "red";
    EXPECT_NEAR(pixel[1], srgbByte(g), tolerance) << "green";
    EXPECT_NEAR(pixel[2], srgbByte(b), tolerance) << "blue";
}

TEST_F(ScenePassesTest, AnOpaqueFaceUnderAKnownLight) {
    std::uint32_t mesh = block({4, 4, 1}, {0.5f, 0.5f, 0.5f, 1});
    // Linear 0.214 times the plain tint, about 0.215. The draws below tint with white, so the mesh
    // colour alone sets it.
    const float albedo = toLinear(0.5f) * kPlainTint;

    // Lit head-on, seen head-on: diffuse plus the GGX highlight at its peak (n·l = n·v = n·h = 1).
    FrameSettings front = darkScene({0, 0, 10}, {0, 0, 0});
    // lightDirection is the way the light travels: going towards -Z it strikes the face that looks
    // at the camera on +Z.
    front.lightDirection = {0, 0, -1};
    const float f0 = materialLook(0).reflectance;
    const float a2 = std::pow(kPlainRoughness, 4.0f);
    // Distribution peak 1 / (π·a2), times reflectance, over 4·(n·l)·(n·v) with a small 0.0001
    // added to the divisor. The leading π matches a diffuse term that isn't divided by π, so both
    // cancel and the result is about 3.94 times f0.
    const float specular = 3.14159265f * (1.0f / (3.14159265f * a2)) * f0 / 4.0001f;
    const float expected = (1 - f0) * albedo + specular;
    Pixels lit = draw(front, [&] { renderer->drawMesh(mesh, placed({0, 0, 0}), {1, 1, 1, 1}, {}, false, 0); });
    expectColour(centre(lit), expected, expected, expected);

    // Lit from behind: only the ambient light, times the albedo.
    FrameSettings back = front;
    // The light now reaches the far side only, so the visible face gets neither diffuse nor
    // highlight. Up and down ambient are equal, so a face looking sideways receives 0.3 however
    // the two are mixed.
    back.lightDirection = {0, 0, 1};
    back.ambientUp = back.ambientDown = {0.3f, 0.3f, 0.3f, 1};
    Pixels ambient = draw(back, [&] { renderer->drawMesh(mesh, placed({0, 0, 0}), {1, 1, 1, 1}, {}, false, 0); });
    expectColour(centre(ambient), 0.3f * albedo, 0.3f * albedo, 0.3f * albedo);
    // The corners show the clear colour.
    EXPECT_EQ(lit.at(0, 0), (Rgba{0, 0, 0, 255}));
}

TEST_F(ScenePassesTest, TransparentItemsBlendFarToNear) {
    std::uint32_t mesh = block({4, 4, 1});
    FrameSettings s = darkScene({0, 0, 10}, {0, 0, 0});
    const Color red{0.5f, 0, 0, 0.5f}, green{0, 0.5f, 0, 0.5f};
    // Queued near first: the renderer must draw the one at distance 20 before the one at 10.
    Pixels p = draw(s, [&] {
        renderer->drawMesh(mesh, placed({0, 0, 0}), green, {}, false, 1);    // Neon, distance 10
        renderer->drawMesh(mesh, placed({0, 0, -10}), red, {}, false, 1);    // Neon, distance 20
    });
    // One Neon layer in linear light, about 0.322. Red goes over black at alpha 0.5 and leaves
    // half of it; green then covers half of that, leaving red a quarter and green a half. Drawn in
    // the queued order, the two shares would be swapped.
    const float glow = toLinear(0.5f) * 1.5f * kPlainTint;
    expectColour(centre(p), 0.25f * glow, 0.5f * glow, 0);
}

TEST_F(ScenePassesTest, NeonShowsItsColourTimesOneAndAHalfWhateverTheLight) {
    std::uint32_t mesh = block({4, 4, 1});
    std::uint32_t wall = block({12, 12, 1});
    const Color colour{0.6f, 0.3f, 0.1f, 1};
    const float k = 1.5f * kPlainTint;
    FrameSettings lit = darkScene({0, 0, 10}, {0, 0, 0});
    lit.lightDirection = {0, 0, -1};
    FrameSettings shadowed = lit;
    shadowed.lightDirection = {0, 0, 1};  // from behind, through a wall that casts a shadow on it
    shadowed.shadows = true;
    shadowed.ambientUp = shadowed.ambientDown = {0.5f, 0.5f, 0.5f, 1};
    for (const FrameSettings& s : {lit, shadowed}) {
        Pixels p = draw(s, [&] {
            // The wall stands behind the part as the camera sees it, so the centre pixel is still
            // Neon. In the second pass light travelling towards +Z meets the wall first, which
            // puts the part in its shadow.
            renderer->drawMesh(wall, placed({0, 0, -5}), {1, 1, 1, 1}, {}, true, 0);
            renderer->drawMesh(mesh, placed({0, 0, 0}), colour, {}, true, 1);
        });
        expectColour(centre(p), toLinear(0.6f) * k, toLinear(0.3f) * k, toLinear(0.1f) * k);
    }
    // Scaled by the exposure.
    lit.exposure = 0.5f;
    Pixels dim = draw(lit, [&] { renderer->drawMesh(mesh, placed({0, 0, 0}), colour, {}, false, 1); });
    // Exposure multiplies linear light before encoding, so the bytes don't halve: red falls from
    // about 184 to about 134, not to 92.
    expectColour(centre(dim), toLinear(0.6f) * k * 0.5f, toLinear(0.3f) * k * 0.5f, toLinear(0.1f) * k * 0.5f);
}

TEST_F(ScenePassesTest, ATransparentCasterShadowsTheGroundAboveHalfAlphaOnly) {
    std::uint32_t ground = block({40, 1, 40});
    std::uint32_t slab = block({6, 0.5f, 6});
    FrameSettings s = darkScene({0, 6, 10}, {0, 0, 0});
    // The light falls straight down, so the slab at height 3 shades the ground around the origin.
    // The line of sight from (0, 6, 10) is at height 1.8 where it passes the slab's near edge at z
    // = 3, so it runs beneath the slab and the centre pixel shows shaded ground, not the caster.
    s.lightDirection = {0, -1, 0};
    s.ambientUp = s.ambientDown = {0.2f, 0.2f, 0.2f, 1};
    s.shadows = true;
    // Returns the ground's colour at the centre for one caster. Alpha 0 means that no slab is
    // queued at all, which gives the unshadowed colour the other cases are compared with.
    auto withCaster = [&](float alpha, bool casts) {
        return centre(draw(s, [&] {
            renderer->drawMesh(ground, placed({0, -0.5f, 0}), {1, 1, 1, 1}, {}, true, 0);
            if (alpha > 0) renderer->drawMesh(slab, placed({0, 3, 0}), {1, 1, 1, alpha}, {}, casts, 0);
        }));
    };
    const Rgba open = withCaster(0, true);
    const Rgba faint = withCaster(0.4f, true);
    const Rgba dense = withCaster(0.6f, true);
    const Rgba denseNoFlag = withCaster(0.6f, false);
    // Exact equality: a caster at alpha 0.4, or one whose cast flag is off, must not darken the
    // ground by even one step.
    EXPECT_EQ(faint, open);
    EXPECT_EQ(denseNoFlag, open);
    EXPECT_LT(dense[0] + 40, open[0]) << "alpha 0.6 casts a shadow";
    // In the shadow only the ambient light is left.
    const float albedo = kPlainTint;
    // Mesh and tint are white, so the albedo is the plain tint alone. Linear 0.2 × 1.004 encodes
    // to a byte of about 124.
    EXPECT_NEAR(dense[0], srgbByte(0.2f * albedo), 3);
}

TEST_F(ScenePassesTest, NoFogAtDensityZeroWithTheDefaultFogEnd) {
    // 400 studs wide because it is seen from about 500 studs away, where the view reaches some 288
    // studs to each side. It covers the centre, which is the only pixel looked at.
    std::uint32_t far = block({400, 400, 1});
    FrameSettings s = darkScene({0, 0, 10}, {0, 0, 0});
    s.fogColor = {0.75f, 0.75f, 0.75f, 1};
    s.fogStart = 0;
    // At 500 studs this is half a millionth of the way to the end, far too little to move a colour
    // byte.
    s.fogEnd = 1e9f;
    s.fogDensity = 0;
    const Color colour{0.4f, 0.2f, 0.8f, 1};
    auto drawFar = [&] { renderer->drawMesh(far, placed({0, 0, -490}), colour, {}, false, 1); };
    const float k = 1.5f * kPlainTint;
    expectColour(centre(draw(s, drawFar)), toLinear(0.4f) * k, toLinear(0.2f) * k, toLinear(0.8f) * k);
    // The same part behind a fog that ends at 100 studs is all fog.
    s.fogEnd = 100;
    // The fog colour is taken as linear light: 0.75 shows as a byte of about 225, not 191.
    expectColour(centre(draw(s, drawFar)), 0.75f, 0.75f, 0.75f);
    // Exponential haze alone: 1 - exp(-0.01 × 500) of the way to the fog colour.
    s.fogEnd = 1e9f;
    s.fogDensity = 0.01f;
    // 1 - exp(-5) is about 0.993, so red goes from 0.200 to about 0.746. The face is really at
    // 499.5 studs, a difference far inside the tolerance.
    const float h = 1 - std::exp(-0.01f * 500);
    const float r = toLinear(0.4f) * k;
    EXPECT_NEAR(centre(draw(s, drawFar))[0], srgbByte(r + (0.75f - r) * h), 3);
}

// Counts the pixels with any colour at all. The OR of red, green and blue is zero only for pure
// black; alpha is left out, since the cleared background is opaque and would make each pixel
// count.
int litPixels(const Pixels& p) {
    int count = 0;
    for (std::size_t i = 0; i < p.rgba.size(); i += 4) count += (p.rgba[i] | p.rgba[i + 1] | p.rgba[i + 2]) != 0;
    return count;
}

TEST_F(ScenePassesTest, NoStarsAtVisibilityZero) {
    resizeTarget(128);
    // The up vector is -Z here because the usual +Y would be parallel to the view direction and
    // lookAt would have no sideways axis to derive.
    FrameSettings s = darkScene({0, 0, 0}, {0, 1, 0}, {0, 0, -1});  // looking straight up
    s.drawSky = true;
    s.starDensity = 1;
    s.starVisibility = 0;
    // The sky colours are all black, so a count of zero shows that nothing else lights the
    // picture. The pixels counted at visibility 1 below are therefore stars.
    EXPECT_EQ(litPixels(draw(s, nullptr)), 0);
    s.starVisibility = 1;
    EXPECT_GT(litPixels(draw(s, nullptr)), 20);
}

TEST_F(ScenePassesTest, FiveSkyboxFacesFallBackToTheGradient) {
    const std::uint8_t magenta[4] = {255, 0, 255, 255};
    FrameSettings s = darkScene({0, 0, 0}, {0, 0, -1});
    s.drawSky = true;
    s.skyZenith = {0.1f, 0.2f, 0.6f, 1};
    s.skyHorizon = {0.4f, 0.5f, 0.7f, 1};
    s.skyGround = {0.1f, 0.1f, 0.1f, 1};
    // Taken while no skybox face is set, as the picture that the fallback has to match.
    const Pixels gradient = draw(s, nullptr);
    // Each face gets a texture of its own, written into the settings through the reference, so one
    // can be destroyed later without touching the other five.
    for (std::uint32_t& face : s.skyboxTextures) face = renderer->createTexture(1, 1, magenta);
    EXPECT_EQ(centre(draw(s, nullptr)), (Rgba{255, 0, 255, 255}));
    // The settings still hold the non-zero handle of the destroyed texture. The renderer has to
    // notice that the texture is gone; testing handles against 0 wouldn't be enough.
    renderer->destroyTexture(s.skyboxTextures[3]);
    const Pixels fallback = draw(s, nullptr);
    // Tolerance 0: the five remaining faces may not show anywhere in the picture.
    EXPECT_EQ(test::comparePixels(fallback, gradient, 0).pixelsOver, 0);
    EXPECT_NE(centre(fallback), (Rgba{255, 0, 255, 255}));
}

TEST_F(ScenePassesTest, ASunPictureReplacesTheDrawnSunCore) {
    const std::uint8_t green[4] = {0, 255, 0, 255};
    // The camera looks along the same vector that sunDirection gets below, so the centre pixel
    // lies in the middle of the sun.
    FrameSettings s = darkScene({0, 0, 0}, {0, 1, -4});  // looking a little up, the sun straight ahead
    s.drawSky = true;
    s.sunDirection = {0, 1, -4};
    s.sunRadius = 0.2f;
    s.sunColor = {1, 0.9f, 0.7f, 1};
    const Rgba drawn = centre(draw(s, nullptr));
    EXPECT_EQ(drawn[0], 255);  // the bright core
    EXPECT_GT(drawn[2], 200);
    s.sunTexture = renderer->createTexture(1, 1, green);
    // Pure green, with no red at all, means that nothing of the drawn core is left under or over
    // the picture.
    EXPECT_EQ(centre(draw(s, nullptr)), (Rgba{0, 255, 0, 255}));
    // Outside the disc the glow is left as it was.
    s.sunRadius = 0.02f;
    // 20 of the 32 pixels from the centre to the edge is about 20 degrees away from the sun.
    const Rgba beside = draw(s, nullptr).at(size / 2 + 20, size / 2);
    EXPECT_NE(beside, (Rgba{0, 255, 0, 255}));
}

TEST_F(ScenePassesTest, MaterialIndexesPickTheirSliceAndThoseBeyondDrawAsPlastic) {
    // Each material's surface tint is its own grey, so the slice shows in the colour.
    start({nullptr,
           [](std::uint8_t m, std::int32_t side) {
               // Material m gets grey 40 + 8m: 40 for 0, 192 for 19. This fits a byte up to m =
               // 26. The fourth byte of each texel stays as plainMaterialTextures made it.
               MaterialTextures t = plainMaterialTextures(side);
               for (std::size_t i = 0; i < t.surface.size(); i += 4) {
                   t.surface[i] = t.surface[i + 1] = t.surface[i + 2] = static_cast<std::uint8_t>(40 + m * 8);
               }
               return t;
           }},
          16);
    // Made after start, because a mesh from the first renderer would mean nothing to the second.
    std::uint32_t mesh = block({4, 4, 1}, {0.5f, 0.5f, 0.5f, 1});
    FrameSettings s = darkScene({0, 0, 10}, {0, 0, 0});
    s.ambientUp = s.ambientDown = {1, 1, 1, 1};
    s.lightDirection = {0, 0, 1};
    auto shown = [&](std::uint8_t material) {
        return centre(draw(s, [&] { renderer->drawMesh(mesh, placed({0, 0, 0}), {1, 1, 1, 1}, {}, false, material); }));
    };
    const Rgba plastic = shown(0), ice = shown(19), beyond = shown(25);
    EXPECT_EQ(beyond, plastic);
    const float albedo = toLinear(0.5f);
    // The surface byte is doubled, so 192 multiplies the colour by about 1.51 and 40 by about
    // 0.31. The bytes shown are about 154 and 73, too far apart for a wrong slice to pass.
    EXPECT_NEAR(ice[0], srgbByte(albedo * 2 * (40 + 19 * 8) / 255.0f), 2);
    EXPECT_NEAR(plastic[0], srgbByte(albedo * 2 * 40 / 255.0f), 2);
}

TEST_F(ScenePassesTest, DecalsShowTheirPictureWhereTheyAre) {
    const std::uint8_t white[4] = {255, 255, 255, 255};
    std::uint32_t picture = renderer->createTexture(1, 1, white);
    FrameSettings s = darkScene({0, 0, 10}, {0, 0, 0});
    s.ambientUp = s.ambientDown = {1, 1, 1, 1};
    // Both moves are by zero, so the product is the identity. Elements 0 and 5 are the x and y
    // entries of the diagonal, and setting them stretches the decal to 4 each way.
    Mat4 big = mat4Multiply(placed({0, 0, 0}), translationMatrix({0, 0, 0}));
    big[0] = big[5] = 4;
    const float uv[4] = {0, 0, 1, 1};
    Pixels p = draw(s, [&] { renderer->drawDecal(picture, big, {0.5f, 1, 1, 1}, uv); });
    // A white picture leaves just the tint, which is linearised when drawn and encoded again in
    // the target: red 0.5 comes back as a byte of about 127.5.
    expectColour(centre(p), toLinear(0.5f), 1, 1);
    EXPECT_EQ(p.at(1, 1), (Rgba{0, 0, 0, 255}));
}

TEST_F(ScenePassesTest, TheBackBufferShowsASceneTheWayAnOffscreenTargetDoes) {
    // Offscreen targets are drawn upside down for the user interface; read back, both must agree,
    // with the part in the view's upper left and the sky above the ground.
    std::uint32_t mesh = block({1, 1, 1}, {0.9f, 0.2f, 0.2f, 1});
    std::uint32_t ground = block({200, 1, 200}, {0.3f, 0.6f, 0.3f, 1});
    FrameSettings s = darkScene({0, 1, 10}, {0, 1, 0});
    s.lightDirection = {-0.3f, -1, -0.5f};
    s.ambientUp = s.ambientDown = {0.3f, 0.3f, 0.3f, 1};
    s.drawSky = true;
    s.skyZenith = {0.1f, 0.2f, 0.6f, 1};
    s.skyHorizon = {0.4f, 0.5f, 0.7f, 1};
    s.shadows = true;
    auto queue = [&] {
        renderer->drawMesh(ground, placed({0, -0.5f, 0}), {1, 1, 1, 1}, {}, true, 0);
        renderer->drawMesh(mesh, placed({-3, 3, 0}), {1, 1, 1, 1}, {}, true, 0);
    };
    Pixels offscreen = draw(s, queue);
    // The steps of draw with target 0. The read takes whichever framebuffer renderScene leaves
    // bound, so it has to come before endFrame. The 64 × 64 read matches both the size given to
    // initialize and the offscreen target, as the comparison needs.
    renderer->beginFrame({0, 0, 0, 1});
    renderer->beginScene(s, 0);
    queue();
    renderer->renderScene();
    Pixels back = test::readBoundFramebuffer(64, 64);
    renderer->endFrame();
    EXPECT_LE(test::comparePixels(back, offscreen, 2).pixelsOver, 0);
    // The part is up and to the left; the ground fills the bottom row.
    const Rgba part = offscreen.at(size / 2 - 17, size / 2 - 11);
    // The part's middle is 3 studs left of and 2 above the line of sight at distance 10, where
    // half the view is 5.77 studs. 3 / 5.77 × 32 is about 17 pixels and 2 / 5.77 × 32 about 11,
    // the offsets used above.
    EXPECT_GT(part[0], part[1] + 40);
    const Rgba bottom = offscreen.at(size / 2, size - 1);
    EXPECT_GT(bottom[1], bottom[2]);
    const Rgba top = offscreen.at(size / 2, 0);
    EXPECT_GT(top[2], top[1]);  // sky
}

TEST(SceneShader, BlocksHaveTheLayoutOfTheConstantRecords) {
    // Initialising the renderer also sets up the GL context, which the direct GL calls below need.
    // It has to stay alive until the programs are deleted.
    auto renderer = createGlRenderer({.materialSize = 4, .materials = plainMaterials()});
    ASSERT_TRUE(renderer->initialize(nullptr, 8, 8));
    GLuint program = buildShaderProgram(sceneShaderSource(), "main", "vsMain", "psMain");
    ASSERT_NE(program, 0u);
    // Decals read their constants from the object block; meshes read theirs per instance.
    GLuint decal = buildShaderProgram(sceneShaderSource(), "decal", "vsDecal", "psDecal");
    ASSERT_NE(decal, 0u);
    // A uniform can be looked up only in a program that uses it, so each member carries the
    // program to ask.
    struct Member {
        const char* name;
        std::size_t offset;
        GLuint program;
    };
    const Member members[] = {
        {"viewProjection", offsetof(FrameConstants, viewProjection), program},
        {"lightViewProjection", offsetof(FrameConstants, lightViewProjection), program},
        {"inverseViewProjection", offsetof(FrameConstants, inverseViewProjection), program},
        {"cameraPosition", offsetof(FrameConstants, cameraPosition), program},
        {"lightDirection", offsetof(FrameConstants, lightDirection), program},
        {"lightColor", offsetof(FrameConstants, lightColor), program},
        {"ambientUp", offsetof(FrameConstants, ambientUp), program},
        {"ambientDown", offsetof(FrameConstants, ambientDown), program},
        {"ambientAway", offsetof(FrameConstants, ambientAway), program},
        {"fogColor", offsetof(FrameConstants, fogColor), program},
        {"fogRange", offsetof(FrameConstants, fogRange), program},
        {"skyZenith", offsetof(FrameConstants, skyZenith), program},
        {"skyHorizon", offsetof(FrameConstants, skyHorizon), program},
        {"skyGround", offsetof(FrameConstants, skyGround), program},
        {"world", offsetof(ObjectConstants, world), decal},
        {"normalMatrix", offsetof(ObjectConstants, normalMatrix), decal},
        {"tint", offsetof(ObjectConstants, tint), decal},
        {"layers", offsetof(ObjectConstants, layers), decal},
        {"material", offsetof(ObjectConstants, material), decal},
        {"materialLooks[0]", offsetof(MaterialConstants, looks), program},
    };
    // glGetUniformIndices gives GL_INVALID_INDEX for a name the program doesn't know, which stops
    // the test with that name. The bare member names work because the blocks have no instance
    // name; with one, GL would want the block's name as a prefix.
    for (const Member& m : members) {
        GLuint index = GL_INVALID_INDEX;
        glGetUniformIndices(m.program, 1, &m.name, &index);
        ASSERT_NE(index, GL_INVALID_INDEX) << m.name;
        GLint offset = -1;
        glGetActiveUniformsiv(m.program, 1, &index, GL_UNIFORM_OFFSET, &offset);
        EXPECT_EQ(static_cast<std::size_t>(offset), m.offset) << m.name;
    }
    // Each row of four floats of an instance is one attribute location.
    const struct {
        const char* name;
        std::size_t offset;
    } attributes[] = {
        {"instanceWorld", offsetof(InstanceConstants, world)},
        {"instanceNormalMatrix", offsetof(InstanceConstants, normalMatrix)},
        {"instanceTint", offsetof(InstanceConstants, tint)},
        {"instanceExtra", offsetof(InstanceConstants, extra)},
    };
    // A matrix attribute takes one location per column, so a member at byte 64 sits four locations
    // after the first. A name missing from the program gives -1 and fails here as well.
    for (const auto& a : attributes) {
        EXPECT_EQ(glGetAttribLocation(program, a.name), static_cast<GLint>(kInstanceFirstLocation + a.offset / 16))
            << a.name;
    }
    const struct {
        const char* name;
        GLint size;
        GLuint program;
    } blocks[] = {{"FrameConstants", 464, program}, {"ObjectConstants", 192, decal}, {"MaterialConstants", 320, program}};
    // The size catches a member added at or dropped from the end, which matching offsets would
    // miss. 464 is skyFlags at 448 plus 16 bytes, 192 is material at 176 plus 16, and 320 is 20
    // rows of 16.
    for (const auto& b : blocks) {
        GLuint block = glGetUniformBlockIndex(b.program, b.name);
        ASSERT_NE(block, GL_INVALID_INDEX) << b.name;
        GLint size = 0;
        glGetActiveUniformBlockiv(b.program, block, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        EXPECT_EQ(size, b.size) << b.name;
    }
    glDeleteProgram(program);
    glDeleteProgram(decal);
}

TEST(SceneShader, ACompileFailureNamesTheEntryAndTheDriversMessageAndFailsStartUp) {
    std::vector<std::string> errors;
    // The sink writes to the local vector through a reference, so it must be removed before this
    // function returns.
    int sink = log::addSink([&](log::Level level, std::string_view text) {
        if (level == log::Level::Error) errors.emplace_back(text);
    });
    GlRendererOptions options;
    options.materialSize = 4;
    options.materials = plainMaterials();
    // The broken text sits behind ENTRY_psMain, so the other entries still compile and exactly one
    // error is expected.
    options.shaderSource = std::string(sceneShaderSource()) + "\n#if defined(ENTRY_psMain)\nthis is not glsl;\n#endif\n";
    auto renderer = createGlRenderer(std::move(options));
    // EXPECT and not ASSERT: leaving the function here would skip removeSink and keep a sink that
    // points at a dead vector.
    EXPECT_FALSE(renderer->initialize(nullptr, 8, 8));
    log::removeSink(sink);
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 tests for a prefix. The rest of the message is the driver's own
    // wording, so the next check asks only that there is some.
    EXPECT_EQ(errors[0].rfind("GL: shader psMain failed to compile: ", 0), 0u) << errors[0];
    EXPECT_GT(errors[0].size(), std::string("GL: shader psMain failed to compile: ").size());
}

// Compares a scene with the picture kept in reference/ as name.png: at most one pixel in 200 may
// differ by more than 8 in a channel. When a change to the shaders or materials alters the look on
// purpose, run the tests with ORVANE_UPDATE_REFERENCE=1 to write the new pictures, look at them,
// and commit them.
void expectLooksAsTheReference(const Pixels& picture, const std::string& name) {
    const std::string reference = std::string(ORVANE_RENDER_REFERENCE_DIR) + "/" + name + ".png";
    // Any value counts, even an empty one. The skip returns from this function only: the test is
    // marked as skipped, but its remaining lines still run.
    if (std::getenv("ORVANE_UPDATE_REFERENCE")) {
        ASSERT_TRUE(picture.writePng(reference));
        GTEST_SKIP() << "wrote " << reference;
    }
    Pixels expected = Pixels::readPng(reference);
    ASSERT_EQ(expected.width, picture.width) << "no reference picture at " << reference;
    // Integer division, so 192 × 128 = 24576 pixels allow 122 to differ. The product is formed in
    // 64 bits.
    const std::int64_t allowed = std::int64_t{picture.width} * picture.height / 200;
    test::PixelDifference d = test::comparePixels(picture, expected, 8);
    const std::string seen = (std::filesystem::temp_directory_path() / ("orvane_" + name + "_seen.png")).string();
    if (d.pixelsOver > allowed) picture.writePng(seen);
    EXPECT_LE(d.pixelsOver, allowed) << "the scene looks different from " << reference << " (largest difference "
                                     << d.largest << "); this run's picture is " << seen;
}

// A small lit scene with the real materials, compared with the picture kept in reference/.
TEST(ReferencePicture, ASmallLitSceneLooksAsBefore) {
    auto renderer = createGlRenderer({});
    ASSERT_TRUE(renderer->initialize(nullptr, 8, 8));
    // The ratio 1.5 is also the aspect given to perspectiveProjection below. Change them together
    // or the picture is stretched.
    const std::int32_t w = 192, h = 128;
    std::uint32_t target = renderer->createRenderTarget(w, h);
    std::uint32_t ground = renderer->createMesh(makeBlockMesh({60, 1, 60}, {0.39f, 0.6f, 0.25f, 1}));
    std::uint32_t brick = renderer->createMesh(makeBlockMesh({4, 3, 2}, {0.64f, 0.3f, 0.24f, 1}));
    std::uint32_t metal = renderer->createMesh(makeBlockMesh({2, 5, 2}, {0.7f, 0.7f, 0.75f, 1}));
    std::uint32_t ball = renderer->createMesh(makeSphereMesh({0.2f, 0.45f, 0.9f, 1}));
    std::uint32_t neon = renderer->createMesh(makeCylinderMesh({1, 0.3f, 0.6f, 1}));
    std::uint32_t wedge = renderer->createMesh(makeWedgeMesh({0.8f, 0.65f, 0.4f, 1}));
    FrameSettings s;
    Vec3 eye{9, 7, 14};
    s.viewProjection = mat4Multiply(perspectiveProjection(1.0f, 1.5f, 0.1f, 1000), lookAt(eye, {0, 1.5f, 0}, {0, 1, 0}));
    s.cameraPosition = eye;
    s.lightDirection = {-0.8f, -1, 0.5f};
    s.lightColor = {1.1f, 1.05f, 1, 1};
    s.ambientUp = {0.35f, 0.38f, 0.45f, 1};
    s.ambientDown = {0.2f, 0.18f, 0.15f, 1};
    s.shadows = true;
    s.drawSky = true;
    // Points towards the sun, so it is the exact opposite of lightDirection, which is the way the
    // light travels.
    s.sunDirection = {0.8f, 1, -0.5f};
    s.sunRadius = 0.05f;
    s.fogStart = 40;
    s.fogEnd = 200;
    // A translation matrix has ones on its diagonal, so writing 0, 5 and 10 scales the shape about
    // its own origin and leaves the move as it is.
    Mat4 big = translationMatrix({0, 1.5f, 0});
    big[0] = big[5] = big[10] = 3;
    Mat4 tall = translationMatrix({4, 0.6f, 2});
    tall[0] = 2;
    tall[5] = 1.2f;
    tall[10] = 3;
    renderer->beginFrame({0, 0, 0, 1});
    renderer->beginScene(s, target);
    renderer->drawMesh(ground, translationMatrix({0, -0.5f, 0}), {1, 1, 1, 1}, {}, true, 13);  // Grass
    renderer->drawMesh(brick, translationMatrix({-4, 1.5f, -2}), {1, 1, 1, 1}, {}, true, 8);   // Brick
    renderer->drawMesh(metal, translationMatrix({-5, 2.5f, 3}), {1, 1, 1, 1}, {}, true, 15);   // Metal
    renderer->drawMesh(ball, big, {1, 1, 1, 1}, {}, true, 0);                                    // Plastic
    renderer->drawMesh(neon, translationMatrix({3, 0.5f, -3}), {1, 1, 1, 1}, {}, true, 1);      // Neon
    renderer->drawMesh(wedge, tall, {1, 1, 1, 1}, {}, true, 3);                                  // Wood
    // The brick mesh again: tint and material belong to the draw, not to the mesh. At alpha 0.5
    // this one is blended over what lies behind it.
    renderer->drawMesh(brick, translationMatrix({1, 1.5f, 5}), {0.6f, 0.85f, 1, 0.5f}, {}, true, 2);  // Glass
    renderer->renderScene();
    Pixels picture = test::readTexture(renderer->renderTargetView(target), w, h);
    renderer->endFrame();

    expectLooksAsTheReference(picture, "lit_scene");
}

// Many parts of a few shapes, as big worlds are built: drawn with every part of a shape and picture
// set in one instanced draw, they look as the reference picture (made drawing them one at a time)
// and exactly as the same parts drawn each with a mesh of its own.
TEST(ReferencePicture, AWorldOfRepeatedPartsLooksAsBefore) {
    auto renderer = createGlRenderer({.materialSize = 128});
    ASSERT_TRUE(renderer->initialize(nullptr, 8, 8));
    const std::int32_t w = 192, h = 128;
    std::uint32_t target = renderer->createRenderTarget(w, h);
    // Two by two texels: opaque white and opaque red on one diagonal, fully transparent on the
    // other, so the part's own colour can show through half of the picture.
    const std::uint8_t checker[16] = {255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, 40, 40, 255};
    const std::uint32_t picture = renderer->createTexture(2, 2, checker);
    const Mesh shapes[4] = {makeBlockMesh({1, 1, 1}, {0.8f, 0.8f, 0.8f, 1}), makeSphereMesh({0.9f, 0.9f, 0.9f, 1}),
                            makeCylinderMesh({0.7f, 0.75f, 0.8f, 1}), makeWedgeMesh({0.85f, 0.8f, 0.7f, 1})};
    const std::uint32_t ground = renderer->createMesh(makeBlockMesh({60, 1, 60}, {0.39f, 0.6f, 0.25f, 1}));
    // The arguments of one drawMesh call apart from the mesh, kept so that both runs below queue
    // exactly the same parts.
    struct Part {
        int shape;
        Mat4 world;
        Color tint;
        PictureLayers layers;
        bool castShadow;
        std::uint8_t material;
    };
    std::vector<Part> parts;
    // Twelve columns by ten rows, varied by remainders instead of random numbers so that each run
    // builds the same world. Part 13 is in column 1, row 1: side 1 + 8 × 0.15 = 2.2, height 1 + 1
    // × 0.3 = 1.3, depth 2.6 - 1.1 = 1.5, shape 66 % 4 = 2, a cylinder. It has alpha 0.6, one
    // picture layer and a shadow.
    for (int i = 0; i < 120; ++i) {
        const int column = i % 12, row = i / 12;
        const float side = 1.0f + static_cast<float>((i * 37) % 11) * 0.15f;
        Mat4 size;
        size[0] = side;
        size[5] = 1.0f + static_cast<float>((i * 13) % 7) * 0.3f;
        size[10] = 2.6f - side * 0.5f;
        Part p;
        p.shape = (i * 5 + row) % 4;
        // Sized first, then turned, then moved, so the turn is about the part's own middle. Half
        // the height as y puts a block's underside on the ground at y = 0.
        p.world = mat4Multiply(translationMatrix({(column - 5.5f) * 3.5f, size[5] / 2, (row - 6) * 3.5f}),
                               mat4Multiply(rotationY(static_cast<float>(i) * 0.7f), size));
        const float k = static_cast<float>((i * 29) % 17) / 16.0f;
        p.tint = {0.3f + 0.7f * k, 0.9f - 0.5f * k, 0.5f + 0.4f * (1 - k), 1};
        if (i % 9 == 4) p.tint.a = i % 2 ? 0.6f : 0.3f;  // transparent, the denser ones casting shadows
        // Layer 0 means no picture. Parts of one shape therefore differ in their picture set too,
        // and can't all share one draw.
        if (i % 10 == 3) p.layers = {picture, i % 20 == 3 ? picture : 0};
        p.castShadow = i % 7 != 0;
        p.material = static_cast<std::uint8_t>((i * 7) % 21);  // 20 is past the last: drawn as plastic
        parts.push_back(p);
    }
    FrameSettings s;
    Vec3 eye{2, 16, 30};
    s.viewProjection = mat4Multiply(perspectiveProjection(1.0f, 1.5f, 0.1f, 1000), lookAt(eye, {0, 0, -3}, {0, 1, 0}));
    s.cameraPosition = eye;
    s.lightDirection = {-0.6f, -1, -0.4f};
    s.lightColor = {1.1f, 1.05f, 1, 1};
    s.ambientUp = {0.35f, 0.38f, 0.45f, 1};
    s.ambientDown = {0.2f, 0.18f, 0.15f, 1};
    s.shadows = true;
    s.drawSky = true;
    s.sunDirection = {0.6f, 1, 0.4f};
    s.sunRadius = 0.05f;
    // Draws the whole world with meshOf[i] as the mesh of parts[i], so the list needs an entry for
    // each part. Order and settings are the same in both calls, which leaves the handles as the
    // only difference.
    auto drawWith = [&](const std::vector<std::uint32_t>& meshOf) {
        renderer->beginFrame({0, 0, 0, 1});
        renderer->beginScene(s, target);
        renderer->drawMesh(ground, translationMatrix({0, -0.5f, 0}), {1, 1, 1, 1}, {}, true, 13);  // Grass
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const Part& p = parts[i];
            renderer->drawMesh(meshOf[i], p.world, p.tint, p.layers, p.castShadow, p.material);
        }
        renderer->renderScene();
        Pixels shown = test::readTexture(renderer->renderTargetView(target), w, h);
        renderer->endFrame();
        return shown;
    };
    std::uint32_t shapeMeshes[4];
    for (int k = 0; k < 4; ++k) shapeMeshes[k] = renderer->createMesh(shapes[k]);
    std::vector<std::uint32_t> shared, own;
    // shared repeats four handles, so parts with the same shape and pictures can be drawn
    // together. own gives each part a handle of its own with the same geometry, so no two parts
    // have a mesh in common.
    for (const Part& p : parts) {
        shared.push_back(shapeMeshes[p.shape]);
        own.push_back(renderer->createMesh(shapes[p.shape]));
    }
    const Pixels batched = drawWith(shared);
    const Pixels oneByOne = drawWith(own);

    expectLooksAsTheReference(batched, "repeated_parts");
    // Tolerance 0, unlike the reference check: both pictures come from the same driver in the same
    // run, so grouping the parts may not change a single byte.
    EXPECT_EQ(test::comparePixels(batched, oneByOne, 0).pixelsOver, 0);
}

}  // namespace
}  // namespace orvane
