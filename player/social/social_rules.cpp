/*
 * Converts hub JSON into plain records and the player's choices into hub requests, keeping no
 * state between calls. A button's request runs from a builder such as addFriend through
 * sendSocialRequest to readSocialOutcome, which takes the request's path and doneMessage to
 * interpret the answer. A club page grows in steps: readClubPage makes it, then the member, post
 * and request readers append to it. mayManageMember decides whether a row has a menu before
 * memberMenu fills one. For refreshes, SocialTimers adds up seconds and dueSocialLoads compares
 * them with its limits, while resetting a timer is left to the caller.
 */
#include "player/social/social_rules.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include <fmt/format.h>

#include "engine/files/avatar.h"
#include "hub/asset_source.h"

namespace orvane {

namespace {

// Calls read on each object entry of the list, up to kMaxSocialEntries of them.
template <typename Read>
void forEachEntry(const nlohmann::json& value, std::string_view key, Read read) {
    // The namespace is spelled out because the plain name here means this three-argument wrapper,
    // which hides the shared reader.
    orvane::forEachEntry(value, key, kMaxSocialEntries, [&](const nlohmann::json& entry) {
        read(entry);
        return true;
    });
}

// An entry without a usable "person" still gives a Person, with id 0 and no name, so its row stays
// in the list.
Person entryPerson(const nlohmann::json& entry) { return parsePerson(jsonObject(entry, "person")); }

std::vector<Person> readPeople(const nlohmann::json& body, std::string_view key) {
    std::vector<Person> people;
    forEachEntry(body, key, [&](const nlohmann::json& entry) { people.push_back(entryPerson(entry)); });
    return people;
}

// "gameId" and "game" of a "playing" object.
void readPlaying(const nlohmann::json& value, double& gameId, std::string& game) {
    // Without a "playing" object both outputs keep what the caller put there, so they must start
    // as 0 and empty to mean "not playing".
    const nlohmann::json* playing = jsonMember(value, "playing");
    if (!playing || !playing->is_object()) return;
    gameId = jsonId(*playing, "gameId");
    game = jsonText(*playing, "game");
}

// Only exactly 1 drops the ending: 0 gives "0 members", 1 gives "1 member".
std::string plural(double count) { return count == 1 ? "" : "s"; }

}  // namespace

Person parsePerson(const nlohmann::json& value) {
    Person person;
    person.id = jsonId(value, "id");
    person.name = jsonText(value, "name");
    if (const nlohmann::json* avatar = jsonMember(value, "avatar")) {
        // An unreadable avatar leaves the default one in place and the person is still kept.
        if (std::optional<Avatar> read = avatarFromJson(*avatar)) person.avatar = std::move(*read);
    }
    return person;
}

FriendsData readFriends(const HubResponse& response) {
    FriendsData data;
    // Set before the success test, so a 401 carries both this flag and the error text.
    data.unauthorized = response.status == 401;
    if (!isSuccess(response)) {
        data.error = response.error;
        return data;
    }
    const nlohmann::json& body = response.body;
    forEachEntry(body, "friends", [&](const nlohmann::json& entry) {
        Friend item;
        item.person = entryPerson(entry);
        item.online = jsonBool(entry, "online", false);
        readPlaying(entry, item.gameId, item.game);
        data.friends.push_back(std::move(item));
    });
    data.incoming = readPeople(body, "incoming");
    data.outgoing = readPeople(body, "outgoing");
    data.blocked = readPeople(body, "blocked");
    return data;
}

// Inbox has no unauthorized flag, so a 401 shows here only as its error text.
Inbox readInbox(const HubResponse& response) {
    Inbox inbox;
    if (!isSuccess(response)) {
        inbox.error = response.error;
        return inbox;
    }
    forEachEntry(response.body, "conversations", [&](const nlohmann::json& entry) {
        Conversation conversation;
        conversation.person = entryPerson(entry);
        const nlohmann::json last = jsonObject(entry, "last");
        conversation.lastBody = jsonText(last, "body");
        conversation.lastFromMe = jsonBool(last, "fromMe", false);
        conversation.unread = jsonCount(entry, "unread");
        inbox.conversations.push_back(std::move(conversation));
    });
    return inbox;
}

Chat readChat(double personId, const HubResponse& response) {
    Chat chat;
    // Stored before the success test so that even a failed reply can be matched to the
    // conversation it was asked for.
    chat.personId = personId;
    if (!isSuccess(response)) {
        chat.error = response.error;
        return chat;
    }
    chat.person = parsePerson(jsonObject(response.body, "person"));
    chat.canSend = jsonBool(response.body, "canSend", false);
    forEachEntry(response.body, "messages", [&](const nlohmann::json& entry) {
        Message message;
        message.id = jsonId(entry, "id");
        message.fromMe = jsonBool(entry, "fromMe", false);
        message.body = jsonText(entry, "body");
        message.createdAt = jsonText(entry, "createdAt");
        chat.messages.push_back(std::move(message));
    });
    return chat;
}

Club parseClub(const nlohmann::json& value) {
    Club club;
    club.id = jsonId(value, "id");
    club.name = jsonText(value, "name");
    club.description = jsonText(value, "description");
    club.icon = jsonText(value, "icon");
    // The one flag here that defaults to true: a reply without "open" reads as a club anyone can
    // join, which also picks the wording in joinClub and clubSummary.
    club.open = jsonBool(value, "open", true);
    club.memberCount = jsonCount(value, "memberCount");
    if (const nlohmann::json* owner = jsonMember(value, "owner")) club.ownerName = jsonText(*owner, "name");
    club.myRole = jsonText(value, "myRole");
    club.requested = jsonBool(value, "requested", false);
    club.takenDown = jsonBool(value, "takenDown", false);
    return club;
}

// Unlike the readers above, this one goes on after a failure, so a failed reply that still holds
// "clubs" gives both an error and entries.
ClubList readClubList(const HubResponse& response) {
    ClubList list;
    if (!isSuccess(response)) list.error = response.error;
    forEachEntry(response.body, "clubs", [&](const nlohmann::json& entry) { list.clubs.push_back(parseClub(entry)); });
    return list;
}

// Must come before the other three club readers, because it returns a fresh page with empty lists
// for them to fill.
ClubPage readClubPage(double clubId, const HubResponse& club) {
    ClubPage page;
    page.clubId = clubId;
    if (!isSuccess(club)) {
        page.error = club.error;
        return page;
    }
    page.club = parseClub(club.body);
    return page;
}

// Adds to the members already on the page, so a second call with the same body would list everyone
// twice. readClubPosts behaves the same way, while readClubRequests replaces its list.
void readClubMembers(ClubPage& page, const nlohmann::json& body) {
    forEachEntry(body, "members", [&](const nlohmann::json& entry) {
        page.members.push_back(ClubMember{entryPerson(entry), jsonText(entry, "role")});
    });
}

void readClubPosts(ClubPage& page, const nlohmann::json& body) {
    forEachEntry(body, "posts", [&](const nlohmann::json& entry) {
        Post post;
        post.id = jsonId(entry, "id");
        if (const nlohmann::json* author = jsonMember(entry, "author")) post.author = jsonText(*author, "name");
        post.body = jsonText(entry, "body");
        post.createdAt = jsonText(entry, "createdAt");
        page.posts.push_back(std::move(post));
    });
}

void readClubRequests(ClubPage& page, const nlohmann::json& body) { page.requests = readPeople(body, "requests"); }

bool isClubManager(std::string_view myRole) { return myRole == "owner" || myRole == "admin"; }

UserProfile readUserProfile(const HubResponse& response) {
    UserProfile profile;
    profile.unauthorized = response.status == 401;
    if (!isSuccess(response)) {
        profile.error = response.error;
        return profile;
    }
    const nlohmann::json& body = response.body;
    profile.person = parsePerson(body);
    profile.aboutMe = jsonText(body, "aboutMe");
    profile.joinedAt = jsonText(body, "joinedAt");
    profile.friendCount = jsonCount(body, "friendCount");
    forEachEntry(body, "clubs", [&](const nlohmann::json& entry) {
        Club club = parseClub(entry);
        // In a profile the role is under "role", so it overwrites whatever parseClub took from
        // "myRole", even with an empty text when "role" is missing.
        club.myRole = jsonText(entry, "role");
        profile.clubs.push_back(std::move(club));
    });
    profile.games = readGames(body, kMaxSocialEntries);
    profile.relation = jsonText(body, "relation");
    profile.blocked = jsonBool(body, "blocked", false);
    profile.online = jsonBool(body, "online", false);
    readPlaying(body, profile.gameId, profile.game);
    return profile;
}

// The format prints whole ids without exponent or decimals, so 9007199254740992 appears digit for
// digit and 42 gives "/api/users/42". The name is encoded because it goes into a query string.
std::string profilePath(double id, std::string_view name) {
    if (id != 0) return fmt::format("/api/users/{:.0f}", id);
    return "/api/users?name=" + urlEncode(name);
}

Notifications readNotifications(const HubResponse& response) {
    Notifications counts;
    counts.ok = isSuccess(response);
    counts.unauthorized = response.status == 401;
    // The counts stay 0 on failure; ok is what tells a failed load from having nothing new.
    if (!counts.ok) return counts;
    counts.unreadMessages = jsonCount(response.body, "unreadMessages");
    counts.friendRequests = jsonCount(response.body, "friendRequests");
    counts.clubRequests = jsonCount(response.body, "clubRequests");
    return counts;
}

// ---- Social actions --------------------------------------------------------------------------

SocialOutcome readSocialOutcome(const HubResponse& response, std::string_view path, std::string_view doneMessage) {
    SocialOutcome outcome;
    outcome.unauthorized = response.status == 401;
    if (!isSuccess(response)) {
        outcome.error = response.error;
        return outcome;
    }
    // The test is for presence, not content: an empty "message" from the hub still wins over
    // doneMessage.
    if (jsonMember(response.body, "message")) outcome.message = jsonText(response.body, "message");
    else outcome.message = std::string(doneMessage);
    // Needs the exact path startClub uses. Paths such as "/api/clubs/7/join" leave clubId at 0, so
    // the caller can tell that no club was started.
    if (path == "/api/clubs") outcome.clubId = jsonId(response.body, "id");
    return outcome;
}

SocialOutcome readSendOutcome(const HubResponse& response) {
    SocialOutcome outcome;
    outcome.unauthorized = response.status == 401;
    if (!isSuccess(response)) outcome.error = response.error;
    return outcome;
}

// The method is compared as exact upper-case text. A body set on a DELETE request is dropped.
HubResponse sendSocialRequest(const HubClient& client, const SocialRequest& request) {
    if (request.method == "DELETE") return client.del(request.path);
    if (request.method == "PATCH") return client.patch(request.path, request.body);
    return client.post(request.path, request.body);
}

SocialRequest addFriend(std::string_view name) {
    // The nested braces build a JSON object, {"name": "..."}, since a list of pairs that start
    // with a string becomes an object. Builders that pass nullptr instead get a JSON null, meaning
    // no body.
    return {"POST", "/api/friends/requests", {{"name", std::string(name)}}, "Sent"};
}
SocialRequest acceptFriend(const Person& person) {
    return {"POST", fmt::format("/api/friends/requests/{:.0f}/accept", person.id), nullptr,
            "You're friends with " + person.name};
}
SocialRequest declineFriend(double personId) {
    return {"POST", fmt::format("/api/friends/requests/{:.0f}/decline", personId), nullptr, "Declined"};
}
SocialRequest cancelFriendRequest(double personId) {
    return {"DELETE", fmt::format("/api/friends/requests/{:.0f}", personId), nullptr, "Cancelled"};
}
SocialRequest unfriend(const Person& person) {
    return {"DELETE", fmt::format("/api/friends/{:.0f}", person.id), nullptr,
            "You're no longer friends with " + person.name};
}
SocialRequest blockPerson(const Person& person) {
    // Ids come from the readers, which keep only whole numbers up to 2^53; anything else sends 0.
    const bool whole = person.id >= 0 && person.id <= 9007199254740992.0 && std::floor(person.id) == person.id;
    // The range test comes first because casting a double that doesn't fit an int64 is undefined;
    // NaN fails the comparisons and ends as 0 too. The cast makes the JSON hold 42 rather than
    // 42.0.
    const std::int64_t id = whole ? static_cast<std::int64_t>(person.id) : 0;
    return {"POST", "/api/blocks", {{"userId", id}}, "Blocked " + person.name};
}
SocialRequest unblockPerson(const Person& person) {
    return {"DELETE", fmt::format("/api/blocks/{:.0f}", person.id), nullptr, "Unblocked " + person.name};
}
SocialRequest saveAboutMe(std::string_view text) {
    return {"PATCH", "/api/me/profile", {{"aboutMe", std::string(text)}}, "Saved"};
}

std::string clubPath(double clubId) { return fmt::format("/api/clubs/{:.0f}", clubId); }
SocialRequest leaveClub(double clubId) { return {"POST", clubPath(clubId) + "/leave", nullptr, "You left"}; }
// Sends the same request as leaveClub; only the text shown afterwards differs.
SocialRequest takeBackClubRequest(double clubId) {
    return {"POST", clubPath(clubId) + "/leave", nullptr, "Request taken back"};
}
SocialRequest joinClub(const Club& club) {
    // The wording follows club.open as last loaded. If the club has changed since, a "message" in
    // the hub's reply still takes precedence in readSocialOutcome.
    return {"POST", clubPath(club.id) + "/join", nullptr, club.open ? "You joined" : "Asked to join"};
}
SocialRequest postOnWall(double clubId, std::string_view text) {
    return {"POST", clubPath(clubId) + "/posts", {{"body", std::string(text)}}, "Posted"};
}
SocialRequest removePost(double clubId, double postId) {
    return {"DELETE", fmt::format("{}/posts/{:.0f}", clubPath(clubId), postId), nullptr, "Removed"};
}
SocialRequest acceptClubRequest(double clubId, const Person& person) {
    return {"POST", fmt::format("{}/requests/{:.0f}/accept", clubPath(clubId), person.id), nullptr,
            person.name + " joined"};
}
SocialRequest declineClubRequest(double clubId, double personId) {
    return {"POST", fmt::format("{}/requests/{:.0f}/decline", clubPath(clubId), personId), nullptr, "Declined"};
}

ClubFormCheck checkClubForm(const ClubForm& form) {
    ClubFormCheck check;
    // The body is filled even when the form can't be submitted. "iconAssetId" is added only for an
    // icon that parses, so an empty icon field sends no such key.
    check.body = {{"name", form.name}, {"description", form.description}, {"open", form.open}};
    if (!form.icon.empty()) {
        if (std::optional<std::uint64_t> asset = parseHubAssetId(form.icon)) check.body["iconAssetId"] = *asset;
        else check.iconValid = false;
    }
    // The length is in bytes, not characters: "ab" is too short, but "éa" takes three bytes in
    // UTF-8 and passes.
    check.canSubmit = form.name.size() >= kMinClubNameBytes && check.iconValid;
    return check;
}

ClubForm clubFormFrom(const Club& club) {
    return {cutUtf8(club.name, kClubNameBytes), cutUtf8(club.description, kClubDescriptionBytes),
            cutUtf8(club.icon, kClubIconBytes), club.open};
}

// Uses only the body and ignores canSubmit, so check the form with checkClubForm before sending;
// the same holds for saveClub.
SocialRequest startClub(const ClubForm& form) { return {"POST", "/api/clubs", checkClubForm(form).body, "Started"}; }
SocialRequest saveClub(double clubId, const ClubForm& form) {
    return {"PATCH", clubPath(clubId), checkClubForm(form).body, "Saved"};
}
std::string startClubLabel() { return fmt::format("Start it for {} Coins", kClubPrice); }

// An owner manages anyone whose role isn't "owner", even an unknown role, while an admin needs
// exactly "member". So an admin can't manage another admin, and an empty myRole manages nobody.
bool mayManageMember(std::string_view myRole, double myUserId, double memberId, std::string_view memberRole) {
    if (memberId == 0 || memberId == myUserId) return false;
    if (myRole == "owner") return memberRole != "owner";
    if (myRole == "admin") return memberRole == "member";
    return false;
}

// Relies on mayManageMember having allowed the row, as it checks neither ids nor whether myRole
// may manage at all. An owner looking at a member gets make admin, make owner and remove; at an
// admin, make member, make owner and remove. An admin looking at a member gets make admin and
// remove.
std::vector<MemberMenuItem> memberMenu(double clubId, std::string_view myRole, const ClubMember& member) {
    const std::string path = fmt::format("{}/members/{:.0f}", clubPath(clubId), member.person.id);
    const std::string& name = member.person.name;
    std::vector<MemberMenuItem> items;
    if (member.role == "member")
        items.push_back({"Make admin", {"POST", path, {{"role", "admin"}}, name + " is an admin"}});
    if (member.role == "admin" && myRole == "owner")
        items.push_back({"Make member", {"POST", path, {{"role", "member"}}, name + " is a member"}});
    if (myRole == "owner")
        items.push_back(
            {"Make owner (you become an admin)", {"POST", path, {{"role", "owner"}}, name + " owns the club now"}});
    // Role changes and removal share one path; only the method tells them apart.
    items.push_back({"Remove from the club", {"DELETE", path, nullptr, "Removed " + name}});
    return items;
}

// ---- Texts -----------------------------------------------------------------------------------

const char* roleTitle(std::string_view role) {
    // Unknown and empty roles fall through to "Member", and roleWithArticle does the same.
    if (role == "owner") return "Owner";
    if (role == "admin") return "Admin";
    return "Member";
}

const char* roleWithArticle(std::string_view role) {
    if (role == "owner") return "the owner";
    if (role == "admin") return "an admin";
    return "a member";
}

std::string clubSummary(const Club& club) {
    std::string text = fmt::format("{} member{} · {}", formatCount(club.memberCount), plural(club.memberCount),
                                   club.open ? "open to anyone" : "join by request");
    // An empty role means the player isn't in the club, so the line ends without "you're".
    if (!club.myRole.empty()) text += fmt::format(" · you're {}", roleWithArticle(club.myRole));
    return text;
}

std::string clubHeaderLine(const Club& club) {
    return fmt::format("· {} member{} · {} · club ID {:.0f}", formatCount(club.memberCount),
                       plural(club.memberCount), club.open ? "open to anyone" : "join by request", club.id);
}

std::string messageTime(std::string_view createdAt, std::time_t now) {
    const std::string text(createdAt);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    // Five numbers must match; whatever follows the minutes, such as seconds or a zone, is
    // ignored.
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d", &year, &month, &day, &hour, &minute) != 5) return text;
    std::tm utc{};
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    // The fields are taken as UTC, hence timegm; mktime would read them as local time and shift
    // the result by the zone's offset.
    const std::time_t moment = timegm(&utc);
    // Seconds are always 0 here, so -1 can only mean failure and never a real moment.
    if (moment == static_cast<std::time_t>(-1)) return text;
    std::tm local{};
    std::tm today{};
    if (!localtime_r(&moment, &local) || !localtime_r(&now, &today)) return text;
    // Compares local days, not UTC ones: at UTC+2, "2024-03-05T23:30" is 01:30 on March 6. The
    // year is needed too, since day numbers repeat every year.
    const bool sameDay = local.tm_year == today.tm_year && local.tm_yday == today.tm_yday;
    std::array<char, 32> out{};
    if (std::strftime(out.data(), out.size(), sameDay ? "%H:%M" : "%b %d %H:%M", &local) == 0) return text;
    return out.data();
}

std::string joinedText(std::string_view joinedAt) {
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::string text(joinedAt);
    int year = 0, month = 0;
    // The month test guards the table index below: "2024-03-05" gives month 3 and index 2, "Mar",
    // while month 0 or 13 would read outside the table.
    if (std::sscanf(text.c_str(), "%d-%d", &year, &month) != 2 || month < 1 || month > 12) return "";
    return fmt::format("Joined {} {}", kMonths[month - 1], year);
}

std::string profileInfoLine(const UserProfile& profile) {
    return fmt::format("{}  ·  {} friend{}", joinedText(profile.joinedAt), formatCount(profile.friendCount),
                       plural(profile.friendCount));
}

std::string conversationPreview(const Conversation& conversation) {
    std::string text = conversation.lastFromMe ? "You: " : "";
    text += conversation.lastBody;
    // Keeps the preview on one row; carriage returns and tabs are left as they are.
    for (char& c : text) {
        if (c == '\n') c = ' ';
    }
    return text;
}

bool isBlankMessage(std::string_view text) {
    // An empty text counts as blank too, since the search then finds nothing.
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::string socialWidgetId(std::string_view scope, double id) { return fmt::format("{}:{:.0f}", scope, id); }

// ---- Refresh timers --------------------------------------------------------------------------

void SocialTimers::advance(double seconds) {
    // All five advance together, whatever page is open, so a page visited after a long pause can
    // be due at once.
    notifications += seconds;
    friends += seconds;
    inbox += seconds;
    chat += seconds;
    clubSearch += seconds;
}

// Only reports what is due and leaves the timers alone. After starting a load the caller must set
// that timer back to 0, or the load is due again on the next call.
SocialLoads dueSocialLoads(const SocialTimers& timers, int page, bool conversationOpen, double openClubId,
                           std::string_view lastClubSearch, std::string_view clubSearchText) {
    SocialLoads loads;
    // Not tied to a page, unlike the others. The limits are strict: at exactly 20 seconds nothing
    // is due yet.
    loads.notifications = timers.notifications > 20;
    loads.friends = (page == kFriendsPage || page == kMessagesPage) && timers.friends > 15;
    loads.inbox = page == kMessagesPage && timers.inbox > 8;
    loads.chat = page == kMessagesPage && conversationOpen && timers.chat > 3;
    // Searches only in the club list, not inside an open club, and only for changed text. With the
    // timer reset on each edit, the 0.4 seconds become a pause in typing; the caller must also
    // store the searched text, or it keeps counting as changed.
    loads.clubSearch = page == kClubsPage && openClubId == 0 && lastClubSearch != clubSearchText &&
                       timers.clubSearch > 0.4;
    return loads;
}

}  // namespace orvane
