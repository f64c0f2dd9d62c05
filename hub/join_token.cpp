/*
 * Turns a join token into claims, or into a sentence saying why it was refused. The signature is
 * checked first, then the payload is parsed, its claims are read by type, and the expiry is
 * compared last, so no claim is looked at before verifyToken has accepted the token. Game, server
 * and nonce are handed back as read; only the expiry is compared with anything here.
 */
#include "hub/join_token.h"

#include <limits>

#include "hub/json_text.h"

namespace orvane::signing {

namespace {

constexpr std::string_view kMalformedText = "The join token is malformed";

// The claims of a payload whose members have the right types, else nothing.
std::optional<JoinClaims> readClaims(const nlohmann::json& payload) {
    if (!payload.is_object()) return std::nullopt;
    const auto member = [&payload](const char* name) -> const nlohmann::json* {
        const auto it = payload.find(name);
        return it == payload.end() ? nullptr : &*it;
    };
    const nlohmann::json* v = member("v");
    const nlohmann::json* uid = member("uid");
    const nlohmann::json* name = member("name");
    const nlohmann::json* game = member("game");
    const nlohmann::json* server = member("server");
    const nlohmann::json* exp = member("exp");
    const nlohmann::json* nonce = member("nonce");
    // Compared as a double, so 1 and 1.0 both pass, while 2 or the text "1" does not.
    if (!v || !v->is_number() || v->get<double>() != 1.0) return std::nullopt;
    if (!uid || !uid->is_number() || !game || !game->is_number()) return std::nullopt;
    if (!name || !name->is_string() || !server || !server->is_string() || !nonce || !nonce->is_string()) {
        return std::nullopt;
    }
    // True for signed and unsigned integers alike. A number too large for 64 bits is parsed as
    // floating point, so it is refused here as well.
    if (!exp || !exp->is_number_integer()) return std::nullopt;  // a fraction point makes it malformed

    JoinClaims claims;
    claims.uid = uid->get<double>();
    claims.game = game->get<double>();
    claims.name = name->get<std::string>();
    claims.server = server->get<std::string>();
    claims.nonce = nonce->get<std::string>();
    // The parser stores non-negative integers as unsigned, so an ordinary expiry takes this branch
    // and only a negative one takes the other.
    if (exp->is_number_unsigned()) {
        // Beyond the signed range the token is good for longer than anyone waits; keep it in range
        // rather than letting it wrap into the past.
        const std::uint64_t value = exp->get<std::uint64_t>();
        // For example 9223372036854775808 is one above the limit and becomes 9223372036854775807;
        // cast directly it would turn negative and count as expired.
        constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        claims.exp = static_cast<std::int64_t>(value > kMax ? kMax : value);
    } else {
        claims.exp = exp->get<std::int64_t>();
    }
    // Avatar and clubs are optional: one that is missing or of the wrong type stays null and does
    // not refuse the token.
    if (const nlohmann::json* avatar = member("avatar"); avatar && avatar->is_object()) claims.avatar = *avatar;
    if (const nlohmann::json* clubs = member("clubs"); clubs && clubs->is_array()) claims.clubs = *clubs;
    return claims;
}

}  // namespace

std::optional<Key> joinKeyFromPem(std::string_view pem, std::string& error) {
    Key key = publicKeyFromPem(pem);
    if (!key) {
        error = "The hub's join key is not a P-256 public key";
        return std::nullopt;
    }
    return key;
}

std::optional<JoinClaims> checkJoinToken(const Key& key, std::string_view token, std::int64_t nowSeconds,
                                         std::string& error) {
    std::string code;
    const std::optional<std::string> payload = verifyToken(key, token, kMaxJoinTokenBytes, code);
    if (!payload) {
        // Only the kNotSigned code gets its own sentence; every other refusal by verifyToken reads
        // as malformed.
        error = code == kNotSigned ? "The join token was not signed by the hub" : kMalformedText;
        return std::nullopt;
    }
    const std::optional<nlohmann::json> json = parseJsonText(*payload);
    std::optional<JoinClaims> claims = json ? readClaims(*json) : std::nullopt;
    if (!claims) {
        error = kMalformedText;
        return std::nullopt;
    }
    // Strictly less, so a token with exp 1000 is accepted at 1000 and refused at 1001.
    if (claims->exp < nowSeconds) {
        error = "The join token has expired";
        return std::nullopt;
    }
    return claims;
}

}  // namespace orvane::signing
