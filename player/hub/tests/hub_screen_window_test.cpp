// The hub screen in a real window (ctest runs under xvfb-run): the sign-in form, the games page, the
// character page and the item window checked by a few pixels (saved as hub_signin.png,
// hub_games.png, hub_character.png and hub_item_window.png beside the test), and the whole
// road of a join: signed in to the fake hub, a real OrvaneServer serving the game for the hub, the
// join through the games page and the player arriving on the server with the hub's token.
#include <chrono>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "engine/core/datamodel.h"
#include "engine/files/package.h"
#include "engine/files/project.h"
#include "engine/files/tests/temp_folder.h"
#include "engine/net/network_client.h"
#include "engine/net/udp/udp_transport.h"
#include "player/hub/hub_screen.h"
#include "player/hub/player_style.h"
#include "render/ui/gui_overlay.h"
#include "server/tests/server_process.h"
#include "tests/fakehub/fake_hub.h"
#include "tests/fakehub/scoped_env.h"
#include "tests/fakehub/store_endpoints.h"
#include "tests/support/shell_window.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

std::array<std::uint8_t, 3> bytesOf(float r, float g, float b) {
    const auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(v * 255)); };
    return {byte(r), byte(g), byte(b)};
}

bool near(std::array<std::uint8_t, 4> p, std::array<std::uint8_t, 3> c, int tolerance = 3) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(int(p[i]) - int(c[i])) > tolerance) return false;
    }
    return true;
}

// Pixels of that colour in the rectangle.
int countColor(const test::Pixels& shown, std::array<std::uint8_t, 3> c, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(shown.height, y1); ++y) {
        for (int x = std::max(0, x0); x < std::min(shown.width, x1); ++x) n += near(shown.at(x, y), c);
    }
    return n;
}

// The leftmost column holding that colour, or -1.
int firstColumnOf(const test::Pixels& shown, std::array<std::uint8_t, 3> c) {
    for (int x = 0; x < shown.width; ++x) {
        for (int y = 0; y < shown.height; ++y) {
            if (near(shown.at(x, y), c)) return x;
        }
    }
    return -1;
}

// A real window with the renderer and the program shell on it, in the player's hub style and fonts.
class HubScreenWindow : public ::testing::Test {
protected:
    void SetUp() override {
        hub.addAccount({0, "ann", "secret"});
        ShellSettings settings;
        settings.applyStyle = applyPlayerStyle;
        settings.loadFonts = [this](ImFontAtlas&) {
            fonts.regular = loadFontIfPresent(kFontFolder / "DejaVuSans.ttf", 17);
            fonts.semibold = loadFontIfPresent(kFontFolder / "DejaVuSans-Bold.ttf", 21);
            fonts.black = loadFontIfPresent(kFontFolder / "DejaVuSans-Bold.ttf", 30);
        };
        ASSERT_TRUE(shell.open({"Orvane", 1280, 720}, std::move(settings))) << "needs a display: run under xvfb-run";
    }

    void TearDown() override { screen.reset(); }

    void makeScreen() {
        screen = std::make_unique<HubScreen>(hub.url(), fonts, *shell.renderer, shell.window.handle,
                                             HubScreen::Settings{home.path() / "games", home.path() / "cache"});
    }

    void frame() {
        shell.frame([&] {
            // Every frame counts as a 60th of a second, so how far the avatars have turned when a
            // picture is taken does not hang on how slowly the machine draws.
            ImGui::GetIO().DeltaTime = 1.0f / 60;
            if (auto request = screen->draw()) joins.push_back(*request);
        }, Color{0.08f, 0.09f, 0.11f, 1});
    }

