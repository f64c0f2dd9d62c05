/*
 * Feeds hand-written JSON to the functions that turn hub answers into plain values and structs,
 * and checks that odd input gives defaults instead of an exception. The small readers take a value
 * and a member name and fall back when the member is missing or of the wrong type. The readers of
 * whole answers differ in strictness: a game list drops single entries, a sign-in answer is
 * refused as a whole, and an asset comes back even from nonsense, with id 0.
 */
#include "hub/hub_reply.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using nlohmann::json;

TEST(HubReplies, MembersOfTheWrongTypeReadAsTheirFallbacks) {
    // Member "a" holds an object and "o" an array, so jsonArray and jsonObject below each meet the
    // wrong type.
    const json value = {{"n", 3},  {"u", 4u},          {"f", 2.5},          {"s", "7"},          {"b", 1},
                        {"t", "hi"}, {"yes", true}, {"a", json::object()}, {"o", json::array()}};
    EXPECT_EQ(jsonNumber(value, "n"), 3);
    EXPECT_EQ(jsonNumber(value, "u"), 4);
    EXPECT_EQ(jsonNumber(value, "f"), 2.5);
    // Text is not parsed as a number, even when it looks like one.
    EXPECT_EQ(jsonNumber(value, "s"), 0);
    EXPECT_EQ(jsonNumber(value, "t", -1), -1);
    EXPECT_EQ(jsonNumber(value, "missing"), 0);
    EXPECT_EQ(jsonNumber(json::array({1}), "n"), 0);
    EXPECT_EQ(jsonText(value, "t"), "hi");
    EXPECT_EQ(jsonText(value, "n"), "");
    EXPECT_EQ(jsonText(value, "n", "shirt"), "shirt");
    EXPECT_EQ(jsonText(nullptr, "t"), "");
    EXPECT_EQ(jsonText(json::array({"x"}), "s"), "");
    EXPECT_TRUE(jsonBool(value, "yes"));
    EXPECT_TRUE(jsonBool(value, "b", true));
    EXPECT_FALSE(jsonBool(value, "missing", false));
    EXPECT_TRUE(jsonArray(value, "a").empty());
    // A null would pass the check for emptiness as well; this one makes sure that a real array
    // comes back.
    EXPECT_TRUE(jsonArray(value, "a").is_array());
    EXPECT_TRUE(jsonObject(value, "o").is_object());
    EXPECT_EQ(jsonMember(value, "missing"), nullptr);
    EXPECT_EQ(jsonMember(json::array({1}), "0"), nullptr);
}

