// Both ends of the UDP transport. Each owns one ENet host, serviced only inside poll, so everything
// the network does reaches the owner there and on its thread.
//
// A connection opens in two steps: ENet's own handshake, then the exchange of hellos that agrees
// the connection's keys (secure_channel.h). Only then is it reported as Connected. From then on
// every ENet packet on it is one sealed record. Packets given to send wait in the connection's
// batch and are sealed together when the batch is full or poll comes. Closing with a reason adds
// a Close item behind them, ahead of ENet's disconnect, which carries no text.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>

#include <sys/socket.h>

#include <enet/enet.h>
#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/net/udp/secure_channel.h"
#include "engine/net/udp/udp_socket.h"
#include "engine/net/udp/udp_transport.h"

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Peer slots of a server end: players, connections still handshaking and those closing.
constexpr std::size_t kServerPeerSlots = 1024;
// Connections that have not finished both handshakes, at most; further attempts are dropped
// unanswered until some finish or expire, and their senders try again after a growing pause: a
// burst of joins larger than this takes several rounds of those. A quarter of the peer slots.
constexpr std::size_t kMaxHalfOpen = 256;
// Of those, at most this many from one address, so that one sender cannot hold them all.
constexpr std::size_t kMaxHalfOpenPerAddress = 4;
// A server end polled at least this often lets the acknowledgements that ENet sends alone wait
// for the next poll, which sends them with that poll's data (udp::ServerSocket::flush). A server
// polled less often, one short of processor time, sends them at once.
constexpr auto kAcknowledgementHoldInterval = 20ms;
// Steps of the key exchange (making a key pair and sending the hello, or agreeing on the keys from
// the peer's hello) that one poll of a server end takes at most, so that a burst of joins gets a
// bounded share of each tick; the rest wait for the next polls, in turn.
constexpr int kHandshakeStepsPerPoll = 16;
// How long a connection may take over its handshakes.
constexpr auto kHandshakeTimeout = 5s;
// How long an attempt may stall inside ENet's own handshake, before our hello.
constexpr auto kAttemptTimeout = 2s;
// How often a server end recounts its half-open connections.
constexpr auto kHalfOpenSweep = 10ms;
// Bytes queued to one peer and not yet acknowledged, at most; beyond, send is refused. Room for
// two of the largest packets and what travels with them.
constexpr std::size_t kSendBufferBytes = 2 * kUdpMaxPacketBytes + (8u << 20);
// A batch is sealed once the next item would not leave this much of the connection's datagram
// size free, so that a record of small packets fits one datagram beside ENet's headers and the
// acknowledgements that travel with it.
constexpr std::size_t kDatagramReserveBytes = 200;
// Bytes received from one peer and not yet taken by poll, at most; beyond, ENet stops
// acknowledging and the peer slows down.
constexpr std::size_t kReceiveBufferBytes = 1u << 20;
// Bytes received and not yet taken, across all peers of a server end, at most: each peer's share
// shrinks as more peers are connected, down to a floor.
constexpr std::size_t kTotalReceiveBufferBytes = 64u << 20;
constexpr std::size_t kMinReceiveBufferBytes = 64u << 10;
// A connection still in its handshakes sends one hello; more waiting bytes than this end it.
constexpr std::size_t kHandshakeReceiveBytes = 4096;
// ENet gives up on an unresponsive peer after 5 to 10 s.
constexpr enet_uint32 kTimeoutMinimumMs = 5000;
constexpr enet_uint32 kTimeoutMaximumMs = 10000;
// How long one poll of a server end may feed ENet what its receive thread took in since the last
// poll; the rest waits for the next poll. The thread reads the socket all the time, so a long tick
// never fills the socket's buffer; this bound only keeps a poll from running on without end.
constexpr auto kReceiveTime = 50ms;
// A client end reads what its one server sent since the last poll, all of it: a player that draws
// few frames a second polls as seldom, and each poll's acknowledgements let the server send more.
// The bound only keeps a flood from holding the frame forever.
constexpr auto kClientReceiveTime = 100ms;
// Bytes a server end keeps unacknowledged in flight to one client, at most: the window a client
// asks for when it connects, within these bounds. The reliable layer's own window of 64 KiB per
// round trip is the least; a client that polls 5 times a second could then take no more than
// 320 KB a second, and the snapshot of a big world took minutes. A client asks for what its
// socket's receive buffer can hold between two polls.
constexpr enet_uint32 kMinSendWindow = ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE;
constexpr enet_uint32 kMaxSendWindow = 4u << 20;
// Datagrams ENet reads in one service call at most; a call that read fewer emptied the socket.
constexpr enet_uint32 kDatagramsPerService = 256;
// The socket's receive buffer, for bursts between two polls (the system may grant less).
constexpr int kSocketReceiveBytes = 8 << 20;

// Bytes a client end keeps unacknowledged in flight to its server. With the reliable layer's own
// 64 KiB a round trip, a 16 MB message took 3 to 20 s to cross a busy loopback. The server takes
// at most kReceiveBufferBytes of a peer's packets still in pieces: this window spans three of
// them at most, and a larger one had the server refuse datagrams, which the client then sent again
// later and later.
constexpr enet_uint32 kClientSendWindow = 512u << 10;

// Messages in pieces, at a server end. Every connection may hold this much of one message, counted
// with what the reliable layer holds for it still in pieces of its own: a message of up to about
// this size never waits for others. Beyond, a message needs one of the end's slots, each of which
// holds the largest message; the slots together hold kTotalPartialBytes.
constexpr std::size_t kFreeMessageBytes = 1u << 20;
constexpr std::size_t kTotalPartialBytes = 64u << 20;
constexpr std::size_t kMessageSlots = kTotalPartialBytes / kUdpMaxPacketBytes;
// A message in pieces keeps moving or its sender is disconnected: each piece within kMessageStall of
// the one before, and the whole within kMessageGrace plus its size at kMessageRate. The time it waits
// for a slot is not counted.
constexpr auto kMessageStall = 10s;
constexpr auto kMessageGrace = 10s;
constexpr double kMessageRate = 256.0 * 1024;  // bytes a second
// What a connection that waits for a slot, and cannot be told to, adds to the reliable layer's count
// of its waiting data, so that the layer takes no new packet from it until a slot is free.
constexpr std::size_t kHoldBack = std::size_t{1} << 40;

