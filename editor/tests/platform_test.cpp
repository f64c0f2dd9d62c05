// The editor's process functions and argument quoting, with real child programs.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "editor/platform.h"
#include "engine/files/tests/temp_folder.h"

namespace orvane::editor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(QuoteArgument, QuotesOnlyWhatNeedsIt) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"C:\\path\\file.txt", "C:\\path\\file.txt"},
        {"two words", "\"two words\""},
        {"tab\there", "\"tab\there\""},
        {"", "\"\""},
        {"C:\\My Games\\", "\"C:\\My Games\\\\\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},  // two backslashes and a quote: five backslashes and the quote
        {"a\\b c", "\"a\\b c\""},             // backslashes not before a quote stay single
    };
    for (const Case& c : cases) EXPECT_EQ(quoteArgument(c.in), c.out) << c.in;
}

// A handle that never held a process counts as ended, so a list with nothing in it is ended too. A
// program that cannot be started gives an empty result instead of a handle.
TEST(Processes, EmptyHandlesAreNotRunning) {
    ProcessHandle none;
    EXPECT_FALSE(processRunning(none));
    terminateProcess(none);  // nothing to do
    std::vector<ProcessHandle> list;
    EXPECT_TRUE(allProcessesEnded(list));
    EXPECT_FALSE(spawnProcess("/no/such/program", {}));
}

TEST(Processes, SpawnRunAndTerminate) {
    auto sleeper = spawnProcess("/bin/sleep", {"30"});
    ASSERT_TRUE(sleeper);
    EXPECT_TRUE(processRunning(*sleeper));
    std::vector<ProcessHandle> list;
    // The handle moves into the list, so from here on the child is reached only through list[0].
    list.push_back(std::move(*sleeper));
    EXPECT_FALSE(allProcessesEnded(list));

    const auto start = std::chrono::steady_clock::now();
    // The call returns once the child has ended, so the state and the status can be checked
    // straight after it, without polling.
    terminateProcess(list[0]);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "sleep ends on the polite request";
    EXPECT_FALSE(processRunning(list[0]));
    EXPECT_TRUE(allProcessesEnded(list));
    ASSERT_TRUE(list[0].exitStatus());
    // WTERMSIG means something only for a child that a signal ended, hence this check before it.
    EXPECT_TRUE(WIFSIGNALED(*list[0].exitStatus()));
    EXPECT_EQ(WTERMSIG(*list[0].exitStatus()), SIGTERM);
}

TEST(Processes, AnEndedProcessKeepsItsStatusAndIsNeverSignalled) {
    auto quick = spawnProcess("/bin/true", {});
    ASSERT_TRUE(quick);
    // Polls every 5 ms for at most 5 s, so a child that hangs fails the test instead of blocking
    // it.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (processRunning(*quick) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_FALSE(processRunning(*quick));
    const pid_t pid = quick->pid();
    ASSERT_TRUE(quick->exitStatus());
    EXPECT_TRUE(WIFEXITED(*quick->exitStatus()));

    // Later questions come from the kept status, even when the id now belongs to someone else.
    EXPECT_FALSE(processRunning(*quick));
    // Must leave the handle as it was: same id, and still a normal exit with code 0, not a death
    // by signal.
    terminateProcess(*quick);
    EXPECT_EQ(quick->pid(), pid);
    EXPECT_TRUE(WIFEXITED(*quick->exitStatus()));
    EXPECT_EQ(WEXITSTATUS(*quick->exitStatus()), 0);
}

TEST(Processes, AChildThatIgnoresTheRequestIsKilledAfterTheGrace) {
    // An ignored signal stays ignored across exec, so the sleep that replaces the shell ignores
    // SIGTERM as well, under the same process id.
    auto stubborn = platform::ChildProcess::start("/bin/sh", {"-c", "trap '' TERM; exec /bin/sleep 30"}, {});
    ASSERT_TRUE(stubborn);
    // Without the wait SIGTERM could arrive before the trap is set and end the shell, and the
    // SIGKILL check below would fail.
    std::this_thread::sleep_for(100ms);  // let the shell install its trap
    auto sleeper = platform::ChildProcess::start("/bin/sleep", {"30"}, {});
    ASSERT_TRUE(sleeper);
    const auto start = std::chrono::steady_clock::now();
    // Both children share one call and one grace of 300 ms; the signal that ended each shows which
    // of them needed the kill.
    platform::terminateChildren({&*stubborn, &*sleeper}, 300ms);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_FALSE(stubborn->running());
    EXPECT_FALSE(sleeper->running());
    EXPECT_EQ(WTERMSIG(*stubborn->exitStatus()), SIGKILL);
    EXPECT_EQ(WTERMSIG(*sleeper->exitStatus()), SIGTERM);
}

// The program's own folder is the working folder; every argument arrives as one word, unsplit.
TEST(Processes, ArgumentsArriveWholeInTheProgramsFolder) {
    testing::TempFolder temp;
    const fs::path program = temp.write("with space/echo args.sh",
                                        "#!/bin/sh\n"
                                        "pwd > out.txt\n"
                                        "for a in \"$@\"; do echo \"[$a]\" >> out.txt; done\n");
    fs::permissions(program, fs::perms::owner_all);
    // Each argument would change if a shell read it again: split at the space, dropped when empty,
    // or run as a command.
    auto child = spawnProcess(program, {"two words", "", "quote\"s", "$(touch hacked)", "--name=Player1"});
    ASSERT_TRUE(child);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (processRunning(*child) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_FALSE(processRunning(*child));
    // The first line is the working folder from pwd; the brackets make the empty argument visible
    // as [].
    EXPECT_EQ(testing::readFile(program.parent_path() / "out.txt"),
              program.parent_path().string() +
                  "\n[two words]\n[]\n[quote\"s]\n[$(touch hacked)]\n[--name=Player1]\n");
    EXPECT_FALSE(fs::exists(program.parent_path() / "hacked"));
}

}  // namespace
}  // namespace orvane::editor