TEST(HubReplies, CountsAreClampedAndIdsMustNameSomething) {
    struct Case {
        json value;
        std::int32_t count;
        double id;
    };
    // Counts drop the fraction toward zero, so -3.5 gives -3, and stop at the limits of 32 bits.
    // Ids must be whole, above 0 and at most 2 to the power 53, up to which a double holds each
    // whole number exactly; 9007199254740994 lies beyond and gives 0, meaning no id.
    const Case cases[] = {
        {42.9, 42, 0},
        {-3.5, -3, 0},
        {1e300, 2147483647, 0},
        {-1e300, -2147483647 - 1, 0},
        {7, 7, 7},
        {9007199254740992.0, 2147483647, 9007199254740992.0},
        {9007199254740994.0, 2147483647, 0},
        {0, 0, 0},
        {"12", 0, 0},
        {nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        const json value = {{"k", c.value}};
        EXPECT_EQ(jsonCount(value, "k"), c.count) << c.value.dump();
        EXPECT_EQ(jsonId(value, "k"), c.id) << c.value.dump();
    }
    EXPECT_EQ(jsonCount(json::object(), "k", -1), -1);
}

TEST(HubReplies, AGameListSkipsTheEntriesThatNameNoGameAndReadsTheRest) {
    const json body = {{"games",
                        {{{"id", 5}, {"name", "Obby"}, {"playing", 3}, {"visits", 1}, {"creator", "ann"}},
                         {{"id", 1.5}, {"name", "half id"}},
                         {{"id", "6"}, {"name", "text id"}},
                         {{"id", -2}},
                         {{"name", "no id"}},
                         "not an object",
                         {{"id", 8}, {"name", 12}, {"creator", nullptr}, {"playing", -4}, {"visits", "many"},
                          {"version", 1.5}, {"listed", 1}, {"maxPlayers", 500}},
                         {{"id", 9}, {"version", 3}, {"hosting", "selfHosted"}, {"listed", false}, {"maxPlayers", 0},
                          {"takenDown", true}, {"takedownReason", "spam"}, {"serverKeyHint", "ab12"}}}}};
    const std::vector<HubGame> games = readGames(body, 100);
    // Ids 5, 8 and 9 are left. A fractional, textual, negative or missing id drops the entry,
    // while wrong types in other members do not.
    ASSERT_EQ(games.size(), 3u);
    EXPECT_EQ(games[0].id, 5);
    EXPECT_EQ(games[0].name, "Obby");
    EXPECT_EQ(games[0].creator, "ann");
    EXPECT_EQ(games[0].playing, 3);
    EXPECT_EQ(games[0].visits, 1);
    // The defaults of a game the hub says little about.
    EXPECT_EQ(games[0].version, 0);
    EXPECT_FALSE(games[0].selfHosted);
    EXPECT_EQ(games[0].maxPlayers, 20);
    EXPECT_TRUE(games[0].listed);
    EXPECT_FALSE(games[0].takenDown);

    EXPECT_EQ(games[1].id, 8);
    EXPECT_EQ(games[1].name, "");
    // Out of range or fractional numbers are brought into line: -4 playing becomes 0, version 1.5
    // becomes 1 and 500 players become 100.
    EXPECT_EQ(games[1].playing, 0);
    EXPECT_EQ(games[1].visits, 0);
    EXPECT_EQ(games[1].version, 1);
    EXPECT_TRUE(games[1].listed);
    EXPECT_EQ(games[1].maxPlayers, 100);

    EXPECT_EQ(games[2].version, 3);
    EXPECT_TRUE(games[2].selfHosted);
    EXPECT_FALSE(games[2].listed);
    // A limit of 0 is raised to 1, unlike a missing one, which reads as 20.
    EXPECT_EQ(games[2].maxPlayers, 1);
    EXPECT_TRUE(games[2].takenDown);
    EXPECT_EQ(games[2].takedownReason, "spam");
    EXPECT_EQ(games[2].serverKeyHint, "ab12");

    EXPECT_TRUE(readGames(nullptr, 100).empty());
    EXPECT_TRUE(readGames({{"games", "no"}}, 100).empty());
    json huge = {{"games", json::array()}};
    for (int i = 1; i <= 5000; ++i) huge["games"].push_back({{"id", i}});
    // This entry is no game. Had it used up one of the 500 places, the last id below would be 499.
    huge["games"].insert(huge["games"].begin(), json("skipped, not counted"));
    const std::vector<HubGame> first = readGames(huge, 500);
    ASSERT_EQ(first.size(), 500u);
    EXPECT_EQ(first.front().id, 1);
    EXPECT_EQ(first.back().id, 500);
}

TEST(HubReplies, TheSignInAnswerNeedsATokenAndAWholeUser) {
    const auto good = readSignInAnswer({{"token", "t"}, {"user", {{"id", 4}, {"name", "ann"}}}}, "https://h");
    ASSERT_TRUE(good);
    // The address is the one passed in; the answer itself does not carry it.
    EXPECT_EQ(good->url, "https://h");
    EXPECT_EQ(good->token, "t");
    EXPECT_EQ(good->name, "ann");
    EXPECT_EQ(good->id, 4);
    // After the null, each row lacks or spoils one part of the good answer, and that alone refuses
    // the whole, so no half-filled account comes back.
    const json bad[] = {
        nullptr,
        {{"user", {{"id", 4}, {"name", "ann"}}}},
        {{"token", 5}, {"user", {{"id", 4}, {"name", "ann"}}}},
        {{"token", ""}, {"user", {{"id", 4}, {"name", "ann"}}}},
        {{"token", "t"}},
        {{"token", "t"}, {"user", "ann"}},
        {{"token", "t"}, {"user", {{"name", "ann"}}}},
        {{"token", "t"}, {"user", {{"id", "4"}, {"name", "ann"}}}},
        {{"token", "t"}, {"user", {{"id", 4}}}},
        {{"token", "t"}, {"user", {{"id", 4}, {"name", 7}}}},
    };
    for (const json& body : bad) EXPECT_FALSE(readSignInAnswer(body, "https://h")) << body.dump();
}

TEST(HubReplies, AnAssetReadsWithItsDefaults) {
    const HubAsset full = readAsset({{"id", 12},
                                     {"reference", "asset://12"},
                                     {"name", "Tee"},
                                     {"type", "image"},
                                     {"width", 64},
                                     {"height", 32.7},
                                     {"seconds", 1.5},
                                     {"removed", true},
                                     {"removalReason", "rude"}});
    EXPECT_EQ(full.id, 12u);
    EXPECT_EQ(full.reference, "asset://12");
    EXPECT_EQ(full.name, "Tee");
    EXPECT_EQ(full.type, "image");
    EXPECT_EQ(full.width, 64);
    EXPECT_EQ(full.height, 32);
    EXPECT_EQ(full.seconds, 1.5);
    EXPECT_TRUE(full.removed);
    EXPECT_EQ(full.removalReason, "rude");

    // Sizes beyond 32 bits stop at the nearest limit instead of overflowing, and an id given as
    // text counts as none.
    const HubAsset wrong = readAsset({{"id", "7"}, {"width", 1e300}, {"height", -1e300}, {"seconds", "long"}});
    EXPECT_EQ(wrong.id, 0u);
    EXPECT_EQ(wrong.width, INT32_MAX);
    EXPECT_EQ(wrong.height, INT32_MIN);
    EXPECT_EQ(wrong.seconds, 0);
    for (const json& odd : {json(nullptr), json("asset"), json::array(), json{{"id", "12"}}, json{{"id", -12}}, json{{"id", 2.5}},
                            json{{"id", 12}, {"name", 5}, {"width", "wide"}, {"removed", "yes"}}}) {
        const HubAsset asset = readAsset(odd);
        // Only the last row has a width, and with it a valid id, which survives the wrong types
        // beside it. For values that are not objects, contains is simply false.
        EXPECT_EQ(asset.id, odd.contains("width") ? 12u : 0u) << odd.dump();
        EXPECT_EQ(asset.name, "") << odd.dump();
        EXPECT_EQ(asset.width, 0) << odd.dump();
        EXPECT_FALSE(asset.removed) << odd.dump();
    }
}

}  // namespace
}  // namespace orvane
