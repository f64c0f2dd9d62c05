// Friends, messages, clubs, profiles and notification counts come from the hub: any bytes, read as
// JSON, must give a record, never an exception or a crash, and what is kept must keep the readers'
// limits (ids that can be written into a path, at most kMaxSocialEntries entries a list).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "hub/json_text.h"
#include "player/social/social_rules.h"

namespace {

using namespace orvane;

// Zero passes on its own; any other id must be a whole number from 1 to 2^53, up to which a double
// holds every integer exactly. 2.5 traps because its floor is 2, and NaN traps because it differs
// from 0 and fails the comparisons.
void checkId(double id) {
    if (id != 0 && !(id >= 1 && id <= 9007199254740992.0 && std::floor(id) == id)) __builtin_trap();
}

template <typename List>
void checkSize(const List& list) {
    // A list of exactly kMaxSocialEntries still passes.
    if (list.size() > kMaxSocialEntries) __builtin_trap();
}

void checkPerson(const Person& person) { checkId(person.id); }

}  // namespace

// Nothing here catches exceptions, so one that escapes a reader ends the process and counts as a
// finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<nlohmann::json> body = parseJsonText(text);
    if (!body) return 0;
    // The status is fixed at 200, so only the body varies, and every reader below gets the same
    // body whatever shape it was meant for.
    const HubResponse response{200, *body, ""};

    const FriendsData friends = readFriends(response);
    checkSize(friends.friends);
    for (const Friend& f : friends.friends) {
        checkPerson(f.person);
        checkId(f.gameId);
    }
    // Pointers let one loop cover three lists without copying them; friends has its own loop
    // because its elements wrap a person and add a game id.
    for (const auto* people : {&friends.incoming, &friends.outgoing, &friends.blocked}) {
        checkSize(*people);
        for (const Person& p : *people) checkPerson(p);
    }

    const Inbox inbox = readInbox(response);
    checkSize(inbox.conversations);
    for (const Conversation& c : inbox.conversations) (void)conversationPreview(c);

    const Chat chat = readChat(3, response);
    checkSize(chat.messages);
    for (const Message& m : chat.messages) {
        checkId(m.id);
        (void)messageTime(m.createdAt, std::time_t(0));
    }

    const ClubList clubs = readClubList(response);
    checkSize(clubs.clubs);
    for (const Club& club : clubs.clubs) {
        checkId(club.id);
        (void)clubSummary(club);
        (void)firstCharacter(club.name);
        // size() counts bytes, so a two-byte UTF-8 character uses up two of the limit.
        const ClubForm form = clubFormFrom(club);
        if (form.name.size() > kClubNameBytes || form.icon.size() > kClubIconBytes) __builtin_trap();
        (void)checkClubForm(form);
    }

    // Not const, because the next three readers add to this same page; its members are checked
    // only after they have run.
    ClubPage page = readClubPage(4, response);
    readClubMembers(page, *body);
    readClubPosts(page, *body);
    readClubRequests(page, *body);
    checkSize(page.members);
    for (const ClubMember& member : page.members) (void)memberMenu(page.club.id, page.club.myRole, member);

    const UserProfile profile = readUserProfile(response);
    checkPerson(profile.person);
    checkSize(profile.clubs);
    checkSize(profile.games);
    (void)profileInfoLine(profile);

    (void)readNotifications(response);
    (void)readSocialOutcome(response, "/api/clubs", "Done");
    return 0;
}
