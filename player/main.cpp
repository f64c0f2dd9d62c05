// OrvanePlayer: plays games. Without arguments it shows the hub screen; --connect <host>:<port>
// joins a game server; a project folder or a single .luau file is played in this process.
// Options: --hub <address>, --name <player name>, --assets <folder>, --frames <count>.

#include "engine/core/log.h"
#include "engine/files/recent_projects.h"
#include "platform/launcher.h"
#include "platform/process_sandbox.h"
#include "player/player_options.h"
#include "player/player_program.h"

int main(int argc, char** argv) {
    // Before any thread or game script: "Open in editor" starts the editor through the launcher. The
    // player writes its per-user data (sign-in, keys, downloaded assets) and what the user saves
    // where they choose ("Save the template…").
    orvane::platform::SandboxWrites writes;
    writes.folders.push_back(orvane::userDataDir());
    writes.userFolders = true;
    writes.graphics = true;
    const orvane::platform::SandboxStart sandbox =
        orvane::platform::startSandbox(orvane::platform::siblingPrograms(), writes);
    orvane::log::write(sandbox.warning ? orvane::log::Level::Warn : orvane::log::Level::Info, sandbox.message);
    const orvane::PlayerOptions options = orvane::parsePlayerOptions(argc, argv);
    orvane::PlayerProgram program;
    if (!program.start(options)) return 1;
    program.run();
    program.shutdown();
    return 0;
}
