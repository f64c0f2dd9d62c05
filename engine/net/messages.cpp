/*
 * Turns the protocol's messages into bytes and back. A writer begins a message in the builder and
 * appends fields; its reader must take the same fields in the same order and types, because
 * nothing in the bytes names a field, so the two change together. Readers fill the caller's struct
 * as they go, so after a false return it may hold partial data. Instances inside values cross the
 * wire as ids, through an IdFunction when writing and a Resolver when reading. Writers do not
 * enforce the count limits that readers do.
 */
#include "engine/net/messages.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace orvane::wire {

namespace {

using net::ClientMessage;
using net::ServerMessage;

// Does not check the count: a sender must ask eventArgumentCountError first, as
// NetworkClient::fireServer does, or the reader will refuse the message.
void writeArguments(std::vector<std::uint8_t>& out, std::span<const Value> args, const IdFunction& ids) {
    writeVarint(out, args.size());
    for (const Value& v : args) writeValue(out, v, ids);
}

// Reads a count and then that many values, refusing more than maxEventArguments before reading any.
bool readArguments(WireReader& reader, const Resolver& resolve, ValueList& out) {
    const std::uint64_t n = reader.readVarint();
    // After a failed read n means nothing, so ok is tested first; the limit also bounds the
    // reserve below, whatever count the bytes claim.
    if (!reader.ok || n > maxEventArguments) return false;
    out.clear();
    out.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t i = 0; i < n; ++i) {
        out.push_back(reader.readValue(resolve));
        // Stops at the first bad value, which by then is already in the list; a false return means
        // the list must not be used.
        if (!reader.ok) return false;
    }
    return true;
}

// The cast drops the high bits without failing: 4294967301 (2^32 + 5) reads as 5.
std::uint32_t readId(WireReader& reader) { return static_cast<std::uint32_t>(reader.readVarint()); }

}  // namespace

std::string eventArgumentCountError(std::size_t count) { return remoteEventArgumentCountError(count); }

// Adds the type byte, the event id at its widest, the argument count and the values. The real id
// is not known here, so a message with a small id may come out shorter than this.
std::size_t eventMessageBytes(std::span<const Value> args) {
    std::size_t bytes = 1 + varintBytes(0xFFFFFFFFu) + varintBytes(args.size());
    for (const Value& value : args) bytes += valueBytes(value);
    return bytes;
}

std::string eventSizeError(std::size_t messageBytes) {
    // A message of exactly the limit still fits.
    if (messageBytes <= kMaxTransportPacketBytes) return {};
    return fmt::format("The remote event's data takes {} bytes; one event carries at most {}", messageBytes,
                       kMaxTransportPacketBytes);
}

void writeHello(net::MessageBuilder& builder, std::string_view name, std::string_view joinToken) {
    auto& out = builder.begin(ClientMessage::Hello);
    writeU32(out, net::protocolVersion);
    writeString(out, name);
    writeString(out, joinToken);
}

void writeFireServer(net::MessageBuilder& builder, std::uint32_t eventId, std::span<const Value> args,
                     const IdFunction& ids) {
    auto& out = builder.begin(ClientMessage::FireServer);
    writeVarint(out, eventId);
    writeArguments(out, args, ids);
}

void writeInput(net::MessageBuilder& builder, std::uint32_t sequence, float x, float z, bool jump) {
    auto& out = builder.begin(ClientMessage::Input);
    writeVarint(out, sequence);
    writeFloat(out, x);
    writeFloat(out, z);
    writeU8(out, jump ? 1 : 0);
}

// Reads on after a failure and looks at ok once, at the end, which relies on ok staying false once
// a read has failed.
bool readHello(WireReader& reader, HelloMessage& out) {
    out.version = reader.readU32();
    out.name = reader.readString();
    out.joinToken = reader.readString();
    return reader.ok;
}

bool readFireServer(WireReader& reader, const Resolver& resolve, FireServerMessage& out) {
    // Not read through readId, so that an id of 2^32 + 5 cannot pass for event 5.
    out.eventId = reader.readVarint();
    if (!reader.ok) return false;
    return readArguments(reader, resolve, out.args);
}

bool readInput(WireReader& reader, InputMessage& out) {
    const std::uint64_t sequence = reader.readVarint();
    out.x = reader.readFloat();
    out.z = reader.readFloat();
    out.jump = reader.readU8() != 0;
    // Checked on the 64-bit value, before the cast below could turn 2^32 + 5 into a plausible 5.
    if (!reader.ok || sequence > std::numeric_limits<std::uint32_t>::max()) return false;
    if (!std::isfinite(out.x) || !std::isfinite(out.z)) return false;
    out.sequence = static_cast<std::uint32_t>(sequence);
    return true;
}

void writeWelcome(net::MessageBuilder& builder, std::uint32_t playerId, std::span<const WelcomeService> services) {
    auto& out = builder.begin(ServerMessage::Welcome);
    writeU32(out, net::protocolVersion);
    writeVarint(out, playerId);
    writeVarint(out, services.size());
    for (const auto& s : services) {
        writeString(out, s.className);
        writeString(out, s.instanceId);
        writeVarint(out, s.id);
    }
}

