#pragma once
// Whether a UDP port of this machine is free for a game server to listen on.

#include <cstdint>

namespace orvane::platform {

// True when a UDP socket can be bound to the port on every IPv4 address of this machine (as the
// game server binds it) at this moment; false when another socket holds it or it cannot be tried.
bool udpPortFree(std::uint16_t port);

}  // namespace orvane::platform
