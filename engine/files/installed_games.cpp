#include "engine/files/installed_games.h"

#include <cstdint>
#include <fstream>
#include <random>

#include <fmt/format.h>

#include "platform/known_folders.h"
#include "platform/private_folder.h"

namespace orvane {

namespace fs = std::filesystem;

namespace {

bool isHashText(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

bool hasMarker(const fs::path& gameFolder) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(gameFolder / ".installed", ec));
}

// A fresh name beside the installed games for an unpacking in progress (or one being cleared away).
fs::path partialFolder(const fs::path& games, std::string_view hash) {
    std::random_device device;
    std::mt19937_64 generator(static_cast<std::uint32_t>(device()));
    return games / fmt::format("{}.{:x}.partial", hash, generator());
}

// Puts the unpacked folder at the hash's name. A complete install that stands there already is kept
// (another process may be running it) and ours is dropped; an unfinished one is moved aside in one
// step and removed, so nothing is deleted at a path another installer may be filling.
bool placeInstall(const fs::path& partial, const fs::path& final, const fs::path& games, std::string_view hash) {
    std::error_code ec;
    for (int attempt = 0; attempt < 2; ++attempt) {
        fs::rename(partial, final, ec);
        if (!ec) return true;
        if (hasMarker(final)) break;
        const fs::path stale = partialFolder(games, hash);
        fs::rename(final, stale, ec);
        if (ec) break;
        if (hasMarker(stale)) fs::rename(stale, final, ec);  // completed meanwhile: put it back
        fs::remove_all(stale, ec);
    }
    fs::remove_all(partial, ec);
    return false;
}

}  // namespace

fs::path gamesFolder() {
    const fs::path base = platform::localAppDataDir();
    return base.empty() ? fs::path() : base / "Orvane" / "games";
}

std::optional<fs::path> installedGamePath(std::string_view sha256, const fs::path& games) {
    if (!isHashText(sha256) || !platform::isPrivateFolder(games)) return std::nullopt;
    fs::path candidate = games / std::string(sha256);
    if (!hasMarker(candidate)) return std::nullopt;
    return candidate;
}

std::optional<fs::path> installPackage(std::string_view bytes, std::string_view publishedSha256,
                                       const fs::path& games, std::string& error) {
    if (sha256Hex(bytes) != publishedSha256) {
        error = "The downloaded game does not match what the hub published";
        return std::nullopt;
    }
    if (games.empty()) {
        error = "There is no per-user folder to install games into";
        return std::nullopt;
    }
    if (std::string problem = platform::createPrivateFolder(games); !problem.empty()) {
        error = fmt::format("Could not create {}: {}", games.generic_string(), problem);
        return std::nullopt;
    }
    if (!platform::isPrivateFolder(games)) {
        error = fmt::format("Other users can change {}, so games are not installed there", games.generic_string());
        return std::nullopt;
    }
    if (auto installed = installedGamePath(publishedSha256, games)) return installed;

    auto entries = readPackage(bytes, error, PackageLimits{2000, 104857600});
    if (!entries) return std::nullopt;

    const fs::path partial = partialFolder(games, publishedSha256);
    std::error_code ec;
    if (std::string problem = writeGameFilesSafely(*entries, partial); !problem.empty()) {
        fs::remove_all(partial, ec);
        error = std::move(problem);
        return std::nullopt;
    }
    {
        const fs::path marker = partial / ".installed";
        std::ofstream out(marker);
        out << '\n';
        out.close();
        if (!out) {
            fs::remove_all(partial, ec);
            error = "Could not write " + marker.generic_string();
            return std::nullopt;
        }
    }

    const fs::path final = games / std::string(publishedSha256);
    if (placeInstall(partial, final, games, publishedSha256)) return final;
    if (auto installed = installedGamePath(publishedSha256, games)) return installed;
    error = fmt::format("Could not unpack the game into {}", games.generic_string());
    return std::nullopt;
}

std::string writeGameFilesSafely(const std::vector<PackageEntry>& entries, const fs::path& target) {
    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec) return fmt::format("Could not create {}: {}", target.generic_string(), ec.message());
    for (const PackageEntry& entry : entries) {
        if (!isAllowedGameFileName(entry.name)) return "Refusing to write " + entry.name;
        const fs::path file = target / fs::path(entry.name);
        fs::create_directories(file.parent_path(), ec);  // a failure shows as the open failing below
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(entry.bytes.data(), static_cast<std::streamsize>(entry.bytes.size()));
        out.close();  // a full disk shows only when the last bytes are flushed
        if (!out) return "Could not write " + file.generic_string();
    }
    return {};
}

}  // namespace orvane
