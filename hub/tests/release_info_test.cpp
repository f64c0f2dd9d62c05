#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hub/hub_client.h"
#include "hub/release_info.h"
#include "hub/release_key.h"
#include "hub/signing.h"
#include "tests/fakehub/fake_hub.h"

namespace orvane {
namespace {

const std::string kSha = std::string(64, 'a');

nlohmann::json goodPayload() {
    return {{"v", 1},       {"version", "0.2.0"}, {"minimumVersion", "0.1.0"}, {"url", "https://cdn.example/setup"},
            {"sha256", kSha}, {"size", 1000},       {"notes", "Fixes"}};
}

std::string signPayload(const std::string& payload) {
    std::string error;
    const std::string token = signing::signUpdateInfo(payload, test::testReleasePrivateKeyPem(), error);
    EXPECT_FALSE(token.empty()) << error;
    return token;
}

TEST(VersionRules, VersionTexts) {
    for (const char* text : {"0", "1.2.3.4", "123456.0", "0.1.13"}) EXPECT_TRUE(signing::isVersionText(text)) << text;
    for (const char* text : {"", "1.2.3.4.5", "1234567", "1.", ".1", "1..2", "a1", "1.2 ", "１"}) {
        EXPECT_FALSE(signing::isVersionText(text)) << text;
    }
}

TEST(VersionRules, Comparison) {
    const struct {
        const char *a, *b;
        int result;
    } cases[] = {
        {"1.10", "1.9", 1}, {"1.0", "1", 0},        {"2", "10", -1},    {"0.1.13", "0.1.13", 0},
        {"1.x", "1.0", 0},  {"1.2a", "1.2", 0},     {"1.2", "1.2.0.0", 0}, {"", "0", 0},
        {"0.1.12", "0.1.13", -1}, {"4294967296", "0", 0}, {"4294967295", "0", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(signing::compareVersions(c.a, c.b), c.result) << c.a << " vs " << c.b;
}

TEST(VersionRules, VersionPartMovesPastOnePart) {
    std::string_view rest = "12.x3.";
    EXPECT_EQ(signing::versionPart(rest), 12u);
    EXPECT_EQ(rest, "x3.");
    EXPECT_EQ(signing::versionPart(rest), 0u);
    EXPECT_EQ(rest, "");
}

TEST(VersionRules, UpdateAddresses) {
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://", true},
        {"https://cdn.example/setup.exe", true},
        {"HTTPS://cdn.example/setup.exe", false},
        {"http://cdn.example/setup.exe", false},
        {"http://127.0.0.1:8080/setup", true},
        {"http://localhost:8080/setup", true},
        {"http://localhost:8080", true},
        {"http://localhost/setup", false},
        {"http://127.0.0.1/setup", false},
        {"http://localhost:/setup", false},
        {"http://localhost:0/setup", false},
        {"http://localhost:65536/setup", false},
        // The host is the parsed one: user information or a longer name cannot pass for it.
        {"http://localhost:@other.host/", false},
        {"http://localhost:80@other.host/", false},
        {"http://127.0.0.1:80\\@other.host/", false},
        {"http://localhost:8080.other.host/", false},
        {"http://localhost.other.host:8080/", false},
        {"ftp://localhost:21/", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(signing::isAllowedUpdateUrl(c.url), c.allowed) << c.url;
}

TEST(ReleaseInformation, PayloadTextHasMembersInNameOrder) {
    const ReleaseInfo release{"0.2.0", "0.1.0", "https://x/y", kSha, 7, "é"};
    EXPECT_EQ(signing::updateInfoJson(release),
              R"({"minimumVersion":"0.1.0","notes":"é","sha256":")" + kSha +
                  R"(","size":7,"url":"https://x/y","v":1,"version":"0.2.0"})");
}

TEST(ReleaseInformation, ChecksEveryField) {
    const auto with = [](const char* member, const nlohmann::json& value) {
        nlohmann::json payload = goodPayload();
        payload[member] = value;
        return payload.dump();
    };
    const auto without = [](const char* member) {
        nlohmann::json payload = goodPayload();
        payload.erase(member);
        return payload.dump();
    };
    const struct {
        const char* name;
        std::string payload;
        bool accepted;
    } cases[] = {
        {"good", goodPayload().dump(), true},
        {"size 1", with("size", 1), true},
        {"size 1 GiB", with("size", 1073741824), true},
        {"size written as a whole float", with("size", 1000.0), true},
        {"notes missing", without("notes"), true},
        {"size 0", with("size", 0), false},
        {"size above 1 GiB", with("size", 1073741825), false},
        {"size negative", with("size", -1), false},
        {"size with a fraction", with("size", 1.5), false},
        {"size huge float", with("size", 1e300), false},
        {"size as text", with("size", "1000"), false},
        {"url as a number", with("url", 5), false},
        {"url plain http", with("url", "http://cdn.example/setup"), false},
        {"url missing", without("url"), false},
        {"sha256 upper case", with("sha256", std::string(64, 'A')), false},
        {"sha256 of 63 digits", with("sha256", std::string(63, 'a')), false},
        {"version not dotted decimal", with("version", "1.2-beta"), false},
        {"minimumVersion missing", without("minimumVersion"), false},
        {"notes as a number", with("notes", 3), false},
        {"v 2", with("v", 2), false},
        {"v 1.5", with("v", 1.5), false},
        {"v as text", with("v", "1"), false},
        {"v missing", without("v"), false},
        {"not JSON", "{not json", false},
        {"an array", "[1]", false},
        {"invalid UTF-8", std::string("{\"v\":1,\"notes\":\"\xff\"}"), false},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto release = signing::verifyUpdateInfo(signPayload(c.payload), releasePublicKeyPem(), error);
        EXPECT_EQ(release.has_value(), c.accepted) << c.name;
        EXPECT_EQ(error, c.accepted ? "" : "The update information is malformed") << c.name;
    }
}

TEST(ReleaseInformation, ReadsTheFields) {
    std::string error;
    const auto release = signing::verifyUpdateInfo(signPayload(goodPayload().dump()), releasePublicKeyPem(), error);
    ASSERT_TRUE(release) << error;
    EXPECT_EQ(release->version, "0.2.0");
    EXPECT_EQ(release->minimumVersion, "0.1.0");
    EXPECT_EQ(release->url, "https://cdn.example/setup");
    EXPECT_EQ(release->sha256, kSha);
    EXPECT_EQ(release->size, 1000u);
    EXPECT_EQ(release->notes, "Fixes");
}

TEST(ReleaseInformation, RefusesTokensTheReleaseKeyDidNotSign) {
    std::string otherPrivate, otherPublic;
    ASSERT_TRUE(signing::generateKeyPair(otherPrivate, otherPublic));
    std::string error;
    const std::string good = signPayload(goodPayload().dump());
    std::string changed = good;
    changed[3] = changed[3] == 'a' ? 'b' : 'a';

    const struct {
        const char* name;
        std::string token;
        std::string key;
        std::string error;
    } cases[] = {
        {"another key", signing::signUpdateInfo(goodPayload().dump(), otherPrivate, error), std::string(releasePublicKeyPem()),
         "The update was not signed by Orvane"},
        {"payload changed", changed, std::string(releasePublicKeyPem()), "The update was not signed by Orvane"},
        {"built-in key unreadable", good, "not a key", "The update information is malformed"},
        {"built-in key of the signer's other half", good, otherPublic, "The update was not signed by Orvane"},
        {"longer than 16384 bytes", good + std::string(16384, 'A'), std::string(releasePublicKeyPem()),
         "The update information is malformed"},
        {"no dot", "abc", std::string(releasePublicKeyPem()), "The update information is malformed"},
    };
    for (const auto& c : cases) {
        std::string message;
        EXPECT_FALSE(signing::verifyUpdateInfo(c.token, c.key, message)) << c.name;
        EXPECT_EQ(message, c.error) << c.name;
    }
}

TEST(ReleaseInformation, SigningNeedsAP256PrivateKey) {
    std::string error;
    EXPECT_EQ(signing::signUpdateInfo("{}", releasePublicKeyPem(), error), "");
    EXPECT_EQ(error, "The release key is not a P-256 private key");
}

TEST(ReleaseInformation, FetchedFromTheHubAndVerified) {
    test::FakeHub hub;
    hub.setRelease({"0.1.14", "0.1.0", hub.url() + "/setup", kSha, 1234, "Notes"});
    std::string error;
    const auto token = HubClient(hub.url()).download("/api/client/release", signing::kMaxReleaseTokenBytes, error, {});
    ASSERT_TRUE(token) << error;
    const auto release = signing::verifyUpdateInfo(*token, releasePublicKeyPem(), error);
    ASSERT_TRUE(release) << error;
    EXPECT_EQ(release->version, "0.1.14");
    EXPECT_EQ(release->url, hub.url() + "/setup");
}

}  // namespace
}  // namespace orvane
