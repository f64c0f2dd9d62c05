/*
 * Creates folders through POSIX calls that set mode 0700 at creation, and judges existing ones by
 * a separate check of owner and write bits.
 */
#include "platform/private_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace orvane::platform {

std::string createPrivateFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    // An error here is ignored because the mkdir below then fails and reports its own.
    if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) == 0) return {};
    // Saved before stat can overwrite errno.
    const int err = errno;
    struct stat st {};
    if (err == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return std::generic_category().message(err == EEXIST ? ENOTDIR : err);
}

std::filesystem::path createPrivateTemporaryFolder(const std::filesystem::path& parent, const std::string& prefix) {
    // mkdtemp replaces the six X's in place, so this string becomes the result.
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

bool isPrivateFolder(const std::filesystem::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // Mode 0755 passes; 0775 fails on the group bit.
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace orvane::platform
