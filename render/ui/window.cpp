/*
 * Turns SDL2 events into state the frame loop can poll, and decides how large a new window is and
 * where it opens. Creation scales the wanted size by the display's dpi, fits it to the usable
 * desktop area and then shrinks it again if the window's borders would not fit. Each pump clears
 * the per-frame values, passes events through the owner's hook and then through the translation
 * step, and carries out the effects that step returns. Mouse positions are converted to physical
 * pixels on the way, so the pixel ratio has to be read again whenever the size changes.
 */
#include "render/ui/window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"

namespace orvane {

namespace {

// No scancode maps to these three; handleEvent() derives them from the left and right codes below.
constexpr std::int32_t kShift = 16, kControl = 17, kAlt = 18;
constexpr std::int32_t kLeftShift = 160, kRightShift = 161, kLeftControl = 162, kRightControl = 163,
                       kLeftAlt = 164, kRightAlt = 165;

// SDL reports buttons 1 left, 2 middle, 3 right; the window numbers them 0 left, 1 right, 2 middle.
int buttonIndex(std::uint8_t sdlButton) {
    // Extra buttons give -1, and handleEvent() then ignores the whole event, its position
    // included.
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
    }
}

// The scale Windows would pick for a display of this many dots per inch: steps of a quarter, never
// below 1.
float scaleForDpi(float dpi) {
    // The negated test catches NaN as well as zero and negative values. For example, 110 dpi gives
    // 1.146, times 4 is 4.58, which rounds to 5 and so to a scale of 1.25; 72 dpi gives 0.75 and
    // is raised to 1.
    if (!(dpi > 0) || !std::isfinite(dpi)) return 1;
    float scale = std::round(dpi / 96.0f * 4.0f) / 4.0f;
    return scale < 1 ? 1.0f : scale;
}

std::int32_t scaled(std::int32_t logical, float scale) {
    return static_cast<std::int32_t>(std::lround(static_cast<double>(logical) * scale));
}

}  // namespace

// Scancodes name physical key positions, so the result doesn't depend on the keyboard layout.
// Every code returned here must stay below 256, because handleEvent() uses it as an index into
// `keys` without a further check.
std::int32_t virtualKeyFromScancode(int scancode) {
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 65 + (scancode - SDL_SCANCODE_A);
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return 49 + (scancode - SDL_SCANCODE_1);
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) return 112 + (scancode - SDL_SCANCODE_F1);
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) return 97 + (scancode - SDL_SCANCODE_KP_1);
    switch (scancode) {
    // SDL numbers the digit row 1 to 9 and then 0, and the keypad likewise, so both zeros fall
    // outside the ranges above and need cases of their own.
    case SDL_SCANCODE_0: return 48;
    case SDL_SCANCODE_KP_0: return 96;
    case SDL_SCANCODE_RETURN: return 13;
    case SDL_SCANCODE_KP_ENTER: return 13;
    case SDL_SCANCODE_ESCAPE: return 27;
    case SDL_SCANCODE_BACKSPACE: return 8;
    case SDL_SCANCODE_TAB: return 9;
    case SDL_SCANCODE_SPACE: return 32;
    case SDL_SCANCODE_LEFT: return 37;
    case SDL_SCANCODE_UP: return 38;
    case SDL_SCANCODE_RIGHT: return 39;
    case SDL_SCANCODE_DOWN: return 40;
    case SDL_SCANCODE_PAGEUP: return 33;
    case SDL_SCANCODE_PAGEDOWN: return 34;
    case SDL_SCANCODE_END: return 35;
    case SDL_SCANCODE_HOME: return 36;
    case SDL_SCANCODE_INSERT: return 45;
    case SDL_SCANCODE_DELETE: return 46;
    case SDL_SCANCODE_PAUSE: return 19;
    case SDL_SCANCODE_CAPSLOCK: return 20;
    case SDL_SCANCODE_KP_MULTIPLY: return 106;
    case SDL_SCANCODE_KP_PLUS: return 107;
    case SDL_SCANCODE_KP_MINUS: return 109;
    case SDL_SCANCODE_KP_PERIOD: return 110;
    case SDL_SCANCODE_KP_DIVIDE: return 111;
    case SDL_SCANCODE_SEMICOLON: return 186;
    case SDL_SCANCODE_EQUALS: return 187;
    case SDL_SCANCODE_COMMA: return 188;
    case SDL_SCANCODE_MINUS: return 189;
    case SDL_SCANCODE_PERIOD: return 190;
    case SDL_SCANCODE_SLASH: return 191;
    case SDL_SCANCODE_GRAVE: return 192;
    case SDL_SCANCODE_LEFTBRACKET: return 219;
    case SDL_SCANCODE_BACKSLASH: return 220;
    case SDL_SCANCODE_RIGHTBRACKET: return 221;
    case SDL_SCANCODE_APOSTROPHE: return 222;
    case SDL_SCANCODE_LSHIFT: return kLeftShift;
    case SDL_SCANCODE_RSHIFT: return kRightShift;
    case SDL_SCANCODE_LCTRL: return kLeftControl;
    case SDL_SCANCODE_RCTRL: return kRightControl;
    case SDL_SCANCODE_LALT: return kLeftAlt;
    case SDL_SCANCODE_RALT: return kRightAlt;
    default: return 0;
    }
}

