#pragma once
// The small operating-system layer of the editor shell: child programs (the local test's server
// and players), the per-user data folder, and the folder picker as a replaceable function object.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child_process.h"

namespace orvane::editor {

// A child program the editor started. An empty handle stands for "no process".
using ProcessHandle = platform::ChildProcess;

// How long a terminated child may take to end on its own before it is killed.
inline constexpr std::chrono::milliseconds kTerminateGrace{2000};

// Starts the program with the arguments, its own folder as the working folder. Nothing when it
// could not start; no message is written (callers write their own).
std::optional<ProcessHandle> spawnProcess(const std::filesystem::path& program,
                                          const std::vector<std::string>& arguments);

// One argument as it must appear on a command line that is split by the usual rules of quoted
// arguments: unchanged when it is not empty and holds no space, tab or double quote; otherwise in
// double quotes, with backslashes doubled where they precede a quote and inner quotes escaped.
std::string quoteArgument(std::string_view argument);

// False for an empty handle and for an ended process.
bool processRunning(ProcessHandle& handle);
// Ends the process when it still runs: asked first, killed after the grace period. The handle
// keeps the exit status.
void terminateProcess(ProcessHandle& handle);
// True when no handle of the list is still running.
bool allProcessesEnded(std::vector<ProcessHandle>& handles);

// A process that was asked to end and has not been seen ending yet, with the moment it is killed
// when it still runs then.
struct EndingProcess {
    ProcessHandle handle;
    std::chrono::steady_clock::time_point killAt;
};
// Asks every running process of `handles` to end and moves them all to `ending`, to be killed after
// the grace period from `now`; returns at once. `handles` is left empty.
void beginTerminating(std::vector<ProcessHandle>& handles, std::vector<EndingProcess>& ending,
                      std::chrono::steady_clock::time_point now);
// Without waiting: forgets the processes of the list that have ended and kills those still running
// past their moment.
void reapEndingProcesses(std::vector<EndingProcess>& ending, std::chrono::steady_clock::time_point now);
// Waits for each process of the list until its moment, kills those still running then, and empties
// the list.
void finishEndingProcesses(std::vector<EndingProcess>& ending);

// Asks the user for a folder, with the dialog's title; nothing when cancelled. The editor's picker
// is drawn with the user interface; tests put a stub in its place.
using FolderPicker = std::function<std::optional<std::filesystem::path>(std::string_view title)>;

// The per-user data folder (<local application data>/Orvane); empty when unknown.
std::filesystem::path appDataDir();

}  // namespace orvane::editor
