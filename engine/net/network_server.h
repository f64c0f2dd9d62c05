#pragma once
// The authoritative end of replication: serves one game to the clients of one transport. It owns
// the game's server-side machinery (scripts, physics with simulation on, the players' characters,
// the replicator), runs the join handshake that turns a connection into a Player, charges and
// refills each client's allowances, and flushes its messages at a fixed rate. It is also the
// server side of NetworkHooks, through which server scripts' remote events reach the network.
// Everything runs on the thread that owns the server.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/avatar.h"
#include "engine/core/network_hooks.h"
#include "engine/core/player.h"
#include "engine/core/value.h"
#include "engine/net/replicator.h"
#include "engine/net/transport.h"
#include "engine/script/script_vm.h"

namespace orvane {

class CharacterSystem;
class DataModel;
class PhysicsWorld;
class ScriptRuntime;
struct WireReader;

namespace net {
struct MessageBuilder;
}  // namespace net

// Who a joining player is, as the join check found it.
struct PlayerIdentity {
    double userId = 0;
    // Replaces the name the client asked for.
    std::string name;
    std::optional<Avatar> avatar;
    std::vector<ClubMembership> clubs;
    // Called once the player is let in, not when the join is refused for another reason (a full
    // server): a token that admits once is used up only here.
    std::function<void()> admitted;
};

struct ServerOptions {
    // A Hello is refused with "The server is full" while this many clients have joined.
    std::int32_t maxPlayers = 50;
    // Flushes per second of update time.
    double sendRate = 30.0;
    // Refill rate of each client's remote-event allowance, which holds at most twice this.
    double remoteEventsPerSecond = 60.0;
    // Refill rate of each client's incoming-packet allowance, which starts at twice this and holds
    // at most kPacketBurstSeconds of it.
    double packetsPerSecond = 240.0;
    // Limits of the server's scripts.
    ScriptLimits limits;
    // Checks a joining client's token; on refusal returns nothing and sets the error text. Empty:
    // everyone joins as a guest.
    std::function<std::optional<PlayerIdentity>(std::string_view token, std::string& error)> verifyJoinToken;
};

// The packets a client may send in one burst, in seconds of its allowance. A connection stalls for
// at most the transport's time-out of 10 s before it ends, and what the client was allowed to send
// during a stall then arrives at once; a sustained flood still runs the allowance down.
inline constexpr double kPacketBurstSeconds = 10.0;
// Hellos that one update lets in at most. Each join costs the tick a join check, a player with its
// character and, at the next flush, a welcome snapshot: past this many, later Hellos wait for the
// following updates, in the order they came, so that players already playing are served first.
// A server that is behind lets in this many divided by its slowdown, at least one.
inline constexpr int kJoinsPerTick = 4;
// Hellos that may wait at most; one more is told "The server is busy, try again".
inline constexpr std::size_t kMaxWaitingJoins = 256;
// Bytes a waiting client may send beyond its Hello before it is let in.
inline constexpr std::size_t kMaxWaitingJoinBytes = 65536;
// A connection that has not said Hello after this many seconds of update time is closed.
inline constexpr double kHelloDeadlineSeconds = 10.0;
// A client whose transport takes none of the packets waiting for it for this many seconds of
// update time, while not busy (Transport::busy), is dropped as one that cannot keep up. A busy
// transport still has its peer's acknowledgements coming, and ends a peer that stops
// acknowledging by its own time-out.
inline constexpr double kStalledSendSeconds = 10.0;
// Bytes that may wait for a client beyond its welcome snapshot; more drop it the same way.
inline constexpr std::size_t kMaxWaitingBytes = 32u << 20;
// Bytes of movement (what the simulation changed of the parts it moves) a client is sent at most per
// flush. What does not fit waits, each property once with its latest value, and goes in the
// following flushes, the longest waiting first: a world with more moving parts than a connection
// carries updates each part less often instead of burying the connection. Everything else (the
// structure, properties that scripts and the server set, events) is not held back by it.
inline constexpr std::size_t kMovementBytesPerFlush = 32768;

// Movement that one client missed: each instance once, with the bits of its moved properties (as
// in net::Replicator::Moved), in the order the instances began to wait.
class MoveQueue {
public:
    void add(std::span<const net::Replicator::Moved> moved);
    // Writes the longest waiting, with their values of this moment, until `bytes` are written (the
    // last instance may go over), and forgets them.
    void write(const net::Replicator& replicator, net::MessageBuilder& builder, std::size_t bytes);
    bool empty() const { return order.empty(); }

private:
    std::unordered_map<std::uint32_t, std::uint64_t> waiting;
    std::deque<std::uint32_t> order;
};
// The longest display name, in bytes.
inline constexpr std::size_t kMaxPlayerNameBytes = 20;

// The name a player is shown with: control bytes (below 32, and 127) removed, then at most the
// first 20 bytes, never ending inside a UTF-8 character; "Player<id>" when nothing is left.
std::string playerDisplayName(std::string requested, double userId);

class NetworkServer : public NetworkHooks {
public:
    struct Client {
        // Set once the Hello was accepted: the client has joined.
        std::shared_ptr<Player> player;
        // Set by the first flush after joining, which sent the welcome snapshot.
        bool welcomed = false;
        double eventBudget = 0;
        double packetBudget = 0;
        double lastDropWarning = -1;
        bool sendFailed = false;
        // The server clock when the connection was reported, for the Hello deadline.
        double connectedAt = 0;
        // While its Hello waits to be let in: the packets from the Hello on, not yet handled.
        std::deque<std::vector<std::uint8_t>> waitingJoin;
        std::size_t waitingJoinBytes = 0;
        // What the transport did not take yet, or was not offered while it was busy, oldest first:
        // most often the rest of the welcome of a large world, then whatever followed it. While
        // anything waits, new packets queue behind, and changed properties are kept as a list of
        // what changed (each property once, in the first list it joined), written with their
        // values of the moment when their turn comes: a slow reader gets fewer, newer values, and
        // what waits for it stays bounded by the size of the world instead of growing with its
        // changes.
        struct Waiting {
            std::vector<std::uint8_t> packet;
            std::vector<std::pair<std::uint32_t, std::uint32_t>> properties;  // a list, when not empty
        };
        std::deque<Waiting> waiting;
        std::set<std::pair<std::uint32_t, std::uint32_t>> propertiesWaiting;
        std::size_t waitingBytes = 0;
        // What may wait at most: the welcome's size plus kMaxWaitingBytes.
        std::size_t waitingLimit = kMaxWaitingBytes;
        // The server clock when the transport last took a waiting packet, or when packets began
        // to wait.
        double lastProgress = 0;
        // Movement of the shared portions this client could not take when they went out, not
        // sent yet. While any waits, the client takes its portions from here.
        MoveQueue moves;
    };

