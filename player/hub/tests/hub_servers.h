#pragma once
// A game server the fake hub believes in, so that it hands out joins to the game.

#include "tests/fakehub/fake_hub.h"

namespace orvane {

// A registered server "srv-x" for the game on a made-up port.
inline void addServer(test::FakeHub& hub, double gameId, int port) {
    hub.withState([&](test::FakeHubState& state) {
        test::ServerRecord server;
        server.serverId = "srv-x";
        server.gameId = gameId;
        server.port = port;
        state.servers[server.serverId] = server;
    });
}

}  // namespace orvane
