// The process filter, each check in a forked copy of the test process (the filter cannot be taken
// off again): what it refuses, what still works, and turning it off.

#include "platform/process_sandbox.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/forked_child.h"

extern char** environ;

namespace orvane::platform {
namespace {

using orvane::test::runInForkedChild;

// A process call that must not make a process: should it succeed all the same, the new process
// ends at once.
bool refused(long result, int expectedErrno) {
    if (result == 0) ::_exit(0);
    return result < 0 && errno == expectedErrno;
}

bool spawnsTrue() {
    pid_t pid = 0;
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    return posix_spawn(&pid, program, nullptr, nullptr, argv, environ) == 0;
}

TEST(ProcessFilter, RefusesProgramsProcessesAndOtherProcessesMemoryButNotThreads) {
    // Each check is true when the filter acts as it should. A program that did start would replace
    // the copy and end it before it reports, so the copy ends with 100 only after all of them.
    struct Check {
        const char* name;
        bool (*holds)();
    };
    static const Check checks[] = {
        {"posix_spawn of /bin/true fails", [] { return !spawnsTrue(); }},
        {"execve is refused",
         [] {
             char program[] = "/bin/true";
             char* argv[] = {program, nullptr};
             return ::execve(program, argv, environ) < 0 && errno == EPERM;
         }},
        {"execveat is refused",
         [] {
             char* argv[] = {nullptr};
             return ::syscall(SYS_execveat, AT_FDCWD, "/bin/true", argv, environ, 0) < 0 && errno == EPERM;
         }},
        {"fork is refused", [] { return refused(::fork(), EPERM); }},
        {"the fork call itself is refused", [] { return refused(::syscall(SYS_fork), EPERM); }},
        {"clone without CLONE_THREAD is refused",
         [] { return refused(::syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, 0), EPERM); }},
        {"clone3 answers ENOSYS",
         [] {
             // The first version of the call's argument block: flags, pidfd, child_tid, parent_tid,
             // exit_signal, stack, stack_size, tls.
             std::uint64_t args[8] = {0, 0, 0, 0, SIGCHLD, 0, 0, 0};
             return refused(::syscall(SYS_clone3, args, sizeof args), ENOSYS);
         }},
        {"ptrace is refused", [] { return ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) < 0 && errno == EPERM; }},
        {"process_vm_readv and process_vm_writev are refused",
         [] {
             int source = 7, target = 0;
             iovec local{&target, sizeof target}, remote{&source, sizeof source};
             const bool read = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) < 0 && errno == EPERM;
             const bool write = ::process_vm_writev(::getpid(), &remote, 1, &local, 1, 0) < 0 && errno == EPERM;
             return read && write && target == 0;
         }},
        {"std::thread still starts and runs",
         [] {
             std::atomic<int> ran = 0;
             std::thread([&ran] { ran = 1; }).join();
             return ran == 1;
         }},
    };

    // A thread that runs before the filter goes on gets it too.
    std::atomic<int> earlierThread = -1;
    const int status = runInForkedChild([&] {
        std::atomic<bool> go = false;
        std::thread earlier([&] {
            while (!go) std::this_thread::yield();
            earlierThread = spawnsTrue() ? 1 : 0;
        });
        const std::string error = installProcessFilter();
        go = true;
        earlier.join();
        if (!error.empty()) return 99;
        if (earlierThread != 0) return 98;
        for (std::size_t i = 0; i < std::size(checks); ++i) {
            if (!checks[i].holds()) return static_cast<int>(i) + 1;
        }
        return 100;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    const int code = WEXITSTATUS(status);
    EXPECT_NE(code, 99) << "the filter could not be installed";
    EXPECT_NE(code, 98) << "a thread that ran before the filter could still start a program";
    if (code >= 1 && code <= static_cast<int>(std::size(checks))) ADD_FAILURE() << "fails: " << checks[code - 1].name;
    EXPECT_EQ(code, 100);
}

#if defined(__x86_64__)
// The 32-bit and x32 system call tables have their own numbers; a filter that only knew the 64-bit
// ones would let execve through them. Either the call ends the copy or it fails: /bin/true never runs.
TEST(ProcessFilter, OtherSystemCallTablesDoNotRunPrograms) {
    const int status = runInForkedChild([] {
        if (!installProcessFilter().empty()) return 99;
        char program[] = "/bin/true";
        char* argv[] = {program, nullptr};
        constexpr long kX32Bit = 0x40000000, kX32Execve = 520;
        ::syscall(kX32Bit | kX32Execve, program, argv, environ);
        return 3;
    });
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) || (WIFEXITED(status) && WEXITSTATUS(status) == 3))
        << "status " << status;
}
#endif

TEST(ProcessFilter, TheProgramsStartSaysWhatItDidAndCanBeTurnedOff) {
    struct Case {
        const char* variable;  // ORVANE_NO_SECCOMP, or none
        bool on;
    };
    for (const Case& c : {Case{nullptr, true}, Case{"0", true}, Case{"1", false}}) {
        const int status = runInForkedChild([&c] {
            if (c.variable) {
                ::setenv("ORVANE_NO_SECCOMP", c.variable, 1);
            } else {
                ::unsetenv("ORVANE_NO_SECCOMP");
            }
            const SandboxStart start = startSandbox({});
            if (start.on != c.on || start.warning == c.on) return 1;
            const std::string expected = c.on ? std::string("Sandbox: process filter on: ") + kProcessFilterRefuses
                                              : "Sandbox: off (ORVANE_NO_SECCOMP=1): game scripts run without the "
                                                "process filter";
            if (start.message != expected) return 2;
            if (spawnsTrue() == c.on) return 3;
            return 0;
        });
        EXPECT_EQ(status, 0) << (c.variable ? c.variable : "unset");
    }
}

}  // namespace
}  // namespace orvane::platform