// The views point at string literals, so they stay valid for the whole run. The generic modifier
// codes 16 to 18 give "Unknown"; only the side-specific ones have names.
std::string_view keyName(std::int32_t code) {
    static constexpr std::string_view digits[] = {"Zero", "One", "Two", "Three", "Four",
                                                  "Five", "Six", "Seven", "Eight", "Nine"};
    static constexpr std::string_view letters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                                   "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                                                   "S", "T", "U", "V", "W", "X", "Y", "Z"};
    static constexpr std::string_view functions[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                                     "F7", "F8", "F9", "F10", "F11", "F12"};
    if (code >= 48 && code <= 57) return digits[code - 48];
    if (code >= 65 && code <= 90) return letters[code - 65];
    if (code >= 112 && code <= 123) return functions[code - 112];
    switch (code) {
    case 8: return "Backspace";
    case 9: return "Tab";
    case 13: return "Return";
    case 27: return "Escape";
    case 32: return "Space";
    case 37: return "Left";
    case 38: return "Up";
    case 39: return "Right";
    case 40: return "Down";
    case 46: return "Delete";
    case kLeftShift: return "LeftShift";
    case kRightShift: return "RightShift";
    case kLeftControl: return "LeftControl";
    case kRightControl: return "RightControl";
    case kLeftAlt: return "LeftAlt";
    case kRightAlt: return "RightAlt";
    default: return "Unknown";
    }
}

// Only a side that is too long is shrunk, but the window is then centred both ways. A 2000x500
// window in a 1920x1040 area at (0, 40) becomes 1920x500 at (0, 310): 40 + (1040 - 500) / 2.
std::optional<WindowArea> fitWindowToArea(std::int32_t width, std::int32_t height, const WindowArea& usable) {
    if (usable.width <= 0 || usable.height <= 0) return std::nullopt;
    if (width <= usable.width && height <= usable.height) return std::nullopt;
    WindowArea placed;
    placed.width = std::min(width, usable.width);
    placed.height = std::min(height, usable.height);
    placed.x = usable.x + (usable.width - placed.width) / 2;
    placed.y = usable.y + (usable.height - placed.height) / 2;
    return placed;
}

