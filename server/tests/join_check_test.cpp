// The join check of hub mode and the published game's download and install.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "engine/files/package.h"
#include "engine/files/sha256.h"
#include "engine/files/tests/temp_folder.h"
#include "hub/signing.h"
#include "server/join_check.h"
#include "server/tests/hub_fixture.h"
#include "server/tests/log_capture.h"

namespace orvane {
namespace {

// Signs join tokens with freshly made keys and checks them against this fixed time, so that expiry
// does not depend on the clock. A token that passes yields an identity, but its nonce enters
// usedNonces only once admitted() is called on that identity; the check helper does both steps,
// and one test leaves out the second on purpose. The functions that keep the nonce table are also
// tested alone. The HubGameInstall tests then register with the fake hub and install its package
// into a temporary cache.
constexpr std::int64_t kNow = 1700000000;

// Holds what a server knows after registering: the hub's public key, its own registration and the
// nonces used so far. They are new for each test, so a nonce used in one is free in the next.
class JoinCheck : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(signing::generateKeyPair(privatePem, publicPem));
        // The second pair plays a stranger, whose signatures are well formed but do not fit key.
        ASSERT_TRUE(signing::generateKeyPair(otherPrivatePem, otherPublicPem));
        key = signing::publicKeyFromPem(publicPem);
        // Only the server id and game id are filled in, with the values that claims() carries.
        registration.serverId = "srv-1";
        registration.gameId = 7;
    }

    // Claims that pass as they stand: right server, right game, and 60 seconds left at kNow. A
    // test that needs a second admission has to pass another nonce.
    static nlohmann::json claims(const std::string& nonce = "n-1") {
        return {{"v", 1},          {"uid", 42},         {"name", "Ada"}, {"game", 7},
                {"server", "srv-1"}, {"exp", kNow + 60}, {"nonce", nonce}};
    }
    std::string sign(const nlohmann::json& payload, const std::string& pem) const {
        return signing::signToken(signing::privateKeyFromPem(pem), payload.dump());
    }
    std::string sign(const nlohmann::json& payload) const { return sign(payload, privatePem); }

    // Checks the token and, when it passes, lets the player in as the network server does.
    std::optional<PlayerIdentity> check(const std::string& token, std::string& error, std::int64_t now = kNow) {
        auto identity = verifyHubJoinToken(key, registration, usedNonces, token, now, error);
        // Without this call the token would stay usable, since passing the check alone records
        // nothing.
        if (identity) identity->admitted();
        return identity;
    }

    std::string privatePem, publicPem, otherPrivatePem, otherPublicPem;
    signing::Key key;
    ServerRegistration registration;
    UsedNonces usedNonces;
};

