/*
 * Puts a server end and its clients through connecting, sending, closing and destruction, and
 * checks the events each side reports for whichever transport the suite is instantiated with. Each
 * test builds a Network from its parameter, adds clients and waits until both ends have reported
 * the connection, then sends on the transports directly. Network polls into the event list of each
 * End, which keeps its whole history, and the checks read that history. A wait for the expected
 * events is often followed by settling, because a duplicate or stray event could arrive after
 * them.
 */
#include "engine/net/tests/transport_contract.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <thread>
#include <vector>

namespace orvane {

// GoogleTest appends this to the test name, so `name` must be non-empty, unique within the
// instantiation, and made of letters, digits and underscores.
std::string transportSetupName(const ::testing::TestParamInfo<TransportSetup>& info) { return info.param.name; }

// GoogleTest finds this overload through the argument's namespace and uses it to print the
// parameter in failure messages.
void PrintTo(const TransportSetup& setup, std::ostream* out) { *out << setup.name; }

namespace {

using Packet = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// A packet whose bytes depend on its size and a tag, so that a swapped, cut or mixed-up packet
// never compares equal to the one expected.
Packet makePacket(std::size_t size, std::uint8_t tag) {
    Packet packet(size);
    // The step of 7 repeats every 256 bytes, so `i >> 8` shifts each following block by one. With
    // tag 1, byte 0 is 31 and byte 256 is 31 + 1792 + 1 = 1824, which is 32 in eight bits. A
    // packet of size 0 is empty whatever its tag.
    for (std::size_t i = 0; i < size; ++i) packet[i] = static_cast<std::uint8_t>(tag * 31 + i * 7 + (i >> 8));
    return packet;
}

// One end of a transport with the history of what it reported. The history outlives the transport,
// so a test may reset `transport` and still query `events`. In queries that take a connection, 0
// stands for any connection, which relies on real ids not being 0.
struct End {
    std::unique_ptr<Transport> transport;
    std::vector<TransportEvent> events;  // everything polled so far, in order

    std::size_t count(TransportEvent::Kind kind, std::uint32_t connection = 0) const {
        return std::count_if(events.begin(), events.end(), [&](const TransportEvent& e) {
            return e.kind == kind && (connection == 0 || e.connection == connection);
        });
    }

    std::vector<Packet> packets(std::uint32_t connection = 0) const {
        std::vector<Packet> out;
        for (const auto& e : events) {
            if (e.kind == TransportEvent::Data && (connection == 0 || e.connection == connection)) out.push_back(e.data);
        }
        return out;
    }

    // The ids of the Connected events, in order.
    std::vector<std::uint32_t> connected() const {
        std::vector<std::uint32_t> ids;
        for (const auto& e : events) {
            if (e.kind == TransportEvent::Connected) ids.push_back(e.connection);
        }
        return ids;
    }

    // The connection's events in order, as a check of their shape: Connected, its Data, and at most
    // one Disconnected, last.
    void expectWellFormed(std::uint32_t connection) const {
        std::vector<TransportEvent::Kind> kinds;
        for (const auto& e : events) {
            if (e.connection == connection) kinds.push_back(e.kind);
        }
        // An unknown connection would leave no front to look at. The assertion leaves only this
        // helper; the calling test carries on with the failure recorded.
        ASSERT_FALSE(kinds.empty());
        EXPECT_EQ(kinds.front(), TransportEvent::Connected);
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), TransportEvent::Connected), 1);
        const auto disconnects = std::count(kinds.begin(), kinds.end(), TransportEvent::Disconnected);
        EXPECT_LE(disconnects, 1);
        if (disconnects == 1) {
            EXPECT_EQ(kinds.back(), TransportEvent::Disconnected);
        }
    }

    // Returns the first match as a pointer into `events`, or null. A later poll may grow the
    // vector and move its elements, so callers ask again after polling instead of keeping the
    // pointer.
    const TransportEvent* disconnected(std::uint32_t connection = 0) const {
        for (const auto& e : events) {
            if (e.kind == TransportEvent::Disconnected && (connection == 0 || e.connection == connection)) return &e;
        }
        return nullptr;
    }
};

// One server end and its clients, polled together.
class Network {
public:
    explicit Network(const TransportSetup& setup) : setup(setup) { server.transport = setup.listen(); }

    // The returned reference stays valid when more clients are added, since the vector holds
    // pointers. The server transport must still exist, because it is dereferenced to attach the
    // client.
    End& addClient() {
        clients.push_back(std::make_unique<End>());
        clients.back()->transport = setup.connect(*server.transport);
        return *clients.back();
    }

