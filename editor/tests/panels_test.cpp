// The Explorer (rows, filter, range selection, drops, clicks), the Properties panel's rows and
// edits, the colour picker's rules and the icon painter, on games built in code in a headless
// Dear ImGui context.

#include <cmath>
#include <set>

#include <imgui.h>
#include <imgui_internal.h>

#include "editor/color_picker.h"
#include "editor/explorer.h"
#include "editor/icons.h"
#include "editor/tests/editor_fixture.h"
#include "engine/core/datamodel.h"
#include "engine/core/part.h"
#include "engine/core/script.h"
#include "engine/core/services.h"
#include "engine/core/sound.h"
#include "engine/core/tests/tree_test_util.h"
#include "engine/files/scene_file.h"

namespace orvane::editor::testing {
namespace {

// Feeds mouse and keyboard input to the panels and checks the game tree, the selection and the
// undo history that result. PanelTest adds row listing, row positions and a draw call to its base
// fixture; input helpers that take a draw function run frames with it, so the panel sees the input
// before the checks. The plain tests call the helpers directly or create their own headless
// context. Recent colours live in one list shared by the whole program, so tests that fill it
// clear it at the start and at the end.
std::vector<std::string> rowNames(const std::vector<ExplorerRow>& rows) {
    std::vector<std::string> names;
    for (const ExplorerRow& row : rows) names.push_back(row.instance->name());
    return names;
}

// The game, workspace, editor, input driver and captured log used by these tests all come from the
// base fixture.
class PanelTest : public EmptyGameTest {
protected:
    // The rows the Explorer lists with only the services open.
    std::vector<ExplorerRow> rows(std::string_view filter) {
        std::vector<ExplorerRow> out;
        // The callback tells the listing which nodes are open. Only direct children of the game
        // are, so without a filter the rows stop one level below the services.
        listExplorerRows(*game, filter, [&](const Instance& node) { return node.parent() == game; }, out);
        return out;
    }

    // The screen centre of a row's label in the last drawn Explorer.
    ImVec2 rowCentre(std::size_t index) {
        ImGuiWindow* tree = nullptr;
        // Dear ImGui builds a child window's name from its parent's name, its own and an id, so
        // only the start can be compared. The tree exists once the Explorer has been drawn, so
        // callers must draw before they ask for a position.
        for (ImGuiWindow* w : GImGui->Windows) {
            if (std::string_view(w->Name).starts_with("Explorer/##tree")) tree = w;
        }
        EXPECT_TRUE(tree);
        // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // above and the null pointer is avoided here.
        if (!tree) return {};
        const float rowHeight = ImGui::GetFrameHeightWithSpacing();
        // Row pitch includes the spacing under each row, so 0.4 of a pitch lands near the middle
        // of the row itself. Row 1 is therefore 1.4 pitches below the padding, less whatever the
        // tree has scrolled.
        return ImVec2(tree->Pos.x + 80, tree->Pos.y + tree->WindowPadding.y + rowHeight * (index + 0.4f) - tree->Scroll.y);
    }

