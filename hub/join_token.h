#pragma once
// Join tokens: the hub's signed permission for one player to join one game server.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "hub/signing.h"

namespace orvane {

// The claims of a join token.
struct JoinClaims {
    double uid = 0;           // the player's user id on the hub
    std::string name;         // the player's display name
    double game = 0;          // the game the token admits to
    std::string server;       // the server id the token admits to
    std::int64_t exp = 0;     // Unix seconds; good up to and including this second
    std::string nonce;        // unique to this token
    nlohmann::json avatar;    // an object, or null
    nlohmann::json clubs;     // an array, or null
};

namespace signing {

// The longest join token that is read.
inline constexpr std::size_t kMaxJoinTokenBytes = 4096;

// The hub's join key, or nothing with error = "The hub's join key is not a P-256 public key".
std::optional<Key> joinKeyFromPem(std::string_view pem, std::string& error);

// The claims of a genuine, well-formed token that has not expired at nowSeconds, or nothing with
// error set to a sentence for the player.
std::optional<JoinClaims> checkJoinToken(const Key& key, std::string_view token, std::int64_t nowSeconds,
                                         std::string& error);

}  // namespace signing
}  // namespace orvane
