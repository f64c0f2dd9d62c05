#pragma once
// The local application-data folder of the current user.

#include <filesystem>

namespace orvane::platform {

// LOCALAPPDATA when set and not empty, else $XDG_DATA_HOME, else ~/.local/share.
// Empty when none of them can be found (no HOME). Nothing is created.
std::filesystem::path localAppDataDir();

}  // namespace orvane::platform