    bool frameUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            frame();
            if (done()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    test::Pixels screenshot(const char* file) {
        // Boxes that size themselves to their contents take a frame or two to settle.
        for (int i = 0; i < 4; ++i) frame();
        test::Pixels shown = shell.screenshot();
        EXPECT_TRUE(shown.writePng(file));
        return shown;
    }

    void signIn() {
        std::snprintf(screen->session.nameText, sizeof screen->session.nameText, "ann");
        std::snprintf(screen->session.passwordText, sizeof screen->session.passwordText, "secret");
        screen->session.signIn(false);
        ASSERT_TRUE(frameUntil([&] { return screen->session.state == HubScreen::State::SignedIn && screen->games.loaded; }));
    }

    orvane::testing::TempFolder home;
    test::ScopedEnv appData{"LOCALAPPDATA", home.path().string()};
    test::FakeHub hub;
    test::ShellWindow shell;
    HubFonts fonts;
    std::unique_ptr<HubScreen> screen;
    std::vector<HubScreen::JoinRequest> joins;
};

TEST_F(HubScreenWindow, TheSignInForm) {
    makeScreen();
    ASSERT_TRUE(frameUntil([&] { return !screen->session.infoTask.valid(); }));
    const test::Pixels shown = screenshot("hub_signin.png");
    // The form is a box 22 font sizes wide in the middle; its "Sign in" button spans it in the
    // accent colour.
    const auto accent = bytesOf(0.27f, 0.56f, 0.98f);
    const int boxLeft = (1280 - 22 * 17) / 2;
    EXPECT_GT(countColor(shown, accent, boxLeft, 0, boxLeft + 22 * 17, 720), 22 * 17 * 20);
    EXPECT_EQ(countColor(shown, accent, 0, 0, boxLeft - 5, 720), 0);
    EXPECT_EQ(countColor(shown, accent, boxLeft + 22 * 17 + 5, 0, 1280, 720), 0);
    // The window's background around it.
    EXPECT_TRUE(near(shown.at(40, 600), bytesOf(0.08f, 0.09f, 0.11f)));
    // The name and password fields: frame colour inside the box.
    EXPECT_GT(countColor(shown, bytesOf(0.17f, 0.18f, 0.22f), boxLeft, 0, boxLeft + 22 * 17, 720), 2 * 300 * 25);
}

// Creating an account: every line of the form, the birthday's too, stays inside the box.
TEST_F(HubScreenWindow, TheCreateAccountForm) {
    makeScreen();
    ASSERT_TRUE(frameUntil([&] { return !screen->session.infoTask.valid(); }));
    screen->session.createAccount = true;
    screenshot("hub_create_account.png");
    ImGuiWindow* box = nullptr;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (std::string_view(window->Name).find("##signin") != std::string_view::npos && window->Active) box = window;
    }
    ASSERT_NE(box, nullptr);
    EXPECT_LE(box->ContentSize.x, box->ContentRegionRect.GetWidth() + 1) << "a line runs past the box's edge";
    EXPECT_FALSE(box->ScrollbarX);
}

TEST_F(HubScreenWindow, TheGamesPage) {
    hub.publishGame({6, "Castle", 1, 50, "six", "", "bob", 12, 12345});
    hub.publishGame({7, "Obby", 1, 50, "seven", "", "ann", 3, 1});
    // A magenta head, so the headshot in the top bar can be found.
    hub.withState([](test::FakeHubState& state) {
        state.users["ann"].avatar = {{"bodyColors",
                                      {{"head", "#FF00FF"}, {"torso", "#204080"}, {"leftArm", "#FF00FF"},
                                       {"rightArm", "#FF00FF"}, {"leftLeg", "#202020"}, {"rightLeg", "#202020"}}}};
    });
    makeScreen();
    signIn();
    ASSERT_TRUE(frameUntil([&] { return screen->session.coins.has_value() && screen->store.avatarPage.outfitKnown; }));
    const test::Pixels shown = screenshot("hub_games.png");
    // Two cards in a row, the most played first: Castle's banner (id 6: colour 0), then Obby's
    // (id 7: colour 1).
    const auto castle = bytesOf(0.91f, 0.42f, 0.33f);
    const auto obby = bytesOf(0.30f, 0.69f, 0.47f);
    const float cardWidth = (1280 - 2 * 18 + 10) / static_cast<int>((1280 - 2 * 18 + 10) / (14 * 17 + 10)) - 10;
    const float banner = 0.42f * 14.5f * 17;
    EXPECT_GT(countColor(shown, castle, 0, 0, 1280, 720), cardWidth * banner * 0.7);
    EXPECT_GT(countColor(shown, obby, 0, 0, 1280, 720), cardWidth * banner * 0.7);
    EXPECT_LT(firstColumnOf(shown, castle), firstColumnOf(shown, obby));
    // The current tab's accent underline and the Play buttons.
    EXPECT_GT(countColor(shown, bytesOf(0.27f, 0.56f, 0.98f), 0, 0, 1280, 720), 2 * 100 * 25);
    // The coin in the top bar.
    EXPECT_GT(countColor(shown, bytesOf(0.98f, 0.78f, 0.25f), 900, 0, 1280, 70), 20);
    // The headshot: the lit magenta head in the disc left of the name.
    int magenta = 0;
    for (int y = 0; y < 70; ++y) {
        for (int x = 900; x < 1280; ++x) {
            const auto p = shown.at(x, y);
            magenta += p[0] > 120 && p[2] > 120 && p[1] < 60;
        }
    }
    EXPECT_GT(magenta, 100);
}

