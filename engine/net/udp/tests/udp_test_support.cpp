/*
 * Runs real UDP ends over the loopback within one thread of a test, which moves them along step by
 * step. A Driver calls its steps round by round until a condition holds or time is up; Session and
 * PlayedGame register their ends with their own driver and collect or check what these report.
 * RawPeers and Relay are not registered by themselves: a test has to call service() or pump(), or
 * add that call as a step. Steps hold references and `this` pointers, so what they refer to must
 * stay in place as long as the driver runs.
 */
#include "engine/net/udp/tests/udp_test_support.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/net/udp/udp_transport.h"

namespace orvane::udptest {

std::unique_ptr<Transport> listenOnFreePort(std::uint16_t& port, std::function<std::chrono::steady_clock::time_point()> clock) {
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> ports(20000, 60000);
    // A port is tried by listening on it, and the server that succeeds is the one returned, so
    // nobody can take the port in between. After 100 failures the test is marked as failed and the
    // caller gets null.
    for (int attempt = 0; attempt < 100; ++attempt) {
        port = static_cast<std::uint16_t>(ports(random));
        std::string error;
        if (auto server = listenUdp(port, error, clock)) return server;
    }
    ADD_FAILURE() << "no free UDP port found";
    return nullptr;
}

std::string localAddress(std::uint16_t port) { return fmt::format("127.0.0.1:{}", port); }

void Driver::add(Transport& transport, std::vector<TransportEvent>& events) {
    // Only references are kept: both the transport and the event list must outlive the driver's
    // last round.
    steps.push_back([&transport, &events] { transport.poll(events); });
}

void Driver::add(std::function<void()> step) { steps.push_back(std::move(step)); }

void Driver::round() {
    // A step must not add further steps, since growing the vector would invalidate this loop.
    for (auto& step : steps) step();
    std::this_thread::sleep_for(1ms);
}

bool Driver::until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested first, so one that already holds costs no round. The limit is looked
    // at only between rounds, and a slow step can overrun it.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        round();
    }
    return true;
}

void Driver::run(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) round();
}

std::size_t countEvents(const std::vector<TransportEvent>& events, TransportEvent::Kind kind) {
    std::size_t n = 0;
    for (const auto& e : events) n += e.kind == kind;
    return n;
}

RawPeers::RawPeers(std::size_t slots, const std::string& from) {
    ENetAddress address{};
    if (!from.empty()) enet_address_set_host_ip(&address, from.c_str());
    // Without an address ENet leaves the socket unbound; with one, port 0 lets the system choose.
    // The host has one channel and no bandwidth limits.
    host = enet_host_create(from.empty() ? nullptr : &address, slots, 1, 0, 0);
}

RawPeers::~RawPeers() {
    if (host != nullptr) enet_host_destroy(host);
}

ENetPeer* RawPeers::connect(std::uint16_t port) {
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = port;
    // Only starts the handshake. The peer is usable once service() has listed it in `connected`.
    return enet_host_connect(host, &address, 1, 0);
}

void RawPeers::service() {
    ENetEvent event;
    while (enet_host_service(host, &event, 0) > 0) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT: connected.push_back(event.peer); break;
            case ENET_EVENT_TYPE_DISCONNECT: disconnected.push_back(event.peer); break;
            case ENET_EVENT_TYPE_RECEIVE:
                received.emplace_back(event.peer,
                                      std::vector<std::uint8_t>(event.packet->data, event.packet->data + event.packet->dataLength));
                // A received packet belongs to the receiver, so it is destroyed here, after its
                // bytes were copied.
                enet_packet_destroy(event.packet);
                break;
            case ENET_EVENT_TYPE_NONE: break;
        }
    }
}

void RawPeers::send(ENetPeer* peer, const std::vector<std::uint8_t>& bytes) {
    enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
    // Sends at once instead of at the next service().
    enet_host_flush(host);
}

namespace {

int localSocket(std::uint16_t* boundPort) {
    // Non-blocking, so that the loops in pump() end when nothing is waiting.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    if (boundPort != nullptr) *boundPort = ntohs(address.sin_port);
    return fd;
}

}  // namespace

Relay::Relay(std::uint16_t serverPort, Filter filter) : serverPort(serverPort), filter(std::move(filter)) {
    // With two sockets, the one a datagram arrives on tells its direction, and the server sees the
    // relay's second socket as its client.
    clientSide = localSocket(&listenPort);
    serverSide = localSocket(nullptr);
}

Relay::~Relay() {
    close(clientSide);
    close(serverSide);
}

void Relay::pump() {
    std::vector<std::uint8_t> buffer(65536);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server.sin_port = htons(serverPort);
    for (;;) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const auto n = recvfrom(clientSide, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) break;
        // Answers go to whoever sent last, so a relay serves one client at a time.
        client = from;
        haveClient = true;
        for (const auto& out : filter(Direction::ToServer, {buffer.begin(), buffer.begin() + n})) {
            sendto(serverSide, out.data(), out.size(), 0, reinterpret_cast<const sockaddr*>(&server), sizeof server);
        }
    }
    for (;;) {
        const auto n = recv(serverSide, buffer.data(), buffer.size(), 0);
        if (n < 0) break;
        // Before a client has been heard there is no address to pass this on to, so it is dropped.
        if (!haveClient) continue;
        for (const auto& out : filter(Direction::ToClient, {buffer.begin(), buffer.begin() + n})) {
            sendto(clientSide, out.data(), out.size(), 0, reinterpret_cast<const sockaddr*>(&client), sizeof client);
        }
    }
}

Session::Session(std::uint16_t connectPort) {
    server = listenOnFreePort(port);
    driver.add(*server, serverEvents);
    if (connectPort != 0) openClient(connectPort);
}

void Session::openClient(std::uint16_t to) {
    std::string error;
    client = connectUdp(localAddress(to), error);
    // On failure this leaves the function, and no step is added for the missing client.
    ASSERT_TRUE(client) << error;
    // Looks `client` up anew each round, so a test may destroy the client while the driver goes
    // on.
    driver.add([this] {
        if (client) client->poll(clientEvents);
    });
}

bool Session::connected() {
    // The event lists are never cleared here, so each side must have reported exactly one
    // connection since the session began.
    return driver.until([&] {
        return countEvents(serverEvents, TransportEvent::Connected) == 1 &&
               countEvents(clientEvents, TransportEvent::Connected) == 1;
    });
}

PlayedGame::PlayedGame(std::shared_ptr<DataModel> game) {
    // Listening fills in `port`, which the player's connection below needs.
    server = std::make_unique<NetworkServer>(std::move(game), listenOnFreePort(port), ServerOptions{});
    server->start();
    std::string error;
    player = std::make_unique<NetworkClient>(DataModel::create(), connectUdp(localAddress(port), error), "Ada",
                                             ScriptLimits{});
    driver.add([this] {
        // Each round advances both ends by a fixed 1/60 s, though it sleeps only 1 ms, so game
        // time can run faster than real time.
        server->update(1.0 / 60);
        player->update(1.0 / 60);
    });
}

bool PlayedGame::playing() {
    return driver.until([&] { return player->state == NetworkClient::Playing; });
}

}  // namespace orvane::udptest
