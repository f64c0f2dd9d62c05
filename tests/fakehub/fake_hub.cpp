#include "tests/fakehub/fake_hub.h"

#include <chrono>
#include <regex>
#include <stdexcept>

#include <fmt/format.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "engine/files/sha256.h"
#include "hub/json_text.h"
#include "hub/signing.h"
#include "tests/fakehub/endpoints.h"

namespace orvane::test {

namespace {

std::unique_ptr<httplib::Server> makeTlsServer(const TlsIdentity& identity) {
    // The BIO reads straight from the string without copying it, so identity must stay alive until
    // the BIO is freed.
    BIO* certBio = BIO_new_mem_buf(identity.certPem.data(), static_cast<int>(identity.certPem.size()));
    X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    BIO_free(certBio);
    BIO* keyBio = BIO_new_mem_buf(identity.keyPem.data(), static_cast<int>(identity.keyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    BIO_free(keyBio);
    std::unique_ptr<httplib::Server> server;
    // Text that cannot be parsed leaves a null pointer and so no server. The frees below accept
    // null and run before the throw, so nothing leaks on failure.
    if (cert && key) server = std::make_unique<httplib::SSLServer>(cert, key);
    // The server's TLS context holds its own references.
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!server || !server->is_valid()) throw std::runtime_error("fake hub: the TLS identity cannot be used");
    return server;
}

}  // namespace

std::string HubCall::authorization() const { return request.get_header_value("Authorization"); }

std::optional<nlohmann::json> HubCall::json() const { return parseJsonText(request.body); }

void replyJson(httplib::Response& response, int status, const nlohmann::json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

void replyError(httplib::Response& response, int status, const std::string& text) {
    replyJson(response, status, {{"error", text}});
}

FakeHub::FakeHub() : server_(std::make_unique<httplib::Server>()) { start(); }

FakeHub::FakeHub(const TlsIdentity& identity) : tls_(true), server_(makeTlsServer(identity)) { start(); }

void FakeHub::start() {
    // The keys are made before the server listens, so the first server to register already finds a
    // join key.
    if (!signing::generateKeyPair(state_.joinPrivatePem, state_.joinPublicPem)) {
        throw std::runtime_error("fake hub: no join key");
    }
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        dispatch(request, response);
    };
    // Every path goes to dispatch, which does its own matching. That is why on can add routes
    // while the server is running.
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    server_->Put(".*", handler);
    server_->Patch(".*", handler);
    server_->Delete(".*", handler);
    // Binding happens here and not on the thread, so port_ is known and a failure can be thrown
    // from the constructor, before there is a thread to join.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("fake hub: cannot listen on 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Server::stop does nothing until the loop runs, so a hub stopped at once would never end.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stop makes listen_after_bind return; without it join would wait forever. The thread uses this
// object, so it must end before the members are destroyed.
FakeHub::~FakeHub() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string FakeHub::url(const std::string& host) const {
    return fmt::format("{}://{}:{}", tls_ ? "https" : "http", host, port_);
}

void FakeHub::on(const std::string& method, const std::string& pattern, Endpoint handler) {
    std::lock_guard lock(mutex_);
    // The same method and pattern text replaces the handler in its old place. Otherwise the route
    // goes to the end, and when two patterns fit a path, the one added first answers.
    for (Route& route : custom_) {
        if (route.method == method && route.pattern == pattern) {
            route.handler = std::move(handler);
            return;
        }
    }
    custom_.push_back({method, pattern, std::move(handler)});
}

void FakeHub::dispatch(const httplib::Request& request, httplib::Response& response) {
    std::optional<ScriptedReply> scripted;
    double delay = 0;
    {
        std::lock_guard lock(mutex_);
        // Recording comes before any delay or answer, so a test can see a request that is still
        // waiting, and also one that ends in 404.
        state_.requests.push_back({request.method, request.path, request.target, request.get_header_value("Authorization"),
                                   request.get_header_value("Accept"), request.get_header_value("Content-Type"),
                                   request.body});
        delay = state_.replyDelaySeconds;
        if (auto it = state_.scripted.find(request.method + " " + request.path); it != state_.scripted.end()) {
            const std::string authorization = request.get_header_value("Authorization");
            for (auto reply = it->second.begin(); reply != it->second.end(); ++reply) {
                // A scripted reply without an authorization fits any caller. One meant for another
                // caller stays queued: with replies for "Bearer a" and for anyone, a call with
                // "Bearer b" takes the second.
                if (!reply->authorization.empty() && reply->authorization != authorization) continue;
                // The reply is copied before erase, which destroys it and invalidates the
                // iterator; the loop must then stop. The two delays add up, so 0.5 seconds for the
                // hub and 1 for the reply make 1.5.
                scripted = *reply;
                it->second.erase(reply);
                delay += scripted->delaySeconds;
                break;
            }
        }
    }
    // Waiting unlocked lets other requests be answered meanwhile.
    if (delay > 0) std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    if (scripted) {
        response.status = scripted->status;
        // raw is sent exactly as given, even if it is not valid JSON. With neither raw nor a body,
        // only the status is set.
        if (scripted->raw) {
            response.set_content(*scripted->raw, "application/json");
        } else if (!scripted->body.is_null()) {
            response.set_content(scripted->body.dump(), "application/json");
        }
        return;
    }

    // The lock is taken again and held while the handler runs, so handlers change the state one at
    // a time and a slow one makes other requests wait.
    std::lock_guard lock(mutex_);
    const auto matches = [&](const std::string& method, const std::string& pattern, std::vector<std::string>& out) {
        std::smatch match;
        // regex_match must cover the whole path, and request.path has no query string. Groups are
        // added only after a match, so patterns that fail leave captures empty for the next try.
        if (method != request.method || !std::regex_match(request.path, match, std::regex(pattern))) return false;
        for (std::size_t i = 1; i < match.size(); ++i) out.push_back(match[i].str());
        return true;
    };
    HubCall call{request, {}};
    // Added routes are tried first, which lets a test replace a built-in endpoint.
    for (const Route& route : custom_) {
        if (matches(route.method, route.pattern, call.captures)) return route.handler(state_, call, response);
    }
    for (const BuiltInEndpoint& endpoint : builtInEndpoints()) {
        if (matches(endpoint.method, endpoint.pattern, call.captures)) return endpoint.handler(state_, call, response);
    }
    replyError(response, 404, "There is no such endpoint");
}

double FakeHub::addAccount(HubUser user) {
    std::lock_guard lock(mutex_);
    // An id of 0 asks for the next free number. The id is saved before the move, and an account
    // with the same name is replaced. No token is made; the account must sign in or be given one
    // with addUser.
    if (user.id == 0) user.id = state_.nextUserId++;
    const double id = user.id;
    state_.users[user.name] = std::move(user);
    return id;
}

void FakeHub::queueReply(const std::string& method, const std::string& path, const ScriptedReply& reply) {
    std::lock_guard lock(mutex_);
    state_.scripted[method + " " + path].push_back(reply);
}

void FakeHub::setReplyDelay(double seconds) {
    std::lock_guard lock(mutex_);
    state_.replyDelaySeconds = seconds;
}

// Compares the path as plain text and the method too, unlike requestCount, which takes a regular
// expression and counts every method.
std::vector<RecordedRequest> FakeHub::requestsTo(const std::string& method, const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> list;
    for (const RecordedRequest& request : state_.requests) {
        if (request.method == method && request.path == path) list.push_back(request);
    }
    return list;
}

void FakeHub::withState(const std::function<void(FakeHubState&)>& f) {
    // The lock is held while f runs, so its changes appear to requests all at once. A reference
    // kept after f returns would be used without the lock.
    std::lock_guard lock(mutex_);
    f(state_);
}

void FakeHub::publishGame(const PublishedGame& game) {
    std::lock_guard lock(mutex_);
    // Publishing the same id again replaces the game, and the next heartbeat of its servers
    // reports the new version.
    state_.games[game.id] = game;
}

void FakeHub::addGameKey(const std::string& key, double gameId) {
    std::lock_guard lock(mutex_);
    state_.gameKeys[key] = gameId;
}

void FakeHub::addInstanceToken(const std::string& token, double gameId) {
    std::lock_guard lock(mutex_);
    state_.instanceTokens[token] = gameId;
}

void FakeHub::setHeartbeatSeconds(double seconds) {
    std::lock_guard lock(mutex_);
    state_.heartbeatSeconds = seconds;
}

void FakeHub::kick(const std::string& serverId, double userId) {
    std::lock_guard lock(mutex_);
    // The kick waits here until that server's next heartbeat collects it; several are delivered
    // together.
    state_.pendingKicks[serverId].push_back(userId);
}

void FakeHub::forgetServer(const std::string& serverId) {
    std::lock_guard lock(mutex_);
    // The server's next heartbeat gets 404, whereas after revokeServer it gets 403 with the
    // reason.
    state_.servers.erase(serverId);
}

void FakeHub::revokeServer(const std::string& serverId, const std::string& reason) {
    std::lock_guard lock(mutex_);
    if (auto it = state_.servers.find(serverId); it != state_.servers.end()) it->second.revokedReason = reason;
}

void FakeHub::setJoinKeyText(const std::string& pem) {
    std::lock_guard lock(mutex_);
    state_.joinKeyOverride = pem;
}

void FakeHub::replaceJoinKey() {
    std::lock_guard lock(mutex_);
    if (!signing::generateKeyPair(state_.joinPrivatePem, state_.joinPublicPem)) {
        throw std::runtime_error("fake hub: no join key");
    }
}

void FakeHub::setServerIdPrefix(const std::string& prefix) {
    std::lock_guard lock(mutex_);
    state_.serverIdPrefix = prefix;
}

void FakeHub::setRelease(const ReleaseInfo& release) {
    std::string error;
    const std::string token =
        signing::signUpdateInfo(signing::updateInfoJson(release), testReleasePrivateKeyPem(), error);
    if (token.empty()) throw std::runtime_error("fake hub: " + error);
    setReleaseToken(token);
}

void FakeHub::setReleaseToken(const std::string& token) {
    std::lock_guard lock(mutex_);
    // Any text is accepted, so a test can publish a token that does not verify. An empty one makes
    // the release endpoint answer 404.
    state_.releaseToken = token;
}

void FakeHub::addUser(const std::string& token, const std::string& name) {
    // This gives a token to a name without creating an account, which is enough for assets and
    // reports. Coins, joining and /api/me also need addAccount.
    withState([&](FakeHubState& hub) { hub.userTokens[token] = name; });
}

std::string FakeHub::addAsset(std::uint64_t id, const HubAsset& asset) {
    std::lock_guard lock(mutex_);
    state_.assets[id] = asset;
    return sha256Hex(asset.bytes);
}

std::size_t FakeHub::requestCount(const std::string& pattern) const {
    // The expression is compiled before locking, so requests do not wait for it.
    const std::regex expression(pattern);
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const RecordedRequest& request : state_.requests) count += std::regex_match(request.path, expression) ? 1 : 0;
    return count;
}

std::vector<RecordedRequest> FakeHub::requests() const {
    std::lock_guard lock(mutex_);
    return state_.requests;
}

std::vector<ServerRecord> FakeHub::servers() const {
    std::lock_guard lock(mutex_);
    std::vector<ServerRecord> list;
    for (const auto& [id, server] : state_.servers) list.push_back(server);
    return list;
}

std::optional<ServerRecord> FakeHub::server(const std::string& serverId) const {
    std::lock_guard lock(mutex_);
    const auto it = state_.servers.find(serverId);
    if (it == state_.servers.end()) return std::nullopt;
    return it->second;
}

std::string FakeHub::joinPublicPem() const {
    std::lock_guard lock(mutex_);
    return state_.joinPublicPem;
}

std::string FakeHub::joinPrivatePem() const {
    std::lock_guard lock(mutex_);
    return state_.joinPrivatePem;
}

std::string FakeHub::signJoinPayload(const std::string& payload) const {
    // joinPrivatePem takes the lock and returns a copy, so the signing itself runs unlocked. The
    // payload is signed as it stands, whatever it contains.
    return signing::signToken(signing::privateKeyFromPem(joinPrivatePem()), payload);
}

std::string FakeHub::joinTokenFor(const std::string& serverId, double userId, const std::string& name,
                                  std::int64_t ttlSeconds, const nlohmann::json& extra) {
    double gameId = 0;
    std::string nonce;
    {
        // The lock covers only this block, because signJoinPayload takes the same mutex again at
        // the end. An unknown server leaves gameId at 0, and the counter gives each token its own
        // nonce.
        std::lock_guard lock(mutex_);
        if (const auto it = state_.servers.find(serverId); it != state_.servers.end()) gameId = it->second.gameId;
        nonce = fmt::format("nonce-{}-{}", port_, ++nonces_);
    }
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    nlohmann::json claims = {
        {"v", 1},         {"uid", userId}, {"name", name},   {"game", gameId},
        {"server", serverId}, {"exp", now + ttlSeconds}, {"nonce", nonce},
    };
    // extra goes in last, so it replaces claims of the same name and adds the others. A test can
    // thus falsify a single claim in a correctly signed token; a negative ttlSeconds gives one
    // that has already expired.
    claims.update(extra);
    return signJoinPayload(claims.dump());
}

}  // namespace orvane::test
