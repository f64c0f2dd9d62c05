// One client and one server over 127.0.0.1 exchange 100,000 reliable 100-byte messages, client to
// server, through the UDP transport and through plain ENet in the same run, both keeping at most a
// few thousand messages on their way. Prints the median of
// several rounds of each and what the transport's encryption and framing cost on top of ENet.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <enet/enet.h>

#include "bench/bench_stats.h"
#include "engine/net/udp/udp_transport.h"

namespace {

using orvane::bench::Clock;
using orvane::bench::median;
constexpr int kMessages = 100000;
constexpr int kMessageBytes = 100;
constexpr int kBatch = 500;       // messages handed over between two rounds of polling
constexpr int kInFlight = 4000;   // sent and not yet received, at most, as a game would keep it
constexpr int kRounds = 7;

std::uint16_t pickPort(int round) { return static_cast<std::uint16_t>(41000 + round * 2); }

// Seconds for all messages to arrive, in order, through the transport; negative on failure.
double transportRound(int round) {
    std::string error;
    const std::uint16_t port = pickPort(round);
    auto server = orvane::listenUdp(port, error);
    if (!server) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return -1;
    }
    auto client = orvane::connectUdp("127.0.0.1:" + std::to_string(port), error);
    std::vector<orvane::TransportEvent> serverEvents, clientEvents;
    std::uint32_t id = 0;
    bool serverSeen = false;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while ((id == 0 || !serverSeen) && Clock::now() < deadline) {
        clientEvents.clear();
        serverEvents.clear();
        client->poll(clientEvents);
        server->poll(serverEvents);
        for (const auto& e : clientEvents) {
            if (e.kind == orvane::TransportEvent::Connected) id = e.connection;
        }
        for (const auto& e : serverEvents) serverSeen |= e.kind == orvane::TransportEvent::Connected;
    }
    if (id == 0 || !serverSeen) return -1;

    std::vector<std::uint8_t> message(kMessageBytes, 0x42);
    int sent = 0, received = 0;
    const auto start = Clock::now();
    while (received < kMessages) {
        for (int i = 0; i < kBatch && sent < kMessages && sent - received < kInFlight; ++i, ++sent) {
            std::memcpy(message.data(), &sent, sizeof sent);
            if (!client->send(id, message)) return -1;
        }
        clientEvents.clear();
        client->poll(clientEvents);
        serverEvents.clear();
        server->poll(serverEvents);
        for (const auto& e : serverEvents) {
            if (e.kind != orvane::TransportEvent::Data) continue;
            int number = 0;
            std::memcpy(&number, e.data.data(), sizeof number);
            if (number != received++ || e.data.size() != kMessageBytes) return -1;
        }
        if (Clock::now() - start > std::chrono::seconds(30)) return -1;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The same exchange with bare ENet hosts and no encryption.
double plainRound(int round) {
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = static_cast<std::uint16_t>(pickPort(round) + 1);
    ENetHost* server = enet_host_create(&address, 4, 1, 0, 0);
    ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
    if (server == nullptr || client == nullptr) return -1;
    enet_address_set_host_ip(&address, "127.0.0.1");
    ENetPeer* peer = enet_host_connect(client, &address, 1, 0);
    ENetEvent event;
    bool clientUp = false, serverUp = false;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while ((!clientUp || !serverUp) && Clock::now() < deadline) {
        while (enet_host_service(client, &event, 0) > 0) clientUp |= event.type == ENET_EVENT_TYPE_CONNECT;
        while (enet_host_service(server, &event, 0) > 0) serverUp |= event.type == ENET_EVENT_TYPE_CONNECT;
    }
    std::vector<std::uint8_t> message(kMessageBytes, 0x42);
    int sent = 0, received = 0;
    const auto start = Clock::now();
    while (received < kMessages) {
        for (int i = 0; i < kBatch && sent < kMessages && sent - received < kInFlight; ++i, ++sent) {
            std::memcpy(message.data(), &sent, sizeof sent);
            enet_peer_send(peer, 0, enet_packet_create(message.data(), message.size(), ENET_PACKET_FLAG_RELIABLE));
        }
        while (enet_host_service(client, &event, 0) > 0) {
        }
        while (enet_host_service(server, &event, 0) > 0) {
            if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
            // Copied out, as the transport hands each packet over in a vector of its own.
            std::vector<std::uint8_t> data(event.packet->data, event.packet->data + event.packet->dataLength);
            enet_packet_destroy(event.packet);
            int number = 0;
            std::memcpy(&number, data.data(), sizeof number);
            if (number != received++) return -1;
        }
        if (Clock::now() - start > std::chrono::seconds(30)) return -1;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    enet_host_destroy(client);
    enet_host_destroy(server);
    return seconds;
}

}  // namespace

int main() {
    std::string error;
    if (!orvane::initNetworking(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::vector<double> transport, plain;
    for (int round = 0; round < kRounds; ++round) {
        const double t = transportRound(round);
        const double p = plainRound(round);
        if (t < 0 || p < 0) {
            std::fprintf(stderr, "round %d failed\n", round);
            return 1;
        }
        transport.push_back(t);
        plain.push_back(p);
    }
    orvane::releaseNetworking();
    const double t = median(transport), p = median(plain);
    std::printf("%d reliable %d-byte messages, client to server over 127.0.0.1, median of %d rounds\n", kMessages,
                kMessageBytes, kRounds);
    std::printf("  UDP transport (encrypted): %.1f ms\n", t * 1000);
    std::printf("  plain ENet:                %.1f ms\n", p * 1000);
    std::printf("  transport over plain ENet: %+.1f%%\n", (t / p - 1) * 100);
    return 0;
}
