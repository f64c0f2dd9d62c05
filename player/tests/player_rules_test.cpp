// The player's pure rules: the command line, loading a project folder or a script file, the status
// and title texts and the orbit camera.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "engine/core/datamodel.h"
#include "engine/core/script.h"
#include "engine/files/tests/temp_folder.h"
#include "engine/net/network_client.h"
#include "player/player_options.h"
#include "render/orbit_camera.h"
#include "render/scene_renderer.h"
#include "server/tests/log_capture.h"
#include "tests/support/expect_near.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// Compares results with values worked out by hand, with no window or running game. Command lines
// go through parse(), which supplies the program name that a real argument list starts with. The
// loading tests build real files in a temporary folder and, where loading should fail, read the
// reason from the captured log, since the loader itself returns only null. The camera tests set
// fields directly and compare against plain trigonometry. No test depends on another.
PlayerOptions parse(std::vector<const char*> args) {
    // The parser skips the first argument, so without this entry the first real option would be
    // lost. The list is a copy, which leaves the caller's own list unchanged for its trace
    // message.
    args.insert(args.begin(), "OrvanePlayer");
    return parsePlayerOptions(static_cast<int>(args.size()), args.data());
}

TEST(PlayerOptions, CommandLines) {
    struct Case {
        std::vector<const char*> args;
        std::string hub, connect, name;
        fs::path project, assets;
        std::int32_t frames;
        bool hubMode;
    };
    // The assets folder is kept absolute, a relative one taken from the working folder.
    const fs::path here = fs::canonical(fs::current_path());
    // Hub mode is expected only in the rows that name neither a server nor a project; a frame
    // limit or a hub address does not change it.
    const Case cases[] = {
        {{}, "", "", "Player1", "", "", 0, true},
        {{"--hub", "https://hub.example"}, "https://hub.example", "", "Player1", "", "", 0, true},
        {{"--connect", "127.0.0.1:27015", "--name", "Ada"}, "", "127.0.0.1:27015", "Ada", "", "", 0, false},
        {{"--connect", "127.0.0.1:27015", "--assets", "/games/g/assets"}, "", "127.0.0.1:27015", "Player1", "",
         "/games/g/assets", 0, false},
        {{"--connect", "127.0.0.1:27015", "--assets", "proj/game/./assets/"}, "", "127.0.0.1:27015", "Player1", "",
         here / "proj/game/assets", 0, false},
        {{"--frames", "120", "/no/such/game"}, "", "", "Player1", "/no/such/game", "/no/such/assets", 120, false},
        // Not a number, or a negative one: no limit.
        {{"--frames", "many"}, "", "", "Player1", "", "", 0, true},
        {{"--frames", "-5"}, "", "", "Player1", "", "", 0, true},
        {{"--frames", "99999999999"}, "", "", "Player1", "", "", 0, true},
        // A script file: the assets folder beside it.
        {{"/games/game.luau"}, "", "", "Player1", "/games/game.luau", "/games/assets", 0, false},
        // An option given last without its value is the project; the last project wins.
        {{"--name"}, "", "", "Player1", "--name", here / "assets", 0, false},
        {{"one", "--unknown", "two"}, "", "", "Player1", "two", here / "assets", 0, false},
        {{"game", "--assets"}, "", "", "Player1", "--assets", here / "assets", 0, false},
        // --assets wins over the derived folder.
        {{"--assets", "/pictures", "/games/game.luau"}, "", "", "Player1", "/games/game.luau", "/pictures", 0, false},
    };
    for (const Case& c : cases) {
        const PlayerOptions o = parse(c.args);
        std::string line;
        for (const char* a : c.args) line += std::string(a) + " ";
        SCOPED_TRACE(line);
        EXPECT_EQ(o.hub, c.hub);
        EXPECT_EQ(o.connect, c.connect);
        EXPECT_EQ(o.name, c.name);
        EXPECT_EQ(o.project, c.project);
        // Paths compare element by element without looking at the disk, so "proj/game/./assets/"
        // matches only if the parser has removed the dot and the trailing slash.
        EXPECT_EQ(o.assets, c.assets);
        EXPECT_EQ(o.frames, c.frames);
        EXPECT_EQ(o.hubMode(), c.hubMode);
    }
}

