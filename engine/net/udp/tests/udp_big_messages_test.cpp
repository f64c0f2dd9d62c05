// Messages that arrive in pieces: they must keep moving, they cannot lock other senders out, and
// what the server holds of them is counted. Deadlines are read against the test's own clock, which
// moves only when the pieces before have crossed, so nothing here depends on the machine's speed.

#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/net/udp/secure_channel.h"
#include "engine/net/udp/tests/udp_test_support.h"
#include "engine/net/udp/udp_transport.h"

namespace orvane {
namespace {

using namespace udptest;
using Bytes = std::vector<std::uint8_t>;
using SteadyClock = std::chrono::steady_clock;

constexpr char kTooSlow[] = "A message from your game took too long to arrive";

// A clock that moves only when told to.
struct TestClock {
    SteadyClock::time_point now = SteadyClock::now();
    std::function<SteadyClock::time_point()> reader() {
        return [this] { return now; };
    }
};

// A peer that seals its records by hand, as the transport of an older client would (it does not ask
// to be told when to wait), so that it can send pieces of a message and stop.
class HandSealed {
public:
    // `asksForCredit`: as a current client does, but the test decides what it sends.
    HandSealed(std::uint16_t port, const std::string& from, bool asksForCredit = false) : raw(1, from) {
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = port;
        peer = enet_host_connect(raw.host, &address, 1, asksForCredit ? kCreditMark : 0);
    }

    bool open(Driver& driver) {
        if (!driver.until([&] { return !raw.connected.empty() && !raw.received.empty(); })) return false;
        const auto hello = keys.hello();
        raw.send(peer, Bytes(hello.begin(), hello.end()));
        const auto agreed = keys.agree(raw.received.front().second, true);
        if (!agreed) return false;
        sealer = std::make_unique<RecordSealer>(agreed->send);
        opener = std::make_unique<RecordOpener>(agreed->receive);
        read = 1;
        return true;
    }

    void send(RecordKind kind, const Bytes& payload) {
        Bytes plaintext;
        appendItem(plaintext, kind, payload);
        Bytes record(plaintext.size() + kTagBytes);
        ASSERT_TRUE(sealer->seal(plaintext, record.data()));
        raw.send(peer, record);
    }

    void piece() { send(RecordKind::Part, Bytes(kUdpPieceBytes, 3)); }

    // Everything sent was acknowledged by the server's layer, and so taken by the server's poll.
    bool settled() const {
        return peer->reliableDataInTransit == 0 && enet_list_empty(&peer->outgoingCommands) &&
               enet_list_empty(&peer->sentReliableCommands);
    }

    // The reason the server gave when it closed the connection; empty while it has not.
    std::string told() {
        for (; read < raw.received.size(); ++read) {
            Bytes plaintext;
            std::vector<RecordItem> items;
            if (!opener->open(raw.received[read].second, plaintext) || !splitItems(plaintext, items)) {
                reason = "a record that did not open";
                continue;
            }
            for (const RecordItem& item : items)
                if (item.kind == RecordKind::Close) reason.assign(item.payload.begin(), item.payload.end());
        }
        return reason;
    }

