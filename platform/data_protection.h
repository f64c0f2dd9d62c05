#pragma once
// Encryption of small per-user secrets at rest (the stored hub session). Data sealed here can be
// opened again only with the same user's key file: AES-256-GCM with a random 32-byte key kept in
// <local app data>/Orvane/keys/data-protection.key (folder 0700, file 0600), made on first seal.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform {

// Where the key file lives; empty when the local application-data folder is unknown.
std::filesystem::path dataProtectionKeyPath();

// Encrypts plain with the user's key, creating the key file first when there is none. Nothing when
// the key cannot be read or made, or encryption fails.
std::optional<std::string> protectData(std::string_view plain);

// Decrypts what protectData made. Nothing when there is no key file, the bytes were made with
// another key, or they were changed in any way.
std::optional<std::string> unprotectData(std::string_view sealed);

}  // namespace orvane::platform