    // A client whose connection both ends have reported; returns the id the client end uses.
    std::uint32_t connect(End& client) {
        // The client's own Connected event is not enough, since tests go on to read the server's
        // ids. The server must have reported at least as many connections as there are clients
        // that have reported one: three once the third client opens. Closed connections still
        // count on both sides, because the histories keep their Connected events.
        EXPECT_TRUE(until([&] {
            const auto open = std::count_if(clients.begin(), clients.end(),
                                            [](const auto& c) { return !c->connected().empty(); });
            return !client.connected().empty() && server.connected().size() >= static_cast<std::size_t>(open);
        })) << "the connection did not open";
        return client.connected().empty() ? 0 : client.connected().front();
    }

    void pollOnce() {
        // An end whose transport was destroyed is skipped, so the destruction tests can go on
        // polling the others.
        if (server.transport) server.transport->poll(server.events);
        for (auto& client : clients) {
            if (client->transport) client->transport->poll(client->events);
        }
    }

    // Polls every end until `done` holds; false when it never does.
    bool until(const std::function<bool()>& done) {
        return repeat([&] {
            // Checked before polling, so a condition that already holds consumes no events.
            if (done()) return true;
            pollOnce();
            return done();
        });
    }

    // Calls `step`, which polls what it needs, until it returns true; false when it never does.
    bool repeat(const std::function<bool()>& step) {
        // Such a transport delivers by the next poll, so no clock is needed. Called through
        // `until`, this gives each end at most three polls.
        if (setup.quietPeriod == 0ms) {
            for (int round = 0; round < 3; ++round) {
                if (step()) return true;
            }
            return false;
        }
        // Looked at only after a step has failed, so `step` runs at least once and success returns
        // without waiting out the time.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!step()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    // Polls for a while, so that whatever is still on its way arrives.
    void settle() {
        const auto end = std::chrono::steady_clock::now() + setup.quietPeriod;
        // The body runs before the time check, so a zero quiet period still gets one poll.
        do {
            pollOnce();
            if (setup.quietPeriod > 0ms) std::this_thread::sleep_for(1ms);
        } while (std::chrono::steady_clock::now() < end);
    }

    const TransportSetup& setup;
    End server;
    std::vector<std::unique_ptr<End>> clients;
};

TEST_P(TransportContract, PollAppendsBehindWhatTheVectorHolds) {
    Network net(GetParam());
    End& client = net.addClient();
    const std::uint32_t id = net.connect(client);
    // Leftovers of the opening go to the ends' own lists here; otherwise the polls below could
    // find them and break the size checks.
    net.settle();

    TransportEvent sentinel;
    sentinel.kind = TransportEvent::Disconnected;
    sentinel.connection = 0xdead;
    sentinel.reason = "kept";
    std::vector<TransportEvent> serverEvents{sentinel}, clientEvents{sentinel};
    net.server.transport->poll(serverEvents);
    client.transport->poll(clientEvents);
    EXPECT_EQ(serverEvents.size(), 1u) << "nothing was pending";
    EXPECT_EQ(clientEvents.size(), 1u) << "nothing was pending";

    ASSERT_TRUE(client.transport->send(id, makePacket(10, 1)));
    // `until` would poll into the ends' own lists and take the packet away from `serverEvents`, so
    // this loop polls into the test's vectors itself.
    ASSERT_TRUE(net.repeat([&] {
        net.server.transport->poll(serverEvents);
        client.transport->poll(clientEvents);
        return serverEvents.size() > 1;
    }));
    ASSERT_EQ(serverEvents.size(), 2u);
    EXPECT_EQ(serverEvents[0].connection, 0xdeadu);
    EXPECT_EQ(serverEvents[0].reason, "kept");
    EXPECT_EQ(serverEvents[1].kind, TransportEvent::Data);
    EXPECT_EQ(serverEvents[1].data, makePacket(10, 1));
}

TEST_P(TransportContract, PacketsArriveWholeOnceAndInOrderBothWays) {
    const std::size_t largest = GetParam().largestPacket;
    // Small packets follow the largest one, so short packets overtaking long ones would show. A
    // setup must give a `largestPacket` of at least 65536, since that size has to be accepted.
    const std::vector<std::size_t> sizes{0, 1, 100, 1399, 1400, 1500, 4000, 65536, largest, 3, largest - 1};

    Network net(GetParam());
    End& client = net.addClient();
    const std::uint32_t id = net.connect(client);
    const std::uint32_t serverSide = net.server.connected().at(0);
    EXPECT_NE(id, 0u);
    EXPECT_NE(serverSide, 0u);

    std::vector<Packet> expected;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        expected.push_back(makePacket(sizes[i], static_cast<std::uint8_t>(i)));
        ASSERT_TRUE(client.transport->send(id, expected.back())) << "size " << sizes[i];
    }
    // Waiting for "at least" lets a surplus packet through to the exact comparison after settling,
    // which then reports it.
    ASSERT_TRUE(net.until([&] { return net.server.packets().size() >= expected.size(); }));
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // The replies go out in reverse, from size `largest - 1` to the empty packet, so the
        // client's expected stream differs from the one it sent.
        ASSERT_TRUE(net.server.transport->send(serverSide, expected[sizes.size() - 1 - i])) << "size " << sizes[i];
    }
    ASSERT_TRUE(net.until([&] { return client.packets().size() >= expected.size(); }));
    net.settle();

    EXPECT_EQ(net.server.packets(serverSide), expected);
    std::vector<Packet> reversed(expected.rbegin(), expected.rend());
    EXPECT_EQ(client.packets(id), reversed);
    net.server.expectWellFormed(serverSide);
    client.expectWellFormed(id);
    EXPECT_EQ(net.server.count(TransportEvent::Disconnected), 0u);
    EXPECT_EQ(client.count(TransportEvent::Disconnected), 0u);
}

