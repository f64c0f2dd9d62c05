// Script tabs: opening, the two-way exchange between a tab and its script's Source, tabs closing
// with their scripts, suggestions with instance paths, and the Luau colouring.

#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "editor/tests/editor_fixture.h"
#include "editor/tests/imgui_ids.h"
#include "engine/core/part.h"
#include "engine/core/script.h"

namespace orvane::editor::testing {
namespace {

// A script in a folder of the workspace, next to a part.
struct ScriptInGame {
    std::shared_ptr<Folder> folder = std::make_shared<Folder>();
    std::shared_ptr<Part> part = std::make_shared<Part>();
    std::shared_ptr<Script> script = std::make_shared<Script>();

    explicit ScriptInGame(const Project& project, std::string source = "print(1)") {
        folder->setName("Level");
        part->setName("Door");
        script->setName("Main");
        script->setSource(std::move(source));
        EXPECT_EQ(folder->setParent(project.dataModel->getService("Workspace")), "");
        EXPECT_EQ(part->setParent(folder), "");
        EXPECT_EQ(script->setParent(folder), "");
    }
};

bool windowDrawn(const char* name) {
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    return window && window->Active;
}

bool scriptsWindowDrawn() { return windowDrawn("Scripts"); }

// The centre's tab names, in order.
std::vector<std::string> centreTabs() {
    ImGuiWindow* host = ImGui::FindWindowByName("##EditorHost");
    ImGuiTabBar* bar = host ? ImGui::GetCurrentContext()->TabBars.GetByKey(host->GetID("##centre-tabs")) : nullptr;
    std::vector<std::string> names;
    if (!bar) return names;
    for (ImGuiTabItem& tab : bar->Tabs) names.emplace_back(ImGui::TabBarGetTabName(bar, &tab));
    return names;
}

TEST_F(EditorTest, OpeningAScriptTwiceKeepsOneTab) {
    ScriptInGame s(editor->project);
    editor->openScript(s.script);
    for (int i = 0; i < 4; ++i) frame();  // the centre switches to Scripts, then the tab shows
    ASSERT_EQ(editor->scripts.tabs.size(), 1u);
    EXPECT_FALSE(editor->scripts.tabs[0]->focusRequested);
    EXPECT_EQ(editor->centrePanel, Panel::Scripts);
    EXPECT_TRUE(scriptsWindowDrawn());
    EXPECT_TRUE(editor->scripts.tabs[0]->textEditor.focused());  // typing can start at once
    ui->typeText("x", [this] { editor->drawUI(); });
    frame();
    EXPECT_EQ(s.script->source(), "xprint(1)");
    editor->openScript(s.script);
    EXPECT_EQ(editor->scripts.tabs.size(), 1u);
    EXPECT_TRUE(editor->scripts.tabs[0]->focusRequested);
    EXPECT_EQ(editor->scripts.tabs[0]->textEditor.text(), "xprint(1)");
}

TEST_F(EditorTest, EditsGoToSourceAndSourceChangesReachTheTab) {
    ScriptInGame s(editor->project);
    editor->modified = false;
    editor->openScript(s.script);
    for (int i = 0; i < 4; ++i) frame();  // the centre switches to Scripts, then the tab shows
    ScriptTab& tab = *editor->scripts.tabs[0];
    tab.textEditor.model().setCaret({0, 8});
    tab.textEditor.model().type("\nprint(2)");
    int changes = 0;
    auto connection = s.script->Changed.connect([&](const ValueList&) { ++changes; });
    frame();
    EXPECT_EQ(s.script->source(), "print(1)\nprint(2)");
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(editor->modified);
    frame();  // the next frame finds Source equal to the tab's text and leaves the widget alone
    EXPECT_EQ(tab.textEditor.model().caret(), (TextPos{1, 8}));
    EXPECT_EQ(changes, 1);

    // A reload from disk (or any other change of Source) replaces the tab's text.
    s.script->setSource("-- reloaded");
    frame();
    EXPECT_EQ(tab.textEditor.text(), "-- reloaded");
    EXPECT_EQ(tab.lastText, "-- reloaded");
}

TEST_F(EditorTest, ReloadedScriptFileAppearsInItsTab) {
    const fs::path folder = makeProjectFolder("game");
    editor->openProject(folder);
    std::shared_ptr<BaseScript> script;
    for (const auto& instance : editor->project.dataModel->descendants()) {
        if (auto found = std::dynamic_pointer_cast<BaseScript>(instance)) script = found;
    }
    ASSERT_TRUE(script) << "the template holds a script";
    editor->openScript(script);
    for (int i = 0; i < 4; ++i) frame();  // the centre switches to Scripts, then the tab shows
    fs::path file;
    for (const auto& entry : fs::recursive_directory_iterator(folder / "scripts")) {
        if (entry.is_regular_file()) file = entry.path();
    }
    ASSERT_FALSE(file.empty());
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "print(\"edited outside\")\n";
    }
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    editor->update(1.0);
    frame();
    EXPECT_EQ(editor->scripts.tabs[0]->textEditor.text(), "print(\"edited outside\")\n");
}

// The template project opened from its folder, its script in a tab, and how to change its file.
class ScriptFileTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        folder = makeProjectFolder("game");
        editor->openProject(folder);
        script = std::dynamic_pointer_cast<BaseScript>(
            editor->project.dataModel->getService("ServerScriptService")->findFirstChild("Main"));
        ASSERT_TRUE(script);
        file = folder / "scripts/ServerScriptService/Main.server.luau";
        ASSERT_TRUE(fs::exists(file));
        editor->openScript(script);
        for (int i = 0; i < 4; ++i) frame();  // the centre switches to Scripts, then the tab shows
        ASSERT_EQ(editor->scripts.tabs.size(), 1u);
    }

    // Writes the file as another program would and lets the editor's next check find it.
    void changeFile(const std::string& text) {
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << text;
        }
        fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(++changes * 5));
        editor->update(1.0);
        frame();
    }

    // Chooses a button of the line above the tab's code, as keyboard navigation would.
    void pressTabButton(const char* button) {
        ImGuiWindow* window = ImGui::FindWindowByName("Scripts");
        ASSERT_NE(window, nullptr);
        const std::string label = fmt::format("{}###{}", script->name(), script->id());
        ImGui::ActivateItemByID(idIn(window->ID, {"ScriptTabs", label.c_str(), button}));
        frame();
        frame();
    }

    std::string fileText() const {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path folder;
    fs::path file;
    std::shared_ptr<BaseScript> script;
    int changes = 0;
};

