/*
 * Keeps the list of recently opened projects as a JSON array and joins it on load with game ids
 * from a second JSON file. Adding and removing both load the array, edit it in memory and save it,
 * so elements that the loader skips also leave the file at the next change. Two paths count as one
 * project when sameFolder says so, which asks the file system before it compares text. A file that
 * cannot be read or parsed comes back as a discarded JSON value, which fails the type checks and
 * so acts as an empty list.
 */
#include "engine/files/recent_projects.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>

#include "engine/files/project.h"
#include "engine/files/scene_file.h"
#include "platform/known_folders.h"
#include "platform/process.h"

namespace orvane {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Any JSON number as whole seconds, cut toward zero and held within the 64-bit range.
std::int64_t secondsFromJson(const json& value) {
    // The unsigned test comes first because is_number_integer also holds for unsigned numbers, and
    // reading a large one as signed would wrap: 9223372036854775808 gives the 64-bit maximum here,
    // not a negative time.
    if (value.is_number_unsigned()) {
        const auto seconds = value.get<std::uint64_t>();
        return seconds > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(seconds);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double seconds = std::trunc(value.get<double>());
        if (std::isnan(seconds)) return 0;
        // As a double this limit rounds up to 2^63, the first value that no longer fits, hence >=.
        // Casting such a value, or infinity, would be undefined.
        if (seconds >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
        if (seconds <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(seconds);
    }
    return 0;
}

}  // namespace

bool sameFolder(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // equivalent compares the folders themselves, so a link matches its target, but it fails when
    // the paths do not exist. The text then decides: /a/b/../c still equals /a/c.
    if (fs::equivalent(a, b, ec) && !ec) return true;
    return a.lexically_normal() == b.lexically_normal();
}

bool RecentProject::sameFolder(const fs::path& other) const { return orvane::sameFolder(folder, other); }

double publishTargetFor(const json& targets, const fs::path& folder) {
    if (!targets.is_object() || folder.empty()) return 0;
    auto idOf = [](const json& value) {
        if (!value.is_number()) return 0.0;
        const double id = value.get<double>();
        return std::isfinite(id) ? id : 0.0;
    };
    // An exact name settles the answer even when its value is not a finite number: the result is
    // then 0 and the slower search below does not run.
    if (const auto exact = targets.find(pathToUtf8(folder)); exact != targets.end()) return idOf(*exact);
    // json keeps its members sorted by name, so the first match is the first by name, not by place
    // in the file.
    for (const auto& [name, value] : targets.items()) {
        if (!name.empty() && sameFolder(pathFromUtf8(name), folder)) return idOf(value);
    }
    return 0;
}

fs::path userDataDir() {
    const fs::path base = platform::localAppDataDir();
    if (base.empty()) return {};
    fs::path folder = base / "Orvane";
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

fs::path exeDir() {
    std::error_code ec;
    // On Linux this link names the running binary whatever the working folder is.
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : program.parent_path();
}

// Without a per-user folder there is no list: a bare file name would land in whatever folder the
// program happens to run in.
fs::path recentProjectsPath() {
    const fs::path folder = userDataDir();
    return folder.empty() ? fs::path() : folder / "recent-projects.json";
}

std::vector<RecentProject> loadRecentProjects() {
    const fs::path folder = userDataDir();
    if (folder.empty()) return {};
    const json list = readJsonFile(folder / "recent-projects.json");
    if (!list.is_array()) return {};
    const json targets = readJsonFile(folder / "publish-targets.json");
    std::vector<RecentProject> projects;
    std::vector<std::size_t> resolved;  // entries that were relative
    for (const json& element : list) {
        if (!element.is_object()) continue;
        const auto folderText = element.find("folder");
        if (folderText == element.end() || !folderText->is_string()) continue;
        const std::string& text = folderText->get_ref<const std::string&>();
        RecentProject project;
        project.folder = pathFromUtf8(text);
        if (project.folder.is_relative()) {
            project.folder = canonicalPath(project.folder);
            if (!isProjectFolder(project.folder)) continue;
            // The index this entry is about to get; nothing between here and push_back may skip
            // the entry, or the index would point at another one.
            resolved.push_back(projects.size());
        }
        const auto name = element.find("name");
        project.name = name != element.end() && name->is_string() ? name->get<std::string>()
                                                                   : pathToUtf8(project.folder.filename());
        if (const auto openedAt = element.find("openedAt"); openedAt != element.end()) {
            project.openedAt = secondsFromJson(*openedAt);
        }
        project.gameId = publishTargetFor(targets, project.folder);
        projects.push_back(std::move(project));
    }
    // A folder that is also listed by its absolute name shows once, as that entry.
    for (auto it = resolved.rbegin(); it != resolved.rend(); ++it) {
        // Going from the highest index down keeps the remaining ones valid: with 1 and 3 noted,
        // erasing 3 does not move 1. Of two relative entries for one folder the later goes.
        const RecentProject& project = projects[*it];
        for (std::size_t other = 0; other < projects.size(); ++other) {
            if (other != *it && projects[other].sameFolder(project.folder)) {
                projects.erase(projects.begin() + static_cast<std::ptrdiff_t>(*it));
                // The erase leaves the project reference pointing at a shifted or dead element, so
                // the inner loop has to end here.
                break;
            }
        }
    }
    return projects;
}

void saveRecentProjects(const std::vector<RecentProject>& projects) {
    const fs::path path = recentProjectsPath();
    if (path.empty()) return;
    json list = json::array();
    for (const RecentProject& project : projects) {
        // JSON text cannot hold a folder or name that is not UTF-8; such an entry is left out.
        const std::string folder = pathToUtf8(project.folder);
        if (!isValidUtf8(folder) || !isValidUtf8(project.name)) continue;
        // gameId is not written; loading looks it up again in publish-targets.json.
        list.push_back({{"folder", folder}, {"name", project.name}, {"openedAt", project.openedAt}});
    }
    // Opening already empties the file, and dump throws on text that is not UTF-8, so the check
    // above has to come before this point.
    std::ofstream out(path, std::ios::trunc);
    out << list.dump(2);
}

void addRecentProject(const fs::path& folder, std::string_view name) {
    std::vector<RecentProject> projects = loadRecentProjects();
    // Erasing first keeps the folder from being listed twice, and drops its old name and time.
    std::erase_if(projects, [&folder](const RecentProject& project) { return project.sameFolder(folder); });
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    projects.insert(projects.begin(), RecentProject{folder, std::string(name), now.count(), 0});
    // The newest entry is at the front, so the cut takes the oldest: with 20 other projects, the
    // last of 21 goes.
    if (projects.size() > kMaxRecentProjects) projects.resize(kMaxRecentProjects);
    saveRecentProjects(projects);
}

void removeRecentProject(const fs::path& folder) {
    std::vector<RecentProject> projects = loadRecentProjects();
    std::erase_if(projects, [&folder](const RecentProject& project) { return project.sameFolder(folder); });
    saveRecentProjects(projects);
}

json readJsonFile(const fs::path& file) {
    const std::optional<std::string> text = readTextFile(file);
    if (!text) return json(json::value_t::discarded);
    // No callback, no exceptions, no comments allowed: a syntax error yields a discarded value
    // instead of a throw.
    return json::parse(*text, nullptr, false, false);
}

std::string pathToUtf8(const fs::path& path) { return path.string(); }

bool launchEditorWindow(const std::optional<fs::path>& folder) {
    const fs::path programFolder = exeDir();
    std::vector<std::string> arguments;
    if (folder) arguments.push_back(canonicalPath(*folder).string());
    return platform::startDetachedProcess(programFolder / "OrvaneEditor", arguments, programFolder);
}

}  // namespace orvane