TEST_P(TransportContract, EachClientHasItsOwnConnection) {
    Network net(GetParam());
    std::vector<End*> clients{&net.addClient(), &net.addClient(), &net.addClient()};
    std::vector<std::uint32_t> ids;
    for (End* client : clients) ids.push_back(net.connect(*client));

    std::vector<std::uint32_t> serverIds = net.server.connected();
    ASSERT_EQ(serverIds.size(), 3u);
    // Sorting puts equal ids side by side and the smallest first, so the front alone shows whether
    // any id is 0.
    std::sort(serverIds.begin(), serverIds.end());
    EXPECT_EQ(std::adjacent_find(serverIds.begin(), serverIds.end()), serverIds.end()) << "ids are unique";
    EXPECT_NE(serverIds.front(), 0u);

    for (std::size_t i = 0; i < clients.size(); ++i) {
        ASSERT_TRUE(clients[i]->transport->send(ids[i], makePacket(20, static_cast<std::uint8_t>(i))));
    }
    ASSERT_TRUE(net.until([&] { return net.server.packets().size() == 3; }));
    // Answer every packet on the connection it came by, echoing it.
    for (const auto& e : net.server.events) {
        // Nothing polls inside this loop, so `events` does not grow while it is being walked.
        if (e.kind == TransportEvent::Data) {
            ASSERT_TRUE(net.server.transport->send(e.connection, e.data));
        }
    }
    ASSERT_TRUE(net.until([&] {
        return std::all_of(clients.begin(), clients.end(), [](End* c) { return !c->packets().empty(); });
    }));
    net.settle();
    for (std::size_t i = 0; i < clients.size(); ++i) {
        // Asks for packets of any connection, so one meant for another client shows up as a
        // mismatch.
        EXPECT_EQ(clients[i]->packets(), std::vector<Packet>{makePacket(20, static_cast<std::uint8_t>(i))})
            << "client " << i;
        clients[i]->expectWellFormed(ids[i]);
    }
}

TEST_P(TransportContract, SendIsRefusedWithoutThatOpenConnection) {
    Network net(GetParam());
    End& client = net.addClient();
    const std::uint32_t id = net.connect(client);
    const std::uint32_t serverSide = net.server.connected().at(0);
    const Packet packet = makePacket(5, 0);

    EXPECT_FALSE(net.server.transport->send(0, packet));
    EXPECT_FALSE(net.server.transport->send(serverSide + 1000, packet));
    EXPECT_FALSE(client.transport->send(0, packet));
    EXPECT_FALSE(client.transport->send(id + 1, packet));
    // An unknown connection is ignored by disconnect too.
    net.server.transport->disconnect(serverSide + 1000, "nobody");
    // The real connection still takes packets both ways, so neither the refused sends nor the
    // stray disconnect closed it.
    EXPECT_TRUE(client.transport->send(id, packet));
    EXPECT_TRUE(net.server.transport->send(serverSide, packet));
}

struct CloseCase {
    const char* name;
    bool serverCloses;  // else the client closes
};