TEST_F(JoinCheck, RefusesTokensWithTheirSentences) {
    // Changes single claims of a valid token, so each refusal can be traced to that one change.
    const auto with = [](nlohmann::json patch) {
        nlohmann::json payload = claims();
        payload.merge_patch(patch);
        return payload;
    };
    // The stranger's token has valid claims, so its signature is the only thing wrong. Server ids
    // are compared exactly, including case, and a wrong game gives the same sentence as a wrong
    // server.
    const struct {
        const char* name;
        std::string token;
        const char* error;
    } cases[] = {
        {"signed by someone else", sign(claims(), otherPrivatePem), "The join token was not signed by the hub"},
        {"expired", sign(with({{"exp", kNow - 1}})), "The join token has expired"},
        {"empty", "", "The join token is malformed"},
        {"not a token", "hello", "The join token is malformed"},
        {"another server", sign(with({{"server", "srv-2"}})), "The join token is for a different server"},
        {"server differing in case", sign(with({{"server", "SRV-1"}})), "The join token is for a different server"},
        {"another game", sign(with({{"game", 8}})), "The join token is for a different server"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(check(c.token, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    EXPECT_TRUE(usedNonces.empty()) << "refused tokens leave no trace";
}

TEST_F(JoinCheck, GivesTheIdentityOfTheClaims) {
    nlohmann::json payload = claims();
    payload["avatar"] = {{"bodyColors",
                          {{"head", "#FF0000"},
                           {"torso", "#00FF00"},
                           {"leftArm", "#0000FF"},
                           {"rightArm", "#FFFFFF"},
                           {"leftLeg", "#000000"},
                           {"rightLeg", "#808080"}}},
                         {"shirt", "asset://12"}};
    // The outermost braces make an array and the next ones its single object, so this is a list
    // with one club.
    payload["clubs"] = {{{"id", 3}, {"role", "Admin"}}};
    std::string error;
    const auto identity = check(sign(payload), error);
    ASSERT_TRUE(identity) << error;
    EXPECT_EQ(identity->userId, 42);
    EXPECT_EQ(identity->name, "Ada");
    ASSERT_TRUE(identity->avatar);
    EXPECT_EQ(identity->avatar->shirt, "asset://12");
    EXPECT_EQ(identity->clubs, (std::vector<ClubMembership>{{3, ClubRole::Admin}}));

    // Needs a new nonce, because the first check already used up n-1 and would have this token
    // refused.
    payload = claims("n-2");
    // A null avatar counts as none and is not an error. The clubs claim is missing altogether and
    // gives an empty list.
    payload["avatar"] = nullptr;
    const auto plain = check(sign(payload), error);
    ASSERT_TRUE(plain) << error;
    EXPECT_FALSE(plain->avatar);
    EXPECT_TRUE(plain->clubs.empty());
}

TEST_F(JoinCheck, EachTokenAdmitsOnce) {
    // Signed once and used twice, so both attempts present the very same text.
    const std::string token = sign(claims());
    std::string error;
    EXPECT_TRUE(check(token, error)) << error;
    EXPECT_FALSE(check(token, error));
    EXPECT_EQ(error, "The join token was already used");

    // Another token with the same nonce is the same permission.
    nlohmann::json renamed = claims();
    // The changed name gives a different payload and so a different token, while the nonce remains
    // n-1. The refusal shows that the nonce is what is remembered, not the token's text.
    renamed["name"] = "Bea";
    EXPECT_FALSE(check(sign(renamed), error));
    EXPECT_EQ(error, "The join token was already used");
}

TEST_F(JoinCheck, ATokenIsUsedUpOnlyWhenThePlayerIsLetIn) {
    const std::string token = sign(claims());
    std::string error;
    // Refused after the check (the server was full): the nonce is still free.
    EXPECT_TRUE(verifyHubJoinToken(key, registration, usedNonces, token, kNow, error)) << error;
    // The identity was dropped without admitted(), so the same token can be tried again, and the
    // next line succeeds with it.
    EXPECT_TRUE(usedNonces.empty());
    EXPECT_TRUE(check(token, error)) << error;
    EXPECT_EQ(usedNonces.count("n-1"), 1u);
    EXPECT_FALSE(check(token, error));
    EXPECT_EQ(error, "The join token was already used");
}

TEST_F(JoinCheck, ATokenForAnotherServerDoesNotUseUpItsNonce) {
    // Both tokens carry nonce n-1. If a nonce were recorded before the server id was compared, the
    // second token would be refused as used.
    nlohmann::json elsewhere = claims();
    elsewhere["server"] = "srv-2";
    std::string error;
    EXPECT_FALSE(check(sign(elsewhere), error));
    EXPECT_TRUE(check(sign(claims()), error)) << error;
}

TEST(UsedNonces, PruneKeepsEntriesUntilTheirExpiryHasPassed) {
    // The entries lie just before, at and just after the time 100 that is passed in.
    UsedNonces table = {{"a", 99}, {"b", 100}, {"c", 101}};
    // The result is the number of entries removed. Only a, with 99, has passed; b expires at
    // exactly 100 and is still kept, so the limit itself counts as valid.
    EXPECT_EQ(pruneUsedNonces(table, 100), 1u);
    EXPECT_EQ(table, (UsedNonces{{"b", 100}, {"c", 101}}));

    // At 100 the entry b still holds, so the nonce is refused, and its expiry is not moved to 500.
    EXPECT_FALSE(rememberNonce(table, "b", 500, 100));
    EXPECT_EQ(table.at("b"), 100) << "a nonce keeps its first expiry";
    // One second later b has passed and is dropped, so the nonce is accepted as new with expiry
    // 500. Entry c, at exactly 101, remains.
    EXPECT_TRUE(rememberNonce(table, "b", 500, 101)) << "once expired, an entry is forgotten";
    EXPECT_EQ(table, (UsedNonces{{"b", 500}, {"c", 101}}));
}

TEST(UnixSeconds, IsTheSystemClockInWholeSeconds) {
    const std::int64_t before = std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
    const std::int64_t now = unixSeconds();
    EXPECT_GE(now, before);
    // The clock may step into the next second between the two readings, so one more is allowed.
    EXPECT_LE(now, before + 1);
}

// Replaces the fixture's placeholder bytes with a package that can really be unpacked.
class HubGameInstall : public testing::HubFixture {
protected:
    void SetUp() override {
        // Has to come first: it publishes game 7 with other bytes, and the later publishGame for
        // the same id takes their place.
        HubFixture::SetUp();
        package = writePackage({{"game.json", "{}"}, {"scripts/Main.server.luau", "print(1)"}});
        hub.publishGame({7, "Obby", 3, 12, package});
    }

    // How many times the package was asked for.
    int downloads() const {
        int count = 0;
        // The comparison gives true or false, which is added as 1 or 0; rfind from position 0
        // matches only at the start of the path.
        for (const test::RecordedRequest& r : hub.requests()) count += r.path.rfind("/api/packages/", 0) == 0;
        return count;
    }

    std::string package;
    orvane::testing::TempFolder temp;
};

TEST_F(HubGameInstall, DownloadsOnceAndThenUsesTheInstalledCopy) {
    auto link = registeredLink();
    const auto cache = temp.path() / "games";
    testing::LogCapture log;
    std::string error;
    const auto folder = installHubGame(*link, cache, error);
    ASSERT_TRUE(folder) << error;
    // The folder is named after the package's hash. That is how a later call can find the
    // installed copy from the registration alone, and another version would get its own folder.
    EXPECT_EQ(*folder, cache / sha256Hex(package));
    EXPECT_EQ(orvane::testing::readFile(*folder / "scripts/Main.server.luau"), "print(1)");
    EXPECT_TRUE(log.contains("info: Downloading version 3 of the game"));
    EXPECT_EQ(downloads(), 1);
    EXPECT_TRUE(hub.requests().back().authorization.empty()) << "the package is fetched without credentials";

    testing::LogCapture again;
    // The same path comes back while the download count stays at 1 and nothing is logged, so the
    // hub was not asked for the package again.
    EXPECT_EQ(installHubGame(*link, cache, error), folder) << error;
    EXPECT_EQ(downloads(), 1);
    EXPECT_TRUE(again.lines().empty());
}

TEST_F(HubGameInstall, FailuresGiveTheirTexts) {
    // The first answer succeeds but its bytes have the wrong hash. In the second, the hub's own
    // text, "Gone", does not appear: a failed download is reported by its status.
    const struct {
        const char* name;
        std::function<void(test::HubCall, httplib::Response&)> answer;
        const char* error;
    } cases[] = {
        {"other bytes",
         [](test::HubCall, httplib::Response& r) { r.set_content("not the package", "application/octet-stream"); },
         "The downloaded game does not match what the hub published"},
        {"missing", [](test::HubCall, httplib::Response& r) { test::replyError(r, 404, "Gone"); },
         "The hub answered 404 Not Found"},
    };
    for (const auto& c : cases) {
        hub.on("GET", "/api/packages/.*",
               [answer = c.answer](test::FakeHubState&, const test::HubCall& call, httplib::Response& r) {
                   answer(call, r);
               });
        auto link = registeredLink();
        std::string error;
        // Both cases share one cache and one package hash. The second still reaches the hub and
        // fails there, which shows that the rejected download of the first left no copy that
        // passes for installed.
        EXPECT_FALSE(installHubGame(*link, temp.path() / "games", error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

}  // namespace
}  // namespace orvane
