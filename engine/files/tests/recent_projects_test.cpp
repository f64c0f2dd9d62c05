#include "engine/files/recent_projects.h"

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/files/tests/temp_folder.h"
#include "tests/fakehub/scoped_env.h"
#include "platform/process.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempFolder;

// Each test gets its own per-user folder through LOCALAPPDATA.
class RecentProjects : public ::testing::Test {
protected:
    fs::path userFile(const char* name) const { return appData.path() / "Orvane" / name; }
    void writeUserFile(const char* name, const std::string& text) const {
        appData.write(std::string("Orvane/") + name, text);
    }
    // Goes through loadRecentProjects, so the order is that of the list and entries dropped while
    // loading do not appear.
    std::vector<std::string> folders() const {
        std::vector<std::string> out;
        for (const RecentProject& project : loadRecentProjects()) out.push_back(project.folder.string());
        return out;
    }

    // Has to be declared before appDataVariable: members are initialised in declaration order, and
    // the variable takes its value from this folder's path. Destruction runs in reverse, so the
    // variable goes first.
    TempFolder appData;
    const test::ScopedEnv appDataVariable{"LOCALAPPDATA", appData.path().string()};
};

TEST_F(RecentProjects, FoldersAreMadeOnFirstUse) {
    EXPECT_EQ(userDataDir(), appData.path() / "Orvane");
    EXPECT_TRUE(fs::is_directory(appData.path() / "Orvane"));
    EXPECT_EQ(recentProjectsPath(), appData.path() / "Orvane" / "recent-projects.json");
    EXPECT_TRUE(loadRecentProjects().empty());
    // Asking for the path and loading must not create the list. A missing file simply reads as no
    // projects.
    EXPECT_FALSE(fs::exists(recentProjectsPath()));
    EXPECT_EQ(exeDir(), fs::canonical("/proc/self/exe").parent_path());
}

TEST_F(RecentProjects, NewestFirstAndAtMostTwenty) {
    TempFolder projects;
    // Taken in whole seconds before the first add. The check below is "not earlier than", because
    // the adds may fall within the same second.
    const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // One more than the limit of 20. Each add goes to the front, so game21 ends up first and
    // game1, the oldest, falls off the end. None of these folders is created, so being listed does
    // not depend on existing on disk.
    for (int i = 1; i <= 21; ++i) addRecentProject(projects.path() / fmt::format("game{}", i), fmt::format("Game {}", i));
    std::vector<RecentProject> list = loadRecentProjects();
    ASSERT_EQ(list.size(), 20u);
    EXPECT_EQ(list.front().folder, projects.path() / "game21");
    EXPECT_EQ(list.front().name, "Game 21");
    EXPECT_GE(list.front().openedAt, before);
    EXPECT_EQ(list.back().folder, projects.path() / "game2");  // game1 dropped

    // The same folder written differently moves to the front with its new name, once.
    fs::create_directories(projects.path() / "game5");
    addRecentProject(projects.path() / "game5" / "", "Five");
    // game1 was never created, yet this must still match the listed game9, so ".." has to be
    // worked out from the path's text.
    addRecentProject(projects.path() / "game1" / ".." / "game9", "Nine");
    list = loadRecentProjects();
    ASSERT_EQ(list.size(), 20u);
    EXPECT_EQ(list[0].name, "Nine");
    EXPECT_EQ(list[1].name, "Five");
    // Matching ignores the trailing separator, but the entry keeps the spelling that was passed
    // last.
    EXPECT_EQ(list[1].folder, projects.path() / "game5" / "");
    for (std::size_t i = 2; i < list.size(); ++i) {
        EXPECT_NE(list[i].folder, projects.path() / "game5");
        EXPECT_NE(list[i].folder, projects.path() / "game9");
    }

    // Removal matches as loosely as adding does: the entry is stored with a trailing separator and
    // removed without one. With game21 also gone, 20 entries become 18.
    removeRecentProject(projects.path() / "game5");
    removeRecentProject(projects.path() / "game21");
    EXPECT_EQ(loadRecentProjects().size(), 18u);
}

