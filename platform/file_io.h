#pragma once
// Plain descriptor I/O for the programs' own file writers: whole reads and writes that ride over
// interrupted system calls, and the private temporary file a replacement is written to first.

#include <cstddef>
#include <filesystem>
#include <string_view>

#include <sys/types.h>

namespace orvane::platform {

// Reads until the buffer is full or the file ends: the count read, short only at the end of the
// file, or -1 on failure.
ssize_t readFully(int fd, char* buffer, std::size_t size);

// Writes every byte; false on failure.
bool writeAll(int fd, std::string_view bytes);

// Creates a new file beside target that only the current user may read or write, under a fresh
// hidden name (".<name>.<process id>.<random number>"), and opens it for writing. Returns the
// descriptor with temporary set to its path, or -1 when it cannot be made.
int createPrivateTemporaryFile(const std::filesystem::path& target, std::filesystem::path& temporary);

}  // namespace orvane::platform
