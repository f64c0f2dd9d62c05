#include "platform/process.h"

#include "platform/child_process.h"
#include "platform/launcher.h"

#include <sys/types.h>

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <string_view>
#include <system_error>

namespace orvane::platform {

bool startDetachedProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                          const std::filesystem::path& workingFolder) {
    // Through the launcher, the child goes on running when this program ends.
    if (Launcher* launcher = installedLauncher()) return launcher->startDetached(program, arguments, workingFolder);
    // The caller does not track the child: dropping its handle leaves it running, and a waiter of
    // its own collects its exit status.
    return ChildProcess::start(program, arguments, workingFolder).has_value();
}

namespace {

// The target of a symbolic link, read into a buffer that grows until the whole text fits; empty
// when the link cannot be read.
std::string linkTarget(const char* link) {
    std::string buffer(260, '\0');
    for (;;) {
        const ssize_t n = ::readlink(link, buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

std::filesystem::path currentExecutablePath() { return linkTarget("/proc/self/exe"); }

std::vector<std::string> otherProcessNames() {
    std::vector<std::string> names;
    const pid_t self = ::getpid();
    // Our launcher runs this program's file too, but it is part of this program.
    const pid_t launcher = installedLauncher() ? installedLauncher()->pid() : 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string pidText = it->path().filename().string();
        pid_t pid = 0;
        const auto [last, error] = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
        if (error != std::errc() || last != pidText.data() + pidText.size() || pid == self || pid == launcher) {
            continue;
        }

        std::string name = linkTarget((it->path() / "exe").c_str());
        if (!name.empty()) {
            // A program whose file was replaced or removed while it runs.
            constexpr std::string_view kDeleted = " (deleted)";
            if (name.size() > kDeleted.size() && name.ends_with(kDeleted)) name.resize(name.size() - kDeleted.size());
            name = std::filesystem::path(name).filename().string();
        } else {
            std::ifstream comm(it->path() / "comm");
            std::getline(comm, name);
        }
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

}  // namespace orvane::platform
