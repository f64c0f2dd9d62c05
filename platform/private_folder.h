#pragma once
// Folders that only the current user may change: the per-user data that later runs trust, such as
// the installed games.

#include <filesystem>
#include <string>

namespace orvane::platform {

// Creates the folder's missing parents (ordinary permissions) and the folder itself with mode 0700
// when it is missing. Returns the system's message on failure, empty on success. An existing folder
// is left as it is: check it with isPrivateFolder.
std::string createPrivateFolder(const std::filesystem::path& folder);

// True when the folder (symbolic links followed) is a directory owned by the current user that no
// other user may write to (neither group nor others have write permission).
bool isPrivateFolder(const std::filesystem::path& folder);

// Makes a new folder with a fresh name (prefix followed by six random characters) inside parent,
// which only the current user may open (mode 0700). Returns its path, or empty when it cannot be
// made.
std::filesystem::path createPrivateTemporaryFolder(const std::filesystem::path& parent, const std::string& prefix);

}  // namespace orvane::platform
