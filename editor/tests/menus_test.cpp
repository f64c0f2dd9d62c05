// The menus, the ribbon and the keyboard shortcuts, driven through a headless Dear ImGui context:
// keys are pressed as synthetic events, menu items and ribbon buttons are chosen the way keyboard
// navigation activates them (a disabled item cannot be chosen and leaves its menu open).

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cstring>
#include <set>

#include "editor/menus.h"
#include "editor/tests/editor_fixture.h"
#include "editor/tests/imgui_ids.h"
#include "engine/core/part.h"
#include "engine/core/script.h"

namespace orvane::editor::testing {
namespace {

using log::Level;

// Returns the first window whose name contains the text, or null. Dear ImGui builds a child
// window's name from its parent's name, its own label and a hash, so an exact lookup would need
// the whole composed string.
ImGuiWindow* windowNamed(std::string_view part) {
    for (ImGuiWindow* window : GImGui->Windows) {
        if (std::string_view(window->Name).find(part) != std::string_view::npos) return window;
    }
    return nullptr;
}

// Fixture with one selectable part in the workspace. Commands go in through widget ids or key
// events, a frame is drawn so the UI can take them, and the tests then read the editor's state.
// Ids are hashed from labels, so renaming a menu, item or button means changing the label here
// too.
class MenusTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        workspace = editor->project.dataModel->workspace();
        block = std::make_shared<Part>();
        block->setName("Block");
        block->setPosition({0, 4, 0});
        block->setSize({4, 1, 2});
        block->setParent(workspace);
        // The windows must have been drawn before a test starts, since the helpers look them up by
        // name and a window exists only after its first Begin.
        ui->settle([this] { editor->drawUI(); });
    }

    void draw() { editor->drawUI(); }

    // Activates the item with this id in the next frame, as keyboard navigation would.
    void activate(ImGuiID id, bool preferInput = false) {
        // ActivateItemByID writes to the current context, so the fixture's own context has to be
        // current first.
        ImGui::SetCurrentContext(ui->context());
        // This only records a request. The item picks it up when it is next submitted, hence the
        // frame at the end.
        ImGui::ActivateItemByID(id);
        // Has to follow ActivateItemByID, which resets the flags. With PreferInput a field opens
        // for typing instead of being treated like a click.
        if (preferInput) GImGui->NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
        frame();
    }

    // Dear ImGui names menu popups by depth, so each top-level menu uses the same window. That
    // window object outlives the menu, which is why finding it is not enough and Active is checked
    // as well.
    bool menuOpen() {
        ImGuiWindow* menu = ImGui::FindWindowByName("###Menu_00");
        return menu && menu->Active;
    }

    // Opens the menu and chooses the item; true when the item was taken (the menu closed).
    bool choose(const char* menu, const char* item) {
        ImGuiWindow* bar = ImGui::FindWindowByName("##MainMenuBar");
        if (!bar) return false;
        // The empty last part is needed because Dear ImGui pushes the menu's label as an id and
        // submits the clickable element inside it with an empty label. Menu items are built the
        // same way.
        activate(idIn(bar->ID, {"##MenuBar", menu, ""}));
        if (!menuOpen()) {
            ADD_FAILURE() << "menu " << menu << " did not open";
            return false;
        }
        activate(idIn(ImGui::FindWindowByName("###Menu_00")->ID, {item, ""}));
        // In the frame that takes the item the popup was still submitted and so still counts as
        // active; only the next frame shows whether it closed.
        frame();
        const bool taken = !menuOpen();
        // A refused item leaves the menu open, and an open menu would swallow the keys of whatever
        // the test does next.
        if (!taken) ui->pressKey(ImGuiKey_Escape, [this] { draw(); });
        return taken;
    }

