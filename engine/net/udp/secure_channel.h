#pragma once
// The encryption of one UDP connection. Each side makes an ephemeral X25519 key pair and sends its
// public half in a hello; both derive one AES-256-GCM key per direction from the shared secret
// (HKDF-SHA256 over both hellos). After that everything travels in sealed records whose nonce is a
// per-direction record counter: the reliable, ordered channel underneath delivers each record once
// and in order, so a record that was replayed, reordered or altered fails to open.
// Nobody is authenticated: the keys only keep what travels private and intact.
//
// Hello:  'O' 'V' 'X' version(1) | public key (32 bytes) [| features (1 byte, not 0)]
// A server answers a client that asked for them (in the connection attempt) with a hello that
// names the features it keeps; everyone else gets the plain hello.
// Record: AES-256-GCM( items ) | tag (16 bytes)
// Item:   kind (1 byte) | length (LEB128, at most 3 bytes) | payload
// A packet larger than an item's payload is sent as Part items followed by one Data item, each in
// a record of its own; the receiver joins them.
// A record holds the packets sent between two polls, up to a size, so that small packets share the
// cost of sealing.
// Credit items (only to a client whose server hello names kFeatureCredit) say how many bytes of
// Part items the client may have sent in all since the connection opened: a big message goes on
// only as fast as the server has room for it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/net/udp/udp_transport.h"

namespace orvane {

inline constexpr std::size_t kHelloBytes = 36;
// The server meters the Part items of this client with Credit items.
inline constexpr std::uint8_t kFeatureCredit = 1;
// A client asks for that in its connection attempt: the low bits of the window it asks for (the
// reliable layer's connection data) hold this mark. An older server reads a window a few bytes
// larger.
inline constexpr std::uint32_t kCreditMark = 0xC5A;
inline constexpr std::uint32_t kCreditMarkMask = 0xFFF;
// A client that also reads bundles of datagrams (udp_socket.h) marks its attempt with this one
// instead. A server that knows only kCreditMark takes it for a client older than both.
inline constexpr std::uint32_t kBundlesMark = 0xC5B;
inline constexpr std::size_t kTagBytes = 16;
// The most an item adds to its payload.
inline constexpr std::size_t kItemOverhead = 4;
// The largest item payload: one piece of a transport packet.
inline constexpr std::size_t kMaxItemPayload = kUdpPieceBytes;

enum class RecordKind : std::uint8_t {
    Data = 0,   // one transport packet, or the last piece of one
    Close = 1,  // the sender closes the connection; the payload is the reason text
    Part = 2,   // a piece of a transport packet that the following items continue
    Credit = 3,  // server to client: the Part bytes the client may have sent in all (8 bytes, little-endian)
};

struct RecordItem {
    RecordKind kind;
    std::span<const std::uint8_t> payload;
};

// Appends one item to the plaintext of a record.
void appendItem(std::vector<std::uint8_t>& plaintext, RecordKind kind, std::span<const std::uint8_t> payload);

// The items of an opened record, or false when it does not split into whole items of known kinds.
// The spans point into `plaintext`.
bool splitItems(std::span<const std::uint8_t> plaintext, std::vector<RecordItem>& items);

struct SessionKeys {
    std::array<std::uint8_t, 32> send{};
    std::array<std::uint8_t, 32> receive{};
    // What the peer's hello offered; 0 for a plain hello.
    std::uint8_t peerFeatures = 0;
};

// One side's ephemeral key pair, used for one connection.
class KeyExchange {
public:
    KeyExchange();
    ~KeyExchange();
    KeyExchange(const KeyExchange&) = delete;
    KeyExchange& operator=(const KeyExchange&) = delete;

    // False when no key pair could be made.
    bool valid() const { return key != nullptr; }
    std::array<std::uint8_t, kHelloBytes> hello() const;
    // The hello that names `features` (the plain one for 0).
    std::vector<std::uint8_t> helloOffering(std::uint8_t features) const;

    // The session keys agreed with the peer whose hello this is; empty when the hello is malformed
    // or the agreement fails (a low-order public key, say). `offered` is what this side's own hello
    // named.
    std::optional<SessionKeys> agree(std::span<const std::uint8_t> peerHello, bool isClient,
                                     std::uint8_t offered = 0) const;

private:
    struct Key;
    Key* key = nullptr;
    std::array<std::uint8_t, 32> publicKey{};
};

class RecordSealer {
public:
    explicit RecordSealer(const std::array<std::uint8_t, 32>& key);
    ~RecordSealer();
    RecordSealer(const RecordSealer&) = delete;
    RecordSealer& operator=(const RecordSealer&) = delete;

    // Writes the record of `plaintext` (plaintext.size() + kTagBytes bytes) to `out` and advances
    // the counter; false when the cipher failed.
    bool seal(std::span<const std::uint8_t> plaintext, std::uint8_t* out);
    // Takes back the last record when it was never sent, so that its counter is used for the next.
    void retract() { --counter; }

private:
    void* context;
    std::uint64_t counter = 0;
};

class RecordOpener {
public:
    explicit RecordOpener(const std::array<std::uint8_t, 32>& key);
    ~RecordOpener();
    RecordOpener(const RecordOpener&) = delete;
    RecordOpener& operator=(const RecordOpener&) = delete;

    // Opens the next record in sequence into `plaintext`; false for a record that is too short,
    // altered or out of sequence. Once a record fails, the connection cannot go on: the caller
    // drops it.
    bool open(std::span<const std::uint8_t> record, std::vector<std::uint8_t>& plaintext);

private:
    void* context;
    std::uint64_t counter = 0;
};

}  // namespace orvane
