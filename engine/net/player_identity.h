#pragma once
// Who a joining player is, as a server's join check finds it: the account's user id and display
// name, the look the character is built with, and the player's clubs. A server without a join check
// makes guests and never needs one.

#include <optional>
#include <string>
#include <vector>

#include "engine/core/avatar.h"
#include "engine/core/player.h"

namespace orvane {

struct PlayerIdentity {
    double userId = 0;                  // becomes the player's UserId
    std::string name;                   // replaces the name the client asked for
    std::optional<Avatar> avatar;       // stored into the Player
    std::vector<ClubMembership> clubs;  // handed to Player::setClubs
};

}  // namespace orvane
