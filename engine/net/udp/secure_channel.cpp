/*
 * Turns a pair of hellos into two AES-256-GCM keys and uses them to seal and open the records of
 * one connection. Each side passes the peer's hello to agree, which gives mirrored send and
 * receive keys for a RecordSealer and a RecordOpener. A plaintext is packed with appendItem before
 * it is sealed and taken apart with splitItems after it is opened. Records do not carry their
 * number: sealer and opener each count from 0 and must stay in step.
 */
#include "engine/net/udp/secure_channel.h"

#include <algorithm>
#include <cstring>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

namespace orvane {
namespace {

constexpr std::array<std::uint8_t, 4> kHelloMagic{'O', 'V', 'X', 1};
constexpr std::size_t kNonceBytes = 12;
// Both ends must mix in the same bytes. With a different salt agree would still succeed, but the
// two sides would hold different keys and no record would open.
constexpr char kSalt[] = "orvane udp session keys";

// The counter goes little-endian into bytes 4 to 11, and the first four bytes stay 0: counter 258
// gives nonce[4] = 2 and nonce[5] = 1.
std::array<std::uint8_t, kNonceBytes> nonceFor(std::uint64_t counter) {
    std::array<std::uint8_t, kNonceBytes> nonce{};
    for (int i = 0; i < 8; ++i) nonce[4 + i] = static_cast<std::uint8_t>(counter >> (8 * i));
    return nonce;
}

// Sets cipher, direction and key once, without a nonce; seal and open later pass only the nonce,
// and the context keeps the rest. The caller owns the result. Null on failure, which makes every
// later seal or open return false.
EVP_CIPHER_CTX* newCipher(const std::array<std::uint8_t, 32>& key, bool encrypt) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (ctx == nullptr) return nullptr;
    if (EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), nullptr, encrypt ? 1 : 0) != 1) {
        EVP_CIPHER_CTX_free(ctx);
        return nullptr;
    }
    return ctx;
}

bool hkdf(std::span<const std::uint8_t> secret, std::span<const std::uint8_t> info, std::span<std::uint8_t> out) {
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    if (kdf == nullptr) return false;
    EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
    // The context holds a reference of its own, so this one can go before the derivation.
    EVP_KDF_free(kdf);
    if (ctx == nullptr) return false;
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(secret.data()), secret.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(kSalt), sizeof(kSalt) - 1),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<std::uint8_t*>(info.data()), info.size()),
        OSSL_PARAM_construct_end(),
    };
    const bool ok = EVP_KDF_derive(ctx, out.data(), out.size(), params) == 1;
    EVP_KDF_CTX_free(ctx);
    return ok;
}

}  // namespace

struct KeyExchange::Key {
    EVP_PKEY* pkey = nullptr;
};

// Leaves `key` null when a step fails; valid() and agree tell a failed key pair by that alone.
KeyExchange::KeyExchange() {
    EVP_PKEY* pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519");
    std::size_t length = publicKey.size();
    if (pkey == nullptr) return;
    if (EVP_PKEY_get_raw_public_key(pkey, publicKey.data(), &length) != 1 || length != publicKey.size()) {
        EVP_PKEY_free(pkey);
        return;
    }
    key = new Key{pkey};
}

KeyExchange::~KeyExchange() {
    if (key != nullptr) EVP_PKEY_free(key->pkey);
    delete key;
}

std::array<std::uint8_t, kHelloBytes> KeyExchange::hello() const {
    std::array<std::uint8_t, kHelloBytes> out{};
    std::copy(kHelloMagic.begin(), kHelloMagic.end(), out.begin());
    std::copy(publicKey.begin(), publicKey.end(), out.begin() + kHelloMagic.size());
    return out;
}

// Gives 36 bytes for 0 and 37 otherwise. agree rebuilds this side's hello through here, so the
// result must match the bytes that were sent.
std::vector<std::uint8_t> KeyExchange::helloOffering(std::uint8_t features) const {
    const auto plain = hello();
    std::vector<std::uint8_t> out(plain.begin(), plain.end());
    if (features != 0) out.push_back(features);
    return out;
}

