/*
 * Drives a NetworkClient against an in-process fake server and checks what each message does to
 * the client's state, its tree and the log. Two trees exist side by side: the server's in
 * `server.game`, which the tests change, and the client's in `game`, which should follow it.
 * Nothing travels until update() runs the client and then lets the server read. A join therefore
 * takes two rounds, one for the Hello and one for the Welcome with its snapshot. Tests about the
 * order of connection events replace the loopback with a scripted transport and call the client
 * directly.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/datamodel.h"
#include "engine/core/gui.h"
#include "engine/core/part.h"
#include "engine/core/player.h"
#include "engine/core/remote_event.h"
#include "engine/net/loopback.h"
#include "engine/net/network_client.h"
#include "engine/net/replicated_properties.h"
#include "engine/net/tests/replica.h"
#include "engine/net/tests/session_support.h"

namespace orvane {
namespace {

using nettest::Bytes;
using nettest::Lines;
using nettest::LogCapture;

// One text serves three places: the client's own disconnect reason, the reason the server
// receives, and the logged error.
const std::string kNotUnderstood = "The server sent a message this client did not understand";

// Takes ints so that call sites need no casts. Each value is cut to one byte, so an id passed here
// must fit a one-byte varint, that is, stay below 128.
Bytes bytesOf(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// Writes the fields in the order the client reads them. Without properties the last byte is the
// count 0, which the 257-property case below relies on when it pops that byte.
Bytes createBytes(std::uint32_t id, std::uint32_t parentId, std::string_view className,
                  std::vector<std::pair<std::uint32_t, Value>> properties = {}) {
    Bytes out{static_cast<std::uint8_t>(net::ServerMessage::Create)};
    wire::writeVarint(out, id);
    wire::writeVarint(out, parentId);
    wire::writeString(out, makeInstanceId());
    wire::writeString(out, className);
    wire::writeVarint(out, properties.size());
    for (const auto& [index, value] : properties) {
        wire::writeVarint(out, index);
        // The third argument maps an instance to its network id. It is empty here, so callers pass
        // numbers and strings, not instances.
        wire::writeValue(out, value, {});
    }
    return out;
}

// Neither the index nor the value's type is checked against a class, which lets tests send indices
// past the list and values of the wrong type.
Bytes propertyBytes(std::uint32_t id, std::uint32_t index, const Value& value) {
    Bytes out{static_cast<std::uint8_t>(net::ServerMessage::Property)};
    wire::writeVarint(out, id);
    wire::writeVarint(out, index);
    wire::writeValue(out, value, {});
    return out;
}

// The count is written as given, with no upper bound, so a test can send 65 arguments where the
// client must refuse them.
Bytes fireClientBytes(std::uint32_t id, const ValueList& args) {
    Bytes out{static_cast<std::uint8_t>(net::ServerMessage::FireClient)};
    wire::writeVarint(out, id);
    wire::writeVarint(out, args.size());
    for (const Value& v : args) wire::writeValue(out, v, {});
    return out;
}

std::uint32_t indexOf(const ClassDescriptor& cls, std::string_view property) {
    return net::propertyIndex(cls, property);
}

class NetworkClientTest : public ::testing::Test {
protected:
    // The tree is built before replication starts, so the folder, the event and the player are
    // part of the first snapshot and need no sendChanges().
    NetworkClientTest() {
        folder->setName("Stuff");
        folder->setParent(server.game->workspace());
        event->setParent(server.game->getService("ReplicatedStorage"));
        player->setName("Tester");
        player->setUserId(1);
        player->setParent(server.game->players());
        server.startReplicating();
    }

    // The new client is constructed before the assignment destroys a previous one. Tests that
    // connect again put a fresh DataModel in `game` first, so the two never share one.
    void connect(std::string_view token = {}) {
        client = std::make_unique<NetworkClient>(game, connectLoopback(*server.end), "Tester", ScriptLimits{});
        // Setting the token after construction is early enough: the Hello that carries it goes out
        // during the first update.
        client->joinToken = std::string(token);
    }

    // Connected, snapshot received, playing.
    void play() {
        connect();
        // Lets the client send its Hello and the server read it; the Welcome is answered in the
        // next round.
        update();
        server.sendWelcome(player.get());
        update();
        // A failed ASSERT leaves this helper, not the test that called it, so the test body would
        // still run on.
        ASSERT_EQ(client->state, NetworkClient::Playing);
    }

    // The client goes first, so what it sends is read by the server within the same call, while
    // what the server sends waits for the next call.
    void update(double dt = 0) {
        client->update(dt);
        server.poll();
    }

    // Looks up by instance id because replicas carry the server's ids; names can change or repeat.
    InstancePtr replicaOf(const Instance& original) const { return nettest::findById(*game, original.id()); }

    nettest::FakeServer server;
    std::shared_ptr<Folder> folder = std::make_shared<Folder>();
    std::shared_ptr<RemoteEvent> event = std::make_shared<RemoteEvent>();
    std::shared_ptr<Player> player = std::make_shared<Player>();
    std::shared_ptr<DataModel> game = DataModel::create();
    // Members are destroyed in reverse order. Declared after `game` and `server`, the client goes
    // before the tree it is hooked into and the server end it is connected to.
    std::unique_ptr<NetworkClient> client;
    LogCapture log;
};

TEST_F(NetworkClientTest, JoinsWithAHelloAndPlaysOnceTheSnapshotIsComplete) {
    connect("the-token");
    EXPECT_EQ(game->role(), NetworkRole::Client);
    // Role and hooks are in place from construction, before any update has run.
    EXPECT_EQ(game->networkHooks(), client.get());
    update();
    EXPECT_EQ(client->state, NetworkClient::Joining);
    EXPECT_EQ(server.received.lines, (Lines{"Hello 6 Tester the-token"}));

    // The whole snapshot in one poll: playing at the end of that update.
    server.sendWelcome(player.get());
    update();
    EXPECT_EQ(client->state, NetworkClient::Playing);
    const auto local = game->players()->localPlayer();
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->id(), player->id());
    EXPECT_EQ(local->name(), "Tester");
    // The services carry the server's ids, and the tree is the server's.
    EXPECT_EQ(game->workspace()->id(), server.game->workspace()->id());
    EXPECT_EQ(nettest::describeReplicatedTree(*game), nettest::describeReplicatedTree(*server.game));
    EXPECT_TRUE(log.lines.empty());
}

// The Welcome names the local player by id. An id that belongs to a Folder leaves localPlayer()
// null, but it does not end the connection.
TEST_F(NetworkClientTest, WelcomeNamingSomethingElsePlaysWithoutALocalPlayer) {
    connect();
    update();
    server.sendWelcome(folder.get());
    update();
    EXPECT_EQ(client->state, NetworkClient::Playing);
    EXPECT_EQ(game->players()->localPlayer(), nullptr);
}

TEST_F(NetworkClientTest, ChangesFollowTheServersTree) {
    play();
    auto part = std::make_shared<Part>();
    part->setParent(folder);
    auto other = std::make_shared<Folder>();
    other->setParent(server.game->getService("Lighting"));
    server.sendChanges();
    update();
    // The client already has these objects, so this batch tests edits to existing replicas rather
    // than values carried by their creation.
    part->setPosition({1, 2, 3});
    part->setParent(other);
    folder->setName("Renamed");
    server.sendChanges();
    update();
    EXPECT_EQ(nettest::describeReplicatedTree(*game), nettest::describeReplicatedTree(*server.game));

    // Fetched before the destroy, since the replica can't be found in the tree afterwards; holding
    // the pointer keeps it alive for the destroyed() check.
    auto replica = replicaOf(*part);
    part->destroy();
    server.sendChanges();
    update();
    EXPECT_TRUE(replica->destroyed());
    EXPECT_EQ(nettest::describeReplicatedTree(*game), nettest::describeReplicatedTree(*server.game));
    EXPECT_EQ(client->state, NetworkClient::Playing);
}

// A message that can be decoded but names something unusable is skipped without a log line.
// Compare ProtocolViolationsEndTheConnection, where decoding itself fails or a count is too large.
TEST_F(NetworkClientTest, MessagesItCannotUseAreIgnoredQuietly) {
    play();
    // These ids are also written through bytesOf in the Reparent cases, so they must stay below
    // 128. The fixture's tree is small enough for that.
    const std::uint32_t folderId = server.idOf(*folder);
    const std::uint32_t workspaceId = server.idOf(*server.game->workspace());
    const auto& partClass = Part::staticDescriptor();
    struct Case {
        const char* what;
        Bytes packet;
    };
    const Case cases[] = {
        {"an empty packet", {}},
        {"Create of a service", createBytes(900, workspaceId, "Workspace")},
        {"Create of an abstract class", createBytes(901, workspaceId, "GuiObject")},
        {"Create of an unknown class", createBytes(902, workspaceId, "Nonsense")},
        {"Create under parent 0", createBytes(903, 0, "Part")},
        {"Create under an unknown parent", createBytes(904, 77777, "Part")},
        {"Create with bad properties",
         createBytes(905, folderId, "Part",
                     {{9999, Value(1.0)}, {indexOf(partClass, "Transparency"), Value("text")},
                      {indexOf(partClass, "Transparency"), Value(0.25)}})},
        {"Property of an unknown id", propertyBytes(77777, 0, Value("x"))},
        {"Property with a number for a string", propertyBytes(folderId, 0, Value(5.0))},
        {"Property past the list", propertyBytes(folderId, 200, Value("x"))},
        {"Reparent to parent 0", bytesOf({4, int(folderId), 0})},
        {"Reparent of an unknown id", bytesOf({4, 120, int(workspaceId)})},
        {"Destroy of an unknown id", bytesOf({5, 121})},
        {"FireClient for an unknown id", fireClientBytes(122, {Value(1.0)})},
        {"FireClient for a folder", fireClientBytes(folderId, {Value(1.0)})},
    };
    const auto replicaFolder = replicaOf(*folder);
    const std::size_t before = game->descendants().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One packet per update, so a failed state check points at the case named in the trace.
        server.send(c.packet);
        update();
        EXPECT_EQ(client->state, NetworkClient::Playing);
    }
    // The folder was the target of the bad Property cases and of the Reparent to 0; its name and
    // parent must have survived them.
    EXPECT_EQ(replicaFolder->name(), "Stuff");
    EXPECT_EQ(replicaFolder->parent(), game->workspace());
    // Only the part with bad properties was made, with its one good value.
    const auto all = game->descendants();
    ASSERT_EQ(all.size(), before + 1);
    auto made = std::dynamic_pointer_cast<Part>(replicaFolder->children().back());
    ASSERT_NE(made, nullptr);
    // The good value is the third entry, behind an unknown index and a string for a number.
    // Reading 0.25 shows that rejected entries are still consumed, so the reader stays aligned.
    EXPECT_EQ(made->transparency(), 0.25);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(NetworkClientTest, PlayerInstancesAreCreatedThoughScriptsCannotMakeThem) {
    play();
    server.send(createBytes(950, server.idOf(*server.game->players()), "Player"));
    update();
    // Tester from the snapshot, plus the one created here.
    EXPECT_EQ(game->players()->getPlayers().size(), 2u);
}

// Unlike a message that is merely unusable, one that can't be decoded or exceeds a count limit
// leaves no way to carry on, so the client disconnects.
TEST_F(NetworkClientTest, ProtocolViolationsEndTheConnection) {
    struct Case {
        const char* what;
        Bytes packet;
    };
    // Each announced service is written in full with name, instance id and network id. With 65 of
    // them the count is what gets refused, not a message that ends too soon.
    const auto welcomeWith = [](std::uint32_t version, std::uint64_t services) {
        Bytes out{1};
        wire::writeU32(out, version);
        wire::writeVarint(out, 0);
        wire::writeVarint(out, services);
        for (std::uint64_t i = 0; i < services; ++i) {
            wire::writeString(out, "Nothing");
            wire::writeString(out, "");
            wire::writeVarint(out, 1000 + i);
        }
        return out;
    };
    // All 257 index and value pairs are present, so the message is complete and its count alone is
    // at fault.
    const Bytes manyProperties = [] {
        Bytes out = createBytes(990, 1, "Folder");
        out.pop_back();  // the property count 0
        wire::writeVarint(out, 257);
        for (int i = 0; i < 257; ++i) {
            wire::writeVarint(out, 0);
            wire::writeValue(out, Value("n"), {});
        }
        return out;
    }();
    // The short cases follow the field order of propertyBytes: {3, 1} is a Property of id 1 that
    // stops before its index, and {3, 1, 0, 11} goes on to index 0 and a value whose tag is 11.
    const Case cases[] = {
        {"a type byte of 9", bytesOf({9})},
        {"a type byte of 0", bytesOf({0})},
        {"a Welcome of version 5", welcomeWith(5, 0)},
        {"a Welcome of 65 services", welcomeWith(6, 65)},
        {"a Create of 257 properties", manyProperties},
        {"a FireClient of 65 arguments", fireClientBytes(1, ValueList(65))},
        {"a truncated Property", bytesOf({3, 1})},
        {"a truncated CharacterState", bytesOf({8, 1, 1, 0, 0})},
        {"a value with an unknown tag", bytesOf({3, 1, 0, 11})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game = DataModel::create();
        // The previous case ended with the client leaving, and that flag would otherwise carry
        // over into this one.
        server.clientLeft = false;
        play();
        // The list is compared whole below, so lines from earlier cases must be gone.
        log.lines.clear();
        server.send(c.packet);
        update();
        EXPECT_EQ(client->state, NetworkClient::Disconnected);
        EXPECT_EQ(client->disconnectReason, kNotUnderstood);
        // The client passes its reason on when it closes, and update() polls the server last, so
        // the reason is already here.
        EXPECT_EQ(server.leaveReason, kNotUnderstood);
        EXPECT_EQ(log.lines, (Lines{"[error] Disconnected: " + kNotUnderstood}));
    }
}

TEST_F(NetworkClientTest, MessagesBeforeABadOneStayAppliedAndNothingAfterIsRead) {
    play();
    // The bad type byte shares a packet with a valid Create, and a second valid packet is already
    // queued behind it. The single child expected below is therefore 960, not 961.
    server.send(nettest::concat({createBytes(960, server.idOf(*folder), "Part"), bytesOf({9})}));
    server.send(createBytes(961, server.idOf(*folder), "Part"));
    update();
    EXPECT_EQ(client->state, NetworkClient::Disconnected);
    EXPECT_EQ(replicaOf(*folder)->children().size(), 1u);
}

TEST_F(NetworkClientTest, WelcomeEntriesBeforeABrokenOneStayBound) {
    connect();
    update();
    Bytes welcome{1};
    wire::writeU32(welcome, 6);
    wire::writeVarint(welcome, 0);
    // Announces two entries: Lighting is complete, while Workspace stops after its name.
    wire::writeVarint(welcome, 2);
    wire::writeString(welcome, "Lighting");
    wire::writeString(welcome, "0123456789abcdef0123456789abcdef");
    wire::writeVarint(welcome, 3);
    wire::writeString(welcome, "Workspace");  // and nothing more
    server.send(welcome);
    update();
    EXPECT_EQ(client->state, NetworkClient::Disconnected);
    // Entries are bound as they are read and not rolled back when a later one fails.
    EXPECT_EQ(game->getService("Lighting")->id(), "0123456789abcdef0123456789abcdef");
}

TEST_F(NetworkClientTest, EndsOfTheConnection) {
    // A close without a reason gets one.
    auto state = std::make_shared<nettest::ScriptedState>();
    // The test keeps its own reference to `state`, so it can feed events and still read the
    // recorded disconnects after the client and its transport are gone.
    client = std::make_unique<NetworkClient>(game, std::make_unique<nettest::ScriptedTransport>(state), "Tester",
                                             ScriptLimits{});
    net::MessageBuilder welcome;
    server.replicator->writeWelcome(welcome, server.idOf(*player));
    state->incoming.push_back(TransportEvent::connected(1));
    state->incoming.push_back(TransportEvent::disconnected(1, ""));
    // A valid Welcome placed behind the close. Had it been read, the workspace would have taken
    // the server's id.
    state->incoming.push_back(TransportEvent::packet(1, nettest::concat(welcome.take())));
    client->update(0);
    EXPECT_EQ(client->state, NetworkClient::Disconnected);
    EXPECT_NE(game->workspace()->id(), server.game->workspace()->id()) << "nothing after the close is read";
    EXPECT_EQ(client->disconnectReason, "Lost the connection to the server");
    EXPECT_TRUE(log.contains("[warn] Disconnected: Lost the connection to the server"));
    client.reset();
    EXPECT_TRUE(state->disconnects.empty()) << "a closed connection is not closed again";

    // The server's reason reaches the owner; nothing is read or sent afterwards.
    game = DataModel::create();
    play();
    server.end->disconnect(server.connection, "You were kicked");
    // Movement input and elapsed time are supplied so that a client which kept playing would have
    // something to send.
    client->input = {1, 0, false};
    update(0.1);
    EXPECT_EQ(client->state, NetworkClient::Disconnected);
    EXPECT_EQ(client->disconnectReason, "You were kicked");
    EXPECT_TRUE(log.contains("[warn] Disconnected: You were kicked"));
    // The replicated tree outlives the connection, so scripts may still hold this event; firing it
    // returns an error text.
    auto replica = std::dynamic_pointer_cast<RemoteEvent>(replicaOf(*event));
    ASSERT_NE(replica, nullptr);
    EXPECT_EQ(replica->fireServer({}), "Not connected to a server");
    const std::size_t before = server.packets.size();
    update(0.1);
    EXPECT_EQ(server.packets.size(), before);
}

TEST_F(NetworkClientTest, DestroyingTheClientSaysGoodbyeOnlyWhileConnected) {
    net::MessageBuilder welcome;
    server.replicator->writeWelcome(welcome, server.idOf(*player));
    const Bytes snapshot = nettest::concat(welcome.take());
    using Events = std::vector<TransportEvent>;
    struct Case {
        const char* what;
        Events events;
        NetworkClient::State state;
        bool goodbye;
    };
    // Connection id 4 is arbitrary, but the goodbye must name the same one. A client that never
    // connected, or was closed by the server, has nobody left to tell.
    const Case cases[] = {
        {"connecting", {}, NetworkClient::Connecting, false},
        {"joining", {TransportEvent::connected(4)}, NetworkClient::Joining, true},
        {"playing", {TransportEvent::connected(4), TransportEvent::packet(4, snapshot)}, NetworkClient::Playing, true},
        {"closed by the server", {TransportEvent::connected(4), TransportEvent::disconnected(4, "Bye")},
         NetworkClient::Disconnected, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh tree per case, so the hooks and role checked below come from this client and not
        // from an earlier one.
        game = DataModel::create();
        auto state = std::make_shared<nettest::ScriptedState>();
        client = std::make_unique<NetworkClient>(game, std::make_unique<nettest::ScriptedTransport>(state), "Tester",
                                                 ScriptLimits{});
        state->incoming = c.events;
        client->update(0);
        EXPECT_EQ(client->state, c.state);
        client.reset();
        // Destruction unhooks the client from the tree but does not turn its role back.
        EXPECT_EQ(game->networkHooks(), nullptr);
        EXPECT_EQ(game->role(), NetworkRole::Client);
        using Closes = std::vector<std::pair<std::uint32_t, std::string>>;
        const Closes expected = c.goodbye ? Closes{{4, "The player left"}} : Closes{};
        EXPECT_EQ(state->disconnects, expected);
    }
}

// ---- Remote events ----

TEST_F(NetworkClientTest, FireServerIsRefusedUntilTheServerNamedTheEvent) {
    connect();
    update();
    // Made in the client's own tree, so the server never gave it an id, and the snapshot does not
    // change that.
    auto early = std::make_shared<RemoteEvent>();
    early->setParent(game->getService("ReplicatedStorage"));
    const std::string unknown =
        "This RemoteEvent does not exist on the server. Create RemoteEvents in the editor or in a server Script";
    EXPECT_EQ(early->fireServer({}), unknown) << "before the snapshot";

    server.sendWelcome(player.get());
    update();
    auto replica = std::dynamic_pointer_cast<RemoteEvent>(replicaOf(*event));
    ASSERT_NE(replica, nullptr);
    EXPECT_EQ(early->fireServer({}), unknown) << "made by the client itself";
    EXPECT_EQ(replica->fireServer(ValueList(65)), "Remote events take at most 64 arguments");
    // The same event was refused as unknown just above; with 65 arguments the count error comes
    // back instead, so the count is checked first.
    EXPECT_EQ(early->fireServer(ValueList(65)), "Remote events take at most 64 arguments");
    EXPECT_EQ(client->fireClient(*replica, *game->players()->localPlayer(), {}),
              "FireClient can only be called on the server");
    EXPECT_EQ(client->fireAllClients(*replica, {}), "FireAllClients can only be called on the server");

    // Each accepted event is a packet of its own, sent at the end of the next update.
    ValueList args(64);
    args[0] = Value(InstancePtr(replicaOf(*folder)));  // named by the server
    args[1] = Value(InstancePtr(early));                // never named: travels as id 0
    // An empty string means the event was accepted. 64 arguments is the largest list that passes.
    EXPECT_EQ(replica->fireServer(args), "");
    EXPECT_EQ(replica->fireServer({Value("second")}), "");
    const std::size_t packetsBefore = server.packets.size();
    update();
    EXPECT_EQ(server.packets.size(), packetsBefore + 2);
    const std::uint32_t eventId = server.idOf(*event);
    EXPECT_EQ(server.received.lines, (Lines{"Hello 6 Tester ", fmt::format("FireServer {} [64]", eventId),
                                            fmt::format("FireServer {} [1]", eventId)}));
    // Id 0 is not looked up, so the folder's id is the single one resolved.
    EXPECT_EQ(server.received.resolved, std::vector<unsigned>{server.idOf(*folder)});
    // The unnamed instance still arrives as an instance value, so the argument keeps its place and
    // its kind.
    EXPECT_EQ(valueKind(server.received.fired[0].args[1]), ValueKind::Instance);
}

TEST_F(NetworkClientTest, FireClientReachesTheReplicaWithResolvedArguments) {
    play();
    auto replica = std::dynamic_pointer_cast<RemoteEvent>(replicaOf(*event));
    std::vector<ValueList> received;
    replica->OnClientEvent.connect([&](const ValueList& args) { received.push_back(args); });
    // Built by hand because fireClientBytes has no id mapping, and the instance arguments here
    // need one.
    Bytes message{static_cast<std::uint8_t>(net::ServerMessage::FireClient)};
    wire::writeVarint(message, server.idOf(*event));
    wire::writeVarint(message, 3);
    wire::writeValue(message, Value(2.5), {});
    wire::writeValue(message, Value(InstancePtr(folder)), [&](const Instance& i) { return server.idOf(i); });
    // The same folder, but written under an id the client was never told about.
    wire::writeValue(message, Value(InstancePtr(folder)), [](const Instance&) { return 4242u; });
    server.send(message);
    update();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(std::get<double>(received[0][0]), 2.5);
    // The reference resolves to the client's own copy, not to the server's folder, though both
    // live in this process.
    EXPECT_EQ(std::get<InstancePtr>(received[0][1]), replicaOf(*folder));
    EXPECT_EQ(std::get<InstancePtr>(received[0][2]), nullptr) << "an unknown id is a reference to nothing";
}

}  // namespace
}  // namespace orvane
