// The local test: its command lines, its private folder, and the editor starting, replacing,
// reaping and stopping stand-in programs that record how they were started.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "editor/local_test.h"
#include "editor/tests/editor_fixture.h"
#include "engine/files/recent_projects.h"
#include "platform/child_process.h"
#include "platform/launcher.h"
#include "platform/process_sandbox.h"
#include "platform/udp_port.h"
#include "server/tests/server_process.h"
#include "tests/support/forked_child.h"

namespace orvane::editor::testing {
namespace {

using log::Level;
using namespace std::chrono_literals;

// Covers the editor's local test, which serves a private copy of the project with a server program
// and connects a number of player programs to it. The first group checks the rules as plain
// functions: arguments, port choice, the report on an ended server and the private folder. The
// second group runs the editor against shell scripts that record their arguments, and follows the
// processes from start to end. Running processes are held in localTest.processes; stopping moves
// them to endingProcesses, which later calls of update() empty as the processes go. Those tests
// poll with a deadline, since the programs run at their own pace.
TEST(LocalTestRules, CommandLines) {
    EXPECT_EQ(localServerArguments("/tmp/orvane-local-server-abc123", 27015),
              (std::vector<std::string>{"/tmp/orvane-local-server-abc123", "--port", "27015"}));
    // An empty project path yields no --assets argument, as the first row shows.
    const struct {
        int number;
        fs::path project;
        std::vector<std::string> expected;
    } players[] = {
        {1, {}, {"--connect", "127.0.0.1:27015", "--name", "Player1"}},
        {3, "/home/ada/My Game", {"--connect", "127.0.0.1:27015", "--name", "Player3", "--assets", "/home/ada/My Game/assets"}},
        // The players run in the programs' folder: a project opened by a relative path hands on
        // its absolute assets folder.
        {2, "proj/./game", {"--connect", "127.0.0.1:27015", "--name", "Player2", "--assets",
                            (fs::canonical(fs::current_path()) / "proj/game/assets").string()}},
    };
    for (const auto& p : players) EXPECT_EQ(localPlayerArguments(p.number, p.project, 27015), p.expected) << p.number;
    EXPECT_EQ(localPlayerArguments(2, {}, 27100)[1], "127.0.0.1:27100");
    // Several players' windows each know their place among the others.
    EXPECT_EQ(localPlayerArguments(2, {}, 27015, 3),
              (std::vector<std::string>{"--connect", "127.0.0.1:27015", "--name", "Player2", "--window", "2/3"}));
}

TEST(LocalTestRules, TheServerTakesTheFirstFreePortFromTheUsualOne) {
    // The fourth row takes the 16 ports from 27015 to 27030 and expects 0, the answer for no free
    // port; a longer search would have found 27031.
    const struct {
        std::uint16_t preferred;
        std::set<int> taken;
        std::uint16_t chosen;
    } cases[] = {
        {27015, {}, 27015},
        {27015, {27015}, 27016},
        {27015, {27015, 27016, 27017}, 27018},
        {27015, {27015, 27016, 27017, 27018, 27019, 27020, 27021, 27022, 27023, 27024, 27025, 27026, 27027, 27028,
                 27029, 27030},
         0},
        {65534, {65534, 65535}, 0},  // never past the last port
    };
    for (const auto& c : cases) {
        // Records each port asked about, so the number of tries can be bounded even when none is
        // free.
        std::vector<int> asked;
        const auto isFree = [&](std::uint16_t p) {
            asked.push_back(p);
            return !c.taken.contains(p);
        };
        EXPECT_EQ(chooseLocalServerPort(c.preferred, isFree), c.chosen) << c.preferred << " with " << c.taken.size();
        EXPECT_LE(asked.size(), std::size_t(kLocalServerPortTries));
    }
}

TEST(LocalTestRules, HowAServerThatEndedByItselfIsReported) {
    // A wait status keeps the exit code in its second byte and the ending signal in the low bits.
    // So exited(1) is 256, while a bare SIGKILL, 9, reads as ended by signal 9.
    const auto exited = [](int code) { return code << 8; };  // the wait status of exit(code)
    EXPECT_EQ(localServerEnding(exited(0)), std::nullopt) << "a clean end: stopped by its user";
    EXPECT_EQ(localServerEnding(exited(1)), "The local server stopped with exit code 1");
    EXPECT_EQ(localServerEnding(SIGKILL), "The local server was ended by signal 9");
}

TEST(LocalTestRules, TheFolderIsPrivateFreshAndEmptiedForTheNextCopy) {
    orvane::testing::TempFolder temp;
    fs::path folder;
    // The folder argument goes both ways: empty on entry, it receives a new folder; already set,
    // that folder is reused if it is still fit.
    ASSERT_EQ(prepareLocalTestFolder(folder, temp.path()), "");
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.parent_path(), temp.path());
    // rfind with position 0 can only match at the start, so this asks whether the name begins with
    // the prefix.
    EXPECT_EQ(folder.filename().string().rfind(kLocalTestFolderPrefix, 0), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask leaves the permission bits: full access for the owner, none for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The next start reuses it, emptied: nothing of the last copy is left to be served.
    temp.write((fs::relative(folder, temp.path()) / "scripts" / "Old.server.luau").string(), "print('stale')");
    temp.write((fs::relative(folder, temp.path()) / "game.json").string(), "{}");
    const fs::path first = folder;
    ASSERT_EQ(prepareLocalTestFolder(folder, temp.path()), "");
    EXPECT_EQ(folder, first);
    EXPECT_TRUE(fs::is_empty(folder));

    // A folder others may write to, or one that is gone, is not reused.
    fs::permissions(folder, fs::perms::all);
    // The folder is now writable by everyone, so its contents could be changed by other users
    // while it is served. A new one is made instead.
    ASSERT_EQ(prepareLocalTestFolder(folder, temp.path()), "");
    EXPECT_NE(folder, first);
    const fs::path second = folder;
    fs::remove_all(second);
    ASSERT_EQ(prepareLocalTestFolder(folder, temp.path()), "");
    EXPECT_NE(folder, second);
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST(LocalTestRules, FailuresToPrepareAreSaid) {
    orvane::testing::TempFolder temp;
    fs::path folder;
    EXPECT_EQ(prepareLocalTestFolder(folder, {}), "the temporary folder is unknown");
    const fs::path notAFolder = temp.write("file", "x");
    EXPECT_EQ(prepareLocalTestFolder(folder, notAFolder),
              "no private folder could be made in " + notAFolder.string() + ": Not a directory");
    // A failed preparation leaves the caller without a folder, so an empty path keeps meaning that
    // none is prepared.
    EXPECT_TRUE(folder.empty());

    // Permission bits do not hold back the superuser, so the emptying below would succeed and
    // there would be no error to check.
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser may remove anything";
    ASSERT_EQ(prepareLocalTestFolder(folder, temp.path()), "");
    const fs::path locked = folder / "scripts";
    temp.write((fs::relative(locked, temp.path()) / "Kept.server.luau").string(), "print(1)");
    // Without write permission on this directory its entries can be listed but not removed, which
    // makes the emptying fail.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const std::string error = prepareLocalTestFolder(folder, temp.path());
    // Restored before the check, so the temporary folder can be removed whatever the outcome.
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(error.rfind(folder.string() + " could not be emptied: ", 0), 0u) << error;
}

// Programs standing in for the server and the player: each writes one line "name|working
// folder|arguments..." into calls.txt beside itself, then stays running until it is ended. Their
// name and folder are written into them: a launcher runs a script from its open file, so the
// script does not see its path.
class LocalTestTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // Only the path is set here. The folder appears with the first standIn(), so a test that
        // calls none finds no programs to start.
        programs = temp.path() / "programs";
        editor->localTest.programFolder = programs;
        ::setenv("TMPDIR", (temp.path()).c_str(), 1);
        // Tests run side by side on this machine: a port of our own instead of the usual 27015.
        port = orvane::testing::freeUdpPort();
        editor->localTest.port = port;
        address = "127.0.0.1:" + std::to_string(port);
    }
    // The variable belongs to the whole process, so it is unset here; a later test in the same
    // process would otherwise be pointed at this test's temporary folder.
    void TearDown() override {
        ::unsetenv("TMPDIR");
        EditorTest::TearDown();
    }

