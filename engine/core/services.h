#pragma once
// The service classes that stand directly below every DataModel (Lighting is in lighting.h,
// UserInputService in input.h). Only DataModel::create makes them; none has a factory.

#include <memory>
#include <vector>

#include "engine/core/instance.h"
#include "engine/core/signal.h"

namespace orvane {

class Player;

class Workspace final : public Instance {
public:
    static constexpr double kDefaultGravity = 196.2;

    Workspace();
    ~Workspace() override;
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;

    double gravity() const { return gravity_; }
    // Stored when different; no range check.
    void setGravity(double gravity);

private:
    double gravity_ = kDefaultGravity;
};

// Holds one Player per connected user and announces arrivals and departures.
class Players final : public Instance {
public:
    Players();
    ~Players() override;
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;

    // Fired with the Player when one is parented here, before ChildAdded.
    Signal PlayerAdded;
    // Fired with the Player when one is taken out, while it is still a child.
    Signal PlayerRemoving;

    // Empty when unset or when the player is gone.
    std::shared_ptr<Player> localPlayer() const { return localPlayer_.lock(); }
    // Only the network client sets it, once it runs; fires nothing.
    void setLocalPlayer(const std::shared_ptr<Player>& player) { localPlayer_ = player; }
    // The children that are Player objects, in child order.
    std::vector<std::shared_ptr<Player>> getPlayers() const;

protected:
    void onChildAdded(const InstancePtr& child) override;
    void onChildRemoved(const InstancePtr& child) override;

private:
    std::weak_ptr<Player> localPlayer_;
};

class RunService final : public Instance {
public:
    RunService();
    ~RunService() override;
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;

    // Fired by the script runtime's step with the step's time in seconds.
    Signal Heartbeat;
};

// Plain containers.
class ReplicatedStorage final : public Instance {
public:
    ReplicatedStorage();
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;
};

class ServerScriptService final : public Instance {
public:
    ServerScriptService();
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;
};

class ServerStorage final : public Instance {
public:
    ServerStorage();
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;
};

class StarterPlayer final : public Instance {
public:
    StarterPlayer();
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;
};

class StarterGui final : public Instance {
public:
    StarterGui();
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;
};

}  // namespace orvane
