#include "engine/files/project.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "engine/core/part.h"
#include "engine/files/package.h"
#include "engine/files/scene_file.h"
#include "engine/script/definitions/definitions.h"
#include "platform/file_io.h"

namespace orvane {

namespace fs = std::filesystem;
using platform::readFully;
using platform::writeAll;

namespace {

constexpr const char* kSceneFileName = "game.json";

// Points outside Luau tooling at the definition file written beside game.json.
constexpr std::string_view kEditorSettings =
    "{\n"
    "    \"luau-lsp.platform.type\": \"standard\",\n"
    "    \"luau-lsp.types.definitionFiles\": {\n"
    "        \"@orvane\": \"orvane.d.luau\"\n"
    "    }\n"
    "}\n";

constexpr std::string_view kTemplateServerSource =
    "-- Runs on the server when the game starts. print() output appears in the Output panel.\n"
    "local block = workspace.Block\n"
    "\n"
    "game:GetService(\"RunService\").Heartbeat:Connect(function(dt)\n"
    "    block.Orientation += Vector3.new(0, 45 * dt, 0)\n"
    "end)\n"
    "\n"
    "print(\"Hello from the server!\")\n";

constexpr std::string_view kTemplateClientSource =
    "-- Runs on each player's machine when they join.\n"
    "local player = game:GetService(\"Players\").LocalPlayer\n"
    "\n"
    "print(`Hello, {player.Name}!`)\n";

std::string errnoText(int error) { return std::generic_category().message(error); }

// Opens a regular file for reading; -1 when there is none. Non-blocking, so that a pipe standing at
// the name cannot hold the caller up.
int openRegularFile(const fs::path& file, struct stat& st) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Makes a rename inside the folder last across a power cut; a failure changes nothing about which
// file is in place.
void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// Replaces a file atomically with bytes given piece by piece. While the pieces equal the file's
// current bytes nothing is written; at the first difference the temporary file beside it (the name
// with ".tmp" appended) is started with the equal part copied from the old file, and the rest goes
// there as it comes, its write-back to the disk started on the way. finish() flushes it to the disk
// and renames it over the file, so the file is always either the old or the new one whole.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(fs::path file) : file_(std::move(file)) {
        struct stat st {};
        oldFd_ = openRegularFile(file_, st);
        oldSize_ = oldFd_ >= 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    }
    ~AtomicFileWriter() { abandon(); }
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void append(std::string_view bytes) {
        if (!error_.empty() || finished_ || bytes.empty()) return;
        if (tempFd_ < 0 && matches(bytes)) return;
        if (tempFd_ < 0 && !startTemporary()) return;
        if (!writeAll(tempFd_, bytes)) {
            fail();
            return;
        }
        written_ += bytes.size();
        if (written_ - syncedTo_ >= kWriteBackStep) {
            (void)::sync_file_range(tempFd_, static_cast<off_t>(syncedTo_), static_cast<off_t>(written_ - syncedTo_),
                                    SYNC_FILE_RANGE_WRITE);
            syncedTo_ = written_;
        }
    }

    // The error text, empty on success (also when the file already held these bytes).
    std::string finish() {
        finished_ = true;
        if (error_.empty() && tempFd_ < 0) {
            if (oldFd_ >= 0 && matched_ == oldSize_) {
                closeOld();
                return {};
            }
            (void)startTemporary();
        }
        if (!error_.empty()) return error_;
        const bool synced = ::fsync(tempFd_) == 0;
        const bool closed = ::close(tempFd_) == 0;
        tempFd_ = -1;
        if (!synced || !closed) return fail();
        if (::rename(temporaryPath().c_str(), file_.c_str()) != 0) {
            error_ = fmt::format("Could not replace {}: {}", genericUtf8(file_), errnoText(errno));
            return error_;
        }
        syncFolder(file_.parent_path());
        return {};
    }

private:
    static constexpr std::uint64_t kWriteBackStep = 4u << 20;

    fs::path temporaryPath() const {
        fs::path temporary = file_;
        temporary += ".tmp";
        return temporary;
    }

    bool matches(std::string_view bytes) {
        if (oldFd_ < 0 || bytes.size() > oldSize_ - matched_) return false;
        old_.resize(bytes.size());
        const ssize_t n = readFully(oldFd_, old_.data(), old_.size());
        if (n != static_cast<ssize_t>(bytes.size()) || std::string_view(old_) != bytes) return false;
        matched_ += bytes.size();
        return true;
    }

