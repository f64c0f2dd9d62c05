/*
 * Exercises the UDP ends over loopback sockets: address parsing, the count of networking users,
 * failed attempts, size limits, packets sent in pieces and a server end that fills up. The
 * connected tests open a server on a free port, point a client at it and let a Driver poll both
 * until a condition holds, with events gathering in a vector for each end. The first event of an
 * end carries the connection id that later sends need, so a test waits for it before sending. The
 * networking count belongs to the whole process, so a test that expects zero needs the ends made
 * before it to be gone.
 */
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/datamodel.h"
#include "engine/core/log.h"
#include "engine/core/remote_event.h"
#include "engine/core/script.h"
#include "engine/net/network_client.h"
#include "engine/net/network_server.h"
#include "engine/net/tests/transport_contract.h"
#include "engine/net/udp/secure_channel.h"
#include "engine/net/udp/tests/udp_test_support.h"
#include "engine/net/udp/udp_transport.h"

namespace orvane {
namespace {

using namespace udptest;

// Both lambdas hold the same heap cell for the port: listen has it filled in with the port it got,
// and connect reads it later. Listen must therefore run first; until then the cell holds 0, which
// is no port to connect to. The shared_ptr keeps the cell alive after this function returns.
TransportSetup udpSetup() {
    auto port = std::make_shared<std::uint16_t>(0);
    TransportSetup setup;
    setup.name = "Udp";
    setup.listen = [port] { return listenOnFreePort(*port); };
    setup.connect = [port](Transport&) {
        std::string error;
        auto client = connectUdp(localAddress(*port), error);
        EXPECT_TRUE(client) << error;
        return client;
    };
    setup.largestPacket = kUdpMaxPacketBytes;
    setup.quietPeriod = 150ms;
    return setup;
}

// Copies of the setup share one port cell, so a test that listens overwrites the port left by the
// test before it.
INSTANTIATE_TEST_SUITE_P(Udp, TransportContract, ::testing::Values(udpSetup()), transportSetupName);

TEST(UdpAddress, ReadsAnAddressWithAPortAndNothingElse) {
    struct Case {
        const char* text;
        std::optional<std::string> host;  // as printed back; empty when refused
        std::uint16_t port = 0;
    };
    // The refused rows mark the edges of the parser: 65535 passes and 65536 does not, port 0 is no
    // port, and a sign, a leading space or a trailing letter spoils the text. An IPv6 address
    // needs its brackets, as "::1:27015" splits at the last colon into "::1", which is no IPv4
    // address. The name localhost counts in lower case and with a port.
    const std::vector<Case> cases{
        {"203.0.113.5:27015", "203.0.113.5", 27015},
        {"localhost:27015", "127.0.0.1", 27015},
        {"127.0.0.1:1", "127.0.0.1", 1},
        {"203.0.113.5:65535", "203.0.113.5", 65535},
        {"[::1]:27015", "::1", 27015},
        {"[2001:db8::7]:443", "2001:db8::7", 443},
        {"203.0.113.5", std::nullopt},
        {"203.0.113.5:0", std::nullopt},
        {"203.0.113.5:", std::nullopt},
        {"203.0.113.5:65536", std::nullopt},
        {"203.0.113.5:27015x", std::nullopt},
        {"203.0.113.5:+1", std::nullopt},
        {" 203.0.113.5:27015", std::nullopt},
        {"203.0.113:27015", std::nullopt},
        {"localhost", std::nullopt},
        {"localhost:", std::nullopt},
        {"LOCALHOST:27015", std::nullopt},
        {"Localhost:27015", std::nullopt},
        {"example.com:27015", std::nullopt},
        {"::1", std::nullopt},
        {"[::1]", std::nullopt},
        {"[::1]:0", std::nullopt},
        {"::1:27015", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto parsed = parseUdpAddress(c.text);
        // An ASSERT, because the lines below read both optionals: once the two agree, a parsed
        // address means that the row has a host to compare with.
        ASSERT_EQ(parsed.has_value(), c.host.has_value()) << c.text;
        if (!parsed) continue;
        char printed[64] = {};
        inet_ntop(parsed->ipv6 ? AF_INET6 : AF_INET, parsed->bytes, printed, sizeof printed);
        EXPECT_EQ(printed, *c.host) << c.text;
        EXPECT_EQ(parsed->port, c.port) << c.text;
    }
}

// The messages repeat the text exactly as the caller wrote it, before any rewriting by the parser.
// The unbracketed failures share one message, while a well formed IPv6 address gets its own, since
// there the text is right and the reach is not.
TEST(ConnectUdp, RefusesWhatItCannotConnectToQuotingTheCallersText) {
    const std::vector<std::pair<const char*, std::string>> cases{
        {"LOCALHOST:27015", "\"LOCALHOST:27015\" is not an address like 203.0.113.5:27015"},
        {"example.com:27015", "\"example.com:27015\" is not an address like 203.0.113.5:27015"},
        {"203.0.113.5", "\"203.0.113.5\" is not an address like 203.0.113.5:27015"},
        {"203.0.113.5:0", "\"203.0.113.5:0\" is not an address like 203.0.113.5:27015"},
        // Well formed, but this layer reaches IPv4 addresses only.
        {"[::1]:27015", "\"[::1]:27015\" is an IPv6 address: Orvane reaches servers over IPv4 only, at an "
                        "address like 203.0.113.5:27015"},
        {"[2001:db8::7]:443", "\"[2001:db8::7]:443\" is an IPv6 address: Orvane reaches servers over IPv4 only, "
                              "at an address like 203.0.113.5:27015"},
    };
    for (const auto& [address, message] : cases) {
        std::string error;
        EXPECT_EQ(connectUdp(address, error), nullptr) << address;
        EXPECT_EQ(error, message);
        EXPECT_EQ(networkingUsers(), 0) << "a failed end releases the networking it started";
    }
}

// A client end given a local address sends from it; one that is not an address is refused.
TEST(ConnectUdp, SendsFromTheLocalAddressItIsGiven) {
    // A plain socket plays the server, because the test needs the source address of a raw datagram
    // and no answer to it.
    const int listener = socket(AF_INET, SOCK_DGRAM, 0);
    // The port stays 0, so the system picks a free one at bind; getsockname then reads back which.
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0);
    socklen_t length = sizeof bound;
    getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length);
    // Five seconds at most: if no datagram comes, recvfrom returns -1 and the assertion fails
    // instead of the test hanging.
    timeval wait{5, 0};
    setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

