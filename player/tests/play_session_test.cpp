// The play session with the recording fake renderer: window input turned into UserInputService
// events and GUI clicks, the camera and movement input, the pause (no input taken), the own
// character followed by the camera, and the remote session's hello.
#include <cmath>
#include <numbers>

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/datamodel.h"
#include "engine/core/gui.h"
#include "engine/core/input.h"
#include "engine/core/part.h"
#include "engine/core/tests/input_log.h"
#include "engine/net/loopback.h"
#include "engine/net/network_server.h"
#include "player/play_session.h"
#include "player/player_options.h"
#include "render/ui/window.h"
#include "tests/support/fake_renderer.h"

namespace orvane {
namespace {

constexpr double kStep = 1.0 / 60.0;

std::shared_ptr<DataModel> smallGame() {
    std::shared_ptr<DataModel> game = DataModel::create();
    auto floor = std::make_shared<Part>();
    floor->setName("Floor");
    floor->setSize({64, 1, 64});
    floor->setPosition({0, -0.5f, 0});
    floor->setAnchored(true);
    EXPECT_EQ(floor->setParent(game->getService("Workspace")), "");
    return game;
}

class PlaySessionTest : public ::testing::Test {
protected:
    test::FakeRenderer renderer;
    Window window;  // never opened: its state is set by hand

    PlaySessionTest() {
        renderer.initialize(nullptr, 1280, 720);
        window.width = 1280;
        window.height = 720;
        window.dpiScaleOverride = 1;
    }

    std::unique_ptr<PlaySession> localSession(std::shared_ptr<DataModel> game = smallGame()) {
        return std::make_unique<PlaySession>(renderer, std::move(game), "Ada", "http://127.0.0.1:9", "",
                                             SoundOutput::Offline);
    }

    // Frames of update (and render, which moves the camera's focus) until the test holds or a
    // limit passes.
    template <typename Until>
    bool run(PlaySession& session, bool acceptInput, Until until, int limit = 600) {
        for (int i = 0; i < limit; ++i) {
            session.update(window, kStep, acceptInput);
            session.render(renderer, window, kStep, nullptr, nullptr);
            if (until()) return true;
        }
        return false;
    }

