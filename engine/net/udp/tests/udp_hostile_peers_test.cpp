// Peers that do not play by the rules: garbage, broken handshakes, floods of attempts, and someone
// on the path who reads, repeats or changes datagrams.

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/core/datamodel.h"
#include "engine/core/log.h"
#include "engine/net/network_client.h"
#include "engine/net/network_server.h"
#include "engine/net/udp/secure_channel.h"
#include "engine/net/udp/tests/udp_test_support.h"
#include "engine/net/udp/udp_transport.h"

namespace orvane {
namespace {

using namespace udptest;
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

TEST(UdpHostilePeers, GarbageDatagramsLeaveTheServerWorking) {
    Session session;
    // From an address of its own: attempts it seems to make count against that address only.
    const int attacker = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1);
    ASSERT_EQ(bind(attacker, reinterpret_cast<sockaddr*>(&source), sizeof source), 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target.sin_port = htons(session.port);
    std::mt19937 random(7);
    auto spray = [&] {
        for (int i = 0; i < 50; ++i) {
            Bytes datagram(random() % 1500);
            for (auto& b : datagram) b = static_cast<std::uint8_t>(random());
            // Some look like an attempt to connect, or like traffic of peer 0.
            if (datagram.size() > 4 && i % 5 == 0) datagram[0] = 0x0f, datagram[1] = 0xff, datagram[2] = 0x82;
            if (datagram.size() > 4 && i % 5 == 1) datagram[0] = 0x80, datagram[1] = 0x00;
            sendto(attacker, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof target);
        }
    };
    session.driver.add(spray);
    session.driver.run(200ms);
    session.openClient(session.port);
    ASSERT_TRUE(session.connected());
    ASSERT_TRUE(session.client->send(session.clientSide(), Bytes(5000, 3)));
    ASSERT_TRUE(session.driver.until([&] { return countEvents(session.serverEvents, TransportEvent::Data) == 1; }));
    ASSERT_TRUE(session.server->send(session.serverSide(), Bytes(10, 4)));
    ASSERT_TRUE(session.driver.until([&] { return countEvents(session.clientEvents, TransportEvent::Data) == 1; }));
    session.driver.run(200ms);
    EXPECT_EQ(session.serverEvents.size(), 2u) << "the garbage produced no event";
    close(attacker);
}

TEST(UdpHostilePeers, PeersThatBreakTheHandshakeAreDropped) {
    struct Case {
        const char* name;
        // What the peer sends once ENet has connected it, given its own key pair.
        std::function<std::vector<Bytes>(const KeyExchange&)> sends;
        bool seenByServer;  // the hello was good, so the server reported the connection
        const char* reason;
    };
    const std::vector<Case> cases{
        {"a short hello", [](const KeyExchange& k) { auto h = k.hello(); return std::vector<Bytes>{Bytes(h.begin(), h.begin() + 20)}; }, false, ""},
        {"a record instead of a hello", [](const KeyExchange&) { return std::vector<Bytes>{Bytes(60, 9)}; }, false, ""},
        {"a hello with a zero key", [](const KeyExchange& k) {
             auto h = k.hello();
             std::fill(h.begin() + 4, h.end(), 0);
             return std::vector<Bytes>{Bytes(h.begin(), h.end())};
         }, false, ""},
        {"a good hello, then garbage", [](const KeyExchange& k) {
             auto h = k.hello();
             return std::vector<Bytes>{Bytes(h.begin(), h.end()), Bytes(40, 1)};
         }, true, "A message failed its integrity check"},
        {"a good hello twice", [](const KeyExchange& k) {
             auto h = k.hello();
             return std::vector<Bytes>{Bytes(h.begin(), h.end()), Bytes(h.begin(), h.end())};
         }, true, "A message failed its integrity check"},
    };
    Session session;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.serverEvents.clear();
        RawPeers raw(1);
        KeyExchange keys;
        ENetPeer* peer = raw.connect(session.port);
        bool sent = false;
        Driver driver;
        driver.add(*session.server, session.serverEvents);
        driver.add([&] {
            raw.service();
            if (!raw.connected.empty() && !sent) {
                sent = true;
                for (const Bytes& b : c.sends(keys)) raw.send(peer, b);
            }
        });
        ASSERT_TRUE(driver.until([&] { return !raw.disconnected.empty(); }, 3s)) << "the peer was not dropped";
        driver.run(100ms);
        if (c.seenByServer) {
            ASSERT_EQ(session.serverEvents.size(), 2u);
            EXPECT_EQ(session.serverEvents[0].kind, TransportEvent::Connected);
            EXPECT_EQ(session.serverEvents[1].kind, TransportEvent::Disconnected);
            EXPECT_EQ(session.serverEvents[1].reason, c.reason);
        } else {
            EXPECT_TRUE(session.serverEvents.empty());
        }
    }
}

// A peer that sends the pieces of a packet larger than the largest one is dropped once its pieces
// pass that size: nothing of it reaches the owner, and the server holds no more than the limit.
TEST(UdpHostilePeers, PiecesBeyondTheLargestPacketEndTheConnection) {
    Session session;
    RawPeers raw(1);
    KeyExchange keys;
    ENetPeer* peer = raw.connect(session.port);
    Driver driver;
    driver.add(*session.server, session.serverEvents);
    driver.add([&] { raw.service(); });
    ASSERT_TRUE(driver.until([&] { return !raw.connected.empty() && !raw.received.empty(); }));
    const auto hello = keys.hello();
    raw.send(peer, Bytes(hello.begin(), hello.end()));
    const auto agreed = keys.agree(raw.received.front().second, true);
    ASSERT_TRUE(agreed);
    ASSERT_TRUE(driver.until([&] { return countEvents(session.serverEvents, TransportEvent::Connected) == 1; }));

    RecordSealer sealer(agreed->send);
    const Bytes piece(kMaxItemPayload, 5);
    std::size_t sent = 0;
    driver.add([&] {
        // A few pieces a round, as a sender that keeps within its window would.
        for (int i = 0; i < 4 && sent <= kUdpMaxPacketBytes && raw.disconnected.empty(); ++i) {
            Bytes plaintext;
            appendItem(plaintext, RecordKind::Part, piece);
            Bytes record(plaintext.size() + kTagBytes);
            ASSERT_TRUE(sealer.seal(plaintext, record.data()));
            raw.send(peer, record);
            sent += piece.size();
        }
    });
    ASSERT_TRUE(driver.until([&] { return countEvents(session.serverEvents, TransportEvent::Disconnected) == 1; }, 30s));
    EXPECT_EQ(countEvents(session.serverEvents, TransportEvent::Data), 0u);
    EXPECT_EQ(session.serverEvents.back().reason, "A message was larger than the connection takes");
}

// A peer still in its handshakes that makes the server buffer more than 4 KB is dropped at once;
// one that buffers less waits for the hello's own time-out. The bytes come as a packet in unreliable
// fragments, one of which the path loses: the rest wait for it, counted in full, and never arrive.
TEST(UdpHostilePeers, BytesBufferedDuringTheHandshakesAreBounded) {
    struct Case {
        std::size_t bytes;
        bool dropped;
    };
    for (const Case c : {Case{3000, false}, Case{8000, true}}) {
        SCOPED_TRACE(c.bytes);
        std::uint16_t port = 0;
        auto server = listenOnFreePort(port);
        bool armed = false;
        Relay relay(port, [&](Relay::Direction direction, Bytes datagram) {
            if (armed && direction == Relay::Direction::ToServer && datagram.size() > 1000) {
                armed = false;
                return std::vector<Bytes>{};
            }
            return std::vector<Bytes>{datagram};
        });
        RawPeers raw(1);
        ENetPeer* peer = raw.connect(relay.port());
        std::vector<TransportEvent> events;
        Driver driver;
        driver.add(*server, events);
        driver.add([&] {
            relay.pump();
            raw.service();
        });
        ASSERT_TRUE(driver.until([&] { return !raw.connected.empty(); }));
        armed = true;
        enet_peer_send(peer, 0, enet_packet_create(Bytes(c.bytes, 7).data(), c.bytes, ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT));
        enet_host_flush(raw.host);
        // Well inside the hello's 5 s.
        driver.until([&] { return !raw.disconnected.empty(); }, 1s);
        EXPECT_FALSE(armed) << "no fragment was lost";
        EXPECT_EQ(!raw.disconnected.empty(), c.dropped);
        EXPECT_TRUE(events.empty());
    }
}

// A flood of attempts that never finish, from 70 addresses: at most 4 from each and 256 in all
// hold a slot, each for the attempt time-out only, and a real client gets in afterwards.
TEST(UdpHostilePeers, StalledAttemptsAreCappedPerSenderAndInAllAndExpire) {
    Session session;
    std::vector<std::unique_ptr<RawPeers>> senders;
    for (int i = 0; i < 70; ++i) {
        senders.push_back(std::make_unique<RawPeers>(8, fmt::format("127.0.0.{}", 10 + i)));
        for (int j = 0; j < 8; ++j) ASSERT_NE(senders.back()->connect(session.port), nullptr);
    }
    session.driver.add([&] {
        for (auto& sender : senders) sender->service();
    });
    session.driver.run(1s);
    std::size_t admitted = 0;
    for (const auto& sender : senders) {
        EXPECT_LE(sender->connected.size(), 4u);
        admitted += sender->connected.size();
    }
    EXPECT_GT(admitted, 0u);
    EXPECT_LE(admitted, 256u);

    ASSERT_TRUE(session.driver.until([&] {
        return std::all_of(senders.begin(), senders.end(), [](const auto& sender) {
            return sender->disconnected.size() == sender->connected.size();
        });
    }, 8s)) << "stalled handshakes were not dropped";
    senders.clear();

    session.openClient(session.port);
    ASSERT_TRUE(session.connected());
    EXPECT_EQ(session.serverEvents.size(), 1u) << "only the real client was ever reported";
}

// One address sending 64 connect attempts every 200 ms cannot keep a player from another address
// out.
TEST(UdpHostilePeers, OneSenderCannotLockOthersOut) {
    Session session;
    std::unique_ptr<RawPeers> attacker;
    auto lastVolley = std::chrono::steady_clock::now() - 1s;
    session.driver.add([&] {
        if (std::chrono::steady_clock::now() - lastVolley >= 200ms) {
            lastVolley = std::chrono::steady_clock::now();
            attacker = std::make_unique<RawPeers>(64, "127.0.0.2");
            for (int i = 0; i < 64; ++i) attacker->connect(session.port);
        }
        attacker->service();
    });
    session.driver.run(500ms);
    session.openClient(session.port);
    EXPECT_TRUE(session.connected());
}

// 100,000 random datagrams at a game server while a player plays: the player stays.
// A sender of more than 200 datagrams a second that belong to no connection is ignored, and says
// so once; one that sends fewer is not, and the connection of a player on the same address carries
// on.
TEST(UdpHostilePeers, ASenderOfJunkIsIgnoredForAWhile) {
    Session session;
    session.openClient(session.port);
    ASSERT_TRUE(session.connected());
    std::vector<std::string> warnings;
    const int sink = log::addSink([&](log::Level level, std::string_view text) {
        if (level == log::Level::Warn) warnings.emplace_back(text);
    });
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target.sin_port = htons(session.port);
    struct Sender {
        int count;
        bool ignored;
        int socket = -1;
        std::uint16_t port = 0;
    };
    std::vector<Sender> senders{{300, true}, {150, false}};
    for (Sender& s : senders) {
        s.socket = socket(AF_INET, SOCK_DGRAM, 0);
        // Addressed to no peer, and no connect command.
        const Bytes junk{0x0F, 0xFF, 0x07, 0x00, 0x01, 0x02};
        for (int i = 0; i < s.count; ++i)
            sendto(s.socket, junk.data(), junk.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof target);
        sockaddr_in own{};
        socklen_t length = sizeof own;
        getsockname(s.socket, reinterpret_cast<sockaddr*>(&own), &length);
        s.port = ntohs(own.sin_port);
    }
    session.driver.run(300ms);
    ASSERT_TRUE(session.client->send(session.clientSide(), Bytes{42}));
    ASSERT_TRUE(session.driver.until([&] { return countEvents(session.serverEvents, TransportEvent::Data) == 1; }));
    log::removeSink(sink);
    for (const Sender& s : senders) {
        const std::string line = fmt::format(
            "Networking: ignoring 127.0.0.1:{} for 10 s: it sends datagrams that belong to no connection", s.port);
        EXPECT_EQ(std::count(warnings.begin(), warnings.end(), line), s.ignored ? 1 : 0) << s.count;
        close(s.socket);
    }
    EXPECT_EQ(countEvents(session.serverEvents, TransportEvent::Disconnected), 0u);
}

TEST(UdpHostilePeers, AFloodOfRandomDatagramsKicksNoPlayer) {
    PlayedGame game(DataModel::create());
    ASSERT_TRUE(game.playing());
    NetworkClient& player = *game.player;
    Driver& driver = game.driver;
    const std::uint16_t port = game.port;

    // From the player's own address, as a neighbour behind the same router would.
    const int attacker = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target.sin_port = htons(port);
    // As fast as a thread of its own can send them, while the server and the player tick.
    std::atomic<bool> done{false};
    std::thread flood([&] {
        std::mt19937 random(11);
        for (int sent = 0; sent < 100000; ++sent) {
            Bytes datagram(random() % 1400);
            for (auto& b : datagram) b = static_cast<std::uint8_t>(random());
            sendto(attacker, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof target);
        }
        done = true;
    });
    driver.until([&] { return done.load() || player.state != NetworkClient::Playing; }, 60s);
    flood.join();
    driver.run(2s);
    close(attacker);
    EXPECT_EQ(player.state, NetworkClient::Playing) << player.disconnectReason;
}

// A server end and a client end that reaches it through a relay.
struct RelayedSession {
    explicit RelayedSession(Relay::Filter filter) : server(listenOnFreePort(serverPort)), relay(serverPort, std::move(filter)) {
        std::string error;
        client = connectUdp(localAddress(relay.port()), error);
        driver.add(*server, serverEvents);
        driver.add(*client, clientEvents);
        driver.add([this] { relay.pump(); });
    }

