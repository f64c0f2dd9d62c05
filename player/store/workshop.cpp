#include "player/store/workshop.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "platform/process.h"
#include "player/store/market.h"
#include "player/store/outfit.h"
#include "player/store/json_read.h"

namespace orvane {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

using store::numberOr;
using store::stringOr;
using store::boolOr;

std::int32_t int32Or(const json& object, const char* key, std::int32_t fallback) {
    const double value = numberOr(object, key, fallback);
    return static_cast<std::int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
}

}  // namespace

MyGames readMyGames(const HubResponse& response) {
    MyGames result;
    if (response.status < 200 || response.status > 299) {
        result.unauthorized = response.status == 401;
        result.message = response.error.empty() ? std::string(kNotUnderstoodText) : response.error;
        return result;
    }
    if (!response.body.is_object()) {
        result.message = kNotUnderstoodText;
        return result;
    }
    const auto games = response.body.find("games");
    if (games == response.body.end() || !games->is_array()) return result;
    for (const json& element : *games) {
        if (!element.is_object()) continue;
        MyGame game;
        game.id = numberOr(element, "id", 0);
        game.name = stringOr(element, "name");
        game.description = stringOr(element, "description");
        game.playing = int32Or(element, "playing", 0);
        game.visits = numberOr(element, "visits", 0);
        game.version = int32Or(element, "version", 0);
        game.selfHosted = stringOr(element, "hosting") == "selfHosted";
        game.listed = boolOr(element, "listed", true);
        game.takenDown = boolOr(element, "takenDown", false);
        game.takedownReason = stringOr(element, "takedownReason");
        result.games.push_back(std::move(game));
    }
    return result;
}

std::string relativeDay(std::int64_t time, std::int64_t now) {
    if (time <= 0) return {};
    const std::int64_t days = (now - time) / 86400;
    if (days <= 0) return "today";
    if (days == 1) return "yesterday";
    return fmt::format("{} days ago", days);
}

bool isPublished(const MyGame& game) {
    return game.version >= 1;
}

bool canPlay(const MyGame& game, bool joining) {
    return isPublished(game) && !game.takenDown && !joining;
}

std::string gameStatusLine(const MyGame& game) {
    const std::string version = isPublished(game) ? fmt::format("Version {}", game.version) : "Not published yet";
    return fmt::format("{}  ·  {} playing  ·  {} visit{}  ·  {}  ·  {}", version, game.playing,
                       formatCoins(game.visits), game.visits == 1 ? "" : "s",
                       game.selfHosted ? "Self-hosted" : "Official servers", game.listed ? "Listed" : "Unlisted");
}

std::string projectLine(const RecentProject& project, std::int64_t now) {
    std::string line = pathToUtf8(project.folder);
    const std::string opened = relativeDay(project.openedAt, now);
    if (!opened.empty()) line += "  ·  opened " + opened;
    std::error_code error;
    if (!fs::is_directory(project.folder, error)) line += "  ·  folder missing";
    return line;
}

bool startEditor(const fs::path& editor, const std::optional<fs::path>& folder) {
    std::vector<std::string> arguments;
    if (folder) arguments.push_back(folder->string());
    return platform::startDetachedProcess(editor, arguments, editor.parent_path());
}

}  // namespace orvane
