/*
 * Signs the user in to a hub, lists their games and publishes the project folder as a new version
 * of one of them. Signing in, loading, key making and publishing share one task, whose lambda
 * works on captured copies and returns an Outcome. poll applies that outcome to the window and may
 * start the next task, as signing in leads to loading the games. A JSON file binds folders to game
 * ids, so drawForm can select a project's game again; id 0 stands for a new game.
 */
#include "editor/components/hub/publish_window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <imgui.h>

#include "engine/files/package.h"
#include "engine/files/recent_projects.h"
#include "engine/files/scene_file.h"
#include "render/ui/palette.h"

namespace orvane::editor {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {


// u8string gives UTF-8 on each platform, but C++20 types it as char8_t, which does not convert to
// std::string, so the bytes are copied over.
std::string pathKey(const fs::path& folder) {
    const std::u8string text = folder.u8string();
    return std::string(text.begin(), text.end());
}

json readTargets() {
    std::ifstream in(publishTargetsPath(), std::ios::binary);
    if (!in) return json::object();
    std::stringstream text;
    text << in.rdbuf();
    // Parses without exceptions: broken text gives a discarded value, which is not an object, so a
    // damaged file reads as having no bindings, just like an absent one.
    json parsed = json::parse(text.str(), nullptr, false, false);
    return parsed.is_object() ? parsed : json::object();
}

const char* kUnreadable = "The hub's answer could not be read.";

using Outcome = PublishWindow::Outcome;

// Expects a lower-case host without its port. The check for digits and dots keeps a name such as
// "127.example" from passing as an address in 127.x.x.x.
bool isLoopbackHost(std::string_view host) {
    if (host == "localhost" || host == "[::1]") return true;
    if (host.rfind("127.", 0) != 0) return false;
    return std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

}  // namespace

// Accepts https with something after the scheme, and plain http only for a loopback host. signIn
// and publish ask this before they send anything.
bool isSafeHubAddress(std::string_view url) {
    auto startsWith = [&](std::string_view prefix) {
        if (url.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            // Only the address is lower-cased, so the prefix must be given in lower case.
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        }
        return true;
    };
    if (startsWith("https://")) return url.size() > 8;
    if (!startsWith("http://")) return false;
    std::string_view rest = url.substr(7);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (rest.find('@') != std::string_view::npos) return false;
    std::string_view host = rest;
    if (!host.empty() && host.front() == '[') {
        // An IPv6 host has colons of its own, so it is cut after the closing bracket: "[::1]:8080"
        // gives "[::1]". Other hosts are cut at the first colon.
        host = host.substr(0, host.find(']') == std::string_view::npos ? host.size() : host.find(']') + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    std::string lower(host);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return isLoopbackHost(lower);
}

std::string unsafeHubAddressMessage() {
    return "The hub address must start with https:// (plain http:// is only for a hub on this computer).";
}

fs::path publishTargetsPath() { return userDataDir() / "publish-targets.json"; }

double loadPublishTargets(const fs::path& folder) { return publishTargetFor(readTargets(), folder); }

void savePublishTargets(const fs::path& folder, double id) {
    json targets = readTargets();
    // The folder keeps one member, under its own name: one kept under another name of the same
    // folder (relative, as an older editor kept a folder typed so) goes.
    const std::string key = pathKey(folder);
    for (auto it = targets.begin(); it != targets.end();) {
        // erase returns the next element, so the iterator moves on only in the other branch.
        if (it.key() != key && !it.key().empty() && sameFolder(pathFromUtf8(it.key()), folder)) it = targets.erase(it);
        else ++it;
    }
    targets[key] = id;
    std::error_code ec;
    fs::create_directories(publishTargetsPath().parent_path(), ec);
    std::ofstream out(publishTargetsPath(), std::ios::binary | std::ios::trunc);
    if (!out) return;
    // The replace handler writes a substitute for invalid UTF-8, where the default one would
    // throw.
    out << targets.dump(2, ' ', false, json::error_handler_t::replace);
}

std::string selfHostCommand(const std::string& hubUrl, const std::string& key) {
    return fmt::format("ORVANE_GAME_KEY={} OrvaneServer --hub {}", key, hubUrl);
}

// Cuts by bytes and keeps a terminator: the buffer is zeroed first and at most size - 1 bytes are
// copied. size must be at least 1, or size - 1 wraps round.
void copyToBuffer(char* buffer, std::size_t size, std::string_view text) {
    std::memset(buffer, 0, size);
    std::memcpy(buffer, text.data(), std::min(text.size(), size - 1));
}

std::vector<std::string> replyStrings(const json& reply, const char* key) {
    std::vector<std::string> out;
    const json* list = jsonMember(reply, key);
    if (!list || !list->is_array()) return out;
    for (const json& element : *list) {
        if (element.is_string()) out.push_back(element.get<std::string>());
    }
    return out;
}

// An empty optional means an unreadable reply, which differs from an empty list: the caller
// reports the first as an error.
std::optional<std::vector<PublishWindow::Game>> gamesFromReply(const json& reply) {
    if (!reply.is_object()) return std::nullopt;
    return readGames(reply, SIZE_MAX);
}

// Waits without polling, so the outcome of a request that ends here is not applied.
PublishWindow::~PublishWindow() {
    if (task.busy()) task.future.wait();
}

// Without a session the client goes to the typed address and carries no authorization. Tasks
// capture the returned copy, so a later change of session does not reach them.
HubClient PublishWindow::client() const {
    if (!session) return HubClient(hubAddress);
    HubClient hub(session->url);
    hub.authorization = "Bearer " + session->token;
    return hub;
}

// The pointer goes into games, so it must not be kept across a reset or a push_back of that list.
// Null means a new game.
const PublishWindow::Game* PublishWindow::chosenGame() const {
    if (!games) return nullptr;
    for (const Game& game : *games) {
        if (game.id == gameId) return &game;
    }
    return nullptr;
}

json PublishWindow::gameBody() const {
    // nlohmann's object keeps its keys sorted, so dump() gives them in alphabetical order.
    return json{{"name", std::string(gameName)},
                {"description", std::string(description)},
                {"hosting", selfHosted ? "selfHosted" : "official"},
                {"maxPlayers", std::clamp(maxPlayers, 1, 100)},
                {"listed", listed}};
}

// Runs on the first draw of the open window. Until then refreshSession does nothing, as the stored
// session is read here anyway.
void PublishWindow::initialise() {
    initialised = true;
    session = loadHubSession();
    copyToBuffer(hubAddress, sizeof hubAddress, session ? session->url : defaultHubAddress());
    if (session) loadGames();
}

void PublishWindow::refreshSession(const std::optional<HubSession>& stored) {
    // A running task was started with the old session, so a change has to wait for a later
    // refresh.
    if (!initialised || busy()) return;
    const bool same = stored.has_value() == session.has_value() &&
                      (!stored || (stored->token == session->token && stored->url == session->url));
    if (same) return;
    session = stored;
    games.reset();
    // Makes drawForm choose the folder's game again once the new list is there.
    lastFolder.clear();
    if (session) {
        copyToBuffer(hubAddress, sizeof hubAddress, session->url);
        loadGames();
    }
}

void PublishWindow::signIn() {
    if (busy() || userName[0] == '\0' || password[0] == '\0') return;
    const std::string address = hubAddress;
    error.clear();
    if (!isSafeHubAddress(address)) {
        // Checked before the task starts, so the password is not sent to a refused address.
        error = unsafeHubAddressMessage();
        return;
    }
    const json body = {{"name", std::string(userName)}, {"password", std::string(password)}};
    status = "Signing in\u2026";
    task = tasks_.start<Outcome>([hub = HubClient(address), body, address]() {
        Outcome outcome;
        const HubResponse response = hub.post("/api/sessions", body);
        if (!isSuccess(response)) {
            outcome.error = response.error;
            return outcome;
        }
        std::optional<HubSession> signedIn = readSignInAnswer(response.body, address);
        if (!signedIn) {
            outcome.error = kUnreadable;
            return outcome;
        }
        outcome.session = std::move(*signedIn);
        return outcome;
    });
}

void PublishWindow::signOut() {
    if (!session) return;
    // client() reads the session, so it has to be captured before the reset below. The reply is
    // ignored: the local sign-out does not wait for the hub.
    runDetached([hub = client()]() { (void)hub.del("/api/sessions/current"); });
    forgetHubSession(session->token);
    session.reset();
    games.reset();
}

void PublishWindow::selectGame(double id, const Project& project) {
    // A shown key belongs to one game, so it goes when another is chosen.
    if (id != gameId) serverKey.clear();
    gameId = id;
    // Looks up the id just stored above. One that is not in the list falls through to the defaults
    // for a new game, and gameId goes back to 0.
    if (const Game* game = chosenGame(); game && id != 0) {
        copyToBuffer(gameName, sizeof gameName, game->name);
        copyToBuffer(description, sizeof description, game->description);
        selfHosted = game->selfHosted;
        maxPlayers = game->maxPlayers;
        listed = game->listed;
        return;
    }
    gameId = 0;
    copyToBuffer(gameName, sizeof gameName, projectDisplayName(project));
    copyToBuffer(description, sizeof description, "");
    selfHosted = false;
    maxPlayers = 20;
    listed = true;
}

void PublishWindow::loadGames() {
    status = "Loading your games\u2026";
    task = tasks_.start<Outcome>([hub = client()]() {
        Outcome outcome;
        const HubResponse response = hub.get("/api/me/games");
        if (!isSuccess(response)) {
            // Tells poll to drop the session, so the window returns to the sign-in form.
            outcome.unauthorized = response.status == 401;
            outcome.error = response.error;
            return outcome;
        }
        outcome.games = gamesFromReply(response.body);
        if (!outcome.games) outcome.error = kUnreadable;
        return outcome;
    });
}

void PublishWindow::newServerKey() {
    if (busy() || gameId == 0) return;
    status = "Making a server key\u2026";
    error.clear();
    task = tasks_.start<Outcome>([hub = client(), id = gameId]() {
        Outcome outcome;
        // The id is a double; {:.0f} prints it without a decimal point or exponent.
        const HubResponse response = hub.post(fmt::format("/api/games/{:.0f}/server-key", id), json::object());
        if (!isSuccess(response)) {
            outcome.error = response.error;
            return outcome;
        }
        outcome.serverKey = jsonText(response.body, "key");
        if (outcome.serverKey.empty()) outcome.error = kUnreadable;
        return outcome;
    });
}

// Clears the last result, then sends the game's settings and the package as two requests from one
// task. The form is captured by value, so edits made meanwhile are not part of this publish.
void PublishWindow::publish(const fs::path& folder) {
    if (busy()) return;
    message.clear();
    error.clear();
    problems.clear();
    warnings.clear();
    if (!session || !isSafeHubAddress(session->url)) {
        error = unsafeHubAddressMessage();
        return;
    }
    status = "Packing and uploading\u2026 the hub checks every script";
    task = tasks_.start<Outcome>([hub = client(), body = gameBody(), id = gameId, folder]() {
        Outcome outcome;
        std::string packError;
        // Packs first, so a folder that cannot be packed neither creates nor changes a game on the
        // hub.
        auto files = collectGameFiles(folder, packError, PackageLimits{2000, 104857600});
        if (!files) {
            outcome.error = packError;
            return outcome;
        }
        const std::string package = writePackage(std::move(*files));

        const HubResponse game = id != 0 ? hub.patch(fmt::format("/api/games/{:.0f}", id), body)
                                         : hub.post("/api/games", body);
        if (!isSuccess(game)) {
            outcome.unauthorized = game.status == 401;
            outcome.error = game.error;
            return outcome;
        }
        // An update whose reply has no id keeps the known one. A new game starts from 0, so a
        // missing id ends in the error below, while an id that is present but reads as 0 makes the
        // reply unreadable.
        double gameId = id;
        if (jsonMember(game.body, "id")) {
            gameId = jsonId(game.body, "id");
            if (gameId == 0) {
                outcome.error = kUnreadable;
                return outcome;
            }
        }
        if (gameId == 0) {
            outcome.error = "The hub did not say which game it made.";
            return outcome;
        }
        outcome.gameId = gameId;
        // Bound before the upload, so a failed upload never leads to a second new game.
        savePublishTargets(folder, gameId);

        const HubResponse version = hub.postBytes(fmt::format("/api/games/{:.0f}/versions", gameId), package);
        // Read before the status is looked at, since a refused version can carry warnings too.
        outcome.warnings = replyStrings(version.body, "warnings");
        if (isSuccess(version)) {
            // A version of 0 or less is treated as unreadable, because poll takes a positive
            // number as the sign of success.
            outcome.version = std::max(0, jsonCount(version.body, "version"));
            if (outcome.version <= 0) outcome.error = kUnreadable;
        } else if (version.status == 422) {
            outcome.problems = replyStrings(version.body, "errors");
            // Keeps the list from being empty, so a refusal always shows some reason.
            if (outcome.problems.empty()) outcome.problems.push_back(version.error);
        } else {
            outcome.error = version.error;
        }
        return outcome;
    });
}

void PublishWindow::pressPublish(const Project& project, bool modified, const std::function<bool()>& save) {
    if (busy() || gameName[0] == '\0') return;
    // A cancelled or failed save stops the publish, so an old state of the files is not uploaded.
    if (modified || project.folder.empty()) {
        if (!save || !save()) return;
    }
    // Read after the save: a first save into a new folder publishes that folder.
    publish(project.folder);
}

// Applies a finished outcome; the fields that a task left empty are skipped. Error is replaced
// even by success, which clears an old message.
void PublishWindow::poll() {
    std::optional<Outcome> taken = tasks_.take(task);
    if (!taken) return;
    Outcome outcome = std::move(*taken);
    error = outcome.error;
    if (outcome.unauthorized) {
        if (session) forgetHubSession(session->token);
        session.reset();
        games.reset();
        // Stops here with error still set, so the sign-in form shows why the user is back.
        return;
    }
    if (outcome.session) {
        session = outcome.session;
        saveHubSession(*session);
        // The password is wiped as soon as the token has been stored.
        std::memset(password, 0, sizeof password);
        loadGames();
    }
    if (outcome.games) {
        games = std::move(outcome.games);
        // With a saved project, this makes drawForm select again, so the form is filled from the
        // new list.
        lastFolder.clear();
    }
    if (outcome.version > 0) {
        problems.clear();
        warnings = std::move(outcome.warnings);
        message = fmt::format("Published version {}.", outcome.version);
        gameId = outcome.gameId;
        loadGames();
    } else {
        if (!outcome.problems.empty() || !outcome.warnings.empty()) {
            problems = std::move(outcome.problems);
            warnings = std::move(outcome.warnings);
        }
        // The game was made or updated but no version went up: the form stays on that game, so
        // the next publish updates it instead of making another.
        if (outcome.gameId != 0 && outcome.gameId != gameId) {
            gameId = outcome.gameId;
            // Adds the game from the form's fields, so that chosenGame finds it and the combo
            // shows its name before the list is loaded again.
            if (games && !chosenGame()) {
                Game made;
                made.id = gameId;
                made.name = gameName;
                made.description = description;
                made.selfHosted = selfHosted;
                made.maxPlayers = maxPlayers;
                made.listed = listed;
                games->push_back(std::move(made));
            }
        }
    }
    if (!outcome.serverKey.empty()) {
        serverKey = outcome.serverKey;
        loadGames();
    }
}

void PublishWindow::finishTask() {
    // A loop, because poll can start another task: after a sign-in it waits for the game list too.
    while (busy()) {
        task.future.wait();
        poll();
    }
}

void PublishWindow::draw(const Project& project, bool modified, const std::function<bool()>& save) {
    if (!open) return;
    if (!initialised) initialise();
    // Reached only while the window is open, so a result that arrives while it is closed waits for
    // the next opening or for finishTask.
    poll();
    const float font = ImGui::GetFontSize();
    ImGui::SetNextWindowSize(ImVec2(30 * font, 34 * font), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
    if (ImGui::Begin("Publish", &open)) {
        if (session) {
            drawForm(project, modified, save);
        } else {
            drawSignIn();
        }
        if (busy()) {
            ImGui::Spacing();
            ImGui::TextColored(mutedColor, "%s", status.c_str());
        }
        if (!error.empty()) {
            ImGui::Spacing();
            ImGui::PushStyleColor(ImGuiCol_Text, errorColor);
            ImGui::TextWrapped("%s", error.c_str());
            ImGui::PopStyleColor();
        }
    }
    ImGui::End();
}

void PublishWindow::drawSignIn() {
    ImGui::TextWrapped("Sign in to the Orvane hub to publish. To make an account, open Orvane Player.");
    ImGui::Spacing();
    ImGui::BeginDisabled(busy());
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputTextWithHint("##hub", "Hub address", hubAddress, sizeof hubAddress);
    ImGui::SetNextItemWidth(-FLT_MIN);
    bool enter = ImGui::InputTextWithHint("##name", "Name", userName, sizeof userName,
                                          ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SetNextItemWidth(-FLT_MIN);
    // The |= evaluates its right side each time; with || the password field would not be drawn in
    // the frame in which Enter is pressed in the name field.
    enter |= ImGui::InputTextWithHint("##password", "Password", password, sizeof password,
                                      ImGuiInputTextFlags_Password | ImGuiInputTextFlags_EnterReturnsTrue);
    const bool pressed = ImGui::Button("Sign in", ImVec2(-FLT_MIN, 0));
    ImGui::EndDisabled();
    if ((pressed || enter) && userName[0] != '\0' && password[0] != '\0') signIn();
}

void PublishWindow::drawForm(const Project& project, bool modified, const std::function<bool()>& save) {
    ImGui::TextColored(mutedColor, "Signed in to %s as %s.", session->url.c_str(), session->name.c_str());
    ImGui::SameLine();
    if (ImGui::SmallButton("Sign out")) {
        signOut();
        // The session is gone now, and the code below dereferences it.
        return;
    }
    ImGui::Separator();
    if (!games) {
        ImGui::TextColored(mutedColor, "Loading your games\u2026");
        if (!busy() && !error.empty() && ImGui::Button("Retry")) loadGames();
        return;
    }
    if (project.folder != lastFolder) {
        lastFolder = project.folder;
        double target = project.folder.empty() ? 0 : loadPublishTargets(project.folder);
        // The folder may be bound to a game that this account does not list; it then starts as a
        // new game.
        if (std::none_of(games->begin(), games->end(), [&](const Game& g) { return g.id == target; })) target = 0;
        selectGame(target, project);
    }
    const Game* chosen = chosenGame();
    const float font = ImGui::GetFontSize();

    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Publish to");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (ImGui::BeginCombo("##game", chosen ? chosen->name.c_str() : "New game")) {
        if (ImGui::Selectable("New game", gameId == 0)) selectGame(0, project);
        std::optional<double> picked;
        for (const Game& game : *games) {
            // The text after ## is not shown but counts towards the item's id, so two games of the
            // same name and version stay apart: "Tower  (version 3)##42".
            const std::string label = fmt::format("{}  (version {})##{:.0f}", game.name, game.version, game.id);
            if (ImGui::Selectable(label.c_str(), game.id == gameId)) picked = game.id;
        }
        if (picked) selectGame(*picked, project);
        ImGui::EndCombo();
    }
    // The combo may have changed gameId, so the pointer from above can name the former game.
    chosen = chosenGame();

    ImGui::Spacing();
    ImGui::TextUnformatted("Name");
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputText("##gameName", gameName, sizeof gameName);
    ImGui::TextUnformatted("Description");
    ImGui::InputTextMultiline("##description", description, sizeof description, ImVec2(-FLT_MIN, 4 * font));
    ImGui::Checkbox("Listed in the hub", &listed);
    ImGui::SetNextItemWidth(10 * font);
    ImGui::SliderInt("Players per server", &maxPlayers, 1, 100, "%d", ImGuiSliderFlags_AlwaysClamp);
    // Covers a value that came from the hub's list and not from the slider.
    maxPlayers = std::clamp(maxPlayers, 1, 100);

    ImGui::Spacing();
    ImGui::TextUnformatted("Servers");
    if (ImGui::RadioButton("Orvane's official servers", !selfHosted)) selfHosted = false;
    ImGui::SameLine();
    if (ImGui::RadioButton("My own server", selfHosted)) selfHosted = true;
    ImGui::PushStyleColor(ImGuiCol_Text, mutedColor);
    ImGui::TextWrapped("%s", selfHosted
                                 ? "You run OrvaneServer with this game's server key. Players will see your server's IP address."
                                 : "Servers start on Orvane's machines when players arrive.");
    ImGui::PopStyleColor();

    if (selfHosted && chosen) {
        ImGui::Spacing();
        if (!serverKey.empty()) {
            ImGui::TextColored(warningColor, "Your new server key. Copy it now: it will not be shown again.");
            std::string command = selfHostCommand(session->url, serverKey);
            ImGui::SetNextItemWidth(ImGui::GetWindowWidth() - 4 * font);
            // The size includes the terminator. The field is read-only, as the string is rebuilt
            // in each frame.
            ImGui::InputText("##command", command.data(), command.size() + 1, ImGuiInputTextFlags_ReadOnly);
            ImGui::SameLine();
            if (ImGui::Button("Copy")) ImGui::SetClipboardText(command.c_str());
        } else if (!chosen->serverKeyHint.empty()) {
            ImGui::TextColored(mutedColor, "Server key ends in \u2026%s.", chosen->serverKeyHint.c_str());
        }
        ImGui::BeginDisabled(busy());
        const bool replace = !chosen->serverKeyHint.empty();
        if (ImGui::Button(replace ? "Replace the server key" : "Make a server key")) newServerKey();
        if (replace && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
            ImGui::SetTooltip("The old key stops working, and servers using it are taken off the hub.");
        }
        ImGui::EndDisabled();
    }

    ImGui::Separator();
    const bool saveFirst = modified || project.folder.empty();
    ImGui::BeginDisabled(busy() || gameName[0] == '\0');
    if (ImGui::Button(saveFirst ? "Save and Publish" : "Publish", ImVec2(-FLT_MIN, 2 * font))) {
        pressPublish(project, modified, save);
    }
    ImGui::EndDisabled();

    if (!problems.empty()) {
        ImGui::TextColored(errorColor, "The hub found problems that stop the game from publishing:");
        for (const std::string& problem : problems) ImGui::BulletText("%s", problem.c_str());
    }
    // Shown only without problems or an error, so an old success does not stand beside a newer
    // failure.
    if (!message.empty() && problems.empty() && error.empty()) ImGui::TextColored(successColor, "%s", message.c_str());
    if (!warnings.empty()) {
        ImGui::TextColored(warningColor, "Warnings (%zu):", warnings.size());
        ImGui::BeginChild("##warnings", ImVec2(-FLT_MIN, 8 * font), ImGuiChildFlags_Borders);
        for (const std::string& warning : warnings) ImGui::TextWrapped("%s", warning.c_str());
        ImGui::EndChild();
    }
}

}  // namespace orvane::editor
