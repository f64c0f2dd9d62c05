/*
 * Implements the services that stand directly below a game, most of them little more than a name
 * and a descriptor. Players does the real work: its child hooks turn parenting into PlayerAdded
 * and PlayerRemoving, and getPlayers filters the same child list, so there is no separate list of
 * players to keep in step. The plain containers at the end share one helper that fills in their
 * descriptors.
 */
#include "engine/core/services.h"

#include "engine/core/player.h"
#include "engine/core/reflection.h"

namespace orvane {

// ---- Workspace ----

Workspace::Workspace() : Instance("Workspace") {}
Workspace::~Workspace() = default;

const ClassDescriptor& Workspace::staticDescriptor() {
    static const ClassDescriptor descriptor{
        .name = "Workspace",
        .base = &Instance::staticDescriptor(),
        .properties = {makeProperty<&Workspace::gravity, &Workspace::setGravity>("Gravity")},
    };
    return descriptor;
}
const ClassDescriptor& Workspace::classDescriptor() const { return staticDescriptor(); }

// On a new Workspace, setting 196.2 again changes nothing, while -10 is stored as given.
void Workspace::setGravity(double gravity) { setField(gravity_, gravity, "Gravity"); }

// ---- Players ----

Players::Players() : Instance("Players") {}
Players::~Players() = default;

const ClassDescriptor& Players::staticDescriptor() {
    // LocalPlayer is registered with a getter alone, so it cannot be assigned through reflection.
    // Native code sets it with setLocalPlayer.
    static const ClassDescriptor descriptor{
        .name = "Players",
        .base = &Instance::staticDescriptor(),
        .properties = {makeProperty<&Players::localPlayer>("LocalPlayer")},
        .events =
            {
                makeEvent<&Players::PlayerAdded>("PlayerAdded"),
                makeEvent<&Players::PlayerRemoving>("PlayerRemoving"),
            },
    };
    return descriptor;
}
const ClassDescriptor& Players::classDescriptor() const { return staticDescriptor(); }

// Builds a new list of shared pointers at each call, so a caller can walk it while players join or
// leave, and the listed players stay alive as long as the list does.
std::vector<std::shared_ptr<Player>> Players::getPlayers() const {
    std::vector<std::shared_ptr<Player>> result;
    for (const InstancePtr& child : children()) {
        // The cast gives null for a child that is not a Player, which leaves out folders and other
        // objects parented here.
        if (auto player = std::dynamic_pointer_cast<Player>(child)) result.push_back(std::move(player));
    }
    return result;
}

// Players accepts children of other classes too, and those pass without a PlayerAdded.
void Players::onChildAdded(const InstancePtr& child) {
    if (child->isA("Player")) PlayerAdded.fire({Value{child}});
}

// Takes the same class test as onChildAdded, so a child that was never announced as a player is
// not announced as leaving either.
void Players::onChildRemoved(const InstancePtr& child) {
    if (child->isA("Player")) PlayerRemoving.fire({Value{child}});
}

// ---- RunService ----

RunService::RunService() : Instance("RunService") {}
RunService::~RunService() = default;

const ClassDescriptor& RunService::staticDescriptor() {
    static const ClassDescriptor descriptor{
        .name = "RunService",
        .base = &Instance::staticDescriptor(),
        .events = {makeEvent<&RunService::Heartbeat>("Heartbeat")},
    };
    return descriptor;
}
const ClassDescriptor& RunService::classDescriptor() const { return staticDescriptor(); }

// ---- containers ----

namespace {

// Returns by value, and each caller keeps the result in its own static, so every container class
// has a descriptor with its own address. The name arrives as a view; the callers pass literals,
// which last as long as the program.
ClassDescriptor containerDescriptor(std::string_view name) {
    return ClassDescriptor{.name = name, .base = &Instance::staticDescriptor()};
}

}  // namespace

ReplicatedStorage::ReplicatedStorage() : Instance("ReplicatedStorage") {}
const ClassDescriptor& ReplicatedStorage::staticDescriptor() {
    static const ClassDescriptor descriptor = containerDescriptor("ReplicatedStorage");
    return descriptor;
}
const ClassDescriptor& ReplicatedStorage::classDescriptor() const { return staticDescriptor(); }

ServerScriptService::ServerScriptService() : Instance("ServerScriptService") {}
const ClassDescriptor& ServerScriptService::staticDescriptor() {
    static const ClassDescriptor descriptor = containerDescriptor("ServerScriptService");
    return descriptor;
}
const ClassDescriptor& ServerScriptService::classDescriptor() const { return staticDescriptor(); }

ServerStorage::ServerStorage() : Instance("ServerStorage") {}
const ClassDescriptor& ServerStorage::staticDescriptor() {
    static const ClassDescriptor descriptor = containerDescriptor("ServerStorage");
    return descriptor;
}
const ClassDescriptor& ServerStorage::classDescriptor() const { return staticDescriptor(); }

StarterPlayer::StarterPlayer() : Instance("StarterPlayer") {}
const ClassDescriptor& StarterPlayer::staticDescriptor() {
    static const ClassDescriptor descriptor = containerDescriptor("StarterPlayer");
    return descriptor;
}
const ClassDescriptor& StarterPlayer::classDescriptor() const { return staticDescriptor(); }

StarterGui::StarterGui() : Instance("StarterGui") {}
const ClassDescriptor& StarterGui::staticDescriptor() {
    static const ClassDescriptor descriptor = containerDescriptor("StarterGui");
    return descriptor;
}
const ClassDescriptor& StarterGui::classDescriptor() const { return staticDescriptor(); }

}  // namespace orvane
