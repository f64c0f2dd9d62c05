// The fake hub's server endpoints, driven the way the server program drives them.
#include <chrono>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>

#include "engine/files/sha256.h"
#include "hub/hub_client.h"
#include "hub/join_token.h"
#include "tests/fakehub/fake_hub.h"

namespace orvane {
namespace {

// Whole seconds since the Unix epoch, the fraction dropped. The wall clock is needed: a steady
// clock counts from an arbitrary start.
std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// GoogleTest builds a new fixture for each test, so no kick, revocation or republished game
// carries over from one to the next.
class FakeHubServers : public testing::Test {
protected:
    void SetUp() override {
        // Id, name, version, player limit and package content, in that order. The tests compare
        // against these literals, so a change here has to be made there too.
        hub.publishGame({7, "Obby", 3, 12, "package bytes"});
        hub.addGameKey("key-1", 7);
        hub.addInstanceToken("inst-1", 7);
        hub.setHeartbeatSeconds(2.5);
    }

    // Registers as the server program does and returns the answer.
    HubResponse registerWith(const std::string& credentials, const nlohmann::json& body) {
        HubClient client(hub.url());
        client.authorization = credentials;
        return client.post("/api/servers", body);
    }

    // Acts as a server that has registered: the secret from the answer takes the place of the game
    // key. Pass only an accepted registration, because operator[] on a const json requires the key
    // to exist.
    HubClient serverClient(const nlohmann::json& registration) {
        HubClient client(hub.url());
        client.authorization = "Server " + registration["secret"].get<std::string>();
        return client;
    }

    test::FakeHub hub;
};

TEST_F(FakeHubServers, RegisteringGivesTheGameAndTheJoinKey) {
    const HubResponse answer = registerWith("GameKey key-1", {{"port", 27015}, {"protocol", 6}, {"address", "a.b"}});
    ASSERT_EQ(answer.status, 200) << answer.error;
    const nlohmann::json& r = answer.body;
    EXPECT_EQ(r["gameId"], 7);
    EXPECT_EQ(r["gameName"], "Obby");
    EXPECT_EQ(r["version"], 3);
    EXPECT_EQ(r["maxPlayers"], 12);
    EXPECT_EQ(r["heartbeatSeconds"], 2.5);
    EXPECT_EQ(r["joinKey"], hub.joinPublicPem());
    EXPECT_EQ(r["package"]["hash"], sha256Hex("package bytes"));

    const auto server = hub.server(r["serverId"]);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->port, 27015);
    EXPECT_EQ(server->address, "a.b");
    EXPECT_EQ(server->credentials, "GameKey key-1");

