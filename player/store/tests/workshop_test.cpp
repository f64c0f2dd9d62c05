/*
 * Checks the Workshop's texts and rules for games and projects, and that starting the editor hands
 * over the project folder intact. The text tests pass in a fixed current time, so their results do
 * not depend on the clock. The editor test runs a small script in place of the editor, which
 * records its arguments in a file that the test waits for and reads.
 */
#include "player/store/workshop.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "engine/files/tests/temp_folder.h"
#include "platform/launcher.h"
#include "platform/process_sandbox.h"
#include "player/store/tests/store_fixture.h"
#include "tests/support/forked_child.h"

namespace orvane {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

TEST(RelativeDay, WholeDaysElapsed) {
    const std::int64_t now = 1'800'000'000;
    struct Case {
        std::int64_t time;
        std::string text;
    };
    // Days are elapsed time, not calendar dates: 36 hours is one whole day, so "yesterday", and a
    // time 500 seconds ahead still counts as "today".
    for (const Case& c : {Case{0, ""}, Case{-5, ""}, Case{now - 3600, "today"}, Case{now + 500, "today"},
                          Case{now - 36 * 3600, "yesterday"}, Case{now - 3 * 86400, "3 days ago"}})
        EXPECT_EQ(relativeDay(c.time, now), c.text) << c.time;
}

TEST(MyGames, ReadingAndTheStatusLine) {
    const json games = {{"games",
                         {{{"id", 1}, {"name", "Obby"}, {"version", 3}, {"visits", 1}, {"playing", 2},
                           {"hosting", "selfHosted"}, {"listed", false}},
                          {{"id", 2}, {"name", "Draft"}, {"version", 0}, {"visits", 0}},
                          {{"id", 3}, {"version", -1}, {"visits", 2500}, {"takenDown", true}, {"takedownReason", "Spam"}},
                          "junk"}}};
    const MyGames read = readMyGames({200, games, ""});
    // The "junk" entry is dropped and the three objects stay, even the one without a name.
    ASSERT_EQ(read.games.size(), 3u);
    EXPECT_EQ(gameStatusLine(read.games[0]), "Version 3  ·  2 playing  ·  1 visit  ·  Self-hosted  ·  Unlisted");
    // This game was sent without hosting, listing or player count, so the line shows the defaults:
    // official servers, listed and 0 playing.
    EXPECT_EQ(gameStatusLine(read.games[1]), "Not published yet  ·  0 playing  ·  0 visits  ·  Official servers  ·  Listed");
    // One rule for the text and the button: a version below 1 was never published.
    EXPECT_EQ(gameStatusLine(read.games[2]).rfind("Not published yet", 0), 0u);
    EXPECT_FALSE(isPublished(read.games[2]));
    // Version 0 means there is nothing to join yet, even though no join is running.
    EXPECT_FALSE(canPlay(read.games[1], false));
    EXPECT_TRUE(canPlay(read.games[0], false));
    EXPECT_FALSE(canPlay(read.games[0], true));  // a join runs
    EXPECT_EQ(read.games[2].takedownReason, "Spam");
    EXPECT_TRUE(readMyGames({200, json::object(), ""}).games.empty());
    EXPECT_TRUE(readMyGames({401, nullptr, "Sign in again"}).unauthorized);

    StoreHub hub;
    // Seeds a game for "ann", the user behind the fixture's default token, so the request below
    // goes through the whole path from client to reader.
    hub.hub.withState([&](test::FakeHubState&) { hub.store->games["ann"] = {{{"id", 9}, {"name", "Mine"}, {"version", 1}}}; });
    const MyGames fetched = readMyGames(hub.client().get("/api/me/games"));
    ASSERT_EQ(fetched.games.size(), 1u);
    EXPECT_EQ(fetched.games[0].name, "Mine");
}

TEST(Projects, LineShowsAMissingFolder) {
    const std::int64_t now = 1'800'000'000;
    RecentProject here{fs::temp_directory_path(), "Here", now - 86400, 0};
    EXPECT_EQ(projectLine(here, now), pathToUtf8(fs::temp_directory_path()) + "  ·  opened yesterday");
    // An opening time of 0 is unknown, so the "opened" part is left out and just the missing
    // folder is reported.
    RecentProject gone{"/no/such/orvane/project", "Gone", 0, 0};
    EXPECT_EQ(projectLine(gone, now), "/no/such/orvane/project  ·  folder missing");
}

// Started directly, and as the player starts it with the process filter on: through the launcher,
// which runs the editor of its set and nothing else.
TEST(Editor, StartsWithTheFolderAsOneArgument) {
    for (const bool filtered : {false, true}) {
        SCOPED_TRACE(filtered ? "through the launcher, with the filter on" : "started directly");
        // The process id keeps test runs at the same time out of each other's folder.
        const fs::path folder = fs::temp_directory_path() / ("orvane-editor-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        const fs::path standIn = folder / "stand-in-editor";
        const fs::path record = folder / "arguments.txt";
        {
            // The script writes to a .tmp file and then renames it, so the record appears only
            // when complete. The inner scope closes the script before it is run, since a file
            // still open for writing may be refused as a program.
            std::ofstream script(standIn);
            script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << record.string() << ".tmp'\nmv '" << record.string()
                   << ".tmp' '" << record.string() << "'\n";
        }
        // A newly written file is not executable, and without this the start would fail.
        fs::permissions(standIn, fs::perms::owner_all);
        // Characters a shell would act on stay part of the one argument.
        const fs::path project = folder / "My game; touch hacked $(id)";
        fs::create_directories(project);
        // Returns a number for the step that failed, because the filtered case runs in a child
        // process and can report only through its exit status.
        const auto start = [&](const fs::path& given) {
            if (!startEditor(standIn, given)) return 1;
            if (startEditor(folder / "no-such-editor", std::nullopt)) return 2;
            return 0;
        };
        if (filtered) {
            // The launcher and the filter are installed in a forked child, which keeps them out of
            // the test process that goes on to read the record.
            const int status = test::runInForkedChild([&] {
                std::string error;
                std::unique_ptr<platform::Launcher> launcher = platform::Launcher::spawn({{standIn, platform::LauncherArguments::Editor}}, error);
                if (!launcher) return 3;
                platform::installLauncher(std::move(launcher));
                if (!platform::installProcessFilter().empty()) return 4;
                // This program exists but is not in the launcher's set, so a refusal here comes
                // from the set and not from a missing file.
                if (startEditor("/bin/true", std::nullopt)) return 5;
                return start(project);
            });
            EXPECT_EQ(status, 0) << "1 the editor did not start, 2 a missing one did, 3 no launcher, 4 no filter, "
                                    "5 a program outside the launcher's set started";
        } else {
            // Given relative to the player's working folder, the folder reaches the editor, which
            // runs in its own folder, absolute.
            const orvane::testing::WorkingFolder inFolder(folder);
            EXPECT_EQ(start(project.filename()), 0) << "1 the editor did not start, 2 a missing one did";
        }
        // The editor runs detached, so there is no exit to wait for; the test looks for the record
        // every 10 ms for up to about 5 seconds.
        for (int i = 0; i < 500 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(record);
        std::string count, argument;
        // The script prints the argument count on the first line and the arguments after it, so a
        // path split at its spaces would show up as a count above 1.
        std::getline(in, count);
        std::getline(in, argument);
        EXPECT_EQ(count, "1");
        EXPECT_EQ(argument, project.string());
        // The editor's working folder is this one, so a shell acting on the "touch" in the name
        // would have left its file here.
        EXPECT_FALSE(fs::exists(folder / "hacked"));
        std::error_code error;
        fs::remove_all(folder, error);
    }
}

}  // namespace
}  // namespace orvane
