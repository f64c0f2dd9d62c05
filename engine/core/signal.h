#pragma once
// Engine events. A Signal is an ordered list of shared subscriptions called synchronously, in
// subscription order, with a list of Values. Firing works on a snapshot, so handlers may connect
// and disconnect freely while it runs; disconnected entries are dropped at the next fire, or at a
// connect once the list has doubled since they were last dropped.

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/value.h"

namespace orvane {

class Connection {
public:
    using Callback = std::function<void(const ValueList&)>;

    explicit Connection(Callback cb) : callback(std::move(cb)) {}

    Callback callback;
    // True from creation; cleared once to disconnect, never set back.
    bool connected = true;

    void disconnect() { connected = false; }
};

using ConnectionPtr = std::shared_ptr<Connection>;

class Signal {
public:
    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    ~Signal() { disconnectAll(); }

    ConnectionPtr connect(Connection::Callback callback);
    void fire(const ValueList& args);
    void disconnectAll();
    void prune();

    bool empty() const { return connections.empty(); }

    std::vector<ConnectionPtr> connections;
    std::size_t pruneAt = 0;  // connect compacts the list once it holds this many
};

}  // namespace orvane
