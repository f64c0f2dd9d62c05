#pragma once
// Turns a game's GUI tree into screen rectangles, finds the element under the pointer and turns
// left-button presses into button clicks. The player and the editor lay out the shown game every
// frame, draw the list, then hit-test and forward the pointer with the same list.

#include <memory>
#include <vector>

#include "engine/core/gui.h"
#include "engine/core/instance.h"

namespace orvane {

class DataModel;

// A rectangle in pixels from the top-left corner of the screen area, x right and y down.
struct GuiRect {
    float x = 0, y = 0, width = 0, height = 0;
};

// One laid-out element. Width and height are never negative (unless NaN).
struct GuiDrawItem {
    std::shared_ptr<GuiObject> object;
    float x = 0, y = 0, width = 0, height = 0;
};

// The enabled ScreenGuis directly under StarterGui, in ascending DisplayOrder (ties keep child
// order), each laid out over the whole screen. uiScale multiplies every offset. The list is in draw
// order: an element before its children, a later item on top of an earlier one. Nothing is clipped.
std::vector<GuiDrawItem> layoutGui(const DataModel& game, Vec2 screenSize, float uiScale);
// Appends the visible GuiObject children of the instance, and their subtrees, laid out in the
// parent's rectangle. Anything that is not a visible GuiObject hides its whole subtree.
void layoutGuiChildren(const Instance& parent, const GuiRect& rect, float uiScale, std::vector<GuiDrawItem>& out);

// The top-most item at the point that blocks input; empty when none. Left and top edges are
// inside, right and bottom edges outside.
std::shared_ptr<GuiObject> hitTestGui(const std::vector<GuiDrawItem>& items, Vec2 point);

// Fires Activated and then MouseButton1Click of a button; nothing for other elements.
void activateGuiButton(GuiObject& object);

// The press state of one pointer over a game's GUI. A button clicks when both the press and the
// release hit it. The owner clears both members to abandon a press (focus lost, input not taken).
struct GuiPointer {
    std::weak_ptr<GuiObject> pressed;  // the button held down, if any
    bool overGui = false;              // whether the last press landed on the GUI

    // Returns whether the press is over the GUI.
    bool press(const std::vector<GuiDrawItem>& items, Vec2 point);
    // Returns whether the press this release ends was over the GUI.
    bool release(const std::vector<GuiDrawItem>& items, Vec2 point);
};

}  // namespace orvane
