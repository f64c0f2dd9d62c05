/*
 * Checks the key agreement, the item format and the record sequence of the secure channel without
 * a socket. Two KeyExchange objects in one process swap hellos, and the resulting keys feed a
 * sealer and an opener directly. The refusal tests run tables of named cases, so that a failure
 * tells which input was accepted.
 */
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

// Runs both ends with plain hellos. A failed agreement is recorded and replaced by default keys,
// so that the calling test goes on instead of reading an empty optional.
Agreed agreeOnce() {
    KeyExchange client, server;
    auto clientKeys = client.agree(server.hello(), true);
    auto serverKeys = server.agree(client.hello(), false);
    EXPECT_TRUE(clientKeys && serverKeys);
    return {clientKeys.value_or(SessionKeys{}), serverKeys.value_or(SessionKeys{})};
}

// The buffer must have room for the tag, because the sealer writes through a bare pointer and
// cannot check its size.
Bytes seal(RecordSealer& sealer, const Bytes& plaintext) {
    Bytes record(plaintext.size() + kTagBytes);
    EXPECT_TRUE(sealer.seal(plaintext, record.data()));
    return record;
}

// Send on one side must equal receive on the other, while the two directions differ. A second
// agreement with new key pairs must not repeat the first one's key.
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
    // Keeps the magic and version and replaces the public key with `first` followed by 31 zero
    // bytes. Such a hello passes the format check; 0 and 1 are low-order X25519 points, so the
    // derivation is what refuses them.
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
    // The hello that is one byte long has the length of one with features, and is refused because
    // its features byte is 0.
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
    // The same key pair accepts the unchanged hello, so the refusals above come from the changes
    // and not from a broken `mine`.
    EXPECT_TRUE(mine.agree(good, true).has_value());
}

// A server may answer with a hello that names features; both sides then agree on keys over the
// hellos as sent, and the client learns the features. Unknown features are refused.
TEST(SecureChannel, AServerHelloMayNameFeatures) {
    KeyExchange client, server;
    const auto offered = server.helloOffering(kFeatureCredit);
    ASSERT_EQ(offered.size(), kHelloBytes + 1);
    const auto clientKeys = client.agree(offered, true);
    // The server must name the features it offered, since its 37-byte hello is part of what the
    // keys are derived from. The client's hello was plain, so the server sees peerFeatures 0.
    const auto serverKeys = server.agree(client.hello(), false, kFeatureCredit);
    ASSERT_TRUE(clientKeys && serverKeys);
    EXPECT_EQ(clientKeys->peerFeatures, kFeatureCredit);
    EXPECT_EQ(serverKeys->peerFeatures, 0);
    EXPECT_EQ(clientKeys->send, serverKeys->receive);
    EXPECT_EQ(clientKeys->receive, serverKeys->send);
    // A server that names features it did not send agrees on other keys.
    const auto plainServer = server.agree(client.hello(), false);
    ASSERT_TRUE(plainServer);
    EXPECT_NE(clientKeys->send, plainServer->receive);
    // 0xFF includes the known bit and is refused all the same: one unknown bit is enough.
    for (const std::uint8_t unknown : {0x02, 0x80, 0xFF}) {
        auto hello = offered;
        hello.back() = unknown;
        EXPECT_FALSE(client.agree(hello, true)) << int{unknown};
    }
}

// One sealer and one opener go through all three records, so their counters must advance together
// from 0 to 2. The empty plaintext travels as a bare tag of 16 bytes.
TEST(SecureChannel, RecordsOpenInSequence) {
    const Agreed keys = agreeOnce();
    RecordSealer sealer(keys.client.send);
    RecordOpener opener(keys.server.receive);
    for (const Bytes& plaintext : {Bytes{}, Bytes(1000, 0x5a), Bytes{'b', 'y', 'e'}}) {
        const Bytes record = seal(sealer, plaintext);
        Bytes opened;
        ASSERT_TRUE(opener.open(record, opened));
        EXPECT_EQ(opened, plaintext);
    }
}

TEST(SecureChannel, ItemsSplitBackIntoWhatWasAppended) {
    // 127 is the longest payload with a one-byte length and 128 the first that needs two; the
    // empty one still takes a kind and a length byte.
    std::vector<std::pair<RecordKind, Bytes>> appended{
        {RecordKind::Data, {}},
        {RecordKind::Data, Bytes(127, 1)},
        {RecordKind::Data, Bytes(128, 2)},
        {RecordKind::Data, Bytes(kMaxItemPayload, 3)},
        {RecordKind::Part, Bytes(200, 4)},
        {RecordKind::Close, Bytes{'b', 'y', 'e'}},
    };
    Bytes plaintext;
    for (const auto& [kind, payload] : appended) appendItem(plaintext, kind, payload);
    std::vector<RecordItem> items;
    ASSERT_TRUE(splitItems(plaintext, items));
    ASSERT_EQ(items.size(), appended.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].kind, appended[i].first);
        EXPECT_EQ(Bytes(items[i].payload.begin(), items[i].payload.end()), appended[i].second);
    }
    // Holds appendItem to kItemOverhead: six items may add at most 24 bytes to their payloads.
    EXPECT_LE(plaintext.size(), kMaxItemPayload + 127 + 128 + 200 + 3 + appended.size() * kItemOverhead);
}

