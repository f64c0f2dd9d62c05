// The socket layer beneath a server end: which datagrams its receive thread lets through, how it
// counts and ignores senders of junk, the bound of its queue, and how many datagrams a tick's
// packets to one player take.
#include <arpa/inet.h>

#include <cstdint>
#include <string>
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
    const unsigned header = peer | ENET_PROTOCOL_HEADER_FLAG_SENT_TIME | (compressed ? ENET_PROTOCOL_HEADER_FLAG_COMPRESSED : 0);
    Bytes bytes{static_cast<std::uint8_t>(header >> 8), static_cast<std::uint8_t>(header), 0x12, 0x34, command};
    bytes.resize(std::max(length, bytes.size()), 0xAB);
    return bytes;
}

TEST(ServerSocket, ScreensDatagramsByHeaderAndSender) {
    const std::uint32_t address = htonl(INADDR_LOOPBACK);
    const std::uint64_t player = udp::sourceKey(address, 40000);
    const std::uint64_t stranger = udp::sourceKey(address, 40001);
    udp::PeerAddresses peers(8);
    peers.set(3, player);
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
    peers.set(3, 0);
    EXPECT_EQ(udp::screenDatagram(datagram(3, reliable, 40), player, peers), Screened::Junk) << "the slot was freed";
}

TEST(ServerSocket, IgnoresSendersOfTooMuchJunkForAWhile) {
    udp::JunkFilter filter;
    const udp::Clock::time_point start{};
    const std::uint64_t busy = udp::sourceKey(1, 1), modest = udp::sourceKey(1, 2);
    for (int i = 0; i < udp::JunkFilter::kJunkPerSecond; ++i) {
        EXPECT_FALSE(filter.count(busy, start + 1ms));
        EXPECT_FALSE(filter.count(modest, start + 1ms));
    }
    EXPECT_TRUE(filter.count(busy, start + 500ms)) << "one past the limit within the second";
    EXPECT_TRUE(filter.ignored(busy, start + 500ms));
    EXPECT_TRUE(filter.ignored(busy, start + 500ms + udp::JunkFilter::kJunkIgnoreTime - 1ms));
    EXPECT_FALSE(filter.ignored(busy, start + 500ms + udp::JunkFilter::kJunkIgnoreTime));
    // A new second starts a new count.
    for (int i = 0; i < udp::JunkFilter::kJunkPerSecond; ++i) EXPECT_FALSE(filter.count(modest, start + 1001ms));
    EXPECT_FALSE(filter.ignored(modest, start + 1001ms));

    // The table is bounded: full of senders still counted, it starts over.
    udp::JunkFilter crowded;
    for (std::uint16_t port = 0; crowded.tracked() < udp::JunkFilter::kMaxSources; ++port)
        crowded.count(udp::sourceKey(2, port), start);
    crowded.count(udp::sourceKey(3, 0), start);
    EXPECT_EQ(crowded.tracked(), 1u);
}

TEST(ServerSocket, TheQueueIsBoundedAndKeepsArrivalOrder) {
    udp::DatagramQueue queue;
    const Bytes small{1, 2, 3};
    for (std::size_t i = 0; i < udp::DatagramQueue::kMaxDatagrams; ++i)
        ASSERT_TRUE(queue.push(static_cast<std::uint32_t>(i), 7, small));
    EXPECT_FALSE(queue.push(0, 7, small));
    EXPECT_EQ(queue.dropped(), 1u);
    udp::DatagramQueue::Batch batch;
    queue.take(batch);
    ASSERT_EQ(batch.entries.size(), udp::DatagramQueue::kMaxDatagrams);
    EXPECT_EQ(batch.entries[0].host, 0u);
    EXPECT_EQ(batch.entries.back().host, udp::DatagramQueue::kMaxDatagrams - 1);
    EXPECT_TRUE(queue.push(0, 7, small)) << "taking makes room";

    // The byte bound holds as well.
    udp::DatagramQueue bytes;
    const Bytes big(udp::kMaxDatagramBytes, 0);
    std::size_t taken = 0;
    while (bytes.push(1, 1, big)) ++taken;
    EXPECT_EQ(taken, udp::DatagramQueue::kMaxBytes / udp::kMaxDatagramBytes);
}

TEST(ServerSocket, TheLoopbackCarriesLargeDatagrams) {
    EXPECT_EQ(udp::pathDatagramBytes(htonl(INADDR_LOOPBACK)), udp::kLargeDatagramBytes);
}

// Many small packets sent to one client within one poll leave in as few datagrams as the path
// carries: on the loopback, one (and at most one more, should acknowledgements of what the client
// sent meanwhile need one of their own). In datagrams of ENet's default size they take three.
TEST(ServerSocket, ATicksSmallPacketsToOnePlayerShareADatagram) {
    udptest::Session session;
    session.openClient(session.port);
    ASSERT_TRUE(session.connected());
    session.driver.run(100ms);  // the handshake's acknowledgements are done
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(session.server->send(session.serverSide(), Bytes(100, static_cast<std::uint8_t>(i))));
    const std::uint64_t before = udp::datagramCounts().sent;
    std::vector<TransportEvent> events;
    session.server->poll(events);
    EXPECT_LE(udp::datagramCounts().sent - before, 2u);
    ASSERT_TRUE(session.driver.until([&] { return udptest::countEvents(session.clientEvents, TransportEvent::Data) == 30; }));
}

}  // namespace
}  // namespace orvane
