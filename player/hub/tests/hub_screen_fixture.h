#pragma once
// The hub screen in a headless Dear ImGui context against the fake hub, with two accounts ("ann"
// and "bob") and two published games, and the ways tests drive it: frames until a condition holds,
// signing in, and finding what the last frame drew.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <imgui_internal.h>

#include "engine/files/tests/temp_folder.h"
#include "player/hub/hub_screen.h"
#include "player/hub/tests/repeat_until.h"
#include "tests/fakehub/fake_hub.h"
#include "tests/fakehub/scoped_env.h"
#include "tests/support/fake_renderer.h"
#include "tests/support/imgui_headless.h"

namespace orvane {

using namespace std::chrono_literals;

struct HubScreenTest : ::testing::Test {
    testing::TempFolder home;
    test::ScopedEnv appData{"LOCALAPPDATA", home.path().string()};
    test::FakeHub hub;
    test::FakeRenderer renderer;
    bool initialized = renderer.initialize(nullptr, 1280, 720);
    test::HeadlessImGui ui;
    std::unique_ptr<HubScreen> screen;
    std::vector<HubScreen::JoinRequest> joins;
    double annId = 0;

    void SetUp() override {
        annId = hub.addAccount({0, "ann", "secret"});
        hub.addAccount({0, "bob", "hunter2"});
        hub.publishGame({5, "Obby", 1, 50, "package five", "Jump", "ann", 3, 1});
        hub.publishGame({6, "Castle", 1, 50, "package six", "", "bob", 12, 12345});
    }

    void make(const std::string& address = "") {
        screen = std::make_unique<HubScreen>(address.empty() ? hub.url() : address, HubFonts{}, renderer, nullptr,
                                             HubScreen::Settings{home.path() / "games", home.path() / "cache"});
    }
    void frame() {
        ui.frame([&] {
            if (auto request = screen->draw()) joins.push_back(*request);
        });
    }
    // Draws frames until done() holds; false after the time limit.
    bool frameUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
        return test::repeatUntil([&] { frame(); }, done, limit);
    }
    void framesFor(std::chrono::milliseconds time) { test::repeatFor([&] { frame(); }, time); }
    void signIn(const char* name, const char* password) {
        std::snprintf(screen->session.nameText, sizeof screen->session.nameText, "%s", name);
        std::snprintf(screen->session.passwordText, sizeof screen->session.passwordText, "%s", password);
        screen->session.signIn(false);
    }
    void signInAndSettle(const char* name, const char* password) {
        signIn(name, password);
        ASSERT_TRUE(frameUntil([&] {
            return screen->session.state == HubScreen::State::SignedIn && screen->games.loaded && screen->session.coins.has_value();
        }));
    }
    // A window (or child window) whose name holds part was drawn in the last frame.
    static bool drawn(const char* part) { return shownWindow(part) != nullptr; }
    static ImGuiWindow* shownWindow(const char* part) {
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
            if (window->Active && std::strstr(window->Name, part)) return window;
        }
        return nullptr;
    }
    // The id of a widget labelled label in the shown window, under the ids pushed in between.
    static ImGuiID widgetId(const char* windowPart, std::initializer_list<const char*> pushed, const char* label) {
        ImGuiWindow* window = shownWindow(windowPart);
        if (!window) return 0;
        ImGuiID seed = window->ID;
        for (const char* id : pushed) seed = ImHashStr(id, 0, seed);
        return ImHashStr(label, 0, seed);
    }
    // The name part of a child window begun as child in the shown window under the pushed ids.
    static std::string childName(const char* windowPart, std::initializer_list<const char*> pushed, const char* child) {
        char name[128];
        std::snprintf(name, sizeof name, "%s_%08X", child, widgetId(windowPart, pushed, child));
        return name;
    }
    // Moves the mouse over the window until the widget is hovered, then clicks it: the way a user
    // clicks a button. False when it is not found or cannot be hovered (also when it is disabled).
    bool click(const char* windowPart, const char* label, std::initializer_list<const char*> pushed = {}) {
        return clickId(windowPart, widgetId(windowPart, pushed, label));
    }
    // The same for a widget under a number pushed as its id (ImGui::PushID(int)).
    bool clickNumbered(const char* windowPart, int number, const char* label) {
        ImGuiWindow* window = shownWindow(windowPart);
        if (!window) return false;
        return clickId(windowPart, ImHashStr(label, 0, ImHashData(&number, sizeof number, window->ID)));
    }
    bool clickId(const char* windowPart, ImGuiID id) {
        ImGuiWindow* window = shownWindow(windowPart);
        if (!window || id == 0) return false;
        // Each part of a long window in turn, scrolled into view.
        for (float scroll = 0;; scroll += std::max(40.0f, window->InnerRect.GetHeight() / 2)) {
            ImGui::SetScrollY(window, scroll);
            frame();
            window = shownWindow(windowPart);
            if (!window) return false;
            const ImVec2 min = window->InnerRect.Min, max = window->InnerRect.Max;
            for (float x = min.x + window->WindowPadding.x + 3; x < max.x; x += 14) {
                for (float y = min.y + 2; y < max.y; y += 4) {
                    ui.mouseMove(x, y);
                    frame();
                    const ImGuiContext& g = *ImGui::GetCurrentContext();
                    if (g.HoveredId != id) continue;
                    if (g.HoveredIdIsDisabled) return false;
                    ui.click(x, y, [&] {
                        if (auto request = screen->draw()) joins.push_back(*request);
                    });
                    ui.mouseMove(-100, -100);
                    frame();
                    return true;
                }
            }
            if (scroll >= window->ScrollMax.y) return false;
        }
    }
    // Moves the mouse over the area until the hand cursor shows a link, then clicks there. False
    // when the area holds no link.
    bool clickLinkIn(const ImGuiWindow& area) {
        for (float y = area.InnerRect.Min.y; y < area.InnerRect.Max.y; y += 3) {
            for (float x = area.InnerRect.Min.x; x < area.InnerRect.Max.x; x += 6) {
                ui.mouseMove(x, y);
                frame();
                if (ImGui::GetMouseCursor() != ImGuiMouseCursor_Hand) continue;
                ui.click(x, y, [&] { screen->draw(); });
                return true;
            }
        }
        return false;
    }
};

}  // namespace orvane
