/*
 * Checks how colours, body part names and avatar records are turned from text or JSON into values
 * and back. Body colours are strict, as one bad key refuses the whole record, and an avatar
 * without valid ones is refused too. The other avatar fields are lenient: a bad reference is left
 * empty or dropped and the rest still loads. validColors supplies the sound record that the JSON
 * tests start from and then spoil or extend.
 */
#include "engine/files/avatar.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/body_part.h"

namespace orvane {
namespace {

TEST(ColorHex, ReadsOnlySevenCharacterHexText) {
    auto c = colorFromHex("#a0A0ff");
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, (Color{160 / 255.0f, 160 / 255.0f, 1.0f, 1.0f}));
    EXPECT_EQ(colorFromHex("#000000"), (Color{0, 0, 0, 1}));
    // "#+a0a0f" and "# a0a0f" have the right length, but a sign or a space is no hex digit, though
    // common number parsers would take them.
    for (std::string_view bad : {"a0a0ff", "#a0a0f", "#a0a0fff", "#a0a0fg", "#+a0a0f", "# a0a0f", "#a0a0f ", "",
                                 "#", "0xa0a0f"}) {
        EXPECT_FALSE(colorFromHex(bad)) << bad;
    }
}

TEST(ColorHex, WritesClampedUpperCaseText) {
    EXPECT_EQ(colorToHex(Color{1.2f, -0.1f, 0.5f, 0.3f}), "#FF0080");  // 127.5 rounds up
    // NaN has no place in the range to clamp to and is written as 00.
    EXPECT_EQ(colorToHex(Color{NAN, 0, 1, 1}), "#0000FF");
    for (std::string_view text : {"#a0a0ff", "#0F1e2D", "#FFFFFF", "#000000", "#7f8081"}) {
        std::string upper(text);
        // std::toupper is undefined for negative values other than EOF, and a plain char may be
        // negative, hence the cast.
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
    // Values outside the enum get the name Head, whereas an unknown name above gives an empty
    // result and no fallback.
    EXPECT_EQ(bodyPartName(static_cast<BodyPart>(6)), "Head");
    EXPECT_EQ(bodyPartName(static_cast<BodyPart>(-1)), "Head");
}

// Six different colours, so that two keys mixed up would show. The lower-case torso checks that
// the case of the digits does not matter.
nlohmann::json validColors() {
    return {{"head", "#FF0000"},   {"torso", "#00ff00"},   {"leftArm", "#0000FF"},
            {"rightArm", "#FFFF00"}, {"leftLeg", "#00FFFF"}, {"rightLeg", "#FF00FF"}};
}

TEST(BodyColorsJson, AllSixKeysMustHoldHexText) {
    auto colors = bodyColorsFromJson(validColors());
    ASSERT_TRUE(colors);
    EXPECT_EQ((*colors)[0], (Color{1, 0, 0, 1}));
    EXPECT_EQ((*colors)[1], (Color{0, 1, 0, 1}));
    EXPECT_EQ((*colors)[5], (Color{1, 0, 1, 1}));

    // One bad key spoils the whole record, in the body colours and in the avatar alike.
    const std::vector<std::function<void(nlohmann::json&)>> spoil = {
        [](nlohmann::json& j) { j.erase("leftLeg"); },
        [](nlohmann::json& j) {
            // The record still has six keys, but key names are case-sensitive, unlike the names
            // bodyPartFromName takes.
            j.erase("leftLeg");
            j["LeftLeg"] = "#000000";
        },
        [](nlohmann::json& j) { j["leftLeg"] = 0x123456; },
        [](nlohmann::json& j) { j["leftLeg"] = "#12345"; },
        [](nlohmann::json& j) { j["leftLeg"] = nullptr; },
        [](nlohmann::json& j) { j["head"] = nlohmann::json::array({"#FFFFFF"}); },
    };
    for (std::size_t i = 0; i < spoil.size(); ++i) {
        nlohmann::json colors = validColors();
        spoil[i](colors);
        EXPECT_FALSE(bodyColorsFromJson(colors)) << i;
        EXPECT_FALSE(avatarFromJson({{"bodyColors", colors}})) << i;
    }
    for (const nlohmann::json& notAnObject : {nlohmann::json(), nlohmann::json("#FFFFFF"), nlohmann::json::array()}) {
        EXPECT_FALSE(bodyColorsFromJson(notAnObject));
    }
}

TEST(BodyColorsJson, WritesTheSixKeysAsHexText) {
    const Avatar defaults;
    const nlohmann::json j = bodyColorsToJson(defaults.bodyColors);
    EXPECT_EQ(j.size(), 6u);
    EXPECT_EQ(j.at("head"), "#EBD1B5");
    EXPECT_EQ(j.at("torso"), "#409E9E");
    EXPECT_EQ(j.at("rightLeg"), "#3B424F");
    // The comparison is between parsed colours, not texts, because "#00ff00" is written back as
    // "#00FF00".
    auto back = bodyColorsFromJson(bodyColorsToJson(*bodyColorsFromJson(validColors())));
    EXPECT_EQ(back, bodyColorsFromJson(validColors()));
}

TEST(AvatarJson, OnlyTheBodyColoursAreRequired) {
    auto avatar = avatarFromJson({{"bodyColors", validColors()}, {"extra", 1}});
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->bodyColors, *bodyColorsFromJson(validColors()));
    EXPECT_EQ(avatar->shirt, "");
    EXPECT_EQ(avatar->pants, "");
    EXPECT_EQ(avatar->face, "");
    EXPECT_TRUE(avatar->accessories.empty());

    for (const nlohmann::json& bad : {nlohmann::json(), nlohmann::json::array({validColors()}),
                                      nlohmann::json{{"shirt", "asset://1"}}, nlohmann::json{{"bodyColors", "red"}}}) {
        EXPECT_FALSE(avatarFromJson(bad)) << bad.dump();
    }
}

TEST(AvatarJson, ReferencesOfTheWrongTypeOrTooLongStayEmpty) {
    // 200 characters is the longest reference kept. One of 201 is dropped whole, not cut short.
    const std::string longest(200, 'x');
    const std::string tooLong(201, 'x');
    auto avatar = avatarFromJson(
        {{"bodyColors", validColors()}, {"shirt", tooLong}, {"pants", longest}, {"face", 12}});
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->shirt, "");
    EXPECT_EQ(avatar->pants, longest);
    EXPECT_EQ(avatar->face, "");

    // The number, the null and the 201-character text are skipped, while the empty string is kept.
    // That leaves 15 usable entries, of which the first ten stay: "a", "" and item0 to item7.
    nlohmann::json accessories = nlohmann::json::array({5, "a", "", tooLong, nullptr});
    for (int i = 0; i < 13; ++i) accessories.push_back("item" + std::to_string(i));
    avatar = avatarFromJson({{"bodyColors", validColors()}, {"accessories", accessories}, {"face", "asset://f"}});
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->face, "asset://f");
    EXPECT_EQ(avatar->accessories, (std::vector<std::string>{"a", "", "item0", "item1", "item2", "item3", "item4",
                                                             "item5", "item6", "item7"}));

    // These nested braces make a JSON object, {"a": "b"}, not a list. It gives no accessories, yet
    // the avatar still loads.
    avatar = avatarFromJson({{"bodyColors", validColors()}, {"accessories", {{"a", "b"}}}});
    ASSERT_TRUE(avatar);
    EXPECT_TRUE(avatar->accessories.empty());
}

}  // namespace
}  // namespace orvane
