// The player program in this process on the virtual display (ctest runs under xvfb-run): start-up
// failures and their messages, the frame limit, the title, Escape and the pause menu, and a close.
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "engine/core/datamodel.h"

#include "engine/core/input.h"
#include "player/player_program.h"
#include "server/tests/log_capture.h"

namespace orvane {
namespace {

// Runs the whole player inside the test process and steers it from outside by filling SDL's event
// queue. After a successful start(), the tests call frame() by hand, or run() to loop until the
// end, and look at the program's public state in between. A pushed event has no effect until the
// next frame() takes it from the queue, so each push is followed by a frame. A false result from
// frame() means the program is done, and shutdown() then drops the session and the window.
PlayerProgram::Settings testSettings() {
    PlayerProgram::Settings settings;
    settings.dpiScale = 1;
    settings.soundOutput = SoundOutput::Null;
    return settings;
}

PlayerOptions localOptions() {
    PlayerOptions options;
    options.project = ORVANE_EXAMPLE_FOLDER;
    // These options skip parsePlayerOptions, which would otherwise derive the assets folder, so it
    // is set by hand.
    options.assets = options.project / "assets";
    return options;
}

void pushKey(const Window& window, SDL_Scancode scancode, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    // The event is addressed to this window by its ID, so the program must have been started and
    // have a handle.
    event.key.windowID = SDL_GetWindowID(window.handle);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    SDL_PushEvent(&event);
}

// Press and release go into separate frames, so the next tap counts as a new press. A failed
// ASSERT here leaves only this helper, not the calling test.
void tapEscape(PlayerProgram& program) {
    pushKey(program.window, SDL_SCANCODE_ESCAPE, true);
    ASSERT_TRUE(program.frame());
    pushKey(program.window, SDL_SCANCODE_ESCAPE, false);
    ASSERT_TRUE(program.frame());
}

TEST(PlayerProgram, StartUpFailuresEndWithTheirMessage) {
    testing::LogCapture log;
    {
        PlayerProgram program;
        // With no value after it, "--name" is taken as the project path, which is why the failure
        // is about reading a file.
        const char* args[] = {"OrvanePlayer", "--name"};
        EXPECT_FALSE(program.start(parsePlayerOptions(2, args), testSettings()));
        EXPECT_TRUE(log.contains("error: Could not read --name"));
    }
    {
        PlayerProgram program;
        PlayerOptions options;
        options.connect = "nowhere";
        EXPECT_FALSE(program.start(options, testSettings()));
        EXPECT_TRUE(log.contains("error: \"nowhere\" is not an address like 203.0.113.5:27015")) << log.lines().back();
    }
}

TEST(PlayerProgram, TitleAndPauseMenu) {
    PlayerOptions options = localOptions();
    PlayerProgram program;
    ASSERT_TRUE(program.start(options, testSettings())) << "needs a display: run under xvfb-run";
    ASSERT_EQ(program.mode, PlayerMode::Local);
    ASSERT_TRUE(program.session);
    EXPECT_EQ(program.window.width, 1280);
    EXPECT_EQ(program.window.height, 720);
    EXPECT_EQ(ImGui::GetIO().IniFilename, nullptr);
    EXPECT_FALSE(ImGui::GetIO().ConfigWindowsResizeFromEdges);

    // The reference points into the session and must not be used after shutdown().
    NetworkClient& client = program.session->networkClient();
    // Escape before the game plays does nothing.
    EXPECT_NE(client.state, NetworkClient::Playing);
    tapEscape(program);
    EXPECT_FALSE(program.menuOpen);
    // The loop also ends when frame() returns false, so the assertion after it is what tells a
    // game that plays from a program that stopped.
    while (client.state != NetworkClient::Playing && program.frame()) {
    }
    ASSERT_EQ(client.state, NetworkClient::Playing);
    EXPECT_STREQ(SDL_GetWindowTitle(program.window.handle), "Orvane - Player1");
    EXPECT_EQ(program.lastTitle, "Orvane - Player1");

    // The menu takes the input away from the game: W is not heard while it is open.
    tapEscape(program);
    EXPECT_TRUE(program.menuOpen);
    auto input = std::dynamic_pointer_cast<UserInputService>(program.session->game().getService("UserInputService"));
    pushKey(program.window, SDL_SCANCODE_W, true);
    ASSERT_TRUE(program.frame());
    // The window still records the key; only the game's input service and the character's movement
    // are cut off.
    EXPECT_TRUE(program.window.keys['W']);
    EXPECT_TRUE(input->heldKeys().empty());
    EXPECT_EQ(client.input.z, 0);
    tapEscape(program);
    EXPECT_FALSE(program.menuOpen);
    EXPECT_TRUE(input->heldKeys().empty());  // its press came while the menu was open
    EXPECT_EQ(client.input.z, -1);  // W still held: the character walks again
    pushKey(program.window, SDL_SCANCODE_W, false);
    ASSERT_TRUE(program.frame());
    program.shutdown();
    EXPECT_FALSE(program.session);
}

TEST(PlayerProgram, ThreeFramesAndAClose) {
    PlayerOptions options = localOptions();
    options.frames = 3;
    {
        PlayerProgram program;
        ASSERT_TRUE(program.start(options, testSettings()));
        EXPECT_TRUE(program.frame());
        EXPECT_TRUE(program.frame());
        // The third frame is still drawn, but it reaches the limit and so reports the end.
        EXPECT_FALSE(program.frame());
        EXPECT_EQ(program.framesDrawn, 3);
        EXPECT_FALSE(program.frame());
    }

    PlayerProgram closed;
    // Zero means no limit, so only the quit event can end this program here.
    options.frames = 0;
    ASSERT_TRUE(closed.start(options, testSettings()));
    EXPECT_TRUE(closed.frame());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(closed.frame());
    EXPECT_TRUE(closed.window.handle);  // the window goes last, at shutdown
    closed.shutdown();
    EXPECT_FALSE(closed.window.handle);
}

TEST(PlayerProgram, HubModeOpensTheHubScreen) {
    PlayerOptions options;
    options.hub = "http://127.0.0.1:9";
    // Without this limit run() would keep looping, as nothing here closes the window.
    options.frames = 2;
    PlayerProgram program;
    ASSERT_TRUE(program.start(options, testSettings()));
    EXPECT_EQ(program.mode, PlayerMode::Hub);
    EXPECT_EQ(program.playHub, "http://127.0.0.1:9");
    ASSERT_TRUE(program.updater);
    ASSERT_TRUE(program.hubScreen);
    // The screen holds a plain pointer to the updater that the program owns, so the updater has to
    // stay alive as long as the screen uses it.
    EXPECT_EQ(program.hubScreen->updater, program.updater.get());
    EXPECT_FALSE(program.session);
    program.run();
    EXPECT_EQ(program.framesDrawn, 2);
    EXPECT_STREQ(SDL_GetWindowTitle(program.window.handle), "Orvane");
}

}  // namespace
}  // namespace orvane
