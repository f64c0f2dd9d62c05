// The socket layer beneath a server end: which datagrams its receive thread lets through, how it
// counts and ignores senders of junk, the bound of its queue, and how many datagrams a tick's
// packets to one player take.
#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <enet/enet.h>
#include <gtest/gtest.h>

#include "engine/net/udp/tests/udp_test_support.h"
#include "engine/net/udp/udp_socket.h"

namespace orvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using udp::Screened;
using namespace std::chrono_literals;

// A datagram header for peer slot `peer` (0xFFF: none), with the sent-time field, then `command`
// and filler up to `length` bytes.
Bytes datagram(unsigned peer, std::uint8_t command, std::size_t length, bool compressed = false) {
    // The header goes out high byte first, as ENet reads it. For peer 3 with a sent time it is
    // 0x8003, so the bytes begin 0x80 0x03, then the time 0x1234, then the command at offset 4.
    const unsigned header = peer | ENET_PROTOCOL_HEADER_FLAG_SENT_TIME | (compressed ? ENET_PROTOCOL_HEADER_FLAG_COMPRESSED : 0);
    Bytes bytes{static_cast<std::uint8_t>(header >> 8), static_cast<std::uint8_t>(header), 0x12, 0x34, command};
    // The larger of the two sizes keeps the command in place: resizing to a `length` under five
    // would cut it off.
    bytes.resize(std::max(length, bytes.size()), 0xAB);
    return bytes;
}

TEST(ServerSocket, ScreensDatagramsByHeaderAndSender) {
    // Addresses are in network byte order throughout, as in sockaddr_in, while the ports given to
    // sourceKey are in host order. The player and the stranger share the address and differ by
    // port alone, so the screening has to look at both.
    const std::uint32_t address = htonl(INADDR_LOOPBACK);
    const std::uint64_t player = udp::sourceKey(address, 40000);
    const std::uint64_t stranger = udp::sourceKey(address, 40001);
    udp::PeerAddresses peers(8);
    peers.set(3, player);
    // The shortest acceptable attempt: the four header bytes that datagram() writes, then the
    // whole connect command, whose struct already includes its own command header. One byte less
    // has to be junk, which a case below checks.
    const std::size_t attempt = 4 + sizeof(ENetProtocolConnect);
    const std::uint8_t connect = ENET_PROTOCOL_COMMAND_CONNECT;
    const std::uint8_t reliable = ENET_PROTOCOL_COMMAND_SEND_RELIABLE;
    struct Case {
        const char* what;
        Bytes bytes;
        std::uint64_t from;
        Screened expected;
    };
    const std::vector<Case> cases = {
        {"a connection attempt", datagram(0xFFF, connect, attempt), stranger, Screened::Attempt},
        {"an attempt from a player's address", datagram(0xFFF, connect, attempt), player, Screened::Attempt},
        {"an attempt too short for its command", datagram(0xFFF, connect, attempt - 1), stranger, Screened::Junk},
        {"no peer and no connect command", datagram(0xFFF, reliable, attempt), stranger, Screened::Junk},
        {"for the sender's own slot", datagram(3, reliable, 40), player, Screened::ForPeer},
        {"for another sender's slot", datagram(3, reliable, 40), stranger, Screened::Junk},
        {"for a free slot", datagram(2, reliable, 40), player, Screened::Junk},
        {"for a slot beyond the host's", datagram(9, reliable, 40), player, Screened::Junk},
        {"compressed, which no end sends", datagram(3, reliable, 40, true), player, Screened::Junk},
        {"one byte", Bytes{0x00}, player, Screened::Junk},
        {"larger than any datagram", datagram(3, reliable, udp::kMaxDatagramBytes + 1), player, Screened::Junk},
    };
    for (const Case& c : cases) EXPECT_EQ(udp::screenDatagram(c.bytes, c.from, peers), c.expected) << c.what;
    // Zero marks a slot as free. The same bytes from the same sender passed as ForPeer a moment
    // ago, so the verdict has to follow the table as it stands at each call.
    peers.set(3, 0);
    EXPECT_EQ(udp::screenDatagram(datagram(3, reliable, 40), player, peers), Screened::Junk) << "the slot was freed";
}