TEST_F(RecentProjects, RewritesTheFileInItsOwnForm) {
    // Seven elements, of which four survive: an entry needs a folder that is a string. A missing
    // or wrongly typed name falls back to the last part of the folder, and a time that is not a
    // number becomes 0.
    writeUserFile("recent-projects.json",
                  R"([{"openedAt": 1700000000.9, "folder": "/games/b", "extra": 1},
                      {"folder": 7, "name": "number"},
                      "loose text",
                      {"name": "no folder"},
                      {"folder": "/games/A dir", "name": 5, "openedAt": "soon"},
                      {"folder": "/games/c", "name": "Sea", "openedAt": -5},
                      {"folder": "/games/d", "openedAt": 1e300}])");
    const std::vector<RecentProject> list = loadRecentProjects();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].name, "b");
    // The fraction is cut off, not rounded: 1700000000.9 would otherwise end in 1.
    EXPECT_EQ(list[0].openedAt, 1700000000);
    EXPECT_EQ(list[1].name, "A dir");
    EXPECT_EQ(list[1].openedAt, 0);
    EXPECT_EQ(list[2].name, "Sea");
    EXPECT_EQ(list[2].openedAt, -5);
    // 1e300 does not fit in 64 bits, and converting such a double directly is undefined in C++, so
    // the expected result is the largest value.
    EXPECT_EQ(list[3].openedAt, std::numeric_limits<std::int64_t>::max());

    // Removing a folder that is not listed still writes the file, which makes it a way to see the
    // loaded entries in their saved form. The unknown "extra" key and the three rejected elements
    // are lost here.
    removeRecentProject("/games/not-listed");
    EXPECT_EQ(readFile(recentProjectsPath()),
              "[\n"
              "  {\n"
              "    \"folder\": \"/games/b\",\n"
              "    \"name\": \"b\",\n"
              "    \"openedAt\": 1700000000\n"
              "  },\n"
              "  {\n"
              "    \"folder\": \"/games/A dir\",\n"
              "    \"name\": \"A dir\",\n"
              "    \"openedAt\": 0\n"
              "  },\n"
              "  {\n"
              "    \"folder\": \"/games/c\",\n"
              "    \"name\": \"Sea\",\n"
              "    \"openedAt\": -5\n"
              "  },\n"
              "  {\n"
              "    \"folder\": \"/games/d\",\n"
              "    \"name\": \"d\",\n"
              "    \"openedAt\": 9223372036854775807\n"
              "  }\n"
              "]");
}

TEST_F(RecentProjects, DamagedFilesReadAsEmpty) {
    // The root must be a complete array with nothing but JSON around it: an object, an array
    // without its closing bracket and an array followed by a comment all yield no entries.
    for (const char* text : {"", "{\"folder\": \"/x\"}", "[{\"folder\": \"/x\"}", "[] // note", "\"/x\""}) {
        writeUserFile("recent-projects.json", text);
        EXPECT_TRUE(loadRecentProjects().empty()) << text;
    }
    // The last damaged text is still on disk here, so adding must replace it with a new list
    // instead of failing.
    addRecentProject("/games/new", "New");
    EXPECT_EQ(folders(), std::vector<std::string>{"/games/new"});
}

