#pragma once
// Signed tokens: a JSON payload and an ECDSA P-256 / SHA-256 signature over it, written as
// base64url(payload) "." base64url(r || s), with r and s as 32-byte big-endian numbers. The
// signature covers the first part exactly as the token carries it. Keys are PEM texts: public keys
// as SubjectPublicKeyInfo, private keys as unencrypted PKCS#8; only P-256 keys are accepted.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

namespace orvane {

// Base64url (RFC 4648 URL-safe alphabet) without padding.
std::string base64UrlEncode(std::string_view bytes);
// Nothing for a text with any character outside the alphabet ("=" included). Leftover bits of the
// last character are dropped unchecked.
std::optional<std::string> base64UrlDecode(std::string_view text);

namespace signing {

// A shared, read-only OpenSSL key; empty when there is no key.
using Key = std::shared_ptr<void>;

// Takes ownership of key (null gives an empty Key).
Key own(EVP_PKEY* key);
// True for an EC key on the curve prime256v1.
bool isP256(const EVP_PKEY* key);

Key publicKeyFromPem(std::string_view pem);
Key privateKeyFromPem(std::string_view pem);
// Empty on failure.
std::string toPem(EVP_PKEY* key, bool privateKey);
// Leaves both texts unchanged and returns false when no key could be made.
bool generateKeyPair(std::string& privatePem, std::string& publicPem);

// The raw key behind a Key, for handing to OpenSSL.
inline EVP_PKEY* rawKey(const Key& key) { return static_cast<EVP_PKEY*>(key.get()); }

// The token for payload, or empty on any failure.
std::string signToken(const Key& key, std::string_view payload);

// The two failure codes of verifyToken. Callers word them for users; they are never shown as-is.
inline constexpr std::string_view kMalformed = "malformed";
inline constexpr std::string_view kNotSigned = "not signed";

// The decoded payload of a token that key signed, or nothing with error set to kMalformed (longer
// than maxLength, no ".", a part that is not base64url, a signature that is not 64 bytes) or
// kNotSigned (the signature does not verify, or verifying fails, an empty key included).
std::optional<std::string> verifyToken(const Key& key, std::string_view token, std::size_t maxLength,
                                       std::string& error);

// The DER form of a 64-byte r || s signature, or empty.
std::string derFromRawSignature(std::string_view raw);

}  // namespace signing
}  // namespace orvane