std::optional<WindowArea> placeAmongWindows(std::int32_t width, std::int32_t height, const WindowArea& usable,
                                            std::int32_t place, std::int32_t places) {
    if (places <= 1 || usable.width <= 0 || usable.height <= 0 || width <= 0 || height <= 0) {
        return fitWindowToArea(width, height, usable);
    }
    // An out-of-range place is moved to the nearest valid one, so the cell and cascade offsets
    // below can't leave the grid or the sequence.
    place = std::clamp(place, 0, places - 1);
    // Rounding the square root up gives at least as many columns as rows, and the row count is the
    // rounded-up quotient, so every place has a cell. Three windows make 2 columns and (3 + 1) / 2
    // = 2 rows, with the last cell empty.
    const std::int32_t columns = static_cast<std::int32_t>(std::ceil(std::sqrt(static_cast<double>(places))));
    const std::int32_t rows = (places + columns - 1) / columns;
    const std::int32_t cellWidth = usable.width / columns, cellHeight = usable.height / rows;
    // One factor for both sides keeps the shape, and the 1.0 stops a small window from being
    // enlarged. Three 1280x720 windows on 1920x1080 have cells of 960x540 and a scale of 0.75, so
    // each becomes 960x540; place 2 goes to column 0, row 1, at (0, 540).
    const double scale = std::min({1.0, double(cellWidth) / width, double(cellHeight) / height});
    WindowArea placed;
    // The shrunk window is tested as well as the cell: a tall window limited by the cell's height,
    // or one that was narrower than the minimum to begin with, is cascaded even if the cells are
    // wide enough.
    if (cellWidth >= kMinTiledWidth && width * scale >= kMinTiledWidth) {
        placed.width = static_cast<std::int32_t>(width * scale);
        placed.height = static_cast<std::int32_t>(height * scale);
        const std::int32_t column = place % columns, row = place / columns;
        // Each window in the middle of its cell.
        placed.x = usable.x + column * cellWidth + (cellWidth - placed.width) / 2;
        placed.y = usable.y + row * cellHeight + (cellHeight - placed.height) / 2;
        return placed;
    }
    // The distance the last window is shifted is taken off every window's size, so the last one
    // still ends inside the area. Four windows on a 900 wide area have cells of 450, below the
    // minimum; reach is 120, widths are at most 780, and the last spans 120 to 900. The floor of 1
    // keeps sizes positive when reach exceeds the area.
    const std::int32_t reach = (places - 1) * kCascadeStep;
    placed.width = std::max(1, std::min(width, usable.width - reach));
    placed.height = std::max(1, std::min(height, usable.height - reach));
    placed.x = usable.x + place * kCascadeStep;
    placed.y = usable.y + place * kCascadeStep;
    return placed;
}

Window::~Window() { close(); }

bool Window::create(const WindowConfig& config) {
    // Checking `closed` too keeps a destroyed window from being created again. A create() that
    // failed sets neither, so it may be retried.
    if (handle || closed) return false;
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log::error("Window: SDL_InitSubSystem failed ({})", SDL_GetError());
        return false;
    }
    // The renderer's context: GL 3.3 core with depth and stencil, preferably an sRGB-capable
    // back buffer (the renderer copes without one).
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, 1);

    float scale = dpiScaleOverride > 0 ? dpiScaleOverride : 1.0f;
    if (dpiScaleOverride <= 0) {
        float ddpi = 0;
        // The window doesn't exist yet, so the first display is asked. If SDL can't tell its dpi,
        // the scale stays 1.
        if (SDL_GetDisplayDPI(0, &ddpi, nullptr, nullptr) == 0) scale = scaleForDpi(ddpi);
    }
    std::int32_t w = scaled(config.width, scale), h = scaled(config.height, scale);
    // A window larger than the screen would open partly out of reach: it gets the usable area.
    int x = SDL_WINDOWPOS_UNDEFINED, y = SDL_WINDOWPOS_UNDEFINED;
    SDL_Rect bounds{};
    WindowArea usable;
    // On failure `usable` stays all zero, which the placement functions treat as unknown: they
    // return nothing, and the window keeps its full size at a position SDL chooses.
    if (SDL_GetDisplayUsableBounds(0, &bounds) == 0) usable = {bounds.x, bounds.y, bounds.w, bounds.h};
    if (const std::optional<WindowArea> fitted = placeAmongWindows(w, h, usable, config.place, config.places)) {
        x = fitted->x;
        y = fitted->y;
        w = fitted->width;
        h = fitted->height;
    }
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN;
    // SDL applies the GL attributes when it creates the window, so they must all be set before
    // this call.
    handle = SDL_CreateWindow(config.title.c_str(), x, y, w, h, flags);
    if (!handle) {
        // No sRGB-capable visual on this display: take a plain one.
        SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, 0);
        handle = SDL_CreateWindow(config.title.c_str(), x, y, w, h, flags);
    }
    if (!handle) {
        log::error("Window: SDL_CreateWindow failed ({})", SDL_GetError());
        return false;
    }
    // The frame the window system draws around the window must fit too, where it tells its size.
    int top = 0, left = 0, bottom = 0, right = 0;
    // A positive width here means the usable bounds were read. SDL positions the client area, not
    // the frame, so the borders are taken off the area first: with a 30 pixel title bar, a client
    // area as tall as a 1040 high screen shrinks to 1010 and starts at y = 30.
    if (usable.width > 0 && SDL_GetWindowBordersSize(handle, &top, &left, &bottom, &right) == 0) {
        const WindowArea inner{usable.x + left, usable.y + top, usable.width - left - right,
                               usable.height - top - bottom};
        if (const std::optional<WindowArea> fitted = fitWindowToArea(w, h, inner)) {
            SDL_SetWindowSize(handle, fitted->width, fitted->height);
            SDL_SetWindowPosition(handle, fitted->x, fitted->y);
        }
    }
    // The drawable size is in physical pixels and can be larger than w and h on a high-dpi
    // display. It is stored directly, not through setClientSize(), so the first size isn't
    // reported as a resize.
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(handle, &dw, &dh);
    width = dw;
    height = dh;
    resized = false;
    readPixelsPerPoint();
    return true;
}

