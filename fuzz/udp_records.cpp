// Reads untrusted bytes the way the UDP transport does. The first input byte picks what:
//   0: a peer's hello, answered with a key agreement;
//   1: the plaintext of a record, split into items;
//   2: a run of records, each with a 2-byte length in front, opened with a fixed key and split;
//   3: an address typed by a user or given by the hub.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/net/udp/secure_channel.h"
#include "engine/net/udp/udp_transport.h"

using namespace orvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> input(data + 1, size - 1);
    std::vector<RecordItem> items;
    switch (data[0] % 4) {
        case 0: {
            static const KeyExchange mine;
            (void)mine.agree(input, data[0] & 4);
            break;
        }
        case 1: (void)splitItems(input, items); break;
        case 2: {
            RecordOpener opener(std::array<std::uint8_t, 32>{});
            std::vector<std::uint8_t> plaintext;
            std::size_t at = 0;
            while (input.size() - at >= 2) {
                const std::size_t length = std::min<std::size_t>(input[at] | (input[at + 1] << 8), input.size() - at - 2);
                if (!opener.open(input.subspan(at + 2, length), plaintext) || !splitItems(plaintext, items)) break;
                at += 2 + length;
            }
            break;
        }
        case 3:
            (void)parseUdpAddress(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
            break;
    }
    return 0;
}
