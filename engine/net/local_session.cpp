/*
 * Joins a server and a client through a loopback pair; packets the server queues in its tick are
 * polled by the client's tick right after.
 */
#include "engine/net/local_session.h"

#include <utility>

#include "engine/core/datamodel.h"
#include "engine/net/loopback.h"

namespace orvane {

ServerOptions localPlayOptions() { return ServerOptions{}; }

LocalSession::LocalSession(std::shared_ptr<DataModel> game, std::string playerName, ServerOptions options) {
    LoopbackPair pair = makeLoopbackPair();
    // Copied before options is moved into the server; the client needs them too.
    const ScriptLimits limits = options.limits;
    server = std::make_unique<NetworkServer>(std::move(game), std::move(pair.server), std::move(options));
    server->start();
    client = std::make_unique<NetworkClient>(DataModel::create(), std::move(pair.client), std::move(playerName), limits);
}

void LocalSession::update(double dt) {
    server->update(dt);
    client->update(dt);
}

}  // namespace orvane