TEST_F(ScriptFileTest, UnsavedEditsOutliveAChangeOfTheFile) {
    const std::string original = script->source();
    TextEditor& widget = editor->scripts.tabs[0]->textEditor;
    widget.model().setCaret({0, 0});
    widget.model().type("-- mine\n");
    frame();
    const std::string edited = "-- mine\n" + original;
    ASSERT_EQ(script->source(), edited);

    changeFile("print('theirs')\n");
    EXPECT_EQ(script->source(), edited) << "the edits are kept";
    EXPECT_EQ(widget.text(), edited);
    EXPECT_TRUE(log.has(log::Level::Warn, "ServerScriptService.Main changed on disk; your unsaved edits to it are kept"));
    EXPECT_FALSE(log.has(log::Level::Info, "Reloaded ServerScriptService.Main from disk"));
    ASSERT_EQ(editor->scripts.changedOnDisk.size(), 1u);
    EXPECT_TRUE(editor->modified);

    // Reload takes the file's text as one step of the tab's undo, which brings the edits back.
    pressTabButton("Reload from Disk");
    EXPECT_EQ(widget.text(), "print('theirs')\n");
    EXPECT_EQ(script->source(), "print('theirs')\n");
    EXPECT_TRUE(editor->scripts.changedOnDisk.empty());
    ASSERT_TRUE(widget.model().undo());
    frame();
    EXPECT_EQ(script->source(), edited);

    // Keep leaves the edits, and saving writes them over the file.
    changeFile("print('theirs again')\n");
    EXPECT_EQ(script->source(), edited);
    ASSERT_EQ(editor->scripts.changedOnDisk.size(), 1u);
    pressTabButton("Keep My Edits");
    EXPECT_TRUE(editor->scripts.changedOnDisk.empty());
    EXPECT_EQ(script->source(), edited);
    ASSERT_TRUE(editor->save());
    EXPECT_EQ(fileText(), edited);

    // Saved, the tab has nothing of its own: the next change of the file simply shows.
    changeFile("print('after saving')\n");
    EXPECT_EQ(widget.text(), "print('after saving')\n");
    EXPECT_TRUE(log.has(log::Level::Info, "Reloaded ServerScriptService.Main from disk"));
    EXPECT_TRUE(editor->scripts.changedOnDisk.empty());
}

