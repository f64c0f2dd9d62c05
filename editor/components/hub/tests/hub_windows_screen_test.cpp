// The accessory upload window and the asset manager in a real window (run under a virtual display),
// signed in to the fake hub. A few pixels checked; the frames are saved beside the test as
// accessory_upload_window.png and asset_manager.png.
#include <fstream>
#include <iterator>
#include <chrono>
#include <filesystem>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "editor/components/hub/accessory_upload_window.h"
#include "editor/components/hub/asset_manager.h"
#include "editor/components/hub/publish_window.h"
#include "engine/core/humanoid.h"
#include "engine/core/part.h"
#include "engine/core/sound.h"
#include "engine/files/accessory.h"
#include "engine/files/tests/temp_folder.h"
#include "hub/asset_source.h"
#include "render/image_cache.h"
#include "tests/fakehub/fake_hub.h"
#include "tests/fakehub/scoped_env.h"
#include "tests/fakehub/store_endpoints.h"
#include "tests/support/shell_window.h"

namespace orvane::editor {
namespace {

namespace fs = std::filesystem;

// A real window with the renderer and the program shell on it, signed in to the fake hub as "maker".
class HubWindowScreen : public ::testing::Test {
protected:
    void SetUp() override {
        hub.addUser("maker-token", "maker");
        saveHubSession({hub.url(), "maker-token", "maker", 7});
        ASSERT_TRUE(screen.open({"Orvane hub windows", 900, 640}, {.fontSize = 17}))
            << "needs a display: run under xvfb-run";
    }

    void frame(const std::function<void()>& draw) { screen.frame(draw, clear); }

    test::Pixels screenshot(const std::string& file) {
        test::Pixels shown = screen.screenshot();
        EXPECT_TRUE(shown.writePng(file));
        return shown;
    }

    // How many pixels of the window's rectangle have this colour.
    static int count(const test::Pixels& shown, const ImGuiWindow* w, int r, int g, int b, int tolerance) {
        return test::countNear(shown, int(w->Pos.x), int(w->Pos.y), int(w->Pos.x + w->Size.x), int(w->Pos.y + w->Size.y),
                               {r, g, b}, tolerance);
    }

