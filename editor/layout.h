#pragma once
// The editor's panel arrangement: fixed regions with draggable splitters. Explorer takes a share of
// the whole width on the left, Properties a share of the rest on the right, Output a share of the
// middle column's height at the bottom; the viewport and the scripts share the centre. A hidden
// panel gives its room to the centre. The shares are kept per user with the rest of the window
// layout (editor-layout.ini).

#include <optional>
#include <string>
#include <string_view>

namespace orvane::editor {

struct LayoutRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool contains(float px, float py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

struct SplitLayout {
    static constexpr float kExplorer = 0.18f;
    static constexpr float kProperties = 0.26f;
    static constexpr float kOutput = 0.24f;
    // No share is taken below or above these, so no region can vanish or swallow the centre.
    static constexpr float kMinShare = 0.05f;
    static constexpr float kMaxShare = 0.8f;

    float explorer = kExplorer;      // of the whole width
    float properties = kProperties;  // of the width right of Explorer
    float output = kOutput;          // of the middle column's height

    bool operator==(const SplitLayout&) const = default;
};

// Which panels are shown.
struct PanelVisibility {
    bool explorer = true;
    bool properties = true;
    bool output = true;
};

enum class Splitter { Explorer = 0, Properties = 1, Output = 2 };

struct LayoutRegions {
    LayoutRect explorer, properties, output, centre;
    // The grab areas between regions; empty (zero size) for a hidden panel's splitter.
    LayoutRect splitters[3];
};

// The regions of the area; `gap` pixels between neighbours hold the splitters.
LayoutRegions computeLayout(const SplitLayout& layout, const LayoutRect& area, const PanelVisibility& shown,
                            float gap);

// Moves a splitter so its region's edge follows the mouse position (x for the two side splitters, y
// for Output's), within the allowed shares.
void dragSplitter(SplitLayout& layout, Splitter splitter, const LayoutRect& area, const PanelVisibility& shown,
                  float gap, float mouse);

// One "Name=value" line of the stored layout; a line with an unknown name or a value that is not a
// number inside the allowed shares changes nothing.
void readLayoutLine(SplitLayout& layout, std::string_view line);
// The stored lines, each ending in a newline.
std::string writeLayoutLines(const SplitLayout& layout);

}  // namespace orvane::editor
