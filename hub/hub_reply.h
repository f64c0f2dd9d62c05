#pragma once
// Reading the hub's replies. Replies are outside input, so every reader takes any JSON value and
// follows one rule for odd values: a member that is missing or of another type, or a number that
// is not finite, reads as the fallback; a value that is not an object has no members; a list entry
// that is not an object, or whose id cannot name anything, is skipped (the rest of the list is
// read); ids are whole numbers from 1 to 2^53, so "{:.0f}" writes them exactly into a path.
//
// The records several programs read (a game, the sign-in answer, an uploaded asset) have one
// reader each here. What a program does with an answer it cannot use (the sentence it shows) stays
// with the program.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "hub/hub_client.h"
#include "hub/hub_session.h"

namespace orvane {

// The sentence for a hub reply that parsed but lacks what the request needs.
inline constexpr const char* kHubAnswerNotUnderstood = "The hub's answer was not understood";

// A 2xx answer.
inline bool isSuccess(const HubResponse& response) { return response.status >= 200 && response.status <= 299; }

// ---- Members -------------------------------------------------------------------------------------

// The member when value is an object holding one there; else null.
const nlohmann::json* jsonMember(const nlohmann::json& value, std::string_view key);
double jsonNumber(const nlohmann::json& value, std::string_view key, double fallback = 0);
std::string jsonText(const nlohmann::json& value, std::string_view key, std::string fallback = {});
bool jsonBool(const nlohmann::json& value, std::string_view key, bool fallback = false);
// A count: the number truncated to int32 and clamped into its range; the fallback when missing.
std::int32_t jsonCount(const nlohmann::json& value, std::string_view key, std::int32_t fallback = 0);
// A hub id that can be written into a path: a whole number from 1 to 2^53.
bool isHubId(double id);
// The member when it is a hub id; else 0.
double jsonId(const nlohmann::json& value, std::string_view key);
// Copies of an array or object member; an empty one when missing or of another type.
nlohmann::json jsonArray(const nlohmann::json& value, std::string_view key);
nlohmann::json jsonObject(const nlohmann::json& value, std::string_view key);

// Calls read on each object entry of the list member, up to most of them; entries that are not
// objects are skipped and not counted. read returns whether it kept the entry.
template <typename Read>
void forEachEntry(const nlohmann::json& value, std::string_view key, std::size_t most, Read read) {
    const nlohmann::json* list = jsonMember(value, key);
    if (!list || !list->is_array()) return;
    std::size_t kept = 0;
    for (const nlohmann::json& entry : *list) {
        if (kept == most) break;
        if (!entry.is_object()) continue;
        if (read(entry)) ++kept;
    }
}

// ---- Shared records ------------------------------------------------------------------------------

// A game as the hub describes it in its lists (games, a profile's games, the creator's games).
struct HubGame {
    double id = 0;
    std::string name;
    std::string description;
    std::string creator;
    std::int32_t playing = 0;
    double visits = 0;
    std::int32_t version = 0;  // below 1: never published
    bool selfHosted = false;   // "hosting" is "selfHosted"
    std::int32_t maxPlayers = 20;  // 1 to 100
    bool listed = true;
    bool takenDown = false;
    std::string takedownReason;
    std::string serverKeyHint;
};
// One entry; its id is 0 when it cannot name a game; counts below 0 read as 0.
HubGame readGame(const nlohmann::json& entry);
// The "games" list of an answer, in its order: entries whose id cannot name a game are skipped, and
// at most `most` are read.
std::vector<HubGame> readGames(const nlohmann::json& body, std::size_t most);

// The session a sign-in or account answer gives; nothing unless "token" is a text that is not
// empty and "user" an object with a text "name" and a number "id".
std::optional<HubSession> readSignInAnswer(const nlohmann::json& body, const std::string& hubAddress);

// An uploaded asset as the hub describes it (a list entry or the answer to an upload).
struct HubAsset {
    std::uint64_t id = 0;   // 0 when it cannot name an asset
    std::string reference;  // what games use to name it ("asset://" and the id)
    std::string name;
    std::string type;  // "image", "sound" or "model"
    std::int32_t width = 0;
    std::int32_t height = 0;
    double seconds = 0;
    bool removed = false;  // a moderator removed it
    std::string removalReason;
};
HubAsset readAsset(const nlohmann::json& entry);

}  // namespace orvane
