/*
 * Reads a user's club memberships from JSON, dropping unusable elements one by one so that a bad
 * entry does not cost the others.
 */
#include "engine/files/clubs.h"

#include <optional>
#include <string>

namespace orvane {

namespace {

// The match is exact, including letter case: "owner" is unknown and its element is skipped.
std::optional<ClubRole> roleFromName(const std::string& name) {
    if (name == "Owner") return ClubRole::Owner;
    if (name == "Admin") return ClubRole::Admin;
    if (name == "Member") return ClubRole::Member;
    return std::nullopt;
}

}  // namespace

std::vector<ClubMembership> clubsFromJson(const nlohmann::json& value) {
    std::vector<ClubMembership> clubs;
    if (!value.is_array()) return clubs;
    for (const nlohmann::json& element : value) {
        // Counts accepted memberships, so skipped elements take no place.
        if (clubs.size() == kMaxClubs) break;
        if (!element.is_object()) continue;
        const auto id = element.find("id");
        const auto role = element.find("role");
        // The types are settled here because get_ref and get throw on a mismatch.
        if (id == element.end() || !id->is_number() || role == element.end() || !role->is_string()) continue;
        const std::optional<ClubRole> parsed = roleFromName(role->get_ref<const std::string&>());
        const double clubId = id->get<double>();
        if (parsed && clubId > 0) clubs.push_back({clubId, *parsed});
    }
    return clubs;
}

}  // namespace orvane
