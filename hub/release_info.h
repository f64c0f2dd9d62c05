#pragma once
// The signed description of the current release of the editor and the player, as the hub serves it,
// and the version rules the updater applies to it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

struct ReleaseInfo {
    std::string version;         // dotted decimal, "0.1.13"
    std::string minimumVersion;  // older versions must update
    std::string url;             // where the installer is
    std::string sha256;          // of the installer: 64 lower-case hexadecimal digits
    std::uint64_t size = 0;      // of the installer, in bytes
    std::string notes;           // free text for the user
};

namespace signing {

// The longest release token that is read.
inline constexpr std::size_t kMaxReleaseTokenBytes = 16384;

// The checked release, or nothing with error = "The update information is malformed" or
// "The update was not signed by Orvane".
std::optional<ReleaseInfo> verifyUpdateInfo(std::string_view token, std::string_view publicKeyPem,
                                            std::string& error);

// -1 when a is older than b, 0 when equal, 1 when a is newer; missing parts count as 0.
int compareVersions(std::string_view a, std::string_view b);
// Reads the next dotted part of rest as a number (0 when it does not start with a digit or is too
// big for 32 bits) and moves rest past it.
std::uint32_t versionPart(std::string_view& rest);
// One to four groups of one to six ASCII digits separated by single dots.
bool isVersionText(const std::string& text);
// Any https address, or plain http to 127.0.0.1 or localhost with an explicit port.
bool isAllowedUpdateUrl(const std::string& url);

// The payload text of a release (compact JSON, members in name order).
std::string updateInfoJson(const ReleaseInfo& release);
// The signed token, or empty with error set.
std::string signUpdateInfo(std::string_view payload, std::string_view privateKeyPem, std::string& error);

}  // namespace signing
}  // namespace orvane
