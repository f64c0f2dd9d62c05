#pragma once
// The social side of the hub screen as pure rules: the records of friends, messages, clubs and
// profiles read leniently from hub replies, the requests behind every social button, the texts the
// pages show, the club permissions and the refresh timers. Free functions, so tests call them
// directly; the screen only draws what they give.
//
// Hub replies are outside input. Every reader takes any JSON value: a missing or mistyped member
// reads as its default, list entries that are not objects are skipped, ids that cannot name
// anything read as 0, counts are clamped into int32, and a list keeps at most kMaxSocialEntries.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/text.h"
#include "engine/core/avatar.h"
#include "hub/hub_client.h"
#include "hub/hub_reply.h"

namespace orvane {

// The most entries kept from one list of a social reply; the rest are left out.
inline constexpr std::size_t kMaxSocialEntries = 1000;

// Byte limits of the social text fields (the buffers hold one byte more for the terminator).
inline constexpr std::size_t kFriendNameBytes = 31;
inline constexpr std::size_t kMessageBytes = 1000;
inline constexpr std::size_t kClubSearchBytes = 63;
inline constexpr std::size_t kClubNameBytes = 50;
inline constexpr std::size_t kClubDescriptionBytes = 1000;
inline constexpr std::size_t kClubIconBytes = 31;
inline constexpr std::size_t kPostBytes = 2000;
inline constexpr std::size_t kAboutMeBytes = 1000;
// The shortest club name the hub takes, in bytes.
inline constexpr std::size_t kMinClubNameBytes = 3;
// What starting a club costs, in coins.
inline constexpr int kClubPrice = 50;

// The hub screen's pages that have social refreshes (same numbers as the screen's page list).
inline constexpr int kFriendsPage = 4;
inline constexpr int kMessagesPage = 5;
inline constexpr int kClubsPage = 6;

// ---- Records ----------------------------------------------------------------------------------
// (The lenient readers of members, jsonText, jsonId and the rest, are in hub/hub_reply.h.)

// A hub user as the social pages show it.
struct Person {
    double id = 0;
    std::string name;
    Avatar avatar;
};
// "id", "name" and, when readable, "avatar".
Person parsePerson(const nlohmann::json& value);

struct Friend {
    Person person;
    bool online = false;
    double gameId = 0;  // 0: not playing
    std::string game;
};

struct FriendsData {
    std::string error;
    bool unauthorized = false;
    std::vector<Friend> friends;
    std::vector<Person> incoming;
    std::vector<Person> outgoing;
    std::vector<Person> blocked;
};
FriendsData readFriends(const HubResponse& response);

struct Conversation {
    Person person;
    std::string lastBody;
    bool lastFromMe = false;
    std::int32_t unread = 0;
};
struct Inbox {
    std::string error;
    std::vector<Conversation> conversations;
};
Inbox readInbox(const HubResponse& response);

struct Message {
    double id = 0;
    bool fromMe = false;
    std::string body;
    std::string createdAt;
};
struct Chat {
    std::string error;
    double personId = 0;  // whom the chat was asked for, in every case
    Person person;
    bool canSend = false;
    std::vector<Message> messages;
};
Chat readChat(double personId, const HubResponse& response);

struct Club {
    double id = 0;
    std::string name;
    std::string description;
    std::string icon;
    bool open = true;
    std::int32_t memberCount = 0;
    std::string ownerName;
    std::string myRole;  // "owner", "admin", "member" or empty
    bool requested = false;
    bool takenDown = false;
};
Club parseClub(const nlohmann::json& value);

struct ClubList {
    std::string error;
    std::vector<Club> clubs;
};
ClubList readClubList(const HubResponse& response);

struct ClubMember {
    Person person;
    std::string role;
};
struct Post {
    double id = 0;
    std::string author;
    std::string body;
    std::string createdAt;
};
struct ClubPage {
    std::string error;
    double clubId = 0;  // the club the page was asked for, in every case
    Club club;
    std::vector<ClubMember> members;
    std::vector<Post> posts;
    std::vector<Person> requests;
};
// The page from its four answers; the later three are read whatever their status.
ClubPage readClubPage(double clubId, const HubResponse& club);
void readClubMembers(ClubPage& page, const nlohmann::json& body);
void readClubPosts(ClubPage& page, const nlohmann::json& body);
void readClubRequests(ClubPage& page, const nlohmann::json& body);
// Whether the join requests are asked for: the player owns or runs the club.
bool isClubManager(std::string_view myRole);

// A game of a profile.
using ProfileGame = HubGame;

struct UserProfile {
    std::string error;
    bool unauthorized = false;
    Person person;
    std::string aboutMe;
    std::string joinedAt;
    std::int32_t friendCount = 0;
    std::vector<Club> clubs;  // myRole: this player's role in the club
    std::vector<ProfileGame> games;
    std::string relation;  // "you", "friends", "requested", "incoming" or anything else
    bool blocked = false;
    bool online = false;
    double gameId = 0;
    std::string game;
};
UserProfile readUserProfile(const HubResponse& response);
// GET path of a profile: by id, or by name when the id is 0.
std::string profilePath(double id, std::string_view name);

struct Notifications {
    bool ok = false;
    bool unauthorized = false;
    std::int32_t unreadMessages = 0;
    std::int32_t friendRequests = 0;
    std::int32_t clubRequests = 0;
};
Notifications readNotifications(const HubResponse& response);

// ---- Social actions --------------------------------------------------------------------------

// One social request: "POST", "PATCH" or "DELETE", a path, a body (null for none) and the text
// shown when the hub's reply has no "message".
struct SocialRequest {
    std::string method;
    std::string path;
    nlohmann::json body;
    std::string doneMessage;
};

struct SocialOutcome {
    std::string error;
    std::string message;
    bool unauthorized = false;
    double clubId = 0;  // a club this request started
};
// The outcome of a social request from the hub's answer.
SocialOutcome readSocialOutcome(const HubResponse& response, std::string_view path, std::string_view doneMessage);
// The outcome of a message send: the error only.
SocialOutcome readSendOutcome(const HubResponse& response);
// Sends the request with the client: DELETE without a body, PATCH, or POST for any other method.
HubResponse sendSocialRequest(const HubClient& client, const SocialRequest& request);

// The friends page and the profile window.
SocialRequest addFriend(std::string_view name);
SocialRequest acceptFriend(const Person& person);
SocialRequest declineFriend(double personId);
SocialRequest cancelFriendRequest(double personId);
SocialRequest unfriend(const Person& person);
SocialRequest blockPerson(const Person& person);
SocialRequest unblockPerson(const Person& person);
SocialRequest saveAboutMe(std::string_view text);

// The club pages. B is "/api/clubs/{id}".
std::string clubPath(double clubId);
SocialRequest leaveClub(double clubId);
SocialRequest takeBackClubRequest(double clubId);
SocialRequest joinClub(const Club& club);
SocialRequest postOnWall(double clubId, std::string_view text);
SocialRequest removePost(double clubId, double postId);
SocialRequest acceptClubRequest(double clubId, const Person& person);
SocialRequest declineClubRequest(double clubId, double personId);

// The club form's fields and what they give.
struct ClubForm {
    std::string name;
    std::string description;
    std::string icon;
    bool open = true;
};
struct ClubFormCheck {
    nlohmann::json body;
    bool iconValid = true;  // empty or an asset id; false shows "That isn't an asset ID"
    bool canSubmit = false; // name long enough and icon valid (in-flight actions aside)
};
ClubFormCheck checkClubForm(const ClubForm& form);
// The form filled from a club for "Change the club", each text cut to its field's limit at a
// character boundary.
ClubForm clubFormFrom(const Club& club);
SocialRequest startClub(const ClubForm& form);
SocialRequest saveClub(double clubId, const ClubForm& form);
// "Start it for 50 Coins".
std::string startClubLabel();

// Whether the signed-in player gets the member menu on a member's row: never on a row without an id
// or on their own row (by id); the owner manages every non-owner, an admin manages members.
bool mayManageMember(std::string_view myRole, double myUserId, double memberId, std::string_view memberRole);
// The items of the member menu, in order, with their requests.
struct MemberMenuItem {
    std::string label;
    SocialRequest request;
};
std::vector<MemberMenuItem> memberMenu(double clubId, std::string_view myRole, const ClubMember& member);

// ---- Texts -----------------------------------------------------------------------------------

// "Owner", "Admin" or "Member".
const char* roleTitle(std::string_view role);
// "the owner", "an admin" or "a member".
const char* roleWithArticle(std::string_view role);
// The club row's line: "1,234 members · open to anyone · you're an admin".
std::string clubSummary(const Club& club);
// The club header's line: "· 1 member · join by request · club ID 42".
std::string clubHeaderLine(const Club& club);
// The text under a chat bubble: "14:07" on the same local day as now, else "Mar 05 14:07"; the
// text unchanged when it is not a date and time.
std::string messageTime(std::string_view createdAt, std::time_t now);
// "Joined Mar 2024", or "" when the text does not start with a year and a month from 1 to 12.
std::string joinedText(std::string_view joinedAt);
// The profile's info line: "Joined Mar 2024  ·  1 friend".
std::string profileInfoLine(const UserProfile& profile);
// The conversation row's preview: "You: " for own messages, line feeds as spaces.
std::string conversationPreview(const Conversation& conversation);
// True when the message holds nothing but spaces, tabs, carriage returns and line feeds.
bool isBlankMessage(std::string_view text);
// A widget id for a person, request or club row: the scope and the whole id, so that different
// ids never share a widget and a person in two lists gets two.
std::string socialWidgetId(std::string_view scope, double id);

// ---- Refresh timers --------------------------------------------------------------------------

// The social refresh timers, in seconds since each kind was last loaded.
struct SocialTimers {
    double notifications = 1e9;  // so that the first step after signing in loads the counts
    double friends = 0;
    double inbox = 0;
    double chat = 0;
    double clubSearch = 0;
    void advance(double seconds);
};
// What the social step loads this frame.
struct SocialLoads {
    bool notifications = false;
    bool friends = false;
    bool inbox = false;
    bool chat = false;
    bool clubSearch = false;
};
SocialLoads dueSocialLoads(const SocialTimers& timers, int page, bool conversationOpen, double openClubId,
                           std::string_view lastClubSearch, std::string_view clubSearchText);

}  // namespace orvane