// A local test's players learn their window's place among theirs; anything odd leaves the window
// on its own.
TEST(PlayerOptions, WindowPlace) {
    // The argument counts from 1 and the stored place from 0, so "2/64" gives place 1 of 64.
    // Values out of range, above 64 windows or with extra characters fall back to place 0 of 1.
    const struct {
        const char* value;
        std::int32_t place, places;
    } cases[] = {
        {"1/2", 0, 2}, {"3/3", 2, 3}, {"2/64", 1, 64}, {"0/2", 0, 1}, {"3/2", 0, 1},
        {"1/65", 0, 1}, {"2", 0, 1},  {"1/2x", 0, 1},  {"a/b", 0, 1}, {"-1/2", 0, 1},
    };
    for (const auto& c : cases) {
        const PlayerOptions o = parse({"--connect", "127.0.0.1:27015", "--window", c.value});
        EXPECT_EQ(o.windowPlace, c.place) << c.value;
        EXPECT_EQ(o.windowPlaces, c.places) << c.value;
        // Even a value that is refused is consumed along with --window, and does not end up as the
        // project path.
        EXPECT_TRUE(o.project.empty()) << c.value;
    }
}

TEST(PlayerOptions, ProjectFolderGetsItsOwnAssetsFolder) {
    testing::TempFolder temp;
    const std::string folder = temp.path().string();
    // The folder has to exist: a path that is no folder on disk, like "/no/such/game" in the table
    // above, gets the assets folder beside it instead of inside.
    const PlayerOptions o = parse({folder.c_str()});
    EXPECT_EQ(o.assets, temp.path() / "assets");
}

TEST(ProjectLoading, ExampleFolder) {
    std::shared_ptr<DataModel> game = loadProjectFolder(ORVANE_EXAMPLE_FOLDER);
    ASSERT_TRUE(game);
    InstancePtr workspace = game->getService("Workspace");
    ASSERT_TRUE(workspace);
    EXPECT_TRUE(workspace->findFirstChild("Baseplate"));
    EXPECT_TRUE(workspace->findFirstChild("Block"));
}

TEST(ProjectLoading, SingleScriptFileIsAServerScriptOfAnEmptyGame) {
    testing::TempFolder temp;
    const std::string source = "print(\"hi\")\r\n-- \xC3\xA9\0end";
    const fs::path file = temp.write("game.luau", std::string(source.data(), source.size() + 4));
    std::shared_ptr<DataModel> game = loadProjectFolder(file);
    ASSERT_TRUE(game);
    InstancePtr service = game->getService("ServerScriptService");
    ASSERT_EQ(service->children().size(), 1u);
    auto script = std::dynamic_pointer_cast<Script>(service->children().front());
    ASSERT_TRUE(script);
    // The script is named after the file without its extension.
    EXPECT_EQ(script->name(), "game");
    EXPECT_EQ(script->source(), std::string(source.data(), source.size() + 4));  // raw bytes, NUL and CR kept
    EXPECT_TRUE(game->getService("Workspace")->children().empty());
}

TEST(ProjectLoading, FailuresAreLogged) {
    testing::TempFolder temp;
    const fs::path empty = temp.path() / "empty";
    fs::create_directories(empty);
    testing::LogCapture log;

    EXPECT_FALSE(loadProjectFolder("--name"));
    EXPECT_TRUE(log.contains("error: Could not read --name"));

    // The folder exists but holds no project, so the message is "Could not open" followed by a
    // reason, and only the part before the reason is checked.
    EXPECT_FALSE(loadProjectFolder(empty));
    ASSERT_FALSE(log.lines().empty());
    EXPECT_TRUE(log.lines().back().starts_with("error: Could not open " + empty.string() + ": ")) << log.lines().back();

    // A named pipe would block a read for ever: it is not read.
    const fs::path pipe = temp.path() / "pipe.luau";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(loadProjectFolder(pipe));
    EXPECT_TRUE(log.contains("error: Could not read " + pipe.string()));
}

