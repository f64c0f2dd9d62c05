/*
 * Keeps a game server registered with the hub. Registering stores the id and secret the hub hands
 * out; after that, the caller's regular updates add up time and start a heartbeat in the
 * background whenever the interval has passed. The background task only reads this object and
 * returns what it learned, and a later update applies it: a new registration, users to remove, a
 * message to log. That hand-over is what keeps the shared registration from changing while a
 * heartbeat uses it, so registering must not run while one is pending.
 */
#include "server/hub_link.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "engine/core/log.h"
#include "hub/hub_task.h"

namespace orvane {

namespace {

constexpr std::string_view kNotUnderstood = "The hub's answer to registering was not understood";

// A JSON number truncated toward zero; nothing when it is not a number or does not fit in T.
template <typename T>
std::optional<T> integerOf(const nlohmann::json& value) {
    if (value.is_number_integer()) {
        // The JSON library keeps unsigned integers apart from signed ones. Reading one above the
        // signed 64-bit maximum as signed would turn it negative, so it is compared as unsigned.
        if (value.is_number_unsigned()) {
            const auto n = value.get<std::uint64_t>();
            if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
            return static_cast<T>(n);
        }
        const auto n = value.get<std::int64_t>();
        if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max()) return std::nullopt;
        return static_cast<T>(n);
    }
    if (value.is_number_float()) {
        // Truncating before the range test lets 2147483647.9 through as 2147483647 for a 32-bit T,
        // while 2147483648.0 is refused. The negated test also refuses NaN.
        const double n = std::trunc(value.get<double>());
        // The bounds are powers of two and exact as doubles.
        if (!(n >= static_cast<double>(std::numeric_limits<T>::min()) &&
              n < -static_cast<double>(std::numeric_limits<T>::min()))) {
            return std::nullopt;
        }
        return static_cast<T>(n);
    }
    return std::nullopt;
}

// A user id as the hub's JSON integer: truncated toward zero, clamped to the signed 64-bit range,
// and 0 for NaN.
std::int64_t userIdToInteger(double userId) {
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (std::isnan(userId)) return 0;
    // Converting a double outside the target's range is undefined, so both ends are handled before
    // the cast. The largest 64-bit integer has no exact double, so the upper test is against 2^63
    // itself; -2^63 is exact and can be cast.
    if (userId >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (userId < -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(userId);
}

bool isSuccess(std::int32_t status) { return status >= 200 && status <= 299; }

}  // namespace

// Fields are collected in a local value, so a bad answer never yields a partly filled
// registration. gameName and heartbeatSeconds may be absent, but if present with the wrong type
// they fail the whole answer like the required ones.
std::optional<ServerRegistration> parseServerRegistration(const HubResponse& response, std::string& error) {
    const nlohmann::json& body = response.body;
    const auto fail = [&error] {
        error = kNotUnderstood;
        return std::nullopt;
    };
    if (!body.is_object()) return fail();
    const auto member = [&body](const char* name) -> const nlohmann::json* {
        const auto it = body.find(name);
        return it == body.end() ? nullptr : &*it;
    };
    const auto text = [&member](const char* name, std::string& out) {
        const nlohmann::json* value = member(name);
        if (!value || !value->is_string()) return false;
        out = value->get<std::string>();
        return true;
    };

    ServerRegistration registration;
    if (!text("serverId", registration.serverId) || !text("secret", registration.secret)) return fail();
    const nlohmann::json* gameId = member("gameId");
    if (!gameId || !gameId->is_number()) return fail();
    registration.gameId = gameId->get<double>();
    if (const nlohmann::json* name = member("gameName")) {
        if (!name->is_string()) return fail();
        registration.gameName = name->get<std::string>();
    }
    const nlohmann::json* version = member("version");
    const nlohmann::json* maxPlayers = member("maxPlayers");
    // A missing member and one that isn't a fitting number both end up as nothing here, so one
    // test covers them.
    const auto versionNumber = version ? integerOf<std::int32_t>(*version) : std::nullopt;
    const auto maxPlayersNumber = maxPlayers ? integerOf<std::int32_t>(*maxPlayers) : std::nullopt;
    if (!versionNumber || !maxPlayersNumber) return fail();
    registration.version = *versionNumber;
    registration.maxPlayers = *maxPlayersNumber;
    const nlohmann::json* package = member("package");
    if (!package || !package->is_object()) return fail();
    const auto hash = package->find("hash");
    const auto url = package->find("url");
    if (hash == package->end() || !hash->is_string() || url == package->end() || !url->is_string()) return fail();
    registration.packageHash = hash->get<std::string>();
    registration.packageUrl = url->get<std::string>();
    if (!text("joinKey", registration.joinKey)) return fail();
    if (const nlohmann::json* seconds = member("heartbeatSeconds")) {
        if (!seconds->is_number()) return fail();
        // A floor of one second keeps an interval of 0 from making every update() due for a
        // heartbeat.
        registration.heartbeatSeconds = std::max(1.0, seconds->get<double>());
    }
    return registration;
}

HubLink::HubLink(HubClient client, std::string credentials, std::int32_t port, std::string publicAddress)
    : client_(std::move(client)),
      credentials_(std::move(credentials)),
      port_(port),
      publicAddress_(std::move(publicAddress)) {}

// The background task holds a pointer to this object, so it has to finish before the members go
// away.
HubLink::~HubLink() { waitForHeartbeat(); }

void HubLink::waitForHeartbeat() {
    if (pending_.valid()) pending_.wait();
}

HubClient HubLink::serverClient() const {
    // Works on a copy, so client_ stays as it was given and can still be used to register again
    // with the original credentials.
    HubClient client = client_;
    client.authorization = "Server " + registration_.secret;
    return client;
}

std::string HubLink::serverPath() const { return "/api/servers/" + urlEncode(registration_.serverId); }

std::optional<ServerRegistration> HubLink::registerServer(std::string& error, std::int32_t* statusOut) {
    HubClient client = client_;
    client.authorization = credentials_;
    nlohmann::json body = {{"port", port_}, {"protocol", kRegisteredProtocol}};
    if (!publicAddress_.empty()) body["address"] = publicAddress_;
    const HubResponse response = client.post("/api/servers", body);
    // Set before success is decided, so that a caller can tell refused credentials from other
    // failures.
    if (statusOut) *statusOut = response.status;
    if (!isSuccess(response.status)) {
        error = response.error;
        return std::nullopt;
    }
    std::optional<ServerRegistration> registration = parseServerRegistration(response, error);
    // A failed attempt leaves the previous registration in place.
    if (registration) registration_ = *registration;
    return registration;
}

HubLink::Status HubLink::update(double dt, const std::vector<double>& playerUserIds) {
    Status status = Status::Ok;
    // Applied before the next heartbeat can start, so that one already uses the new id, secret and
    // interval.
    if (std::optional<HeartbeatResult> taken = takeReady(pending_)) {
        HeartbeatResult& result = *taken;
        status = result.status;
        if (result.registration) registration_ = std::move(*result.registration);
        suspended_.insert(suspended_.end(), result.kickIds.begin(), result.kickIds.end());
        if (!result.message.empty()) log::warn("{}", result.message);
    }
    sinceHeartbeat_ += dt;
    // One heartbeat runs at a time. Time keeps adding up while one is pending: with an interval of
    // 30 seconds and an answer after 40, the next is due at once. Setting the count to 0 means
    // missed intervals aren't made up for.
    if (sinceHeartbeat_ >= registration_.heartbeatSeconds && !pending_.valid()) {
        sinceHeartbeat_ = 0;
        // The ids are copied into the task, since the caller's list may change while it runs.
        pending_ = runInBackground([this, ids = playerUserIds] { return heartbeat(ids); });
    }
    return status;
}

// Runs in the background, so it must not change members; everything goes back through the result.
HubLink::HeartbeatResult HubLink::heartbeat(const std::vector<double>& playerUserIds) const {
    nlohmann::json players = nlohmann::json::array();
    for (const double id : playerUserIds) players.push_back(userIdToInteger(id));
    const HubResponse response = serverClient().post(serverPath() + "/heartbeat", {{"players", players}});

    HeartbeatResult result;
    if (isSuccess(response.status)) {
        // A success without a JSON object still counts as a delivered heartbeat.
        if (!response.body.is_object()) return result;
        std::int64_t latest = 0;
        if (const auto it = response.body.find("latestVersion"); it != response.body.end()) {
            latest = integerOf<std::int64_t>(*it).value_or(0);
        }
        if (const auto kick = response.body.find("kick"); kick != response.body.end() && kick->is_array()) {
            for (const nlohmann::json& id : *kick) {
                // Entries that aren't numbers are skipped, and the others still count.
                if (id.is_number()) result.kickIds.push_back(id.get<double>());
            }
        }
        // The message comes with each heartbeat for as long as a newer version is reported. A
        // missing or unusable latestVersion counts as 0.
        if (latest > registration_.version) {
            result.message = fmt::format(
                "Version {} of this game is published; new players go to servers running it. Restart this "
                "server when it is empty to update.",
                latest);
        }
        return result;
    }
    if (response.status == 404) {
        // The hub no longer knows this server's id. A temporary link does the registering, because
        // calling registerServer() on this object would write registration_ from the background.
        HubLink fresh(client_, credentials_, port_, publicAddress_);
        std::string error;
        std::int32_t status = 0;
        if (std::optional<ServerRegistration> registration = fresh.registerServer(error, &status)) {
            result.status = Status::Reregistered;
            result.registration = std::move(registration);
            result.message = "Registered with the hub again";
        } else {
            // Only refused credentials stop the server. After another failure the old registration
            // stays, so the next heartbeat presumably meets 404 again and makes a new attempt.
            result.status = status == 401 || status == 403 ? Status::Stop : Status::Ok;
            result.message = "Could not register with the hub again: " + error;
        }
        return result;
    }
    if (response.status == 401 || response.status == 403) {
        result.status = Status::Stop;
        result.message = "The hub removed this server: " + response.error;
        return result;
    }
    result.message = "Heartbeat failed: " + response.error;
    return result;
}

// Empties the list as it returns it, so each reported id is handed out once.
std::vector<double> HubLink::takeSuspendedUsers() { return std::exchange(suspended_, {}); }

void HubLink::unregister() {
    // Waits first so that the removal can't overtake a heartbeat still on its way. An empty id
    // means registering never succeeded, and there is nothing to remove.
    waitForHeartbeat();
    if (registration_.serverId.empty()) return;
    serverClient().del(serverPath());
}

}  // namespace orvane