    std::string error;
    auto client = connectUdp(localAddress(ntohs(bound.sin_port)), error, "127.0.0.9");
    ASSERT_TRUE(client) << error;
    std::vector<TransportEvent> events;
    // Polling lets ENet put its connection attempt on the wire. No Connected can follow, as the
    // listener never replies.
    client->poll(events);
    std::uint8_t datagram[1500];
    sockaddr_in sender{};
    length = sizeof sender;
    ASSERT_GT(recvfrom(listener, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&sender), &length), 0);
    char printed[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &sender.sin_addr, printed, sizeof printed);
    EXPECT_STREQ(printed, "127.0.0.9");
    close(listener);
    // The living client counts as a user of networking, so it has to go before the count is
    // compared with 0 at the end.
    client.reset();

    EXPECT_EQ(connectUdp("127.0.0.1:27015", error, "nowhere"), nullptr);
    EXPECT_EQ(error, "\"nowhere\" is not a local IPv4 address");
    EXPECT_EQ(networkingUsers(), 0);
}

// Follows the count through its life: two ends make 2, dropping one leaves 1, a failed connect in
// between leaves it at 1, and dropping the last gives 0. A further end then brings it back to 1.
TEST(Networking, StartsWithTheFirstEndAndStopsAfterTheLast) {
    std::string error;
    ASSERT_EQ(networkingUsers(), 0);
    // Nobody has to answer at this address: an end counts from the moment it is made, connected or
    // not, and none here is polled.
    auto first = connectUdp("203.0.113.5:27015", error);
    auto second = connectUdp("localhost:27015", error);
    ASSERT_TRUE(first && second) << error;
    EXPECT_EQ(networkingUsers(), 2);
    first.reset();
    EXPECT_EQ(networkingUsers(), 1);
    // A failure while another end lives must give back no more than it took; one release too many
    // would stop networking under the second end.
    EXPECT_EQ(connectUdp("nowhere", error), nullptr);
    EXPECT_EQ(networkingUsers(), 1);
    second.reset();
    EXPECT_EQ(networkingUsers(), 0);

    // And a later end starts it again.
    auto third = connectUdp("203.0.113.5:27015", error);
    EXPECT_EQ(networkingUsers(), 1);
}

