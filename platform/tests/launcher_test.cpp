// The launcher: what it refuses (requests, argument forms, a changed program file), a start,
// terminate and kill round trip through it, ChildProcess going through an installed one with the
// process filter on, its memory out of reach, and its children's end with their owner's.

#include "platform/launcher.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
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
        // Writes "working folder|arguments..." into calls.txt and "process id arguments..." into
        // pids.txt beside itself, then runs until it is ended. Its folder is written into it: run
        // from its open file, a script does not see its path.
        program = folder / "stand-in";
        std::ofstream(program) << "#!/bin/sh\nline=\"$(pwd)\"\nfor a in \"$@\"; do line=\"$line|$a\"; done\n"
                                  "echo \"$$ $*\" >> '" << (folder / "pids.txt").string() << "'\n"
                                  "echo \"$line\" >> '" << (folder / "calls.txt").string() << "'\nexec sleep 30\n";
        fs::permissions(program, fs::perms::owner_all);
        std::string error;
        launcher = Launcher::spawn({{program, LauncherArguments::Editor}}, error);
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
        {"an argument of another program", encodeStartRequest(program, {"--port", "27015"}, {}), LauncherAnswer::NotAllowed},
        {"an option instead of a folder", encodeStartRequest(program, {"--hub"}, {}), LauncherAnswer::NotAllowed},
        {"a working folder of its own choosing", encodeStartRequest(program, {}, folder / "work"),
         LauncherAnswer::NotAllowed},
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
    // Characters a shell would act on stay part of their argument.
    const std::optional<pid_t> first = launcher->start(program, {"one two $(touch hacked); x"}, folder);
    ASSERT_TRUE(first);
    EXPECT_EQ(calls(1), folder.string() + "|one two $(touch hacked); x\n");
    EXPECT_FALSE(fs::exists(folder / "hacked"));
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
}