    // The items of the menu the mouse can take, found by moving over the open menu: a disabled
    // item never shows hovered.
    std::set<ImGuiID> enabledItems(const char* menu) {
        std::set<ImGuiID> ids;
        ImGuiWindow* bar = ImGui::FindWindowByName("##MainMenuBar");
        activate(idIn(bar->ID, {"##MenuBar", menu, ""}));
        frame();  // the menu takes its size
        ImGuiWindow* popup = ImGui::FindWindowByName("###Menu_00");
        // An empty set also results when the menu did not open, so a test that only checks for
        // absent items should first check that some item is present.
        if (!menuOpen()) return ids;
        const ImVec2 pos = popup->Pos;
        const ImVec2 size = popup->Size;
        // Steps of 4 pixels are finer than a menu row is high, so a row is met several times; the
        // set drops the repeats.
        for (float y = pos.y + 2; y < pos.y + size.y; y += 4) {
            ui->mouseMove(pos.x + size.x / 2, y);
            // Hovering is worked out while the items are submitted, so each mouse position needs
            // its own frame.
            frame();
            // Dear ImGui sets HoveredId for disabled items too and marks them with a separate
            // flag, so both have to be tested.
            if (GImGui->HoveredId && !GImGui->HoveredIdIsDisabled) ids.insert(GImGui->HoveredId);
        }
        // Dear ImGui reads -FLT_MAX as "no mouse", so nothing stays hovered in later frames.
        ui->mouseMove(-FLT_MAX, -FLT_MAX);
        ui->pressKey(ImGuiKey_Escape, [this] { draw(); });
        return ids;
    }
    // A window's id is the hash of its name, so item ids can be computed while no menu is open.
    // The result matches what enabledItems() collects, for any top-level menu.
    static ImGuiID menuItemId(const char* item) { return idIn(ImHashStr("###Menu_00"), {item, ""}); }

    ImGuiWindow* ribbon() { return windowNamed("/##ribbon_"); }

    // Brings a tab to the front. Buttons of a hidden tab are not submitted and cannot be
    // activated, so this comes before press() for that tab.
    void showTab(const char* tab) {
        // A failed ASSERT in a helper returns from the helper only; the calling test carries on.
        ASSERT_NE(ribbon(), nullptr);
        activate(idIn(ribbon()->ID, {"##ribbon-tabs", tab}));
        // The tab bar applies a newly chosen tab at its next layout, so the contents appear one
        // frame later.
        frame();
    }
    // Clicks a ribbon button of the tab on show.
    void press(const char* tab, const char* button) {
        ImGuiWindow* child = ribbon();
        ASSERT_NE(child, nullptr);
        // The tab's label is part of the path, so buttons with the same label on two tabs have
        // different ids.
        activate(idIn(child->ID, {"##ribbon-tabs", tab, button, "##button"}));
    }
    // These buttons sit outside the tab bar: their path has no tab in it, and they can be pressed
    // whichever tab is on show.
    void pressCorner(const char* button) { activate(idIn(ribbon()->ID, {button, "##button"})); }

    void chord(ImGuiKey modifier, ImGuiKey key) { ui->keyChord(modifier, key, [this] { draw(); }); }
    void key(ImGuiKey key) { ui->pressKey(key, [this] { draw(); }); }

    std::size_t workspaceCount() const { return workspace->children().size(); }

    // The workspace of the project open at set-up. It is not refreshed when a test replaces the
    // project, which lets a test tell the old game from the new one.
    std::shared_ptr<Instance> workspace;
    std::shared_ptr<Part> block;
};

// ---------------------------------------------------------------------------------------------
// Keys

