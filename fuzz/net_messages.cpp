// Reads one untrusted packet of replication messages the way the two ends do: message by message
// until the packet ends or a message is malformed. The first input byte picks the direction (even:
// a packet from the server, odd: a packet from a client); the rest is the packet.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/net/messages.h"

namespace {

using namespace orvane;

const wire::Resolver resolveNothing = [](unsigned) { return InstancePtr{}; };

bool readServerMessage(WireReader& r) {
    switch (static_cast<net::ServerMessage>(r.readU8())) {
        case net::ServerMessage::Welcome: {
            wire::WelcomeMessage m;
            return wire::readWelcome(r, m);
        }
        case net::ServerMessage::Create: {
            wire::CreateMessage m;
            return wire::readCreate(r, resolveNothing, m);
        }
        case net::ServerMessage::Property: {
            wire::PropertyMessage m;
            return wire::readProperty(r, resolveNothing, m);
        }
        case net::ServerMessage::Reparent: {
            wire::ReparentMessage m;
            return wire::readReparent(r, m);
        }
        case net::ServerMessage::Destroy: {
            wire::DestroyMessage m;
            return wire::readDestroy(r, m);
        }
        case net::ServerMessage::FireClient: {
            wire::FireClientMessage m;
            return wire::readFireClient(r, resolveNothing, m);
        }
        case net::ServerMessage::SnapshotDone: return r.ok;
        case net::ServerMessage::CharacterState: {
            wire::CharacterStateMessage m;
            return wire::readCharacterState(r, m);
        }
    }
    return false;
}

bool readClientMessage(WireReader& r) {
    switch (static_cast<net::ClientMessage>(r.readU8())) {
        case net::ClientMessage::Hello: {
            wire::HelloMessage m;
            return wire::readHello(r, m);
        }
        case net::ClientMessage::FireServer: {
            wire::FireServerMessage m;
            return wire::readFireServer(r, resolveNothing, m);
        }
        case net::ClientMessage::Input: {
            wire::InputMessage m;
            return wire::readInput(r, m);
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool fromServer = (data[0] & 1) == 0;
    WireReader r(data + 1, size - 1);
    while (!r.atEnd()) {
        const bool good = fromServer ? readServerMessage(r) : readClientMessage(r);
        if (r.position > r.size) std::abort();
        if (!good || !r.ok) break;
    }
    return 0;
}
