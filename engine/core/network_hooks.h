#pragma once
// What a game knows of the network side attached to it: its role, and the hooks through which
// its remote events reach the network server or client.

#include <cstdint>
#include <string>

#include "engine/core/value.h"

namespace orvane {

class RemoteEvent;
class Player;

enum class NetworkRole : std::int32_t {
    None = 0,    // no network side: the editor's edited game, tools, offline use
    Server = 1,  // a network server runs this game
    Client = 2,  // this game is a network client's replica
};

// Implemented by the network server and the network client. Each operation takes the arguments
// by value and returns an error text, empty when the event was accepted.
class NetworkHooks {
public:
    virtual ~NetworkHooks() = default;
    virtual std::string fireServer(RemoteEvent& event, ValueList args) = 0;
    virtual std::string fireClient(RemoteEvent& event, Player& player, ValueList args) = 0;
    virtual std::string fireAllClients(RemoteEvent& event, ValueList args) = 0;
};

}  // namespace orvane
