/*
 * Routes the fire calls of a RemoteEvent to the network hooks of the game that holds it. Each call
 * first looks up the game and its role, then hands over the event with its arguments and returns
 * the text of the hooks unchanged. The two signals are only registered here; firing them is left
 * to the network side.
 */
#include "engine/core/remote_event.h"

#include "engine/core/datamodel.h"
#include "engine/core/reflection.h"

#include <fmt/format.h>

namespace orvane {

namespace {

// The hooks of the event's game when the game plays the given role, else null.
NetworkHooks* hooksFor(RemoteEvent& event, NetworkRole role) {
    // An event outside a game, a game with another role and a game without hooks all end in null,
    // so callers answer all three with the same text.
    const DataModel* game = findDataModel(event);
    if (game == nullptr || game->role() != role) return nullptr;
    return game->networkHooks();
}

}  // namespace

std::string remoteEventArgumentCountError(std::size_t count) {
    // The limit itself still passes: 64 gives an empty text, 65 gives the message.
    if (count <= kMaxRemoteEventArguments) return {};
    return fmt::format("Remote events take at most {} arguments", kMaxRemoteEventArguments);
}

RemoteEvent::RemoteEvent() : Instance("RemoteEvent") {}
RemoteEvent::~RemoteEvent() = default;

const ClassDescriptor& RemoteEvent::staticDescriptor() {
    static const ClassDescriptor descriptor{
        .name = "RemoteEvent",
        .base = &Instance::staticDescriptor(),
        .factory = &instanceFactory<RemoteEvent>,
        .events =
            {
                makeEvent<&RemoteEvent::OnServerEvent>("OnServerEvent"),
                makeEvent<&RemoteEvent::OnClientEvent>("OnClientEvent"),
            },
    };
    return descriptor;
}
const ClassDescriptor& RemoteEvent::classDescriptor() const { return staticDescriptor(); }

std::string RemoteEvent::fireServer(ValueList args) {
    NetworkHooks* hooks = hooksFor(*this, NetworkRole::Client);
    if (hooks == nullptr) return "FireServer can only be called on a client";
    return hooks->fireServer(*this, std::move(args));
}

std::string RemoteEvent::fireClient(Player* player, ValueList args) {
    NetworkHooks* hooks = hooksFor(*this, NetworkRole::Server);
    if (hooks == nullptr) return "FireClient can only be called on the server";
    // The role is tested first, so a null player on a client gets the server-only text. Past this
    // line the pointer can be dereferenced.
    if (player == nullptr) return "FireClient needs a Player";
    return hooks->fireClient(*this, *player, std::move(args));
}

std::string RemoteEvent::fireAllClients(ValueList args) {
    NetworkHooks* hooks = hooksFor(*this, NetworkRole::Server);
    if (hooks == nullptr) return "FireAllClients can only be called on the server";
    return hooks->fireAllClients(*this, std::move(args));
}

}  // namespace orvane
