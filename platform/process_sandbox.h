#pragma once
// The process filter: a second wall around a program that runs code it was handed (game scripts).
// Once it is on, no thread of the process can start a program, make a process other than a thread,
// or read or write another process's memory; the system refuses those calls with an error. Should
// a script ever get out of its own sandbox, it still cannot run a program with the user's rights.
//
// Programs that must start others (the editor's local test, the player's "Open in editor") do so
// through the launcher (launcher.h), which they make before the filter goes on.
//
// With the filter go two more walls: the process is made not dumpable, so no other process of the
// user can read or write its memory through /proc, and where the kernel offers Landlock it gives up
// writing outside its own folders (write_limit.h).

#include <filesystem>
#include <string>
#include <vector>

#include "platform/launcher.h"

namespace orvane::platform {

// What the filter refuses, for the start line.
inline constexpr const char* kProcessFilterRefuses =
    "execve, execveat, ptrace, process_vm_readv, process_vm_writev, fork, vfork and clone without "
    "CLONE_THREAD are refused, clone3 answers ENOSYS";

// Puts the filter on every thread of the process, for good. Empty on success, else why not.
std::string installProcessFilter();

// True when ORVANE_NO_SECCOMP=1 is set: the filter, the launcher and the other walls stay off, for
// debugging.
bool processFilterTurnedOff();

// Where a program may still write once its sandbox is on: the temporary folder and the devices
// (/dev) always, and these.
struct SandboxWrites {
    // The program's own folders (its per-user data, a cache, the project it was started on).
    std::vector<std::filesystem::path> folders;
    // The user's own folders too, for files the user saves where they choose: every folder directly
    // in the home folder whose name does not start with a dot, as they are at start. The hidden
    // ones (settings, start-up files, keys) stay out of reach.
    bool userFolders = false;
    // The program draws with OpenGL. The graphics driver keeps compiled shaders in a cache that it
    // must be able to write, or every start compiles them all again; the program gets a cache of
    // its own for that (graphicsShaderCache), which no program outside the limit reads.
    bool graphics = false;
};

// The shader cache of programs that draw, which the drivers are pointed at: the folder the user
// chose with MESA_SHADER_CACHE_DIR, else <cache folder>/Orvane/shaders, the cache folder being
// $XDG_CACHE_HOME or ~/.cache. Empty without either.
std::filesystem::path graphicsShaderCache();

// The folders a program may write below under `writes`, in order: the given ones, the temporary
// folder, /dev, then the user's folders.
std::vector<std::filesystem::path> sandboxWritableFolders(const SandboxWrites& writes);

// A program's start: unless turned off, makes the launcher for these programs (none: no launcher),
// makes the process not dumpable, limits its writes where the kernel can, and installs the filter.
// Call it first in main, before any thread starts. `on` says whether the filter is on; `message` is
// the line to log, which starts with "Sandbox: " and says what was applied, and `warning` whether
// it is logged as a warning (the filter or the launcher is missing).
struct SandboxStart {
    bool on = false;
    bool warning = false;
    bool writesLimited = false;
    std::string message;
};
SandboxStart startSandbox(const std::vector<LauncherProgram>& launcherPrograms, const SandboxWrites& writes);

}  // namespace orvane::platform
