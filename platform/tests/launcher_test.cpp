// The launcher: what it refuses, a start, terminate and kill round trip through it, ChildProcess
// going through an installed one with the process filter on, and its end with its owner's.

#include "platform/launcher.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/child_process.h"
#include "platform/process.h"
#include "platform/process_sandbox.h"
#include "tests/support/forked_child.h"

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("orvane-launcher-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "work");
        // Writes "working folder|arguments..." beside itself, then runs until it is ended.
        program = folder / "stand-in";
        std::ofstream(program) << "#!/bin/sh\nline=\"$(pwd)\"\nfor a in \"$@\"; do line=\"$line|$a\"; done\n"
                                  "echo \"$line\" >> \"$(dirname \"$0\")/calls.txt\"\nexec sleep 30\n";
        fs::permissions(program, fs::perms::owner_all);
        std::string error;
        launcher = Launcher::spawn({program}, error);
        ASSERT_TRUE(launcher) << error;
    }
    void TearDown() override {
        launcher.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    std::string calls(std::size_t count) {
        std::string text;
        for (int i = 0; i < 1000; ++i) {
            std::ifstream in(folder / "calls.txt");
            text.assign(std::istreambuf_iterator<char>(in), {});
            if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= count) break;
            std::this_thread::sleep_for(10ms);
        }
        return text;
    }

    // The status of a child, waiting until it has ended.
    std::optional<int> endedStatus(pid_t child) {
        for (int i = 0; i < 1000; ++i) {
            if (const std::optional<int> status = launcher->status(child)) return status;
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    fs::path folder, program;
    std::unique_ptr<Launcher> launcher;
};

std::string u32(std::uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); }

TEST_F(LauncherTest, RefusesWhatIsNotAWellFormedRequestForAProgramOfItsSet) {
    const std::string start(1, static_cast<char>(LauncherRequest::Start));
    const std::string own = program.string();
    const std::string text = u32(static_cast<std::uint32_t>(own.size())) + own;
    const struct {
        const char* what;
        std::string request;
        LauncherAnswer answer;
    } cases[] = {
        {"a program outside its set", encodeStartRequest("/bin/true", {}, {}), LauncherAnswer::NotAllowed},
        {"the same file by another path", encodeStartRequest(folder / "." / "stand-in", {}, {}), LauncherAnswer::NotAllowed},
        {"a program path cut short by a NUL", encodeStartRequest(own + std::string(1, '\0') + "x", {}, {}),
         LauncherAnswer::Malformed},
        {"an empty request", "", LauncherAnswer::Malformed},
        {"an unknown kind", std::string(1, '\x09') + u32(1), LauncherAnswer::Malformed},
        {"a start without a working folder", start + u32(1) + text, LauncherAnswer::Malformed},
        {"more texts than the request holds", start + u32(3) + text + u32(0), LauncherAnswer::Malformed},
        {"a count past every limit", start + u32(0xffffffffu) + text, LauncherAnswer::Malformed},
        {"a text longer than the request", start + u32(2) + text + u32(1000) + "abc", LauncherAnswer::Malformed},
        {"a length past the end", start + u32(2) + u32(0xfffffff0u) + own, LauncherAnswer::Malformed},
        {"bytes after the last text", encodeStartRequest(program, {"a"}, {}) + "x", LauncherAnswer::Malformed},
        {"a request over the size limit", encodeStartRequest(program, {std::string(kLauncherMaxRequest, 'a')}, {}),
         LauncherAnswer::Malformed},
        {"a process id cut short", std::string(1, static_cast<char>(LauncherRequest::Status)) + "ab",
         LauncherAnswer::Malformed},
        {"the status of a process it did not start", encodeChildRequest(LauncherRequest::Status, 1),
         LauncherAnswer::UnknownChild},
        {"ending its owner", encodeChildRequest(LauncherRequest::Kill, ::getpid()), LauncherAnswer::UnknownChild},
        {"ending itself", encodeChildRequest(LauncherRequest::Terminate, launcher->pid()), LauncherAnswer::UnknownChild},
        {"a negative process id", encodeChildRequest(LauncherRequest::Kill, -1), LauncherAnswer::UnknownChild},
    };
    for (const auto& c : cases) {
        const std::optional<Launcher::Answer> answer = launcher->exchange(c.request);
        ASSERT_TRUE(answer) << c.what << ": the launcher is gone";
        EXPECT_EQ(answer->code, c.answer) << c.what;
    }
    EXPECT_FALSE(fs::exists(folder / "calls.txt")) << "nothing was started";
    // It still serves a good request.
    const std::optional<pid_t> child = launcher->start(program, {}, {});
    ASSERT_TRUE(child);
    launcher->kill(*child);
}