void writeCreate(net::MessageBuilder& builder, std::uint32_t id, std::uint32_t parentId, std::string_view instanceId,
                 std::string_view className, std::span<const Value> properties, const IdFunction& ids) {
    auto& out = builder.begin(ServerMessage::Create);
    writeVarint(out, id);
    writeVarint(out, parentId);
    writeString(out, instanceId);
    writeString(out, className);
    writeVarint(out, properties.size());
    // Each value goes out with its index: two values are sent as 2, 0, first, 1, second.
    for (std::size_t i = 0; i < properties.size(); ++i) {
        writeVarint(out, i);
        writeValue(out, properties[i], ids);
    }
}

void writeProperty(net::MessageBuilder& builder, std::uint32_t id, std::uint32_t index, const Value& value,
                   const IdFunction& ids) {
    auto& out = builder.begin(ServerMessage::Property);
    writeVarint(out, id);
    writeVarint(out, index);
    writeValue(out, value, ids);
}

void writeReparent(net::MessageBuilder& builder, std::uint32_t id, std::uint32_t parentId) {
    auto& out = builder.begin(ServerMessage::Reparent);
    writeVarint(out, id);
    writeVarint(out, parentId);
}

void writeDestroy(net::MessageBuilder& builder, std::uint32_t id) {
    writeVarint(builder.begin(ServerMessage::Destroy), id);
}

void writeFireClient(net::MessageBuilder& builder, std::uint32_t eventId, std::span<const Value> args,
                     const IdFunction& ids) {
    auto& out = builder.begin(ServerMessage::FireClient);
    writeVarint(out, eventId);
    writeArguments(out, args, ids);
}

// The type alone; the message has no fields.
void writeSnapshotDone(net::MessageBuilder& builder) { builder.begin(ServerMessage::SnapshotDone); }

void writeCharacterState(net::MessageBuilder& builder, const CharacterStateMessage& state) {
    auto& out = builder.begin(ServerMessage::CharacterState);
    writeVarint(out, state.rootId);
    writeVarint(out, state.sequence);
    writeVec3(out, state.position);
    writeVec3(out, state.velocity);
    writeFloat(out, state.facing);
}

bool readWelcome(WireReader& reader, WelcomeMessage& out) {
    out.version = reader.readU32();
    out.playerId = readId(reader);
    const std::uint64_t n = reader.readVarint();
    out.services.clear();
    // The version is judged before the entries are read, since another version may lay them out
    // differently. The list is already cleared, so a refusal here leaves no entries from an
    // earlier use.
    if (!reader.ok || out.version != net::protocolVersion || n > maxWelcomeServices) return false;
    for (std::uint64_t i = 0; i < n; ++i) {
        WelcomeService s;
        s.className = reader.readString();
        s.instanceId = reader.readString();
        s.id = readId(reader);
        if (!reader.ok) return false;
        out.services.push_back(std::move(s));
    }
    return true;
}

bool readCreate(WireReader& reader, const Resolver& resolve, CreateMessage& out) {
    out.id = readId(reader);
    out.parentId = readId(reader);
    out.instanceId = reader.readString();
    out.className = reader.readString();
    const std::uint64_t n = reader.readVarint();
    out.properties.clear();
    if (!reader.ok || n > maxCreateProperties) return false;
    out.properties.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t i = 0; i < n; ++i) {
        // The index is not checked against the class here; applyReplicatedValue skips one beyond
        // the class's list.
        const std::uint64_t index = reader.readVarint();
        Value value = reader.readValue(resolve);
        if (!reader.ok) return false;
        out.properties.emplace_back(index, std::move(value));
    }
    return true;
}

bool readProperty(WireReader& reader, const Resolver& resolve, PropertyMessage& out) {
    out.id = readId(reader);
    out.index = reader.readVarint();
    out.value = reader.readValue(resolve);
    return reader.ok;
}

bool readReparent(WireReader& reader, ReparentMessage& out) {
    out.id = readId(reader);
    out.parentId = readId(reader);
    return reader.ok;
}

bool readDestroy(WireReader& reader, DestroyMessage& out) {
    out.id = readId(reader);
    return reader.ok;
}

bool readFireClient(WireReader& reader, const Resolver& resolve, FireClientMessage& out) {
    out.eventId = readId(reader);
    if (!reader.ok) return false;
    return readArguments(reader, resolve, out.args);
}

// Passes on floats that are not finite, unlike readInput; the client tests for them before it uses
// the state.
bool readCharacterState(WireReader& reader, CharacterStateMessage& out) {
    out.rootId = readId(reader);
    out.sequence = static_cast<std::uint32_t>(reader.readVarint());
    out.position = reader.readVec3();
    out.velocity = reader.readVec3();
    out.facing = reader.readFloat();
    return reader.ok;
}

}  // namespace orvane::wire
