// The process filter and the walls that go up with it, each check in a forked copy of the test
// process (none can be taken off again): what they refuse, what still works, and turning them off.

#include "platform/process_sandbox.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/write_limit.h"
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

// Makes the kernel answer as one without Landlock: its calls fail with ENOSYS.
bool hideLandlock() {
    constexpr unsigned kCreateRuleset = 444;
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kCreateRuleset, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

TEST(ProcessFilter, TheProgramsStartSaysWhatItDidAndCanBeTurnedOff) {
    struct Case {
        const char* variable;  // ORVANE_NO_SECCOMP, or none
        bool on;
        bool withoutLandlock;  // as on a kernel without it
    };
    const bool landlock = landlockAbi() >= 2;
    for (const Case& c : {Case{nullptr, true, false}, Case{"0", true, false}, Case{"1", false, false},
                          Case{nullptr, true, true}}) {
        const int status = runInForkedChild([&c, landlock] {
            if (c.variable) {
                ::setenv("ORVANE_NO_SECCOMP", c.variable, 1);
            } else {
                ::unsetenv("ORVANE_NO_SECCOMP");
            }
            if (c.withoutLandlock && !hideLandlock()) return 7;
            const SandboxStart start = startSandbox({}, {});
            if (start.on != c.on || start.warning == c.on) return 1;
            if (!c.on) {
                if (start.message != "Sandbox: off (ORVANE_NO_SECCOMP=1): game scripts run without the process filter") {
                    return 2;
                }
            } else {
                const std::string opening = std::string("Sandbox: process filter on: ") + kProcessFilterRefuses +
                                            "; not dumpable; writes ";
                if (start.message.rfind(opening, 0) != 0) return 2;
                const std::string limit = start.message.substr(opening.size());
                const bool limited = landlock && !c.withoutLandlock;
                if (limited != start.writesLimited) return 5;
                if (c.withoutLandlock && limit != "not limited: this kernel has no Landlock") return 6;
                if (limited && (limit.rfind("only below ", 0) != 0 || limit.find(" (Landlock ABI ") == std::string::npos)) {
                    return 6;
                }
            }
            if (spawnsTrue() == c.on) return 3;
            if (::prctl(PR_GET_DUMPABLE) != (c.on ? 0 : 1)) return 4;
            return 0;
        });
        EXPECT_EQ(status, 0) << (c.variable ? c.variable : "unset") << (c.withoutLandlock ? ", without Landlock" : "")
                             << ": 1 wrong state, 2 or 6 wrong line, 3 a program started, 4 wrong dumpable state, 5 "
                                "writes limited or not against what the kernel offers, 7 Landlock not hidden";
    }
}

namespace fs = std::filesystem;

class WriteLimitTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("orvane-write-limit-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "allowed" / "a");
        fs::create_directories(root / "allowed" / "b");
        fs::create_directories(root / "other");
        std::ofstream(root / "allowed" / "a" / "kept.txt") << "kept";
        std::ofstream(root / "other" / "kept.txt") << "kept";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
};

// Below the allowed folders everything works, files move between them; everywhere else nothing can
// be made, changed, moved or removed, and no other process's memory can be opened.
TEST_F(WriteLimitTest, WritesStayBelowTheAllowedFolders) {
    std::string why;
    const int abi = landlockAbi(&why);
    if (abi < 2) GTEST_SKIP() << "no Landlock limit on this kernel: " << (abi == 0 ? why : "ABI 1");
    const fs::path allowed = root / "allowed", other = root / "other";
    const std::string parentMemory = "/proc/" + std::to_string(::getpid()) + "/mem";
    struct Check {
        const char* what;
        std::function<bool()> holds;
    };
    const auto refused = [](int result) { return result < 0 && (errno == EACCES || errno == EPERM || errno == EXDEV); };
    const auto opens = [](const fs::path& file, int flags) {
        const int fd = ::open(file.c_str(), flags | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
        return fd;
    };
    const std::vector<Check> checks = {
        {"a new file below an allowed folder", [&] { return opens(allowed / "a" / "new.txt", O_WRONLY | O_CREAT) >= 0; }},
        {"a file of an allowed folder written", [&] { return opens(allowed / "a" / "kept.txt", O_WRONLY | O_TRUNC) >= 0; }},
        {"a file moved between allowed folders",
         [&] { return ::rename((allowed / "a" / "new.txt").c_str(), (allowed / "b" / "new.txt").c_str()) == 0; }},
        {"a folder made below an allowed folder", [&] { return ::mkdir((allowed / "c").c_str(), 0700) == 0; }},
        {"a file read elsewhere", [&] { return opens(other / "kept.txt", O_RDONLY) >= 0; }},
        {"no new file elsewhere", [&] { return refused(opens(other / "new.txt", O_WRONLY | O_CREAT)); }},
        {"no file written elsewhere", [&] { return refused(opens(other / "kept.txt", O_WRONLY)); }},
        {"no file removed elsewhere", [&] { return refused(::unlink((other / "kept.txt").c_str())); }},
        {"no folder made elsewhere", [&] { return refused(::mkdir((other / "c").c_str(), 0700)); }},
        {"no file moved out", [&] { return refused(::rename((allowed / "b" / "new.txt").c_str(), (other / "new.txt").c_str())); }},
        {"no file moved in", [&] { return refused(::rename((other / "kept.txt").c_str(), (allowed / "kept.txt").c_str())); }},
        {"no link elsewhere", [&] { return refused(::symlink("/bin/sh", (other / "link").c_str())); }},
        {"no other process's memory", [&] { return refused(opens(parentMemory, O_RDONLY)); }},
    };
    // The test process's memory is within reach before the limit goes on.
    ASSERT_GE(opens(parentMemory, O_RDONLY), 0);
    const int status = runInForkedChild([&] {
        const WriteLimit limit = limitWritesTo({allowed, root / "missing"});
        if (!limit.on || limit.abi != abi || limit.folders != std::vector<fs::path>{allowed}) return 99;
        for (std::size_t i = 0; i < checks.size(); ++i) {
            if (!checks[i].holds()) return static_cast<int>(i) + 1;
        }
        return 100;
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    const int code = WEXITSTATUS(status);
    EXPECT_NE(code, 99) << "the limit did not go on as asked";
    if (code >= 1 && code <= static_cast<int>(checks.size())) ADD_FAILURE() << "fails: " << checks[code - 1].what;
    EXPECT_EQ(code, 100);
    EXPECT_TRUE(fs::exists(other / "kept.txt"));
    EXPECT_FALSE(fs::exists(other / "new.txt"));
}

// The folders a program may write: its own, the temporary folder, the devices and, when asked, the
// user's own folders in the home folder, never the hidden ones; and where its shader cache goes.
TEST_F(WriteLimitTest, TheWritableFoldersLeaveTheHiddenPartOfHomeOut) {
    const fs::path home = root / "home";
    fs::create_directories(home / "Documents");
    fs::create_directories(home / "games");
    fs::create_directories(home / ".config");
    std::ofstream(home / "notes.txt") << "notes";
    const int status = runInForkedChild([&] {
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("TMPDIR", (root / "other").c_str(), 1);
        const std::vector<fs::path> own = sandboxWritableFolders({{root / "allowed"}, false});
        if (own != std::vector<fs::path>{root / "allowed", root / "other", "/dev"}) return 1;
        std::vector<fs::path> withUser = sandboxWritableFolders({{root / "allowed"}, true});
        if (withUser.size() != 5) return 2;
        std::sort(withUser.begin() + 3, withUser.end());
        if (withUser[3] != home / "Documents" || withUser[4] != home / "games") return 3;
        // The shader cache: Orvane's own in the user's cache folder, or the one the user chose.
        ::unsetenv("XDG_CACHE_HOME");
        ::unsetenv("MESA_SHADER_CACHE_DIR");
        if (graphicsShaderCache() != home / ".cache" / "Orvane" / "shaders") return 4;
        ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        if (graphicsShaderCache() != root / "cache" / "Orvane" / "shaders") return 4;
        ::setenv("MESA_SHADER_CACHE_DIR", (root / "chosen").c_str(), 1);
        if (graphicsShaderCache() != root / "chosen") return 4;
        return 0;
    });
    EXPECT_EQ(status, 0) << "1 the program's folders, 2 or 3 the user's folders, 4 the shader cache";
}

}  // namespace
}  // namespace orvane::platform
