// New, open, save and save-as on temporary folders with a stubbed folder picker; the unsaved-changes
// dialog; the title; undo through the editor; play state.

#include <fstream>

#include <imgui.h>
#include <imgui_internal.h>

#include "editor/local_test.h"
#include "editor/title.h"
#include "editor/tests/editor_fixture.h"
#include "engine/core/part.h"
#include "engine/files/recent_projects.h"

namespace orvane::editor::testing {
namespace {

using log::Level;

// Drives an editor without its real program loop: a test acts through the editor's commands or the
// keyboard, then reads the outcome from the title, the log, the undo stack, the recent list and
// the disk. Editor calls such as openProject act at once, while requestAction and confirmClose
// first leave a pending action when there are unsaved changes, and the dialog drawn in the next
// frames settles it. Answers for the folder picker are queued in pickerAnswers before the call
// that needs them; with none queued the picker counts as cancelled. The tests share edits through
// one helper that adds a Part to Workspace, which takes a new project from three children to four.
std::shared_ptr<Instance> workspaceOf(const Project& project) { return project.dataModel->getService("Workspace"); }

// A change made through the editor's own command path.
void editSomething(Editor& editor) {
    // Leaves one undo entry and the modified flag behind when the editor is not playing. A failed
    // ASSERT here returns from this helper alone, so the calling test goes on and fails at its own
    // checks.
    auto part = std::make_shared<Part>();
    ASSERT_EQ(editor.reparent(part, workspaceOf(editor.project), Instance::kAppend), "");
}

// Presses a button of the unsaved-changes dialog (0 Save, 1 Don't Save, 2 Cancel) from the keyboard.
void pressDialogButton(orvane::test::HeadlessImGui& ui, Editor& editor, int button) {
    // Each key press draws the UI through this callback, since ImGui handles navigation keys while
    // the windows are being drawn. For button 2 the keys are Left, Right, Right, Enter.
    auto draw = [&editor] { editor.drawUI(); };
    ui.pressKey(ImGuiKey_LeftArrow, draw);  // shows the keyboard focus on the first button
    for (int i = 0; i < button; ++i) ui.pressKey(ImGuiKey_RightArrow, draw);
    ui.pressKey(ImGuiKey_Enter, draw);
}

// ImGui keeps a window's record after it stops being drawn, so finding the name is not enough.
// Active tells whether the popup was drawn lately, and the null check covers the time before it
// first appeared.
bool unsavedDialogOpen() {
    ImGuiWindow* popup = ImGui::FindWindowByName("Unsaved changes");
    return popup && popup->Active;
}

// The arguments are the name, whether there are changes, and whether the game is playing. With
// both flags set the star stays attached to the name and "(Playing)" follows it.
TEST(WindowTitle, Texts) {
    EXPECT_EQ(windowTitle("Untitled", false, false), "Untitled - Orvane Editor");
    EXPECT_EQ(windowTitle("My Game", true, false), "My Game* - Orvane Editor");
    EXPECT_EQ(windowTitle("My Game", false, true), "My Game (Playing) - Orvane Editor");
    EXPECT_EQ(windowTitle("My Game", true, true), "My Game* (Playing) - Orvane Editor");
}

TEST_F(EditorTest, TitleFollowsTheProjectTheChangesAndPlay) {
    EXPECT_EQ(editor->title, "Untitled - Orvane Editor");
    // The title string is checked in any case; the native title can be compared only when the
    // fixture has a window.
    if (window.handle) {
        EXPECT_STREQ(SDL_GetWindowTitle(window.handle), "Untitled - Orvane Editor");
    }
    editSomething(*editor);
    EXPECT_EQ(editor->title, "Untitled* - Orvane Editor");

    editor->play();
    EXPECT_EQ(editor->title, "Untitled* (Playing) - Orvane Editor");
    // The earlier edit left the flag set, so it is cleared first. Otherwise the check after
    // markModified could not tell a refused change from an old one. The cleared flag is also why
    // the title after stopPlay has no star.
    editor->modified = false;
    editor->markModified();  // changes while playing add no "*"
    EXPECT_FALSE(editor->modified);
    editor->stopPlay();
    EXPECT_EQ(editor->title, "Untitled - Orvane Editor");
    EXPECT_TRUE(log.has(Level::Info, "Playing"));
    EXPECT_TRUE(log.has(Level::Info, "Stopped"));
}

TEST_F(EditorTest, UndoAndRedoGoThroughTheEditor) {
    editSomething(*editor);
    // Three children come with the new project and the fourth is the added Part. The ASSERT makes
    // sure the counts of 3 after undo and 4 after redo mean something.
    ASSERT_EQ(workspaceOf(editor->project)->children().size(), 4u);
    // Cleared so that the check after undo proves that undoing counts as a change by itself.
    editor->modified = false;
    editor->undo();
    EXPECT_EQ(workspaceOf(editor->project)->children().size(), 3u);
    EXPECT_TRUE(editor->modified);
    editor->redo();
    EXPECT_EQ(workspaceOf(editor->project)->children().size(), 4u);

    editor->play();
    // Taken after play has started, so the comparisons below measure what undo, redo and reparent
    // do during play and not what starting it does.
    const std::size_t entries = editor->history.undoStack.size();
    editor->undo();
    editor->redo();
    EXPECT_TRUE(log.has(Level::Warn, "Stop playing to undo"));
    EXPECT_EQ(editor->history.undoStack.size(), entries);
    EXPECT_EQ(workspaceOf(editor->project)->children().size(), 4u);
    // Moves while playing happen but are not recorded.
    auto part = std::make_shared<Part>();
    // An empty string means the move succeeded. The move takes effect in the running game although
    // the undo stack keeps its size.
    EXPECT_EQ(editor->reparent(part, workspaceOf(editor->project), 0), "");
    EXPECT_EQ(editor->history.undoStack.size(), entries);
}

TEST_F(EditorTest, ReparentRefusalsRecordNothing) {
    auto workspace = workspaceOf(editor->project);
    // A null parent would take Workspace out of the tree. reparent reports the refusal as text and
    // not by throwing, and a refused move must leave neither an undo entry nor a modified flag, or
    // undo would step over something that never happened.
    const std::string error = editor->reparent(workspace, nullptr, 0);
    EXPECT_NE(error.find("is locked"), std::string::npos);
    EXPECT_TRUE(editor->history.undoStack.empty());
    EXPECT_FALSE(editor->modified);
}

TEST_F(EditorTest, OpenSaveAndTheRecentList) {
    const fs::path first = makeProjectFolder("First");
    const fs::path second = makeProjectFolder("Second");
    editor->openProject(first);
    EXPECT_TRUE(log.has(Level::Info, "Opened " + first.string()));
    EXPECT_EQ(editor->title, "First - Orvane Editor");
    editor->openProject(second);
    editSomething(*editor);
    ASSERT_TRUE(editor->save());
    EXPECT_FALSE(editor->modified);
    EXPECT_EQ(editor->title, "Second - Orvane Editor");
    EXPECT_TRUE(log.has(Level::Info, "Saved " + second.string()));
    // First is opened a second time, after Second. The recent list must then read First, Second:
    // the old entry moves to the front instead of making a third.
    editor->openProject(first);

    const auto recent = loadRecentProjects();
    // Stops the test before the two index reads below if the list is too short.
    ASSERT_GE(recent.size(), 2u);
    EXPECT_TRUE(recent[0].sameFolder(first));
    EXPECT_TRUE(recent[1].sameFolder(second));
    EXPECT_EQ(recent.size(), 2u) << "a folder appears once";
}

// A folder typed relative to the working folder (OrvaneEditor examples) is kept absolute: the
// local test's players, the player's Workshop and the publish targets use it from other folders.
TEST_F(EditorTest, AFolderGivenByARelativePathIsKeptAbsolute) {
    // The working folder reads back with symbolic links resolved, so the expected paths are
    // resolved too; a temporary folder reached through a link would otherwise compare unequal.
    // "Copy" does not exist yet and canonical throws for such a path, so only its parent is
    // resolved.
    const fs::path folder = fs::canonical(makeProjectFolder("Game"));
    const fs::path chosen = fs::canonical(temp.path()) / "Copy";
    {
        orvane::testing::WorkingFolder inTemp(temp.path());
        // The trailing "/." checks that the path is normalised as well as made absolute. A folder
        // name taken from the raw path would be "." and the title would not read "Game".
        editor->openProject("Game/.");
        EXPECT_EQ(editor->project.folder, folder);
        EXPECT_TRUE(log.has(Level::Info, "Opened " + folder.string()));
        EXPECT_EQ(editor->title, "Game - Orvane Editor");
        editor->openProject("Missing");
        // rfind with position 0 can match only at the start, so this is a test for a prefix. The
        // reason that follows the path is left open.
        EXPECT_EQ(log.lines.back().text.rfind("Could not open " + (fs::canonical(temp.path()) / "Missing").string(), 0), 0u);
        pickerAnswers = {fs::path("Copy")};
        ASSERT_TRUE(editor->saveAs());
        EXPECT_EQ(editor->project.folder, chosen);
    }
    const auto recent = loadRecentProjects();
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].folder, chosen);
    EXPECT_EQ(recent[1].folder, folder);
    // The last argument given to a local player is the assets folder. It has to be absolute here,
    // as it is built from the folder that was picked as plain "Copy".
    EXPECT_EQ(localPlayerArguments(1, editor->project.folder, 27015).back(), (chosen / "assets").string());
}