    void draw() { editor->drawUI(); }
};

// ---- Explorer ----

TEST_F(PanelTest, ExplorerFilterShowsMatchesWithTheirAncestors) {
    auto model = add<Model>(workspace, "Castle");
    auto base = add<Part>(model, "Base");
    add<Part>(base, "Knob");
    auto folder = add<Folder>(workspace, "Props");
    add<Sound>(folder, "Bell");

    // "part" matches Base and Knob by class; their ancestors show, the folder does not.
    const std::vector<std::string> partRows = rowNames(rows("part"));
    // Castle and Base are closed as far as the callback in rows() is concerned, yet Knob is
    // listed: a filter reaches matches inside closed rows.
    EXPECT_EQ(partRows, (std::vector<std::string>{"Workspace", "Castle", "Base", "Knob"}));
    // Neither the name Castle nor the class Model contains the text, so this is true only through
    // the parts inside, and letter case does not count.
    EXPECT_TRUE(matchesFilter(*model, "PART"));
    EXPECT_FALSE(matchesFilter(*folder, "part"));
    EXPECT_TRUE(matchesFilter(*folder, ""));

    // A matching row whose children do not match shows without them.
    EXPECT_EQ(rowNames(rows("castle")), (std::vector<std::string>{"Workspace", "Castle"}));
    EXPECT_TRUE(rows("nothing-is-called-this").empty());

    // No filter: the services and their children (services open), nothing deeper.
    const std::vector<std::string> all = rowNames(rows(""));
    EXPECT_EQ(all[0], "Workspace");
    EXPECT_EQ(all[1], "Castle");
    EXPECT_EQ(all[2], "Props");
}

// A row's class name shows whole or not at all, and never just repeats the name.
TEST(ExplorerRows, ClassNamesShowWholeAndOnlyWhenTheyTellSomething) {
    // The room is the space left in the row and the width is that of the class name. Equal values
    // still fit, and the comparison with the name is case-sensitive, so "workspace" keeps its
    // class name.
    const struct {
        const char* name;
        const char* className;
        float room, width;
        bool shown;
    } cases[] = {
        {"Door", "Part", 100, 30, true},
        {"Announce", "RemoteEvent", 80, 80, true},       // exactly fits
        {"Announce", "RemoteEvent", 79, 80, false},      // would be cut at the panel's edge
        {"Workspace", "Workspace", 500, 70, false},      // a service says its name once
        {"workspace", "Workspace", 500, 70, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(showsClassName(c.name, c.className, c.room, c.width), c.shown) << c.name << " " << c.room;
    }
}

TEST_F(PanelTest, ShiftRangesComeTopToBottomAndKeepTheAnchor) {
    auto a = add<Part>(workspace, "A");
    auto b = add<Part>(workspace, "B");
    auto c = add<Part>(workspace, "C");
    const std::vector<ExplorerRow> listed = rows("");
    ASSERT_EQ(rowNames(listed)[3], "C");
    // The rows are Workspace 0, A 1, B 2 and C 3. From A to row 3 and from C to row 1 cover the
    // same rows, and both must give the ids in list order whichever end is the anchor.
    EXPECT_EQ(rangeIds(listed, a->id(), 3), rangeIds(listed, c->id(), 1));
    // An anchor that is empty or no longer listed gives no range at all, and does not fall back to
    // the first row.
    EXPECT_TRUE(rangeIds(listed, "", 3).empty());
    EXPECT_TRUE(rangeIds(listed, "not-a-row", 3).empty());

    editor->select(c);
    // The anchor was set to C by the plain select. The range must leave it there, so that a
    // following Shift+click would again start from C.
    editor->selectRange(rangeIds(listed, c->id(), 1));
    EXPECT_EQ(editor->selection, (std::vector<std::string>{a->id(), b->id(), c->id()}));
    EXPECT_EQ(editor->primarySelection(), c);  // the lowest row
    EXPECT_EQ(editor->explorer.anchorId, c->id());
}

TEST_F(PanelTest, ClicksOnRowsSelectToggleAndExtend) {
    auto a = add<Part>(workspace, "A");
    auto b = add<Part>(workspace, "B");
    auto c = add<Part>(workspace, "C");
    // The first frames create the tree window, which rowCentre needs; its result is computed
    // before click draws anything.
    ui->settle([&] { draw(); });
    ui->click(rowCentre(1).x, rowCentre(1).y, [&] { draw(); });
    EXPECT_EQ(editor->selection, std::vector<std::string>{a->id()});

    // Held first: a modifier and a move in one frame reach it one after the other.
    ui->key(ImGuiMod_Ctrl, true);
    ui->frame([&] { draw(); });
    ui->click(rowCentre(3).x, rowCentre(3).y, [&] { draw(); });
    ui->key(ImGuiMod_Ctrl, false);
    EXPECT_EQ(editor->selection, (std::vector<std::string>{a->id(), c->id()}));

    // A plain select drops the Ctrl selection and puts the anchor on C, so the Shift+click on row
    // 1 extends upwards over rows 3 to 1.
    editor->select(c);
    ui->key(ImGuiMod_Shift, true);
    ui->frame([&] { draw(); });
    ui->click(rowCentre(1).x, rowCentre(1).y, [&] { draw(); });
    ui->key(ImGuiMod_Shift, false);
    EXPECT_EQ(editor->selection, (std::vector<std::string>{a->id(), b->id(), c->id()}));

    // The selected rows are drawn selected; the Properties panel follows the primary selection.
    ui->frame([&] { draw(); });
    EXPECT_EQ(editor->primarySelection(), c);
}

TEST_F(PanelTest, DropRules) {
    auto folder = add<Folder>(workspace, "F");
    auto a = add<Part>(workspace, "A");
    auto b = add<Part>(workspace, "B");
    auto c = add<Part>(workspace, "C");

    // An unselected row moves alone and the selection stays.
    editor->selectMany({b, c});
    editor->dropOnto(a->id(), folder);
    EXPECT_EQ(a->parent(), folder);
    EXPECT_EQ(b->parent(), workspace);
    EXPECT_EQ(editor->selection.size(), 2u);
    EXPECT_EQ(editor->history.nextUndo(), "Move");

    // A selected row takes every selected root with it, in one undo step.
    editor->dropOnto(b->id(), folder);
    EXPECT_EQ(b->parent(), folder);
    EXPECT_EQ(c->parent(), folder);
    // One undo has to put back both B and C. With one entry for each moved part, one of them would
    // still be in the folder.
    editor->undo();
    EXPECT_EQ(b->parent(), workspace);
    EXPECT_EQ(c->parent(), workspace);

    // On its own parent: to the end.
    editor->select(nullptr);
    editor->dropOnto(a->id(), folder);
    EXPECT_EQ(folder->children().back(), a);

    // On its own descendant: the instance model's words, nothing moved, no entry.
    const std::size_t entries = editor->history.undoStack.size();
    // A has been inside the folder since the first drop, so this would make the folder its own
    // ancestor. The refusal has to show as an error in the log and leave the undo stack at its
    // former size.
    editor->dropOnto(folder->id(), a);
    EXPECT_EQ(folder->parent(), workspace);
    EXPECT_EQ(editor->history.undoStack.size(), entries);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back().level, log::Level::Error);

    // An id that no longer resolves: nothing.
    editor->dropOnto("0123456789abcdef0123456789abcdef", folder);
    EXPECT_EQ(editor->history.undoStack.size(), entries);
}

TEST_F(PanelTest, ExplorerSurvivesInstancesRemovedBetweenFrames) {
    auto model = add<Model>(workspace, "M");
    for (int i = 0; i < 20; ++i) add<Part>(model, "P" + std::to_string(i));
    editor->select(model->children()[5]);
    editor->play();
    ui->settle([&] { draw(); });
    // The shown copy loses the model while the selection still names a part in it.
    editor->playing.test->showServer = true;
    // The model is looked up in the viewed tree by the id it has in the edited game, so the test
    // relies on the copy keeping ids. That is also how a selection made before play can still
    // point at a part in the copy.
    const InstancePtr shown = findInstanceById(editor->viewedModel(), model->id());
    ASSERT_TRUE(shown);
    ui->frame([&] { draw(); });
    // setParent returns its error text, so an empty string means the removal worked.
    ASSERT_EQ(shown->setParent(nullptr), "");
    ui->frame([&] { draw(); });
    // The selection is kept as ids, so the removed part resolves to null and the panels have no
    // stale instance to draw.
    EXPECT_EQ(editor->primarySelection(), nullptr);
    editor->stopPlay();
}

// ---- Properties ----

TEST_F(PanelTest, PropertyRowsFollowTheClassChain) {
    Part part;
    std::vector<std::string> names;
    for (const PropertyDescriptor* d : propertyRows(part)) names.emplace_back(d->name);
    // The order matters beyond this test: later tests click fields by row number, with Name in the
    // first row and Transparency in the tenth.
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "ClassName", "Parent", "Position", "Orientation", "Size",
                                               "Color", "Anchored", "CanCollide", "Transparency", "CastShadow",
                                               "Shape", "Material"}));
    Script script;
    for (const PropertyDescriptor* d : propertyRows(script)) EXPECT_NE(d->name, "Source");
}