TEST(ServerSocket, IgnoresSendersOfTooMuchJunkForAWhile) {
    udp::JunkFilter filter;
    // The times are made up from the clock's epoch and passed in, so the test covers seconds of
    // filtering without sleeping.
    const udp::Clock::time_point start{};
    const std::uint64_t busy = udp::sourceKey(1, 1), modest = udp::sourceKey(1, 2);
    // Both senders use up exactly their allowance. Reaching the limit is still tolerated; the next
    // datagram is the one that counts as too much.
    for (int i = 0; i < udp::JunkFilter::kJunkPerSecond; ++i) {
        EXPECT_FALSE(filter.count(busy, start + 1ms));
        EXPECT_FALSE(filter.count(modest, start + 1ms));
    }
    EXPECT_TRUE(filter.count(busy, start + 500ms)) << "one past the limit within the second";
    EXPECT_TRUE(filter.ignored(busy, start + 500ms));
    // The ignoring runs from the datagram that crossed the limit, at 500 ms, not from the first
    // junk at 1 ms. It ends exactly at 500 ms plus kJunkIgnoreTime, an instant that no longer
    // belongs to it.
    EXPECT_TRUE(filter.ignored(busy, start + 500ms + udp::JunkFilter::kJunkIgnoreTime - 1ms));
    EXPECT_FALSE(filter.ignored(busy, start + 500ms + udp::JunkFilter::kJunkIgnoreTime));
    // A new second starts a new count.
    for (int i = 0; i < udp::JunkFilter::kJunkPerSecond; ++i) EXPECT_FALSE(filter.count(modest, start + 1001ms));
    // The sender's first junk came at 1 ms, so 1001 ms is one full second later. It has now sent
    // twice the limit in all, yet never more than the limit within one second.
    EXPECT_FALSE(filter.ignored(modest, start + 1001ms));

    // The table is bounded: full of senders still counted, it starts over.
    udp::JunkFilter crowded;
    // Every port makes a new sender, so the table fills up one entry at a time. `port` wraps after
    // 65,535, so the loop ends only if kMaxSources can be reached with that many different ports.
    for (std::uint16_t port = 0; crowded.tracked() < udp::JunkFilter::kMaxSources; ++port)
        crowded.count(udp::sourceKey(2, port), start);
    // The time is still `start`, so no entry has grown old: the table is emptied because it is
    // full. The single entry left afterwards is this newcomer.
    crowded.count(udp::sourceKey(3, 0), start);
    EXPECT_EQ(crowded.tracked(), 1u);
}

TEST(ServerSocket, TheQueueIsBoundedAndKeepsArrivalOrder) {
    udp::DatagramQueue queue;
    const Bytes small{1, 2, 3};
    for (std::size_t i = 0; i < udp::DatagramQueue::kMaxDatagrams; ++i)
        ASSERT_TRUE(queue.push(static_cast<std::uint32_t>(i), 7, small));
    // The datagrams are three bytes each, so it is the number of entries that runs out here, well
    // before the byte bound. A refused push is counted as dropped.
    EXPECT_FALSE(queue.push(0, 7, small));
    EXPECT_EQ(queue.dropped(), 1u);
    udp::DatagramQueue::Batch batch;
    queue.take(batch);
    ASSERT_EQ(batch.entries.size(), udp::DatagramQueue::kMaxDatagrams);
    EXPECT_EQ(batch.entries[0].host, 0u);
    // Each entry's host is its index, which makes the order visible. The refused push carried host
    // 0, so it would show here if it had replaced the newest entry.
    EXPECT_EQ(batch.entries.back().host, udp::DatagramQueue::kMaxDatagrams - 1);
    EXPECT_TRUE(queue.push(0, 7, small)) << "taking makes room";

    // The byte bound holds as well.
    udp::DatagramQueue bytes;
    const Bytes big(udp::kMaxDatagramBytes, 0);
    std::size_t taken = 0;
    while (bytes.push(1, 1, big)) ++taken;
    // The division rounds down because a datagram that would pass the bound is refused whole: a
    // bound of 10 bytes would take two datagrams of 4. The quotient must also stay within
    // kMaxDatagrams, or the other bound would stop the loop first.
    EXPECT_EQ(taken, udp::DatagramQueue::kMaxBytes / udp::kMaxDatagramBytes);
}