TEST_F(EditorTest, AFailedOpenKeepsTheProjectItsHistoryAndItsState) {
    editSomething(*editor);
    // Holding the pointer lets the test compare identity: a tree that was rebuilt with equal
    // content would not pass.
    const auto dataModel = editor->project.dataModel;
    const fs::path empty = temp.path() / "NotAProject";
    fs::create_directories(empty);
    // openProject does not ask about unsaved changes, so the edit survives only because a failed
    // load replaces nothing. The failed folder must not enter the recent list either.
    editor->openProject(empty);
    EXPECT_EQ(editor->project.dataModel, dataModel);
    EXPECT_EQ(editor->history.undoStack.size(), 1u);
    EXPECT_TRUE(editor->modified);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back().level, Level::Error);
    EXPECT_EQ(log.lines.back().text.rfind("Could not open " + empty.string() + ": ", 0), 0u);
    EXPECT_TRUE(loadRecentProjects().empty());
}

TEST_F(EditorTest, OpeningWhilePlayingStopsThePlayTestAndResetsTheEditingState) {
    const fs::path folder = makeProjectFolder("Game");
    editSomething(*editor);
    // The entry need not belong to a real instance, since the test looks only at whether the list
    // is emptied. Selection, clipboard and undo entries refer to the old project's objects and
    // would be stale in the new one.
    editor->selection.push_back("abc");
    editor->clipboard.push_back(std::make_shared<Part>());
    editor->play();
    ASSERT_TRUE(editor->isPlaying());
    editor->openProject(folder);
    EXPECT_FALSE(editor->isPlaying());
    EXPECT_TRUE(editor->selection.empty());
    EXPECT_TRUE(editor->clipboard.empty());
    EXPECT_TRUE(editor->history.undoStack.empty());
    EXPECT_FALSE(editor->modified);
    EXPECT_EQ(editor->title, "Game - Orvane Editor");
}

