/*
 * Takes the updater from the check for a release to the start of its installer, against a fake hub
 * on this machine and a fake process list and launcher. The fixture lays out an installed copy
 * with its marker, publish() makes the hub offer a release, and checked() hands back an updater
 * whose check has ended. The work runs in the background and its result arrives only through
 * poll(), so a test calls check() or install() and then pollWhile() before it looks at the
 * outcome. The text helpers are tested without a hub, and two tests run real child processes.
 */
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/log.h"
#include "engine/files/sha256.h"
#include "engine/files/tests/temp_folder.h"
#include "hub/tests/file_checks.h"
#include "hub/signing.h"
#include "hub/updater.h"
#include "platform/process.h"
#include "tests/fakehub/fake_hub.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using orvane::testing::modeOf;
using orvane::testing::namesIn;

// Polls as the owner's main loop does until the state leaves from.
void pollWhile(Updater& updater, std::int32_t from) {
    // At this limit the function returns with the state unchanged and reports nothing, so the
    // caller has to check the state or the message afterwards.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (updater.state == from && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // A finished job changes the state only in here; without this call the loop would run to
        // its deadline.
        updater.poll();
    }
}

// The last two names are joined by "and" with no comma before it, and an empty list gives an empty
// text.
TEST(UpdaterTexts, JoinNames) {
    const struct {
        std::vector<std::string> names;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{"a"}, "a"},
        {{"a", "b"}, "a and b"},
        {{"a", "b", "c"}, "a, b and c"},
        {{"a", "b", "c", "d"}, "a, b, c and d"},
    };
    for (const auto& c : cases) EXPECT_EQ(joinNames(c.names), c.text);
}

TEST(UpdaterTexts, ProductProcessesAreDescribedSortedAndOnce) {
    // Names match as a whole but in either case: "orvaneserver" counts, "OrvaneEditor.exe" and
    // "OrvaneEditorX" do not. The two editors give one description. The order is that of the
    // descriptions, not of the input; "an Orvane" precedes "another" because a space sorts before
    // a letter.
    EXPECT_EQ(productProcessDescriptions({"bash", "OrvaneEditor", "orvaneserver", "OrvaneEditor", "ORVANEPLAYER",
                                          "OrvaneEditor.exe", "OrvaneEditorX", "sleep"}),
              (std::vector<std::string>{"an Orvane game server", "another Orvane window", "the Orvane editor"}));
    EXPECT_TRUE(productProcessDescriptions({"bash", "Orvane"}).empty());
}

