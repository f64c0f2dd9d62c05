#pragma once
// A hub of our own for tests: an HTTP (or HTTPS) server on 127.0.0.1 at a free port that answers
// the hub endpoints the programs call, keeps what they sent, and lets tests set up games, keys and
// answers. It starts in the constructor and stops in the destructor.
//
// Adding an endpoint: write one function with the Endpoint signature in endpoints.cpp and add it
// to the table there. A test may also answer a path its own way with FakeHub::on.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "hub/release_info.h"
#include "tests/fakehub/fake_social.h"
#include "tests/fakehub/test_tls.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace orvane::test {

// A game as the hub publishes it.
struct PublishedGame {
    double id = 0;
    std::string name;
    std::int32_t version = 1;
    std::int32_t maxPlayers = 50;
    std::string package;  // the package file's bytes
    // What the games list shows of it.
    std::string description;
    std::string creator;
    std::int32_t playing = 0;
    double visits = 0;
    // What the editor's publishing reads and writes.
    std::string owner;  // user name of the maker; empty for games set up by a test
    std::string hosting = "official";
    bool listed = true;
    std::string serverKey;  // the current game key made through the hub; empty for none
};

// A hub account.
struct HubUser {
    double id = 0;
    std::string name;
    std::string password;
    double coins = 0;
    double heldCoins = 0;
    nlohmann::json avatar;  // null: none saved
    std::string dailyCoinsDay;  // the day the daily coins were last granted ("YYYY-MM-DD")
    nlohmann::json ledger = nlohmann::json::array();  // the entries of GET /api/me/coins, newest first
};

// A report a user sent.
struct HubReport {
    std::string kind;  // "games", "items", ...
    std::string id;    // as written in the path
    std::string user;
    nlohmann::json body;
};

// An answer a test chose for the next request of one method and path.
struct ScriptedReply {
    int status = 200;
    nlohmann::json body = nlohmann::json::object();
    std::optional<std::string> raw;  // sent as the body instead of the JSON when set
    double delaySeconds = 0;         // waited before answering, with the hub unlocked
    std::string authorization;       // when set, only for a request with this Authorization header
};

// A game server registered with the hub.
struct ServerRecord {
    std::string serverId;
    std::string secret;
    double gameId = 0;
    std::int32_t version = 0;  // the version it was given at registration
    std::int32_t port = 0;
    std::string address;       // "address" of the registration, else empty
    std::string credentials;   // the Authorization value it registered with
    std::vector<std::int64_t> players;  // from its last heartbeat
    int heartbeats = 0;
    bool unregistered = false;
    std::string revokedReason;  // not empty: heartbeats are refused with 403 and this text
};

// An uploaded asset as the hub describes and serves it.
struct HubAsset {
    std::string type;       // "image", "sound" or "model"
    std::string extension;  // "png", "wav", "mp3", "flac" or "json"
    std::string bytes;      // the file, served under its SHA-256
    bool removed = false;
    // What the owner's asset list shows of it.
    std::string owner;  // the user name of the uploader; empty for none
    std::string name;
    std::int32_t width = 0, height = 0;
    double seconds = 0;
    std::string removalReason;
};

// One request as the hub received it.
struct RecordedRequest {
    std::string method;
    std::string path;    // decoded, without the query
    std::string target;  // as sent: the path with its query string
    std::string authorization;  // empty when the header was not sent
    std::string accept;
    std::string contentType;
    std::string body;
};

// Everything the endpoints read and change. Endpoints run with it locked.
struct FakeHubState {
    std::map<std::string, double> gameKeys;        // game key -> game id
    std::map<std::string, double> instanceTokens;  // instance token -> game id
    std::map<double, PublishedGame> games;
    std::map<std::string, ServerRecord> servers;
    std::map<std::string, std::vector<double>> pendingKicks;  // server id -> user ids for its next heartbeat
    double heartbeatSeconds = 10;
    std::string serverIdPrefix = "srv-";  // server ids are this and a number
    std::string joinPrivatePem;
    std::string joinPublicPem;
    std::optional<std::string> joinKeyOverride;  // handed to servers instead of joinPublicPem
    std::string releaseToken;                    // served by GET /api/client/release
    std::map<std::uint64_t, HubAsset> assets;    // by asset id
    std::map<std::string, std::string> userTokens;  // bearer token -> user name
    std::map<std::string, std::int32_t> uploadsLeft;  // by user name; 10 when not set
    std::int32_t assetPageSize = 50;              // assets per page of GET /api/me/assets
    int serversMade = 0;
    std::vector<RecordedRequest> requests;
    // Accounts, by name; userTokens names the signed-in ones.
    std::map<std::string, HubUser> users;
    double nextUserId = 1000;
    bool inviteOnly = false;
    std::string inviteCode;  // the code account creation needs while inviteOnly
    std::vector<HubReport> reports;
    // Join: how many "starting" answers a game gets before a server is chosen (counted down).
    std::map<double, int> joinStartingAnswers;
    std::string joinAddress = "127.0.0.1";  // the address handed out when a server registered none
    // Answers a test queued, by "METHOD path"; each is used once, before any endpoint.
    std::map<std::string, std::vector<ScriptedReply>> scripted;
    // Waited before every answer, with the hub unlocked.
    double replyDelaySeconds = 0;
    // Friends, messages, profiles and clubs (social_endpoints.cpp).
    FakeSocial social;
};

