#pragma once
// The project folder of a game under development: game.json with the instance tree, one source file
// per script below scripts/, the assets/ folder (never touched here), and two files for outside Luau
// tooling, orvane.d.luau and .vscode/settings.json. A Project is the in-memory handle of such a
// folder: its DataModel, the warnings of its load, and which file holds which script's source.

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/datamodel.h"
#include "engine/core/script.h"

namespace orvane {

struct ScriptFileRecord {
    std::filesystem::path relativePath;  // below the project folder
    // When the file was last read, written or checked; min() when its time could not be read.
    std::filesystem::file_time_type lastWriteTime = std::filesystem::file_time_type::min();
    std::weak_ptr<BaseScript> script;
    // The file's bytes as last read or written: a Source that differs from them holds edits the
    // file does not have yet.
    std::string diskText;
};

// A script file that changed on disk while its script held edits of its own: the script keeps
// them, and `text` is what the file holds now.
struct ScriptChangedOnDisk {
    std::shared_ptr<BaseScript> script;
    std::string text;
};

// The script files of one save, made while the tree is written and dropped afterwards.
struct ScriptFileList {
    struct Entry {
        std::shared_ptr<BaseScript> script;
        std::filesystem::path relativePath;
    };
    std::vector<Entry> scripts;     // depth-first pre-order of the saved tree
    std::set<std::string> usedKeys;  // scriptFileKey of every path given out
};

struct Project {
    std::filesystem::path folder;  // empty for a project never saved or loaded
    std::shared_ptr<DataModel> dataModel;
    std::vector<std::string> warnings;  // of the load that made this project, in order
    std::unordered_map<std::string, ScriptFileRecord> scriptFiles;  // by instance id

    explicit Project(std::shared_ptr<DataModel> game) : dataModel(std::move(game)) {}

    // The new-game template, without a folder.
    static Project createNew();
    // Nothing on failure, with the message in error; on success error is left as it was and the
    // problems inside the document are the project's warnings.
    static std::optional<Project> load(const std::filesystem::path& folder, std::string& error);

    // Each returns an error text, empty on success. Only a save that wrote every file makes the
    // target the project's folder and replaces scriptFiles.
    std::string save();
    std::string saveTo(const std::filesystem::path& target);

    // Re-reads script files changed on disk since they were last read; returns the scripts whose
    // Source was replaced. A script whose Source holds edits its file does not have keeps them:
    // it is listed in `kept` (when given) with the file's new text instead.
    std::vector<std::shared_ptr<BaseScript>> reloadChangedScripts(std::vector<ScriptChangedOnDisk>* kept = nullptr);
};

// The file of a script in this save: scripts/<ancestor names>/<name>.<server|client>.luau, with the
// id's first 8 characters before the kind when that path is already taken (letter case and
// separators ignored). Records the script in the list.
std::filesystem::path scriptFilePath(ScriptFileList& list, const std::shared_ptr<BaseScript>& script);

// The path with '/' separators and ASCII letters in lower case: paths that differ only in those
// name the same file on some file systems.
std::string scriptFileKey(const std::filesystem::path& relativePath);

// Text that is safe as one file or folder name on every system the projects travel to, and that the
// package's name rule accepts as a part of a path.
std::string sanitizeFileName(std::string_view name);

// Writes through a temporary file beside the target (the name with ".tmp" appended), flushed to disk
// and renamed over it, so the file is always either the old or the new one whole. Equal bytes are
// not written again. Returns an error text, empty on success.
std::string writeFileAtomically(const std::filesystem::path& file, std::string_view bytes);

// The whole bytes of a regular file, unchanged; nothing when it cannot be read.
std::optional<std::string> readTextFile(const std::filesystem::path& file);

// Removes empty folders from start up towards stop (both excluded when start is stop), stopping at
// the first one that is not empty or cannot be removed. Never leaves stop's subtree.
void removeEmptyFolders(const std::filesystem::path& start, const std::filesystem::path& stop);

// Three parts in the Workspace, a server script and a client script.
std::shared_ptr<DataModel> newGameTemplate();

// True when the folder holds game.json as a regular file.
bool isProjectFolder(const std::filesystem::path& folder);

// A project folder (or a file) as the programs keep it: absolute, a relative path taken from the
// current working folder; links, "." and ".." resolved as far as the path exists; no trailing
// separator. The programs start each other in their own folder, so a path typed relative to a
// terminal's folder must become this before it is kept or handed on. Empty stays empty.
std::filesystem::path canonicalPath(const std::filesystem::path& path);

// The last component of the folder, or "Untitled" without one.
std::string projectDisplayName(const Project& project);

}  // namespace orvane
