// The editing commands: copy, cut, paste, duplicate, delete, group, ungroup, anchor, turn and
// property edits of the selection. Each command is one undo entry.

#include <cmath>

#include <fmt/format.h>

#include "editor/editor.h"
#include "editor/selection.h"
#include "engine/core/datamodel.h"
#include "engine/core/log.h"
#include "engine/core/reflection.h"
#include "engine/core/services.h"

namespace orvane::editor {

namespace {

// Copy, cut, delete, duplicate and group pass over the game itself and its services.
bool topLevel(const InstancePtr& instance) {
    // An instance without a parent counts as top level too, which covers the game itself.
    // Otherwise the test is for a direct child of the DataModel, so something inside the workspace
    // passes through to the commands.
    const InstancePtr parent = instance->parent();
    return !parent || parent->isA("DataModel");
}

}  // namespace

// The clipboard holds clones, not the selected instances, so editing or deleting the originals
// later does not change what paste() gives. When nothing could be cloned, the earlier clipboard
// stays.
void Editor::copySelection() {
    std::vector<InstancePtr> clones;
    for (const InstancePtr& root : selectedRoots()) {
        if (topLevel(root)) continue;
        if (InstancePtr clone = root->clone(false)) clones.push_back(std::move(clone));
    }
    if (clones.empty()) return;
    // Counted before the move, which leaves the vector empty.
    const std::size_t count = clones.size();
    clipboard = std::move(clones);
    log::info("Copied {} item{}", count, count == 1 ? "" : "s");
}

// The order matters: deleteSelection() clears the selection at its end, so copying has to come
// first. Copying records nothing, so the undo entry is the one named "Delete".
void Editor::cut() {
    copySelection();
    deleteSelection();
}

void Editor::deleteSelection() {
    const std::vector<InstancePtr> roots = selectedRoots();
    if (roots.empty()) return;
    history.begin("Delete");
    for (const InstancePtr& root : roots) {
        if (topLevel(root)) continue;
        // Deleting is a move to no parent. reparent() records the old parent and index, which is
        // what lets undo put the instance back in its place.
        if (std::string error = reparent(root, nullptr, Instance::kAppend); !error.empty()) log::error("{}", error);
    }
    history.end();
    select(nullptr);
}

void Editor::duplicate() {
    std::vector<InstancePtr> copies;
    history.begin("Duplicate");
    for (const InstancePtr& root : selectedRoots()) {
        if (topLevel(root)) continue;
        InstancePtr clone = root->clone(false);
        if (!clone) {
            log::error("{} cannot be duplicated", root->fullName());
            continue;
        }
        // The index is read afresh for each root, as earlier copies shift it. With A and B at 0
        // and 1, A's copy goes to 1, B moves to 2 and its copy goes to 3: each copy follows its
        // original.
        if (std::string error = reparent(clone, root->parent(), root->childIndex() + 1); !error.empty()) {
            log::error("{}", error);
            continue;
        }
        copies.push_back(std::move(clone));
    }
    history.end();
    if (!copies.empty()) selectMany(copies);
}

void Editor::paste(bool into) {
    if (clipboard.empty()) return;
    InstancePtr target = primarySelection();
    // Without `into` the copies become siblings of the primary selection. With no target, or the
    // game itself as target, they go to the workspace.
    if (!into && target) target = target->parent();
    const std::shared_ptr<DataModel> model = viewedModel();
    if (!target || target->isA("DataModel")) target = model ? InstancePtr(model->workspace()) : nullptr;

    std::vector<InstancePtr> clones;
    std::vector<std::shared_ptr<Part>> parts;
    for (const InstancePtr& item : clipboard) {
        // Cloned once more for each paste, so the same clipboard can be pasted again.
        InstancePtr clone = item->clone(false);
        if (!clone) continue;
        for (std::shared_ptr<Part>& part : partsIn(clone)) parts.push_back(std::move(part));
        clones.push_back(std::move(clone));
    }

    // Copies that would sit inside what is there (the originals, usually) go up by their own height.
    if (!parts.empty() && model && model->workspace()) {
        bool overlap = false;
        for (const InstancePtr& d : model->workspace()->descendants()) {
            const auto other = std::dynamic_pointer_cast<Part>(d);
            if (!other) continue;
            for (const std::shared_ptr<Part>& part : parts) {
                if (partsOverlap(*part, *other, kOverlapTolerance)) {
                    overlap = true;
                    break;
                }
            }
            if (overlap) break;
        }
        if (overlap) {
            // The height is that of all pasted parts together, so they keep their arrangement.
            // With bounds from y 2 to y 6 each part rises by 4, and one at y 3 ends at y 7.
            const Bounds b = partsBounds(parts);
            const float h = b.max.y - b.min.y;
            for (const std::shared_ptr<Part>& part : parts) part->setPosition(part->position() + Vec3{0, h, 0});
        }
    }

    history.begin("Paste");
    for (const InstancePtr& clone : clones) {
        if (std::string error = reparent(clone, target, Instance::kAppend); !error.empty()) log::error("{}", error);
    }
    history.end();
    selectMany(clones);
}

void Editor::group() {
    std::vector<InstancePtr> roots = selectedRoots();
    std::erase_if(roots, [](const InstancePtr& root) { return topLevel(root); });
    if (roots.empty()) return;
    // The roots may have different parents; the new model goes where the last one is.
    const InstancePtr parent = roots.back()->parent();
    const InstancePtr model = findClass("Model")->factory();
    model->setName("Model");
    history.begin("Group");
    // The model is put in the last root's slot before the roots leave. With roots at 1 and 3 it is
    // inserted at 3, and ends at 2 once both have moved into it.
    if (std::string error = reparent(model, parent, roots.back()->childIndex()); !error.empty()) {
        log::error("{}", error);
    }
    for (const InstancePtr& root : roots) {
        if (std::string error = reparent(root, model, Instance::kAppend); !error.empty()) log::error("{}", error);
    }
    history.end();
    select(model);
}

void Editor::ungroup() {
    std::vector<InstancePtr> moved;
    history.begin("Ungroup");
    for (const InstancePtr& root : selectedRoots()) {
        const InstancePtr parent = root->parent();
        if (!root->isA("Model") || !parent) continue;
        std::size_t index = root->childIndex();
        // A copy of the child list, because reparent() changes the real one during the loop.
        for (const InstancePtr& child : root->children().toVector()) {
            if (reparent(child, parent, index).empty()) {
                moved.push_back(child);
                // The index follows the moved children, which keeps their order. A model at 2 with
                // three children gives them 2, 3 and 4 and is itself pushed to 5 before it is
                // removed.
                ++index;
            }
        }
        reparent(root, nullptr, Instance::kAppend);
    }
    history.end();
    if (!moved.empty()) selectMany(moved);
}

void Editor::toggleAnchored() {
    const std::vector<std::shared_ptr<Part>> parts = selectedParts();
    if (parts.empty()) return;
    // One loose part is enough to anchor the whole selection; parts are loosened when all of them
    // are anchored.
    bool anchor = false;
    for (const std::shared_ptr<Part>& part : parts) anchor = anchor || !part->anchored();
    history.begin(anchor ? "Anchor" : "Unanchor");
    bool changed = false;
    for (const std::shared_ptr<Part>& part : parts) {
        const bool old = part->anchored();
        part->setAnchored(anchor);
        changed = changed || old != anchor;
        if (!isPlaying()) history.recordProperty(part, "Anchored", Value{old}, Value{anchor});
    }
    history.end();
    if (changed) markModified();
}

void Editor::turnSelection(Vec3 axis) {
    const std::vector<std::shared_ptr<Part>> parts = selectedParts();
    if (parts.empty()) return;
    const Vec3 c = partsBounds(parts).centre();
    const float quarter = 1.5707964f;
    // One axis is used: x if it is not zero, then z, else y.
    const Mat4 r = axis.x != 0 ? rotationX(quarter) : axis.z != 0 ? rotationZ(quarter) : rotationY(quarter);
    // Read from right to left: move the centre to the origin, turn, move back. About y with the
    // centre at x 4, a part at x 6 ends 2 units from the centre along z.
    const Mat4 around = mat4Multiply(mat4Multiply(translationMatrix(c), r), translationMatrix(-c));
    captureTransforms(parts);
    for (const PartTransform& start : viewport.transformStart) {
        const Mat4 m = mat4Multiply(around, mat4Multiply(translationMatrix(start.position),
                                                          eulerDegreesToMatrix(start.orientation)));
        setPartTransform(*start.part, m);
    }
    // A turn that would run into other parts is taken back for the whole selection, not part by
    // part.
    if (overlapsOthers(parts)) restoreTransforms();
    commitTransforms("Rotate");
}

void Editor::setProperty(const InstancePtr& instance, const PropertyDescriptor& descriptor, const Value& value) {
    if (!instance || !descriptor.set) return;
    const Value old = descriptor.get(*instance);
    if (std::string error = descriptor.set(*instance, value); !error.empty()) {
        log::error("{}", error);
        return;
    }
    // Read back rather than taken from `value`, so undo and redo hold what the property really
    // kept after its setter ran.
    const Value now = descriptor.get(*instance);
    // A value the property refused (not a number, say) or the one it had already changes nothing.
    if (now == old) return;
    if (!isPlaying()) history.recordProperty(instance, descriptor.name, old, now);
    markModified();
}

void Editor::setPropertyForSelection(const PropertyDescriptor& descriptor, const Value& value) {
    const std::string name(descriptor.name);
    history.begin("Change " + name, "selection." + name);
    for (const InstancePtr& instance : selectedInstances()) {
        // The selection can mix classes, so each instance's own descriptor is looked up by name.
        // Those without the property, with a read-only one or with another kind of value are
        // passed over.
        const PropertyDescriptor* own = instance->classDescriptor().findProperty(descriptor.name);
        if (!own || !own->set || own->kind != descriptor.kind) continue;
        setProperty(instance, *own, value);
    }
    history.end();
}

}  // namespace orvane::editor
