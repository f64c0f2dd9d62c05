// The fake hub's answers for publishing from the editor: the signed-in user's games, new versions
// and server keys.

#include <cmath>
#include <random>

#include <fmt/format.h>
#include <httplib.h>

#include "engine/files/package.h"
#include "tests/fakehub/endpoints.h"

namespace orvane::test {

namespace {

// Answers the editor's publishing requests by reading and changing the shared FakeHubState. A
// handler first turns the bearer token into a user name, and those with a game id in the path then
// find the game and compare its owner, before the request body is looked at. A helper that fails
// has already written the error reply, so its caller only returns. Games live in hub.games, while
// a server key is kept twice, in its game and in hub.gameKeys, and the two must change together.
std::string randomToken(std::size_t bytes) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    std::string out;
    for (std::size_t i = 0; i < bytes; ++i) out += fmt::format("{:02x}", static_cast<unsigned>(random() & 0xFF));
    return out;
}

// The signed-in user's name, or nothing after answering 401.
std::optional<std::string> bearerUser(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    const std::string value = call.authorization();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The 7 below is the length of "Bearer " with its space.
    if (value.rfind("Bearer ", 0) == 0) {
        if (const auto it = hub.userTokens.find(value.substr(7)); it != hub.userTokens.end()) return it->second;
    }
    replyError(response, 401, "Sign in first");
    return std::nullopt;
}

// The user's game the path names, or null after answering 404 or 403.
PublishedGame* ownGame(FakeHubState& hub, const HubCall& call, const std::string& user, httplib::Response& response) {
    // The routes capture digits only, so the text is a plain non-negative number, converted to
    // double because that is the key type of hub.games.
    const auto it = hub.games.find(std::stod(call.captures.at(0)));
    if (it == hub.games.end()) {
        replyError(response, 404, "There is no such game");
        return nullptr;
    }
    // A game a test set up without an owner has an empty name here, so a user with a name gets 403
    // for it.
    if (it->second.owner != user) {
        replyError(response, 403, "This is not your game");
        return nullptr;
    }
    // Points into the map, so what the caller changes through it is the stored game itself.
    return &it->second;
}

nlohmann::json gameJson(const PublishedGame& game) {
    nlohmann::json json = {{"id", game.id},         {"name", game.name},       {"description", game.description},
                           {"hosting", game.hosting}, {"maxPlayers", game.maxPlayers}, {"listed", game.listed},
                           {"version", game.version}};
    // Shows just the last four characters; the whole key appears only in the reply of
    // makeServerKey. A key needs at least four characters, as the subtraction would otherwise wrap
    // around and substr would throw.
    if (!game.serverKey.empty()) json["serverKeyHint"] = game.serverKey.substr(game.serverKey.size() - 4);
    return json;
}

// GET /api/me/games.
void myGames(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    const auto user = bearerUser(hub, call, response);
    if (!user) return;
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [id, game] : hub.games) {
        if (game.owner == *user) list.push_back(gameJson(game));
    }
    replyJson(response, 200, {{"games", list}});
}

// Copies the editor's game body into game; false after answering 400.
bool readGameBody(const HubCall& call, PublishedGame& game, httplib::Response& response) {
    const auto body = call.json();
    if (!body || !body->is_object() || !(*body)["name"].is_string() || (*body)["name"].get<std::string>().empty() ||
        !(*body)["description"].is_string() || !(*body)["hosting"].is_string() ||
        !(*body)["maxPlayers"].is_number_integer() || !(*body)["listed"].is_boolean()) {
        replyError(response, 400, "The game needs a name, description, hosting, maxPlayers and listed");
        return false;
    }
    const std::string hosting = (*body)["hosting"];
    // Kept in 64 bits until the range check is done. Narrowed first, 4294967297 would turn into 1
    // and pass as a valid limit.
    const std::int64_t players = (*body)["maxPlayers"];
    if ((hosting != "official" && hosting != "selfHosted") || players < 1 || players > 100) {
        replyError(response, 400, "The hosting or the player limit is not valid");
        return false;
    }
    // Nothing is written before this point, so a 400 leaves game as it was. updateGame relies on
    // that, because it passes the stored game itself and not a copy.
    game.name = (*body)["name"];
    game.description = (*body)["description"];
    game.hosting = hosting;
    game.maxPlayers = static_cast<std::int32_t>(players);
    game.listed = (*body)["listed"];
    return true;
}