    bool startTemporary() {
        const fs::path folder = file_.parent_path();
        if (!folder.empty()) {
            std::error_code ec;
            fs::create_directories(folder, ec);
            if (ec) {
                error_ = fmt::format("Could not create folder {}: {}", genericUtf8(folder), ec.message());
                closeOld();
                return false;
            }
        }
        // A symbolic link standing at the temporary name is not followed.
        tempFd_ = ::open(temporaryPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (tempFd_ < 0) {
            fail();
            return false;
        }
        // The part that matched so far comes from the old file.
        for (std::uint64_t copied = 0; copied < matched_;) {
            old_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(matched_ - copied, 1u << 20)));
            if (::pread(oldFd_, old_.data(), old_.size(), static_cast<off_t>(copied)) !=
                    static_cast<ssize_t>(old_.size()) ||
                !writeAll(tempFd_, old_)) {
                fail();
                return false;
            }
            copied += old_.size();
        }
        written_ = matched_;
        closeOld();
        return true;
    }

    // Keeps the temporary file, as a failed write leaves it, and reports it.
    const std::string& fail() {
        if (tempFd_ >= 0) ::close(tempFd_);
        tempFd_ = -1;
        closeOld();
        error_ = fmt::format("Could not write {}", genericUtf8(temporaryPath()));
        return error_;
    }

    // Drops an unfinished temporary file; the file stays as it was.
    void abandon() {
        closeOld();
        if (tempFd_ >= 0) {
            ::close(tempFd_);
            tempFd_ = -1;
            ::unlink(temporaryPath().c_str());
        }
    }

    void closeOld() {
        if (oldFd_ >= 0) ::close(oldFd_);
        oldFd_ = -1;
    }

    fs::path file_;
    int oldFd_ = -1;
    std::uint64_t oldSize_ = 0;
    std::uint64_t matched_ = 0;  // leading bytes known to equal the old file's
    std::string old_;            // the old file's bytes being compared or copied
    int tempFd_ = -1;
    std::uint64_t written_ = 0;
    std::uint64_t syncedTo_ = 0;
    bool finished_ = false;
    std::string error_;
};

// The id's first 8 bytes for a file name; ids read from a file may hold anything, so only ASCII
// letters and digits are kept as they are.
std::string idFragment(std::string_view id) {
    std::string fragment(id.substr(0, 8));
    for (char& c : fragment) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!plain) c = '_';
    }
    return fragment;
}

// Only a file ending in ".luau" below scripts/ can be a stale script file that a save deletes; a
// record made from a hand-edited "source" may name anything else in the folder.
bool isScriptFileBelowScripts(const fs::path& relative) {
    if (!isSafeRelativePath(relative) || relative.extension() != ".luau") return false;
    auto element = relative.begin();
    return element != relative.end() && *element == "scripts" && std::next(element) != relative.end();
}

bool isStrictlyBelow(const fs::path& path, const fs::path& folder) {
    const fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

std::shared_ptr<Part> templatePart(std::string name, Vec3 size, Vec3 position, Color color) {
    auto part = std::make_shared<Part>();
    part->setName(std::move(name));
    part->setSize(size);
    part->setPosition(position);
    part->setColor(color);
    part->setAnchored(true);
    return part;
}

}  // namespace

Project Project::createNew() { return Project(newGameTemplate()); }

std::optional<Project> Project::load(const fs::path& folder, std::string& error) {
    const std::optional<std::string> text = readTextFile(folder / kSceneFileName);
    if (!text) {
        error = fmt::format("{} has no {}", genericUtf8(folder), kSceneFileName);
        return std::nullopt;
    }
    const SceneJson document = SceneJson::parse(*text, nullptr, false, false);
    if (document.is_discarded() || !document.is_object()) {
        error = fmt::format("{} is not valid JSON", kSceneFileName);
        return std::nullopt;
    }
    const auto format = document.find("format");
    const bool formatKnown = format != document.end() &&
                             ((format->is_number_unsigned() && format->get<std::uint64_t>() <= kSceneFormat) ||
                              (format->is_number_integer() && !format->is_number_unsigned() &&
                               format->get<std::int64_t>() <= kSceneFormat));
    if (!formatKnown) {
        error = fmt::format("{} was saved by a newer version of Orvane", kSceneFileName);
        return std::nullopt;
    }
    const auto game = document.find("game");
    const bool hasGame = game != document.end() && game->is_object() && game->contains("class") &&
                         (*game)["class"].is_string() && (*game)["class"].get_ref<const std::string&>() == "DataModel";
    if (!hasGame) {
        error = fmt::format("{} has no game", kSceneFileName);
        return std::nullopt;
    }

    Project project(DataModel::create());
    project.folder = folder;
    readSceneInstance(project, *game, project.dataModel);
    const bool older = format->is_number_unsigned() ? format->get<std::uint64_t>() < kSceneFormat
                                                    : format->get<std::int64_t>() < kSceneFormat;
    if (older) {
        for (const InstancePtr& instance : project.dataModel->descendants()) {
            if (instance->isA("Part")) static_cast<Part&>(*instance).setAnchored(true);
        }
    }
    return project;
}

