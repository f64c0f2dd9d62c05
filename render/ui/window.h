#pragma once
// The main window of the editor and the player, on SDL2. It turns the events the frame loop cares
// about into polled state (held keys, mouse buttons, position, this frame's movement and wheel) and
// a queue of WindowEvents, reports size changes, asks its owner before it closes, and lets the
// user-interface backend see every event first.
//
// Frame loop: pumpMessages(), then takeResized() (resize the renderer when it reports a change),
// then input from the state members and `events`, then drawing.
//
// Key codes are the Windows virtual-key numbers (65..90 for A..Z, 48..57 digits, 112..123 F1..F12,
// 37..40 arrows, 32 Space, 13 Return, 27 Escape, 8 Backspace, 9 Tab, 46 Delete). Events carry
// side-specific modifier codes (160/161 Shift, 162/163 Control, 164/165 Alt); `keys` holds those and
// the generic 16, 17 and 18, which stay held while either side is.
//
// handleEvent() is the whole translation from an SDL event to the state, without window-system
// calls, so tests feed it synthetic events; what it needs of the window system it returns as
// WindowEffects, which pumpMessages() carries out.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace orvane {

struct WindowConfig {
    std::string title;        // UTF-8
    std::int32_t width = 0;   // client size in logical pixels (at 96 dpi)
    std::int32_t height = 0;
    // One of several windows opened together (a local test's players): its place, from 0, among
    // `places`; see placeAmongWindows.
    std::int32_t place = 0;
    std::int32_t places = 1;
};

struct WindowEvent {
    static constexpr std::uint8_t KeyDown = 0, KeyUp = 1, MouseDown = 2, MouseUp = 3, FocusLost = 4;

    std::uint8_t kind = 0;
    std::int32_t code = 0;  // keys: virtual-key code; mouse: 0 left, 1 right, 2 middle; focus lost: 0
    float x = 0, y = 0;     // mouse position in client pixels when it happened (0, 0 for focus lost)

    bool operator==(const WindowEvent&) const = default;
};

// A rectangle of the desktop in the window system's units: a display's usable area, or where a
// window goes.
struct WindowArea {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const WindowArea&) const = default;
};

// Where a new window of the wanted client size goes on a display whose usable area (the display
// without its task bars and panels) is `usable`: nothing when it fits there, so the window system
// places it; otherwise a size shrunk to the area, centred in it. Nothing for an empty area.
std::optional<WindowArea> fitWindowToArea(std::int32_t width, std::int32_t height, const WindowArea& usable);

// Where window `place` (from 0) of `places` windows opened together goes, so none hides another:
// side by side in a grid of about as many columns as rows over the usable area, each shrunk (its
// shape kept) to its cell, while a cell keeps at least kMinTiledWidth; else cascaded from the
// area's top left corner, each kCascadeStep further right and down, all within the area. One
// window, or no usable area known: as fitWindowToArea.
inline constexpr std::int32_t kMinTiledWidth = 480;
inline constexpr std::int32_t kCascadeStep = 40;
std::optional<WindowArea> placeAmongWindows(std::int32_t width, std::int32_t height, const WindowArea& usable,
                                            std::int32_t place, std::int32_t places);

// What handling one event asks of the window system.
struct WindowEffects {
    bool captureMouse = false;  // a button went down: keep reporting the mouse outside the window
    bool releaseMouse = false;  // no button is held any more, or focus was lost
    bool closeAsked = false;    // the user asked to close the window
    bool sizeChanged = false;   // read the drawable size again
};

class Window {
public:
    SDL_Window* handle = nullptr;  // null until created and again once destroyed
    std::int32_t width = 0, height = 0;  // client size in physical pixels
    bool resized = false;                // set on a size change; read and cleared by takeResized
    bool closed = false;                 // the window has been destroyed
    std::array<bool, 256> keys{};
    std::array<bool, 3> mouseButtons{};  // left, right, middle
    float mouseX = 0, mouseY = 0;
    float mouseDeltaX = 0, mouseDeltaY = 0;  // since the last pumpMessages
    float wheel = 0;                         // notches since the last pumpMessages, + away from the user
    std::vector<WindowEvent> events;         // since the last pumpMessages, in order
    std::int32_t lastMouseX = 0, lastMouseY = 0;
    bool haveLastMouse = false;

    // Sees every event first; true means handled, and the window then ignores it. The user-interface
    // backend's event handler reports nearly every input event as used, so owners that want the
    // window's state too return false after passing the event on.
    std::function<bool(const SDL_Event&)> eventHook;
    // Asked when the user closes the window; false keeps it open.
    std::function<bool()> closeRequested;
    // When above 0, used instead of the display's scale (tests, tools); set before create().
    float dpiScaleOverride = 0;
    // Physical pixels per unit of SDL's mouse coordinates: 1 on X11, 2 on a doubled Wayland output.
    float pixelsPerPoint = 1;

    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Creates and shows the window with a GL 3.3 core context's attributes set; false (logged) on
    // failure. A window larger than the first display's usable area is shrunk to fit it. A Window
    // creates at most one window.
    bool create(const WindowConfig& config);
    // Clears this frame's movement, wheel and events, then handles every pending event. False once
    // the window has been destroyed.
    bool pumpMessages();
    bool takeResized();
    void setTitle(std::string_view title);
    // The user-interface scale: the display's dpi / 96 (1 without a window), or dpiScaleOverride.
    float dpiScale() const;
    // Destroys the window; the next pumpMessages returns false.
    void close();

    // Applies one event to the state members; no window-system calls.
    WindowEffects handleEvent(const SDL_Event& event);
    // A new client size in physical pixels; sets `resized` when it differs.
    void setClientSize(std::int32_t newWidth, std::int32_t newHeight);
    // Focus loss: every held key and button, the mouse state and the last position are cleared, and
    // a FocusLost event is queued.
    void loseFocus();

private:
    void moveMouse(std::int32_t x, std::int32_t y);  // in SDL's coordinates
    void readPixelsPerPoint();
};

// Virtual-key codes the programs look for by name.
inline constexpr std::int32_t kKeyEscape = 27, kKeySpace = 32, kKeyW = 'W', kKeyA = 'A', kKeyS = 'S', kKeyD = 'D';

// The virtual-key code of an SDL scancode, side-specific for Shift, Control and Alt; 0 for keys
// without one.
std::int32_t virtualKeyFromScancode(int scancode);
// The key's name as game scripts see it ("A", "One", "LeftShift", ...); "Unknown" otherwise.
std::string_view keyName(std::int32_t code);

}  // namespace orvane
