// The fake hub's social answers: friends and friend requests, blocks, private messages, the
// notification counts, player profiles and clubs with their walls, members and join requests.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>

#include <fmt/format.h>
#include <httplib.h>

#include "tests/fakehub/endpoints.h"

namespace orvane::test {

// Answers the social requests from FakeHubState::social and the accounts in hub.users. A handler
// first resolves the caller with me, then the player or club in the path, then checks rights and
// input, and changes state last; a helper that returns null or false has already sent the error
// reply. Friendships are stored once with the smaller id first, so they must be looked up, added
// and erased in that order, while requests and blocks are directed pairs. Clubs carry their own
// roles, join requests and posts, and a player's rights in a club come from the role text alone.
bool FakeSocial::areFriends(double a, double b) const { return friends.count({std::min(a, b), std::max(a, b)}) > 0; }

// Sorts the two ids to match areFriends: befriend(7, 3) stores (3, 7). Adding a friendship that
// exists changes nothing, and pending requests are left for the caller to remove.
void FakeSocial::befriend(double a, double b) { friends.insert({std::min(a, b), std::max(a, b)}); }

namespace {

using nlohmann::json;

// Formats the current time in UTC with fixed widths, so the texts also sort by time. tm_year
// counts from 1900 and tm_mon from 0, hence the two additions.
std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                       parts.tm_hour, parts.tm_min, parts.tm_sec);
}

}  // namespace

// Appends without checking friendship, blocks or length, which sendMessage does before calling it;
// a test can therefore set up a message between strangers. Appending keeps the vector oldest
// first, which inbox and conversation depend on.
void FakeSocial::send(double from, double to, const std::string& body) {
    messages.push_back({nextMessageId++, from, to, body, utcNow(), false});
}

// An id of 0 asks for the next free number from the counter; another id is used as given and
// replaces a club stored under it. Roles already in club are kept, except that the owner's entry
// is set to "owner".
double FakeSocial::addClub(FakeClub club, double owner) {
    if (club.id == 0) club.id = nextClubId++;
    club.roles[owner] = "owner";
    // Read before the move, because club must not be relied on afterwards.
    const double id = club.id;
    clubs[id] = std::move(club);
    return id;
}

