/*
 * Finds the user's data folder by trying environment variables in a fixed order and then the
 * password database, taking an empty variable as unset.
 */
#include "platform/known_folders.h"

#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

namespace orvane::platform {

namespace {

const char* nonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

}  // namespace

std::filesystem::path localAppDataDir() {
    if (const char* v = nonEmptyEnv("LOCALAPPDATA")) return v;
    if (const char* v = nonEmptyEnv("XDG_DATA_HOME")) return v;
    std::filesystem::path home;
    if (const char* v = nonEmptyEnv("HOME")) {
        home = v;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) {
        home = pw->pw_dir;
    }
    // Without this check the result would be the relative path .local/share, which depends on the
    // current folder.
    if (home.empty()) return {};
    return home / ".local" / "share";
}

}  // namespace orvane::platform
