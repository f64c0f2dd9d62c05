/*
 * Edits are recorded after they have happened: the record functions store old and new state,
 * either in the open group's pending entry or in a lone entry handed straight to commit. Commit
 * folds that entry into the top one or pushes it, and undo and redo carry entries between the two
 * stacks, replaying them through apply. Every begin needs its end before undo or redo will run,
 * since both refuse while pending is set.
 */
#include "editor/undo_history.h"

#include "engine/core/log.h"
#include "engine/core/reflection.h"

namespace orvane::editor {

namespace {

// nextUndo and nextRedo return references, so their empty answer must be an object that outlives
// the call.
const std::string kNoLabel;

}  // namespace

void UndoHistory::begin(std::string label, std::string mergeKey) {
    if (depth++ == 0) pending = Entry{std::move(label), {}, std::move(mergeKey)};
}

void UndoHistory::end() {
    if (depth == 0) return;
    if (--depth > 0) return;
    std::optional<Entry> entry = std::move(pending);
    // Moving from an optional leaves it engaged, so without this reset the group would still look
    // open to undo and to the record functions.
    pending.reset();
    if (entry && !entry->changes.empty()) commit(std::move(*entry));
}

void UndoHistory::recordProperty(const std::shared_ptr<Instance>& instance, std::string_view property,
                                 Value oldValue, Value newValue) {
    if (!instance) return;
    if (oldValue.index() == newValue.index() && oldValue == newValue) return;
    PropertyChange change{instance, std::string(property), std::move(oldValue), std::move(newValue)};
    if (pending) {
        pending->changes.emplace_back(std::move(change));
        return;
    }
    Entry entry;
    entry.label = "Change " + std::string(property);
    entry.mergeKey = instance->id() + "." + std::string(property);
    entry.changes.emplace_back(std::move(change));
    commit(std::move(entry));
}

void UndoHistory::recordParent(const std::shared_ptr<Instance>& instance, const std::shared_ptr<Instance>& oldParent,
                               std::size_t oldIndex) {
    if (!instance) return;
    ParentChange change{instance, oldParent, oldIndex, instance->parent(), instance->childIndex()};
    if (pending) {
        pending->changes.emplace_back(std::move(change));
        return;
    }
    // The merge key stays empty, so a lone move never folds, and committing it also closes the
    // merge window.
    Entry entry;
    entry.label = "Move";
    entry.changes.emplace_back(std::move(change));
    commit(std::move(entry));
}

void UndoHistory::commit(Entry&& entry) {
    if (mergeOpen && !entry.mergeKey.empty() && !undoStack.empty() && undoStack.back().mergeKey == entry.mergeKey) {
        Entry& top = undoStack.back();
        for (Change& change : entry.changes) {
            PropertyChange* incoming = std::get_if<PropertyChange>(&change);
            bool folded = false;
            if (incoming) {
                for (Change& existing : top.changes) {
                    PropertyChange* same = std::get_if<PropertyChange>(&existing);
                    if (same && same->instance == incoming->instance && same->property == incoming->property) {
                        // Only the new value is replaced: edits 1 to 2 and then 2 to 3 leave one
                        // change 1 to 3, and undo goes back to 1.
                        same->newValue = std::move(incoming->newValue);
                        folded = true;
                        break;
                    }
                }
            }
            if (!folded) top.changes.push_back(std::move(change));
        }
        // The redo stack needs no clearing here: undo and redo close the merge window, and the
        // push that opened it again emptied that stack.
        return;
    }
    mergeOpen = !entry.mergeKey.empty();
    undoStack.push_back(std::move(entry));
    redoStack.clear();
    if (undoStack.size() > kLimit) undoStack.erase(undoStack.begin());
}

bool UndoHistory::undo() {
    if (undoStack.empty() || pending) return false;
    Entry entry = std::move(undoStack.back());
    undoStack.pop_back();
    // Newest first, because a later change was recorded against the state the earlier ones left,
    // such as a sibling index after a previous move.
    for (auto it = entry.changes.rbegin(); it != entry.changes.rend(); ++it) apply(*it, false);
    redoStack.push_back(std::move(entry));
    // With the window left open, the next edit with the same key could fold into an older entry
    // and leave outdated redo entries behind.
    mergeOpen = false;
    return true;
}

bool UndoHistory::redo() {
    if (redoStack.empty() || pending) return false;
    Entry entry = std::move(redoStack.back());
    redoStack.pop_back();
    for (const Change& change : entry.changes) apply(change, true);
    undoStack.push_back(std::move(entry));
    mergeOpen = false;
    return true;
}

void UndoHistory::clear() {
    undoStack.clear();
    redoStack.clear();
    pending.reset();
    // If a group was open, its remaining end calls now find depth 0 and do nothing.
    depth = 0;
    mergeOpen = false;
}

void UndoHistory::apply(const Change& change, bool forward) {
    if (const auto* property = std::get_if<PropertyChange>(&change)) {
        if (!property->instance) return;
        const PropertyDescriptor* descriptor = property->instance->classDescriptor().findProperty(property->property);
        if (!descriptor || !descriptor->set) return;
        const std::string error =
            descriptor->set(*property->instance, forward ? property->newValue : property->oldValue);
        // A refusal does not stop the replay: the entry's other changes still run and the entry
        // still changes stacks.
        if (!error.empty()) log::warn("{}", error);
        return;
    }
    const auto& parent = std::get<ParentChange>(change);
    if (!parent.instance) return;
    const std::string error = forward ? parent.instance->setParentAt(parent.newParent, parent.newIndex)
                                      : parent.instance->setParentAt(parent.oldParent, parent.oldIndex);
    if (!error.empty()) log::warn("{}", error);
}

const std::string& UndoHistory::nextUndo() const { return undoStack.empty() ? kNoLabel : undoStack.back().label; }

const std::string& UndoHistory::nextRedo() const { return redoStack.empty() ? kNoLabel : redoStack.back().label; }

}  // namespace orvane::editor
