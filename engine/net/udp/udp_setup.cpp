/*
 * Counts the transports that need ENet, so that it starts with the first and stops after the last,
 * and turns address text into bytes and a port. A start that fails cleans up after itself and
 * leaves the count alone, so a caller releases only after a success.
 */
#include <arpa/inet.h>

#include <charconv>
#include <cstring>

#include <enet/enet.h>
#include <openssl/evp.h>

#include "engine/net/udp/secure_channel.h"
#include "engine/net/udp/udp_transport.h"

namespace orvane {
namespace {

// Touched only on the thread that polls the transports.
int usersOfNetworking = 0;

// What the start needs besides the sockets: the key agreement and the cipher.
bool encryptionAvailable() {
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    EVP_CIPHER_free(cipher);
    return cipher != nullptr && KeyExchange().valid();
}

}  // namespace

bool initNetworking(std::string& error) {
    if (usersOfNetworking == 0) {
        if (enet_initialize() != 0) {
            error = "Could not start networking: the socket layer did not start";
            return false;
        }
        // Checked on the first start alone. The count is still 0 here, so ENet has to be stopped
        // on the spot.
        if (!encryptionAvailable()) {
            enet_deinitialize();
            error = "Could not start networking: encryption is not available";
            return false;
        }
    }
    ++usersOfNetworking;
    return true;
}

void releaseNetworking() {
    if (usersOfNetworking == 0) return;
    if (--usersOfNetworking == 0) enet_deinitialize();
}

int networkingUsers() { return usersOfNetworking; }

std::optional<UdpAddress> parseUdpAddress(std::string_view text) {
    std::string copy(text);
    if (copy.size() >= 10 && copy.compare(0, 10, "localhost:") == 0) copy.replace(0, 9, "127.0.0.1");

    UdpAddress address;
    std::string host;
    std::string_view port;
    if (!copy.empty() && copy.front() == '[') {
        const auto close = copy.find(']');
        if (close == std::string::npos || close + 1 >= copy.size() || copy[close + 1] != ':') return std::nullopt;
        host = copy.substr(1, close - 1);
        port = std::string_view(copy).substr(close + 2);
        address.ipv6 = true;
        if (inet_pton(AF_INET6, host.c_str(), address.bytes) != 1) return std::nullopt;
    } else {
        // An unbracketed "::1:27015" leaves "::1" as the host, which fails as IPv4.
        const auto colon = copy.rfind(':');
        if (colon == std::string::npos) return std::nullopt;
        host = copy.substr(0, colon);
        port = std::string_view(copy).substr(colon + 1);
        if (inet_pton(AF_INET, host.c_str(), address.bytes) != 1) return std::nullopt;
    }
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first character that is no digit, so the end check refuses "27015x".
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535) {
        return std::nullopt;
    }
    address.port = static_cast<std::uint16_t>(value);
    return address;
}

}  // namespace orvane