namespace {

// The signed-in account, or null after answering 401.
HubUser* me(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    // Goes from token to user name to account. A token whose name has no account gets the same 401
    // as an unknown token, so a test needs both entries. The returned pointer leads into
    // hub.users, which lets startClub take coins from the stored account.
    const std::string value = call.authorization();
    if (value.rfind("Bearer ", 0) == 0) {
        if (const auto token = hub.userTokens.find(value.substr(7)); token != hub.userTokens.end()) {
            if (const auto user = hub.users.find(token->second); user != hub.users.end()) return &user->second;
        }
    }
    replyError(response, 401, "Sign in first");
    return nullptr;
}

// Accounts are keyed by name, so finding one by id means walking through them. Returns null for an
// unknown id, which callers must handle.
HubUser* userById(FakeHubState& hub, double id) {
    for (auto& [name, user] : hub.users) {
        if (user.id == id) return &user;
    }
    return nullptr;
}

// The id in the path's capture, or 0 when it is not a number.
double capturedId(const HubCall& call, std::size_t index) {
    // Catches both a capture that isn't there and text that stod can't turn into a double. The
    // callers then look up 0 like an id they don't know.
    try {
        return std::stod(call.captures.at(index));
    } catch (const std::exception&) {
        return 0;
    }
}

// The user the path names, or null after answering 404.
HubUser* namedUser(FakeHubState& hub, const HubCall& call, httplib::Response& response, std::size_t index = 0) {
    HubUser* user = userById(hub, capturedId(call, index));
    if (!user) replyError(response, 404, "There is no such player");
    return user;
}

// The avatar is left out when none was saved, so a client sees a missing member and not a null.
json person(const HubUser& user) {
    json value = {{"id", user.id}, {"name", user.name}};
    if (!user.avatar.is_null()) value["avatar"] = user.avatar;
    return value;
}

// Wraps the player in "person" so callers can put their own members, such as "online", "unread" or
// "role", beside it. An id without an account still gives an entry, with an empty name, so a list
// keeps its length.
json personEntry(FakeHubState& hub, double id) {
    const HubUser* user = userById(hub, id);
    return {{"person", user ? person(*user) : json{{"id", id}, {"name", ""}}}};
}

void replyOk(httplib::Response& response) { replyJson(response, 200, json::object()); }

// Gives nothing alike for a body that isn't a JSON object, a missing key and a value that isn't a
// string. An empty string does come back as a value, so callers that need content must test for
// it.
std::optional<std::string> text(const HubCall& call, const char* key) {
    const auto body = call.json();
    if (!body || !body->is_object()) return std::nullopt;
    const auto it = body->find(key);
    if (it == body->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Also true for the empty string, where there is no other character to find either.
bool blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// Blocks are directed, (3, 7) meaning that 3 blocked 7, so both orders have to be looked up.
bool blockedEitherWay(const FakeSocial& social, double a, double b) {
    return social.blocks.count({a, b}) > 0 || social.blocks.count({b, a}) > 0;
}

// Removes the requests between the two in both directions; requests with other players stay.
void dropRequests(FakeSocial& social, double a, double b) {
    std::erase_if(social.friendRequests, [&](const std::pair<double, double>& r) {
        return (r.first == a && r.second == b) || (r.first == b && r.second == a);
    });
}

// Direction matters: a request from 3 to 7 isn't found when asking for 7 to 3.
bool hasRequest(const FakeSocial& social, double from, double to) {
    return std::find(social.friendRequests.begin(), social.friendRequests.end(), std::make_pair(from, to)) !=
           social.friendRequests.end();
}

// ---- friends and blocks ----

// GET /api/friends: friends with their online and playing state, requests both ways, blocks.
void friendsList(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = me(hub, call, response);
    if (!user) return;
    FakeSocial& social = hub.social;
    json friends = json::array(), incoming = json::array(), outgoing = json::array(), blocked = json::array();
    for (const auto& [a, b] : social.friends) {
        // The smaller id comes first in a pair, so the user can be on either side. For the pair
        // (3, 7), user 3 gets 7 as the friend and user 7 gets 3.
        if (a != user->id && b != user->id) continue;
        const double other = a == user->id ? b : a;
        json entry = personEntry(hub, other);
        entry["online"] = social.online.count(other) > 0;
        // "playing" is added only for a friend who is in a game; otherwise the member is absent.
        if (const auto playing = social.playing.find(other); playing != social.playing.end()) {
            entry["playing"] = {{"gameId", playing->second.first}, {"game", playing->second.second}};
        }
        friends.push_back(entry);
    }
    // One pass splits the requests by direction and keeps them oldest first.
    for (const auto& [from, to] : social.friendRequests) {
        if (to == user->id) incoming.push_back(personEntry(hub, from));
        if (from == user->id) outgoing.push_back(personEntry(hub, to));
    }
    // Lists only the blocks this user made. Blocks made by others against the user aren't revealed
    // here.
    for (const auto& [blocker, target] : social.blocks) {
        if (blocker == user->id) blocked.push_back(personEntry(hub, target));
    }
    replyJson(response, 200, {{"friends", friends}, {"incoming", incoming}, {"outgoing", outgoing}, {"blocked", blocked}});
}

// POST /api/friends/requests {name}: asks a player by name; a player who asked first becomes a friend.
void askFriend(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = me(hub, call, response);
    if (!user) return;
    const auto name = text(call, "name");
    if (!name || name->empty()) return replyError(response, 400, "Type a player's name");
    // Accounts are keyed by name, so the name must match exactly, including upper and lower case.
    const auto target = hub.users.find(*name);
    if (target == hub.users.end()) return replyError(response, 404, fmt::format("There is no player called {}", *name));
    const double other = target->second.id;
    FakeSocial& social = hub.social;
    if (other == user->id) return replyError(response, 400, "That's you");
    // Tested before friendship and requests, so a block in either direction decides the answer,
    // and the text doesn't say who blocked whom.
    if (blockedEitherWay(social, user->id, other)) return replyError(response, 403, "You can't ask this player");
    if (social.areFriends(user->id, other)) return replyError(response, 409, "You're already friends");
    if (hasRequest(social, user->id, other)) return replyError(response, 409, "You asked already");
    // The other player asked first, so this request counts as a yes. The pending request is
    // dropped before the friendship is added, or it would go on showing as incoming beside the new
    // friend.
    if (hasRequest(social, other, user->id)) {
        dropRequests(social, user->id, other);
        social.befriend(user->id, other);
        return replyJson(response, 200, {{"message", fmt::format("You're friends with {}", *name)}});
    }
    // Reached only when no request exists in either direction, so a pair of players has at most
    // one pending request through this endpoint.
    social.friendRequests.push_back({user->id, other});
    replyOk(response);
}

// DELETE /api/friends/requests/{id}: takes back the request to that player.
void cancelRequest(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = me(hub, call, response);
    if (!user) return;
    const double other = capturedId(call, 0);
    // Looks only for a request the user sent. One received from that player is answered through
    // answerRequest.
    if (!hasRequest(hub.social, user->id, other)) return replyError(response, 404, "There is no such request");
    std::erase(hub.social.friendRequests, std::make_pair(user->id, other));
    replyOk(response);
}

// POST /api/friends/requests/{id}/(accept|decline): answers that player's request.
void answerRequest(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = me(hub, call, response);
    if (!user) return;
    const double other = capturedId(call, 0);
    // The ids are the other way round than in cancelRequest: the named player must be the one who
    // asked.
    if (!hasRequest(hub.social, other, user->id)) return replyError(response, 404, "There is no such request");
    // The request goes away for both answers; only "accept" also makes a friendship. A declined
    // player can therefore ask again.
    std::erase(hub.social.friendRequests, std::make_pair(other, user->id));
    if (call.captures.at(1) == "accept") hub.social.befriend(user->id, other);
    replyOk(response);
}

// DELETE /api/friends/{id}: unfriends.
void unfriend(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = me(hub, call, response);
    if (!user) return;
    const double other = capturedId(call, 0);
    if (!hub.social.areFriends(user->id, other)) return replyError(response, 404, "You're not friends");
    // Uses the same smaller-first order as befriend, as the erase would otherwise miss the pair.
    // Messages are kept, but the two can no longer write to each other.
    hub.social.friends.erase({std::min(user->id, other), std::max(user->id, other)});
    replyOk(response);
}

// POST /api/blocks {userId}: blocks a player, ending a friendship and requests both ways.
void block(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = me(hub, call, response);
    if (!user) return;
    const auto body = call.json();
    // The key's presence is tested before its value is read. A number written with a fraction,
    // such as 7.5, is refused too.
    if (!body || !body->is_object() || !body->contains("userId") || !(*body)["userId"].is_number_integer()) {
        return replyError(response, 400, "Which player?");
    }
    const double other = (*body)["userId"].get<double>();
    if (!userById(hub, other)) return replyError(response, 404, "There is no such player");
    if (other == user->id) return replyError(response, 400, "That's you");
    // The set ignores a pair it already has, so blocking the same player twice succeeds and
    // changes nothing.
    hub.social.blocks.insert({user->id, other});
    // Ending the friendship and the requests together with the block keeps the lists consistent: a
    // blocked player doesn't stay a friend, and no old request is left to accept.
    hub.social.friends.erase({std::min(user->id, other), std::max(user->id, other)});
    dropRequests(hub.social, user->id, other);
    replyOk(response);
}

// DELETE /api/blocks/{id}: unblocks.
void unblock(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = me(hub, call, response);
    if (!user) return;
    // Erases only the block made by this user; one in the other direction stays in force. The
    // friendship that ended with the block isn't restored.
    if (hub.social.blocks.erase({user->id, capturedId(call, 0)}) == 0) {
        return replyError(response, 404, "You didn't block this player");
    }
    replyOk(response);
}

// ---- messages ----

// GET /api/messages: one conversation per player, the latest first, with its unread count.
void inbox(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = me(hub, call, response);
    if (!user) return;
    std::vector<double> order;  // players by their latest message, newest first
    std::map<double, const FakeMessage*> last;
    std::map<double, int> unread;
    // Messages are stored oldest first, so a later one overwrites "last" and moves its player to
    // the front. Messages with players 5, 7 and 5 again give the order 5, then 5-7 turned to 7, 5,
    // and finally 5, 7.
    for (const FakeMessage& message : hub.social.messages) {
        if (message.from != user->id && message.to != user->id) continue;
        const double other = message.from == user->id ? message.to : message.from;
        // Points into the message vector, which is fine because nothing is added to it during this
        // request.
        last[other] = &message;
        std::erase(order, other);
        order.insert(order.begin(), other);
        // Only messages sent to the user count as unread; their own unread ones are for the other
        // player.
        if (message.to == user->id && !message.read) ++unread[other];
    }
    json conversations = json::array();
    for (const double other : order) {
        json entry = personEntry(hub, other);
        entry["last"] = {{"body", last[other]->body}, {"fromMe", last[other]->from == user->id}};
        // Indexing the map creates a 0 for a player without unread messages, so the member is
        // present in each conversation.
        entry["unread"] = unread[other];
        conversations.push_back(entry);
    }
    replyJson(response, 200, {{"conversations", conversations}});
}

// GET /api/messages/{id}: the conversation with a player, oldest first; marks it read.
void conversation(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = me(hub, call, response);
    if (!user) return;
    HubUser* other = namedUser(hub, call, response);
    if (!other) return;
    json messages = json::array();
    for (FakeMessage& message : hub.social.messages) {
        const bool mine = message.from == user->id && message.to == other->id;
        const bool theirs = message.from == other->id && message.to == user->id;
        if (!mine && !theirs) continue;
        // Only received messages are marked; the user's own stay unread until the other player
        // opens the conversation. Reading here is what lowers the counts in inbox and
        // notifications.
        if (theirs) message.read = true;
        messages.push_back({{"id", message.id}, {"fromMe", mine}, {"body", message.body}, {"createdAt", message.createdAt}});
    }
    // The same condition sendMessage enforces, so the client can turn off writing ahead of time.
    // The old messages are still returned when it is false.
    const bool canSend = hub.social.areFriends(user->id, other->id) && !blockedEitherWay(hub.social, user->id, other->id);
    replyJson(response, 200, {{"person", person(*other)}, {"canSend", canSend}, {"messages", messages}});
}

// POST /api/messages/{id} {body}: sends a message to a friend.
void sendMessage(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = me(hub, call, response);
    if (!user) return;
    HubUser* other = namedUser(hub, call, response);
    if (!other) return;
    // Checked before the text is read, so a player who isn't a friend gets 403 even with an empty
    // message. The block test also covers state a test set up directly, where a friendship and a
    // block exist together.
    if (!hub.social.areFriends(user->id, other->id) || blockedEitherWay(hub.social, user->id, other->id)) {
        return replyError(response, 403, "You can only message your friends");
    }
    const auto body = text(call, "body");
    if (!body || blank(*body)) return replyError(response, 400, "The message is empty");
    // The size is in bytes, so exactly 1000 ASCII characters pass, while characters that take
    // several bytes in UTF-8 reach the limit sooner.
    if (body->size() > 1000) return replyError(response, 400, "The message is too long");
    hub.social.send(user->id, other->id, *body);
    // send has just appended the message, so the last one is the one to report.
    replyJson(response, 200, {{"id", hub.social.messages.back().id}});
}

// Someone without a role in the club is simply not a manager, so no membership check is needed
// first.
bool manages(const FakeClub& club, double userId) {
    const auto role = club.roles.find(userId);
    return role != club.roles.end() && (role->second == "owner" || role->second == "admin");
}

// GET /api/me/notifications: unread messages, friend requests and requests to join clubs I run.
void notifications(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = me(hub, call, response);
    if (!user) return;
    int unread = 0, requests = 0, clubRequests = 0;
    // The comparison adds 1 when true and 0 when false, which makes this a count.
    for (const FakeMessage& message : hub.social.messages) unread += message.to == user->id && !message.read;
    for (const auto& request : hub.social.friendRequests) requests += request.second == user->id;
    for (const auto& [id, club] : hub.social.clubs) {
        // Requests count only in clubs the user owns or runs as an admin, the same players
        // managedClub lets answer them.
        if (manages(club, user->id)) clubRequests += static_cast<int>(club.requests.size());
    }
    replyJson(response, 200, {{"unreadMessages", unread}, {"friendRequests", requests}, {"clubRequests", clubRequests}});
}

// ---- clubs ----

json clubJson(FakeHubState& hub, const FakeClub& club, double viewer) {
    // Most members describe the club itself, while "myRole" and "requested" depend on viewer, so
    // the same club reads differently for two players.
    json value = {{"id", club.id},     {"name", club.name}, {"description", club.description},
                  {"icon", club.icon}, {"open", club.open}, {"memberCount", club.roles.size()},
                  {"takenDown", club.takenDown}};
    for (const auto& [id, role] : club.roles) {
        if (role != "owner") continue;
        // "owner" is left out when the owner's id has no account, as can happen in a club a test
        // set up by hand.
        if (const HubUser* owner = userById(hub, id)) value["owner"] = {{"id", owner->id}, {"name", owner->name}};
    }
    const auto mine = club.roles.find(viewer);
    // An empty role tells the client that the viewer isn't a member.
    value["myRole"] = mine == club.roles.end() ? "" : mine->second;
    value["requested"] = std::find(club.requests.begin(), club.requests.end(), viewer) != club.requests.end();
    return value;
}

// The club the path names, or null after answering 404.
FakeClub* namedClub(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    // A capture that can't be converted is looked up as 0. The pointer returned leads into the
    // map, so handlers change the stored club.
    const auto it = hub.social.clubs.find(capturedId(call, 0));
    if (it == hub.social.clubs.end()) {
        replyError(response, 404, "There is no such club");
        return nullptr;
    }
    return &it->second;
}

// The club the path names when the user owns or runs it, or null after answering.
FakeClub* managedClub(FakeHubState& hub, const HubCall& call, const HubUser& user, httplib::Response& response) {
    FakeClub* club = namedClub(hub, call, response);
    // A null club passes straight through, because namedClub has already answered 404 and a second
    // reply would overwrite it.
    if (club && !manages(*club, user.id)) {
        replyError(response, 403, "Only the club's owner and admins can do that");
        return nullptr;
    }
    return club;
}

std::string lower(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes above 127 can be where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// GET /api/me/clubs: the clubs the user is in.
void myClubs(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = me(hub, call, response);
    if (!user) return;
    json list = json::array();
    for (const auto& [id, club] : hub.social.clubs) {
        // Membership means having a role; a player who has only asked to join doesn't see the club
        // here.
        if (club.roles.count(user->id)) list.push_back(clubJson(hub, club, user->id));
    }
    replyJson(response, 200, {{"clubs", list}});
}

// GET /api/clubs?search=: clubs whose name holds the text, biggest first.
void findClubs(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = me(hub, call, response);
    if (!user) return;
    // Both sides are lowered, so the search ignores case. Without the parameter the text is empty,
    // and as an empty text is found in any name, the clubs are then all listed.
    const std::string search = lower(call.request.get_param_value("search"));
    std::vector<const FakeClub*> found;
    for (const auto& [id, club] : hub.social.clubs) {
        if (lower(club.name).find(search) != std::string::npos) found.push_back(&club);
    }
    // The sort is stable, so clubs of equal size stay in id order. Clubs 1, 2 and 3 with 2, 5 and
    // 2 members come out as 2, 1, 3.
    std::stable_sort(found.begin(), found.end(),
                     [](const FakeClub* a, const FakeClub* b) { return a->roles.size() > b->roles.size(); });
    json list = json::array();
    for (const FakeClub* club : found) list.push_back(clubJson(hub, *club, user->id));
    replyJson(response, 200, {{"clubs", list}});
}

// The club form's body checked into club; false after answering 400.
bool readClubForm(const HubCall& call, FakeClub& club, httplib::Response& response) {
    const auto body = call.json();
    const auto name = text(call, "name");
    // The length is counted in bytes, and both 3 and 50 are allowed.
    if (!body || !body->is_object() || !name || name->size() < 3 || name->size() > 50) {
        replyError(response, 400, "A club's name has 3 to 50 characters");
        return false;
    }
    // A description that is missing or isn't a string counts as empty, so leaving it out of a
    // change clears the old one.
    const std::string description = text(call, "description").value_or("");
    if (description.size() > 1000) {
        replyError(response, 400, "The description is too long");
        return false;
    }
    // From here club is being changed, and the icon check below can still fail after that. Callers
    // must therefore pass an object they can throw away and not the stored club.
    club.name = *name;
    club.description = description;
    // Without a boolean "open" the value already in club stays: true for a new club, the current
    // setting for one being changed.
    if (const auto open = body->find("open"); open != body->end() && open->is_boolean()) club.open = open->get<bool>();
    if (const auto icon = body->find("iconAssetId"); icon != body->end()) {
        // A negative number, a fraction, text and null fail the first test, and 0 fails the
        // second. Whether an asset with that id exists isn't checked.
        if (!icon->is_number_unsigned() || icon->get<std::uint64_t>() == 0) {
            replyError(response, 400, "That isn't an asset ID");
            return false;
        }
        club.icon = fmt::format("asset://{}", icon->get<std::uint64_t>());
    } else {
        // No "iconAssetId" means no icon, so a change that wants to keep the current picture has
        // to send its id again.
        club.icon.clear();
    }
    return true;
}

// POST /api/clubs {name, description, open, iconAssetId}: starts a club for the club price.
void startClub(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = me(hub, call, response);
    if (!user) return;
    FakeClub club;
    if (!readClubForm(call, club, response)) return;
    // Comes after the form check, so a form with mistakes is reported first and costs nothing.
    // Having exactly the price is enough: 50 coins at a price of 50 leave 0.
    if (user->coins < hub.social.clubPrice) {
        return replyError(response, 402, fmt::format("Starting a club costs {:.0f} Coins", hub.social.clubPrice));
    }
    user->coins -= hub.social.clubPrice;
    // addClub gives the new club its id, since the form leaves it at 0, and makes the user its
    // owner.
    const double id = hub.social.addClub(std::move(club), user->id);
    replyJson(response, 200, {{"id", id}});
}

// GET /api/clubs/{id}.
void clubDetails(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = me(hub, call, response);
    if (!user) return;
    // Open to a signed-in player whether or not they are in the club; on null the 404 has already
    // been sent.
    if (FakeClub* club = namedClub(hub, call, response)) replyJson(response, 200, clubJson(hub, *club, user->id));
}

// PATCH /api/clubs/{id}: the owner or an admin changes the club.
void changeClub(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = me(hub, call, response);
    if (!user) return;
    FakeClub* club = managedClub(hub, call, *user, response);
    if (!club) return;
    // Works on a copy because readClubForm may fail after writing the name, and the stored club
    // must then stay unchanged. The copy also carries over the id, roles, requests and posts,
    // which the form doesn't contain.
    FakeClub changed = *club;
    if (!readClubForm(call, changed, response)) return;
    *club = std::move(changed);
    replyOk(response);
}

// GET /api/clubs/{id}/members: the owner, then admins, then members.
void clubMembers(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = me(hub, call, response);
    if (!user) return;
    FakeClub* club = namedClub(hub, call, response);
    if (!club) return;
    json members = json::array();
    // One pass for each rank gives the order of ranks, and within a rank the map gives ascending
    // ids. Owner 9, admin 4 and members 2 and 6 come out as 9, 4, 2, 6.
    for (const char* rank : {"owner", "admin", "member"}) {
        for (const auto& [id, role] : club->roles) {
            if (role != rank) continue;
            json entry = personEntry(hub, id);
            entry["role"] = role;
            members.push_back(entry);
        }
    }
    replyJson(response, 200, {{"members", members}});
}

// GET /api/clubs/{id}/posts: the wall, newest first.
void clubPosts(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = me(hub, call, response);
    if (!user) return;
    FakeClub* club = namedClub(hub, call, response);
    if (!club) return;
    json posts = json::array();
    // Posts are appended as they are written, so walking backwards gives the newest first.
    for (auto it = club->posts.rbegin(); it != club->posts.rend(); ++it) {
        // An author without an account still has the post shown, with the id and an empty name.
        const HubUser* author = userById(hub, it->author);
        posts.push_back({{"id", it->id},
                         {"author", {{"id", it->author}, {"name", author ? author->name : ""}}},
                         {"body", it->body},
                         {"createdAt", it->createdAt}});
    }
    replyJson(response, 200, {{"posts", posts}});
}

// GET /api/clubs/{id}/requests: players asking to join, for the owner and admins.
void clubRequests(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = me(hub, call, response);
    if (!user) return;
    // Unlike the member list and the wall, this needs the owner or an admin; others get 403.
    FakeClub* club = managedClub(hub, call, *user, response);
    if (!club) return;
    json requests = json::array();
    for (const double id : club->requests) requests.push_back(personEntry(hub, id));
    replyJson(response, 200, {{"requests", requests}});
}

// POST /api/clubs/{id}/join: joins an open club, or asks to join another.
void joinClub(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = me(hub, call, response);
    if (!user) return;
    FakeClub* club = namedClub(hub, call, response);
    if (!club) return;
    // Being taken down is tested first, so even a member who tries to join again gets 403 and not
    // 409.
    if (club->takenDown) return replyError(response, 403, "This club was taken down");
    if (club->roles.count(user->id)) return replyError(response, 409, "You're in this club already");
    // An open club makes the player a member at once. In a closed one the request is added only if
    // it isn't there yet; asking again gets the same OK reply and adds no second entry.
    if (club->open) {
        club->roles[user->id] = "member";
    } else if (std::find(club->requests.begin(), club->requests.end(), user->id) == club->requests.end()) {
        club->requests.push_back(user->id);
    }
    replyOk(response);
}

// POST /api/clubs/{id}/leave: leaves the club, or takes back the request to join it.
void leaveClub(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = me(hub, call, response);
    if (!user) return;
    FakeClub* club = namedClub(hub, call, response);
    if (!club) return;
    const auto role = club->roles.find(user->id);
    if (role != club->roles.end()) {
        // The owner has to hand the club over through setRole first, which makes them an admin who
        // can then leave. This keeps a club from losing its only owner.
        if (role->second == "owner") return replyError(response, 400, "The owner can't leave; make someone else the owner first");
        club->roles.erase(role);
        return replyOk(response);
    }
    // Reached only by someone without a role. The number of erased entries tells a withdrawn
    // request apart from a player who had nothing to do with the club.
    if (std::erase(club->requests, user->id) == 0) return replyError(response, 404, "You're not in this club");
    replyOk(response);
}

// POST /api/clubs/{id}/posts {body}: the owner or an admin posts on the wall.
void postOnWall(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = me(hub, call, response);
    if (!user) return;
    FakeClub* club = managedClub(hub, call, *user, response);
    if (!club) return;
    const auto body = text(call, "body");
    if (!body || blank(*body)) return replyError(response, 400, "The post is empty");
    // Counted in bytes like the message length, but with room for 2000.
    if (body->size() > 2000) return replyError(response, 400, "The post is too long");
    // Appending keeps the posts oldest first for clubPosts. The post numbers come from one counter
    // shared by the clubs.
    club->posts.push_back({hub.social.nextPostId++, user->id, *body, utcNow()});
    replyOk(response);
}

// DELETE /api/clubs/{id}/posts/{post}.
void removePost(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = me(hub, call, response);
    if (!user) return;
    FakeClub* club = managedClub(hub, call, *user, response);
    if (!club) return;
    // Capture 0 is the club and capture 1 the post. Only this club's posts are searched, so the
    // number of a post in another club gives 404.
    const double post = capturedId(call, 1);
    if (std::erase_if(club->posts, [&](const FakeClubPost& p) { return p.id == post; }) == 0) {
        return replyError(response, 404, "There is no such post");
    }
    replyOk(response);
}

// POST /api/clubs/{id}/requests/{user}/(accept|decline).
void answerClubRequest(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = me(hub, call, response);
    if (!user) return;
    FakeClub* club = managedClub(hub, call, *user, response);
    if (!club) return;
    // Captures are the club, the player and the answer, in that order.
    const double other = capturedId(call, 1);
    // Removing the request first serves both answers and also proves that there was one, so a
    // player who never asked can't be made a member this way.
    if (std::erase(club->requests, other) == 0) return replyError(response, 404, "There is no such request");
    if (call.captures.at(2) == "accept") club->roles[other] = "member";
    replyOk(response);
}

// Whether the user may change or remove the member: the owner every non-owner, an admin members.
bool mayManage(const FakeClub& club, double userId, double memberId) {
    const auto mine = club.roles.find(userId);
    const auto theirs = club.roles.find(memberId);
    // Both must be in the club, and nobody manages themselves; leaving goes through leaveClub.
    if (mine == club.roles.end() || theirs == club.roles.end() || userId == memberId) return false;
    // An owner may manage admins and members. An admin may manage members but neither another
    // admin nor the owner.
    if (mine->second == "owner") return theirs->second != "owner";
    return mine->second == "admin" && theirs->second == "member";
}

// POST /api/clubs/{id}/members/{user} {role}: changes a member's role; "owner" hands the club over.
void setRole(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = me(hub, call, response);
    if (!user) return;
    FakeClub* club = namedClub(hub, call, response);
    if (!club) return;
    const double other = capturedId(call, 1);
    const auto role = text(call, "role");
    if (!role || (*role != "owner" && *role != "admin" && *role != "member")) {
        return replyError(response, 400, "That role doesn't exist");
    }
    const auto mine = club->roles.find(user->id);
    const bool owner = mine != club->roles.end() && mine->second == "owner";
    // mayManage decides whom the user can change, and the second part which role they can give:
    // only the owner may give "owner" or "member". An admin can thus raise a member to admin, but
    // can't lower an admin or hand the club over.
    if (!mayManage(*club, user->id, other) || (*role != "admin" && !owner)) {
        return replyError(response, 403, "You can't change this member");
    }
    // The old owner steps down to admin in the same request, so the club keeps exactly one owner.
    // mayManage has ruled out that both ids are the same, so the next line can't undo this.
    if (*role == "owner") club->roles[user->id] = "admin";
    club->roles[other] = *role;
    replyOk(response);
}

// DELETE /api/clubs/{id}/members/{user}.
void removeMember(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = me(hub, call, response);
    if (!user) return;
    FakeClub* club = namedClub(hub, call, response);
    if (!club) return;
    const double other = capturedId(call, 1);
    // The same rule as for role changes, which also stops the owner from being removed and users
    // from removing themselves.
    if (!mayManage(*club, user->id, other)) return replyError(response, 403, "You can't remove this member");
    club->roles.erase(other);
    replyOk(response);
}

// ---- profiles ----

json profile(FakeHubState& hub, const HubUser& user, const HubUser& viewer) {
    // Builds the page of user as viewer sees it. Texts, counts, clubs and games belong to user,
    // while the relation and the block flag depend on viewer.
    const FakeSocial& social = hub.social;
    json value = person(user);
    const auto about = social.aboutMe.find(user.id);
    value["aboutMe"] = about == social.aboutMe.end() ? "" : about->second;
    const auto joined = social.joinedAt.find(user.id);
    value["joinedAt"] = joined == social.joinedAt.end() ? "2024-03-05" : joined->second;
    int friends = 0;
    // Adds 1 for a pair with the user on either side; a friendship is stored once, so it isn't
    // counted twice.
    for (const auto& [a, b] : social.friends) friends += a == user.id || b == user.id;
    value["friendCount"] = friends;
    json clubs = json::array();
    for (const auto& [id, club] : social.clubs) {
        const auto role = club.roles.find(user.id);
        if (role == club.roles.end()) continue;
        // clubJson is given the viewer, so "myRole" in the entry is the viewer's role, while
        // "role" added below is that of the profile's user.
        json entry = clubJson(hub, club, viewer.id);
        entry["role"] = role->second;
        clubs.push_back(entry);
    }
    value["clubs"] = clubs;
    json games = json::array();
    for (const auto& [id, game] : hub.games) {
        // A game is listed when either name matches: owner is set for games made through the
        // editor's endpoints, and creator is what a test can fill in.
        if (game.owner != user.name && game.creator != user.name) continue;
        games.push_back({{"id", game.id}, {"name", game.name}, {"description", game.description},
                         {"creator", game.creator}, {"playing", game.playing}, {"visits", game.visits}});
    }
    value["games"] = games;
    // The first match wins, so friendship hides a request that is still pending. "requested" means
    // the viewer asked, "incoming" that the profile's user did.
    std::string relation = "none";
    if (user.id == viewer.id) relation = "you";
    else if (social.areFriends(user.id, viewer.id)) relation = "friends";
    else if (hasRequest(social, viewer.id, user.id)) relation = "requested";
    else if (hasRequest(social, user.id, viewer.id)) relation = "incoming";
    value["relation"] = relation;
    // Tells only whether the viewer blocked this user. A block the other way isn't shown.
    value["blocked"] = social.blocks.count({viewer.id, user.id}) > 0;
    value["online"] = social.online.count(user.id) > 0;
    if (const auto playing = social.playing.find(user.id); playing != social.playing.end()) {
        value["playing"] = {{"gameId", playing->second.first}, {"game", playing->second.second}};
    }
    return value;
}

// GET /api/users/{id}.
void userProfile(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* viewer = me(hub, call, response);
    if (!viewer) return;
    if (HubUser* user = namedUser(hub, call, response)) replyJson(response, 200, profile(hub, *user, *viewer));
}

// GET /api/users?name=.
void userByName(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* viewer = me(hub, call, response);
    if (!viewer) return;
    const std::string name = call.request.get_param_value("name");
    // An exact lookup by account name, so a different case or part of a name gives 404.
    const auto user = hub.users.find(name);
    if (user == hub.users.end()) return replyError(response, 404, fmt::format("There is no player called {}", name));
    replyJson(response, 200, profile(hub, user->second, *viewer));
}

// PATCH /api/me/profile {aboutMe}.
void saveProfile(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = me(hub, call, response);
    if (!user) return;
    const auto about = text(call, "aboutMe");
    // Only a missing value or one that isn't a string is refused. An empty text is accepted and
    // clears what was there.
    if (!about) return replyError(response, 400, "Write something about yourself");
    if (about->size() > 1000) return replyError(response, 400, "That's too long");
    hub.social.aboutMe[user->id] = *about;
    replyOk(response);
}

}  // namespace

// The table is built once, on the first call, and returned by reference. The order of the groups
// in a pattern fixes the capture numbers the handlers use, so changing a group means changing its
// handler too. Ids match digits only, which keeps a path such as /api/friends/requests from being
// taken for a player's id.
const std::vector<BuiltInEndpoint>& socialEndpoints() {
    static const std::vector<BuiltInEndpoint> endpoints = {
        {"GET", "/api/friends", friendsList},
        {"POST", "/api/friends/requests", askFriend},
        {"DELETE", "/api/friends/requests/([0-9]+)", cancelRequest},
        {"POST", "/api/friends/requests/([0-9]+)/(accept|decline)", answerRequest},
        {"DELETE", "/api/friends/([0-9]+)", unfriend},
        {"POST", "/api/blocks", block},
        {"DELETE", "/api/blocks/([0-9]+)", unblock},
        {"GET", "/api/messages", inbox},
        {"GET", "/api/messages/([0-9]+)", conversation},
        {"POST", "/api/messages/([0-9]+)", sendMessage},
        {"GET", "/api/me/notifications", notifications},
        {"GET", "/api/me/clubs", myClubs},
        {"GET", "/api/clubs", findClubs},
        {"POST", "/api/clubs", startClub},
        {"GET", "/api/clubs/([0-9]+)", clubDetails},
        {"PATCH", "/api/clubs/([0-9]+)", changeClub},
        {"GET", "/api/clubs/([0-9]+)/members", clubMembers},
        {"GET", "/api/clubs/([0-9]+)/posts", clubPosts},
        {"GET", "/api/clubs/([0-9]+)/requests", clubRequests},
        {"POST", "/api/clubs/([0-9]+)/join", joinClub},
        {"POST", "/api/clubs/([0-9]+)/leave", leaveClub},
        {"POST", "/api/clubs/([0-9]+)/posts", postOnWall},
        {"DELETE", "/api/clubs/([0-9]+)/posts/([0-9]+)", removePost},
        {"POST", "/api/clubs/([0-9]+)/requests/([0-9]+)/(accept|decline)", answerClubRequest},
        {"POST", "/api/clubs/([0-9]+)/members/([0-9]+)", setRole},
        {"DELETE", "/api/clubs/([0-9]+)/members/([0-9]+)", removeMember},
        {"GET", "/api/users/([0-9]+)", userProfile},
        {"GET", "/api/users", userByName},
        {"PATCH", "/api/me/profile", saveProfile},
    };
    return endpoints;
}

}  // namespace orvane::test