// Ann with a magenta head and a green torso, and a shirt and a hat for sale.
void dressAnn(test::FakeHub& hub, const std::shared_ptr<test::FakeStore>& store) {
    test::addStoreEndpoints(hub, store);
    store->items = {{{"id", 11}, {"type", "shirt"}, {"name", "Red tee"}, {"creator", "bob"}, {"seller", "bob"},
                     {"description", "A plain tee for every day."}, {"price", 30}, {"sales", 1234}},
                    {{"id", 12}, {"type", "accessory"}, {"name", "Top hat"}, {"creator", "bob"}, {"seller", "bob"},
                     {"price", 0}, {"sales", 9}}};
    store->owned["ann"] = {12};
    hub.withState([](test::FakeHubState& state) {
        state.users["ann"].avatar = {{"bodyColors",
                                      {{"head", "#FF00FF"}, {"torso", "#20C040"}, {"leftArm", "#FF00FF"},
                                       {"rightArm", "#FF00FF"}, {"leftLeg", "#202020"}, {"rightLeg", "#202020"}}},
                                     {"accessories", nlohmann::json::array()}};
    });
}

// Lit magenta (the head and arms) and lit green (the torso) pixels in a rectangle.
std::pair<int, int> magentaAndGreen(const test::Pixels& shown, int x0, int y0, int x1, int y1) {
    int magenta = 0, green = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const auto p = shown.at(x, y);
            magenta += p[0] > 120 && p[2] > 120 && p[1] < 60;
            green += p[1] > 110 && p[0] < 80 && p[2] < 100;
        }
    }
    return {magenta, green};
}

TEST_F(HubScreenWindow, TheCharacterPage) {
    auto store = std::make_shared<test::FakeStore>();
    dressAnn(hub, store);
    makeScreen();
    signIn();
    ASSERT_TRUE(frameUntil([&] { return screen->store.avatarPage.outfitKnown; }));
    screen->page = HubScreen::Page::Avatar;
    ASSERT_TRUE(frameUntil([&] { return screen->store.inventoryLoaded; }));
    const test::Pixels shown = screenshot("hub_character.png");
    // The live view on the left, 24 font sizes wide, with the turning avatar in it.
    const int viewRight = 18 + 24 * 17;
    const auto [magenta, green] = magentaAndGreen(shown, 0, 100, viewRight, 720);
    EXPECT_GT(magenta, 2000);
    EXPECT_GT(green, 5000);
    // The palette on the right: its red swatch (number 14), a square of 1.9 font sizes.
    const auto red = bytesOf(0.85f, 0.25f, 0.25f);
    EXPECT_GT(countColor(shown, red, viewRight, 100, 1280, 720), 25 * 25);
    EXPECT_EQ(countColor(shown, red, 0, 100, viewRight, 720), 0);
}