TEST(ProjectLoading, PathThatCannotBeLookedAtFailsWithItsReason) {
    // Permission bits do not hold root back, so the folder would not be locked for it.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    testing::TempFolder temp;
    const fs::path locked = temp.path() / "locked";
    fs::create_directories(locked / "game");
    ::chmod(locked.c_str(), 0);
    testing::LogCapture log;
    // Without permission on the parent folder, even finding out what kind of path this is fails,
    // and that must give an error with a reason. The permissions are restored before any check, so
    // that a failed assertion cannot leave behind a folder that is hard to delete.
    EXPECT_FALSE(loadProjectFolder(locked / "game"));
    ::chmod(locked.c_str(), 0700);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_TRUE(log.lines().back().starts_with("error: Could not open " + (locked / "game").string() + ": "));
}

TEST(ReadFileText, RegularFilesOnly) {
    testing::TempFolder temp;
    // The length is passed explicitly, because a plain literal would end at the NUL.
    EXPECT_EQ(readFileText(temp.write("a.txt", std::string("a\0b", 3))), std::string("a\0b", 3));
    // An empty file is a success with empty text, unlike the two failures below, which give no
    // text at all.
    EXPECT_EQ(readFileText(temp.write("empty.txt", "")), "");
    EXPECT_FALSE(readFileText(temp.path()));
    EXPECT_FALSE(readFileText(temp.path() / "missing"));
}

TEST(PlayerTexts, StatusAndTitle) {
    EXPECT_EQ(playerStatusText(NetworkClient::Connecting, ""), "Connecting\u2026");
    EXPECT_EQ(playerStatusText(NetworkClient::Joining, ""), "Loading the game\u2026");
    EXPECT_EQ(playerStatusText(NetworkClient::Playing, "ignored"), "");
    EXPECT_EQ(playerStatusText(NetworkClient::Disconnected, "The server shut down"), "The server shut down");

    // While no game is being played, both names are ignored. Otherwise an empty name is left out
    // together with its dash.
    EXPECT_EQ(playerWindowTitle(false, "Obby", "Ada"), "Orvane");
    EXPECT_EQ(playerWindowTitle(true, "", "Player1"), "Orvane - Player1");
    EXPECT_EQ(playerWindowTitle(true, "Obby", "Ada"), "Orvane - Obby - Ada");
    EXPECT_EQ(playerWindowTitle(true, "Obby", ""), "Orvane - Obby");
    EXPECT_EQ(playerWindowTitle(true, "", ""), "Orvane");
}

using test::expectNear;

TEST(OrbitCamera, StartsBehindTheFocusLookingDownALittle) {
    OrbitCamera camera;
    EXPECT_EQ(camera.focus, (Vec3{0, 4, 0}));
    EXPECT_EQ(camera.distance, 16);
    EXPECT_FLOAT_EQ(camera.pitch, -0.3f);
    expectNear(camera.direction(), Vec3{0, std::sin(-0.3f), -std::cos(-0.3f)}, 1e-5f);
    // Behind (+Z) and above the focus, at the distance.
    const Vec3 eye = camera.eye();
    // The eye is the focus minus the direction times the distance: z is 16 × cos 0.3, about 15.29,
    // and y is 4 + 16 × sin 0.3, about 8.73.
    EXPECT_NEAR(eye.z, 16 * std::cos(0.3f), 1e-4f);
    EXPECT_NEAR(eye.y, 4 + 16 * std::sin(0.3f), 1e-4f);
    // Turned a quarter to the left, it looks along -X.
    camera.yaw = std::numbers::pi_v<float> / 2;
    camera.pitch = 0;
    expectNear(camera.direction(), Vec3{-1, 0, 0}, 1e-5f);
}

