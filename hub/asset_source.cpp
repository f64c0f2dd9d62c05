#include "hub/asset_source.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <system_error>
#include <utility>
#include <vector>

#include <unistd.h>

#include <fmt/format.h>

#include "engine/files/sha256.h"
#include "hub/hub_client.h"
#include "platform/file_io.h"
#include "platform/future_ready.h"
#include "platform/known_folders.h"
#include "platform/private_folder.h"

namespace orvane {

namespace fs = std::filesystem;

namespace {

using Status = AssetSource::Lookup::Status;

constexpr std::string_view kAssetPrefix = "asset://";
constexpr std::string_view kOddDescription = "the hub described this asset oddly";
constexpr std::array<std::string_view, 5> kExtensions = {"png", "wav", "mp3", "flac", "json"};

AssetSource::Lookup failed(std::string error) { return {Status::Failed, {}, std::move(error)}; }

AssetSource::Lookup ready(fs::path path) { return {Status::Ready, std::move(path), {}}; }

// The elements of a path without the empty one that a trailing separator leaves.
std::vector<fs::path> elementsOf(const fs::path& path) {
    std::vector<fs::path> elements(path.begin(), path.end());
    if (!elements.empty() && elements.back().empty()) elements.pop_back();
    return elements;
}

// True when inner lies strictly below outer, comparing whole elements.
bool isStrictlyInside(const fs::path& outer, const fs::path& inner) {
    const std::vector<fs::path> base = elementsOf(outer);
    const std::vector<fs::path> candidate = elementsOf(inner);
    if (candidate.size() <= base.size()) return false;
    for (std::size_t i = 0; i < base.size(); ++i) {
        if (base[i] != candidate[i]) return false;
    }
    return true;
}

bool isLowerHex(std::string_view text) {
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// A string member of the description: its text, empty when absent, nothing when of another type.
std::optional<std::string> textMember(const nlohmann::json& body, const char* name) {
    const auto it = body.find(name);
    if (it == body.end()) return std::string();
    if (!it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string couldNotSave(const fs::path& folder) { return "could not save it to " + folder.string(); }

// Writes bytes under a fresh private name in the cache folder and renames the file into place, so
// the cache never shows a partly written file under a final name; anything that fails is removed.
AssetSource::Lookup storeInCache(const fs::path& folder, const fs::path& cache, std::string_view bytes) {
    fs::path partial;
    const int fd = platform::createPrivateTemporaryFile(cache, partial);
    if (fd < 0) return failed(couldNotSave(folder));
    bool ok = platform::writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(partial.c_str(), cache.c_str()) == 0) return ready(cache);
    ::unlink(partial.c_str());
    if (!ok) return failed(couldNotSave(folder));
    // Another task may have stored the same content under the name first.
    std::error_code ec;
    if (fs::is_regular_file(cache, ec)) return ready(cache);
    return failed(couldNotSave(folder));
}

}  // namespace

std::string_view hubTypeName(AssetKind kind) {
    switch (kind) {
    case AssetKind::Image: return "image";
    case AssetKind::Sound: return "sound";
    case AssetKind::Model: return "model";
    }
    return "";
}

std::string_view wrongKindMessage(AssetKind kind) {
    switch (kind) {
    case AssetKind::Image: return "this asset is not an image";
    case AssetKind::Sound: return "this asset is not a sound";
    case AssetKind::Model: return "this asset is not an accessory";
    }
    return "this asset is of another kind";
}

AssetSource::AssetSource(std::string hub, fs::path assets, fs::path cache)
    : hubAddress(std::move(hub)), assetsFolder(std::move(assets)), cacheFolder(std::move(cache)) {}

AssetSource::~AssetSource() { fetches_.shutdown(); }

AssetSource::Lookup AssetSource::find(const std::string& reference, AssetKind kind) {
    // Every spelling of one asset shares one entry and one download.
    const std::string canonical = canonicalAssetReference(reference);
    const std::string key = fmt::format("{}:{}", static_cast<std::int32_t>(kind), canonical);
    if (const auto it = entries.find(key); it != entries.end()) {
        Entry& entry = it->second;
        if (platform::isReady(entry.pending)) entry.lookup = entry.pending.get();
        return entry.lookup;
    }

    Entry& entry = entries[key];
    if (const std::optional<std::uint64_t> id = parseHubAssetId(canonical)) {
        if (hubAddress.empty()) {
            entry.lookup = failed("uploaded assets need the hub");
        } else {
            entry.pending = fetches_.submit([this, id = *id, kind] { return fetchHubAsset(id, kind); });
            if (!entry.pending.valid()) entry.lookup = failed("could not start the download");
        }
    } else if (fs::path path = resolveGameAsset(assetsFolder, canonical); !path.empty()) {
        entry.lookup = ready(std::move(path));
    } else {
        entry.lookup = failed(assetsFolder.empty() ? "this game has no assets folder"
                                                   : "not a file inside the game's assets folder");
    }
    return entry.lookup;
}

AssetSource::Lookup AssetSource::fetchHubAsset(std::uint64_t id, AssetKind kind) const {
    try {
        // Without a private per-user folder nothing downloaded could be trusted later.
        if (cacheFolder.empty()) return failed("there is no per-user folder to keep downloaded assets in");

        const HubClient hub(hubAddress);
        const HubAssetDescription described =
            readHubAssetDescription(hub.get(fmt::format("/api/assets/{}", id)), kind);
        if (!described.error.empty()) return failed(described.error);
        const std::string& hash = described.hash;

        const fs::path cache = cacheFolder / fmt::format("{}.{}", hash, described.extension);
        std::error_code ec;
        // Only the user can put files into a private folder, so what lies there was checked when it
        // was stored.
        if (platform::isPrivateFolder(cacheFolder) && fs::is_regular_file(cache, ec)) return ready(cache);

        std::string error;
        const std::optional<std::string> bytes =
            hub.download(fmt::format("/api/assets/files/{}", hash), kMaxHubAssetBytes, error, {});
        if (!bytes) return failed(std::move(error));
        if (sha256Hex(*bytes) != hash) return failed("the download was damaged");

        if (!platform::createPrivateFolder(cacheFolder).empty() || !platform::isPrivateFolder(cacheFolder)) {
            return failed(couldNotSave(cacheFolder));
        }
        return storeInCache(cacheFolder, cache, *bytes);
    } catch (const std::exception&) {
        return failed("the download failed");
    }
}

HubAssetDescription readHubAssetDescription(const HubResponse& response, AssetKind kind) {
    const auto refused = [](std::string_view error) { return HubAssetDescription{{}, {}, std::string(error)}; };
    if (response.status == 404) return refused("there is no such asset");
    if (!response.error.empty()) return refused(response.error);
    if (!response.body.is_object()) return refused(kOddDescription);
    const nlohmann::json& body = response.body;

    if (const auto removed = body.find("removed"); removed != body.end()) {
        if (!removed->is_boolean()) return refused(kOddDescription);
        if (removed->get<bool>()) return refused("a moderator removed this asset");
    }
    const std::optional<std::string> type = textMember(body, "type");
    const std::optional<std::string> hash = textMember(body, "hash");
    const std::optional<std::string> extension = textMember(body, "extension");
    if (!type || !hash || !extension) return refused(kOddDescription);
    if (*type != hubTypeName(kind)) return refused(wrongKindMessage(kind));
    // Only these forms become a file name, so the hub cannot name a path of its own choosing.
    if (hash->size() != 64 || !isLowerHex(*hash) ||
        std::find(kExtensions.begin(), kExtensions.end(), *extension) == kExtensions.end()) {
        return refused(kOddDescription);
    }
    return {*hash, *extension, {}};
}

fs::path assetCacheFolder() {
    const fs::path base = platform::localAppDataDir();
    return base.empty() ? fs::path() : base / "Orvane" / "assets";
}

std::optional<std::uint64_t> parseHubAssetId(std::string_view reference) {
    if (reference.size() > kAssetPrefix.size() - 1 && reference.substr(0, kAssetPrefix.size()) == kAssetPrefix) {
        reference.remove_prefix(kAssetPrefix.size());
    }
    if (reference.empty()) return std::nullopt;
    for (const char c : reference) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint64_t id = 0;
    const auto [end, error] = std::from_chars(reference.data(), reference.data() + reference.size(), id);
    if (error != std::errc() || end != reference.data() + reference.size() || id == 0) return std::nullopt;
    return id;
}

std::string canonicalAssetReference(std::string_view reference) {
    if (const std::optional<std::uint64_t> id = parseHubAssetId(reference)) return fmt::format("asset://{}", *id);
    const auto driveLike = [](std::string_view text) {
        return text.size() >= 2 && text[1] == ':' &&
               ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'));
    };
    if (reference.empty() || reference.starts_with("orvane://") || reference.front() == '/' || driveLike(reference) ||
        reference.find('\\') != std::string_view::npos || reference.find('\0') != std::string_view::npos) {
        return std::string(reference);
    }
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= reference.size()) {
        std::size_t end = reference.find('/', start);
        if (end == std::string_view::npos) end = reference.size();
        const std::string_view part = reference.substr(start, end - start);
        if (part == "..") {
            // Leading out of the folder: refused later, as written.
            if (parts.empty()) return std::string(reference);
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    // Nothing left names the folder itself, which is no file either.
    if (parts.empty()) return std::string(reference);
    std::string key;
    for (const std::string_view part : parts) {
        if (!key.empty()) key += '/';
        key += part;
    }
    if (parseHubAssetId(key) || driveLike(key)) key.insert(0, "./");
    // A trailing separator, "." or ".." asks for a folder, which is never a file: kept so the
    // answer stays.
    const std::string_view last = reference.substr(reference.rfind('/') + 1);
    if (last.empty() || last == "." || last == "..") key += '/';
    return key;
}

fs::path containedAssetPath(const fs::path& assetsFolder, std::string_view reference) {
    if (assetsFolder.empty() || reference.empty()) return {};
    // Only plain relative references: no separators of another system, no drive ("C:", also
    // without a separator after it), nothing rooted, and no NUL that would cut the name short.
    if (reference.find('\\') != std::string_view::npos || reference.find('\0') != std::string_view::npos) return {};
    if (reference.front() == '/') return {};
    const auto letter = static_cast<unsigned char>(reference.front());
    if (reference.size() >= 2 && reference[1] == ':' &&
        ((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'))) {
        return {};
    }

    std::error_code ec;
    const fs::path base = fs::absolute(assetsFolder, ec).lexically_normal();
    if (ec) return {};
    const fs::path candidate = (base / fs::path(reference)).lexically_normal();
    if (!isStrictlyInside(base, candidate)) return {};

    // As written it stays inside; a symbolic link on the way must not lead out either.
    const fs::path realBase = fs::canonical(base, ec);
    if (ec) return {};
    fs::path real = fs::weakly_canonical(candidate, ec);
    if (ec || !isStrictlyInside(realBase, real)) return {};
    return real;
}

fs::path resolveGameAsset(const fs::path& assetsFolder, std::string_view reference) {
    fs::path path = containedAssetPath(assetsFolder, reference);
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) return {};
    return path;
}

}  // namespace orvane