// POST /api/games: a new game without versions.
void createGame(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    const auto user = bearerUser(hub, call, response);
    if (!user) return;
    PublishedGame game;
    if (!readGameBody(call, game, response)) return;
    // The map is sorted by id, so its last key is the highest: with games 3 and 7 the new one gets
    // 8.
    game.id = hub.games.empty() ? 1 : hub.games.rbegin()->first + 1;
    game.owner = *user;
    // Replaces the default of 1, so that the first upload, which adds one, becomes version 1.
    game.version = 0;
    hub.games[game.id] = game;
    replyJson(response, 201, gameJson(game));
}

// PATCH /api/games/{id}.
void updateGame(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    const auto user = bearerUser(hub, call, response);
    if (!user) return;
    PublishedGame* game = ownGame(hub, call, *user, response);
    // ownGame must come first: the game pointer is tested before it is dereferenced for the body.
    if (!game || !readGameBody(call, *game, response)) return;
    replyJson(response, 200, gameJson(*game));
}

// POST /api/games/{id}/versions: the package becomes the next version when it unpacks and holds a
// game.json; otherwise 422 with the reasons.
void uploadVersion(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    const auto user = bearerUser(hub, call, response);
    if (!user) return;
    PublishedGame* game = ownGame(hub, call, *user, response);
    if (!game) return;
    std::string error;
    // The raw request body is the package. On failure there are no entries and error holds the
    // reason given to the editor.
    const auto entries = readPackage(call.request.body, error, PackageLimits{});
    nlohmann::json errors = nlohmann::json::array();
    if (!entries) {
        errors.push_back(error);
    } else if (std::none_of(entries->begin(), entries->end(), [](const PackageEntry& e) { return e.name == "game.json"; })) {
        errors.push_back("The package has no game.json");
    }
    // Leaves before the game is touched, so a refused upload keeps the earlier package and version
    // number.
    if (!errors.empty()) return replyJson(response, 422, {{"errors", errors}, {"warnings", nlohmann::json::array()}});
    game->package = call.request.body;
    ++game->version;
    replyJson(response, 201, {{"version", game->version}, {"warnings", nlohmann::json::array()}});
}

// POST /api/games/{id}/server-key: a new game key; the old one stops working.
void makeServerKey(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    const auto user = bearerUser(hub, call, response);
    if (!user) return;
    PublishedGame* game = ownGame(hub, call, *user, response);
    if (!game) return;
    // The old key has to go before the field is overwritten, since the field is what tells which
    // entry to erase. Otherwise the old and the new key would both lead to this game.
    if (!game->serverKey.empty()) hub.gameKeys.erase(game->serverKey);
    game->serverKey = "gk-" + randomToken(16);
    hub.gameKeys[game->serverKey] = game->id;
    replyJson(response, 200, {{"key", game->serverKey}});
}

}  // namespace

// The table is built on the first call and then shared by reference. The bracketed group in a
// pattern is capture 0, which ownGame reads as the game id.
const std::vector<BuiltInEndpoint>& publishingEndpoints() {
    static const std::vector<BuiltInEndpoint> endpoints = {
        {"GET", "/api/me/games", myGames},
        {"POST", "/api/games", createGame},
        {"PATCH", "/api/games/([0-9]+)", updateGame},
        {"POST", "/api/games/([0-9]+)/versions", uploadVersion},
        {"POST", "/api/games/([0-9]+)/server-key", makeServerKey},
    };
    return endpoints;
}

}  // namespace orvane::test
