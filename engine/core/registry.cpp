// The class registry: every engine class in its fixed order. Adding a class is one line here.

#include "engine/core/datamodel.h"
#include "engine/core/gui.h"
#include "engine/core/humanoid.h"
#include "engine/core/input.h"
#include "engine/core/lighting.h"
#include "engine/core/part.h"
#include "engine/core/player.h"
#include "engine/core/reflection.h"
#include "engine/core/remote_event.h"
#include "engine/core/script.h"
#include "engine/core/services.h"
#include "engine/core/sound.h"

namespace orvane {

// The first call asks each listed class for its descriptor, building those not yet built; later
// calls return the same vector. The stored pointers stay valid because each descriptor is a static
// that is never moved.
const std::vector<const ClassDescriptor*>& classRegistry() {
    // A class left out still works through its own staticDescriptor, but findClass returns null
    // for its name. Names must be unique, since findClass stops at the first match. Bases such as
    // Instance are listed too, so code that creates objects from an entry has to check that its
    // factory is not null. A descriptor fetches its own base, so a class does not have to come
    // after its base here.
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
        &Humanoid::staticDescriptor(),
        &BaseScript::staticDescriptor(),
        &Script::staticDescriptor(),
        &LocalScript::staticDescriptor(),
        &Player::staticDescriptor(),
        &RemoteEvent::staticDescriptor(),
        &Sound::staticDescriptor(),
        &Decal::staticDescriptor(),
        &ScreenGui::staticDescriptor(),
        &GuiObject::staticDescriptor(),
        &Frame::staticDescriptor(),
        &TextGuiObject::staticDescriptor(),
        &TextLabel::staticDescriptor(),
        &TextButton::staticDescriptor(),
        &ImageGuiObject::staticDescriptor(),
        &ImageLabel::staticDescriptor(),
        &ImageButton::staticDescriptor(),
        &Accessory::staticDescriptor(),
    };
    return registry;
}

}  // namespace orvane