    testing::TempFolder temp;
    test::ScopedEnv env{"LOCALAPPDATA", temp.path().string()};
    test::FakeHub hub;
    test::ShellWindow screen;
    const Window& window = screen.window;
    const Color clear{0.1f, 0.1f, 0.12f, 1};
};

TEST_F(HubWindowScreen, AccessoryUploadedAndOnSale) {
    test::addStoreEndpoints(hub, std::make_shared<test::FakeStore>());
    auto dummy = std::make_shared<Model>();
    auto root = std::make_shared<Part>();
    root->setName("HumanoidRootPart");
    ASSERT_EQ(root->setParent(dummy), "");
    ASSERT_EQ(std::make_shared<Humanoid>()->setParent(dummy), "");
    auto hat = std::make_shared<Accessory>();
    hat->setName("Straw Hat");
    ASSERT_EQ(hat->setParent(dummy), "");
    for (float y : {4.3f, 4.7f}) {
        auto part = std::make_shared<Part>();
        part->setPosition({0, y, 0});
        part->setSize({y < 4.5f ? 2.4f : 1.2f, 0.3f, y < 4.5f ? 2.4f : 1.2f});
        ASSERT_EQ(part->setParent(hat), "");
    }

    AccessoryUploadWindow upload;
    upload.openFor(hat);
    copyToBuffer(upload.description, sizeof upload.description, "A wide hat for sunny games.");
    const auto draw = [&] { upload.draw([] {}); };
    frame(draw);
    std::string error;
    const auto model = buildAccessory(*hat, error);
    ASSERT_TRUE(model) << error;
    upload.upload(writeAccessory(*model));
    upload.finishTask();
    ASSERT_EQ(upload.error, "");
    for (int i = 0; i < 3; ++i) frame(draw);

    const ImGuiWindow* shownWindow = ImGui::FindWindowByName("Upload Accessory");
    ASSERT_NE(shownWindow, nullptr);
    const test::Pixels shown = screenshot("accessory_upload_window.png");
    // Placed in the middle when it appeared (it grew downwards with the result), about 29 font
    // heights of wrapped text wide.
    EXPECT_NEAR(shownWindow->Pos.x + shownWindow->Size.x / 2, window.width / 2.0f, 2);
    EXPECT_GT(shownWindow->Pos.y, 40);
    EXPECT_GT(shownWindow->Size.x, 28 * 17);
    EXPECT_LT(shownWindow->Size.x, 32 * 17);
    // The clear colour outside; the green result line and the muted summary inside.
    EXPECT_TRUE(test::nearColour(test::rgbAt(shown, 5, 5), {26, 26, 31}, 3));
    EXPECT_GT(count(shown, shownWindow, 115, 230, 128, 6), 30);  // the success colour
    EXPECT_GT(count(shown, shownWindow, 158, 166, 181, 6), 30);  // the muted colour
}

TEST_F(HubWindowScreen, AssetManagerWithPictureTilesAndTheUseButton) {
    // Four pictures of one colour each, with a light frame.
    const std::array<std::array<std::uint8_t, 3>, 4> colours = {{{200, 40, 40}, {40, 160, 70}, {50, 90, 200}, {230, 180, 40}}};
    const char* names[] = {"Brick wall", "Grass", "Water", "Sand"};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        test::Pixels picture;
        picture.width = picture.height = 64;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const bool edge = x < 4 || y < 4 || x >= 60 || y >= 60;
                for (int c = 0; c < 3; ++c) picture.rgba.push_back(edge ? 235 : colours[i][c]);
                picture.rgba.push_back(255);
            }
        }
        const fs::path file = temp.path() / fmt::format("picture{}.png", i);
        ASSERT_TRUE(picture.writePng(file.string()));
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        hub.addAsset(i + 1, {.type = "image", .extension = "png", .bytes = bytes, .owner = "maker", .name = names[i],
                             .width = 64, .height = 64});
    }
    AssetSource source(hub.url(), temp.path() / "assets", temp.path() / "cache");
    ImageCache images(screen.renderer.get(), &source);

    auto decal = std::make_shared<Decal>();
    decal->setName("Sign");
    AssetManager manager;
    manager.open = true;
    const auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(40, 40), ImGuiCond_FirstUseEver);
        manager.draw(&images, window.handle, decal, [](const InstancePtr&, const PropertyDescriptor&, const Value&) {},
                     [] {});
    };
    frame(draw);
    if (manager.browser.task.busy()) manager.browser.task.future.wait();
    frame(draw);
    ASSERT_EQ(manager.browser.assets.size(), 4u) << manager.browser.error;
    manager.browser.selectedId = 2;
    // The pictures load in the background.
    for (int i = 0; i < 300; ++i) {
        frame(draw);
        bool all = true;
        for (const auto& a : manager.browser.assets) all = all && images.settled(a.reference);
        if (all) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (int i = 0; i < 3; ++i) frame(draw);

    const ImGuiWindow* shownWindow = ImGui::FindWindowByName("Asset Manager");
    ASSERT_NE(shownWindow, nullptr);
    const test::Pixels shown = screenshot("asset_manager.png");
    EXPECT_NEAR(shownWindow->Size.x, 36 * 17, 2);
    EXPECT_NEAR(shownWindow->Size.y, 26 * 17, 2);
    EXPECT_TRUE(test::nearColour(test::rgbAt(shown, 5, 5), {26, 26, 31}, 3));
    // Every picture is on its tile.
    for (const auto& c : colours) EXPECT_GT(count(shown, shownWindow, c[0], c[1], c[2], 4), 500) << int(c[0]);
}

}  // namespace
}  // namespace orvane::editor