TEST_F(RecentProjects, GameIdsComeFromThePublishTargets) {
    writeUserFile("recent-projects.json",
                  R"([{"folder": "/games/One"}, {"folder": "/games/two"}, {"folder": "/games/three"},
                      {"folder": "/games/four"}, {"folder": "/games/Five"}])");
    // Absolute folders are looked up by their exact text. 12.0 counts as the whole number 12,
    // while the string "15" is ignored without affecting the valid entry after it.
    writeUserFile("publish-targets.json",
                  R"({"/games/One": 12.0, "/games/Two": 13, "/games/three/": 14, "/games/four": "15",
                      "/games/Five": 16})");
    std::vector<RecentProject> list = loadRecentProjects();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].gameId, 12);
    EXPECT_EQ(list[1].gameId, 0);  // letter case differs
    EXPECT_EQ(list[2].gameId, 0);  // separator differs
    EXPECT_EQ(list[3].gameId, 0);  // not a number
    EXPECT_EQ(list[4].gameId, 16);

    for (const char* damaged : {"not json", "[1, 2]", ""}) {
        writeUserFile("publish-targets.json", damaged);
        for (const RecentProject& project : loadRecentProjects()) EXPECT_EQ(project.gameId, 0) << damaged;
    }
    // Game ids are never written to the list.
    addRecentProject("/games/One", "One");
    EXPECT_EQ(readFile(recentProjectsPath()).find("gameId"), std::string::npos);
}

// 0xFF never occurs in UTF-8, and 0xC3 begins a two-byte character that is not finished. Either
// one, in the folder or in the name, keeps out the whole entry and leaves the existing list
// intact.
TEST_F(RecentProjects, TextThatJsonCannotHoldIsLeftOut) {
    addRecentProject("/games/ok", "OK");
    addRecentProject("/games/bad\xFF", "Bad");
    addRecentProject("/games/fine", "bad name \xC3");
    EXPECT_EQ(folders(), std::vector<std::string>{"/games/ok"});
}

// ---- starting the editor ----

// The fake editor's report: its working folder, then its arguments.
std::vector<std::string> awaitEditorReport(const fs::path& file) {
    // Waits at most 500 times 10 ms, about five seconds. Only the file's existence ends the wait,
    // so the report has to appear under this name already complete.
    for (int i = 0; i < 500 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string text = readFile(file);
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Every part ends with a zero byte, which cannot occur inside an argument, so spaces and
    // quotes need no escaping. Two zero bytes in a row give an empty part, which is how an empty
    // argument shows up.
    for (std::size_t end = text.find('\0'); end != std::string::npos; end = text.find('\0', start)) {
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Children of this process that have ended but were not collected.
int zombieChildren() {
    int zombies = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // Many entries in /proc are not processes, and a process can vanish between being listed
        // and being read. Both are skipped.
        if (!std::getline(stat, line)) continue;
        // The command name stands in parentheses and may itself contain spaces or ")", so the
        // fields are counted from the last one. In "42 (a) b) Z 7" what remains is " Z 7": state
        // Z, parent 7.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) == 2 && parent == ::getpid() &&
            state == 'Z') {
            ++zombies;
        }
    }
    return zombies;
}

// Older editors kept a folder opened by a relative path as it was typed. Such an entry is taken
// from the working folder: it stays, made absolute, when that names a project folder that no other
// entry names, and its publish target is found under either name.
TEST_F(RecentProjects, RelativeEntriesAreTakenFromTheWorkingFolder) {
    TempFolder projects;
    // Links are resolved first, because the working folder as the system reports it has none, and
    // the expected paths are compared with it.
    const fs::path here = fs::canonical(projects.path());
    // A game.json is what makes a folder a project here; not-a-game goes without one and is
    // expected to be dropped.
    for (const char* name : {"proj/game", "proj/other", "proj/twice"}) projects.write(std::string(name) + "/game.json", "{}");
    fs::create_directories(here / "proj/not-a-game");
    // Six entries become three. "proj/gone" does not exist, "proj/not-a-game" is no project, and
    // "proj/./twice/" names the same folder as the absolute entry after it, which wins although it
    // comes later.
    writeUserFile("recent-projects.json",
                  fmt::format(R"([{{"folder": "proj/game", "name": "Game"}}, {{"folder": "proj/gone"}},
                                  {{"folder": "proj/not-a-game"}}, {{"folder": "proj/./twice/"}},
                                  {{"folder": "{}", "name": "Twice"}}, {{"folder": "proj/other"}}])",
                              (here / "proj/twice").string()));
    // The id 8 is keyed by the relative name but must reach the absolute entry. "/elsewhere/other"
    // shares only its last part with proj/other, which therefore keeps 0.
    writeUserFile("publish-targets.json", R"({"proj/game": 7, "proj/twice": 8, "/elsewhere/other": 9})");
    {
        testing::WorkingFolder inProjects(projects.path());
        const std::vector<RecentProject> list = loadRecentProjects();
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(list[0].folder, here / "proj/game");
        EXPECT_EQ(list[0].name, "Game");
        EXPECT_EQ(list[0].gameId, 7);
        EXPECT_EQ(list[1].name, "Twice") << "the folder is listed once, by its absolute entry";
        EXPECT_EQ(list[1].gameId, 8);
        EXPECT_EQ(list[2].folder, here / "proj/other");
        EXPECT_EQ(list[2].name, "other");
        EXPECT_EQ(list[2].gameId, 0);
        // The next change writes them absolute.
        addRecentProject(here / "proj/new", "New");
    }
    EXPECT_EQ(folders(), (std::vector<std::string>{(here / "proj/new").string(), (here / "proj/game").string(),
                                                   (here / "proj/twice").string(), (here / "proj/other").string()}));
    // From another working folder the relative names reach nothing.
    testing::WorkingFolder elsewhere("/");
    writeUserFile("recent-projects.json", R"([{"folder": "proj/game"}])");
    EXPECT_TRUE(loadRecentProjects().empty());
}

