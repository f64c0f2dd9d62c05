#pragma once
// The editor's command surface: the rows of the "Keyboard Shortcuts" window and the ribbon's group
// separator. The menus, the ribbon and the key handler are Editor members (menus.cpp).

namespace orvane::editor {

struct ShortcutRow {
    const char* keys;
    const char* action;
};

inline constexpr ShortcutRow ShortcutRows[] = {
    {"Ctrl+Z", "Undo"},
    {"Ctrl+Y, Ctrl+Shift+Z", "Redo"},
    {"Ctrl+C / Ctrl+X / Ctrl+V", "Copy / cut / paste"},
    {"Ctrl+Shift+V", "Paste into the selection"},
    {"Ctrl+D", "Duplicate"},
    {"Del, Backspace", "Delete"},
    {"Ctrl+G / Ctrl+U", "Group into a Model / ungroup"},
    {"Ctrl+A", "Select everything in the Workspace"},
    {"Ctrl-click, Shift-click", "Add to the selection (Shift: a range in the Explorer)"},
    {"Drag on empty space", "Select with a box"},
    {"Alt-click", "Select a part inside a model"},
    {"F2", "Rename"},
    {"Esc", "Select nothing"},
    {"Ctrl+1 / 2 / 3 / 4", "Select / Move / Scale / Rotate tool"},
    {"Ctrl+L", "World or local axes"},
    {"Drag a part", "Slide it over surfaces"},
    {"Ctrl+R / Ctrl+T", "Turn / tip the selection 90 degrees (also while dragging)"},
    {"Scale handles + Ctrl / Shift", "Grow both sides / grow evenly"},
    {"F", "Frame the selection"},
    {"Right-drag, WASD, Q/E", "Look and fly; Shift goes slower"},
    {"Mouse wheel", "Zoom toward the cursor"},
    {"F5 / Shift+F5", "Play / stop"},
    {"Ctrl+S / Ctrl+Shift+S", "Save / save as"},
    {"Ctrl+N / Ctrl+O", "New / open project"},
};

// The ribbon's gap between groups: a thin vertical line with space on both sides, on the line of
// the controls before it (the next control follows on the same line).
void drawRibbonSeparator();

// The ribbon's snapping steps after an edit: pulled back into [low, high] (a value that is not a
// number becomes low).
float clampStep(float value, float low, float high);

// The move step field's display format: "%.2g studs", or "%.2g stud" when the value shows as 1.
const char* moveStepFormat(float step);

}  // namespace orvane::editor