    void nextFrame() {
        window.events.clear();
        window.mouseDeltaX = window.mouseDeltaY = window.wheel = 0;
    }
};

std::shared_ptr<UserInputService> inputService(PlaySession& session) {
    return std::dynamic_pointer_cast<UserInputService>(session.game().getService("UserInputService"));
}

std::shared_ptr<Part> serverRoot(PlaySession& session) {
    for (const InstancePtr& d : session.local->server->dataModel->getService("Workspace")->descendants()) {
        if (d->name() == "HumanoidRootPart") return std::dynamic_pointer_cast<Part>(d);
    }
    return nullptr;
}

TEST_F(PlaySessionTest, StartsWithItsCameraAndParts) {
    auto session = localSession();
    EXPECT_EQ(session->camera.distance, 18);
    EXPECT_EQ(session->camera.focus, (Vec3{0, 4, 0}));
    EXPECT_EQ(session->scene.imageCache, session->imageCache.get());
    EXPECT_EQ(session->scene.accessoryCache, session->accessoryCache.get());
    EXPECT_FALSE(session->client);
    EXPECT_EQ(session->networkClient().playerName(), "Ada");
}

TEST_F(PlaySessionTest, KeysAndMouseButtonsReachTheInputService) {
    auto session = localSession();
    auto input = inputService(*session);
    ASSERT_TRUE(input);
    InputLog log(*input);

    // A button on the left half of the screen.
    auto button = std::make_shared<TextButton>();
    int activations = 0;
    auto connection = button->Activated.connect([&](const ValueList&) { ++activations; });
    const std::vector<GuiDrawItem> items = {{button, 0, 0, 100, 50}};

    window.mouseX = 300;
    window.mouseY = 150;
    window.events = {
        {WindowEvent::KeyDown, 'W', 0, 0},
        {WindowEvent::KeyDown, 32, 0, 0},
        {WindowEvent::KeyUp, 'W', 0, 0},
        {WindowEvent::MouseDown, 0, 10, 10},   // on the button
        {WindowEvent::MouseUp, 0, 12, 12},
        {WindowEvent::MouseDown, 0, 200, 200},  // beside it
        {WindowEvent::MouseUp, 0, 200, 200},
        {WindowEvent::MouseDown, 1, 10, 10},   // right and middle buttons never go to the GUI
        {WindowEvent::MouseDown, 2, 10, 10},
        {WindowEvent::KeyDown, 999, 0, 0},
    };
    session->handleInput(window, items, 1.5f);

    EXPECT_EQ(input->pointerPosition, (Vec2{200, 100}));  // window pixels over the scale
    EXPECT_EQ(activations, 1);
    const std::vector<std::string> expected = {
        "began W Keyboard false",
        "began Space Keyboard false",
        "ended W Keyboard false",
        "began Unknown MouseButton1 true",
        "ended Unknown MouseButton1 true",
        "began Unknown MouseButton1 false",
        "ended Unknown MouseButton1 false",
        "began Unknown MouseButton2 false",
        "began Unknown MouseButton3 false",
        "began Unknown Keyboard false",
    };
    EXPECT_EQ(log.lines, expected);

    // Focus lost: everything held ends, and a press in progress is abandoned.
    log.lines.clear();
    window.events = {{WindowEvent::MouseDown, 0, 10, 10}, {WindowEvent::FocusLost, 0, 0, 0},
                     {WindowEvent::MouseUp, 0, 10, 10}};
    session->handleInput(window, items, 1);
    EXPECT_EQ(activations, 1);
    const std::vector<std::string> afterFocus = {
        "began Unknown MouseButton1 true", "ended Space Keyboard false", "ended Unknown Keyboard false",
        "ended Unknown MouseButton1 false", "ended Unknown MouseButton2 false", "ended Unknown MouseButton3 false",
    };
    EXPECT_EQ(log.lines, afterFocus);
}

TEST_F(PlaySessionTest, CameraOrbitsWhileTheRightButtonIsHeldAndZoomsWithTheWheel) {
    auto session = localSession();
    window.mouseDeltaX = 100;
    window.mouseDeltaY = 1e6f;
    session->update(window, kStep, true);
    EXPECT_FLOAT_EQ(session->camera.yaw, 0);  // no button held
    window.mouseButtons[1] = true;
    session->update(window, kStep, true);
    EXPECT_FLOAT_EQ(session->camera.yaw, -0.5f);
    EXPECT_FLOAT_EQ(session->camera.pitch, -1.4f);
    nextFrame();
    window.wheel = 50;
    session->update(window, kStep, true);
    EXPECT_EQ(session->camera.distance, 4);
    // Nothing of it while input is not taken.
    window.wheel = -50;
    window.mouseDeltaX = 100;
    session->update(window, kStep, false);
    EXPECT_EQ(session->camera.distance, 4);
    EXPECT_FLOAT_EQ(session->camera.yaw, -0.5f);
}

TEST_F(PlaySessionTest, PausedSessionMovesNothingAndReleasesHeldInput) {
    auto session = localSession();
    NetworkClient& client = session->networkClient();
    ASSERT_TRUE(run(*session, true, [&] { return client.state == NetworkClient::Playing && serverRoot(*session); }));
    // Let the character land.
    run(*session, true, [] { return false; }, 60);

    auto input = inputService(*session);
    InputLog log(*input);
    window.keys['W'] = true;
    window.events = {{WindowEvent::KeyDown, 'W', 0, 0}};
    session->update(window, kStep, true);
    EXPECT_EQ(client.input.z, -1);
    EXPECT_EQ(log.lines, std::vector<std::string>{"began W Keyboard false"});
    nextFrame();

    // The menu opens: W stays held in the window but nothing moves, and the game hears W end.
    const Vec3 start = serverRoot(*session)->position();
    run(*session, false, [] { return false; }, 60);
    EXPECT_EQ(client.input.x, 0);
    EXPECT_EQ(client.input.z, 0);
    EXPECT_FALSE(client.input.jump);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"began W Keyboard false", "ended W Keyboard false"}));
    const Vec3 paused = serverRoot(*session)->position();
    EXPECT_NEAR(paused.x, start.x, 0.3f);
    EXPECT_NEAR(paused.z, start.z, 0.3f);

    // Back in the game, W walks the character forward (-Z at yaw 0).
    run(*session, true, [] { return false; }, 60);
    EXPECT_LT(serverRoot(*session)->position().z, paused.z - 3);
}

