/*
 * Checks readAccessory, writeAccessory and checkAccessoryPart on texts and models made in place.
 * accessoryText wraps parts in a document, refusal reads a text that must fail and returns its
 * message, and the case tables compare that message word for word. Reading is tested for its
 * limits and the order of its checks, writing for its exact text, and the last test reads the
 * written text back and writes it again.
 */
#include "engine/files/accessory.h"

#include <cmath>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace orvane {
namespace {

// This part must pass every check, so that a refusal in a test using it comes from the piece under
// test. It has no transparency, which reads as 0.
const std::string kPart =
    R"({"shape":"Ball","size":[1,1,1],"position":[0,0.5,0],"orientation":[0,90,0],"color":"#A0A0A0"})";

// The arguments go in as raw JSON, which is why bodyPart brings its own quotes: a test can pass 2
// to get a value of the wrong type. The doubled braces are how fmt writes a single one.
std::string accessoryText(const std::string& parts, const std::string& bodyPart = "\"Head\"",
                          const std::string& version = "1") {
    return fmt::format(R"({{"format":"orvane-accessory","version":{},"bodyPart":{},"parts":[{}]}})", version, bodyPart,
                       parts);
}

std::string refusal(std::string_view text) {
    // Starts empty, so a refusal that sets no message returns "" and fails the caller's
    // comparison.
    std::string error;
    auto model = readAccessory(text, error);
    EXPECT_FALSE(model) << text;
    return error;
}

TEST(ReadAccessory, ReadsAWellFormedFile) {
    // The second part sits on the limits, with sides of 0.05 and 8 and offsets of -6 and 6.
    // Lower-case names, mixed-case hex digits and the unknown key "extra" must all be accepted.
    const std::string text = accessoryText(
        kPart + R"(,{"shape":"wedge","size":[0.05,8,2.5],"position":[-6,6,1e-3],"orientation":[10,-20,30.5],)"
                R"("color":"#10a0Ff","transparency":0.12345,"extra":true})",
        "\"leftarm\"");
    std::string error = "untouched";
    auto model = readAccessory(text, error);
    ASSERT_TRUE(model) << error;
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(model->bodyPart, BodyPart::LeftArm);
    ASSERT_EQ(model->parts.size(), 2u);
    const AccessoryPart& ball = model->parts[0];
    EXPECT_EQ(ball.shape, PartShape::Ball);
    EXPECT_EQ(ball.size, (Vec3{1, 1, 1}));
    EXPECT_EQ(ball.position, (Vec3{0, 0.5f, 0}));
    EXPECT_EQ(ball.orientation, (Vec3{0, 90, 0}));
    EXPECT_EQ(ball.color, (Color{160 / 255.0f, 160 / 255.0f, 160 / 255.0f, 1}));
    EXPECT_EQ(ball.transparency, 0);
    const AccessoryPart& wedge = model->parts[1];
    EXPECT_EQ(wedge.shape, PartShape::Wedge);
    EXPECT_EQ(wedge.size, (Vec3{0.05f, 8, 2.5f}));
    EXPECT_EQ(wedge.position, (Vec3{-6, 6, 0.001f}));
    EXPECT_EQ(wedge.orientation, (Vec3{10, -20, 30.5f}));
    // Angles beyond a full turn are accepted. -100000 still passes while -100000.5 is refused
    // further down, so that limit is inclusive.
    EXPECT_TRUE(readAccessory(accessoryText(R"({"shape":"Block","size":[1,1,1],"position":[0,0,0],)"
                                            R"("orientation":[100000,-100000,0],"color":"#000000"})"),
                              error));
    // Reading rounds to three decimals: 0.12345 becomes 0.123.
    EXPECT_DOUBLE_EQ(wedge.transparency, 0.123);
}

TEST(ReadAccessory, RefusesDocumentsWithTheirMessage) {
    const std::string kNotAccessory = "This is not an Orvane accessory";
    const std::string kNewer = "This accessory was made by a newer Orvane";
    const std::string kBodyPart = "The accessory's bodyPart must be Head, Torso, LeftArm, RightArm, LeftLeg or RightLeg";
    const std::string kNoParts = "The accessory has no parts";
    std::string fiftyOne;
    for (int i = 0; i < 51; ++i) fiftyOne += std::string(i ? "," : "") + "0";  // not even parts: counted first
    struct Case {
        std::string text;
        std::string message;
    };
    // Some texts have two faults, which pins the order of the checks: without a version, an empty
    // parts list still gives the version message, and without a bodyPart it gives the bodyPart
    // message. The version has to be the integer 1, so "1", 1.0, -1 and a missing one all get the
    // message about a newer Orvane.
    const Case cases[] = {
        {"", kNotAccessory},
        {"not json", kNotAccessory},
        {"[" + accessoryText(kPart) + "]", kNotAccessory},
        {R"({"format":1,"version":1,"bodyPart":"Head","parts":[]})", kNotAccessory},
        {R"({"format":"Orvane-accessory","version":1})", kNotAccessory},
        {R"({"format":"orvane-accessory ","version":1})", kNotAccessory},
        {R"({"version":1,"bodyPart":"Head"})", kNotAccessory},
        {accessoryText(kPart) + " // comment", kNotAccessory},
        {accessoryText(kPart, "\"Head\"", "2"), kNewer},
        {accessoryText(kPart, "\"Head\"", "\"1\""), kNewer},
        {accessoryText(kPart, "\"Head\"", "1.0"), kNewer},
        {accessoryText(kPart, "\"Head\"", "-1"), kNewer},
        {R"({"format":"orvane-accessory","bodyPart":"Head","parts":[]})", kNewer},
        {accessoryText(kPart, "\"Left Arm\""), kBodyPart},
        {accessoryText(kPart, "2"), kBodyPart},
        {R"({"format":"orvane-accessory","version":1,"parts":[]})", kBodyPart},
        {accessoryText(""), kNoParts},
        {R"({"format":"orvane-accessory","version":1,"bodyPart":"Head"})", kNoParts},
        {R"({"format":"orvane-accessory","version":1,"bodyPart":"Head","parts":{}})", kNoParts},
        {accessoryText(fiftyOne), "Accessories have at most 50 parts; this one has 51"},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(c.text), c.message) << c.text;
}

TEST(ReadAccessory, RefusesPartsWithTheirNumber) {
    const std::string kNeeds =
        "Part 2 needs a shape (Block, Ball, Cylinder or Wedge), a size, position and orientation, and a color like "
        "#A0A0A0";
    // The sound part in front makes the bad one number 2, which shows that parts are counted from
    // 1 and that the message names the failing one.
    auto second = [&](const std::string& part) { return accessoryText(kPart + "," + part); };
    struct Case {
        std::string part;
        std::string message;
    };
    // Malformed parts share one message, while transparency, size and reach have their own. The
    // side of 0.049 is refused but shown as 0.05, because the check uses the value as read and the
    // message prints two decimals.
    const Case cases[] = {
        {"0", kNeeds},
        {R"({"shape":"Ball","size":[1,1],"position":[0,0,0],"orientation":[0,0,0],"color":"#A0A0A0"})", kNeeds},
        {R"({"shape":"Ball","size":[1,1,"1"],"position":[0,0,0],"orientation":[0,0,0],"color":"#A0A0A0"})", kNeeds},
        {R"({"shape":"Ball","size":[1,1,1,1],"position":[0,0,0],"orientation":[0,0,0],"color":"#A0A0A0"})", kNeeds},
        {R"({"shape":"Ball","size":[1,1,1],"position":[0,0,0],"orientation":[0,0,200000],"color":"#A0A0A0"})", kNeeds},
        {R"({"shape":"Ball","size":[1,1,1],"position":[0,0,0],"orientation":[0,0,-100000.5],"color":"#A0A0A0"})", kNeeds},
        {R"({"shape":"Ball","size":[1,1,1],"position":[0,0,0],"orientation":[0,0,0],"color":"A0A0A0"})", kNeeds},
        {R"({"shape":"Sphere","size":[1,1,1],"position":[0,0,0],"orientation":[0,0,0],"color":"#A0A0A0"})", kNeeds},
        {R"({"shape":"Ball","size":[1,1,1],"position":[0,0,0],"color":"#A0A0A0"})", kNeeds},
        {R"({"shape":"Ball","size":[1,1,1],"position":[0,0,0],"orientation":[0,0,0],"color":"#A0A0A0",)"
         R"("transparency":1.5})",
         "Part 2's transparency must be 0 to 1"},
        {R"({"shape":"Ball","size":[1,1,1],"position":[0,0,0],"orientation":[0,0,0],"color":"#A0A0A0",)"
         R"("transparency":"0.5"})",
         "Part 2's transparency must be 0 to 1"},
        {R"({"shape":"Ball","size":[0.049,1,1],"position":[0,0,0],"orientation":[0,0,0],"color":"#A0A0A0"})",
         "Part 2 is 0.05 x 1.00 x 1.00; accessory parts are 0.05 to 8 studs a side"},
        {R"({"shape":"Ball","size":[1,8.01,1],"position":[0,0,0],"orientation":[0,0,0],"color":"#A0A0A0"})",
         "Part 2 is 1.00 x 8.01 x 1.00; accessory parts are 0.05 to 8 studs a side"},
        {R"({"shape":"Ball","size":[1,1,1],"position":[0,0,-6.01],"orientation":[0,0,0],"color":"#A0A0A0"})",
         "Part 2 is too far from the body part; accessories reach at most 6 studs from its center"},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(second(c.part)), c.message) << c.part;
}

TEST(ReadAccessory, TakesFilesUpTo64KB) {
    std::string text = accessoryText(kPart);
    // Spaces after the document are valid JSON, so the padding changes nothing but the size:
    // exactly 65536 bytes are accepted, and one more space is refused.
    text += std::string(65536 - text.size(), ' ');
    std::string error;
    EXPECT_TRUE(readAccessory(text, error)) << error;
    text += ' ';
    EXPECT_EQ(refusal(text), "Accessory files are at most 64 KB");
}

TEST(CheckAccessoryPart, TestsSizeThenReach) {
    AccessoryPart part;
    part.size = {0.05f, 8, 1};
    // Reach is tested on each axis by itself: this point is about 10.4 from the centre (the root
    // of 108) and still passes, as no coordinate exceeds 6.
    part.position = {6, -6, 6};
    EXPECT_EQ(checkAccessoryPart(part, 3), "");
    part.position.y = NAN;
    EXPECT_EQ(checkAccessoryPart(part, 3),
              "Part 3 is too far from the body part; accessories reach at most 6 studs from its center");
    // Now size and position are both bad, and the size message wins. Comparisons with NaN are
    // false, so the checks must be written to let a value in by its range, not to turn it away for
    // being outside.
    part.size.z = NAN;
    EXPECT_EQ(checkAccessoryPart(part, 3), "Part 3 is 0.05 x 8.00 x nan; accessory parts are 0.05 to 8 studs a side");
}

TEST(WriteAccessory, WritesCompactSortedRoundedJson) {
    AccessoryModel model;
    model.bodyPart = BodyPart::Torso;
    AccessoryPart part;
    part.shape = PartShape::Cylinder;
    part.size = {0.0504f, 1, 2.5f};
    // -0.0001 rounds to zero and has to be written as 0.0, without a minus sign.
    part.position = {-0.0001f, 0.5f, -1};
    part.orientation = {0, 90, 12.3456f};
    // 0.627451 * 255 is 160, or A0 in hex. The alpha of 0.5 has no place in the text and comes
    // back as 1.
    part.color = {0.627451f, 0.627451f, 0.627451f, 0.5f};
    part.transparency = 0.12345;
    model.parts.push_back(part);
    const std::string text = writeAccessory(model);
    EXPECT_EQ(text,
              R"({"bodyPart":"Torso","format":"orvane-accessory","parts":[{"color":"#A0A0A0",)"
              R"("orientation":[0.0,90.0,12.346],"position":[0.0,0.5,-1.0],"shape":"Cylinder",)"
              R"("size":[0.05,1.0,2.5],"transparency":0.123}],"version":1})");

    std::string error;
    auto read = readAccessory(text, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->bodyPart, BodyPart::Torso);
    ASSERT_EQ(read->parts.size(), 1u);
    EXPECT_EQ(read->parts[0].size, (Vec3{0.05f, 1, 2.5f}));
    EXPECT_EQ(read->parts[0].orientation, (Vec3{0, 90, 12.346f}));
    EXPECT_EQ(read->parts[0].color, (Color{160 / 255.0f, 160 / 255.0f, 160 / 255.0f, 1}));
    // Values already rounded must not shift again, so a second write gives the same text.
    EXPECT_EQ(writeAccessory(*read), text);
}

}  // namespace
}  // namespace orvane
