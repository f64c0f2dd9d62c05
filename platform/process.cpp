#include "platform/process.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <string_view>
#include <system_error>
#include <thread>

extern char** environ;

namespace orvane::platform {

bool startDetachedProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                          const std::filesystem::path& workingFolder) {
    std::vector<std::string> owned;
    owned.reserve(arguments.size() + 1);
    owned.push_back(program.string());
    owned.insert(owned.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(owned.size() + 1);
    for (std::string& argument : owned) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    bool ready = posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    if (ready && !workingFolder.empty()) {
        ready = posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str()) == 0;
    }
    pid_t pid = 0;
    const int result = ready ? posix_spawn(&pid, owned.front().c_str(), &actions, nullptr, argv.data(), environ) : -1;
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) return false;

    // The caller does not track the child; a waiter of its own collects its exit status.
    try {
        std::thread([pid] {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child still runs; once it ends it stays a zombie until this
        // process ends too.
    }
    return true;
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
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string pidText = it->path().filename().string();
        pid_t pid = 0;
        const auto [last, error] = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
        if (error != std::errc() || last != pidText.data() + pidText.size() || pid == self) continue;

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
