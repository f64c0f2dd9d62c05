#include "engine/core/signal.h"

#include <algorithm>
#include <array>

namespace orvane {

ConnectionPtr Signal::connect(Connection::Callback callback) {
    // Compacting at every connect would make many connections cost quadratic time: it runs once
    // the list has doubled since the last time.
    if (connections.size() >= pruneAt) {
        prune();
        pruneAt = std::max<std::size_t>(16, 2 * connections.size());
    }
    auto connection = std::make_shared<Connection>(std::move(callback));
    connections.push_back(connection);
    return connection;
}

void Signal::fire(const ValueList& args) {
    prune();
    if (connections.empty()) return;
    // The handlers run from a copy, which keeps them alive even if one of them destroys the
    // signal. Most signals have a handler or two, and a world's physics fires two for every
    // moving part on every tick: their copy lives on the stack.
    constexpr std::size_t kOnStack = 4;
    if (connections.size() <= kOnStack) {
        std::array<ConnectionPtr, kOnStack> snapshot;
        std::copy(connections.begin(), connections.end(), snapshot.begin());
        for (const ConnectionPtr& connection : snapshot) {
            if (connection && connection->connected) connection->callback(args);
        }
        return;
    }
    const std::vector<ConnectionPtr> snapshot = connections;
    for (const ConnectionPtr& connection : snapshot) {
        if (connection->connected) connection->callback(args);
    }
}

void Signal::disconnectAll() {
    for (const ConnectionPtr& connection : connections) connection->connected = false;
    connections.clear();
}

void Signal::prune() {
    std::erase_if(connections, [](const ConnectionPtr& c) { return !c->connected; });
}

}  // namespace orvane
