#pragma once
// The server program's relation with the hub in hub mode: registering (the hub answers with the
// server's identity and secret, the game to run, the player limit and the key that signs join
// tokens), heartbeats with the players on the server, carrying out the hub's answers, and
// unregistering when the server stops.
//
// Heartbeats run as background tasks, one at a time, started and collected by update on the main
// thread. A task only reads the link; the main thread changes the registration only when it takes a
// finished result, so the two never touch the same member at once.

#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "hub/hub_client.h"

namespace orvane {

// The hub's answer to registering.
struct ServerRegistration {
    std::string serverId;  // in heartbeat and unregister paths and in join tokens
    std::string secret;    // sent as "Server " + secret
    double gameId = 0;
    std::string gameName;  // may be empty
    std::int32_t version = 0;
    std::int32_t maxPlayers = 0;
    std::string packageHash;  // SHA-256 of the game's package
    std::string packageUrl;   // path of the package on the hub
    std::string joinKey;      // PEM text of the hub's public key for join tokens
    double heartbeatSeconds = 10;  // at least 1
};

// The registration in a 2xx answer, or nothing with error set.
std::optional<ServerRegistration> parseServerRegistration(const HubResponse& response, std::string& error);

// The protocol version the server registers with.
inline constexpr std::int32_t kRegisteredProtocol = 6;

class HubLink {
public:
    enum class Status : std::int32_t {
        Ok = 0,            // nothing to do
        Reregistered = 1,  // the hub had forgotten the server, which registered again
        Stop = 2,          // the hub refused the server; stop serving
    };

    struct HeartbeatResult {
        Status status = Status::Ok;
        std::optional<ServerRegistration> registration;  // after registering again
        std::vector<double> kickIds;                      // user ids the hub asked to remove
        std::string message;                              // empty or one line for the log
    };

    // client's own authorization stays empty.
    HubLink(HubClient client, std::string credentials, std::int32_t port, std::string publicAddress);
    // Waits for a running heartbeat.
    ~HubLink();
    HubLink(const HubLink&) = delete;
    HubLink& operator=(const HubLink&) = delete;

    // On success stores the registration and returns a copy. statusOut receives the answer's HTTP
    // status (0 for none) either way.
    std::optional<ServerRegistration> registerServer(std::string& error, std::int32_t* statusOut = nullptr);

    // Once per server tick: takes a finished heartbeat's result and starts the next heartbeat when
    // its interval has passed. Never blocks.
    Status update(double dt, const std::vector<double>& playerUserIds);

    // The body of one heartbeat task; changes nothing in the link.
    HeartbeatResult heartbeat(const std::vector<double>& playerUserIds) const;

    // The user ids collected from heartbeat answers; the list is left empty.
    std::vector<double> takeSuspendedUsers();

    // True from the start of a heartbeat until update takes its result.
    bool heartbeatPending() const { return pending_.valid(); }

    const ServerRegistration& registration() const { return registration_; }
    // The hub's address without an Authorization header.
    const HubClient& client() const { return client_; }

    // Waits for a running heartbeat, then tells the hub the server stops; the answer is ignored.
    void unregister();

private:
    // A copy of the client that sends the server's secret.
    HubClient serverClient() const;
    std::string serverPath() const;
    void waitForHeartbeat();

    HubClient client_;
    std::string credentials_;
    std::int32_t port_;
    std::string publicAddress_;
    ServerRegistration registration_;
    double sinceHeartbeat_ = 0;
    std::future<HeartbeatResult> pending_;
    std::vector<double> suspended_;
};

}  // namespace orvane