TEST(SecureChannel, PlaintextThatIsNotWholeItemsIsRefused) {
    struct Case {
        const char* name;
        Bytes plaintext;
    };
    // Kind 4 is one above Credit. The four-byte length stops at shift 21, before its last byte is
    // read. The length 0x81 0x80 0x10 has three bytes and decodes to 1 + (16 << 14) = 262145.
    const std::vector<Case> cases{
        {"unknown kind", {4, 0}},
        {"kind without length", {0}},
        {"length cut short", {0, 0x80}},
        {"payload cut short", {0, 3, 'a', 'b'}},
        {"length of four bytes", {0, 0x80, 0x80, 0x80, 0x01}},
        {"payload over the limit", {0, 0x81, 0x80, 0x10}},
        {"a good item, then a bad one", {0, 1, 'a', 9}},
    };
    std::vector<RecordItem> items;
    for (const Case& c : cases) EXPECT_FALSE(splitItems(c.plaintext, items)) << c.name;
    // An empty plaintext is valid and has no items. The last case above left its good item in
    // `items`, so this also shows that splitItems clears the vector first.
    EXPECT_TRUE(splitItems(Bytes{}, items));
    EXPECT_TRUE(items.empty());
}

TEST(SecureChannel, RecordsOutOfPlaceOrChangedDoNotOpen) {
    const Agreed keys = agreeOnce();
    struct Case {
        const char* name;
        // Given the first two records sealed in order, what reaches a fresh opener.
        std::function<std::vector<Bytes>(const Bytes&, const Bytes&)> arrive;
        std::size_t opens;  // how many open before the failure
    };
    // A replayed first record meets counter 1 though it was sealed with 0, so one opens and the
    // copy fails. Reordered, the second record meets counter 0 and nothing opens. Cutting the
    // 21-byte record to 20 moves the split between body and tag, so the tag no longer fits.
    const std::vector<Case> cases{
        {"in order", [](const Bytes& a, const Bytes& b) { return std::vector<Bytes>{a, b}; }, 2},
        {"replayed", [](const Bytes& a, const Bytes&) { return std::vector<Bytes>{a, a}; }, 1},
        {"reordered", [](const Bytes& a, const Bytes& b) { return std::vector<Bytes>{b, a}; }, 0},
        {"body altered", [](const Bytes& a, const Bytes&) { Bytes x = a; x[3] ^= 0x10; return std::vector<Bytes>{x}; }, 0},
        {"tag altered", [](const Bytes& a, const Bytes&) { Bytes x = a; x.back() ^= 1; return std::vector<Bytes>{x}; }, 0},
        {"cut short", [](const Bytes& a, const Bytes&) { return std::vector<Bytes>{Bytes(a.begin(), a.end() - 1)}; }, 0},
        {"shorter than a tag", [](const Bytes&, const Bytes&) { return std::vector<Bytes>{Bytes(15, 0)}; }, 0},
    };
    for (const Case& c : cases) {
        // A fresh sealer and opener for each case start both counters at 0, so no case depends on
        // the one before.
        RecordSealer sealer(keys.client.send);
        const Bytes first = seal(sealer, Bytes{1, 2, 3, 4, 5});
        const Bytes second = seal(sealer, Bytes{6, 7, 8});
        RecordOpener opener(keys.server.receive);
        std::size_t opened = 0;
        for (const Bytes& record : c.arrive(first, second)) {
            Bytes plaintext;
            // Stops at the first failure, as a connection has to, so `opened` counts the records
            // before it.
            if (!opener.open(record, plaintext)) break;
            ++opened;
        }
        EXPECT_EQ(opened, c.opens) << c.name;
    }

    // A record sealed for one direction does not open in the other.
    RecordSealer clientSealer(keys.client.send);
    // Both counters stand at 0 here, so the differing key alone makes the record fail.
    RecordOpener clientOpener(keys.client.receive);
    Bytes plaintext;
    EXPECT_FALSE(clientOpener.open(seal(clientSealer, Bytes{9}), plaintext));
}

TEST(SecureChannel, ARetractedRecordLeavesItsCounterToTheNext) {
    const Agreed keys = agreeOnce();
    RecordSealer sealer(keys.server.send);
    RecordOpener opener(keys.client.receive);
    seal(sealer, Bytes{1});
    // Takes the counter from 1 back to 0. The next record is then sealed with 0, which is what the
    // fresh opener expects; without this call it would carry 1 and fail to open.
    sealer.retract();
    const Bytes sent = seal(sealer, Bytes{2});
    Bytes plaintext;
    ASSERT_TRUE(opener.open(sent, plaintext));
    EXPECT_EQ(plaintext, Bytes{2});
}

}  // namespace
}  // namespace orvane
