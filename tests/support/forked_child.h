#pragma once
// Running part of a test in a forked copy of the test process: for what cannot be undone in the
// test process itself, such as the process filter. The copy has only the thread that forked it.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace orvane::test {

// Runs `body` in a forked copy of this process and returns the copy's wait status (-1 when it could
// not be forked). The copy ends with the body's result as its exit code, without running this
// process's destructors or exit handlers (the test's temporary folders stay the parent's to remove).
inline int runInForkedChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) ::_exit(body());
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

}  // namespace orvane::test
