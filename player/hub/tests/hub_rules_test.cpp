/*
 * Checks the hub's rules that need no hub and no screen: how counts are written, a game's colour
 * and first character, which hub addresses are accepted, what a sign-in sends, how a join reply is
 * read and how a report dialog is titled. Each test passes literal values to free functions and
 * compares what comes back, so the tests share no state and can run in any order. Loops over a
 * table stream the input into the failure message, which tells the broken row.
 */
#include "player/hub/hub_rules.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(HubRules, FormatCount) {
    // Values are rounded before they are grouped: 999999.6 becomes 1,000,000. The minus sign takes
    // no part in the grouping, and -0.3 rounds to a plain "0", not "-0".
    const std::pair<double, const char*> cases[] = {
        {0, "0"},           {7, "7"},         {999, "999"},     {1000, "1,000"}, {1234567, "1,234,567"},
        {-1500, "-1,500"},  {-25, "-25"},     {25, "25"},       {100000, "100,000"}, {-0.3, "0"},
        {999999.6, "1,000,000"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(formatCount(value), text) << value;
}

TEST(HubRules, FormatShortCount) {
    // Up to 9999 the digits stay whole; 10000 starts the K form. 999999 gives "1000K", because the
    // unit is chosen from the value and not from its rounded text.
    const std::pair<double, const char*> cases[] = {
        {0, "0"}, {1, "1"}, {9999, "9999"}, {10000, "10K"}, {12345, "12K"}, {999999, "1000K"},
        {1000000, "1.0M"}, {2500000, "2.5M"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(formatShortCount(value), text) << value;
}

TEST(HubRules, GameColorsAndFirstCharacters) {
    EXPECT_EQ(gameColor(0).r, gameColor(6).r);
    EXPECT_NE(gameColor(1).r, gameColor(2).r);
    EXPECT_FLOAT_EQ(gameColor(2).b, 0.92f);
    // Ids no integer holds still get a colour.
    EXPECT_FLOAT_EQ(gameColor(-5).r, 0.91f);
    // Far beyond any 64-bit integer, so it must not be cast directly; it gets the same red as -5.
    EXPECT_FLOAT_EQ(gameColor(1e300).r, 0.91f);
    EXPECT_EQ(firstCharacter("Obby"), "O");
    // Two bytes in UTF-8, and the next one three: the whole character must come back, not its
    // first byte.
    EXPECT_EQ(firstCharacter("Ёлка"), "Ё");
    EXPECT_EQ(firstCharacter("城堡"), "城");
    EXPECT_EQ(firstCharacter(""), "?");
    EXPECT_EQ(firstCharacter("\xE5\x9F"), "?");  // cut short
}

TEST(HubRules, HubAddressMustBeSecureUnlessLoopback) {
    const std::pair<const char*, bool> cases[] = {
        {"https://hub.orvane.net", true},  {"HTTPS://hub.example", true},   {"http://127.0.0.1:8080", true},
        {"http://127.1.2.3", true},        {"http://localhost:9000", true}, {"http://[::1]:80", true},
        {"http://hub.orvane.net", false},  {"http://127.0.0.1.evil.net", false},
        {"http://localhost.evil.net", false}, {"http://127.0.0.1@evil.net", false}, {"ftp://x", false},
        {"", false},                       {"https://", false},             {"http://10.0.0.1", false},
    };
    for (const auto& [address, allowed] : cases) EXPECT_EQ(hubAddressProblem(address).empty(), allowed) << address;
}

TEST(HubRules, SignInBodies) {
    // Without a new account, the zero birthday and the missing invite code are no problem.
    SignInBody b = signInBody(false, "ann", "pw", 0, 0, 0, true, "");
    EXPECT_EQ(b.problem, "");
    EXPECT_EQ(b.body, (nlohmann::json{{"name", "ann"}, {"password", "pw"}}));

    EXPECT_EQ(signInBody(false, "", "pw", 0, 0, 0, false, "").problem, "Enter your name and password");
    EXPECT_EQ(signInBody(true, "ann", "", 1, 1, 2000, false, "").problem, "Enter your name and password");
    EXPECT_EQ(signInBody(true, "ann", "pw", 1, 0, 2000, false, "").problem, "Choose your birthday");
    EXPECT_EQ(signInBody(true, "ann", "pw", 1, 2, 2000, true, "").problem, "Enter the invite code you were given");

    // The name goes out with its spaces, and the date is put together from day, month and year as
    // given. Comparing the whole body also shows that an invite code nobody asked for is left out.
    b = signInBody(true, " ann ", "pw", 31, 2, 1990, false, "ignored");
    EXPECT_EQ(b.body, (nlohmann::json{{"name", " ann "}, {"password", "pw"}, {"birthDate", "1990-02-31"}}));
    b = signInBody(true, "ann", "pw", 5, 11, 1990, true, "CODE");
    EXPECT_EQ(b.body["inviteCode"], "CODE");
    EXPECT_EQ(b.body["birthDate"], "1990-11-05");
}

TEST(HubRules, JoinReplyNeedsEveryField) {
    const nlohmann::json good = {{"status", "ready"},
                                 {"address", "127.0.0.1"},
                                 {"port", 27015},
                                 {"token", "tok"},
                                 {"package", {{"hash", "h"}, {"url", "/p"}, {"size", 2048}}}};
    const auto reply = readJoinReply(good);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->address, "127.0.0.1:27015");
    EXPECT_EQ(reply->size, 2048);
    const char* required[] = {"address", "port", "token", "package"};
    for (const char* key : required) {
        // A fresh copy each time, so exactly one field is missing.
        nlohmann::json body = good;
        body.erase(key);
        EXPECT_FALSE(readJoinReply(body)) << key;
    }
    for (const char* key : {"hash", "url"}) {
        nlohmann::json body = good;
        body["package"].erase(key);
        EXPECT_FALSE(readJoinReply(body)) << key;
    }
    // A port must be a whole number from 1 to 65535; text is not converted.
    for (const nlohmann::json& port : {nlohmann::json(0), nlohmann::json(70000), nlohmann::json("27015"),
                                       nlohmann::json(27015.5)}) {
        nlohmann::json body = good;
        body["port"] = port;
        EXPECT_FALSE(readJoinReply(body)) << port.dump();
    }
    nlohmann::json noSize = good;
    noSize["package"].erase("size");
    EXPECT_EQ(readJoinReply(noSize)->size, 0);
}

TEST(HubRules, ReportTitles) {
    EXPECT_STREQ(reportTitleFor("items"), "Report an item");
    EXPECT_STREQ(reportTitleFor("messages"), "Report a message");
    EXPECT_STREQ(reportTitleFor("clubs"), "Report a club");
    EXPECT_STREQ(reportTitleFor("users"), "Report a player");
    EXPECT_STREQ(reportTitleFor("games"), "Report a game");
    // An unknown kind falls back to the game title.
    EXPECT_STREQ(reportTitleFor("anything"), "Report a game");
}

}  // namespace
}  // namespace orvane
