#pragma once
// The process filter: a second wall around a program that runs code it was handed (game scripts).
// Once it is on, no thread of the process can start a program, make a process other than a thread,
// or read or write another process's memory; the system refuses those calls with an error. Should
// a script ever get out of its own sandbox, it still cannot run a program with the user's rights.
//
// Programs that must start others (the editor's local test, the player's "Open in editor") do so
// through the launcher (launcher.h), which they make before the filter goes on.

#include <filesystem>
#include <string>
#include <vector>

namespace orvane::platform {

// What the filter refuses, for the start line.
inline constexpr const char* kProcessFilterRefuses =
    "execve, execveat, ptrace, process_vm_readv, process_vm_writev, fork, vfork and clone without "
    "CLONE_THREAD are refused, clone3 answers ENOSYS";

// Puts the filter on every thread of the process, for good. Empty on success, else why not.
std::string installProcessFilter();

// True when ORVANE_NO_SECCOMP=1 is set: the filter (and the launcher) stay off, for debugging.
bool processFilterTurnedOff();

// A program's start: unless turned off, makes the launcher for these programs (none: no launcher)
// and installs the filter. Call it first in main, before any thread starts. `on` says whether the
// filter is on; `message` is the line to log, which starts with "Sandbox: ", and `warning` whether
// it is logged as a warning (the filter or the launcher is missing).
struct SandboxStart {
    bool on = false;
    bool warning = false;
    std::string message;
};
SandboxStart startSandbox(const std::vector<std::filesystem::path>& launcherPrograms);

}  // namespace orvane::platform
