#pragma once
// The creator's games as the hub lists them, the lines the Workshop shows for games and projects,
// and starting the editor on a project folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/files/recent_projects.h"
#include "hub/hub_client.h"
#include "hub/hub_reply.h"

namespace orvane {

// One of the creator's games.
using MyGame = HubGame;

struct MyGames {
    std::string message;
    bool unauthorized = false;
    std::vector<MyGame> games;
};

// Entries whose id cannot name a game are left out.
MyGames readMyGames(const HubResponse& response);

// Whole days since a Unix time: "" for times of 0 or less, "today", "yesterday", "N days ago".
std::string relativeDay(std::int64_t time, std::int64_t now);
// "Not published yet" or "Version N", then players, visits, hosting and listing.
std::string gameStatusLine(const MyGame& game);
// One rule for "Not published yet" and "Play": a version below 1 was never published.
bool isPublished(const MyGame& game);
bool canPlay(const MyGame& game, bool joining);
// The project's grey line: folder, when it was opened, and whether the folder is gone.
std::string projectLine(const RecentProject& project, std::int64_t now);

// Starts the editor program, with the project folder as its one argument when given. The folder is
// passed as it is, never through a shell. True when it started.
bool startEditor(const std::filesystem::path& editor, const std::optional<std::filesystem::path>& folder);
inline constexpr const char* kEditorFailedText = "Could not start the Orvane Editor";

}  // namespace orvane