constexpr char kHandshakeFailed[] = "The encryption handshake failed";
constexpr char kDamagedMessage[] = "A message failed its integrity check";
constexpr char kMessageTooLarge[] = "A message was larger than the connection takes";
constexpr char kMessageTooSlow[] = "A message from your game took too long to arrive";
constexpr char kMessageTooFast[] = "Your game sent a message faster than the server allowed";

// Why send refused a packet, for the log.
enum SendFailure : int { TooLarge = 1 };

std::uint32_t nextConnectionId = 1;

std::uint32_t newConnectionId() {
    const std::uint32_t id = nextConnectionId++;
    if (nextConnectionId == 0) nextConnectionId = 1;
    return id;
}

// One ENet peer as this transport sees it.
struct Connection {
    enum class Stage { Handshake, Open, Closed };

    Connection(std::uint32_t id, ENetPeer* peer, std::size_t& partialBytes)
        : id(id), peer(peer), partialBytes(partialBytes) {}
    ~Connection() { partialBytes -= partial.size(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    std::uint32_t id;
    ENetPeer* peer;
    Stage stage = Stage::Handshake;
    // Set once ENet's own handshake is done and our hello went out.
    bool helloSent = false;
    Clock::time_point started = Clock::now();
    // Made when the hello goes out.
    std::optional<KeyExchange> keys;
    // The peer's hello, once it came, until the keys are agreed.
    std::vector<std::uint8_t> peerHello;
    bool peerHelloReceived = false;
    // Whether its next handshake step waits in the server end's queue.
    bool handshakeQueued = false;
    std::unique_ptr<RecordSealer> sealer;
    std::unique_ptr<RecordOpener> opener;
    // Items not yet sealed.
    std::vector<std::uint8_t> batch;
    // The pieces received so far of a packet that came in parts, counted in partialBytes.
    std::vector<std::uint8_t> partial;
    std::size_t& partialBytes;
    // A server end's window to this client; 0 keeps the reliable layer's own.
    enet_uint32 sendWindow = 0;
    // A server end's largest bundle of datagrams to this client; 0 when it gets none.
    std::uint32_t bundleBytes = 0;

    // Part bytes in all since the connection opened: those a client end may send, or a server end
    // has granted; and those the client sent, or the server received.
    bool metered = false;
    std::uint64_t partCredit = kFreeMessageBytes;
    std::uint64_t partBytes = 0;
    // Client end: items held back until the server grants room for them, in sending order.
    std::deque<std::pair<RecordKind, std::vector<std::uint8_t>>> heldItems;
    std::size_t heldBytes = 0;

    // Server end: the message in pieces that is arriving.
    bool inMessage = false;
    bool hasSlot = false;
    bool queuedForSlot = false;
    Clock::time_point messageStarted, lastPiece;
    // Set while the connection waits for a slot; the time is added to the two above when it ends.
    std::optional<Clock::time_point> waitingSince;
    // The rest of a record that waits for a slot, when the peer cannot be told to wait; while it is
    // held, so is the peer (kHoldBack).
    std::vector<std::uint8_t> heldRecord;
    bool heldBack = false;
};

// Events of one poll: connections that opened come first, then data and closes in arrival order.
struct PollEvents {
    std::vector<TransportEvent> opened;
    std::vector<TransportEvent> rest;
};

void onPacketFreed(ENetPacket* packet) { *static_cast<std::size_t*>(packet->userData) -= packet->dataLength; }

// What the client and the server end share: the host, the connections and their records.
class UdpEnd : public Transport {
public:
    UdpEnd(bool isClient, std::function<Clock::time_point()> clock) : clock(std::move(clock)), isClient(isClient) {}

    // Open connections get their batch and a Close item, sent at once. No ENet disconnect follows:
    // a peer that takes one drops whatever it has received and not yet handed over, the Close item
    // included. The peer ends its side when the record arrives, or by time-out.
    ~UdpEnd() override {
        if (host != nullptr) {
            const char* reason = isClient ? "The player left" : "The server shut down";
            for (auto& [id, connection] : connections) {
                if (connection->stage != Connection::Stage::Open) continue;
                appendSmall(*connection, RecordKind::Close, text(reason));
                sealBatch(*connection);
            }
            enet_host_flush(host);
            for (auto& [id, connection] : connections) {
                connection->peer->data = nullptr;
                if (connection->stage == Connection::Stage::Handshake) enet_peer_disconnect_now(connection->peer, 0);
            }
            enet_host_destroy(host);
        }
        connections.clear();
        if (usesNetworking) releaseNetworking();
    }

    void poll(std::vector<TransportEvent>& events) override {
        if (host == nullptr) return;
        PollEvents batch;
        sealBatches(batch);
        beforeService();
        ENetEvent event;
        const auto deadline = Clock::now() + (isClient ? kClientReceiveTime : kReceiveTime);
        bool drained = false;
        for (;;) {
            int result = enet_host_check_events(host, &event);
            if (result == 0) {
                if (drained || Clock::now() >= deadline) break;
                const enet_uint32 before = host->totalReceivedPackets;
                result = enet_host_service(host, &event, 0);
                drained = result == 0 && host->totalReceivedPackets - before < kDatagramsPerService;
            }
            if (result < 0) break;
            if (result > 0) handle(event, batch);
        }
        advanceHandshakes(batch);
        if (!isClient) {
            resumeHeldRecords(batch);
            expireSlowMessages(batch);
        }
        // Credit granted and items released while reading go out with this poll.
        sealBatches(batch);
        for (auto& e : pending.opened) batch.opened.push_back(std::move(e));
        for (auto& e : pending.rest) batch.rest.push_back(std::move(e));
        pending = {};
        expireHandshakes(batch);
        enet_host_flush(host);
        afterService();
        for (auto& e : batch.opened) events.push_back(std::move(e));
        for (auto& e : batch.rest) events.push_back(std::move(e));
    }

    bool send(std::uint32_t id, std::span<const std::uint8_t> packet) override {
        Connection* connection = find(id);
        if (connection == nullptr || connection->stage != Connection::Stage::Open) return false;
        if (packet.size() > kUdpMaxPacketBytes) return refuse(TooLarge);
        // A packet larger than a piece goes as Part items and a closing Data item.
        const std::size_t pieces = std::max<std::size_t>(1, (packet.size() + kUdpPieceBytes - 1) / kUdpPieceBytes);
        const std::size_t bytes = packet.size() + pieces * (kItemOverhead + kTagBytes);
        // A full buffer is back-pressure, not a fault: the caller keeps the packet and tries again
        // as the peer acknowledges.
        if (queued(*connection) + connection->batch.size() + connection->heldBytes + bytes > kSendBufferBytes) {
            return false;
        }
        for (std::size_t i = 0; i < pieces; ++i) {
            const std::span<const std::uint8_t> piece =
                packet.subspan(i * kUdpPieceBytes, std::min(kUdpPieceBytes, packet.size() - i * kUdpPieceBytes));
            const RecordKind kind = i + 1 < pieces ? RecordKind::Part : RecordKind::Data;
            // Behind a piece that waits for credit, everything waits.
            if (!connection->heldItems.empty() || !hasCredit(*connection, kind, piece.size())) {
                connection->heldItems.emplace_back(kind, std::vector<std::uint8_t>(piece.begin(), piece.end()));
                connection->heldBytes += piece.size();
                continue;
            }
            if (!appendPiece(*connection, kind, piece, pending)) return false;
        }
        return true;
    }

    // Busy beyond two windows: what is in flight, and as much again ready to follow.
    bool busy(std::uint32_t id) const override {
        const auto it = connections.find(id);
        if (it == connections.end() || it->second->stage != Connection::Stage::Open) return false;
        const Connection& connection = *it->second;
        const std::size_t window = std::max({connection.sendWindow, connection.peer->windowSize, kMinSendWindow});
        return queuedBytes[static_cast<std::size_t>(connection.peer - host->peers)] + connection.batch.size() +
                   connection.heldBytes >
               2 * window;
    }

    void disconnect(std::uint32_t id, std::string_view reason) override {
        Connection* connection = find(id);
        if (connection == nullptr || connection->stage == Connection::Stage::Closed) return;
        if (connection->stage == Connection::Stage::Handshake) {
            drop(*connection);
            return;
        }
        // The Close item goes out behind everything sent before it; ENet's own disconnect follows
        // once all of it was acknowledged. What still waits for credit is dropped with the
        // connection.
        release(*connection);
        appendSmall(*connection, RecordKind::Close, text(reason));
        sealBatch(*connection);
        connection->stage = Connection::Stage::Closed;
        enet_peer_disconnect_later(connection->peer, 0);
        enet_host_flush(host);
        afterService();
    }

protected:
    static std::span<const std::uint8_t> text(std::string_view s) {
        return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
    }

    // Sets the host up after it was created.
    void configure(ENetHost* created, std::size_t slots) {
        host = created;
        // Beyond the system's cap only with the privilege to force it; else as much as the cap allows.
        const int bytes = kSocketReceiveBytes;
        if (setsockopt(host->socket, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0) {
            setsockopt(host->socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
        }
        host->maximumPacketSize = kUdpPieceBytes + kItemOverhead + kTagBytes;
        host->maximumWaitingData = kReceiveBufferBytes;
        queuedBytes.assign(slots, 0);
    }

    Connection& track(ENetPeer* peer) {
        auto connection = std::make_unique<Connection>(newConnectionId(), peer, partialBytes);
        Connection& ref = *connection;
        peer->data = &ref;
        enet_peer_timeout(peer, 0, kTimeoutMinimumMs, kTimeoutMaximumMs);
        connections.emplace(ref.id, std::move(connection));
        return ref;
    }

    Connection* find(std::uint32_t id) {
        auto it = connections.find(id);
        return it == connections.end() ? nullptr : it->second.get();
    }

    // Forgets a connection and frees its peer at once, telling the peer without waiting.
    void drop(Connection& connection) {
        release(connection);
        ENetPeer* peer = connection.peer;
        peer->data = nullptr;
        enet_peer_disconnect_now(peer, 0);
        connections.erase(connection.id);
    }

    // The reason a connection ended with when the peer gave none.
    virtual std::string lostReason(const Connection& connection) const = 0;
    // Whether a connection that ends before it opened is reported.
    virtual bool reportsFailedAttempts() const = 0;
    virtual void beforeService() {}
    // Called once what ENet had to send was handed to the socket.
    virtual void afterService() {}
    // `data` is what the other end put in its connection attempt.
    virtual void onConnect(ENetPeer* peer, enet_uint32 data) = 0;

    void sendHello(Connection& connection) {
        if (!connection.keys) connection.keys.emplace();
        const auto hello = connection.keys->helloOffering(offeredFeatures(connection));
        ENetPacket* packet = enet_packet_create(hello.data(), hello.size(), ENET_PACKET_FLAG_RELIABLE);
        connection.helloSent = true;
        connection.started = Clock::now();
        if (packet == nullptr || enet_peer_send(connection.peer, 0, packet) != 0) {
            if (packet != nullptr) enet_packet_destroy(packet);
            fail(connection, kHandshakeFailed, pending);
        }
    }

    // Puts the connection's next handshake step in the server end's queue, once.
    void queueHandshake(Connection& connection) {
        if (connection.handshakeQueued) return;
        connection.handshakeQueued = true;
        handshakeQueue.push_back(connection.id);
    }

    // Whether the end of this connection is reported: when the owner knows of it (or, at a client
    // end, always before it closed).
    bool reportsEnd(const Connection& connection) const {
        return connection.stage == Connection::Stage::Open ||
               (connection.stage == Connection::Stage::Handshake && reportsFailedAttempts());
    }

    // Ends a connection that broke: reported as reportsEnd says, then dropped.
    void fail(Connection& connection, const std::string& reason, PollEvents& batch) {
        if (reportsEnd(connection)) batch.rest.push_back(TransportEvent::disconnected(connection.id, reason));
        drop(connection);
    }

    std::uint8_t offeredFeatures(const Connection& connection) const {
        return !isClient && connection.metered ? kFeatureCredit : 0;
    }

    Clock::time_point now() const { return clock ? clock() : Clock::now(); }

public:
    // What the end holds of messages not yet handed to its owner (see udpReceiveState).
    UdpReceiveState receiveState() const {
        UdpReceiveState state{partialBytes, 0};
        for (const auto& [id, connection] : connections) {
            state.bytesHeld += connection->heldRecord.size() + layerWaiting(*connection);
            state.waiting += connection->waitingSince.has_value();
        }
        return state;
    }

protected:

    static std::size_t layerWaiting(const Connection& connection) {
        const std::size_t waiting = connection.peer->totalWaitingData;
        return connection.heldBack ? waiting - std::min(waiting, kHoldBack) : waiting;
    }

    // The reader of the time for messages in pieces; the steady clock when empty.
    std::function<Clock::time_point()> clock;
    ENetHost* host = nullptr;
    bool usesNetworking = false;
    // What the partial packets of all connections hold; declared before them, so it outlives them.
    std::size_t partialBytes = 0;
    const bool isClient;
    std::unordered_map<std::uint32_t, std::unique_ptr<Connection>> connections;
    // Events raised outside poll (a hello that could not be queued), handed over by the next poll.
    PollEvents pending;

private:
    // What a batch holds at most before it is sealed: a datagram's worth at the connection's size.
    static std::size_t batchBytes(const Connection& connection) {
        const std::size_t mtu = std::max<std::size_t>(connection.peer->mtu, ENET_PROTOCOL_MINIMUM_MTU);
        return mtu - kDatagramReserveBytes - kTagBytes;
    }

    std::size_t& queued(const Connection& connection) {
        return queuedBytes[static_cast<std::size_t>(connection.peer - host->peers)];
    }

    bool refuse(int failure) {
        log::warn("Networking: send failed (result {})", failure);
        return false;
    }

    // Seals the connection's batch into one record and queues it. False when ENet refused it: its
    // packets were accepted already, so the connection cannot go on.
    bool sealBatch(Connection& connection) {
        if (connection.batch.empty()) return true;
        ENetPacket* packet = enet_packet_create(nullptr, connection.batch.size() + kTagBytes, ENET_PACKET_FLAG_RELIABLE);
        if (packet == nullptr) return false;
        if (!connection.sealer->seal(connection.batch, packet->data)) {
            enet_packet_destroy(packet);
            return false;
        }
        connection.batch.clear();
        std::size_t& bytes = queued(connection);
        packet->userData = &bytes;
        packet->freeCallback = onPacketFreed;
        bytes += packet->dataLength;
        if (enet_peer_send(connection.peer, 0, packet) != 0) {
            connection.sealer->retract();
            enet_packet_destroy(packet);
            return false;
        }
        return true;
    }

    // Seals what was sent since the last poll, so that the service below sends it.
    void sealBatches(PollEvents& batch) {
        for (std::uint32_t id : batched) {
            Connection* connection = find(id);
            if (connection == nullptr || connection->stage != Connection::Stage::Open) continue;
            if (!sealBatch(*connection)) fail(*connection, lostReason(*connection), batch);
        }
        batched.clear();
    }

    void handle(const ENetEvent& event, PollEvents& batch) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT: onConnect(event.peer, event.data); break;
            case ENET_EVENT_TYPE_RECEIVE: {
                auto* connection = static_cast<Connection*>(event.peer->data);
                if (connection != nullptr) receive(*connection, {event.packet->data, event.packet->dataLength}, batch);
                enet_packet_destroy(event.packet);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT: {
                auto* connection = static_cast<Connection*>(event.peer->data);
                if (connection == nullptr) break;
                // ENet has reset the peer already.
                event.peer->data = nullptr;
                if (reportsEnd(*connection)) {
                    batch.rest.push_back(TransportEvent::disconnected(connection->id, lostReason(*connection)));
                }
                release(*connection);
                connections.erase(connection->id);
                break;
            }
            case ENET_EVENT_TYPE_NONE: break;
        }
    }

    void receive(Connection& connection, std::span<const std::uint8_t> bytes, PollEvents& batch) {
        switch (connection.stage) {
            case Connection::Stage::Handshake: {
                if (!connection.peerHelloReceived) {
                    if (bytes.size() > kHandshakeReceiveBytes) {
                        fail(connection, kHandshakeFailed, batch);
                        return;
                    }
                    connection.peerHello.assign(bytes.begin(), bytes.end());
                    connection.peerHelloReceived = true;
                    // A server end agrees in turn; a client end has one connection and agrees now.
                    if (isClient) {
                        completeHandshake(connection, batch);
                    } else {
                        queueHandshake(connection);
                    }
                    return;
                }
                // A record behind the hello: the agreement cannot wait for its turn, and neither can
                // our hello where it has not gone out yet (a peer that does not wait for it fails
                // the agreement or its records' integrity).
                if (!connection.helloSent) {
                    const std::uint32_t id = connection.id;
                    sendHello(connection);
                    if (find(id) == nullptr) return;
                }
                if (!completeHandshake(connection, batch)) return;
                receive(connection, bytes, batch);
                return;
            }
            case Connection::Stage::Open: {
                if (!connection.opener->open(bytes, plaintext)) {
                    fail(connection, kDamagedMessage, batch);
                    return;
                }
                // Behind a record that waits, the records that follow wait too.
                if (connection.heldBack) {
                    connection.heldRecord.insert(connection.heldRecord.end(), plaintext.begin(), plaintext.end());
                    return;
                }
                takeItems(connection, plaintext, batch);
                return;
            }
            case Connection::Stage::Closed: return;
        }
    }

    enum class Admission { Take, Wait, Ended };

    // Hands the items of an opened record on, in order. Stops when the connection ends, or when a
    // piece must wait for a slot: the rest of the record is then held back with the connection.
    void takeItems(Connection& connection, std::span<const std::uint8_t> record, PollEvents& batch) {
        if (!splitItems(record, items)) {
            fail(connection, kDamagedMessage, batch);
            return;
        }
        for (std::size_t i = 0; i < items.size(); ++i) {
            const RecordItem& item = items[i];
            if (item.kind == RecordKind::Credit) {
                if (!isClient || !connection.metered || item.payload.size() != 8) {
                    fail(connection, kDamagedMessage, batch);
                    return;
                }
                std::uint64_t granted = 0;
                for (int b = 7; b >= 0; --b) granted = (granted << 8) | item.payload[static_cast<std::size_t>(b)];
                connection.partCredit = std::max(connection.partCredit, granted);
                if (!releaseHeldItems(connection, batch)) return;
                continue;
            }
            if (item.kind == RecordKind::Close) {
                batch.rest.push_back(
                    TransportEvent::disconnected(connection.id, std::string(item.payload.begin(), item.payload.end())));
                release(connection);
                connection.stage = Connection::Stage::Closed;
                enet_peer_disconnect_later(connection.peer, 0);
                return;
            }
            if (item.kind == RecordKind::Data && connection.partial.empty() && !connection.inMessage) {
                batch.rest.push_back(TransportEvent::packet(connection.id, {item.payload.begin(), item.payload.end()}));
                continue;
            }
            // A piece of a message.
            const Admission admission = admit(connection, item.kind, item.payload.size(), batch);
            if (admission == Admission::Ended) return;
            if (admission == Admission::Wait) {
                holdBack(connection, std::span(items).subspan(i));
                return;
            }
            connection.partial.insert(connection.partial.end(), item.payload.begin(), item.payload.end());
            partialBytes += item.payload.size();
            if (item.kind == RecordKind::Part) {
                if (!isClient) connection.partBytes += item.payload.size();
                connection.lastPiece = now();
                if (connection.hasSlot) topUpCredit(connection);
                continue;
            }
            partialBytes -= connection.partial.size();
            batch.rest.push_back(TransportEvent::packet(connection.id, std::exchange(connection.partial, {})));
            endMessage(connection);
            topUpCredit(connection);
        }
    }

    // Whether a piece of a message may be taken now. A server end starts the message's clock and
    // asks for a slot at its first piece; a piece past the largest packet, or past what a metered
    // client was granted, ends the connection. Client ends take pieces up to the largest packet.
    Admission admit(Connection& connection, RecordKind kind, std::size_t size, PollEvents& batch) {
        if (connection.partial.size() + size > kUdpMaxPacketBytes) {
            if (isClient) {
                fail(connection, kMessageTooLarge, batch);
            } else {
                close(connection, kMessageTooLarge, batch);
            }
            return Admission::Ended;
        }
        if (isClient) return Admission::Take;
        if (!connection.inMessage) startMessage(connection);
        if (kind != RecordKind::Part) return Admission::Take;
        if (connection.metered) {
            if (connection.partBytes + size <= connection.partCredit) return Admission::Take;
            close(connection, kMessageTooFast, batch);
            return Admission::Ended;
        }
        // A client that cannot be told to wait holds what it has until a slot is free.
        if (connection.hasSlot || connection.partial.size() + size + layerWaiting(connection) <= kFreeMessageBytes) {
            return Admission::Take;
        }
        return Admission::Wait;
    }

    void startMessage(Connection& connection) {
        connection.inMessage = true;
        connection.messageStarted = connection.lastPiece = now();
        connection.waitingSince.reset();
        connection.queuedForSlot = true;
        slotQueue.push_back(connection.id);
        grantSlots();
    }

    // The message is whole (or the connection ends): its slot goes to the next in line.
    void endMessage(Connection& connection) {
        if (!connection.inMessage) return;
        connection.inMessage = false;
        connection.queuedForSlot = false;
        connection.waitingSince.reset();
        if (connection.hasSlot) {
            connection.hasSlot = false;
            --slotsInUse;
        }
        grantSlots();
    }

    // Free slots go to the connections that asked first.
    void grantSlots() {
        while (slotsInUse < kMessageSlots && !slotQueue.empty()) {
            Connection* connection = find(slotQueue.front());
            slotQueue.pop_front();
            if (connection == nullptr || !connection->queuedForSlot) continue;
            connection->queuedForSlot = false;
            connection->hasSlot = true;
            ++slotsInUse;
            topUpCredit(*connection);
        }
    }

    // A metered client may have a free allowance's worth of Part bytes beyond what arrived, while it
    // holds a slot or sends no message in pieces; without a slot it keeps what it had.
    void topUpCredit(Connection& connection) {
        if (isClient || !connection.metered || connection.stage != Connection::Stage::Open) return;
        if (connection.inMessage && !connection.hasSlot) return;
        const std::uint64_t target = connection.partBytes + kFreeMessageBytes;
        if (target <= connection.partCredit) return;
        connection.partCredit = target;
        std::uint8_t bytes[8];
        for (int b = 0; b < 8; ++b) bytes[b] = static_cast<std::uint8_t>(target >> (8 * b));
        if (connection.batch.empty()) batched.push_back(connection.id);
        appendSmall(connection, RecordKind::Credit, bytes);
    }

    // Adds a small item to the batch, sealing what it holds first when a record would pass the
    // largest packet the peer takes.
    void appendSmall(Connection& connection, RecordKind kind, std::span<const std::uint8_t> payload) {
        if (!connection.batch.empty() &&
            connection.batch.size() + payload.size() + kItemOverhead > batchBytes(connection)) {
            sealBatch(connection);
        }
        appendItem(connection.batch, kind, payload);
    }

    // Keeps the items from the first one given on, and holds the peer back in the reliable layer,
    // until the connection has a slot.
    void holdBack(Connection& connection, std::span<const RecordItem> rest) {
        std::vector<std::uint8_t> kept;
        for (const RecordItem& item : rest) appendItem(kept, item.kind, item.payload);
        connection.heldRecord.insert(connection.heldRecord.begin(), kept.begin(), kept.end());
        if (!connection.heldBack) {
            connection.heldBack = true;
            connection.peer->totalWaitingData += kHoldBack;
        }
    }

    void letGo(Connection& connection) {
        if (!connection.heldBack) return;
        connection.heldBack = false;
        connection.peer->totalWaitingData -= std::min(connection.peer->totalWaitingData, kHoldBack);
    }

    // Connections held back that have a slot now go on with what they held.
    void resumeHeldRecords(PollEvents& batch) {
        std::vector<std::uint32_t> ready;
        for (const auto& [id, connection] : connections)
            if (connection->heldBack && connection->hasSlot) ready.push_back(id);
        for (std::uint32_t id : ready) {
            Connection* connection = find(id);
            if (connection == nullptr || connection->stage != Connection::Stage::Open) continue;
            letGo(*connection);
            const std::vector<std::uint8_t> held = std::exchange(connection->heldRecord, {});
            takeItems(*connection, held, batch);
        }
    }

    // Ends the connections whose message in pieces stopped moving. The clock stands while a
    // connection waits for a slot: held back, or metered and out of credit.
    void expireSlowMessages(PollEvents& batch) {
        const auto t = now();
        std::vector<Connection*> slow;
        for (auto& [id, entry] : connections) {
            Connection& connection = *entry;
            if (connection.stage != Connection::Stage::Open || !connection.inMessage) continue;
            const bool outOfCredit = connection.metered && connection.partBytes >= connection.partCredit;
            const bool waiting = !connection.hasSlot && (connection.heldBack || outOfCredit);
            if (waiting) {
                if (!connection.waitingSince) connection.waitingSince = t;
                continue;
            }
            if (connection.waitingSince) {
                const auto waited = t - *connection.waitingSince;
                connection.messageStarted += waited;
                connection.lastPiece += waited;
                connection.waitingSince.reset();
            }
            const std::chrono::duration<double> atRate(static_cast<double>(connection.partial.size()) / kMessageRate);
            const auto allowed = std::chrono::duration_cast<Clock::duration>(kMessageGrace + atRate);
            if (t - connection.lastPiece > kMessageStall || t - connection.messageStarted > allowed) {
                slow.push_back(&connection);
            }
        }
        for (Connection* connection : slow) close(*connection, kMessageTooSlow, batch);
    }

    // Ends an open connection for a reason that its peer is told: the owner hears of it now, the peer
    // after what was sent before.
    void close(Connection& connection, std::string_view reason, PollEvents& batch) {
        batch.rest.push_back(TransportEvent::disconnected(connection.id, std::string(reason)));
        release(connection);
        appendSmall(connection, RecordKind::Close, text(reason));
        sealBatch(connection);
        connection.stage = Connection::Stage::Closed;
        enet_peer_disconnect_later(connection.peer, 0);
    }

    // Frees what the connection held of messages, and its slot.
    void release(Connection& connection) {
        letGo(connection);
        connection.heldRecord = {};
        partialBytes -= connection.partial.size();
        connection.partial = {};
        connection.heldItems.clear();
        connection.heldBytes = 0;
        endMessage(connection);
    }

    bool hasCredit(const Connection& connection, RecordKind kind, std::size_t size) const {
        return !connection.metered || kind != RecordKind::Part || connection.partBytes + size <= connection.partCredit;
    }

    // Adds one item to the connection's batch, sealing the batch first when the item would not fit.
    // False when the connection broke.
    bool appendPiece(Connection& connection, RecordKind kind, std::span<const std::uint8_t> piece, PollEvents& batch) {
        const std::size_t item = piece.size() + kItemOverhead;
        if (!connection.batch.empty() && connection.batch.size() + item > batchBytes(connection) &&
            !sealBatch(connection)) {
            fail(connection, lostReason(connection), batch);
            return false;
        }
        if (connection.batch.empty()) batched.push_back(connection.id);
        appendItem(connection.batch, kind, piece);
        if (isClient && kind == RecordKind::Part) connection.partBytes += piece.size();
        return true;
    }

    // Client end: sends what waited for credit, as far as the credit goes. False when the
    // connection broke.
    bool releaseHeldItems(Connection& connection, PollEvents& batch) {
        while (!connection.heldItems.empty()) {
            auto& [kind, bytes] = connection.heldItems.front();
            if (!hasCredit(connection, kind, bytes.size())) break;
            if (!appendPiece(connection, kind, bytes, batch)) return false;
            connection.heldBytes -= bytes.size();
            connection.heldItems.pop_front();
        }
        return true;
    }

    // Agrees on the keys from the peer's hello, which opens the connection; false when the
    // agreement failed and the connection was dropped.
    bool completeHandshake(Connection& connection, PollEvents& batch) {
        const auto keys = connection.helloSent && connection.keys
                              ? connection.keys->agree(connection.peerHello, isClient, offeredFeatures(connection))
                              : std::nullopt;
        if (!keys) {
            fail(connection, kHandshakeFailed, batch);
            return false;
        }
        connection.sealer = std::make_unique<RecordSealer>(keys->send);
        connection.opener = std::make_unique<RecordOpener>(keys->receive);
        if (isClient) connection.metered = (keys->peerFeatures & kFeatureCredit) != 0;
        connection.peerHello = {};
        connection.keys.reset();
        connection.stage = Connection::Stage::Open;
        batch.opened.push_back(TransportEvent::connected(connection.id));
        return true;
    }

    // Takes the handshake steps that wait, oldest first, as far as one poll's share goes.
    void advanceHandshakes(PollEvents& batch) {
        int steps = 0;
        while (!handshakeQueue.empty() && steps < kHandshakeStepsPerPoll) {
            const std::uint32_t id = handshakeQueue.front();
            handshakeQueue.pop_front();
            Connection* connection = find(id);
            if (connection == nullptr || connection->stage != Connection::Stage::Handshake) continue;
            connection->handshakeQueued = false;
            ++steps;
            if (!connection->helloSent) {
                sendHello(*connection);
                // The peer's hello may have come meanwhile: its agreement is the next step.
                connection = find(id);
                if (connection != nullptr && connection->peerHelloReceived) queueHandshake(*connection);
            } else if (connection->peerHelloReceived) {
                completeHandshake(*connection, batch);
            }
        }
    }

    void expireHandshakes(PollEvents& batch) {
        const auto now = Clock::now();
        std::vector<Connection*> expired;
        for (auto& [id, connection] : connections) {
            if (connection->stage == Connection::Stage::Handshake && connection->helloSent &&
                now - connection->started > kHandshakeTimeout) {
                expired.push_back(connection.get());
            }
        }
        for (Connection* connection : expired) fail(*connection, kHandshakeFailed, batch);
    }

    // Per peer slot: bytes queued and not yet acknowledged. Outlives every ENet packet, which are
    // all freed by the time the host is destroyed.
    std::vector<std::size_t> queuedBytes;
    // Connections whose batch holds packets, in the order they were first sent to.
    std::vector<std::uint32_t> batched;
    // Server end: connections whose next handshake step waits for its turn, oldest first.
    std::deque<std::uint32_t> handshakeQueue;
    // Scratch space for opening records.
    std::vector<std::uint8_t> plaintext;
    std::vector<RecordItem> items;
    // Server end: the slots for big messages in use, and who waits for one, first first.
    std::size_t slotsInUse = 0;
    std::deque<std::uint32_t> slotQueue;
};

class UdpClientEnd final : public UdpEnd {
public:
    UdpClientEnd() : UdpEnd(true, {}) {}

    bool connect(std::string_view address, std::string& error, std::string_view from) {
        const auto parsed = parseUdpAddress(address);
        if (!parsed) {
            error = fmt::format("\"{}\" is not an address like 203.0.113.5:27015", address);
            return false;
        }
        // IPv6 parses, but the layer underneath reaches IPv4 only.
        if (parsed->ipv6) {
            error = fmt::format("\"{}\" is an IPv6 address: Orvane reaches servers over IPv4 only, at an address "
                                "like 203.0.113.5:27015",
                                address);
            return false;
        }
        if (!initNetworking(error)) return false;
        usesNetworking = true;

        ENetAddress local{};
        if (!from.empty() && enet_address_set_host_ip(&local, std::string(from).c_str()) != 0) {
            error = fmt::format("\"{}\" is not a local IPv4 address", from);
            return false;
        }
        ENetHost* created = enet_host_create(from.empty() ? nullptr : &local, 1, 1, 0, 0);
        ENetPeer* peer = nullptr;
        if (created != nullptr) {
            configure(created, 1);
            ENetAddress target{};
            std::memcpy(&target.host, parsed->bytes, 4);
            target.port = parsed->port;
            // The connection's datagrams are as large as the path to the server carries. The host's
            // peers took the size the host had when it was made.
            host->mtu = udp::pathDatagramBytes(target.host);
            for (std::size_t slot = 0; slot < host->peerCount; ++slot) host->peers[slot].mtu = host->mtu;
            // The server may have the window this end asks for in flight, and that takes the pieces
            // of the packets it spans; ENet drops, unacknowledged, what arrives beyond this bound.
            const enet_uint32 window = receiveWindow();
            host->maximumWaitingData = std::max(kReceiveBufferBytes, window + 2 * kUdpPieceBytes);
            peer = enet_host_connect(host, &target, 1, (window & ~kCreditMarkMask) | kBundlesMark);
        }
        if (peer == nullptr) {
            error = fmt::format("Could not connect to {}", address);
            return false;
        }
        track(peer);
        return true;
    }

private:
    std::string lostReason(const Connection& connection) const override {
        return connection.stage == Connection::Stage::Open ? "Lost the connection to the server"
                                                           : "Could not reach the server";
    }
    bool reportsFailedAttempts() const override { return true; }

    // What the server may have in flight to this end: the quarter of the socket's receive buffer
    // (the system reports twice what it grants, and counts each datagram's bookkeeping against it).
    enet_uint32 receiveWindow() const {
        int granted = 0;
        socklen_t length = sizeof granted;
        if (getsockopt(host->socket, SOL_SOCKET, SO_RCVBUF, &granted, &length) != 0 || granted <= 0) return 0;
        return static_cast<enet_uint32>(granted) / 4;
    }

    void onConnect(ENetPeer* peer, enet_uint32) override {
        auto* connection = static_cast<Connection*>(peer->data);
        if (connection != nullptr) sendHello(*connection);
    }

    // The reliable layer sets the window from the server's answer, and again whenever bandwidth
    // limits are exchanged; a window of this end's own is put back before each service.
    void beforeService() override {
        for (const auto& [id, connection] : connections) {
            ENetPeer& peer = *connection->peer;
            if (peer.state == ENET_PEER_STATE_CONNECTED) peer.windowSize = std::max(peer.windowSize, kClientSendWindow);
        }
    }
};

class UdpServerEnd;

// The server end that owns each host, for ENet's datagram callback, which gets only the host.
std::unordered_map<ENetHost*, UdpServerEnd*> gnsServers;

class UdpServerEnd final : public UdpEnd {
public:
    explicit UdpServerEnd(std::function<Clock::time_point()> clock) : UdpEnd(false, std::move(clock)) {}

    ~UdpServerEnd() override {
        if (host != nullptr) gnsServers.erase(host);
    }

    bool listen(std::uint16_t port, std::string& error) {
        if (!initNetworking(error)) return false;
        usesNetworking = true;

        ENetAddress address{};
        address.host = ENET_HOST_ANY;
        address.port = port;
        ENetHost* created = enet_host_create(&address, kServerPeerSlots, 1, 0, 0);
        if (created == nullptr) {
            error = fmt::format("Could not listen on UDP port {}", port);
            return false;
        }
        configure(created, kServerPeerSlots);
        // Each connection's datagram size is settled when it connects: what the client asks for,
        // within what the path back to it carries.
        host->mtu = udp::kLargeDatagramBytes;
        for (std::size_t slot = 0; slot < host->peerCount; ++slot) host->peers[slot].mtu = host->mtu;
        socket = std::make_unique<udp::ServerSocket>(host->socket, kServerPeerSlots);
        host->intercept = onDatagram;
        attempts.assign(kServerPeerSlots, {});
        gnsServers[host] = this;
        return true;
    }

private:
    // Every datagram that the receive thread let through passes here before ENet reads it: whether
    // ENet would take it at all, by ENet's own state, then the cap on half-open connections. ENet
    // allots a peer slot to every connection attempt before anything is known of the sender:
    // attempts beyond the cap are dropped here, and their senders try again.
    static int onDatagram(ENetHost* host, ENetEvent*) {
        auto it = gnsServers.find(host);
        if (it == gnsServers.end()) return 0;
        UdpServerEnd& server = *it->second;
        const Datagram kind = classify(host, host->receivedData, host->receivedDataLength);
        if (kind == Datagram::Junk) return 1;
        if (kind != Datagram::Attempt) return 0;
        std::size_t& fromSender = server.halfOpenBySender[host->receivedAddress.host];
        if (server.halfOpen >= kMaxHalfOpen || fromSender >= kMaxHalfOpenPerAddress) return 1;
        ++server.halfOpen;
        ++fromSender;
        return 0;
    }

    enum class Datagram { Junk, Attempt, ForPeer };

    // What ENet would make of a datagram, from its header alone: a connection attempt (addressed to
    // no peer, beginning with a connect command), one for a peer that this sender holds in the
    // session the header names, or junk that ENet would throw away. The checks are ENet's own.
    static Datagram classify(const ENetHost* host, const std::uint8_t* data, std::size_t length) {
        if (length < 2) return Datagram::Junk;
        const unsigned header = (unsigned{data[0]} << 8) | data[1];
        if ((header & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) != 0) return Datagram::Junk;
        const unsigned peerId = header & ~unsigned{ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK};
        const unsigned session = (header & ENET_PROTOCOL_HEADER_SESSION_MASK) >> ENET_PROTOCOL_HEADER_SESSION_SHIFT;
        const std::size_t command = (header & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0 ? 4 : 2;
        if (peerId == ENET_PROTOCOL_MAXIMUM_PEER_ID) {
            return length >= command + sizeof(ENetProtocolConnect) &&
                           (data[command] & ENET_PROTOCOL_COMMAND_MASK) == ENET_PROTOCOL_COMMAND_CONNECT
                       ? Datagram::Attempt
                       : Datagram::Junk;
        }
        if (peerId >= host->peerCount) return Datagram::Junk;
        const ENetPeer& peer = host->peers[peerId];
        if (peer.state == ENET_PEER_STATE_DISCONNECTED || peer.state == ENET_PEER_STATE_ZOMBIE ||
            peer.address.host != host->receivedAddress.host || peer.address.port != host->receivedAddress.port ||
            (peer.outgoingPeerID < ENET_PROTOCOL_MAXIMUM_PEER_ID && session != peer.incomingSessionID)) {
            return Datagram::Junk;
        }
        return Datagram::ForPeer;
    }

    static bool connecting(const ENetPeer& peer) {
        return peer.state >= ENET_PEER_STATE_CONNECTING && peer.state <= ENET_PEER_STATE_CONNECTION_SUCCEEDED;
    }

    // Recounts the half-open connections and frees the slots of attempts that stalled inside
    // ENet's handshake (a sender that never answers, or one that was never there).
    void beforeService() override {
        socket->takeReceived();
        const auto polled = Clock::now();
        holdAcknowledgements = polled - lastPoll < kAcknowledgementHoldInterval;
        lastPoll = polled;
        for (const auto& [id, connection] : connections) applyWindow(*connection->peer);
        const auto now = Clock::now();
        if (now - lastSweep < kHalfOpenSweep) return;
        lastSweep = now;
        halfOpenBySender.clear();
        std::size_t count = 0;
        std::vector<Connection*> overfull;
        for (const auto& [id, connection] : connections) {
            if (connection->stage != Connection::Stage::Handshake) continue;
            if (connection->peer->totalWaitingData > kHandshakeReceiveBytes) {
                overfull.push_back(connection.get());
                continue;
            }
            ++count;
            ++halfOpenBySender[connection->peer->address.host];
        }
        for (Connection* connection : overfull) drop(*connection);
        for (std::size_t slot = 0; slot < host->peerCount; ++slot) {
            ENetPeer& peer = host->peers[slot];
            if (!connecting(peer)) continue;
            Attempt& attempt = attempts[slot];
            if (attempt.connectId != peer.connectID) attempt = {peer.connectID, now};
            if (now - attempt.since > kAttemptTimeout) {
                enet_peer_reset(&peer);
            } else {
                ++count;
                ++halfOpenBySender[peer.address.host];
            }
        }
        halfOpen = count;
        std::size_t peersInUse = 0;
        for (std::size_t slot = 0; slot < host->peerCount; ++slot)
            peersInUse += host->peers[slot].state != ENET_PEER_STATE_DISCONNECTED;
        const std::size_t share = kTotalReceiveBufferBytes / std::max<std::size_t>(peersInUse, 1);
        host->maximumWaitingData = std::clamp(share, kMinReceiveBufferBytes, kReceiveBufferBytes);
    }

    // The receive thread screens datagrams by the addresses of the peer slots as they are now,
    // published before anything this poll sent can be answered.
    void afterService() override {
        udp::PeerAddresses& peers = socket->peers();
        std::unordered_map<std::uint64_t, udp::ServerSocket::DatagramLimits> sizes;
        for (std::size_t slot = 0; slot < host->peerCount; ++slot) {
            const ENetPeer& peer = host->peers[slot];
            const bool used = peer.state != ENET_PEER_STATE_DISCONNECTED;
            const std::uint64_t source = used ? udp::sourceKey(peer.address.host, peer.address.port) : 0;
            peers.set(slot, source);
            const auto* connection = static_cast<const Connection*>(peer.data);
            if (used) sizes.emplace(source, udp::ServerSocket::DatagramLimits{peer.mtu, connection != nullptr ? connection->bundleBytes : 0});
        }
        socket->setDatagramBytes(std::move(sizes));
        socket->flush(holdAcknowledgements);
    }

    std::string lostReason(const Connection&) const override { return {}; }
    bool reportsFailedAttempts() const override { return false; }

    void onConnect(ENetPeer* peer, enet_uint32 window) override {
        const udp::ServerSocket::DatagramLimits path = udp::pathLimits(peer->address.host);
        peer->mtu = std::min<enet_uint32>(peer->mtu, path.join);
        Connection& connection = track(peer);
        const enet_uint32 mark = window & kCreditMarkMask;
        connection.metered = mark == kCreditMark || mark == kBundlesMark;
        if (connection.metered) window &= ~kCreditMarkMask;
        if (mark == kBundlesMark) connection.bundleBytes = path.bundle;
        connection.sendWindow = std::clamp(window, kMinSendWindow, kMaxSendWindow);
        applyWindow(*peer);
        queueHandshake(connection);
    }

    // The reliable layer sets a peer's window when it connects and again whenever bandwidth limits
    // are exchanged; the window the client asked for is put back before each service.
    static void applyWindow(ENetPeer& peer) {
        const auto* connection = static_cast<const Connection*>(peer.data);
        if (connection != nullptr && connection->sendWindow != 0) peer.windowSize = connection->sendWindow;
    }

    struct Attempt {
        enet_uint32 connectId = 0;
        Clock::time_point since;
    };
    std::vector<Attempt> attempts;
    // Reads the socket on a thread of its own and batches what ENet sends.
    std::unique_ptr<udp::ServerSocket> socket;
    // Whether polls come often enough that a peer's acknowledgements may wait for the next one.
    bool holdAcknowledgements = false;
    Clock::time_point lastPoll;
    std::size_t halfOpen = 0;
    // Half-open connections by the sender's IPv4 address, as of the last sweep plus the attempts
    // let through since.
    std::unordered_map<enet_uint32, std::size_t> halfOpenBySender;
    Clock::time_point lastSweep;
};

}  // namespace

std::unique_ptr<Transport> connectUdp(std::string_view address, std::string& error, std::string_view from) {
    auto client = std::make_unique<UdpClientEnd>();
    if (!client->connect(address, error, from)) return nullptr;
    return client;
}

std::unique_ptr<Transport> listenUdp(std::uint16_t port, std::string& error,
                                     std::function<std::chrono::steady_clock::time_point()> clock) {
    auto server = std::make_unique<UdpServerEnd>(std::move(clock));
    if (!server->listen(port, error)) return nullptr;
    return server;
}

UdpReceiveState udpReceiveState(const Transport& end) {
    const auto* udp = dynamic_cast<const UdpEnd*>(&end);
    return udp == nullptr ? UdpReceiveState{} : udp->receiveState();
}

}  // namespace orvane