TEST_F(MenusTest, CtrlShortcutsRunTheirCommands) {
    editor->select(block);
    const std::size_t before = workspaceCount();

    chord(ImGuiMod_Ctrl, ImGuiKey_C);
    EXPECT_EQ(editor->clipboard.size(), 1u);
    chord(ImGuiMod_Ctrl, ImGuiKey_V);
    EXPECT_EQ(workspaceCount(), before + 1);
    chord(ImGuiMod_Ctrl, ImGuiKey_D);
    EXPECT_EQ(workspaceCount(), before + 2);

    chord(ImGuiMod_Ctrl, ImGuiKey_A);
    EXPECT_EQ(editor->selection.size(), workspaceCount());
    // Back to the block alone, otherwise Ctrl+G would group everything that Ctrl+A selected.
    editor->select(block);
    chord(ImGuiMod_Ctrl, ImGuiKey_G);
    ASSERT_TRUE(block->parent());
    EXPECT_EQ(block->parent()->className(), "Model");
    // Nothing is selected again in between, so this also relies on Group leaving a selection that
    // Ungroup can work on.
    chord(ImGuiMod_Ctrl, ImGuiKey_U);
    EXPECT_EQ(block->parent(), workspace);

    editor->select(block);
    chord(ImGuiMod_Ctrl, ImGuiKey_X);
    // A null parent means the part is out of the tree. The fixture's pointer keeps the object
    // alive, so the undo below can be checked to bring back this very part and not a copy.
    EXPECT_EQ(block->parent(), nullptr);
    chord(ImGuiMod_Ctrl, ImGuiKey_Z);  // the cut comes back
    EXPECT_EQ(block->parent(), workspace);
    // chord() holds one modifier, so Shift is pressed separately around it and must be released,
    // or the later chords would carry it too.
    ui->key(ImGuiMod_Shift, true);
    chord(ImGuiMod_Ctrl, ImGuiKey_Z);  // and goes again with Shift
    ui->key(ImGuiMod_Shift, false);
    EXPECT_EQ(block->parent(), nullptr);
    // Undo restores the part, Ctrl+Y cuts it again, and the last undo puts it back for the checks
    // that follow.
    chord(ImGuiMod_Ctrl, ImGuiKey_Z);
    chord(ImGuiMod_Ctrl, ImGuiKey_Y);
    EXPECT_EQ(block->parent(), nullptr);
    chord(ImGuiMod_Ctrl, ImGuiKey_Z);
    ASSERT_EQ(block->parent(), workspace);

    const struct {
        ImGuiKey key;
        Tool tool;
    } tools[] = {{ImGuiKey_2, Tool::Move}, {ImGuiKey_3, Tool::Scale}, {ImGuiKey_4, Tool::Rotate}, {ImGuiKey_1, Tool::Select}};
    // Select comes last, when Rotate is active, so a dead Ctrl+1 cannot pass unnoticed.
    for (const auto& t : tools) {
        chord(ImGuiMod_Ctrl, t.key);
        EXPECT_EQ(editor->viewport.tool, t.tool);
    }
    chord(ImGuiMod_Ctrl, ImGuiKey_L);
    EXPECT_TRUE(editor->viewport.localAxes);
    chord(ImGuiMod_Ctrl, ImGuiKey_L);
    EXPECT_FALSE(editor->viewport.localAxes);
}

// The block is 4 x 1 x 2. Ctrl+R makes its world extents 2 x 1 x 4, so half of x is 1, which is
// size.z / 2. Ctrl+T then swaps y and z, giving 2 x 4 x 1, so half of y is 2, which is size.x / 2.
// The bounds are compared, not size(), because turning a part leaves its own size alone.
TEST_F(MenusTest, TurningKeysLeaveASurfaceDragToTheDrag) {
    editor->select(block);
    const Vec3 size = block->size();
    chord(ImGuiMod_Ctrl, ImGuiKey_R);  // a quarter turn about the vertical axis swaps x and z
    EXPECT_NEAR(partsBounds({block}).halfSize().x, size.z / 2, 1e-3f);
    chord(ImGuiMod_Ctrl, ImGuiKey_T);  // then about x: the old width stands up
    EXPECT_NEAR(partsBounds({block}).halfSize().y, size.x / 2, 1e-3f);

    // While parts slide over a surface the drag tool turns them; the key handler leaves them.
    editor->viewport.mouseMode = MouseMode::DraggingParts;
    const Vec3 turned = block->orientation();
    // Only the key handler runs in these frames, not the whole UI, so no viewport code can act on
    // the pretended drag and blur the result.
    for (ImGuiKey turn : {ImGuiKey_R, ImGuiKey_T}) ui->keyChord(ImGuiMod_Ctrl, turn, [this] { editor->handleShortcuts(); });
    EXPECT_EQ(block->orientation(), turned);
}

TEST_F(MenusTest, PlainKeys) {
    editor->select(block);
    key(ImGuiKey_F2);
    EXPECT_EQ(editor->explorer.renameId, block->id());
    EXPECT_EQ(editor->explorer.renameBuffer, "Block");
    // Ends the rename by hand, so that no rename field is left to take the keys that follow.
    editor->explorer.renameId.clear();

    // F frames the selection, but not while the camera is being dragged.
    editor->viewport.cameraDragging = true;
    const Vec3 start = editor->viewport.camera.position;
    key(ImGuiKey_F);
    EXPECT_EQ(editor->viewport.camera.position, start);
    editor->viewport.cameraDragging = false;
    key(ImGuiKey_F);
    EXPECT_NE(editor->viewport.camera.position, start);

    // Escape selects nothing, unless the play view drives a character.
    editor->playing.followCharacter = true;
    // One selected part must survive this Escape; the same key clears it once the character is no
    // longer followed.
    key(ImGuiKey_Escape);
    EXPECT_EQ(editor->selection.size(), 1u);
    editor->playing.followCharacter = false;
    key(ImGuiKey_Escape);
    EXPECT_TRUE(editor->selection.empty());

    for (ImGuiKey deleteKey : {ImGuiKey_Delete, ImGuiKey_Backspace}) {
        // Each key gets its own part, as the first one is already gone. The local pointer keeps it
        // alive so its parent can still be read after the deletion.
        auto doomed = std::make_shared<Part>();
        doomed->setParent(workspace);
        editor->select(doomed);
        key(deleteKey);
        EXPECT_EQ(doomed->parent(), nullptr);
    }
}