TEST(OrbitCamera, PitchAndDistanceStayInTheirRanges) {
    OrbitCamera camera;
    camera.orbit(100, 0);
    // One unit of movement turns the camera by 0.005 radians, so 100 units give 0.5. The sign is
    // negative because a positive yaw turns left.
    EXPECT_FLOAT_EQ(camera.yaw, -0.5f);
    camera.orbit(0, 1e9f);
    EXPECT_FLOAT_EQ(camera.pitch, -1.4f);
    camera.orbit(0, -1e9f);
    EXPECT_FLOAT_EQ(camera.pitch, 0.6f);
    camera.orbit(0, 40);
    // The pitch continues from the limit of 0.6, not from the huge value asked for: 0.6 - 40 ×
    // 0.005 = 0.4.
    EXPECT_FLOAT_EQ(camera.pitch, 0.4f);

    camera.distance = 18;
    camera.zoom(1);
    EXPECT_FLOAT_EQ(camera.distance, 18 * 0.85f);
    camera.zoom(-2);
    // Each step multiplies the distance by 0.85, or divides by it when negative. One step in gives
    // 15.3, and two steps out from there give about 21.18, which is 18 / 0.85.
    EXPECT_NEAR(camera.distance, 18 / 0.85f, 1e-4f);
    camera.zoom(1000);
    EXPECT_EQ(camera.distance, 4);
    camera.zoom(-1000);
    EXPECT_EQ(camera.distance, 60);
    // NaN fails every comparison and could slip through a range check; the distance must stay a
    // usable number.
    camera.zoom(std::nanf(""));
    EXPECT_EQ(camera.distance, 60);
}

TEST(OrbitCamera, ViewAndProjection) {
    OrbitCamera camera;
    camera.focus = {1, 2, 3};
    camera.yaw = 0.7f;
    EXPECT_EQ(camera.view(), lookAt(camera.eye(), camera.focus, Vec3{0, 1, 0}));

    const Mat4 p = camera.projection(2.0f);
    // The vertical field of view is 1 radian, so f is the inverse tangent of half of it, about
    // 1.83. The horizontal entry is divided by the aspect ratio of 2.
    const float f = 1.0f / std::tan(0.5f);
    EXPECT_FLOAT_EQ(p.at(0, 0), f / 2);
    EXPECT_FLOAT_EQ(p.at(1, 1), f);
    // These two depth entries fit a near plane at 0.1 and a far plane at 2000, mapped to a depth
    // from 0 to 1: 2000 / (0.1 - 2000) is about -1.00005, and 0.1 times that is the other entry.
    EXPECT_NEAR(p.at(2, 2), -1.00005f, 1e-6f);
    EXPECT_EQ(p.at(3, 2), -1);
    EXPECT_NEAR(p.at(2, 3), -0.100005f, 1e-7f);
    EXPECT_EQ(p.at(3, 3), 0);
    // The focus lands in the middle of the screen, in front of the camera within the depth range.
    const Mat4 viewProjection = mat4Multiply(p, camera.view());
    const Vec3 clip = transformPoint(viewProjection, camera.focus);
    // transformPoint returns no w, so it is worked out here. The -1 in the last row of the
    // projection makes w the distance in front of the camera, 16 for the focus, and the depth
    // comes to about 15.9008 / 16 = 0.994.
    const float w = -transformPoint(camera.view(), camera.focus).z;
    EXPECT_NEAR(clip.x / w, 0, 1e-4f);
    EXPECT_NEAR(clip.y / w, 0, 1e-4f);
    EXPECT_GT(clip.z / w, 0);
    EXPECT_LT(clip.z / w, 1);
}

}  // namespace
}  // namespace orvane