TEST(ListenUdp, FailsOnAPortThatIsTaken) {
    // Takes a port first by binding to port 0 on every local address, which leaves the choice to
    // the system, and holds it open until the checks are done.
    const int holder = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    const std::uint16_t port = ntohs(address.sin_port);

    std::string error;
    EXPECT_EQ(listenUdp(port, error), nullptr);
    EXPECT_EQ(error, "Could not listen on UDP port " + std::to_string(port));
    // The failed listen must undo its own start of networking, just as a failed connect does.
    EXPECT_EQ(networkingUsers(), 0);
    close(holder);
}

// A server that ENet lets in but that ends the attempt in one of the ways below.
TEST(UdpClientEnd, AnAttemptThatFailsYieldsOnlyDisconnected) {
    struct Case {
        const char* name;
        std::optional<std::vector<std::uint8_t>> hello;  // empty: drop the peer at once
        const char* reason;
    };
    const std::vector<Case> cases{
        {"dropped at once", std::nullopt, "Could not reach the server"},
        {"a hello too short", std::vector<std::uint8_t>(10, 'O'), "The encryption handshake failed"},
        {"a hello with a zero key", [] {
             // Keeps the first 4 bytes of a real hello and overwrites the rest, so the message has
             // the length and the opening bytes that KeyExchange gives it.
             auto hello = KeyExchange().hello();
             std::fill(hello.begin() + 4, hello.end(), 0);
             return std::vector<std::uint8_t>(hello.begin(), hello.end());
         }(), "The encryption handshake failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ENetAddress address{};
        address.host = ENET_HOST_ANY;
        address.port = 0;
        std::uint16_t port = 0;
        ENetHost* fake = nullptr;
        std::string error;
        auto client = [&]() -> std::unique_ptr<Transport> {
            // A client end first, so that ENet is started for the fake server too.
            RawPeers probe(1);
            // Tries random ports from 20000 to 59999 (the remainder is at most 39999). A port in
            // use makes enet_host_create return null, and the loop moves on to another, at most 50
            // times.
            for (int attempt = 0; attempt < 50 && fake == nullptr; ++attempt) {
                address.port = static_cast<std::uint16_t>(20000 + (std::rand() % 40000));
                fake = enet_host_create(&address, 4, 1, 0, 0);
            }
            port = address.port;
            // The client is built before probe is destroyed at the end of the lambda, so the count
            // of users does not touch zero in between and ENet stays started for the fake host.
            return connectUdp(localAddress(port), error);
        }();
        ASSERT_TRUE(client) << error;
        ASSERT_NE(fake, nullptr);

        std::vector<TransportEvent> events;
        Driver driver;
        driver.add(*client, events);
        // The fake server is a bare ENet host, so the Driver gets a step that serves it by hand. A
        // timeout of 0 keeps each step from blocking, and the loop drains the events that are
        // ready.
        driver.add([&] {
            ENetEvent event;
            while (enet_host_service(fake, &event, 0) > 0) {
                if (event.type == ENET_EVENT_TYPE_CONNECT) {
                    if (!c.hello) {
                        enet_peer_disconnect_now(event.peer, 0);
                    } else {
                        // A packet that was sent belongs to ENet, which frees it; a received one
                        // belongs to the receiver, hence the destroy below.
                        enet_peer_send(event.peer, 0,
                                       enet_packet_create(c.hello->data(), c.hello->size(), ENET_PACKET_FLAG_RELIABLE));
                    }
                }
                if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
            }
        });
        ASSERT_TRUE(driver.until([&] { return !events.empty(); }));
        // Keeps polling after the first event, so that a second one, such as a late Connected or a
        // repeated Disconnected, would show up in the size check.
        driver.run(200ms);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, TransportEvent::Disconnected);
        EXPECT_EQ(events[0].reason, c.reason);
        client.reset();
        enet_host_destroy(fake);
    }
}