    bool connected() {
        return driver.until([&] { return !serverEvents.empty() && !clientEvents.empty(); });
    }
    std::uint32_t clientSide() const { return clientEvents.at(0).connection; }
    std::uint32_t serverSide() const { return serverEvents.at(0).connection; }

    std::uint16_t serverPort = 0;
    std::unique_ptr<Transport> server;
    Relay relay;
    std::unique_ptr<Transport> client;
    std::vector<TransportEvent> serverEvents, clientEvents;
    Driver driver;
};

std::vector<Bytes> packetsOf(const std::vector<TransportEvent>& events) {
    std::vector<Bytes> out;
    for (const auto& e : events) {
        if (e.kind == TransportEvent::Data) out.push_back(e.data);
    }
    return out;
}

TEST(UdpOnPath, NothingCrossesTheWireInClear) {
    std::vector<Bytes> seen;
    RelayedSession session([&](Relay::Direction, Bytes datagram) {
        seen.push_back(datagram);
        return std::vector<Bytes>{datagram};
    });
    ASSERT_TRUE(session.connected());

    std::string secret;
    for (int i = 0; i < 20; ++i) secret += "secret-marker-" + std::to_string(i);
    ASSERT_TRUE(session.client->send(session.clientSide(), bytesOf(secret)));
    ASSERT_TRUE(session.driver.until([&] { return session.serverEvents.size() == 2; }));
    ASSERT_TRUE(session.server->send(session.serverSide(), session.serverEvents[1].data));
    session.server->disconnect(session.serverSide(), "Kicked: secret-reason");
    ASSERT_TRUE(session.driver.until([&] { return session.clientEvents.size() == 3; }));
    EXPECT_EQ(session.clientEvents[1].data, bytesOf(secret));
    EXPECT_EQ(session.clientEvents[2].reason, "Kicked: secret-reason");

    for (const Bytes& datagram : seen) {
        const std::string text(datagram.begin(), datagram.end());
        EXPECT_EQ(text.find("secret-"), std::string::npos);
    }
}

TEST(UdpOnPath, RepeatedDatagramsChangeNothing) {
    RelayedSession session([](Relay::Direction, Bytes datagram) { return std::vector<Bytes>{datagram, datagram}; });
    ASSERT_TRUE(session.connected());

    std::vector<Bytes> sent;
    for (std::size_t i = 0; i < 40; ++i) {
        sent.push_back(Bytes(i % 4 == 0 ? 3000 : 20 + i, static_cast<std::uint8_t>(i)));
        ASSERT_TRUE(session.client->send(session.clientSide(), sent.back()));
        ASSERT_TRUE(session.server->send(session.serverSide(), sent.back()));
    }
    ASSERT_TRUE(session.driver.until([&] {
        return packetsOf(session.serverEvents).size() >= 40 && packetsOf(session.clientEvents).size() >= 40;
    }));
    session.driver.run(200ms);
    EXPECT_EQ(packetsOf(session.serverEvents), sent);
    EXPECT_EQ(packetsOf(session.clientEvents), sent);
    EXPECT_EQ(countEvents(session.serverEvents, TransportEvent::Disconnected), 0u);
    EXPECT_EQ(countEvents(session.clientEvents, TransportEvent::Disconnected), 0u);
}

TEST(UdpOnPath, AnAlteredDatagramEndsTheConnectionUndelivered) {
    bool armed = false;
    RelayedSession session([&](Relay::Direction direction, Bytes datagram) {
        if (armed && direction == Relay::Direction::ToServer && datagram.size() > 1000) {
            datagram.back() ^= 0x01;
            armed = false;
        }
        return std::vector<Bytes>{datagram};
    });
    ASSERT_TRUE(session.connected());

    armed = true;
    ASSERT_TRUE(session.client->send(session.clientSide(), Bytes(1200, 5)));
    ASSERT_TRUE(session.driver.until([&] { return session.serverEvents.size() == 2 && session.clientEvents.size() == 2; }));
    EXPECT_FALSE(armed);
    EXPECT_EQ(session.serverEvents[1].kind, TransportEvent::Disconnected);
    EXPECT_EQ(session.serverEvents[1].reason, "A message failed its integrity check");
    EXPECT_EQ(session.clientEvents[1].kind, TransportEvent::Disconnected);
    EXPECT_EQ(session.clientEvents[1].reason, "Lost the connection to the server");
}

}  // namespace
}  // namespace orvane