TEST_F(EditorTest, SaveAsRefusesAnotherProjectsFolderAndTakesAnyOther) {
    const fs::path other = makeProjectFolder("Other");
    pickerAnswers = {other};
    // The refusal comes after the picker has answered, so the title of the picker is recorded as
    // well as the error.
    EXPECT_FALSE(editor->saveAs());
    EXPECT_TRUE(log.has(Level::Error, other.string() + " already contains an Orvane project. Choose an empty folder."));
    EXPECT_EQ(pickerTitles.back(), "Choose a folder for the project");

    const fs::path busy = temp.path() / "Busy Folder";
    fs::create_directories(busy);
    // The temporary stream is destroyed at the end of the statement, which closes and flushes the
    // file before saveAs looks at the folder.
    std::ofstream(busy / "notes.txt") << "keep me";
    editSomething(*editor);
    pickerAnswers = {busy};
    // A folder with unrelated files is accepted even though the error text asks for an empty one.
    // What matters is whether it already holds a project, and the files in it must survive the
    // save.
    ASSERT_TRUE(editor->saveAs());
    EXPECT_TRUE(isProjectFolder(busy));
    EXPECT_TRUE(fs::exists(busy / "notes.txt"));
    EXPECT_EQ(editor->title, "Busy Folder - Orvane Editor");
    EXPECT_FALSE(editor->modified);

    // The project's own folder is accepted again.
    pickerAnswers = {busy};
    EXPECT_TRUE(editor->saveAs());
    // A cancelled picker changes nothing.
    editSomething(*editor);
    // The single queued answer was used up by the save before, so this call finds none and the
    // stub acts as if the user had cancelled.
    EXPECT_FALSE(editor->saveAs());
    EXPECT_TRUE(editor->modified);
}

