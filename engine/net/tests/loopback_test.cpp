/*
 * Runs the shared TransportContract suite over the in-process loopback transport, then checks what
 * is particular to it: numbering, queued packets and close reasons. Each test drives both ends by
 * hand with connects, sends and closes, and sees the result by polling. pollText turns one poll
 * into strings that are compared as a whole list, so a missing, extra or misplaced event fails the
 * test. A client end knows its connection as 1, whatever number the server gave it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/net/loopback.h"
#include "engine/net/tests/transport_contract.h"

namespace orvane {
namespace {

TransportSetup loopbackSetup() {
    TransportSetup setup;
    setup.name = "Loopback";
    setup.listen = [] { return makeLoopbackServer(); };
    setup.connect = [](Transport& server) { return connectLoopback(server); };
    setup.largestPacket = 1 << 20;
    return setup;
}

INSTANTIATE_TEST_SUITE_P(Loopback, TransportContract, ::testing::Values(loopbackSetup()), transportSetupName);

// Copies the characters without a terminating zero, so bytes("x") is a packet of one byte.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// One poll, written as "+1" (Connected 1), "1:text" (Data), "-1:reason" (Disconnected).
std::vector<std::string> pollText(Transport& transport) {
    std::vector<TransportEvent> events;
    transport.poll(events);
    std::vector<std::string> out;
    for (const auto& e : events) {
        const std::string id = std::to_string(e.connection);
        switch (e.kind) {
            case TransportEvent::Connected: out.push_back("+" + id); break;
            case TransportEvent::Data: out.push_back(id + ":" + std::string(e.data.begin(), e.data.end())); break;
            case TransportEvent::Disconnected: out.push_back("-" + id + ":" + e.reason); break;
        }
    }
    return out;
}

using Events = std::vector<std::string>;

TEST(Loopback, ConnectingToSomethingElseReportsOnlyThatTheServerIsNotRunning) {
    // Its send returns true, so the false expected from the client below cannot have come from
    // this transport.
    struct NotLoopback : Transport {
        void poll(std::vector<TransportEvent>&) override {}
        bool send(std::uint32_t, std::span<const std::uint8_t>) override { return true; }
        void disconnect(std::uint32_t, std::string_view) override {}
    } other;
    auto client = connectLoopback(other);
    EXPECT_FALSE(client->send(1, bytes("x")));
    // The failed connect arrives as an event on a usable client end, and once: the second poll is
    // empty.
    EXPECT_EQ(pollText(*client), (Events{"-1:The server is not running"}));
    EXPECT_EQ(pollText(*client), Events{});
}

TEST(Loopback, ClientsAttachedBeforeTheFirstPollAreNumberedInOrder) {
    auto server = makeLoopbackServer();
    std::vector<std::unique_ptr<Transport>> clients;
    for (const char* name : {"a", "b", "c"}) {
        clients.push_back(connectLoopback(*server));
        // A client end takes packets before its Connected was polled.
        ASSERT_TRUE(clients.back()->send(1, bytes(std::string(name) + "1")));
        ASSERT_TRUE(clients.back()->send(1, bytes(std::string(name) + "2")));
    }
    // The server has not polled until here, so one poll brings all three clients, each with its
    // packets right behind its own Connected.
    EXPECT_EQ(pollText(*server), (Events{"+1", "1:a1", "1:a2", "+2", "2:b1", "2:b2", "+3", "3:c1", "3:c2"}));
    EXPECT_EQ(pollText(*clients[1]), Events{"+1"});
}

TEST(Loopback, AClientThatCameAndWentBetweenTwoPollsIsStillSeen) {
    auto server = makeLoopbackServer();
    auto client = connectLoopback(*server);
    client->send(1, bytes("x"));
    client->send(1, bytes("y"));
    // Destroying the client end closes the connection. The server must still get the Connected and
    // both packets before the Disconnected.
    client.reset();
    EXPECT_EQ(pollText(*server), (Events{"+1", "1:x", "1:y", "-1:The player left"}));
    EXPECT_FALSE(server->send(1, bytes("late")));

    auto next = connectLoopback(*server);
    EXPECT_EQ(pollText(*server), Events{"+2"}) << "ids are never reused";
}

TEST(Loopback, AServerCloseStillDeliversBothQueues) {
    auto server = makeLoopbackServer();
    auto first = connectLoopback(*server);
    auto second = connectLoopback(*server);
    // These polls drain the Connected events, so the lists below hold just what follows. The first
    // client is not polled, and its "+1" is still waiting at the end.
    pollText(*server);
    pollText(*second);

    ASSERT_TRUE(server->send(2, bytes("before")));
    ASSERT_TRUE(second->send(1, bytes("queued")));
    // The close refuses new packets from both ends at once, while "before" and "queued", sent
    // earlier, stay deliverable.
    server->disconnect(2, "Kicked");
    EXPECT_FALSE(server->send(2, bytes("after")));
    EXPECT_FALSE(second->send(1, bytes("too late")));

    EXPECT_EQ(pollText(*server), Events{"2:queued"}) << "no Disconnected for this end's own close";
    EXPECT_EQ(pollText(*second), (Events{"1:before", "-1:Kicked"}));
    EXPECT_EQ(pollText(*server), Events{});
    EXPECT_EQ(pollText(*first), Events{"+1"});
}

TEST(Loopback, ShuttingDownKeepsTheReasonOfAnEarlierClose) {
    auto server = makeLoopbackServer();
    auto kicked = connectLoopback(*server);
    auto staying = connectLoopback(*server);
    pollText(*server);
    server->disconnect(1, "Kicked");
    // Destroying the server closes what is still open with its own reason; connection 1 is already
    // closed and keeps "Kicked".
    server.reset();
    EXPECT_EQ(pollText(*kicked), (Events{"-1:Kicked"}));
    EXPECT_EQ(pollText(*staying), (Events{"-1:The server shut down"}));
}

TEST(Loopback, AClientThatClosesItselfHearsNothingOfIt) {
    auto pair = makeLoopbackPair();
    EXPECT_EQ(pollText(*pair.client), Events{"+1"});
    ASSERT_TRUE(pair.server->send(1, bytes("hello")));
    pair.client->disconnect(1, "Bye");
    // The packet that arrived before the client's own close is still delivered, with no
    // Disconnected after it.
    EXPECT_EQ(pollText(*pair.client), Events{"1:hello"});
    EXPECT_EQ(pollText(*pair.server), (Events{"+1", "-1:Bye"}));
}

}  // namespace
}  // namespace orvane
