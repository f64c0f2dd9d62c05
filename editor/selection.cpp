// Selection by persistent ids: the pure rules under the editor's selection, and its commands.

#include "editor/selection.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "editor/editor.h"
#include "engine/core/datamodel.h"
#include "engine/core/services.h"
#include "engine/net/network_client.h"
#include "engine/net/network_server.h"

namespace orvane::editor {

// Searches depth first, a node before its children, so when ids repeat in the tree the first in
// that order wins. An empty id finds nothing, even if an instance has one.
InstancePtr findInstanceById(const InstancePtr& root, std::string_view id) {
    if (!root || id.empty()) return nullptr;
    if (root->id() == id) return root;
    for (const InstancePtr& child : root->children()) {
        if (InstancePtr found = findInstanceById(child, id)) return found;
    }
    return nullptr;
}

// The instance itself counts when it is a Part, and Parts nested inside other Parts are included,
// unlike in selectionParts.
std::vector<std::shared_ptr<Part>> partsIn(const InstancePtr& instance) {
    std::vector<std::shared_ptr<Part>> parts;
    if (!instance) return parts;
    if (auto part = std::dynamic_pointer_cast<Part>(instance)) parts.push_back(part);
    for (const InstancePtr& d : instance->descendants()) {
        if (auto part = std::dynamic_pointer_cast<Part>(d)) parts.push_back(part);
    }
    return parts;
}

// ---------------------------------------------------------------------------------------------
// The editor's selection

std::shared_ptr<DataModel> Editor::viewedModel() const {
    // The chosen side of a play test comes first. When that side does not exist, the result is the
    // edited project's model, not the play test's other side.
    if (playing.test && playing.test->session) {
        if (playing.test->showServer) {
            if (playing.test->session->server) return playing.test->session->server->dataModel;
        } else if (playing.test->session->client) {
            return playing.test->session->client->dataModel;
        }
    }
    return project.dataModel;
}

// Null empties the selection and ends a rename, but leaves the explorer's anchor and reveal ids at
// their last values.
void Editor::select(const InstancePtr& instance) {
    selection.clear();
    explorer.renameId.clear();
    if (!instance) return;
    selection.push_back(instance->id());
    explorer.anchorId = instance->id();
    explorer.revealId = instance->id();
}

void Editor::selectMany(const std::vector<InstancePtr>& instances) {
    selection.clear();
    explorer.renameId.clear();
    std::unordered_set<std::string_view> seen;
    for (const InstancePtr& instance : instances) {
        if (!instance) continue;
        // Keeps the first occurrence of each id, in the given order: A, B, A selects A, B.
        if (seen.insert(instance->id()).second) selection.push_back(instance->id());
    }
    if (!instances.empty() && instances.back()) {
        explorer.revealId = instances.back()->id();
        explorer.anchorId = explorer.revealId;
    }
}

// A newly added id goes to the back, which makes it the primary selection. The anchor moves to the
// instance even when the toggle removed it.
void Editor::toggleSelected(const InstancePtr& instance) {
    if (!instance) return;
    const std::string& id = instance->id();
    if (std::find(selection.begin(), selection.end(), id) != selection.end()) {
        std::erase(selection, id);
    } else {
        selection.push_back(id);
    }
    explorer.anchorId = id;
}

// Compares ids and not pointers, so an instance of another model with the same id counts as
// selected too.
bool Editor::isSelected(const Instance& instance) const {
    for (const std::string& id : selection) {
        if (id == instance.id()) return true;
    }
    return false;
}

// Takes only the direct children of the workspace; what lies inside them is covered through their
// roots.
void Editor::selectAll() {
    const std::shared_ptr<DataModel> model = viewedModel();
    if (!model || !model->workspace()) return;
    selectMany(model->workspace()->children().toVector());
}

// Resolves the ids against the viewed model, in selection order. Ids that are not found there are
// skipped but stay in the selection. Up to four ids are searched one by one; beyond that a single
// walk serves them all, with the same result.
std::vector<InstancePtr> Editor::selectedInstances() const {
    std::vector<InstancePtr> result;
    const InstancePtr root = viewedModel();
    if (selection.size() <= 4) {
        for (const std::string& id : selection) {
            if (InstancePtr found = findInstanceById(root, id)) result.push_back(std::move(found));
        }
        return result;
    }
    // Many ids: one walk of the tree answers them all (the first instance in pre-order per id, as
    // findInstanceById would find it).
    std::unordered_map<std::string_view, std::size_t> slots;
    // emplace keeps the first index of a repeated id: a, b, a, c, d gives a the slot 0, leaves
    // slot 2 unused and sets left to 4.
    for (std::size_t i = 0; i < selection.size(); ++i) slots.emplace(selection[i], i);
    std::vector<InstancePtr> found(selection.size());
    std::size_t left = slots.size();
    // The stack holds pointers into the tree's own child lists, so the tree must not change during
    // the walk.
    std::vector<const InstancePtr*> stack;
    if (root) stack.push_back(&root);
    while (!stack.empty() && left > 0) {
        const InstancePtr& node = *stack.back();
        stack.pop_back();
        // The check for an already filled slot keeps the first match and stops a duplicate id in
        // the tree from lowering left twice, which would end the walk too early.
        if (auto it = slots.find(node->id()); it != slots.end() && !found[it->second]) {
            found[it->second] = node;
            --left;
        }
        const ChildList& children = node->children();
        // Pushed in reverse, so the first child is popped first and the walk stays in pre-order.
        for (std::size_t k = children.size(); k-- > 0;) stack.push_back(&children[k]);
    }
    for (std::size_t i = 0; i < selection.size(); ++i) {
        // A repeated id resolves like its first occurrence.
        const std::size_t slot = slots.at(selection[i]);
        if (found[slot]) result.push_back(found[slot]);
    }
    return result;
}

// Searches from the back, so the primary is the latest selected id that still resolves. With a, b,
// c selected and c deleted, it is b.
InstancePtr Editor::primarySelection() const {
    const InstancePtr root = viewedModel();
    for (auto it = selection.rbegin(); it != selection.rend(); ++it) {
        if (InstancePtr found = findInstanceById(root, *it)) return found;
    }
    return nullptr;
}

std::vector<InstancePtr> Editor::selectedRoots() const { return selectionRoots(selectedInstances()); }

// Keeps the order of the list. For a Model and a Part inside it only the Model remains, so a
// command does not act on the Part twice. Entries must not be null.
std::vector<InstancePtr> selectionRoots(const std::vector<InstancePtr>& all) {
    // An instance is left out when one of its ancestors is in the list as well.
    std::unordered_set<const Instance*> members;
    for (const InstancePtr& instance : all) members.insert(instance.get());
    std::vector<InstancePtr> roots;
    for (const InstancePtr& instance : all) {
        bool inside = false;
        for (InstancePtr up = instance->parent(); up && !inside; up = up->parent()) inside = members.contains(up.get());
        if (!inside) roots.push_back(instance);
    }
    return roots;
}

std::vector<std::shared_ptr<Part>> Editor::selectedParts() const { return selectionParts(selectedInstances()); }

// A root that is a Part gives only itself, not the Parts inside it; a Model, Folder or Accessory
// gives all Parts below it, and other classes give none. Starting from the roots keeps a Part from
// being listed again through a selected ancestor.
std::vector<std::shared_ptr<Part>> selectionParts(const std::vector<InstancePtr>& selected) {
    std::vector<std::shared_ptr<Part>> parts;
    for (const InstancePtr& root : selectionRoots(selected)) {
        if (auto part = std::dynamic_pointer_cast<Part>(root)) {
            parts.push_back(std::move(part));
        } else if (root->isA("Model") || root->isA("Folder") || root->isA("Accessory")) {
            for (const InstancePtr& d : root->descendants()) {
                if (auto p = std::dynamic_pointer_cast<Part>(d)) parts.push_back(std::move(p));
            }
        }
    }
    return parts;
}

bool Editor::overlapsOthers(const std::vector<std::shared_ptr<Part>>& parts) const {
    if (!viewport.collisions || parts.empty()) return false;
    const std::shared_ptr<DataModel> model = viewedModel();
    if (!model || !model->workspace()) return false;
    for (const InstancePtr& d : model->workspace()->descendants()) {
        auto other = std::dynamic_pointer_cast<Part>(d);
        if (!other) continue;
        // The given parts are not tested against each other. They are recognised by pointer, so
        // they have to come from the viewed model.
        if (std::find(parts.begin(), parts.end(), other) != parts.end()) continue;
        for (const std::shared_ptr<Part>& p : parts) {
            if (partsOverlap(*p, *other, kOverlapTolerance)) return true;
        }
    }
    return false;
}

// Starts a gesture by replacing the stored start values. commitTransforms ends it, and
// restoreTransforms can put the parts back in between.
void Editor::captureTransforms(const std::vector<std::shared_ptr<Part>>& parts) {
    viewport.transformStart.clear();
    for (const std::shared_ptr<Part>& part : parts) {
        if (part) viewport.transformStart.push_back({part, part->position(), part->orientation(), part->size()});
    }
}

void Editor::commitTransforms(const std::string& label) {
    if (viewport.transformStart.empty()) return;
    bool changed = false;
    history.begin(label);
    for (const PartTransform& start : viewport.transformStart) {
        const Part& part = *start.part;
        changed = changed || part.position() != start.position || part.orientation() != start.orientation ||
                  part.size() != start.size;
        // Skipped only after the comparison, so a change made while playing is still noticed
        // although nothing goes into the history.
        if (isPlaying()) continue;
        history.recordProperty(start.part, "Position", Value{start.position}, Value{part.position()});
        history.recordProperty(start.part, "Orientation", Value{start.orientation}, Value{part.orientation()});
        history.recordProperty(start.part, "Size", Value{start.size}, Value{part.size()});
    }
    history.end();
    viewport.transformStart.clear();
    // A gesture that ended where it started (refused, or put back) changed nothing to save.
    if (changed) markModified();
}

// Keeps the start values, so it can run repeatedly in one gesture, and a commit right after it
// finds nothing changed.
void Editor::restoreTransforms() {
    for (const PartTransform& start : viewport.transformStart) {
        start.part->setPosition(start.position);
        start.part->setOrientation(start.orientation);
        start.part->setSize(start.size);
    }
}

void Editor::focusSelection() {
    const std::vector<std::shared_ptr<Part>> parts = selectedParts();
    if (parts.empty()) return;
    const Bounds b = partsBounds(parts);
    const float r = length(b.halfSize());
    // Five times the bounding radius, but at least 6. A half size of (1, 1, 1) has r about 1.73
    // and gives 8.66; (0.5, 0.5, 0.5) gives 4.33, raised to 6.
    const float distance = std::max(6.0f, 2.0f * r * 2.5f);
    // Backing away from the centre along the current view direction puts the parts in the middle
    // of the view without turning the camera.
    viewport.camera.position =
        b.centre() - directionFromYawPitch(viewport.camera.yaw, viewport.camera.pitch) * distance;
}

}  // namespace orvane::editor