// Datagrams to one peer are joined into one where they fit: the commands of both behind one
// header, which has a sent time when either had one.
TEST(ServerSocket, JoinsDatagramsToOnePeerWithinItsSize) {
    const std::uint8_t ack = ENET_PROTOCOL_COMMAND_ACKNOWLEDGE;
    const auto withTime = [](unsigned peer, std::uint16_t time, Bytes commands) {
        const unsigned header = peer | ENET_PROTOCOL_HEADER_FLAG_SENT_TIME;
        Bytes bytes{static_cast<std::uint8_t>(header >> 8), static_cast<std::uint8_t>(header),
                    static_cast<std::uint8_t>(time >> 8), static_cast<std::uint8_t>(time)};
        bytes.insert(bytes.end(), commands.begin(), commands.end());
        return bytes;
    };
    // Without the sent-time flag the header is only two bytes and the commands start at offset 2,
    // not 4. The join therefore can't treat the two datagrams' headers as equally long.
    const auto withoutTime = [](unsigned peer, Bytes commands) {
        Bytes bytes{static_cast<std::uint8_t>(peer >> 8), static_cast<std::uint8_t>(peer)};
        bytes.insert(bytes.end(), commands.begin(), commands.end());
        return bytes;
    };
    // Two acknowledgements of eight bytes each: command, channel, its own sequence number, the
    // acknowledged sequence number and the acknowledged sent time, all numbers high byte first.
    const Bytes acks{ack, 0xFF, 0, 1, 0, 7, 0x12, 0x34, ack, 0xFF, 0, 2, 0, 8, 0x12, 0x35};
    const Bytes reliable{ENET_PROTOCOL_COMMAND_SEND_RELIABLE | 0x80, 0, 0, 9, 0, 2, 0xAA, 0xBB};  // wants an acknowledgement
    // The session number sits in header bits above the peer's slot and below the flags. Two
    // headers may thus name the same slot and still belong to different connections.
    const unsigned session = 1u << ENET_PROTOCOL_HEADER_SESSION_SHIFT;

    EXPECT_TRUE(udp::acknowledgementsOnly(withoutTime(session | 3, acks)));
    EXPECT_FALSE(udp::acknowledgementsOnly(withTime(session | 3, 5, reliable)));
    // A header with no commands behind it doesn't count as acknowledgements.
    EXPECT_FALSE(udp::acknowledgementsOnly(withoutTime(session | 3, {})));
    // With the last byte gone, seven bytes remain after the first acknowledgement, too few for a
    // second one, so the whole datagram is turned down.
    EXPECT_FALSE(udp::acknowledgementsOnly(withoutTime(session | 3, Bytes(acks.begin(), acks.end() - 1))));

    struct Case {
        const char* what;
        Bytes first, second;
        std::size_t limit;
        bool joined;
        Bytes expected;
    };
    Bytes both = acks;
    both.insert(both.end(), reliable.begin(), reliable.end());
    // The limit applies to the joined result, not to the sum of the inputs. The acknowledgements
    // take 2 + 16 bytes and the data 4 + 8, 30 together, but joined they share one four-byte
    // header: 4 + 16 + 8 = 28. So a limit of 28 joins them and 27 does not.
    const std::vector<Case> cases = {
        {"acknowledgements, then data", withoutTime(session | 3, acks), withTime(session | 3, 0x0102, reliable), 1400,
         true, withTime(session | 3, 0x0102, both)},
        {"data, then acknowledgements", withTime(session | 3, 0x0102, reliable), withoutTime(session | 3, acks), 1400,
         true, withTime(session | 3, 0x0102, [&] {
             // The commands keep the order in which the datagrams were given, so here the data
             // comes ahead of the acknowledgements.
             Bytes b = reliable;
             b.insert(b.end(), acks.begin(), acks.end());
             return b;
         }())},
        {"two sent times: the later one", withTime(session | 3, 0x0001, reliable), withTime(session | 3, 0x0005, reliable),
         1400, true, withTime(session | 3, 0x0005, [&] {
             Bytes b = reliable;
             b.insert(b.end(), reliable.begin(), reliable.end());
             return b;
         }())},
        {"exactly the limit", withoutTime(session | 3, acks), withTime(session | 3, 1, reliable),
         4 + acks.size() + reliable.size(), true, withTime(session | 3, 1, both)},
        {"one byte past the limit", withoutTime(session | 3, acks), withTime(session | 3, 1, reliable),
         3 + acks.size() + reliable.size(), false, {}},
        {"another session", withoutTime(session | 3, acks), withoutTime(3, acks), 1400, false, {}},
        {"another peer", withoutTime(session | 3, acks), withoutTime(session | 4, acks), 1400, false, {}},
        {"not a datagram", withoutTime(session | 3, acks), Bytes{0x01}, 1400, false, {}},
    };
    for (const Case& c : cases) {
        // The join works in place, so each case gets its own copy. A refused join must leave that
        // copy exactly as it was, since a caller still has to send it by itself.
        Bytes into = c.first;
        EXPECT_EQ(udp::joinDatagrams(into, c.second, c.limit), c.joined) << c.what;
        EXPECT_EQ(into, c.joined ? c.expected : c.first) << c.what;
    }
}

