/*
 * Checks the wire format of the client and server messages: exact bytes, values surviving a round
 * trip, and the input a reader must refuse. A message usually goes through single(), which returns
 * the one packet the builder made, then body(), which steps over the type byte, and then the
 * matching read function, which returns false for malformed input. The type byte does not name a
 * message by itself, since 0x01 starts both Hello and Welcome, so each test picks the reader.
 * Tests that need bytes the writers would not produce build the packet by hand.
 */
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/net/messages.h"

namespace orvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Answers every instance reference with an empty pointer. That is enough here, because no value
// written in these tests refers to an instance.
const wire::Resolver noInstances = [](unsigned) { return InstancePtr{}; };

// Runs one write on a fresh builder and returns its packet, type byte included. The check is an
// EXPECT because a fatal assertion cannot be used in a function that returns a value; with no
// packet at all, the result is empty instead of a front() on an empty vector.
Bytes single(const std::function<void(net::MessageBuilder&)>& write) {
    net::MessageBuilder b;
    write(b);
    auto packets = b.take();
    EXPECT_EQ(packets.size(), 1u);
    return packets.empty() ? Bytes{} : packets.front();
}

// Reads one message body into a message of the reader's own type, for tables of cases.
template <typename Message>
std::function<bool(WireReader&)> reader(bool (*read)(WireReader&, Message&)) {
    // Each call reads into a new Message, so nothing from an earlier read can make a case pass.
    // Message is deduced from the function pointer, which lets the tables say
    // reader(wire::readHello) without naming the type.
    return [read](WireReader& r) {
        Message m;
        return read(r, m);
    };
}

// The overload for messages that carry values: the Resolver parameter in the read function's
// signature selects it, and noInstances is filled in.
template <typename Message>
std::function<bool(WireReader&)> reader(bool (*read)(WireReader&, const wire::Resolver&, Message&)) {
    return [read](WireReader& r) {
        Message m;
        return read(r, noInstances, m);
    };
}

// A reader over the message after its type byte.
WireReader body(const Bytes& message) { return WireReader(message.data() + 1, message.size() - 1); }

