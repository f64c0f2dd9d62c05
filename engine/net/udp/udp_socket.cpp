/*
 * Stands between ENet and the system's UDP sockets by supplying ENet's socket send, receive and
 * close functions. For a server end, a thread reads datagrams in batches, screens out junk and
 * queues the rest; the polling thread takes that queue and feeds it to ENet's reads. ENet's writes
 * are collected and go out at a flush, joined or bundled for each destination as its limits allow.
 * Other sockets are read and written directly, with bundles split on arrival and handed to ENet
 * one datagram at a time. A table from socket number to ServerSocket decides which way a call
 * goes.
 */
#include "engine/net/udp/udp_socket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <enet/enet.h>

#include "engine/core/log.h"

namespace orvane::udp {
namespace {

// Totals for the whole process, over server and client sockets. Relaxed order is enough, because
// no other data is published through them.
std::atomic<std::uint64_t> datagramsSent{0};
std::atomic<std::uint64_t> datagramsReceived{0};

// Sockets that have a server end behind them. Looked up on every read and write that ENet makes.
std::mutex socketsMutex;
std::unordered_map<int, ServerSocket*> serverSockets;
// Lets a process with no server end skip the lock on each socket call.
std::atomic<int> serverSocketCount{0};

// The lock covers the lookup and not the use of the result, so a ServerSocket must not be
// destroyed while ENet may still be reading or writing its socket.
ServerSocket* serverSocketOf(int socket) {
    if (serverSocketCount.load(std::memory_order_acquire) == 0) return nullptr;
    std::lock_guard lock(socketsMutex);
    const auto it = serverSockets.find(socket);
    return it == serverSockets.end() ? nullptr : it->second;
}

// Datagrams the receive thread reads in one system call, at most.
constexpr std::size_t kReceiveBatch = 64;
// How long the receive thread waits, once it has emptied the socket, before it looks again.
constexpr int kReceivePauseMs = 1;
// Datagrams one write puts on the wire, at most.
constexpr std::size_t kSendBatch = 64;
// Outgoing datagrams held at most before they go out, whether or not the poll has ended.
constexpr std::size_t kMaxOutgoing = 1024;
// How long a write waits for room in a full send buffer before the rest of the batch is dropped,
// as the network would drop it; the reliable layer sends it again.
constexpr int kSendWaitMs = 5;
// The socket's send buffer, for the bursts of one poll (the system may grant less).
constexpr int kSocketSendBytes = 4 << 20;

// Sits just above the 32 bits of host and 16 of port, so no real source has key 0, the value that
// PeerAddresses stores in an empty slot.
constexpr std::uint64_t kSourceMark = std::uint64_t{1} << 48;

// The largest datagram a client socket reads: a bundle, or ENet's own.
constexpr std::size_t kMaxReadBytes = 65536;

}  // namespace

std::uint64_t sourceKey(std::uint32_t host, std::uint16_t port) {
    return kSourceMark | (std::uint64_t{host} << 16) | port;
}

PeerAddresses::PeerAddresses(std::size_t slots)
    : slots_(std::make_unique<std::atomic<std::uint64_t>[]>(slots)), count_(slots) {
    // Starts each slot at 0, which matches no source, so a datagram for a peer that has not been
    // entered is junk.
    for (std::size_t i = 0; i < slots; ++i) slots_[i].store(0, std::memory_order_relaxed);
}

// Sorts a datagram by its ENet header, without touching ENet's state, so that the receive thread
// can call it while the polling thread works. It proves nothing about the content; it says whether
// the datagram could concern a connection or open one.
Screened screenDatagram(std::span<const std::uint8_t> datagram, std::uint64_t source, const PeerAddresses& peers) {
    if (datagram.size() < 2 || datagram.size() > kMaxDatagramBytes) return Screened::Junk;
    const unsigned header = (unsigned{datagram[0]} << 8) | datagram[1];
    if ((header & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) != 0) return Screened::Junk;
    // The header word also carries two flag bits and two session bits above the 12-bit peer id. A
    // word of 0x8FFF has the sent-time flag and id 0xFFF, so its first command starts at byte 4
    // instead of 2.
    const unsigned peerId = header & ~unsigned{ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK};
    const std::size_t command = (header & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0 ? 4 : 2;
    // The highest id means that the sender has no peer yet. The one thing it may then send is a
    // connect command, and a whole one: ENet reads the full structure.
    if (peerId == ENET_PROTOCOL_MAXIMUM_PEER_ID) {
        return datagram.size() >= command + sizeof(ENetProtocolConnect) &&
                       (datagram[command] & ENET_PROTOCOL_COMMAND_MASK) == ENET_PROTOCOL_COMMAND_CONNECT
                   ? Screened::Attempt
                   : Screened::Junk;
    }
    // A known id is not enough: the datagram must come from the address entered for that peer, or
    // another source could speak for it by naming its number.
    if (peerId >= peers.size() || peers.at(peerId) != source) return Screened::Junk;
    return Screened::ForPeer;
}

bool JunkFilter::ignored(std::uint64_t source, Clock::time_point now) const {
    if (records_.empty()) return false;
    const auto it = records_.find(source);
    // A record alone does not mean ignored; its time must also lie ahead, so a source is heard
    // again by itself once the time has passed.
    return it != records_.end() && now < it->second.ignoredUntil;
}

// Returns true just when a source crosses the limit, so the caller logs one line and not one for
// each datagram. Within a window the first kJunkPerSecond datagrams give false and the next gives
// true. Calls are expected for sources that are not being ignored.
bool JunkFilter::count(std::uint64_t source, Clock::time_point now) {
    // Keeps the table bounded when junk comes from many addresses. Sources not ignored at present
    // go first; if the table is still full, it is emptied, and sources being ignored are then
    // heard again until they cross the limit once more.
    if (records_.size() >= kMaxSources && !records_.contains(source)) {
        std::erase_if(records_, [now](const auto& entry) { return entry.second.ignoredUntil <= now; });
        if (records_.size() >= kMaxSources) records_.clear();
    }
    Record& record = records_[source];
    if (now - record.windowStart >= std::chrono::seconds(1)) {
        record.windowStart = now;
        record.count = 0;
    }
    if (++record.count <= kJunkPerSecond) return false;
    record.ignoredUntil = now + kJunkIgnoreTime;
    // Counting starts from zero when the source is heard again.
    record.count = 0;
    return true;
}

bool DatagramQueue::push(std::uint32_t host, std::uint16_t port, std::span<const std::uint8_t> datagram) {
    const Arrival arrival{host, port, datagram};
    return push({&arrival, 1}) == 1;
}

// Takes the lock once for the whole batch. A datagram that would break either limit is dropped and
// counted on its own, so a smaller one after it may still fit; the result is the number queued.
std::size_t DatagramQueue::push(std::span<const Arrival> arrivals) {
    std::lock_guard lock(mutex_);
    std::size_t queued = 0;
    for (const Arrival& arrival : arrivals) {
        if (waiting_.entries.size() >= kMaxDatagrams || waiting_.bytes.size() + arrival.datagram.size() > kMaxBytes) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        // The entry notes where the bytes will start, so it is made before they are appended. It
        // holds an offset and not a pointer, as the vector moves its storage when it grows.
        waiting_.entries.push_back({arrival.host, arrival.port, static_cast<std::uint32_t>(waiting_.bytes.size()),
                                    static_cast<std::uint32_t>(arrival.datagram.size())});
        waiting_.bytes.insert(waiting_.bytes.end(), arrival.datagram.begin(), arrival.datagram.end());
        ++queued;
    }
    return queued;
}

// Swaps instead of copying, so the receive thread is held up only briefly however much is waiting.
// The batch is cleared first because it becomes the new waiting queue.
void DatagramQueue::take(Batch& batch) {
    batch.clear();
    std::lock_guard lock(mutex_);
    std::swap(batch, waiting_);
}

DatagramCounts datagramCounts() {
    return {datagramsSent.load(std::memory_order_relaxed), datagramsReceived.load(std::memory_order_relaxed)};
}

ServerSocket::ServerSocket(int socket, std::size_t peerSlots)
    : socket_(socket), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), peers_(peerSlots) {
    const int bytes = kSocketSendBytes;
    // The forcing option needs a privilege but passes the system's limit; the plain one is the
    // fallback and may grant less.
    if (setsockopt(socket_, SOL_SOCKET, SO_SNDBUFFORCE, &bytes, sizeof bytes) != 0) {
        setsockopt(socket_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    }
    {
        // Entered in the table before the thread starts, so that reads and writes made by ENet
        // from now on take this route.
        std::lock_guard lock(socketsMutex);
        serverSockets[socket_] = this;
        serverSocketCount.fetch_add(1, std::memory_order_release);
    }
    // Started last, since the loop uses the other members at once.
    thread_ = std::thread([this] { receiveLoop(); });
}

// The order matters: wake the thread and join it, then close the descriptor it was polling. The
// flush comes next, while the socket is still open, so that what ENet wrote last goes out. Leaving
// the table comes last.
ServerSocket::~ServerSocket() {
    const std::uint64_t one = 1;
    if (write(wake_, &one, sizeof one) != sizeof one) log::error("Networking: could not stop the receive thread");
    thread_.join();
    close(wake_);
    flush();
    std::lock_guard lock(socketsMutex);
    serverSockets.erase(socket_);
    serverSocketCount.fetch_sub(1, std::memory_order_release);
}

// Runs on its own thread and shares with the polling thread the queue, the peer addresses and the
// atomic counters; the junk filter is local and needs no lock. It sleeps until the socket or the
// wake descriptor is readable, empties the socket in batches, then pauses briefly before sleeping
// again.
void ServerSocket::receiveLoop() {
    struct Slot {
        sockaddr_in from;
        iovec vector;
        // One byte more than the largest datagram allowed, so that an oversized one arrives with a
        // length over the limit and is screened as junk instead of passing as a cut-off datagram.
        std::uint8_t data[kMaxDatagramBytes + 1];
    };
    std::vector<Slot> slots(kReceiveBatch);
    std::vector<mmsghdr> messages(kReceiveBatch);
    std::vector<DatagramQueue::Arrival> passed;
    passed.reserve(kReceiveBatch);
    JunkFilter junk;
    for (;;) {
        pollfd waits[2] = {{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0 && errno != EINTR) return;
        // The wake descriptor is never read here, so it stays readable once written, and a stop
        // that comes during the reading below is still seen later.
        if ((waits[1].revents & POLLIN) != 0) return;
        for (;;) {
            // Filled in afresh for each call, because recvmmsg writes the address length and the
            // flags back into these headers.
            for (std::size_t i = 0; i < kReceiveBatch; ++i) {
                Slot& slot = slots[i];
                slot.vector = {slot.data, sizeof slot.data};
                messages[i].msg_hdr = {};
                messages[i].msg_hdr.msg_name = &slot.from;
                messages[i].msg_hdr.msg_namelen = sizeof slot.from;
                messages[i].msg_hdr.msg_iov = &slot.vector;
                messages[i].msg_hdr.msg_iovlen = 1;
            }
            const int count = recvmmsg(socket_, messages.data(), kReceiveBatch, MSG_DONTWAIT, nullptr);
            if (count <= 0) break;
            const Clock::time_point now = Clock::now();
            for (int i = 0; i < count; ++i) {
                const Slot& slot = slots[static_cast<std::size_t>(i)];
                const std::uint32_t host = slot.from.sin_addr.s_addr;
                const std::uint16_t port = ntohs(slot.from.sin_port);
                const std::uint64_t source = sourceKey(host, port);
                // Asked before the screening, so a source being ignored costs one lookup, and its
                // datagrams neither reach ENet nor lengthen the time it is ignored.
                if (junk.ignored(source, now)) {
                    junkDropped_.fetch_add(1, std::memory_order_relaxed);
                    continue;
                }
                // A truncated datagram is given a length over the limit whatever the system
                // reports, so the screening below turns it away.
                const std::size_t length = (messages[static_cast<std::size_t>(i)].msg_hdr.msg_flags & MSG_TRUNC) != 0
                                               ? kMaxDatagramBytes + 1
                                               : messages[static_cast<std::size_t>(i)].msg_len;
                const std::span<const std::uint8_t> datagram(slot.data, std::min(length, sizeof slot.data));
                if (screenDatagram(datagram, source, peers_) == Screened::Junk) {
                    junkDropped_.fetch_add(1, std::memory_order_relaxed);
                    if (junk.count(source, now)) {
                        // The host is in network order, so its bytes in memory already stand in
                        // the order in which an address is printed.
                        const auto* a = reinterpret_cast<const std::uint8_t*>(&host);
                        log::warn("Networking: ignoring {}.{}.{}.{}:{} for {} s: it sends datagrams that belong to "
                                  "no connection",
                                  a[0], a[1], a[2], a[3], port,
                                  std::chrono::duration_cast<std::chrono::seconds>(JunkFilter::kJunkIgnoreTime).count());
                    }
                    continue;
                }
                datagramsReceived.fetch_add(1, std::memory_order_relaxed);
                passed.push_back({host, port, datagram});
            }
            // The collected spans point into the slots, which the next read overwrites. The push
            // copies the bytes, so it has to come before the loop goes round.
            queue_.push(passed);
            passed.clear();
            // Fewer datagrams than asked for means that the socket was emptied, which saves a call
            // that would find nothing.
            if (static_cast<std::size_t>(count) < kReceiveBatch) break;
        }
        // The socket is empty. What arrives in the next moment is read with it in one go: the
        // polling thread takes the queue once a tick, so this costs no delay that matters, and
        // with players sending every tick it saves a wake-up per datagram.
        pollfd stop{wake_, POLLIN, 0};
        if (::poll(&stop, 1, kReceivePauseMs) > 0) return;
    }
}

// Called on the polling side. With datagrams left over, the queue is not touched and keeps filling
// up to its limits.
void ServerSocket::takeReceived() {
    // What the last poll left unread goes first.
    if (batch_.next >= batch_.entries.size()) queue_.take(batch_);
}

// Hands out one datagram for each call, in order of arrival. One too large for the buffer is
// passed over, since an error would end ENet's service call; 0 tells ENet that nothing is waiting.
int ServerSocket::receive(std::uint32_t& host, std::uint16_t& port, std::span<std::uint8_t> buffer) {
    while (batch_.next < batch_.entries.size()) {
        const DatagramQueue::Entry& entry = batch_.entries[batch_.next++];
        if (entry.length > buffer.size()) continue;
        std::memcpy(buffer.data(), batch_.bytes.data() + entry.offset, entry.length);
        host = entry.host;
        port = entry.port;
        return static_cast<int>(entry.length);
    }
    return 0;
}

// Only collects: the pieces are put end to end as one datagram, and the full length is returned as
// if it had been sent. Nothing reaches the wire before a flush, which comes here by itself once
// kMaxOutgoing datagrams wait. A later loss is not reported to ENet.
int ServerSocket::send(std::uint32_t host, std::uint16_t port, std::span<const std::span<const std::uint8_t>> pieces) {
    const std::size_t offset = outgoingBytes_.size();
    for (const auto& piece : pieces) outgoingBytes_.insert(outgoingBytes_.end(), piece.begin(), piece.end());
    const std::size_t length = outgoingBytes_.size() - offset;
    outgoing_.push_back({host, port, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length)});
    if (outgoing_.size() >= kMaxOutgoing) flush();
    return static_cast<int>(length);
}

void ServerSocket::flush(bool holdAcknowledgements) {
    if (outgoing_.empty() && held_.empty()) return;
    // The datagrams of each destination, in the order they were sent, held ones first.
    struct Group {
        std::uint32_t host;
        std::uint16_t port;
        std::vector<std::vector<std::uint8_t>> datagrams;
        bool fresh = false;
        bool heldBefore = false;
    };
    std::vector<Group> groups;
    std::unordered_map<std::uint64_t, std::size_t> byDestination;
    // Files a datagram under its destination, joined to the last one there when the two fit. Only
    // the last is tried, as joining to an earlier one would change the order. A destination
    // without an entry in datagramBytes_ gets no joining.
    const auto add = [&](std::uint32_t host, std::uint16_t port, std::span<const std::uint8_t> bytes, bool fresh) {
        const std::uint64_t key = sourceKey(host, port);
        // groups.size() is the index that a new group is about to get; for a destination already
        // seen, the stored index is kept.
        auto [it, added] = byDestination.try_emplace(key, groups.size());
        if (added) groups.push_back({host, port, {}, false});
        Group& group = groups[it->second];
        group.fresh = group.fresh || fresh;
        group.heldBefore = group.heldBefore || !fresh;
        const auto size = datagramBytes_.find(key);
        if (!group.datagrams.empty() && size != datagramBytes_.end() &&
            joinDatagrams(group.datagrams.back(), bytes, size->second.join)) {
            return;
        }
        group.datagrams.emplace_back(bytes.begin(), bytes.end());
    };
    // Moved out first, because the loop further down may put new datagrams into held_ during this
    // same flush.
    std::vector<Held> held = std::move(held_);
    held_.clear();
    for (const Held& datagram : held) add(datagram.host, datagram.port, datagram.bytes, false);
    for (const Outgoing& datagram : outgoing_)
        add(datagram.host, datagram.port, {outgoingBytes_.data() + datagram.offset, datagram.length}, true);
    // The groups own copies by now, so both buffers can be emptied and filled again with the
    // joined and bundled result.
    outgoing_.clear();
    outgoingBytes_.clear();
    for (Group& group : groups) {
        // What waited once goes now, with whatever joined it.
        if (holdAcknowledgements && !group.heldBefore && acknowledgementsOnly(group.datagrams.back())) {
            // Acknowledgements alone can wait for data to travel with. They wait for one flush at
            // most: next time they are added as held, which sets heldBefore, and the group is sent
            // whole.
            held_.push_back({group.host, group.port, std::move(group.datagrams.back())});
            group.datagrams.pop_back();
        }
        // Then bundled, in order, for a peer that reads bundles.
        const auto size = datagramBytes_.find(sourceKey(group.host, group.port));
        // A bundle limit of 0 stands for a destination that gets no bundles, and a single datagram
        // gains nothing from being wrapped.
        if (size != datagramBytes_.end() && size->second.bundle != 0 && group.datagrams.size() > 1) {
            std::vector<std::vector<std::uint8_t>> bundles;
            for (auto& datagram : group.datagrams) {
                if (!bundles.empty() && addToBundle(bundles.back(), datagram, size->second.bundle)) continue;
                // The datagram did not fit, so it starts the next entry. It stays a plain datagram
                // unless another one joins it.
                bundles.push_back(std::move(datagram));
            }
            group.datagrams = std::move(bundles);
        }
        for (const auto& datagram : group.datagrams) {
            outgoing_.push_back({group.host, group.port, static_cast<std::uint32_t>(outgoingBytes_.size()),
                                 static_cast<std::uint32_t>(datagram.size())});
            outgoingBytes_.insert(outgoingBytes_.end(), datagram.begin(), datagram.end());
        }
    }
    sendBatch();
}

void ServerSocket::sendBatch() {
    std::size_t done = 0;
    // Sized once for the largest batch. The headers point into targets and vectors, so neither may
    // grow while they are in use.
    std::vector<mmsghdr> messages(std::min(kSendBatch, outgoing_.size()));
    std::vector<sockaddr_in> targets(messages.size());
    std::vector<iovec> vectors(messages.size());
    while (done < outgoing_.size()) {
        const std::size_t count = std::min(kSendBatch, outgoing_.size() - done);
        for (std::size_t i = 0; i < count; ++i) {
            const Outgoing& datagram = outgoing_[done + i];
            targets[i] = {};
            targets[i].sin_family = AF_INET;
            targets[i].sin_addr.s_addr = datagram.host;
            targets[i].sin_port = htons(datagram.port);
            vectors[i] = {outgoingBytes_.data() + datagram.offset, datagram.length};
            messages[i] = {};
            messages[i].msg_hdr.msg_name = &targets[i];
            messages[i].msg_hdr.msg_namelen = sizeof targets[i];
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        // The system may take just the first part of the batch. If 10 of 64 go out, done moves on
        // by 10 and the next round starts with the eleventh.
        const int sent = sendmmsg(socket_, messages.data(), static_cast<unsigned>(count), MSG_NOSIGNAL);
        if (sent > 0) {
            datagramsSent.fetch_add(static_cast<std::uint64_t>(sent), std::memory_order_relaxed);
            done += static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd room{socket_, POLLOUT, 0};
            if (::poll(&room, 1, kSendWaitMs) > 0) continue;
            // No room came: the rest is lost, as on the network.
            break;
        }
        // Refused (an unreachable address, say): this datagram is lost, as on the network.
        ++done;
    }
    // Whatever was not sent is forgotten here too, so one flush never leaves datagrams behind for
    // the next.
    outgoing_.clear();
    outgoingBytes_.clear();
}

namespace {

// The parts of an ENet datagram: its header word, its sent time if it has one, and its commands.
struct DatagramParts {
    unsigned header = 0;
    bool hasSentTime = false;
    std::uint16_t sentTime = 0;
    std::span<const std::uint8_t> commands;
};

// Yields nothing for a datagram that is too short for its header or is compressed, since its
// commands could not be found. The commands are a view into the datagram and last as long as its
// bytes do.
std::optional<DatagramParts> partsOf(std::span<const std::uint8_t> datagram) {
    if (datagram.size() < 2) return std::nullopt;
    DatagramParts parts;
    parts.header = (unsigned{datagram[0]} << 8) | datagram[1];
    if ((parts.header & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) != 0) return std::nullopt;
    parts.hasSentTime = (parts.header & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0;
    const std::size_t headerBytes = parts.hasSentTime ? 4 : 2;
    if (datagram.size() < headerBytes) return std::nullopt;
    if (parts.hasSentTime) parts.sentTime = static_cast<std::uint16_t>((unsigned{datagram[2]} << 8) | datagram[3]);
    parts.commands = datagram.subspan(headerBytes);
    return parts;
}

}  // namespace

// Two ENet datagrams to one peer become one by putting their commands behind a single header. With
// 8 bytes of commands in the first, 20 in the second and a sent time in either, the result is 4 +
// 8 + 20 = 32 bytes. The checks come before the first change, so on false the first datagram is as
// it was.
bool joinDatagrams(std::vector<std::uint8_t>& into, std::span<const std::uint8_t> next, std::size_t limit) {
    const auto first = partsOf(into);
    const auto second = partsOf(next);
    if (!first || !second) return false;
    // Two peers never share a destination; the id and session bits of both are the same.
    if ((first->header & ~unsigned{ENET_PROTOCOL_HEADER_FLAG_MASK}) !=
        (second->header & ~unsigned{ENET_PROTOCOL_HEADER_FLAG_MASK})) {
        return false;
    }
    const bool sentTime = first->hasSentTime || second->hasSentTime;
    const std::size_t size = (sentTime ? 4 : 2) + first->commands.size() + second->commands.size();
    if (size > limit) return false;
    const unsigned header = (first->header & ~unsigned{ENET_PROTOCOL_HEADER_FLAG_SENT_TIME}) |
                            (sentTime ? unsigned{ENET_PROTOCOL_HEADER_FLAG_SENT_TIME} : 0u);
    // One header has room for one sent time; when both carry one, the later datagram's is used.
    const std::uint16_t time = second->hasSentTime ? second->sentTime : first->sentTime;
    // Joined in place: the first datagram's commands stay where they are unless a sent time must
    // be put in front of them.
    if (sentTime && !first->hasSentTime) into.insert(into.begin() + 2, 2, 0);
    into[0] = static_cast<std::uint8_t>(header >> 8);
    into[1] = static_cast<std::uint8_t>(header);
    if (sentTime) {
        into[2] = static_cast<std::uint8_t>(time >> 8);
        into[3] = static_cast<std::uint8_t>(time);
    }
    // The first datagram's view may be stale by now, as its bytes can have moved, so only the
    // second is read. It must not be a view into the first.
    into.insert(into.end(), second->commands.begin(), second->commands.end());
    return true;
}

// Decides what may be held back for a flush. A sent time rules a datagram out, as ENet adds one
// when it sends reliable commands, which should not wait.
bool acknowledgementsOnly(std::span<const std::uint8_t> datagram) {
    const auto parts = partsOf(datagram);
    if (!parts || parts->hasSentTime || parts->commands.empty()) return false;
    constexpr std::size_t kAcknowledgeBytes = sizeof(ENetProtocolAcknowledge);
    // Acknowledgements have one fixed size, 8 bytes, so 24 bytes of commands could be three of
    // them, starting at 0, 8 and 16. The loop then checks the command at each start, because other
    // commands could add up to the same length.
    if (parts->commands.size() % kAcknowledgeBytes != 0) return false;
    for (std::size_t i = 0; i < parts->commands.size(); i += kAcknowledgeBytes) {
        if ((parts->commands[i] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_ACKNOWLEDGE) return false;
    }
    return true;
}

bool isBundle(std::span<const std::uint8_t> datagram) {
    return datagram.size() >= sizeof kBundleMark && datagram[0] == kBundleMark[0] && datagram[1] == kBundleMark[1];
}

// A bundle is the mark followed by datagrams, each behind its length in two bytes, high byte
// first. Adding 40 bytes to a plain datagram of 100 makes the mark plus 2 + 100 + 2 + 40 bytes; a
// further 60 would add 62. On false nothing has changed, and the caller starts a new entry.
bool addToBundle(std::vector<std::uint8_t>& into, std::span<const std::uint8_t> next, std::size_t limit) {
    constexpr std::size_t kLengthBytes = 2;
    const bool bundle = isBundle(into);
    const std::size_t size =
        (bundle ? into.size() : sizeof kBundleMark + kLengthBytes + into.size()) + kLengthBytes + next.size();
    if (size > limit || next.size() > kMaxDatagramBytes || (!bundle && into.size() > kMaxDatagramBytes)) return false;
    const auto append = [](std::vector<std::uint8_t>& out, std::span<const std::uint8_t> datagram) {
        out.push_back(static_cast<std::uint8_t>(datagram.size() >> 8));
        out.push_back(static_cast<std::uint8_t>(datagram.size()));
        out.insert(out.end(), datagram.begin(), datagram.end());
    };
    if (!bundle) {
        // Built apart, since the old content has to be read after the mark and its length are
        // written.
        std::vector<std::uint8_t> made;
        made.reserve(size);
        made.assign(std::begin(kBundleMark), std::end(kBundleMark));
        append(made, into);
        into = std::move(made);
    }
    append(into, next);
    return true;
}

// The views point into the datagram given, so they last no longer than its bytes. An error
// anywhere gives an empty list, even when earlier entries were whole, and a bundle with nothing
// after the mark gives the same.
std::vector<std::span<const std::uint8_t>> bundledDatagrams(std::span<const std::uint8_t> datagram) {
    std::vector<std::span<const std::uint8_t>> datagrams;
    if (!isBundle(datagram)) return datagrams;
    std::size_t at = sizeof kBundleMark;
    while (at < datagram.size()) {
        if (datagram.size() - at < 2) return {};
        const std::size_t length = (std::size_t{datagram[at]} << 8) | datagram[at + 1];
        at += 2;
        // An entry needs at least the two bytes of an ENet header, and its length must not run
        // past the end of the bundle.
        if (length < 2 || length > kMaxDatagramBytes || length > datagram.size() - at) return {};
        datagrams.push_back(datagram.subspan(at, length));
        at += length;
    }
    return datagrams;
}

namespace {

// The largest datagram the route to `host` (network order) carries without fragments; 0 when the
// system does not say.
int pathMtu(std::uint32_t host) {
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return 0;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = host;
    target.sin_port = htons(9);
    int mtu = 0;
    socklen_t length = sizeof mtu;
    // Connecting a UDP socket sends nothing; it makes the system choose a route, and IP_MTU can be
    // read only from a connected socket.
    const bool known = connect(probe, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0 &&
                       getsockopt(probe, IPPROTO_IP, IP_MTU, &mtu, &length) == 0;
    close(probe);
    return known ? mtu : 0;
}

constexpr int kEthernetBytes = 1500;
constexpr int kHeaderBytes = 28;  // IPv4 and UDP

}  // namespace

ServerSocket::DatagramLimits pathLimits(std::uint32_t host) {
    const int mtu = pathMtu(host);
    // Also taken when the MTU is unknown, as pathMtu then gives 0: datagrams keep ENet's default
    // size and are not bundled.
    if (mtu <= kEthernetBytes) return {ENET_HOST_DEFAULT_MTU, 0};
    const auto carried = [&](std::size_t most) {
        return static_cast<std::uint32_t>(std::min<int>(mtu - kHeaderBytes, static_cast<int>(most)));
    };
    // An MTU of 9000, for example, leaves 8972 bytes after the headers, and each limit is the
    // smaller of that and its own constant.
    return {carried(kLargeDatagramBytes), carried(kBundleBytes)};
}

std::uint32_t pathDatagramBytes(std::uint32_t host) { return pathLimits(host).join; }

namespace {

// The datagrams of bundles read from client sockets that ENet has not yet taken, by socket.
struct Unbundled {
    std::uint32_t host = 0;
    std::uint16_t port = 0;
    std::vector<std::vector<std::uint8_t>> datagrams;
    std::size_t next = 0;
};
std::mutex unbundledMutex;
std::unordered_map<int, Unbundled> unbundled;
// Lets a read skip the lock while no socket has anything kept. It counts sockets with an entry,
// not datagrams.
std::atomic<std::size_t> unbundledCount{0};

// Copies a datagram into ENet's buffers; its length, or -1 when it does not fit.
int copyToBuffers(std::span<const std::uint8_t> datagram, ENetBuffer* buffers, std::size_t bufferCount) {
    // The room of the buffers is added up before copying, so a datagram that does not fit leaves
    // them untouched.
    std::size_t room = 0;
    for (std::size_t i = 0; i < bufferCount; ++i) room += buffers[i].dataLength;
    if (datagram.size() > room) return -1;
    std::size_t at = 0;
    for (std::size_t i = 0; i < bufferCount && at < datagram.size(); ++i) {
        const std::size_t part = std::min(buffers[i].dataLength, datagram.size() - at);
        std::memcpy(buffers[i].data, datagram.data() + at, part);
        at += part;
    }
    return static_cast<int>(datagram.size());
}

// Keeps a bundle's datagrams for the reads that follow.
void keepUnbundled(int socket, std::uint32_t host, std::uint16_t port,
                   std::span<const std::span<const std::uint8_t>> datagrams) {
    std::lock_guard lock(unbundledMutex);
    auto [it, added] = unbundled.try_emplace(socket);
    if (added) unbundledCount.fetch_add(1, std::memory_order_relaxed);
    Unbundled& kept = it->second;
    // A caller reads a new bundle only after takeUnbundled found nothing left for the socket, so
    // no waiting datagram is lost here. The bytes are copied because the next read reuses its
    // buffer.
    kept.datagrams.clear();
    kept.next = 0;
    kept.host = host;
    kept.port = port;
    for (const auto& datagram : datagrams) kept.datagrams.emplace_back(datagram.begin(), datagram.end());
}

// The next datagram kept for the socket, into ENet's buffers; false when none is kept.
bool takeUnbundled(int socket, ENetAddress* address, ENetBuffer* buffers, std::size_t bufferCount, int& length) {
    if (unbundledCount.load(std::memory_order_relaxed) == 0) return false;
    std::lock_guard lock(unbundledMutex);
    const auto it = unbundled.find(socket);
    if (it == unbundled.end()) return false;
    Unbundled& kept = it->second;
    bool taken = false;
    // Passes over datagrams that do not fit, so one of them does not hold up those behind it.
    while (!taken && kept.next < kept.datagrams.size()) {
        length = copyToBuffers(kept.datagrams[kept.next++], buffers, bufferCount);
        taken = length >= 0;
    }
    if (taken && address != nullptr) {
        address->host = kept.host;
        address->port = kept.port;
    }
    // The entry goes with its last datagram, which keeps the count exact. This must stay below the
    // lines that read the address, as kept refers into the erased entry.
    if (kept.next >= kept.datagrams.size()) {
        unbundled.erase(it);
        unbundledCount.fetch_sub(1, std::memory_order_relaxed);
    }
    return taken;
}

void dropUnbundled(int socket) {
    if (unbundledCount.load(std::memory_order_relaxed) == 0) return;
    std::lock_guard lock(unbundledMutex);
    if (unbundled.erase(socket) != 0) unbundledCount.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace
}  // namespace orvane::udp

// ENet's socket reads and writes, in place of its own. Sockets of a server end go through its
// ServerSocket; every other socket is read and written as ENet's own functions would, except that
// a datagram too large for the buffer is skipped instead of failing the whole service call.
extern "C" int enet_socket_send(ENetSocket socket, const ENetAddress* address, const ENetBuffer* buffers,
                                size_t bufferCount) {
    using namespace orvane::udp;
    if (address != nullptr) {
        if (ServerSocket* server = serverSocketOf(socket)) {
            // Up to 8 pieces are described on the stack, and a longer list takes a vector. The
            // server end copies the bytes before it returns, so views of ENet's buffers are
            // enough.
            std::span<const std::uint8_t> pieces[8];
            std::vector<std::span<const std::uint8_t>> many;
            std::span<std::span<const std::uint8_t>> list(pieces, std::min<std::size_t>(bufferCount, 8));
            if (bufferCount > 8) {
                many.resize(bufferCount);
                list = many;
            }
            for (std::size_t i = 0; i < bufferCount; ++i)
                list[i] = {static_cast<const std::uint8_t*>(buffers[i].data), buffers[i].dataLength};
            return server->send(address->host, address->port, list);
        }
    }
    msghdr header{};
    sockaddr_in target{};
    if (address != nullptr) {
        target.sin_family = AF_INET;
        target.sin_port = htons(address->port);
        target.sin_addr.s_addr = address->host;
        header.msg_name = &target;
        header.msg_namelen = sizeof target;
    }
    // On Unix, ENet lays out its buffer like iovec, a pointer and then a length, so the array can
    // be passed on without copying.
    header.msg_iov = reinterpret_cast<iovec*>(const_cast<ENetBuffer*>(buffers));
    header.msg_iovlen = bufferCount;
    const ssize_t sent = sendmsg(socket, &header, MSG_NOSIGNAL);
    // To ENet, 0 means that the socket would block, so it can try again later, while -1 is a
    // failure.
    if (sent < 0) return errno == EWOULDBLOCK || errno == EAGAIN ? 0 : -1;
    datagramsSent.fetch_add(1, std::memory_order_relaxed);
    return static_cast<int>(sent);
}

extern "C" int enet_socket_receive(ENetSocket socket, ENetAddress* address, ENetBuffer* buffers, size_t bufferCount) {
    using namespace orvane::udp;
    // A server socket is read by its own thread, so here ENet gets what that thread has queued and
    // the socket itself is left alone.
    if (ServerSocket* server = serverSocketOf(socket); server != nullptr && bufferCount == 1) {
        std::uint32_t host = 0;
        std::uint16_t port = 0;
        const int length =
            server->receive(host, port, {static_cast<std::uint8_t*>(buffers[0].data), buffers[0].dataLength});
        if (length > 0 && address != nullptr) {
            address->host = host;
            address->port = port;
        }
        return length;
    }
    // The rest of a bundle read before goes first.
    if (int length = 0; takeUnbundled(socket, address, buffers, bufferCount, length)) return length;
    // Larger than any UDP datagram over IPv4, so a whole bundle fits even though ENet's own buffer
    // is smaller. Each thread has its own and keeps it between calls.
    thread_local std::vector<std::uint8_t> scratch(kMaxReadBytes);
    for (;;) {
        msghdr header{};
        sockaddr_in source{};
        iovec vector{scratch.data(), scratch.size()};
        header.msg_name = &source;
        header.msg_namelen = sizeof source;
        header.msg_iov = &vector;
        header.msg_iovlen = 1;
        const ssize_t received = recvmsg(socket, &header, MSG_NOSIGNAL);
        if (received < 0) return errno == EWOULDBLOCK || errno == EAGAIN ? 0 : -1;
        // A truncated datagram is passed over and the next one read; the loop ends with a
        // datagram, an error or an empty socket.
        if ((header.msg_flags & MSG_TRUNC) != 0) continue;
        datagramsReceived.fetch_add(1, std::memory_order_relaxed);
        const std::span<const std::uint8_t> datagram(scratch.data(), static_cast<std::size_t>(received));
        if (address != nullptr) {
            address->host = source.sin_addr.s_addr;
            address->port = ntohs(source.sin_port);
        }
        if (isBundle(datagram)) {
            // A malformed bundle is dropped whole: ENet would read nothing in it.
            const auto bundled = bundledDatagrams(datagram);
            // Every part is kept first and then taken back one by one, so the first part and those
            // returned by later calls go the same way.
            if (!bundled.empty()) keepUnbundled(socket, source.sin_addr.s_addr, ntohs(source.sin_port), bundled);
            if (int length = 0; takeUnbundled(socket, address, buffers, bufferCount, length)) return length;
            continue;
        }
        // Too large for ENet's buffer: skipped, as a truncated one is.
        const int length = copyToBuffers(datagram, buffers, bufferCount);
        if (length >= 0) return length;
    }
}

// ENet's close of a socket, in place of its own: what was left of a bundle read from it goes too,
// so that a socket opened later under the same number never reads it.
extern "C" void enet_socket_destroy(ENetSocket socket) {
    if (socket == ENET_SOCKET_NULL) return;
    // Before the close: once the number is free, another socket may get it, and a later drop could
    // throw away that socket's datagrams.
    orvane::udp::dropUnbundled(socket);
    close(socket);
}
