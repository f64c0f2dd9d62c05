#pragma once
// The two pieces of hub mode that rest on the registration: the published game, installed from the
// hub's package, and the join check that admits only players with a join token the hub signed for
// this server and game, each token once.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/files/project.h"
#include "engine/net/network_server.h"
#include "hub/join_token.h"
#include "server/hub_link.h"

namespace orvane {

// The largest game package the server downloads.
inline constexpr std::uint64_t kMaxGamePackageBytes = 209715200;

// Nonces of accepted join tokens, with their tokens' expiry in Unix seconds. Kept in memory for the
// life of the program.
using UsedNonces = std::unordered_map<std::string, std::int64_t>;

// The system clock in whole seconds since 1970-01-01 00:00 UTC, rounded down.
std::int64_t unixSeconds();

// Removes every entry whose expiry is before now; returns how many went.
std::size_t pruneUsedNonces(UsedNonces& usedNonces, std::int64_t now);

// Prunes, then adds the nonce unless it is there already; true when it was added.
bool rememberNonce(UsedNonces& usedNonces, const std::string& nonce, std::int64_t expiry, std::int64_t now);

// The join check: the token must be signed with joinKey, well formed and unexpired at now, name the
// registration's server and game, and carry a nonce not used before. The nonce is remembered by the
// identity's admitted, once the server lets the player in: a join refused for a full server leaves
// the token usable.
std::optional<PlayerIdentity> verifyHubJoinToken(const signing::Key& joinKey, const ServerRegistration& registration,
                                                 UsedNonces& usedNonces, std::string_view token, std::int64_t now,
                                                 std::string& error);

// The folder of the registration's published game in cacheFolder: an installed copy when there is
// one, else the package downloaded from the hub with the link's own client, checked against the
// published hash and installed. Nothing on failure, with error set.
std::optional<std::filesystem::path> installHubGame(const HubLink& link, const std::filesystem::path& cacheFolder,
                                                    std::string& error);

// The registration's published game, installed as installHubGame does and loaded as a project.
// Nothing on failure, with error set (a failed load's own text included).
std::optional<Project> loadHubGame(const HubLink& link, const std::filesystem::path& cacheFolder, std::string& error);

}  // namespace orvane
