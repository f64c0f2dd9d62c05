#pragma once
// The per-user folder and the program folder, the list of recently opened projects (newest first,
// at most 20, kept in recent-projects.json in the per-user folder) joined with the hub games the
// projects were published as (publish-targets.json, kept by the editor's publish window), and
// starting the editor on a project. The list is read again by every operation and written whole by
// every change.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane {

struct RecentProject {
    std::filesystem::path folder;
    std::string name;           // shown for it
    std::int64_t openedAt = 0;  // seconds since 1970-01-01 00:00 UTC
    double gameId = 0;          // the hub game it was published as; 0 when none

    // True when both name the same existing folder, or their lexically normal forms are equal.
    bool sameFolder(const std::filesystem::path& other) const;
};

// RecentProject::sameFolder for two paths; a relative one is taken from the current working folder.
bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b);

inline constexpr std::size_t kMaxRecentProjects = 20;

// <local application data>/Orvane, created when missing; empty when that folder is unknown (the
// files below are then relative to the working folder).
std::filesystem::path userDataDir();
// The folder of the running program.
std::filesystem::path exeDir();
std::filesystem::path recentProjectsPath();

// In file order; empty when the file is missing or damaged. Elements without a string "folder" are
// skipped. A relative "folder" (kept by older editors as it was typed) is taken from the current
// working folder: it stays, made absolute, only when that names a project folder that no other
// entry names; otherwise it is skipped, since the folder it was typed in is unknown.
std::vector<RecentProject> loadRecentProjects();
// Write failures go unnoticed.
void saveRecentProjects(const std::vector<RecentProject>& projects);
// Moves the folder to the front with the name and the current time.
void addRecentProject(const std::filesystem::path& folder, std::string_view name);
void removeRecentProject(const std::filesystem::path& folder);

// The hub game id that the publish targets (publish-targets.json's object) hold for the folder: the
// member named by the folder's own text, else the first member naming the same folder (sameFolder;
// a relative name is taken from the current working folder); 0 when none holds a finite number.
double publishTargetFor(const nlohmann::json& targets, const std::filesystem::path& folder);

// The parsed file, or a discarded value when it cannot be read or is not one JSON value.
nlohmann::json readJsonFile(const std::filesystem::path& file);
std::string pathToUtf8(const std::filesystem::path& path);

// Starts OrvaneEditor from the program folder, with the project folder (made absolute: the editor
// runs in its own folder) as its one argument when given, and does not wait for it. True when it
// started.
bool launchEditorWindow(const std::optional<std::filesystem::path>& folder);

}  // namespace orvane
