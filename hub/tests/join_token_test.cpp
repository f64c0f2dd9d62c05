#include <cstdint>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "hub/join_token.h"
#include "hub/signing.h"

namespace orvane {
namespace {

constexpr std::int64_t kNow = 1700000000;

class JoinTokens : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(signing::generateKeyPair(privatePem, publicPem));
        ASSERT_TRUE(signing::generateKeyPair(otherPrivatePem, otherPublicPem));
        key = signing::publicKeyFromPem(publicPem);
    }

    static nlohmann::json claims() {
        return {{"v", 1},          {"uid", 42},         {"name", "Ada"}, {"game", 7},
                {"server", "srv-1"}, {"exp", kNow + 60}, {"nonce", "n-1"}};
    }
    std::string sign(const std::string& payload, const std::string& pem) const {
        return signing::signToken(signing::privateKeyFromPem(pem), payload);
    }
    std::string sign(const nlohmann::json& payload) const { return sign(payload.dump(), privatePem); }

    std::string privatePem, publicPem, otherPrivatePem, otherPublicPem;
    signing::Key key;
};

TEST_F(JoinTokens, AGenuineTokenGivesItsClaims) {
    nlohmann::json payload = claims();
    payload["avatar"] = {{"bodyColors", {1, 2}}};
    payload["clubs"] = {{{"id", 3}}};
    payload["extra"] = "ignored";
    std::string error;
    const auto result = signing::checkJoinToken(key, sign(payload), kNow, error);
    ASSERT_TRUE(result) << error;
    EXPECT_EQ(result->uid, 42);
    EXPECT_EQ(result->name, "Ada");
    EXPECT_EQ(result->game, 7);
    EXPECT_EQ(result->server, "srv-1");
    EXPECT_EQ(result->exp, kNow + 60);
    EXPECT_EQ(result->nonce, "n-1");
    EXPECT_EQ(result->avatar, payload["avatar"]);
    EXPECT_EQ(result->clubs, payload["clubs"]);
}

