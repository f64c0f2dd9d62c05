/*
 * Pins the byte format that the wire functions produce and how the reader behaves on bad input, so
 * a change in encoding or limits fails here. Helpers build tables and encoded bytes; the tests
 * compare those bytes with literal ones or hand them to a WireReader and check the result along
 * with its `ok` flag and position. A failed read clears `ok` for good, so one check after a series
 * of reads covers them all. The last tests cover how MessageBuilder divides messages into packets.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/net/wire.h"

namespace orvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes varint(std::uint64_t v) {
    Bytes out;
    wire::writeVarint(out, v);
    return out;
}

TablePtr table(std::vector<std::pair<Value, Value>> entries) {
    auto t = std::make_shared<ValueTable>();
    t->entries = std::move(entries);
    return t;
}

// `levels` tables, each the only value of the one around it.
TablePtr nestedTables(int levels) {
    // The innermost table is empty and counts as a level, so the loop starts at 1: three levels
    // are two wrappings around the empty table.
    TablePtr t = table({});
    for (int i = 1; i < levels; ++i) t = table({{Value{1.0}, Value{t}}});
    return t;
}

TablePtr numberTable(int n) {
    std::vector<std::pair<Value, Value>> entries;
    for (int i = 0; i < n; ++i) entries.emplace_back(double(i + 1), true);
    return table(std::move(entries));
}

Bytes encode(const Value& v) {
    Bytes out;
    wire::writeValue(out, v, {});
    return out;
}

const wire::Resolver noInstances = [](unsigned) { return InstancePtr{}; };

TEST(Varint, EncodesLeb128) {
    struct Case {
        std::uint64_t value;
        Bytes bytes;
    };
    // Each byte carries seven bits, lowest first, and its high bit says that more follow. 300 has
    // 0x2C in its low seven bits, written as 0xAC, and 300 >> 7 = 2 goes into the next byte. The
    // largest 64-bit value needs ten bytes, the tenth holding one bit because nine hold 63.
    const Case cases[] = {
        {0, {0x00}},
        {1, {0x01}},
        {127, {0x7F}},
        {128, {0x80, 0x01}},
        {300, {0xAC, 0x02}},
        {0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
        {std::numeric_limits<std::uint64_t>::max(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(varint(c.value), c.bytes) << c.value;
        WireReader r(c.bytes);
        EXPECT_EQ(r.readVarint(), c.value);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.position, c.bytes.size());
    }
}

TEST(Varint, TenthByteKeepsOnlyBit63AndMayNotContinue) {
    // Nine bytes of 0x80 add only zero bits and bring the shift to 63. One bit of the tenth byte,
    // 0x7F, still fits; the other six are dropped without failing.
    Bytes bytes(9, 0x80);
    bytes.push_back(0x7F);
    WireReader r(bytes);
    EXPECT_EQ(r.readVarint(), std::uint64_t{1} << 63);
    EXPECT_TRUE(r.ok);

    // 0x81 asks for an eleventh byte. The reader gives up after the tenth and leaves the 0x00
    // behind it unread.
    bytes.back() = 0x81;
    bytes.push_back(0x00);
    WireReader bad(bytes);
    EXPECT_EQ(bad.readVarint(), 0u);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.position, 10u);
}

TEST(Varint, EndingInsideTheVarintFails) {
    const Bytes bytes = {0xAC};
    WireReader r(bytes);
    EXPECT_EQ(r.readVarint(), 0u);
    EXPECT_FALSE(r.ok);
}

TEST(Primitives, AreLittleEndian) {
    Bytes out;
    wire::writeU8(out, 0xAB);
    wire::writeU32(out, 0x01020304);
    wire::writeFloat(out, 1.0f);
    wire::writeDouble(out, 196.2);
    wire::writeString(out, "");
    wire::writeString(out, "hi");
    wire::writeVec3(out, {1, -2, 0.5f});
    // The values carry no tags or padding, so a reader must ask for them in the order they were
    // written. String lengths are varints, and the empty string is its length byte alone.
    const Bytes expected = {0xAB,                                            // byte
                            0x04, 0x03, 0x02, 0x01,                          // uint32
                            0x00, 0x00, 0x80, 0x3F,                          // float32 1
                            0x66, 0x66, 0x66, 0x66, 0x66, 0x86, 0x68, 0x40,  // float64 196.2
                            0x00,                                            // ""
                            0x02, 'h', 'i',                                  // "hi"
                            0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F};
    EXPECT_EQ(out, expected);

    WireReader r(out);
    EXPECT_EQ(r.readU8(), 0xAB);
    EXPECT_EQ(r.readU32(), 0x01020304u);
    EXPECT_EQ(r.readFloat(), 1.0f);
    EXPECT_EQ(r.readDouble(), 196.2);
    EXPECT_EQ(r.readString(), "");
    EXPECT_EQ(r.readString(), "hi");
    EXPECT_EQ(r.readVec3(), (Vec3{1, -2, 0.5f}));
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.atEnd());
}

TEST(WireReaderFailure, ShortReadsYieldEmptyResultsAndConsumeNothingMore) {
    const Bytes bytes = {0x01, 0x02, 0x03};
    {
        WireReader r(bytes);
        // Four bytes are wanted and three are left, so the read is refused as a whole and the
        // position stays at 0.
        EXPECT_EQ(r.readU32(), 0u);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.position, 0u);
        // Later reads fail too, although a byte would be there.
        EXPECT_EQ(r.readU8(), 0u);
        EXPECT_EQ(r.position, 0u);
    }
    {
        WireReader r(bytes);
        // Filled with nines beforehand, so the zero sum shows that a failed read clears the
        // destination.
        std::uint8_t dest[4] = {9, 9, 9, 9};
        EXPECT_FALSE(r.readBytes(dest, 4));
        EXPECT_EQ(dest[0] + dest[1] + dest[2] + dest[3], 0);
    }
    {
        WireReader r(bytes);
        EXPECT_EQ(r.readDouble(), 0.0);
        EXPECT_EQ(r.readFloat(), 0.0f);
        EXPECT_EQ(r.readVec3(), Vec3{});
        EXPECT_FALSE(r.ok);
    }
}

TEST(WireReaderFailure, StringLongerThanThePacketFails) {
    // The length varint is read; the bytes it announces are not there.
    const Bytes bytes = {0x05, 'a', 'b'};
    WireReader r(bytes);
    EXPECT_EQ(r.readString(), "");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.position, 1u);

    // A length near 2^64 must not wrap the bounds check.
    Bytes huge = varint(std::numeric_limits<std::uint64_t>::max());
    // The varint takes 10 bytes, so the input is 11 long. Position 10 plus the length 2^64 - 1
    // would wrap to 9 and seem to fit, whereas comparing the length with the bytes left cannot
    // wrap.
    huge.push_back('x');
    WireReader h(huge);
    EXPECT_EQ(h.readString(), "");
    EXPECT_FALSE(h.ok);
}

TEST(ValueCodec, EachAlternativeHasItsTagAndRoundTrips) {
    struct Case {
        Value value;
        Bytes bytes;
    };
    // Nil, false and true are a tag byte alone. A null instance is written as id 0, and a null
    // table looks the same as an empty one.
    const Case cases[] = {
        {Value{}, {0x00}},
        {Value{false}, {0x01}},
        {Value{true}, {0x02}},
        {Value{2.0}, {0x03, 0, 0, 0, 0, 0, 0, 0, 0x40}},
        {Value{std::string("ab")}, {0x04, 0x02, 'a', 'b'}},
        {Value{Vec3{1, 1, 1}}, {0x05, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F}},
        {Value{Color{0, 0, 1, 1}}, {0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F}},
        {Value{InstancePtr{}}, {0x07, 0x00}},
        {Value{table({{Value{std::string("k")}, Value{true}}})}, {0x08, 0x01, 0x04, 0x01, 'k', 0x02}},
        {Value{TablePtr{}}, {0x08, 0x00}},
        {Value{Vec2{1, 0}}, {0x09, 0, 0, 0x80, 0x3F, 0, 0, 0, 0}},
        {Value{UDim2{1, 0, 0, 1}}, {0x0A, 0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(valueKindName(valueKind(c.value)));
        EXPECT_EQ(encode(c.value), c.bytes);
        // What a sender measures before writing: instance ids are counted at their longest.
        const bool instance = std::holds_alternative<InstancePtr>(c.value);
        // A 32-bit id takes up to five varint bytes after the tag, so the null reference here
        // measures 6 although it is written in 2.
        EXPECT_EQ(wire::valueBytes(c.value), instance ? 1 + 5 : c.bytes.size());
        WireReader r(c.bytes);
        const Value back = r.readValue(noInstances);
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(r.atEnd());
        ASSERT_EQ(back.index(), c.value.index());
        // The decoded table is a new object, so entries are counted instead of comparing pointers.
        // A null table comes back as an empty one, not as null.
        if (auto* t = std::get_if<TablePtr>(&back)) {
            const auto* sent = std::get<TablePtr>(c.value).get();
            ASSERT_TRUE(*t);
            EXPECT_EQ((*t)->entries.size(), sent ? sent->entries.size() : 0u);
        } else if (!std::holds_alternative<InstancePtr>(back)) {
            EXPECT_EQ(back, c.value);
        }
    }
}

TEST(ValueCodec, MeasuredSizeOfLongTextAndNestedTablesIsWhatIsWritten) {
    // The text lengths need varints of two bytes (200) and three (20000). The sum is 2 for the
    // outer tag and count, 203 for the key, 2 for the inner tag and count, 9 for its key and 20004
    // for its text: 20220 bytes.
    const Value value{table({{Value{std::string(200, 'k')}, Value{table({{Value{1.0}, Value{std::string(20000, 'v')}}})}}})};
    EXPECT_EQ(wire::valueBytes(value), encode(value).size());
}

TEST(ValueCodec, ColorAlphaIsNotSentAndArrivesAsOne) {
    const Bytes bytes = encode(Value{Color{0.25f, 0.5f, 0.75f, 0.5f}});
    EXPECT_EQ(bytes.size(), 13u);
    WireReader r(bytes);
    EXPECT_EQ(r.readValue(noInstances), (Value{Color{0.25f, 0.5f, 0.75f, 1.0f}}));
}

TEST(ValueCodec, InstanceReferencesResolveOnlyPlausibleIds) {
    std::vector<unsigned> asked;
    const wire::Resolver resolve = [&](unsigned id) {
        asked.push_back(id);
        return InstancePtr{};
    };
    struct Case {
        std::uint64_t id;
        bool resolverAsked;
    };
    // Id 0 is the null reference, and 0x100000000 does not fit 32 bits; cut down, it would turn
    // into 0. Neither reaches the resolver or fails the reader, so the rest of a packet stays
    // readable.
    const Case cases[] = {{0, false}, {7, true}, {0xFFFFFFFFu, true}, {0x100000000u, false}};
    for (const auto& c : cases) {
        asked.clear();
        Bytes bytes = {0x07};
        wire::writeVarint(bytes, c.id);
        WireReader r(bytes);
        const Value v = r.readValue(resolve);
        EXPECT_TRUE(r.ok) << c.id;
        // Always a reference, never nothing.
        EXPECT_EQ(valueKind(v), ValueKind::Instance) << c.id;
        EXPECT_EQ(std::get<InstancePtr>(v), nullptr);
        const std::vector<unsigned> expected =
            c.resolverAsked ? std::vector<unsigned>{static_cast<unsigned>(c.id)} : std::vector<unsigned>{};
        EXPECT_EQ(asked, expected) << c.id;
    }
}

TEST(ValueCodec, UnknownTagFails) {
    // The highest tag in use is 0x0A, so 11 is the first unknown one. Read as a varint, 0x80
    // followed by 0 would be 0, the tag of nil; it must fail because the tag is a plain byte.
    for (std::uint8_t tag : {std::uint8_t{11}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
        const Bytes bytes = {tag, 0, 0, 0, 0};
        WireReader r(bytes);
        EXPECT_EQ(valueKind(r.readValue(noInstances)), ValueKind::Nil);
        EXPECT_FALSE(r.ok);
    }
}

TEST(ValueCodec, TruncatedValueFailsWithinThePacket) {
    const Value samples[] = {Value{2.5}, Value{std::string("hello")}, Value{Vec3{1, 2, 3}}, Value{Color{1, 0, 0}},
                             Value{UDim2{1, 2, 3, 4}}, Value{numberTable(3)}};
    for (const auto& v : samples) {
        const Bytes full = encode(v);
        for (std::size_t n = 0; n < full.size(); ++n) {
            // The full bytes remain in memory behind the cut, so reading past it would not crash;
            // the flag and the position are what reveal it.
            WireReader r(full.data(), n);
            r.readValue(noInstances);
            EXPECT_FALSE(r.ok) << valueKindName(valueKind(v)) << " cut at " << n;
            EXPECT_LE(r.position, n);
        }
    }
}

TEST(TableLimits, NestingDepth) {
    // The expectation follows `maxTableDepth`, but this list reaches both sides of the limit only
    // while it lies between 1 and 39.
    for (int levels : {1, 8, 9, 40}) {
        const Bytes bytes = encode(Value{nestedTables(levels)});
        WireReader r(bytes);
        r.readValue(noInstances);
        EXPECT_EQ(r.ok, levels <= WireReader::maxTableDepth) << levels << " levels";
    }
}

TEST(TableLimits, EntryBudgetBelongsToOneValue) {
    // Fits the budget of 16384 entries on its own, but two copies plus the outer table's two
    // entries make 20002.
    const TablePtr big = numberTable(10000);
    // Two tables of 10000 entries inside one value exceed the budget...
    const Bytes together = encode(Value{table({{Value{1.0}, Value{big}}, {Value{2.0}, Value{big}}})});
    WireReader r(together);
    r.readValue(noInstances);
    EXPECT_FALSE(r.ok);

    // ...as two separate values each has its own.
    Bytes apart = encode(Value{big});
    const Bytes second = encode(Value{big});
    apart.insert(apart.end(), second.begin(), second.end());
    WireReader s(apart);
    // One reader takes both values, so its entry count must start afresh with each outermost
    // value.
    s.readValue(noInstances);
    s.readValue(noInstances);
    EXPECT_TRUE(s.ok);
    EXPECT_TRUE(s.atEnd());
}

TEST(TableLimits, EntriesOfNestedTablesCountTogether) {
    struct Case {
        int inner;  // four inner tables of this size inside one outer table of four entries
        bool accepted;
    };
    // 4 + 4 * 4095 = 16384 fits exactly; 4 + 4 * 4096 = 16388 does not.
    for (const Case c : {Case{4095, true}, Case{4096, false}}) {
        // The outer entries matter: without them, four inner tables of 4096 would make exactly
        // 16384 and fit.
        const TablePtr inner = numberTable(c.inner);
        const Bytes bytes = encode(Value{table({{Value{1.0}, Value{inner}},
                                               {Value{2.0}, Value{inner}},
                                               {Value{3.0}, Value{inner}},
                                               {Value{4.0}, Value{inner}}})});
        WireReader r(bytes);
        r.readValue(noInstances);
        EXPECT_EQ(r.ok, c.accepted) << c.inner;
    }
}

TEST(TableLimits, AnnouncedCountIsCheckedBeforeAnythingIsReserved) {
    // A count far beyond the budget, with no entries behind it.
    Bytes bytes = {0x08};
    wire::writeVarint(bytes, std::uint64_t{1} << 40);
    WireReader r(bytes);
    EXPECT_EQ(valueKind(r.readValue(noInstances)), ValueKind::Nil);
    EXPECT_FALSE(r.ok);

    // Within the budget but longer than the packet: the part read so far is the result.
    Bytes partial = {0x08, 0x03, 0x03, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0x02};
    // The packet holds one of the three announced entries: key 1.0 with value true. Unlike the
    // refused count above, this yields a usable-looking table, so callers must test `ok` before
    // relying on it.
    WireReader p(partial);
    const Value v = p.readValue(noInstances);
    EXPECT_FALSE(p.ok);
    ASSERT_EQ(valueKind(v), ValueKind::Table);
    EXPECT_EQ(std::get<TablePtr>(v)->entries.size(), 1u);
}

TEST(MessageBuilder, ClosesAPacketOnlyWhenAMessageBeginsAtTheLimit) {
    constexpr std::size_t limit = net::MessageBuilder::packetLimit;
    ASSERT_EQ(limit, 131072u);
    struct Case {
        std::size_t filled;
        std::size_t packets;
    };
    for (const Case c : {Case{limit - 1, 1}, Case{limit, 2}}) {
        net::MessageBuilder b;
        auto& first = b.begin(net::ServerMessage::Property);
        // `resize` sets the size of the whole packet, including the message's first byte. At limit
        // - 1 the next message's byte still goes in and fills the packet; at the limit, `begin`
        // starts a new one.
        first.resize(c.filled, 0xEE);
        b.begin(net::ServerMessage::SnapshotDone);
        const auto packets = b.take();
        ASSERT_EQ(packets.size(), c.packets) << c.filled;
        EXPECT_EQ(packets.back().back(), 0x07);
        EXPECT_EQ(packets.front().front(), 0x03);
    }
}

TEST(MessageBuilder, TakeHandsOverEverythingAndLeavesItEmpty) {
    net::MessageBuilder b;
    // With nothing begun there is no packet at all, not one empty packet.
    EXPECT_TRUE(b.take().empty());
    b.begin(net::ServerMessage::SnapshotDone);
    b.begin(net::ServerMessage::SnapshotDone);
    EXPECT_EQ(b.take(), (std::vector<Bytes>{{0x07, 0x07}}));
    EXPECT_TRUE(b.take().empty());
    b.begin(net::ClientMessage::Hello);
    EXPECT_EQ(b.take(), (std::vector<Bytes>{{0x01}}));
}

}  // namespace
}  // namespace orvane
