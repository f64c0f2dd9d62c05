// The class registry: every engine class in its fixed order. Adding a class is one line here.

#include "engine/core/datamodel.h"
#include "engine/core/input.h"
#include "engine/core/lighting.h"
#include "engine/core/part.h"
#include "engine/core/player.h"
#include "engine/core/reflection.h"
#include "engine/core/services.h"

namespace orvane {

const std::vector<const ClassDescriptor*>& classRegistry() {
    static const std::vector<const ClassDescriptor*> registry = {
        &Instance::staticDescriptor(),
        &DataModel::staticDescriptor(),
        &Workspace::staticDescriptor(),
        &Players::staticDescriptor(),
        &ReplicatedStorage::staticDescriptor(),
        &ServerScriptService::staticDescriptor(),
        &ServerStorage::staticDescriptor(),
        &StarterPlayer::staticDescriptor(),
        &StarterGui::staticDescriptor(),
        &Lighting::staticDescriptor(),
        &Sky::staticDescriptor(),
        &Atmosphere::staticDescriptor(),
        &RunService::staticDescriptor(),
        &UserInputService::staticDescriptor(),
        &Folder::staticDescriptor(),
        &Model::staticDescriptor(),
        &Part::staticDescriptor(),
        &Player::staticDescriptor(),
    };
    return registry;
}

}  // namespace orvane