bool Window::pumpMessages() {
    // Only the per-frame values are cleared; held keys, buttons and the position carry over. This
    // comes before the handle test so that a destroyed window doesn't keep showing its last
    // events.
    mouseDeltaX = mouseDeltaY = 0;
    wheel = 0;
    events.clear();
    // Before create() this returns true, since nothing has been closed yet.
    if (!handle) return !closed;
    const Uint32 id = SDL_GetWindowID(handle);
    SDL_Event event;
    // The handle is tested again on each turn because close() below, or a callback, can destroy
    // the window in the middle of the loop.
    while (handle && SDL_PollEvent(&event)) {
        Uint32 eventWindow = 0;
        switch (event.type) {
        case SDL_WINDOWEVENT: eventWindow = event.window.windowID; break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: eventWindow = event.key.windowID; break;
        case SDL_MOUSEMOTION: eventWindow = event.motion.windowID; break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: eventWindow = event.button.windowID; break;
        case SDL_MOUSEWHEEL: eventWindow = event.wheel.windowID; break;
        // Events of other types, SDL_QUIT among them, are treated as this window's so that they
        // pass the filter below.
        default: eventWindow = id; break;
        }
        // SDL uses window id 0 for input that belongs to no window; it is let through. The filter
        // runs before the hook, so the hook doesn't get the listed event types when they belong to
        // another window.
        if (eventWindow != id && eventWindow != 0) continue;
        // An event the hook claims changes no state at all: a size change or a key release it
        // returns true for is not seen below.
        if (eventHook && eventHook(event)) continue;
        WindowEffects effects = handleEvent(event);
        // The size is read from SDL because the event carries window units, not physical pixels.
        // One resize can arrive as two events; setClientSize() ignores the second when the size is
        // the same.
        if (effects.sizeChanged) {
            int dw = 0, dh = 0;
            SDL_GL_GetDrawableSize(handle, &dw, &dh);
            setClientSize(dw, dh);
            readPixelsPerPoint();
        }
        if (effects.captureMouse) SDL_CaptureMouse(SDL_TRUE);
        if (effects.releaseMouse) SDL_CaptureMouse(SDL_FALSE);
        // Without a callback the window closes at once.
        if (effects.closeAsked && (!closeRequested || closeRequested())) close();
    }
    return !closed;
}

// Several size changes between two calls give a single true; width and height then hold the latest
// size.
bool Window::takeResized() {
    bool was = resized;
    resized = false;
    return was;
}

void Window::setTitle(std::string_view title) {
    // The copy supplies the terminating null that SDL needs and a string_view may lack.
    if (handle) SDL_SetWindowTitle(handle, std::string(title).c_str());
}

// Unlike create(), this asks the display the window is on now, so the result can change when the
// window is moved to another display.
float Window::dpiScale() const {
    if (dpiScaleOverride > 0) return dpiScaleOverride;
    if (!handle) return 1;
    int display = SDL_GetWindowDisplayIndex(handle);
    float ddpi = 0;
    if (display < 0 || SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) != 0) return 1;
    return scaleForDpi(ddpi);
}

void Window::close() {
    // A second call, or the destructor after a close, does nothing. A Window that never had a
    // window isn't marked closed.
    if (!handle) return;
    SDL_DestroyWindow(handle);
    handle = nullptr;
    closed = true;
}

void Window::setClientSize(std::int32_t newWidth, std::int32_t newHeight) {
    if (newWidth == width && newHeight == height) return;
    width = newWidth;
    height = newHeight;
    resized = true;
}

// Keys released while another window has the focus send no key-up here, so they would stay held
// without this. No KeyUp or MouseUp is queued for them: a reader of `events` must take FocusLost
// as the release of everything.
void Window::loseFocus() {
    keys.fill(false);
    mouseButtons.fill(false);
    mouseX = mouseY = 0;
    mouseDeltaX = mouseDeltaY = 0;
    wheel = 0;
    // Makes the next mouse position a new starting point, so coming back with the mouse elsewhere
    // adds no jump to the movement.
    haveLastMouse = false;
    events.push_back({WindowEvent::FocusLost, 0, 0, 0});
}