TEST_F(RecentProjects, LaunchesTheEditorWithTheFolderAsOneArgument) {
    TempFolder reports;
    const std::string editor = (exeDir() / "OrvaneEditor").string();
    struct Case {
        std::optional<fs::path> folder;
        std::vector<std::string> arguments;
    };
    // No folder means no extra argument, whereas an empty path is passed on as an empty one. The
    // middle case holds quotes, spaces and shell syntax, and must arrive unchanged as a single
    // argument, without a shell acting on it.
    const Case cases[] = {
        {std::nullopt, {editor}},
        {fs::path("/games/My \"Game\"; rm -rf x $(id) `id`"), {editor, "/games/My \"Game\"; rm -rf x $(id) `id`"}},
        {fs::path(""), {editor, ""}},
    };
    int run = 0;
    for (const Case& c : cases) {
        // A separate file for each run, so that the wait cannot end on the report of an earlier
        // one.
        const fs::path report = reports.path() / fmt::format("run{}", run++);
        // Set before the launch, since the child gets its environment when it starts.
        const test::ScopedEnv reportVariable("ORVANE_FAKE_EDITOR_OUT", report.string());
        ASSERT_TRUE(launchEditorWindow(c.folder));
        std::vector<std::string> seen = awaitEditorReport(report);
        ASSERT_FALSE(seen.empty()) << "the editor did not start";
        EXPECT_EQ(seen.front(), exeDir().string());
        seen.erase(seen.begin());
        EXPECT_EQ(seen, c.arguments);
    }
    // An ended child may briefly remain until it is collected, so the count gets up to 200 times
    // 10 ms, about two seconds, to reach zero.
    int zombies = zombieChildren();
    for (int i = 0; i < 200 && zombies > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        zombies = zombieChildren();
    }
    EXPECT_EQ(zombies, 0);
}

TEST(DetachedProcess, AMissingProgramIsNotStarted) {
    TempFolder folder;
    EXPECT_FALSE(platform::startDetachedProcess(folder.path() / "no-such-program", {}, folder.path()));
    // The program exists here, so the missing working folder alone has to make the start fail.
    EXPECT_FALSE(platform::startDetachedProcess("/bin/true", {}, folder.path() / "no-such-folder"));
    EXPECT_TRUE(platform::startDetachedProcess("/bin/true", {"x"}, folder.path()));
}

}  // namespace
}  // namespace orvane
