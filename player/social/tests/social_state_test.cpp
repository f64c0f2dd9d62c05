// The social data between frames, against the fake hub: results reach only what is still open.
#include "player/social/social_state.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "tests/fakehub/fake_hub.h"

namespace orvane {
namespace {

using nlohmann::json;
using test::FakeHub;
using test::FakeHubState;
using test::HubCall;

// Polls until done() holds or five seconds pass.
template <typename Done>
bool pollUntil(SocialState& state, Done done) {
    // Each round polls before it asks done(), so even a condition that already holds is seen after
    // one poll. The 500 rounds sleep 10 ms each, which makes the five seconds.
    for (int i = 0; i < 500; ++i) {
        state.poll(0.0, 0);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A fake hub with two clubs whose texts differ, so a mix-up shows in the values. The handlers
// capture this, so the object has to stay where it was built for as long as the hub serves.
struct SocialHub {
    FakeHub hub;
    std::atomic<bool> releaseA{false};
    std::atomic<int> patches{0};
    SocialHub() {
        hub.on("GET", "/api/clubs/(\\d+)", [this](FakeHubState&, const HubCall& call, httplib::Response& r) {
            const std::string id = call.captures.at(0);
            // Club 1 holds its request here until releaseA is set. A test that asks for club 1
            // must set it, or the handler keeps waiting.
            if (id == "1") {
                while (!releaseA) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            test::replyJson(r, 200, {{"id", std::stod(id)}, {"name", id == "1" ? "Alpha" : "Beta"},
                                     {"description", id == "1" ? "A's text" : "B's text"}, {"myRole", "owner"}});
        });
        hub.on("GET", "/api/clubs/\\d+/(members|posts|requests)",
               [](FakeHubState&, const HubCall&, httplib::Response& r) { test::replyJson(r, 200, json::object()); });
        // The count goes up before the reply is written, so patches == 1 means that the request
        // arrived, not that the client has its answer.
        hub.on("PATCH", "/api/clubs/\\d+", [this](FakeHubState&, const HubCall& call, httplib::Response& r) {
            ++patches;
            test::replyJson(r, 200, json::object());
        });
    }
};

TEST(SocialState, AClubPageArrivingLateNeverReachesAnotherClub) {
    SocialHub fake;
    SocialState state;
    state.client = HubClient(fake.hub.url());
    state.openClub(1);            // A's page is slow
    state.backToClubList();
    state.openClub(2);            // B before A's page arrives
    // Released only after club 2 was opened, so page 1 cannot arrive while club 1 is still the
    // open one.
    fake.releaseA = true;
    // The wait ends at the first page that is set, whichever club it belongs to. If the page of
    // club 1 were accepted, the clubId check below would catch it.
    ASSERT_TRUE(pollUntil(state, [&] { return state.clubPage.has_value(); }));
    ASSERT_EQ(state.clubPage->clubId, 2);
    EXPECT_EQ(state.clubPage->club.name, "Beta");

    // "Change the club" fills the form from B; "Save" patches B with B's text.
    const ClubForm form = clubFormFrom(state.clubPage->club);
    EXPECT_EQ(form.name, "Beta");
    EXPECT_EQ(form.description, "B's text");
    // The target comes from openClubId and the text from clubPage. The checks on the path and on
    // the body below show that both mean club 2.
    ASSERT_TRUE(state.socialAction(saveClub(state.openClubId, form)));
    // Both conditions are needed: the count alone can be reached while the action is still
    // running, and an idle task alone does not show that a PATCH was sent.
    ASSERT_TRUE(pollUntil(state, [&] { return !state.socialTask.busy() && fake.patches == 1; }));
    const auto requests = fake.hub.requests();
    const auto patch = std::find_if(requests.begin(), requests.end(),
                                    [](const test::RecordedRequest& r) { return r.method == "PATCH"; });
    // Stops the test when no PATCH was recorded, because the lines below dereference the iterator.
    ASSERT_NE(patch, requests.end());
    EXPECT_EQ(patch->path, "/api/clubs/2");
    EXPECT_EQ(json::parse(patch->body)["name"], "Beta");
    EXPECT_EQ(json::parse(patch->body)["description"], "B's text");
}

TEST(SocialState, OnlyOneSocialActionAtATime) {
    FakeHub hub;
    std::atomic<bool> release{false};
    // The first block request is held in the hub, so the second socialAction surely meets one that
    // is still running, however fast the machine is.
    hub.on("POST", "/api/blocks", [&](FakeHubState&, const HubCall&, httplib::Response& r) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        test::replyJson(r, 200, {{"message", ""}});
    });
    SocialState state;
    state.client = HubClient(hub.url());
    EXPECT_TRUE(state.socialAction(blockPerson({3, "Bo", {}})));
    EXPECT_FALSE(state.socialAction(blockPerson({4, "Cy", {}})));
    release = true;
    ASSERT_TRUE(pollUntil(state, [&] { return !state.socialTask.busy(); }));
    // One request in total: the refused action was not sent alongside the first.
    EXPECT_EQ(hub.requestCount("/api/blocks"), 1u);
    EXPECT_EQ(state.status, "");  // the hub's empty message wins over "Blocked Bo"
    EXPECT_FALSE(state.statusIsError);
}

// The send to person 2 is held in the hub while the conversation changes to person 3, so its end
// falls into the other conversation.
TEST(SocialState, ASendFinishingAfterASwitchKeepsTheNewDraft) {
    FakeHub hub;
    std::atomic<bool> release{false};
    hub.on("POST", "/api/messages/\\d+", [&](FakeHubState&, const HubCall&, httplib::Response& r) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        test::replyJson(r, 200, json::object());
    });
    hub.on("GET", "/api/messages/\\d+", [](FakeHubState&, const HubCall&, httplib::Response& r) {
        test::replyJson(r, 200, {{"canSend", true}});
    });
    SocialState state;
    state.client = HubClient(hub.url());
    state.openConversation({2, "Bo", {}});
    std::snprintf(state.messageText, sizeof state.messageText, " \n\t");
    EXPECT_FALSE(state.sendMessage());  // only blanks: nothing is sent, the text stays
    EXPECT_STREQ(state.messageText, " \n\t");
    std::snprintf(state.messageText, sizeof state.messageText, " hello ");
    ASSERT_TRUE(state.sendMessage());
    state.openConversation({3, "Cy", {}});
    // Written after the switch, so this is the text in the buffer when the send ends, whatever
    // opening a conversation does to it.
    std::snprintf(state.messageText, sizeof state.messageText, "draft for Cy");
    release = true;
    ASSERT_TRUE(pollUntil(state, [&] { return !state.sendTask.busy(); }));
    // Clearing the text box at the end of a send without looking at who is open would wipe this
    // draft.
    EXPECT_STREQ(state.messageText, "draft for Cy");
    const auto requests = hub.requests();
    const auto post = std::find_if(requests.begin(), requests.end(),
                                   [](const test::RecordedRequest& r) { return r.method == "POST"; });
    ASSERT_NE(post, requests.end());
    // The message still went to the person it was written for, though person 3 was open when the
    // send finished.
    EXPECT_EQ(post->path, "/api/messages/2");
    EXPECT_EQ(json::parse(post->body)["body"], " hello ");  // sent as typed, not trimmed
}

TEST(SocialState, AProfileAnswerReachesOnlyTheProfileThatIsOpen) {
    FakeHub hub;
    std::atomic<bool> release{false};
    hub.on("GET", "/api/users/(\\d+)", [&](FakeHubState&, const HubCall& call, httplib::Response& r) {
        if (call.captures.at(0) == "5") {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        test::replyJson(r, 200, {{"id", std::stod(call.captures.at(0))}, {"name", "P" + call.captures.at(0)}});
    });
    hub.on("GET", "/api/users", [](FakeHubState&, const HubCall&, httplib::Response& r) {
        test::replyJson(r, 200, {{"id", 8}, {"name", "Dee"}});
    });
    SocialState state;
    state.client = HubClient(hub.url());
    state.openProfile(5, "P5");
    state.openProfile(6, "P6");
    // From here the answers for 5 and 6 may come in either order, and the profile has to be P6 in
    // both cases.
    release = true;
    ASSERT_TRUE(pollUntil(state, [&] { return state.userProfile.has_value(); }));
    EXPECT_EQ(state.userProfile->person.name, "P6");

    // Opened by name, it continues by the id the hub gave.
    state.openProfile(0, "Dee");
    // The old profile must be gone at once. Otherwise the wait below would end on P6 before the
    // answer for Dee came.
    EXPECT_FALSE(state.userProfile.has_value());
    ASSERT_TRUE(pollUntil(state, [&] { return state.userProfile.has_value(); }));
    // The call passed 0 and a name, so 8 can only have come from the hub's answer.
    EXPECT_EQ(*state.profileTargetId, 8);
}

TEST(SocialState, NothingFromBeforeASignOutIsApplied) {
    FakeHub hub;
    // The first user's chat answer comes late; the next user's at once.
    hub.queueReply("GET", "/api/messages/2",
                   {200, {{"canSend", true}, {"messages", {{{"id", 1}, {"body", "old"}}}}}, std::nullopt, 0.5,
                    "Bearer first"});
    hub.on("GET", "/api/messages/\\d+", [&](FakeHubState&, const HubCall&, httplib::Response& r) {
        test::replyJson(r, 200, {{"canSend", false}});
    });
    SocialState state;
    state.client = HubClient(hub.url());
    state.client.authorization = "Bearer first";
    state.openConversation({2, "Bo", {}});
    const std::uint64_t before = state.generation();
    // Ends the session while the first request is still unanswered. The changed generation and the
    // closed conversation are visible without another poll.
    state.endSession();
    EXPECT_NE(state.generation(), before);
    EXPECT_FALSE(state.conversationWith.has_value());
    state.client.authorization = "Bearer next";
    // The next user opens the same id while the old answer is still on its way: their own request
    // starts at once instead of waiting for the old one.
    state.openConversation({2, "Bo", {}});
    // The two answers differ in canSend, true for the first user and false for the next, so the
    // value tells whose answer was applied.
    ASSERT_TRUE(pollUntil(state, [&] { return state.chat.has_value(); }));
    EXPECT_FALSE(state.chat->canSend);
    // Keeps polling for at least 0.8 seconds more, so that the late answer has time to arrive.
    // Without this the checks below could pass merely because it was not there yet.
    for (int i = 0; i < 80; ++i) {
        state.poll(0.0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Two requests show that the second user's question was really sent and not answered by the
    // first one's.
    EXPECT_EQ(hub.requestCount("/api/messages/2"), 2u);
    EXPECT_FALSE(state.chat->canSend);
    EXPECT_TRUE(state.chat->messages.empty());
}

}  // namespace
}  // namespace orvane