// Puts a packet on its way to the client and then has the client leave before it polls again. The
// packet arrives at an end that has already disconnected and must not surface as an event.
TEST(UdpClientEnd, AfterItsOwnDisconnectPollYieldsNothing) {
    std::uint16_t port = 0;
    auto server = listenOnFreePort(port);
    std::string error;
    auto client = connectUdp(localAddress(port), error);
    ASSERT_TRUE(server && client);
    std::vector<TransportEvent> serverEvents, clientEvents;
    Driver driver;
    driver.add(*server, serverEvents);
    driver.add(*client, clientEvents);
    ASSERT_TRUE(driver.until([&] { return !serverEvents.empty() && !clientEvents.empty(); }));

    ASSERT_TRUE(server->send(serverEvents[0].connection, std::vector<std::uint8_t>(100, 1)));
    server->poll(serverEvents);  // the packet leaves
    client->disconnect(clientEvents[0].connection, "Leaving");
    // Drops the Connected from the start, so anything in the vector after the run below came after
    // the disconnect.
    clientEvents.clear();
    driver.run(300ms);
    EXPECT_TRUE(clientEvents.empty());
    EXPECT_EQ(serverEvents.back().kind, TransportEvent::Disconnected);
    EXPECT_EQ(serverEvents.back().reason, "Leaving");
}

TEST(UdpEnds, RefuseAPacketOverTheLimitAndSayWhy) {
    std::uint16_t port = 0;
    auto server = listenOnFreePort(port);
    std::string error;
    auto client = connectUdp(localAddress(port), error);
    std::vector<TransportEvent> serverEvents, clientEvents;
    Driver driver;
    driver.add(*server, serverEvents);
    driver.add(*client, clientEvents);
    ASSERT_TRUE(driver.until([&] { return !serverEvents.empty() && !clientEvents.empty(); }));

    std::vector<std::string> warnings;
    // The sink writes to a local vector, so it must be removed before this test returns. The two
    // checks in between are EXPECTs, which carry on after a failure, and so the removal is
    // reached.
    const int sink = log::addSink([&](log::Level level, std::string_view text) {
        if (level == log::Level::Warn) warnings.emplace_back(text);
    });
    // One byte over the limit is the smallest packet that must be refused; the send further down
    // uses exactly the limit and must arrive.
    const std::vector<std::uint8_t> tooLarge(kUdpMaxPacketBytes + 1, 7);
    EXPECT_FALSE(client->send(clientEvents[0].connection, tooLarge));
    EXPECT_FALSE(server->send(serverEvents[0].connection, tooLarge));
    log::removeSink(sink);
    // Two equal lines, one from each end's refused send.
    EXPECT_EQ(warnings, (std::vector<std::string>(2, "Networking: send failed (result 1)")));

    // The connection carries on.
    ASSERT_TRUE(client->send(clientEvents[0].connection, std::vector<std::uint8_t>(kUdpMaxPacketBytes, 7)));
    ASSERT_TRUE(driver.until([&] { return countEvents(serverEvents, TransportEvent::Data) == 1; }));
}

// Packets larger than a piece travel in pieces, in both directions, and arrive whole and in order
// among small packets sent in the same poll.
TEST(UdpEnds, PacketsLargerThanAPieceArriveWholeAmongSmallOnes) {
    Session session;
    session.openClient(session.port);
    ASSERT_TRUE(session.connected());
    std::vector<TransportEvent>& serverEvents = session.serverEvents;
    std::vector<TransportEvent>& clientEvents = session.clientEvents;
    // The sizes sit around the piece boundary: one byte less, exact, one more, and five pieces
    // plus 17 bytes, which needs at least six. The tiny and empty packets between them would
    // overtake a large one if order were lost.
    const std::vector<std::size_t> sizes{3, kUdpPieceBytes - 1, kUdpPieceBytes, 1, kUdpPieceBytes + 1, 0,
                                         5 * kUdpPieceBytes + 17, 2};
    std::vector<std::vector<std::uint8_t>> packets;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        std::vector<std::uint8_t> packet(sizes[i]);
        // Byte b of packet i is b * 31 + i, cut to 8 bits: packet 0 runs 0, 31, 62 and packet 4
        // starts at 4. Non-empty packets therefore start with different bytes, and one delivered
        // in the place of another is noticed.
        for (std::size_t b = 0; b < packet.size(); ++b) packet[b] = static_cast<std::uint8_t>(b * 31 + i);
        packets.push_back(std::move(packet));
    }
    const std::pair<Transport*, std::uint32_t> senders[] = {{session.client.get(), session.clientSide()},
                                                             {session.server.get(), session.serverSide()}};
    for (const auto& [end, connection] : senders)
        for (const auto& packet : packets) ASSERT_TRUE(end->send(connection, packet));
    // Waits for the counts first; the comparison below then covers size, content and order in one
    // go.
    ASSERT_TRUE(session.driver.until([&] {
        return countEvents(serverEvents, TransportEvent::Data) == packets.size() &&
               countEvents(clientEvents, TransportEvent::Data) == packets.size();
    }));
    for (const auto* events : {&serverEvents, &clientEvents}) {
        std::vector<std::vector<std::uint8_t>> received;
        for (const TransportEvent& e : *events)
            if (e.kind == TransportEvent::Data) received.push_back(e.data);
        EXPECT_TRUE(received == packets);
    }
}