TEST_F(EditorTest, SaveAsCarriesTheAssetsFolderAlong) {
    const fs::path original = makeProjectFolder("Original");
    // One nested folder is enough to show that the copy is recursive; create_directories makes the
    // parent assets folder on the way.
    fs::create_directories(original / "assets" / "sounds");
    std::ofstream(original / "assets" / "sky.png") << "png";
    std::ofstream(original / "assets" / "sounds" / "hit.wav") << "wav";
    editor->openProject(original);

    const fs::path copy = temp.path() / "Copy";
    pickerAnswers = {copy};
    // The target folder does not exist yet, so saveAs has to create it. On success the project
    // moves there, and the later checks in this test treat the copy as the project's own folder.
    ASSERT_TRUE(editor->saveAs());
    EXPECT_EQ(orvane::testing::readFile(copy / "assets" / "sky.png"), "png");
    EXPECT_EQ(orvane::testing::readFile(copy / "assets" / "sounds" / "hit.wav"), "wav");
    EXPECT_EQ(editor->project.folder, copy);

    // Saving into the project's own assets folder would copy the folder into itself.
    const fs::path inside = copy / "assets" / "sounds";
    pickerAnswers = {inside};
    editSomething(*editor);
    EXPECT_FALSE(editor->saveAs());
    // A refused save keeps the changes marked and the project where it was. The target must not
    // become a project folder either, which shows that the refusal comes before the project is
    // written there.
    EXPECT_TRUE(editor->modified);
    EXPECT_EQ(editor->project.folder, copy);
    EXPECT_FALSE(isProjectFolder(inside));
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back().level, Level::Error);
    EXPECT_EQ(log.lines.back().text.rfind("Save failed: ", 0), 0u);
}

TEST_F(EditorTest, SaveAsReportsAnAssetsFolderThatCannotBeCopied) {
    const fs::path original = makeProjectFolder("Original");
    fs::create_directories(original / "assets");
    std::ofstream(original / "assets" / "a.png") << "png";
    editor->openProject(original);
    editSomething(*editor);
    const fs::path blocked = temp.path() / "Blocked";
    fs::create_directories(blocked);
    // A plain file with the name of the folder makes creating the directory fail whatever the
    // user's permissions are, so the test also works when run as root.
    std::ofstream(blocked / "assets") << "a file where the folder should go";
    pickerAnswers = {blocked};
    EXPECT_FALSE(editor->saveAs());
    EXPECT_TRUE(editor->modified);
    EXPECT_EQ(editor->project.folder, original) << "the project stays where it was";
    // A failed copy must not leave the folder recognisable as a project: the next Save As to it
    // would then be refused as another project's folder.
    EXPECT_FALSE(isProjectFolder(blocked));
    EXPECT_EQ(log.lines.back().text.rfind("Save failed: Could not copy the assets folder into ", 0), 0u);
}

