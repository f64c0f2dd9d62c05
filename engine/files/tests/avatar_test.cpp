#include "engine/files/avatar.h"

#include <cmath>

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(ColorHex, ReadsOnlySevenCharacterHexText) {
    auto c = colorFromHex("#a0A0ff");
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, (Color{160 / 255.0f, 160 / 255.0f, 1.0f, 1.0f}));
    EXPECT_EQ(colorFromHex("#000000"), (Color{0, 0, 0, 1}));
    for (std::string_view bad : {"a0a0ff", "#a0a0f", "#a0a0fff", "#a0a0fg", "#+a0a0f", "# a0a0f", "#a0a0f ", "",
                                 "#", "0xa0a0f"}) {
        EXPECT_FALSE(colorFromHex(bad)) << bad;
    }
}

TEST(ColorHex, WritesClampedUpperCaseText) {
    EXPECT_EQ(colorToHex(Color{1.2f, -0.1f, 0.5f, 0.3f}), "#FF0080");  // 127.5 rounds up
    EXPECT_EQ(colorToHex(Color{NAN, 0, 1, 1}), "#0000FF");
    for (std::string_view text : {"#a0a0ff", "#0F1e2D", "#FFFFFF", "#000000", "#7f8081"}) {
        std::string upper(text);
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(colorToHex(*colorFromHex(text)), upper);
    }
}

TEST(BodyPartNames, MatchIgnoringCaseAndFallBackToHead) {
    EXPECT_EQ(bodyPartFromName("LEFTARM"), BodyPart::LeftArm);
    EXPECT_EQ(bodyPartFromName("rightleg"), BodyPart::RightLeg);
    EXPECT_EQ(bodyPartFromName("Head"), BodyPart::Head);
    for (std::string_view bad : {"Left Arm", "", "Heads", " Head", "Hat"}) EXPECT_FALSE(bodyPartFromName(bad)) << bad;
    EXPECT_EQ(bodyPartName(BodyPart::Torso), "Torso");
    EXPECT_EQ(bodyPartName(static_cast<BodyPart>(6)), "Head");
    EXPECT_EQ(bodyPartName(static_cast<BodyPart>(-1)), "Head");
}

}  // namespace
}  // namespace orvane
