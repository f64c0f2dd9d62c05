// Inserting new objects where the user most likely wants them, and the accessory dummy.

#include <cmath>

#include <fmt/format.h>

#include "editor/editor.h"
#include "editor/viewport/picking.h"
#include "editor/selection.h"
#include "engine/core/datamodel.h"
#include "engine/core/log.h"
#include "engine/core/reflection.h"
#include "engine/core/script.h"
#include "engine/core/services.h"

namespace orvane::editor {

namespace {

// One disc of the starter hat. Each entry is built as a Cylinder, so x and z of the size are its
// width and y its thickness.
struct HatPart {
    const char* name;
    Vec3 size;
    float height;  // of its centre above the dummy's head centre
    Color color;
};

// World height, not an offset from the root. It goes with the root's fixed centre at y 2.5, so
// moving one means moving the other.
constexpr float kDummyHeadY = 4.495f;

// The heights stack the pieces: the Brim's centre is at 4.495 + 0.55 = 5.045 and its top at 5.105,
// which is where the Crown (centre 5.605, 1 high) and the Band (centre 5.205, 0.2 high) both
// begin. The Band is 0.04 wider than the Crown so that it shows around it.
constexpr HatPart kHatParts[] = {
    {"Brim", {2, 0.12f, 2}, 0.55f, {0.17f, 0.17f, 0.2f, 1}},
    {"Crown", {1.3f, 1, 1.3f}, 1.11f, {0.17f, 0.17f, 0.2f, 1}},
    {"Band", {1.34f, 0.2f, 1.34f}, 0.71f, {0.75f, 0.2f, 0.22f, 1}},
};

std::shared_ptr<Part> newPart() { return std::static_pointer_cast<Part>(Part::staticDescriptor().factory()); }

}  // namespace

// Shape 0 and numbers outside 1 to 3 get the flat block. insert() rests the part on a surface by
// half the y given here.
Vec3 partSizeForShape(int shape) {
    switch (shape) {
        case 1:
        case 2: return {2, 2, 2};
        case 3: return {4, 2, 2};
        default: return {4, 1, 2};
    }
}

void Editor::insert(const std::string& className, int shape) {
    if (className == "Accessory") {
        insertAccessoryDummy();
        return;
    }
    const ClassDescriptor* cls = findClass(className);
    if (!cls || !cls->factory) return;
    const std::shared_ptr<DataModel> model = viewedModel();
    if (!model) return;

    // A selected object that is no container passes the new one to its own parent, one level up
    // only. A selected service such as Lighting thus leads to the DataModel, which the next step
    // replaces with the workspace.
    InstancePtr target = primarySelection();
    if (target && !target->isA("Folder") && !target->isA("Model") && !target->isA("Workspace")) {
        target = target->parent();
    }
    if (!target || target->isA("DataModel")) target = model->workspace();
    if (className == "Sky" || className == "Atmosphere") {
        // A game without Lighting has nowhere for them; nothing is made.
        target = model->getService("Lighting");
        if (!target) return;
    }

    const InstancePtr instance = cls->factory();
    if (auto part = std::dynamic_pointer_cast<Part>(instance)) {
        // Out-of-range shapes become 0 before the cast, so size, shape and name all follow from
        // the same valid number.
        const int s = shape >= 0 && shape <= 3 ? shape : 0;
        part->setShape(static_cast<PartShape>(s));
        part->setSize(partSizeForShape(s));
        const Vec3 forward = directionFromYawPitch(viewport.camera.yaw, viewport.camera.pitch);
        Vec3 p = viewport.camera.position + forward * 16.0f;
        // With nothing hit within 200 units the part floats 16 units ahead of the camera. On a
        // floor at y 0, a block 1 high gets its centre at 0 + 1 × 0.5 = 0.5 and so rests on it.
        if (const std::optional<PartHit> hit = pickPart(viewport.camera.position, forward, {});
            hit && hit->distance < 200) {
            p = hit->point + hit->normal * (part->size().y / 2);
        }
        // Only x and z go on the grid; y keeps the exact resting height, but never less than half
        // the part's height, so its underside stays at or above y 0.
        part->setPosition({snapToStep(p.x, 1), std::max(part->size().y / 2, p.y), snapToStep(p.z, 1)});
        if (s != 0) part->setName(std::string(partShapeName(static_cast<PartShape>(s))));
    }

    // The object joins the tree only now, with shape, size and position already set. On an error
    // the selection stays as it was.
    if (std::string error = reparent(instance, target, Instance::kAppend); !error.empty()) {
        log::error("{}", error);
        return;
    }
    select(instance);
    if (auto script = std::dynamic_pointer_cast<BaseScript>(instance)) openScript(script);
}

void Editor::insertAccessoryDummy() {
    const std::shared_ptr<DataModel> model = viewedModel();
    if (!model) return;
    InstancePtr dummy;
    // Searches upwards from the selection, so picking something deep inside a dummy's hat still
    // finds that dummy. It then gets an Accessory without parts; the starter hat is made only
    // along with a new dummy.
    for (InstancePtr at = primarySelection(); at; at = at->parent()) {
        if (at->isA("Model") && at->findFirstChildOfClass("Humanoid")) {
            dummy = at;
            break;
        }
    }

    history.begin("Insert Accessory");
    const InstancePtr accessory = findClass("Accessory")->factory();
    if (!dummy) {
        dummy = findClass("Model")->factory();
        dummy->setName("Dummy");
        const std::shared_ptr<Part> root = newPart();
        root->setName("HumanoidRootPart");
        root->setSize({2, 2, 1});
        root->setTransparency(1);
        root->setAnchored(true);
        root->setCanCollide(false);
        // Only the horizontal part of the view direction counts and it is not rescaled: looking
        // 60° down puts the dummy about 6 units away instead of 12.
        const Vec3 d = directionFromYawPitch(viewport.camera.yaw, viewport.camera.pitch);
        const Vec3 c = viewport.camera.position;
        const float x = snapToStep(c.x + 12 * d.x, 1);
        const float z = snapToStep(c.z + 12 * d.z, 1);
        root->setPosition({x, 2.5f, z});
        // The yaw comes from the camera-to-dummy offset after snapping, in quarter turns. An
        // offset of (12, 0) in x and z gives atan2(12, 0) = 90°.
        root->setOrientation({0, snapToStep(std::atan2(x - c.x, z - c.z) * kRadToDeg, 90), 0});
        root->setParent(dummy);
        findClass("Humanoid")->factory()->setParent(dummy);

        accessory->setName("Hat");
        for (const HatPart& spec : kHatParts) {
            const std::shared_ptr<Part> part = newPart();
            part->setName(spec.name);
            part->setShape(PartShape::Cylinder);
            part->setSize(spec.size);
            part->setPosition({x, kDummyHeadY + spec.height, z});
            part->setColor(spec.color);
            part->setAnchored(true);
            part->setCanCollide(false);
            part->setParent(accessory);
        }
        reparent(dummy, model->workspace(), Instance::kAppend);
    }
    // The error is held back until history.end() has run, because the begin above needs its end on
    // failure too.
    const std::string error = reparent(accessory, dummy, Instance::kAppend);
    history.end();
    if (!error.empty()) {
        log::error("{}", error);
        return;
    }
    select(accessory);
    log::info("Build the accessory from Parts inside {}, on the dummy, then upload it from its Properties.",
              accessory->name());
}

}  // namespace orvane::editor