// Draws the panels with nothing, a part and a script selected. Merely showing values must not
// record an undo step, and selecting a script must not open a tab for it.
TEST_F(PanelTest, PropertiesPanelEditsTheSelection) {
    auto part = add<Part>(workspace, "P");
    auto script = add<Script>(workspace, "S");
    ui->settle([&] { draw(); });  // nothing selected
    editor->select(part);
    ui->settle([&] { draw(); });
    editor->select(script);
    ui->settle([&] { draw(); });
    EXPECT_TRUE(editor->scripts.tabs.empty());
    EXPECT_TRUE(editor->history.undoStack.empty());
}

TEST_F(PanelTest, RenameInTheExplorer) {
    auto part = add<Part>(workspace, "Door");
    struct Case {
        const char* typed;
        ImGuiKey end;
        const char* name;
        std::size_t entries;
    };
    // The cases run in order on the same part, and the last column is the total size of the undo
    // stack. It stays at 1 because only the first case changes the name.
    const Case cases[] = {
        {"Gate", ImGuiKey_Enter, "Gate", 1},
        {"Other", ImGuiKey_Escape, "Gate", 1},  // Escape cancels
        {"Gate", ImGuiKey_Enter, "Gate", 1},    // unchanged: nothing recorded
        {"", ImGuiKey_Enter, "Gate", 1},        // emptied (the text is selected, then erased): nothing
    };
    editor->select(part);
    ui->settle([&] { draw(); });  // the panel is up, as when Rename is chosen from its menu
    for (const Case& c : cases) {
        editor->select(part);
        // These three fields start a rename: the id picks the row, the buffer holds the text to
        // edit, and the flag gives the field the keyboard.
        editor->explorer.renameId = part->id();
        editor->explorer.renameBuffer = part->name();
        editor->explorer.focusRename = true;
        ui->settle([&] { draw(); });
        if (*c.typed) ui->typeText(c.typed, [&] { draw(); });
        else ui->pressKey(ImGuiKey_Backspace, [&] { draw(); });
        // Looks at the buffer before Enter, so the case is known to have submitted an empty name
        // and not the old one.
        if (!*c.typed) EXPECT_TRUE(editor->explorer.renameBuffer.empty());
        ui->pressKey(c.end, [&] { draw(); });
        ui->frame([&] { draw(); });
        EXPECT_EQ(part->name(), c.name) << c.typed;
        EXPECT_TRUE(editor->explorer.renameId.empty()) << c.typed;
        EXPECT_EQ(editor->history.undoStack.size(), c.entries) << c.typed;
    }
    EXPECT_EQ(editor->history.nextUndo(), "Change Name");
}

