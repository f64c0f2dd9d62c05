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

// What a game's GUI may cost one frame. Whatever is over a limit is left out of the frame, the
// objects nearest the top kept first.
struct GuiDrawLimits {
    std::size_t maxObjects = 5000;
    float maxScreens = 8;  // the area painted with backgrounds and pictures, in screens
    std::size_t maxTextBytes = 512 * 1024;
};

// Which items a frame paints: none that lies wholly off the screen or wholly under an opaque
// background painted above it, and, from the top down, no more than the limits allow.
struct GuiDrawPlan {
    std::vector<std::uint8_t> draw;  // per item, 1 when it is painted
    std::size_t painted = 0;
    std::size_t leftOut = 0;  // items that would show but are over a limit
};
GuiDrawPlan planGuiDraw(const std::vector<GuiDrawItem>& items, ImVec2 origin, ImVec2 screenMin, ImVec2 screenMax,
                        const GuiDrawLimits& limits = {});

// Paints the items in order, each at origin plus its position, as planGuiDraw plans it within the
// draw list's clip rectangle; what is left out for the limits is warned about once in a program's
// life. font may be null (no text is drawn); images may be null (no pictures are drawn).
void drawGuiObjects(ImDrawList& list, ImFont* font, const std::vector<GuiDrawItem>& items, ImVec2 origin,
                    float uiScale, const GuiHighlight& highlight, ImageCache* images);

}  // namespace orvane
