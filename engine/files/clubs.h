#pragma once
// A user's clubs as the hub lists them: an array of objects with a numeric "id" and a "role" of
// "Owner", "Admin" or "Member".

#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/player.h"

namespace orvane {

// The memberships with an id above 0 and a known role, in order, at most kMaxClubs; every other
// element is skipped. Anything but an array gives no memberships.
std::vector<ClubMembership> clubsFromJson(const nlohmann::json& value);

}  // namespace orvane
