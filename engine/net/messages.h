#pragma once
// The messages of replication protocol version 6. Each writer begins one message in a builder and
// appends its fields in wire order; each reader takes a WireReader positioned after the type byte,
// reads the fields and returns false when the message is malformed (a failed read or a count over
// its limit). Counts are checked as soon as they are read, before anything they announce.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/remote_event.h"
#include "engine/core/value.h"
#include "engine/net/transport.h"
#include "engine/net/wire.h"

namespace orvane::wire {

inline constexpr std::size_t maxEventArguments = kMaxRemoteEventArguments;
inline constexpr std::size_t maxCreateProperties = 256;
inline constexpr std::size_t maxWelcomeServices = 64;

// What a script is told when it fires a remote event with more arguments than one message
// carries; empty when `count` is within maxEventArguments.
std::string eventArgumentCountError(std::size_t count);
// What a script is told when the message of its remote event would take more than the largest
// packet a transport carries; empty when `messageBytes` fits.
std::string eventSizeError(std::size_t messageBytes);
// The most bytes a FireServer or FireClient message with these arguments takes.
std::size_t eventMessageBytes(std::span<const Value> args);

// ---- Client to server ----

struct HelloMessage {
    std::uint32_t version = 0;
    std::string name;
    std::string joinToken;
};

struct FireServerMessage {
    // As sent: ids above 32 bits name nothing.
    std::uint64_t eventId = 0;
    ValueList args;
};

struct InputMessage {
    std::uint32_t sequence = 0;
    float x = 0;
    float z = 0;
    bool jump = false;
};

void writeHello(net::MessageBuilder& builder, std::string_view name, std::string_view joinToken);
void writeFireServer(net::MessageBuilder& builder, std::uint32_t eventId, std::span<const Value> args,
                     const IdFunction& ids);
void writeInput(net::MessageBuilder& builder, std::uint32_t sequence, float x, float z, bool jump);

// Reads the fields only: the version is left for the caller to judge, since a server answers a
// foreign version differently from a malformed message.
bool readHello(WireReader& reader, HelloMessage& out);
// More than maxEventArguments arguments is malformed; each argument has its own table budget.
bool readFireServer(WireReader& reader, const Resolver& resolve, FireServerMessage& out);
// A sequence above 32 bits, or a move that is not finite, is malformed. Any non-zero byte jumps.
bool readInput(WireReader& reader, InputMessage& out);

// ---- Server to client ----
// Replication ids in these messages are read as varints and kept as their low 32 bits.

struct WelcomeService {
    std::string className;
    std::string instanceId;
    std::uint32_t id = 0;
};

struct WelcomeMessage {
    std::uint32_t version = 0;
    std::uint32_t playerId = 0;
    std::vector<WelcomeService> services;
};

struct CreateMessage {
    std::uint32_t id = 0;
    std::uint32_t parentId = 0;
    std::string instanceId;
    std::string className;
    // (property index as sent, value) in message order.
    std::vector<std::pair<std::uint64_t, Value>> properties;
};

struct PropertyMessage {
    std::uint32_t id = 0;
    std::uint64_t index = 0;
    Value value;
};

struct ReparentMessage {
    std::uint32_t id = 0;
    std::uint32_t parentId = 0;
};

struct DestroyMessage {
    std::uint32_t id = 0;
};

struct FireClientMessage {
    std::uint32_t eventId = 0;
    ValueList args;
};

struct CharacterStateMessage {
    std::uint32_t rootId = 0;
    std::uint32_t sequence = 0;
    Vec3 position;
    Vec3 velocity;
    float facing = 0;
};

void writeWelcome(net::MessageBuilder& builder, std::uint32_t playerId, std::span<const WelcomeService> services);
// `properties` holds the values of the class's replicated list, index 0 first.
void writeCreate(net::MessageBuilder& builder, std::uint32_t id, std::uint32_t parentId, std::string_view instanceId,
                 std::string_view className, std::span<const Value> properties, const IdFunction& ids);
void writeProperty(net::MessageBuilder& builder, std::uint32_t id, std::uint32_t index, const Value& value,
                   const IdFunction& ids);
void writeReparent(net::MessageBuilder& builder, std::uint32_t id, std::uint32_t parentId);
void writeDestroy(net::MessageBuilder& builder, std::uint32_t id);
void writeFireClient(net::MessageBuilder& builder, std::uint32_t eventId, std::span<const Value> args,
                     const IdFunction& ids);
void writeSnapshotDone(net::MessageBuilder& builder);
void writeCharacterState(net::MessageBuilder& builder, const CharacterStateMessage& state);

// A version other than protocolVersion or more than maxWelcomeServices entries is malformed. On a
// failure inside the entries, `out.services` keeps the entries read completely before it.
bool readWelcome(WireReader& reader, WelcomeMessage& out);
// More than maxCreateProperties properties is malformed.
bool readCreate(WireReader& reader, const Resolver& resolve, CreateMessage& out);
bool readProperty(WireReader& reader, const Resolver& resolve, PropertyMessage& out);
bool readReparent(WireReader& reader, ReparentMessage& out);
bool readDestroy(WireReader& reader, DestroyMessage& out);
// More than maxEventArguments arguments is malformed.
bool readFireClient(WireReader& reader, const Resolver& resolve, FireClientMessage& out);
bool readCharacterState(WireReader& reader, CharacterStateMessage& out);

}  // namespace orvane::wire