// Checks the peer's hello, runs X25519, then stretches the secret over both hellos into 64 bytes.
// If `offered` differs from what this side's hello named, the call still succeeds, but the keys do
// not match the peer's.
std::optional<SessionKeys> KeyExchange::agree(std::span<const std::uint8_t> peerHello, bool isClient,
                                              std::uint8_t offered) const {
    // A hello that names features names known ones only.
    const bool extended = peerHello.size() == kHelloBytes + 1;
    // The length test must come first: back() and the magic comparison need the bytes it proves to
    // be there. A features byte may hold no bit beyond kFeatureCredit, so 3 is refused for its bit
    // 2.
    if (key == nullptr || (peerHello.size() != kHelloBytes && !extended) ||
        (extended && (peerHello.back() == 0 || (peerHello.back() & ~kFeatureCredit) != 0)) ||
        !std::equal(kHelloMagic.begin(), kHelloMagic.end(), peerHello.begin())) {
        return std::nullopt;
    }
    EVP_PKEY* peer = EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peerHello.data() + kHelloMagic.size(), 32);
    if (peer == nullptr) return std::nullopt;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key->pkey, nullptr);
    std::array<std::uint8_t, 32> secret{};
    std::size_t secretLength = secret.size();
    // The derivation refuses a peer key that would give the all-zero secret.
    const bool derived = ctx != nullptr && EVP_PKEY_derive_init(ctx) == 1 && EVP_PKEY_derive_set_peer(ctx, peer) == 1 &&
                         EVP_PKEY_derive(ctx, secret.data(), &secretLength) == 1 && secretLength == secret.size();
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(peer);
    if (!derived) return std::nullopt;

    // Both hellos, the client's first, bind the keys to this exchange.
    const auto mine = helloOffering(offered);
    // Ordered by role rather than by mine and theirs, so that both sides hash the same bytes.
    const std::span<const std::uint8_t> first = isClient ? std::span<const std::uint8_t>(mine) : peerHello;
    const std::span<const std::uint8_t> second = isClient ? peerHello : std::span<const std::uint8_t>(mine);
    std::vector<std::uint8_t> transcript(first.begin(), first.end());
    transcript.insert(transcript.end(), second.begin(), second.end());

    std::array<std::uint8_t, 64> material{};
    const bool ok = hkdf(secret, transcript, material);
    // A plain fill of a buffer that is not read again may be optimized away; OPENSSL_cleanse is
    // not.
    OPENSSL_cleanse(secret.data(), secret.size());
    if (!ok) return std::nullopt;
    SessionKeys keys;
    keys.peerFeatures = extended ? peerHello.back() : 0;
    // Bytes 0 to 31 belong to client-to-server and 32 to 63 to the other direction. Swapping by
    // role makes one side's send key the other's receive key.
    auto clientToServer = material.begin(), serverToClient = material.begin() + 32;
    std::copy_n(isClient ? clientToServer : serverToClient, 32, keys.send.begin());
    std::copy_n(isClient ? serverToClient : clientToServer, 32, keys.receive.begin());
    OPENSSL_cleanse(material.data(), material.size());
    return keys;
}

// `payload` must not point into `plaintext`, whose storage may move as it grows. The size is not
// checked here; splitItems refuses a payload over kMaxItemPayload.
void appendItem(std::vector<std::uint8_t>& plaintext, RecordKind kind, std::span<const std::uint8_t> payload) {
    plaintext.push_back(static_cast<std::uint8_t>(kind));
    std::size_t length = payload.size();
    // Seven bits a byte, lowest first, with the high bit set while more follow: 200 becomes 0xC8
    // 0x01. The test at the end gives an empty payload its one length byte, 0.
    do {
        const auto low = static_cast<std::uint8_t>(length & 0x7f);
        length >>= 7;
        plaintext.push_back(length != 0 ? (low | 0x80) : low);
    } while (length != 0);
    plaintext.insert(plaintext.end(), payload.begin(), payload.end());
}