// A game whose LocalScript takes 300 KB is joined over UDP, and a server script's event of 360 KB
// of text reaches the player, who stays.
TEST(UdpEnds, AGameWithMessagesOverAPieceIsPlayedOverUdp) {
    auto game = DataModel::create();
    auto local = std::make_shared<LocalScript>();
    local->setSource("--" + std::string(300000, 'x'));
    local->setParent(game->getService("StarterPlayer"));
    auto event = std::make_shared<RemoteEvent>();
    event->setParent(game->getService("ReplicatedStorage"));
    // Made after the script and the event have their places, so that the joining player receives
    // both as part of the game.
    PlayedGame played(game);
    NetworkClient& player = *played.player;
    Driver& driver = played.driver;
    ASSERT_TRUE(played.playing()) << player.disconnectReason;
    std::shared_ptr<RemoteEvent> replica;
    // The player has its own DataModel, in which the event is a separate object. It is found by
    // its type, and the handler must be connected to it and not to the server's event.
    for (const InstancePtr& child : player.dataModel->getService("ReplicatedStorage")->children().toVector())
        if (auto found = std::dynamic_pointer_cast<RemoteEvent>(child)) replica = found;
    ASSERT_NE(replica, nullptr);
    std::size_t heard = 0;
    replica->OnClientEvent.connect([&](const ValueList& args) { heard = std::get<std::string>(args[0]).size(); });
    EXPECT_EQ(event->fireAllClients({Value(std::string(360000, 'e'))}), "");
    EXPECT_TRUE(driver.until([&] { return heard == 360000; }));
    // Half a second more of polling, to see that the player is still in the game after the large
    // message and not merely at the moment it arrived.
    driver.run(500ms);
    EXPECT_EQ(player.state, NetworkClient::Playing) << player.disconnectReason;
}

