/*
 * Checks the social rules without a hub or a screen: prepared JSON answers go through the readers,
 * and plain values through the text, form, permission and timer functions. The reader tests mix
 * wrong types into good data, since a bad field should fall back to its default and a bad list
 * entry be skipped, without losing the rest. The text tests compare exact strings, including UTF-8
 * boundaries and plural forms. Time-dependent rules take their clock as an argument or advance
 * their timers by hand, so nothing waits. The message time test alone depends on the process's
 * time zone, which its fixture sets and restores.
 */
#include "player/social/social_rules.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

namespace orvane {
namespace {

using nlohmann::json;

HubResponse ok(json body) { return HubResponse{200, std::move(body), ""}; }
// The body is null, as with an answer that brought no JSON, so the readers must cope without one.
HubResponse failed(int status, std::string error) { return HubResponse{status, nullptr, std::move(error)}; }

// Local time is UTC for the time texts.
class UtcZone : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("TZ");
        hadZone_ = old != nullptr;
        // Copied before setenv() runs, since changing the variable may invalidate the pointer from
        // getenv().
        if (hadZone_) oldZone_ = old;
        setenv("TZ", "UTC", 1);
        // The C library may keep the zone it read earlier; this makes it read TZ again.
        tzset();
    }
    void TearDown() override {
        // A variable that was unset is removed again and not left empty, so later tests in the
        // process see the environment they started with.
        if (hadZone_) setenv("TZ", oldZone_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    bool hadZone_ = false;
    std::string oldZone_;
};

// Builds a time from calendar numbers. std::tm counts years from 1900 and months from 0, so June
// 2024 is stored as 124 and 5. timegm() reads the fields as UTC whatever TZ says.
std::time_t utc(int year, int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return timegm(&t);
}

TEST(SocialReaders, PersonKeepsTheDefaultAvatarWhenTheAvatarIsUnreadable) {
    const Person person = parsePerson({{"id", 12}, {"name", "Ada"}, {"avatar", "red"}});
    EXPECT_EQ(person.id, 12);
    EXPECT_EQ(person.name, "Ada");
    EXPECT_EQ(person.avatar.bodyColors, Avatar{}.bodyColors);
    // An array where an object belongs gives a default person, not an exception.
    EXPECT_EQ(parsePerson(json::array()).name, "");
}

TEST(SocialReaders, FriendsListsKeepTheHubsOrderAndSkipEntriesThatAreNotObjects) {
    // Of the five friends entries only the 7 is dropped. Di stays although "playing" is text and
    // "online" is not a boolean; both fall back to their defaults. The last entry is an object, so
    // it stays too, with a person whose id is 0.
    const json body = {
        {"friends",
         {{{"person", {{"id", 2}, {"name", "Bo"}}}, {"online", true}},
          7,
          {{"person", {{"id", 3}, {"name", "Cy"}}}, {"playing", {{"gameId", 9}, {"game", "Race"}}}},
          {{"person", {{"id", 4}, {"name", "Di"}}}, {"playing", "Race"}, {"online", "yes"}},
          {{"person", "Ed"}}}},
        {"incoming", {{{"person", {{"id", 5}, {"name", "Fay"}}}}, "x", nullptr}},
        {"outgoing", {{{"person", {{"id", 5}, {"name", "Fay"}}}}}},
        {"blocked", "none"}};
    const FriendsData data = readFriends(ok(body));
    EXPECT_TRUE(data.error.empty());
    ASSERT_EQ(data.friends.size(), 4u);
    EXPECT_EQ(data.friends[0].person.name, "Bo");
    EXPECT_TRUE(data.friends[0].online);
    EXPECT_EQ(data.friends[1].gameId, 9);
    EXPECT_EQ(data.friends[1].game, "Race");
    EXPECT_FALSE(data.friends[1].online);
    EXPECT_EQ(data.friends[2].gameId, 0);
    EXPECT_FALSE(data.friends[2].online);
    EXPECT_EQ(data.friends[3].person.id, 0);
    // The text and the null are skipped, which leaves Fay.
    ASSERT_EQ(data.incoming.size(), 1u);
    ASSERT_EQ(data.outgoing.size(), 1u);
    EXPECT_TRUE(data.blocked.empty());
}

TEST(SocialReaders, FailedAnswersCarryTheErrorAndTheSignOutFlag) {
    const FriendsData refused = readFriends(failed(401, "Sign in first"));
    EXPECT_TRUE(refused.unauthorized);
    EXPECT_EQ(refused.error, "Sign in first");
    EXPECT_TRUE(refused.friends.empty());
    // Only a 401 asks for a sign-out; a server error just carries its text.
    EXPECT_FALSE(readFriends(failed(500, "x")).unauthorized);

    const Notifications counts = readNotifications(failed(401, "x"));
    EXPECT_FALSE(counts.ok);
    EXPECT_TRUE(counts.unauthorized);
    // Fractions are cut off, so 150.7 reads as 150. Text is not converted, so "2" reads as 0. A
    // number too large for an int stops at its maximum, 2147483647.
    const Notifications read = readNotifications(ok({{"unreadMessages", 150.7}, {"friendRequests", "2"}, {"clubRequests", 1e20}}));
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.unreadMessages, 150);
    EXPECT_EQ(read.friendRequests, 0);
    EXPECT_EQ(read.clubRequests, 2147483647);
}

TEST(SocialReaders, InboxAndChat) {
    const Inbox inbox = readInbox(ok({{"conversations",
                                       {{{"person", {{"id", 2}, {"name", "Bo"}}},
                                         {"last", {{"body", "hi\nthere"}, {"fromMe", true}}},
                                         {"unread", 150}},
                                        {{"person", {{"id", 3}}}, {"last", 5}}}}}));
    ASSERT_EQ(inbox.conversations.size(), 2u);
    EXPECT_EQ(inbox.conversations[0].unread, 150);
    // The line break becomes a space so the preview fits one line, and fromMe adds the "You: "
    // prefix.
    EXPECT_EQ(conversationPreview(inbox.conversations[0]), "You: hi there");
    // "last" is a number here, so there is no message to preview, but the conversation itself is
    // kept.
    EXPECT_EQ(conversationPreview(inbox.conversations[1]), "");
    EXPECT_EQ(readInbox(failed(0, "Could not reach the hub (refused)")).error, "Could not reach the hub (refused)");

    const Chat chat = readChat(2, ok({{"person", {{"id", 2}, {"name", "Bo"}}},
                                      {"canSend", true},
                                      {"messages", {{{"id", 1}, {"fromMe", true}, {"body", "a"}, {"createdAt", "2024-03-05T14:07"}},
                                                    {{"id", "2"}, {"body", 3}}}}}));
    EXPECT_EQ(chat.personId, 2);
    EXPECT_TRUE(chat.canSend);
    ASSERT_EQ(chat.messages.size(), 2u);
    EXPECT_TRUE(chat.messages[0].fromMe);
    // An id sent as text is not parsed and reads as 0; the message still takes its place in the
    // list.
    EXPECT_EQ(chat.messages[1].id, 0);
    EXPECT_EQ(chat.messages[1].body, "");
    const Chat missing = readChat(8, failed(404, "No such player"));
    // The id comes from the argument, since a failed answer holds none. SocialState::poll() needs
    // it to match the error with the open conversation.
    EXPECT_EQ(missing.personId, 8);
    EXPECT_FALSE(missing.canSend);
}

TEST(SocialReaders, ClubsReadWithTheirDefaults) {
    // An empty object shows the defaults: a club is open unless the hub says otherwise.
    const Club bare = parseClub(json::object());
    EXPECT_TRUE(bare.open);
    EXPECT_FALSE(bare.requested);
    EXPECT_FALSE(bare.takenDown);
    EXPECT_EQ(bare.ownerName, "");

    const Club club = parseClub({{"id", 42}, {"name", "Builders"}, {"description", "We build"}, {"icon", "asset://7"},
                                 {"open", false}, {"memberCount", 1234.9}, {"owner", {{"name", "Ada"}}},
                                 {"myRole", "admin"}, {"requested", true}, {"takenDown", true}});
    EXPECT_EQ(club.id, 42);
    EXPECT_FALSE(club.open);
    EXPECT_EQ(club.memberCount, 1234);
    EXPECT_EQ(club.ownerName, "Ada");
    EXPECT_EQ(club.myRole, "admin");
    EXPECT_TRUE(club.requested);
    EXPECT_TRUE(club.takenDown);

    // A failed list keeps what its body holds: nothing.
    const ClubList list = readClubList(failed(500, "Broken"));
    EXPECT_EQ(list.error, "Broken");
    EXPECT_TRUE(list.clubs.empty());

    // A page is built in steps: the club first, then each list read into the same object from its
    // own answer body.
    ClubPage page = readClubPage(42, ok({{"id", 42}, {"name", "Builders"}, {"myRole", "owner"}}));
    readClubMembers(page, {{"members", {{{"person", {{"id", 1}, {"name", "Ada"}}}, {"role", "owner"}}, 3}}});
    readClubPosts(page, {{"posts", {{{"id", 5}, {"author", {{"name", "Ada"}}}, {"body", "Hello"}}}}});
    // A null body leaves the list empty and the rest of the page as it was.
    readClubRequests(page, nullptr);
    EXPECT_EQ(page.clubId, 42);
    ASSERT_EQ(page.members.size(), 1u);
    EXPECT_EQ(page.members[0].role, "owner");
    ASSERT_EQ(page.posts.size(), 1u);
    EXPECT_EQ(page.posts[0].author, "Ada");
    EXPECT_TRUE(page.requests.empty());
    // As with chats, a failed page keeps the id that was asked for, so poll() can match it with
    // the open club.
    EXPECT_EQ(readClubPage(43, failed(404, "No such club")).clubId, 43);
}

TEST(SocialReaders, ListsKeepAtMostTheirLimit) {
    json clubs = json::array();
    // Five entries more than the limit show that the extra ones are cut off and the list is not
    // refused.
    for (std::size_t i = 0; i < kMaxSocialEntries + 5; ++i) clubs.push_back({{"id", i + 1}});
    EXPECT_EQ(readClubList(ok({{"clubs", clubs}})).clubs.size(), kMaxSocialEntries);
}

TEST(SocialReaders, ProfileTakesTheEntrysRoleAndThePlayingObject) {
    // The club entry holds both "myRole" and "role"; the second one wins here, so the result is
    // "member". Likewise "playing" has two meanings: a player count inside a game, and an object
    // naming the current game on the profile itself.
    const UserProfile profile = readUserProfile(
        ok({{"id", 9}, {"name", "Bo"}, {"aboutMe", "hi"}, {"joinedAt", "2024-03-01"}, {"friendCount", 1},
            {"clubs", {{{"id", 4}, {"name", "C"}, {"myRole", "owner"}, {"role", "member"}}}},
            {"games", {{{"id", 3}, {"name", "Race"}, {"playing", 2}, {"visits", 1}}, "bad"}},
            {"relation", "friends"}, {"playing", {{"gameId", 3}, {"game", "Race"}}}}));
    EXPECT_EQ(profile.person.id, 9);
    ASSERT_EQ(profile.clubs.size(), 1u);
    EXPECT_EQ(profile.clubs[0].myRole, "member");
    ASSERT_EQ(profile.games.size(), 1u);
    EXPECT_EQ(profile.games[0].playing, 2);
    EXPECT_EQ(profile.gameId, 3);
    EXPECT_FALSE(profile.blocked);
    EXPECT_EQ(profileInfoLine(profile), "Joined Mar 2024  ·  1 friend");
    EXPECT_TRUE(readUserProfile(failed(401, "x")).unauthorized);

    EXPECT_EQ(profilePath(12, "Bo"), "/api/users/12");
    // Id 0 means the person is known only by name, which then goes into the query. Unless it is
    // encoded, the "&" would begin another parameter.
    EXPECT_EQ(profilePath(0, "Bo Dee&x"), "/api/users?name=Bo%20Dee%26x");
}

TEST(SocialTexts, JoinedText) {
    // Only the year and month matter, so a day or time after them is ignored. The month must be 01
    // to 12; 00, 13 or a missing month gives an empty text.
    const std::pair<const char*, const char*> cases[] = {
        {"2024-03", "Joined Mar 2024"},     {"2024-12-31T10:00", "Joined Dec 2024"}, {"2024-01", "Joined Jan 2024"},
        {"2024-13", ""},                    {"2024-00", ""},                         {"2024", ""},
        {"", ""},                           {"March 2024", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(joinedText(in), out) << in;
    UserProfile noDate;
    noDate.friendCount = 1234;
    // Without a join date the separator still leads the line, and 1234 gets a thousands comma.
    EXPECT_EQ(profileInfoLine(noDate), "  ·  1,234 friends");
}

TEST_F(UtcZone, MessageTime) {
    // The present moment is passed in, so the results do not depend on when the test runs. A
    // message of 9 June at 23:59 is less than 19 hours old but still shows its date: the calendar
    // day decides, not the age. Text without a readable date and time comes back unchanged.
    const std::time_t now = utc(2024, 6, 10, 18, 30);
    const std::pair<const char*, const char*> cases[] = {
        {"2024-06-10T14:07", "14:07"},
        {"2024-06-10T00:00:59Z", "00:00"},
        {"2024-03-05T14:07", "Mar 05 14:07"},
        {"2023-06-10T14:07", "Jun 10 14:07"},  // same day of another year
        {"2024-06-09T23:59", "Jun 09 23:59"},
        {"yesterday", "yesterday"},
        {"2024-06-10", "2024-06-10"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(messageTime(in, now), out) << in;
}

TEST(SocialTexts, WhitespaceRule) {
    EXPECT_TRUE(isBlankMessage(""));
    EXPECT_TRUE(isBlankMessage(" \t\r\n  \n"));
    EXPECT_FALSE(isBlankMessage("  hi  "));
    EXPECT_FALSE(isBlankMessage("\v"));  // only the four named characters count as blank
}

TEST(SocialTexts, RolesAndClubLines) {
    EXPECT_STREQ(roleTitle("owner"), "Owner");
    EXPECT_STREQ(roleTitle("admin"), "Admin");
    // An unknown role reads as an ordinary member, so an unfamiliar value from the hub gives no
    // extra standing.
    EXPECT_STREQ(roleTitle("boss"), "Member");
    EXPECT_STREQ(roleWithArticle("owner"), "the owner");
    EXPECT_STREQ(roleWithArticle("admin"), "an admin");
    EXPECT_STREQ(roleWithArticle(""), "a member");

    Club club;
    club.id = 42;
    club.memberCount = 1;
    // No role is set yet, so the part about one's own role is left out.
    EXPECT_EQ(clubSummary(club), "1 member · open to anyone");
    club.memberCount = 1234;
    club.open = false;
    club.myRole = "admin";
    EXPECT_EQ(clubSummary(club), "1,234 members · join by request · you're an admin");
    // The header line leaves out the role and ends with the club ID.
    EXPECT_EQ(clubHeaderLine(club), "· 1,234 members · join by request · club ID 42");
    club.memberCount = 0;
    EXPECT_EQ(clubHeaderLine(club), "· 0 members · join by request · club ID 42");
}

TEST(SocialTexts, ClubIconLetterIsAWholeCharacter) {
    // The last three names begin with broken UTF-8: a lead byte with nothing after it, a
    // continuation byte without a lead, and a three-byte character cut after two. Each gives "?",
    // since passing on part of a character would give invalid text.
    const std::pair<const char*, const char*> cases[] = {
        {"Builders", "B"}, {"", "?"}, {"Éclair", "É"}, {"日本", "日"}, {"\xF0\x9F\x8E\xAE club", "\xF0\x9F\x8E\xAE"},
        {"\xC3", "?"},     {"\x80x", "?"}, {"\xE6\x97", "?"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(firstCharacter(in), out) << in;
}

TEST(SocialTexts, PrefixesNeverCutACharacter) {
    EXPECT_EQ(cutUtf8("abc", 3), "abc");
    EXPECT_EQ(cutUtf8("abcd", 3), "abc");
    // The limit counts bytes. This text has four, and a cut at three would split the two-byte
    // character, so the whole character goes and "ab" remains.
    EXPECT_EQ(cutUtf8("ab\xC3\xA9", 3), "ab");
    EXPECT_EQ(cutUtf8("a\xE6\x97\xA5", 3), "a");
    // One byte more makes room for the complete three-byte character.
    EXPECT_EQ(cutUtf8("a\xE6\x97\xA5", 4), "a\xE6\x97\xA5");
}

TEST(SocialTexts, WidgetIdsUseTheWholeIdAndTheirScope) {
    // 4294967297 and 1 are equal in their lower 32 bits, so an id built from a narrowed number
    // would make two rows share one widget.
    EXPECT_NE(socialWidgetId("friend", 4294967297.0), socialWidgetId("friend", 1));
    // The same person can stand in both lists, so the number alone is not enough.
    EXPECT_NE(socialWidgetId("incoming", 5), socialWidgetId("outgoing", 5));
    EXPECT_NE(socialWidgetId("member", 2000001), socialWidgetId("request", 1));
    // This is 2^53, up to which a double holds each whole number exactly; it must be written in
    // full and not with an exponent.
    EXPECT_EQ(socialWidgetId("friend", 9007199254740992.0), "friend:9007199254740992");
}

TEST(ClubForms, IconValidationAndTheNameLength) {
    struct Case {
        const char* name;
        const char* icon;
        bool iconValid;
        bool canSubmit;
        std::optional<std::uint64_t> asset;
    };
    const Case cases[] = {
        {"Builders", "", true, true, std::nullopt},
        {"Bu", "", true, false, std::nullopt},
        {"Bui", "42", true, true, 42},
        {"Bui", "asset://42", true, true, 42},
        {"Bui", "asset://", false, false, std::nullopt},
        {"Bui", "asset://0", false, false, std::nullopt},
        {"Bui", "picture", false, false, std::nullopt},
        {"Bui", "18446744073709551615", true, true, 18446744073709551615ull},
        {"Bui", "18446744073709551616", false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        const ClubFormCheck check = checkClubForm({c.name, "d", c.icon, false});
        EXPECT_EQ(check.iconValid, c.iconValid) << c.icon;
        EXPECT_EQ(check.canSubmit, c.canSubmit) << c.name << " " << c.icon;
        // The body is filled in even when the form may not be submitted, so callers have to look
        // at canSubmit first.
        EXPECT_EQ(check.body["name"], c.name);
        EXPECT_EQ(check.body["open"], false);
        if (c.asset) {
            ASSERT_TRUE(check.body.contains("iconAssetId"));
            // Held as an unsigned integer because a double would round 18446744073709551615.
            EXPECT_TRUE(check.body["iconAssetId"].is_number_unsigned());
            EXPECT_EQ(check.body["iconAssetId"].get<std::uint64_t>(), *c.asset);
        } else {
            // Without a usable icon the key is absent, not null.
            EXPECT_FALSE(check.body.contains("iconAssetId"));
        }
    }
    EXPECT_EQ(startClubLabel(), "Start it for 50 Coins");
}

TEST(ClubForms, ChangeFormIsFilledFromTheClubWithinTheFieldLimits) {
    Club club;
    club.name = std::string(49, 'a') + "\xC3\xA9";  // 51 bytes, the last character would be cut
    club.description = std::string(1200, 'd');
    club.icon = "asset://123";
    club.open = false;
    // The name ends in a two-byte character that crosses the limit, so all of it is dropped and 49
    // letters remain. SocialState::toggleEditingClub() copies these values into fixed buffers by
    // bytes and relies on this cut.
    const ClubForm form = clubFormFrom(club);
    EXPECT_EQ(form.name, std::string(49, 'a'));
    EXPECT_EQ(form.description.size(), kClubDescriptionBytes);
    EXPECT_EQ(form.icon, "asset://123");
    EXPECT_FALSE(form.open);
}

TEST(ClubPermissions, WhoGetsTheMemberMenu) {
    const double me = 10;
    struct Case {
        const char* myRole;
        double memberId;
        const char* memberRole;
        bool allowed;
    };
    // A person can manage only those of lower rank: an owner manages admins and members, an admin
    // only members, and others nobody. Rank alone does not decide, as the last two rows show.
    const Case cases[] = {
        {"owner", 11, "member", true}, {"owner", 11, "admin", true},   {"owner", 11, "owner", false},
        {"admin", 11, "member", true}, {"admin", 11, "admin", false},  {"admin", 11, "owner", false},
        {"member", 11, "member", false}, {"", 11, "member", false},
        {"owner", me, "admin", false},   // one's own row, whatever the name shown
        {"owner", 0, "member", false},   // a row without an id
    };
    for (const Case& c : cases)
        EXPECT_EQ(mayManageMember(c.myRole, me, c.memberId, c.memberRole), c.allowed)
            << c.myRole << " on " << c.memberRole << " " << c.memberId;
    EXPECT_TRUE(isClubManager("owner"));
    EXPECT_TRUE(isClubManager("admin"));
    EXPECT_FALSE(isClubManager("member"));
}

TEST(ClubPermissions, MemberMenuItems) {
    const ClubMember member{{5, "Bo", {}}, "member"};
    const ClubMember admin{{6, "Cy", {}}, "admin"};
    const auto labels = [](const std::vector<MemberMenuItem>& items) {
        std::vector<std::string> out;
        // Only the labels are compared here; the requests behind them are checked further down.
        for (const MemberMenuItem& item : items) out.push_back(item.label);
        return out;
    };
    using V = std::vector<std::string>;
    // The first item switches between the two lower roles, so it depends on the member's present
    // role. The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(labels(memberMenu(42, "owner", member)),
              (V{"Make admin", "Make owner (you become an admin)", "Remove from the club"}));
    EXPECT_EQ(labels(memberMenu(42, "owner", admin)),
              (V{"Make member", "Make owner (you become an admin)", "Remove from the club"}));
    // An admin cannot give the club away, so the ownership item is missing and removal moves up to
    // second place.
    EXPECT_EQ(labels(memberMenu(42, "admin", member)), (V{"Make admin", "Remove from the club"}));

    // The checks go by position: role change, ownership, removal. The first two differ in the role
    // they send, while removal is a DELETE without a body.
    const auto items = memberMenu(42, "owner", admin);
    EXPECT_EQ(items[0].request.method, "POST");
    EXPECT_EQ(items[0].request.path, "/api/clubs/42/members/6");
    EXPECT_EQ(items[0].request.body, (json{{"role", "member"}}));
    EXPECT_EQ(items[0].request.doneMessage, "Cy is a member");
    EXPECT_EQ(items[1].request.body, (json{{"role", "owner"}}));
    EXPECT_EQ(items[1].request.doneMessage, "Cy owns the club now");
    EXPECT_EQ(items[2].request.method, "DELETE");
    EXPECT_TRUE(items[2].request.body.is_null());
    EXPECT_EQ(items[2].request.doneMessage, "Removed Cy");
}

TEST(SocialTimersTest, NotificationsFirstThenOnTheirPeriods) {
    SocialTimers timers;
    SocialLoads due = dueSocialLoads(timers, 0, false, 0, "", "");
    EXPECT_TRUE(due.notifications);  // at once after signing in
    EXPECT_FALSE(due.friends);

    timers = SocialTimers{};
    timers.notifications = 0;
    // Only the notification timer was set to 0, so it now stands at 15.5, which is still too
    // early. Five more seconds below bring it to 20.5, and it is due.
    timers.advance(15.5);
    due = dueSocialLoads(timers, kFriendsPage, true, 0, "", "");
    EXPECT_FALSE(due.notifications);
    EXPECT_TRUE(due.friends);
    EXPECT_FALSE(due.inbox);  // only on the messages page
    EXPECT_FALSE(due.chat);
    // Asking what is due resets no timer; the load methods of SocialState do that. The same timers
    // can therefore be asked again for another page.
    due = dueSocialLoads(timers, kMessagesPage, true, 0, "", "");
    EXPECT_TRUE(due.friends && due.inbox && due.chat);
    // Without an open conversation there is no chat to refresh, however long the timer has run.
    EXPECT_FALSE(dueSocialLoads(timers, kMessagesPage, false, 0, "", "").chat);
    EXPECT_FALSE(dueSocialLoads(timers, 0, true, 0, "", "").friends);
    timers.advance(5);
    EXPECT_TRUE(dueSocialLoads(timers, 0, false, 0, "", "").notifications);
}

TEST(SocialTimersTest, ClubSearchWaitsForTheTypingToSettle) {
    SocialTimers timers;
    // The timer stands for the time since the last change to the field. At 0.3 the search still
    // waits; after 0.2 more, at 0.5, it may start.
    timers.clubSearch = 0.3;
    EXPECT_FALSE(dueSocialLoads(timers, kClubsPage, false, 0, "", "bu").clubSearch);
    timers.advance(0.2);
    // The last two arguments are the text last searched and the text now in the field; a search
    // needs them to differ.
    EXPECT_TRUE(dueSocialLoads(timers, kClubsPage, false, 0, "", "bu").clubSearch);
    EXPECT_FALSE(dueSocialLoads(timers, kClubsPage, false, 0, "bu", "bu").clubSearch);  // already searched
    EXPECT_FALSE(dueSocialLoads(timers, kClubsPage, false, 42, "", "bu").clubSearch);   // a club page is shown
    EXPECT_FALSE(dueSocialLoads(timers, kFriendsPage, false, 0, "", "bu").clubSearch);
}

}  // namespace
}  // namespace orvane
