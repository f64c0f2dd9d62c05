// A small world drawn through the scene renderer and the real GL renderer under a virtual display: a
// baseplate, a character with the default face, and a wall with a decal, in daylight. The picture is
// written beside the test program (scene_screenshot.png) for a person to look at; the test checks a few
// pixels found by projecting known points of the world.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "engine/core/datamodel.h"
#include "engine/core/humanoid.h"
#include "engine/core/part.h"
#include "engine/core/services.h"
#include "engine/core/sound.h"
#include "engine/files/tests/temp_folder.h"
#include "render/accessory_cache.h"
#include "render/gl_renderer.h"
#include "render/image_cache.h"
#include "render/scene_renderer.h"
#include "tests/support/gl_readback.h"

namespace orvane {
namespace {

constexpr std::int32_t kSize = 256;

struct Pixel {
    std::int32_t x, y;
};

// Where a world point lands in the picture (rows from the top).
Pixel project(const Mat4& viewProjection, Vec3 p) {
    const float x = viewProjection[0] * p.x + viewProjection[4] * p.y + viewProjection[8] * p.z + viewProjection[12];
    const float y = viewProjection[1] * p.x + viewProjection[5] * p.y + viewProjection[9] * p.z + viewProjection[13];
    const float w = viewProjection[3] * p.x + viewProjection[7] * p.y + viewProjection[11] * p.z + viewProjection[15];
    return {static_cast<std::int32_t>((x / w * 0.5f + 0.5f) * kSize),
            static_cast<std::int32_t>((0.5f - y / w * 0.5f) * kSize)};
}

int brightness(const std::array<std::uint8_t, 4>& c) { return c[0] + c[1] + c[2]; }

std::shared_ptr<Part> addBlock(const InstancePtr& parent, Vec3 position, Vec3 size, Color colour) {
    auto part = std::make_shared<Part>();
    part->setPosition(position);
    part->setSize(size);
    part->setColor(colour);
    EXPECT_EQ(part->setParent(parent), "");
    return part;
}

TEST(SceneScreenshot, CharacterAndDecalThroughTheGlRenderer) {
    testing::TempFolder temp;
    GlRendererOptions options;
    options.materialSize = 128;
    options.materialsFolder = temp.path();  // no picture files: every material is generated
    std::unique_ptr<Renderer> renderer = createGlRenderer(std::move(options));
    ASSERT_TRUE(renderer->initialize(nullptr, kSize, kSize)) << "the GL tests need a display: run them under xvfb-run";

    AssetSource source("", temp.path(), {});
    {
        ImageCache images(renderer.get(), &source);
        AccessoryCache accessories(&source);
        SceneRenderer scene(renderer.get());
        scene.imageCache = &images;
        scene.accessoryCache = &accessories;

        std::shared_ptr<DataModel> game = DataModel::create();
        const InstancePtr workspace = game->workspace();
        addBlock(workspace, {0, -0.5f, 0}, {60, 1, 60}, {0.35f, 0.65f, 0.3f, 1});
        const auto wall = addBlock(workspace, {5, 2, 1}, {4, 4, 1}, {0.95f, 0.95f, 0.95f, 1});
        auto decal = std::make_shared<Decal>();
        decal->setTexture("orvane://smile");
        ASSERT_EQ(decal->setParent(wall), "");  // on its front, toward the camera

        auto character = std::make_shared<Model>();
        auto root = addBlock(character, {0, 2.5f, 0}, {2, 5, 1}, {1, 1, 1, 1});
        root->setName("HumanoidRootPart");
        root->setTransparency(1);
        auto humanoid = std::make_shared<Humanoid>();
        humanoid->setHeadColor({0.96f, 0.8f, 0.3f, 1});
        humanoid->setTorsoColor({0.8f, 0.12f, 0.1f, 1});
        ASSERT_EQ(humanoid->setParent(character), "");
        ASSERT_EQ(character->setParent(workspace), "");

        FrameSettings settings;
        const Vec3 eye{1.5f, 4, -11};
        settings.viewProjection = mat4Multiply(perspectiveProjection(1.0471976f, 1, 0.1f, 1000), lookAt(eye, {1.5f, 2.5f, 0}, {0, 1, 0}));
        settings.cameraPosition = eye;
        settings.clearColor = {0, 0, 0, 1};
        settings.shadowDistance = 60;
        scene.applyLighting(*game, settings);

        test::Pixels pixels;
        for (int frame = 0; frame < 2; ++frame) {
            renderer->beginFrame({0, 0, 0, 1});
            renderer->beginScene(settings, 0);
            scene.draw(*workspace, 1.0 / 60, nullptr);
            renderer->renderScene();
            pixels = test::readBoundFramebuffer(kSize, kSize);
            renderer->endFrame();
        }
        ASSERT_EQ(pixels.width, kSize);
        pixels.writePng(::testing::UnitTest::GetInstance()->original_working_dir() +
                        std::string("/scene_screenshot.png"));
        const auto at = [&](Vec3 world) {
            const Pixel p = project(settings.viewProjection, world);
            EXPECT_TRUE(p.x >= 0 && p.x < kSize && p.y >= 0 && p.y < kSize);
            return pixels.at(std::clamp(p.x, 0, kSize - 1), std::clamp(p.y, 0, kSize - 1));
        };

        // Sky above, blue.
        const auto sky = pixels.at(kSize / 2, 3);
        EXPECT_GT(sky[2], sky[0] + 20) << "sky";
        // The baseplate in front of the character, green.
        const auto ground = at({-2, 0, -3});
        EXPECT_GT(ground[1], ground[0] + 20) << "ground";
        EXPECT_GT(ground[1], ground[2] + 20) << "ground";
        // The torso, red.
        const auto torso = at({0, 3, -0.5f});
        EXPECT_GT(torso[0], torso[1] + 60) << "torso";
        // The face: the left eye (on the figure's right, +X) is dark on the yellow head, whose skin
        // shows between eyes and mouth.
        const auto skin = at({0, 4.43f, -0.63f});
        const auto faceEye = at({0.215f, 4.61f, -0.63f});
        EXPECT_GT(skin[0], skin[2] + 60) << "skin";
        EXPECT_LT(brightness(faceEye) * 2, brightness(skin)) << "eye";
        // The decal on the wall: a dark eye on the light wall.
        const auto wallPaint = at({5, 1.0f, 0.49f});
        const auto decalEye = at({5 + 0.172f * 4, 2 + 0.102f * 4, 0.49f});
        EXPECT_GT(brightness(wallPaint), 250) << "wall";  // light grey, in its own shade
        EXPECT_LT(brightness(decalEye) * 2, brightness(wallPaint)) << "decal";
    }
}

}  // namespace
}  // namespace orvane
