/*
 * One window frame is read along two paths: movement is sampled from the table of held keys plus a
 * scan of the events, while the input service gets the events one by one. The live pointer and the
 * point stored in a mouse event both go through viewPoint; GUI hit tests use its result as it is,
 * and the game's pointer is divided by the UI scale as well. Nothing is kept here between calls:
 * lasting state lives in the client, the GuiPointer and the input service.
 */
#include "render/ui/play_input.h"

#include <string>

#include "engine/core/input.h"
#include "engine/net/network_client.h"
#include "engine/physics/character_controller.h"
#include "render/ui/window.h"

namespace orvane {

namespace {

const char* mouseInputType(std::int32_t button) {
    switch (button) {
    case 0: return "MouseButton1";
    case 1: return "MouseButton2";
    default: return "MouseButton3";
    }
}

}  // namespace

Vec2 viewPoint(const PlayView& view, float x, float y) {
    // A scale that is zero, negative or NaN falls back to 1. With 2 pixels per unit and the origin
    // at (10, 20), pixel (100, 80) gives (50 - 10, 40 - 20) = (40, 20).
    const float perUnit = view.pixelsPerUnit > 0 ? view.pixelsPerUnit : 1.0f;
    return Vec2{x / perUnit - view.origin.x, y / perUnit - view.origin.y};
}

Vec2 playPointerPosition(const Window& window, const PlayView& view) {
    const Vec2 point = viewPoint(view, window.mouseX, window.mouseY);
    if (!(view.uiScale > 0)) return point;
    return Vec2{point.x / view.uiScale, point.y / view.uiScale};
}

void writeMovementInput(NetworkClient& client, const Window& window, float yaw, bool driving) {
    if (!driving) {
        client.input = MoveInput{};
        client.jumpPressed = false;
        return;
    }
    const auto held = [&](std::int32_t code) { return window.keys[static_cast<std::size_t>(code)]; };
    client.input = movementInput(yaw, held(kKeyW), held(kKeyA), held(kKeyS), held(kKeyD), held(kKeySpace));
    for (const WindowEvent& event : window.events) {
        // While driving, the flag is set but not cleared here, so a press survives frames without
        // a movement step.
        if (event.kind == WindowEvent::KeyDown && event.code == kKeySpace) client.jumpPressed = true;
    }
}

void forwardPlayEvents(UserInputService& input, GuiPointer& pointer, const std::vector<GuiDrawItem>& items,
                       const Window& window, const PlayView& view, PlayInputFilter filter) {
    for (const WindowEvent& event : window.events) {
        switch (event.kind) {
        case WindowEvent::KeyDown:
            if (filter.keys) input.onInputBegan(std::string(keyName(event.code)), "Keyboard", false);
            break;
        case WindowEvent::KeyUp:
            if (filter.keys) input.onInputEnded(std::string(keyName(event.code)), "Keyboard", false);
            break;
        case WindowEvent::MouseDown: {
            if (!filter.presses) break;
            const bool overGui = event.code == 0 && pointer.press(items, viewPoint(view, event.x, event.y));
            input.onInputBegan("Unknown", mouseInputType(event.code), overGui);
            break;
        }
        case WindowEvent::MouseUp: {
            const bool overGui = event.code == 0 && pointer.release(items, viewPoint(view, event.x, event.y));
            input.onInputEnded("Unknown", mouseInputType(event.code), overGui);
            break;
        }
        case WindowEvent::FocusLost:
            pointer = GuiPointer{};
            input.releaseAll();
            break;
        default: break;
        }
    }
}

}  // namespace orvane