TEST_F(HubScreenWindow, TheItemWindow) {
    auto store = std::make_shared<test::FakeStore>();
    dressAnn(hub, store);
    makeScreen();
    signIn();
    ASSERT_TRUE(frameUntil([&] { return screen->store.avatarPage.outfitKnown && screen->session.coins.has_value(); }));
    screen->page = HubScreen::Page::Marketplace;
    ASSERT_TRUE(frameUntil([&] { return screen->store.marketLoaded && screen->store.marketItems.size() == 2; }));
    screen->store.openItem = screen->store.marketItems[1].name == "Red tee" ? screen->store.marketItems[1] : screen->store.marketItems[0];
    screen->store.openItemPending = true;
    const test::Pixels shown = screenshot("hub_item_window.png");
    ASSERT_TRUE(screen->store.openItem);
    // The window, 36 by 22 font sizes, in the middle; the avatar turns in its left 13 font sizes.
    const int left = (1280 - 36 * 17) / 2, top = (720 - 22 * 17) / 2;
    const auto [magenta, green] = magentaAndGreen(shown, left, top, left + 13 * 17 + 20, top + 22 * 17);
    EXPECT_GT(magenta, 200);
    EXPECT_GT(green, 300);
    // "Buy for 30 Coins" in the accent colour in the details, none outside the window.
    const auto accent = bytesOf(0.27f, 0.56f, 0.98f);
    EXPECT_GT(countColor(shown, accent, left + 13 * 17, top, left + 36 * 17, top + 22 * 17), 1000);
    EXPECT_EQ(countColor(shown, accent, 0, top + 22 * 17 + 4, 1280, 720), 0);
}

TEST_F(HubScreenWindow, JoiningAGameServedByARealServer) {
    std::string error;
    const auto files = collectGameFiles(ORVANE_EXAMPLE_FOLDER, error, {});
    ASSERT_TRUE(files) << error;
    hub.publishGame({9, "Example", 1, 12, writePackage(*files), "The example", "ann", 0, 0});
    hub.addGameKey("key-9", 9);
    const std::uint16_t port = orvane::testing::freeUdpPort();
    orvane::testing::ServerProcess server(
        ORVANE_SERVER_PROGRAM,
        {"--hub", hub.url(), "--port", std::to_string(port), "--cache", (home.path() / "server-games").string()},
        {"ORVANE_GAME_KEY=key-9"});
    ASSERT_TRUE(server.waitForLine("[info] Serving Example"));

    makeScreen();
    signIn();
    ASSERT_EQ(screen->games.list.size(), 1u);
    screen->join(screen->games.list[0], 0);
    ASSERT_TRUE(frameUntil([&] { return !joins.empty() || !screen->games.joinError.empty(); }, 30s));
    ASSERT_EQ(screen->games.joinError, "");
    const HubScreen::JoinRequest request = joins.at(0);
    EXPECT_EQ(request.address, "127.0.0.1:" + std::to_string(port));
    EXPECT_TRUE(std::filesystem::exists(request.folder / "game.json"));

    auto transport = connectUdp(request.address, error);
    ASSERT_TRUE(transport) << error;
    NetworkClient client(DataModel::create(), std::move(transport), screen->session.user.name, ScriptLimits{});
    client.joinToken = request.token;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (client.state != NetworkClient::Playing && client.state != NetworkClient::Disconnected &&
           std::chrono::steady_clock::now() < deadline) {
        client.update(1.0 / 60);
        std::this_thread::sleep_for(16ms);
    }
    ASSERT_EQ(client.state, NetworkClient::Playing) << client.disconnectReason;
    EXPECT_TRUE(server.waitForLine("[info] ann joined"));
}