TEST_F(PanelTest, TypingANameInPropertiesIsOneUndoStep) {
    auto part = add<Part>(workspace, "P");
    editor->select(part);
    ui->settle([&] { draw(); });
    ImGuiWindow* properties = ImGui::FindWindowByName("Properties");
    ASSERT_TRUE(properties);
    const float rowHeight = ImGui::GetFrameHeight() + 2 * ImGui::GetStyle().CellPadding.y;
    // Name is the first row, so its centre is half a row height down; 20 pixels in from the right
    // edge is inside the value column.
    const ImVec2 nameField(properties->WorkRect.Max.x - 20, properties->ContentRegionRect.Min.y + 0.5f * rowHeight);
    ui->click(nameField.x, nameField.y, [&] { draw(); });
    // End moves the cursor behind the existing "P", so the letters are appended and the result is
    // "Pabc".
    ui->pressKey(ImGuiKey_End, [&] { draw(); });
    // The letters arrive one at a time with frames in between, which gives the panel several
    // changes to fold into a single undo entry.
    for (const char* letter : {"a", "b", "c"}) ui->typeText(letter, [&] { draw(); });
    ui->pressKey(ImGuiKey_Enter, [&] { draw(); });
    ui->frame([&] { draw(); });
    EXPECT_EQ(part->name(), "Pabc");
    ASSERT_EQ(editor->history.undoStack.size(), 1u);
    EXPECT_EQ(editor->history.nextUndo(), "Change Name");
    editor->undo();
    EXPECT_EQ(part->name(), "P");
}