// The first part keeps the scheme, host and port; the second starts at the next slash and keeps
// the query, even one with a slash in it. No scheme, or no slash after the host, gives no parts,
// while a lone slash is a path.
TEST(UpdaterTexts, ReleaseUrlsSplitAfterTheHost) {
    const struct {
        std::string url;
        std::optional<std::pair<std::string, std::string>> parts;
    } cases[] = {
        {"https://cdn.example/setup/OrvaneSetup.bin", std::pair{"https://cdn.example", "/setup/OrvaneSetup.bin"}},
        {"http://127.0.0.1:8080/a?b=c/d", std::pair{"http://127.0.0.1:8080", "/a?b=c/d"}},
        {"https://cdn.example/", std::pair{"https://cdn.example", "/"}},
        {"https://cdn.example", std::nullopt},
        {"cdn.example/setup", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(splitReleaseUrl(c.url), c.parts) << c.url;
}

TEST(UpdaterTexts, InstallerArgumentsNameTheScopeTheFolderAndTheProgram) {
    const std::vector<std::string> switches = {"/SILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/SP-",
                                               "/CLOSEAPPLICATIONS"};
    // The scope is every user only when the program lies below the prefix. "/usr/localx" shares
    // the letters of "/usr/local" but is another folder, upper case is another path, and an empty
    // prefix covers nothing. A slash at the end of the prefix makes no difference.
    const struct {
        fs::path executable;
        fs::path prefix;
        std::string scope;
    } cases[] = {
        {"/usr/local/bin/OrvanePlayer", "/usr/local", "/ALLUSERS"},
        {"/usr/local/bin/OrvanePlayer", "/usr/local/", "/ALLUSERS"},
        {"/opt/Orvane/OrvanePlayer", "/opt/Orvane", "/ALLUSERS"},
        {"/home/ada/.local/share/Orvane/OrvanePlayer", "/usr/local", "/CURRENTUSER"},
        {"/usr/localx/bin/OrvanePlayer", "/usr/local", "/CURRENTUSER"},
        {"/USR/LOCAL/bin/OrvanePlayer", "/usr/local", "/CURRENTUSER"},
        {"/usr/local/bin/OrvanePlayer", "", "/CURRENTUSER"},
    };
    for (const auto& c : cases) {
        // Five fixed switches come first, so the scope is at index 5, the folder at 6 and the
        // program to relaunch at 7. Other tests read the arguments by these positions.
        std::vector<std::string> expected = switches;
        expected.push_back(c.scope);
        expected.push_back("/DIR=" + c.executable.parent_path().string());
        expected.push_back("/RELAUNCH=OrvanePlayer");
        EXPECT_EQ(installerArguments(c.executable, c.prefix, "OrvanePlayer"), expected) << c.executable << " " << c.prefix;
    }
    // The folder goes as it is, spaces and quotes included, as one argument.
    EXPECT_EQ(installerArguments("/home/ada/my \"games\"/OrvaneEditor", "/usr/local", "OrvaneEditor")[6],
              "/DIR=/home/ada/my \"games\"");
}

// What the tests see of the system: an installed copy with its marker, the processes they say are
// running, and every start of a program.
struct FakeSystem {
    struct Launch {
        fs::path program;
        std::vector<std::string> arguments;
        std::string bytes;  // the program's file when it was started
    };
    // The updater calls the fake functions from its background job, so they lock. The tests use
    // the fields without the lock, which holds only because they do so after the previous job's
    // result was taken.
    std::mutex mutex;
    std::vector<std::string> running;
    // What launch returns. A start that fails is recorded in launches all the same.
    bool launchWorks = true;
    std::vector<Launch> launches;
};

// The states appear as numbers here: 0 nothing known, 1 checking, 2 up to date, 3 update
// available, 4 update required, 5 installing, 6 installer started, 7 install failed.
class UpdaterTest : public ::testing::Test {
protected:
    UpdaterTest() {
        temp.write("install/OrvanePlayer", "the program");
        // The marker can be empty, as the updater asks only whether it exists beside the program.
        temp.write(std::string("install/") + std::string(kInstallMarkerName), "");
        fs::create_directories(tmp);
    }

    // Each call gives a new system over the same fake. The lambdas hold their own shared_ptr, so
    // the fake lives as long as an updater that may still call it.
    UpdaterSystem system() {
        UpdaterSystem s;
        s.executable = temp.path() / "install" / "OrvanePlayer";
        s.systemPrefix = "/usr/local";
        s.temporaryFolder = tmp;
        s.listProcesses = [fake = fake] {
            std::lock_guard lock(fake->mutex);
            return fake->running;
        };
        s.launch = [fake = fake](const fs::path& program, const std::vector<std::string>& arguments) {
            std::lock_guard lock(fake->mutex);
            // The file is read at this moment because the updater deletes its folder when launch
            // returns false.
            fake->launches.push_back({program, arguments, orvane::testing::readFile(program)});
            return fake->launchWorks;
        };
        return s;
    }

    // A release of this installer, served by the hub at /downloads/<name>.
    ReleaseInfo publish(const std::string& version, const std::string& minimumVersion, const std::string& bytes) {
        // The handler runs after publish() has returned, so it holds its own copy of the bytes.
        hub.on("GET", "/downloads/OrvaneSetup", [bytes](test::FakeHubState&, const test::HubCall&, httplib::Response& r) {
            r.set_content(bytes, "application/octet-stream");
        });
        // Size and hash come from the bytes themselves, so this release passes the updater's
        // checks. A test that needs a mismatch changes a copy and gives it to setRelease().
        ReleaseInfo release{version, minimumVersion, hub.url() + "/downloads/OrvaneSetup", sha256Hex(bytes),
                            bytes.size(), "Notes for " + version};
        hub.setRelease(release);
        return release;
    }

    // An updater that has checked and found state expected.
    std::unique_ptr<Updater> checked(std::int32_t expected) {
        auto updater = std::make_unique<Updater>(hub.url(), "OrvanePlayer", system());
        updater->check();
        // However fast the hub answers, the state is still 1 here, because only poll() can move it
        // on.
        EXPECT_EQ(updater->state, 1);
        pollWhile(*updater, 1);
        EXPECT_EQ(updater->state, expected);
        return updater;
    }

    // Counts installer downloads only; the check asks for its token under another path.
    std::size_t downloads() const { return hub.requestCount("/downloads/.*"); }

    test::FakeHub hub;
    orvane::testing::TempFolder temp;
    // Built from temp, so it must stay declared after it: members are initialized in the order of
    // their declaration.
    const fs::path tmp = temp.path() / "tmp";
    std::shared_ptr<FakeSystem> fake = std::make_shared<FakeSystem>();
    // 26 bytes long; the tests with wrong sizes count from this.
    const std::string installer = "#!/bin/sh\necho installing\n";
};

// With no marker check() returns before it starts a job, and install() has no release to work on.
// The empty request list shows that the hub was never asked.
TEST_F(UpdaterTest, ACopyWithoutTheInstallMarkerNeverChecks) {
    fs::remove(temp.path() / "install" / std::string(kInstallMarkerName));
    publish("0.2.0", "0.1.0", installer);
    Updater updater(hub.url(), "OrvanePlayer", system());
    EXPECT_FALSE(updater.enabled);
    updater.check();
    EXPECT_EQ(updater.state, 0);
    EXPECT_FALSE(updater.task.valid());
    updater.install();
    EXPECT_EQ(updater.state, 0);
    EXPECT_FALSE(updater.release);
    EXPECT_TRUE(hub.requests().empty());

    // The running test program has no marker beside it either.
    EXPECT_FALSE(Updater(hub.url(), "OrvanePlayer").enabled);
}

TEST_F(UpdaterTest, StartsInStateZeroWithNothingStored) {
    Updater updater(hub.url(), "OrvanePlayer", system());
    EXPECT_TRUE(updater.enabled);
    EXPECT_EQ(updater.state, 0);
    EXPECT_EQ(updater.lastCheckState, 0);
    EXPECT_FALSE(updater.release);
    EXPECT_TRUE(updater.message.empty());
    EXPECT_EQ(updater.progress.load(), 0.0f);
    // With no job to collect, poll() leaves everything as it was.
    updater.poll();
    EXPECT_EQ(updater.state, 0);
    updater.install();
    EXPECT_EQ(updater.state, 0);
}

TEST_F(UpdaterTest, ChecksCompareTheReleaseWithThisVersion) {
    // The rows fit a program of version 0.1.13 and have to move with it: at 0.1.14 the row that
    // expects 3 for release 0.1.14 would give 2. A minimum equal to the program's own version is
    // met, and a minimum above it gives 4 even though the release is also newer.
    const struct {
        std::string version;
        std::string minimum;
        std::int32_t state;
    } cases[] = {
        {"0.1.13", "0.1.0", 2},  {"0.1.12", "0.1.0", 2}, {"0.1.13.0", "0.1.13", 2}, {"0.1.14", "0.1.0", 3},
        {"0.2", "0.1.13", 3},    {"1.0.0", "0.1.14", 4}, {"0.1.14", "0.1.14", 4},
    };
    for (const auto& c : cases) {
        const ReleaseInfo release = publish(c.version, c.minimum, installer);
        const auto updater = checked(c.state);
        EXPECT_EQ(updater->lastCheckState, c.state) << c.version;
        // A verified release is stored even in state 2, where install() still refuses it. The
        // lines below dereference it, hence ASSERT.
        ASSERT_TRUE(updater->release) << c.version;
        EXPECT_EQ(updater->release->version, c.version);
        EXPECT_EQ(updater->release->notes, release.notes);
        EXPECT_TRUE(updater->message.empty());
    }
    // A check reads only the release information, never the installer.
    EXPECT_EQ(downloads(), 0u);
}

TEST_F(UpdaterTest, ChecksThatGetNothingUsableEndInStateZero) {
    // The token of a good release, kept to be damaged below and put back at the end.
    const std::string signedToken = [&] {
        publish("0.2.0", "0.1.0", installer);
        std::string token;
        hub.withState([&](test::FakeHubState& state) { token = state.releaseToken; });
        return token;
    }();
    // Well formed but signed with a key pair made just now, so it is the signature that fails and
    // not the form.
    const std::string otherSigner = [&] {
        std::string privatePem, publicPem;
        signing::generateKeyPair(privatePem, publicPem);
        std::string error;
        return signing::signUpdateInfo(
            signing::updateInfoJson({"0.2.0", "0.1.0", "https://cdn.example/s", std::string(64, 'a'), 5, ""}),
            privatePem, error);
    }();
    std::string damaged = signedToken;
    // Swaps one character for one that surely differs: an A becomes B, anything else becomes A.
    // The token can still be read, so it fails at the signature.
    damaged[damaged.size() / 3] = damaged[damaged.size() / 3] == 'A' ? 'B' : 'A';

    std::vector<std::string> warnings;
    // The background job logs before it hands over its result, so the list is complete once
    // checked() returns. The sink refers to a local variable and must be removed before that goes
    // away; the loop uses EXPECT, which does not leave the test early.
    const int sink = log::addSink([&warnings](log::Level level, std::string_view line) {
        if (level == log::Level::Warn) warnings.emplace_back(line);
    });
    const struct {
        std::string token;  // empty: no release published (404)
        std::string warning;
    } cases[] = {
        {"", ""},
        {std::string(signing::kMaxReleaseTokenBytes + 1, 'a'), ""},
        {"not a token", "Ignoring the hub's update information: The update information is malformed"},
        {otherSigner, "Ignoring the hub's update information: The update was not signed by Orvane"},
        {damaged, "Ignoring the hub's update information: The update was not signed by Orvane"},
    };
    // The first two cases fail in the download, by a 404 and by a body one byte over the limit,
    // and log nothing. The others arrive and are turned down with one warning.
    for (const auto& c : cases) {
        warnings.clear();
        hub.setReleaseToken(c.token);
        const auto updater = checked(0);
        EXPECT_FALSE(updater->release);
        EXPECT_EQ(updater->lastCheckState, 0);
        // Comparing the whole list catches an extra warning as well as a missing one.
        EXPECT_EQ(warnings, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
    }
    log::removeSink(sink);

    // No hub at all.
    Updater unreachable("http://127.0.0.1:1", "OrvanePlayer", system());
    unreachable.check();
    pollWhile(unreachable, 1);
    EXPECT_EQ(unreachable.state, 0);

    // A later check that fails keeps the release of an earlier one.
    hub.setReleaseToken(signedToken);
    const auto updater = checked(3);
    hub.setReleaseToken("");
    updater->check();
    pollWhile(*updater, 1);
    EXPECT_EQ(updater->state, 0);
    EXPECT_EQ(updater->lastCheckState, 0);
    // poll() replaces the stored release only when a result brings one. State 0 still keeps
    // install() from using it.
    ASSERT_TRUE(updater->release);
    EXPECT_EQ(updater->release->version, "0.2.0");
}

TEST_F(UpdaterTest, InstallSavesChecksAndStartsTheInstaller) {
    publish("0.2.0", "0.1.0", installer);
    const auto updater = checked(3);
    updater->install();
    // install() sets 5 and clears the message before it returns; what the job found shows only
    // after poll().
    EXPECT_EQ(updater->state, 5);
    EXPECT_TRUE(updater->message.empty());
    // Neither a check nor another install while it runs.
    updater->check();
    updater->install();
    EXPECT_EQ(updater->state, 5);
    pollWhile(*updater, 5);
    EXPECT_EQ(updater->state, 6);
    EXPECT_EQ(updater->message, "Installing Orvane 0.2.0");
    // Only results of checks are recorded here, so 5 and 6 leave the 3 in place.
    EXPECT_EQ(updater->lastCheckState, 3);
    // The last report has current equal to total, and that quotient is exactly 1.
    EXPECT_EQ(updater->progress.load(), 1.0f);

    // Stops the test if nothing was started, since the next line refers to the first entry.
    ASSERT_EQ(fake->launches.size(), 1u);
    const FakeSystem::Launch& launch = fake->launches[0];
    EXPECT_EQ(launch.program.filename(), "OrvaneSetup-0.2.0");
    EXPECT_EQ(launch.bytes, installer);
    // A fresh private folder of its own in the temporary folder.
    const fs::path folder = launch.program.parent_path();
    EXPECT_EQ(folder.parent_path(), tmp);
    EXPECT_EQ(folder.filename().string().rfind("orvane-update-", 0), 0u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(launch.program), 0700u);
    EXPECT_EQ(launch.arguments,
              installerArguments(temp.path() / "install" / "OrvanePlayer", "/usr/local", "OrvanePlayer"));
    // The temporary install folder is not below /usr/local, so the scope is the current user.
    EXPECT_EQ(launch.arguments[5], "/CURRENTUSER");
    EXPECT_EQ(launch.arguments[6], "/DIR=" + (temp.path() / "install").string());

    // Once started, nothing more happens.
    updater->check();
    updater->install();
    EXPECT_EQ(updater->state, 6);
    // The result was taken by poll(), and state 6 kept both calls from starting another job.
    EXPECT_FALSE(updater->task.valid());
}

TEST_F(UpdaterTest, OtherProgramsOfTheSystemMustCloseFirst) {
    publish("1.0.0", "0.2.0", installer);
    const auto updater = checked(4);
    // "bash" is ignored and the two servers are named once, so the message joins two descriptions.
    fake->running = {"bash", "OrvaneEditor", "OrvaneServer", "OrvaneServer"};
    updater->install();
    pollWhile(*updater, 5);
    EXPECT_EQ(updater->state, 7);
    EXPECT_EQ(updater->lastCheckState, 4);
    EXPECT_EQ(updater->message, "Close an Orvane game server and the Orvane editor first, then try again.");
    // The process list is looked at before the download, so nothing was fetched in vain.
    EXPECT_EQ(downloads(), 0u);

    // A second copy of the updating program itself is in the way too.
    fake->running = {"OrvanePlayer"};
    updater->install();
    pollWhile(*updater, 5);
    EXPECT_EQ(updater->message, "Close another Orvane window first, then try again.");

    // Closed: trying again from state 7 works.
    fake->running.clear();
    updater->install();
    pollWhile(*updater, 5);
    EXPECT_EQ(updater->state, 6);
}

TEST_F(UpdaterTest, FailedInstallsSayWhyAndLeaveNothingBehind) {
    const std::string body = installer;
    // Changes only what the hub says about the release; the bytes served under the good address
    // stay the same.
    const auto withRelease = [&](ReleaseInfo release) {
        hub.setRelease(release);
        return release;
    };
    const ReleaseInfo good = publish("0.2.0", "0.1.0", body);
    ReleaseInfo shorter = good;  // the hub sends one byte more than the release says
    // 25 of the 26 bytes, with the hash of those 25. The limit is size + 1 = 26, so the whole body
    // gets through and the size comparison refuses it.
    shorter.size = body.size() - 1;
    shorter.sha256 = sha256Hex(body.substr(0, shorter.size));
    ReleaseInfo muchShorter = good;  // two bytes more: past the download limit
    // Size 24 gives a limit of 25, so the 26 byte body already fails as a download, with another
    // message.
    muchShorter.size = body.size() - 2;
    muchShorter.sha256 = sha256Hex(body.substr(0, muchShorter.size));
    ReleaseInfo longer = good;
    // 27 bytes are promised and 26 arrive.
    longer.size = body.size() + 1;
    ReleaseInfo otherHash = good;
    // The size is right here, so only the hash comparison can refuse the bytes.
    otherHash.sha256 = std::string(64, '0');
    ReleaseInfo missing = good;
    missing.url = hub.url() + "/downloads/none";
    hub.on("GET", "/downloads/none", [](test::FakeHubState&, const test::HubCall&, httplib::Response& r) {
        r.status = 404;
    });
    ReleaseInfo noPath = good;
    // The hub's address has no slash after the port, so it cannot be split and no request is made.
    noPath.url = hub.url();

    const struct {
        const char* name;
        ReleaseInfo release;
        std::string message;
    } cases[] = {
        {"one byte more", shorter, "The downloaded update was damaged. Try again."},
        {"two bytes more", muchShorter, "Could not download the update: The download is bigger than "
                                            + std::to_string(muchShorter.size + 1) + " bytes"},
        {"one byte less", longer, "The downloaded update was damaged. Try again."},
        {"other hash", otherHash, "The downloaded update was damaged. Try again."},
        {"missing", missing, "Could not download the update: The hub answered 404 Not Found"},
        {"no path", noPath, "Could not download the update: bad address"},
    };
    for (const auto& c : cases) {
        withRelease(c.release);
        const auto updater = checked(3);
        updater->install();
        pollWhile(*updater, 5);
        EXPECT_EQ(updater->state, 7) << c.name;
        EXPECT_EQ(updater->message, c.message) << c.name;
        EXPECT_EQ(updater->lastCheckState, 3) << c.name;
    }
    EXPECT_TRUE(fake->launches.empty());
    // These cases end before a folder is made, because the bytes are checked in memory first.
    EXPECT_TRUE(namesIn(tmp).empty());

    // The installer does not start.
    withRelease(good);
    fake->launchWorks = false;
    const auto updater = checked(3);
    updater->install();
    pollWhile(*updater, 5);
    EXPECT_EQ(updater->state, 7);
    EXPECT_EQ(updater->message, "Could not start the update installer");
    // The launch was tried and recorded; after its failure the private folder went with the
    // installer in it.
    EXPECT_EQ(fake->launches.size(), 1u);
    EXPECT_TRUE(namesIn(tmp).empty());

    // The installer cannot be saved.
    fake->launchWorks = true;
    // Without its parent the private folder cannot be made. The message then names the parent,
    // whereas a failure to write the installer names the file.
    fs::remove_all(tmp);
    updater->install();
    pollWhile(*updater, 5);
    EXPECT_EQ(updater->state, 7);
    EXPECT_EQ(updater->message, "Could not save the update to " + tmp.string());
    // Still the one launch from the step before.
    EXPECT_EQ(fake->launches.size(), 1u);

    // From 7 a check is allowed again.
    updater->check();
    EXPECT_EQ(updater->state, 1);
    pollWhile(*updater, 1);
    EXPECT_EQ(updater->state, 3);
}

TEST_F(UpdaterTest, TheRealLauncherStartsTheVerifiedInstallerWithItsArguments) {
    // The installer writes its arguments, one a line, beside the program it updates.
    const fs::path report = temp.path() / "install" / "arguments.txt";
    // The script writes to a second name and renames it at the end, so the report is complete as
    // soon as it exists.
    const std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + report.string() +
                               ".tmp' && mv '" + report.string() + ".tmp' '" + report.string() + "'\n";
    publish("0.3.0", "0.1.0", script);
    UpdaterSystem real = system();
    // Only the launcher is real; the process list and the folders stay those of the fixture.
    real.launch = UpdaterSystem::real().launch;
    Updater updater(hub.url(), "OrvanePlayer", std::move(real));
    updater.check();
    pollWhile(updater, 1);
    ASSERT_EQ(updater.state, 3);
    updater.install();
    pollWhile(updater, 5);
    ASSERT_EQ(updater.state, 6) << updater.message;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // State 6 means that the installer was started, not that it has ended, so the report may take
    // a moment.
    while (!fs::exists(report) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string expected;
    for (const std::string& argument :
         installerArguments(temp.path() / "install" / "OrvanePlayer", "/usr/local", "OrvanePlayer")) {
        expected += argument + "\n";
    }
    EXPECT_EQ(orvane::testing::readFile(report), expected);
}

TEST(ProcessList, FindsARunningServerByItsExecutable) {
    orvane::testing::TempFolder temp;
    const fs::path server = temp.path() / "OrvaneServer";
    // A copy of sleep under the server's name gives a real process to find without a real server.
    fs::copy_file("/bin/sleep", server);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child either becomes the copy or leaves by _exit, which skips the cleanup that belongs
    // to the test program. It sleeps for 30 seconds, longer than the 10 second search below.
    if (pid == 0) {
        ::execl(server.c_str(), "OrvaneServer", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    bool found = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Until exec has happened the child still runs the test program, so the first looks may miss
    // it.
    while (!found && std::chrono::steady_clock::now() < deadline) {
        const std::vector<std::string> running = runningProductProcesses();
        found = std::find(running.begin(), running.end(), "an Orvane game server") != running.end();
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // Checked only after the child was killed and reaped, so a failure leaves no process behind.
    EXPECT_TRUE(found);

    EXPECT_EQ(platform::currentExecutablePath().filename(), "hub_tests");
}

}  // namespace
}  // namespace orvane
