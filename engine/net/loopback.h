#pragma once
// The in-process transport: a server end and its client ends joined by queues, for a server and a
// client running side by side in one process. No sockets, no threads, no locks: every end of one
// loopback must be used on the same thread.

#include <memory>

#include "engine/net/transport.h"

namespace orvane {

struct LoopbackPair {
    std::unique_ptr<Transport> server;
    std::unique_ptr<Transport> client;
};

// A server end with no clients. It numbers its connections 1, 2, 3... in the order clients attach
// and never reuses a number.
std::unique_ptr<Transport> makeLoopbackServer();

// A client end attached to `server`. When `server` is not a running loopback server end, the
// client's first poll reports only Disconnected with "The server is not running". A client end
// names the server connection 1 and accepts packets from its creation on.
std::unique_ptr<Transport> connectLoopback(Transport& server);

LoopbackPair makeLoopbackPair();

}  // namespace orvane
