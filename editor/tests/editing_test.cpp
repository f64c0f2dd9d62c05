// Selection by ids, part geometry, the transform gesture and every editing and insert command with
// its undo and redo, on games built in code.

#include <algorithm>
#include <cmath>

#include "editor/tests/editor_fixture.h"
#include "engine/core/datamodel.h"
#include "engine/core/humanoid.h"
#include "engine/core/lighting.h"
#include "engine/core/part.h"
#include "engine/core/script.h"
#include "engine/core/services.h"
#include "engine/core/sound.h"
#include "engine/core/tests/tree_test_util.h"
#include "tests/support/expect_near.h"

namespace orvane::editor::testing {
namespace {

// Builds small instance trees in an empty game, runs editor commands on them and checks the tree,
// the selection, the undo history and the modified flag together. Each test starts from a fresh
// editor and game made by the fixture's SetUp, so no state passes between tests. Within a test,
// order matters: commands act on the current selection, and an undo reverts the newest history
// entry. The local shared pointers keep instances alive after a command takes them out of the
// tree, which lets a test inspect them after a delete or an undo.
std::shared_ptr<Part> addPart(const InstancePtr& parent, const std::string& name, Vec3 position = {},
                              Vec3 size = {4, 1, 2}) {
    auto part = std::make_shared<Part>();
    part->setName(name);
    part->setPosition(position);
    part->setSize(size);
    EXPECT_EQ(part->setParent(parent), "");
    return part;
}

// Names come back in sibling order, so comparing the result checks positions among siblings as
// well as membership. Equal names are kept, which the duplicate test relies on.
std::vector<std::string> childNames(const InstancePtr& parent) {
    std::vector<std::string> names;
    for (const InstancePtr& child : parent->children()) names.push_back(child->name());
    return names;
}

using orvane::test::expectNear;

// Adds nothing to the empty-game fixture; it only gives these tests a suite name of their own.
class EditingTest : public EmptyGameTest {};

// ---- selection ----

TEST_F(EditingTest, SelectionKeepsIdsAndResolvesThemAfresh) {
    auto a = addPart(workspace, "A");
    auto b = addPart(workspace, "B");
    // The repeated instance is stored once and the null is dropped, so three entries leave one id.
    editor->selectMany({a, a, nullptr});
    EXPECT_EQ(editor->selection, std::vector<std::string>{a->id()});
    EXPECT_EQ(editor->explorer.anchorId, "");  // a null last element leaves anchor and reveal alone

    editor->select(a);
    // Toggling an unselected instance appends it, and the primary selection is the last id that
    // still resolves: first b, then a once b has left the tree.
    editor->toggleSelected(b);
    EXPECT_EQ(editor->primarySelection(), b);
    EXPECT_EQ(editor->explorer.anchorId, b->id());
    ASSERT_EQ(b->setParent(nullptr), "");
    EXPECT_EQ(editor->primarySelection(), a);  // b's id stays but no longer resolves
    EXPECT_EQ(editor->selection.size(), 2u);
    ASSERT_EQ(a->setParent(nullptr), "");
    EXPECT_EQ(editor->primarySelection(), nullptr);

    // Toggling works on the stored id, so b can be deselected although it is no longer in the
    // tree. The id of a stays, equally unresolved.
    editor->toggleSelected(b);
    EXPECT_EQ(editor->selection, std::vector<std::string>{a->id()});
    editor->select(nullptr);
    EXPECT_TRUE(editor->selection.empty());
}

TEST_F(EditingTest, RootsAndPartsOfAModelWithAPartInside) {
    auto model = add<Model>(workspace, "M");
    auto inner = addPart(model, "Inner");
    auto nested = addPart(inner, "Nested");  // a part inside a part
    auto loose = addPart(workspace, "Loose");
    auto child = addPart(loose, "Child");
    editor->selectMany({inner, model, loose});
    // The model was selected after its own part, yet inner still drops out: the ancestor check
    // doesn't depend on selection order, which only decides the order of the roots that remain.
    EXPECT_EQ(editor->selectedRoots(), (std::vector<InstancePtr>{model, loose}));
    const std::vector<std::shared_ptr<Part>> parts = editor->selectedParts();
    // Containers are searched all the way down, so nested counts although it sits inside another
    // part. A root that is itself a part gives only itself, which is why child is missing.
    EXPECT_EQ(parts, (std::vector<std::shared_ptr<Part>>{inner, nested, loose}));
    (void)child;

    editor->selectAll();
    // Select-all takes the direct children of the workspace, here M and Loose, and not what lies
    // inside them.
    EXPECT_EQ(editor->selectedInstances(), (std::vector<InstancePtr>{workspace->children().toVector()}));
}

TEST_F(EditingTest, PartGeometry) {
    auto part = addPart(workspace, "P", {1, 2, 3});
    part->setOrientation({0, 90, 0});
    const Mat4 m = partMatrix(*part);
    // A turn of +90 degrees about Y takes +x to -z, so the local point (1, 0, 0) becomes the
    // offset (0, 0, -1) and lands at (1, 2, 3 - 1).
    expectNear(transformPoint(m, {1, 0, 0}), {1, 2, 2});

    // The small excess in x and y must be rounded away when the matrix is written back. The x
    // value would round to negative zero, so the sign is checked separately: -0 compares equal to
    // 0.
    Mat4 t = translationMatrix({-0.00003f, 5.00004f, 1});
    setPartTransform(*part, t);
    EXPECT_EQ(part->position().x, 0.0f);
    EXPECT_FALSE(std::signbit(part->position().x));
    EXPECT_NEAR(part->position().y, 5.0f, 1e-6);
    // The matrix holds a translation only, so the part's earlier 90 degree turn is replaced and
    // not kept.
    expectNear(part->orientation(), {0, 0, 0});

    const Bounds b = partsBounds({part});
    // The part is now centred on (0, 5, 1) with size (4, 1, 2), so half the size on either side
    // gives y from 4.5 to 5.5 and z from 0 to 2.
    expectNear(b.min, {-2, 4.5f, 0});
    expectNear(b.max, {2, 5.5f, 2});
    const Bounds empty = partsBounds({});
    // With no parts the bounds are inverted, the minimum above the maximum, so a caller can tell
    // them from the bounds of a part at the origin.
    EXPECT_GT(empty.min.x, empty.max.x);
}

TEST_F(EditingTest, OverlapAllowsTouchingFaces) {
    auto a = addPart(workspace, "A", {0, 0, 0}, {1, 1, 1});
    auto b = addPart(workspace, "B", {1, 0, 0}, {1, 1, 1});
    // Unit cubes one unit apart share the plane x = 0.5 without entering each other. At 0.97 they
    // are 0.03 deep, which is more than the tolerance lets pass.
    EXPECT_FALSE(partsOverlap(*a, *b, kOverlapTolerance));
    b->setPosition({0.97f, 0, 0});
    EXPECT_TRUE(partsOverlap(*a, *b, kOverlapTolerance));
    b->setPosition({0.5f, 3, 0});
    b->setOrientation({0, 0, 45});
    EXPECT_FALSE(partsOverlap(*a, *b, kOverlapTolerance));
    b->setPosition({1.1f, 0, 0});  // the turned cube's edge reaches 0.707 towards a
    // Upright, b would start at 1.1 - 0.5 = 0.6 and miss a, which ends at 0.5. Turned, it starts
    // near 1.1 - 0.707 = 0.393, so the test has to use the real orientation.
    EXPECT_TRUE(partsOverlap(*a, *b, kOverlapTolerance));

    b->setPosition({0, 0, 0});
    // Both cubes share a centre here, yet the answer is false: the viewport's collisions switch
    // decides whether the editor looks for overlaps at all, unlike partsOverlap, which takes no
    // notice of it.
    EXPECT_FALSE(editor->overlapsOthers({a}));  // Collisions off
    editor->viewport.collisions = true;
    EXPECT_TRUE(editor->overlapsOthers({a}));
    EXPECT_FALSE(editor->overlapsOthers({}));
}

TEST_F(EditingTest, TransformGestureRecordsOneEntryOnlyWhenSomethingChanged) {
    auto part = addPart(workspace, "P");
    editor->captureTransforms({part});
    part->setPosition({5, 0, 0});
    // Restoring puts the captured position back before the commit, so the commit finds nothing
    // different and must leave neither an entry nor the modified flag.
    editor->restoreTransforms();
    editor->commitTransforms("Drag");
    EXPECT_TRUE(editor->history.undoStack.empty());
    EXPECT_FALSE(editor->modified);

    editor->captureTransforms({part});
    part->setPosition({5, 0, 0});
    part->setSize({1, 1, 1});
    editor->commitTransforms("Drag");
    editor->commitTransforms("Drag");  // the second has nothing captured
    ASSERT_EQ(editor->history.undoStack.size(), 1u);
    EXPECT_EQ(editor->history.undoStack.back().label, "Drag");
    EXPECT_EQ(editor->history.undoStack.back().changes.size(), 2u);  // Position and Size
    EXPECT_TRUE(editor->modified);
    // Both property changes belong to one entry, so a single undo brings back the position and the
    // size.
    editor->undo();
    expectNear(part->position(), {0, 0, 0});
    expectNear(part->size(), {4, 1, 2});
}

TEST_F(EditingTest, FocusSelectionBacksTheCameraOffAlongTheView) {
    auto part = addPart(workspace, "P", {3, 1, 0});
    editor->select(part);
    editor->focusSelection();
    const Vec3 d = part->position() - editor->viewport.camera.position;
    // The distance is 2.5 times the diagonal of the part's box: for size (4, 1, 2) that is the
    // root of 16 + 1 + 4, about 4.58, giving about 11.46.
    EXPECT_NEAR(length(d), 2.5f * std::sqrt(21.0f), 1e-3);
    // The unit vector from camera to part must equal the view direction, which puts the part in
    // the middle of the view.
    expectNear(d * (1 / length(d)), directionFromYawPitch(editor->viewport.camera.yaw, editor->viewport.camera.pitch));
}

// ---- editing commands ----

TEST_F(EditingTest, CopyPasteTargetsAndLift) {
    auto folder = add<Folder>(workspace, "F");
    auto model = add<Model>(workspace, "M");
    auto inModel = addPart(model, "InModel", {0, 10, 0});
    auto part = addPart(workspace, "P", {0, 0.5f, 0});

    // Only services: nothing copied, nothing said.
    editor->select(game->getService("Lighting"));
    editor->copySelection();
    EXPECT_TRUE(editor->clipboard.empty());
    EXPECT_TRUE(log.lines.empty());

    editor->select(part);
    editor->copySelection();
    EXPECT_TRUE(log.has(log::Level::Info, "Copied 1 item"));
    ASSERT_EQ(editor->clipboard.size(), 1u);
    // The clipboard holds a copy with its own id, so it doesn't stand for the original in a lookup
    // by id.
    EXPECT_NE(editor->clipboard[0]->id(), part->id());

    struct Case {
        InstancePtr selected;
        bool into;
        InstancePtr target;
        float y;  // the paste's height: lifted by 1 when over the original
    };
    // With the into flag the selected folder receives the paste. Without it the paste goes beside
    // the selection, into its parent. With nothing or a service selected it goes to the workspace.
    // The lift applies in every case, whichever parent receives the copy, because the original
    // still stands at y = 0.5.
    const Case cases[] = {
        {nullptr, false, workspace, 1.5f},
        {folder, true, folder, 1.5f},
        {inModel, false, model, 1.5f},
        {game->getService("ReplicatedStorage"), false, workspace, 1.5f},
    };
    for (const Case& c : cases) {
        editor->select(c.selected);
        const std::size_t before = c.target->children().size();
        editor->paste(c.into);
        ASSERT_EQ(c.target->children().size(), before + 1);
        const auto pasted = std::dynamic_pointer_cast<Part>(c.target->children().back());
        ASSERT_TRUE(pasted);
        // Pasting gives a fresh id again, so one clipboard can be pasted many times without two
        // instances sharing an id.
        EXPECT_NE(pasted->id(), part->id());
        EXPECT_NEAR(pasted->position().y, c.y, 1e-5);
        EXPECT_EQ(editor->primarySelection(), pasted);
        EXPECT_EQ(editor->history.nextUndo(), "Paste");
        editor->undo();
        EXPECT_EQ(c.target->children().size(), before);
        editor->redo();
        EXPECT_EQ(c.target->children().size(), before + 1);
        // Takes the paste out again so that the next case starts from the same tree, with only the
        // original at that spot.
        editor->undo();
    }

    // Pasting after the original moved away: no lift.
    part->setPosition({50, 0.5f, 0});
    editor->select(nullptr);
    editor->paste(false);
    EXPECT_NEAR(std::dynamic_pointer_cast<Part>(workspace->children().back())->position().y, 0.5f, 1e-5);
}

TEST_F(EditingTest, CutAndDeleteRestoreSiblingOrder) {
    auto a = addPart(workspace, "A");
    auto b = addPart(workspace, "B");
    auto c = addPart(workspace, "C");
    // The selection runs against sibling order on purpose, and it includes a service, which cut
    // must skip: two of the three reach the clipboard.
    editor->selectMany({c, a, game->getService("Lighting")});
    editor->cut();
    EXPECT_EQ(editor->clipboard.size(), 2u);
    EXPECT_EQ(childNames(workspace), std::vector<std::string>{"B"});
    EXPECT_TRUE(editor->selection.empty());
    ASSERT_TRUE(game->getService("Lighting")->parent());  // services stay
    // A and C must return to their old places on either side of B, so appending them to the parent
    // would not be enough.
    editor->undo();
    EXPECT_EQ(childNames(workspace), (std::vector<std::string>{"A", "B", "C"}));
    editor->redo();
    EXPECT_EQ(childNames(workspace), std::vector<std::string>{"B"});
    (void)b;
}

TEST_F(EditingTest, DuplicatePlacesTheCopyRightAfterItsSource) {
    auto a = addPart(workspace, "A", {1, 2, 3});
    addPart(workspace, "B");
    editor->select(a);
    editor->duplicate();
    EXPECT_EQ(childNames(workspace), (std::vector<std::string>{"A", "A", "B"}));
    const auto copy = std::dynamic_pointer_cast<Part>(workspace->children()[1]);
    EXPECT_NE(copy, a);
    // Unlike a paste over the original, a duplicate isn't lifted: it stays exactly where its
    // source is, and the selection moves on to the copy.
    expectNear(copy->position(), {1, 2, 3});
    EXPECT_EQ(editor->selection, std::vector<std::string>{copy->id()});
    editor->undo();
    EXPECT_EQ(childNames(workspace), (std::vector<std::string>{"A", "B"}));
}

TEST_F(EditingTest, GroupAndUngroupKeepPlacesAndWorldTransforms) {
    auto f1 = add<Folder>(workspace, "F1");
    auto f2 = add<Folder>(workspace, "F2");
    auto x = addPart(f1, "X", {1, 2, 3});
    addPart(f2, "Before");
    auto y = addPart(f2, "Y", {-4, 5, 6});
    editor->selectMany({x, y});
    editor->group();
    // The new model takes the place of y, the last one selected, so it appears in F2 after Before,
    // while x is brought over from F1.
    ASSERT_EQ(childNames(f2), (std::vector<std::string>{"Before", "Model"}));
    const InstancePtr model = f2->children()[1];
    EXPECT_EQ(childNames(model), (std::vector<std::string>{"X", "Y"}));
    EXPECT_TRUE(childNames(f1).empty());
    expectNear(x->position(), {1, 2, 3});
    EXPECT_EQ(editor->primarySelection(), model);
    // One undo has to send the parts back to two different parents and remove the model.
    editor->undo();
    EXPECT_EQ(x->parent(), f1);
    EXPECT_EQ(childNames(f2), (std::vector<std::string>{"Before", "Y"}));

    auto m = add<Model>(workspace, "M");
    add<Folder>(workspace, "After");
    addPart(m, "C1", {1, 1, 1});
    addPart(m, "C2");
    addPart(m, "C3");
    editor->select(m);
    // The children take over the model's slot between F2 and After in their own order, and become
    // the selection.
    editor->ungroup();
    EXPECT_EQ(childNames(workspace), (std::vector<std::string>{"F1", "F2", "C1", "C2", "C3", "After"}));
    EXPECT_EQ(editor->selection.size(), 3u);
    expectNear(std::dynamic_pointer_cast<Part>(workspace->children()[2])->position(), {1, 1, 1});
    editor->undo();
    // Undo puts M back in its slot with its children in their old order. The check through m also
    // shows that the same model instance returns, not a rebuilt one.
    EXPECT_EQ(childNames(workspace), (std::vector<std::string>{"F1", "F2", "M", "After"}));
    EXPECT_EQ(childNames(m), (std::vector<std::string>{"C1", "C2", "C3"}));
}

TEST_F(EditingTest, AnchorAllThenFreeAll) {
    auto a = addPart(workspace, "A");
    auto b = addPart(workspace, "B");
    auto c = addPart(workspace, "C");
    a->setAnchored(true);
    c->setAnchored(true);
    editor->selectMany({a, b, c});
    // One unanchored part among the three is enough to make the toggle anchor them all. Only when
    // all are anchored does the next toggle free them.
    editor->toggleAnchored();
    EXPECT_TRUE(a->anchored() && b->anchored() && c->anchored());
    EXPECT_EQ(editor->history.nextUndo(), "Anchor");
    editor->toggleAnchored();
    EXPECT_FALSE(a->anchored() || b->anchored() || c->anchored());
    EXPECT_EQ(editor->history.nextUndo(), "Unanchor");
    editor->undo();
    EXPECT_TRUE(a->anchored() && b->anchored() && c->anchored());
}

TEST_F(EditingTest, TurnsAboutTheCommonCentre) {
    auto part = addPart(workspace, "P");
    editor->select(part);
    editor->turnSelection({0, 1, 0});
    expectNear(part->orientation(), {0, 90, 0});
    expectNear(part->position(), {0, 0, 0});
    EXPECT_EQ(editor->history.nextUndo(), "Rotate");

    auto a = addPart(workspace, "A", {10, 0, 0}, {1, 1, 1});
    auto b = addPart(workspace, "B", {14, 0, 0}, {1, 1, 1});
    editor->selectMany({a, b});
    editor->turnSelection({0, 1, 0});  // about (12, 0, 0): +90 about Y takes +x to -z
    // The centre of both parts is x = 12, so a has the offset (-2, 0, 0), which the turn takes to
    // (0, 0, 2); b goes the opposite way.
    expectNear(a->position(), {12, 0, 2});
    expectNear(b->position(), {12, 0, -2});
    // The vector gives an axis, and its length doesn't scale the angle: the 2 still means a
    // quarter turn. About +X that takes a's offset (0, 0, 2) to (0, -2, 0).
    editor->turnSelection({2, 0, 0});
    expectNear(a->position(), {12, -2, 0});
    editor->undo();
    editor->undo();
    expectNear(a->position(), {10, 0, 0});
}

TEST_F(EditingTest, ARefusedTurnLeavesNoEntryAndNoModifiedFlag) {
    auto bar = addPart(workspace, "Bar", {0, 0, 0}, {4, 1, 1});
    addPart(workspace, "Wall", {0, 0, 1.5f}, {4, 1, 1});
    editor->viewport.collisions = true;
    editor->select(bar);
    // The bar is 4 long, so after the turn it would reach z = 2 and enter the wall, which spans z
    // from 1 to 2. Before the turn it ends at z = 0.5, clear of the wall.
    editor->turnSelection({0, 1, 0});
    expectNear(bar->orientation(), {0, 0, 0});
    EXPECT_TRUE(editor->history.undoStack.empty());
    EXPECT_FALSE(editor->modified);
}

TEST_F(EditingTest, PropertyEditsOfAMixedSelectionMergeIntoOneEntry) {
    auto part = addPart(workspace, "P");
    auto other = addPart(workspace, "Q");
    auto decal = add<Decal>(part, "D");
    editor->selectMany({decal, other, part});
    const PropertyDescriptor* color = part->classDescriptor().findProperty("Color");
    const PropertyDescriptor* transparency = part->classDescriptor().findProperty("Transparency");
    editor->setPropertyForSelection(*color, Value{Color{1, 0, 0, 1}});
    // A second edit of the same property joins the open entry, as when a colour is dragged through
    // many values. Undoing it therefore goes past red to the starting colour.
    editor->setPropertyForSelection(*color, Value{Color{0, 1, 0, 1}});
    EXPECT_EQ(part->color(), (Color{0, 1, 0, 1}));
    EXPECT_EQ(other->color(), (Color{0, 1, 0, 1}));
    ASSERT_EQ(editor->history.undoStack.size(), 1u);
    EXPECT_EQ(editor->history.nextUndo(), "Change Color");
    // Ends the run of merged edits, so the transparency change gets its own entry and the two
    // undos below have one each.
    editor->history.closeMerge();
    // The descriptor comes from the part's class, yet the decal in the selection has to receive
    // the value too.
    editor->setPropertyForSelection(*transparency, Value{0.5});
    EXPECT_DOUBLE_EQ(decal->transparency(), 0.5);
    EXPECT_DOUBLE_EQ(part->transparency(), 0.5);
    editor->undo();
    editor->undo();
    EXPECT_EQ(part->color(), Part().color());
    EXPECT_DOUBLE_EQ(decal->transparency(), 0);

    // A refused value is reported in the setter's words and leaves the value.
    const PropertyDescriptor* shape = part->classDescriptor().findProperty("Shape");
    editor->setProperty(part, *shape, Value{std::string("Pyramid")});
    EXPECT_EQ(part->shape(), PartShape::Block);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back().level, log::Level::Error);
}

TEST_F(EditingTest, ValuesThatChangeNothingMarkNothing) {
    auto part = addPart(workspace, "P");
    part->setTransparency(0.25);
    // Clears any mark left by the setup, so the checks in the loop measure only the edits made
    // there.
    editor->modified = false;
    editor->select(part);
    const ClassDescriptor& cls = part->classDescriptor();
    const struct {
        const char* property;
        Value value;
    } cases[] = {
        {"Transparency", Value{std::nan("")}},  // what typing "nan" into the field gives
        {"Transparency", Value{0.25}},  // the value it has
        {"Position", Value{Vec3{NAN, 1, 2}}},
        {"Name", Value{std::string("P")}},
    };
    for (const auto& c : cases) {
        // NaN is unequal even to itself, so comparing old and new values alone would take it for a
        // change; it has to leave no trace either.
        editor->setPropertyForSelection(*cls.findProperty(c.property), c.value);
        EXPECT_FALSE(editor->modified) << c.property;
        EXPECT_TRUE(editor->history.undoStack.empty()) << c.property;
        EXPECT_EQ(editor->title.find('*'), std::string::npos) << c.property;
    }
    EXPECT_DOUBLE_EQ(part->transparency(), 0.25);
    // A real change through the same call does record an entry, which shows that the loop's edits
    // were dropped for their values and not because the call does nothing.
    editor->setPropertyForSelection(*cls.findProperty("Transparency"), Value{0.5});
    EXPECT_TRUE(editor->modified);
    EXPECT_EQ(editor->history.undoStack.size(), 1u);
}

TEST_F(EditingTest, CommandsWhilePlayingRecordNothing) {
    auto part = addPart(workspace, "P");
    editor->play();
    ASSERT_TRUE(editor->isPlaying());
    editor->playing.test->showServer = true;
    // Play runs on a separate copy of the game whose instances keep their ids, so the same id
    // finds a different object there.
    const InstancePtr shown = findInstanceById(editor->viewedModel(), part->id());
    ASSERT_TRUE(shown);
    ASSERT_NE(shown, part);
    editor->select(shown);
    const std::string note = "Changes made while playing are not kept: they end when the play test stops";
    auto notes = [&] { return std::count_if(log.lines.begin(), log.lines.end(), [&](const LogLine& l) { return l.text == note; }); };
    EXPECT_EQ(notes(), 0) << "nothing changed yet";
    editor->duplicate();
    EXPECT_TRUE(editor->history.undoStack.empty());
    EXPECT_FALSE(editor->modified);
    EXPECT_TRUE(log.has(log::Level::Warn, note));
    editor->toggleAnchored();
    editor->setPropertyForSelection(*shown->classDescriptor().findProperty("Transparency"), Value{0.5});
    EXPECT_EQ(notes(), 1) << "once per play test";
    editor->stopPlay();
    // The duplicate was made in the play copy, so the edited game still holds its single part
    // after the stop.
    EXPECT_EQ(workspace->children().size(), 1u);

    // The next play test says it again at its first change, and not at all without one.
    editor->play();
    editor->stopPlay();
    EXPECT_EQ(notes(), 1);
    editor->play();
    editor->playing.test->showServer = true;
    // The instance found earlier belonged to the play test that has ended, so it's looked up again
    // in the new one.
    editor->select(findInstanceById(editor->viewedModel(), part->id()));
    editor->toggleAnchored();
    EXPECT_EQ(notes(), 2);
    editor->stopPlay();
}

// ---- inserting ----

TEST_F(EditingTest, InsertPlacesPartsAheadOfTheCameraOrOnWhatItHits) {
    editor->viewport.camera = EditCamera{{0.4f, 10, 20}, 0, 0, 1};  // looking along -z, level
    editor->insert("Part", 0);
    auto block = std::dynamic_pointer_cast<Part>(editor->primarySelection());
    ASSERT_TRUE(block);
    EXPECT_EQ(block->parent(), workspace);
    EXPECT_EQ(block->name(), "Part");
    // Nothing is in the way, so the part goes 16 units ahead, from z = 20 to z = 4, and x = 0.4
    // snaps to 0.
    expectNear(block->position(), {0, 10, 4});
    EXPECT_EQ(editor->history.nextUndo(), "Move");
    EXPECT_TRUE(editor->modified);

    // Aimed down at a baseplate whose top is y = 0: a ball rests on it.
    addPart(workspace, "Baseplate", {0, -0.5f, 0}, {512, 1, 512});
    editor->select(nullptr);
    editor->viewport.camera = EditCamera{{3.3f, 10, 2.6f}, 0, -1.5707f, 1};
    editor->insert("Part", 1);
    auto ball = std::dynamic_pointer_cast<Part>(editor->primarySelection());
    ASSERT_TRUE(ball);
    EXPECT_EQ(ball->name(), "Ball");
    expectNear(ball->size(), {2, 2, 2});
    // The view ray meets the plate near (3.3, 0, 2.6). There x and z snap to 3 and 3, and the
    // height is half the ball's size above the surface, 0 + 1.
    expectNear(ball->position(), {3, 1, 3}, 1e-3f);

    // Aimed at the open sky from low down: never below half the part's height.
    editor->viewport.camera = EditCamera{{0, 0.2f, 0}, 0, 0.3f, 1};
    editor->insert("Part", 3);
    auto wedge = std::dynamic_pointer_cast<Part>(editor->primarySelection());
    EXPECT_EQ(wedge->name(), "Wedge");
    expectNear(wedge->size(), {4, 2, 2});
    // The height is the camera's 0.2 plus the rise over 16 units, about 4.93. It is not snapped to
    // a whole number.
    EXPECT_NEAR(wedge->position().y, 0.2f + 16 * std::sin(0.3f), 1e-4);
    editor->undo();
    EXPECT_FALSE(wedge->parent());
}

TEST_F(EditingTest, InsertTargets) {
    auto folder = add<Folder>(workspace, "F");
    auto inFolder = addPart(folder, "Door");
    struct Case {
        InstancePtr selected;
        const char* className;
        InstancePtr parent;
    };
    // A selected folder takes the new instance, and a selected part passes it to its parent. Sky
    // and Atmosphere go to Lighting whatever is selected, and a Part goes to the workspace even
    // with a storage service selected. The cases run without undo, so the entries and script tabs
    // add up.
    const Case cases[] = {
        {folder, "Script", folder},
        {inFolder, "LocalScript", folder},
        {game->getService("ReplicatedStorage"), "Part", workspace},
        {inFolder, "Sky", game->getService("Lighting")},
        {nullptr, "Atmosphere", game->getService("Lighting")},
        {nullptr, "RemoteEvent", workspace},
    };
    for (const Case& c : cases) {
        editor->select(c.selected);
        editor->insert(c.className, 0);
        const InstancePtr made = editor->primarySelection();
        ASSERT_TRUE(made) << c.className;
        EXPECT_EQ(made->className(), c.className);
        EXPECT_EQ(made->parent(), c.parent) << c.className;
    }
    // Scripts open their tab.
    EXPECT_EQ(editor->scripts.tabs.size(), 2u);

    // Names of no creatable class do nothing.
    const std::size_t entries = editor->history.undoStack.size();
    editor->insert("Workspace", 0);
    editor->insert("NoSuchThing", 0);
    EXPECT_EQ(editor->history.undoStack.size(), entries);
}

TEST_F(EditingTest, SkyWithoutLightingInsertsNothing) {
    const InstancePtr lighting = game->getService("Lighting");
    // A service's parent is locked, so the lock has to go before Lighting can be taken out of the
    // game.
    lighting->setParentLocked(false);
    ASSERT_EQ(lighting->setParent(nullptr), "");
    editor->select(nullptr);
    editor->insert("Sky", 0);
    // With its proper parent gone the sky is not placed in the workspace instead; the command ends
    // without a selection or an entry.
    EXPECT_TRUE(editor->selection.empty());
    EXPECT_TRUE(editor->history.undoStack.empty());
}

TEST_F(EditingTest, InsertAccessoryBuildsADummyOrUsesTheSelectedOne) {
    editor->viewport.camera = EditCamera{{0, 5, 0}, 0, 0, 1};
    editor->insert("Accessory", 0);
    const InstancePtr hat = editor->primarySelection();
    ASSERT_TRUE(hat);
    EXPECT_EQ(hat->name(), "Hat");
    EXPECT_EQ(childNames(hat), (std::vector<std::string>{"Brim", "Crown", "Band"}));
    const InstancePtr dummy = hat->parent();
    ASSERT_TRUE(dummy);
    EXPECT_EQ(dummy->name(), "Dummy");
    EXPECT_EQ(dummy->parent(), workspace);
    auto root = std::dynamic_pointer_cast<Part>(dummy->findFirstChild("HumanoidRootPart"));
    ASSERT_TRUE(root);
    expectNear(root->position(), {0, 2.5f, -12});
    // The camera looks along -z, so the half turn makes the dummy face back towards it.
    expectNear(root->orientation(), {0, 180, 0});
    auto crown = std::dynamic_pointer_cast<Part>(hat->findFirstChild("Crown"));
    expectNear(crown->position(), {0, 4.495f + 1.11f, -12});
    EXPECT_TRUE(log.has(log::Level::Info,
                        "Build the accessory from Parts inside Hat, on the dummy, then upload it from its Properties."));

    // Any part of the dummy is enough to find it: the new accessory joins the same dummy, and this
    // time it's empty and no second dummy is built.
    editor->select(root);
    editor->insert("Accessory", 0);
    const InstancePtr second = editor->primarySelection();
    EXPECT_EQ(second->name(), "Accessory");
    EXPECT_EQ(second->parent(), dummy);
    EXPECT_TRUE(second->children().empty());

    // The first undo takes back the second accessory; the next one takes back the hat and the
    // dummy together.
    editor->undo();
    editor->undo();
    EXPECT_FALSE(dummy->parent());  // one undo removed the whole dummy
}

}  // namespace
}  // namespace orvane::editor::testing
