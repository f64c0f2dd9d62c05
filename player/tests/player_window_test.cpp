// The real OrvanePlayer program as a person sees it, each test on a virtual display of its own
// (Xvfb, 1280 × 720, no window manager, so the player's window fills it): screenshots taken with
// ImageMagick's import and checked at a few pixels, keys and clicks sent with xdotool, and a real
// OrvaneServer to play on. The screenshots stay beside the test for a person to look at.
#include <signal.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/datamodel.h"
#include "engine/core/script.h"
#include "engine/files/project.h"
#include "engine/files/tests/temp_folder.h"
#include "server/tests/server_process.h"
#include "tests/support/gl_readback.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::ServerProcess;
namespace fs = std::filesystem;

const std::string kOutput = ORVANE_TEST_OUTPUT_FOLDER;

bool onlyDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An X server of the test's own, so that nothing else draws into the screenshots.
class PrivateDisplay {
public:
    PrivateDisplay()
        : server_("/usr/bin/Xvfb", {"-displayfd", "1", "-screen", "0", "1280x720x24", "-nolisten", "tcp"}) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline && name_.empty()) {
            for (const std::string& line : server_.lines()) {
                if (onlyDigits(line)) name_ = ":" + line;
            }
            std::this_thread::sleep_for(20ms);
        }
    }
    ~PrivateDisplay() {
        server_.signal(SIGTERM);
        server_.waitForExit(10s);
    }

    const std::string& name() const { return name_; }
    std::string environment() const { return "DISPLAY=" + name_; }

    // Runs a tool on the display to its end; its exit code and output lines.
    int run(const std::string& program, const std::vector<std::string>& args, std::vector<std::string>* lines = nullptr,
            std::chrono::milliseconds limit = 30s) const {
        ServerProcess tool(program, args, {environment()});
        const int code = tool.waitForExit(limit);
        if (lines) *lines = tool.lines();
        return code;
    }

    // The whole screen, read back from a PNG file at path.
    test::Pixels screenshot(const std::string& path) const {
        if (run("/usr/bin/import", {"-window", "root", path}) != 0) return {};
        return test::Pixels::readPng(path);
    }

private:
    ServerProcess server_;
    std::string name_;
};

struct Rgb {
    int r, g, b;
};

Rgb pixel(const test::Pixels& shot, int x, int y) {
    const auto p = shot.at(x, y);
    return {p[0], p[1], p[2]};
}

::testing::AssertionResult isSky(Rgb c) {
    if (c.b > 150 && c.b > c.r + 30 && c.g > c.r) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not sky: " << c.r << " " << c.g << " " << c.b;
}

// The baseplate's blue-grey, lit (not black) and not the sky.
::testing::AssertionResult isBaseplate(Rgb c) {
    const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
    if (hi > 50 && hi < 150 && hi - lo < 40 && c.b >= c.r) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not the baseplate: " << c.r << " " << c.g << " " << c.b;
}