    // The last shell command is the caller's choice. The default uses exec so that sleep takes
    // over the shell's process: the pid the editor holds is then the sleeping program itself, and
    // a signal sent there ends it without leaving a child behind.
    void standIn(const char* name, const char* then = "exec sleep 30") {
        // The script gathers its whole line first and writes it with one appending echo, so
        // programs starting together add to the file and do not replace each other's lines.
        const fs::path program = temp.write((fs::path("programs") / name).string(),
                                            std::string("#!/bin/sh\n"
                                                        "line=\"") + name + "|$(pwd)\"\n" +
                                                "for a in \"$@\"; do line=\"$line|$a\"; done\n"
                                                "echo \"$line\" >> '" + programs.string() + "/calls.txt'\n" +
                                                then + "\n");
        fs::permissions(program, fs::perms::owner_all);
    }

    // The recorded calls, waiting until `count` have arrived (the programs start on their own).
    std::vector<std::string> calls(std::size_t count) {
        std::vector<std::string> lines;
        // On a timeout the lines found so far are returned, so the caller's comparison fails and
        // shows them.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            // Each round reads the file again from its beginning, so the lines of the round before
            // must go.
            lines.clear();
            std::ifstream in(programs / "calls.txt");
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            if (lines.size() >= count) break;
            std::this_thread::sleep_for(10ms);
        }
        // The programs may write in any order. Sorted, the players come by number and then the
        // server, as "OrvaneP" precedes "OrvaneS".
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    fs::path programs;
    std::uint16_t port = 0;
    std::string address;
};

TEST_F(LocalTestTest, StartsTheServerAndThePlayersOnAPrivateCopyAndStopsThem) {
    standIn("OrvaneServer");
    standIn("OrvanePlayer");
    editor->startLocalTest(3);
    // One server and three players.
    ASSERT_EQ(editor->localTest.processes.size(), 4u);
    const fs::path copy = editor->localTest.folder;
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(copy.parent_path(), temp.path());
    EXPECT_TRUE(fs::exists(copy / "game.json"));
    EXPECT_TRUE(editor->project.folder.empty()) << "the edited project keeps no folder";
    const std::string dir = programs.string();
    EXPECT_EQ(calls(4), (std::vector<std::string>{
                            "OrvanePlayer|" + dir + "|--connect|" + address + "|--name|Player1|--window|1/3",
                            "OrvanePlayer|" + dir + "|--connect|" + address + "|--name|Player2|--window|2/3",
                            "OrvanePlayer|" + dir + "|--connect|" + address + "|--name|Player3|--window|3/3",
                            "OrvaneServer|" + dir + "|" + copy.string() + "|--port|" + std::to_string(port),
                        }));
    EXPECT_TRUE(log.has(Level::Info, "Started a local server on " + address + " with 3 players"));

    // Starting again ends the running test first and serves a freshly written copy.
    std::vector<pid_t> first;
    // Noted now because the next start replaces the list of handles.
    for (ProcessHandle& handle : editor->localTest.processes) first.push_back(handle.pid());
    temp.write(fs::relative(copy / "stale.txt", temp.path()).string(), "old");
    // Scripts append to this file, so it is removed to let calls(2) count the new start alone.
    fs::remove(programs / "calls.txt");
    // Saving gives the project a folder, which is why the player below is started with --assets
    // where the earlier ones were not.
    pickerAnswers.push_back(temp.path() / "saved");
    ASSERT_TRUE(editor->saveAs());
    editor->startLocalTest(1);
    EXPECT_TRUE(log.has(Level::Info, "Stopped the local server"));
    // Signal 0 sends nothing and only asks whether the process exists. One that has ended but has
    // not been waited for still exists, so a failure here means it was reaped too, before
    // startLocalTest returned.
    for (pid_t pid : first) EXPECT_NE(::kill(pid, 0), 0) << "the first test's processes ended";
    EXPECT_EQ(editor->localTest.folder, copy);
    EXPECT_FALSE(fs::exists(copy / "stale.txt"));
    EXPECT_TRUE(fs::exists(copy / "game.json"));
    // A single player gets no --window argument, as there are no other windows to place it among.
    EXPECT_EQ(calls(2), (std::vector<std::string>{
                            "OrvanePlayer|" + dir + "|--connect|" + address + "|--name|Player1|--assets|" +
                                (temp.path() / "saved" / "assets").string(),
                            "OrvaneServer|" + dir + "|" + copy.string() + "|--port|" + std::to_string(port),
                        }));
    EXPECT_TRUE(log.has(Level::Info, "Started a local server on " + address + " with 1 player"));

    // Stop asks them all to end; the following frames find them ended and forget them.
    std::vector<pid_t> second;
    for (ProcessHandle& handle : editor->localTest.processes) second.push_back(handle.pid());
    editor->stopLocalTest();
    EXPECT_TRUE(editor->localTest.processes.empty());
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Each update() checks on the ending processes, so the list empties only while frames go on.
    while (!editor->localTest.endingProcesses.empty() && std::chrono::steady_clock::now() < deadline) {
        editor->update(1.0 / 60);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(editor->localTest.endingProcesses.empty());
    for (pid_t pid : second) EXPECT_NE(::kill(pid, 0), 0);
    log.lines.clear();
    editor->stopLocalTest();
    EXPECT_TRUE(log.lines.empty()) << "nothing to stop: no message";

    // Closing the editor ends a running test and removes the copy.
    editor->startLocalTest(2);
    std::vector<pid_t> third;
    for (ProcessHandle& handle : editor->localTest.processes) third.push_back(handle.pid());
    ASSERT_EQ(third.size(), 3u);
    // Destroying the editor has to wait for the processes, because the checks that follow allow
    // them no more time.
    editor.reset();
    for (pid_t pid : third) EXPECT_NE(::kill(pid, 0), 0);
    EXPECT_FALSE(fs::exists(copy));
}

// With the process filter on, as in the program, the editor cannot start a program itself: the
// local test starts, stops and (when the editor closes) ends its programs through the launcher.
TEST_F(LocalTestTest, WithTheProcessFilterOnTheProgramsGoThroughTheLauncher) {
    standIn("OrvaneServer");
    standIn("OrvanePlayer");
    // The filter goes on in a forked child, so this process and the tests after it stay without
    // it. Expectations made in the child would not reach this process, so each step reports by its
    // own return code.
    const int status = orvane::test::runInForkedChild([&] {
        std::string error;
        // The launcher has to be running before the filter goes on, since afterwards this process
        // can no longer start a program.
        std::unique_ptr<platform::Launcher> launcher =
            platform::Launcher::spawn({{programs / kLocalServerProgram, platform::LauncherArguments::Server},
                                       {programs / kLocalPlayerProgram, platform::LauncherArguments::Player}},
                                      error);
        if (!launcher) return 1;
        platform::installLauncher(std::move(launcher));
        // The returned text is the error, so an empty one means the filter is on.
        if (!platform::installProcessFilter().empty()) return 2;
        // Proves that the filter works: a direct start must fail, so the starts below can only
        // have come from the launcher.
        if (platform::ChildProcess::start("/bin/true", {}, {})) return 3;

        editor->startLocalTest(2);
        // The handle count is tested first, so a failed start returns at once and does not sit out
        // the wait in calls().
        if (editor->localTest.processes.size() != 3 || calls(3).size() != 3) return 4;
        std::vector<pid_t> first;
        for (ProcessHandle& handle : editor->localTest.processes) first.push_back(handle.pid());
        editor->stopLocalTest();
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!editor->localTest.endingProcesses.empty() && std::chrono::steady_clock::now() < deadline) {
            editor->update(1.0 / 60);
            std::this_thread::sleep_for(10ms);
        }
        if (!editor->localTest.endingProcesses.empty()) return 5;
        for (pid_t pid : first) {
            if (::kill(pid, 0) == 0) return 6;
        }

        editor->startLocalTest(1);
        std::vector<pid_t> second;
        for (ProcessHandle& handle : editor->localTest.processes) second.push_back(handle.pid());
        // The call file is kept between the two starts here, so three earlier lines and two new
        // ones make five.
        if (second.size() != 2 || calls(5).size() != 5) return 7;
        editor.reset();
        for (pid_t pid : second) {
            if (::kill(pid, 0) == 0) return 8;
        }
        return 0;
    });
    EXPECT_EQ(status, 0) << "1 no launcher, 2 no filter, 3 a program outside the launcher's set started, 4 the "
                            "test did not start, 5 or 6 stopping did not end it, 7 a second start failed, 8 closing "
                            "the editor did not end it";
    const std::string dir = programs.string();
    // The child wrote to the same folder on disk, so its record can be read here after it has
    // ended.
    const std::vector<std::string> lines = calls(5);
    // Two players from the first start and one from the second. Only the beginning of each line is
    // compared, as the first two go on with --window.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
                  return line.rfind("OrvanePlayer|" + dir + "|--connect|" + address + "|--name|Player", 0) == 0;
              }),
              3);
}