// Fixed bytes catch a format change made in writer and reader alike, which a round trip would let
// through.
TEST(MessageBytes, ShortMessagesAreExact) {
    struct Case {
        const char* name;
        std::function<void(net::MessageBuilder&)> write;
        Bytes bytes;
    };
    // Ids are varints, seven bits a byte with the low ones first: 300 is 2 * 128 + 44, so 0x2C
    // with the continuation bit gives 0xAC, then 0x02. Versions and floats have a fixed width and
    // are little-endian: version 6 is 06 00 00 00, and 1.0f, 0x3F800000, is 00 00 80 3F.
    const Case cases[] = {
        {"SnapshotDone", [](auto& b) { wire::writeSnapshotDone(b); }, {0x07}},
        {"Reparent", [](auto& b) { wire::writeReparent(b, 300, 2); }, {0x04, 0xAC, 0x02, 0x02}},
        {"Destroy", [](auto& b) { wire::writeDestroy(b, 5); }, {0x05, 0x05}},
        {"Property",
         [](auto& b) { wire::writeProperty(b, 1, 1, Value{196.2}, {}); },
         {0x03, 0x01, 0x01, 0x03, 0x66, 0x66, 0x66, 0x66, 0x66, 0x86, 0x68, 0x40}},
        {"Welcome",
         [](auto& b) { wire::writeWelcome(b, 0, {}); },
         {0x01, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"Hello",
         [](auto& b) { wire::writeHello(b, "Al", ""); },
         {0x01, 0x06, 0x00, 0x00, 0x00, 0x02, 'A', 'l', 0x00}},
        {"Input",
         [](auto& b) { wire::writeInput(b, 300, 1.0f, 0.0f, true); },
         {0x03, 0xAC, 0x02, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x01}},
        {"FireServer",
         [](auto& b) { wire::writeFireServer(b, 9, std::vector<Value>{Value{true}}, {}); },
         {0x02, 0x09, 0x01, 0x02}},
        {"FireClient",
         [](auto& b) { wire::writeFireClient(b, 9, std::vector<Value>{}, {}); },
         {0x06, 0x09, 0x00}},
        {"Create",
         [](auto& b) {
             // After the type byte come id 2, parent 1, "ab" and "Part" each behind its length,
             // and a count of one property. That property is its index 0, the string tag 0x04, the
             // length 1 and 'P'.
             wire::writeCreate(b, 2, 1, "ab", "Part", std::vector<Value>{Value{std::string("P")}}, {});
         },
         {0x02, 0x02, 0x01, 0x02, 'a', 'b', 0x04, 'P', 'a', 'r', 't', 0x01, 0x00, 0x04, 0x01, 'P'}},
        {"CharacterState",
         [](auto& b) { wire::writeCharacterState(b, {3, 4, {0, 1, 0}, {}, 90.0f}); },
         {0x08, 0x03, 0x04, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          0, 0, 0xB4, 0x42}},
    };
    for (const auto& c : cases) EXPECT_EQ(single(c.write), c.bytes) << c.name;
}

TEST(MessageRoundTrip, ClientMessages) {
    {
        const Bytes m = single([](auto& b) { wire::writeHello(b, "Player1", "tok.en"); });
        auto r = body(m);
        wire::HelloMessage hello;
        ASSERT_TRUE(wire::readHello(r, hello));
        // The caller passes no version; writeHello puts it in itself, so this number changes
        // together with the protocol version.
        EXPECT_EQ(hello.version, 6u);
        EXPECT_EQ(hello.name, "Player1");
        EXPECT_EQ(hello.joinToken, "tok.en");
        EXPECT_TRUE(r.atEnd());
    }
    {
        const Bytes m = single([](auto& b) {
            // The empty Value in the middle must keep its place, or the arguments after it would
            // shift.
            wire::writeFireServer(b, 77, std::vector<Value>{Value{std::string("x")}, Value{}, Value{3.0}}, {});
        });
        auto r = body(m);
        wire::FireServerMessage fire;
        ASSERT_TRUE(wire::readFireServer(r, noInstances, fire));
        EXPECT_EQ(fire.eventId, 77u);
        EXPECT_EQ(fire.args, (ValueList{Value{std::string("x")}, Value{}, Value{3.0}}));
    }
    {
        // The largest sequence the reader accepts.
        const Bytes m = single([](auto& b) { wire::writeInput(b, 0xFFFFFFFFu, -0.5f, 0.25f, false); });
        auto r = body(m);
        wire::InputMessage input;
        ASSERT_TRUE(wire::readInput(r, input));
        EXPECT_EQ(input.sequence, 0xFFFFFFFFu);
        EXPECT_EQ(input.x, -0.5f);
        EXPECT_EQ(input.z, 0.25f);
        EXPECT_FALSE(input.jump);
    }
}

TEST(MessageRoundTrip, ServerMessages) {
    {
        const std::vector<wire::WelcomeService> services = {{"Workspace", std::string(32, 'a'), 1},
                                                            {"Players", std::string(32, 'b'), 2}};
        const Bytes m = single([&](auto& b) { wire::writeWelcome(b, 12, services); });
        auto r = body(m);
        wire::WelcomeMessage welcome;
        ASSERT_TRUE(wire::readWelcome(r, welcome));
        EXPECT_EQ(welcome.playerId, 12u);
        ASSERT_EQ(welcome.services.size(), 2u);
        EXPECT_EQ(welcome.services[1].className, "Players");
        EXPECT_EQ(welcome.services[1].instanceId, std::string(32, 'b'));
        EXPECT_EQ(welcome.services[1].id, 2u);
    }
    {
        const std::vector<Value> props = {Value{std::string("Brick")}, Value{Vec3{1, 2, 3}}, Value{false}};
        const Bytes m = single([&](auto& b) { wire::writeCreate(b, 40, 1, "id", "Part", props, {}); });
        auto r = body(m);
        wire::CreateMessage create;
        ASSERT_TRUE(wire::readCreate(r, noInstances, create));
        EXPECT_EQ(create.id, 40u);
        EXPECT_EQ(create.parentId, 1u);
        EXPECT_EQ(create.instanceId, "id");
        EXPECT_EQ(create.className, "Part");
        ASSERT_EQ(create.properties.size(), 3u);
        // The reader returns each property as an index and a value; the indexes run from 0 in the
        // order the values were written.
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(create.properties[i].first, i);
            EXPECT_EQ(create.properties[i].second, props[i]);
        }
    }
    {
        // 300 and 70000 need two and three varint bytes, so the fixed-width floats behind them
        // start at the right place only if both lengths are read correctly.
        const Bytes m = single([](auto& b) { wire::writeCharacterState(b, {300, 70000, {1, 2, 3}, {4, 5, 6}, -45}); });
        auto r = body(m);
        wire::CharacterStateMessage s;
        ASSERT_TRUE(wire::readCharacterState(r, s));
        EXPECT_EQ(s.rootId, 300u);
        EXPECT_EQ(s.sequence, 70000u);
        EXPECT_EQ(s.position, (Vec3{1, 2, 3}));
        EXPECT_EQ(s.velocity, (Vec3{4, 5, 6}));
        EXPECT_EQ(s.facing, -45.0f);
    }
}