// A compiled program runs from the launcher's open file as from its path, and gets only the
// standard streams.
TEST_F(LauncherTest, RunsACompiledProgramWithNothingButTheStandardStreams) {
    const fs::path sleeper = folder / "sleeper";
    fs::copy_file("/bin/sleep", sleeper);
    std::string error;
    std::unique_ptr<Launcher> own = Launcher::spawn({{sleeper, LauncherArguments::Editor}}, error);
    ASSERT_TRUE(own) << error;
    const std::optional<pid_t> child = own->start(sleeper, {"30"}, folder);
    ASSERT_TRUE(child);
    EXPECT_EQ(own->status(*child), std::nullopt) << "still running";
    const fs::path process = "/proc/" + std::to_string(*child);
    EXPECT_EQ(fs::read_symlink(process / "exe"), sleeper);
    // While the program starts, the system's loader holds its libraries open for a moment; a
    // descriptor handed on would stay.
    const auto descriptors = [&process] {
        std::vector<std::string> names;
        std::error_code unread;
        for (const fs::directory_entry& entry : fs::directory_iterator(process / "fd", unread))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> standard{"0", "1", "2"};
    for (int i = 0; i < 1000 && descriptors() != standard; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(descriptors(), standard);
    const int killed = own->kill(*child);
    EXPECT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
}

// The argument forms of each program: what the editor's local test and the player's "Open in
// editor" hand over, and nothing else.
TEST(LauncherArgumentForms, AcceptOnlyWhatTheProgramsOwnersHandOver) {
    using Form = LauncherArguments;
    const struct {
        Form form;
        std::vector<std::string> arguments;
        bool accepted;
    } cases[] = {
        {Form::Editor, {}, true},
        {Form::Editor, {"/home/ada/My game"}, true},
        {Form::Editor, {"relative/game"}, true},
        {Form::Editor, {""}, false},
        {Form::Editor, {"--hub"}, false},
        {Form::Editor, {"/a", "/b"}, false},
        {Form::Server, {"/tmp/orvane-local-server-abc123", "--port", "27015"}, true},
        {Form::Server, {"/tmp/copy", "--port", "65535"}, true},
        {Form::Server, {}, false},
        {Form::Server, {"--hub", "https://evil.example"}, false},
        {Form::Server, {"/tmp/copy", "--port", "27015", "--cache", "/home/ada"}, false},
        {Form::Server, {"/tmp/copy", "--port", "0"}, false},
        {Form::Server, {"/tmp/copy", "--port", "65536"}, false},
        {Form::Server, {"/tmp/copy", "--port", "027015"}, false},
        {Form::Server, {"/tmp/copy", "--port", "-1"}, false},
        {Form::Server, {"--port", "27015", "/tmp/copy"}, false},
        {Form::Player, {"--connect", "127.0.0.1:27015", "--name", "Player1"}, true},
        {Form::Player, {"--connect", "127.0.0.1:27016", "--name", "Player3", "--window", "3/4", "--assets", "/p/assets"},
         true},
        {Form::Player, {"--name", "Player2", "--connect", "127.0.0.1:27015"}, true},
        {Form::Player, {}, false},
        {Form::Player, {"/tmp/game.luau"}, false},
        {Form::Player, {"--connect", "127.0.0.1:27015"}, false},
        {Form::Player, {"--connect", "evil.example:27015", "--name", "Player1"}, false},
        {Form::Player, {"--connect", "127.0.0.1:27015x", "--name", "Player1"}, false},
        {Form::Player, {"--connect", "127.0.0.1:27015", "--name", "Ada"}, false},
        {Form::Player, {"--connect", "127.0.0.1:27015", "--name", "Player1", "--hub", "https://evil.example"}, false},
        {Form::Player, {"--connect", "127.0.0.1:27015", "--name", "Player1", "--name", "Player2"}, false},
        {Form::Player, {"--connect", "127.0.0.1:27015", "--name", "Player1", "--window", "3"}, false},
        {Form::Player, {"--connect", "127.0.0.1:27015", "--name", "Player1", "--assets", "--frames"}, false},
        {Form::Player, {"--connect", "127.0.0.1:27015", "--name", "Player1", "--assets"}, false},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& argument : c.arguments) shown += " [" + argument + "]";
        EXPECT_EQ(launcherAcceptsArguments(c.form, c.arguments), c.accepted) << static_cast<int>(c.form) << shown;
    }
}

// The launcher runs the file it opened when it started, as it was then: a file replaced, changed
// or removed since is refused, and a file missing then is never run.
TEST_F(LauncherTest, NeverRunsAProgramFileChangedSinceItStarted) {
    const fs::path late = folder / "late";
    std::string error;
    std::unique_ptr<Launcher> own = Launcher::spawn({{program, LauncherArguments::Editor}, {late, LauncherArguments::Editor}}, error);
    ASSERT_TRUE(own) << error;
    const std::string replacement = "#!/bin/sh\ntouch '" + (folder / "replaced-ran").string() + "'\nexec sleep 30\n";
    std::ofstream(late) << replacement;
    fs::permissions(late, fs::perms::owner_all);
    const std::optional<Launcher::Answer> missing = own->exchange(encodeStartRequest(late, {}, {}));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code, LauncherAnswer::Failed);
    EXPECT_EQ(missing->value, ENOENT);

    // The unchanged file still runs.
    const std::optional<pid_t> first = own->start(program, {}, {});
    ASSERT_TRUE(first);
    calls(1);
    own->kill(*first);

    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"replaced by another file",
         [&] {
             const fs::path other = folder / "other";
             std::ofstream(other) << replacement;
             fs::permissions(other, fs::perms::owner_all);
             fs::rename(other, program);
         }},
        {"changed in place", [&] { std::ofstream(program, std::ios::app) << "touch '" << (folder / "replaced-ran").string() << "'\n"; }},
        {"removed", [&] { fs::remove(program); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        std::string respawnError;
        std::unique_ptr<Launcher> fresh = Launcher::spawn({{program, LauncherArguments::Editor}}, respawnError);
        ASSERT_TRUE(fresh) << respawnError;
        c.change();
        const std::optional<Launcher::Answer> answer = fresh->exchange(encodeStartRequest(program, {}, {}));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->code, LauncherAnswer::Changed);
        // Back to the stand-in for the next case.
        std::ofstream(program, std::ios::trunc) << "#!/bin/sh\nexec sleep 30\n";
        fs::permissions(program, fs::perms::owner_all);
    }
    EXPECT_FALSE(fs::exists(folder / "replaced-ran"));
}