// A server that takes its time to end (or ignores the request) never holds up the editor's frame:
// stopping returns at once, the frames go on while it still runs, and it is killed once its grace
// period is over. A new start, and closing the editor, wait for it to be gone.
TEST_F(LocalTestTest, StoppingNeverWaitsForAProcessThatIgnoresTheRequest) {
    // An ignored signal stays ignored across exec, so the sleep that replaces the shell does not
    // react to SIGTERM either.
    standIn("OrvaneServer", "trap '' TERM; exec sleep 30");
    standIn("OrvanePlayer");
    editor->startLocalTest(1);
    ASSERT_EQ(editor->localTest.processes.size(), 2u);
    calls(2);
    std::this_thread::sleep_for(200ms);  // the server's shell sets its trap after its line
    // The server is started before the players, so its handle comes first.
    const pid_t server = editor->localTest.processes[0].pid();

    auto started = std::chrono::steady_clock::now();
    editor->stopLocalTest();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);
    EXPECT_TRUE(log.has(Level::Info, "Stopped the local server"));
    // Both are still listed straight after the stop, even if the player has already ended: it
    // takes an update() to remove one.
    ASSERT_EQ(editor->localTest.endingProcesses.size(), 2u);
    // Twenty frames with 10 ms sleeps take at least 200 ms, enough for the player to go, and must
    // stay within the server's grace period.
    for (int i = 0; i < 20; ++i) {
        started = std::chrono::steady_clock::now();
        editor->update(1.0 / 60);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 200ms);
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(editor->localTest.endingProcesses.size(), 1u) << "the player ended, the server still runs";
    EXPECT_EQ(::kill(server, 0), 0);
    // Passing a time one grace period ahead makes the deadline count as over, so the kill is
    // tested without the real wait.
    reapEndingProcesses(editor->localTest.endingProcesses, std::chrono::steady_clock::now() + kTerminateGrace);
    EXPECT_TRUE(editor->localTest.endingProcesses.empty());
    EXPECT_NE(::kill(server, 0), 0) << "killed after its grace period";

    // Closing the editor ends a stopped test's stubborn server too.
    editor->startLocalTest(1);
    // The call file still holds the first test's two lines, so four means that both new programs
    // have written theirs.
    calls(4);
    const pid_t second = editor->localTest.processes[0].pid();
    editor->stopLocalTest();
    editor.reset();
    EXPECT_NE(::kill(second, 0), 0);
}