TEST(MessageRoundTrip, ServerIdsKeepTheirLow32Bits) {
    // Built by hand to carry an id wider than 32 bits: 0x100000005 is 2^32 + 5, and the reader
    // keeps the 5. An Input sequence of that size is refused instead, see
    // InputMustBeFiniteWith32BitSequence.
    Bytes m = {0x04};
    wire::writeVarint(m, 0x100000005u);
    wire::writeVarint(m, 2);
    auto r = body(m);
    wire::ReparentMessage reparent;
    ASSERT_TRUE(wire::readReparent(r, reparent));
    EXPECT_EQ(reparent.id, 5u);
    EXPECT_EQ(reparent.parentId, 2u);
}

// The count limits: the limit itself is accepted, one more is malformed before any item is read.
TEST(MessageLimits, CountsAtAndOverTheLimit) {
    struct Case {
        const char* name;
        std::size_t limit;
        std::function<void(net::MessageBuilder&, std::size_t)> write;
        std::function<bool(WireReader&)> read;
    };
    const Case cases[] = {
        {"FireServer", 64,
         [](auto& b, std::size_t n) { wire::writeFireServer(b, 1, std::vector<Value>(n, Value{1.0}), {}); },
         reader(wire::readFireServer)},
        {"FireClient", 64,
         [](auto& b, std::size_t n) { wire::writeFireClient(b, 1, std::vector<Value>(n, Value{1.0}), {}); },
         reader(wire::readFireClient)},
        {"Create", 256,
         [](auto& b, std::size_t n) { wire::writeCreate(b, 2, 1, "x", "Part", std::vector<Value>(n, Value{}), {}); },
         reader(wire::readCreate)},
        {"Welcome", 64,
         [](auto& b, std::size_t n) {
             wire::writeWelcome(b, 0, std::vector<wire::WelcomeService>(n, {"Workspace", "x", 1}));
         },
         reader(wire::readWelcome)},
    };
    for (const auto& c : cases) {
        for (std::size_t n : {c.limit, c.limit + 1}) {
            // The writers put out a count over the limit without complaint, still in one packet,
            // so the limit is the reader's to enforce: 64 arguments are read, 65 are refused.
            const Bytes m = single([&](auto& b) { c.write(b, n); });
            auto r = body(m);
            EXPECT_EQ(c.read(r), n == c.limit) << c.name << " with " << n;
        }
    }
}

