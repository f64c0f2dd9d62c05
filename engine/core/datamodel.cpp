/*
 * Builds a game whose services are its parent-locked children, finds one by that lock and its
 * class name, and copies whole games. Copying leans on the other two steps: create makes fresh
 * services and getService pairs them with their sources by class. What lies below them is then
 * cloned across.
 */
#include "engine/core/datamodel.h"

#include "engine/core/input.h"
#include "engine/core/lighting.h"
#include "engine/core/reflection.h"

namespace orvane {

DataModel::DataModel() : Instance("Game") {}

// The extra owners of three services go first, in this order, before the tree itself.
DataModel::~DataModel() {
    players_.reset();
    runService_.reset();
    workspace_.reset();
}

const ClassDescriptor& DataModel::staticDescriptor() {
    static const ClassDescriptor descriptor{.name = "DataModel", .base = &Instance::staticDescriptor()};
    return descriptor;
}
const ClassDescriptor& DataModel::classDescriptor() const { return staticDescriptor(); }

std::shared_ptr<DataModel> DataModel::create() {
    auto game = std::make_shared<DataModel>();
    game->setParentLocked(true);
    game->workspace_ = std::make_shared<Workspace>();
    game->players_ = std::make_shared<Players>();
    game->runService_ = std::make_shared<RunService>();
    const InstancePtr services[] = {
        game->workspace_,
        game->players_,
        std::make_shared<Lighting>(),
        std::make_shared<ReplicatedStorage>(),
        std::make_shared<ServerScriptService>(),
        std::make_shared<ServerStorage>(),
        std::make_shared<StarterPlayer>(),
        std::make_shared<StarterGui>(),
        game->runService_,
        std::make_shared<UserInputService>(),
    };
    for (const InstancePtr& service : services) {
        (void)service->setParent(game);
        // Locked only once the parent is set. The lock is also what getService looks for, so
        // without it the service would not be found.
        service->setParentLocked(true);
    }
    return game;
}

InstancePtr DataModel::getService(std::string_view className) const {
    for (const InstancePtr& child : children()) {
        // An unlocked child of the same class is passed over. The class name is compared, not the
        // instance's own name.
        if (child->parentLocked() && child->className() == className) return child;
    }
    return nullptr;
}

std::shared_ptr<DataModel> DataModel::clone() const {
    std::shared_ptr<DataModel> copy = create();
    copy->copyPropertiesFrom(*this);
    copy->setId(id());
    // A null clone is skipped, which leaves that child and everything below it out of the copy.
    const auto cloneUnder = [](const Instance& source, const InstancePtr& parent) {
        if (InstancePtr child = source.clone(true)) (void)child->setParent(parent);
    };
    for (const InstancePtr& child : children().toVector()) {
        if (InstancePtr service = copy->getService(child->className())) {
            // create has already made this service, so its properties and id are overwritten in
            // place rather than a second one being added.
            service->copyPropertiesFrom(*child);
            service->setId(child->id());
            for (const InstancePtr& grandchild : child->children().toVector()) cloneUnder(*grandchild, service);
        } else {
            cloneUnder(*child, copy);
        }
    }
    return copy;
}

DataModel* findDataModel(Instance& instance) {
    // An instance without a parent is its own root.
    Instance* root = &instance;
    for (InstancePtr p = instance.parent(); p; p = p->parent()) root = p.get();
    return dynamic_cast<DataModel*>(root);
}

}  // namespace orvane