TEST_F(EditorTest, ANeverSavedProjectSavesThroughThePicker) {
    editSomething(*editor);
    // A project that was never saved has no folder, so save goes to the picker just as saveAs
    // does. Nothing is queued here, and cancelling counts as not saved.
    EXPECT_FALSE(editor->save()) << "cancelled picker";
    EXPECT_TRUE(editor->modified);
    const fs::path folder = temp.path() / "Fresh";
    pickerAnswers = {folder};
    EXPECT_TRUE(editor->save());
    EXPECT_TRUE(isProjectFolder(folder));
    EXPECT_TRUE(loadRecentProjects().at(0).sameFolder(folder));
}

TEST_F(EditorTest, ActionsWithoutUnsavedChangesActAtOnce) {
    const fs::path folder = makeProjectFolder("Game");
    pickerAnswers = {folder};
    // With nothing modified, the action runs inside this call: no frame is drawn before the folder
    // is checked.
    editor->requestAction(OpenProjectAction);
    EXPECT_EQ(pickerTitles.back(), "Open an Orvane project folder");
    EXPECT_EQ(editor->project.folder, folder);

    editor->requestAction(NewProjectAction);
    // An empty folder path is what marks a project as never saved, and it is why the next save has
    // to ask for one.
    EXPECT_TRUE(editor->project.folder.empty());
    EXPECT_TRUE(log.has(Level::Info, "New project. Use File > Save to choose its folder."));

    EXPECT_TRUE(editor->confirmClose());
    editor->requestAction(ExitAction);
    EXPECT_TRUE(editor->exitConfirmed);
    EXPECT_EQ(window.handle, nullptr) << "the window was closed";
}

TEST_F(EditorTest, UnsavedChangesDialogCancelAndEscapeLeaveEverything) {
    editSomething(*editor);
    // Both ways out must leave the same state. The second round also shows that the dialog can be
    // opened again after a cancel.
    for (bool escape : {false, true}) {
        editor->requestAction(NewProjectAction);
        EXPECT_EQ(editor->pendingAction, NewProjectAction);
        // The request only records the pending action. The dialog belongs to the UI, so it needs
        // frames to open and become active before a key can reach it.
        frame();
        frame();
        ASSERT_TRUE(unsavedDialogOpen());
        if (escape) {
            ui->pressKey(ImGuiKey_Escape, [this] { editor->drawUI(); });
        } else {
            pressDialogButton(*ui, *editor, 2);
        }
        frame();
        EXPECT_EQ(editor->pendingAction, NoAction);
        EXPECT_FALSE(unsavedDialogOpen());
        EXPECT_TRUE(editor->modified);
        EXPECT_EQ(workspaceOf(editor->project)->children().size(), 4u);
    }
}

TEST_F(EditorTest, CloseWithUnsavedChangesAsksAndDontSaveExits) {
    editSomething(*editor);
    // A false return tells the caller not to close yet. The same call records ExitAction, so the
    // dialog knows what to finish once it is answered.
    EXPECT_FALSE(editor->confirmClose());
    EXPECT_EQ(editor->pendingAction, ExitAction);
    frame();
    frame();
    ASSERT_TRUE(unsavedDialogOpen());
    pressDialogButton(*ui, *editor, 1);
    EXPECT_TRUE(editor->exitConfirmed);
    // Saving this project would have needed the picker, as it has no folder, so an unused picker
    // proves that no save was tried.
    EXPECT_TRUE(pickerTitles.empty()) << "nothing was written";
    EXPECT_EQ(window.handle, nullptr) << "the window was closed";
    // Once the exit is confirmed, asking again must answer yes, or closing would bring the dialog
    // back.
    EXPECT_TRUE(editor->confirmClose());
}

