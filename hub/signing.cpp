/*
 * Converts bytes to and from base64url, reads and writes P-256 keys as PEM, and makes and checks
 * signed tokens. Signing encodes the payload, has OpenSSL sign that encoded text, and repacks the
 * DER signature as two fixed-width numbers. Checking rebuilds the DER form and hands the payload
 * out only once the signature matches. Both PEM readers pass their key through the same curve
 * check.
 */
#include "hub/signing.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace orvane {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::size_t kRawSignatureSize = 64;
constexpr int kScalarSize = 32;

// Index of each byte in the alphabet, or -1.
constexpr std::array<signed char, 256> decodeTable() {
    std::array<signed char, 256> table{};
    // Zero is the index of "A", so bytes outside the alphabet need another mark.
    for (auto& entry : table) entry = -1;
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    }
    return table;
}
constexpr std::array<signed char, 256> kDecode = decodeTable();

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

struct DigestFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using DigestCtx = std::unique_ptr<EVP_MD_CTX, DigestFree>;

struct SigFree {
    void operator()(ECDSA_SIG* sig) const { ECDSA_SIG_free(sig); }
};
using EcdsaSig = std::unique_ptr<ECDSA_SIG, SigFree>;

// Never asks for a pass phrase: an encrypted private key simply fails to load instead of waiting
// for someone to type at the terminal.
int refusePassword(char*, int, int, void*) { return -1; }

// The BIO reads straight from text without copying it, so text must outlive the BIO. OpenSSL takes
// the length as an int, hence the limit.
Bio readOnlyBio(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
    return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

// Takes ownership of key either way: it moves into the returned Key or is freed here.
// EVP_PKEY_free accepts null.
signing::Key keepIfP256(EVP_PKEY* key) {
    if (key && signing::isP256(key)) return signing::own(key);
    EVP_PKEY_free(key);
    return {};
}

}  // namespace

std::string base64UrlEncode(std::string_view bytes) {
    std::string out;
    // Rounds up to whole characters: 1 byte needs (4 + 2) / 3 = 2, 3 bytes need 14 / 3 = 4.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : bytes) {
        buffer = (buffer << 8) | static_cast<unsigned char>(c);
        bits += 8;
        // At most 4 bits are left over from earlier bytes, so bits never exceeds 12 here. For "M"
        // (77, binary 01001101) the first six bits give 19, "T", and 01 stays behind.
        while (bits >= 6) {
            out.push_back(kAlphabet[(buffer >> (bits - 6)) & 63]);
            bits -= 6;
        }
    }
    // The last 2 or 4 bits are filled up with zeros on the right: 01 becomes 010000, which is 16,
    // so "M" ends as "TQ".
    if (bits > 0) out.push_back(kAlphabet[(buffer << (6 - bits)) & 63]);
    return out;
}

std::optional<std::string> base64UrlDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : text) {
        const signed char index = kDecode[static_cast<unsigned char>(c)];
        if (index < 0) return std::nullopt;
        buffer = (buffer << 6) | static_cast<std::uint32_t>(index);
        bits += 6;
        // For "TQ" the buffer is 19 * 64 + 16 = 1232 with 12 bits; dropping the low 4 gives 77,
        // "M" again. A lone character never reaches 8 bits and decodes to an empty string.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

namespace signing {

Key own(EVP_PKEY* key) {
    if (!key) return {};
    return Key(key, [](void* p) { EVP_PKEY_free(static_cast<EVP_PKEY*>(p)); });
}

bool isP256(const EVP_PKEY* key) {
    if (!key || !EVP_PKEY_is_a(key, "EC")) return false;
    char name[64] = {};
    std::size_t length = 0;
    if (EVP_PKEY_get_group_name(key, name, sizeof name, &length) != 1) return false;
    // OpenSSL reports P-256 under this name, also for keys that generateKeyPair asks for as
    // "P-256".
    return length == 10 && std::string_view(name, length) == "prime256v1";
}

Key publicKeyFromPem(std::string_view pem) {
    Bio bio = readOnlyBio(pem);
    if (!bio) return {};
    return keepIfP256(PEM_read_bio_PUBKEY(bio.get(), nullptr, refusePassword, nullptr));
}

Key privateKeyFromPem(std::string_view pem) {
    Bio bio = readOnlyBio(pem);
    if (!bio) return {};
    return keepIfP256(PEM_read_bio_PrivateKey(bio.get(), nullptr, refusePassword, nullptr));
}

std::string toPem(EVP_PKEY* key, bool privateKey) {
    if (!key) return {};
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio) return {};
    const int written = privateKey ? PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr)
                                   : PEM_write_bio_PUBKEY(bio.get(), key);
    if (written != 1) return {};
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    if (size <= 0 || !data) return {};
    // data points into memory the BIO owns, so the text is copied before bio is destroyed.
    return std::string(data, static_cast<std::size_t>(size));
}

