/*
 * Starts, watches and ends child processes, and quotes arguments for a command line. A group is
 * ended in stages: beginTerminating asks and sets the deadlines, reapEndingProcesses drops the
 * ended and kills the late without waiting, and finishEndingProcesses waits out the rest.
 */
#include "editor/platform.h"

#include "engine/files/recent_projects.h"

namespace orvane::editor {

std::optional<ProcessHandle> spawnProcess(const std::filesystem::path& program,
                                          const std::vector<std::string>& arguments) {
    return platform::ChildProcess::start(program, arguments, program.parent_path());
}

std::string quoteArgument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string_view::npos) {
        return std::string(argument);
    }
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
        } else if (c == '"') {
            // A run of n backslashes before a quote becomes 2n + 1, so one backslash and a quote
            // are written as three backslashes and the quote.
            quoted.append(2 * backslashes + 1, '\\');
            quoted += '"';
            backslashes = 0;
        } else {
            quoted.append(backslashes, '\\');
            quoted += c;
            backslashes = 0;
        }
    }
    // Trailing backslashes meet the closing quote, so they are doubled too, or the last would
    // escape it.
    quoted.append(2 * backslashes, '\\');
    quoted += '"';
    return quoted;
}

bool processRunning(ProcessHandle& handle) { return handle.running(); }

void terminateProcess(ProcessHandle& handle) { platform::terminateChildren({&handle}, kTerminateGrace); }

bool allProcessesEnded(std::vector<ProcessHandle>& handles) {
    for (ProcessHandle& handle : handles) {
        if (processRunning(handle)) return false;
    }
    return true;
}

void beginTerminating(std::vector<ProcessHandle>& handles, std::vector<EndingProcess>& ending,
                      std::chrono::steady_clock::time_point now) {
    for (ProcessHandle& handle : handles) {
        handle.requestTerminate();
        ending.push_back({std::move(handle), now + kTerminateGrace});
    }
    handles.clear();
}

void reapEndingProcesses(std::vector<EndingProcess>& ending, std::chrono::steady_clock::time_point now) {
    std::erase_if(ending, [now](EndingProcess& process) {
        // Checked before the deadline, so a process that has already ended is not killed.
        if (!processRunning(process.handle)) return true;
        if (now < process.killAt) return false;
        process.handle.kill();
        return true;
    });
}

void finishEndingProcesses(std::vector<EndingProcess>& ending) {
    for (EndingProcess& process : ending) {
        // Processes asked at the same moment share a deadline, so waiting for several takes about
        // one grace period in total.
        if (!process.handle.waitUntil(process.killAt)) process.handle.kill();
    }
    ending.clear();
}

std::filesystem::path appDataDir() { return userDataDir(); }

}  // namespace orvane::editor