TEST_P(TransportContract, DisconnectDeliversWhatWasSentThenOneReason) {
    for (const CloseCase& c : {CloseCase{"server closes", true}, CloseCase{"client closes", false}}) {
        SCOPED_TRACE(c.name);
        Network net(GetParam());
        End& client = net.addClient();
        const std::uint32_t id = net.connect(client);
        const std::uint32_t serverSide = net.server.connected().at(0);

        End& closer = c.serverCloses ? net.server : client;
        End& peer = c.serverCloses ? client : net.server;
        const std::uint32_t closerId = c.serverCloses ? serverSide : id;
        const std::uint32_t peerId = c.serverCloses ? id : serverSide;

        const std::vector<Packet> sent{makePacket(30, 1), makePacket(3000, 2), makePacket(1, 3)};
        // Nothing is polled between these sends and the disconnect, so the packets may still be
        // under way at the close and must arrive ahead of the reason.
        for (const auto& p : sent) ASSERT_TRUE(closer.transport->send(closerId, p));
        closer.transport->disconnect(closerId, "Closed for the test");
        // The first reason stands. A repeated call on a connection this end has closed must
        // neither replace it nor cause a second event at the peer.
        closer.transport->disconnect(closerId, "A second reason nobody sees");
        EXPECT_FALSE(closer.transport->send(closerId, makePacket(4, 4))) << "closed by this end";

        ASSERT_TRUE(net.until([&] { return peer.disconnected() != nullptr; }));
        net.settle();
        EXPECT_EQ(peer.packets(peerId), sent);
        EXPECT_EQ(peer.count(TransportEvent::Disconnected), 1u);
        EXPECT_EQ(peer.disconnected()->reason, "Closed for the test");
        EXPECT_EQ(peer.disconnected()->connection, peerId);
        peer.expectWellFormed(peerId);
        EXPECT_FALSE(peer.transport->send(peerId, makePacket(4, 5))) << "closed by the other end";
        // Code that closes a connection must do its own clean-up at that point, because no
        // Disconnected event will come to trigger it.
        EXPECT_EQ(closer.count(TransportEvent::Disconnected), 0u) << "the closing end hears nothing of it";
    }
}

TEST_P(TransportContract, DestroyingAClientEndTellsTheServerThePlayerLeft) {
    Network net(GetParam());
    End& client = net.addClient();
    const std::uint32_t id = net.connect(client);
    const std::uint32_t serverSide = net.server.connected().at(0);

    const std::vector<Packet> sent{makePacket(40, 1), makePacket(41, 2)};
    for (const auto& p : sent) ASSERT_TRUE(client.transport->send(id, p));
    // Destroyed with no poll since the sends, so destruction itself must not lose the two packets
    // or the reason.
    client.transport.reset();

    ASSERT_TRUE(net.until([&] { return net.server.disconnected() != nullptr; }));
    net.settle();
    EXPECT_EQ(net.server.packets(serverSide), sent);
    EXPECT_EQ(net.server.disconnected()->reason, "The player left");
    net.server.expectWellFormed(serverSide);
    EXPECT_FALSE(net.server.transport->send(serverSide, makePacket(4, 4)));
}

TEST_P(TransportContract, DestroyingTheServerEndTellsEveryClient) {
    Network net(GetParam());
    End& first = net.addClient();
    End& second = net.addClient();
    const std::uint32_t firstId = net.connect(first);
    const std::uint32_t secondId = net.connect(second);
    for (std::uint32_t serverSide : net.server.connected()) {
        ASSERT_TRUE(net.server.transport->send(serverSide, makePacket(50, static_cast<std::uint8_t>(serverSide))));
    }
    // Both clients have to be attached before this, because `addClient` dereferences the pointer.
    net.server.transport.reset();

    ASSERT_TRUE(net.until([&] { return first.disconnected() != nullptr && second.disconnected() != nullptr; }));
    net.settle();
    for (auto [client, id] : {std::pair{&first, firstId}, std::pair{&second, secondId}}) {
        EXPECT_EQ(client->packets(id).size(), 1u);
        EXPECT_EQ(client->disconnected()->reason, "The server shut down");
        client->expectWellFormed(id);
        EXPECT_FALSE(client->transport->send(id, makePacket(4, 4)));
    }
}

TEST_P(TransportContract, AClosedConnectionNeverOpensAgain) {
    Network net(GetParam());
    End& first = net.addClient();
    const std::uint32_t firstId = net.connect(first);
    const std::uint32_t oldServerSide = net.server.connected().at(0);
    first.transport->disconnect(firstId, "Leaving");
    ASSERT_TRUE(net.until([&] { return net.server.disconnected() != nullptr; }));

    End& second = net.addClient();
    const std::uint32_t secondId = net.connect(second);
    ASSERT_EQ(net.server.connected().size(), 2u);
    // The history still holds the closed connection, so index 0 is the old id and index 1 the new
    // one.
    const std::uint32_t newServerSide = net.server.connected().at(1);
    EXPECT_NE(newServerSide, oldServerSide);
    EXPECT_FALSE(net.server.transport->send(oldServerSide, makePacket(6, 6)));
    EXPECT_FALSE(first.transport->send(firstId, makePacket(6, 6)));
    ASSERT_TRUE(second.transport->send(secondId, makePacket(7, 7)));
    ASSERT_TRUE(net.until([&] { return !net.server.packets(newServerSide).empty(); }));
    net.settle();
    // The first client sent nothing, so a packet here would be the second client's, filed under
    // the old id.
    EXPECT_TRUE(net.server.packets(oldServerSide).empty());
    EXPECT_EQ(first.count(TransportEvent::Connected), 1u);
    EXPECT_EQ(first.count(TransportEvent::Disconnected), 0u);
}

}  // namespace
}  // namespace orvane