TEST_F(JoinTokens, ForgedAndDamagedTokensAreRefused) {
    const std::string good = sign(claims());
    const std::size_t dot = good.find('.');
    std::string changedPayload = good;
    changedPayload[5] = changedPayload[5] == 'a' ? 'b' : 'a';
    nlohmann::json expired = claims();
    expired["exp"] = kNow - 1;
    nlohmann::json padded = claims();
    padded["pad"] = std::string(3200, 'x');

    const struct {
        const char* name;
        std::string token;
        std::string error;
    } cases[] = {
        {"changed payload", changedPayload, "The join token was not signed by the hub"},
        {"other key", sign(claims().dump(), otherPrivatePem), "The join token was not signed by the hub"},
        {"other key and expired", sign(expired.dump(), otherPrivatePem), "The join token was not signed by the hub"},
        {"truncated signature", good.substr(0, good.size() - 1), "The join token is malformed"},
        {"signature cut off", good.substr(0, dot + 1), "The join token is malformed"},
        {"no signature", good.substr(0, dot), "The join token is malformed"},
        {"extra dot at the end", good + ".", "The join token is malformed"},
        {"extra part", good + "." + good.substr(dot + 1), "The join token is malformed"},
        {"expired", sign(expired), "The join token has expired"},
        {"oversize", sign(padded), "The join token is malformed"},
        {"empty", "", "The join token is malformed"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(signing::checkJoinToken(key, c.token, kNow, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST_F(JoinTokens, TheClaimsMustHaveTheirTypes) {
    const auto with = [](const char* member, const nlohmann::json& value) {
        nlohmann::json payload = claims();
        payload[member] = value;
        return payload;
    };
    const auto without = [](const char* member) {
        nlohmann::json payload = claims();
        payload.erase(member);
        return payload;
    };
    const struct {
        const char* name;
        std::string payload;
        bool accepted;
    } cases[] = {
        {"uid and game as floats", R"({"v":1,"uid":42.5,"name":"a","game":7.25,"server":"s","exp":1700000060,"nonce":"n"})",
         true},
        {"exp as an unsigned number", with("exp", std::uint64_t{kNow + 60}).dump(), true},
        {"avatar as an array is ignored", with("avatar", nlohmann::json::array({1})).dump(), true},
        {"clubs as an object is ignored", with("clubs", nlohmann::json::object()).dump(), true},
        {"v written 1.0", R"({"v":1.0,"uid":1,"name":"a","game":1,"server":"s","exp":1700000060,"nonce":"n"})", true},
        {"wrong v", with("v", 2).dump(), false},
        {"v with a fraction", with("v", 1.5).dump(), false},
        {"v as text", with("v", "1").dump(), false},
        {"v missing", without("v").dump(), false},
        {"float exp", R"({"v":1,"uid":1,"name":"a","game":1,"server":"s","exp":1700000060.0,"nonce":"n"})", false},
        {"uid as text", with("uid", "42").dump(), false},
        {"name as a number", with("name", 5).dump(), false},
        {"game missing", without("game").dump(), false},
        {"server as null", with("server", nullptr).dump(), false},
        {"nonce missing", without("nonce").dump(), false},
        {"exp as text", with("exp", "1700000060").dump(), false},
        {"an array", "[1]", false},
        {"not JSON", "{", false},
        {"invalid UTF-8", std::string("{\"v\":1,\"name\":\"\xc3\x28\"}"), false},
        {"nested too deep", std::string(1000, '[') + std::string(1000, ']'), false},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto result = signing::checkJoinToken(key, sign(c.payload, privatePem), kNow, error);
        EXPECT_EQ(result.has_value(), c.accepted) << c.name;
        EXPECT_EQ(error, c.accepted ? "" : "The join token is malformed") << c.name;
    }
}

TEST_F(JoinTokens, OptionalMembersOfOtherTypesGiveNull) {
    nlohmann::json payload = claims();
    payload["avatar"] = nlohmann::json::array({1});
    payload["clubs"] = nlohmann::json::object();
    std::string error;
    const auto result = signing::checkJoinToken(key, sign(payload), kNow, error);
    ASSERT_TRUE(result) << error;
    EXPECT_TRUE(result->avatar.is_null());
    EXPECT_TRUE(result->clubs.is_null());
}

TEST_F(JoinTokens, ExpiryIncludesItsLastSecond) {
    nlohmann::json payload = claims();
    payload["exp"] = kNow;
    std::string error;
    EXPECT_TRUE(signing::checkJoinToken(key, sign(payload), kNow, error));
    EXPECT_FALSE(signing::checkJoinToken(key, sign(payload), kNow + 1, error));
    EXPECT_EQ(error, "The join token has expired");
}

TEST_F(JoinTokens, AnExpiryBeyondTheSignedRangeStaysInTheFuture) {
    const std::string payload =
        R"({"v":1,"uid":1,"name":"a","game":1,"server":"s","exp":18446744073709551615,"nonce":"n"})";
    std::string error;
    const auto result = signing::checkJoinToken(key, sign(payload, privatePem), kNow, error);
    ASSERT_TRUE(result) << error;
    EXPECT_EQ(result->exp, INT64_MAX);
}

TEST_F(JoinTokens, AWellSignedExpiredTokenWithABadShapeIsMalformed) {
    nlohmann::json payload = claims();
    payload["exp"] = kNow - 100;
    payload["uid"] = "x";
    std::string error;
    EXPECT_FALSE(signing::checkJoinToken(key, sign(payload), kNow, error));
    EXPECT_EQ(error, "The join token is malformed");
}

TEST_F(JoinTokens, LengthIsCheckedBeforeTheSignature) {
    // A token is base64url(payload) + "." + 86 characters; payloads of 3006 and 3007 bytes give
    // tokens of 4095 and 4097 bytes (base64url never ends on a length of 4096 here).
    const auto tokenOfPayloadSize = [&](std::size_t size) {
        nlohmann::json payload = claims();
        payload["pad"] = "";
        payload["pad"] = std::string(size - payload.dump().size(), 'x');
        return sign(payload);
    };
    std::string error;
    const std::string longest = tokenOfPayloadSize(3006);
    ASSERT_EQ(longest.size(), 4095u);
    EXPECT_TRUE(signing::checkJoinToken(key, longest, kNow, error)) << error;

    const std::string over = tokenOfPayloadSize(3007);
    ASSERT_EQ(over.size(), 4097u);
    EXPECT_FALSE(signing::checkJoinToken(key, over, kNow, error));
    EXPECT_EQ(error, "The join token is malformed");
}

TEST_F(JoinTokens, TheJoinKeyMustBeAP256PublicKey) {
    EVP_PKEY* p384 = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-384");
    const std::string p384Pem = signing::toPem(p384, false);
    EVP_PKEY_free(p384);
    for (const std::string& pem : {p384Pem, privatePem, std::string("garbage"), std::string()}) {
        std::string error;
        EXPECT_FALSE(signing::joinKeyFromPem(pem, error));
        EXPECT_EQ(error, "The hub's join key is not a P-256 public key");
    }
    std::string error;
    EXPECT_TRUE(signing::joinKeyFromPem(publicPem, error));
    EXPECT_EQ(error, "");
}

}  // namespace
}  // namespace orvane