std::string Project::save() {
    if (folder.empty()) return "The project has no folder yet";
    return saveTo(folder);
}

std::string Project::saveTo(const fs::path& target) {
    ScriptFileList list;
    std::string error;
    {
        // Written as it is made: a large game is never held twice in memory, and the disk works
        // while the rest of the text is made.
        AtomicFileWriter scene(target / kSceneFileName);
        writeSceneDocument(*dataModel, list, error, [&scene](std::string_view piece) { scene.append(piece); });
        if (!error.empty()) return error;
        if (error = scene.finish(); !error.empty()) return error;
    }

    std::unordered_map<std::string, ScriptFileRecord> written;
    for (const ScriptFileList::Entry& entry : list.scripts) {
        const fs::path file = target / entry.relativePath;
        if (error = writeFileAtomically(file, entry.script->source()); !error.empty()) return error;
        std::error_code ec;
        fs::file_time_type time = fs::last_write_time(file, ec);
        if (ec) time = fs::file_time_type::min();
        written[entry.script->id()] = ScriptFileRecord{entry.relativePath, time, entry.script, entry.script->source()};
    }

    // Files of scripts that are gone or were renamed, when saving over the same folder.
    if (target == folder) {
        const fs::path scriptsFolder = target / "scripts";
        for (const auto& [id, record] : scriptFiles) {
            if (list.usedKeys.contains(scriptFileKey(record.relativePath.lexically_normal()))) continue;
            if (!isScriptFileBelowScripts(record.relativePath)) continue;
            const fs::path file = target / record.relativePath;
            std::error_code ec;
            fs::remove(file, ec);
            removeEmptyFolders(file.parent_path(), scriptsFolder);
        }
    }

    if (error = writeFileAtomically(target / "orvane.d.luau", generateDefinitions(true)); !error.empty()) {
        return error;
    }
    const fs::path settings = target / ".vscode" / "settings.json";
    std::error_code ec;
    if (!fs::exists(settings, ec) || ec) {
        if (error = writeFileAtomically(settings, kEditorSettings); !error.empty()) return error;
    }
    folder = target;
    scriptFiles = std::move(written);
    return {};
}

std::vector<std::shared_ptr<BaseScript>> Project::reloadChangedScripts(std::vector<ScriptChangedOnDisk>* kept) {
    std::vector<std::shared_ptr<BaseScript>> changed;
    for (auto& [id, record] : scriptFiles) {
        std::shared_ptr<BaseScript> script = record.script.lock();
        if (!script) continue;
        const fs::path file = folder / record.relativePath;
        std::error_code ec;
        const fs::file_time_type time = fs::last_write_time(file, ec);
        if (ec || time == record.lastWriteTime) continue;
        record.lastWriteTime = time;
        std::optional<std::string> bytes = readTextFile(file);
        if (!bytes || *bytes == record.diskText) continue;
        const bool edited = script->source() != record.diskText;
        record.diskText = std::move(*bytes);
        if (record.diskText == script->source()) continue;
        if (edited) {
            // Replacing them would lose the edits for good; whoever edits decides.
            if (kept) kept->push_back({std::move(script), record.diskText});
            continue;
        }
        script->setSource(record.diskText);
        changed.push_back(std::move(script));
    }
    return changed;
}