TEST_F(EditorTest, DontSaveThenAnOpenThatDoesNotHappenKeepsTheChangesMarked) {
    editSomething(*editor);
    const fs::path notAProject = temp.path() / "empty";
    fs::create_directories(notAProject);
    // The picker is cancelled, then it names a folder that is no project.
    for (const std::optional<fs::path>& answer : {std::optional<fs::path>(), std::optional<fs::path>(notAProject)}) {
        // An empty optional stands for a cancelled picker, the other answer for a folder that
        // opens with an error. In both cases the old game stays loaded, so Don't Save must not
        // have dropped its modified flag.
        pickerAnswers = {answer};
        editor->requestAction(OpenProjectAction);
        frame();
        frame();
        ASSERT_TRUE(unsavedDialogOpen());
        pressDialogButton(*ui, *editor, 1);
        frame();
        EXPECT_FALSE(unsavedDialogOpen());
        EXPECT_EQ(workspaceOf(editor->project)->children().size(), 4u) << "the edited game is still there";
        EXPECT_TRUE(editor->modified);
        EXPECT_EQ(editor->title, "Untitled* - Orvane Editor");
        EXPECT_FALSE(editor->confirmClose()) << "closing still asks";
        // The confirmClose check above has left an exit pending. It is withdrawn, and two frames
        // let its dialog go away, so the next round starts without an old request.
        editor->pendingAction = NoAction;
        frame();
        frame();
    }
    EXPECT_TRUE(log.has(Level::Error, "Could not open " + notAProject.string() + ": " + notAProject.string() + " has no game.json"))
        << log.lines.back().text;
}

TEST_F(EditorTest, SaveInTheDialogOfANeverSavedProjectNeedsTheFolder) {
    editSomething(*editor);
    // Save, but the picker is cancelled: the editor stays open with its changes.
    EXPECT_FALSE(editor->confirmClose());
    frame();
    frame();
    pressDialogButton(*ui, *editor, 0);
    // One title shows that Save did ask for a folder. The cancelled picker then drops the pending
    // exit instead of keeping it for later.
    EXPECT_EQ(pickerTitles.size(), 1u);
    EXPECT_FALSE(editor->exitConfirmed);
    EXPECT_TRUE(editor->modified);
    EXPECT_EQ(editor->pendingAction, NoAction);

    // Save with a folder: written, then the pending action (a new project) runs.
    const fs::path folder = temp.path() / "Kept";
    pickerAnswers = {folder};
    // The project is still modified from the first half, so the request waits for the dialog. The
    // order matters: the save must finish before the new project replaces the data.
    editor->requestAction(NewProjectAction);
    frame();
    frame();
    pressDialogButton(*ui, *editor, 0);
    EXPECT_TRUE(isProjectFolder(folder));
    EXPECT_TRUE(editor->project.folder.empty()) << "the new project replaced the saved one";
    EXPECT_FALSE(editor->modified);
}

TEST_F(EditorTest, ScriptFilesChangedOnDiskAreReloadedEveryHalfSecond) {
    const fs::path folder = makeProjectFolder("Game");
    editor->openProject(folder);
    fs::path scriptFile;
    for (const auto& entry : fs::recursive_directory_iterator(folder / "scripts")) {
        // The order of a directory walk is unspecified, so this ends with whichever script comes
        // last; the test needs just one.
        if (entry.path().extension() == ".luau") scriptFile = entry.path();
    }
    ASSERT_FALSE(scriptFile.empty());
    editor->update(0.6);  // the first check reads nothing new
    std::ofstream(scriptFile) << "print(\"changed on disk\")\n";
    // A write soon after the first check could get the same time stamp on a coarse file clock.
    // Five seconds ahead makes the change certain to be seen.
    fs::last_write_time(scriptFile, fs::file_time_type::clock::now() + std::chrono::seconds(5));
    editor->update(0.2);
    bool reloaded = false;
    for (const LogLine& line : log.lines) reloaded |= line.text.rfind("Reloaded ", 0) == 0;
    EXPECT_FALSE(reloaded) << "not before half a second";
    // Together with the 0.2 before it this adds up to 0.5 and reaches the next check, whether or
    // not the surplus 0.1 of the first update was carried over.
    editor->update(0.3);
    for (const LogLine& line : log.lines) {
        if (line.text.rfind("Reloaded ", 0) == 0 && line.text.ends_with(" from disk")) reloaded = true;
    }
    EXPECT_TRUE(reloaded);
}

