/*
 * Keeps the games list fresh and carries a join from a game card to a request the player can run.
 * The hub calls run in static task bodies that get copies of what they need and hand back a
 * HubResult; poll() and pollJoin() take it and change the visible state, so the owner has to keep
 * calling them. A running join shares a JoinState with its owner: the status text goes out under a
 * mutex, the cancel flag comes in as an atomic.
 */
#include "player/hub/games_state.h"

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "engine/core/text.h"
#include "engine/files/installed_games.h"

namespace orvane {

namespace {

constexpr std::uint64_t kMaxPackageBytes = 209715200;  // 200 MiB
constexpr int kProtocol = 6;

HubResult failedResult(const std::string& message) { return failedWith<HubResult>(message); }

}  // namespace

GamesState::GamesState(const std::uint64_t& sessionGeneration) : tasks_(sessionGeneration) {}

GamesState::~GamesState() { cancelJoin(); }

void GamesState::load(const HubClient& client) {
    if (task.running()) return;
    timer = 0;
    // Remembers what this request asks for; text typed while it runs differs from search, which
    // lets refreshDue() report the list again.
    search = searchText;
    const std::string path =
        fmt::format("/api/games?sort={}&search={}", sortNew ? "new" : "popular", urlEncode(search));
    task = tasks_.start<HubResult>([client, path] { return fetchGames(client, path); });
}

bool GamesState::refreshDue(double dt) {
    // Time also counts while a load or join blocks the refresh, so after a 30 s join the list is
    // due at once.
    timer += dt;
    return !task.running() && !joining && ((search != searchText && timer > 0.4) || timer > 20);
}

HubResult GamesState::fetchGames(HubClient client, std::string path) {
    return guarded<HubResult>(
        [&] {
            const HubResponse response = client.get(path);
            if (!isSuccess(response)) return failedResult(response.error);
            HubResult result;
            result.games = readGames(response.body, kMaxGameCards);
            return result;
        },
        failedResult);
}

void GamesState::poll() {
    tasks_.sweep();
    std::optional<HubResult> r = tasks_.take(task);
    if (!r) return;
    loaded = true;
    error = r->message;
    // A failed load leaves the previous cards in list and sets error beside them.
    if (r->message.empty()) list = std::move(r->games);
}

void GamesState::join(const HubClient& client, const GameCard& card, double friendId,
                      const std::filesystem::path& gamesFolder) {
    if (joining || !isHubId(card.id)) return;
    joining = card;
    joinError.clear();
    joinState = std::make_shared<JoinState>();
    joinState->status = "Finding a server…";
    // The task holds its own reference to the JoinState, so it can still read the flag and write
    // the status after dismissJoin() or the destructor has dropped this one.
    joinTask = tasks_.start<HubResult>([client, card, friendId, state = joinState, gamesFolder] {
        return joinGame(client, card, friendId, state, gamesFolder);
    });
}

void GamesState::setJoinStatus(const std::shared_ptr<JoinState>& state, const std::string& text) {
    std::lock_guard lock(state->mutex);
    state->status = text;
}

HubResult GamesState::joinGame(HubClient client, GameCard card, double friendId, std::shared_ptr<JoinState> state,
                               std::filesystem::path folder) {
    return guarded<HubResult>(
        [&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
            std::optional<HubResponse> ready;
            while (!state->cancel) {
                nlohmann::json body = {{"protocol", kProtocol}};
                // Sent as an integer, since a double would be written to the JSON as 42.0.
                if (friendId != 0) body["friendId"] = static_cast<std::int64_t>(friendId);
                HubResponse response = client.post(fmt::format("/api/games/{:.0f}/join", card.id), body);
                if (response.status == 401) {
                    HubResult result = failedResult("Sign in again to play");
                    result.unauthorized = true;
                    return result;
                }
                if (!isSuccess(response)) return failedResult(response.error);
                const std::string status = jsonText(response.body, "status");
                if (status == "ready") {
                    ready = std::move(response);
                    break;
                }
                if (status == "starting") {
                    // Checked on a "starting" answer only: a "ready" that arrives after 90 s is
                    // still used.
                    if (std::chrono::steady_clock::now() > deadline) {
                        return failedResult("A server took too long to start. Try again in a minute.");
                    }
                    setJoinStatus(state, "Starting a server…");
                    // Waits one second in ten short sleeps, so a cancel is noticed within about
                    // 0.1 s.
                    for (int i = 0; i < 10 && !state->cancel; ++i) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    }
                    continue;
                }
                const std::string message = jsonText(response.body, "message");
                return failedResult(message.empty() ? "This game cannot be joined right now" : message);
            }
            // The loop ends by break with ready set or by the cancel flag, which is not set back
            // to false; this return therefore keeps ready->body below from reading an empty
            // optional. The empty result makes pollJoin() close the overlay without an error.
            if (state->cancel) return HubResult{};

            const std::optional<JoinReply> reply = readJoinReply(ready->body);
            if (!reply) return failedResult(kHubAnswerNotUnderstood);
            // Packages are looked up by hash, so an installed one skips the download. The cancel
            // flag is not read from here on; pollJoin() drops the finished request instead.
            std::optional<std::filesystem::path> installed = installedGamePath(reply->hash, folder);
            if (!installed) {
                setJoinStatus(state, fmt::format("Downloading the game ({:.1f} MB)…", reply->size / 1048576.0));
                std::string error;
                const std::optional<std::string> bytes = client.download(reply->url, kMaxPackageBytes, error, {});
                if (bytes) installed = installPackage(*bytes, reply->hash, folder, error);
                if (!installed) return failedResult(error);
            }
            setJoinStatus(state, "Connecting…");
            HubResult result;
            result.join = JoinRequest{reply->address, reply->token, *installed, card.name, card.id};
            return result;
        },
        failedResult);
}

std::optional<JoinRequest> GamesState::pollJoin(std::optional<std::string>& signOut) {
    if (!joining) return std::nullopt;
    std::optional<HubResult> r = tasks_.take(joinTask);
    if (!r) return std::nullopt;
    if (r->join && !joinState->cancel) {
        joining.reset();
        joinState.reset();
        return r->join;
    }
    // joining stays set here, so the overlay remains until clear() or dismissJoin() is called.
    if (r->unauthorized) {
        signOut = r->message;
        return std::nullopt;
    }
    // An error keeps joining set, and the overlay stays until dismissJoin(). No message means a
    // cancelled join, which closes the overlay directly.
    joinError = r->message;
    if (joinError.empty()) {
        joining.reset();
        joinState.reset();
    }
    return std::nullopt;
}

std::string GamesState::joinStatus() const {
    if (!joinState) return {};
    std::lock_guard lock(joinState->mutex);
    return joinState->status;
}

void GamesState::cancelJoin() {
    if (joinState) joinState->cancel = true;
}

void GamesState::dismissJoin() {
    joining.reset();
    joinState.reset();
    joinError.clear();
}

void GamesState::retire() {
    tasks_.retire(task);
    tasks_.retire(joinTask);
}

void GamesState::clear() {
    list.clear();
    loaded = false;
    error.clear();
    // A join of the old session is over.
    cancelJoin();
    // Has to follow cancelJoin(): it drops the pointer through which the flag is set, and the task
    // would go on unaware.
    dismissJoin();
}

}  // namespace orvane