TEST_F(ScriptFileTest, ANoticeGoesWhenTheEditsMatchTheFileOrTheScriptGoes) {
    TextEditor& widget = editor->scripts.tabs[0]->textEditor;
    widget.model().selectAll();
    widget.model().type("print('x')");
    frame();
    changeFile("print('y')");
    ASSERT_EQ(editor->scripts.changedOnDisk.size(), 1u);
    // Typed to the file's very text: nothing is left to decide.
    widget.model().selectAll();
    widget.model().type("print('y')");
    frame();
    frame();
    EXPECT_TRUE(editor->scripts.changedOnDisk.empty());

    widget.model().type("--");
    frame();
    changeFile("print('z')");
    ASSERT_EQ(editor->scripts.changedOnDisk.size(), 1u);
    editor->newProject();
    EXPECT_TRUE(editor->scripts.changedOnDisk.empty());
}

// Keys typed one after the other, as the window hands them over: each a press, its character and
// its release.
void typeKeys(orvane::test::HeadlessImGui& ui, std::string_view text) {
    for (char c : text) {
        const ImGuiKey key = c >= 'a' && c <= 'z'   ? ImGuiKey(ImGuiKey_A + (c - 'a'))
                             : c >= '0' && c <= '9' ? ImGuiKey(ImGuiKey_0 + (c - '0'))
                             : c == '-'             ? ImGuiKey_Minus
                                                    : ImGuiKey_Space;
        ui.key(key, true);
        ui.text(std::string(1, c));
        ui.key(key, false);
    }
}

void ctrlS(orvane::test::HeadlessImGui& ui) {
    ui.key(ImGuiMod_Ctrl, true);
    ui.key(ImGuiKey_S, true);
    ui.key(ImGuiKey_S, false);
    ui.key(ImGuiMod_Ctrl, false);
}

// Ctrl+S right after typing, all between two frames: the file gets every character typed before
// it and none typed after it, and the title says what is unsaved.
TEST_F(ScriptFileTest, CtrlSRightAfterTypingSavesEverythingTypedBeforeIt) {
    TextEditor& widget = editor->scripts.tabs[0]->textEditor;
    ASSERT_TRUE(widget.focused());
    widget.model().setCaret({0, 0});
    const std::string original = script->source();
    typeKeys(*ui, "-- quick3");
    ctrlS(*ui);
    frame();
    EXPECT_EQ(fileText(), "-- quick3" + original);
    EXPECT_FALSE(editor->modified);
    EXPECT_EQ(editor->title.find('*'), std::string::npos) << editor->title;

    // What is typed after the Ctrl+S waits for the next frame and is not saved.
    typeKeys(*ui, " ab");
    ctrlS(*ui);
    typeKeys(*ui, "z");
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(fileText(), "-- quick3 ab" + original);
    EXPECT_EQ(script->source(), "-- quick3 abz" + original);
    EXPECT_TRUE(editor->modified);
    EXPECT_NE(editor->title.find('*'), std::string::npos) << editor->title;
}