fs::path scriptFilePath(ScriptFileList& list, const std::shared_ptr<BaseScript>& script) {
    std::vector<InstancePtr> ancestors;
    for (InstancePtr ancestor = script->parent(); ancestor && !ancestor->isA("DataModel");
         ancestor = ancestor->parent()) {
        ancestors.push_back(ancestor);
    }
    fs::path folder = "scripts";
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) folder /= sanitizeFileName((*it)->name());

    const std::string_view kind = script->isA("LocalScript") ? "client" : "server";
    const std::string safeName = sanitizeFileName(script->name());
    fs::path candidate = folder / fmt::format("{}.{}.luau", safeName, kind);
    std::string key = scriptFileKey(candidate);
    if (list.usedKeys.contains(key)) {
        const std::string fragment = idFragment(script->id());
        candidate = folder / fmt::format("{}.{}.{}.luau", safeName, fragment, kind);
        key = scriptFileKey(candidate);
        // Ids from a hand-written file may share their first 8 characters; two scripts must never
        // share one file, or saving would keep only one of their sources.
        for (int n = 2; list.usedKeys.contains(key); ++n) {
            candidate = folder / fmt::format("{}.{}-{}.{}.luau", safeName, fragment, n, kind);
            key = scriptFileKey(candidate);
        }
    }
    list.usedKeys.insert(std::move(key));
    list.scripts.push_back({script, candidate});
    return candidate;
}

std::string scriptFileKey(const fs::path& relativePath) {
    std::string key = genericUtf8(relativePath);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

std::string sanitizeFileName(std::string_view name) {
    std::string safe(name);
    for (char& c : safe) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) c = '_';
    }
    while (!safe.empty() && (safe.back() == '.' || safe.back() == ' ')) safe.pop_back();
    if (safe.empty()) return "_";
    // The same device names the package rule refuses, so that every script file can be published.
    return isReservedDeviceName(safe) ? "_" + safe : safe;
}

std::string writeFileAtomically(const fs::path& file, std::string_view bytes) {
    AtomicFileWriter writer(file);
    writer.append(bytes);
    return writer.finish();
}

std::optional<std::string> readTextFile(const fs::path& file) {
    struct stat st {};
    const int fd = openRegularFile(file, st);
    if (fd < 0) return std::nullopt;
    // Sized from the file's status, then read to its real end, which may have moved meanwhile.
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t filled = 0;
    bool ok = true;
    while (true) {
        if (filled == bytes.size()) bytes.resize(bytes.size() + 65536);
        const ssize_t n = readFully(fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0) ok = false;
        if (n <= 0) break;
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    bytes.resize(filled);
    return bytes;
}

void removeEmptyFolders(const fs::path& start, const fs::path& stop) {
    fs::path current = start;
    while (current != stop) {
        if (current.relative_path().empty() || !isStrictlyBelow(current, stop)) return;
        std::error_code ec;
        if (!fs::is_directory(fs::symlink_status(current, ec)) || ec) return;
        if (!fs::is_empty(current, ec) || ec) return;
        if (!fs::remove(current, ec) || ec) return;
        current = current.parent_path();
    }
}

std::shared_ptr<DataModel> newGameTemplate() {
    std::shared_ptr<DataModel> game = DataModel::create();
    const InstancePtr workspace = game->workspace();

    auto baseplate = templatePart("Baseplate", {64, 1, 64}, {0, -0.5f, 0}, {0.36f, 0.40f, 0.46f, 1});
    (void)baseplate->setParent(workspace);
    auto block = templatePart("Block", {4, 4, 4}, {0, 2, 0}, {0.95f, 0.55f, 0.20f, 1});
    auto spawn = templatePart("SpawnLocation", {6, 1, 6}, {0, 0.5f, 14}, {0.30f, 0.34f, 0.40f, 1});
    (void)block->setParent(workspace);
    (void)spawn->setParent(workspace);

    auto main = std::make_shared<Script>();
    main->setName("Main");
    main->setSource(std::string(kTemplateServerSource));
    (void)main->setParent(game->getService("ServerScriptService"));

    auto greeting = std::make_shared<LocalScript>();
    greeting->setName("Greeting");
    greeting->setSource(std::string(kTemplateClientSource));
    (void)greeting->setParent(game->getService("StarterPlayer"));
    return game;
}

bool isProjectFolder(const fs::path& folder) {
    std::error_code ec;
    return fs::is_regular_file(folder / kSceneFileName, ec);
}

fs::path canonicalPath(const fs::path& path) {
    if (path.empty()) return {};
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) return path.lexically_normal();
    fs::path canonical = fs::weakly_canonical(absolute, ec);
    if (ec) canonical = absolute.lexically_normal();
    if (!canonical.has_filename() && canonical.has_relative_path()) canonical = canonical.parent_path();
    return canonical;
}

std::string projectDisplayName(const Project& project) {
    if (project.folder.empty()) return "Untitled";
    fs::path folder = project.folder;
    if (!folder.has_filename() && folder.has_parent_path()) folder = folder.parent_path();
    return genericUtf8(folder.filename());
}

}  // namespace orvane
