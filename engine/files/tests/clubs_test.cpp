/*
 * Checks that clubsFromJson keeps the sound entries of a list in their order, skips the others one
 * by one, and gives an empty list for anything that is not an array.
 */
#include "engine/files/clubs.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using Clubs = std::vector<ClubMembership>;

TEST(ClubsJson, KeepsObjectsWithAPositiveIdAndAKnownRole) {
    const auto j = nlohmann::json::parse(R"([
        {"id": 5, "role": "Owner"},
        {"id": "6", "role": "Admin"},
        {"id": 7, "role": "owner"},
        {"id": 0, "role": "Member"},
        {"id": 8.5, "role": "Admin"},
        {"id": 18446744073709551615, "role": "Member"},
        {"id": -3, "role": "Member"},
        {"id": 9},
        {"role": "Member"},
        {"id": 10, "role": 1},
        "11:1",
        null
    ])");
    // An id has to be a number above zero but not a whole one, so 8.5 stays. The largest one is
    // held as a double, and roles match by exact case, which drops "owner".
    EXPECT_EQ(clubsFromJson(j),
              (Clubs{{5, ClubRole::Owner}, {8.5, ClubRole::Admin}, {18446744073709551615.0, ClubRole::Member}}));

    for (const nlohmann::json& notAList : {nlohmann::json(), nlohmann::json{{"id", 5}, {"role", "Owner"}},
                                           nlohmann::json("5:3"), nlohmann::json::array()}) {
        EXPECT_TRUE(clubsFromJson(notAList).empty()) << notAList.dump();
    }
}

TEST(ClubsJson, KeepsAtMostAHundred) {
    nlohmann::json j = nlohmann::json::array();
    j.push_back({{"id", 0}, {"role", "Owner"}});  // skipped, does not count
    // Were the skipped entry counted, the last id kept would be 99 and not 100.
    for (int i = 1; i <= 150; ++i) j.push_back({{"id", i}, {"role", "Member"}});
    const Clubs clubs = clubsFromJson(j);
    ASSERT_EQ(clubs.size(), 100u);
    EXPECT_EQ(clubs.front().clubId, 1);
    EXPECT_EQ(clubs.back().clubId, 100);
}

}  // namespace
}  // namespace orvane