TEST(ServerSocket, TheLoopbackCarriesLargeDatagrams) {
    EXPECT_EQ(udp::pathDatagramBytes(htonl(INADDR_LOOPBACK)), udp::kLargeDatagramBytes);
}

// What a tick sends one client leaves in as few datagrams as the path carries: on the loopback,
// ENet's datagrams joined, then bundled (and at most one more, should acknowledgements of what the
// client sent meanwhile need one of their own). In datagrams of ENet's default size 30 small
// packets take three, and 24 of 1,000 bytes take 18.
TEST(ServerSocket, ATicksPacketsToOnePlayerShareADatagram) {
    struct Case {
        std::size_t packets;
        std::size_t bytes;
        std::uint64_t datagrams;
    };
    for (const Case c : {Case{30, 100, 2}, Case{24, 1000, 3}}) {
        // Each case has a session of its own, so the client's data events are this case's packets
        // alone and the numbering below can start at 0.
        udptest::Session session;
        session.openClient(session.port);
        ASSERT_TRUE(session.connected());
        session.driver.run(100ms);  // the handshake's acknowledgements are done
        for (std::size_t i = 0; i < c.packets; ++i)
            ASSERT_TRUE(session.server->send(session.serverSide(), Bytes(c.bytes, static_cast<std::uint8_t>(i))));
        // The count is not tied to this session, so only the difference between two readings means
        // anything. The driver does not run between them, which keeps the client from being polled
        // meanwhile.
        const std::uint64_t before = udp::datagramCounts().sent;
        std::vector<TransportEvent> events;
        session.server->poll(events);
        EXPECT_LE(udp::datagramCounts().sent - before, c.datagrams) << c.packets << " of " << c.bytes;
        ASSERT_TRUE(session.driver.until(
            [&] { return udptest::countEvents(session.clientEvents, TransportEvent::Data) == c.packets; }));
        // Packet i is filled with the byte i, so comparing contents also checks the order. The
        // Connected event is in the same list and is passed over.
        int next = 0;
        for (const TransportEvent& event : session.clientEvents) {
            if (event.kind != TransportEvent::Data) continue;
            EXPECT_EQ(event.data, Bytes(c.bytes, static_cast<std::uint8_t>(next))) << "in order";
            ++next;
        }
    }
}

