#pragma once
// A connected user, a child of the Players service: the hub user id, the user's avatar and clubs,
// and the current character. Scripts cannot create one by name; the network server makes one for
// each player it accepts.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/avatar.h"
#include "engine/core/instance.h"

namespace orvane {

enum class ClubRole : std::int32_t {
    Guest = 0,  // not a member
    Member = 1,
    Admin = 2,
    Owner = 3,
};

struct ClubMembership {
    double clubId = 0;  // the hub's club id; above 0 in every list the readers produce
    ClubRole role = ClubRole::Guest;

    bool operator==(const ClubMembership&) const = default;
};

// The most memberships the club readers keep.
inline constexpr std::size_t kMaxClubs = 100;

// 1 "Member", 2 "Admin", 3 "Owner", any other value "Guest".
std::string_view clubRoleName(std::int32_t role);

// Reads "id:role" tokens separated by whitespace, as Player::clubsText writes them. A token is kept
// when the id is above 0 and the role is 1 to 3; anything else is skipped. At most kMaxClubs.
std::vector<ClubMembership> parseClubsText(std::string_view text);
// The memberships as "id:role" tokens joined by single blanks; ids with no decimals.
std::string formatClubsText(const std::vector<ClubMembership>& clubs);

class Player final : public Instance {
public:
    Player();
    ~Player() override;
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;

    double userId() const { return userId_; }
    void setUserId(double userId);

    // Set by the network server before the player is parented; read by the character system.
    std::optional<Avatar> avatar;

    const std::vector<ClubMembership>& clubs() const { return clubs_; }
    // Replaces the list and fires Changed "Clubs" unless it equals the stored one.
    void setClubs(std::vector<ClubMembership> clubs);
    // The role in the club with exactly this id; Guest (0) when not a member.
    std::int32_t clubRole(double clubId) const;
    std::string clubsText() const { return formatClubsText(clubs_); }
    void setClubsText(std::string_view text) { setClubs(parseClubsText(text)); }

    // The current character; empty when none or when it is gone. Never keeps it alive.
    InstancePtr character() const { return character_.lock(); }
    // Fires Changed "Character" when the instance differs from the current one.
    void setCharacter(const InstancePtr& character);

private:
    double userId_ = 0;
    std::vector<ClubMembership> clubs_;
    std::weak_ptr<Instance> character_;
};

}  // namespace orvane