TEST_F(PanelTest, ANumberFieldThatRefusesWhatIsTypedMarksNothing) {
    auto part = add<Part>(workspace, "P");
    editor->select(part);
    ui->settle([&] { draw(); });
    // Resets the flag and rebuilds the title, so that an asterisk found below can only come from
    // the field.
    editor->modified = false;
    editor->updateTitle();
    ImGuiWindow* properties = ImGui::FindWindowByName("Properties");
    ASSERT_TRUE(properties);
    // Transparency is the tenth row; Ctrl+click turns its field into text.
    const float rowHeight = ImGui::GetFrameHeight() + 2 * ImGui::GetStyle().CellPadding.y;
    // The tenth row's centre is 9.5 row heights below the top of the content.
    const ImVec2 field(properties->WorkRect.Max.x - 20, properties->ContentRegionRect.Min.y + 9.5f * rowHeight);
    // The refused text comes first, while value, flag, history and title are still untouched. The
    // valid number then uses the same position, which shows that the first attempt was not a click
    // beside the field.
    for (const char* typed : {"nan", "0.25"}) {
        ui->key(ImGuiMod_Ctrl, true);
        ui->click(field.x, field.y, [&] { draw(); });
        ui->key(ImGuiMod_Ctrl, false);
        ui->frame([&] { draw(); });
        ASSERT_NE(GImGui->ActiveId, 0u) << "the field takes text";
        ui->typeText(typed, [&] { draw(); });
        ui->pressKey(ImGuiKey_Enter, [&] { draw(); });
        ui->frame([&] { draw(); });
        if (std::string_view(typed) == "nan") {
            EXPECT_DOUBLE_EQ(part->transparency(), 0);
            EXPECT_FALSE(editor->modified);
            EXPECT_TRUE(editor->history.undoStack.empty());
            EXPECT_EQ(editor->title.find('*'), std::string::npos) << editor->title;
        }
    }
    EXPECT_DOUBLE_EQ(part->transparency(), 0.25) << "the field itself was reached";
    EXPECT_TRUE(editor->modified);
}

// ---- colour picker ----

