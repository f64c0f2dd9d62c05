// A game's GUI drawn over its scene in a real window (run under a virtual display: ./test wraps
// ctest in xvfb-run). A button, a label and a picture over a part and the sky; a few pixels checked,
// and the frame saved as gui_overlay.png beside the test for a person to look at.
#include <chrono>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>
#include <imgui.h>

#include "engine/core/datamodel.h"
#include "engine/core/gui.h"
#include "engine/core/gui_layout.h"
#include "engine/core/part.h"
#include "engine/files/tests/temp_folder.h"
#include "hub/asset_source.h"
#include "render/ui/gui_overlay.h"
#include "render/image_cache.h"
#include "render/scene_renderer.h"
#include "tests/support/shell_window.h"

namespace orvane {
namespace {

template <typename T>
std::shared_ptr<T> gui(const InstancePtr& parent, UDim2 position, UDim2 size, Color background) {
    auto element = std::make_shared<T>();
    element->setPosition(position);
    element->setSize(size);
    element->setBackgroundColor3(background);
    EXPECT_EQ(element->setParent(parent), "");
    return element;
}

TEST(GuiOverlayWindow, ButtonLabelAndPictureOverTheScene) {
    ImFont* font = nullptr;
    test::ShellWindow display;
    ShellSettings settings;
    settings.loadFonts = [&](ImFontAtlas& atlas) { font = loadGuiFont(atlas); };
    ASSERT_TRUE(display.open({"Orvane GUI overlay", 480, 320}, std::move(settings)))
        << "needs a display: run under xvfb-run";
    const Window& window = display.window;
    Renderer* renderer = display.renderer.get();

    // A picture file in the game's assets: green on the left, blue on the right.
    testing::TempFolder temp;
    test::Pixels picture;
    picture.width = picture.height = 32;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const bool left = x < 16;
            picture.rgba.insert(picture.rgba.end(), {0, std::uint8_t(left ? 200 : 0), std::uint8_t(left ? 0 : 200), 255});
        }
    }
    ASSERT_TRUE(picture.writePng((temp.path() / "picture.png").string()));
    AssetSource source("", temp.path(), temp.path() / "cache");
    ImageCache images(renderer, &source);

    // The game: a part on the ground, and a ScreenGui with a button, a label and a picture.
    auto game = DataModel::create();
    auto part = std::make_shared<Part>();
    part->setSize(Vec3{12, 4, 4});
    part->setColor(Color{0.9f, 0.9f, 0.9f, 1});
    ASSERT_EQ(part->setParent(game->workspace()), "");
    auto screen = std::make_shared<ScreenGui>();
    ASSERT_EQ(screen->setParent(game->getService("StarterGui")), "");
    auto button = gui<TextButton>(screen, {0, 20, 0, 20}, {0, 160, 0, 50}, Color{1, 0, 0, 1});
    button->setText("Play");
    button->setTextSize(24);
    button->setTextColor3(Color{1, 1, 1, 1});
    auto label = gui<TextLabel>(screen, {0, 20, 0, 90}, {0, 200, 0, 40}, Color{0, 0, 0, 1});
    label->setBackgroundTransparency(1);
    label->setText("Score 10");
    label->setTextSize(28);
    label->setTextColor3(Color{1, 1, 0, 1});
    auto image = gui<ImageLabel>(screen, {0, 240, 0, 20}, {0, 128, 0, 96}, Color{0, 0, 0, 1});
    image->setImage("picture.png");

    // The picture decodes in the background.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!images.settled("picture.png") && std::chrono::steady_clock::now() < deadline) {
        images.texture("picture.png");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_NE(images.texture("picture.png"), 0u);

    SceneRenderer scene(renderer);
    const Color sky{0.4f, 0.6f, 0.9f, 1};
    test::Pixels shown;
    for (int frame = 0; frame < 3; ++frame) {
        display.frame(
            [&] {
                const std::vector<GuiDrawItem> items =
                    layoutGui(*game, Vec2{float(window.width), float(window.height)}, window.dpiScale());
                GuiHighlight highlight;
                highlight.hovered = button.get();  // as if the mouse were over the button
                drawGuiObjects(*ImGui::GetBackgroundDrawList(), font, items, ImVec2(0, 0), window.dpiScale(),
                               highlight, &images);
            },
            sky,
            [&] {
                FrameSettings settings;
                settings.clearColor = sky;
                settings.cameraPosition = Vec3{0, 6, 14};
                settings.viewProjection = mat4Multiply(
                    perspectiveProjection(60 * kDegToRad, float(window.width) / float(window.height), 0.1f, 500),
                    lookAt(settings.cameraPosition, Vec3{0, 0, 0}, Vec3{0, 1, 0}));
                renderer->beginScene(settings, 0);
                scene.draw(*game->workspace(), 1.0 / 60, nullptr);
                renderer->renderScene();
            });
    }
    shown = display.screenshot();
    EXPECT_TRUE(shown.writePng("gui_overlay.png"));

    using test::Rgb;
    const auto rgb = [&](int x, int y) { return test::rgbAt(shown, x, y); };
    // The button's corner: red at 85 % under the mouse.
    EXPECT_EQ(rgb(24, 24), (Rgb{217, 0, 0}));
    // White text in the button's middle, not shaded.
    bool white = false;
    for (int y = 30; y < 60; ++y) {
        for (int x = 60; x < 140; ++x) white = white || rgb(x, y) == Rgb{255, 255, 255};
    }
    EXPECT_TRUE(white);
    // Yellow text over the scene, whose sky shows through the label's transparent background.
    bool yellow = false;
    for (int y = 95; y < 125; ++y) {
        for (int x = 40; x < 200; ++x) yellow = yellow || rgb(x, y) == Rgb{255, 255, 0};
    }
    EXPECT_TRUE(yellow);
    EXPECT_EQ(rgb(22, 92), (Rgb{102, 153, 230}));
    // The picture stretched over 128 × 96: green on the left, blue on the right.
    EXPECT_EQ(rgb(260, 60), (Rgb{0, 200, 0}));
    EXPECT_EQ(rgb(350, 60), (Rgb{0, 0, 200}));
    // The GUI leaves the rest of the scene alone: the sky, and the lit part in the middle.
    EXPECT_EQ(rgb(window.width - 4, window.height - 4), (Rgb{102, 153, 230}));
    const Rgb middle = rgb(window.width / 2, window.height * 5 / 8);
    EXPECT_NE(middle, (Rgb{102, 153, 230}));
    EXPECT_EQ(middle[0], middle[2]);  // a grey part
}

}  // namespace
}  // namespace orvane
