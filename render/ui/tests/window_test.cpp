// The window's event translation, fed synthetic SDL events (no window is created).
#include "render/ui/window.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include "tests/support/sdl_events.h"

namespace orvane {
namespace {

using test::button;
using test::key;
using test::motion;
using test::wheel;
using test::windowEvent;

// A modifier press sets two entries of keys but gives one event, which carries the side's own
// code: left shift gives a KeyDown of 160 and marks both 160 and 16 as held.
TEST(WindowKeys, ScancodesBecomeVirtualKeysWithSideSpecificModifiers) {
    struct Case {
        SDL_Scancode scancode;
        std::int32_t code;
        std::int32_t generic;  // also held under this code (0: none)
    };
    const Case cases[] = {
        {SDL_SCANCODE_A, 65, 0},          {SDL_SCANCODE_Z, 90, 0},
        {SDL_SCANCODE_0, 48, 0},          {SDL_SCANCODE_1, 49, 0},
        {SDL_SCANCODE_9, 57, 0},          {SDL_SCANCODE_F1, 112, 0},
        {SDL_SCANCODE_F12, 123, 0},       {SDL_SCANCODE_LEFT, 37, 0},
        {SDL_SCANCODE_UP, 38, 0},         {SDL_SCANCODE_RIGHT, 39, 0},
        {SDL_SCANCODE_DOWN, 40, 0},       {SDL_SCANCODE_SPACE, 32, 0},
        {SDL_SCANCODE_RETURN, 13, 0},     {SDL_SCANCODE_ESCAPE, 27, 0},
        {SDL_SCANCODE_BACKSPACE, 8, 0},   {SDL_SCANCODE_TAB, 9, 0},
        {SDL_SCANCODE_DELETE, 46, 0},     {SDL_SCANCODE_LSHIFT, 160, 16},
        {SDL_SCANCODE_RSHIFT, 161, 16},   {SDL_SCANCODE_LCTRL, 162, 17},
        {SDL_SCANCODE_RCTRL, 163, 17},    {SDL_SCANCODE_LALT, 164, 18},
        {SDL_SCANCODE_RALT, 165, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
        // A fresh Window for each row keeps one key's held state and events from reaching the next
        // row.
        Window w;
        w.handleEvent(key(true, c.scancode));
        // Exactly one event, so the generic code of a modifier shows up in keys and not as a
        // second KeyDown.
        ASSERT_EQ(w.events.size(), 1u);
        EXPECT_EQ(w.events[0], (WindowEvent{WindowEvent::KeyDown, c.code, 0, 0}));
        EXPECT_TRUE(w.keys[static_cast<std::size_t>(c.code)]);
        if (c.generic) {
            EXPECT_TRUE(w.keys[static_cast<std::size_t>(c.generic)]);
        }
        w.handleEvent(key(false, c.scancode));
        EXPECT_EQ(w.events.back(), (WindowEvent{WindowEvent::KeyUp, c.code, 0, 0}));
        EXPECT_FALSE(w.keys[static_cast<std::size_t>(c.code)]);
        if (c.generic) {
            EXPECT_FALSE(w.keys[static_cast<std::size_t>(c.generic)]);
        }
    }
}

TEST(WindowKeys, AHeldKeyGivesOneKeyDownAndStaysHeldUntilItsKeyUp) {
    Window w;
    w.handleEvent(key(true, SDL_SCANCODE_W));
    // Five repeats of the held key leave the event count at 1, so whoever reads events can take
    // each KeyDown as a new press.
    for (int i = 0; i < 5; ++i) w.handleEvent(key(true, SDL_SCANCODE_W, true));
    ASSERT_EQ(w.events.size(), 1u);
    EXPECT_TRUE(w.keys[87]);
    w.handleEvent(key(false, SDL_SCANCODE_W));
    EXPECT_EQ(w.events.size(), 2u);
    EXPECT_FALSE(w.keys[87]);
}

// The release of one side must not simply clear the shared entry: after left control goes up,
// keys[17] has to stay true because right control is still down.
TEST(WindowKeys, TheGenericModifierStaysHeldWhileEitherSideIs) {
    Window w;
    w.handleEvent(key(true, SDL_SCANCODE_LCTRL));
    w.handleEvent(key(true, SDL_SCANCODE_RCTRL));
    w.handleEvent(key(false, SDL_SCANCODE_LCTRL));
    EXPECT_TRUE(w.keys[17]);
    w.handleEvent(key(false, SDL_SCANCODE_RCTRL));
    EXPECT_FALSE(w.keys[17]);
}

// A scancode with no virtual code is dropped before it becomes an event, so readers of events
// don't get a placeholder code for it.
TEST(WindowKeys, KeysWithoutAVirtualCodeAreIgnored) {
    Window w;
    w.handleEvent(key(true, SDL_SCANCODE_APPLICATION));
    EXPECT_TRUE(w.events.empty());
}

// The position comes from the last mouse motion, since SDL's key events have none of their own.
// Here (30, 40) from the motion reappears in the KeyDown of E, code 69.
TEST(WindowKeys, KeyEventsCarryTheMousePosition) {
    Window w;
    w.handleEvent(motion(30, 40));
    w.handleEvent(key(true, SDL_SCANCODE_E));
    EXPECT_EQ(w.events.back(), (WindowEvent{WindowEvent::KeyDown, 69, 30, 40}));
}

// Held keys and buttons are cleared silently, so a reader of events has to take FocusLost itself
// as the end of everything held; waiting for a KeyUp would leave a key stuck.
TEST(WindowFocus, FocusLossClearsHeldStateWithoutKeyUps) {
    Window w;
    w.handleEvent(key(true, SDL_SCANCODE_W));
    w.handleEvent(motion(10, 10));
    w.handleEvent(button(true, SDL_BUTTON_RIGHT, 12, 10));
    w.handleEvent(wheel(1));
    WindowEffects fx = w.handleEvent(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_TRUE(fx.releaseMouse);
    EXPECT_FALSE(w.keys[87]);
    EXPECT_FALSE(w.mouseButtons[1]);
    // The position is reset too, from 12 to 0, which is why the FocusLost event below carries 0, 0
    // and not the last place of the mouse.
    EXPECT_EQ(w.mouseX, 0);
    EXPECT_EQ(w.mouseDeltaX, 0);
    EXPECT_EQ(w.wheel, 0);
    // With no last position remembered, the first motion after the focus returns sets a new
    // starting point instead of giving a jump.
    EXPECT_FALSE(w.haveLastMouse);
    EXPECT_EQ(w.events.back(), (WindowEvent{WindowEvent::FocusLost, 0, 0, 0}));
    for (const WindowEvent& e : w.events) EXPECT_NE(e.kind, WindowEvent::KeyUp);
    // Pressing W again after coming back is a fresh key-down.
    w.handleEvent(key(true, SDL_SCANCODE_W));
    EXPECT_EQ(w.events.back().kind, WindowEvent::KeyDown);
}

// Deltas are summed over the motions: x goes 100, 103, 110 for 3 + 7 = 10, and y goes 50, 48, 40
// for -2 - 8 = -10. The first motion has nothing to be measured from, so it adds 0.
TEST(WindowMouse, TheFirstMoveGivesNoDeltaAndLaterOnesAddUp) {
    Window w;
    w.handleEvent(motion(100, 50));
    EXPECT_EQ(w.mouseDeltaX, 0);
    EXPECT_EQ(w.mouseDeltaY, 0);
    w.handleEvent(motion(103, 48));
    w.handleEvent(motion(110, 40));
    EXPECT_EQ(w.mouseDeltaX, 10);
    EXPECT_EQ(w.mouseDeltaY, -10);
    EXPECT_EQ(w.mouseX, 110);
    w.loseFocus();
    w.handleEvent(motion(500, 500));
    // Measured from the old position this would be 500 - 110 = 390, a sudden jump for whatever the
    // mouse steers.
    EXPECT_EQ(w.mouseDeltaX, 0);
}

TEST(WindowMouse, ButtonsCaptureTheMouseUntilTheLastIsReleasedOutsideTheWindow) {
    Window w;
    WindowEffects fx = w.handleEvent(button(true, SDL_BUTTON_LEFT, 20, 20));
    EXPECT_TRUE(fx.captureMouse);
    EXPECT_TRUE(w.mouseButtons[0]);
    fx = w.handleEvent(button(true, SDL_BUTTON_MIDDLE, 25, 20));
    EXPECT_TRUE(w.mouseButtons[2]);
    fx = w.handleEvent(button(false, SDL_BUTTON_MIDDLE, 25, 20));
    // The left button is still down, so the capture has to last; letting go here would lose a
    // release outside the window.
    EXPECT_FALSE(fx.releaseMouse);
    // Captured: the release arrives with a position outside the window.
    w.handleEvent(motion(-40, 900));
    fx = w.handleEvent(button(false, SDL_BUTTON_LEFT, -40, 900));
    EXPECT_TRUE(fx.releaseMouse);
    EXPECT_FALSE(w.mouseButtons[0]);
    // Events keep the order of the input, and the position of the last release is passed on as it
    // came, not clamped to the window.
    const std::vector<WindowEvent> expected = {
        {WindowEvent::MouseDown, 0, 20, 20},
        {WindowEvent::MouseDown, 2, 25, 20},
        {WindowEvent::MouseUp, 2, 25, 20},
        {WindowEvent::MouseUp, 0, -40, 900},
    };
    EXPECT_EQ(w.events, expected);
    // The right button is 1.
    w.handleEvent(button(true, SDL_BUTTON_RIGHT, 0, 0));
    EXPECT_EQ(w.events.back().code, 1);
}

// Positions are multiplied by pixelsPerPoint before they are stored, so deltas are in pixels as
// well: 10 and 13 points become 20 and 26 pixels, a delta of 6.
TEST(WindowMouse, PositionsAreInPhysicalPixels) {
    Window w;
    w.pixelsPerPoint = 2;  // a doubled output: SDL reports points
    w.handleEvent(motion(10, 20));
    w.handleEvent(motion(13, 20));
    EXPECT_EQ(w.mouseX, 26);
    EXPECT_EQ(w.mouseY, 40);
    EXPECT_EQ(w.mouseDeltaX, 6);
    w.handleEvent(button(true, SDL_BUTTON_LEFT, 5, 5));
    EXPECT_EQ(w.events.back(), (WindowEvent{WindowEvent::MouseDown, 0, 10, 10}));
}

// Notches add up with their sign, two of -1 giving -2. A flipped wheel has its sign turned round,
// so 3 counts as -3.
TEST(WindowMouse, WheelCountsNotchesAwayFromTheUser) {
    Window w;
    w.handleEvent(wheel(-1));
    w.handleEvent(wheel(-1));
    EXPECT_EQ(w.wheel, -2);
    Window flipped;
    flipped.handleEvent(wheel(3, true));
    EXPECT_EQ(flipped.wheel, -3);
}

TEST(WindowState, CloseAndSizeRequestsAreReportedAsEffects) {
    Window w;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_TRUE(w.handleEvent(quit).closeAsked);
    // A close request for the window and SDL's quit give the same effect, so the owner has one
    // case to handle.
    EXPECT_TRUE(w.handleEvent(windowEvent(SDL_WINDOWEVENT_CLOSE)).closeAsked);
    EXPECT_TRUE(w.handleEvent(windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED)).sizeChanged);

    w.setClientSize(800, 600);
    // takeResized reads the flag and clears it, so one change of size is reported once. Setting
    // the same 800 by 600 again below doesn't raise it.
    EXPECT_TRUE(w.takeResized());
    EXPECT_FALSE(w.takeResized());
    w.setClientSize(800, 600);
    EXPECT_FALSE(w.resized);
    w.setClientSize(0, 0);  // minimised
    EXPECT_TRUE(w.takeResized());
}

TEST(WindowState, NoWindowMeansScaleOneAndPumpingIsHarmless) {
    Window w;
    EXPECT_EQ(w.dpiScale(), 1);
    // The override applies even without a window, where the scale would otherwise be 1.
    w.dpiScaleOverride = 1.5f;
    EXPECT_EQ(w.dpiScale(), 1.5f);
    w.events.push_back({});
    w.wheel = 3;
    // Pumping starts a new batch: events and wheel notches left from before are cleared, so they
    // must be read between two pumps. It returns true here because this window was not closed,
    // merely never created.
    EXPECT_TRUE(w.pumpMessages());
    EXPECT_TRUE(w.events.empty());
    EXPECT_EQ(w.wheel, 0);
}

// Codes outside the table, such as -1 and 1000, give "Unknown" and need no range check by the
// caller. The generic modifiers 16 and 17 have no name either, because the side-specific codes
// carry the names.
TEST(KeyName, NamesTheKeysScriptsSee) {
    struct Case {
        std::int32_t code;
        std::string_view name;
    };
    const Case cases[] = {
        {8, "Backspace"},   {9, "Tab"},          {13, "Return"},     {27, "Escape"},     {32, "Space"},
        {37, "Left"},       {38, "Up"},          {39, "Right"},      {40, "Down"},       {46, "Delete"},
        {48, "Zero"},       {49, "One"},         {57, "Nine"},       {65, "A"},          {90, "Z"},
        {112, "F1"},        {123, "F12"},        {160, "LeftShift"}, {161, "RightShift"}, {162, "LeftControl"},
        {163, "RightControl"}, {164, "LeftAlt"}, {165, "RightAlt"},  {16, "Unknown"},    {17, "Unknown"},
        {124, "Unknown"},   {0, "Unknown"},      {-1, "Unknown"},    {1000, "Unknown"},
    };
    for (const Case& c : cases) EXPECT_EQ(keyName(c.code), c.name) << c.code;
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

// A real window on the display (./test runs under xvfb-run).
TEST(WindowOnDisplay, ClientSizeFollowsTheScaleAndClosingAsksTheOwner) {
    Window w;
    w.dpiScaleOverride = 1.5f;
    ASSERT_TRUE(w.create({"Orvane window test", 400, 300})) << "needs a display: run under xvfb-run";
    // The requested size is multiplied by the scale: 400 × 1.5 = 600 and 300 × 1.5 = 450.
    EXPECT_EQ(w.width, 600);
    EXPECT_EQ(w.height, 450);
    EXPECT_EQ(w.dpiScale(), 1.5f);
    EXPECT_EQ(w.pixelsPerPoint, 1);  // X11 reports the mouse in pixels
    // Creation doesn't count as a resize, although the scaled size differs from the requested one.
    EXPECT_FALSE(w.takeResized());
    w.setTitle("Orvane — renamed");
    EXPECT_STREQ(SDL_GetWindowTitle(w.handle), "Orvane — renamed");

    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    // SDL events name their window by its ID, so the synthetic ones carry the ID of this window.
    close.window.windowID = SDL_GetWindowID(w.handle);
    SDL_Event press = key(true, SDL_SCANCODE_Q);
    press.key.windowID = close.window.windowID;

    // The hook sees events first; what it handles never reaches the window's state.
    int hooked = 0;
    // Returning true marks an event as handled. Only key-downs are, so the close request still
    // gets through to the window.
    w.eventHook = [&](const SDL_Event& e) {
        ++hooked;
        return e.type == SDL_KEYDOWN;
    };
    // SDL copies the event into its queue, where it waits for the next pump; that is also why
    // close can be pushed twice.
    SDL_PushEvent(&press);
    // A refused close keeps the window.
    int asked = 0;
    w.closeRequested = [&] {
        ++asked;
        return false;
    };
    SDL_PushEvent(&close);
    EXPECT_TRUE(w.pumpMessages());
    // At least 2 rather than exactly 2, since a real window may have put events of its own in the
    // queue.
    EXPECT_GE(hooked, 2);
    EXPECT_TRUE(w.events.empty());
    EXPECT_FALSE(w.keys[81]);
    EXPECT_EQ(asked, 1);
    EXPECT_NE(w.handle, nullptr);

    w.closeRequested = [] { return true; };
    SDL_PushEvent(&close);
    // The pump that carries out the close already returns false and leaves handle null, so a loop
    // must not use the handle after it. Later pumps keep returning false.
    EXPECT_FALSE(w.pumpMessages());
    EXPECT_TRUE(w.closed);
    EXPECT_EQ(w.handle, nullptr);
    EXPECT_FALSE(w.pumpMessages());
    EXPECT_FALSE(w.create({"again", 10, 10}));  // a Window creates at most one window
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

TEST(WindowPlacement, AWindowLargerThanTheUsableAreaIsShrunkAndCentredInIt) {
    const WindowArea screen{0, 0, 1366, 768};
    const WindowArea panelOnTop{0, 32, 1366, 736};
    const WindowArea secondScreen{1920, 0, 1280, 1024};
    // A size too large is cut to the area, each dimension by itself, and then centred: 1600 by 600
    // becomes 1366 by 600 at y = (768 - 600) / 2 = 84. The area's own corner is added, so on the
    // second screen x = 1920 + (1280 - 800) / 2 = 2160.
    const struct {
        std::int32_t width, height;
        WindowArea usable;
        std::optional<WindowArea> expected;
    } cases[] = {
        {1280, 720, screen, std::nullopt},              // fits: the window system places it
        {1366, 768, screen, std::nullopt},              // exactly fits
        {1600, 900, screen, WindowArea{0, 0, 1366, 768}},
        {1600, 900, panelOnTop, WindowArea{0, 32, 1366, 736}},
        {1600, 600, screen, WindowArea{0, 84, 1366, 600}},      // only too wide
        {800, 1200, secondScreen, WindowArea{2160, 0, 800, 1024}},  // only too tall, on a display to the right
        {1600, 900, WindowArea{}, std::nullopt},        // no usable area known: left alone
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fitWindowToArea(c.width, c.height, c.usable), c.expected) << c.width << "x" << c.height;
    }
}

// A local test's player windows: side by side while each keeps a useful size, else cascaded; never
// on top of each other, always within the usable area.
TEST(WindowPlacement, WindowsOpenedTogetherGoSideBySideOrCascaded) {
    const WindowArea wide{0, 0, 1920, 1080};
    const WindowArea small{0, 32, 1280, 992};
    // Side by side, a window shrinks to its cell with its proportions kept and is centred there.
    // Place 3 of 4 has a cell of 640 by 496, so 1280 by 720 becomes 640 by 360 at y = 32 + 496 +
    // (496 - 360) / 2 = 596. Cascaded, place 8 of 9 ends at 320 + 960 = 1280 and 352 + 672 = 1024,
    // exactly the area's far edges.
    const struct {
        std::int32_t place, places;
        WindowArea usable;
        std::optional<WindowArea> expected;
    } cases[] = {
        {0, 1, wide, std::nullopt},  // one window: the window system places it
        {0, 2, wide, WindowArea{0, 270, 960, 540}},
        {1, 2, wide, WindowArea{960, 270, 960, 540}},
        {2, 3, wide, WindowArea{0, 540, 960, 540}},  // two columns, two rows
        {3, 4, small, WindowArea{640, 596, 640, 360}},
        {0, 9, small, WindowArea{0, 32, 960, 672}},   // cells narrower than 480: cascaded
        {8, 9, small, WindowArea{320, 352, 960, 672}},
        {5, 2, wide, WindowArea{960, 270, 960, 540}},  // a place past the last is the last
        {0, 2, WindowArea{}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(placeAmongWindows(1280, 720, c.usable, c.place, c.places), c.expected) << c.place << " of " << c.places;
    }
}

// The editor's 1600 by 900 on the virtual display's 1280 by 1024 screen stays within it.
TEST(WindowOnDisplay, AWindowLargerThanTheScreenOpensWithinIt) {
    // The usable bounds are asked for before any window is created, so the video subsystem must be
    // started here unless an earlier test left it running.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no display";
    SDL_Rect usable{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
    Window w;
    // A fixed scale of 1 keeps the display's own scale from changing the requested size.
    w.dpiScaleOverride = 1;
    // The width is taken from the display, so the window is 320 too wide whatever the screen.
    ASSERT_TRUE(w.create({"Orvane window test", usable.w + 320, 900}));
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(w.handle, &x, &y);
    SDL_GetWindowSize(w.handle, &width, &height);
    EXPECT_LE(width, usable.w);
    EXPECT_LE(height, usable.h);
    EXPECT_GE(x, usable.x);
    EXPECT_GE(y, usable.y);
    // Size and corner can each be in range while the window still hangs over the far edge, so the
    // sums are checked too.
    EXPECT_LE(x + width, usable.x + usable.w);
    EXPECT_LE(y + height, usable.y + usable.h);
    // The Window must hold the size it really got, not the one requested, or drawing would be laid
    // out for a wider window.
    EXPECT_EQ(w.width, width);  // the client size in pixels follows
}

}  // namespace
}  // namespace orvane
