#pragma once
// A game server and one player's client in one process, joined by the in-process loopback: the
// editor plays the edited game this way, and the player program plays a project folder. The
// session only builds the pair and ticks it; the owner shows the game of either end.

#include <memory>
#include <string>

#include "engine/net/network_client.h"
#include "engine/net/network_server.h"

namespace orvane {

// The limits of a local game's server, the same in the player and in the editor's play test: the
// server's own defaults (ServerOptions), everyone a guest.
ServerOptions localPlayOptions();

struct LocalSession {
    // Serves `game` (shared with the caller) and starts its server scripts at once; the client
    // plays on a fresh game of its own, without a join token.
    LocalSession(std::shared_ptr<DataModel> game, std::string playerName, ServerOptions options);
    LocalSession(const LocalSession&) = delete;
    LocalSession& operator=(const LocalSession&) = delete;

    // The server's tick, then the client's, with the same length.
    void update(double dt);

    std::unique_ptr<NetworkServer> server;
    // Destroyed first ("The player left"), then the server ("The server shut down").
    std::unique_ptr<NetworkClient> client;
};

}  // namespace orvane
