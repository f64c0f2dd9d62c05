/*
 * Turns the hub's registration into a game to run and a verdict on each join token. For the game,
 * an installed package with the registered hash is used first, a download second, and the folder
 * is then loaded as a project. For tokens, the check reads the used nonces and the identity's
 * admitted callback writes them, so checking and recording are separate steps.
 */
#include "server/join_check.h"

#include <chrono>

#include "engine/core/log.h"
#include "engine/files/avatar.h"
#include "engine/files/clubs.h"
#include "engine/files/installed_games.h"

namespace orvane {

namespace {

// The avatar is left out when the token has none or it cannot be read.
PlayerIdentity identityFromClaims(const JoinClaims& claims) {
    return {claims.uid, claims.name, avatarFromJson(claims.avatar), clubsFromJson(claims.clubs)};
}

}  // namespace

std::int64_t unixSeconds() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::floor<std::chrono::seconds>(now).count();
}

std::size_t pruneUsedNonces(UsedNonces& usedNonces, std::int64_t now) {
    // Strictly before: an expiry of 100 is kept while now is 100 and goes at 101.
    return std::erase_if(usedNonces, [now](const auto& entry) { return entry.second < now; });
}

bool rememberNonce(UsedNonces& usedNonces, const std::string& nonce, std::int64_t expiry, std::int64_t now) {
    pruneUsedNonces(usedNonces, now);
    // emplace leaves an existing entry and its expiry untouched and reports false.
    return usedNonces.emplace(nonce, expiry).second;
}

std::optional<PlayerIdentity> verifyHubJoinToken(const signing::Key& joinKey, const ServerRegistration& registration,
                                                 UsedNonces& usedNonces, std::string_view token, std::int64_t now,
                                                 std::string& error) {
    const std::optional<JoinClaims> claims = signing::checkJoinToken(joinKey, token, now, error);
    if (!claims) return std::nullopt;
    // Compared as numbers, so a NaN game never matches.
    if (claims->server != registration.serverId || !(claims->game == registration.gameId)) {
        error = "The join token is for a different server";
        return std::nullopt;
    }
    // Expired entries go first, so the map does not grow with every token ever accepted.
    pruneUsedNonces(usedNonces, now);
    if (usedNonces.contains(claims->nonce)) {
        error = "The join token was already used";
        return std::nullopt;
    }
    PlayerIdentity identity = identityFromClaims(*claims);
    // The map is held by reference and must outlive the identity; the nonce and expiry are copied
    // because claims ends with this function.
    identity.admitted = [&usedNonces, nonce = claims->nonce, expiry = claims->exp, now] {
        rememberNonce(usedNonces, nonce, expiry, now);
    };
    return identity;
}

std::optional<std::filesystem::path> installHubGame(const HubLink& link, const std::filesystem::path& cacheFolder,
                                                    std::string& error) {
    const ServerRegistration& registration = link.registration();
    // Looked up by hash, so a newly published package is not mistaken for an older installed one.
    if (auto installed = installedGamePath(registration.packageHash, cacheFolder)) return installed;
    log::info("Downloading version {} of the game", registration.version);
    const std::optional<std::string> bytes =
        link.client().download(registration.packageUrl, kMaxGamePackageBytes, error, {});
    if (!bytes) return std::nullopt;
    return installPackage(*bytes, registration.packageHash, cacheFolder, error);
}

std::optional<Project> loadHubGame(const HubLink& link, const std::filesystem::path& cacheFolder, std::string& error) {
    const std::optional<std::filesystem::path> folder = installHubGame(link, cacheFolder, error);
    if (!folder) return std::nullopt;
    return Project::load(*folder, error);
}

}  // namespace orvane
