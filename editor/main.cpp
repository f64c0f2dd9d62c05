// OrvaneEditor: makes games. The one argument, when given, is a project folder to open.

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "editor/editor_program.h"
#include "engine/core/log.h"
#include "engine/files/recent_projects.h"
#include "platform/launcher.h"
#include "platform/process_sandbox.h"

int main(int argc, char** argv) {
    // Before any thread or game script: the local test starts the server and the players through
    // the launcher. The editor writes its per-user data, the project it was started on and the
    // projects the user saves where they choose.
    orvane::platform::SandboxWrites writes;
    writes.folders.push_back(orvane::userDataDir());
    if (argc > 1) {
        std::error_code ec;
        writes.folders.push_back(std::filesystem::absolute(argv[1], ec));
    }
    writes.userFolders = true;
    writes.graphics = true;
    const orvane::platform::SandboxStart sandbox =
        orvane::platform::startSandbox(orvane::platform::siblingPrograms(), writes);
    orvane::log::write(sandbox.warning ? orvane::log::Level::Warn : orvane::log::Level::Info, sandbox.message);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    orvane::editor::EditorProgram program;
    if (!program.start(arguments)) return 1;
    program.run();
    program.shutdown();
    return 0;
}
