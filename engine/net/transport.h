#pragma once
// The packet pipe between one game server and its clients. The network server and the network
// client each own one and never see what lies underneath: the in-process loopback or UDP.
//
// What every implementation keeps:
// - A server end reports each connection's Connected before any of its Data and nothing after its
//   Disconnected. A client end reports at most one Connected, then its Data, then at most one
//   Disconnected, which comes last.
// - Packets of one connection arrive whole, once and in sending order; connections have no order
//   between them.
// - The end that calls disconnect gets no Disconnected for that connection; the peer gets the
//   packets sent before the close, then Disconnected with the reason.
// - Everything reaches the owner inside poll, on the owner's thread. All operations are called on
//   that one thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

// The largest packet that every transport carries. Senders refuse larger messages before they reach
// a transport, so that nothing waits for a packet that can never go.
inline constexpr std::size_t kMaxTransportPacketBytes = 16u << 20;

struct TransportEvent {
    enum Kind : std::int32_t { Connected = 0, Disconnected = 1, Data = 2 };

    Kind kind = Connected;
    // Chosen by the transport, never 0, unique among the connections that one end has open.
    std::uint32_t connection = 0;
    // The packet, for Data.
    std::vector<std::uint8_t> data;
    // Why the connection ended, for Disconnected.
    std::string reason;

    static TransportEvent connected(std::uint32_t connection) { return {Connected, connection, {}, {}}; }
    static TransportEvent disconnected(std::uint32_t connection, std::string reason) {
        return {Disconnected, connection, {}, std::move(reason)};
    }
    static TransportEvent packet(std::uint32_t connection, std::vector<std::uint8_t> data) {
        return {Data, connection, std::move(data), {}};
    }
};

class Transport {
public:
    // Closes every connection still open, as disconnect would, with the end's fixed reason: "The
    // player left" at client ends and "The server shut down" at server ends.
    virtual ~Transport() = default;

    // Appends every event that arrived since the previous call behind what `events` holds already.
    // Never blocks.
    virtual void poll(std::vector<TransportEvent>& events) = 0;

    // Queues one packet for the peer of `connection`. False, with nothing queued, when this end has
    // no such open connection or the layer underneath refused the packet.
    virtual bool send(std::uint32_t connection, std::span<const std::uint8_t> packet) = 0;

    // Closes the connection; the peer learns `reason`. Unknown or closed connections are ignored.
    virtual void disconnect(std::uint32_t connection, std::string_view reason) = 0;

    // True while the connection holds more than it will put on the wire before its peer's next
    // acknowledgements: a sender whose data newer data may replace holds it back meanwhile, so that
    // a slow peer gets the newest data rather than a backlog of old. Send still takes packets. A
    // transport that cannot tell is never busy.
    virtual bool busy(std::uint32_t /*connection*/) const { return false; }
};

}  // namespace orvane