    struct PendingEvent {
        // 0: every welcomed client.
        std::uint32_t connection = 0;
        std::weak_ptr<RemoteEvent> event;
        ValueList args;
    };

    // Sets the game's network role to Server and its hooks to this server, and makes the script
    // runtime, whose output is logged as "[server] ..."; runs no script.
    NetworkServer(std::shared_ptr<DataModel> dataModel, std::unique_ptr<Transport> transport, ServerOptions options);
    // Closes every connection with "The server shut down" and clears the game's hooks; the
    // players stay in the game.
    ~NetworkServer() override;
    NetworkServer(const NetworkServer&) = delete;
    NetworkServer& operator=(const NetworkServer&) = delete;

    // Starts the game's server scripts; called once, right after construction.
    void start();
    // One tick of dt seconds: the transport's events, allowances, characters, scripts, physics and
    // at most one flush.
    void update(double dt);

    // Set by the owner's loop when ticks cost more than their interval: flushes come this many
    // times less often and fewer joins are let in per update (kJoinsPerTick); 1 undoes it.
    void setSlowdown(int slowdown);
    int slowdown() const { return slowdown_; }
    // Joins one update lets in at the current slowdown.
    int joinsPerTick() const;

    // Clients that hold a Player.
    int joinedCount() const;
    // The UserId of every joined client, in client-table order.
    std::vector<double> playerUserIds() const;
    // Removes and disconnects the first client whose player has exactly this user id.
    void kickUser(double userId, std::string_view reason);

    std::string fireServer(RemoteEvent& event, ValueList args) override;
    std::string fireClient(RemoteEvent& event, Player& player, ValueList args) override;
    std::string fireAllClients(RemoteEvent& event, ValueList args) override;

    // Readable by the owner (the editor's play view can show the server's side).
    std::shared_ptr<DataModel> dataModel;

private:
    void handlePacket(std::uint32_t connection, Client& client, std::span<const std::uint8_t> packet);
    // Lets in the Hellos that wait, oldest first, as far as this update's joins go.
    void admitWaitingJoins();
    bool handleHello(std::uint32_t connection, Client& client, WireReader& reader);
    bool handleFireServer(std::uint32_t connection, Client& client, WireReader& reader);
    bool handleInput(Client& client, WireReader& reader);
    void removeClient(std::uint32_t connection, std::string_view reason, bool disconnect);
    void closeLateJoiners();
    void flush();
    // Sends the packets, or queues them behind those already waiting for the client.
    void sendPackets(std::uint32_t connection, const std::vector<std::vector<std::uint8_t>>& packets);
    // Sends the changed properties to a client, or, while anything waits for it, lists those not
    // listed yet behind what waits.
    void sendProperties(std::uint32_t connection, Client& client,
                        const std::vector<std::pair<std::uint32_t, std::uint32_t>>& changed,
                        const std::function<const std::vector<std::vector<std::uint8_t>>&()>& packets);
    // Sends a client this flush's portion of movement (`portion`, written as `packets`) when nothing
    // else waits for it; otherwise the portion waits for the client, which is then sent the
    // longest waiting within kMovementBytesPerFlush whenever nothing else waits.
    void sendMoves(std::uint32_t connection, Client& client, std::span<const net::Replicator::Moved> portion,
                   const std::vector<std::vector<std::uint8_t>>& packets);
    // Hands the transport as many waiting packets as it takes; a client that stalls for too long
    // is marked as failed.
    void sendWaiting(std::uint32_t connection, Client& client);
    // Queues a remote event for the next flush, within the byte bound of the queue.
    std::string queueEvent(std::uint32_t connection, RemoteEvent& event, ValueList args);
    Client freshClient() const;

    std::unique_ptr<Transport> transport;
    ServerOptions options;
    std::unique_ptr<ScriptRuntime> scripts;
    std::unique_ptr<net::Replicator> replicator;
    std::unique_ptr<PhysicsWorld> physics;
    std::unique_ptr<CharacterSystem> characters;
    std::unordered_map<std::uint32_t, Client> clients;
    std::vector<PendingEvent> pendingEvents;
    // Bytes that the values of pendingEvents hold; at most the scripts' memory limit.
    std::uint64_t pendingEventBytes = 0;
    std::vector<TransportEvent> events;
    double clock = 0;
    double flushAccumulator = 0;
    // Joins handled in this update, and the connections whose Hello waits, oldest first.
    int joinsThisTick = 0;
    std::deque<std::uint32_t> joinQueue;
    // Set while a waiting Hello is let in, which goes ahead of the others still waiting.
    bool admitting = false;
    double nextGuestId = 1.0;
    int slowdown_ = 1;
};

}  // namespace orvane
