/*
 * Runs a test of the edited game as separate processes: a server on a copy of the project, then
 * the players that connect to it. The free functions pick the port, build the argument lists,
 * prepare the folder and word the server's ending; the Editor methods call them and keep the
 * result in localTest. The folder there is reused from one test to the next, while the process
 * list belongs to the current test, with the server at its front. watchLocalServer has to be
 * called repeatedly to notice a server that ends by itself.
 */
#include "editor/local_test.h"

#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "editor/editor.h"
#include "engine/core/log.h"
#include "engine/files/recent_projects.h"
#include "platform/private_folder.h"
#include "platform/udp_port.h"

namespace orvane::editor {

namespace fs = std::filesystem;

// The sum is an int, so it stops at 65535 instead of wrapping: from 65530 only six ports are
// tried. Port 0 is skipped because it is the result for failure.
std::uint16_t chooseLocalServerPort(std::uint16_t preferred, const std::function<bool(std::uint16_t)>& isFree) {
    for (int i = 0; i < kLocalServerPortTries && preferred + i <= 65535; ++i) {
        const auto port = static_cast<std::uint16_t>(preferred + i);
        if (port != 0 && isFree(port)) return port;
    }
    return 0;
}

// Takes a raw wait status, not an exit code. A process killed by SIGKILL gives "ended by signal
// 9"; a status that is neither an exit nor a signal death gives nothing.
std::optional<std::string> localServerEnding(int waitStatus) {
    if (WIFEXITED(waitStatus)) {
        if (WEXITSTATUS(waitStatus) == 0) return std::nullopt;
        return fmt::format("The local server stopped with exit code {}", WEXITSTATUS(waitStatus));
    }
    if (WIFSIGNALED(waitStatus)) return fmt::format("The local server was ended by signal {}", WTERMSIG(waitStatus));
    return std::nullopt;
}

std::string localServerAddress(std::uint16_t port) { return fmt::format("127.0.0.1:{}", port); }

std::vector<std::string> localServerArguments(const fs::path& gameFolder, std::uint16_t port) {
    return {gameFolder.string(), "--port", std::to_string(port)};
}

std::vector<std::string> localPlayerArguments(int number, const fs::path& projectFolder, std::uint16_t port,
                                              int players) {
    std::vector<std::string> arguments{"--connect", localServerAddress(port), "--name", fmt::format("Player{}", number)};
    if (players > 1) {
        arguments.push_back("--window");
        arguments.push_back(fmt::format("{}/{}", number, players));
    }
    if (!projectFolder.empty()) {
        arguments.push_back("--assets");
        // The player runs in its own folder: a relative folder would name another place there.
        arguments.push_back((canonicalPath(projectFolder) / "assets").string());
    }
    return arguments;
}

std::string prepareLocalTestFolder(fs::path& folder, const fs::path& temporaryParent) {
    std::error_code ec;
    // symlink_status does not follow links, so a link put in the folder's place fails the
    // directory test and its target is not emptied.
    if (!folder.empty() && fs::is_directory(fs::symlink_status(folder, ec)) && platform::isPrivateFolder(folder)) {
        // Everything of the last copy goes, so no script of it can come back with the next one.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            fs::remove_all(it->path(), ec);
            // Leaves before the loop's increment, which would overwrite ec and lose the reason for
            // the failed removal.
            if (ec) break;
        }
        if (ec) return fmt::format("{} could not be emptied: {}", pathToUtf8(folder), ec.message());
        return {};
    }
    if (temporaryParent.empty()) return "the temporary folder is unknown";
    const fs::path made = platform::createPrivateTemporaryFolder(temporaryParent, kLocalTestFolderPrefix);
    if (made.empty()) {
        // errno is read before other calls can change it.
        const std::string reason = std::error_code(errno, std::generic_category()).message();
        return fmt::format("no private folder could be made in {}: {}", pathToUtf8(temporaryParent), reason);
    }
    folder = made;
    return {};
}

// ---------------------------------------------------------------------------------------------
// The editor's commands

void Editor::startLocalTest(int players) {
    // The order matters: script edits are taken before the tree is cloned, and the previous test
    // is ended before its folder is emptied and a port is looked for. A failure further down
    // therefore still leaves the previous test stopped.
    takeScriptEdits();
    stopLocalTest();
    finishEndingProcesses(localTest.endingProcesses);

    std::error_code ec;
    fs::path temporaryParent = fs::temp_directory_path(ec);
    // An unknown temporary folder is no error yet: it matters only when the last test's folder
    // cannot be reused.
    if (ec) temporaryParent.clear();
    std::string error = prepareLocalTestFolder(localTest.folder, temporaryParent);
    if (error.empty()) {
        // A copy, so the server never sees a half-edited tree and the project keeps its own folder.
        Project copy(project.dataModel->clone());
        error = copy.saveTo(localTest.folder);
    }
    if (!error.empty()) {
        log::error("Could not prepare the local server: {}", error);
        return;
    }

    // A server that cannot listen ends at once, and the players would join whatever holds the
    // port: another game. The players go where this test's server listens.
    const std::uint16_t port = chooseLocalServerPort(localTest.port, platform::udpPortFree);
    if (port == 0) {
        // The upper bound is capped like the search itself, so the message names no port above
        // 65535.
        log::error("Could not start the local server: UDP ports {} to {} are all in use", localTest.port,
                   std::min(65535, localTest.port + kLocalServerPortTries - 1));
        return;
    }

    const fs::path server = localTest.programFolder / kLocalServerProgram;
    std::optional<ProcessHandle> started = spawnProcess(server, localServerArguments(localTest.folder, port));
    if (!started) {
        log::error("Could not start {}", pathToUtf8(server));
        return;
    }
    // The server must be the first entry, since watchLocalServer looks only at the front of the
    // list. The players follow it.
    localTest.processes.push_back(std::move(*started));
    localTest.serverWatched = true;

    const fs::path player = localTest.programFolder / kLocalPlayerProgram;
    for (int i = 1; i <= players; ++i) {
        std::optional<ProcessHandle> joined = spawnProcess(player, localPlayerArguments(i, project.folder, port, players));
        // A player that fails to start is logged and the rest still go ahead.
        if (joined) localTest.processes.push_back(std::move(*joined));
        else log::error("Could not start {}", pathToUtf8(player));
    }
    log::info("Started a local server on {} with {} player{}", localServerAddress(port), players,
              players == 1 ? "" : "s");
    showCentre(Panel::Viewport);
}

void Editor::watchLocalServer() {
    if (!localTest.serverWatched || localTest.processes.empty() || processRunning(localTest.processes.front())) return;
    // Cleared before reporting, so one ending is logged once although this is called again. The
    // players stay in the list until stopLocalTest.
    localTest.serverWatched = false;
    if (const std::optional<int> status = localTest.processes.front().exitStatus()) {
        if (std::optional<std::string> ending = localServerEnding(*status)) log::error("{}", *ending);
    }
}

void Editor::stopLocalTest() {
    if (localTest.processes.empty()) return;
    // Without this, the signal that ends the server here could be reported as an error by
    // watchLocalServer.
    localTest.serverWatched = false;  // ended on purpose
    beginTerminating(localTest.processes, localTest.endingProcesses, std::chrono::steady_clock::now());
    log::info("Stopped the local server");
}

}  // namespace orvane::editor
