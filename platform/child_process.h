#pragma once
// Child processes that their owner keeps track of: started from an argument vector (never through
// a shell), asked whether they still run without blocking, and terminated politely first.
//
// When a launcher is installed (see launcher.h), children are started and asked about through it,
// and are the launcher's children, which end when this program ends; otherwise they are started
// directly.
//
// A ChildProcess owns its child. Once the child has ended and been reaped, its exit status is kept
// and every later question is answered from it, so the process id, which the system may hand to
// another process by then, is never used again. Dropping a ChildProcess whose child still runs does
// not end the child: a background waiter reaps it when it ends, so it never lingers as a zombie.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace orvane::platform {

class Launcher;

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the program with these arguments (the program path itself goes first, before them),
    // the caller's environment and the working folder given (none: the caller's). Only standard
    // input, output and error are passed on. Nothing (and no process) when it could not start.
    static std::optional<ChildProcess> start(const std::filesystem::path& program,
                                             const std::vector<std::string>& arguments,
                                             const std::filesystem::path& workingFolder);

    // False for an empty handle and once the child has ended (it is reaped then).
    bool running();
    // The child's wait status once it has ended and been reaped.
    std::optional<int> exitStatus() const { return reaped_ ? std::optional<int>(status_) : std::nullopt; }
    pid_t pid() const { return pid_; }
    bool empty() const { return pid_ <= 0; }

    // Asks a running child to end (SIGTERM) and returns at once; nothing for an ended one.
    void requestTerminate();
    // Waits up to the deadline for the child to end; true when it has ended.
    bool waitUntil(std::chrono::steady_clock::time_point deadline);
    // Ends the child for certain (SIGKILL) and reaps it; nothing for an ended one.
    void kill();

private:
    void release();

    pid_t pid_ = 0;
    bool reaped_ = false;
    int status_ = 0;
    // The launcher that started the child; none: this process did.
    Launcher* launcher_ = nullptr;
};

// Ends every running child of the list: SIGTERM to all of them at once, then SIGKILL to those still
// running after the grace period. Every child is reaped on return.
void terminateChildren(std::vector<ChildProcess*> children, std::chrono::milliseconds grace);

}  // namespace orvane::platform