// A request as an endpoint sees it: the HTTP request and the captures of its path pattern.
struct HubCall {
    const httplib::Request& request;
    std::vector<std::string> captures;

    std::string authorization() const;
    // The body as JSON; nothing when it is not valid JSON.
    std::optional<nlohmann::json> json() const;
};

using Endpoint = std::function<void(FakeHubState&, const HubCall&, httplib::Response&)>;

void replyJson(httplib::Response& response, int status, const nlohmann::json& body);
// {"error": text} with the status.
void replyError(httplib::Response& response, int status, const std::string& text);

class FakeHub {
public:
    // Plain HTTP.
    FakeHub();
    // HTTPS with this certificate and key.
    explicit FakeHub(const TlsIdentity& identity);
    ~FakeHub();
    FakeHub(const FakeHub&) = delete;
    FakeHub& operator=(const FakeHub&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" (or https); host replaces 127.0.0.1 when given.
    std::string url(const std::string& host = "127.0.0.1") const;

    // Answers method and path (a regular expression over the whole path) with handler, before any
    // built-in endpoint. A later call for the same method and pattern replaces the earlier one.
    void on(const std::string& method, const std::string& pattern, Endpoint handler);

    // Runs f with the state locked, for set-ups and checks that the helpers below do not cover.
    void withState(const std::function<void(FakeHubState&)>& f);

    // Set-up.
    void publishGame(const PublishedGame& game);
    void addGameKey(const std::string& key, double gameId);
    void addInstanceToken(const std::string& token, double gameId);
    void setHeartbeatSeconds(double seconds);
    void kick(const std::string& serverId, double userId);
    // Forgets a server: its heartbeats get 404 until it registers again.
    void forgetServer(const std::string& serverId);
    // Refuses a server's heartbeats with 403 and reason.
    void revokeServer(const std::string& serverId, const std::string& reason);
    // Hands servers this text as the join key instead of the real one.
    void setJoinKeyText(const std::string& pem);
    // Makes a new join key pair: later registrations get its public half, later tokens are signed
    // with it.
    void replaceJoinKey();
    // Servers registered from now on get ids of this text followed by a number.
    void setServerIdPrefix(const std::string& prefix);
    // Serves a release signed with the test release key, or a raw token.
    void setRelease(const ReleaseInfo& release);
    void setReleaseToken(const std::string& token);

    // A signed-in user: requests with "Bearer " and the token act as that user.
    void addUser(const std::string& token, const std::string& name);
    // Publishes an asset under id (replacing one there) and returns the SHA-256 of its bytes.
    std::string addAsset(std::uint64_t id, const HubAsset& asset);

    // An account; its id is chosen when 0. Returns the id.
    double addAccount(HubUser user);
    // The next request of method and path (exact, without query) gets this answer.
    void queueReply(const std::string& method, const std::string& path, const ScriptedReply& reply);
    // Every answer waits this long first.
    void setReplyDelay(double seconds);

    // Inspection.
    std::vector<RecordedRequest> requests() const;
    // The requests of one method and path (exact, without query), in order.
    std::vector<RecordedRequest> requestsTo(const std::string& method, const std::string& path) const;
    // How many requests the hub received for paths matching pattern (a regular expression).
    std::size_t requestCount(const std::string& pattern) const;
    std::vector<ServerRecord> servers() const;
    std::optional<ServerRecord> server(const std::string& serverId) const;

    // Join tokens. The join key pair is made anew for every hub.
    std::string joinPublicPem() const;
    std::string joinPrivatePem() const;
    // The token for payload text, signed with the join key.
    std::string signJoinPayload(const std::string& payload) const;
    // A valid token for serverId's game, with a fresh nonce, expiring ttlSeconds from now.
    // extra members are merged into the claims (and may replace them).
    std::string joinTokenFor(const std::string& serverId, double userId, const std::string& name,
                             std::int64_t ttlSeconds = 60, const nlohmann::json& extra = nlohmann::json::object());

private:
    struct Route {
        std::string method;
        std::string pattern;
        Endpoint handler;
    };
    void start();
    void dispatch(const httplib::Request& request, httplib::Response& response);

    bool tls_ = false;
    int port_ = 0;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    mutable std::mutex mutex_;
    FakeHubState state_;
    std::vector<Route> custom_;
    std::uint64_t nonces_ = 0;
};

// The test release key pair (the public half is what orvane::release_key_test holds).
std::string_view testReleasePrivateKeyPem();

}  // namespace orvane::test
