// The Publish window in a real window (run under a virtual display): signed in to the fake hub,
// the example published as a self-hosted game and a server key just made. A few pixels checked;
// the frame is saved as publish_window.png beside the test.
#include <filesystem>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "editor/components/hub/publish_window.h"
#include "editor/components/hub/tests/publish_sign_in.h"
#include "engine/files/tests/temp_folder.h"
#include "tests/fakehub/fake_hub.h"
#include "tests/fakehub/scoped_env.h"
#include "tests/support/shell_window.h"

namespace orvane::editor {
namespace {

namespace fs = std::filesystem;

TEST(PublishWindowScreen, SignedInFormWithAPublishedVersionAndANewServerKey) {
    testing::TempFolder temp;
    test::ScopedEnv env{"LOCALAPPDATA", temp.path().string()};
    test::FakeHub hub;
    hub.addAccount({.name = "maker", .password = "pass"});
    Project project = Project::createNew();
    project.folder = temp.path() / "Castle Run";
    fs::copy(ORVANE_EXAMPLE_FOLDER, project.folder, fs::copy_options::recursive);

    test::ShellWindow screen;
    ASSERT_TRUE(screen.open({"Orvane publish", 800, 720}, {.fontSize = 17})) << "needs a display: run under xvfb-run";
    const Window& window = screen.window;

    PublishWindow publish;
    publish.open = true;
    const Color clear{0.1f, 0.1f, 0.12f, 1};
    const auto frame = [&] { screen.frame([&] { publish.draw(project, false, [] { return true; }); }, clear); };
    frame();
    signInWith(publish, hub.url(), "maker", "pass");
    frame();
    publish.selfHosted = true;
    publish.publish(project.folder);
    publish.finishTask();
    frame();
    publish.newServerKey();
    publish.finishTask();
    ASSERT_FALSE(publish.serverKey.empty()) << publish.error;
    for (int i = 0; i < 3; ++i) frame();

    const ImGuiWindow* shownWindow = ImGui::FindWindowByName("Publish");
    ASSERT_NE(shownWindow, nullptr);
    const ImVec2 pos = shownWindow->Pos, size = shownWindow->Size;
    const test::Pixels shown = screen.screenshot();
    EXPECT_TRUE(shown.writePng("publish_window.png"));

    // Centred on the screen, 30 x 34 font heights.
    EXPECT_NEAR(pos.x + size.x / 2, window.width / 2.0f, 2);
    EXPECT_NEAR(size.x, 30 * 17, 2);
    // Outside the window: the clear colour; inside: the window's background, not the clear colour.
    const test::Rgb outside = test::rgbAt(shown, 5, 5);
    EXPECT_TRUE(test::nearColour(outside, {26, 26, 31}, 3)) << outside[0] << "," << outside[1] << "," << outside[2];
    EXPECT_FALSE(test::nearColour(test::rgbAt(shown, int(pos.x + 6), int(pos.y + size.y - 6)), {26, 26, 31}, 3));
    // Texts in their colours somewhere in the window: the green success line and the yellow
    // server-key warning.
    int green = 0, yellow = 0;
    for (int y = int(pos.y); y < int(pos.y + size.y) && y < shown.height; ++y) {
        for (int x = int(pos.x); x < int(pos.x + size.x) && x < shown.width; ++x) {
            const test::Rgb p = test::rgbAt(shown, x, y);
            green += test::nearColour(p, {115, 230, 128}, 6);
            yellow += test::nearColour(p, {255, 204, 89}, 6);
        }
    }
    EXPECT_GT(green, 30);
    EXPECT_GT(yellow, 30);
}

}  // namespace
}  // namespace orvane::editor
