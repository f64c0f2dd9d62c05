/*
 * Turns the stored shares into pixel rectangles, turns a dragged splitter back into a share, and
 * reads and writes the shares as text. computeLayout and dragSplitter are inverses and must agree
 * on the order of the panels, the rounding and the gap; a change to one needs the same change in
 * the other. All state is in the caller's SplitLayout, so a drag shows up when the regions are
 * next computed.
 */
#include "editor/layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace orvane::editor {

namespace {

float clampShare(float share) { return std::clamp(share, SplitLayout::kMinShare, SplitLayout::kMaxShare); }

}  // namespace

// Explorer is cut off first, Properties from what is left, and Output from the column between
// them, so the order of the blocks matters. For a 1000 × 600 area, gap 4 and default shares:
// Explorer is 180 wide, Properties floor(816 × 0.26) = 212 at x 788, Output 144 high, and the
// centre is 600 × 452 at x 184.
LayoutRegions computeLayout(const SplitLayout& layout, const LayoutRect& area, const PanelVisibility& shown,
                            float gap) {
    LayoutRegions r;
    float left = area.x;
    float right = area.x + area.width;
    const float top = area.y;
    const float bottom = area.y + area.height;
    if (shown.explorer) {
        const float width = std::floor(area.width * clampShare(layout.explorer));
        r.explorer = {left, top, width, area.height};
        r.splitters[0] = {left + width, top, gap, area.height};
        left += width + gap;
    }
    if (shown.properties) {
        const float width = std::floor(std::max(0.0f, right - left) * clampShare(layout.properties));
        r.properties = {right - width, top, width, area.height};
        r.splitters[1] = {right - width - gap, top, gap, area.height};
        right -= width + gap;
    }
    // In an area too narrow for the panels and gaps, right can fall below left; the centre then
    // gets width 0, not a negative one.
    const float middleWidth = std::max(0.0f, right - left);
    float centreBottom = bottom;
    if (shown.output) {
        const float height = std::floor(area.height * clampShare(layout.output));
        r.output = {left, bottom - height, middleWidth, height};
        r.splitters[2] = {left, bottom - height - gap, middleWidth, gap};
        centreBottom -= height + gap;
    }
    r.centre = {left, top, middleWidth, std::max(0.0f, centreBottom - top)};
    return r;
}

// The mouse is taken as the middle of the gap, hence the gap / 2. With gap 4 and width 1000,
// dragging Explorer's splitter to x 302 gives (302 - 2) / 1000 = 0.3. An area without size leaves
// the share alone, which also avoids dividing by zero.
void dragSplitter(SplitLayout& layout, Splitter splitter, const LayoutRect& area, const PanelVisibility& shown,
                  float gap, float mouse) {
    switch (splitter) {
    case Splitter::Explorer:
        if (area.width > 0) layout.explorer = clampShare((mouse - gap / 2 - area.x) / area.width);
        break;
    case Splitter::Properties: {
        // Repeats computeLayout's left edge, floor included, because this share is of the width
        // that remains beside Explorer.
        float left = area.x;
        if (shown.explorer) left += std::floor(area.width * clampShare(layout.explorer)) + gap;
        const float rest = area.x + area.width - left;
        if (rest > 0) layout.properties = clampShare((area.x + area.width - mouse - gap / 2) / rest);
        break;
    }
    case Splitter::Output:
        if (area.height > 0) layout.output = clampShare((area.y + area.height - mouse - gap / 2) / area.height);
        break;
    }
}

void readLayoutLine(SplitLayout& layout, std::string_view line) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return;
    const std::string_view name = line.substr(0, equals);
    const std::string_view text = line.substr(equals + 1);
    float value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "0.3 " with a trailing space is refused.
    if (error != std::errc() || end != text.data() + text.size()) return;
    // from_chars also accepts "nan", which would pass both range comparisons, so finiteness is
    // tested first.
    if (!std::isfinite(value) || value < SplitLayout::kMinShare || value > SplitLayout::kMaxShare) return;
    if (name == "Explorer") layout.explorer = value;
    else if (name == "Properties") layout.properties = value;
    else if (name == "Output") layout.output = value;
}

std::string writeLayoutLines(const SplitLayout& layout) {
    return fmt::format("Explorer={:.4f}\nProperties={:.4f}\nOutput={:.4f}\n", layout.explorer, layout.properties,
                       layout.output);
}

}  // namespace orvane::editor
