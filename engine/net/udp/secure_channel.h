#pragma once
// The encryption of one UDP connection. Each side makes an ephemeral X25519 key pair and sends its
// public half in a hello; both derive one AES-256-GCM key per direction from the shared secret
// (HKDF-SHA256 over both hellos). After that every message travels as a sealed record whose nonce
// is a per-direction message counter: the reliable, ordered channel underneath delivers each record
// once and in order, so a record that was replayed, reordered or altered fails to open.
// Nobody is authenticated: the keys only keep what travels private and intact.
//
// Hello:  'O' 'V' 'X' version(1) | public key (32 bytes)
// Record: AES-256-GCM( kind (1 byte) | payload ) | tag (16 bytes)

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace orvane {

inline constexpr std::size_t kHelloBytes = 36;
inline constexpr std::size_t kRecordOverhead = 17;

enum class RecordKind : std::uint8_t {
    Data = 0,   // one transport packet
    Close = 1,  // the sender closes the connection; the payload is the reason text
};

struct SessionKeys {
    std::array<std::uint8_t, 32> send{};
    std::array<std::uint8_t, 32> receive{};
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

    // The session keys agreed with the peer whose hello this is; empty when the hello is malformed
    // or the agreement fails (a low-order public key, say).
    std::optional<SessionKeys> agree(std::span<const std::uint8_t> peerHello, bool isClient) const;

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

    // Writes the record of `payload` (payload.size() + kRecordOverhead bytes) to `out` and advances
    // the counter; false when the cipher failed.
    bool seal(RecordKind kind, std::span<const std::uint8_t> payload, std::uint8_t* out);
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

    // Opens the next record in sequence into `kind` and `payload`; false for a record that is too
    // short, altered, out of sequence or of an unknown kind. Once a record fails, the connection
    // cannot go on: the caller drops it.
    bool open(std::span<const std::uint8_t> record, RecordKind& kind, std::vector<std::uint8_t>& payload);

private:
    void* context;
    std::uint64_t counter = 0;
};

}  // namespace orvane
