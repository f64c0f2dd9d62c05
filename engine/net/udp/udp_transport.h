#pragma once
// The UDP transport between the player and the server program: ENet connections, each encrypted
// with its own ephemeral keys (engine/net/udp/secure_channel.h). Connection ids are numbered
// process-wide from 1 and never reused while the process runs.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/net/transport.h"

namespace orvane {

// The largest packet either end sends or accepts. Packets above kUdpPieceBytes travel in pieces of
// that size and are put together again at the receiving end.
inline constexpr std::size_t kUdpMaxPacketBytes = kMaxTransportPacketBytes;
inline constexpr std::size_t kUdpPieceBytes = 262144;

// A client end that has started connecting to `address` ("203.0.113.5:27015" or "localhost:27015"),
// or null with `error` set; an IPv6 address is refused at once, as this layer reaches IPv4 only.
// The outcome of the attempt arrives from poll as Connected or Disconnected. Packets handed to send
// leave at the next poll.
// `from`, when not empty, is the local IPv4 address to send from ("127.0.0.7"): a load test plays
// many players from one machine, each from an address of its own as players on the network would.
std::unique_ptr<Transport> connectUdp(std::string_view address, std::string& error, std::string_view from = {});

// A server end listening on `port` of every local interface, or null with `error` set. It accepts
// every client; the network server above it decides who may stay.
// A message that arrives in pieces must keep moving, or its sender is disconnected saying so; `clock`,
// when given, is the time those deadlines are read against (the steady clock otherwise).
std::unique_ptr<Transport> listenUdp(std::uint16_t port, std::string& error,
                                     std::function<std::chrono::steady_clock::time_point()> clock = {});

// What a server end holds of messages not yet handed to its owner: the pieces of messages that are
// still arriving, records held back for want of room, and what the layer underneath holds for each
// connection (packets it is still putting together included); and how many connections wait for
// room for a big message. Zeros for any other transport.
struct UdpReceiveState {
    std::size_t bytesHeld = 0;
    std::size_t waiting = 0;
};
UdpReceiveState udpReceiveState(const Transport& end);

// The networking layer is started by its first user and shut down after its last one. Every end
// that succeeded in initNetworking calls releaseNetworking once, from its destructor.
bool initNetworking(std::string& error);
void releaseNetworking();
int networkingUsers();

struct UdpAddress {
    bool ipv6 = false;
    std::uint8_t bytes[16] = {};  // network order; the first 4 for IPv4
    std::uint16_t port = 0;
};

// Reads an IPv4 address with a port, or a bracketed IPv6 address with a port. "localhost:" at the
// start stands for 127.0.0.1; no other host name is looked up. Empty for anything else, and for a
// missing port or port 0.
std::optional<UdpAddress> parseUdpAddress(std::string_view text);

}  // namespace orvane