// The budget is counted for each argument, not for the event. One argument that holds the big
// table twice comes to 20002 entries with its own two and is refused; two arguments of 10000
// entries each are accepted.
TEST(MessageLimits, OneArgumentOverItsTableBudgetFailsTheEvent) {
    auto big = std::make_shared<ValueTable>();
    for (int i = 0; i < 10000; ++i) big->entries.emplace_back(double(i), true);
    auto both = std::make_shared<ValueTable>();
    both->entries = {{Value{1.0}, Value{TablePtr(big)}}, {Value{2.0}, Value{TablePtr(big)}}};

    const Bytes together = single([&](auto& b) { wire::writeFireServer(b, 1, std::vector<Value>{Value{TablePtr(both)}}, {}); });
    auto r = body(together);
    wire::FireServerMessage m;
    EXPECT_FALSE(wire::readFireServer(r, noInstances, m));

    const Bytes apart =
        single([&](auto& b) { wire::writeFireServer(b, 1, std::vector<Value>{Value{TablePtr(big)}, Value{TablePtr(big)}}, {}); });
    auto s = body(apart);
    EXPECT_TRUE(wire::readFireServer(s, noInstances, m));
    EXPECT_EQ(m.args.size(), 2u);
}

TEST(MessageLimits, WelcomeVersionMustMatch) {
    // An older and a newer version are both refused. The rest of the packet is a valid Welcome
    // with player id 0 and no services, so the version alone decides the result.
    for (std::uint32_t version : {5u, 6u, 7u}) {
        Bytes m = {0x01};
        wire::writeU32(m, version);
        wire::writeVarint(m, 0);
        wire::writeVarint(m, 0);
        auto r = body(m);
        wire::WelcomeMessage welcome;
        EXPECT_EQ(wire::readWelcome(r, welcome), version == 6) << version;
    }
}

TEST(MessageLimits, HelloVersionIsLeftToTheServer) {
    Bytes m = {0x01};
    // Unlike readWelcome, readHello accepts a version other than 6 and hands it on, so whoever
    // calls it has to compare the version.
    wire::writeU32(m, 7);
    wire::writeString(m, "a");
    wire::writeString(m, "");
    auto r = body(m);
    wire::HelloMessage hello;
    ASSERT_TRUE(wire::readHello(r, hello));
    EXPECT_EQ(hello.version, 7u);
}

TEST(MessageLimits, InputMustBeFiniteWith32BitSequence) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::uint64_t sequence;
        float x, z;
        // Kept as the raw byte, so that a case can send values other than the 0 and 1 of a bool.
        std::uint8_t jump;
        bool accepted;
    };
    // NaN and infinity are tried on both axes. 0x100000000 is one more than the largest 32-bit
    // sequence. The accepted (3, 4) has length 5, which shows that the reader does not limit the
    // length of the movement vector.
    const Case cases[] = {
        {1, 3, 4, 0, true},           {1, nan, 0, 0, false}, {1, 0, nan, 0, false}, {1, inf, 0, 0, false},
        {1, 0, -inf, 0, false},       {0x100000000u, 0, 0, 0, false},
        {0xFFFFFFFFu, 0, 0, 0x7F, true},  // any non-zero byte jumps
    };
    for (const auto& c : cases) {
        Bytes m = {0x03};
        wire::writeVarint(m, c.sequence);
        wire::writeFloat(m, c.x);
        wire::writeFloat(m, c.z);
        wire::writeU8(m, c.jump);
        auto r = body(m);
        wire::InputMessage input;
        EXPECT_EQ(wire::readInput(r, input), c.accepted) << c.sequence << " " << c.x << " " << c.z;
        // The jump flag is compared just for accepted input; after a refusal the message's
        // contents are not relied on.
        if (c.accepted) {
            EXPECT_EQ(input.jump, c.jump != 0);
        }
    }
}

