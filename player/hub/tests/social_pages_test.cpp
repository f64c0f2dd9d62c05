// The hub screen's social pages, drawn every frame in a headless Dear ImGui context against the
// fake hub, driven by synthetic clicks and keys: one social action at a time, what reloads after
// it, the tab badges, the profile window from a name, and the session generation across a
// sign-out.
#include "player/hub/hub_screen.h"
#include "player/hub/tests/hub_screen_fixture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <thread>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "tests/fakehub/fake_hub.h"

namespace orvane {
namespace {

using nlohmann::json;
using Page = HubScreen::Page;
using State = HubScreen::State;

struct SocialPagesTest : HubScreenTest {
    double ann = 0, bob = 0, cy = 0, dee = 0, eve = 0;

    void SetUp() override {
        ann = hub.addAccount({0, "ann", "secret", 100});
        bob = hub.addAccount({0, "bob", "hunter2"});
        // Names that would be format directives if they were ever used as format strings.
        cy = hub.addAccount({0, "cy %s%n", "x"});
        dee = hub.addAccount({0, "dee", "x"});
        eve = hub.addAccount({0, "eve", "x"});
        make();
    }

    std::function<void()> drawer() {
        return [this] {
            if (auto request = screen->draw()) joins.push_back(*request);
        };
    }
    void signIn(const char* name, const char* password) {
        HubScreenTest::signIn(name, password);
        ASSERT_TRUE(frameUntil([&] { return screen->session.state == State::SignedIn && screen->session.coins.has_value(); }));
    }
    // Waits until the social step has nothing in flight.
    bool settle() {
        const SocialState& s = screen->social;
        return frameUntil([&] {
            return !s.socialTask.busy() && !s.friendsTask.busy() && !s.notificationsTask.busy() && !s.inboxTask.busy() &&
                   !s.chatTask.busy() && !s.myClubsTask.busy() && !s.foundClubsTask.busy() && !s.clubPageTask.busy() &&
                   !s.profileTask.busy() && !s.sendTask.busy();
        });
    }

    // ---- finding widgets ----

    static ImGuiWindow* window(const char* name) { return ImGui::FindWindowByName(name); }
    // The id of a widget reached from a window through id scopes and its label.
    static ImGuiID idIn(ImGuiWindow* w, std::initializer_list<std::string_view> path) {
        if (!w) return 0;
        ImGuiID seed = w->ID;
        for (std::string_view part : path) seed = ImHashStr(part.data(), part.size(), seed);
        return seed;
    }
    // The child window drawn from parent through those id scopes.
    static ImGuiWindow* child(ImGuiWindow* parent, std::initializer_list<std::string_view> path) {
        const ImGuiID id = idIn(parent, path);
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            if (w->ParentWindow == parent && w->ChildId == id && w->Active) return w;
        }
        return nullptr;
    }
    // The popup opened under that id in a window.
    static ImGuiWindow* popup(ImGuiWindow* parent, std::initializer_list<std::string_view> path) {
        const ImGuiID id = idIn(parent, path);
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            if (w->PopupId == id && w->Active) return w;
        }
        return nullptr;
    }
    // The centre of a widget drawn in the next frame, found through Dear ImGui's item locator;
    // nothing when no visible widget has that id.
    std::optional<ImVec2> locate(ImGuiID id) {
        if (id == 0) return std::nullopt;
        ui.mouseMove(-FLT_MAX, -FLT_MAX);
        ImGuiContext& g = *ImGui::GetCurrentContext();
        g.DebugLocateId = id;
        g.DebugLocateFrames = 2;
        frame();
        if (g.DebugLocateId == id) return std::nullopt;
        // The locator outlines the item in green on the foreground list (and draws a line from the
        // mouse, which is far away and left out here).
        ImVec2 lo(FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX);
        const ImDrawData* data = ImGui::GetDrawData();
        for (const ImDrawList* list : data->CmdLists) {
            for (const ImDrawVert& v : list->VtxBuffer) {
                if (v.col != IM_COL32(0, 255, 0, 255) || !std::isfinite(v.pos.x) || !std::isfinite(v.pos.y) ||
                    v.pos.x < -1e5f || v.pos.y < -1e5f) {
                    continue;
                }
                lo = ImVec2(std::min(lo.x, v.pos.x), std::min(lo.y, v.pos.y));
                hi = ImVec2(std::max(hi.x, v.pos.x), std::max(hi.y, v.pos.y));
            }
        }
        if (lo.x > hi.x) return std::nullopt;
        return ImVec2((lo.x + hi.x) / 2, (lo.y + hi.y) / 2);
    }
    bool click(ImGuiID id) {
        const std::optional<ImVec2> at = locate(id);
        if (!at) return false;
        ui.click(at->x, at->y, drawer());
        return true;
    }
    bool clickTab(const char* label) { return click(idIn(window("##hub"), {label})); }
    ImGuiWindow* friendsList() { return child(window("##hub"), {"##friends"}); }
    ImGuiWindow* friendCard(double id) {
        return child(friendsList(), {fmt::format("friend:{:.0f}", id), "##friend"});
    }
    std::string personPath(std::string_view scope, double id) { return fmt::format("{}:{:.0f}", scope, id); }
};