TEST_F(MenusTest, F5PlaysAndStops) {
    chord(ImGuiMod_Shift, ImGuiKey_F5);  // nothing to stop
    EXPECT_FALSE(editor->isPlaying());
    // The missing log line shows that the stop command did not run at all, which isPlaying() alone
    // could not tell.
    EXPECT_FALSE(log.has(Level::Info, "Stopped"));
    key(ImGuiKey_F5);
    EXPECT_TRUE(editor->isPlaying());
    key(ImGuiKey_F5);
    EXPECT_FALSE(editor->isPlaying());
    key(ImGuiKey_F5);
    chord(ImGuiMod_Shift, ImGuiKey_F5);
    EXPECT_FALSE(editor->isPlaying());
}

TEST_F(MenusTest, NewProjectWaitsForTheQuestionOnlyWithUnsavedChanges) {
    editor->markModified();
    chord(ImGuiMod_Ctrl, ImGuiKey_N);
    EXPECT_EQ(editor->pendingAction, NewProjectAction);
    EXPECT_EQ(block->parent(), workspace);  // still the same game

    key(ImGuiKey_Escape);  // the question is cancelled
    // Cleared directly so that the second Ctrl+N meets a project without unsaved changes and goes
    // ahead at once.
    editor->modified = false;
    frame();
    chord(ImGuiMod_Ctrl, ImGuiKey_N);
    EXPECT_EQ(editor->pendingAction, NoAction);
    // The fixture still owns the old workspace, so its address cannot be reused and unequal
    // pointers do mean a new game.
    EXPECT_NE(editor->project.dataModel->workspace(), workspace);
}

// Typing belongs to the text field: only Ctrl+S gets through.
TEST_F(MenusTest, ATextFieldWithFocusKeepsTheKeysButSaving) {
    editor->select(block);
    ImGuiWindow* explorer = ImGui::FindWindowByName("Explorer");
    ASSERT_NE(explorer, nullptr);
    activate(idIn(explorer->ID, {"##filter"}), true);
    // Dear ImGui publishes WantTextInput at the start of the frame after the field asked for it.
    frame();
    // Without this precondition the checks below would pass or fail for reasons that have nothing
    // to do with focus.
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);

    const std::size_t before = workspaceCount();
    chord(ImGuiMod_Ctrl, ImGuiKey_D);
    key(ImGuiKey_Delete);
    EXPECT_EQ(workspaceCount(), before);
    EXPECT_EQ(block->parent(), workspace);

    // The answer has to be queued before the key is pressed, because the project has no folder yet
    // and saving asks for one straight away.
    pickerAnswers.push_back(temp.path() / "saved");
    chord(ImGuiMod_Ctrl, ImGuiKey_S);
    EXPECT_EQ(pickerTitles.size(), 1u);
    EXPECT_TRUE(fs::exists(temp.path() / "saved" / "game.json"));
}

// An open menu or question keeps the keys: Escape only closes it, Delete deletes nothing.
TEST_F(MenusTest, AnOpenMenuOrQuestionKeepsTheKeys) {
    // With a part selected, a Delete or Escape that leaked past the menu would show in its parent
    // or in the selection.
    editor->select(block);
    ImGuiWindow* bar = ImGui::FindWindowByName("##MainMenuBar");
    activate(idIn(bar->ID, {"##MenuBar", "Edit", ""}));
    ASSERT_TRUE(menuOpen());
    key(ImGuiKey_Delete);
    key(ImGuiKey_Escape);
    EXPECT_FALSE(menuOpen());
    EXPECT_EQ(block->parent(), workspace);
    EXPECT_EQ(editor->selection.size(), 1u);

    editor->markModified();
    chord(ImGuiMod_Ctrl, ImGuiKey_N);
    ASSERT_EQ(editor->pendingAction, NewProjectAction);
    key(ImGuiKey_Delete);
    EXPECT_EQ(block->parent(), workspace);
    key(ImGuiKey_Escape);  // cancels the question
    EXPECT_EQ(editor->pendingAction, NoAction);
    EXPECT_EQ(editor->selection.size(), 1u);
    // With nothing open any more the same key reaches the editor again, so the earlier checks did
    // not pass merely because Escape was dead.
    key(ImGuiKey_Escape);
    EXPECT_TRUE(editor->selection.empty());
}

