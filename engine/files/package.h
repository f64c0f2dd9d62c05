#pragma once
// The game package: one file that carries a published game's files (game.json, the scripts and the
// assets) from the editor through the hub to players and servers.
//
// Layout, integers little-endian: "OPKG", version 1 (u32), payload size before compression (u64),
// then the payload as one zlib stream. The payload is an entry count (u32) followed by, for each
// entry, name length (u32), name, data length (u32), data. Entries stand in strictly increasing byte
// order of their names.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

struct PackageEntry {
    std::string name;   // relative to the game folder, '/' separated, passes isAllowedGameFileName
    std::string bytes;  // the whole file
};

struct PackageLimits {
    std::uint64_t maxFiles = 2000;
    std::uint64_t maxBytes = 104857600;  // contents of all entries together
};

// True for the names a game folder may hold and a package may carry: "game.json", "scripts/....luau"
// and "assets/...." with a picture or sound extension, each '/'-separated part free of characters
// and device names that could leave the game folder or that some file systems refuse.
bool isAllowedGameFileName(std::string_view name);

// True when the part's text before its first '.' (the whole part without one), ASCII lower-cased,
// is one of the device names that some file systems refuse as a file or folder name: "con", "prn",
// "aux", "nul", "com1" to "com9" and "lpt1" to "lpt9".
bool isReservedDeviceName(std::string_view part);

// Gathers game.json, then the allowed files below scripts/ and assets/, in the order the file
// system lists them. Files the name rule refuses are passed over.
std::optional<std::vector<PackageEntry>> collectGameFiles(const std::filesystem::path& folder,
                                                          std::string& error, const PackageLimits& limits);

// Sorts the entries by name and packs them; checks neither names nor limits.
std::string writePackage(std::vector<PackageEntry> entries);

// Unpacks and checks a package from anywhere (the bytes are a view of raw bytes). The announced size
// is checked against the limits before anything is inflated, and memory grows only with what the
// stream actually yields.
std::optional<std::vector<PackageEntry>> readPackage(std::string_view bytes, std::string& error,
                                                     const PackageLimits& limits);

}  // namespace orvane
