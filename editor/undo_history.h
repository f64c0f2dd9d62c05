#pragma once
// The editor's undo history: what its commands changed in the edited game, gathered into labelled
// entries that are replayed backwards (undo) and forwards (redo). Two kinds of change are known: a
// property took a new value, and an instance moved to another parent or sibling position.
//
// Commands open nested groups (begin/end) so one user action becomes one entry with the outermost
// label. Lone edits with a merge key fold into the top entry while the merge window is open, so a
// value dragged during one mouse gesture becomes one entry holding the value before the first edit.
// Entries own the instances they name, so a deleted (detached) instance can be put back.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/instance.h"
#include "engine/core/value.h"

namespace orvane::editor {

struct PropertyChange {
    std::shared_ptr<Instance> instance;
    std::string property;
    Value oldValue;
    Value newValue;
};

struct ParentChange {
    std::shared_ptr<Instance> instance;
    std::shared_ptr<Instance> oldParent;  // may be null
    std::uint64_t oldIndex = 0;
    std::shared_ptr<Instance> newParent;  // may be null
    std::uint64_t newIndex = 0;
};

class UndoHistory {
public:
    using Change = std::variant<PropertyChange, ParentChange>;

    struct Entry {
        std::string label;
        std::vector<Change> changes;  // in recording order
        std::string mergeKey;         // empty: never merges
    };

    // The most entries kept; the oldest goes first.
    static constexpr std::size_t kLimit = 200;

    std::vector<Entry> undoStack;  // oldest first
    std::vector<Entry> redoStack;  // the most recently undone last
    std::optional<Entry> pending;  // the open group's entry
    std::int32_t depth = 0;
    bool mergeOpen = false;

    // Groups: only the outermost begin's label and key count; the outermost end commits what was
    // recorded (nothing recorded, no entry). An end without a begin is ignored.
    void begin(std::string label, std::string mergeKey = {});
    void end();

    // Nothing for a null instance or equal values of the same kind. Outside a group a lone entry
    // "Change <property>" with the key "<id>.<property>" is committed.
    void recordProperty(const std::shared_ptr<Instance>& instance, std::string_view property, Value oldValue,
                        Value newValue);
    // Called after the instance moved; the new parent and index are read from it. Outside a group a
    // lone "Move" entry is committed.
    void recordParent(const std::shared_ptr<Instance>& instance, const std::shared_ptr<Instance>& oldParent,
                      std::size_t oldIndex);

    void commit(Entry&& entry);

    // False when there is nothing to do or a group is open.
    bool undo();
    bool redo();
    void clear();

    // Performs one change; refusals are logged as warnings, vanished properties skipped silently.
    static void apply(const Change& change, bool forward);

    // The label undo or redo would apply next, or an empty text.
    const std::string& nextUndo() const;
    const std::string& nextRedo() const;
    void closeMerge() { mergeOpen = false; }
};

}  // namespace orvane::editor
