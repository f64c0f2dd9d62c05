// The social requests as the hub receives them, and how their answers read.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "hub/hub_client.h"
#include "player/social/social_rules.h"
#include "tests/fakehub/fake_hub.h"

namespace orvane {
namespace {

using nlohmann::json;

// Sends each built request to a fake hub and compares what the hub recorded, so the builders,
// sendSocialRequest() and the client's encoding are checked together.
TEST(SocialRequests, MethodsPathsAndBodiesReachTheHub) {
    test::FakeHub hub;
    // The catch-all patterns answer 200 to any path, so a wrong path shows up in the comparison
    // with the recorded request and not as an unanswered call.
    hub.on("POST", "/api/.*", [](test::FakeHubState&, const test::HubCall&, httplib::Response& r) {
        test::replyJson(r, 200, json::object());
    });
    hub.on("PATCH", "/api/.*", [](test::FakeHubState&, const test::HubCall&, httplib::Response& r) {
        test::replyJson(r, 200, json::object());
    });
    hub.on("DELETE", "/api/.*", [](test::FakeHubState&, const test::HubCall&, httplib::Response& r) {
        test::replyJson(r, 200, json::object());
    });
    HubClient client(hub.url());
    client.authorization = "Bearer t";

    // The id is 2^32 + 1. Squeezed into 32 bits it would become 1, and the paths below would end
    // in the wrong number.
    const Person bo{4294967297.0, "Bo", {}};
    Club open;
    open.id = 7;
    Club byRequest = open;
    // Differs from the first club only in this flag: joining uses the same call, but the success
    // text becomes "Asked to join".
    byRequest.open = false;
    struct Case {
        SocialRequest request;
        const char* method;
        const char* path;
        const char* body;  // as the hub received it; "" for none
        const char* done;
    };
    const Case cases[] = {
        {addFriend("Bo Dee"), "POST", "/api/friends/requests", R"({"name":"Bo Dee"})", "Sent"},
        {acceptFriend(bo), "POST", "/api/friends/requests/4294967297/accept", "null", "You're friends with Bo"},
        {declineFriend(5), "POST", "/api/friends/requests/5/decline", "null", "Declined"},
        {cancelFriendRequest(5), "DELETE", "/api/friends/requests/5", "", "Cancelled"},
        {unfriend(bo), "DELETE", "/api/friends/4294967297", "", "You're no longer friends with Bo"},
        {blockPerson(bo), "POST", "/api/blocks", R"({"userId":4294967297})", "Blocked Bo"},
        {unblockPerson(bo), "DELETE", "/api/blocks/4294967297", "", "Unblocked Bo"},
        {saveAboutMe("hi"), "PATCH", "/api/me/profile", R"({"aboutMe":"hi"})", "Saved"},
        {leaveClub(7), "POST", "/api/clubs/7/leave", "null", "You left"},
        {takeBackClubRequest(7), "POST", "/api/clubs/7/leave", "null", "Request taken back"},
        {joinClub(open), "POST", "/api/clubs/7/join", "null", "You joined"},
        {joinClub(byRequest), "POST", "/api/clubs/7/join", "null", "Asked to join"},
        {postOnWall(7, "News"), "POST", "/api/clubs/7/posts", R"({"body":"News"})", "Posted"},
        {removePost(7, 3), "DELETE", "/api/clubs/7/posts/3", "", "Removed"},
        {acceptClubRequest(7, bo), "POST", "/api/clubs/7/requests/4294967297/accept", "null", "Bo joined"},
        {declineClubRequest(7, 5), "POST", "/api/clubs/7/requests/5/decline", "null", "Declined"},
        {startClub({"Builders", "We build", "asset://9", true}), "POST", "/api/clubs",
         R"({"description":"We build","iconAssetId":9,"name":"Builders","open":true})", "Started"},
        {saveClub(7, {"Builders", "", "", false}), "PATCH", "/api/clubs/7",
         R"({"description":"","name":"Builders","open":false})", "Saved"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.request.doneMessage, c.done) << c.path;
        const HubResponse response = sendSocialRequest(client, c.request);
        EXPECT_EQ(response.status, 200) << c.path;
        const std::vector<test::RecordedRequest> seen = hub.requests();
        // Stops the test here, because back() on an empty vector is undefined behaviour.
        ASSERT_FALSE(seen.empty());
        // The hub keeps its whole record across the loop, so the last entry is the request just
        // sent.
        EXPECT_EQ(seen.back().method, c.method) << c.path;
        EXPECT_EQ(seen.back().path, c.path);
        EXPECT_EQ(seen.back().body, c.body) << c.path;
        EXPECT_EQ(seen.back().authorization, "Bearer t");
    }
}

// Checks readSocialOutcome() on prepared answers, without a hub. "Done" stands as the success text
// unless the answer has a message field.
TEST(SocialRequests, TheHubsMessageOverridesTheSuccessText) {
    struct Case {
        HubResponse response;
        const char* path;
        std::string error;
        std::string message;
        bool unauthorized;
        double clubId;
    };
    // A message field that is present but not text gives an empty message, not "Done". The club id
    // is set only for the exact path "/api/clubs" and a positive id: 77 passes, while -1 or the
    // path "/api/clubs/5" gives 0. Status 0 means no answer arrived; it reports an error but does
    // not ask for a sign-out, which takes a 401.
    const Case cases[] = {
        {{200, json::object(), ""}, "/api/blocks", "", "Done", false, 0},
        {{200, {{"message", "Blocked for good"}}, ""}, "/api/blocks", "", "Blocked for good", false, 0},
        {{200, {{"message", ""}}, ""}, "/api/blocks", "", "", false, 0},       // an empty message stays empty
        {{200, {{"message", 5}}, ""}, "/api/blocks", "", "", false, 0},        // a message that is not text
        {{201, {{"id", 77}}, ""}, "/api/clubs", "", "Done", false, 77},        // a started club is opened
        {{200, json::object(), ""}, "/api/clubs", "", "Done", false, 0},      // no id, no club page
        {{200, {{"id", 77}}, ""}, "/api/clubs/5", "", "Done", false, 0},       // only starting sets it
        {{200, {{"id", -1}}, ""}, "/api/clubs", "", "Done", false, 0},
        {{200, nullptr, ""}, "/api/blocks", "", "Done", false, 0},
        {{401, nullptr, "Sign in first"}, "/api/blocks", "Sign in first", "", true, 0},
        {{0, nullptr, "Could not reach the hub (refused)"}, "/api/clubs", "Could not reach the hub (refused)", "", false, 0},
    };
    for (const Case& c : cases) {
        const SocialOutcome outcome = readSocialOutcome(c.response, c.path, "Done");
        // The body is printed on failure because several cases share a path.
        EXPECT_EQ(outcome.error, c.error) << c.response.body.dump();
        EXPECT_EQ(outcome.message, c.message) << c.response.body.dump();
        EXPECT_EQ(outcome.unauthorized, c.unauthorized);
        EXPECT_EQ(outcome.clubId, c.clubId) << c.response.body.dump();
    }
    // For a chat message the hub's text is ignored even on success, so only errors reach the
    // status line.
    const SocialOutcome sent = readSendOutcome({200, {{"message", "ok"}}, ""});
    EXPECT_TRUE(sent.message.empty());
    EXPECT_TRUE(sent.error.empty());
    EXPECT_TRUE(readSendOutcome({401, nullptr, "x"}).unauthorized);
}

}  // namespace
}  // namespace orvane
