/*
 * Keeps a code editor tab in step with each opened script, and settles what happens when a
 * script's file changes on disk under unsaved edits. Typing goes from the widget through
 * onScriptTextChanged into the script's Source; drawScripts carries changes made elsewhere back
 * into the widget each time it draws the tabs. The tab's lastText is the shared marker that tells
 * the two directions apart, so it has to be updated before either side is written. Pending disk
 * changes wait in scripts.changedOnDisk until the user picks a side or the texts agree again.
 */
#include "editor/script_tabs.h"

#include <algorithm>

#include <imgui.h>

#include <fmt/format.h>

#include "editor/editor.h"
#include "editor/output_log.h"
#include "editor/components/scripting/instance_paths.h"
#include "engine/core/log.h"

namespace orvane::editor {

const LanguageDefinition& luauLanguage() {
    static const LanguageDefinition language = [] {
        LanguageDefinition d = LanguageDefinition::lua();
        d.name = "Luau";
        for (const char* word : {"continue", "export", "type"}) d.keywords.insert(word);
        for (const char* name : {"game", "workspace", "script", "Instance", "Vector3", "Color3", "task", "typeof", "vector",
                                 "buffer", "bit32", "utf8"}) {
            d.identifiers.insert(name);
        }
        d.otherStringStart = "`";
        d.otherStringEnd = "`";
        return d;
    }();
    return language;
}

// Steps over one UTF-8 sequence per character, taking its length from the lead byte. In "aéb" the
// é has two bytes, so column 2 is byte 3. A sequence cut short at the end of the line would step
// past it, which the final min prevents.
size_t byteColumn(std::string_view line, int characters) {
    size_t byte = 0;
    for (int i = 0; i < characters && byte < line.size(); ++i) {
        const auto lead = static_cast<unsigned char>(line[byte]);
        byte += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    }
    return std::min(byte, line.size());
}

void Editor::openScript(const std::shared_ptr<BaseScript>& script) {
    if (!script) return;
    // A script has at most one tab: opening it again only asks for focus and leaves the widget,
    // with its caret and undo, as it was.
    for (const auto& tab : scripts.tabs) {
        if (tab->script.lock() == script) {
            tab->focusRequested = true;
            return;
        }
    }
    auto tab = std::make_unique<ScriptTab>();
    // The callbacks below capture this pointer. It stays valid when the tabs vector grows or
    // erases another entry, because the vector moves the unique_ptrs and not the ScriptTab they
    // own.
    ScriptTab* raw = tab.get();
    tab->script = script;
    tab->lastText = script->source();
    tab->focusRequested = true;
    TextEditor& widget = tab->textEditor;
    widget.setLanguage(luauLanguage());
    widget.setPalette(darkPalette());
    widget.setTabSize(4);
    widget.setShowWhitespace(false);
    widget.setShowLineNumbers(true);
    widget.setText(script->source());
    widget.setChangeCallback([this, raw] { onScriptTextChanged(*raw); }, 0);
    TextEditor::AutoCompleteSettings settings;
    settings.whileTyping = true;
    settings.onCtrlSpace = true;
    settings.inStrings = true;
    settings.inComments = false;
    settings.triggerCharacters = ".:";
    settings.delaySeconds = 0.1;
    settings.popupWidthCharacters = 34;
    settings.showEmpty = true;
    settings.emptyText = "No suggestions";
    settings.callback = [this, raw](TextEditor::AutoCompleteState& state) { completeScript(*raw, state); };
    widget.setAutoComplete(std::move(settings));
    scripts.tabs.push_back(std::move(tab));
}

void Editor::onScriptTextChanged(ScriptTab& tab) {
    std::string text = tab.textEditor.text();
    const std::shared_ptr<BaseScript> script = tab.script.lock();
    // Text equal to lastText came from Source in the first place, so writing it back would mark
    // the project modified without an edit.
    if (!script || text == tab.lastText) return;
    // Set before Source, so drawScripts finds the two equal and does not call setText on the
    // widget the user is typing in.
    tab.lastText = text;
    script->setSource(std::move(text));
    // A tab opened before a play test still edits the edited game's script, which the next save
    // writes: that marks the project even while playing. Scripts of the play test's copy do not.
    if (isPlaying() && script->isDescendantOf(project.dataModel.get())) {
        if (!modified) {
            modified = true;
            updateTitle();
        }
        return;
    }
    markModified();
}

void Editor::completeScript(ScriptTab& tab, TextEditor::AutoCompleteState& state) {
    const int line = state.searchTermEnd.line;
    const std::string text = tab.textEditor.lineText(line);
    // The widget counts columns in characters, while the line is indexed in bytes. Both ends of
    // the search term are converted, or any non-ASCII text before it would shift them.
    const size_t column = byteColumn(text, state.searchTermEnd.column);
    const size_t start = byteColumn(text, state.searchTermStart.column);
    std::vector<std::string> extraWords;
    // Instance paths are offered only outside string literals and while the script still exists;
    // the general completion below runs either way.
    if (const std::shared_ptr<BaseScript> script = tab.script.lock(); script && !state.inString) {
        extraWords = instancePathSuggestions(text, start, *script);
    }
    state.suggestions =
        scripts.completion.complete(tab.textEditor.text(), line, int(column), state.searchTerm, extraWords);
}

namespace {

// Returns end() when the script has no pending change. An entry whose script is gone locks to null
// and so matches no live script.
std::vector<ChangedOnDisk>::iterator changeOf(std::vector<ChangedOnDisk>& changes, const BaseScript* script) {
    return std::find_if(changes.begin(), changes.end(),
                        [script](const ChangedOnDisk& change) { return change.script.lock().get() == script; });
}

}  // namespace

void Editor::reloadScriptFiles() {
    std::vector<ScriptChangedOnDisk> kept;
    for (const auto& script : project.reloadChangedScripts(&kept)) {
        log::info("Reloaded {} from disk", script->fullName());
        // A reloaded script has taken the file's text, so an older offer for it would be out of
        // date.
        if (const auto stale = changeOf(scripts.changedOnDisk, script.get()); stale != scripts.changedOnDisk.end())
            scripts.changedOnDisk.erase(stale);
    }
    for (ScriptChangedOnDisk& change : kept) {
        log::warn("{} changed on disk; your unsaved edits to it are kept", change.script->fullName());
        // One entry per script: a second change on disk replaces the offered text instead of
        // adding another offer.
        const auto known = changeOf(scripts.changedOnDisk, change.script.get());
        if (known != scripts.changedOnDisk.end()) known->text = std::move(change.text);
        else scripts.changedOnDisk.push_back({change.script, std::move(change.text)});
    }
}

void Editor::takeFileText(ScriptTab& tab) {
    const std::shared_ptr<BaseScript> script = tab.script.lock();
    if (!script) return;
    const auto change = changeOf(scripts.changedOnDisk, script.get());
    if (change == scripts.changedOnDisk.end()) return;
    // As one edit of the tab, so its undo brings the replaced edits back.
    CodeText& text = tab.textEditor.model();
    // The range runs from the start to the end of the last line, so it covers the whole text. For
    // the two lines "a" and "bc" it is {0, 0} to {1, 2}.
    const int last = text.lineCount() - 1;
    text.replace({0, 0}, {last, int(text.line(last).size())}, change->text);
    text.setCaret({0, 0});
    // Erased last, because the replacement above reads its text from this entry.
    scripts.changedOnDisk.erase(change);
}

// Only withdraws the offer; the script's Source and the file are both left as they are. Does
// nothing when no change is pending.
void Editor::keepScriptEdits(const BaseScript& script) {
    if (const auto change = changeOf(scripts.changedOnDisk, &script); change != scripts.changedOnDisk.end())
        scripts.changedOnDisk.erase(change);
}

void Editor::drawChangedOnDisk(ScriptTab& tab, const BaseScript& script) {
    if (changeOf(scripts.changedOnDisk, &script) == scripts.changedOnDisk.end()) return;
    const LevelColour warn = logLevelColour(log::Level::Warn);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(ImVec4(warn.r, warn.g, warn.b, warn.a), "The file changed on disk. Your edits here are not saved.");
    ImGui::SameLine();
    if (ImGui::Button("Reload from Disk")) takeFileText(tab);
    ImGui::SameLine();
    if (ImGui::Button("Keep My Edits")) keepScriptEdits(script);
}

void Editor::drawScripts() {
    // Has to come first: the loop below dereferences each tab's locked script without a null
    // check.
    std::erase_if(scripts.tabs, [](const std::unique_ptr<ScriptTab>& tab) { return tab->script.expired(); });
    // Nothing is left to decide once the script is gone or holds the file's text again.
    std::erase_if(scripts.changedOnDisk, [](const ChangedOnDisk& change) {
        const std::shared_ptr<BaseScript> script = change.script.lock();
        return !script || script->source() == change.text;
    });
    if (scripts.tabs.empty()) return;  // no window without tabs
    bool focus = false;
    // The requests stay set until the tab loop clears them, so one made while the panel or tab bar
    // is not drawn is still honoured later.
    for (const auto& tab : scripts.tabs) focus = focus || tab->focusRequested;
    if (focus) {
        showCentre(Panel::Scripts);
        // Only when the window opens this frame: the request would otherwise go to the next window.
        if (centrePanel == Panel::Scripts) ImGui::SetNextWindowFocus();
    }
    if (!beginPanel(Panel::Scripts)) {
        endPanel();
        return;
    }
    if (!ImGui::BeginTabBar("ScriptTabs", ImGuiTabBarFlags_Reorderable | ImGuiTabBarFlags_AutoSelectNewTabs)) {
        endPanel();
        return;
    }
    for (size_t i = 0; i < scripts.tabs.size();) {
        ScriptTab& tab = *scripts.tabs[i];
        const std::shared_ptr<BaseScript> script = tab.script.lock();
        // Source was changed by something other than this tab, such as undo. lastText is set
        // first, so a change callback caused by setText finds equal text and stops.
        if (script->source() != tab.lastText) {
            tab.lastText = script->source();
            tab.textEditor.setText(script->source());
        }
        // ImGui takes the tab's identity from the part after "###" alone, so renaming the script
        // changes the label without making it a new tab.
        const std::string label = fmt::format("{}###{}", script->name(), script->id());
        bool open = true;
        const ImGuiTabItemFlags flags = tab.focusRequested ? ImGuiTabItemFlags_SetSelected : ImGuiTabItemFlags_None;
        // The code takes the keyboard once its tab shows, so typing can start at once.
        if (tab.focusRequested) tab.textEditor.focus();
        tab.focusRequested = false;
        if (ImGui::BeginTabItem(label.c_str(), &open, flags)) {
            drawChangedOnDisk(tab, *script);
            if (codeFont) ImGui::PushFont(codeFont, 0.0f);
            tab.textEditor.render("##code", 0, 0, false);
            if (codeFont) ImGui::PopFont();
            ImGui::EndTabItem();
        }
        if (!open) {
            // The next tab moves into index i, so the loop continues without advancing. The tab
            // reference is dead after this line.
            scripts.tabs.erase(scripts.tabs.begin() + std::ptrdiff_t(i));
            continue;
        }
        ++i;
    }
    ImGui::EndTabBar();
    endPanel();
}

}  // namespace orvane::editor