    RawPeers raw;
    ENetPeer* peer = nullptr;

private:
    KeyExchange keys;
    std::unique_ptr<RecordSealer> sealer;
    std::unique_ptr<RecordOpener> opener;
    std::size_t read = 0;
    std::string reason;
};

std::vector<std::size_t> dataSizes(const std::vector<TransportEvent>& events, std::uint32_t connection) {
    std::vector<std::size_t> sizes;
    for (const auto& e : events)
        if (e.kind == TransportEvent::Data && e.connection == connection) sizes.push_back(e.data.size());
    return sizes;
}

std::vector<std::string> reasons(const std::vector<TransportEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events)
        if (e.kind == TransportEvent::Disconnected) out.push_back(e.reason);
    return out;
}

// A message in pieces keeps moving or its sender is disconnected and told why: one that stops is
// ended 10 s after its last piece, one that crawls is ended once it falls behind 10 s plus its size
// at 256 KiB a second; one that keeps moving arrives, however long it takes.
TEST(UdpBigMessages, AMessageThatStopsMovingEndsItsSenderSayingWhy) {
    struct Case {
        const char* name;
        int pieces;
        int secondsApart;
        bool finished;      // the last piece follows the others
        int endedAt;        // the second of the test's clock at which the sender is ended; -1 never
    };
    const Case cases[] = {
        {"stops after three pieces", 3, 1, false, 13},
        {"crawls at a piece every 8 s", 6, 8, true, 13},
        {"moves at a piece a second", 12, 1, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestClock clock;
        std::uint16_t port = 0;
        auto server = listenOnFreePort(port, clock.reader());
        std::vector<TransportEvent> events;
        HandSealed sender(port, "127.0.0.21");
        Driver driver;
        driver.add(*server, events);
        driver.add([&] { sender.raw.service(); });
        ASSERT_TRUE(sender.open(driver));
        ASSERT_TRUE(driver.until([&] { return countEvents(events, TransportEvent::Connected) == 1; }));
        const std::uint32_t id = events.front().connection;
        const auto start = clock.now;

        int endedAt = -1;
        for (int second = 0; second <= 40 && endedAt < 0; ++second) {
            clock.now = start + std::chrono::seconds(second);
            if (second % c.secondsApart == 0 && second / c.secondsApart < c.pieces) sender.piece();
            if (c.finished && second == c.pieces * c.secondsApart) sender.send(RecordKind::Data, Bytes(1000, 4));
            ASSERT_TRUE(driver.until([&] { return sender.settled() || !sender.raw.disconnected.empty(); }));
            driver.run(2ms);
            if (countEvents(events, TransportEvent::Disconnected) > 0) endedAt = second;
        }
        EXPECT_EQ(endedAt, c.endedAt);
        if (c.endedAt >= 0) {
            EXPECT_EQ(reasons(events), std::vector<std::string>{kTooSlow});
            EXPECT_TRUE(driver.until([&] { return sender.told() == kTooSlow; })) << sender.told();
            EXPECT_TRUE(dataSizes(events, id).empty());
        } else {
            EXPECT_EQ(dataSizes(events, id), std::vector<std::size_t>{c.pieces * kUdpPieceBytes + 1000});
            EXPECT_EQ(udpReceiveState(*server).bytesHeld, 0u);
        }
    }
}

// Four senders that hold big messages open take every slot. A player's 300 KB message still
// arrives at once; its 3 MB message waits, the connection open and the packets sent after it
// behind it, and so does the message of a client that cannot be told to wait. Once the holders are
// ended for stalling, both messages arrive. Waiting costs neither sender its message's deadline.
TEST(UdpBigMessages, MessagesHeldOpenLockNobodyOut) {
    TestClock clock;
    std::uint16_t port = 0;
    auto server = listenOnFreePort(port, clock.reader());
    std::vector<TransportEvent> serverEvents, clientEvents;
    Driver driver;
    driver.add(*server, serverEvents);
    std::vector<std::unique_ptr<HandSealed>> holders;
    for (int i = 0; i < 5; ++i)
        holders.push_back(std::make_unique<HandSealed>(port, fmt::format("127.0.0.{}", 31 + i)));
    driver.add([&] {
        for (auto& holder : holders) holder->raw.service();
    });
    for (auto& holder : holders) ASSERT_TRUE(holder->open(driver));
    // The fifth is the older client; the first four hold 1.25 MiB each, which takes a slot.
    HandSealed& older = *holders.back();
    for (int i = 0; i < 4; ++i) {
        for (int p = 0; p < 5; ++p) holders[static_cast<std::size_t>(i)]->piece();
        ASSERT_TRUE(driver.until([&] { return holders[static_cast<std::size_t>(i)]->settled(); }));
    }

    std::string error;
    auto client = connectUdp(localAddress(port), error);
    ASSERT_TRUE(client) << error;
    driver.add(*client, clientEvents);
    ASSERT_TRUE(driver.until([&] { return countEvents(clientEvents, TransportEvent::Connected) == 1; }));
    ASSERT_TRUE(driver.until([&] { return countEvents(serverEvents, TransportEvent::Connected) == 6; }));
    const std::uint32_t player = serverEvents.back().connection;
    const std::uint32_t toServer = clientEvents.front().connection;

    ASSERT_TRUE(client->send(toServer, Bytes(300'000, 1)));
    ASSERT_TRUE(driver.until([&] { return dataSizes(serverEvents, player).size() == 1; }));

    ASSERT_TRUE(client->send(toServer, Bytes(3u << 20, 2)));
    ASSERT_TRUE(client->send(toServer, Bytes(10, 5)));
    for (int p = 0; p < 6; ++p) older.piece();
    older.send(RecordKind::Data, Bytes(1000, 6));
    ASSERT_TRUE(driver.until([&] { return udpReceiveState(*server).waiting == 2; }));

    clock.now += std::chrono::seconds(11);
    ASSERT_TRUE(driver.until([&] { return countEvents(serverEvents, TransportEvent::Disconnected) == 4; }));
    EXPECT_EQ(reasons(serverEvents), std::vector<std::string>(4, kTooSlow));
    for (int i = 0; i < 4; ++i) {
        HandSealed& holder = *holders[static_cast<std::size_t>(i)];
        EXPECT_TRUE(driver.until([&] { return holder.told() == kTooSlow; }));
    }

    const std::vector<std::size_t> expected{300'000, 3u << 20, 10};
    EXPECT_TRUE(driver.until([&] { return dataSizes(serverEvents, player) == expected; }))
        << dataSizes(serverEvents, player).size();
    // The older client is the one of the first five that was not ended.
    std::uint32_t olderId = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        const std::uint32_t id = serverEvents[i].connection;
        bool ended = false;
        for (const auto& e : serverEvents)
            ended = ended || (e.kind == TransportEvent::Disconnected && e.connection == id);
        if (!ended) olderId = id;
    }
    EXPECT_TRUE(driver.until([&] { return dataSizes(serverEvents, olderId).size() == 1; }));
    EXPECT_EQ(dataSizes(serverEvents, olderId), std::vector<std::size_t>{6 * kUdpPieceBytes + 1000});
    EXPECT_EQ(countEvents(clientEvents, TransportEvent::Disconnected), 0u);
    EXPECT_EQ(countEvents(serverEvents, TransportEvent::Disconnected), 4u);
    EXPECT_EQ(older.told(), "");
}

// A client that asked to be told how far its pieces may go, and goes further, is disconnected and
// told why; while it has room its pieces are taken.
TEST(UdpBigMessages, AClientThatOutrunsItsCreditIsDisconnected) {
    std::uint16_t port = 0;
    auto server = listenOnFreePort(port);
    std::vector<TransportEvent> events;
    Driver driver;
    driver.add(*server, events);
    std::vector<std::unique_ptr<HandSealed>> peers;
    for (int i = 0; i < 5; ++i)
        peers.push_back(std::make_unique<HandSealed>(port, fmt::format("127.0.0.{}", 51 + i), i == 4));
    driver.add([&] {
        for (auto& peer : peers) peer->raw.service();
    });
    for (auto& peer : peers) ASSERT_TRUE(peer->open(driver));
    // Four senders take the four slots; the fifth has its free megabyte and no more.
    for (int i = 0; i < 4; ++i) {
        for (int p = 0; p < 5; ++p) peers[static_cast<std::size_t>(i)]->piece();
        ASSERT_TRUE(driver.until([&] { return peers[static_cast<std::size_t>(i)]->settled(); }));
    }
    HandSealed& greedy = *peers.back();
    for (int p = 0; p < 4; ++p) greedy.piece();
    ASSERT_TRUE(driver.until([&] { return greedy.settled(); }));
    EXPECT_EQ(countEvents(events, TransportEvent::Disconnected), 0u);
    greedy.piece();
    ASSERT_TRUE(driver.until([&] { return countEvents(events, TransportEvent::Disconnected) == 1; }));
    const char* reason = "Your game sent a message faster than the server allowed";
    EXPECT_EQ(reasons(events), std::vector<std::string>{reason});
    EXPECT_TRUE(driver.until([&] { return greedy.told() == reason; })) << greedy.told();
}

// A packet that the layer underneath is still putting together is held for its connection, at its
// full size, before any of it reaches the transport: it is counted with what the server holds.
TEST(UdpBigMessages, WhatTheLayerHoldsForAConnectionIsCounted) {
    std::uint16_t port = 0;
    auto server = listenOnFreePort(port);
    // The last fragment of every big packet to the server is lost on the way, every time it is sent.
    Relay relay(port, [](Relay::Direction direction, Bytes datagram) {
        if (direction == Relay::Direction::ToServer && datagram.size() > 4) {
            std::uint16_t header = 0;
            std::memcpy(&header, datagram.data(), 2);
            std::size_t at = (ntohs(header) & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0 ? 4 : 2;
            while (at < datagram.size()) {
                const std::uint8_t command = datagram[at] & ENET_PROTOCOL_COMMAND_MASK;
                const std::size_t size = enet_protocol_command_size(datagram[at]);
                if (size == 0 || at + size > datagram.size()) break;
                if (command == ENET_PROTOCOL_COMMAND_SEND_FRAGMENT) {
                    ENetProtocolSendFragment fragment;
                    std::memcpy(&fragment, datagram.data() + at, sizeof fragment);
                    const bool last = ntohl(fragment.fragmentNumber) + 1 == ntohl(fragment.fragmentCount);
                    if (last) return std::vector<Bytes>{};
                    at += ntohs(fragment.dataLength);
                } else if (command == ENET_PROTOCOL_COMMAND_SEND_RELIABLE) {
                    ENetProtocolSendReliable reliable;
                    std::memcpy(&reliable, datagram.data() + at, sizeof reliable);
                    at += ntohs(reliable.dataLength);
                }
                at += size;
            }
        }
        return std::vector<Bytes>{datagram};
    });
    std::vector<TransportEvent> events;
    HandSealed sender(relay.port(), "127.0.0.41");
    Driver driver;
    driver.add(*server, events);
    driver.add([&] {
        relay.pump();
        sender.raw.service();
    });
    ASSERT_TRUE(sender.open(driver));
    ASSERT_TRUE(driver.until([&] { return countEvents(events, TransportEvent::Connected) == 1; }));
    EXPECT_LT(udpReceiveState(*server).bytesHeld, 4096u);

    sender.piece();
    EXPECT_TRUE(driver.until([&] { return udpReceiveState(*server).bytesHeld >= kUdpPieceBytes; }))
        << udpReceiveState(*server).bytesHeld;
    EXPECT_EQ(countEvents(events, TransportEvent::Data), 0u);
}

}  // namespace
}  // namespace orvane
