#pragma once
// Runs the real OrvaneServer program for tests and benchmarks: its output lines as they come, its
// signals and its exit code.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvane::testing {

using namespace std::chrono_literals;

class ServerProcess {
public:
    // Starts the program with args. The environment is the test's own without ORVANE_GAME_KEY and
    // ORVANE_INSTANCE_TOKEN, plus the "NAME=value" entries given.
    explicit ServerProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& environment = {});
    // Kills the program when it still runs.
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Standard output and standard error, one entry per line, in the order they were read.
    std::vector<std::string> lines() const;
    bool hasLine(std::string_view line) const;
    // Waits until a line starting with prefix has been written; false when none came in time or the
    // program ended without one.
    bool waitForLine(std::string_view prefix, std::chrono::milliseconds limit = 20s);

    void signal(int signalNumber);
    // The exit code, or -1 when the program did not end in time (or ended by a signal). Once it
    // has ended, lines() holds all of its output.
    int waitForExit(std::chrono::milliseconds limit = 20s);

private:
    void readOutput(int fd);

    pid_t pid_ = -1;
    bool reaped_ = false;
    int exitCode_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool outputClosed_ = false;
};

// A UDP port that was free a moment ago.
std::uint16_t freeUdpPort();

}  // namespace orvane::testing