// After false, `items` may still hold the items read before the bad one, so callers must go by the
// result.
bool splitItems(std::span<const std::uint8_t> plaintext, std::vector<RecordItem>& items) {
    items.clear();
    std::size_t at = 0;
    while (at < plaintext.size()) {
        const std::uint8_t kind = plaintext[at++];
        // Credit is the highest known kind; a new kind has to move this bound.
        if (kind > static_cast<std::uint8_t>(RecordKind::Credit)) return false;
        std::size_t length = 0;
        for (int shift = 0;; shift += 7) {
            // Shifts 0, 7 and 14 allow three length bytes; a fourth is refused even if it would
            // add nothing.
            if (at == plaintext.size() || shift > 14) return false;
            const std::uint8_t byte = plaintext[at++];
            length |= std::size_t{byte & 0x7fu} << shift;
            if ((byte & 0x80) == 0) break;
        }
        // `at` never exceeds the size, so the subtraction cannot wrap.
        if (length > kMaxItemPayload || length > plaintext.size() - at) return false;
        items.push_back({static_cast<RecordKind>(kind), plaintext.subspan(at, length)});
        at += length;
    }
    return true;
}

RecordSealer::RecordSealer(const std::array<std::uint8_t, 32>& key) : context(newCipher(key, true)) {}

RecordSealer::~RecordSealer() { EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(context)); }

bool RecordSealer::seal(std::span<const std::uint8_t> plaintext, std::uint8_t* out) {
    auto* ctx = static_cast<EVP_CIPHER_CTX*>(context);
    if (ctx == nullptr) return false;
    const auto nonce = nonceFor(counter);
    int length = 0;
    // Only the nonce changes; the null arguments keep the cipher and key from newCipher.
    if (EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce.data()) != 1) return false;
    if (!plaintext.empty() &&
        EVP_EncryptUpdate(ctx, out, &length, plaintext.data(), static_cast<int>(plaintext.size())) != 1) {
        return false;
    }
    // GCM has no padding, so the final step adds no bytes and the tag goes right behind the
    // ciphertext. An empty plaintext gives a record that is the tag alone.
    if (EVP_EncryptFinal_ex(ctx, out + plaintext.size(), &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, out + plaintext.size()) != 1) {
        return false;
    }
    // Counts only records that were sealed in full, as the opener counts only those it opened.
    ++counter;
    return true;
}

RecordOpener::RecordOpener(const std::array<std::uint8_t, 32>& key) : context(newCipher(key, false)) {}

RecordOpener::~RecordOpener() { EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(context)); }

bool RecordOpener::open(std::span<const std::uint8_t> record, std::vector<std::uint8_t>& plaintext) {
    auto* ctx = static_cast<EVP_CIPHER_CTX*>(context);
    plaintext.clear();
    if (ctx == nullptr || record.size() < kTagBytes) return false;
    const std::size_t bodySize = record.size() - kTagBytes;
    std::array<std::uint8_t, kTagBytes> tag{};
    std::copy_n(record.begin() + bodySize, kTagBytes, tag.begin());
    const auto nonce = nonceFor(counter);
    int length = 0;
    // Decryption writes here before the tag is checked, so the failure paths below clear it:
    // unverified bytes must not reach the caller.
    plaintext.resize(bodySize);
    if (EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce.data()) != 1) return false;
    if (bodySize > 0 &&
        EVP_DecryptUpdate(ctx, plaintext.data(), &length, record.data(), static_cast<int>(bodySize)) != 1) {
        plaintext.clear();
        return false;
    }
    std::uint8_t tail[16];
    // The tag has to be set before the final step, which compares it and decides whether the
    // record is genuine.
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx, tail, &length) != 1) {
        plaintext.clear();
        return false;
    }
    ++counter;
    return true;
}

}  // namespace orvane
