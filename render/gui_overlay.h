#pragma once
// Paints a game's on-screen GUI (the laid-out list of layoutGui) over the 3D view with Dear ImGui's
// draw lists: per element a filled background, a stretched picture or one line of centred text, and
// the automatic darkening of buttons under the mouse or held down. Also loads the fonts the programs
// draw with. Main thread, between Dear ImGui's NewFrame and Render.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <imgui.h>

#include "engine/core/gui_layout.h"

namespace orvane {

class ImageCache;

// The folder of the system's TrueType fonts.
inline const std::filesystem::path kFontFolder = "/usr/share/fonts/truetype/dejavu";

// The states that shade buttons; both not owned, either may be null.
struct GuiHighlight {
    const GuiObject* hovered = nullptr;  // the element under the mouse (hitTestGui)
    const GuiObject* pressed = nullptr;  // the button the mouse went down on and still holds
};

// The font game GUIs are drawn with: DejaVu Sans at 16 pixels from fontFolder, else Dear ImGui's
// built-in font.
ImFont* loadGuiFont(ImFontAtlas& atlas, const std::filesystem::path& fontFolder = kFontFolder);

// Adds a TrueType font file to the current context's atlas when the file exists; null when it does
// not or cannot be loaded.
ImFont* loadFontIfPresent(const std::filesystem::path& path, float sizePixels);

// Packed Dear ImGui colour of (r × shade, g × shade, b × shade, alpha), each clamped to 0..1 first.
ImU32 guiColour(float r, float g, float b, float alpha, float shade);

// The shade of an element: 0.7 for an auto-coloured button held down, 0.85 for one under the
// mouse while nothing is held, else 1.
float guiShade(const GuiObject& object, const GuiHighlight& highlight);

// Paints the items in order, each at origin plus its position. font may be null (no text is drawn);
// images may be null (no pictures are drawn).
void drawGuiObjects(ImDrawList& list, ImFont* font, const std::vector<GuiDrawItem>& items, ImVec2 origin,
                    float uiScale, const GuiHighlight& highlight, ImageCache* images);

}  // namespace orvane