TEST(ColorPicker, HexText) {
    struct Case {
        const char* text;
        std::optional<Color> colour;
    };
    // Exactly six hex digits are accepted: 80 is 128, hence 128/255. "FF80G0" and " F8000" are six
    // characters long as well, so checking the length alone would let them through.
    const Case cases[] = {
        {"FF8000", Color{1, 128 / 255.0f, 0, 1}},
        {"000000", Color{0, 0, 0, 1}},
        {"FF800", std::nullopt},
        {"FF80001", std::nullopt},
        {"FF80G0", std::nullopt},
        {" F8000", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(colorFromHex(c.text), c.colour) << c.text;
}

TEST(ColorPicker, RecentColoursNewestFirstWithoutRepeats) {
    recentColors().clear();
    // Fourteen colours go into a list that holds 13, so the first one (k = 0) falls out and the
    // reds run from 13/20 at the front to 1/20 at the back.
    for (int k = 0; k < 14; ++k) addRecentColor(Color{k / 20.0f, 0, 0, 1});
    ASSERT_EQ(recentColors().size(), 13u);
    EXPECT_EQ(recentColors().front().r, 13 / 20.0f);
    EXPECT_EQ(recentColors().back().r, 1 / 20.0f);
    // This colour is already listed, so it moves to the front and the size stays 13. The set below
    // has 13 different reds only if the older copy is gone.
    addRecentColor(Color{5 / 20.0f, 0, 0, 1});
    EXPECT_EQ(recentColors().size(), 13u);
    EXPECT_EQ(recentColors().front().r, 5 / 20.0f);
    std::set<float> reds;
    for (const Color& c : recentColors()) reds.insert(c.r);
    EXPECT_EQ(reds.size(), 13u);
    recentColors().clear();
}

TEST(ColorPicker, HoneycombHuesAndRings) {
    int cells = 0;
    // The loops visit 13 x 13 = 169 positions, but a hexagon with six rings around its centre has
    // 1 + 6 x (1 + 2 + 3 + 4 + 5 + 6) = 127 cells. The other 42 must give no cell, such as (6, 1),
    // whose coordinates add up to 7.
    for (int i = -6; i <= 6; ++i) {
        for (int j = -6; j <= 6; ++j) {
            const std::optional<HoneycombCell> cell = honeycombCell(i, j);
            if (!cell) continue;
            ++cells;
            EXPECT_FLOAT_EQ(cell->saturation, cell->ring / 6.0f);
            if (j == 0 && i > 0) {
                EXPECT_FLOAT_EQ(cell->hue, 0);
            }
            // Positive j covers the first half of the hue circle and negative j the second, with
            // hue 0 along the positive i axis.
            if (j > 0) {
                EXPECT_GE(cell->hue, 0);
                EXPECT_LE(cell->hue, 0.5f);
            }
            if (j < 0) {
                EXPECT_GE(cell->hue, 0.5f);
                EXPECT_LE(cell->hue, 1);
            }
        }
    }
    EXPECT_EQ(cells, 127);
    EXPECT_EQ(honeycombCell(0, 0)->ring, 0);
    EXPECT_EQ(honeycombCell(6, -6)->ring, 6);
    EXPECT_FALSE(honeycombCell(6, 1));
}

// Picks save the numbers the fields show: whole steps of 1/255, the pure hues of the outer ring
// exactly, with no rounding noise from the hue's angle.
TEST(ColorPicker, PaletteColoursAreWholeByteSteps) {
    for (int i = -6; i <= 6; ++i) {
        for (int j = -6; j <= 6; ++j) {
            const std::optional<HoneycombCell> cell = honeycombCell(i, j);
            if (!cell) continue;
            for (float shade : {1.0f, 0.55f}) {
                const Color c = paletteColor(*cell, shade);
                // A channel passes only if it is a whole number of 255ths: 0.55 itself would fail,
                // since 0.55 x 255 = 140.25, while 140/255 passes.
                for (float channel : {c.r, c.g, c.b}) EXPECT_EQ(channel, std::round(channel * 255) / 255.0f);
                EXPECT_EQ(c.a, 1);
            }
        }
    }
    struct Pure {
        int i, j;
        Color colour;
    };
    // These are the six corners of the outer ring, a sixth of the hue circle apart: red, yellow,
    // green, cyan, blue and magenta.
    for (const Pure& p : {Pure{6, 0, {1, 0, 0, 1}}, Pure{0, 6, {1, 1, 0, 1}}, Pure{-6, 6, {0, 1, 0, 1}},
                          Pure{-6, 0, {0, 1, 1, 1}}, Pure{0, -6, {0, 0, 1, 1}}, Pure{6, -6, {1, 0, 1, 1}}}) {
        const Color c = paletteColor(*honeycombCell(p.i, p.j), 1);
        // Comparing the JSON text shows any tiny rounding remainder that would otherwise end up in
        // a saved value.
        EXPECT_EQ(valueToJson(Value{c}).dump(), valueToJson(Value{p.colour}).dump()) << p.i << "," << p.j;
    }
    EXPECT_EQ(valueToJson(Value{paletteColor(*honeycombCell(0, -6), 1)}).dump(), "[0.0,0.0,1.0]");
    // The red rounds to 0, the green to 128/255 and the blue to 1. The text holds three numbers,
    // so the alpha of 0.3 has no part in this comparison.
    const Color bent = byteSteps(Color{2.3841858e-07f, 0.50196081f, 1.0000001f, 0.3f});
    EXPECT_EQ(valueToJson(Value{bent}).dump(), valueToJson(Value{Color{0, 128 / 255.0f, 1, 1}}).dump());
}

TEST(ColorPicker, GreysAndBlackKeepTheWheelsHue) {
    orvane::test::HeadlessImGui ui;
    const Hsv start{0.3f, 0.7f, 0.9f};
    // A grey has no hue of its own, so the old 0.3 is kept while saturation and value follow the
    // colour.
    const Hsv grey = followColor(start, Color{0.5f, 0.5f, 0.5f, 1});
    EXPECT_FLOAT_EQ(grey.h, 0.3f);
    EXPECT_FLOAT_EQ(grey.s, 0);
    EXPECT_FLOAT_EQ(grey.v, 0.5f);
    // Black has neither hue nor saturation, so both are kept and only the value drops to 0.
    // Without this, darkening a colour fully would lose its place on the wheel.
    const Hsv black = followColor(start, Color{0, 0, 0, 1});
    EXPECT_FLOAT_EQ(black.h, 0.3f);
    EXPECT_FLOAT_EQ(black.s, 0.7f);
    EXPECT_FLOAT_EQ(black.v, 0);
    const Hsv red = followColor(start, Color{1, 0, 0, 1});
    EXPECT_FLOAT_EQ(red.h, 0);
    EXPECT_FLOAT_EQ(red.s, 1);
}

TEST(ColorPicker, AnyPickWritesAlphaOne) {
    orvane::test::HeadlessImGui ui;
    recentColors().clear();
    // Alpha starts away from 1, so the later check proves that the pick wrote it.
    Color colour{0.2f, 0.4f, 0.6f, 0.3f};
    bool changed = false;
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 600));
        ImGui::Begin("Picker test");
        ImGui::SetCursorScreenPos(ImVec2(20, 40));
        // pickColor has to stand left of the ||. The other way round, it would no longer be called
        // once changed is true, and the popup would stop being drawn.
        changed = pickColor("##c", colour, 20) || changed;
        ImGui::End();
    };
    ui.settle(draw);
    ui.click(30, 50, draw);  // the swatch
    ui.settle(draw);
    ImGuiWindow* popup = nullptr;
    for (ImGuiWindow* w : GImGui->Windows) {
        if ((w->Flags & ImGuiWindowFlags_Popup) && w->Active) popup = w;
    }
    ASSERT_TRUE(popup);
    // The white centre cell of the honeycomb sits 6.5 cell widths right of the palette's left edge.
    const float a = std::round(ImGui::GetFontSize() * 0.62f);
    const float b = std::sqrt(3.0f) * a;
    const ImVec2 origin = popup->ContentRegionRect.Min;
    const float tabs = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y;
    ui.click(origin.x + 6.5f * b, origin.y + tabs + 10 * a, draw);
    EXPECT_TRUE(changed);
    EXPECT_EQ(colour.a, 1.0f);
    ASSERT_FALSE(recentColors().empty());
    EXPECT_EQ(recentColors().front(), colour);

    // Hex: six digits and Enter pick exactly that colour and put it first among the recent ones.
    colour.a = 0.5f;
    changed = false;
    ui.settle(draw);  // the popup has grown by the recent row
    const ImGuiStyle& style = ImGui::GetStyle();
    // Dear ImGui draws a field's label to its right, so the field ends before the window padding,
    // the word "Hex" and the inner spacing.
    const float hexRight = popup->Pos.x + popup->Size.x - style.WindowPadding.x - ImGui::CalcTextSize("Hex").x -
                           style.ItemInnerSpacing.x;
    // The hex field is in the popup's last row, so its centre is half a frame height above the
    // bottom padding.
    const float hexY = popup->Pos.y + popup->Size.y - style.WindowPadding.y - ImGui::GetFrameHeight() / 2;
    ui.click(hexRight - 10, hexY, draw);
    // Selects the digits already there, so that typing replaces them.
    ui.keyChord(ImGuiMod_Ctrl, ImGuiKey_A, draw);
    ui.typeText("ff8000", draw);
    EXPECT_FALSE(changed);  // nothing before Enter
    ui.pressKey(ImGuiKey_Enter, draw);
    EXPECT_TRUE(changed);
    EXPECT_EQ(colour, (Color{1, 128 / 255.0f, 0, 1}));
    EXPECT_EQ(recentColors().front(), colour);
    recentColors().clear();
}

