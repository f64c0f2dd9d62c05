#pragma once
// A RemoteEvent carries messages between server scripts and client scripts through the network
// hooks of its game. Each fire operation checks the game's role first and returns an error text,
// empty when the network side accepted the event.

#include <cstddef>
#include <string>

#include "engine/core/instance.h"
#include "engine/core/signal.h"

namespace orvane {

class Player;

// Most arguments one remote event carries.
inline constexpr std::size_t kMaxRemoteEventArguments = 64;
// What a script is told when it fires a remote event with count arguments, more than one message
// carries; empty when count is within kMaxRemoteEventArguments.
std::string remoteEventArgumentCountError(std::size_t count);

class RemoteEvent final : public Instance {
public:
    RemoteEvent();
    ~RemoteEvent() override;
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;

    // Fired by the network server with the sending Player followed by the event's values.
    Signal OnServerEvent;
    // Fired by the network client with the event's values.
    Signal OnClientEvent;

    // Only in a client's game with hooks attached.
    std::string fireServer(ValueList args);
    // Only in a server's game with hooks attached, and only with a player.
    std::string fireClient(Player* player, ValueList args);
    // Only in a server's game with hooks attached.
    std::string fireAllClients(ValueList args);
};

}  // namespace orvane
