#pragma once
// The socket beneath a server end's ENet host. A receive thread reads it all the time, throws away
// datagrams that belong to no connection and no connection attempt, and hands the rest over
// through a bounded queue; the thread that polls the transport feeds them to ENet there. What ENet
// sends is gathered and goes out in batched system calls when the poll ends. ENet reaches this
// layer through its own socket functions, which this layer provides for every socket of the
// process: a socket with no server end behind it is read and written directly, as ENet would.
//
// Only the polling thread calls ENet. The receive thread touches the socket, the queue and the
// table of peer addresses, which the polling thread publishes after each poll.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <unordered_map>
#include <vector>

namespace orvane::udp {

using Clock = std::chrono::steady_clock;

// A sender as one 64-bit key: its IPv4 address as ENet keeps it (network order), its port, and a
// mark that keeps every key from being 0, which stands for a free peer slot.
std::uint64_t sourceKey(std::uint32_t host, std::uint16_t port);

// The address and port of each peer slot of a host, as of the last poll; 0 for a free slot.
// Written by the polling thread, read by the receive thread.
class PeerAddresses {
public:
    explicit PeerAddresses(std::size_t slots);
    std::size_t size() const { return count_; }
    void set(std::size_t slot, std::uint64_t source) { slots_[slot].store(source, std::memory_order_relaxed); }
    std::uint64_t at(std::size_t slot) const { return slots_[slot].load(std::memory_order_relaxed); }

private:
    std::unique_ptr<std::atomic<std::uint64_t>[]> slots_;
    std::size_t count_;
};

enum class Screened { Junk, Attempt, ForPeer };

// What a datagram is, from its header and its sender alone: a connection attempt (addressed to no
// peer, beginning with a connect command), one addressed to a peer slot that this sender holds, or
// junk that ENet would throw away. The polling thread checks the rest (the session) against ENet's
// own state.
Screened screenDatagram(std::span<const std::uint8_t> datagram, std::uint64_t source, const PeerAddresses& peers);

// Senders of junk, counted per second; one that sends more than kJunkPerSecond within a second is
// ignored for kJunkIgnoreTime, its datagrams dropped before anything else looks at them.
class JunkFilter {
public:
    static constexpr int kJunkPerSecond = 200;
    static constexpr auto kJunkIgnoreTime = std::chrono::seconds(10);
    // Senders tracked at most; beyond, those no longer ignored are forgotten, or all of them.
    static constexpr std::size_t kMaxSources = 4096;

    bool ignored(std::uint64_t source, Clock::time_point now) const;
    // Counts one junk datagram; true when this one made the sender ignored.
    bool count(std::uint64_t source, Clock::time_point now);
    std::size_t tracked() const { return records_.size(); }

private:
    struct Record {
        Clock::time_point windowStart;
        int count = 0;
        Clock::time_point ignoredUntil;
    };
    std::unordered_map<std::uint64_t, Record> records_;
};

// Datagrams handed from the receive thread to the polling thread, in arrival order. Bounded: once
// it holds kMaxDatagrams or kMaxBytes, later datagrams are dropped, as a full socket buffer would
// drop them, until the polling thread takes what waits.
class DatagramQueue {
public:
    static constexpr std::size_t kMaxDatagrams = 65536;
    static constexpr std::size_t kMaxBytes = 32u << 20;

    struct Entry {
        std::uint32_t host = 0;  // network order, as ENet keeps it
        std::uint16_t port = 0;
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    struct Batch {
        std::vector<Entry> entries;
        std::vector<std::uint8_t> bytes;
        std::size_t next = 0;
        void clear() {
            entries.clear();
            bytes.clear();
            next = 0;
        }
    };

