/*
 * Loops over read and write until the whole request is done, because one call may move fewer bytes
 * than asked, and creates the temporary files that are written this way.
 */
#include "platform/file_io.h"

#include <cerrno>
#include <random>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace orvane::platform {

ssize_t readFully(int fd, char* buffer, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t n = ::read(fd, buffer + filled, size - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        // End of file is no error: a 20-byte file read into 32 bytes returns 20, and the caller
        // compares the count.
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(filled);
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int createPrivateTemporaryFile(const std::filesystem::path& target, std::filesystem::path& temporary) {
    std::random_device rd;
    temporary = target.parent_path() /
                ("." + target.filename().string() + "." + std::to_string(::getpid()) + "." + std::to_string(rd()));
    // O_EXCL makes the call fail if the name already exists, even as a symbolic link, so no other
    // file is opened or overwritten.
    return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

}  // namespace orvane::platform
