// The undo history on its own: groups, merging, the entry limit and replay in both directions.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/undo_history.h"
#include "engine/core/datamodel.h"
#include "engine/core/log.h"
#include "engine/core/part.h"
#include "engine/core/services.h"

namespace orvane::editor {
namespace {

// Collects the text of Warn lines for as long as it lives. The registered sink holds this object's
// address, so the capture must stay where it was built until its destructor has run.
struct LogCapture {
    LogCapture() {
        id = log::addSink([this](log::Level level, std::string_view text) {
            // The text arrives as a view, so it is copied into a string that can be examined after
            // the log call has returned.
            if (level == log::Level::Warn) warnings.emplace_back(text);
        });
    }
    // Runs before the members are destroyed, so no log line can reach a dead warnings vector.
    ~LogCapture() { log::removeSink(id); }
    int id = 0;
    std::vector<std::string> warnings;
};

std::shared_ptr<Part> makePart(const std::string& name) {
    auto part = std::make_shared<Part>();
    part->setName(name);
    return part;
}

// Records a property edit the way the editor's commands do: set, then record old and new.
void edit(UndoHistory& history, const std::shared_ptr<Part>& part, Vec3 position) {
    // Must be read before the set below; afterwards the old value would equal the new one and the
    // history would drop the edit.
    const Value old = part->position();
    part->setPosition(position);
    // The new value is read back from the part, so the history gets what the part holds, not what
    // was asked for.
    history.recordProperty(part, "Position", old, Value{part->position()});
}

TEST(UndoHistory, EqualValuesAndEmptyGroupsLeaveNoEntry) {
    UndoHistory history;
    auto part = makePart("A");
    history.recordProperty(part, "Position", Value{Vec3{1, 2, 3}}, Value{Vec3{1, 2, 3}});
    // The two values differ here, so it is the null instance alone that keeps this out of the
    // stack.
    history.recordProperty(nullptr, "Position", Value{1.0}, Value{2.0});
    EXPECT_TRUE(history.undoStack.empty());

    // A value of another kind is a change even when it "looks" equal.
    history.recordProperty(part, "Name", Value{std::string("1")}, Value{1.0});
    EXPECT_EQ(history.undoStack.size(), 1u);

    // An empty group keeps the redo stack.
    ASSERT_TRUE(history.undo());
    ASSERT_EQ(history.redoStack.size(), 1u);
    history.begin("Delete");
    history.begin("Inner");
    history.end();
    history.end();
    EXPECT_TRUE(history.undoStack.empty());
    EXPECT_EQ(history.redoStack.size(), 1u);
    EXPECT_EQ(history.depth, 0);
    EXPECT_FALSE(history.pending);

    // The depth stays at 0 instead of falling to -1, which would upset the pairing of the next
    // begin and end.
    history.end();  // unmatched: ignored
    EXPECT_EQ(history.depth, 0);
}

TEST(UndoHistory, NestedGroupsMakeOneEntryWithTheOutermostLabel) {
    UndoHistory history;
    auto a = makePart("A");
    auto b = makePart("B");
    history.begin("Move", "");
    edit(history, a, {1, 0, 0});
    history.begin("Inner", "inner-key");
    edit(history, b, {0, 1, 0});
    EXPECT_FALSE(history.undo()) << "undo while a group is open";
    EXPECT_FALSE(history.redo());
    history.end();
    EXPECT_TRUE(history.undoStack.empty()) << "only the outermost end commits";
    history.end();

    ASSERT_EQ(history.undoStack.size(), 1u);
    EXPECT_EQ(history.nextUndo(), "Move");
    // The outer group's empty key wins over "inner-key", just as its label does.
    EXPECT_EQ(history.undoStack[0].mergeKey, "");
    EXPECT_EQ(history.undoStack[0].changes.size(), 2u);

    ASSERT_TRUE(history.undo());
    EXPECT_EQ(a->position(), (Vec3{0, 0, 0}));
    EXPECT_EQ(b->position(), (Vec3{0, 0, 0}));
    EXPECT_EQ(history.nextRedo(), "Move");
    EXPECT_EQ(history.nextUndo(), "");
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(a->position(), (Vec3{1, 0, 0}));
    EXPECT_EQ(b->position(), (Vec3{0, 1, 0}));
    EXPECT_FALSE(history.redo());
}

TEST(UndoHistory, LoneEditsMergeWithinOneGestureOnly) {
    UndoHistory history;
    auto part = makePart("A");

    // One gesture: three edits, one entry holding the first old value and the last new one.
    edit(history, part, {1, 0, 0});
    edit(history, part, {2, 0, 0});
    edit(history, part, {3, 0, 0});
    ASSERT_EQ(history.undoStack.size(), 1u);
    EXPECT_EQ(history.nextUndo(), "Change Position");
    // The key joins the instance's id and the property name, so a lone edit can merge only with
    // edits of the same property on the same part.
    EXPECT_EQ(history.undoStack[0].mergeKey, part->id() + ".Position");
    ASSERT_EQ(history.undoStack[0].changes.size(), 1u);

    // The mouse was released: a new gesture gives a new entry.
    history.closeMerge();
    // Without closeMerge this edit would have the same key as the open entry and fold into it, and
    // the first undo below would go back to 0 instead of 3.
    edit(history, part, {4, 0, 0});
    EXPECT_EQ(history.undoStack.size(), 2u);

    ASSERT_TRUE(history.undo());
    EXPECT_EQ(part->position(), (Vec3{3, 0, 0}));
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(part->position(), (Vec3{0, 0, 0})) << "undo of a merged entry restores the value before the first edit";

    // Another property of the same part does not merge into it.
    history.redo();
    history.redo();
    // This edit has the same key as the entry on top, yet starts a new one: merging does not
    // resume after undo and redo. The entries are then 0 to 3, 3 to 4, 4 to 5 and Anchored, which
    // makes the four counted below.
    edit(history, part, {5, 0, 0});
    ASSERT_TRUE(history.mergeOpen);
    history.recordProperty(part, "Anchored", Value{false}, Value{true});
    EXPECT_EQ(history.undoStack.size(), 4u);
    EXPECT_EQ(history.nextUndo(), "Change Anchored");
}

TEST(UndoHistory, ANewEntryEmptiesTheRedoStackAMergeKeepsIt) {
    UndoHistory history;
    auto part = makePart("A");
    auto other = makePart("B");
    edit(history, part, {1, 0, 0});
    ASSERT_TRUE(history.undo());
    ASSERT_EQ(history.redoStack.size(), 1u);

    // A selection-wide edit: a group with a merge key.
    auto resize = [&](const std::shared_ptr<Part>& target, Vec3 from, Vec3 to) {
        // Only the record is made; the target's own size is never set, so the from and to values
        // are free to be chosen by the test.
        history.begin("Change Size", "selection.Size");
        history.recordProperty(target, "Size", Value{from}, Value{to});
        history.end();
    };
    resize(part, {4, 1, 2}, {5, 1, 2});
    EXPECT_TRUE(history.redoStack.empty());
    ASSERT_TRUE(history.mergeOpen);

    // Folding into the open entry leaves an entry waiting on the redo stack alone.
    history.redoStack.push_back({"Something", {}, ""});
    resize(part, {5, 1, 2}, {7, 1, 2});
    resize(other, {4, 1, 2}, {8, 1, 2});
    EXPECT_EQ(history.redoStack.size(), 1u);
    ASSERT_EQ(history.undoStack.size(), 1u);
    const UndoHistory::Entry& top = history.undoStack.back();
    ASSERT_EQ(top.changes.size(), 2u) << "the same instance's change is replaced, another one appended";
    // The edits 4 to 5 and 5 to 7 have become one change from 4 to 7: the first old value stays
    // and the last new value replaces the 5.
    EXPECT_EQ(std::get<PropertyChange>(top.changes[0]).oldValue, (Value{Vec3{4, 1, 2}}));
    EXPECT_EQ(std::get<PropertyChange>(top.changes[0]).newValue, (Value{Vec3{7, 1, 2}}));
    EXPECT_EQ(std::get<PropertyChange>(top.changes[1]).instance, other);
}

TEST(UndoHistory, KeepsTheNewest200Entries) {
    UndoHistory history;
    auto part = makePart("A");
    for (int i = 1; i <= 201; ++i) {
        // All these edits share one merge key, so without this the loop would leave a single entry
        // instead of reaching the limit.
        history.closeMerge();
        edit(history, part, {float(i), 0, 0});
    }
    ASSERT_EQ(history.undoStack.size(), UndoHistory::kLimit);
    int undone = 0;
    while (history.undo()) ++undone;
    EXPECT_EQ(undone, 200);
    // Edit 201 pushed out the oldest entry, the step from 0 to 1, so 200 undos stop at 1.
    EXPECT_EQ(part->position(), (Vec3{1, 0, 0})) << "the first entry can no longer be undone";
}

TEST(UndoHistory, UndoOfADeletePutsSiblingsBackInTheirPlaces) {
    auto game = DataModel::create();
    auto workspace = game->getService("Workspace");
    std::vector<std::shared_ptr<Part>> parts;
    for (const char* name : {"A", "B", "C", "D", "E"}) {
        parts.push_back(makePart(name));
        parts.back()->setParent(workspace);
    }
    auto names = [&] {
        std::string text;
        for (const auto& child : workspace->children()) text += child->name();
        return text;
    };
    ASSERT_EQ(names(), "ABCDE");

    UndoHistory history;
    history.begin("Delete");
    for (int i : {1, 2, 4}) {  // B, C and E, detached one after the other
        auto part = parts[i];
        auto oldParent = part->parent();
        // The index has to be taken while the part is still attached, and it counts only the
        // siblings left by then: B is at 1 in ABCDE, C at 1 in ACDE, E at 2 in ADE.
        const std::size_t oldIndex = part->childIndex();
        ASSERT_EQ(part->setParent(nullptr), "");
        history.recordParent(part, oldParent, oldIndex);
    }
    history.end();
    ASSERT_EQ(names(), "AD");
    parts.clear();  // only the history keeps the deleted parts alive now

    // The changes must be undone last to first for those indices to fit: E at 2 gives ADE, C at 1
    // gives ACDE, B at 1 gives ABCDE. Going forward would end in ACEBD.
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(names(), "ABCDE");
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(names(), "AD");
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(names(), "ABCDE");
}

TEST(UndoHistory, AChangeThatCannotBeAppliedIsSkippedAndTheRestStillRuns) {
    LogCapture log;
    auto game = DataModel::create();
    auto workspace = game->getService("Workspace");
    auto folder = makePart("Box");
    folder->setParent(workspace);
    auto part = makePart("A");

    UndoHistory history;
    history.begin("Mixed");
    history.recordProperty(part, "NoSuchProperty", Value{1.0}, Value{2.0});
    // Neither this change nor the one before it can be applied, and both are passed over without a
    // warning, as the count at the end shows.
    history.recordProperty(part, "ClassName", Value{std::string("x")}, Value{std::string("y")});
    const Value oldPosition = part->position();
    part->setPosition({1, 1, 1});
    history.recordProperty(part, "Position", oldPosition, Value{part->position()});
    part->setParent(folder);
    history.recordParent(part, nullptr, 0);
    history.end();

    // Make the re-parent impossible on redo: its target is destroyed.
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(part->position(), (Vec3{0, 0, 0}));
    EXPECT_EQ(part->parent(), nullptr);
    // Destroyed only after the undo has taken the part out of it, so the redo meets a dead target
    // while the part itself is still usable.
    ASSERT_EQ(folder->destroy(), "");
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(part->position(), (Vec3{1, 1, 1})) << "the other changes still run";
    EXPECT_EQ(part->parent(), nullptr);
    ASSERT_EQ(log.warnings.size(), 1u) << "only the refused re-parent is reported";
    EXPECT_NE(log.warnings[0].find("which has been destroyed"), std::string::npos);
    EXPECT_EQ(history.undoStack.size(), 1u) << "the entry still moves between the stacks";
}

TEST(UndoHistory, ALoneMoveIsRecordedEvenWhenNothingMovedAndClearResetsEverything) {
    UndoHistory history;
    auto part = makePart("A");
    // The parent is null before and after, yet an entry is made; recordProperty, by contrast,
    // drops a change between equal values.
    history.recordParent(part, nullptr, 0);
    ASSERT_EQ(history.undoStack.size(), 1u);
    EXPECT_EQ(history.nextUndo(), "Move");
    EXPECT_FALSE(history.mergeOpen);

    history.begin("Open");
    edit(history, part, {1, 0, 0});
    // Called with the group still open: the pending change is thrown away and the depth returns to
    // 0, so no matching end is needed.
    history.clear();
    EXPECT_TRUE(history.undoStack.empty());
    EXPECT_TRUE(history.redoStack.empty());
    EXPECT_FALSE(history.pending);
    EXPECT_EQ(history.depth, 0);
    EXPECT_FALSE(history.undo());
}

}  // namespace
}  // namespace orvane::editor