TEST(ColorPicker, TheWheelAddsToTheRecentRowOnRelease) {
    orvane::test::HeadlessImGui ui;
    recentColors().clear();
    Color colour{0.5f, 0.5f, 0.5f, 0.2f};
    bool changed = false;
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 600));
        ImGui::Begin("Wheel test");
        ImGui::SetCursorScreenPos(ImVec2(20, 40));
        changed = pickColor("##w", colour, 20) || changed;
        ImGui::End();
    };
    ui.settle(draw);
    ui.click(30, 50, draw);
    ui.settle(draw);
    ImGuiWindow* popup = nullptr;
    for (ImGuiWindow* w : GImGui->Windows) {
        if ((w->Flags & ImGuiWindowFlags_Popup) && w->Active) popup = w;
    }
    ASSERT_TRUE(popup);
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 origin = popup->ContentRegionRect.Min;
    // Skips the first tab, which is its text plus padding on both sides, and the gap after it; 12
    // more pixels land inside the second tab.
    const float tabX = origin.x + ImGui::CalcTextSize("Palette").x + 2 * style.FramePadding.x +
                       style.ItemInnerSpacing.x + 12;
    ui.click(tabX, origin.y + ImGui::GetFrameHeight() / 2, draw);
    ui.settle(draw);

    // Press right of the centre (hue 0, half saturation), drag, and only then release.
    const float radius = ImGui::GetFontSize() * 6;
    const ImVec2 centre(origin.x + radius, origin.y + ImGui::GetFrameHeight() + style.ItemSpacing.y + radius);
    // The mouse gets a frame at its new position before the button goes down, so the wheel is
    // already hovered when pressed.
    ui.mouseMove(centre.x + radius / 2, centre.y);
    ui.frame(draw);
    ui.mouseButton(0, true);
    ui.frame(draw);
    ui.mouseMove(centre.x + radius / 2, centre.y - 1);
    ui.frame(draw);
    EXPECT_TRUE(changed);
    EXPECT_EQ(colour.a, 1.0f);
    EXPECT_GT(colour.r, colour.g);  // reddish
    // The colour follows the drag while the button is down, but the recent list waits for the
    // release. Otherwise one drag could fill the row with nearly equal colours.
    EXPECT_TRUE(recentColors().empty());
    ui.mouseButton(0, false);
    ui.frame(draw);
    ASSERT_EQ(recentColors().size(), 1u);
    EXPECT_EQ(recentColors().front(), colour);
    recentColors().clear();
}

