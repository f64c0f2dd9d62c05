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
            quoted.append(2 * backslashes + 1, '\\');
            quoted += '"';
            backslashes = 0;
        } else {
            quoted.append(backslashes, '\\');
            quoted += c;
            backslashes = 0;
        }
    }
    quoted.append(2 * backslashes, '\\');
    quoted += '"';
    return quoted;
}

bool processRunning(ProcessHandle& handle) { return handle.running(); }

void terminateProcess(ProcessHandle& handle) { platform::terminateChildren({&handle}, kTerminateGrace); }

void terminateProcesses(std::vector<ProcessHandle>& handles) {
    std::vector<platform::ChildProcess*> children;
    children.reserve(handles.size());
    for (ProcessHandle& handle : handles) children.push_back(&handle);
    platform::terminateChildren(std::move(children), kTerminateGrace);
}

bool allProcessesEnded(std::vector<ProcessHandle>& handles) {
    for (ProcessHandle& handle : handles) {
        if (processRunning(handle)) return false;
    }
    return true;
}

std::filesystem::path appDataDir() { return userDataDir(); }

}  // namespace orvane::editor
