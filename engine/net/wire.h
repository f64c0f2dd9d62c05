#pragma once
// The byte level of the replication protocol: little-endian primitives, LEB128 varints, tagged
// Values, the bounds-checked reader of one received packet, and the builder that batches outgoing
// messages into packets. Every byte a peer sends goes through WireReader, which never reads past the
// packet, never nests tables deeper than maxTableDepth and never reserves more than entryBudget
// table entries for one value.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/value.h"

namespace orvane {

namespace wire {

// The first byte of an encoded Value.
enum class Tag : std::uint8_t {
    Nil = 0,
    False = 1,
    True = 2,
    Number = 3,
    String = 4,
    Vec3 = 5,
    Color = 6,
    Instance = 7,
    Table = 8,
    Vec2 = 9,
    UDim2 = 10,
};

// Turns an instance into the replication id the peer knows it by; 0 when it has none.
using IdFunction = std::function<unsigned(const Instance&)>;
// Turns a replication id back into an instance; empty for an unknown id.
using Resolver = std::function<std::shared_ptr<Instance>(unsigned)>;

// Appenders; they cannot fail.
void writeU8(std::vector<std::uint8_t>& out, std::uint8_t v);
void writeU32(std::vector<std::uint8_t>& out, std::uint32_t v);
void writeFloat(std::vector<std::uint8_t>& out, float v);
void writeDouble(std::vector<std::uint8_t>& out, double v);
void writeVarint(std::vector<std::uint8_t>& out, std::uint64_t v);
void writeString(std::vector<std::uint8_t>& out, std::string_view s);
void writeVec3(std::vector<std::uint8_t>& out, Vec3 v);
// Instance references become ids through `ids` (0 when the instance is unknown or `ids` is empty).
// No limit on nesting or size: what is written was already bounded by its producer.
void writeValue(std::vector<std::uint8_t>& out, const Value& value, const IdFunction& ids);
// The most bytes writeValue writes for the value: exact but for instance ids, counted at their
// longest.
std::size_t valueBytes(const Value& value);
// Bytes of a varint.
std::size_t varintBytes(std::uint64_t v);

}  // namespace wire

// A cursor over one received packet; it neither owns nor copies the bytes. The first read that
// needs more bytes than remain clears `ok`; from then on every read consumes nothing and yields
// its empty result (0, "", a zero vector, nothing).
struct WireReader {
    static constexpr int maxTableDepth = 8;
    static constexpr std::uint64_t entryBudget = 16384;

    WireReader(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
    explicit WireReader(std::span<const std::uint8_t> bytes) : data(bytes.data()), size(bytes.size()) {}

    // Fills `dest` with zeros and returns false when fewer than n bytes remain.
    bool readBytes(void* dest, std::size_t n);
    std::uint8_t readU8();
    std::uint32_t readU32();
    float readFloat();
    double readDouble();
    std::uint64_t readVarint();
    std::string readString();
    Vec3 readVec3();
    // One value with a fresh budget of entryBudget table entries.
    Value readValue(const wire::Resolver& resolve);
    // The recursive step: `budget` is shared by everything nested in one top-level value.
    Value readValueAt(const wire::Resolver& resolve, int depth, std::uint64_t& budget);

    bool atEnd() const { return position >= size; }

    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
    bool ok = true;
};

namespace net {

inline constexpr std::uint32_t protocolVersion = 6;

enum class ClientMessage : std::uint8_t { Hello = 1, FireServer = 2, Input = 3 };

enum class ServerMessage : std::uint8_t {
    Welcome = 1,
    Create = 2,
    Property = 3,
    Reparent = 4,
    Destroy = 5,
    FireClient = 6,
    SnapshotDone = 7,
    CharacterState = 8,
};

// Collects one sender's messages into packets of whole messages. A packet is closed when a message
// begins while it holds packetLimit bytes or more, so one large message may exceed the limit.
struct MessageBuilder {
    static constexpr std::size_t packetLimit = 131072;

    // Starts a message of the given type and returns the packet to append its fields to.
    std::vector<std::uint8_t>& begin(std::uint8_t type);
    std::vector<std::uint8_t>& begin(ClientMessage type) { return begin(static_cast<std::uint8_t>(type)); }
    std::vector<std::uint8_t>& begin(ServerMessage type) { return begin(static_cast<std::uint8_t>(type)); }
    // Hands over every packet in writing order and leaves the builder empty.
    std::vector<std::vector<std::uint8_t>> take();
    // Bytes written and not taken yet.
    std::size_t size() const;

    std::vector<std::vector<std::uint8_t>> packets;
    std::vector<std::uint8_t> current;
};

}  // namespace net

}  // namespace orvane
