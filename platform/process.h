#pragma once
// Child processes. Programs are started from an argument vector, never through a shell, so no text
// of an argument is ever read as a command.

#include <filesystem>
#include <string>
#include <vector>

namespace orvane::platform {

// Starts the program with these arguments (the program path itself is passed first, before them),
// the caller's environment and the working folder given, and returns at once: true when the
// program started. Only standard input, output and error are passed on. Nobody waits for the child:
// a background thread (or the launcher, when one is installed) reaps it when it ends, so it never
// lingers as a zombie. It goes on running when this program ends.
bool startDetachedProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                          const std::filesystem::path& workingFolder);

// The path of the running program's executable, links resolved; empty when it cannot be read.
std::filesystem::path currentExecutablePath();

// The executable file names of every running process but this one and its launcher, from /proc: the name of the
// file a process runs, or for processes of other users (whose executable cannot be read) the name
// the process gives itself. Empty when /proc cannot be read.
std::vector<std::string> otherProcessNames();

}  // namespace orvane::platform