TEST_F(LauncherTest, StartsTerminatesAndKillsItsChildren) {
    // Characters a shell would act on stay part of their arguments.
    const std::optional<pid_t> first = launcher->start(program, {"one two", "$(touch hacked); x"}, folder / "work");
    ASSERT_TRUE(first);
    EXPECT_EQ(calls(1), (folder / "work").string() + "|one two|$(touch hacked); x\n");
    EXPECT_FALSE(fs::exists(folder / "work" / "hacked"));
    EXPECT_EQ(launcher->status(*first), std::nullopt) << "still running";
    launcher->terminate(*first);
    const std::optional<int> ended = endedStatus(*first);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(WIFSIGNALED(*ended) && WTERMSIG(*ended) == SIGTERM) << *ended;
    EXPECT_EQ(launcher->exchange(encodeChildRequest(LauncherRequest::Status, *first))->code, LauncherAnswer::UnknownChild)
        << "an ended child is forgotten once it was said";

    const std::optional<pid_t> second = launcher->start(program, {}, {});
    ASSERT_TRUE(second);
    calls(2);
    const int killed = launcher->kill(*second);
    EXPECT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
    EXPECT_NE(::kill(*second, 0), 0) << "reaped";

    // A start that fails says why.
    fs::remove(program);
    EXPECT_EQ(launcher->exchange(encodeStartRequest(program, {}, {}))->code, LauncherAnswer::Failed);
}

TEST_F(LauncherTest, EndsWithItsOwnerAndLeavesReleasedChildrenRunning) {
    const std::optional<pid_t> child = launcher->start(program, {}, {});
    ASSERT_TRUE(child);
    calls(1);
    launcher->release(*child);
    const pid_t launcherPid = launcher->pid();
    launcher.reset();  // waits for the launcher to end
    EXPECT_NE(::kill(launcherPid, 0), 0);
    EXPECT_EQ(::kill(*child, 0), 0) << "the child runs on";
    ::kill(*child, SIGKILL);
}

// With the filter on, a ChildProcess starts, watches and ends programs of the launcher's set through
// it, and nothing else.
TEST_F(LauncherTest, ChildProcessGoesThroughTheInstalledLauncherWithTheFilterOn) {
    launcher.reset();
    const int status = orvane::test::runInForkedChild([&] {
        std::string error;
        std::unique_ptr<Launcher> own = Launcher::spawn({program}, error);
        if (!own) return 1;
        installLauncher(std::move(own));
        if (!installProcessFilter().empty()) return 2;
        if (ChildProcess::start("/bin/true", {}, {})) return 3;
        std::optional<ChildProcess> child = ChildProcess::start(program, {"x"}, folder);
        if (!child || !child->running()) return 4;
        calls(1);
        terminateChildren({&*child}, 2s);
        if (child->running() || !child->exitStatus() || !WIFSIGNALED(*child->exitStatus())) return 5;
        // A handle dropped while its child runs leaves the child to the launcher to reap.
        std::optional<ChildProcess> dropped = ChildProcess::start(program, {"y"}, folder);
        if (!dropped) return 6;
        const pid_t pid = dropped->pid();
        calls(2);
        dropped.reset();
        ::kill(pid, SIGKILL);
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(calls(2), folder.string() + "|x\n" + folder.string() + "|y\n");
}

// The launcher runs this program's file, but it is no other copy of the program: the updater, which
// asks the user to close every other copy first, must not count it.
TEST_F(LauncherTest, TheInstalledLauncherIsNoOtherProcess) {
    const int status = orvane::test::runInForkedChild([&] {
        const std::string self = currentExecutablePath().filename().string();
        const auto copies = [&self] {
            const std::vector<std::string> names = otherProcessNames();
            return std::count(names.begin(), names.end(), self);
        };
        const auto before = copies();
        std::string error;
        installLauncher(Launcher::spawn({program}, error));
        if (!installedLauncher()) return 1;
        return copies() == before ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace orvane::platform