// Commands see what was typed before them even when nothing drew in between: a save, a play test
// and the window's close take the tabs' text first.
TEST_F(ScriptFileTest, CommandsTakeTheTabsTextFirst) {
    TextEditor& widget = editor->scripts.tabs[0]->textEditor;
    widget.model().setCaret({0, 0});
    const std::string original = script->source();
    widget.model().type("-- a");  // typed, and no frame since
    editor->play();
    ASSERT_TRUE(editor->isPlaying());
    std::shared_ptr<BaseScript> copy = std::dynamic_pointer_cast<BaseScript>(
        editor->playing.test->session->server->dataModel->getService("ServerScriptService")->findFirstChild("Main"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->source(), "-- a" + original);
    EXPECT_EQ(editor->centreRequest, Panel::Viewport) << "the game comes forward";
    editor->stopPlay();
    frame();

    widget.model().type("b");
    ASSERT_TRUE(editor->save());
    EXPECT_EQ(fileText(), "-- ab" + original);

    // The window's close waits for the keys queued before it, then asks about them.
    editor->openScript(script);
    for (int i = 0; i < 4; ++i) frame();
    ASSERT_TRUE(widget.hasKeyboard());
    widget.model().setCaret({0, 5});
    typeKeys(*ui, "c");
    editor->requestClose();
    EXPECT_EQ(editor->pendingAction, NoAction);
    frame();
    EXPECT_EQ(script->source(), "-- abc" + original);
    EXPECT_EQ(editor->pendingAction, ExitAction);
}

// A quick click (press and release between two frames) while the code has the keyboard acts, at
// any frame rate; keys typed before it reach the code, keys typed after it go where the keyboard
// is then.
TEST_F(ScriptFileTest, QuickClicksActWhileTheCodeHasTheKeyboard) {
    TextEditor& widget = editor->scripts.tabs[0]->textEditor;
    ASSERT_TRUE(widget.hasKeyboard());
    widget.model().setCaret({0, 0});
    const std::string original = script->source();
    ImGuiWindow* host = ImGui::FindWindowByName("##EditorHost");
    ImGuiTabBar* bar = ImGui::GetCurrentContext()->TabBars.GetByKey(host->GetID("##centre-tabs"));
    ASSERT_NE(bar, nullptr);
    const ImGuiTabItem& viewportTab = bar->Tabs[0];
    const ImVec2 tab(bar->BarRect.Min.x + viewportTab.Offset + viewportTab.Width * 0.5f,
                     (bar->BarRect.Min.y + bar->BarRect.Max.y) * 0.5f);

    typeKeys(*ui, "-- x");
    ui->mouseMove(tab.x, tab.y);
    ui->mouseButton(0, true);
    ui->mouseButton(0, false);
    typeKeys(*ui, "y");
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(editor->centrePanel, Panel::Viewport) << "the click on the Viewport tab acted";
    EXPECT_EQ(script->source(), "-- x" + original) << "the y came after the click took the keyboard away";
    EXPECT_FALSE(widget.hasKeyboard());
    EXPECT_TRUE(ui->io().ConfigInputTrickleEventQueue);
    EXPECT_TRUE(ImGui::GetCurrentContext()->InputEventsQueue.empty());

    // And back to the code with a quick click on the Scripts tab.
    const ImGuiTabItem& scriptsTab = bar->Tabs[1];
    ui->mouseMove(bar->BarRect.Min.x + scriptsTab.Offset + scriptsTab.Width * 0.5f, tab.y);
    ui->mouseButton(0, true);
    ui->mouseButton(0, false);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(editor->centrePanel, Panel::Scripts);
}

TEST_F(EditorTest, RenamingKeepsTheTabAndItsCaret) {
    ScriptInGame s(editor->project, "local a = 1\nlocal b = 2");
    editor->openScript(s.script);
    for (int i = 0; i < 4; ++i) frame();  // the centre switches to Scripts, then the tab shows
    editor->scripts.tabs[0]->textEditor.model().setCaret({1, 3});
    s.script->setName("Renamed");
    frame();
    frame();
    ASSERT_EQ(editor->scripts.tabs.size(), 1u);
    EXPECT_EQ(editor->scripts.tabs[0]->textEditor.model().caret(), (TextPos{1, 3}));
    EXPECT_EQ(editor->scripts.tabs[0]->textEditor.text(), "local a = 1\nlocal b = 2");
    ImGuiTabBar* bar = nullptr;
    if (ImGuiWindow* window = ImGui::FindWindowByName("Scripts")) {
        bar = ImGui::GetCurrentContext()->TabBars.GetByKey(window->GetID("ScriptTabs"));
    }
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->Tabs.Size, 1);
    EXPECT_EQ(std::string(ImGui::TabBarGetTabName(bar, &bar->Tabs[0])), "Renamed###" + s.script->id());
}

