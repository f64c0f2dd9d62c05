// The editor's small shared rules.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "editor/editor_functions.h"
#include "engine/core/part.h"

namespace orvane::editor {
namespace {

// Checks the editor's stateless helpers by feeding them plain values: snapping to a step, telling
// top-level instances from the rest, and classifying identifier characters. Only the instance test
// needs a game tree; the others call their functions directly.
TEST(EditorFunctions, SnapValue) {
    struct Case {
        float value, step, expected;
    };
    // Halves round away from zero, so 1.5 gives 2 and -1.5 gives -2. A step of zero or less
    // switches snapping off and returns the value as it is.
    const Case cases[] = {
        {1.4f, 1, 1},     {1.5f, 1, 2},      {-1.5f, 1, -2},  {-0.4f, 1, 0},   {7.4f, 15, 0},
        {7.5f, 15, 15},   {0.26f, 0.25f, 0.25f}, {3, 0, 3},   {3, -1, 3},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(snapValue(c.value, c.step), c.expected) << c.value << " " << c.step;
    EXPECT_FALSE(std::signbit(snapValue(-0.4f, 1))) << "no negative zero";
    EXPECT_EQ(snapVector({1.4f, -2.6f, 0.2f}, 1), (Vec3{1, -3, 0}));
    EXPECT_FLOAT_EQ(degreesToRadians(180), 3.1415926f);
}

TEST(EditorFunctions, TopLevelInstances) {
    auto game = DataModel::create();
    auto workspace = game->getService("Workspace");
    auto loose = std::make_shared<Part>();
    auto inside = std::make_shared<Part>();
    ASSERT_EQ(inside->setParent(workspace), "");
    EXPECT_TRUE(isTopLevel(*loose));
    EXPECT_TRUE(isTopLevel(*workspace));
    EXPECT_FALSE(isTopLevel(*inside));

    auto other = std::make_shared<Part>();
    ASSERT_EQ(other->setParent(workspace), "");
    std::vector<InstancePtr> list{workspace, inside, loose, other};
    // Works like std::remove_if: the kept items move forward in order, and the caller must erase
    // the tail.
    list.erase(removeTopLevel(list.begin(), list.end()), list.end());
    EXPECT_EQ(list, (std::vector<InstancePtr>{inside, other}));
}

TEST(EditorFunctions, IdentifierCharacters) {
    EXPECT_TRUE(isIdentifierStart('a'));
    EXPECT_TRUE(isIdentifierStart('Z'));
    EXPECT_TRUE(isIdentifierStart('_'));
    EXPECT_FALSE(isIdentifierStart('1'));
    EXPECT_FALSE(isIdentifierStart('.'));
    // A lead byte of a UTF-8 sequence, negative where char is signed, must not pass as a letter.
    EXPECT_FALSE(isIdentifierStart('\xc3'));
    EXPECT_TRUE(isIdentifierChar('7'));
    EXPECT_FALSE(isIdentifierChar(' '));
}

}  // namespace
}  // namespace orvane::editor