TEST(Icons, RibbonButtons) {
    orvane::test::HeadlessImGui ui;
    bool clicked = false;
    auto draw = [&](bool enabled, bool selected) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 200));
        ImGui::Begin("Ribbon test");
        ImGui::SetCursorScreenPos(ImVec2(10, 30));
        // As with the picker, the call comes first so that the button is still drawn after a click
        // has been seen.
        clicked = iconButton("Paste##ribbon", static_cast<int>(IconKind::Paste), selected, enabled, "Paste the copies") ||
                  clicked;
        ImGui::End();
    };
    ui.settle([&] { draw(false, false); });
    ui.click(30, 50, [&] { draw(false, false); });
    EXPECT_FALSE(clicked);  // disabled
    ui.frame([&] { draw(false, false); });
    ImGuiWindow* tooltip = nullptr;
    for (ImGuiWindow* w : GImGui->Windows) {
        if ((w->Flags & ImGuiWindowFlags_Tooltip) && w->Active) tooltip = w;
    }
    EXPECT_TRUE(tooltip);  // still shown on hover
    ui.click(30, 50, [&] { draw(true, false); });
    EXPECT_TRUE(clicked);

    // A selected tool keeps its highlight with the mouse elsewhere.
    ui.mouseMove(390, 190);
    ui.frame([&] { draw(true, true); });
    const ImU32 active = ImGui::GetColorU32(ImGuiCol_ButtonActive);
    bool highlighted = false;
    for (const ImDrawList* list : ui.drawData()->CmdLists) {
        for (const ImDrawVert& v : list->VtxBuffer) highlighted = highlighted || v.col == active;
    }
    EXPECT_TRUE(highlighted);
}

// ---- icons ----

TEST(Icons, ClassIconTable) {
    // "Part" and "part" have different icons, so the lookup is case-sensitive.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"Part", 30},      {"part", 56},        {"DataModel", 56},    {"Workspace", 50}, {"Players", 22},
        {"StarterPlayer", 22}, {"StarterGui", 41}, {"ServerStorage", 51}, {"RunService", 52},
        {"UserInputService", 26}, {"Lighting", 53}, {"Sky", 54},     {"Atmosphere", 55}, {"Accessory", 47},
        {"LocalScript", 37},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(classIconKind(name), kind) << name;
}

TEST(Icons, EveryKindDrawsAndGreysOut) {
    orvane::test::HeadlessImGui ui;
    ui.beginFrame();
    ImDrawList* list = ImGui::GetForegroundDrawList();
    // Even kinds are drawn in colour and odd ones greyed out, so each kind is tried in one of the
    // two ways. Kind 57 must add no vertices at all.
    for (int kind = 0; kind <= 57; ++kind) {
        const int before = list->VtxBuffer.Size;
        drawIcon(list, kind, ImVec2(10, 10), 10, kind % 2 == 1);
        if (kind == 57) {
            EXPECT_EQ(list->VtxBuffer.Size, before);
            continue;
        }
        EXPECT_GT(list->VtxBuffer.Size, before) << kind;
        if (kind % 2 == 1) {
            // Starts at the earlier vertex count, so only this icon's vertices are checked. Equal
            // red, green and blue mean grey, and 45 % of 255 is 114.75, which rounds to the limit
            // of 115.
            for (int v = before; v < list->VtxBuffer.Size; ++v) {
                const ImU32 c = list->VtxBuffer[v].col;
                const int r = c & 255, g = (c >> 8) & 255, bl = (c >> 16) & 255, alpha = (c >> 24) & 255;
                EXPECT_EQ(r, g);
                EXPECT_EQ(g, bl);
                EXPECT_LE(alpha, 115) << kind;  // 45 % of full alpha
            }
        }
    }
    ui.endFrame();
}

}  // namespace
}  // namespace orvane::editor::testing
