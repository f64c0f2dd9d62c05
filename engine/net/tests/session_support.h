#pragma once
// Helpers of the network server and client tests: a log capture, a transport whose events a test
// writes itself, the encoders of the client's messages, a bare client end ("bot") that speaks the
// protocol by hand and keeps a readable trace of what the server sent it, and a fake server end
// that traces what a client sends.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "engine/core/datamodel.h"
#include "engine/core/log.h"
#include "engine/core/part.h"
#include "engine/core/player.h"
#include "engine/net/loopback.h"
#include "engine/net/messages.h"
#include "engine/net/replicator.h"
#include "engine/net/tests/replica.h"
#include "engine/net/transport.h"
#include "engine/net/wire.h"

namespace orvane::nettest {

// Collects the log lines written while it lives, as "[level] message".
class LogCapture {
public:
    LogCapture() {
        sink = log::addSink([this](log::Level level, std::string_view message) {
            lines.push_back(fmt::format("[{}] {}", log::levelName(level), message));
        });
    }
    ~LogCapture() { log::removeSink(sink); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool contains(std::string_view line) const {
        for (const auto& l : lines)
            if (l == line) return true;
        return false;
    }
    std::size_t count(std::string_view line) const {
        std::size_t n = 0;
        for (const auto& l : lines) n += l == line ? 1 : 0;
        return n;
    }
    // Position of the first line equal to `line`, or -1.
    long indexOf(std::string_view line) const {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == line) return static_cast<long>(i);
        return -1;
    }

    std::vector<std::string> lines;

private:
    int sink = 0;
};

// A transport whose incoming events the test queues itself and whose outgoing calls it inspects.
// The state is shared, so the test keeps it after handing the transport to a server or client.
struct ScriptedState {
    std::vector<TransportEvent> incoming;
    std::vector<std::pair<std::uint32_t, Bytes>> sent;
    std::vector<std::pair<std::uint32_t, std::string>> disconnects;
    // Sends to these connections are refused.
    std::set<std::uint32_t> refuse;
    // For the connections listed: how many more packets are taken before sends are refused, as a
    // transport whose peer reads slowly refuses once its send buffer is full.
    std::map<std::uint32_t, std::size_t> takes;
    // These connections report busy: a peer that acknowledges, but more slowly than it is sent to.
    std::set<std::uint32_t> busy;
};

class ScriptedTransport final : public Transport {
public:
    explicit ScriptedTransport(std::shared_ptr<ScriptedState> state) : state(std::move(state)) {}
    void poll(std::vector<TransportEvent>& events) override {
        for (auto& e : state->incoming) events.push_back(std::move(e));
        state->incoming.clear();
    }
    bool send(std::uint32_t connection, std::span<const std::uint8_t> packet) override {
        if (state->refuse.contains(connection)) return false;
        if (const auto it = state->takes.find(connection); it != state->takes.end()) {
            if (it->second == 0) return false;
            --it->second;
        }
        state->sent.emplace_back(connection, Bytes(packet.begin(), packet.end()));
        return true;
    }
    void disconnect(std::uint32_t connection, std::string_view reason) override {
        state->disconnects.emplace_back(connection, std::string(reason));
    }
    bool busy(std::uint32_t connection) const override { return state->busy.contains(connection); }

private:
    std::shared_ptr<ScriptedState> state;
};

// ---- Client messages, encoded by hand ----

// The packets' bytes one after another, as one packet.
inline Bytes concat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes helloBytes(std::string_view name, std::string_view token = {}, std::uint32_t version = net::protocolVersion) {
    Bytes out{static_cast<std::uint8_t>(net::ClientMessage::Hello)};
    wire::writeU32(out, version);
    wire::writeString(out, name);
    wire::writeString(out, token);
    return out;
}

inline Bytes fireServerBytes(std::uint64_t eventId, const ValueList& args) {
    Bytes out{static_cast<std::uint8_t>(net::ClientMessage::FireServer)};
    wire::writeVarint(out, eventId);
    wire::writeVarint(out, args.size());
    for (const Value& v : args) wire::writeValue(out, v, {});
    return out;
}

inline Bytes inputBytes(std::uint64_t sequence, float x, float z, bool jump = false) {
    Bytes out{static_cast<std::uint8_t>(net::ClientMessage::Input)};
    wire::writeVarint(out, sequence);
    wire::writeFloat(out, x);
    wire::writeFloat(out, z);
    wire::writeU8(out, jump ? 1 : 0);
    return out;
}

// ---- Finding instances ----

// The root part of the player's character, when it has one.
inline std::shared_ptr<Part> rootOf(const Player& player) {
    const InstancePtr character = player.character();
    return character ? std::dynamic_pointer_cast<Part>(character->findFirstChild("HumanoidRootPart")) : nullptr;
}

// The instance of the game that carries this persistent id.
inline InstancePtr findById(const DataModel& game, std::string_view id) {
    for (const InstancePtr& i : game.descendants())
        if (i->id() == id) return i;
    return nullptr;
}

// A client end over the loopback that speaks the protocol by hand.
class Bot {
public:
    explicit Bot(Transport& server) : end(connectLoopback(server)) {}