TEST_F(EditorTest, TheOutputPanelKeepsTheNewest2000LogLines) {
    for (int i = 1; i <= 2001; ++i) log::info("line {}", i);
    const auto lines = editor->output.lines.snapshot();
    ASSERT_EQ(lines.size(), 2000u);
    EXPECT_EQ(lines.front().text, "line 2");
    frame();
    frame();
    EXPECT_FALSE(editor->output.lines.scrollToBottom()) << "the panel drew the lines";
}

ImGuiWindow* outputLinesWindow() {
    for (ImGuiWindow* window : GImGui->Windows) {
        // ImGui names a child window after its parent and adds an id to the end, so only the start
        // of the name can be compared. The result is null until the panel has been drawn once.
        if (std::string_view(window->Name).starts_with("Output/Lines")) return window;
    }
    return nullptr;
}

TEST_F(EditorTest, TheOutputPanelFollowsNewLinesUnlessScrolledUp) {
    for (int i = 1; i <= 300; ++i) log::info("line {}", i);
    frame();
    frame();
    ImGuiWindow* lines = outputLinesWindow();
    ASSERT_NE(lines, nullptr);
    // Without something to scroll, the check for the bottom would hold trivially. The one pixel of
    // slack there allows for rounding.
    ASSERT_GT(lines->ScrollMax.y, 0);
    EXPECT_GE(lines->Scroll.y, lines->ScrollMax.y - 1) << "follows the newest line";

    // Scrolled up: new lines leave the view where it is.
    const LayoutRect& output = editor->regions().output;
    // ImGui sends the wheel to the window under the mouse, so the pointer is moved over the panel
    // and a frame drawn before the wheel turns.
    ui->mouseMove(output.x + output.width / 2, output.y + output.height / 2);
    frame();
    ui->mouseWheel(0, 10);
    frame();
    const float scrolledTo = lines->Scroll.y;
    ASSERT_LT(scrolledTo, lines->ScrollMax.y - 1);
    log::info("one more");
    frame();
    frame();
    EXPECT_EQ(lines->Scroll.y, scrolledTo);

    // Back at the bottom: following resumes.
    ui->mouseWheel(0, -1000);
    frame();
    log::info("and another");
    frame();
    frame();
    EXPECT_GE(lines->Scroll.y, lines->ScrollMax.y - 1);

    // Clear empties the panel.
    editor->output.lines.clear();
    frame();
    EXPECT_EQ(editor->output.lines.size(), 0u);
}

TEST_F(EditorTest, DestroyingTheEditorEndsTheLocalTestAndStopsTheSink) {
    auto sleeper = spawnProcess("/bin/sleep", {"30"});
    ASSERT_TRUE(sleeper);
    // The pid and the render target are read ahead, because the process handle is moved away and
    // the editor is destroyed before they are checked.
    const pid_t pid = sleeper->pid();
    editor->localTest.processes.push_back(std::move(*sleeper));
    editor->update(0.016);
    EXPECT_EQ(editor->localTest.processes.size(), 1u) << "a running process is kept";
    const std::uint32_t target = editor->viewport.target;
    EXPECT_TRUE(renderer.targetAlive(target));
    editor.reset();
    EXPECT_FALSE(renderer.targetAlive(target));
    // Signal 0 delivers nothing and only tests whether the pid exists. An ended child that nobody
    // waited for would still count as existing, so the editor has to reap it too.
    EXPECT_NE(::kill(pid, 0), 0) << "the process is gone";
    log::info("after the editor");  // no sink of the destroyed editor is called
}

TEST_F(EditorTest, EndedProcessesAreForgottenTogether) {
    auto quick = spawnProcess("/bin/true", {});
    auto slow = spawnProcess("/bin/sleep", {"30"});
    ASSERT_TRUE(quick && slow);
    editor->localTest.processes.push_back(std::move(*quick));
    editor->localTest.processes.push_back(std::move(*slow));
    // Gives the short process time to end. The update after it still keeps both entries, since the
    // list is dropped only when no process in it is running.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    editor->update(0.016);
    EXPECT_EQ(editor->localTest.processes.size(), 2u);
    terminateProcess(editor->localTest.processes[1]);
    editor->update(0.016);
    EXPECT_TRUE(editor->localTest.processes.empty());
}