// The block: orange, or whatever colour the example's client script painted it; lit, so clearly
// brighter or more colourful than the baseplate around it, and not the sky.
::testing::AssertionResult isBlock(Rgb c, Rgb baseplate) {
    const int difference = std::abs(c.r - baseplate.r) + std::abs(c.g - baseplate.g) + std::abs(c.b - baseplate.b);
    if (difference > 90 && !isSky(c)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not the block: " << c.r << " " << c.g << " " << c.b;
}

bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

TEST(PlayerWindow, ExampleGameForAHundredAndTwentyFrames) {
    PrivateDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    ServerProcess player(ORVANE_PLAYER_PROGRAM, {ORVANE_EXAMPLE_FOLDER, "--frames", "120"}, {display.environment()});
    ASSERT_TRUE(player.waitForLine("[info] [Player1] Hello, Player1!", 120s));

    // Screenshots while the game runs; the last one taken while the player was still drawing counts.
    const std::string path = kOutput + "/player_example.png";
    test::Pixels shot;
    while (alive(player.pid()) && !player.hasLine("[info] [Player1] Player1 painted the block")) {
        std::this_thread::sleep_for(200ms);
    }
    for (int i = 0; i < 3 && alive(player.pid()); ++i) {
        test::Pixels taken = display.screenshot(path);
        if (alive(player.pid()) && taken.width > 0) shot = std::move(taken);
    }
    EXPECT_EQ(player.waitForExit(300s), 0);
    ASSERT_EQ(shot.width, 1280) << "no screenshot taken while the player ran";
    ASSERT_EQ(shot.height, 720);

    // The sky above, the baseplate below and around the spawn, the block in the middle.
    EXPECT_TRUE(isSky(pixel(shot, 640, 40)));
    EXPECT_TRUE(isSky(pixel(shot, 100, 150)));
    EXPECT_TRUE(isBaseplate(pixel(shot, 640, 690)));
    EXPECT_TRUE(isBaseplate(pixel(shot, 200, 600)));
    EXPECT_TRUE(isBaseplate(pixel(shot, 1100, 600)));
    // The block turns: of a few points on it, the one on its best-lit face counts.
    Rgb block{0, 0, 0};
    for (const auto [x, y] : {std::pair{565, 320}, {598, 312}, {630, 310}, {565, 355}}) {
        const Rgb c = pixel(shot, x, y);
        if (c.r + c.g + c.b > block.r + block.g + block.b) block = c;
    }
    EXPECT_TRUE(isBlock(block, pixel(shot, 640, 690)));
    // Lit and shadowed: the character's shadow falls on the baseplate to its right.
    const Rgb open = pixel(shot, 1100, 600);
    const Rgb shade = pixel(shot, 760, 470);
    EXPECT_GT(open.r + open.g + open.b, 150);
    EXPECT_LT(shade.r + shade.g + shade.b, open.r + open.g + open.b - 60);
}

// A copy of the example game whose server also prints where each player's character is, twice a
// second: "probe <name> <x> <y> <z>".
fs::path probedExample(const fs::path& folder) {
    std::string error;
    std::optional<Project> project = Project::load(ORVANE_EXAMPLE_FOLDER, error);
    EXPECT_TRUE(project) << error;
    if (!project) return {};
    auto probe = std::make_shared<Script>();
    probe->setName("Probe");
    probe->setSource(R"(
local Players = game:GetService("Players")
while true do
    for _, player in Players:GetPlayers() do
        local character = player.Character
        local root = character and character:FindFirstChild("HumanoidRootPart")
        if root then
            print(string.format("probe %s %.2f %.2f %.2f", player.Name, root.Position.X, root.Position.Y, root.Position.Z))
        end
    end
    task.wait(0.5)
end
)");
    EXPECT_EQ(probe->setParent(project->dataModel->getService("ServerScriptService")), "");
    EXPECT_EQ(project->saveTo(folder), "");
    return folder;
}

// The last position the probe printed for the player.
std::optional<Vec3> lastProbe(const ServerProcess& server, const std::string& name) {
    std::optional<Vec3> found;
    const std::string prefix = "[info] [server] probe " + name + " ";
    for (const std::string& line : server.lines()) {
        if (!line.starts_with(prefix)) continue;
        Vec3 p;
        if (std::sscanf(line.c_str() + prefix.size(), "%f %f %f", &p.x, &p.y, &p.z) == 3) found = p;
    }
    return found;
}

TEST(PlayerWindow, JoinsAServerWalksAndSeesItShutDown) {
    PrivateDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    orvane::testing::TempFolder temp;
    const fs::path game = probedExample(temp.path() / "game");
    ASSERT_FALSE(game.empty());
    const std::string port = std::to_string(testing::freeUdpPort());
    ServerProcess server(ORVANE_SERVER_PROGRAM, {game.string(), "--port", port});
    ASSERT_TRUE(server.waitForLine("[info] Serving ", 60s));

    ServerProcess player(ORVANE_PLAYER_PROGRAM, {"--connect", "127.0.0.1:" + port, "--name", "Tester"},
                         {display.environment()});
    ASSERT_TRUE(server.waitForLine("[info] Tester joined", 120s));
    const auto settle = std::chrono::steady_clock::now() + 120s;
    while (!player.hasLine("[info] [Tester] Hello, Tester!") && std::chrono::steady_clock::now() < settle) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(player.hasLine("[info] [Tester] Hello, Tester!"));

    // The window is found by its title; W is held for two seconds on the focused window.
    std::vector<std::string> found;
    ASSERT_EQ(display.run("/usr/bin/xdotool", {"search", "--sync", "--name", "^Orvane - Tester$"}, &found, 60s), 0);
    ASSERT_FALSE(found.empty());
    const std::string window = found.front();
    std::this_thread::sleep_for(1s);  // the character lands on the spawn
    const std::optional<Vec3> before = lastProbe(server, "Tester");
    ASSERT_TRUE(before) << "the server never printed the character's position";
    // W stays down until the server has seen the character walk, for at most 60 s: a busy machine
    // draws few frames a second, and the walk is what is checked, not its speed.
    ASSERT_EQ(display.run("/usr/bin/xdotool", {"windowfocus", window, "sleep", "0.3", "keydown", "w"}), 0);
    std::optional<Vec3> after;
    float walked = 0;
    for (const auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(500ms);
        after = lastProbe(server, "Tester");
        if (after) walked = std::hypot(after->x - before->x, after->z - before->z);
        if (walked > 4.0f && after->z < before->z - 3) break;
    }
    EXPECT_EQ(display.run("/usr/bin/xdotool", {"keyup", "w"}), 0);
    ASSERT_TRUE(after);
    EXPECT_GT(walked, 4.0f) << "from " << before->x << " " << before->z << " to " << after->x << " " << after->z;
    // Forward is away from the camera, which starts looking along -Z.
    EXPECT_LT(after->z, before->z - 3);

    // The server stops: the player says why.
    server.signal(SIGINT);
    EXPECT_EQ(server.waitForExit(60s), 0);
    ASSERT_TRUE(player.waitForLine("[warn] Disconnected: The server shut down", 60s));
    std::this_thread::sleep_for(2s);  // a few frames with the status window
    const std::string path = kOutput + "/player_disconnected.png";
    const test::Pixels shot = display.screenshot(path);
    ASSERT_EQ(shot.width, 1280);
    // The status window's background, centred, 340 pixels wide, over the game.
    EXPECT_TRUE(isSky(pixel(shot, 640, 40)));
    const Rgb panel = pixel(shot, 640 - 162, 360);
    EXPECT_EQ(panel.r, 20);
    EXPECT_EQ(panel.g, 23);
    EXPECT_EQ(panel.b, 28);

    // "Quit" is the blue button below the text: found on the middle column and clicked.
    int buttonY = -1;
    for (int y = 330; y < 440 && buttonY < 0; ++y) {
        const Rgb c = pixel(shot, 640 - 120, y);
        if (c.b > c.r + 40 && c.b > 60) buttonY = y + 6;
    }
    ASSERT_GT(buttonY, 0) << "no button under the status text";
    ASSERT_EQ(display.run("/usr/bin/xdotool", {"mousemove", "--sync", "640", std::to_string(buttonY), "sleep", "0.5",
                                               "click", "1"}),
              0);
    EXPECT_EQ(player.waitForExit(60s), 0);
}

TEST(PlayerWindow, ExitCodes) {
    PrivateDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {{"--name"}, "[error] Could not read --name"},
        {{"--connect", "somewhere"}, "[error] \"somewhere\" is not an address like 203.0.113.5:27015"},
        {{"/no/such/folder/game.luau"}, "[error] Could not read /no/such/folder/game.luau"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ServerProcess player(ORVANE_PLAYER_PROGRAM, c.args, {display.environment()});
        EXPECT_EQ(player.waitForExit(120s), 1);
        EXPECT_TRUE(player.hasLine(c.line));
    }
}

}  // namespace
}  // namespace orvane
