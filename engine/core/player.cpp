/*
 * Keeps a player's user id, clubs and character, and converts the club list to and from a single
 * line of text. The reflected Clubs property carries that text: a read formats the stored list, a
 * write parses it and replaces the whole list through setClubs. Clubs and character are compared
 * with the stored value first, so setting the same one again fires no Changed.
 */
#include "engine/core/player.h"

#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <limits>

#include <fmt/format.h>

#include "engine/core/reflection.h"

namespace orvane {

namespace {

bool isClubSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The decimal integer at the start of the text (leading blanks and a sign allowed, 0 when there is
// none), or nullopt when it does not fit a 32-bit integer. Role numbers are small; a huge one is
// invalid, never wrapped.
std::optional<std::int32_t> leadingInt32(const std::string& text) {
    // strtoll sets errno on overflow but does not clear it on success, so a leftover ERANGE from
    // an earlier call would reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // Tested before the cast: 4294967297 fits a long long but would wrap to 1 and pass as Member.
    if (errno == ERANGE || v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(v);
}

}  // namespace

std::string_view clubRoleName(std::int32_t role) {
    switch (role) {
        case 1: return "Member";
        case 2: return "Admin";
        case 3: return "Owner";
        default: return "Guest";
    }
}

std::vector<ClubMembership> parseClubsText(std::string_view text) {
    std::vector<ClubMembership> clubs;
    std::size_t pos = 0;
    // The cap counts kept memberships, so skipped tokens do not use it up.
    while (clubs.size() < kMaxClubs) {
        while (pos < text.size() && isClubSpace(text[pos])) ++pos;
        if (pos == text.size()) break;
        const std::size_t start = pos;
        while (pos < text.size() && !isClubSpace(text[pos])) ++pos;
        const std::string_view token = text.substr(start, pos - start);

        const std::size_t colon = token.find(':');
        if (colon == std::string_view::npos) continue;
        // strtod needs a terminated string, and the token is only a view into the longer text.
        const std::string idText(token.substr(0, colon));
        const double id = std::strtod(idText.c_str(), nullptr);
        const std::optional<std::int32_t> role = leadingInt32(std::string(token.substr(colon + 1)));
        // Written as !(id > 0) so that a NaN id is refused too. From "12:2 7:0 9" only club 12
        // remains, as Admin: 7 has role 0 and 9 has no colon.
        if (!(id > 0) || !role || *role < 1 || *role > 3) continue;
        clubs.push_back({id, static_cast<ClubRole>(*role)});
    }
    return clubs;
}

std::string formatClubsText(const std::vector<ClubMembership>& clubs) {
    std::string text;
    for (const ClubMembership& club : clubs) {
        // The separator is empty only for the first club, so club 12 as Admin and club 7 as Member
        // give "12:2 7:1", which parseClubsText reads back.
        fmt::format_to(std::back_inserter(text), "{}{:.0f}:{}", text.empty() ? "" : " ", club.clubId,
                       static_cast<std::int32_t>(club.role));
    }
    return text;
}

Player::Player() : Instance("Player") {}
Player::~Player() = default;

const ClassDescriptor& Player::staticDescriptor() {
    // Clearing creatable bars scripts from creating a player by name, while the factory stays
    // available to engine code.
    static const ClassDescriptor descriptor{
        .name = "Player",
        .base = &Instance::staticDescriptor(),
        .factory = &instanceFactory<Player>,
        .creatable = false,
        .properties =
            {
                makeProperty<&Player::userId, &Player::setUserId>("UserId", ScriptAccess::ReadOnly),
                makeProperty<&Player::character, &Player::setCharacter>("Character", ScriptAccess::ReadOnly),
                makeProperty<&Player::clubsText, &Player::setClubsText>("Clubs", ScriptAccess::Hidden),
            },
    };
    return descriptor;
}
const ClassDescriptor& Player::classDescriptor() const { return staticDescriptor(); }

void Player::setUserId(double userId) { setField(userId_, userId, "UserId"); }

void Player::setClubs(std::vector<ClubMembership> clubs) {
    // The comparison is order-sensitive: the same memberships in another order count as a change.
    if (clubs == clubs_) return;
    clubs_ = std::move(clubs);
    fireChanged("Clubs");
}

std::int32_t Player::clubRole(double clubId) const {
    for (const ClubMembership& club : clubs_) {
        // If a club is listed twice, the first entry decides the role.
        if (club.clubId == clubId) return static_cast<std::int32_t>(club.role);
    }
    return static_cast<std::int32_t>(ClubRole::Guest);
}

void Player::setCharacter(const InstancePtr& character) {
    // An expired character locks to null, so clearing it after the instance is gone returns here
    // without firing Changed.
    if (character_.lock() == character) return;
    character_ = character;
    fireChanged("Character");
}

}  // namespace orvane