// A bundle is the mark, then each datagram behind its length; a datagram becomes one when a second
// joins it, as far as the limit allows.
TEST(ServerSocket, BundlesDatagramsWithinTheLimit) {
    const Bytes a = datagram(3, ENET_PROTOCOL_COMMAND_SEND_RELIABLE, 10);
    const Bytes b = datagram(3, ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED, 6);
    const Bytes c = datagram(3, ENET_PROTOCOL_COMMAND_ACKNOWLEDGE, 8);
    // The mark, then a two-byte length before each datagram: 2 + (2 + 10) + (2 + 6) = 22 bytes.
    // The third datagram adds 2 + 8, which makes 32.
    const std::size_t two = 2 + (2 + a.size()) + (2 + b.size());
    struct Case {
        const char* what;
        std::size_t limit;
        std::size_t datagrams;  // how many of a, b, c the first bundle took
    };
    for (const Case k : {Case{"all three", 1400, 3}, Case{"exactly two", two, 2}, Case{"one byte short of two", two - 1, 1},
                         Case{"exactly three", two + 2 + c.size(), 3}}) {
        // The bundle starts as the bare first datagram. Only a second one that fits turns it into
        // a bundle, so at a limit of 21 it stays the ten bytes of `a`.
        Bytes bundle = a;
        std::size_t taken = 1;
        for (const Bytes* next : {&b, &c}) {
            // The first refusal ends the filling; trying later datagrams would change their order.
            if (!udp::addToBundle(bundle, *next, k.limit)) break;
            ++taken;
        }
        EXPECT_EQ(taken, k.datagrams) << k.what;
        EXPECT_LE(bundle.size(), std::max(k.limit, a.size())) << k.what;
        const auto parts = udp::bundledDatagrams(bundle);
        // The lone datagram begins 0x80 0x03, not with the mark 0xFF 0xFF, and that is how a
        // reader tells the two kinds apart.
        if (taken == 1) {
            EXPECT_EQ(bundle, a) << k.what << ": unchanged";
            EXPECT_TRUE(parts.empty()) << k.what << ": an ENet datagram is no bundle";
            continue;
        }
        ASSERT_EQ(parts.size(), taken) << k.what;
        const Bytes* originals[] = {&a, &b, &c};
        for (std::size_t i = 0; i < taken; ++i)
            EXPECT_EQ(Bytes(parts[i].begin(), parts[i].end()), *originals[i]) << k.what << " #" << i;
    }
}

// A flush bundles what goes to a peer that reads bundles, and only that.
TEST(ServerSocket, BundlesOnlyForPeersThatReadThem) {
    // The port is left at 0 for the system to choose, and getsockname then writes the chosen one
    // back into `address`.
    const auto bound = [](int& fd, sockaddr_in& address) {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        return fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
               getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    };
    int serverFd = -1, clientFd = -1;
    sockaddr_in serverAddress{}, clientAddress{};
    ASSERT_TRUE(bound(serverFd, serverAddress));
    ASSERT_TRUE(bound(clientFd, clientAddress));
    const std::uint16_t port = ntohs(clientAddress.sin_port);
    const std::uint32_t host = clientAddress.sin_addr.s_addr;
    const Bytes one = datagram(3, ENET_PROTOCOL_COMMAND_SEND_RELIABLE, 80);
    {
        // The inner block destroys `out` before the descriptor it was given is closed at the end
        // of the test.
        udp::ServerSocket out(serverFd, 4);
        struct Case {
            std::uint32_t bundle;
            std::size_t arrive;
        };
        // ENet's size leaves no room to join two; a bundle takes all four.
        for (const Case c : {Case{0, 4}, Case{static_cast<std::uint32_t>(udp::kBundleBytes), 1}}) {
            // The first number limits joined ENet datagrams, the second bundles, where 0 means the
            // peer gets none. Two of these 80-byte datagrams joined take 4 + 76 + 76 = 156 bytes,
            // over the 100 allowed, while a bundle of four takes 2 + 4 * 82 = 330.
            out.setDatagramBytes({{udp::sourceKey(host, port), {100, c.bundle}}});
            const std::span<const std::uint8_t> pieces[] = {one};
            for (int i = 0; i < 4; ++i) out.send(host, port, pieces);
            out.flush();
            std::vector<Bytes> arrived;
            pollfd wait{clientFd, POLLIN, 0};
            // The loop ends when nothing has come for 200 ms instead of after the expected number,
            // so surplus datagrams are noticed too.
            while (::poll(&wait, 1, 200) > 0) {
                Bytes buffer(udp::kBundleBytes);
                const ssize_t got = recv(clientFd, buffer.data(), buffer.size(), 0);
                if (got <= 0) break;
                buffer.resize(static_cast<std::size_t>(got));
                arrived.push_back(std::move(buffer));
            }
            ASSERT_EQ(arrived.size(), c.arrive) << "bundle limit " << c.bundle;
            std::size_t datagrams = 0;
            for (const Bytes& bytes : arrived) {
                const auto parts = udp::bundledDatagrams(bytes);
                for (const auto& part : parts) EXPECT_EQ(Bytes(part.begin(), part.end()), one);
                // A plain datagram yields no parts and counts as one. Either way the four that
                // were sent must all be accounted for.
                datagrams += parts.empty() ? 1 : parts.size();
                if (parts.empty()) {
                    EXPECT_EQ(bytes, one);
                }
            }
            EXPECT_EQ(datagrams, 4u);
        }
    }
    close(serverFd);
    close(clientFd);
}

