#pragma once
// Helpers of the UDP transport tests: a server end on a free port, polling several ends together,
// a bare ENet host that plays a misbehaving peer, and a relay that sits on the path between a client
// and a server.

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <enet/enet.h>

#include "engine/core/datamodel.h"
#include "engine/net/network_client.h"
#include "engine/net/network_server.h"
#include "engine/net/transport.h"

namespace orvane::udptest {

using namespace std::chrono_literals;

// A server end on some free port, which `port` receives; `clock` as listenUdp takes it.
std::unique_ptr<Transport> listenOnFreePort(std::uint16_t& port,
                                            std::function<std::chrono::steady_clock::time_point()> clock = {});
std::string localAddress(std::uint16_t port);

// Polls what it is given, in turns, with a short sleep between rounds.
class Driver {
public:
    void add(Transport& transport, std::vector<TransportEvent>& events);
    void add(std::function<void()> step);
    // Until `done` holds; false when it did not within `limit`.
    bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s);
    void run(std::chrono::milliseconds duration);

private:
    void round();
    std::vector<std::function<void()>> steps;
};

std::size_t countEvents(const std::vector<TransportEvent>& events, TransportEvent::Kind kind);

// A bare ENet host, for peers that do not follow the transport's handshake.
class RawPeers {
public:
    // Sends from the loopback address `from` (any local address when empty).
    explicit RawPeers(std::size_t slots, const std::string& from = {});
    ~RawPeers();
    ENetPeer* connect(std::uint16_t port);
    void service();
    void send(ENetPeer* peer, const std::vector<std::uint8_t>& bytes);

    ENetHost* host = nullptr;
    std::vector<ENetPeer*> connected;     // in the order ENet reported them
    std::vector<ENetPeer*> disconnected;  // likewise
    std::vector<std::pair<ENetPeer*, std::vector<std::uint8_t>>> received;
};

// Forwards datagrams between one client and a server on 127.0.0.1, and lets a test look at them or
// change them on the way.
class Relay {
public:
    enum class Direction { ToServer, ToClient };
    // Returns the datagrams to pass on in place of the one given (none to drop it).
    using Filter = std::function<std::vector<std::vector<std::uint8_t>>(Direction, std::vector<std::uint8_t>)>;

    Relay(std::uint16_t serverPort, Filter filter);
    ~Relay();
    std::uint16_t port() const { return listenPort; }
    void pump();

private:
    int clientSide = -1;  // the address clients connect to
    int serverSide = -1;  // talks to the server
    std::uint16_t listenPort = 0;
    std::uint16_t serverPort;
    sockaddr_in client{};
    bool haveClient = false;
    Filter filter;
};

// A server end and one client end of the transport, polled by one driver with whatever else a test
// adds.
struct Session {
    explicit Session(std::uint16_t connectPort = 0);
    void openClient(std::uint16_t to);
    // Until both ends have reported the connection.
    bool connected();

    std::uint32_t clientSide() const { return clientEvents.at(0).connection; }
    std::uint32_t serverSide() const { return serverEvents.at(0).connection; }

    std::uint16_t port = 0;
    std::unique_ptr<Transport> server, client;
    std::vector<TransportEvent> serverEvents, clientEvents;
    Driver driver;
};

// A server of `game` on a free port and one player, Ada, joining it over UDP; the driver ticks both
// at 60 Hz.
struct PlayedGame {
    explicit PlayedGame(std::shared_ptr<DataModel> game);
    // Until the player plays; false when it did not within the driver's limit.
    bool playing();

    std::uint16_t port = 0;
    std::unique_ptr<NetworkServer> server;
    std::unique_ptr<NetworkClient> player;
    Driver driver;
};

}  // namespace orvane::udptest