bool generateKeyPair(std::string& privatePem, std::string& publicPem) {
    const Key key = own(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key) return false;
    privatePem = toPem(rawKey(key), true);
    publicPem = toPem(rawKey(key), false);
    return !privatePem.empty() && !publicPem.empty();
}

std::string signToken(const Key& key, std::string_view payload) {
    const std::string part1 = base64UrlEncode(payload);
    std::string der;
    {
        DigestCtx ctx(EVP_MD_CTX_new());
        std::size_t length = 0;
        if (ctx && key && EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, rawKey(key)) == 1 &&
            EVP_DigestSign(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(part1.data()),
                           part1.size()) == 1) {
            der.resize(length);
            if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(der.data()), &length,
                               reinterpret_cast<const unsigned char*>(part1.data()), part1.size()) == 1) {
                der.resize(length);
            } else {
                der.clear();
            }
        }
    }
    if (der.empty()) return {};
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
    EcdsaSig sig(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size())));
    if (!sig) return {};
    std::string raw(kRawSignatureSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(raw.data());
    // Pads each number with leading zeros to 32 bytes. Without that, a short r would move s away
    // from offset 32, where derFromRawSignature reads it.
    if (BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), out, kScalarSize) != kScalarSize ||
        BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), out + kScalarSize, kScalarSize) != kScalarSize) {
        return {};
    }
    return part1 + "." + base64UrlEncode(raw);
}

std::optional<std::string> verifyToken(const Key& key, std::string_view token, std::size_t maxLength,
                                       std::string& error) {
    const std::size_t dot = token.find('.');
    if (token.size() > maxLength || dot == std::string_view::npos) {
        error = kMalformed;
        return std::nullopt;
    }
    const std::string_view part1 = token.substr(0, dot);
    std::optional<std::string> payload = base64UrlDecode(part1);
    const std::optional<std::string> raw = base64UrlDecode(token.substr(dot + 1));
    // A second part that failed to decode and one of the wrong size both end as an empty der. A
    // second "." is refused too, since it falls in this part and is outside the alphabet.
    const std::string der = raw ? derFromRawSignature(*raw) : std::string();
    if (!payload || der.empty()) {
        error = kMalformed;
        return std::nullopt;
    }
    DigestCtx ctx(EVP_MD_CTX_new());
    // Only 1 means a match; OpenSSL reports a mismatch as 0 and errors as other values.
    if (ctx && key && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, rawKey(key)) == 1 &&
        EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(der.data()), der.size(),
                         reinterpret_cast<const unsigned char*>(part1.data()), part1.size()) == 1) {
        return payload;
    }
    error = kNotSigned;
    return std::nullopt;
}

std::string derFromRawSignature(std::string_view raw) {
    if (raw.size() != kRawSignatureSize) return {};
    const auto* bytes = reinterpret_cast<const unsigned char*>(raw.data());
    BIGNUM* r = BN_bin2bn(bytes, kScalarSize, nullptr);
    BIGNUM* s = BN_bin2bn(bytes + kScalarSize, kScalarSize, nullptr);
    EcdsaSig sig(ECDSA_SIG_new());
    // set0 takes r and s over only when it succeeds, so on failure they must be freed here.
    // BN_free accepts null.
    if (!r || !s || !sig || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return {};
    }
    // The signature object owns r and s from here on.
    const int length = i2d_ECDSA_SIG(sig.get(), nullptr);
    if (length <= 0) return {};
    std::string der(static_cast<std::size_t>(length), '\0');
    auto* cursor = reinterpret_cast<unsigned char*>(der.data());
    // i2d moves the pointer it is given past the output, so it gets a separate cursor.
    if (i2d_ECDSA_SIG(sig.get(), &cursor) != length) return {};
    return der;
}

}  // namespace signing
}  // namespace orvane