void Window::readPixelsPerPoint() {
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(handle, &ww, &wh);
    SDL_GL_GetDrawableSize(handle, &dw, &dh);
    // The horizontal ratio serves both axes: 1600 drawable pixels over a window width of 800 gives
    // 2. A width of 0 on either side gives 1, which avoids a division by zero and a ratio that
    // would pin the mouse at 0.
    pixelsPerPoint = ww > 0 && dw > 0 ? static_cast<float>(dw) / static_cast<float>(ww) : 1.0f;
}

void Window::moveMouse(std::int32_t px, std::int32_t py) {
    // Movement is the difference of rounded positions, so rounding errors don't build up over many
    // events. At a ratio of 1.5, moving from 10 to 13 goes from pixel 15 to 20 (19.5 rounded) and
    // adds 5.
    const auto x = static_cast<std::int32_t>(std::lround(static_cast<float>(px) * pixelsPerPoint));
    const auto y = static_cast<std::int32_t>(std::lround(static_cast<float>(py) * pixelsPerPoint));
    if (haveLastMouse) {
        mouseDeltaX += static_cast<float>(x - lastMouseX);
        mouseDeltaY += static_cast<float>(y - lastMouseY);
    }
    lastMouseX = x;
    lastMouseY = y;
    haveLastMouse = true;
    mouseX = static_cast<float>(x);
    mouseY = static_cast<float>(y);
}

WindowEffects Window::handleEvent(const SDL_Event& event) {
    WindowEffects effects;
    switch (event.type) {
    case SDL_QUIT:
        effects.closeAsked = true;
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: effects.closeAsked = true; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED: effects.sizeChanged = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            loseFocus();
            // loseFocus() has just cleared the buttons, so no later button release is needed to
            // end the capture.
            effects.releaseMouse = true;
            break;
        default: break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        std::int32_t code = virtualKeyFromScancode(event.key.keysym.scancode);
        // Keys without a code would otherwise all share slot 0.
        if (code == 0) break;
        bool down = event.type == SDL_KEYDOWN;
        // Read before the slot is overwritten. The state is stored even for a repeat: a key still
        // held after the focus returns is marked as held again by its repeats, but queues no
        // KeyDown.
        bool wasDown = keys[static_cast<std::size_t>(code)];
        keys[static_cast<std::size_t>(code)] = down;
        keys[kShift] = keys[kLeftShift] || keys[kRightShift];
        keys[kControl] = keys[kLeftControl] || keys[kRightControl];
        keys[kAlt] = keys[kLeftAlt] || keys[kRightAlt];
        // A held key repeats its key-down; only the first one counts.
        if (down && (event.key.repeat || wasDown)) break;
        // A release is queued even when the key wasn't recorded as held, for instance after a
        // focus loss cleared it.
        events.push_back({down ? WindowEvent::KeyDown : WindowEvent::KeyUp, code, mouseX, mouseY});
        break;
    }
    case SDL_MOUSEMOTION:
        moveMouse(event.motion.x, event.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int button = buttonIndex(event.button.button);
        if (button < 0) break;
        bool down = event.type == SDL_MOUSEBUTTONDOWN;
        // The button event has its own position; applying it first gives the queued event the
        // place of the click and not that of the last motion.
        moveMouse(event.button.x, event.button.y);
        mouseButtons[static_cast<std::size_t>(button)] = down;
        events.push_back({down ? WindowEvent::MouseDown : WindowEvent::MouseUp, button, mouseX, mouseY});
        // The capture lasts until the last button is up: with left and right pressed, releasing
        // left leaves mouseButtons[1] set and the capture in place.
        if (down) {
            effects.captureMouse = true;
        } else if (!mouseButtons[0] && !mouseButtons[1] && !mouseButtons[2]) {
            effects.releaseMouse = true;
        }
        break;
    }
    case SDL_MOUSEWHEEL: {
        // preciseY can be a fraction of a notch on smooth wheels and touchpads. SDL reports
        // flipped scrolling with the opposite sign, so it is turned back here.
        float notches = event.wheel.preciseY;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        wheel += notches;
        break;
    }
    default:
        break;
    }
    return effects;
}

}  // namespace orvane