// At low frame rates Space can go down and up again between two frames: the held keys never show
// it, the key-down event does, and the character jumps (on the server too); paused, a tap does not.
TEST_F(PlaySessionTest, ASpaceTapWithinOneFrameJumps) {
    auto session = localSession();
    NetworkClient& client = session->networkClient();
    ASSERT_TRUE(run(*session, true, [&] { return client.state == NetworkClient::Playing && serverRoot(*session); }));
    run(*session, true, [] { return false; }, 60);  // landed
    const float standing = serverRoot(*session)->position().y;
    auto highest = [&](int frames) {
        float top = serverRoot(*session)->position().y;
        for (int i = 0; i < frames; ++i) {
            session->update(window, kStep, true);
            top = std::max(top, serverRoot(*session)->position().y);
        }
        return top;
    };

    const std::vector<WindowEvent> tap = {{WindowEvent::KeyDown, 32, 0, 0}, {WindowEvent::KeyUp, 32, 0, 0}};
    window.events = tap;
    session->update(window, kStep, false);  // paused: the tap is dropped
    nextFrame();
    EXPECT_LT(highest(30), standing + 0.1f);

    window.events = tap;
    session->update(window, 0.004, true);  // a frame too short for a movement step
    EXPECT_FALSE(window.keys[32]);
    nextFrame();
    EXPECT_GT(highest(40), standing + 1.0f);
}

TEST_F(PlaySessionTest, CameraFollowsTheOwnCharacterOnceDrawn) {
    auto session = localSession();
    // Before the character exists the focus stays where it starts.
    session->render(renderer, window, kStep, nullptr, nullptr);
    EXPECT_EQ(session->camera.focus, (Vec3{0, 4, 0}));
    NetworkClient& client = session->networkClient();
    ASSERT_TRUE(run(*session, true, [&] { return client.predictedRoot() != nullptr; }));
    run(*session, true, [] { return false; }, 120);
    const std::shared_ptr<Part> root = client.predictedRoot();
    ASSERT_TRUE(root);
    const Vec3 focus = session->camera.focus;
    EXPECT_NEAR(focus.x, root->position().x, 0.5f);
    EXPECT_NEAR(focus.y, root->position().y + 2.1f, 0.5f);
    EXPECT_NEAR(focus.z, root->position().z, 0.5f);

    // Every frame is one scene into the window with the sky's clear colour, seen from the eye.
    ASSERT_FALSE(renderer.scenes.empty());
    const auto& scene = renderer.scenes.back();
    EXPECT_EQ(scene.target, 0u);
    EXPECT_EQ(scene.settings.clearColor, (Color{0.42f, 0.55f, 0.7f, 1}));
    EXPECT_EQ(scene.settings.cameraPosition, session->camera.eye());
    EXPECT_GT(scene.meshes.size(), 6u);  // the floor and the figure
}

TEST_F(PlaySessionTest, RemoteSessionSendsItsJoinToken) {
    std::string seenToken;
    ServerOptions options = localPlayOptions();
    options.verifyJoinToken = [&](std::string_view token, std::string&) -> std::optional<PlayerIdentity> {
        seenToken = std::string(token);
        PlayerIdentity identity;
        identity.name = "Ada";
        return identity;
    };
    auto serverEnd = makeLoopbackServer();
    auto clientEnd = connectLoopback(*serverEnd);
    NetworkServer server(smallGame(), std::move(serverEnd), options);
    PlaySession session(renderer, std::move(clientEnd), "Ada", "signed-token", "http://127.0.0.1:9", "",
                        SoundOutput::Offline);
    ASSERT_TRUE(session.client);
    EXPECT_FALSE(session.local);
    EXPECT_EQ(session.networkClient().state, NetworkClient::Connecting);
    for (int i = 0; i < 120 && session.networkClient().state != NetworkClient::Playing; ++i) {
        server.update(kStep);
        session.update(window, kStep, false);
    }
    EXPECT_EQ(session.networkClient().state, NetworkClient::Playing);
    EXPECT_EQ(seenToken, "signed-token");
}

}  // namespace
}  // namespace orvane
