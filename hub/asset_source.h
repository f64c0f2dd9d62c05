#pragma once
// Turns the asset references that games store in their instances (a decal's texture, an image's
// picture, a sound's id, a character's accessories) into local files. A hub asset id ("asset://123"
// or "123") is described by the hub, downloaded once into the user's private asset cache under the
// SHA-256 of its bytes, and checked; any other reference names a file inside the game's assets
// folder.
//
// Every answer is remembered per kind and reference for the life of the source, failures included;
// making a new source is the only way to try a failed reference again. Hub lookups run as background
// tasks and callers ask again each frame until the answer is no longer pending.

#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/worker_pool.h"

namespace orvane {

enum class AssetKind : std::int32_t { Image = 0, Sound = 1, Model = 2 };

// The hub's "type" of a kind: "image", "sound" or "model".
std::string_view hubTypeName(AssetKind kind);
// The failure text when the hub's type differs from the kind asked for.
std::string_view wrongKindMessage(AssetKind kind);

class AssetSource {
public:
    struct Lookup {
        enum class Status : std::int32_t { Pending = 0, Ready = 1, Failed = 2 };
        Status status = Status::Pending;
        std::filesystem::path path;  // the local file when Ready
        std::string error;           // when Failed: a short lower-case phrase for the caller's warning
    };

    struct Entry {
        Lookup lookup;
        std::future<Lookup> pending;  // valid while a hub fetch runs or its result is not yet taken
    };

    // Nothing is read or fetched until the first find. An empty hubAddress means there is no hub; an
    // empty assetsFolder that the game has none; an empty cacheFolder that hub assets cannot be
    // kept (no per-user folder).
    AssetSource(std::string hubAddress, std::filesystem::path assetsFolder, std::filesystem::path cacheFolder);
    // Drops the hub fetches still queued and waits for the running ones.
    ~AssetSource();
    // Running fetches refer to their source.
    AssetSource(const AssetSource&) = delete;
    AssetSource& operator=(const AssetSource&) = delete;

    // The current answer for a reference as a kind; the first call starts the work. Owner's thread
    // only; never blocks on the hub.
    Lookup find(const std::string& reference, AssetKind kind);

    // One hub lookup from description to cached file, as the background task runs it. Never
    // Pending; never throws.
    Lookup fetchHubAsset(std::uint64_t id, AssetKind kind) const;

    const std::string hubAddress;
    const std::filesystem::path assetsFolder;
    const std::filesystem::path cacheFolder;
    std::unordered_map<std::string, Entry> entries;

private:
    // Hub fetches run here, a few at a time however many assets a game names.
    platform::WorkerPool fetches_{4};
};

// The largest hub asset that is downloaded.
inline constexpr std::uint64_t kMaxHubAssetBytes = 25ull * 1024 * 1024;

struct HubResponse;

// What the hub's answer to an asset's description request says of it, asked for as kind: the
// SHA-256 and extension that name its file in the cache, or a failure phrase.
struct HubAssetDescription {
    std::string hash;       // 64 lower-case hexadecimal digits; empty on failure
    std::string extension;  // "png", "wav", "mp3", "flac" or "json"; empty on failure
    std::string error;      // empty on success
};
HubAssetDescription readHubAssetDescription(const HubResponse& response, AssetKind kind);

// <per-user folder>/Orvane/assets, or empty when there is no per-user folder. Nothing is created.
std::filesystem::path assetCacheFolder();

// The hub asset id a reference names: "asset://" followed by, or only, decimal digits whose value
// fits 64 bits and is not 0.
std::optional<std::uint64_t> parseHubAssetId(std::string_view reference);

// The one spelling of a reference that every spelling of the same asset shares, itself a reference
// with the same meaning: a hub id as "asset://" and its number without leading zeros; a file of the
// assets folder with "." and ".." resolved and repeated separators removed (with "./" in front when
// what is left would read as a hub id). Built-in pictures and anything the assets folder refuses
// anyway (absolute, backslashes, leading out of the folder) stay as written.
std::string canonicalAssetReference(std::string_view reference);

// The one rule for a reference to a file inside a game's assets folder, which every kind of asset
// and the sound system follow: the reference must be relative (no root name such as "C:", no
// leading separator), hold no backslash and no NUL byte, and stay inside the folder both as written
// and once symbolic links are resolved. Returns the real path (links resolved) of what it names,
// whether or not a file exists there, or an empty path when refused. The text checks come before
// any file-system call.
std::filesystem::path containedAssetPath(const std::filesystem::path& assetsFolder, std::string_view reference);

// containedAssetPath, when what it names is a regular file; else an empty path.
std::filesystem::path resolveGameAsset(const std::filesystem::path& assetsFolder, std::string_view reference);

}  // namespace orvane
