#pragma once
// The colour chooser of Color properties: a swatch that opens a popup with a honeycomb palette
// (with shades, greys and recently picked colours) and a colour wheel with a brightness bar, above
// exact RGB and hexadecimal fields. Every pick writes alpha 1 and channels in whole steps of 1/255,
// the numbers the RGB and hexadecimal fields show: a palette blue is exactly (0, 0, 1).

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/value.h"

namespace orvane::editor {

// Draws the swatch and, while open, the picker popup; true when the colour changed this frame.
bool pickColor(const char* label, Color& colour, float swatchSize);

// The recent colours, newest first, at most 13 (shared by every picker while the program runs).
std::vector<Color>& recentColors();
void addRecentColor(Color colour);

// The colour a hexadecimal text names: exactly six hex digits, else nothing.
std::optional<Color> colorFromHex(std::string_view text);

// A honeycomb cell: ring number, hue (turns) and saturation for offset (i, j); nothing outside the
// six rings.
struct HoneycombCell {
    int ring;
    float hue;
    float saturation;
};
std::optional<HoneycombCell> honeycombCell(int i, int j);

// The stored hue, saturation and value after an exact pick: a grey keeps the hue, black keeps the
// hue and saturation.
struct Hsv {
    float h = 0, s = 0, v = 1;
};
Hsv followColor(Hsv previous, Color colour);

// The colour with each channel on the nearest whole step of 1/255 (within 0..1), alpha 1.
Color byteSteps(Color colour);
// The colour of a honeycomb cell at the shade (value) chosen under the palette.
Color paletteColor(const HoneycombCell& cell, float shade);

}  // namespace orvane::editor
