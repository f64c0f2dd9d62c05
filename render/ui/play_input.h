#pragma once
// Play input: how the keyboard and mouse of a window drive a game shown in it, the same for the
// player's play session and the editor's Client view. The held W, A, S, D and Space keys become the
// character's movement, with a Space press kept until a movement step has jumped with it; the
// frame's window events go to the game's UserInputService in their order, left presses through the
// in-game GUI first; the pointer position is handed over in the GUI's units.
//
// It does not decide whether the game takes input at all (the pause menu, the editor's focus and
// text-field rules): the callers do, and say so through `driving` and PlayInputFilter.

#include <vector>

#include "engine/core/gui_layout.h"
#include "engine/core/value.h"

namespace orvane {

class NetworkClient;
class UserInputService;
class Window;

// Where the game's picture lies in the window. The GUI is laid out in view units from the picture's
// top-left corner; the game sees the pointer in GUI units, view units over the UI scale.
struct PlayView {
    Vec2 origin;              // the picture's top-left corner, in view units of the window
    float pixelsPerUnit = 1;  // window pixels per view unit
    float uiScale = 1;        // view units per GUI unit (the window's DPI scale)
};

// A point of the window (client pixels) in view units from the picture's corner.
Vec2 viewPoint(const PlayView& view, float x, float y);
// The window's pointer as the game sees it, in GUI units.
Vec2 playPointerPosition(const Window& window, const PlayView& view);

// Writes the client's movement for this frame. While driving: the held movement keys turned by the
// camera's yaw (movementInput), and a Space key-down of this frame latched into the client, since a
// tap can be over before the frame looks at the held keys. Otherwise the character stands still and
// no press is kept.
void writeMovementInput(NetworkClient& client, const Window& window, float yaw, bool driving);

// Which of the frame's events the game takes; a lost focus always ends everything held.
struct PlayInputFilter {
    bool keys = true;     // key downs and ups
    bool presses = true;  // mouse button downs (their ups always go through)
};

// Hands the window's events of this frame to the game's input service, in order: keys with their
// KeyCode names ("Unknown" for a key without one) and input type "Keyboard"; mouse buttons as
// "MouseButton1" (left), "MouseButton2" (right) and "MouseButton3" (middle) with KeyCode "Unknown",
// the left one through `pointer` first, whose answer (the press landed on the GUI) is the
// gameProcessed flag; a lost focus forgets the GUI press and ends every held input. Writes no
// pointer position.
void forwardPlayEvents(UserInputService& input, GuiPointer& pointer, const std::vector<GuiDrawItem>& items,
                       const Window& window, const PlayView& view, PlayInputFilter filter = {});

}  // namespace orvane