    struct Arrival {
        std::uint32_t host = 0;
        std::uint16_t port = 0;
        std::span<const std::uint8_t> datagram;
    };
    // False, with nothing queued, when the queue is full.
    bool push(std::uint32_t host, std::uint16_t port, std::span<const std::uint8_t> datagram);
    // Each in turn, under one lock; those that find the queue full are dropped. How many were queued.
    std::size_t push(std::span<const Arrival> arrivals);
    // Everything that waits, into `batch` (whose old contents are dropped); the queue is empty after.
    void take(Batch& batch);
    std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    std::mutex mutex_;
    Batch waiting_;
    std::atomic<std::uint64_t> dropped_{0};
};

// ENet datagrams to one peer joined into one: a header (the peer's id and flags, then the sent
// time when the flags say so) and the commands behind it, which the receiver reads one after the
// other to the end of the datagram. False, with `into` unchanged, when the joined datagram would
// pass `limit` bytes or either is not one ENet would send. The joined header carries a sent time
// when either did, the later one's where both did: acknowledgements of its reliable commands then
// tell the sender a round trip a little shorter than it was, never a time it has not reached.
bool joinDatagrams(std::vector<std::uint8_t>& into, std::span<const std::uint8_t> next, std::size_t limit);
// Whether the datagram holds acknowledgements and nothing else.
bool acknowledgementsOnly(std::span<const std::uint8_t> datagram);

// Several ENet datagrams to one client in one datagram, for a client that reads them (it says so in
// its connection attempt) on a path that carries datagrams larger than ENet writes: kBundleMark,
// then each datagram behind its length (2 bytes, most significant first). The mark would be the
// header of a compressed datagram to peer 0xFFF, which no server sends a client. A client's socket
// reads a bundle and hands ENet its datagrams one by one.
inline constexpr std::uint8_t kBundleMark[2] = {0xFF, 0xFF};
// The largest bundle: with the system's bookkeeping it fits the receiver's 16 KiB buffers.
inline constexpr std::size_t kBundleBytes = 15872;
// Whether the datagram begins with kBundleMark.
bool isBundle(std::span<const std::uint8_t> datagram);
// Appends `next` to `into` (a bundle, or one datagram that becomes the first of one). False, with
// `into` unchanged, when the bundle would pass `limit` bytes.
bool addToBundle(std::vector<std::uint8_t>& into, std::span<const std::uint8_t> next, std::size_t limit);
// The datagrams of a bundle, in order; empty when `datagram` is no bundle or a malformed one (a
// length of less than an ENet header or more than ENet reads, or one past its end).
std::vector<std::span<const std::uint8_t>> bundledDatagrams(std::span<const std::uint8_t> datagram);

// Datagrams sent and received through the sockets of this process, for benchmarks.
struct DatagramCounts {
    std::uint64_t sent = 0;
    std::uint64_t received = 0;
};
DatagramCounts datagramCounts();

// A server end's socket: its receive thread, its queue and its batch of outgoing datagrams. While
// it exists, ENet's reads of the socket come from the queue and its writes from the batch.
class ServerSocket {
public:
    ServerSocket(int socket, std::size_t peerSlots);
    ~ServerSocket();
    ServerSocket(const ServerSocket&) = delete;
    ServerSocket& operator=(const ServerSocket&) = delete;

    PeerAddresses& peers() { return peers_; }

    // Polling thread: takes what the receive thread queued since the last call, once what the last
    // call took was read; ENet reads it datagram by datagram, and nothing more until the next call.
    void takeReceived();
    // ENet's read: copies the next datagram into `buffer`; 0 when none is left.
    int receive(std::uint32_t& host, std::uint16_t& port, std::span<std::uint8_t> buffer);
    // ENet's write: the datagram joins the outgoing batch; its length.
    int send(std::uint32_t host, std::uint16_t port, std::span<const std::span<const std::uint8_t>> pieces);
    // Puts the outgoing batch on the wire, the datagrams to each peer joined as far as its datagram
    // size allows. With holdAcknowledgements, a peer's last datagram when it holds nothing but
    // acknowledgements waits for the next flush and travels with what that sends it: ENet sends
    // acknowledgements in a datagram of their own whenever it reads, and a player whose input
    // arrives every tick would get one every tick beside its data. It waits one flush at most.
    void flush(bool holdAcknowledgements = false);
    // How large datagrams to each peer may be, by sourceKey: ENet's (`join`) and, for a peer that
    // reads bundles, a bundle's (`bundle`, 0 for none). Datagrams to others are never joined.
    struct DatagramLimits {
        std::uint32_t join = 0;
        std::uint32_t bundle = 0;
    };
    void setDatagramBytes(std::unordered_map<std::uint64_t, DatagramLimits> sizes) { datagramBytes_ = std::move(sizes); }

    std::uint64_t droppedAsJunk() const { return junkDropped_.load(std::memory_order_relaxed); }
    std::uint64_t droppedAsFull() const { return queue_.dropped(); }

private:
    void receiveLoop();

    int socket_;
    int wake_;
    PeerAddresses peers_;
    DatagramQueue queue_;
    DatagramQueue::Batch batch_;
    std::atomic<std::uint64_t> junkDropped_{0};
    void sendBatch();

    // Outgoing datagrams: their bytes and where each begins, and its destination.
    struct Outgoing {
        std::uint32_t host;
        std::uint16_t port;
        std::uint32_t offset;
        std::uint32_t length;
    };
    std::vector<Outgoing> outgoing_;
    std::vector<std::uint8_t> outgoingBytes_;
    struct Held {
        std::uint32_t host;
        std::uint16_t port;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Held> held_;
    std::unordered_map<std::uint64_t, DatagramLimits> datagramBytes_;
    std::thread thread_;
};

// The largest datagram ENet reads or writes.
inline constexpr std::size_t kMaxDatagramBytes = 4096;
// The datagram size used where the path carries large ones: a little less than ENet takes, so that
// each datagram with the system's bookkeeping fits one 4 KiB buffer of the receiver's. A client
// sizes the window it asks for by its receive buffer; datagrams of 4096 bytes would take twice
// their size of it each, and a full window would overflow it.
inline constexpr std::size_t kLargeDatagramBytes = 3584;

// The datagram size a path to `host` (network order) allows ENet, for connections that carry
// several datagrams' worth each tick: kLargeDatagramBytes where the route to it carries larger
// datagrams than Ethernet (the loopback, jumbo frames), else ENet's default, which leaves room for
// tunnels along the way.
std::uint32_t pathDatagramBytes(std::uint32_t host);
// That size (`join`) and the bundle size the path carries (`bundle`: up to kBundleBytes where the
// route carries larger datagrams than Ethernet, else 0, no bundles), from one look at the route.
ServerSocket::DatagramLimits pathLimits(std::uint32_t host);

}  // namespace orvane::udp
