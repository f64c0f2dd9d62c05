/*
 * Turns the command line into settings, a path into a game, and connection state into the texts
 * shown to the player. loadProjectFolder takes the path that parsePlayerOptions stored as the
 * project and reads a lone script through readFileText; failures come back as null or nothing,
 * with loadProjectFolder doing the logging. The status and title functions only build strings from
 * what they are given.
 */
#include "player/player_options.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/core/datamodel.h"
#include "engine/core/log.h"
#include "engine/core/script.h"
#include "engine/files/project.h"
#include "engine/net/network_client.h"

namespace orvane {

namespace fs = std::filesystem;

PlayerOptions parsePlayerOptions(int argc, const char* const* argv) {
    PlayerOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (hasValue && argument == "--hub") {
            options.hub = argv[++i];
        } else if (hasValue && argument == "--connect") {
            options.connect = argv[++i];
        } else if (hasValue && argument == "--name") {
            options.name = argv[++i];
        } else if (hasValue && argument == "--assets") {
            options.assets = fs::path(argv[++i]);
        } else if (hasValue && argument == "--frames") {
            // strtol gives 0 for "abc" and -5 for "-5", and both end as no limit; "12x" counts as
            // 12.
            const long frames = std::strtol(argv[++i], nullptr, 10);
            // A number outside int32 is as good as no limit.
            options.frames = frames > 0 && frames <= INT32_MAX ? static_cast<std::int32_t>(frames) : 0;
        } else if (hasValue && argument == "--window") {
            // "k/n" with 1 <= k <= n <= 64; anything else leaves the window on its own.
            const std::string value = argv[++i];
            char* end = nullptr;
            // "2/4" gives k 2 and n 4, stored as place 1 of 4. A lone "2" leaves n at 0 and fails
            // n >= k; "2/4x" leaves end on the x and fails the end check.
            const long k = std::strtol(value.c_str(), &end, 10);
            const long n = *end == '/' ? std::strtol(end + 1, &end, 10) : 0;
            if (*end == '\0' && k >= 1 && n >= k && n <= 64) {
                options.windowPlace = static_cast<std::int32_t>(k - 1);
                options.windowPlaces = static_cast<std::int32_t>(n);
            }
        } else {
            options.project = fs::path(argument);
        }
    }
    // The folder "games/race" gives "games/race/assets"; the file "games/race.luau" gives
    // "games/assets". A path that cannot be examined counts as a file, since the error code form
    // does not throw.
    if (options.assets.empty() && !options.project.empty()) {
        std::error_code ec;
        options.assets = fs::is_directory(options.project, ec) ? options.project / "assets"
                                                                : options.project.parent_path() / "assets";
    }
    // Absolute from here on, as typed relative to the folder the program was started in.
    options.assets = canonicalPath(options.assets);
    return options;
}

std::optional<std::string> readFileText(const fs::path& path) {
    // Only regular files: a named pipe or a device would keep the read waiting for ever.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The iterators stop at a read error just as at the end of the file, so without this check a
    // cut-off text would pass for the whole.
    if (in.bad()) return std::nullopt;
    return text;
}

std::shared_ptr<DataModel> loadProjectFolder(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // A missing path goes on: it is no folder, so readFileText turns it down below and the log
    // says it could not be read.
    if (ec && status.type() != fs::file_type::not_found) {
        // The path exists but cannot be looked at (a folder on the way is not readable, ...).
        log::error("Could not open {}: {}", path.string(), ec.message());
        return nullptr;
    }
    if (fs::is_directory(status)) {
        std::string error;
        std::optional<Project> project = Project::load(path, error);
        if (!project) {
            log::error("Could not open {}: {}", path.string(), error);
            return nullptr;
        }
        return project->dataModel;
    }

    std::optional<std::string> text = readFileText(path);
    if (!text) {
        log::error("Could not read {}", path.string());
        return nullptr;
    }
    std::shared_ptr<DataModel> game = DataModel::create();
    auto script = std::make_shared<Script>();
    // "games/race.luau" makes a Script named "race".
    script->setName(path.stem().string());
    script->setSource(std::move(*text));
    // setParent reports failure as text; an empty string means the script is in place.
    const std::string error = script->setParent(game->getService("ServerScriptService"));
    if (!error.empty()) {
        log::error("Could not open {}: {}", path.string(), error);
        return nullptr;
    }
    return game;
}

// While playing the text is empty, which is what makes drawPlayerOverlay leave out the status
// window.
std::string playerStatusText(std::int32_t clientState, const std::string& disconnectReason) {
    switch (clientState) {
    case NetworkClient::Connecting: return "Connecting\u2026";
    case NetworkClient::Joining: return "Loading the game\u2026";
    case NetworkClient::Disconnected: return disconnectReason;
    default: return "";
    }
}

std::string playerStatusText(const NetworkClient& client) {
    return playerStatusText(client.state, client.disconnectReason);
}

// Game "Race" and player "Ann" give "Orvane - Race - Ann"; with no game name it is "Orvane - Ann".
std::string playerWindowTitle(bool playing, const std::string& gameName, const std::string& playerName) {
    if (!playing) return "Orvane";
    std::string title = gameName.empty() ? std::string("Orvane") : "Orvane - " + gameName;
    if (!playerName.empty()) title += " - " + playerName;
    return title;
}

}  // namespace orvane
