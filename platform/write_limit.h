#pragma once
// Limiting where a process may write, with the kernel's Landlock (Linux 5.13 and later, when it is
// turned on): once the limit is on, the calling thread and every thread and process it makes later
// can create, change, rename or remove files only below the folders it was given; reading is not
// limited. It also keeps the process from reaching the memory of any process outside its limit
// (through /proc/<pid>/mem or ptrace), whatever that process's own state. It cannot be lifted.

#include <filesystem>
#include <string>
#include <vector>

namespace orvane::platform {

// The Landlock ABI version the kernel offers; 0 when it offers none. `why` says why not then.
int landlockAbi(std::string* why = nullptr);

struct WriteLimit {
    int abi = 0;                                  // the kernel's Landlock ABI version
    bool on = false;                              // writes are limited now
    std::vector<std::filesystem::path> folders;   // the folders the limit lets it write below
    std::string why;                              // why it is off
};

// Lets the calling thread (and what it makes later) write only below these folders, which must
// exist (those that do not are left out). Call it while the process has one thread: threads that
// run already keep writing where they could.
WriteLimit limitWritesTo(const std::vector<std::filesystem::path>& folders);

}  // namespace orvane::platform
