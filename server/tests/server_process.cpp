/*
 * Runs a child program with its standard output and error joined in one pipe, and turns what it
 * writes into lines that tests can search or wait for. The constructor spawns the child and then a
 * reader thread, which appends to lines_ and sets outputClosed_ under mutex_ and wakes waiting
 * methods through changed_. reaped_ and exitCode_ have no lock, so signal, waitForExit and
 * destruction belong on one thread. The file also picks a UDP port for a test to use.
 */
#include "server/tests/server_process.h"

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace orvane::testing {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::vector<std::string> childEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> out;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        if (startsWith(text, "ORVANE_GAME_KEY=") || startsWith(text, "ORVANE_INSTANCE_TOKEN=")) continue;
        bool replaced = false;
        for (const std::string& e : extra) {
            // The '=' stays in the prefix: "A=1" replaces an inherited "A=2" but leaves "AB=3". An
            // entry must contain '=', or npos + 1 wraps to 0 and the empty prefix matches every
            // variable.
            replaced |= startsWith(text, e.substr(0, e.find('=') + 1));
        }
        if (!replaced) out.emplace_back(text);
    }
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

// The pointers borrow from texts, which must stay alive and unchanged until the spawn. The null at
// the end marks where the array stops.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

ServerProcess::ServerProcess(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<std::string>& environment) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);

    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envp = childEnvironment(environment);
    std::vector<char*> argvPointers = pointers(argv);
    std::vector<char*> envPointers = pointers(envp);
    // posix_spawn returns the error number instead of setting errno, hence strerror(failed) below.
    const int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argvPointers.data(), envPointers.data());
    // The parent's write end is closed next: while any process holds one, the reader sees no end
    // of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (failed != 0) {
        ::close(pipeEnds[0]);
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(failed));
    }
    // Started last, so the throws above leave no running thread behind. The reader owns the read
    // end and closes it.
    reader_ = std::thread([this, fd = pipeEnds[0]] { readOutput(fd); });
}

ServerProcess::~ServerProcess() {
    // A reaped pid may already belong to another process, so it must not be killed.
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        waitForExit(10s);
    }
    if (reader_.joinable()) reader_.join();
}

void ServerProcess::readOutput(int fd) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        // A read can stop in mid-line: "ab\ncd" yields "ab" and keeps "cd" until its newline or
        // the end of output.
        while ((end = pending.find('\n')) != std::string::npos) {
            std::lock_guard lock(mutex_);
            lines_.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
            changed_.notify_all();
        }
    }
    ::close(fd);
    std::lock_guard lock(mutex_);
    if (!pending.empty()) lines_.push_back(pending);
    outputClosed_ = true;
    changed_.notify_all();
}

std::vector<std::string> ServerProcess::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool ServerProcess::hasLine(std::string_view line) const {
    for (const std::string& l : lines()) {
        if (l == line) return true;
    }
    return false;
}

bool ServerProcess::waitForLine(std::string_view prefix, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // An index survives the vector growing while wait_until releases the lock; an iterator might
    // not.
    std::size_t seen = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (; seen < lines_.size(); ++seen) {
            if (startsWith(lines_[seen], prefix)) return true;
        }
        if (outputClosed_) return false;
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) return false;
    }
}

void ServerProcess::signal(int signalNumber) {
    if (!reaped_) ::kill(pid_, signalNumber);
}

int ServerProcess::waitForExit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!reaped_) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        // Checked after waitpid, so a limit of 0 ms still polls once.
        if (std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(5ms);
    }
    // The program has ended, but the reader may not have taken its last lines yet: wait for the end
    // of its output, so that lines() holds everything it wrote.
    std::unique_lock lock(mutex_);
    // Gives the reader at least 5 s even when the deadline is nearly used up.
    changed_.wait_until(lock, std::max(deadline, std::chrono::steady_clock::now() + 5s),
                        [this] { return outputClosed_; });
    return exitCode_;
}

std::uint16_t freeUdpPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t size = sizeof address;
    // Port 0 from the zeroed address lets the kernel choose, and getsockname reads the choice.
    // Once closed, the port is no longer reserved.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("no free UDP port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

}  // namespace orvane::testing