TEST_F(EditorTest, TabsCloseWithTheirScriptsAndTheWindowGoesAway) {
    auto script = std::make_shared<Script>();
    script->setSource("x = 1");
    editor->openScript(script);
    for (int i = 0; i < 4; ++i) frame();  // the centre switches to Scripts, then the tab shows
    EXPECT_TRUE(scriptsWindowDrawn());
    script.reset();  // the last owner lets it go
    frame();
    EXPECT_TRUE(editor->scripts.tabs.empty());
    frame();
    EXPECT_FALSE(scriptsWindowDrawn());
    // The viewport has the centre again, without an empty Scripts tab beside it.
    EXPECT_EQ(editor->centrePanel, Panel::Viewport);
    EXPECT_TRUE(windowDrawn("Viewport"));
    EXPECT_EQ(centreTabs(), std::vector<std::string>{"Viewport"});

    // The close button of the last tab closes it, and the window goes away.
    ScriptInGame closing(editor->project);
    editor->openScript(closing.script);
    for (int i = 0; i < 4; ++i) frame();
    ASSERT_TRUE(scriptsWindowDrawn());
    ImGuiWindow* window = ImGui::FindWindowByName("Scripts");
    ImGuiTabBar* bar = ImGui::GetCurrentContext()->TabBars.GetByKey(window->GetID("ScriptTabs"));
    ASSERT_NE(bar, nullptr);
    const ImGuiTabItem& item = bar->Tabs[0];
    const float closeX = bar->BarRect.Min.x + item.Offset + item.Width - ImGui::GetStyle().FramePadding.x - ImGui::GetFontSize() * 0.5f;
    ui->click(closeX, (bar->BarRect.Min.y + bar->BarRect.Max.y) * 0.5f, [this] { editor->drawUI(); });
    frame();
    EXPECT_TRUE(editor->scripts.tabs.empty());
    frame();
    EXPECT_FALSE(scriptsWindowDrawn());
    EXPECT_EQ(editor->centrePanel, Panel::Viewport);
    EXPECT_TRUE(windowDrawn("Viewport"));
    EXPECT_EQ(closing.script->source(), "print(1)");  // closing a tab leaves the script alone
    // Opening a script brings its tab back.
    editor->openScript(closing.script);
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_EQ(centreTabs(), (std::vector<std::string>{"Viewport", "Scripts"}));
    EXPECT_TRUE(scriptsWindowDrawn());

    // A new or opened project closes every tab.
    ScriptInGame s(editor->project);
    editor->openScript(s.script);
    editor->newProject();
    EXPECT_TRUE(editor->scripts.tabs.empty());
}

// At the frame rates of software rendering many keys arrive between two frames; the code takes
// them all in the frame they arrive, in their order, and Dear ImGui's own fields go back to one
// change per frame once the code lets go of the keyboard.
TEST_F(EditorTest, KeysQueuedBetweenTwoFramesAllReachTheCodeInOrder) {
    ScriptInGame s(editor->project, "");
    editor->openScript(s.script);
    for (int i = 0; i < 4; ++i) frame();
    ASSERT_TRUE(editor->scripts.tabs[0]->textEditor.focused());
    // Each frame's input is paced by where the keyboard was when the frame began.
    frame();
    EXPECT_FALSE(ui->io().ConfigInputTrickleEventQueue);

    auto tap = [this](ImGuiKey key) {
        ui->key(key, true);
        ui->key(key, false);
    };
    auto typed = [this](const char* text) {
        for (const char* c = text; *c; ++c) {
            const ImGuiKey key = *c >= 'a' && *c <= 'z' ? ImGuiKey(ImGuiKey_A + (*c - 'a')) : ImGuiKey_Space;
            ui->key(key, true);
            ui->text(std::string(1, *c));
            ui->key(key, false);
        }
    };
    typed("locall");
    tap(ImGuiKey_Backspace);
    typed(" aa");
    tap(ImGuiKey_Enter);
    typed("b");
    tap(ImGuiKey_LeftArrow);
    tap(ImGuiKey_LeftArrow);
    typed("c");
    frame();
    EXPECT_EQ(s.script->source(), "local aac\nb");

    // Away from the code, Dear ImGui spreads quick presses over frames again.
    ImGuiWindow* explorer = ImGui::FindWindowByName("Explorer");
    ASSERT_NE(explorer, nullptr);
    ui->click(explorer->Pos.x + 20, explorer->Pos.y + explorer->Size.y - 20, [this] { editor->drawUI(); });
    frame();
    EXPECT_FALSE(editor->scripts.tabs[0]->textEditor.focused());
    EXPECT_TRUE(ui->io().ConfigInputTrickleEventQueue);
}

