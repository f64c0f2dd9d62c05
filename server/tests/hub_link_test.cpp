// The hub link: reading the registration, registering, heartbeats and what their answers do, and
// unregistering, against the fake hub.
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "engine/files/sha256.h"
#include "server/hub_link.h"
#include "server/tests/hub_fixture.h"
#include "server/tests/log_capture.h"

namespace orvane {
namespace {

using testing::HubFixture;
using testing::LogCapture;
using Status = HubLink::Status;

// Tests the hub link at two levels: parseServerRegistration is fed hand-made answers, such as
// patched copies of the complete one built here, and a HubLink talks to the fixture's fake hub. A
// link has to register before it can beat, because the heartbeat's interval, path and secret come
// from its registration. One update starts a heartbeat and a later one takes the answer, so beat
// keeps polling and returns that later status. The tests steer the hub through its own state or
// through hub.on, then read back what was sent from hub.requests().
nlohmann::json fullAnswer() {
    // The values all differ, so a parser that mixed up two members would be noticed. The join key
    // is plain text and no real key: parsing the answer does not check it, that happens later in
    // the serve loop.
    return {
        {"serverId", "srv-9"},
        {"secret", "s3cret"},
        {"gameId", 7},
        {"gameName", "Obby"},
        {"version", 3},
        {"maxPlayers", 12},
        {"package", {{"hash", std::string(64, 'a')}, {"url", "/api/packages/x"}}},
        {"joinKey", "PEM"},
        {"heartbeatSeconds", 2.5},
    };
}

TEST(ServerRegistrationAnswer, FullAnswerIsRead) {
    std::string error;
    const auto registration = parseServerRegistration({200, fullAnswer(), ""}, error);
    ASSERT_TRUE(registration) << error;
    EXPECT_EQ(registration->serverId, "srv-9");
    EXPECT_EQ(registration->secret, "s3cret");
    EXPECT_EQ(registration->gameId, 7);
    EXPECT_EQ(registration->gameName, "Obby");
    EXPECT_EQ(registration->version, 3);
    EXPECT_EQ(registration->maxPlayers, 12);
    EXPECT_EQ(registration->packageHash, std::string(64, 'a'));
    EXPECT_EQ(registration->packageUrl, "/api/packages/x");
    EXPECT_EQ(registration->joinKey, "PEM");
    // The fraction is kept, and 2.5 has an exact binary form, so comparing doubles with EXPECT_EQ
    // is sound here.
    EXPECT_EQ(registration->heartbeatSeconds, 2.5);
}

TEST(ServerRegistrationAnswer, OptionalMembersAndLimits) {
    // The interval falls back to 10 when it is missing and is raised to 1 when it is lower, so 0.2
    // and -5 both give 1. A missing game name becomes an empty string and is no reason to refuse.
    const struct {
        const char* name;
        nlohmann::json patch;  // merged into the full answer; null members are removed
        const char* gameName;
        double heartbeatSeconds;
    } cases[] = {
        {"no name, no interval", {{"gameName", nullptr}, {"heartbeatSeconds", nullptr}}, "", 10},
        {"interval below one second", {{"heartbeatSeconds", 0.2}}, "Obby", 1},
        {"negative interval", {{"heartbeatSeconds", -5}}, "Obby", 1},
    };
    for (const auto& c : cases) {
        nlohmann::json answer = fullAnswer();
        answer.merge_patch(c.patch);
        std::string error;
        const auto registration = parseServerRegistration({200, answer, ""}, error);
        ASSERT_TRUE(registration) << c.name << ": " << error;
        EXPECT_EQ(registration->gameName, c.gameName) << c.name;
        EXPECT_EQ(registration->heartbeatSeconds, c.heartbeatSeconds) << c.name;
    }
}

TEST(ServerRegistrationAnswer, AnswersThatCannotBeReadAreRefused) {
    // Each patch spoils one member and leaves the rest valid, so the refusal can have no other
    // cause. The two range cases cover both kinds of JSON number: 1e20 is a floating-point value,
    // and 4294967296 is an integer of 2^32 that would turn into 0 if it were simply cut to 32
    // bits.
    const struct {
        const char* name;
        nlohmann::json patch;
    } cases[] = {
        {"version as text", {{"version", "3"}}},
        {"no package", {{"package", nullptr}}},
        {"package without url", {{"package", {{"url", nullptr}}}}},
        {"hash as number", {{"package", {{"hash", 5}}}}},
        {"no server id", {{"serverId", nullptr}}},
        {"secret as number", {{"secret", 1}}},
        {"game id as text", {{"gameId", "7"}}},
        {"name as number", {{"gameName", 5}}},
        {"no join key", {{"joinKey", nullptr}}},
        {"player limit beyond 32 bits", {{"maxPlayers", 1e20}}},
        {"version beyond 32 bits", {{"version", 4294967296LL}}},
        {"interval as text", {{"heartbeatSeconds", "10"}}},
    };
    for (const auto& c : cases) {
        nlohmann::json answer = fullAnswer();
        // A merge patch goes into nested objects: {"package": {"url": null}} removes the url and
        // keeps the hash.
        answer.merge_patch(c.patch);
        std::string error;
        EXPECT_FALSE(parseServerRegistration({200, answer, ""}, error)) << c.name;
        EXPECT_EQ(error, "The hub's answer to registering was not understood") << c.name;
    }
    // The body itself has the wrong shape here: null, or a complete answer wrapped in an array,
    // which must not be unwrapped.
    for (const nlohmann::json& body : {nlohmann::json(), nlohmann::json::array({fullAnswer()})}) {
        std::string error;
        EXPECT_FALSE(parseServerRegistration({200, body, ""}, error)) << body.dump();
    }
}

// Adds nothing to the fixture but a suite name. GoogleTest builds a new fixture object for each
// test, so registrations and hub.on handlers do not leak from one test into the next.
class HubLinkTest : public HubFixture {};

TEST_F(HubLinkTest, RegisteringSendsPortProtocolAndAddressOnlyWhenGiven) {
    for (const std::string address : {"", "play.example"}) {
        auto link = makeLink(address);
        std::string error;
        // Starts at a value that is no HTTP status, so the 200 below proves that registerServer
        // wrote it.
        std::int32_t status = -1;
        const auto registration = link->registerServer(error, &status);
        ASSERT_TRUE(registration) << error;
        EXPECT_EQ(status, 200);
        // The registration is both returned and stored in the link; later heartbeats use the
        // stored one.
        EXPECT_EQ(link->registration().serverId, registration->serverId);
        EXPECT_EQ(registration->packageHash, sha256Hex("package bytes"));
        EXPECT_EQ(registration->heartbeatSeconds, 1);

        // Taken as a copy of the newest request. Both turns of the loop register at the same hub,
        // so the last entry belongs to this turn.
        const test::RecordedRequest sent = hub.requests().back();
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.path, "/api/servers");
        EXPECT_EQ(sent.authorization, "GameKey key-1");
        nlohmann::json expected = {{"port", 27015}, {"protocol", 6}};
        if (!address.empty()) expected["address"] = address;
        // The whole body is compared, so an address member that was sent empty would fail the
        // first turn just as a missing one would fail the second.
        EXPECT_EQ(nlohmann::json::parse(sent.body), expected);
    }
}

// The status tells three kinds of failure apart: 401 when the hub refuses, 200 when it accepts but
// its answer cannot be read, and 0 when no answer came at all.
TEST_F(HubLinkTest, RegisteringFailuresGiveTheirTexts) {
    HubLink refused(HubClient(hub.url()), "GameKey nope", 27015, "");
    std::string error;
    std::int32_t status = 0;
    EXPECT_FALSE(refused.registerServer(error, &status));
    EXPECT_EQ(status, 401);
    EXPECT_EQ(error, "The game key or instance token is not valid");

    // Takes the place of the hub's own registering from here on, with an answer that lacks nearly
    // all required members.
    hub.on("POST", "/api/servers", [](test::FakeHubState&, const test::HubCall&, httplib::Response& response) {
        test::replyJson(response, 200, {{"serverId", "x"}});
    });
    EXPECT_FALSE(makeLink()->registerServer(error, &status));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(error, "The hub's answer to registering was not understood");

    // Nothing is expected to listen on port 1 of this machine, so connecting fails without any hub
    // being involved.
    HubLink nowhere(HubClient("http://127.0.0.1:1"), "GameKey key-1", 27015, "");
    EXPECT_FALSE(nowhere.registerServer(error, &status));
    // The variable still held 200 from the call before, so 0 shows that it is also written when
    // the connection fails.
    EXPECT_EQ(status, 0);
    // rfind from position 0 is a prefix test. The rest of the text names the connection error and
    // may vary.
    EXPECT_EQ(error.rfind("Could not reach the hub (", 0), 0u) << error;
}

TEST_F(HubLinkTest, FirstHeartbeatWaitsForTheIntervalAndReportsPlayers) {
    auto link = registeredLink();
    const std::string id = link->registration().serverId;
    // Ids travel as 64-bit integers: the fraction is dropped towards zero, so 42.9 gives 42 and
    // -3.5 gives -3, and 1e300 is held at the largest value because converting it directly would
    // be undefined.
    const std::vector<double> players = {42.9, -3.5, 1e300};

    // The fixture's interval is 1 second. 0.6 is not enough to start a heartbeat, and the next 0.4
    // completes the second, so elapsed time adds up across calls.
    EXPECT_EQ(link->update(0.6, players), Status::Ok);
    EXPECT_FALSE(link->heartbeatPending()) << "no heartbeat at start-up";
    EXPECT_EQ(link->update(0.4, players), Status::Ok);
    ASSERT_TRUE(link->heartbeatPending());
    // Polls with no elapsed time, so the answer is taken without bringing a second heartbeat
    // nearer; the count of exactly 1 below relies on that.
    ASSERT_TRUE(testing::waitFor([&] {
        link->update(0, players);
        return !link->heartbeatPending();
    }));
    EXPECT_EQ(hub.server(id)->heartbeats, 1);
    EXPECT_EQ(hub.server(id)->players,
              (std::vector<std::int64_t>{42, -3, std::numeric_limits<std::int64_t>::max()}));
    // Heartbeats are signed in with the secret from the registration, no longer with the game key.
    EXPECT_EQ(hub.requests().back().authorization, "Server " + link->registration().secret);
}

TEST_F(HubLinkTest, KicksAreCollectedUntilTaken) {
    auto link = registeredLink();
    hub.on("POST", "/api/servers/([^/]+)/heartbeat",
           [](test::FakeHubState&, const test::HubCall&, httplib::Response& response) {
               // The text and the null in the list are skipped and do not spoil the numbers around
               // them, so one answer yields 5 and 7.
               test::replyJson(response, 200, {{"kick", {5, "x", 7.0, nullptr}}});
           });
    EXPECT_EQ(beat(*link), Status::Ok);
    EXPECT_EQ(beat(*link), Status::Ok);
    // Two heartbeats gave the same users and nothing was taken in between, so both pairs are
    // there, in order and with duplicates. Taking them empties the list, as the next line shows.
    EXPECT_EQ(link->takeSuspendedUsers(), (std::vector<double>{5, 7, 5, 7}));
    EXPECT_TRUE(link->takeSuspendedUsers().empty());
}

TEST_F(HubLinkTest, NewerPublishedVersionIsLoggedAtEveryHeartbeat) {
    const std::string notice =
        "warn: Version 4 of this game is published; new players go to servers running it. Restart this server "
        "when it is empty to update.";
    // The fixture's game is registered as version 3, so 4 is newer and 3 is not. A missing or
    // unreadable version counts as no news, and the heartbeat still succeeds.
    const struct {
        const char* name;
        nlohmann::json answer;
        bool logged;
    } cases[] = {
        {"newer", {{"latestVersion", 4}}, true},
        {"same", {{"latestVersion", 3}}, false},
        {"missing", nlohmann::json::object(), false},
        {"not a number", {{"latestVersion", "4"}}, false},
        {"not an object", nlohmann::json::array({4}), false},
    };
    // One link serves all cases. The newer version comes first, so the silent cases after it also
    // show that the link does not keep repeating an earlier answer.
    auto link = registeredLink();
    for (const auto& c : cases) {
        hub.on("POST", "/api/servers/([^/]+)/heartbeat",
               [answer = c.answer](test::FakeHubState&, const test::HubCall&, httplib::Response& response) {
                   test::replyJson(response, 200, answer);
               });
        // A new capture per case, so a notice logged for an earlier case cannot satisfy this one.
        LogCapture log;
        EXPECT_EQ(beat(*link), Status::Ok) << c.name;
        EXPECT_EQ(log.contains(notice), c.logged) << c.name;
    }
}

TEST_F(HubLinkTest, ForgottenServerRegistersAgainAndUsesTheNewRegistration) {
    auto link = registeredLink();
    // A copy is needed, because the link replaces its stored registration when it registers again.
    const ServerRegistration first = link->registration();
    hub.forgetServer(first.serverId);

    LogCapture log;
    // The refused heartbeat and the new registration happen within one beat: the link learns that
    // it is unknown, registers, and reports both as a single status.
    EXPECT_EQ(beat(*link, {8}), Status::Reregistered);
    EXPECT_TRUE(log.contains("warn: Registered with the hub again"));
    const ServerRegistration second = link->registration();
    EXPECT_NE(second.serverId, first.serverId);
    EXPECT_NE(second.secret, first.secret);

    EXPECT_EQ(beat(*link, {8}), Status::Ok);
    // The count is 1 because the refused heartbeat belonged to the old id.
    EXPECT_EQ(hub.server(second.serverId)->heartbeats, 1);
    EXPECT_EQ(hub.server(second.serverId)->players, std::vector<std::int64_t>{8});
    EXPECT_EQ(hub.requests().back().authorization, "Server " + second.secret);
}

TEST_F(HubLinkTest, RefusedHeartbeatsStopOrCarryOn) {
    // Builds a set-up that first makes the hub forget the server, which forces the link to
    // register again, and then applies more, which decides how that goes. more is captured by
    // value because the parameter is gone once forgetAnd returns.
    const auto forgetAnd = [](std::function<void(test::FakeHub&)> more) {
        return [more](test::FakeHub& hub, const std::string& id) {
            hub.forgetServer(id);
            more(hub);
        };
    };
    // The link stops when the hub removed the server or no longer accepts its key, since trying
    // again cannot help. Passing troubles, a 503 on registering or a 502 on the heartbeat, are
    // logged and give Ok so that the server plays on.
    const struct {
        const char* name;
        std::function<void(test::FakeHub&, const std::string&)> setUp;
        Status status;
        const char* logged;
    } cases[] = {
        {"revoked",
         [](test::FakeHub& hub, const std::string& id) { hub.revokeServer(id, "This game was taken down"); },
         Status::Stop, "warn: The hub removed this server: This game was taken down"},
        {"forgotten, and the key withdrawn",
         forgetAnd([](test::FakeHub& hub) { hub.withState([](test::FakeHubState& s) { s.gameKeys.clear(); }); }),
         Status::Stop, "warn: Could not register with the hub again: The game key or instance token is not valid"},
        {"forgotten, and registering fails otherwise",
         forgetAnd([](test::FakeHub& hub) {
             hub.on("POST", "/api/servers",
                    [](test::FakeHubState&, const test::HubCall&, httplib::Response& response) {
                        test::replyError(response, 503, "Try again later");
                    });
         }),
         Status::Ok, "warn: Could not register with the hub again: Try again later"},
        {"hub failing",
         [](test::FakeHub& hub, const std::string&) {
             hub.on("POST", "/api/servers/([^/]+)/heartbeat",
                    [](test::FakeHubState&, const test::HubCall&, httplib::Response& response) {
                        // No error text is sent, so the message falls back to the status and its
                        // standard name; the 503 case above sends a text, and that text is logged
                        // instead.
                        response.status = 502;
                    });
         },
         Status::Ok, "warn: Heartbeat failed: The hub answered 502 Bad Gateway"},
    };
    for (const auto& c : cases) {
        // Each case gets its own hub, because a revoked server, cleared keys or replaced handlers
        // would spoil the cases after it.
        test::FakeHub fresh;
        fresh.publishGame({7, "Obby", 3, 12, "package bytes"});
        fresh.addGameKey("key-1", 7);
        HubLink link(HubClient(fresh.url()), "GameKey key-1", 27015, "");
        std::string error;
        ASSERT_TRUE(link.registerServer(error)) << error;
        // Must follow registering: it needs the server's id, and some set-ups make registering
        // fail.
        c.setUp(fresh, link.registration().serverId);
        LogCapture log;
        EXPECT_EQ(beat(link), c.status) << c.name;
        EXPECT_TRUE(log.contains(c.logged)) << c.name;
    }
}

TEST_F(HubLinkTest, ServerIdIsEncodedInPaths) {
    // The prefix holds characters that would end or split a path if they were sent as they are.
    hub.setServerIdPrefix("eu west?shard=1&x#");
    auto link = registeredLink();
    const std::string id = link->registration().serverId;
    EXPECT_EQ(beat(*link), Status::Ok);
    EXPECT_EQ(hub.server(id)->heartbeats, 1);
    // The space becomes %20, and ?, =, & and # become %3F, %3D, %26 and %23. The 1 after %23 is
    // the end of the id itself and not part of the escape.
    EXPECT_EQ(hub.requests().back().target, "/api/servers/eu%20west%3Fshard%3D1%26x%231/heartbeat");

    link->unregister();
    EXPECT_TRUE(hub.server(id)->unregistered);
}

TEST_F(HubLinkTest, UnregisteringWaitsForTheRunningHeartbeat) {
    auto link = registeredLink();
    const ServerRegistration registration = link->registration();
    // Starts a heartbeat and leaves its answer untaken, so unregister meets one that is still
    // pending.
    link->update(1, {});
    ASSERT_TRUE(link->heartbeatPending());
    link->unregister();

    const std::vector<test::RecordedRequest> sent = hub.requests();
    // Guards the index below: with fewer than two requests, size() - 2 would wrap around to a huge
    // number.
    ASSERT_GE(sent.size(), 2u);
    // The heartbeat comes just before the DELETE. If unregister did not wait, the heartbeat could
    // reach the hub after the server had been removed.
    EXPECT_EQ(sent[sent.size() - 2].path, "/api/servers/" + registration.serverId + "/heartbeat");
    EXPECT_EQ(sent.back().method, "DELETE");
    EXPECT_EQ(sent.back().path, "/api/servers/" + registration.serverId);
    EXPECT_EQ(sent.back().authorization, "Server " + registration.secret);
    EXPECT_TRUE(hub.server(registration.serverId)->unregistered);
}

}  // namespace
}  // namespace orvane
