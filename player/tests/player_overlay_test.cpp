// The overlay over a game in a headless Dear ImGui context: the connection status window with its
// leave button, and the pause menu with the buttons of each mode.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "engine/net/network_client.h"
#include "player/player_program.h"
#include "tests/support/imgui_headless.h"

namespace orvane {
namespace {

// Draws the overlay with no real window and reads ImGui's internal state to learn which windows
// and buttons came out. A test sets fields of overlay and then calls a helper. The helpers run
// frames through the closure from drawer(), which draws overlay as it stands at that moment and
// stores what was pressed. buttons() and click() both start from shown(), then sweep the mouse
// down the middle of the window until ImGui reports a hovered button. Changes to overlay last
// until the end of a test, so later steps build on earlier ones.
class OverlayTest : public ::testing::Test {
protected:
    // Members are built before the constructor body runs, so the ImGui context already exists when
    // applyPlayerStyle writes to its style.
    test::HeadlessImGui ui;
    PlayerOverlay overlay;
    PlayerOverlayActions last;
    // Holds one entry for each frame that reported an action, so a size of 1 after a click shows
    // that the press was reported in a single frame, not repeated while the mouse stayed there.
    std::vector<PlayerOverlayActions> pressed;

    OverlayTest() { applyPlayerStyle(1); }

    std::function<void()> drawer() {
        return [this] {
            last = drawPlayerOverlay(overlay);
            if (last.leave || last.resume || last.report || last.quit) pressed.push_back(last);
        };
    }

    ImGuiWindow* shown(const char* name) {
        ui.settle(drawer());
        ImGuiWindow* window = ImGui::FindWindowByName(name);
        // ImGui keeps a window it has once created even when it is no longer drawn, so finding it
        // by name is not enough; WasActive tells whether it was still being drawn.
        return window && window->WasActive ? window : nullptr;
    }

    // The labels of the buttons in the window, top to bottom, found by hovering down its middle.
    std::vector<std::string> buttons(const char* windowName, const std::vector<std::string>& candidates) {
        std::vector<std::string> found;
        ImGuiWindow* window = shown(windowName);
        if (!window) return found;
        const float x = window->Pos.x + window->Size.x / 2;
        // The step must stay smaller than the height of a button, or the sweep could jump over
        // one.
        for (float y = window->Pos.y; y < window->Pos.y + window->Size.y; y += 3) {
            ui.mouseMove(x, y);
            ui.frame(drawer());
            for (const std::string& label : candidates) {
                // ImGui makes a button's ID by hashing its label with the window's ID as the seed.
                // The match therefore holds only for buttons placed directly in this window, not
                // inside a child window or a pushed ID. A button 30 pixels high is hovered for
                // about ten steps, and the comparison with the last label found records it once.
                if (ImGui::GetCurrentContext()->HoveredId == ImHashStr(label.c_str(), 0, window->ID) &&
                    (found.empty() || found.back() != label)) {
                    found.push_back(label);
                }
            }
        }
        return found;
    }