TEST(MessageLimits, WelcomeKeepsTheEntriesBeforeAFailingOne) {
    const std::vector<wire::WelcomeService> services = {{"Workspace", "w", 1}, {"Players", "p", 2}};
    Bytes m = single([&](auto& b) { wire::writeWelcome(b, 3, services); });
    // The id 2 is a varint of one byte, so this removes it whole. The second entry's two strings
    // are still there, yet the entry must not appear in the result.
    m.pop_back();  // cut the second entry's id
    auto r = body(m);
    wire::WelcomeMessage welcome;
    EXPECT_FALSE(wire::readWelcome(r, welcome));
    ASSERT_EQ(welcome.services.size(), 1u);
    EXPECT_EQ(welcome.services[0].className, "Workspace");
}

// Every message cut anywhere fails at that message and never reads beyond the cut.
TEST(MessageLimits, EveryTruncationFailsInsideThePacket) {
    struct Case {
        const char* name;
        std::function<void(net::MessageBuilder&)> write;
        std::function<bool(WireReader&)> read;
    };
    // Both values have contents behind their tags, so the cuts below also fall inside a string and
    // inside a color.
    const std::vector<Value> args = {Value{std::string("abc")}, Value{Color{1, 0, 0}}};
    const Case cases[] = {
        {"Hello", [](auto& b) { wire::writeHello(b, "name", "token"); }, reader(wire::readHello)},
        {"FireServer", [&](auto& b) { wire::writeFireServer(b, 300, args, {}); }, reader(wire::readFireServer)},
        {"Input", [](auto& b) { wire::writeInput(b, 5, 0.5f, 0.5f, true); }, reader(wire::readInput)},
        {"Welcome", [](auto& b) { wire::writeWelcome(b, 2, std::vector<wire::WelcomeService>{{"Workspace", "w", 1}}); },
         reader(wire::readWelcome)},
        {"Create", [&](auto& b) { wire::writeCreate(b, 200, 1, "id", "Part", args, {}); }, reader(wire::readCreate)},
        {"Property", [](auto& b) { wire::writeProperty(b, 200, 4, Value{Vec3{1, 2, 3}}, {}); },
         reader(wire::readProperty)},
        {"Reparent", [](auto& b) { wire::writeReparent(b, 300, 200); }, reader(wire::readReparent)},
        {"Destroy", [](auto& b) { wire::writeDestroy(b, 300); }, reader(wire::readDestroy)},
        {"FireClient", [&](auto& b) { wire::writeFireClient(b, 300, args, {}); }, reader(wire::readFireClient)},
        {"CharacterState", [](auto& b) { wire::writeCharacterState(b, {3, 4, {1, 2, 3}, {4, 5, 6}, 7}); },
         reader(wire::readCharacterState)},
    };
    for (const auto& c : cases) {
        const Bytes m = single(c.write);
        {
            // The uncut message has to be read to its very end first; otherwise a failure below
            // could have a cause other than the cut.
            auto whole = body(m);
            EXPECT_TRUE(c.read(whole)) << c.name;
            EXPECT_TRUE(whole.atEnd()) << c.name;
        }
        // n counts the bytes kept, type byte included, so the reader gets n - 1. Destroy of 300 is
        // 05 AC 02: n = 1 leaves an empty body, and n = 2 leaves AC, whose continuation bit
        // promises a byte that is not there. The last round lacks just the final byte.
        for (std::size_t n = 1; n < m.size(); ++n) {
            WireReader r(m.data() + 1, n - 1);
            EXPECT_FALSE(c.read(r)) << c.name << " cut to " << n << " bytes";
            // The bytes after the cut are still in m, so reading past it would not crash; the
            // position has to be checked to notice it.
            EXPECT_LE(r.position, n - 1);
        }
    }
}

}  // namespace
}  // namespace orvane