TEST_F(SocialPagesTest, FriendsPageActionsOneAtATimeWithReloads) {
    hub.withState([&](test::FakeHubState& s) {
        s.social.friendRequests.push_back({bob, ann});   // bob asks ann
        s.social.friendRequests.push_back({ann, dee});   // ann asked dee
        s.social.befriend(ann, cy);
        s.social.online.insert(cy);
        s.social.playing[cy] = {5, "Obby"};
        s.social.blocks.insert({ann, eve});
    });
    hub.publishGame({5, "Obby", 1, 50, "package five", "Jump", "bob", 3, 1});
    signIn("ann", "secret");
    // The counts load at once after signing in, and the Friends tab carries the request badge.
    ASSERT_TRUE(frameUntil([&] { return screen->social.notifications.ok; }));
    EXPECT_EQ(screen->social.notifications.friendRequests, 1);
    EXPECT_EQ(screen->tabBadgeCount(Page::Friends), 1);

    ASSERT_TRUE(clickTab("Friends"));
    EXPECT_EQ(screen->page, Page::Friends);
    ASSERT_TRUE(frameUntil([&] { return screen->social.friendsData.has_value(); }));
    const FriendsData& data = *screen->social.friendsData;
    ASSERT_EQ(data.friends.size(), 1u);
    EXPECT_EQ(data.friends[0].person.name, "cy %s%n");
    EXPECT_EQ(data.friends[0].gameId, 5);
    ASSERT_EQ(data.incoming.size(), 1u);
    ASSERT_EQ(data.outgoing.size(), 1u);
    ASSERT_EQ(data.blocked.size(), 1u);
    frame();

    // Enter in an empty field sends nothing.
    ImGuiWindow* hubWindow = window("##hub");
    ASSERT_TRUE(click(idIn(hubWindow, {"##friend-name"})));
    ui.pressKey(ImGuiKey_Enter, drawer());
    framesFor(100ms);
    EXPECT_TRUE(hub.requestsTo("POST", "/api/friends/requests").empty());

    // A typed name and Enter: one request with the name, the field emptied, the hub's answer in the
    // status line and the lists loaded again.
    const std::size_t friendLoads = hub.requestsTo("GET", "/api/friends").size();
    ASSERT_TRUE(click(idIn(hubWindow, {"##friend-name"})));
    ui.typeText("eve", drawer());
    ui.pressKey(ImGuiKey_Enter, drawer());
    ASSERT_TRUE(settle());
    auto asks = hub.requestsTo("POST", "/api/friends/requests");
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(json::parse(asks[0].body), (json{{"name", "eve"}}));
    EXPECT_STREQ(screen->social.friendName, "");
    EXPECT_EQ(screen->social.status, "You can't ask this player");  // eve is blocked
    EXPECT_TRUE(screen->social.statusIsError);
    EXPECT_GT(hub.requestsTo("GET", "/api/friends").size(), friendLoads);

    // "Accept" on bob's request; then a second action while it is in flight is dropped.
    hub.setReplyDelay(0.3);
    ASSERT_TRUE(click(idIn(friendsList(), {personPath("incoming", bob), "Accept"})));
    EXPECT_TRUE(screen->social.socialActionBusy());
    EXPECT_FALSE(screen->social.socialAction(unfriend({cy, "cy", {}})));
    hub.setReplyDelay(0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(hub.requestsTo("POST", fmt::format("/api/friends/requests/{:.0f}/accept", bob)).size(), 1u);
    EXPECT_TRUE(hub.requestsTo("DELETE", fmt::format("/api/friends/{:.0f}", cy)).empty());
    EXPECT_EQ(screen->social.status, "You're friends with bob");
    EXPECT_FALSE(screen->social.statusIsError);
    ASSERT_EQ(screen->social.friendsData->friends.size(), 2u);
    EXPECT_TRUE(screen->social.friendsData->incoming.empty());
    EXPECT_EQ(screen->social.notifications.friendRequests, 0);  // counts reloaded too

    // "Cancel" on the request to dee.
    frame();
    ASSERT_TRUE(click(idIn(friendsList(), {personPath("outgoing", dee), "Cancel"})));
    ASSERT_TRUE(settle());
    EXPECT_EQ(hub.requestsTo("DELETE", fmt::format("/api/friends/requests/{:.0f}", dee)).size(), 1u);
    EXPECT_TRUE(screen->social.friendsData->outgoing.empty());

    // "Join" on the card of a friend who plays goes through the screen's join, with the friend.
    frame();
    ASSERT_TRUE(click(idIn(friendCard(cy), {"Join"})));
    ASSERT_TRUE(screen->games.joining.has_value());
    EXPECT_EQ(screen->games.joining->id, 5);
    EXPECT_EQ(screen->games.joining->name, "Obby");
    ASSERT_TRUE(frameUntil([&] { return !hub.requestsTo("POST", "/api/games/5/join").empty(); }));
    EXPECT_EQ(json::parse(hub.requestsTo("POST", "/api/games/5/join")[0].body).value("friendId", 0.0), cy);
    if (screen->games.joinState) screen->games.joinState->cancel = true;
    ASSERT_TRUE(frameUntil([&] { return !screen->games.joinTask.running(); }, 30s));
    screen->games.joining.reset();

    // The card's menu: "Unfriend".
    frame();
    ASSERT_TRUE(click(idIn(friendCard(cy), {"…"})));
    ImGuiWindow* menu = popup(friendCard(cy), {"##friend-menu"});
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(click(idIn(menu, {"Unfriend"})));
    ASSERT_TRUE(settle());
    EXPECT_EQ(hub.requestsTo("DELETE", fmt::format("/api/friends/{:.0f}", cy)).size(), 1u);
    EXPECT_EQ(screen->social.status, "You're no longer friends with cy %s%n");

    // "Unblock" in the blocked list, once its tree node is opened.
    frame();
    ASSERT_TRUE(click(idIn(friendsList(), {"##blocked"})));
    ASSERT_TRUE(click(idIn(friendsList(), {"##blocked", personPath("blocked", eve), "Unblock"})));
    ASSERT_TRUE(settle());
    EXPECT_EQ(hub.requestsTo("DELETE", fmt::format("/api/blocks/{:.0f}", eve)).size(), 1u);
    EXPECT_EQ(screen->social.status, "Unblocked eve");
    EXPECT_TRUE(screen->social.friendsData->blocked.empty());
}

TEST_F(SocialPagesTest, ChatWithUnreadBadgesAndSends) {
    hub.withState([&](test::FakeHubState& s) {
        s.social.befriend(ann, bob);
        s.social.send(bob, ann, "hi ann");
        s.social.send(bob, ann, "100% sure: %s %n");
    });
    signIn("ann", "secret");
    ASSERT_TRUE(frameUntil([&] { return screen->social.notifications.ok; }));
    EXPECT_EQ(screen->tabBadgeCount(Page::Messages), 2);

    ASSERT_TRUE(clickTab("Messages"));
    ASSERT_TRUE(frameUntil([&] { return screen->social.inbox.has_value() && screen->social.friendsData.has_value(); }));
    ASSERT_EQ(screen->social.inbox->conversations.size(), 1u);
    EXPECT_EQ(screen->social.inbox->conversations[0].unread, 2);
    frame();
    ImGuiWindow* list = child(window("##hub"), {"##conversations"});
    ASSERT_TRUE(click(idIn(list, {personPath("conversation", bob), "##conversation"})));
    ASSERT_TRUE(screen->social.conversationWith.has_value());
    EXPECT_EQ(screen->social.conversationWith->id, bob);
    ASSERT_TRUE(frameUntil([&] { return screen->social.chat.has_value(); }));
    ASSERT_EQ(screen->social.chat->messages.size(), 2u);
    EXPECT_EQ(screen->social.chat->messages[1].body, "100% sure: %s %n");
    // A new chat reloads the counts: the hub has marked the messages read.
    ASSERT_TRUE(settle());
    EXPECT_EQ(screen->tabBadgeCount(Page::Messages), 0);

    // Only blanks: nothing is sent and the text stays.
    ImGuiWindow* chatPane = child(window("##hub"), {"##chat"});
    ASSERT_TRUE(click(idIn(chatPane, {"##draft"})));
    ui.typeText("   ", drawer());
    ui.pressKey(ImGuiKey_Enter, drawer());
    framesFor(100ms);
    EXPECT_TRUE(hub.requestsTo("POST", fmt::format("/api/messages/{:.0f}", bob)).empty());
    EXPECT_STREQ(screen->social.messageText, "   ");

    // Enter sends the text as typed; the field empties and the chat and inbox load again.
    ui.typeText("hello bob ", drawer());
    ui.pressKey(ImGuiKey_Enter, drawer());
    ASSERT_TRUE(settle());
    const auto sends = hub.requestsTo("POST", fmt::format("/api/messages/{:.0f}", bob));
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(json::parse(sends[0].body), (json{{"body", "   hello bob "}}));
    EXPECT_STREQ(screen->social.messageText, "");
    ASSERT_TRUE(frameUntil([&] { return screen->social.chat->messages.size() == 3; }));
    EXPECT_TRUE(screen->social.chat->messages[2].fromMe);
    EXPECT_TRUE(screen->social.inbox->conversations[0].lastFromMe);

    // A refused send keeps the text and shows the hub's error.
    hub.withState([&](test::FakeHubState& s) { s.social.friends.clear(); });
    ui.typeText("still there?", drawer());
    ui.pressKey(ImGuiKey_Enter, drawer());
    ASSERT_TRUE(settle());
    EXPECT_STREQ(screen->social.messageText, "still there?");
    EXPECT_EQ(screen->social.status, "You can only message your friends");
    EXPECT_TRUE(screen->social.statusIsError);
}

TEST_F(SocialPagesTest, ClubsFromSearchToManagingMembers) {
    hub.withState([&](test::FakeHubState& s) {
        test::FakeClub chess;
        chess.name = "Chess nights";
        const double id = s.social.addClub(chess, bob);
        s.social.clubs[id].roles[dee] = "member";
    });
    signIn("ann", "secret");
    ASSERT_TRUE(clickTab("Clubs"));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(screen->social.myClubs && screen->social.foundClubs);
    EXPECT_TRUE(screen->social.myClubs->clubs.empty());
    ASSERT_EQ(screen->social.foundClubs->clubs.size(), 1u);
    EXPECT_EQ(screen->social.foundClubs->clubs[0].memberCount, 2);

    // Typing sends one search, 0.4 seconds (of frame time: 1/60 s a frame here) after the last key.
    const std::size_t searches = hub.requestsTo("GET", "/api/clubs").size();
    ASSERT_TRUE(click(idIn(window("##hub"), {"##club-search"})));
    ui.typeText("ch", drawer());
    for (int i = 0; i < 18; ++i) frame();
    ui.typeText("e", drawer());
    for (int i = 0; i < 20; ++i) frame();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(hub.requestsTo("GET", "/api/clubs").size(), searches);
    for (int i = 0; i < 10; ++i) frame();
    ASSERT_TRUE(settle());
    const auto found = hub.requestsTo("GET", "/api/clubs");
    ASSERT_EQ(found.size(), searches + 1);
    EXPECT_EQ(found.back().target, "/api/clubs?search=che");
    EXPECT_EQ(screen->social.lastClubSearch, "che");

    // Start a club: the form's body, the coins asked again, and the new club's page opened.
    ASSERT_TRUE(click(idIn(window("##hub"), {"Start a club"})));
    ASSERT_TRUE(screen->social.clubEditorOpen);
    ImGuiWindow* form = child(window("##hub"), {"##new-club"});
    ASSERT_TRUE(click(idIn(form, {"##club-name"})));
    ui.typeText("Builders", drawer());
    ASSERT_TRUE(click(idIn(form, {"##club-icon"})));
    ui.typeText("asset://", drawer());
    frame();
    EXPECT_FALSE(checkClubForm(screen->social.clubForm()).iconValid);
    ui.typeText("42", drawer());
    const std::size_t profileLoads = hub.requestsTo("POST", "/api/me/daily-coins").size();
    const double coinsBefore = *screen->session.coins;
    ASSERT_TRUE(click(idIn(form, {"Start it for 50 Coins"})));
    ASSERT_TRUE(settle());
    const auto starts = hub.requestsTo("POST", "/api/clubs");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(json::parse(starts[0].body),
              (json{{"name", "Builders"}, {"description", ""}, {"open", true}, {"iconAssetId", 42}}));
    EXPECT_FALSE(screen->social.clubEditorOpen);
    EXPECT_EQ(screen->social.status, "Started");
    ASSERT_NE(screen->social.openClubId, 0);
    ASSERT_TRUE(screen->social.clubPage.has_value());
    EXPECT_EQ(screen->social.clubPage->club.name, "Builders");
    EXPECT_EQ(screen->social.clubPage->club.myRole, "owner");
    // The coins are asked for again; that request is the session's, which settle() does not wait for.
    EXPECT_TRUE(frameUntil([&] { return hub.requestsTo("POST", "/api/me/daily-coins").size() > profileLoads; }));
    ASSERT_TRUE(frameUntil([&] { return screen->session.coins == coinsBefore - 50; }));

    // The owner posts on the wall.
    const double club = screen->social.openClubId;
    frame();
    ImGuiWindow* wall = child(window("##hub"), {"##wall"});
    ASSERT_TRUE(click(idIn(wall, {"##post"})));
    ui.typeText("Welcome!", drawer());
    ASSERT_TRUE(click(idIn(wall, {"Post"})));
    ASSERT_TRUE(settle());
    ASSERT_EQ(screen->social.clubPage->posts.size(), 1u);
    EXPECT_EQ(screen->social.clubPage->posts[0].body, "Welcome!");
    EXPECT_STREQ(screen->social.postText, "");

    // A member joins; the owner makes them an admin through the member menu, which the owner's own
    // row does not have.
    hub.withState([&](test::FakeHubState& s) { s.social.clubs[club].roles[eve] = "member"; });
    screen->social.loadClubPage();
    ASSERT_TRUE(frameUntil([&] { return screen->social.clubPage->members.size() == 2; }));
    frame();
    ImGuiWindow* members = child(window("##hub"), {"##members"});
    EXPECT_FALSE(locate(idIn(members, {personPath("member", ann), "…"})).has_value());
    ASSERT_TRUE(click(idIn(members, {personPath("member", eve), "…"})));
    ImGuiWindow* menu = popup(members, {personPath("member", eve), "##member-menu"});
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(click(idIn(menu, {"Make admin"})));
    ASSERT_TRUE(settle());
    const auto roles = hub.requestsTo("POST", fmt::format("/api/clubs/{:.0f}/members/{:.0f}", club, eve));
    ASSERT_EQ(roles.size(), 1u);
    EXPECT_EQ(json::parse(roles[0].body), (json{{"role", "admin"}}));
    EXPECT_EQ(screen->social.status, "eve is an admin");
    EXPECT_EQ(screen->social.clubPage->members[1].role, "admin");

    // "< All clubs" goes back to the lists, which load again.
    ASSERT_TRUE(click(idIn(window("##hub"), {"< All clubs"})));
    EXPECT_EQ(screen->social.openClubId, 0);
    ASSERT_TRUE(settle());
    ASSERT_EQ(screen->social.myClubs->clubs.size(), 1u);
    EXPECT_EQ(screen->social.myClubs->clubs[0].name, "Builders");
}

TEST_F(SocialPagesTest, ProfilesOpenFromNamesAndActAfterClosing) {
    hub.withState([&](test::FakeHubState& s) { s.social.friendRequests.push_back({bob, ann}); });
    signIn("ann", "secret");
    ASSERT_TRUE(clickTab("Friends"));
    ASSERT_TRUE(settle());
    frame();
    // bob's profile opens with "Loading…" under his name, then loads.
    ASSERT_TRUE(click(idIn(friendsList(), {personPath("incoming", bob), "Accept"})));
    ASSERT_TRUE(settle());
    screen->openProfile(bob, "bob");
    EXPECT_FALSE(screen->social.userProfile.has_value());
    frame();
    EXPECT_NE(window("##profile-window"), nullptr);
    ASSERT_TRUE(frameUntil([&] { return screen->social.userProfile.has_value(); }));
    EXPECT_EQ(screen->social.userProfile->relation, "friends");

    // "Report" in the menu opens the report dialog only once the profile window has closed.
    frame();
    ImGuiWindow* profile = child(window("##profile-window"), {"##profile"});
    ASSERT_TRUE(click(idIn(profile, {"…"})));
    ImGuiWindow* menu = popup(profile, {"##profile-menu"});
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(click(idIn(menu, {"Report"})));
    EXPECT_FALSE(screen->social.profileTargetId.has_value());
    EXPECT_TRUE(screen->session.reportOpen);
    EXPECT_EQ(screen->session.reportKind, "users");
    EXPECT_EQ(screen->session.reportId, bob);
    screen->session.reportOpen = false;
    frame();

    // The own name in the top bar opens the own profile by name; it continues by the hub's id.
    screen->openProfile(0, "ann");
    ASSERT_TRUE(frameUntil([&] { return screen->social.userProfile.has_value(); }));
    EXPECT_EQ(screen->social.userProfile->relation, "you");
    EXPECT_EQ(*screen->social.profileTargetId, ann);
    frame();
    profile = child(window("##profile-window"), {"##profile"});
    ASSERT_TRUE(click(idIn(profile, {"Edit About me"})));
    ASSERT_TRUE(click(idIn(profile, {"##about"})));
    ui.typeText("I build castles", drawer());
    ASSERT_TRUE(click(idIn(profile, {"Save"})));
    ASSERT_TRUE(settle());
    const auto saves = hub.requestsTo("PATCH", "/api/me/profile");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(json::parse(saves[0].body), (json{{"aboutMe", "I build castles"}}));
    EXPECT_EQ(screen->social.userProfile->aboutMe, "I build castles");  // reloaded after the action

    // Escape closes it.
    ui.pressKey(ImGuiKey_Escape, drawer());
    frame();
    EXPECT_FALSE(screen->social.profileTargetId.has_value());
}

TEST_F(SocialPagesTest, NothingFromBeforeASignOutReachesTheNextUser) {
    hub.withState([&](test::FakeHubState& s) {
        s.social.befriend(ann, cy);
        s.social.friendRequests.push_back({dee, ann});
    });
    signIn("ann", "secret");
    ASSERT_TRUE(frameUntil([&] { return screen->social.notifications.ok; }));
    ASSERT_TRUE(settle());
    // ann's friends answer is slow; she signs out while it is on its way and bob signs in.
    hub.queueReply("GET", "/api/friends", {200, {{"friends", {{{"person", {{"id", cy}, {"name", "cy"}}}}}}}, std::nullopt, 0.6,
                                           "Bearer " + screen->session.user.token});
    ASSERT_TRUE(clickTab("Friends"));
    EXPECT_TRUE(screen->social.friendsTask.busy());
    screen->signOut();
    frame();
    EXPECT_EQ(screen->tabBadgeCount(Page::Friends), 0);
    EXPECT_FALSE(screen->social.friendsData.has_value());
    signIn("bob", "hunter2");
    ASSERT_TRUE(clickTab("Friends"));
    framesFor(900ms);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(screen->social.friendsData.has_value());
    EXPECT_TRUE(screen->social.friendsData->friends.empty());  // bob's own list, not ann's
    EXPECT_EQ(screen->social.notifications.friendRequests, 0);

    // A 401 on the counts signs out with "Sign in again".
    hub.queueReply("GET", "/api/me/notifications", {401, {{"error", "Sign in first"}}});
    screen->social.loadNotifications();
    ASSERT_TRUE(frameUntil([&] { return screen->session.state == State::SignedOut; }));
    EXPECT_EQ(screen->session.signInMessage, "Sign in again");
}

TEST_F(SocialPagesTest, FieldsStopAtTheirByteLimits) {
    hub.withState([&](test::FakeHubState& s) { s.social.befriend(ann, bob); });
    signIn("ann", "secret");
    ASSERT_TRUE(clickTab("Friends"));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(click(idIn(window("##hub"), {"##friend-name"})));
    ui.typeText(std::string(40, 'x'), drawer());
    framesFor(50ms);
    EXPECT_EQ(std::strlen(screen->social.friendName), 31u);

    screen->openConversation({bob, "bob", {}});
    ASSERT_TRUE(frameUntil([&] { return screen->social.chat.has_value(); }));
    frame();
    ASSERT_TRUE(click(idIn(child(window("##hub"), {"##chat"}), {"##draft"})));
    ui.typeText(std::string(1001, 'a'), drawer());
    framesFor(50ms);
    EXPECT_EQ(std::strlen(screen->social.messageText), 1000u);

    ASSERT_TRUE(clickTab("Clubs"));
    ASSERT_TRUE(click(idIn(window("##hub"), {"Start a club"})));
    ASSERT_TRUE(click(idIn(child(window("##hub"), {"##new-club"}), {"##club-name"})));
    ui.typeText(std::string(60, 'n'), drawer());
    framesFor(50ms);
    EXPECT_EQ(std::strlen(screen->social.clubName), 50u);
}

}  // namespace
}  // namespace orvane
