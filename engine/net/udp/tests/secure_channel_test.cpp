#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/net/udp/secure_channel.h"

namespace orvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Agreed {
    SessionKeys client, server;
};

Agreed agreeOnce() {
    KeyExchange client, server;
    auto clientKeys = client.agree(server.hello(), true);
    auto serverKeys = server.agree(client.hello(), false);
    EXPECT_TRUE(clientKeys && serverKeys);
    return {clientKeys.value_or(SessionKeys{}), serverKeys.value_or(SessionKeys{})};
}

Bytes seal(RecordSealer& sealer, RecordKind kind, const Bytes& payload) {
    Bytes record(payload.size() + kRecordOverhead);
    EXPECT_TRUE(sealer.seal(kind, payload, record.data()));
    return record;
}

TEST(SecureChannel, BothSidesAgreeOnOneKeyPerDirection) {
    const Agreed a = agreeOnce();
    EXPECT_EQ(a.client.send, a.server.receive);
    EXPECT_EQ(a.client.receive, a.server.send);
    EXPECT_NE(a.client.send, a.client.receive);
    const Agreed b = agreeOnce();
    EXPECT_NE(a.client.send, b.client.send) << "every connection has keys of its own";
}

TEST(SecureChannel, MalformedHellosAreRefused) {
    KeyExchange mine, other;
    const auto good = other.hello();
    auto withKey = [&](std::uint8_t first) {
        Bytes hello(good.begin(), good.begin() + 4);
        hello.resize(kHelloBytes, 0);
        hello[4] = first;
        return hello;
    };
    struct Case {
        const char* name;
        Bytes hello;
    };
    const std::vector<Case> cases{
        {"empty", {}},
        {"one byte short", Bytes(good.begin(), good.end() - 1)},
        {"one byte long", [&] { Bytes b(good.begin(), good.end()); b.push_back(0); return b; }()},
        {"wrong magic", [&] { Bytes b(good.begin(), good.end()); b[0] ^= 1; return b; }()},
        {"unknown version", [&] { Bytes b(good.begin(), good.end()); b[3] = 2; return b; }()},
        {"zero key", withKey(0)},
        {"low-order key", withKey(1)},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(mine.agree(c.hello, true).has_value()) << c.name;
    }
    EXPECT_TRUE(mine.agree(good, true).has_value());
}

TEST(SecureChannel, RecordsOpenInSequence) {
    const Agreed keys = agreeOnce();
    RecordSealer sealer(keys.client.send);
    RecordOpener opener(keys.server.receive);
    const std::vector<std::pair<RecordKind, Bytes>> sent{
        {RecordKind::Data, {}},
        {RecordKind::Data, Bytes(1000, 0x5a)},
        {RecordKind::Close, Bytes{'b', 'y', 'e'}},
    };
    for (const auto& [kind, payload] : sent) {
        const Bytes record = seal(sealer, kind, payload);
        RecordKind openedKind{};
        Bytes opened;
        ASSERT_TRUE(opener.open(record, openedKind, opened));
        EXPECT_EQ(openedKind, kind);
        EXPECT_EQ(opened, payload);
    }
}

TEST(SecureChannel, RecordsOutOfPlaceOrChangedDoNotOpen) {
    const Agreed keys = agreeOnce();
    struct Case {
        const char* name;
        // Given the first two records sealed in order, what reaches a fresh opener.
        std::function<std::vector<Bytes>(const Bytes&, const Bytes&)> arrive;
        std::size_t opens;  // how many open before the failure
    };
    const std::vector<Case> cases{
        {"in order", [](const Bytes& a, const Bytes& b) { return std::vector<Bytes>{a, b}; }, 2},
        {"replayed", [](const Bytes& a, const Bytes&) { return std::vector<Bytes>{a, a}; }, 1},
        {"reordered", [](const Bytes& a, const Bytes& b) { return std::vector<Bytes>{b, a}; }, 0},
        {"body altered", [](const Bytes& a, const Bytes&) { Bytes x = a; x[3] ^= 0x10; return std::vector<Bytes>{x}; }, 0},
        {"kind altered", [](const Bytes& a, const Bytes&) { Bytes x = a; x[0] ^= 1; return std::vector<Bytes>{x}; }, 0},
        {"tag altered", [](const Bytes& a, const Bytes&) { Bytes x = a; x.back() ^= 1; return std::vector<Bytes>{x}; }, 0},
        {"cut short", [](const Bytes& a, const Bytes&) { return std::vector<Bytes>{Bytes(a.begin(), a.end() - 1)}; }, 0},
        {"shorter than a tag", [](const Bytes&, const Bytes&) { return std::vector<Bytes>{Bytes(16, 0)}; }, 0},
    };
    for (const Case& c : cases) {
        RecordSealer sealer(keys.client.send);
        const Bytes first = seal(sealer, RecordKind::Data, Bytes{1, 2, 3, 4, 5});
        const Bytes second = seal(sealer, RecordKind::Data, Bytes{6, 7, 8});
        RecordOpener opener(keys.server.receive);
        std::size_t opened = 0;
        for (const Bytes& record : c.arrive(first, second)) {
            RecordKind kind{};
            Bytes payload;
            if (!opener.open(record, kind, payload)) break;
            ++opened;
        }
        EXPECT_EQ(opened, c.opens) << c.name;
    }

    // A record sealed for one direction does not open in the other.
    RecordSealer clientSealer(keys.client.send);
    RecordOpener clientOpener(keys.client.receive);
    RecordKind kind{};
    Bytes payload;
    EXPECT_FALSE(clientOpener.open(seal(clientSealer, RecordKind::Data, Bytes{9}), kind, payload));
}

TEST(SecureChannel, ARetractedRecordLeavesItsCounterToTheNext) {
    const Agreed keys = agreeOnce();
    RecordSealer sealer(keys.server.send);
    RecordOpener opener(keys.client.receive);
    seal(sealer, RecordKind::Data, Bytes{1});
    sealer.retract();
    const Bytes sent = seal(sealer, RecordKind::Data, Bytes{2});
    RecordKind kind{};
    Bytes payload;
    ASSERT_TRUE(opener.open(sent, kind, payload));
    EXPECT_EQ(payload, Bytes{2});
}

}  // namespace
}  // namespace orvane
