#pragma once
// The games page and joining a game through the hub, without drawing: the list with its search,
// sort and refresh timer, and the join with its status, its cancel flag and its result. The hub
// screen draws this state and hands it a client of the signed-in user; tests drive it directly.
//
// Every task carries the session generation of the owner's counter; retire() sets the running
// ones aside when the owner's session ends, so nothing of one user reaches the next.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hub/hub_client.h"
#include "hub/hub_session.h"
#include "hub/hub_task.h"
#include "player/hub/hub_rules.h"

namespace orvane {

// What the player's loop needs to play a game joined through the hub.
struct JoinRequest {
    std::string address;  // host:port
    std::string token;
    std::filesystem::path folder;
    std::string gameName;
    double gameId = 0;
};

// The result of the hub screen's core requests: sign-in, account creation, stored-session check,
// games, join and report. Each task fills only the fields it concerns.
struct HubResult {
    std::string message;  // empty on success
    std::optional<HubSession> session;
    std::vector<GameCard> games;
    std::optional<JoinRequest> join;
    bool unauthorized = false;
};

// Shared between the screen and the join task.
struct JoinState {
    std::mutex mutex;
    std::string status;
    std::atomic<bool> cancel{false};
};

class GamesState {
public:
    explicit GamesState(const std::uint64_t& sessionGeneration);
    // Cancels a running join (its task ends soon after).
    ~GamesState();
    GamesState(const GamesState&) = delete;
    GamesState& operator=(const GamesState&) = delete;

    // The list.
    char searchText[64] = {};
    std::string search;  // the search the shown list was asked with
    bool sortNew = false;
    std::vector<GameCard> list;
    std::string error;
    bool loaded = false;
    double timer = 0;  // seconds since the last load
    HubTask<HubResult> task;

    // Joining: the overlay shows while joining is set.
    std::optional<GameCard> joining;
    std::shared_ptr<JoinState> joinState;
    std::string joinError;
    HubTask<HubResult> joinTask;

    // Asks for the list with searchText and the sort, unless a load runs.
    void load(const HubClient& client);
    // Advances the timer by dt; true when the list is due again: the search text changed and typing
    // settled (0.4 s), or 20 s passed. Never while a load or a join runs.
    bool refreshDue(double dt);
    // Applies a finished load.
    void poll();

    // Starts joining the game (friendId: the friend joined, else 0), unless a join runs or the id
    // cannot name a game. The game is installed into gamesFolder.
    void join(const HubClient& client, const GameCard& card, double friendId, const std::filesystem::path& gamesFolder);
    // Applies a finished join: the request when it is ready and not cancelled; signOut gets the
    // sentence when the hub answered 401.
    std::optional<JoinRequest> pollJoin(std::optional<std::string>& signOut);
    // The overlay's status line.
    std::string joinStatus() const;
    void cancelJoin();
    // The overlay's "OK" under an error.
    void dismissJoin();

    // The owner's session ends: running tasks are set aside.
    void retire();
    // Forgets the list and the join of the old session.
    void clear();

    // Task bodies.
    static HubResult fetchGames(HubClient client, std::string path);
    static HubResult joinGame(HubClient client, GameCard card, double friendId, std::shared_ptr<JoinState> state,
                              std::filesystem::path gamesFolder);
    static void setJoinStatus(const std::shared_ptr<JoinState>& state, const std::string& text);

private:
    // Last, so the tasks set aside end before the state goes.
    HubTasks tasks_;
};

}  // namespace orvane