// The script editor takes the keys like a text field: Delete edits the script, not the game.
TEST_F(MenusTest, TheScriptEditorKeepsTheKeys) {
    auto script = std::make_shared<Script>();
    script->setSource("print(1)");
    script->setParent(editor->project.dataModel->getService("ServerScriptService"));
    editor->openScript(script);
    ui->settle([this] { draw(); });
    editor->select(block);
    const LayoutRect& centre = editor->regions().centre;
    // Clicks the middle of the centre region, where the open script is shown, to give its text
    // editor the focus.
    ui->click(centre.x + centre.width / 2, centre.y + centre.height / 2, [this] { draw(); });
    ASSERT_TRUE(editor->scripts.tabs[0]->textEditor.focused());
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    key(ImGuiKey_Delete);
    chord(ImGuiMod_Ctrl, ImGuiKey_D);
    EXPECT_EQ(block->parent(), workspace);
    EXPECT_EQ(editor->selection.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Menus

TEST_F(MenusTest, EditMenuFollowsTheSelectionAndTheClipboard) {
    const char* needSelection[] = {"Cut", "Copy", "Duplicate", "Delete", "Group", "Ungroup", "Rename", "Focus Selection"};
    editor->select(nullptr);
    frame();
    std::set<ImGuiID> enabled = enabledItems("Edit");
    // Proves that the menu opened and the sweep found items; otherwise all the checks for absent
    // items would hold for an empty set.
    ASSERT_TRUE(enabled.contains(menuItemId("Select All")));
    for (const char* item : needSelection) EXPECT_FALSE(enabled.contains(menuItemId(item))) << item;
    for (const char* item : {"Paste", "Paste Into", "Undo", "Redo"}) EXPECT_FALSE(enabled.contains(menuItemId(item))) << item;

    // Something copied: Paste is offered, Paste Into only with a selection.
    editor->select(block);
    editor->copySelection();
    editor->select(nullptr);
    frame();
    enabled = enabledItems("Edit");
    EXPECT_TRUE(enabled.contains(menuItemId("Paste")));
    EXPECT_FALSE(enabled.contains(menuItemId("Paste Into")));
    editor->select(block);
    frame();
    enabled = enabledItems("Edit");
    for (const char* item : needSelection) EXPECT_TRUE(enabled.contains(menuItemId(item))) << item;
    EXPECT_TRUE(enabled.contains(menuItemId("Paste Into")));
    // Emptied so that the single entry found after Copy below can only have come from the menu.
    editor->clipboard.clear();
    editor->select(nullptr);
    frame();

    EXPECT_TRUE(choose("Edit", "Select All"));
    EXPECT_EQ(editor->selection.size(), workspaceCount());

    editor->select(block);
    frame();
    EXPECT_TRUE(choose("Edit", "Copy"));
    EXPECT_EQ(editor->clipboard.size(), 1u);
    editor->select(nullptr);
    frame();
    const std::size_t before = workspaceCount();
    EXPECT_TRUE(choose("Edit", "Paste"));
    EXPECT_EQ(workspaceCount(), before + 1);
    // The undo entry names itself in the menu.
    ASSERT_FALSE(editor->history.undoStack.empty());
    // The entry's name is part of the label and therefore of the id, so it has to be read from the
    // history just before choosing; the Redo label is built the same way.
    const std::string undoLabel = "Undo " + editor->history.nextUndo();
    EXPECT_TRUE(choose("Edit", undoLabel.c_str()));
    EXPECT_EQ(workspaceCount(), before);
    EXPECT_TRUE(choose("Edit", ("Redo " + editor->history.nextRedo()).c_str()));
    EXPECT_EQ(workspaceCount(), before + 1);

    editor->select(block);
    frame();
    EXPECT_TRUE(choose("Edit", "Duplicate"));
    // One for the paste that Redo brought back and one for this duplicate.
    EXPECT_EQ(workspaceCount(), before + 2);
    editor->select(block);
    frame();
    EXPECT_TRUE(choose("Edit", "Rename"));
    EXPECT_EQ(editor->explorer.renameId, block->id());
    EXPECT_TRUE(choose("Edit", "Group"));
    EXPECT_EQ(block->parent()->className(), "Model");
    EXPECT_TRUE(choose("Edit", "Ungroup"));
    editor->select(block);
    frame();
    EXPECT_TRUE(choose("Edit", "Delete"));
    EXPECT_EQ(block->parent(), nullptr);
}

// The menu item and the ribbon button are disabled during play, while the shortcut still runs the
// undo command, which refuses with a warning. The log therefore tells a disabled button from a
// command that ran and refused.
TEST_F(MenusTest, UndoIsOfferedNowhereWhilePlayingButCtrlZStillAsks) {
    editor->select(block);
    editor->duplicate();
    frame();
    const ImGuiID undoItem = menuItemId(("Undo " + editor->history.nextUndo()).c_str());
    // Checked before playing starts, so that the id is known to be right when it is missing later.
    EXPECT_TRUE(enabledItems("Edit").contains(undoItem));
    editor->play();
    frame();
    EXPECT_FALSE(enabledItems("Edit").contains(undoItem));
    pressCorner("Undo");
    EXPECT_FALSE(log.has(Level::Warn, "Stop playing to undo"));  // the ribbon's button is disabled
    chord(ImGuiMod_Ctrl, ImGuiKey_Z);
    EXPECT_TRUE(log.has(Level::Warn, "Stop playing to undo"));
    editor->stopPlay();
    frame();
    const std::size_t count = workspaceCount();
    pressCorner("Undo");
    // The duplicate made before playing is undone, so its history entry outlived the play session;
    // Redo then restores the count.
    EXPECT_EQ(workspaceCount(), count - 1);
    pressCorner("Redo");
    EXPECT_EQ(workspaceCount(), count);
}

TEST_F(MenusTest, FileInsertViewAndHelpMenus) {
    const struct {
        const char* className;
    } inserted[] = {{"Part"}, {"Folder"}, {"RemoteEvent"}, {"Sky"}};
    for (const auto& c : inserted) {
        // With the selection cleared, the primary selection read afterwards can only be what the
        // menu inserted.
        editor->select(nullptr);
        frame();
        EXPECT_TRUE(choose("Insert", c.className));
        const InstancePtr made = editor->primarySelection();
        ASSERT_TRUE(made) << c.className;
        EXPECT_EQ(made->className(), c.className);
    }

    EXPECT_TRUE(choose("View", "Output"));
    EXPECT_FALSE(editor->output.shown);
    EXPECT_TRUE(choose("View", "Explorer"));
    EXPECT_FALSE(editor->explorer.shown);
    // Starts with Output and Explorer hidden by the two toggles above, so the reset has something
    // to bring back.
    EXPECT_TRUE(choose("View", "Reset Layout"));
    EXPECT_TRUE(editor->output.shown && editor->explorer.shown && editor->properties.shown);

    EXPECT_TRUE(choose("Help", "Keyboard Shortcuts"));
    EXPECT_TRUE(editor->showShortcuts);
    frame();
    ImGuiWindow* shortcuts = ImGui::FindWindowByName("Keyboard Shortcuts");
    ASSERT_NE(shortcuts, nullptr);
    EXPECT_TRUE(shortcuts->Active);
    EXPECT_FALSE(enabledItems("Help").contains(menuItemId("Check for updates"))) << "not installed with the installer";
    const std::set<ImGuiID> file = enabledItems("File");
    EXPECT_TRUE(file.contains(menuItemId("Save As...")));
    EXPECT_TRUE(file.contains(menuItemId("Asset Manager...")));
    EXPECT_TRUE(choose("File", "Publish to Hub..."));
    EXPECT_TRUE(editor->hub.publishWindow.open);
    EXPECT_TRUE(choose("File", "Asset Manager..."));
    EXPECT_TRUE(editor->hub.assetManager.open);

    pickerAnswers.push_back(temp.path() / "first");
    EXPECT_TRUE(choose("File", "Save"));  // never saved: asks where
    EXPECT_TRUE(fs::exists(temp.path() / "first" / "game.json"));
    pickerAnswers.push_back(temp.path() / "second");
    EXPECT_TRUE(choose("File", "Save As..."));
    EXPECT_EQ(editor->project.folder, temp.path() / "second");
    // No folder is queued for this request; the title alone shows which dialog was asked for.
    EXPECT_TRUE(choose("File", "Open Project..."));
    EXPECT_EQ(pickerTitles.back(), "Open an Orvane project folder");

    // Unsaved changes make New Project and Exit stop at the question, so the pending action can be
    // read before Escape cancels it.
    editor->markModified();
    EXPECT_TRUE(choose("File", "New Project"));
    EXPECT_EQ(editor->pendingAction, NewProjectAction);
    key(ImGuiKey_Escape);  // the question is cancelled
    EXPECT_EQ(editor->pendingAction, NoAction);
    EXPECT_TRUE(choose("File", "Exit"));
    EXPECT_EQ(editor->pendingAction, ExitAction);
    key(ImGuiKey_Escape);
}

// Needs no editor, only the table. The size is asserted first so that the indexes below are in
// range, and a row added or dropped near the top would shift the one checked at index 13.
TEST(ShortcutRows, TwentyFourRowsInOrder) {
    ASSERT_EQ(std::size(ShortcutRows), 24u);
    EXPECT_STREQ(ShortcutRows[0].keys, "Ctrl+Z");
    EXPECT_STREQ(ShortcutRows[13].action, "Select / Move / Scale / Rotate tool");
    EXPECT_STREQ(ShortcutRows[23].action, "New / open project");
}

// ---------------------------------------------------------------------------------------------
// Ribbon

TEST_F(MenusTest, HomeTabButtonsAndSnapping) {
    showTab("Home");
    press("Home", "Copy");
    EXPECT_TRUE(editor->clipboard.empty()) << "nothing selected: Copy is disabled";
    editor->select(block);
    // The buttons get their enabled state when they are drawn, so a changed selection needs a
    // frame before the press.
    frame();
    press("Home", "Copy");
    ASSERT_EQ(editor->clipboard.size(), 1u);
    const std::size_t before = workspaceCount();
    press("Home", "Paste");
    EXPECT_EQ(workspaceCount(), before + 1);
    editor->select(block);
    frame();
    press("Home", "Duplicate");
    EXPECT_EQ(workspaceCount(), before + 2);

    for (const auto& [label, tool] : {std::pair{"Move", Tool::Move}, std::pair{"Scale", Tool::Scale},
                                      std::pair{"Rotate", Tool::Rotate}, std::pair{"Select", Tool::Select}}) {
        press("Home", label);
        EXPECT_EQ(editor->viewport.tool, tool) << label;
    }
    press("Home", "Collisions");
    EXPECT_TRUE(editor->viewport.collisions);
    // The button is labelled with the axes in use, and its id follows the label. After the first
    // press it can only be found as "Local".
    press("Home", "World");
    EXPECT_TRUE(editor->viewport.localAxes);
    press("Home", "Local");
    EXPECT_FALSE(editor->viewport.localAxes);

    editor->select(nullptr);
    frame();
    press("Home", "Part");
    ASSERT_TRUE(editor->primarySelection());
    EXPECT_EQ(editor->primarySelection()->className(), "Part");

    // The step fields keep their ranges: typing 250 leaves 100, typing 0 leaves 0.01.
    ImGuiWindow* child = ribbon();
    const ImGuiID tab = idIn(child->ID, {"##ribbon-tabs", "Home"});
    const struct {
        const char* field;
        const char* typed;
        // Points at the live setting, so each row is compared with the value after its own text
        // was entered.
        float* value;
        float expected;
    } steps[] = {{"##move-step", "250", &editor->viewport.moveStep, 100.0f},
                 {"##move-step", "0", &editor->viewport.moveStep, 0.01f},
                 {"##move-step", "2.5", &editor->viewport.moveStep, 2.5f},
                 {"##rotate-step", "500", &editor->viewport.rotateStep, 180.0f},
                 {"##rotate-step", "0", &editor->viewport.rotateStep, 0.1f}};
    for (const auto& s : steps) {
        activate(idIn(tab, {s.field}), true);
        ui->typeText(s.typed, [this] { draw(); });
        // Enter commits the text; the value is read after one more frame.
        key(ImGuiKey_Enter);
        frame();
        EXPECT_FLOAT_EQ(*s.value, s.expected) << s.field << " " << s.typed;
    }
}

TEST_F(MenusTest, PlayGroupSwitchesViews) {
    showTab("Home");
    press("Home", "Play");
    // An ASSERT, because playing.test is dereferenced below and is meant to exist only during
    // play.
    ASSERT_TRUE(editor->isPlaying());
    press("Home", "Server");
    EXPECT_TRUE(editor->playing.test->showServer);
    press("Home", "Client");
    EXPECT_FALSE(editor->playing.test->showServer);
    press("Home", "Stop");
    EXPECT_FALSE(editor->isPlaying());
}

TEST_F(MenusTest, ModelTabButtons) {
    showTab("Model");
    press("Model", "Group");
    EXPECT_EQ(block->parent(), workspace) << "nothing selected: Group is disabled";
    editor->select(block);
    frame();
    // Read instead of assumed, so the test checks the toggle whatever a new part starts with.
    const bool anchored = block->anchored();
    press("Model", "Anchor");
    EXPECT_NE(block->anchored(), anchored);
    press("Model", "Group");
    EXPECT_EQ(block->parent()->className(), "Model");
    press("Model", "Ungroup");
    EXPECT_EQ(block->parent(), workspace);

    const char* shapes[] = {"Block", "Ball", "Cylinder", "Wedge"};
    // The index doubles as the expected shape value, so the labels must stay in that order: Block
    // 0, Ball 1, Cylinder 2, Wedge 3.
    for (int shape = 0; shape < 4; ++shape) {
        editor->select(nullptr);
        frame();
        press("Model", shapes[shape]);
        auto part = std::dynamic_pointer_cast<Part>(editor->primarySelection());
        ASSERT_TRUE(part) << shapes[shape];
        EXPECT_EQ(static_cast<int>(part->shape()), shape);
        EXPECT_EQ(part->size(), partSizeForShape(shape));
    }
    editor->select(nullptr);
    frame();
    press("Model", "Accessory");
    ASSERT_TRUE(editor->primarySelection());
    EXPECT_EQ(editor->primarySelection()->className(), "Accessory");
    EXPECT_TRUE(editor->primarySelection()->parent()->findFirstChildOfClass("Humanoid")) << "on a character dummy";
    press("Model", "Assets");
    EXPECT_TRUE(editor->hub.assetManager.open);
    press("Model", "Publish");
    EXPECT_TRUE(editor->hub.publishWindow.open);
}

TEST_F(MenusTest, ViewTabTogglesPanels) {
    showTab("View");
    press("View", "Properties");
    EXPECT_FALSE(editor->properties.shown);
    press("View", "Properties");
    EXPECT_TRUE(editor->properties.shown);
    press("View", "Shortcuts");
    EXPECT_TRUE(editor->showShortcuts);
    press("View", "Shortcuts");
    EXPECT_FALSE(editor->showShortcuts);
    editor->output.shown = false;
    frame();
    press("View", "Reset layout");
    // The panel is shown again in the frame of the press, while the layout itself is rebuilt in a
    // later one, which clears the request flag.
    EXPECT_TRUE(editor->output.shown);
    frame();
    EXPECT_FALSE(editor->resetLayout);  // the layout was rebuilt
}

TEST(RibbonSteps, ClampStep) {
    EXPECT_FLOAT_EQ(clampStep(250, 0.01f, 100), 100);
    EXPECT_FLOAT_EQ(clampStep(0, 0.01f, 100), 0.01f);
    EXPECT_FLOAT_EQ(clampStep(-3, 0.1f, 180), 0.1f);
    // NaN compares false with both limits, so a plain clamp would let it through; it has to come
    // out as the lower limit.
    EXPECT_FLOAT_EQ(clampStep(std::numeric_limits<float>::quiet_NaN(), 0.1f, 180), 0.1f);
    EXPECT_FLOAT_EQ(clampStep(42, 0.1f, 180), 42);
}

// "1 stud", never "1 studs": the unit follows the number as the field shows it.
TEST(RibbonSteps, MoveStepUnit) {
    // With %.2g, 1.004 is shown as "1" and so takes the singular, though it is not equal to 1. 0.5
    // is shown as "0.5" and takes the plural.
    const struct {
        float step;
        const char* format;
    } cases[] = {{1, "%.2g stud"}, {1.004f, "%.2g stud"}, {0.5f, "%.2g studs"},
                 {2, "%.2g studs"}, {0.01f, "%.2g studs"}, {100, "%.2g studs"}};
    for (const auto& c : cases) EXPECT_STREQ(moveStepFormat(c.step), c.format) << c.step;
}

}  // namespace
}  // namespace orvane::editor::testing
