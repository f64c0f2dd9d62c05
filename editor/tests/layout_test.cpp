// The split layout's regions, splitter drags and stored lines.

#include <gtest/gtest.h>

#include "editor/layout.h"

namespace orvane::editor {
namespace {

// Checks the arithmetic that turns a SplitLayout's shares into panel rectangles, the reverse step
// from a dragged splitter to a share, and the text lines that store the shares. The tests use an
// area of 1000 by 500 and splitters 4 thick, so expected sizes can be worked out by hand.
TEST(SplitLayout, DefaultRegions) {
    const LayoutRegions r = computeLayout(SplitLayout{}, {0, 20, 1000, 500}, {}, 4);
    EXPECT_FLOAT_EQ(r.explorer.x, 0);
    EXPECT_FLOAT_EQ(r.explorer.width, 180);
    EXPECT_FLOAT_EQ(r.explorer.height, 500);
    // Properties: 0.26 of what is right of Explorer and its splitter (1000 - 184 = 816).
    EXPECT_FLOAT_EQ(r.properties.width, 212);
    // 0.26 * 816 is 212.16, so the width comes out in whole pixels while the right edge still
    // meets the area's.
    EXPECT_FLOAT_EQ(r.properties.x + r.properties.width, 1000);
    // Output: 0.24 of the height, under the middle column.
    EXPECT_FLOAT_EQ(r.output.height, 120);
    EXPECT_FLOAT_EQ(r.output.y + r.output.height, 520);
    EXPECT_FLOAT_EQ(r.output.x, 184);
    EXPECT_FLOAT_EQ(r.output.width, 1000 - 184 - 212 - 4);
    EXPECT_FLOAT_EQ(r.centre.x, 184);
    EXPECT_FLOAT_EQ(r.centre.y, 20);
    EXPECT_FLOAT_EQ(r.centre.width, r.output.width);
    EXPECT_FLOAT_EQ(r.centre.height, 500 - 120 - 4);
}

TEST(SplitLayout, HiddenPanelsGiveTheirRoomToTheCentre) {
    const LayoutRegions r = computeLayout(SplitLayout{}, {0, 0, 1000, 500}, {false, false, false}, 4);
    EXPECT_FLOAT_EQ(r.centre.width, 1000);
    EXPECT_FLOAT_EQ(r.centre.height, 500);
    EXPECT_FLOAT_EQ(r.explorer.width, 0);
    // A hidden panel's splitter has no area, so it takes no room.
    for (const LayoutRect& splitter : r.splitters) EXPECT_FLOAT_EQ(splitter.width * splitter.height, 0);

    const LayoutRegions onlyOutput = computeLayout(SplitLayout{}, {0, 0, 1000, 500}, {false, false, true}, 4);
    EXPECT_FLOAT_EQ(onlyOutput.output.width, 1000);
    // The one visible panel keeps its splitter, which still costs the centre 4.
    EXPECT_FLOAT_EQ(onlyOutput.centre.height, 500 - 120 - 4);
}

TEST(SplitLayout, SplittersFollowTheMouseWithinLimits) {
    const LayoutRect area{0, 0, 1000, 500};
    const PanelVisibility shown;
    SplitLayout layout;
    // The mouse holds the splitter's middle: 302 less half of 4 is 300, and 300 / 1000 is 0.3.
    dragSplitter(layout, Splitter::Explorer, area, shown, 4, 302);
    EXPECT_FLOAT_EQ(layout.explorer, 0.3f);
    EXPECT_FLOAT_EQ(computeLayout(layout, area, shown, 4).explorer.width, 300);

    dragSplitter(layout, Splitter::Output, area, shown, 4, 298);  // edge at 300 from the top: 200 high
    EXPECT_FLOAT_EQ(computeLayout(layout, area, shown, 4).output.height, 200);

    // Explorer and its splitter now take 304, leaving 696. Half of that is 348, so the mouse is at
    // 650 and the panel begins at 652.
    dragSplitter(layout, Splitter::Properties, area, shown, 4, 1000 - 2 - 0.5f * 696);
    EXPECT_NEAR(computeLayout(layout, area, shown, 4).properties.width, 348, 1);

    dragSplitter(layout, Splitter::Explorer, area, shown, 4, -500);
    EXPECT_FLOAT_EQ(layout.explorer, SplitLayout::kMinShare);
    // Moving up makes Output taller, so the same far position reaches the upper limit here.
    dragSplitter(layout, Splitter::Output, area, shown, 4, -500);
    EXPECT_FLOAT_EQ(layout.output, SplitLayout::kMaxShare);
}

TEST(SplitLayout, StoredLinesRoundTripAndBadLinesChangeNothing) {
    SplitLayout stored;
    // Three different shares, none a default, so a swapped or skipped line would show.
    stored.explorer = 0.2f;
    stored.properties = 0.3f;
    stored.output = 0.35f;
    SplitLayout read;
    const std::string text = writeLayoutLines(stored);
    std::size_t start = 0;
    // The walk needs a newline after every line, the last included, for start to arrive at
    // text.size().
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        readLayoutLine(read, std::string_view(text).substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(read, stored);

    // An out-of-range share such as 0.99 is refused, not clamped as a drag is.
    for (const char* bad : {"Explorer=nan", "Explorer=0.99", "Explorer=-1", "Explorer=", "Explorer=0.2x",
                            "Sideways=0.3", "Output", "Output=1e400"}) {
        SplitLayout layout;
        readLayoutLine(layout, bad);
        EXPECT_EQ(layout, SplitLayout{}) << bad;
    }
}

}  // namespace
}  // namespace orvane::editor