TEST_F(LocalTestTest, ProgramsThatDoNotStartAreSaid) {
    editor->startLocalTest(2);
    EXPECT_TRUE(log.has(Level::Error, "Could not start " + (programs / "OrvaneServer").string()));
    EXPECT_TRUE(editor->localTest.processes.empty());
    // Without a server there is nothing to connect to, so the players are not even tried.
    EXPECT_FALSE(log.has(Level::Error, "Could not start " + (programs / "OrvanePlayer").string()));

    standIn("OrvaneServer");
    editor->startLocalTest(2);
    EXPECT_EQ(editor->localTest.processes.size(), 1u) << "the server runs without its players";
    int missing = 0;
    for (const LogLine& line : log.lines) missing += line.text == "Could not start " + (programs / "OrvanePlayer").string();
    // One message for each of the two players: the first failure does not keep the second from
    // being tried.
    EXPECT_EQ(missing, 2);
    EXPECT_TRUE(log.has(Level::Info, "Started a local server on " + address + " with 2 players"));
}

TEST_F(LocalTestTest, AFolderThatCannotBePreparedStartsNothing) {
    standIn("OrvaneServer");
    ::setenv("TMPDIR", temp.write("not-a-folder", "x").c_str(), 1);
    editor->startLocalTest(1);
    // A TMPDIR that names a regular file counts as no temporary folder at all. The message is
    // therefore the one for an empty path, not the "Not a directory" given when the file is passed
    // directly.
    EXPECT_TRUE(log.has(Level::Error, "Could not prepare the local server: the temporary folder is unknown"));
    EXPECT_TRUE(editor->localTest.processes.empty());
}

