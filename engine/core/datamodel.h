#pragma once
// The root of every game: a DataModel with its ten parent-locked services, the whole-game copy,
// and the network role and hooks that the network side attaches.

#include <memory>
#include <string_view>

#include "engine/core/instance.h"
#include "engine/core/network_hooks.h"
#include "engine/core/services.h"

namespace orvane {

class DataModel final : public Instance {
public:
    DataModel();
    ~DataModel() override;
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;

    // A new game, its services parented in this order: Workspace, Players, Lighting,
    // ReplicatedStorage, ServerScriptService, ServerStorage, StarterPlayer, StarterGui, RunService,
    // UserInputService. The game and every service are parent-locked.
    static std::shared_ptr<DataModel> create();

    // The first locked child whose class name is exactly this one; never creates anything.
    InstancePtr getService(std::string_view className) const;
    // A deep copy that keeps every id; services are matched by class, other children follow them.
    // The copy has role None, no hooks and no local player.
    std::shared_ptr<DataModel> clone() const;
    using Instance::clone;

    const std::shared_ptr<Workspace>& workspace() const { return workspace_; }
    const std::shared_ptr<Players>& players() const { return players_; }
    const std::shared_ptr<RunService>& runService() const { return runService_; }

    NetworkRole role() const { return role_; }
    void setRole(NetworkRole role) { role_ = role; }
    // Not owning: the network object that sets it clears it when it goes.
    NetworkHooks* networkHooks() const { return networkHooks_; }
    void setNetworkHooks(NetworkHooks* hooks) { networkHooks_ = hooks; }

private:
    std::shared_ptr<Workspace> workspace_;
    std::shared_ptr<RunService> runService_;
    std::shared_ptr<Players> players_;
    NetworkRole role_ = NetworkRole::None;
    NetworkHooks* networkHooks_ = nullptr;
};

// The root of the instance's tree when it is a DataModel (the instance itself when it is one);
// null otherwise.
DataModel* findDataModel(Instance& instance);

}  // namespace orvane