TEST_F(EditorTest, TypingWhilePlayingEditsThePlayCopy) {
    ScriptInGame s(editor->project);
    editor->modified = false;
    editor->play();
    ASSERT_TRUE(editor->isPlaying());
    std::shared_ptr<BaseScript> copy;
    for (const auto& instance : editor->playing.test->session->server->dataModel->descendants()) {
        if (instance->id() == s.script->id()) copy = std::dynamic_pointer_cast<BaseScript>(instance);
    }
    ASSERT_TRUE(copy);
    editor->openScript(copy);
    for (int i = 0; i < 4; ++i) frame();  // the centre switches to Scripts, then the tab shows
    editor->scripts.tabs[0]->textEditor.model().type("-- ");
    frame();
    EXPECT_EQ(copy->source(), "-- print(1)");
    EXPECT_EQ(s.script->source(), "print(1)");
    EXPECT_FALSE(editor->modified);
    copy.reset();
    editor->stopPlay();
    frame();
    EXPECT_TRUE(editor->scripts.tabs.empty());  // the play copy is gone, and its tab with it
}

TEST_F(EditorTest, ATabOfTheEditedGameStillMarksItWhilePlaying) {
    ScriptInGame s(editor->project);
    editor->openScript(s.script);
    for (int i = 0; i < 4; ++i) frame();  // the centre switches to Scripts, then the tab shows
    editor->modified = false;
    editor->updateTitle();
    editor->play();
    editor->scripts.tabs[0]->textEditor.model().type("-- ");
    frame();
    EXPECT_EQ(s.script->source(), "-- print(1)");
    EXPECT_TRUE(editor->modified) << "the next save writes this edit";
    EXPECT_EQ(editor->title, "Untitled* (Playing) - Orvane Editor");
    for (const LogLine& line : log.lines) EXPECT_EQ(line.text.find("not kept"), std::string::npos) << line.text;
    editor->stopPlay();
    EXPECT_EQ(s.script->source(), "-- print(1)");
}

TEST_F(EditorTest, SuggestionsWithInstancePathsButNotInsideStrings) {
    ScriptInGame s(editor->project, "local d = script.Parent.\nlocal n = \"script.Parent.\"\nlocal \xC3\xA9 = workspace.Le");
    editor->openScript(s.script);
    for (int i = 0; i < 4; ++i) frame();  // the centre switches to Scripts, then the tab shows
    ScriptTab& tab = *editor->scripts.tabs[0];

    TextEditor::AutoCompleteState state;
    state.searchTermStart = state.searchTermEnd = {0, 24};
    editor->completeScript(tab, state);
    EXPECT_NE(std::find(state.suggestions.begin(), state.suggestions.end(), "Door"), state.suggestions.end());
    EXPECT_NE(std::find(state.suggestions.begin(), state.suggestions.end(), "Main"), state.suggestions.end());

    state = {};
    state.searchTermStart = state.searchTermEnd = {1, 25};
    state.inString = true;
    editor->completeScript(tab, state);
    EXPECT_EQ(std::find(state.suggestions.begin(), state.suggestions.end(), "Door"), state.suggestions.end());

    // "é" is one character of two bytes: the caret's character column 22 is byte column 23.
    state = {};
    state.searchTerm = "Le";
    state.searchTermStart = {2, 20};
    state.searchTermEnd = {2, 22};
    editor->completeScript(tab, state);
    ASSERT_FALSE(state.suggestions.empty());
    EXPECT_EQ(state.suggestions[0], "Level");
    EXPECT_EQ(byteColumn("\xC3\xA9x", 1), 2u);
    EXPECT_EQ(byteColumn("ab", 9), 2u);
}

TEST(LuauLanguage, LuauWordsAndBacktickStrings) {
    const LanguageDefinition& luau = luauLanguage();
    EXPECT_EQ(luau.name, "Luau");
    for (const char* word : {"continue", "export", "type", "local", "function"}) EXPECT_TRUE(luau.keywords.count(word)) << word;
    for (const char* name : {"game", "workspace", "script", "Instance", "Vector3", "Color3", "task", "typeof", "vector",
                             "buffer", "bit32", "utf8", "print", "math"}) {
        EXPECT_TRUE(luau.identifiers.count(name)) << name;
    }
    std::vector<PaletteIndex> colors;
    colorLine("x = `a{b}`", {}, luau, colors);
    EXPECT_EQ(colors[4], PaletteIndex::String);
    EXPECT_EQ(colors[9], PaletteIndex::String);
}

}  // namespace
}  // namespace orvane::editor::testing
