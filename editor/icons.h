#pragma once
// The editor's icons: vector drawings into Dear ImGui draw lists, scaled to any square size and
// greyed for disabled controls. No icon pictures are shipped.

#include <cstdint>
#include <string_view>

struct ImDrawList;
struct ImVec2;

namespace orvane::editor {

enum class IconKind : std::int32_t {
    Select = 0, Move, Scale, Rotate, Undo, Redo, Copy, Cut, Paste, Duplicate, Trash, Group, Ungroup, Magnet,
    Collisions, World, Local, Anchor, Play, Stop, Server, Client, Players, Explorer, Properties, Output,
    Keyboard, ResetLayout, Publish, Assets, Block, Ball, Cylinder, Wedge, Model, Folder, Script, LocalScript,
    RemoteEvent, Sound, Decal, ScreenGui, Frame, TextLabel, TextButton, ImageLabel, ImageButton, Accessory,
    Humanoid, Player, Workspace, Storage, Gear, Lighting, Sky, Atmosphere, Generic = 56,
};

inline constexpr std::int32_t kIconKindCount = static_cast<std::int32_t>(IconKind::Generic) + 1;

// Draws the icon with its top-left corner at pos, size × size pixels; a kind past Generic draws nothing.
void drawIcon(ImDrawList* drawList, std::int32_t kind, const ImVec2& pos, float size, bool disabled);
// The icon of an instance class (exact, case-sensitive name); Generic for classes without one.
std::int32_t classIconKind(std::string_view className);
// The icon one font size square at the layout position, reserving that square so text can follow
// on the same line.
void drawClassIcon(std::int32_t kind, bool disabled);
// The ribbon's large button, its icon above its label; true when clicked while enabled.
bool iconButton(const char* label, std::int32_t kind, bool selected, bool enabled, const char* tooltip);
// A square button `size` pixels high showing only the icon, for a row of text height (the ribbon's
// Undo and Redo beside its tabs); the label is its id. True when clicked while enabled.
bool smallIconButton(const char* label, std::int32_t kind, bool enabled, const char* tooltip, float size);

}  // namespace orvane::editor