    std::string error;
    EXPECT_EQ(HubClient(hub.url()).download(r["package"]["url"], 1000, error, {}), "package bytes") << error;
}

TEST_F(FakeHubServers, RegisteringIsRefusedWithReasons) {
    // Credentials that are unknown or absent give 401, and a body the hub cannot accept gives 400.
    // The first row shows that an instance token registers a server as well as a game key does.
    const struct {
        const char* name;
        std::string credentials;
        nlohmann::json body;
        int status;
    } cases[] = {
        {"instance token", "Instance inst-1", {{"port", 1}, {"protocol", 6}}, 200},
        {"unknown key", "GameKey nope", {{"port", 1}, {"protocol", 6}}, 401},
        {"no credentials", "", {{"port", 1}, {"protocol", 6}}, 401},
        {"another protocol", "GameKey key-1", {{"port", 1}, {"protocol", 5}}, 400},
        {"port as text", "GameKey key-1", {{"port", "1"}, {"protocol", 6}}, 400},
    };
    for (const auto& c : cases) {
        const HubResponse answer = registerWith(c.credentials, c.body);
        EXPECT_EQ(answer.status, c.status) << c.name;
        if (c.status != 200) {
            EXPECT_FALSE(answer.error.empty()) << c.name;
        }
    }
}

TEST_F(FakeHubServers, HeartbeatsCarryPlayersKicksAndVersions) {
    const nlohmann::json r = registerWith("GameKey key-1", {{"port", 1}, {"protocol", 6}}).body;
    const std::string id = r["serverId"];
    const HubClient client = serverClient(r);

    hub.kick(id, 5);
    HubResponse beat = client.post("/api/servers/" + id + "/heartbeat", {{"players", {5, 6}}});
    ASSERT_EQ(beat.status, 200) << beat.error;
    // Comparing the whole body also rules out extra members. The 5.0 matches an integer 5 too,
    // because the JSON library compares numbers by value.
    EXPECT_EQ(beat.body, nlohmann::json({{"latestVersion", 3}, {"kick", {5.0}}}));
    EXPECT_EQ(hub.server(id)->players, (std::vector<std::int64_t>{5, 6}));
    EXPECT_EQ(hub.server(id)->heartbeats, 1);

    hub.publishGame({7, "Obby", 4, 12, "newer bytes"});
    // The kick went out with the previous beat, so this answer has no kick member at all. The
    // array() call is spelled out because empty braces would not give an empty JSON array.
    beat = client.post("/api/servers/" + id + "/heartbeat", {{"players", nlohmann::json::array()}});
    EXPECT_EQ(beat.body, nlohmann::json({{"latestVersion", 4}}));

    HubClient wrong(hub.url());
    wrong.authorization = "Server nope";
    EXPECT_EQ(wrong.post("/api/servers/" + id + "/heartbeat", {{"players", {1}}}).status, 403);

    // Revoking keeps the server known, so even its valid secret now gets 403, with the reason as
    // the error. Forgetting it afterwards turns the same call into 404.
    hub.revokeServer(id, "This game was taken down");
    beat = client.post("/api/servers/" + id + "/heartbeat", {{"players", {1}}});
    EXPECT_EQ(beat.status, 403);
    EXPECT_EQ(beat.error, "This game was taken down");

    hub.forgetServer(id);
    EXPECT_EQ(client.post("/api/servers/" + id + "/heartbeat", {{"players", {1}}}).status, 404);
}

TEST_F(FakeHubServers, UnregisteringEndsTheServer) {
    const nlohmann::json r = registerWith("GameKey key-1", {{"port", 1}, {"protocol", 6}}).body;
    const std::string id = r["serverId"];
    EXPECT_EQ(serverClient(r).del("/api/servers/" + id).status, 204);
    EXPECT_TRUE(hub.server(id)->unregistered);
    // The record is still readable through hub.server, yet the secret that worked a moment ago now
    // gets 404 rather than 403.
    EXPECT_EQ(serverClient(r).post("/api/servers/" + id + "/heartbeat", {{"players", {1}}}).status, 404);
}

TEST_F(FakeHubServers, JoinTokensVerifyWithTheKeyHandedToServers) {
    const nlohmann::json r = registerWith("GameKey key-1", {{"port", 1}, {"protocol", 6}}).body;
    std::string error;
    const auto key = signing::joinKeyFromPem(r["joinKey"].get<std::string>(), error);
    ASSERT_TRUE(key) << error;
    // The key comes from the registration answer and the token from the hub, so this proves that
    // the two belong together.
    const auto claims = signing::checkJoinToken(*key, hub.joinTokenFor(r["serverId"], 99, "Ada"), nowSeconds(), error);
    ASSERT_TRUE(claims) << error;
    EXPECT_EQ(claims->server, r["serverId"]);
    EXPECT_EQ(claims->game, 7);
    EXPECT_EQ(claims->uid, 99);
    EXPECT_NE(hub.joinTokenFor(r["serverId"], 99, "Ada"), hub.joinTokenFor(r["serverId"], 99, "Ada"))
        << "every token has a nonce of its own";

    // The hub passes this text on as it is and registration still succeeds, so a server can be
    // given a key it cannot read.
    hub.setJoinKeyText("not a key");
    const nlohmann::json again = registerWith("GameKey key-1", {{"port", 1}, {"protocol", 6}}).body;
    EXPECT_EQ(again["joinKey"], "not a key");
}

}  // namespace
}  // namespace orvane
