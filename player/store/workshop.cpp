/*
 * Turns the hub's answer and the recent projects into what the Workshop shows, and starts the
 * editor. The game list is read once into MyGames; the status line and the play rule then both
 * rest on isPublished, so text and button cannot disagree about an unpublished game.
 */
#include "player/store/workshop.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "engine/files/project.h"
#include "platform/process.h"
#include "player/store/market.h"
#include "player/store/outfit.h"
#include "hub/hub_reply.h"

namespace orvane {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {



}  // namespace

MyGames readMyGames(const HubResponse& response) {
    MyGames result;
    // Any status outside 200 to 299 yields no games but a message, the hub's own if it sent one.
    // Only 401 also sets unauthorized.
    if (response.status < 200 || response.status > 299) {
        result.unauthorized = response.status == 401;
        result.message = response.error.empty() ? std::string(kHubAnswerNotUnderstood) : response.error;
        return result;
    }
    if (!response.body.is_object()) {
        result.message = kHubAnswerNotUnderstood;
        return result;
    }
    // SIZE_MAX means no cap on the number of games.
    result.games = readGames(response.body, SIZE_MAX);
    return result;
}

std::string relativeDay(std::int64_t time, std::int64_t now) {
    if (time <= 0) return {};
    // Integer division drops the part day: 129600 seconds (36 hours) gives 1. A time in the future
    // gives 0 or less and reads as "today".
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
    // The error_code form does not throw, so a folder that cannot be checked is shown as missing
    // too.
    if (!fs::is_directory(project.folder, error)) line += "  ·  folder missing";
    return line;
}

bool startEditor(const fs::path& editor, const std::optional<fs::path>& folder) {
    std::vector<std::string> arguments;
    // The editor runs in its own folder: a relative folder would name another place there.
    if (folder) arguments.push_back(canonicalPath(*folder).string());
    return platform::startDetachedProcess(editor, arguments, editor.parent_path());
}

}  // namespace orvane
