// The asset browser in a real window (run under a virtual display: ./test wraps ctest in
// xvfb-run): signed in against the fake hub, the images tab shows tiles with the pictures the hub
// serves. A few pixels checked; the frame is saved as asset_browser.png beside the test.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <imgui.h>

#include "engine/files/tests/temp_folder.h"
#include "hub/asset_source.h"
#include "hub/hub_session.h"
#include "render/ui/asset_browser.h"
#include "render/image_cache.h"
#include "tests/fakehub/fake_hub.h"
#include "tests/fakehub/scoped_env.h"
#include "tests/support/shell_window.h"

namespace orvane {
namespace {

// PNG bytes of a picture of one colour.
std::string solidPng(const testing::TempFolder& temp, int width, int height, std::array<std::uint8_t, 3> rgb) {
    test::Pixels p;
    p.width = width;
    p.height = height;
    for (int i = 0; i < width * height; ++i) p.rgba.insert(p.rgba.end(), {rgb[0], rgb[1], rgb[2], 255});
    const auto file = temp.path() / "solid.png";
    EXPECT_TRUE(p.writePng(file.string()));
    return testing::readFile(file);
}

TEST(AssetBrowserWindow, ImageTilesShowTheHubsPictures) {
    testing::TempFolder home;
    test::ScopedEnv env{"LOCALAPPDATA", home.path().string()};
    test::FakeHub hub;
    hub.addUser("token", "Ada");
    const struct {
        std::uint64_t id;
        const char* name;
        int width, height;
        std::array<std::uint8_t, 3> rgb;
    } pictures[] = {{1, "Grass", 64, 64, {40, 180, 60}}, {2, "Wide sky", 128, 32, {70, 120, 230}}, {3, "Lava", 32, 64, {230, 90, 20}}};
    for (const auto& p : pictures) {
        test::HubAsset asset;
        asset.type = "image";
        asset.extension = "png";
        asset.bytes = solidPng(home, p.width, p.height, p.rgb);
        asset.owner = "Ada";
        asset.name = p.name;
        asset.width = p.width;
        asset.height = p.height;
        hub.addAsset(p.id, asset);
    }
    saveHubSession({hub.url(), "token", "Ada", 1});

    test::ShellWindow screen;
    ASSERT_TRUE(screen.open({"Orvane assets", 640, 400}, {.fontSize = 17})) << "needs a display: run under xvfb-run";
    const Window& window = screen.window;
    AssetSource source(hub.url(), std::filesystem::path(), home.path() / "cache");
    ImageCache images(screen.renderer.get(), &source);

    AssetBrowser browser;
    const auto frame = [&] {
        screen.frame(
            [&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(float(window.width), float(window.height)));
                ImGui::Begin("Assets", nullptr, ImGuiWindowFlags_NoDecoration);
                browser.draw(&images, window.handle, nullptr, nullptr);
                ImGui::End();
            },
            Color{0.1f, 0.1f, 0.12f, 1});
    };
    const auto ready = [&] {
        if (!browser.loaded || browser.busy() || browser.assets.size() != 3) return false;
        for (const auto& a : browser.assets) {
            if (!images.settled(a.reference)) return false;
        }
        return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ready() && std::chrono::steady_clock::now() < deadline) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(ready());
    browser.selectedId = 2;
    for (int i = 0; i < 3; ++i) frame();
    const test::Pixels shown = screen.screenshot();
    EXPECT_TRUE(shown.writePng("asset_browser.png"));

    // Tiles in a row, newest first: Lava, Wide sky, Grass. Each picture fits a square of 6.5 font
    // sizes less the margins, centred; find each colour somewhere in the list area.
    const auto count = [&](std::array<std::uint8_t, 3> rgb) {
        int n = 0;
        for (int y = 0; y < shown.height; ++y) {
            for (int x = 0; x < shown.width; ++x) {
                const auto p = shown.at(x, y);
                n += p[0] == rgb[0] && p[1] == rgb[1] && p[2] == rgb[2];
            }
        }
        return n;
    };
    const float side = 6.5f * 17 - 2 * 0.3f * 17;  // about 100 pixels
    // A square picture fills the square; the wide one a quarter of it; the tall one half.
    EXPECT_NEAR(count({40, 180, 60}), side * side, side * side * 0.1);
    EXPECT_NEAR(count({70, 120, 230}), side * side / 4, side * side * 0.05);
    EXPECT_NEAR(count({230, 90, 20}), side * side / 2, side * side * 0.06);
    // Newest first, left to right.
    int lavaX = -1, grassX = -1;
    for (int x = 0; x < shown.width && (lavaX < 0 || grassX < 0); ++x) {
        for (int y = 0; y < shown.height; ++y) {
            const auto p = shown.at(x, y);
            if (lavaX < 0 && p[0] == 230 && p[1] == 90) lavaX = x;
            if (grassX < 0 && p[0] == 40 && p[1] == 180) grassX = x;
        }
    }
    EXPECT_LT(lavaX, grassX);
}

}  // namespace
}  // namespace orvane
