#include "editor/local_test.h"

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "editor/editor.h"
#include "engine/core/log.h"
#include "engine/files/recent_projects.h"
#include "platform/private_folder.h"

namespace orvane::editor {

namespace fs = std::filesystem;

std::string localServerAddress(std::uint16_t port) { return fmt::format("127.0.0.1:{}", port); }

std::vector<std::string> localServerArguments(const fs::path& gameFolder, std::uint16_t port) {
    return {gameFolder.string(), "--port", std::to_string(port)};
}

std::vector<std::string> localPlayerArguments(int number, const fs::path& projectFolder, std::uint16_t port) {
    std::vector<std::string> arguments{"--connect", localServerAddress(port), "--name", fmt::format("Player{}", number)};
    if (!projectFolder.empty()) {
        arguments.push_back("--assets");
        arguments.push_back((projectFolder / "assets").string());
    }
    return arguments;
}

std::string prepareLocalTestFolder(fs::path& folder, const fs::path& temporaryParent) {
    std::error_code ec;
    if (!folder.empty() && fs::is_directory(fs::symlink_status(folder, ec)) && platform::isPrivateFolder(folder)) {
        // Everything of the last copy goes, so no script of it can come back with the next one.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            fs::remove_all(it->path(), ec);
            if (ec) break;
        }
        if (ec) return fmt::format("{} could not be emptied: {}", pathToUtf8(folder), ec.message());
        return {};
    }
    if (temporaryParent.empty()) return "the temporary folder is unknown";
    const fs::path made = platform::createPrivateTemporaryFolder(temporaryParent, kLocalTestFolderPrefix);
    if (made.empty()) {
        const std::string reason = std::error_code(errno, std::generic_category()).message();
        return fmt::format("no private folder could be made in {}: {}", pathToUtf8(temporaryParent), reason);
    }
    folder = made;
    return {};
}

// ---------------------------------------------------------------------------------------------
// The editor's commands

void Editor::startLocalTest(int players) {
    stopLocalTest();

    std::error_code ec;
    fs::path temporaryParent = fs::temp_directory_path(ec);
    if (ec) temporaryParent.clear();
    std::string error = prepareLocalTestFolder(localTestFolder, temporaryParent);
    if (error.empty()) {
        // A copy, so the server never sees a half-edited tree and the project keeps its own folder.
        Project copy(project.dataModel->clone());
        error = copy.saveTo(localTestFolder);
    }
    if (!error.empty()) {
        log::error("Could not prepare the local server: {}", error);
        return;
    }

    const fs::path server = programFolder / kLocalServerProgram;
    std::optional<ProcessHandle> started = spawnProcess(server, localServerArguments(localTestFolder, localTestPort));
    if (!started) {
        log::error("Could not start {}", pathToUtf8(server));
        return;
    }
    processes.push_back(std::move(*started));

    const fs::path player = programFolder / kLocalPlayerProgram;
    for (int i = 1; i <= players; ++i) {
        std::optional<ProcessHandle> joined = spawnProcess(player, localPlayerArguments(i, project.folder, localTestPort));
        if (joined) processes.push_back(std::move(*joined));
        else log::error("Could not start {}", pathToUtf8(player));
    }
    log::info("Started a local server on {} with {} player{}", localServerAddress(localTestPort), players,
              players == 1 ? "" : "s");
}

void Editor::stopLocalTest() {
    if (processes.empty()) return;
    terminateProcesses(processes);
    processes.clear();
    log::info("Stopped the local server");
}

}  // namespace orvane::editor
