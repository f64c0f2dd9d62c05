#pragma once
// Script tabs: one code editor per open script, all in the "Scripts" panel. A tab writes every edit
// straight into its script's Source and shows any change of Source made elsewhere (a reload from
// disk, undo). The Editor's openScript, drawScripts, onScriptTextChanged and completeScript live in
// script_tabs.cpp.

#include <memory>
#include <string>
#include <string_view>

#include "editor/components/code_editor/code_colors.h"
#include "editor/components/code_editor/text_editor.h"
#include "engine/core/script.h"

namespace orvane::editor {

struct ScriptTab {
    std::weak_ptr<BaseScript> script;  // the tab does not own its script
    TextEditor textEditor;
    std::string lastText;  // the text last exchanged between the widget and Source
    bool focusRequested = true;
};

// A script whose file changed on disk while the script held edits the file does not have: the
// edits stay, and its tab offers the file's text until the user takes it or keeps the edits.
struct ChangedOnDisk {
    std::weak_ptr<BaseScript> script;
    std::string text;  // what the file holds
};

// The Luau colouring: the Lua definition with Luau's extra keywords, the engine's globals as
// built-ins and backtick strings.
const LanguageDefinition& luauLanguage();

// The byte offset of the character column in a line of UTF-8 text, capped at the line's length.
size_t byteColumn(std::string_view line, int characters);

}  // namespace orvane::editor
