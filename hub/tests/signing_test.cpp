#include <random>
#include <string>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "hub/signing.h"

namespace orvane {
namespace {

std::string pemOf(EVP_PKEY* key, bool privateKey) {
    std::string pem = signing::toPem(key, privateKey);
    EVP_PKEY_free(key);
    return pem;
}

struct KeyPair {
    std::string privatePem, publicPem;
    signing::Key privateKey() const { return signing::privateKeyFromPem(privatePem); }
    signing::Key publicKey() const { return signing::publicKeyFromPem(publicPem); }
};

KeyPair newPair() {
    KeyPair pair;
    EXPECT_TRUE(signing::generateKeyPair(pair.privatePem, pair.publicPem));
    return pair;
}

TEST(Base64Url, EncodesWithoutPaddingInTheUrlSafeAlphabet) {
    const struct {
        std::string bytes, text;
    } cases[] = {
        {"", ""},
        {"f", "Zg"},
        {"fo", "Zm8"},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg"},
        {std::string{char(251), char(255)}, "-_8"},
        {std::string{char(0), char(0), char(0)}, "AAAA"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64UrlEncode(c.bytes), c.text);
        EXPECT_EQ(base64UrlDecode(c.text), c.bytes) << c.text;
    }
}

TEST(Base64Url, DecodesWhatItEncodes) {
    std::mt19937 random(7);
    for (int length = 0; length < 70; ++length) {
        std::string bytes(length, '\0');
        for (char& b : bytes) b = static_cast<char>(random());
        EXPECT_EQ(base64UrlDecode(base64UrlEncode(bytes)), bytes);
    }
}

TEST(Base64Url, RefusesCharactersOutsideTheAlphabet) {
    for (const std::string& text :
         {std::string("Zg=="), std::string("Zm9v+"), std::string("Zm9v/"), std::string("Zm 9v"), std::string("Zm9v."),
          std::string("Zm\0v", 4), std::string("Zé")}) {
        EXPECT_FALSE(base64UrlDecode(text)) << text;
    }
}

TEST(Base64Url, IgnoresLeftoverBits) {
    // "Zg" and "Zh" differ only in the four bits after the one byte they carry.
    EXPECT_EQ(base64UrlDecode("Zg"), "f");
    EXPECT_EQ(base64UrlDecode("Zh"), "f");
    EXPECT_EQ(base64UrlDecode("Z"), "");
}

TEST(SigningKeys, GeneratedPairsReadBackAndSign) {
    const KeyPair pair = newPair();
    ASSERT_TRUE(pair.privateKey());
    ASSERT_TRUE(pair.publicKey());
    EXPECT_TRUE(signing::isP256(signing::rawKey(pair.publicKey())));
    EXPECT_EQ(signing::toPem(signing::rawKey(pair.publicKey()), false), pair.publicPem);
    EXPECT_EQ(signing::toPem(signing::rawKey(pair.privateKey()), true), pair.privatePem);
    // The private key also gives its public half.
    EXPECT_EQ(signing::toPem(signing::rawKey(pair.privateKey()), false), pair.publicPem);

    const std::string token = signing::signToken(pair.privateKey(), R"({"v":1})");
    std::string error;
    EXPECT_EQ(signing::verifyToken(pair.publicKey(), token, 4096, error), R"({"v":1})");
}

TEST(SigningKeys, OnlyP256KeysOfTheRightKindAreRead) {
    const KeyPair pair = newPair();
    const std::string p384 = pemOf(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-384"), false);
    const std::string p384Private = pemOf(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-384"), true);
    const std::string rsa = pemOf(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(1024)), false);
    ASSERT_FALSE(p384.empty());
    ASSERT_FALSE(rsa.empty());

    EXPECT_FALSE(signing::publicKeyFromPem(p384));
    EXPECT_FALSE(signing::privateKeyFromPem(p384Private));
    EXPECT_FALSE(signing::publicKeyFromPem(rsa));
    EXPECT_FALSE(signing::privateKeyFromPem(pair.publicPem));
    EXPECT_FALSE(signing::publicKeyFromPem(pair.privatePem));
    EXPECT_FALSE(signing::publicKeyFromPem(""));
    EXPECT_FALSE(signing::publicKeyFromPem("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"));
    EXPECT_FALSE(signing::isP256(nullptr));
    EXPECT_EQ(signing::toPem(nullptr, false), "");
}

TEST(SigningKeys, AnEncryptedPrivateKeyIsRefusedWithoutAskingForAPassword) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    BIO* bio = BIO_new(BIO_s_mem());
    char password[] = "secret";
    ASSERT_EQ(PEM_write_bio_PrivateKey(bio, key, EVP_aes_256_cbc(), nullptr, 0, nullptr, password), 1);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    const std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    EVP_PKEY_free(key);
    EXPECT_FALSE(signing::privateKeyFromPem(pem));
}

TEST(SignedTokens, HaveTheDocumentedShape) {
    const KeyPair pair = newPair();
    const std::string token = signing::signToken(pair.privateKey(), "payload");
    const std::size_t dot = token.find('.');
    ASSERT_NE(dot, std::string::npos);
    EXPECT_EQ(token.substr(0, dot), base64UrlEncode("payload"));
    EXPECT_EQ(token.size() - dot - 1, 86u);
    EXPECT_EQ(signing::signToken(signing::Key(), "payload"), "");
    EXPECT_EQ(signing::signToken(pair.publicKey(), "payload"), "");
}

TEST(SignedTokens, VerificationSeparatesMalformedFromNotSigned) {
    const KeyPair pair = newPair();
    const KeyPair other = newPair();
    const std::string good = signing::signToken(pair.privateKey(), "hello");
    const std::size_t dot = good.find('.');
    const std::string part1 = good.substr(0, dot);
    const std::string part2 = good.substr(dot + 1);
    std::string changed = good;
    changed[0] = changed[0] == 'a' ? 'b' : 'a';

    struct Case {
        const char* name;
        signing::Key key;
        std::string token;
        std::size_t maxLength;
        std::optional<std::string> payload;
        std::string error;
    };
    const Case cases[] = {
        {"genuine", pair.publicKey(), good, 4096, "hello", ""},
        {"exactly the maximum length", pair.publicKey(), good, good.size(), "hello", ""},
        {"one byte over the maximum", pair.publicKey(), good, good.size() - 1, std::nullopt, "malformed"},
        {"payload changed", pair.publicKey(), changed, 4096, std::nullopt, "not signed"},
        {"another key", other.publicKey(), good, 4096, std::nullopt, "not signed"},
        {"no key", signing::Key(), good, 4096, std::nullopt, "not signed"},
        {"no dot", pair.publicKey(), part1 + part2, 4096, std::nullopt, "malformed"},
        {"empty signature", pair.publicKey(), part1 + ".", 4096, std::nullopt, "malformed"},
        {"85-character signature", pair.publicKey(), part1 + "." + part2.substr(0, 85), 4096, std::nullopt,
         "malformed"},
        {"87-character signature", pair.publicKey(), good + "A", 4096, std::nullopt, "malformed"},
        {"two dots", pair.publicKey(), good + ".", 4096, std::nullopt, "malformed"},
        {"padding in the payload", pair.publicKey(), part1 + "=." + part2, 4096, std::nullopt, "malformed"},
        {"empty", pair.publicKey(), "", 4096, std::nullopt, "malformed"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(signing::verifyToken(c.key, c.token, c.maxLength, error), c.payload) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(SignedTokens, AnEmptyPayloadVerifies) {
    const KeyPair pair = newPair();
    const std::string token = signing::signToken(pair.privateKey(), "");
    ASSERT_EQ(token[0], '.');
    std::string error;
    EXPECT_EQ(signing::verifyToken(pair.publicKey(), token, 4096, error), "");
}

TEST(SignedTokens, RawSignaturesMustBe64Bytes) {
    EXPECT_EQ(signing::derFromRawSignature(std::string(63, '\1')), "");
    EXPECT_EQ(signing::derFromRawSignature(std::string(65, '\1')), "");
    EXPECT_FALSE(signing::derFromRawSignature(std::string(64, '\1')).empty());
}

}  // namespace
}  // namespace orvane