// A client socket reads bundles and hands ENet their datagrams one by one; a malformed bundle is
// dropped whole, and a datagram larger than ENet's buffer is skipped.
TEST(ServerSocket, AClientSocketReadsBundles) {
    // The client must not block: the loop below relies on a read that returns 0 when nothing is
    // waiting.
    const int client = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    const int sender = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(client, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(client, reinterpret_cast<sockaddr*>(&address), &length), 0);

    // Writes the format by hand, so that the reader is checked independently of addToBundle. For
    // `small` and `other` the bytes are FF FF, 00 05, the five of `small`, 00 03, the three of
    // `other`.
    const auto bundleOf = [](std::initializer_list<Bytes> parts) {
        Bytes bytes{0xFF, 0xFF};
        for (const Bytes& part : parts) {
            bytes.push_back(static_cast<std::uint8_t>(part.size() >> 8));
            bytes.push_back(static_cast<std::uint8_t>(part.size()));
            bytes.insert(bytes.end(), part.begin(), part.end());
        }
        return bytes;
    };
    const Bytes small{0x80, 0x03, 1, 2, 3};
    const Bytes other{0x80, 0x03, 9};
    // Its 40 bytes exceed the 32-byte buffer used for reading below.
    const Bytes large(40, 0x11);
    // Overwrites the first length in the bundle, right behind the two-byte mark, and leaves the
    // datagrams as they are.
    const auto withLength = [&](Bytes bundle, unsigned stated) {
        bundle[2] = static_cast<std::uint8_t>(stated >> 8);
        bundle[3] = static_cast<std::uint8_t>(stated);
        return bundle;
    };
    struct Case {
        const char* what;
        Bytes sent;
        std::vector<Bytes> read;
    };
    // The malformed bundles yield nothing even where an intact datagram comes first, as with half
    // a length at the end, so the whole bundle has to be checked before any part is handed out. A
    // part that is merely too large costs only itself: `small` behind it still arrives.
    const std::vector<Case> cases = {
        {"a plain datagram", small, {small}},
        {"a bundle of two", bundleOf({small, other}), {small, other}},
        {"a bundle of one", bundleOf({other}), {other}},
        {"a length past the end", withLength(bundleOf({small, other}), 100), {}},
        {"a length under a header", withLength(bundleOf({small}), 1), {}},
        {"a length over what ENet reads", withLength(bundleOf({small}), udp::kMaxDatagramBytes + 1), {}},
        {"half a length at the end", [&] { Bytes b = bundleOf({small}); b.push_back(0); return b; }(), {}},
        {"the mark alone", Bytes{0xFF, 0xFF}, {}},
        {"a datagram larger than ENet's buffer", large, {}},
        {"a bundled one larger than ENet's buffer", bundleOf({large, small}), {small}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(sendto(sender, c.sent.data(), c.sent.size(), 0, reinterpret_cast<const sockaddr*>(&address),
                         sizeof address),
                  static_cast<ssize_t>(c.sent.size()));
        std::vector<Bytes> read;
        for (;;) {
            std::uint8_t buffer[32];
            ENetBuffer into{buffer, sizeof buffer};
            ENetAddress from{};
            // A read may come before the datagram crossed the loopback: wait for the first.
            int got = 0;
            // Waits about 200 ms at least for a first datagram. The cases that expect nothing run
            // through the whole wait and then end with an empty list.
            for (int wait = 0; wait < 200 && got == 0 && read.empty(); ++wait) {
                got = enet_socket_receive(client, &from, &into, 1);
                if (got == 0) std::this_thread::sleep_for(1ms);
            }
            // Once something was read, the rest of its bundle is already on this side, so a single
            // try without waiting is enough. A result of 0 then means the bundle is used up.
            if (got == 0 && !read.empty()) got = enet_socket_receive(client, &from, &into, 1);
            if (got <= 0) break;
            EXPECT_EQ(from.host, htonl(INADDR_LOOPBACK)) << c.what;
            read.emplace_back(buffer, buffer + got);
        }
        EXPECT_EQ(read, c.read) << c.what;
    }
    enet_socket_destroy(client);
    close(sender);
}

}  // namespace
}  // namespace orvane
