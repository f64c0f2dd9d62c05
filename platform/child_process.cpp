/*
 * Starts child processes and follows them to their end, either through an installed launcher or
 * directly with posix_spawn and waitpid. start picks the route, and the handle keeps it in
 * launcher_, which later questions, signals and the release consult. running records the child's
 * end in reaped_ and status_; requestTerminate and kill call it first, so they do not signal an id
 * whose child has already been collected. A handle that was released or moved from is empty again,
 * with pid_ 0.
 */
#include "platform/child_process.h"

#include "platform/launcher.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>
#include <utility>

extern char** environ;

namespace orvane::platform {

namespace {

// Waits for the child without blocking; true when it has ended (or cannot be waited for any more,
// which only happens when someone else reaped it).
bool tryReap(pid_t pid, int& status) {
    for (;;) {
        // WNOHANG makes waitpid return 0 while the child still runs; it returns the id once, when
        // it collects the status.
        const pid_t result = ::waitpid(pid, &status, WNOHANG);
        if (result == pid) return true;
        if (result == 0) return false;
        if (errno == EINTR) continue;
        // No status can be had any more, so the child counts as ended with status 0; otherwise
        // running would stay true with nothing left to collect.
        status = 0;
        return true;
    }
}

}  // namespace

ChildProcess::~ChildProcess() { release(); }

// Empties the source, so that its destructor finds pid_ 0 and leaves the child to this handle.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)), reaped_(std::exchange(other.reaped_, false)),
      status_(std::exchange(other.status_, 0)), launcher_(std::exchange(other.launcher_, nullptr)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The old child is let go before its id is overwritten, or nothing would be left to reap
        // it by.
        release();
        pid_ = std::exchange(other.pid_, 0);
        reaped_ = std::exchange(other.reaped_, false);
        status_ = std::exchange(other.status_, 0);
        launcher_ = std::exchange(other.launcher_, nullptr);
    }
    return *this;
}

void ChildProcess::release() {
    if (launcher_) {
        // The launcher reaps it when it ends.
        if (pid_ > 0 && !reaped_) launcher_->release(pid_);
    } else if (pid_ > 0 && !reaped_ && !tryReap(pid_, status_)) {
        // Still running: a waiter of its own collects the exit status later.
        const pid_t pid = pid_;
        try {
            // The thread takes the id by value, because the fields are cleared below and the
            // handle may be gone before the child ends.
            std::thread([pid] {
                while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
                }
            }).detach();
        } catch (const std::system_error&) {
            // No thread to spare: once the child ends it stays a zombie until this process ends.
        }
    }
    pid_ = 0;
    reaped_ = false;
    status_ = 0;
    launcher_ = nullptr;
}

std::optional<ChildProcess> ChildProcess::start(const std::filesystem::path& program,
                                                const std::vector<std::string>& arguments,
                                                const std::filesystem::path& workingFolder) {
    if (Launcher* launcher = installedLauncher()) {
        const std::optional<pid_t> pid = launcher->start(program, arguments, workingFolder);
        if (!pid) return std::nullopt;
        ChildProcess child;
        child.pid_ = *pid;
        child.launcher_ = launcher;
        return child;
    }
    std::vector<std::string> owned;
    owned.reserve(arguments.size() + 1);
    owned.push_back(program.string());
    owned.insert(owned.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of owned, which must stay unchanged until posix_spawn
    // returns. Arguments a and b give the program, a, b and the closing null.
    std::vector<char*> argv;
    argv.reserve(owned.size() + 1);
    for (std::string& argument : owned) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
    bool ready = posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    if (ready && !workingFolder.empty()) {
        // The child changes folder before it executes the program, so a relative program path is
        // looked up from workingFolder.
        ready = posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str()) == 0;
    }
    pid_t pid = 0;
    const int result = ready ? posix_spawn(&pid, owned.front().c_str(), &actions, nullptr, argv.data(), environ) : -1;
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) return std::nullopt;
    ChildProcess child;
    child.pid_ = pid;
    return child;
}

bool ChildProcess::running() {
    if (pid_ <= 0 || reaped_) return false;
    if (launcher_) {
        // The launcher forgets a child once it has reported its end, so the status must be stored
        // from this one answer.
        const std::optional<int> status = launcher_->status(pid_);
        reaped_ = status.has_value();
        if (status) status_ = *status;
        return !reaped_;
    }
    reaped_ = tryReap(pid_, status_);
    return !reaped_;
}

void ChildProcess::requestTerminate() {
    if (!running()) return;
    if (launcher_) {
        launcher_->terminate(pid_);
    } else {
        ::kill(pid_, SIGTERM);
    }
}

bool ChildProcess::waitUntil(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // The child is looked at before the clock, so even a deadline already past gets one check.
        if (!running()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void ChildProcess::kill() {
    if (!running()) return;
    if (launcher_) {
        status_ = launcher_->kill(pid_);
        reaped_ = true;
        return;
    }
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, &status_, 0) < 0) {
        if (errno != EINTR) {
            status_ = 0;
            break;
        }
    }
    reaped_ = true;
}

void terminateChildren(std::vector<ChildProcess*> children, std::chrono::milliseconds grace) {
    for (ChildProcess* child : children) {
        if (child) child->requestTerminate();
    }
    // One deadline serves the whole list: with a grace of 2 seconds, three children that ignore
    // SIGTERM take about 2 seconds together, not 6.
    const auto deadline = std::chrono::steady_clock::now() + grace;
    for (ChildProcess* child : children) {
        if (child && !child->waitUntil(deadline)) child->kill();
    }
}

}  // namespace orvane::platform
