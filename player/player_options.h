#pragma once
// The player's command line and the small rules its frame loop follows: how a project folder or a
// single script file becomes a game, the connection status texts and the window title.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace orvane {

class DataModel;
class NetworkClient;

struct PlayerOptions {
    std::string hub;                // --hub: the hub's address
    std::string connect;            // --connect: a game server's host and port joined by a colon
    std::string name = "Player1";   // --name: the player's name
    std::filesystem::path project;  // any other argument: a project folder or one script file
    std::filesystem::path assets;   // --assets, else derived from project
    std::int32_t frames = 0;        // --frames: stop after that many drawn frames; 0 for no limit
    // --window k/n: the window is number k (from 1) of n opened together (a local test's players)
    // and takes its place among them; else 0 of 1.
    std::int32_t windowPlace = 0;
    std::int32_t windowPlaces = 1;

    // Neither a server nor a project: the program shows the hub screen.
    bool hubMode() const { return connect.empty() && project.empty(); }
};

// Reads the arguments after the program name. --hub, --connect, --name, --assets, --frames and --window take
// the next argument as their value when there is one; every other argument (also an unknown option
// and an option given last without its value) is the project, the last one winning. Without
// --assets, the assets folder is the project's "assets" folder, or the "assets" folder beside a
// project file.
PlayerOptions parsePlayerOptions(int argc, const char* const* argv);

// The whole file as raw bytes; nothing when it is not a regular file or cannot be read.
std::optional<std::string> readFileText(const std::filesystem::path& path);

// A project folder's game, or, for any other path, a new game whose ServerScriptService holds one
// Script named after the file's stem with the file's text as its source. Null on failure, after
// logging "Could not open {}: {}" or "Could not read {}" at level error.
std::shared_ptr<DataModel> loadProjectFolder(const std::filesystem::path& path);

// What the status window says about the connection: "Connecting…", "Loading the game…", the reason
// the connection ended, or nothing while playing.
std::string playerStatusText(std::int32_t clientState, const std::string& disconnectReason);
std::string playerStatusText(const NetworkClient& client);

// The window title: "Orvane" without a game; with one, "Orvane - <game name>" (or "Orvane" when the
// game has no name), then " - <player name>" when the player has a name.
std::string playerWindowTitle(bool playing, const std::string& gameName, const std::string& playerName);

}  // namespace orvane