TEST_F(LocalTestTest, ProcessesThatAllEndedAreForgottenQuietly) {
    standIn("OrvaneServer", "exit 0");
    standIn("OrvanePlayer", "exit 0");
    editor->startLocalTest(2);
    ASSERT_EQ(editor->localTest.processes.size(), 3u);
    // Waits for all three to have run, so the loop below only has to notice that they ended.
    calls(3);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!editor->localTest.processes.empty() && std::chrono::steady_clock::now() < deadline) {
        editor->update(1.0 / 60);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(editor->localTest.processes.empty());
    // That message belongs to a stop that was asked for; here the programs left on their own with
    // exit code 0.
    EXPECT_FALSE(log.has(Level::Info, "Stopped the local server"));
}

TEST_F(LocalTestTest, APortInUseSendsServerAndPlayersToTheNextFreeOne) {
    standIn("OrvaneServer");
    standIn("OrvanePlayer");
    // Another server of this machine holds the port, as one started by ./run holds 27015.
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in held{};
    held.sin_family = AF_INET;
    held.sin_addr.s_addr = htonl(INADDR_ANY);
    held.sin_port = htons(port);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&held), sizeof held), 0);
    // Searched for, not assumed to be port + 1, because other programs on this machine may hold
    // that one too.
    std::uint16_t next = port + 1;
    while (!platform::udpPortFree(next)) ++next;

    // The socket stays open across the start, since the port has to be taken at the moment the
    // editor chooses.
    editor->startLocalTest(2);
    ::close(holder);
    const std::string dir = programs.string();
    const std::string nextAddress = "127.0.0.1:" + std::to_string(next);
    // The server and both players must be given the same new port, or they would not meet.
    EXPECT_EQ(calls(3),
              (std::vector<std::string>{
                  "OrvanePlayer|" + dir + "|--connect|" + nextAddress + "|--name|Player1|--window|1/2",
                  "OrvanePlayer|" + dir + "|--connect|" + nextAddress + "|--name|Player2|--window|2/2",
                  "OrvaneServer|" + dir + "|" + editor->localTest.folder.string() + "|--port|" + std::to_string(next),
              }));
    EXPECT_TRUE(log.has(Level::Info, "Started a local server on " + nextAddress + " with 2 players"));
    editor->stopLocalTest();
}

TEST_F(LocalTestTest, AServerThatFailsIsReportedOnce) {
    standIn("OrvaneServer", "exit 3");
    standIn("OrvanePlayer");
    editor->startLocalTest(1);
    ASSERT_EQ(editor->localTest.processes.size(), 2u);
    const std::string failure = "The local server stopped with exit code 3";
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!log.has(Level::Error, failure) && std::chrono::steady_clock::now() < deadline) {
        editor->update(1.0 / 60);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(log.has(Level::Error, failure));
    // Further frames still see the ended server, so a report repeated on each frame would raise
    // the count below above 1.
    for (int i = 0; i < 5; ++i) editor->update(1.0 / 60);
    EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(), [&](const LogLine& l) { return l.text == failure; }), 1);
    // The count of 2 includes the ended server, whose handle stays in the list while the player
    // runs.
    EXPECT_EQ(editor->localTest.processes.size(), 2u) << "the player still runs until the test is stopped";
    editor->stopLocalTest();
    // Being ended by a stop the user asked for is not a failure, so it must not be logged as one.
    EXPECT_FALSE(log.has(Level::Error, "The local server was ended by signal 15"));
}

}  // namespace
}  // namespace orvane::editor::testing
