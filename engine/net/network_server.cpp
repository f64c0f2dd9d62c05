/*
 * Runs the authoritative end of a game session, turning transport events into players, script
 * events and character input, and sending the resulting world state back. One update drains the
 * transport, advances characters, scripts and physics, and at the send rate calls flush, which
 * writes shared packets once and hands them to each joined client. The clients map ties both
 * halves together: a record gains a player at its Hello and a snapshot at its first flush, and
 * output the transport won't take waits there in order. Every removal of a single client goes
 * through removeClient, which invalidates references to its record.
 */
#include "engine/net/network_server.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "engine/core/datamodel.h"
#include "engine/core/log.h"
#include "engine/core/part.h"
#include "engine/core/remote_event.h"
#include "engine/net/messages.h"
#include "engine/net/replicator.h"
#include "engine/net/wire.h"
#include "engine/physics/character_system.h"
#include "engine/physics/physics_world.h"
#include "engine/script/script_runtime.h"

namespace orvane {

namespace {

// These texts are the reasons passed to transport->disconnect; for a client that had a player,
// removeClient also puts them in the log.
constexpr std::string_view kTooManyMessages = "Your game sent the server too many messages";
constexpr std::string_view kNotUnderstood = "The server received a message it did not understand";
constexpr std::string_view kOtherVersion = "This server runs a different version of Orvane";
constexpr std::string_view kServerFull = "The server is full";
constexpr std::string_view kJoinedElsewhere = "You joined this game from somewhere else";
constexpr std::string_view kTooSlowToJoin = "You took too long to join";
constexpr std::string_view kCannotKeepUp = "Your connection could not keep up with the game";
constexpr std::string_view kShutDown = "The server shut down";
constexpr std::string_view kBusy = "The server is busy, try again";

// Length of the UTF-8 sequence that `lead` begins; 1 for bytes that begin none.
std::size_t utf8SequenceLength(unsigned char lead) {
    // The 0xC0 test can stay this loose because bytes from 0xE0 up have already returned. Bytes
    // 0xF8 and above begin no sequence and count as 1, as do plain ASCII and stray continuation
    // bytes.
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

// Continuation bytes have the top bits 10, so 0x80 to 0xBF match.
bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// Where to cut `text` so that at most `limit` bytes stay and no character is split: a sequence
// that would cross the limit goes as a whole.
std::size_t utf8CutPosition(std::string_view text, std::size_t limit) {
    // Past this check text[limit] exists, so the code below may read the first byte that would be
    // cut off.
    if (text.size() <= limit) return text.size();
    std::size_t start = limit;
    // Back to the byte that begins the character the limit falls into (at most 3 steps).
    while (start > 0 && limit - start < 3 && isContinuationByte(static_cast<unsigned char>(text[start]))) --start;
    if (isContinuationByte(static_cast<unsigned char>(text[start]))) return limit;  // no lead byte: not UTF-8
    const std::size_t length = utf8SequenceLength(static_cast<unsigned char>(text[start]));
    // With limit 4 and three ASCII letters followed by a two-byte character, text[4] is a
    // continuation byte, start goes back to 3, and 3 + 2 exceeds 4, so the cut is at 3. When
    // text[limit] itself begins a character, start equals limit and nothing more is lost.
    return start + length <= limit ? limit : start;
}

// Bytes a value holds outside its own record: text, and the entries of tables (a table that is
// referenced twice is sent, and so counted, twice).
std::uint64_t heldBytes(const Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return text->size();
    const auto* table = std::get_if<TablePtr>(&value);
    if (table == nullptr || !*table) return 0;
    std::uint64_t bytes = 0;
    // An entry costs two Value records plus whatever its key and item hold, recursively. A table
    // with the single entry "a" = "xy" gives 2 * sizeof(Value) + 1 + 2.
    for (const auto& [key, item] : (*table)->entries) bytes += 2 * sizeof(Value) + heldBytes(key) + heldBytes(item);
    return bytes;
}

}  // namespace

// Builds the name shown to others from untrusted text: ASCII control bytes go, the rest is cut to
// the byte limit, and an empty result falls back to the user id, so the name is never empty. For
// id 7 the fallback is "Player7"; for NaN or an id out of range it is "Player0".
std::string playerDisplayName(std::string requested, double userId) {
    std::string name;
    name.reserve(requested.size());
    for (const char c : requested) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 128 up pass, so multi-byte UTF-8 characters survive the filter.
        if (byte >= 32 && byte != 127) name.push_back(c);
    }
    // The cut comes after the filtering, so removed bytes don't use up the limit. The position is
    // at most name.size(), so resize can only shorten.
    name.resize(utf8CutPosition(name, kMaxPlayerNameBytes));
    if (name.empty()) {
        // Truncated like a C cast, but without its undefined behaviour for ids out of range.
        const bool representable = std::isfinite(userId) && userId > -9.2e18 && userId < 9.2e18;
        name = fmt::format("Player{}", representable ? static_cast<std::int64_t>(userId) : 0);
    }
    return name;
}

// Takes over the game as its server: role and hooks are set before the script runtime is made. The
// physics world must exist before the character system, which is given a raw pointer to it.
// Scripts don't run until start is called.
NetworkServer::NetworkServer(std::shared_ptr<DataModel> game, std::unique_ptr<Transport> serverEnd,
                             ServerOptions serverOptions)
    : dataModel(std::move(game)), transport(std::move(serverEnd)), options(std::move(serverOptions)) {
    dataModel->setRole(NetworkRole::Server);
    dataModel->setNetworkHooks(this);
    scripts = std::make_unique<ScriptRuntime>(dataModel, options.limits);
    scripts->setPrintHandler([](std::string_view text) { log::info("[server] {}", text); });
    scripts->setErrorHandler([](std::string_view text) { log::error("[server] {}", text); });
    replicator = std::make_unique<net::Replicator>(dataModel);
    physics = std::make_unique<PhysicsWorld>(dataModel, true);
    characters = std::make_unique<CharacterSystem>(dataModel, physics.get());
}

// Disconnects through the transport directly, because removeClient would erase from the map this
// loop walks. The game is shared and may outlive the server, so its pointer to these hooks has to
// be cleared.
NetworkServer::~NetworkServer() {
    for (const auto& [connection, client] : clients) transport->disconnect(connection, kShutDown);
    dataModel->setNetworkHooks(nullptr);
}

void NetworkServer::start() { scripts->start(); }

// The record of a connection that has not said Hello: no player yet, two seconds' worth of packets
// to spend, and the connect time from which closeLateJoiners measures.
NetworkServer::Client NetworkServer::freshClient() const {
    Client client;
    client.packetBudget = 2 * options.packetsPerSecond;
    client.connectedAt = clock;
    return client;
}

// One server tick. The clock moves first, since deadlines, warnings and stall checks below all
// compare against it. Joins left over from earlier ticks are admitted before new packets are read,
// so newcomers can't overtake them.
void NetworkServer::update(double dt) {
    clock += dt;

    joinsThisTick = 0;
    admitWaitingJoins();
    events.clear();
    transport->poll(events);
    for (TransportEvent& event : events) {
        switch (event.kind) {
            case TransportEvent::Connected:
                // The transports never report a connection twice; should one, the old record goes
                // the way a disconnect would take it, player and character included.
                removeClient(event.connection, {}, false);
                clients.emplace(event.connection, freshClient());
                break;
            case TransportEvent::Disconnected: removeClient(event.connection, event.reason, false); break;
            case TransportEvent::Data: {
                const auto it = clients.find(event.connection);
                if (it == clients.end()) break;
                Client& client = it->second;
                // The packet budget is a token bucket: each packet costs 1, and the refill further
                // down adds packetsPerSecond * dt. At 120 packets per second and a tick of 1/60 s
                // that is 2 packets a tick, plus whatever was saved up. Packets parked behind a
                // Hello are charged here too, and not again when they are replayed.
                if (client.packetBudget < 1) {
                    removeClient(event.connection, kTooManyMessages, true);
                    break;
                }
                client.packetBudget -= 1;
                if (!client.waitingJoin.empty()) {
                    // Behind its waiting Hello, in order.
                    client.waitingJoinBytes += event.data.size();
                    if (client.waitingJoinBytes > kMaxWaitingJoinBytes) {
                        removeClient(event.connection, kTooManyMessages, true);
                        break;
                    }
                    client.waitingJoin.push_back(std::move(event.data));
                    break;
                }
                handlePacket(event.connection, client, event.data);
                break;
            }
        }
    }
    closeLateJoiners();

    for (auto& [connection, client] : clients) {
        // Refilled by elapsed time but capped at two seconds' worth, so a quiet client can save up
        // a short burst and no more. Before the Hello this value has no effect, as handleHello
        // sets it anew.
        client.eventBudget =
            std::min(2 * options.remoteEventsPerSecond, client.eventBudget + options.remoteEventsPerSecond * dt);
        client.packetBudget = std::min(kPacketBurstSeconds * options.packetsPerSecond,
                                       client.packetBudget + options.packetsPerSecond * dt);
    }

    // Runs after the packets were read, so the input they carried takes part in this tick. The
    // flush comes last and sends the state that results.
    characters->update(dt);
    scripts->step(dt);
    {
        // What the simulation writes back to its parts in this step is movement.
        struct MovementRecording {
            net::Replicator& replicator;
            explicit MovementRecording(net::Replicator& r) : replicator(r) { replicator.setRecordingMovement(true); }
            ~MovementRecording() { replicator.setRecordingMovement(false); }
        } recording(*replicator);
        physics->step(dt);
    }

    flushAccumulator += dt;
    const double interval = slowdown_ / options.sendRate;
    if (flushAccumulator >= interval) {
        // Keeps the remainder but makes up no missed flushes. With a send rate of 20 and no
        // slowdown the interval is 0.05 s; an accumulated 0.12 s causes one flush and leaves 0.02
        // s.
        flushAccumulator = std::fmod(flushAccumulator, interval);
        flush();
    }
}

// Ends connections that still have no player at the deadline. They are collected first because
// removeClient erases from the map being walked.
void NetworkServer::closeLateJoiners() {
    std::vector<std::uint32_t> late;
    for (const auto& [connection, client] : clients)
        if (!client.player && clock - client.connectedAt >= kHelloDeadlineSeconds) late.push_back(connection);
    // A client that said Hello and waited that long was kept out by the server, not by itself.
    for (const std::uint32_t connection : late)
        removeClient(connection, clients.at(connection).waitingJoin.empty() ? kTooSlowToJoin : kBusy, true);
}

// Lets queued Hellos in, oldest first, until this tick's join allowance is used up. handlePacket
// does the counting when it reaches the Hello, and a Hello that is then refused counts as well.
void NetworkServer::admitWaitingJoins() {
    while (!joinQueue.empty() && joinsThisTick < joinsPerTick()) {
        const std::uint32_t connection = joinQueue.front();
        joinQueue.pop_front();
        const auto it = clients.find(connection);
        // A client removed while it waited leaves its number in the queue; such entries are
        // skipped here and cost no join.
        if (it == clients.end() || it->second.waitingJoin.empty()) continue;
        // The packets move to a local because handling one may remove the client and destroy its
        // record. Emptying waitingJoin also means that later packets from this client are handled
        // directly again.
        std::deque<std::vector<std::uint8_t>> packets = std::move(it->second.waitingJoin);
        it->second.waitingJoin.clear();
        it->second.waitingJoinBytes = 0;
        // The Hello first; what came after it follows while the client is still there.
        admitting = true;
        for (const auto& packet : packets) {
            const auto client = clients.find(connection);
            if (client == clients.end()) break;
            handlePacket(connection, client->second, packet);
        }
        admitting = false;
    }
}

// A factor of 1 is full speed, and smaller values are raised to it. The factor stretches the flush
// interval and divides the joins per tick: at a send rate of 20, a factor of 3 gives a flush every
// 0.15 s.
void NetworkServer::setSlowdown(int slowdown) { slowdown_ = std::max(slowdown, 1); }

// The integer division can reach 0 at a large slowdown; the lower bound of 1 keeps the join queue
// moving.
int NetworkServer::joinsPerTick() const { return std::max(kJoinsPerTick / slowdown_, 1); }

// Counts only clients with a player, so connections that have not finished joining take no place
// against maxPlayers.
int NetworkServer::joinedCount() const {
    int count = 0;
    for (const auto& [connection, client] : clients)
        if (client.player) ++count;
    return count;
}

std::vector<double> NetworkServer::playerUserIds() const {
    std::vector<double> ids;
    for (const auto& [connection, client] : clients)
        if (client.player) ids.push_back(client.player->userId());
    return ids;
}

void NetworkServer::kickUser(double userId, std::string_view reason) {
    for (const auto& [connection, client] : clients) {
        if (client.player && client.player->userId() == userId) {
            removeClient(connection, reason, true);
            // The removal invalidates the loop's iterator and the client reference, so the loop
            // must end here.
            return;
        }
    }
}

std::string NetworkServer::fireServer(RemoteEvent&, ValueList) { return "FireServer can only be called on a client"; }

// Holds an event until the next flush; connection 0 means every welcomed client. Returns an error
// text, or an empty string once queued. The encoded message size is checked first, then the
// estimated memory of everything waiting, which flush resets to zero. Arguments "hello" and 3
// count as 2 * sizeof(Value) + 5 bytes.
std::string NetworkServer::queueEvent(std::uint32_t connection, RemoteEvent& event, ValueList args) {
    std::uint64_t bytes = 0;
    for (const Value& value : args) bytes += sizeof(Value) + heldBytes(value);
    if (std::string error = wire::eventSizeError(wire::eventMessageBytes(args)); !error.empty()) return error;
    if (pendingEventBytes + bytes > options.limits.memoryBytes) {
        return fmt::format("Too much remote-event data is waiting to be sent: at most {} bytes per network update",
                           options.limits.memoryBytes);
    }
    pendingEventBytes += bytes;
    // Queued by weak pointer, so waiting does not keep the event alive; flush drops the entry if
    // the event is gone by then.
    pendingEvents.push_back(
        {connection, std::static_pointer_cast<RemoteEvent>(event.weak_from_this().lock()), std::move(args)});
    return {};
}

// The client is found by the identity of its player object, not by user id. The argument count is
// checked before the search, so too many arguments are reported even for a player who has left.
std::string NetworkServer::fireClient(RemoteEvent& event, Player& player, ValueList args) {
    if (std::string error = wire::eventArgumentCountError(args.size()); !error.empty()) return error;
    for (const auto& [connection, client] : clients) {
        if (client.player.get() != &player) continue;
        return queueEvent(connection, event, std::move(args));
    }
    return fmt::format("{} is not connected", player.name());
}

std::string NetworkServer::fireAllClients(RemoteEvent& event, ValueList args) {
    if (std::string error = wire::eventArgumentCountError(args.size()); !error.empty()) return error;
    return queueEvent(0, event, std::move(args));
}

// Handles the messages packed into one packet, in order, until its end. An unknown type, a
// malformed body, a second Hello, or another message before the Hello ends the connection. The
// client reference may be dead after any handler, so the loop looks the connection up again before
// going on.
void NetworkServer::handlePacket(std::uint32_t connection, Client& client, std::span<const std::uint8_t> packet) {
    if (packet.empty()) return;
    WireReader reader(packet);
    for (;;) {
        const std::size_t start = reader.position;
        const std::uint8_t type = reader.readU8();
        bool good = false;
        // A Hello waits when the allowance is spent, or when others queue already and this is not
        // a replay from admitWaitingJoins. The second condition keeps arrival order.
        if (reader.ok && static_cast<net::ClientMessage>(type) == net::ClientMessage::Hello && !client.player &&
            (joinsThisTick >= joinsPerTick() || (!joinQueue.empty() && !admitting))) {
            // This update has let in all it may, or others wait already: the Hello and the rest of
            // the packet wait, in turn.
            if (joinQueue.size() >= kMaxWaitingJoins) {
                removeClient(connection, kBusy, true);
                return;
            }
            // Copied from start, the position before the type byte, so that the replay reads the
            // Hello from its beginning. A non-empty waitingJoin also makes update park this
            // client's later packets here.
            client.waitingJoin.emplace_back(packet.begin() + static_cast<std::ptrdiff_t>(start), packet.end());
            client.waitingJoinBytes = client.waitingJoin.back().size();
            joinQueue.push_back(connection);
            return;
        }
        if (reader.ok) {
            switch (static_cast<net::ClientMessage>(type)) {
                case net::ClientMessage::Hello:
                    // Counted before handleHello runs, so a refused join uses up part of the
                    // tick's allowance too.
                    if (!client.player) ++joinsThisTick;
                    good = !client.player && handleHello(connection, client, reader);
                    break;
                case net::ClientMessage::FireServer:
                    good = client.player && handleFireServer(connection, client, reader);
                    break;
                case net::ClientMessage::Input: good = client.player && handleInput(client, reader); break;
            }
        }
        // A handler may have removed the client, and with it the record `client` refers to.
        const bool stillThere = clients.contains(connection);
        if (!good || !reader.ok) {
            if (stillThere) removeClient(connection, kNotUnderstood, true);
            return;
        }
        if (!stillThere || reader.atEnd()) return;
    }
}

// Turns a connection into a player. False means only that the message could not be read; a refusal
// removes the client with its own reason and returns true, because the message itself was
// understood. Version, token, earlier connection and capacity are checked in that order, and the
// player is created only after all of them.
bool NetworkServer::handleHello(std::uint32_t connection, Client& client, WireReader& reader) {
    wire::HelloMessage hello;
    if (!wire::readHello(reader, hello)) return false;
    if (hello.version != net::protocolVersion) {
        removeClient(connection, kOtherVersion, true);
        return true;
    }

    PlayerIdentity identity;
    if (options.verifyJoinToken) {
        std::string error;
        std::optional<PlayerIdentity> verified = options.verifyJoinToken(hello.joinToken, error);
        if (!verified) {
            log::warn("Turned a player away: {}", log::escaped(error));
            removeClient(connection, error, true);
            return true;
        }
        identity = std::move(*verified);
        // The user's earlier connection goes first, so that joining again from elsewhere also
        // works on a full server.
        for (const auto& [other, record] : clients) {
            if (other != connection && record.player && record.player->userId() == identity.userId) {
                removeClient(other, kJoinedElsewhere, true);
                // At most one earlier connection is removed per join, and the erased entry makes
                // it impossible to continue the loop.
                break;
            }
        }
    }
    if (joinedCount() >= options.maxPlayers) {
        removeClient(connection, kServerFull, true);
        return true;
    }
    // Called only after the last refusal above, so an identity turned away for a full server is
    // never reported as admitted.
    if (identity.admitted) identity.admitted();
    // Without a token check the client's own name is used and the id is a running guest number;
    // with one, both come from the verified identity and the name in the Hello is ignored.
    if (!options.verifyJoinToken) {
        identity.userId = nextGuestId;
        nextGuestId += 1;
        identity.name = std::move(hello.name);
    }

    auto player = std::make_shared<Player>();
    player->setUserId(identity.userId);
    player->setName(playerDisplayName(std::move(identity.name), identity.userId));
    if (identity.avatar) player->avatar = std::move(identity.avatar);
    player->setClubs(std::move(identity.clubs));

    // The record gets its player before the player enters the tree, so whatever reacts to the
    // parenting can already reach it through fireClient. Id and name are set by then as well.
    client.player = player;
    client.eventBudget = options.remoteEventsPerSecond;
    player->setParent(dataModel->players());
    characters->addPlayer(player);
    log::info("{} joined", log::escaped(player->name()));
    return true;
}

// Passes a client's remote event to the server scripts. True also covers messages that are
// dropped, because the sender is over its budget or the id names no RemoteEvent; only an
// unreadable message returns false and costs the connection.
bool NetworkServer::handleFireServer(std::uint32_t, Client& client, WireReader& reader) {
    wire::FireServerMessage message;
    const wire::Resolver resolve = [this](unsigned id) { return replicator->find(id); };
    // Read in full before the budget check, since the reader must stand behind this message for
    // the next one in the packet to be found.
    if (!wire::readFireServer(reader, resolve, message)) return false;

    if (client.eventBudget < 1) {
        // At most one warning per second for each client, however many events are dropped.
        if (clock - client.lastDropWarning >= 1) {
            client.lastDropWarning = clock;
            log::warn("Dropping remote events from {}: more than {} per second", log::escaped(client.player->name()),
                      options.remoteEventsPerSecond);
        }
        return true;
    }
    client.eventBudget -= 1;

    if (message.eventId > std::numeric_limits<std::uint32_t>::max()) return true;
    const InstancePtr target = replicator->find(static_cast<std::uint32_t>(message.eventId));
    auto* event = dynamic_cast<RemoteEvent*>(target.get());
    if (event == nullptr) return true;
    ValueList args;
    args.reserve(message.args.size() + 1);
    // The sending player goes in front, taken from the connection and not from the message: a call
    // with "buy" and 3 reaches handlers as player, "buy", 3.
    args.emplace_back(InstancePtr(client.player));
    for (Value& value : message.args) args.push_back(std::move(value));
    // Nothing reads client after this call, so its record may be removed while the handlers run.
    event->OnServerEvent.fire(args);
    return true;
}

bool NetworkServer::handleInput(Client& client, WireReader& reader) {
    wire::InputMessage input;
    if (!wire::readInput(reader, input)) return false;
    // Limits the direction to length 1 so diagonals or inflated values gain no speed: (1, 1) has
    // length 1.414 and becomes about (0.707, 0.707). Shorter vectors stay as they are, which
    // allows slow movement.
    const float length = std::sqrt(input.x * input.x + input.z * input.z);
    if (length > 1) {
        input.x /= length;
        input.z /= length;
    }
    characters->applyInput(*client.player, input.sequence, MoveInput{input.x, input.z, input.jump});
    return true;
}

// Forgets a connection and takes its player out of the game; an unknown connection is ignored.
// Pass disconnect as false when the transport itself reported the end.
void NetworkServer::removeClient(std::uint32_t connection, std::string_view reason, bool disconnect) {
    const auto it = clients.find(connection);
    if (it == clients.end()) return;
    // The player is kept in a local and the record erased first, so anything that runs during the
    // teardown below no longer finds this client.
    const std::shared_ptr<Player> player = std::move(it->second.player);
    clients.erase(it);
    if (disconnect) transport->disconnect(connection, reason);
    if (!player) return;
    log::info("{} left ({})", log::escaped(player->name()),
              reason.empty() ? std::string("disconnected") : log::escaped(reason));
    characters->removePlayer(*player);
    player->destroy();
}

// Sends one network update. Each client gets its backlog first, then structure, properties and
// movement, or the snapshot if it is new, then its character state; remote events follow for all.
// Shared packets are built once, outside the client loop.
void NetworkServer::flush() {
    net::MessageBuilder structureBuilder;
    replicator->writeStructureChanges(structureBuilder);
    const std::vector<std::vector<std::uint8_t>> structure = structureBuilder.take();
    const std::vector<net::Replicator::PropertyRef> changed = replicator->takeChangedProperties();
    replicator->leaveOutOfMovement(changed);
    // Written for the first client that is sent them now, and then shared: nothing is written
    // while nobody is there to take them.
    std::optional<std::vector<std::vector<std::uint8_t>>> properties;
    const std::function<const std::vector<std::vector<std::uint8_t>>&()> propertyPackets =
        [&]() -> const std::vector<std::vector<std::uint8_t>>& {
        if (!properties) {
            net::MessageBuilder builder;
            replicator->writeProperties(builder, changed);
            properties = builder.take();
        }
        return *properties;
    };

    // Movement waits for the clients that have their snapshot (a snapshot holds the values of the
    // moment), and each flush sends them a portion of it.
    const bool anyWelcomed =
        std::any_of(clients.begin(), clients.end(), [](const auto& entry) { return entry.second.welcomed; });
    std::vector<net::Replicator::Moved> portion;
    net::MessageBuilder portionBuilder;
    if (anyWelcomed) {
        portion = replicator->writeMovement(portionBuilder, kMovementBytesPerFlush);
    } else {
        replicator->clearMovement();
    }
    const std::vector<std::vector<std::uint8_t>> portionPackets = portionBuilder.take();

    for (auto& [connection, client] : clients) {
        if (!client.player) continue;
        // The backlog goes before anything new, so that a client whose connection has recovered
        // can take this flush's packets directly.
        sendWaiting(connection, client);
        if (client.welcomed) {
            sendPackets(connection, structure);
            sendProperties(connection, client, changed, propertyPackets);
            sendMoves(connection, client, portion, portionPackets);
        } else {
            // A new client gets the snapshot in place of this flush's structure, property and
            // movement packets, and joins the shared stream from the next flush on.
            net::MessageBuilder welcome;
            replicator->writeWelcome(welcome, replicator->idOf(*client.player));
            std::vector<std::vector<std::uint8_t>> packets = welcome.take();
            // The snapshot of a large world may go out over many flushes, as fast as the
            // connection takes it; only what comes after it is bounded.
            std::size_t bytes = 0;
            for (const auto& packet : packets) bytes += packet.size();
            // A snapshot of 5,000,000 bytes allows that much plus kMaxWaitingBytes to wait. With
            // the fixed bound alone, a large world could fail its own joiners.
            client.waitingLimit = bytes + kMaxWaitingBytes;
            sendPackets(connection, packets);
            client.welcomed = true;
        }
        // Character states are only worth sending once everything before them went out.
        if (!client.waiting.empty() || transport->busy(connection)) continue;
        const std::optional<CharacterState> state = characters->characterState(*client.player);
        if (!state || !state->rootPart) continue;
        const std::uint32_t rootId = replicator->idOf(*state->rootPart);
        if (rootId == 0) continue;
        net::MessageBuilder builder;
        wire::writeCharacterState(builder, {rootId, state->lastInputSequence, state->position, state->velocity,
                                            state->facing});
        sendPackets(connection, builder.take());
    }

    // Events go out after the client loop, so a player who joined since the last flush has been
    // sent the snapshot and can receive events fired at the join. They also follow the structure
    // changes for the instances they may refer to.
    const std::vector<PendingEvent> queued = std::move(pendingEvents);
    pendingEvents.clear();
    pendingEventBytes = 0;
    const wire::IdFunction ids = [this](const Instance& instance) { return replicator->idOf(instance); };
    for (const PendingEvent& pending : queued) {
        const std::shared_ptr<RemoteEvent> event = pending.event.lock();
        if (!event) continue;
        const std::uint32_t eventId = replicator->idOf(*event);
        // Id 0 stands for an instance without a replication id, which a client could not look up.
        if (eventId == 0) continue;
        net::MessageBuilder builder;
        wire::writeFireClient(builder, eventId, pending.args, ids);
        const std::vector<std::vector<std::uint8_t>> packets = builder.take();
        if (pending.connection != 0) {
            const auto it = clients.find(pending.connection);
            if (it != clients.end() && it->second.welcomed) sendPackets(pending.connection, packets);
            continue;
        }
        for (const auto& [connection, client] : clients)
            if (client.welcomed) sendPackets(connection, packets);
    }

    // Failing sends only set a flag, because sendPackets runs inside loops over clients. The
    // removals happen here, when no such loop is active.
    std::vector<std::uint32_t> failed;
    for (const auto& [connection, client] : clients)
        if (client.sendFailed) failed.push_back(connection);
    for (const std::uint32_t connection : failed) removeClient(connection, kCannotKeepUp, true);
}

// Sends packets in order, or queues copies once the transport is busy or refuses one. After the
// first queued packet the rest queue behind it, since a direct send would overtake it.
void NetworkServer::sendPackets(std::uint32_t connection, const std::vector<std::vector<std::uint8_t>>& packets) {
    const auto it = clients.find(connection);
    if (it == clients.end()) return;
    Client& client = it->second;
    for (const auto& packet : packets) {
        if (client.sendFailed) return;
        if (client.waiting.empty() && !transport->busy(connection) && transport->send(connection, packet)) continue;
        // The stall timer starts when the queue becomes non-empty; otherwise the idle time before
        // it would count as a stall.
        if (client.waiting.empty()) client.lastProgress = clock;
        client.waitingBytes += packet.size();
        client.waiting.push_back({packet, {}});
        if (client.waitingBytes > client.waitingLimit) client.sendFailed = true;
    }
}

namespace {

// What a listed property counts for against a client's waiting bytes.
constexpr std::size_t kListedPropertyBytes = 16;

}  // namespace

// Sends changed properties, or for a client that is behind only notes which ones changed. A
// property changed ten times during the wait is listed once and written once, with its value at
// the time of writing. Three newly listed properties add 3 * 16 = 48 waiting bytes.
void NetworkServer::sendProperties(
    std::uint32_t connection, Client& client, const std::vector<net::Replicator::PropertyRef>& changed,
    const std::function<const std::vector<std::vector<std::uint8_t>>&()>& packets) {
    if (client.waiting.empty() && !transport->busy(connection)) {
        if (!changed.empty()) sendPackets(connection, packets());
        return;
    }
    for (const net::Replicator::PropertyRef& property : changed) {
        // Already in a list further ahead in the queue, which will pick up the newest value when
        // its turn comes.
        if (!client.propertiesWaiting.insert(property).second) continue;
        if (client.waiting.empty()) client.lastProgress = clock;
        // Extends the list at the end of the queue, or starts one behind a waiting packet, so that
        // properties never pass structure changes queued before them. The new entry gets its first
        // property at once, so no entry stays empty.
        if (client.waiting.empty() || client.waiting.back().properties.empty()) client.waiting.push_back({});
        client.waiting.back().properties.push_back(property);
        client.waitingBytes += kListedPropertyBytes;
    }
    if (client.waitingBytes > client.waitingLimit) client.sendFailed = true;
}

// A client that is keeping up gets the shared portion. Otherwise the portion is merged into its
// own MoveQueue, which is written once the connection is free; the client returns to shared
// packets when that queue is empty.
void NetworkServer::sendMoves(std::uint32_t connection, Client& client,
                              std::span<const net::Replicator::Moved> portion,
                              const std::vector<std::vector<std::uint8_t>>& packets) {
    // Behind whatever else waits for the client, as its character state is.
    const bool free = client.waiting.empty() && !transport->busy(connection);
    if (free && client.moves.empty()) {
        sendPackets(connection, packets);
        return;
    }
    client.moves.add(portion);
    if (!free) return;
    net::MessageBuilder builder;
    client.moves.write(*replicator, builder, kMovementBytesPerFlush);
    sendPackets(connection, builder.take());
}

// Merges by id: an instance already waiting keeps its place and gains the new property bits, so
// masks 1 and 2 become 3. The queue thus grows with the number of moved instances, not with the
// time waited.
void MoveQueue::add(std::span<const net::Replicator::Moved> moved) {
    for (const net::Replicator::Moved& move : moved) {
        const auto [entry, fresh] = waiting.try_emplace(move.id, move.properties);
        if (fresh) {
            order.push_back(move.id);
        } else {
            entry->second |= move.properties;
        }
    }
}

// Writes the longest-waiting instances first until about bytes have been added. The size is
// checked before each one, so the last may go over: at 990 of 1000 another 30-byte move is still
// written. Only id and property bits are stored, so the replicator supplies the values at this
// moment.
void MoveQueue::write(const net::Replicator& replicator, net::MessageBuilder& builder, std::size_t bytes) {
    const std::size_t before = builder.size();
    while (!order.empty() && builder.size() - before < bytes) {
        const auto entry = waiting.find(order.front());
        order.pop_front();
        if (entry == waiting.end()) continue;
        replicator.writeMoved(builder, {entry->first, entry->second});
        waiting.erase(entry);
    }
}

// Sends the client's backlog from the front until it is empty, the transport is busy, or a packet
// is refused. A refused packet stays at the front for the next flush.
void NetworkServer::sendWaiting(std::uint32_t connection, Client& client) {
    while (!client.waiting.empty()) {
        if (transport->busy(connection)) {
            // The transport holds enough for now and still has its peer's acknowledgements coming;
            // a peer that stops acknowledging is ended by the transport's own time-out. Only a
            // transport that refuses packets without being busy counts towards a stall.
            client.lastProgress = clock;
            break;
        }
        Client::Waiting& front = client.waiting.front();
        if (!front.properties.empty()) {
            // A list's turn: its properties are written now, with their values of this moment.
            net::MessageBuilder builder;
            replicator->writeProperties(builder, front.properties);
            // Once written, these properties may be listed again, so a later change is not lost.
            // This and the byte count must come before pop_front, which destroys the entry front
            // refers to.
            for (const auto& property : front.properties) client.propertiesWaiting.erase(property);
            client.waitingBytes -= front.properties.size() * kListedPropertyBytes;
            client.waiting.pop_front();
            std::vector<std::vector<std::uint8_t>> written = builder.take();
            // Pushed to the front in reverse, so packets A, B, C end up as A, B, C ahead of
            // everything else. Their real sizes replace the flat 16 bytes per property taken off
            // above.
            for (auto packet = written.rbegin(); packet != written.rend(); ++packet) {
                client.waitingBytes += packet->size();
                client.waiting.push_front({std::move(*packet), {}});
            }
            continue;
        }
        if (!transport->send(connection, front.packet)) break;
        client.waitingBytes -= front.packet.size();
        client.waiting.pop_front();
        client.lastProgress = clock;
    }
    // Reached with a non-empty queue only after a busy or refusing transport. Being busy has just
    // renewed lastProgress, so repeated refusals alone can let the time run out.
    if (!client.waiting.empty() && clock - client.lastProgress >= kStalledSendSeconds) client.sendFailed = true;
}

}  // namespace orvane
