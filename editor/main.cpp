// OrvaneEditor: makes games. The one argument, when given, is a project folder to open.

#include <string>
#include <vector>

#include "editor/editor_program.h"
#include "engine/core/log.h"
#include "platform/launcher.h"
#include "platform/process_sandbox.h"

int main(int argc, char** argv) {
    // Before any thread or game script: the local test starts the server and the players through
    // the launcher.
    const orvane::platform::SandboxStart sandbox = orvane::platform::startSandbox(orvane::platform::siblingPrograms());
    orvane::log::write(sandbox.warning ? orvane::log::Level::Warn : orvane::log::Level::Info, sandbox.message);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    orvane::editor::EditorProgram program;
    if (!program.start(arguments)) return 1;
    program.run();
    program.shutdown();
    return 0;
}
