/*
 * Keeps a local copy of the server's game and predicts the player's own character ahead of the
 * server. An update polls the transport, applies the messages to the tree, then steps the
 * character and the scripts and sends what they queued in outgoing. On Connected it sends Hello
 * and waits in Joining; once the snapshot is complete it enters Playing and starts the scripts,
 * and Disconnected is final. Two maps tie replication ids to instances and back, and bind keeps
 * them in step. A malformed message ends the connection, while a well-formed one about something
 * unknown here is skipped.
 */
#include "engine/net/network_client.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/datamodel.h"
#include "engine/core/humanoid.h"
#include "engine/core/log.h"
#include "engine/core/part.h"
#include "engine/core/player.h"
#include "engine/core/reflection.h"
#include "engine/core/remote_event.h"
#include "engine/net/messages.h"
#include "engine/net/replicated_properties.h"
#include "engine/net/wire.h"
#include "engine/physics/physics_world.h"
#include "engine/script/script_runtime.h"

namespace orvane {

namespace {

constexpr std::string_view kNotUnderstood = "The server sent a message this client did not understand";
constexpr std::string_view kConnectionLost = "Lost the connection to the server";
constexpr std::string_view kPlayerLeft = "The player left";

// Applies one replicated value through the property's setter; out-of-range indices and values of
// the wrong kind are skipped, and a setter's refusal is dropped.
void applyReplicatedValue(Instance& instance, std::uint64_t index, const Value& value) {
    const auto& list = net::replicatedProperties(instance.classDescriptor());
    if (index >= list.size()) return;
    const PropertyDescriptor& property = *list[index];
    if (property.kind != valueKind(value)) return;
    property.set(instance, value);
}

}  // namespace

NetworkClient::NetworkClient(std::shared_ptr<DataModel> game, std::unique_ptr<Transport> clientEnd, std::string name,
                             ScriptLimits limits)
    : dataModel(std::move(game)), transport(std::move(clientEnd)), playerName_(std::move(name)) {
    dataModel->setRole(NetworkRole::Client);
    dataModel->setNetworkHooks(this);
    // Built now but not started: enterPlay starts the scripts once the snapshot has arrived. Both
    // handlers below capture this, so the runtime must not outlive the client.
    scripts = std::make_unique<ScriptRuntime>(dataModel, limits);
    scripts->setPrintHandler([this](std::string_view text) { log::info("[{}] {}", playerName_, text); });
    scripts->setErrorHandler([this](std::string_view text) { log::error("[{}] {}", playerName_, text); });
    physics = std::make_unique<PhysicsWorld>(dataModel, false);
}

NetworkClient::~NetworkClient() {
    if (connection != 0 && state != Disconnected) transport->disconnect(connection, kPlayerLeft);
    // The hooks are a plain pointer to this client, and the game is shared and may live on.
    dataModel->setNetworkHooks(nullptr);
}

void NetworkClient::update(double dt) {
    events.clear();
    transport->poll(events);
    for (TransportEvent& event : events) {
        if (state == Disconnected) break;
        switch (event.kind) {
            case TransportEvent::Connected: {
                connection = event.connection;
                state = Joining;
                net::MessageBuilder builder;
                wire::writeHello(builder, playerName_, joinToken);
                // Sent directly rather than through outgoing, so Hello goes ahead of anything
                // queued.
                for (const auto& packet : builder.take()) transport->send(connection, packet);
                break;
            }
            case TransportEvent::Disconnected:
                state = Disconnected;
                disconnectReason = event.reason.empty() ? std::string(kConnectionLost) : std::move(event.reason);
                log::warn("Disconnected: {}", log::escaped(disconnectReason));
                break;
            case TransportEvent::Data: {
                WireReader reader(event.data);
                if (!handlePacket(reader)) disconnect(kNotUnderstood);
                break;
            }
        }
    }

    // Done after the whole batch, so changes that arrived behind SnapshotDone are in the tree
    // before scripts start, and events among them are still held. A disconnect in the batch
    // prevents play altogether.
    if (snapshotDone && state == Joining) enterPlay();
    if (state == Playing) {
        stepCharacter(dt);
        scripts->step(dt);
    }
    if (state == Disconnected) {
        outgoing.clear();
        return;
    }
    if (connection != 0)
        for (const auto& packet : outgoing) transport->send(connection, packet);
    outgoing.clear();
}

void NetworkClient::enterPlay() {
    state = Playing;
    // Set before the scripts start, so they can find it from the beginning. It is null when the id
    // does not name a Player.
    dataModel->players()->setLocalPlayer(std::dynamic_pointer_cast<Player>(instanceById(localPlayerId)));
    scripts->start();
    // The scripts have been started by now and can have connected handlers. The exchange empties
    // the member before any handler runs, and an event whose instance has since gone is skipped.
    for (auto& [held, args] : std::exchange(heldEvents, {}))
        if (const auto event = held.lock()) event->OnClientEvent.fire(args);
}

// Returns an empty string on success, which means queued and not yet sent; the packet leaves at
// the end of an update. Id 0 marks an event with no replication id, such as one a local script
// created.
std::string NetworkClient::fireServer(RemoteEvent& event, ValueList args) {
    if (state == Disconnected) return "Not connected to a server";
    if (std::string error = wire::eventArgumentCountError(args.size()); !error.empty()) return error;
    const std::uint32_t eventId = idOf(event);
    if (eventId == 0)
        return "This RemoteEvent does not exist on the server. Create RemoteEvents in the editor or in a server "
               "Script";
    if (std::string error = wire::eventSizeError(wire::eventMessageBytes(args)); !error.empty()) return error;
    net::MessageBuilder builder;
    wire::writeFireServer(builder, eventId, args, [this](const Instance& instance) { return idOf(instance); });
    for (auto& packet : builder.take()) outgoing.push_back(std::move(packet));
    return {};
}

std::string NetworkClient::fireClient(RemoteEvent&, Player&, ValueList) {
    return "FireClient can only be called on the server";
}

std::string NetworkClient::fireAllClients(RemoteEvent&, ValueList) {
    return "FireAllClients can only be called on the server";
}

bool NetworkClient::handlePacket(WireReader& reader) {
    while (!reader.atEnd()) {
        // An unknown type matches no case and leaves this false. It cannot be skipped, because
        // messages carry no length and the next one could not be found. Messages applied before it
        // stay applied.
        bool good = false;
        switch (static_cast<net::ServerMessage>(reader.readU8())) {
            case net::ServerMessage::Welcome: good = applyWelcome(reader); break;
            case net::ServerMessage::Create: good = applyCreate(reader); break;
            case net::ServerMessage::Property: good = applyProperty(reader); break;
            case net::ServerMessage::Reparent: good = applyReparent(reader); break;
            case net::ServerMessage::Destroy: good = applyDestroy(reader); break;
            case net::ServerMessage::FireClient: good = applyFireClient(reader); break;
            case net::ServerMessage::SnapshotDone:
                snapshotDone = true;
                good = true;
                break;
            case net::ServerMessage::CharacterState: good = applyCharacterState(reader); break;
        }
        if (!good || !reader.ok) return false;
    }
    return true;
}

bool NetworkClient::applyWelcome(WireReader& reader) {
    wire::WelcomeMessage welcome;
    const bool ok = wire::readWelcome(reader, welcome);
    // Entries read before a failure stay bound.
    for (const wire::WelcomeService& entry : welcome.services) {
        const InstancePtr service = dataModel->getService(entry.className);
        if (!service) continue;
        // The server's instance id must be in place before bind, which uses it as a map key.
        service->setId(entry.instanceId);
        bind(entry.id, service);
    }
    if (!ok) return false;
    localPlayerId = welcome.playerId;
    return true;
}

bool NetworkClient::applyCreate(WireReader& reader) {
    wire::CreateMessage create;
    if (!wire::readCreate(reader, [this](unsigned id) { return instanceById(id); }, create)) return false;
    const ClassDescriptor* cls = findClass(create.className);
    const InstancePtr parent = instanceById(create.parentId);
    // The message was well formed, so the connection goes on without this instance. Its children
    // are then skipped as well, as long as their parent's id maps to nothing.
    if (cls == nullptr || cls->factory == nullptr || !parent) return true;

    const InstancePtr instance = cls->factory();
    instance->setId(std::move(create.instanceId));
    // Complete before it enters the tree, so ChildAdded sees the whole instance.
    for (const auto& [index, value] : create.properties) applyReplicatedValue(*instance, index, value);
    // Bound before it gets a parent, so code that runs on ChildAdded can already use its id, for
    // example to fire a new RemoteEvent. The map from ids holds weak pointers; until then the
    // local one keeps the instance alive.
    bind(create.id, instance);
    instance->setParent(parent);
    return true;
}

bool NetworkClient::applyProperty(WireReader& reader) {
    wire::PropertyMessage message;
    if (!wire::readProperty(reader, [this](unsigned id) { return instanceById(id); }, message)) return false;
    const InstancePtr instance = instanceById(message.id);
    if (!instance) return true;
    if (controller && message.id == rootId) {
        // The predicted root's place and facing come from the prediction and its corrections.
        const auto& list = net::replicatedProperties(instance->classDescriptor());
        if (message.index < list.size() && (list[message.index]->name == "Position" || list[message.index]->name == "Orientation"))
            return true;
    }
    applyReplicatedValue(*instance, message.index, message.value);
    return true;
}

bool NetworkClient::applyReparent(WireReader& reader) {
    wire::ReparentMessage message;
    if (!wire::readReparent(reader, message)) return false;
    const InstancePtr instance = instanceById(message.id);
    const InstancePtr parent = instanceById(message.parentId);
    if (instance && parent) instance->setParent(parent);
    return true;
}

bool NetworkClient::applyDestroy(WireReader& reader) {
    wire::DestroyMessage message;
    if (!wire::readDestroy(reader, message)) return false;
    if (const InstancePtr instance = instanceById(message.id)) {
        idsByInstanceId.erase(instance->id());
        instance->destroy();
    }
    instancesById.erase(message.id);
    return true;
}

bool NetworkClient::applyFireClient(WireReader& reader) {
    wire::FireClientMessage message;
    if (!wire::readFireClient(reader, [this](unsigned id) { return instanceById(id); }, message)) return false;
    auto event = std::dynamic_pointer_cast<RemoteEvent>(instanceById(message.eventId));
    if (!event) return true;
    // Scripts start in enterPlay, so until then the event is kept, in order of arrival.
    if (state == Joining)
        heldEvents.emplace_back(event, std::move(message.args));
    else
        event->OnClientEvent.fire(message.args);
    return true;
}

void NetworkClient::disconnect(std::string_view reason) {
    if (state == Disconnected) return;
    // A transport need not report a close made by its own end, and the loopback does not, so state
    // and reason are set here.
    if (connection != 0) transport->disconnect(connection, reason);
    state = Disconnected;
    disconnectReason = std::string(reason);
    log::error("Disconnected: {}", log::escaped(disconnectReason));
}

InstancePtr NetworkClient::instanceById(std::uint32_t id) const {
    const auto it = instancesById.find(id);
    return it == instancesById.end() ? nullptr : it->second.lock();
}

std::uint32_t NetworkClient::idOf(const Instance& instance) const {
    const auto it = idsByInstanceId.find(instance.id());
    return it == idsByInstanceId.end() ? 0 : it->second;
}

// Example: if id 7 meant instance a and now names b, a's entry is erased and idOf(a) gives 0. If a
// has meanwhile been bound to 9, that entry differs from 7 and stays.
void NetworkClient::bind(std::uint32_t id, const InstancePtr& instance) {
    // An id the server names again now means the new instance; the older one no longer maps to it.
    if (const InstancePtr previous = instanceById(id); previous && previous->id() != instance->id()) {
        const auto it = idsByInstanceId.find(previous->id());
        if (it != idsByInstanceId.end() && it->second == id) idsByInstanceId.erase(it);
    }
    instancesById[id] = instance;
    idsByInstanceId[instance->id()] = id;
}

// ---- Prediction of the own character ----

void NetworkClient::dropPrediction() {
    // Input numbering is not restarted here, so sequences sent after a respawn continue from those
    // sent before.
    jumpPressed = false;
    controller.reset();
    predictedRoot_.reset();
    predictedHumanoid.reset();
    rootId = 0;
    pendingInputs.clear();
}

void NetworkClient::stepCharacter(double dt) {
    const std::shared_ptr<Player> player = dataModel->players()->localPlayer();
    const InstancePtr character = player ? player->character() : nullptr;
    const auto humanoid =
        character ? std::dynamic_pointer_cast<Humanoid>(character->findFirstChildOfClass("Humanoid")) : nullptr;
    const std::shared_ptr<Part> root = humanoid ? humanoid->rootPart() : nullptr;
    if (!root || humanoid->health() <= 0) {
        // Once the prediction is dropped, applyProperty no longer holds back the root's position,
        // so the server's values move it again.
        dropPrediction();
        return;
    }

    physics->sync();
    if (root != predictedRoot_.lock()) {
        // The first character, or a new one after a respawn.
        controller.reset();
        controller = std::make_unique<CharacterController>(*physics, root->position());
        predictedRoot_ = root;
        predictedHumanoid = humanoid;
        rootId = idOf(*root);
        // Steps made for the old root must not be replayed on the new one.
        pendingInputs.clear();
    }

    // Time beyond the backlog is dropped, so a long stall cannot cause an unbounded run of steps.
    // Below that cap, 2.5 steps of time run two and leave half a step for the next frame.
    stepAccumulator = std::min(stepAccumulator + dt, kPredictionBacklog);
    net::MessageBuilder builder;
    while (stepAccumulator >= kPredictionStep) {
        stepAccumulator -= kPredictionStep;
        const std::uint32_t sequence = nextInputSequence++;
        MoveInput step = input;
        // A press is remembered until a step runs, so a tap in a frame too short for a step still
        // counts. Cleared below after the first step, it asks for one jump even when the frame
        // runs several.
        step.jump = step.jump || jumpPressed;
        jumpPressed = false;
        controller->move(step, static_cast<float>(humanoid->walkSpeed()), static_cast<float>(humanoid->jumpHeight()));
        // Stores the step with the jump merged in, so a replay repeats what was sent.
        pendingInputs.push_back({sequence, step});
        // If the server stops acknowledging, the oldest steps are forgotten and can no longer be
        // replayed.
        if (pendingInputs.size() > kMaxPendingInputs) pendingInputs.pop_front();
        wire::writeInput(builder, sequence, step.x, step.z, step.jump);
    }
    for (auto& packet : builder.take()) outgoing.push_back(std::move(packet));
    applyPrediction();
}

void NetworkClient::applyPrediction() {
    const std::shared_ptr<Part> root = predictedRoot_.lock();
    if (!root || !controller) return;
    root->setPosition(controller->position());
    root->setOrientation({0, controller->facing, 0});
}

bool NetworkClient::applyCharacterState(WireReader& reader) {
    wire::CharacterStateMessage message;
    if (!wire::readCharacterState(reader, message)) return false;
    const std::shared_ptr<Humanoid> humanoid = predictedHumanoid.lock();
    if (!controller || !humanoid || message.rootId != rootId) return true;
    // Numbers that are not finite would leave the controller, and every step replayed from it,
    // stuck where no part can follow; such a state is dropped like one for another root.
    if (!isFinite(message.position) || !isFinite(message.velocity) || !std::isfinite(message.facing)) return true;

    while (!pendingInputs.empty() && pendingInputs.front().sequence <= message.sequence) pendingInputs.pop_front();
    // With 5, 6 and 7 pending and a state for 5, step 5 is gone by now; the server's state
    // replaces the prediction, and 6 and 7 are run again on top of it.
    controller->setState(message.position, message.velocity, message.facing);
    // Replay uses the current speeds for old steps too, since pending inputs do not store them.
    const auto walkSpeed = static_cast<float>(humanoid->walkSpeed());
    const auto jumpHeight = static_cast<float>(humanoid->jumpHeight());
    // Replayed steps stay queued until a later state acknowledges them.
    for (const PendingInput& pending : pendingInputs) controller->move(pending.input, walkSpeed, jumpHeight);
    applyPrediction();
    return true;
}

}  // namespace orvane
