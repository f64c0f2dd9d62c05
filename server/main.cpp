// OrvaneServer: runs one game for players who connect over UDP, either a project folder or a game
// published on the hub, at a fixed tick until Ctrl+C, a termination signal, the hub removing it, or
// the empty timer ends it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "engine/files/project.h"
#include "engine/net/network_server.h"
#include "engine/net/udp/udp_transport.h"
#include "hub/join_token.h"
#include "platform/private_folder.h"
#include "platform/process_sandbox.h"
#include "server/command_line.h"
#include "server/hub_link.h"
#include "server/join_check.h"
#include "server/serve_loop.h"

namespace orvane {
namespace {

// Start-up, the tick loop and shutdown; the exit code.
int serve(const ServerCommandLine& commandLine) {
    ServerOptions options;
    options.maxPlayers = commandLine.maxPlayers;
    UsedNonces usedNonces;
    signing::Key joinKey;
    std::unique_ptr<HubLink> link;
    std::optional<Project> project;
    std::string error;

    if (commandLine.hubMode()) {
        link = std::make_unique<HubLink>(HubClient(commandLine.hubUrl), commandLine.credentials, commandLine.port,
                                         commandLine.publicAddress);
        if (!link->registerServer(error)) {
            log::error("Could not register with the hub at {}: {}", commandLine.hubUrl, error);
            return 1;
        }
        std::optional<signing::Key> key = signing::joinKeyFromPem(link->registration().joinKey, error);
        if (!key) {
            log::error("{}", error);
            link->unregister();
            return 1;
        }
        joinKey = std::move(*key);
        project = loadHubGame(*link, commandLine.cacheFolder, error);
        if (!project) {
            log::error("Could not load the game: {}", error);
            link->unregister();
            return 1;
        }
        options.maxPlayers = link->registration().maxPlayers;
        // The key, the link and the nonces live until after the network server is gone.
        options.verifyJoinToken = [&joinKey, &link, &usedNonces](std::string_view token, std::string& refusal) {
            return verifyHubJoinToken(joinKey, link->registration(), usedNonces, token, unixSeconds(), refusal);
        };
    } else {
        project = Project::load(commandLine.folder, error);
        if (!project) {
            log::error("Could not open {}: {}", commandLine.folder.string(), error);
            return 1;
        }
    }
    for (const std::string& warning : project->warnings) log::warn("{}", warning);

    std::unique_ptr<Transport> transport = listenUdp(static_cast<std::uint16_t>(commandLine.port), error);
    if (!transport) {
        log::error("{}", error);
        if (link) link->unregister();
        return 1;
    }
    auto server = std::make_unique<NetworkServer>(project->dataModel, std::move(transport), options);
    server->start();
    if (link) {
        const ServerRegistration& registration = link->registration();
        log::info("Serving {} (version {}) on UDP port {} for the hub at {} (Ctrl+C to stop)", registration.gameName,
                  registration.version, commandLine.port, commandLine.hubUrl);
    } else {
        log::info("Serving {} on UDP port {} (Ctrl+C to stop)", projectDisplayName(*project), commandLine.port);
    }

    NetworkServer& game = *server;
    ServeLoop loop(
        {
            [&game](double dt) { game.update(dt); },
            [&game] { return game.playerUserIds(); },
            [&game](double userId, const std::string& reason) { game.kickUser(userId, reason); },
            [&game] { return static_cast<std::int32_t>(game.joinedCount()); },
            [&game](int slowdown) { game.setSlowdown(slowdown); },
        },
        commandLine.exitWhenEmpty);
    if (link) loop.attachHub(*link, joinKey);
    loop.run(stopRequested);

    log::info("Shutting down");
    if (link) link->unregister();
    server.reset();
    project.reset();
    link.reset();
    return 0;
}

}  // namespace
}  // namespace orvane

int main(int argc, char** argv) {
    using namespace orvane;
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::optional<ServerCommandLine> commandLine =
        readServerCommandLine(args, ServerEnvironment::fromProcess());
    if (!commandLine) {
        log::error("{}", serverUsageText());
        return 1;
    }
    // Before any thread or script: the server starts no program, so it needs no launcher. It writes
    // only the games it installs (and temporary files).
    platform::SandboxWrites writes;
    if (commandLine->hubMode() && !commandLine->cacheFolder.empty()) {
        // Made now, as the install would, so that the limit can name it.
        if (!platform::processFilterTurnedOff()) platform::createPrivateFolder(commandLine->cacheFolder);
        writes.folders.push_back(commandLine->cacheFolder);
    }
    const platform::SandboxStart sandbox = platform::startSandbox({}, writes);
    log::write(sandbox.warning ? log::Level::Warn : log::Level::Info, sandbox.message);
    // Before registering, so that a stop during start-up still unregisters.
    installStopHandlers();
    return serve(*commandLine);
}