// The owner's children end when the owner ends, or when the launcher itself is killed; a program
// started detached runs on.
TEST_F(LauncherTest, ChildrenEndWithTheirOwner) {
    // Gone, or ended and waiting to be reaped by whoever took it over.
    const auto ended = [](pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        const std::size_t close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
    };
    const auto waitUntil = [](const std::function<bool()>& done) {
        for (int i = 0; i < 3000 && !done(); ++i) std::this_thread::sleep_for(10ms);
        return done();
    };
    launcher.reset();
    for (const bool killTheLauncher : {false, true}) {
        SCOPED_TRACE(killTheLauncher ? "the launcher is killed" : "the owner is killed");
        int pids[2];
        ASSERT_EQ(::pipe(pids), 0);
        const pid_t owner = ::fork();
        ASSERT_GE(owner, 0);
        if (owner == 0) {
            std::string error;
            std::unique_ptr<Launcher> own = Launcher::spawn({{program, LauncherArguments::Editor}}, error);
            if (!own) ::_exit(1);
            const std::optional<pid_t> kept = own->start(program, {"kept"}, {});
            std::optional<pid_t> released = own->start(program, {"released"}, {});
            const bool detached = own->startDetached(program, {"detached"}, {});
            if (!kept || !released || !detached) ::_exit(2);
            own->release(*released);
            const std::int32_t numbers[3] = {own->pid(), *kept, *released};
            if (::write(pids[1], numbers, sizeof numbers) != static_cast<ssize_t>(sizeof numbers)) ::_exit(3);
            for (;;) ::pause();
        }
        ::close(pids[1]);
        std::int32_t numbers[3] = {};
        const ssize_t n = ::read(pids[0], numbers, sizeof numbers);
        ::close(pids[0]);
        ASSERT_EQ(n, static_cast<ssize_t>(sizeof numbers));
        ASSERT_NE(calls(3 + (killTheLauncher ? 3 : 0)), "");
        ::kill(killTheLauncher ? numbers[0] : owner, SIGKILL);
        EXPECT_TRUE(waitUntil([&] { return ended(numbers[1]) && ended(numbers[2]); })) << "the owner's children run on";
        ::kill(owner, SIGKILL);
        ::waitpid(owner, nullptr, 0);
    }
    // The detached ones run on.
    std::ifstream pids(folder / "pids.txt");
    int detached = 0;
    for (std::string line; std::getline(pids, line);) {
        if (line.find(" detached") == std::string::npos) continue;
        const pid_t pid = std::stoi(line);
        if (!ended(pid)) ++detached;
        ::kill(pid, SIGKILL);
    }
    EXPECT_EQ(detached, 2);
}

// No process of the user, the launcher's owner included, can open the launcher's memory: the
// owner could otherwise rewrite what the launcher allows and have it start anything.
TEST_F(LauncherTest, ItsMemoryIsOutOfReach) {
    launcher.reset();
    const int status = orvane::test::runInForkedChild([&] {
        // The superuser may open any process's memory: the check runs as an ordinary user.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) return 1;
        // A change of user makes a process not dumpable; an ordinary program is.
        ::prctl(PR_SET_DUMPABLE, 1);
        std::string error;
        std::unique_ptr<Launcher> own = Launcher::spawn({{program, LauncherArguments::Editor}}, error);
        if (!own) return 2;
        const int memory = ::open(("/proc/" + std::to_string(own->pid()) + "/mem").c_str(), O_RDWR | O_CLOEXEC);
        if (memory >= 0) return 3;
        // An ordinary child of the same owner is within reach, so the refusal is the launcher's own.
        const pid_t plain = ::fork();
        if (plain == 0) {
            ::pause();
            ::_exit(0);
        }
        const int reachable = ::open(("/proc/" + std::to_string(plain) + "/mem").c_str(), O_RDWR | O_CLOEXEC);
        ::kill(plain, SIGKILL);
        ::waitpid(plain, nullptr, 0);
        return reachable >= 0 ? 0 : 4;
    });
    EXPECT_EQ(status, 0) << "1 could not become an ordinary user, 2 no launcher, 3 the launcher's memory opened, "
                            "4 not even a plain child's memory opened";
}

// With the filter on, a ChildProcess starts, watches and ends programs of the launcher's set through
// it, and nothing else.
TEST_F(LauncherTest, ChildProcessGoesThroughTheInstalledLauncherWithTheFilterOn) {
    launcher.reset();
    const int status = orvane::test::runInForkedChild([&] {
        std::string error;
        std::unique_ptr<Launcher> own = Launcher::spawn({{program, LauncherArguments::Editor}}, error);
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
        installLauncher(Launcher::spawn({{program, LauncherArguments::Editor}}, error));
        if (!installedLauncher()) return 1;
        return copies() == before ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace orvane::platform
