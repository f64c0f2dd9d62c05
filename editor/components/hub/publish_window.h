#pragma once
// The Publish window: signs in to the hub, lists the signed-in user's games, describes a game and
// publishes the open project as a new version of it, and makes server keys for self-hosted games.
// Which hub game a project folder publishes to is kept per user in publish-targets.json.
//
// Every hub request runs as one background task at a time; its Outcome is taken on the main
// thread by poll (called from draw). The operations below are public so tests can drive the
// window's logic without clicking.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/files/project.h"
#include "hub/hub_client.h"
#include "hub/hub_reply.h"
#include "hub/hub_session.h"
#include "hub/hub_task.h"

namespace orvane::editor {

// True for https addresses, and for http only to this computer (localhost, 127.x.x.x, [::1]): a
// password or a token never travels in clear over a network.
bool isSafeHubAddress(std::string_view url);
// The sentence shown when a hub address is refused by isSafeHubAddress.
std::string unsafeHubAddressMessage();

// <per-user data folder>/publish-targets.json.
std::filesystem::path publishTargetsPath();
// The game id stored for the folder; 0 when none or when the file cannot be read.
double loadPublishTargets(const std::filesystem::path& folder);
// Stores the id for the folder, keeping the other entries; a write failure is ignored.
void savePublishTargets(const std::filesystem::path& folder, double id);

// The shell line a self-hosted game's server is started with. The key goes in the environment,
// never on the command line, where every user of the machine could read it.
std::string selfHostCommand(const std::string& hubUrl, const std::string& key);

class PublishWindow {
public:
    // One of the signed-in user's games.
    using Game = HubGame;

    struct Outcome {
        std::string error;
        std::optional<HubSession> session;
        std::optional<std::vector<Game>> games;
        double gameId = 0;
        std::int32_t version = 0;
        std::vector<std::string> warnings;
        std::vector<std::string> problems;
        std::string serverKey;
        bool unauthorized = false;
    };

    PublishWindow() = default;
    ~PublishWindow();
    PublishWindow(const PublishWindow&) = delete;
    PublishWindow& operator=(const PublishWindow&) = delete;

    bool open = false;
    bool initialised = false;
    std::optional<HubSession> session;
    char hubAddress[256] = {};
    char userName[32] = {};
    char password[136] = {};
    std::optional<std::vector<Game>> games;
    std::filesystem::path lastFolder;
    double gameId = 0;
    char gameName[64] = {};
    char description[1024] = {};
    bool selfHosted = false;
    std::int32_t maxPlayers = 20;
    bool listed = true;
    HubTask<Outcome> task;
    std::string status;
    std::string message;
    std::string error;
    std::vector<std::string> problems;
    std::vector<std::string> warnings;
    std::string serverKey;

    // The whole window for this frame; save saves the project (Save As without a folder) and
    // says whether it did.
    void draw(const Project& project, bool modified, const std::function<bool()>& save);

    // A task is running or its result waits for poll.
    bool busy() const { return task.busy(); }

    // The first-open work: the stored session, the hub address, the game list.
    void initialise();
    // The stored session changed elsewhere (the editor's regular hub refresh): a window that is
    // not in the middle of a task follows it.
    void refreshSession(const std::optional<HubSession>& stored);

    // Starts signing in with the typed address, name and password (nothing when either is empty).
    void signIn();
    void signOut();
    void selectGame(double id, const Project& project);
    void loadGames();
    void newServerKey();
    void publish(const std::filesystem::path& folder);
    // The publish button: saves first when the project is modified or has no folder, and
    // publishes only when that save succeeded.
    void pressPublish(const Project& project, bool modified, const std::function<bool()>& save);
    void poll();
    // Waits for the running task and applies its result (for tests and shutdown).
    void finishTask();

    HubClient client() const;
    const Game* chosenGame() const;
    // The request body of a game create or update, from the form.
    nlohmann::json gameBody() const;

private:
    void drawSignIn();
    void drawForm(const Project& project, bool modified, const std::function<bool()>& save);

    HubTasks tasks_;
};

// Hub replies read by the window. The games of a list answer (entries that name no game are left
// out); nothing when the answer is not an object.
std::optional<std::vector<PublishWindow::Game>> gamesFromReply(const nlohmann::json& reply);
// The texts of an array member; entries of other types are left out.
std::vector<std::string> replyStrings(const nlohmann::json& reply, const char* key);

// Copies text into a fixed buffer: zero-filled first, at most size - 1 bytes.
void copyToBuffer(char* buffer, std::size_t size, std::string_view text);

}  // namespace orvane::editor