    // Clicks the button with that label in the window; false when there is none.
    bool click(const char* windowName, const std::string& label) {
        ImGuiWindow* window = shown(windowName);
        if (!window) return false;
        const float x = window->Pos.x + window->Size.x / 2;
        for (float y = window->Pos.y; y < window->Pos.y + window->Size.y; y += 3) {
            ui.mouseMove(x, y);
            ui.frame(drawer());
            if (ImGui::GetCurrentContext()->HoveredId == ImHashStr(label.c_str(), 0, window->ID)) {
                // Cleared just before the click, so that pressed holds only what this click
                // caused.
                pressed.clear();
                ui.click(x, y, drawer());
                return true;
            }
        }
        return false;
    }
};

// buttons() can report only labels from this list, so a new button stays unseen by the tests until
// its label is added here. The order does not matter, as results come in screen order.
const std::vector<std::string> kLabels = {"Quit", "Leave game", "Back to games", "Resume", "Report this game",
                                          "Quit Orvane"};

TEST_F(OverlayTest, StatusWindowIsCentredWithTheLeaveButton) {
    overlay.statusText = playerStatusText(NetworkClient::Connecting, "");
    overlay.clientState = NetworkClient::Connecting;
    ImGuiWindow* window = shown("##status");
    ASSERT_TRUE(window);
    // Stricter than checking WasActive: the menu must not have been created at all in this
    // context.
    EXPECT_FALSE(ImGui::FindWindowByName("##menu"));
    EXPECT_FLOAT_EQ(window->Size.x, 20 * 13.0f);  // 20 font sizes of the default font
    EXPECT_NEAR(window->Pos.x + window->Size.x / 2, 640, 1);
    EXPECT_NEAR(window->Pos.y + window->Size.y / 2, 360, 1);
    EXPECT_EQ(buttons("##status", kLabels), std::vector<std::string>{"Quit"});
    ASSERT_TRUE(click("##status", "Quit"));
    ASSERT_EQ(pressed.size(), 1u);
    // The label says "Quit", but the action reported is leave.
    EXPECT_TRUE(pressed[0].leave);
}

TEST_F(OverlayTest, LeaveButtonOfEachModeAndState) {
    struct Case {
        std::int32_t state;
        bool hubMode;
        std::string button;
    };
    // Without the hub the label is "Quit" in both states; with it, the label changes from "Leave
    // game" to "Back to games" once the connection is gone.
    const Case cases[] = {
        {NetworkClient::Connecting, false, "Quit"},
        {NetworkClient::Joining, true, "Leave game"},
        {NetworkClient::Disconnected, false, "Quit"},
        {NetworkClient::Disconnected, true, "Back to games"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.state << " " << c.hubMode);
        overlay.clientState = c.state;
        overlay.statusText = playerStatusText(c.state, "The server shut down");
        overlay.hubMode = c.hubMode;
        overlay.menuOpen = true;  // the status window wins over the menu
        EXPECT_EQ(buttons("##status", kLabels), std::vector<std::string>{c.button});
        ImGuiWindow* menu = ImGui::FindWindowByName("##menu");
        EXPECT_TRUE(!menu || !menu->WasActive);
    }
}

TEST_F(OverlayTest, NothingWhilePlayingWithTheMenuClosed) {
    overlay.clientState = NetworkClient::Playing;
    ui.settle(drawer());
    for (const char* name : {"##status", "##menu"}) {
        ImGuiWindow* window = ImGui::FindWindowByName(name);
        EXPECT_TRUE(!window || !window->WasActive) << name;
    }
}

TEST_F(OverlayTest, PauseMenuOfEachMode) {
    overlay.clientState = NetworkClient::Playing;
    overlay.menuOpen = true;
    EXPECT_EQ(buttons("##menu", kLabels), (std::vector<std::string>{"Resume", "Quit"}));

    overlay.hubMode = true;
    EXPECT_EQ(buttons("##menu", kLabels), (std::vector<std::string>{"Resume", "Leave game", "Quit Orvane"}));

    overlay.gameId = 42;
    overlay.gameName = "Obby";
    EXPECT_EQ(buttons("##menu", kLabels),
              (std::vector<std::string>{"Resume", "Report this game", "Leave game", "Quit Orvane"}));

    const struct {
        const char* label;
        bool PlayerOverlayActions::*action;
    } presses[] = {
        {"Resume", &PlayerOverlayActions::resume},
        {"Report this game", &PlayerOverlayActions::report},
        {"Leave game", &PlayerOverlayActions::leave},
        {"Quit Orvane", &PlayerOverlayActions::quit},
    };
    // The overlay only reports a press and leaves menuOpen as it was, so the menu is still there
    // for the next label even after "Resume".
    for (const auto& p : presses) {
        SCOPED_TRACE(p.label);
        ASSERT_TRUE(click("##menu", p.label));
        ASSERT_EQ(pressed.size(), 1u);
        EXPECT_TRUE(pressed[0].*p.action);
    }
}

TEST(PlayerInput, EscapeIsAKeyDownOfThisFrame) {
    Window window;
    EXPECT_FALSE(escapePressed(window));
    // One event has the right key but is a release, the other is a press of another key; neither
    // counts.
    window.events = {{WindowEvent::KeyUp, 27, 0, 0}, {WindowEvent::KeyDown, 'E', 0, 0}};
    EXPECT_FALSE(escapePressed(window));
    window.keys[27] = true;  // held from before: not a press of this frame
    EXPECT_FALSE(escapePressed(window));
    window.events.push_back({WindowEvent::KeyDown, 27, 0, 0});
    EXPECT_TRUE(escapePressed(window));
}

TEST(PlayerStyle, SizesScaleWithTheDisplay) {
    test::HeadlessImGui ui;
    applyPlayerStyle(2);
    const ImGuiStyle& style = ImGui::GetStyle();
    // Lengths double at scale 2, so 36 here stands for 18 at scale 1, while the absent border and
    // the colours are unaffected.
    EXPECT_EQ(style.WindowPadding.x, 36);
    EXPECT_EQ(style.WindowPadding.y, 32);
    EXPECT_EQ(style.WindowRounding, 16);
    EXPECT_EQ(style.FramePadding.x, 20);
    EXPECT_EQ(style.ItemSpacing.y, 20);
    EXPECT_EQ(style.FontScaleDpi, 2);
    EXPECT_EQ(style.WindowBorderSize, 0);
    const ImVec4 background = style.Colors[ImGuiCol_WindowBg];
    EXPECT_FLOAT_EQ(background.x, 0.08f);
    EXPECT_FLOAT_EQ(background.z, 0.11f);
}

TEST(PlayerFonts, FallBackToTheRegularFont) {
    test::HeadlessImGui ui;
    ImGuiIO& io = ImGui::GetIO();
    const PlayerFonts missing = loadPlayerFonts(*io.Fonts, "/no/such/folder");
    ASSERT_TRUE(missing.regular);
    // A weight that cannot be loaded shares the regular font's pointer, so callers can use each of
    // the three without a null check.
    EXPECT_EQ(missing.semibold, missing.regular);
    EXPECT_EQ(missing.black, missing.regular);
    EXPECT_TRUE(missing.gui);

    // This half needs the DejaVu fonts installed in that folder.
    const PlayerFonts dejaVu = loadPlayerFonts(*io.Fonts, "/usr/share/fonts/truetype/dejavu");
    EXPECT_NE(dejaVu.semibold, dejaVu.regular);
    EXPECT_NE(dejaVu.black, dejaVu.semibold);
    EXPECT_EQ(dejaVu.black->LegacySize, 30);
    EXPECT_EQ(dejaVu.regular->LegacySize, 17);
}

}  // namespace
}  // namespace orvane
