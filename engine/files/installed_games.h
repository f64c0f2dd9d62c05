#pragma once
// The folder of installed games: one folder per downloaded package, named by the package's SHA-256,
// complete once it holds the ".installed" marker. A package is unpacked once; later joins of the same
// version find its folder by the hash.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/files/package.h"
#include "engine/files/sha256.h"

namespace orvane {

// The per-user folder of installed games: <local application data>/Orvane/games. installPackage
// creates it with mode 0700 when it is missing. Empty when there is no per-user folder (no HOME).
std::filesystem::path gamesFolder();

// The installed game of that hash (64 lower-case hex digits), when its folder holds the marker and
// the games folder is private to the current user (a marker in a folder others can write to is not
// trusted).
std::optional<std::filesystem::path> installedGamePath(std::string_view sha256,
                                                       const std::filesystem::path& gamesFolder);

// Checks the bytes against the hash the hub published, then unpacks them into a fresh folder beside
// the target and renames it into place. An install that is already complete is never replaced.
std::optional<std::filesystem::path> installPackage(std::string_view bytes, std::string_view publishedSha256,
                                                    const std::filesystem::path& gamesFolder, std::string& error);

// Writes each entry below the target folder, refusing any name the game-file rule does not allow.
// Returns the error text, empty on success; files written before a failure stay.
std::string writeGameFilesSafely(const std::vector<PackageEntry>& entries, const std::filesystem::path& target);

}  // namespace orvane
