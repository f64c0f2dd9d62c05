// The play input shared by the player and the editor's play view: window events to the game's input
// service through a view that may sit anywhere in the window, the pointer in GUI units, the names of
// the keys, and the movement written to the client with its kept Space press.
#include "render/ui/play_input.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/datamodel.h"
#include "engine/core/gui.h"
#include "engine/core/input.h"
#include "engine/core/tests/input_log.h"
#include "engine/net/loopback.h"
#include "engine/net/network_client.h"
#include "render/ui/window.h"

namespace orvane {
namespace {

// A view whose picture starts 200 by 100 units into the window, as the editor's viewport does.
constexpr Vec2 kPictureCorner{200, 100};

// A game's input service with what its scripts hear, and a GUI of one button, 100 by 50 units at
// the picture's corner, with its clicks counted.
struct ShownGame {
    std::shared_ptr<UserInputService> input = std::make_shared<UserInputService>();
    InputLog log{*input};
    std::shared_ptr<TextButton> button = std::make_shared<TextButton>();
    int clicks = 0;
    ConnectionPtr connection = button->Activated.connect([this](const ValueList&) { ++clicks; });
    std::vector<GuiDrawItem> items{{button, 0, 0, 100, 50}};
    GuiPointer pointer;
};

TEST(PlayInput, EventsReachTheGameThroughTheView) {
    struct Case {
        const char* name;
        PlayView view;
        PlayInputFilter filter;
        std::vector<WindowEvent> events;
        std::vector<std::string> expected;
        int clicks;
    };
    const Case cases[] = {
        {"a left click on the button of a picture away from the window's corner",
         {kPictureCorner, 1, 1}, {},
         {{WindowEvent::MouseDown, 0, 210, 110}, {WindowEvent::MouseUp, 0, 212, 112}},
         {"began Unknown MouseButton1 true", "ended Unknown MouseButton1 true"}, 1},
        {"the same click on a display with two pixels a unit",
         {kPictureCorner, 2, 1}, {},
         {{WindowEvent::MouseDown, 0, 420, 220}, {WindowEvent::MouseUp, 0, 424, 224}},
         {"began Unknown MouseButton1 true", "ended Unknown MouseButton1 true"}, 1},
        {"a click at the button's place counted from the window's corner misses it",
         {kPictureCorner, 1, 1}, {},
         {{WindowEvent::MouseDown, 0, 10, 10}, {WindowEvent::MouseUp, 0, 10, 10}},
         {"began Unknown MouseButton1 false", "ended Unknown MouseButton1 false"}, 0},
        {"right and middle buttons never go to the GUI",
         {kPictureCorner, 1, 1}, {},
         {{WindowEvent::MouseDown, 1, 210, 110}, {WindowEvent::MouseDown, 2, 210, 110},
          {WindowEvent::MouseUp, 1, 210, 110}},
         {"began Unknown MouseButton2 false", "began Unknown MouseButton3 false", "ended Unknown MouseButton2 false"},
         0},
        {"keys by name, a key without one as Unknown, in the events' order",
         {}, {},
         {{WindowEvent::KeyDown, 'W', 0, 0}, {WindowEvent::KeyDown, 36, 0, 0}, {WindowEvent::KeyDown, 160, 0, 0},
          {WindowEvent::KeyUp, 'W', 0, 0}, {WindowEvent::KeyUp, 36, 0, 0}},
         {"began W Keyboard false", "began Unknown Keyboard false", "began LeftShift Keyboard false",
          "ended W Keyboard false", "ended Unknown Keyboard false"},
         0},
        {"keys filtered out while the buttons still go",
         {kPictureCorner, 1, 1}, {.keys = false},
         {{WindowEvent::KeyDown, 'W', 0, 0}, {WindowEvent::MouseDown, 1, 0, 0}, {WindowEvent::KeyUp, 'W', 0, 0}},
         {"began Unknown MouseButton2 false"}, 0},
        {"a press filtered out neither begins nor clicks the button it is released on",
         {kPictureCorner, 1, 1}, {.presses = false},
         {{WindowEvent::MouseDown, 0, 210, 110}, {WindowEvent::MouseUp, 0, 210, 110}},
         {}, 0},
    };
    for (const Case& c : cases) {
        ShownGame game;
        Window window;
        window.events = c.events;
        forwardPlayEvents(*game.input, game.pointer, game.items, window, c.view, c.filter);
        EXPECT_EQ(game.log.lines, c.expected) << c.name;
        EXPECT_EQ(game.clicks, c.clicks) << c.name;
    }
}

// A lost focus ends everything held, keys first, and forgets the GUI press, whatever the filter.
TEST(PlayInput, ALostFocusEndsEverythingHeld) {
    ShownGame game;
    Window window;
    window.events = {{WindowEvent::KeyDown, 'A', 0, 0}, {WindowEvent::MouseDown, 0, 10, 10}};
    forwardPlayEvents(*game.input, game.pointer, game.items, window, PlayView{});
    window.events = {{WindowEvent::FocusLost, 0, 0, 0}, {WindowEvent::MouseUp, 0, 10, 10}};
    forwardPlayEvents(*game.input, game.pointer, game.items, window, PlayView{}, {.keys = false, .presses = false});
    const std::vector<std::string> expected = {"began A Keyboard false", "began Unknown MouseButton1 true",
                                               "ended A Keyboard false", "ended Unknown MouseButton1 false"};
    EXPECT_EQ(game.log.lines, expected);
    EXPECT_EQ(game.clicks, 0) << "the release after the focus came back clicks nothing";
    EXPECT_FALSE(game.pointer.pressed.lock());
}

TEST(PlayInput, ThePointerIsInGuiUnitsOfTheView) {
    struct Case {
        const char* name;
        PlayView view;
        float mouseX, mouseY;
        Vec2 expected;
    };
    const Case cases[] = {
        {"the whole window at scale 1.5", {{0, 0}, 1, 1.5f}, 300, 150, {200, 100}},
        {"a picture away from the corner", {kPictureCorner, 1, 1}, 250, 130, {50, 30}},
        {"two pixels a unit and scale 2", {kPictureCorner, 2, 2}, 500, 300, {25, 25}},
        {"no scale leaves view units", {kPictureCorner, 1, 0}, 250, 130, {50, 30}},
    };
    for (const Case& c : cases) {
        Window window;
        window.mouseX = c.mouseX;
        window.mouseY = c.mouseY;
        EXPECT_EQ(playPointerPosition(window, c.view), c.expected) << c.name;
    }
}

// Every key the window can name reaches the game under a KeyCode name the game knows, and every one
// of those names can be given.
TEST(PlayInput, EveryKeyNameIsAKeyCodeOfTheGame) {
    const auto known = UserInputService::keyCodeNames();
    std::set<std::string_view> given;
    for (std::int32_t code = -1; code <= 300; ++code) {
        const std::string_view name = keyName(code);
        EXPECT_NE(std::find(known.begin(), known.end(), name), known.end()) << code;
        given.insert(name);
    }
    EXPECT_EQ(given.size(), known.size());
}

TEST(PlayInput, MovementFollowsTheHeldKeysAndKeepsASpacePress) {
    auto server = makeLoopbackServer();
    NetworkClient client(DataModel::create(), connectLoopback(*server), "Tester", ScriptLimits{});
    Window window;
    window.keys['W'] = true;
    window.keys['D'] = true;
    writeMovementInput(client, window, 0, true);
    EXPECT_NEAR(client.input.x, 0.70710678f, 1e-6f);
    EXPECT_NEAR(client.input.z, -0.70710678f, 1e-6f);
    EXPECT_FALSE(client.input.jump);
    EXPECT_FALSE(client.jumpPressed);

    // Space went down and up within the frame: not held, but the press is kept for the next step.
    window.events = {{WindowEvent::KeyDown, 32, 0, 0}, {WindowEvent::KeyUp, 32, 0, 0}};
    writeMovementInput(client, window, 0, true);
    EXPECT_FALSE(client.input.jump);
    EXPECT_TRUE(client.jumpPressed);
    window.events.clear();
    writeMovementInput(client, window, 0, true);
    EXPECT_TRUE(client.jumpPressed) << "kept until a movement step jumps with it";

    // Not driving: the character stands and no press is kept, whatever the keys say.
    window.events = {{WindowEvent::KeyDown, 32, 0, 0}};
    window.keys[32] = true;
    writeMovementInput(client, window, 0, false);
    EXPECT_EQ(client.input.x, 0);
    EXPECT_EQ(client.input.z, 0);
    EXPECT_FALSE(client.input.jump);
    EXPECT_FALSE(client.jumpPressed);
}

}  // namespace
}  // namespace orvane