// A client that polls seldom (a player drawing few frames a second) gets far more than the
// reliable layer's own window of 64 KiB per poll: the server keeps as much in flight to it as the
// client's socket can hold between two polls. Here the server polls a dozen times for each poll of
// the client, and 2 MB would take 32 client polls in windows of 64 KiB.
TEST(UdpEnds, AClientThatPollsSeldomGetsMoreThanTheReliableWindowPerPoll) {
    {
        // The client end's socket asks for 8 MB; the system may grant less.
        const int probe = socket(AF_INET, SOCK_DGRAM, 0);
        int bytes = 8 << 20;
        // The forcing option passes the system's limit but needs a privilege; without it the plain
        // option is used, which the limit caps.
        if (setsockopt(probe, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
            setsockopt(probe, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
        int granted = 0;
        socklen_t length = sizeof granted;
        // Linux reports twice the size that was set, for its own bookkeeping, so the 4 MB compared
        // below is in those doubled bytes.
        getsockopt(probe, SOL_SOCKET, SO_RCVBUF, &granted, &length);
        close(probe);
        if (granted < (4 << 20)) GTEST_SKIP() << "this system grants a socket only " << granted << " bytes";
    }
    Session session;
    session.openClient(session.port);
    ASSERT_TRUE(session.connected());
    constexpr std::size_t kPackets = 2000;
    const std::vector<std::uint8_t> packet(1000, 7);
    // The 2000 packets of 1000 bytes are queued before the first poll, so the sender always has
    // more to give and the pace depends on what may be in flight.
    for (std::size_t i = 0; i < kPackets; ++i) ASSERT_TRUE(session.server->send(session.serverSide(), packet));

    std::vector<TransportEvent> events;
    int clientPolls = 0;
    std::size_t received = 0;
    // The limit of 40 client polls ends the loop if packets stop coming; the count after it then
    // fails the test.
    while (received < kPackets && clientPolls < 40) {
        for (int i = 0; i < 12; ++i) {
            session.server->poll(session.serverEvents);
            std::this_thread::sleep_for(1ms);
        }
        events.clear();
        session.client->poll(events);
        ++clientPolls;
        received += countEvents(events, TransportEvent::Data);
    }
    EXPECT_EQ(received, kPackets);
    // Eight polls for 2000 packets means at least 250 packets, or 250,000 bytes, in an average
    // poll: nearly four times 64 KiB.
    EXPECT_LE(clientPolls, 8);
}

// A server end is busy while more waits for a client than goes out before the client's next
// acknowledgements, and no longer once the client has read it; send still takes packets meanwhile.
TEST(UdpEnds, AServerEndIsBusyWhileMoreThanTwoWindowsWaitForTheClient) {
    Session session;
    session.openClient(session.port);
    ASSERT_TRUE(session.connected());
    Transport& server = *session.server;
    EXPECT_FALSE(server.busy(session.serverSide()));
    // An id that belongs to no connection is simply not busy.
    EXPECT_FALSE(server.busy(session.serverSide() + 1));
    const std::vector<std::uint8_t> packet(64 * 1024, 3);
    std::size_t sent = 0;
    // The client is not polled in this loop, so it acknowledges nothing and the waiting bytes pile
    // up until the end reports busy. The limit of 200 packets, 12.5 MiB, stops the loop if it
    // never does.
    while (!server.busy(session.serverSide()) && sent < 200) {
        ASSERT_TRUE(server.send(session.serverSide(), packet));
        ++sent;
        server.poll(session.serverEvents);
    }
    ASSERT_TRUE(server.busy(session.serverSide()));
    // Busy is advice to the caller and not a refusal: this packet is accepted, and it is counted
    // in the total that the client must receive.
    ASSERT_TRUE(server.send(session.serverSide(), packet));
    ++sent;
    EXPECT_TRUE(session.driver.until([&] { return countEvents(session.clientEvents, TransportEvent::Data) == sent; }));
    EXPECT_TRUE(session.driver.until([&] { return !server.busy(session.serverSide()); }));
}

TEST(UdpServerEnd, ConnectionsOpenedInOnePollComeBeforeAnyPacket) {
    std::uint16_t port = 0;
    auto server = listenOnFreePort(port);
    std::string error;
    auto first = connectUdp(localAddress(port), error);
    auto second = connectUdp(localAddress(port), error);
    std::vector<TransportEvent> firstEvents, secondEvents;
    std::vector<std::vector<TransportEvent>> serverPolls;
    // The server polls seldom, so that much arrives between two of its polls; the clients send as
    // soon as they are connected.
    auto lastServerPoll = std::chrono::steady_clock::now();
    Driver driver;
    driver.add([&] {
        if (std::chrono::steady_clock::now() - lastServerPoll < 40ms) return;
        lastServerPoll = std::chrono::steady_clock::now();
        // Each server poll gets its own vector, because the promised order holds within one poll
        // and could not be checked in a joined list.
        serverPolls.emplace_back();
        server->poll(serverPolls.back());
    });
    for (auto [client, events] : {std::pair{first.get(), &firstEvents}, std::pair{second.get(), &secondEvents}}) {
        // Captures the two pointers by value, since the loop's bindings end with each pass while
        // the Driver keeps the step.
        driver.add([client, events] {
            const bool wasConnected = !events->empty();
            client->poll(*events);
            // Sends on the very poll that first brings an event, so that the packet can reach the
            // server within the same 40 ms gap as the other client's connection.
            if (!wasConnected && !events->empty()) client->send(events->front().connection, std::vector<std::uint8_t>{1});
        });
    }
    std::size_t packets = 0;
    ASSERT_TRUE(driver.until([&] {
        // Counted afresh each time, as the condition runs many times over the same stored polls.
        packets = 0;
        for (const auto& poll : serverPolls) packets += countEvents(poll, TransportEvent::Data);
        return packets == 2;
    }));
    std::size_t opened = 0;
    for (const auto& poll : serverPolls) {
        // Starts over for each poll: a Connected may well follow data from an earlier poll.
        bool seenData = false;
        for (const auto& e : poll) {
            if (e.kind == TransportEvent::Data) seenData = true;
            if (e.kind == TransportEvent::Connected) {
                EXPECT_FALSE(seenData) << "a Connected after a packet in one poll";
                ++opened;
            }
        }
    }
    EXPECT_EQ(opened, 2u);
}

}  // namespace
}  // namespace orvane
