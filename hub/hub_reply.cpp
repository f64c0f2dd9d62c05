/*
 * Reads the hub's JSON answers into plain structs without relying on their shape. The small
 * readers look a member up through jsonMember and give a fallback when it is missing or of the
 * wrong type, and the record readers build on them, so one bad field does not spoil a record.
 * Sign-in is the exception: it yields a whole session or nothing.
 */
#include "hub/hub_reply.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane {

// The pointer leads into value and is good only while value lives unchanged. A member holding JSON
// null is still found, so callers must test its type.
const nlohmann::json* jsonMember(const nlohmann::json& value, std::string_view key) {
    if (!value.is_object()) return nullptr;
    const auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

double jsonNumber(const nlohmann::json& value, std::string_view key, double fallback) {
    const nlohmann::json* m = jsonMember(value, key);
    if (!m || !m->is_number()) return fallback;
    const double number = m->get<double>();
    return std::isfinite(number) ? number : fallback;
}

std::string jsonText(const nlohmann::json& value, std::string_view key, std::string fallback) {
    const nlohmann::json* m = jsonMember(value, key);
    return m && m->is_string() ? m->get<std::string>() : fallback;
}

bool jsonBool(const nlohmann::json& value, std::string_view key, bool fallback) {
    const nlohmann::json* m = jsonMember(value, key);
    return m && m->is_boolean() ? m->get<bool>() : fallback;
}

std::int32_t jsonCount(const nlohmann::json& value, std::string_view key, std::int32_t fallback) {
    const nlohmann::json* m = jsonMember(value, key);
    if (!m || !m->is_number()) return fallback;
    const double number = m->get<double>();
    // Only NaN takes the fallback; infinities saturate below.
    if (std::isnan(number)) return fallback;
    // Both bounds come before the cast because converting an out-of-range double to an integer is
    // undefined. 5e9 gives 2147483647, while 2.9 is cut to 2.
    if (number >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (number <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(number);
}

bool isHubId(double id) {
    // The upper bound is 2^53; beyond it a double cannot hold every whole number, so two different
    // ids could become equal.
    return std::isfinite(id) && id >= 1 && id <= 9007199254740992.0 && std::floor(id) == id;
}

// 0 is never a valid id and so stands for "none" in the records.
double jsonId(const nlohmann::json& value, std::string_view key) {
    const double id = jsonNumber(value, key);
    return isHubId(id) ? id : 0;
}

// Returns a copy, empty when there is no such array, so callers can loop without a check.
nlohmann::json jsonArray(const nlohmann::json& value, std::string_view key) {
    const nlohmann::json* m = jsonMember(value, key);
    return m && m->is_array() ? *m : nlohmann::json::array();
}

nlohmann::json jsonObject(const nlohmann::json& value, std::string_view key) {
    const nlohmann::json* m = jsonMember(value, key);
    return m && m->is_object() ? *m : nlohmann::json::object();
}

HubGame readGame(const nlohmann::json& entry) {
    HubGame game;
    game.id = jsonId(entry, "id");
    game.name = jsonText(entry, "name");
    game.description = jsonText(entry, "description");
    game.creator = jsonText(entry, "creator");
    game.playing = std::max(0, jsonCount(entry, "playing"));
    game.visits = std::max(0.0, jsonNumber(entry, "visits"));
    game.version = std::max(0, jsonCount(entry, "version"));
    game.selfHosted = jsonText(entry, "hosting") == "selfHosted";
    // A missing limit keeps the struct's own default; the result is then held to 1 to 100, so 0
    // becomes 1 and 250 becomes 100.
    game.maxPlayers = std::clamp(jsonCount(entry, "maxPlayers", game.maxPlayers), 1, 100);
    game.listed = jsonBool(entry, "listed", true);
    game.takenDown = jsonBool(entry, "takenDown", false);
    game.takedownReason = jsonText(entry, "takedownReason");
    game.serverKeyHint = jsonText(entry, "serverKeyHint");
    return game;
}

std::vector<HubGame> readGames(const nlohmann::json& body, std::size_t most) {
    std::vector<HubGame> games;
    forEachEntry(body, "games", most, [&](const nlohmann::json& entry) {
        HubGame game = readGame(entry);
        // Without a usable id the game is left out of the list, whatever else the entry holds.
        if (game.id == 0) return false;
        games.push_back(std::move(game));
        return true;
    });
    return games;
}

std::optional<HubSession> readSignInAnswer(const nlohmann::json& body, const std::string& hubAddress) {
    const nlohmann::json* token = jsonMember(body, "token");
    const nlohmann::json* user = jsonMember(body, "user");
    // An empty token is refused like a missing one, since a session could not authorize anything
    // with it.
    if (!token || !token->is_string() || token->get<std::string>().empty() || !user || !user->is_object()) {
        return std::nullopt;
    }
    const nlohmann::json* name = jsonMember(*user, "name");
    const nlohmann::json* id = jsonMember(*user, "id");
    if (!name || !name->is_string() || !id || !id->is_number() || !std::isfinite(id->get<double>())) {
        return std::nullopt;
    }
    return HubSession{hubAddress, token->get<std::string>(), name->get<std::string>(), id->get<double>()};
}

HubAsset readAsset(const nlohmann::json& entry) {
    HubAsset asset;
    // The cast is exact: jsonId gives 0 or a whole number up to 2^53.
    asset.id = static_cast<std::uint64_t>(jsonId(entry, "id"));
    asset.reference = jsonText(entry, "reference");
    asset.name = jsonText(entry, "name");
    asset.type = jsonText(entry, "type");
    asset.width = jsonCount(entry, "width");
    asset.height = jsonCount(entry, "height");
    asset.seconds = jsonNumber(entry, "seconds");
    asset.removed = jsonBool(entry, "removed", false);
    asset.removalReason = jsonText(entry, "removalReason");
    return asset;
}

}  // namespace orvane