TEST_F(EditorTest, TheLayoutIsKeptInTheLayoutFile) {
    // resetLayout (no file yet): the first frame uses the defaults, and they are written.
    frame();
    EXPECT_FALSE(editor->resetLayout);
    std::string saved = ImGui::SaveIniSettingsToMemory();
    EXPECT_NE(saved.find("[OrvaneLayout][Split]\nExplorer=0.1800\nProperties=0.2600\nOutput=0.2400\n"),
              std::string::npos);

    // A stored arrangement is restored; nonsense in it is ignored.
    const char* stored = "[OrvaneLayout][Split]\nExplorer=0.3000\nProperties=9\nOutput=0.1000\n";
    ImGui::LoadIniSettingsFromMemory(stored);
    EXPECT_FLOAT_EQ(editor->layout.explorer, 0.3f);
    // The value 9 is out of range and falls back to the default, while its neighbours 0.3 and 0.1
    // are taken: one bad entry does not spoil the others.
    EXPECT_FLOAT_EQ(editor->layout.properties, SplitLayout::kProperties);
    EXPECT_FLOAT_EQ(editor->layout.output, 0.1f);
    frame();
    EXPECT_NEAR(editor->regions().explorer.width, 1280 * 0.3f, 1.0f);

    // Dragging the gap right of Explorer moves its edge.
    const LayoutRect gap = editor->regions().splitters[0];
    ui->mouseMove(gap.x + gap.width / 2, gap.y + gap.height / 2);
    frame();
    ui->mouseButton(0, true);
    frame();
    ui->mouseMove(500, gap.y + gap.height / 2);
    frame();
    ui->mouseButton(0, false);
    frame();
    // The gap was grabbed at its middle, so with the mouse at 500 Explorer ends half a gap to the
    // left, at about 498.
    EXPECT_NEAR(editor->regions().explorer.x + editor->regions().explorer.width, 498, 2);

    // Reset Layout puts the defaults back.
    editor->resetLayout = true;
    frame();
    EXPECT_EQ(editor->layout, SplitLayout{});
}

TEST_F(EditorTest, AssetCachesFollowTheProjectFolderAtOnce) {
    EXPECT_EQ(editor->hub.assetSource, nullptr);
    editor->update(0.016);
    ASSERT_NE(editor->hub.assetSource, nullptr) << "made at the first update";
    ASSERT_NE(editor->hub.imageCache, nullptr);
    // The renderer holds a plain pointer to a cache the hub owns, so it has to be set again
    // whenever the hub makes a new one.
    EXPECT_EQ(editor->sceneRenderer->imageCache, editor->hub.imageCache.get());
    EXPECT_TRUE(editor->hub.cacheFolder.empty());
    const AssetSource* first = editor->hub.assetSource.get();
    editor->update(2.5);  // the same folder and hub: kept
    EXPECT_EQ(editor->hub.assetSource.get(), first);

    const fs::path folder = makeProjectFolder("Game");
    editor->openProject(folder);
    // One short update is enough after a change of folder; the caches do not wait for a timer.
    editor->update(0.016);
    EXPECT_EQ(editor->hub.cacheFolder, folder / "assets");
    EXPECT_EQ(editor->sceneRenderer->accessoryCache, editor->hub.accessoryCache.get());
}

TEST_F(EditorTest, TheUpdateDialogOfACopyWithoutTheInstaller) {
    EXPECT_FALSE(editor->updater.enabled);
    // The flag alone opens the dialog, even with the updater disabled, and drawing it leaves the
    // updater's state at 0.
    editor->showUpdateDialog = true;
    frame();
    frame();
    ImGuiWindow* dialog = ImGui::FindWindowByName("Update Orvane");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->Active);
    EXPECT_EQ(editor->updater.state, 0);
}

}  // namespace
}  // namespace orvane::editor::testing
