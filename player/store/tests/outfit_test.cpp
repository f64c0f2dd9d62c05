/*
 * Follows an avatar outfit from the hub's JSON to the save body: reading, comparing, ticking
 * accessories and setting pictures. An Outfit holds the worn items by id and, in its look, the
 * colours and references to draw them with, so several tests check that both sides change
 * together. The AvatarPage tests then take a saved and an edited outfit through profile refreshes,
 * undo and the answers to a save.
 */
#include "player/store/outfit.h"

#include <gtest/gtest.h>

#include "engine/files/avatar.h"

namespace orvane {
namespace {

using nlohmann::json;

json colors() {
    return {{"head", "#FFCC99"}, {"torso", "#336699"}, {"leftArm", "#FFCC99"},
            {"rightArm", "#FFCC99"}, {"leftLeg", "#222222"}, {"rightLeg", "#222222"}};
}

// Fills the item list and the look's model list in step, so one index means the same accessory in
// both: a count of 2 gives ids 1 and 2 with model-1 and model-2.
Outfit withAccessories(int count, double firstId = 1) {
    Outfit outfit;
    for (int i = 0; i < count; ++i) {
        outfit.accessories.push_back({firstId + i, "a" + std::to_string(i)});
        outfit.look.accessories.push_back("model-" + std::to_string(static_cast<int>(firstId) + i));
    }
    return outfit;
}

TEST(OutfitReading, ReadsPiecesAndFallsBackToNoneOnBadFields) {
    json accessories = json::array();
    for (int i = 1; i <= 12; ++i) accessories.push_back({{"id", i}, {"name", "hat"}, {"model", "m" + std::to_string(i)}});
    // The bad entry goes in front to show that it uses up none of the ten places: ids 1 to 10 are
    // kept, not 1 to 9.
    accessories.insert(accessories.begin(), "not an object");
    const json value = {{"bodyColors", colors()},
                        {"shirt", {{"id", 7}, {"name", "Tee"}, {"texture", "tex-7"}}},
                        {"pants", "broken"},
                        {"face", {{"id", "8"}, {"name", 3}, {"texture", 9}}},
                        {"accessories", accessories}};
    const auto outfit = readOutfit(value);
    ASSERT_TRUE(outfit);
    EXPECT_EQ(outfit->shirt.id, 7);
    EXPECT_EQ(outfit->shirt.name, "Tee");
    EXPECT_EQ(outfit->look.shirt, "tex-7");
    EXPECT_EQ(outfit->pants.id, 0);
    EXPECT_EQ(outfit->look.pants, "");
    // The id was sent as a string and the texture as a number. Each wrong type reads as none
    // without failing the rest of the outfit.
    EXPECT_EQ(outfit->face.id, 0);
    EXPECT_EQ(outfit->look.face, "");
    ASSERT_EQ(outfit->accessories.size(), 10u);  // twelve sent, the first ten kept
    EXPECT_EQ(outfit->accessories.back().id, 10);
    EXPECT_EQ(outfit->look.accessories.size(), 10u);
    EXPECT_EQ(outfit->look.accessories.front(), "m1");
}

TEST(OutfitReading, NoOutfitWithoutBodyColours) {
    // Body colours are the one part without a fallback: absent, of the wrong type or with just the
    // head given, they leave no outfit at all.
    for (const json& value : {json(nullptr), json::array(), json{{"shirt", {{"id", 1}}}}, json{{"bodyColors", "red"}},
                              json{{"bodyColors", {{"head", "#FFFFFF"}}}}})
        EXPECT_FALSE(readOutfit(value)) << value.dump();
}

TEST(OutfitEquality, ComparesColoursAsHexAndItemIdsOnly) {
    Outfit a = withAccessories(2);
    a.shirt = {5, "Tee"};
    Outfit b = a;
    b.shirt.name = "Other name";
    b.look.shirt = "other-ref";
    b.look.bodyColors[0].r += 0.4f / 255;  // below #RRGGBB precision
    EXPECT_TRUE(a == b);

    Outfit c = a;
    // Two whole steps of 1/255 do change the hex digits, unlike the 0.4 step above.
    c.look.bodyColors[0].r += 2.0f / 255;
    EXPECT_FALSE(a == c);
    Outfit d = a;
    // The ids stay the same and just their order differs, which is enough to make outfits unequal.
    std::swap(d.accessories[0], d.accessories[1]);
    EXPECT_FALSE(a == d);
    Outfit e = a;
    e.accessories.pop_back();
    EXPECT_FALSE(a == e);
    EXPECT_TRUE(a.wears(5));
    EXPECT_TRUE(a.wears(2));
    EXPECT_FALSE(a.wears(99));
}

TEST(OutfitSaving, BodyUsesIntegersAndNullForNone) {
    Outfit outfit = withAccessories(1, 42);
    // Ids are doubles, so the fraction has to go before saving: 12.9 is cut to 12, not rounded to
    // 13. NaN is possible for the same reason and becomes null below.
    outfit.shirt = {12.9, "Tee"};
    const json body = avatarSaveBody(outfit);
    EXPECT_EQ(body["shirt"], json(12));
    EXPECT_TRUE(body["pants"].is_null());
    EXPECT_TRUE(body["face"].is_null());
    EXPECT_EQ(body["accessories"], json::array({42}));
    EXPECT_EQ(body["bodyColors"], bodyColorsToJson(outfit.look.bodyColors));
    EXPECT_TRUE(itemIdJson(0).is_null());
    EXPECT_TRUE(itemIdJson(std::numeric_limits<double>::quiet_NaN()).is_null());
}

TEST(Wardrobe, AccessoryTickBoxesStopAtTen) {
    Outfit outfit = withAccessories(9);
    EXPECT_TRUE(setAccessoryTicked(outfit, {100, "hat"}, "m100", true));
    EXPECT_EQ(outfit.accessories.size(), 10u);
    EXPECT_FALSE(setAccessoryTicked(outfit, {101, "cap"}, "m101", true));  // the box is disabled
    EXPECT_FALSE(outfit.wears(101));
    // Unticking finds the accessory by id alone, so the name and reference can be empty. Id 3 sits
    // at index 2; once it is gone, model-4 moves up into that index and a tenth place is free
    // again.
    EXPECT_TRUE(setAccessoryTicked(outfit, {3, ""}, "", false));
    EXPECT_EQ(outfit.look.accessories.size(), 9u);
    EXPECT_EQ(outfit.look.accessories[2], "model-4");  // the reference at the same position went
    EXPECT_TRUE(setAccessoryTicked(outfit, {101, "cap"}, "m101", true));
}

TEST(Wardrobe, NoneEmptiesTheReference) {
    Outfit outfit;
    setPicture(outfit, PictureSlot::Face, {9, "Grin"}, "face-9");
    EXPECT_EQ(outfit.look.face, "face-9");
    // An empty item has id 0, which means none, so the reference passed with it must not be
    // stored.
    setPicture(outfit, PictureSlot::Face, {}, "ignored");  // "The smile"
    EXPECT_EQ(outfit.face.id, 0);
    EXPECT_EQ(outfit.look.face, "");
}

TEST(AvatarPage, ColourChangesAndUndo) {
    AvatarPageState page;
    page.profileOutfit(*readOutfit({{"bodyColors", colors()}}));
    const Color old = page.editedOutfit.look.bodyColors[1];
    page.setPartColor(kBodyPalette[14]);
    EXPECT_TRUE(page.changed());
    // Whether there is something to save depends on comparing the edited outfit with the saved
    // one, not on whether an edit took place.
    page.setPartColor(old);  // back to the old colour: nothing to save
    EXPECT_FALSE(page.changed());
    // There are six body parts, so index 7 must leave the colours untouched.
    page.selectedPart = 7;
    page.setPartColor(kBodyPalette[0]);  // no such part
    EXPECT_FALSE(page.changed());
    page.selectedPart = 0;
    page.setPartColor(kBodyPalette[3]);
    page.saveMessage = "x";
    page.undo();
    EXPECT_FALSE(page.changed());
    EXPECT_EQ(page.saveMessage, "");
}

TEST(AvatarPage, ProfileRefreshKeepsUnsavedChanges) {
    AvatarPageState page;
    Outfit first = *readOutfit({{"bodyColors", colors()}});
    page.profileOutfit(first);
    page.setPartColor(kBodyPalette[20]);
    Outfit refreshed = first;
    refreshed.shirt = {4, "Tee"};
    refreshed.look.shirt = "t4";
    // This refresh arrives while a colour edit is pending: the saved outfit takes the new shirt,
    // but the edited one keeps its colour, so the user's work is not lost.
    page.profileOutfit(refreshed);
    EXPECT_EQ(page.savedOutfit.shirt.id, 4);
    EXPECT_EQ(page.editedOutfit.look.bodyColors[1], kBodyPalette[20]);
    // Without changes a refresh replaces the edited outfit too.
    page.undo();
    Outfit again = refreshed;
    again.pants = {6, "Jeans"};
    page.profileOutfit(again);
    EXPECT_EQ(page.editedOutfit.pants.id, 6);
}

TEST(AvatarPage, SaveAnswers) {
    AvatarPageState page;
    page.profileOutfit(*readOutfit({{"bodyColors", colors()}}));
    page.setPartColor(kBodyPalette[2]);
    page.saveAnswer("The hub is busy", std::nullopt);
    EXPECT_FALSE(page.saveSucceeded);
    EXPECT_EQ(page.saveMessage, "The hub is busy");
    EXPECT_TRUE(page.changed());  // the edits stay for another try
    // Neither an error nor an outfit came back, so the save cannot count as done and a general
    // message is shown.
    page.saveAnswer("", std::nullopt);
    EXPECT_EQ(page.saveMessage, kHubAnswerNotUnderstood);
    Outfit confirmed = page.editedOutfit;
    // The confirmed outfit becomes the saved one, which is why nothing is left to save afterwards.
    page.saveAnswer("", confirmed);
    EXPECT_TRUE(page.saveSucceeded);
    EXPECT_EQ(page.saveMessage, kSavedText);
    EXPECT_FALSE(page.changed());
    page.dropStaleSaved();
    EXPECT_EQ(page.saveMessage, kSavedText);
    // The success text may stay only while the saved state is still what the page shows; the next
    // edit makes it stale.
    page.setPartColor(kBodyPalette[9]);
    page.dropStaleSaved();
    EXPECT_EQ(page.saveMessage, "");
}

}  // namespace
}  // namespace orvane