// A friend request, two friends (one playing, online) and a blocked player, on the friends page.
TEST_F(HubScreenWindow, TheFriendsPage) {
    double ann = 0;
    hub.withState([&](test::FakeHubState& state) { ann = state.users["ann"].id; });
    const double bob = hub.addAccount({0, "bob", "x"});
    const double cy = hub.addAccount({0, "cy", "x"});
    const double dee = hub.addAccount({0, "dee", "x"});
    hub.withState([&](test::FakeHubState& state) {
        state.users["cy"].avatar = {{"bodyColors",
                                     {{"head", "#FF00FF"}, {"torso", "#204080"}, {"leftArm", "#FF00FF"},
                                      {"rightArm", "#FF00FF"}, {"leftLeg", "#202020"}, {"rightLeg", "#202020"}}}};
        state.social.friendRequests.push_back({bob, ann});
        state.social.befriend(ann, cy);
        state.social.befriend(ann, dee);
        state.social.online.insert(cy);
        state.social.playing[cy] = {6, "Castle"};
    });
    makeScreen();
    signIn();
    screen->page = HubScreen::Page::Friends;
    ASSERT_TRUE(frameUntil([&] {
        return screen->social.friendsData && screen->social.friendsData->friends.size() == 2 &&
               screen->social.notifications.ok;
    }));
    // Frames until the headshots are drawn.
    ASSERT_TRUE(frameUntil([&] { return screen->personHeadshot({cy, "cy", {}}, 136) != nullptr; }));
    const test::Pixels shown = screenshot("hub_friends.png");
    // Two friend cards on the panel colour, side by side, each 17 font sizes or a little more wide
    // (four columns fit the window).
    const auto panel = bytesOf(0.14f, 0.15f, 0.18f);
    const int card = (1280 - 2 * 18 + 10) / 4;
    EXPECT_GT(countColor(shown, panel, 0, 0, card, 720), 17 * 17 * 5 * 17 / 2);
    EXPECT_GT(countColor(shown, panel, card, 0, 2 * card, 720), 17 * 17 * 5 * 17 / 2);
    EXPECT_EQ(countColor(shown, panel, 2 * card + 10, 130, 1280, 720), 0);
    // cy is online: the green dot on the headshot, and "Join" and "Accept" in the accent colour.
    EXPECT_GT(countColor(shown, bytesOf(successColor.x, successColor.y, successColor.z), 0, 0, 1280, 720), 100);
    EXPECT_GT(countColor(shown, bytesOf(0.27f, 0.56f, 0.98f), 0, 100, 1280, 720), 2 * 40 * 20);
    // The badge of the friend request on the Friends tab, in the error colour, near the top.
    EXPECT_GT(countColor(shown, bytesOf(1.0f, 0.45f, 0.42f), 0, 40, 1280, 110), 60);
}

// A conversation of two messages each way: the other's bubbles on the left, mine on the right.
TEST_F(HubScreenWindow, AChat) {
    double ann = 0;
    hub.withState([&](test::FakeHubState& state) { ann = state.users["ann"].id; });
    const double bob = hub.addAccount({0, "bob", "x"});
    hub.withState([&](test::FakeHubState& state) {
        state.social.befriend(ann, bob);
        state.social.send(bob, ann, "Hi! Are you coming to the castle tonight?");
        state.social.send(ann, bob, "Yes, after dinner.");
        state.social.send(bob, ann, "Great, bring the others from the club. We need at least six players for the siege.");
        state.social.send(ann, bob, "See you there!");
    });
    makeScreen();
    signIn();
    screen->openConversation({bob, "bob", {}});
    ASSERT_TRUE(frameUntil([&] {
        return screen->social.chat && screen->social.chat->messages.size() == 4 && screen->social.inbox.has_value();
    }));
    std::snprintf(screen->social.messageText, sizeof screen->social.messageText, "On my way");
    const test::Pixels shown = screenshot("hub_chat.png");
    // Own bubbles in blue, right of the middle of the chat; the other's in the panel colour on the left.
    const auto mine = bytesOf(0.2f, 0.38f, 0.7f);
    const int chatLeft = 18 + 18 * 17;
    const int middle = (chatLeft + 1280) / 2;
    EXPECT_GT(countColor(shown, mine, middle, 0, 1280, 720), 2 * 100 * 40);
    EXPECT_EQ(countColor(shown, mine, chatLeft, 0, middle - 100, 720), 0);
    EXPECT_GT(countColor(shown, bytesOf(0.14f, 0.15f, 0.18f), chatLeft, 100, middle, 720), 2 * 100 * 40);
    // "Send" in the accent colour at the bottom right.
    EXPECT_GT(countColor(shown, bytesOf(0.27f, 0.56f, 0.98f), 1280 - 6 * 17, 600, 1280, 720), 40 * 30);
}

}  // namespace
}  // namespace orvane