    // Both do nothing once the test dropped the end.
    void send(const Bytes& packet) {
        if (end) end->send(1, packet);
    }
    void hello(std::string_view name = "Bot", std::string_view token = {}) { send(helloBytes(name, token)); }

    // Takes what arrived; Data packets go into the trace.
    void poll() {
        if (!end) return;
        std::vector<TransportEvent> events;
        end->poll(events);
        for (auto& e : events) {
            if (e.kind == TransportEvent::Connected) connected = true;
            if (e.kind == TransportEvent::Disconnected) {
                disconnected = true;
                reason = e.reason;
            }
            if (e.kind == TransportEvent::Data) {
                ++packets;
                received.read(e.data);
            }
        }
    }
    // Forgets the trace so far (the ids stay).
    void clear() {
        received.lines.clear();
        received.fired.clear();
        received.states.clear();
    }

    std::unique_ptr<Transport> end;
    bool connected = false;
    bool disconnected = false;
    std::string reason;
    std::size_t packets = 0;
    ServerTrace received;
};

// ---- Reading what a client sends ----

// "Hello 6 name token", "FireServer 7 [2]", "Input 12 (1, 0) jump".
struct ClientTrace {
    Lines lines;
    std::vector<wire::FireServerMessage> fired;
    std::vector<wire::InputMessage> inputs;
    // Ids the FireServer arguments asked the resolver for.
    std::vector<unsigned> resolved;

    void read(const Bytes& packet) {
        const wire::Resolver record = [this](unsigned id) {
            resolved.push_back(id);
            return InstancePtr{};
        };
        WireReader r(packet);
        while (!r.atEnd()) {
            bool ok = false;
            switch (static_cast<net::ClientMessage>(r.readU8())) {
                case net::ClientMessage::Hello: {
                    wire::HelloMessage m;
                    ok = wire::readHello(r, m);
                    lines.push_back(fmt::format("Hello {} {} {}", m.version, m.name, m.joinToken));
                    break;
                }
                case net::ClientMessage::FireServer: {
                    wire::FireServerMessage m;
                    ok = wire::readFireServer(r, record, m);
                    lines.push_back(fmt::format("FireServer {} [{}]", m.eventId, m.args.size()));
                    fired.push_back(std::move(m));
                    break;
                }
                case net::ClientMessage::Input: {
                    wire::InputMessage m;
                    ok = wire::readInput(r, m);
                    lines.push_back(fmt::format("Input {} ({}, {}){}", m.sequence, m.x, m.z, m.jump ? " jump" : ""));
                    inputs.push_back(m);
                    break;
                }
            }
            if (!ok || !r.ok) {
                lines.push_back("malformed");
                return;
            }
        }
    }
};

// The server's end of a loopback for client tests: a game of its own, a replicator over it that
// writes the snapshot and the changes, and whatever the test writes by hand.
class FakeServer {
public:
    std::shared_ptr<DataModel> game = DataModel::create();
    std::unique_ptr<Transport> end = makeLoopbackServer();
    std::unique_ptr<net::Replicator> replicator;
    std::uint32_t connection = 0;
    bool clientLeft = false;
    std::string leaveReason;
    // Every packet received, and their messages.
    std::vector<Bytes> packets;
    ClientTrace received;

    // Tracks the game as it is now.
    void startReplicating() { replicator = std::make_unique<net::Replicator>(game); }

    void poll() {
        std::vector<TransportEvent> events;
        end->poll(events);
        for (auto& e : events) {
            if (e.kind == TransportEvent::Connected) connection = e.connection;
            if (e.kind == TransportEvent::Disconnected) {
                clientLeft = true;
                leaveReason = e.reason;
            }
            if (e.kind == TransportEvent::Data) {
                received.read(e.data);
                packets.push_back(std::move(e.data));
            }
        }
    }

    void send(const Bytes& packet) { end->send(connection, packet); }
    void send(const std::vector<Bytes>& list) {
        for (const auto& p : list) send(p);
    }
    // The snapshot naming `player` (or id 0) as the client's own.
    void sendWelcome(const Instance* player) {
        net::MessageBuilder b;
        replicator->writeWelcome(b, player ? replicator->idOf(*player) : 0);
        send(b.take());
    }
    void sendChanges() {
        net::MessageBuilder b;
        replicator->writeChanges(b);
        send(b.take());
    }
    void sendState(const wire::CharacterStateMessage& state) {
        net::MessageBuilder b;
        wire::writeCharacterState(b, state);
        send(b.take());
    }
    std::uint32_t idOf(const Instance& instance) const { return replicator->idOf(instance); }
};

}  // namespace orvane::nettest
