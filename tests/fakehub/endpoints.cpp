/*
 * Answers the hub's HTTP calls for tests out of the FakeHubState held in memory, with one function
 * for each method and path pattern. builtInEndpoints lists the functions beside their patterns,
 * and the fake hub's dispatch runs the first that fits, passing the pattern's groups in
 * call.captures. Handlers that need a known caller ask namedServer and serverSecretMatches, or
 * signedInUser and signedInAccount; these write the error answer themselves, so the handler only
 * has to return. dispatch holds the hub's lock around a handler, which therefore changes the state
 * directly, and later calls see what it stored, such as server records, session tokens and
 * uploads.
 */
#include "tests/fakehub/endpoints.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <random>

#include <fmt/format.h>
#include <httplib.h>

#include "engine/files/accessory.h"
#include "engine/files/sha256.h"
#include "hub/signing.h"

namespace orvane::test {

namespace {

// Each byte becomes two lowercase digits, so 24 bytes give 48 characters. Every thread seeds and
// keeps its own generator, so calls on different threads share no state.
std::string randomHex(std::size_t bytes) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    std::string out;
    for (std::size_t i = 0; i < bytes; ++i) out += fmt::format("{:02x}", static_cast<unsigned>(random() & 0xFF));
    return out;
}

// The text after "<scheme> " in the Authorization header, or nothing for another scheme.
std::optional<std::string> credential(const HubCall& call, std::string_view scheme) {
    const std::string value = call.authorization();
    // The length test comes first so that value[scheme.size()] stays inside the text. For the
    // scheme "Server", "Server abc" gives "abc", while "Serverabc" fails on the missing space and
    // a bare "Server" on its length.
    if (value.size() <= scheme.size() || value.compare(0, scheme.size(), scheme) != 0 || value[scheme.size()] != ' ') {
        return std::nullopt;
    }
    return value.substr(scheme.size() + 1);
}

// The registered, not unregistered server the path names, or null after answering 404.
ServerRecord* namedServer(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    // The patterns that lead here have the server id as their first group; at() would throw
    // without one. An unregistered server still has its record but is answered like an unknown
    // one.
    const auto it = hub.servers.find(call.captures.at(0));
    if (it == hub.servers.end() || it->second.unregistered) {
        replyError(response, 404, "There is no such server");
        return nullptr;
    }
    return &it->second;
}

// Answers 403 and returns false unless the call carries the server's secret.
bool serverSecretMatches(const ServerRecord& server, const HubCall& call, httplib::Response& response) {
    // Without a "Server" credential the left side is an empty optional, which equals no string, so
    // a missing header is refused just like a wrong secret.
    if (credential(call, "Server") != server.secret) {
        replyError(response, 403, "The server secret is not valid");
        return false;
    }
    return true;
}

// POST /api/servers: a game server registers with a game key or an instance token.
void registerServer(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    std::optional<double> gameId;
    if (const auto key = credential(call, "GameKey")) {
        // An unknown key leaves gameId empty and so ends in the same 401 as a call without
        // credentials.
        if (const auto it = hub.gameKeys.find(*key); it != hub.gameKeys.end()) gameId = it->second;
    } else if (const auto token = credential(call, "Instance")) {
        if (const auto it = hub.instanceTokens.find(*token); it != hub.instanceTokens.end()) gameId = it->second;
    }
    if (!gameId) return replyError(response, 401, "The game key or instance token is not valid");

    const std::optional<nlohmann::json> body = call.json();
    // is_number_integer turns away fractions and quoted numbers, so the get calls below meet the
    // type they expect: 30000 passes, 30000.0 and "30000" do not.
    if (!body || !body->is_object() || !body->contains("port") || !(*body)["port"].is_number_integer() ||
        !body->contains("protocol") || !(*body)["protocol"].is_number_integer()) {
        return replyError(response, 400, "Registering needs a port and a protocol");
    }
    const std::int64_t port = (*body)["port"].get<std::int64_t>();
    const std::int64_t protocol = (*body)["protocol"].get<std::int64_t>();
    // The range is checked on the 64-bit value, because the later cast to 32 bits could turn a
    // huge number into a plausible port: 4294967297 would become 1.
    if (port < 1 || port > 65535) return replyError(response, 400, "The port is not valid");
    if (protocol != 6) return replyError(response, 400, fmt::format("The hub does not speak protocol {}", protocol));

    const auto game = hub.games.find(*gameId);
    if (game == hub.games.end()) return replyError(response, 404, "The game has no published version");

    ServerRecord server;
    // The id comes from a counter and not from the size of the map, which shrinks when
    // forgetServer erases a record and would then hand out an id again.
    server.serverId = fmt::format("{}{}", hub.serverIdPrefix, ++hub.serversMade);
    server.secret = randomHex(24);
    server.gameId = *gameId;
    // This stays the version the server started with. Publishing the game again changes only what
    // heartbeat reports as latestVersion.
    server.version = game->second.version;
    server.port = static_cast<std::int32_t>(port);
    // The address is optional. When it stays empty, joinGame sends players to hub.joinAddress
    // instead.
    if (const auto address = body->find("address"); address != body->end() && address->is_string()) {
        server.address = address->get<std::string>();
    }
    // The whole header is kept, scheme included, so a test can tell a game key from an instance
    // token.
    server.credentials = call.authorization();
    hub.servers[server.serverId] = server;

    const std::string hash = sha256Hex(game->second.package);
    // An override changes only the key told to the server. joinGame goes on signing with
    // joinPrivatePem, so a server given a different key holds one that does not belong to those
    // tokens.
    replyJson(response, 200,
              {
                  {"serverId", server.serverId},
                  {"secret", server.secret},
                  {"gameId", game->second.id},
                  {"gameName", game->second.name},
                  {"version", game->second.version},
                  {"maxPlayers", game->second.maxPlayers},
                  {"package", {{"hash", hash}, {"url", "/api/packages/" + hash}}},
                  {"joinKey", hub.joinKeyOverride.value_or(hub.joinPublicPem)},
                  {"heartbeatSeconds", hub.heartbeatSeconds},
              });
}

// POST /api/servers/{id}/heartbeat: the players on a server; answers with kicks and the newest version.
void heartbeat(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    ServerRecord* server = namedServer(hub, call, response);
    if (!server || !serverSecretMatches(*server, call, response)) return;
    // An empty reason means the server is not revoked. The reason itself is the error text the
    // server receives.
    if (!server->revokedReason.empty()) return replyError(response, 403, server->revokedReason);

    const std::optional<nlohmann::json> body = call.json();
    if (!body || !body->is_object() || !body->contains("players") || !(*body)["players"].is_array()) {
        return replyError(response, 400, "A heartbeat needs the list of players");
    }
    server->players.clear();
    for (const nlohmann::json& id : (*body)["players"]) {
        if (!id.is_number_integer()) return replyError(response, 400, "Player ids are whole numbers");
        server->players.push_back(id.get<std::int64_t>());
    }
    ++server->heartbeats;

    // The game was found in hub.games at registration, and at() relies on it still being there.
    nlohmann::json answer = {{"latestVersion", hub.games.at(server->gameId).version}};
    if (auto kicks = hub.pendingKicks.find(server->serverId); kicks != hub.pendingKicks.end()) {
        answer["kick"] = kicks->second;
        // Kicks are handed out once: erasing them here keeps the next heartbeat from repeating
        // them. For a server without waiting kicks the answer has no "kick" member at all.
        hub.pendingKicks.erase(kicks);
    }
    replyJson(response, 200, answer);
}

// DELETE /api/servers/{id}: the server stops.
void unregisterServer(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    ServerRecord* server = namedServer(hub, call, response);
    if (!server || !serverSecretMatches(*server, call, response)) return;
    // The record is marked and not erased, so FakeHub::servers still lists it with its last
    // players and heartbeat count, while a second DELETE gets 404 from namedServer.
    server->unregistered = true;
    response.status = 204;
}

// GET /api/packages/{sha256}: a published game's package.
void gamePackage(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    for (const auto& [id, game] : hub.games) {
        // Packages are found by hashing them anew on each call, so no index has to be kept in
        // step. Once publishGame replaces a package, the old hash gets 404, unless another game
        // has the same bytes.
        if (sha256Hex(game.package) == call.captures.at(0)) {
            response.status = 200;
            response.set_content(game.package, "application/octet-stream");
            return;
        }
    }
    replyError(response, 404, "There is no such package");
}

// GET /api/client/release: the signed description of the current release.
void clientRelease(FakeHubState& hub, const HubCall&, httplib::Response& response) {
    if (hub.releaseToken.empty()) return replyError(response, 404, "No release is published");
    response.status = 200;
    response.set_content(hub.releaseToken, "text/plain");
}

// GET /api/assets/{id}: the description of an uploaded asset.
void assetDescription(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    std::uint64_t id = 0;
    try {
        // The route lets through digits only, but as many as the caller likes. A number too large
        // for 64 bits makes stoull throw, and it is answered like any unknown id.
        id = std::stoull(call.captures.at(0));
    } catch (const std::exception&) {
        return replyError(response, 404, "There is no such asset");
    }
    const auto it = hub.assets.find(id);
    if (it == hub.assets.end()) return replyError(response, 404, "There is no such asset");
    const HubAsset& asset = it->second;
    // A removed asset is still described, with "removed" set, although assetFile no longer serves
    // it.
    replyJson(response, 200,
              {{"id", id},
               {"type", asset.type},
               {"hash", sha256Hex(asset.bytes)},
               {"extension", asset.extension},
               {"removed", asset.removed}});
}

// GET /api/assets/files/{sha256}: the bytes of an uploaded asset.
void assetFile(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    for (const auto& [id, asset] : hub.assets) {
        // Two assets may hold the same bytes under different ids. The search passes over a removed
        // one and goes on, so the file stays available as long as one of them remains.
        if (!asset.removed && sha256Hex(asset.bytes) == call.captures.at(0)) {
            response.status = 200;
            response.set_content(asset.bytes, "application/octet-stream");
            return;
        }
    }
    replyError(response, 404, "There is no such file");
}

// The user a "Bearer" token names, or nothing after answering 401.
std::optional<std::string> signedInUser(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    // A token is enough here, even if no account of that name exists in hub.users. Handlers that
    // need the account's data call signedInAccount instead.
    if (const auto token = credential(call, "Bearer")) {
        if (const auto it = hub.userTokens.find(*token); it != hub.userTokens.end()) return it->second;
    }
    replyError(response, 401, "Sign in first");
    return std::nullopt;
}

// Both the upload answer and the asset list are built here, so they have the same shape.
// "removalReason" is present only for a removed asset.
nlohmann::json ownAssetJson(std::uint64_t id, const HubAsset& asset) {
    nlohmann::json json = {{"id", id},          {"reference", fmt::format("asset://{}", id)},
                           {"name", asset.name}, {"type", asset.type},
                           {"width", asset.width}, {"height", asset.height},
                           {"seconds", asset.seconds}, {"removed", asset.removed}};
    if (asset.removed) json["removalReason"] = asset.removalReason;
    return json;
}

// GET /api/me/assets?type=&page=: the signed-in user's assets of a type, newest first, by pages.
// Without a page (the player's list of uploaded accessories) it is the first one.
void myAssets(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    const auto user = signedInUser(hub, call, response);
    if (!user) return;
    const std::string type = call.request.get_param_value("type");
    std::int64_t page = 1;
    if (call.request.has_param("page")) {
        try {
            page = std::stoll(call.request.get_param_value("page"));
        } catch (const std::exception&) {
            return replyError(response, 400, "The page is not valid");
        }
    }
    if (page < 1) return replyError(response, 400, "The page is not valid");
    // An explicit array makes an empty list come out as [], where a default json value would be
    // written as null.
    nlohmann::json list = nlohmann::json::array();
    std::int64_t index = 0;
    // index counts only the user's assets of this type. With an assetPageSize of 2, page 2 has
    // first = 2: matches 0 and 1 are skipped, 2 and 3 are listed, and a match 4 only sets more.
    const std::int64_t first = (page - 1) * hub.assetPageSize;
    bool more = false;
    // Walking backwards puts the highest id first, which is the newest upload because uploadAsset
    // numbers upwards.
    for (auto it = hub.assets.rbegin(); it != hub.assets.rend(); ++it) {
        if (it->second.owner != *user || it->second.type != type) continue;
        // more needs one further match beyond the page, so a last page that is exactly full still
        // reports false.
        if (index >= first + hub.assetPageSize) {
            more = true;
            break;
        }
        if (index >= first) list.push_back(ownAssetJson(it->first, it->second));
        ++index;
    }
    const auto left = hub.uploadsLeft.find(*user);
    // The 10 must agree with the starting allowance in uploadAsset. Listing does not create an
    // entry for a user who has not uploaded yet.
    replyJson(response, 200,
              {{"assets", list}, {"more", more}, {"uploadsLeftToday", left == hub.uploadsLeft.end() ? 10 : left->second}});
}

// POST /api/assets?type=&name=: the signed-in user uploads a file; answers with the new asset.
void uploadAsset(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    const auto user = signedInUser(hub, call, response);
    if (!user) return;
    const std::string type = call.request.get_param_value("type");
    if (type != "image" && type != "sound" && type != "model")
        return replyError(response, 400, "Only images, sounds and accessories are uploaded here");
    if (call.request.body.empty()) return replyError(response, 400, "The file is empty");
    // An accessory is checked as the hub checks it: it must read as an accessory file.
    std::string accessoryError;
    // The result of reading is used only as a check; the uploaded text itself is what gets stored.
    // The error text set by readAccessory goes into the answer.
    if (type == "model" && !readAccessory(call.request.body, accessoryError))
        return replyError(response, 400, "The accessory cannot be read: " + accessoryError);
    // try_emplace starts a new user at 10 and leaves an existing count alone. It comes after the
    // checks on the file, so a refused file costs no upload; the eleventh accepted one would find
    // 0 left and gets 429.
    std::int32_t& left = hub.uploadsLeft.try_emplace(*user, 10).first->second;
    if (left <= 0) return replyError(response, 429, "No uploads left today");
    --left;
    HubAsset asset;
    asset.type = type;
    // The last case stands for "sound", which is the only type left after the check above. A new
    // type needs a case here as well.
    asset.extension = type == "image" ? "png" : type == "model" ? "json" : "wav";
    asset.bytes = call.request.body;
    asset.owner = *user;
    asset.name = call.request.get_param_value("name");
    // The new id is one above the highest in use, so an asset a test added as 40 is followed by
    // 41. This keeps myAssets in newest-first order.
    const std::uint64_t id = hub.assets.empty() ? 1 : hub.assets.rbegin()->first + 1;
    hub.assets[id] = asset;
    replyJson(response, 200, ownAssetJson(id, asset));
}

// The account a "Bearer" token names, or null after answering 401.
HubUser* signedInAccount(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    const auto name = signedInUser(hub, call, response);
    if (!name) return nullptr;
    // userTokens holds names, not accounts, so a valid token may name nobody in hub.users. The
    // pointer returned leads into the state, and changes made through it last.
    const auto it = hub.users.find(*name);
    if (it == hub.users.end()) {
        replyError(response, 401, "Sign in first");
        return nullptr;
    }
    return &it->second;
}

// The day as YYYY-MM-DD in UTC, whatever the machine's time zone. tm_year counts from 1900 and
// tm_mon from 0, so 100 and 0 become 2000-01.
std::string utcToday() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    return fmt::format("{:04}-{:02}-{:02}", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
}

// Each sign-in adds a fresh token and leaves earlier ones valid, so one account can have several
// sessions. signOut ends only the session whose token it is sent.
nlohmann::json sessionAnswer(FakeHubState& hub, const HubUser& user) {
    const std::string token = "token-" + randomHex(16);
    hub.userTokens[token] = user.name;
    return {{"token", token}, {"user", {{"id", user.id}, {"name", user.name}}}};
}

// The text member of a JSON body, or nothing.
std::optional<std::string> textMember(const std::optional<nlohmann::json>& body, const char* key) {
    if (!body || !body->is_object()) return std::nullopt;
    const auto it = body->find(key);
    if (it == body->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// GET /api/info: what a signed-out client needs to know.
void hubInfo(FakeHubState& hub, const HubCall&, httplib::Response& response) {
    replyJson(response, 200, {{"inviteOnly", hub.inviteOnly}});
}

// POST /api/sessions {name, password}: signs in.
void signIn(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    const auto body = call.json();
    const auto name = textMember(body, "name");
    const auto password = textMember(body, "password");
    // A missing name takes the same path as an unknown one, and both get the same answer as a
    // wrong password. The end() test stands before the use of it->second, which must not be read
    // for a missing account.
    const auto it = name ? hub.users.find(*name) : hub.users.end();
    if (!password || it == hub.users.end() || it->second.password != *password) {
        return replyError(response, 401, "Wrong name or password");
    }
    replyJson(response, 200, sessionAnswer(hub, it->second));
}

// POST /api/accounts {name, password, birthDate, inviteCode}: creates an account and signs it in.
void createAccount(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    const auto body = call.json();
    const auto name = textMember(body, "name");
    const auto password = textMember(body, "password");
    const auto birthDate = textMember(body, "birthDate");
    if (!name || !password || name->empty() || password->empty()) {
        return replyError(response, 400, "A name and a password are needed");
    }
    if (!birthDate || birthDate->size() != 10) return replyError(response, 400, "The birthday is not valid");
    // The code is looked at only while inviteOnly is set, the same flag hubInfo tells clients
    // about.
    if (hub.inviteOnly && textMember(body, "inviteCode") != hub.inviteCode) {
        return replyError(response, 403, "That invite code is not valid");
    }
    // Names are the keys of hub.users, so without this check the assignment below would overwrite
    // the existing account.
    if (hub.users.count(*name)) return replyError(response, 409, "That name is taken");
    HubUser user;
    user.id = hub.nextUserId++;
    user.name = *name;
    user.password = *password;
    hub.users[*name] = user;
    replyJson(response, 200, sessionAnswer(hub, user));
}

// DELETE /api/sessions/current: signs the token out.
void signOut(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    // An unknown or missing token is no error: erasing nothing is harmless, and the answer is 204
    // either way.
    if (const auto token = credential(call, "Bearer")) hub.userTokens.erase(*token);
    response.status = 204;
}

// GET /api/me: the signed-in account.
void me(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = signedInAccount(hub, call, response);
    if (!user) return;
    nlohmann::json answer = {
        {"id", user->id}, {"name", user->name}, {"coins", user->coins}, {"heldCoins", user->heldCoins}};
    // The member is left out, not sent as null, for an account without an avatar.
    if (!user->avatar.is_null()) answer["avatar"] = user->avatar;
    replyJson(response, 200, answer);
}

// POST /api/me/daily-coins: 100 coins once a UTC day.
void dailyCoins(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = signedInAccount(hub, call, response);
    if (!user) return;
    const std::string today = utcToday();
    // Comparing dates and not elapsed time means a player may collect shortly before and again
    // shortly after midnight UTC. A repeat is a normal 200 answer with 0 granted, not an error.
    if (user->dailyCoinsDay == today) {
        return replyJson(response, 200, {{"granted", 0}, {"reason", "Already collected today"}});
    }
    user->dailyCoinsDay = today;
    user->coins += 100;
    // The ledger lists the newest entry first.
    const nlohmann::json entry = {{"amount", 100}, {"note", "Daily Coins"}, {"createdAt", today + "T00:00:00Z"}};
    user->ledger.insert(user->ledger.begin(), entry);
    replyJson(response, 200, {{"granted", 100}});
}

// GET /api/me/coins: the coin ledger.
void coinLedger(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = signedInAccount(hub, call, response);
    if (!user) return;
    replyJson(response, 200, {{"coins", user->coins}, {"heldCoins", user->heldCoins}, {"entries", user->ledger}});
}

// Folds copies of both texts byte by byte and searches one in the other, so "RACE" is found in
// "Space Race". The cast to unsigned char matters because tolower is undefined for negative values
// other than EOF.
bool containsFolded(const std::string& text, const std::string& part) {
    const auto fold = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    return fold(text).find(fold(part)) != std::string::npos;
}

// GET /api/games?sort=popular|new&search=: the published games.
void listGames(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    const std::string search = call.request.get_param_value("search");
    const bool byNew = call.request.get_param_value("sort") == "new";
    std::vector<const PublishedGame*> found;
    for (const auto& [id, game] : hub.games) {
        if (search.empty() || containsFolded(game.name, search)) found.push_back(&game);
    }
    // "new" puts higher ids first, and any other or missing sort value orders by players. With a
    // stable sort, games with equally many players keep the order in which hub.games was walked.
    std::stable_sort(found.begin(), found.end(), [&](const PublishedGame* a, const PublishedGame* b) {
        return byNew ? a->id > b->id : a->playing > b->playing;
    });
    nlohmann::json list = nlohmann::json::array();
    for (const PublishedGame* game : found) {
        list.push_back({{"id", game->id},
                        {"name", game->name},
                        {"description", game->description},
                        {"creator", game->creator},
                        {"playing", game->playing},
                        {"visits", game->visits}});
    }
    replyJson(response, 200, {{"games", list}});
}

// POST /api/games/{id}/join {"protocol": 6, "friendId"}: a server for the game and a join token.
void joinGame(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    HubUser* user = signedInAccount(hub, call, response);
    if (!user) return;
    double gameId = 0;
    try {
        gameId = std::stod(call.captures.at(0));
    } catch (const std::exception&) {
        return replyError(response, 404, "There is no such game");
    }
    const auto game = hub.games.find(gameId);
    if (game == hub.games.end()) return replyError(response, 404, "There is no such game");
    const auto body = call.json();
    // A body without "protocol" counts as protocol 0 and is refused like an outdated client.
    if (!body || !body->is_object() || body->value("protocol", 0) != 6) {
        return replyError(response, 400, "Update Orvane to play this game");
    }
    // Lets a test imitate a server that takes time to start: with 2 set for a game, two joins are
    // told "starting" and the third goes on. Looking up a game without a setting adds an entry of
    // 0, which changes nothing.
    if (int& starting = hub.joinStartingAnswers[gameId]; starting > 0) {
        --starting;
        return replyJson(response, 200, {{"status", "starting"}});
    }
    const ServerRecord* chosen = nullptr;
    for (const auto& [id, server] : hub.servers) {
        // There is no break, so the last suitable server in the order of the map wins.
        // Unregistered and revoked servers are passed over.
        if (server.gameId == gameId && !server.unregistered && server.revokedReason.empty()) chosen = &server;
    }
    if (!chosen) return replyJson(response, 200, {{"status", "starting"}});
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // The token names one user, game and server, and expires 60 seconds from now. The random nonce
    // makes two joins in the same second differ.
    const nlohmann::json claims = {{"v", 1},
                                   {"uid", user->id},
                                   {"name", user->name},
                                   {"game", gameId},
                                   {"server", chosen->serverId},
                                   {"exp", now + 60},
                                   {"nonce", "join-" + randomHex(12)}};
    // The key is read at each join, so replaceJoinKey affects the next token at once, while
    // servers that registered earlier still hold the previous public key.
    const std::string token = signing::signToken(signing::privateKeyFromPem(hub.joinPrivatePem), claims.dump());
    const std::string hash = sha256Hex(game->second.package);
    replyJson(response, 200,
              {{"status", "ready"},
               {"address", chosen->address.empty() ? hub.joinAddress : chosen->address},
               {"port", chosen->port},
               {"token", token},
               {"package", {{"hash", hash}, {"url", "/api/packages/" + hash}, {"size", game->second.package.size()}}}});
}

// POST /api/{kind}/{id}/reports {category, details}: a report for the moderators.
void report(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    const auto user = signedInUser(hub, call, response);
    if (!user) return;
    const auto body = call.json();
    // textMember finds a category only in a body that is a JSON object, which is what makes *body
    // valid below.
    if (!textMember(body, "category")) return replyError(response, 400, "Choose what is wrong");
    hub.reports.push_back({call.captures.at(0), call.captures.at(1), *user, *body});
    // An explicit empty object is sent as {}, where a default json value would be written as null.
    replyJson(response, 200, nlohmann::json::object());
}

}  // namespace

const std::vector<BuiltInEndpoint>& builtInEndpoints() {
    // Patterns must fit the whole path, and their groups become call.captures in order. A handler
    // that reads captures.at(n) needs n + 1 groups in its pattern; report uses two, the kind and
    // the id.
    static const std::vector<BuiltInEndpoint> endpoints = {
        {"POST", "/api/servers", registerServer},
        {"POST", "/api/servers/([^/]+)/heartbeat", heartbeat},
        {"DELETE", "/api/servers/([^/]+)", unregisterServer},
        {"GET", "/api/packages/([0-9a-f]{64})", gamePackage},
        {"GET", "/api/client/release", clientRelease},
        {"GET", "/api/assets/files/([0-9a-f]{64})", assetFile},
        {"GET", "/api/assets/([0-9]+)", assetDescription},
        {"GET", "/api/me/assets", myAssets},
        {"POST", "/api/assets", uploadAsset},
        {"GET", "/api/info", hubInfo},
        {"POST", "/api/sessions", signIn},
        {"POST", "/api/accounts", createAccount},
        {"DELETE", "/api/sessions/current", signOut},
        {"GET", "/api/me", me},
        {"POST", "/api/me/daily-coins", dailyCoins},
        {"GET", "/api/me/coins", coinLedger},
        {"GET", "/api/games", listGames},
        {"POST", "/api/games/([^/]+)/join", joinGame},
        {"POST", "/api/(games|items|messages|clubs|users)/([^/]+)/reports", report},
    };
    // Built on the first call and then reused. The endpoints above come first, so they win if
    // another list has the same method and path.
    static const std::vector<BuiltInEndpoint> all = [] {
        std::vector<BuiltInEndpoint> list = endpoints;
        for (const BuiltInEndpoint& endpoint : publishingEndpoints()) list.push_back(endpoint);
        for (const BuiltInEndpoint& endpoint : socialEndpoints()) list.push_back(endpoint);
        return list;
    }();
    return all;
}

}  // namespace orvane::test
