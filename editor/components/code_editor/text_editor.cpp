/*
 * Draws and drives an editable, coloured text area as an ImGui child window, with a suggestion
 * list on top. A visible call of render first turns the frame's keys and mouse into changes of
 * model_, then lets noteModelChange adjust colouring and width, and only then draws. Colouring
 * rests on lineStates_, whose first validStates_ entries hold, while colors_ is scratch space that
 * colorLine refills for one line at a time. Suggestions and the change callback wait on due times
 * that render compares with the clock; -1 means nothing is pending.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "editor/components/code_editor/text_editor.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/core/text.h"

namespace orvane::editor {
namespace {

// Both the most rows the suggestion list shows at once and the step of Page Up and Page Down in
// it.
constexpr int kPopupRows = 10;

// Counts decimal digits by dividing until one is left: 7 gives 1, 1234 goes through 123 and 12 to
// 1 and gives 4. Zero gives 1.
int digits(int n) {
    int count = 1;
    while (n >= 10) {
        n /= 10;
        ++count;
    }
    return count;
}

}  // namespace

// True when the suggestion starts with the typed text and is strictly longer. "pri" goes on to
// "print", but "print" itself and "Pri" do not. An empty typed text matches any suggestion that is
// not empty.
bool enterCompletes(std::string_view typed, std::string_view suggestion) {
    return suggestion.size() > typed.size() && suggestion.substr(0, typed.size()) == typed;
}

TextEditor::TextEditor() : language_(&LanguageDefinition::lua()), palette_(darkPalette()) {}

// Keeps a pointer to the definition, so it has to outlive its use here. The states of all lines
// but the first depend on the language, hence they are worked out anew.
void TextEditor::setLanguage(const LanguageDefinition& language) {
    language_ = &language;
    validStates_ = 1;
}

// The lower bound matters: drawLineText divides by the tab size, so a zero must not get through.
void TextEditor::setTabSize(int size) { model_.tabSize = std::clamp(size, 1, 32); }

// Replaces the whole text and resets what was derived from the old one: the list, its timer, the
// colour states and the widest line.
void TextEditor::setText(std::string_view text) {
    model_.setText(text);
    popupOpen_ = false;
    suggestDue_ = -1;
    validStates_ = 1;
    // Setting the text from outside is no edit: no change callback for it.
    seenVersion_ = model_.version();
    // The first changed line is taken and dropped, since validStates_ already asks for colouring
    // from the top. Left in place, it would be mixed into the next real edit.
    model_.takeChangedFrom();
    widestColumns_ = 0;
    for (int i = 0; i < model_.lineCount(); ++i) {
        widestColumns_ = std::max(widestColumns_, displayColumn(model_.line(i), int(model_.line(i).size()), model_.tabSize));
    }
}

// A line number outside the text gives an empty string rather than an error, so an empty result
// does not tell a missing line from a blank one.
std::string TextEditor::lineText(int line) const {
    if (line < 0 || line >= model_.lineCount()) return {};
    return model_.line(line);
}

// The model keeps the caret as a byte offset; callers get a character column instead, counted as
// in the search term positions given to the suggestion callback.
TextEditor::DocPos TextEditor::caret() const {
    const TextPos pos = model_.caret();
    return {pos.line, charColumn(model_.line(pos.line), pos.byte)};
}

// The callback runs from render, once delaySeconds have passed since the frame that noted the last
// edit. Further edits within that time push the call back.
void TextEditor::setChangeCallback(std::function<void()> callback, double delaySeconds) {
    changed_ = std::move(callback);
    changeDelay_ = delaySeconds;
}

// Brings the start states of lines up to and including upTo up to date. Entry i is the state in
// which line i begins, got by colouring line i - 1 from its own start state, so the work has to
// run downwards without gaps. With validStates_ 3 and upTo 5 it fills entries 3, 4 and 5 and
// leaves validStates_ at 6. The text needs at least one line. colors_ is overwritten on the way.
void TextEditor::updateColorStates(int upTo) {
    const int count = model_.lineCount();
    lineStates_.resize(size_t(count));
    lineStates_[0] = {};
    validStates_ = std::clamp(validStates_, 1, count);
    upTo = std::min(upTo, count - 1);
    for (int i = validStates_; i <= upTo; ++i) {
        lineStates_[size_t(i)] = colorLine(model_.line(i - 1), lineStates_[size_t(i - 1)], *language_, colors_);
    }
    // A call for an earlier line must not throw away states already known further down.
    validStates_ = std::max(validStates_, upTo + 1);
}

// Tells whether the caret stands in a string or a comment by colouring just the part of its line
// before the caret. The end state answers for long comments and strings that stay open; for the
// rest, the colour of the last byte decides. Both flags are set in any case, whatever they held
// before.
void TextEditor::caretPlace(bool& inString, bool& inComment) {
    const TextPos pos = model_.caret();
    updateColorStates(pos.line);
    const LineState start = lineStates_[size_t(pos.line)];
    const std::string_view before = std::string_view(model_.line(pos.line)).substr(0, size_t(pos.byte));
    const LineState end = colorLine(before, start, *language_, colors_);
    inComment = end.kind == LineState::Kind::LongComment;
    inString = end.kind == LineState::Kind::LongString || end.kind == LineState::Kind::OtherString;
    // With nothing before the caret there is no last colour to read, so colors_.back() would have
    // no element.
    if (before.empty() || inComment || inString) return;
    const PaletteIndex last = colors_.back();
    if (last == PaletteIndex::Comment) inComment = true;
    if (last != PaletteIndex::String) return;
    // A quoted string reaches the caret: open unless its closing character is the last one.
    size_t runStart = before.size() - 1;
    while (runStart > 0 && colors_[runStart - 1] == PaletteIndex::String) --runStart;
    // Walking back over bytes of string colour finds the opening character, which decides what
    // counts as the closing one.
    const char open = before[runStart];
    // A lone opening character cannot also be its own closing one, so the string is open.
    if (before.size() - runStart < 2) {
        inString = true;
        return;
    }
    if (open == '[') {
        inString = before.back() != ']';
        return;
    }
    // Counts the backslashes right before the last character. After "a\" there is one, so the
    // quote is escaped and the string still open; after "a\\" there are two, which escape each
    // other, and the quote closes it.
    size_t backslashes = 0;
    for (size_t i = before.size() - 1; i > runStart && before[i - 1] == '\\'; --i) ++backslashes;
    inString = !(before.back() == open && backslashes % 2 == 0) && !(open != '"' && open != '\'' && before.back() == '`');
}

// Asks for the list at once, without the typing delay. The settings for comments and strings still
// apply, and a missing callback closes the list.
void TextEditor::requestSuggestions() { runSuggestions(); }

// windowId_ is set by render, so this is false until the widget has been drawn once. ImGui sets
// Active when a window is begun in a frame, which rules out a focused window that is no longer
// being drawn.
bool TextEditor::hasKeyboard() const {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    return g && windowId_ != 0 && g->NavWindow && g->NavWindow->ID == windowId_ && g->NavWindow->Active;
}

// Builds the search state from the word left of the caret, asks the callback and replaces the list
// with its answer. Any pending request is dropped first, so the same keystroke does not cause a
// second run. The selection and the scroll start again at the top, since old indexes mean nothing
// in the new list.
void TextEditor::runSuggestions() {
    suggestDue_ = -1;
    const TextPos pos = model_.caret();
    const std::string& line = model_.line(pos.line);
    const int start = wordStart();
    AutoCompleteState state;
    state.searchTerm = line.substr(size_t(start), size_t(pos.byte - start));
    state.searchTermStart = {pos.line, charColumn(line, start)};
    state.searchTermEnd = {pos.line, charColumn(line, pos.byte)};
    caretPlace(state.inString, state.inComment);
    if ((state.inComment && !autoComplete_.inComments) || (state.inString && !autoComplete_.inStrings) || !autoComplete_.callback) {
        popupOpen_ = false;
        return;
    }
    autoComplete_.callback(state);
    popupItems_ = std::move(state.suggestions);
    popupSelected_ = 0;
    popupScroll_ = 0;
    // Kept in bytes, unlike the columns given to the callback; render uses it to line the list up
    // with the start of the word.
    popupWordStart_ = {pos.line, start};
    // With no suggestions the list can still open, to show the text for an empty result.
    popupOpen_ = !popupItems_.empty() || autoComplete_.showEmpty;
}

// Steps back from the caret over identifier characters. It returns the caret's own byte when there
// is no such character before it, which makes the word empty.
int TextEditor::wordStart() const {
    const TextPos pos = model_.caret();
    const std::string& line = model_.line(pos.line);
    int start = pos.byte;
    while (start > 0 && isIdentifierChar(line[size_t(start - 1)])) --start;
    return start;
}

std::string TextEditor::wordBeforeCaret() const {
    const TextPos pos = model_.caret();
    const int start = wordStart();
    return model_.line(pos.line).substr(size_t(start), size_t(pos.byte - start));
}

// Tells whether the run of identifier characters and dots before the caret is a number: it starts
// with a digit, or with a dot and then a digit. "3.14", "0xff" and ".5" are, "x1" and "a.b" are
// not. The bound in digit keeps a lone "." from reading past the caret.
bool TextEditor::caretEndsNumber() const {
    const TextPos pos = model_.caret();
    const std::string& line = model_.line(pos.line);
    int start = pos.byte;
    while (start > 0 && (isIdentifierChar(line[size_t(start - 1)]) || line[size_t(start - 1)] == '.')) --start;
    const auto digit = [&](int at) { return at < pos.byte && line[size_t(at)] >= '0' && line[size_t(at)] <= '9'; };
    return digit(start) || (start < pos.byte && line[size_t(start)] == '.' && digit(start + 1));
}

// Replaces the word left of the caret with the chosen item. It does not go through afterEdit, so
// taking a name does not itself ask for a new list. The index is checked because the list may be
// empty.
void TextEditor::acceptSuggestion() {
    popupOpen_ = false;
    suggestDue_ = -1;
    if (popupSelected_ < 0 || popupSelected_ >= int(popupItems_.size())) return;
    const TextPos pos = model_.caret();
    model_.replace({pos.line, wordStart()}, pos, popupItems_[size_t(popupSelected_)]);
    scrollToCaret_ = true;
}

// Decides what an edit does to the list. mayTrigger stands for a character that carries on a word,
// trigger for one of the trigger characters. Either starts the timer when suggestions come while
// typing; otherwise just mayTrigger keeps an open list going, and any other edit closes it. Each
// qualifying edit sets the timer anew: with a delay of 0.2, keys at 10.0 and 10.1 lead to one
// request, due at 10.3.
void TextEditor::afterEdit(bool mayTrigger, bool trigger) {
    scrollToCaret_ = true;
    const double now = clock ? clock() : ImGui::GetTime();
    if (autoComplete_.whileTyping && (mayTrigger || trigger)) {
        suggestDue_ = now + autoComplete_.delaySeconds;
    } else if (popupOpen_ && mayTrigger) {
        suggestDue_ = now + autoComplete_.delaySeconds;
    } else {
        popupOpen_ = false;
        suggestDue_ = -1;
    }
}

// A code point that appendUtf8 refuses, such as a surrogate, changes nothing. The number test
// comes after the insertion so that it sees the new character: the dot in "1." then does not open
// a list, while the one in "a." can.
void TextEditor::typeCharacter(unsigned int c) {
    std::string text;
    if (!appendUtf8(text, c, Surrogates::Refuse)) return;
    model_.type(text);
    const bool number = caretEndsNumber();
    // The ASCII check comes before the cast, because a larger code point cut down to a char could
    // look like an identifier character.
    const bool ident = c < 0x80 && isIdentifierChar(char(c)) && !number;
    const bool trigger = c < 0x80 && autoComplete_.triggerCharacters.find(char(c)) != std::string::npos && !number;
    afterEdit(ident, trigger);
}

// Rebuilds the frame's key presses and characters in order of arrival, each with the modifiers
// held at that moment. The plain ImGui state would just show how the frame ended: for Ctrl down, A
// down, Ctrl up it says Ctrl is not held, while the step for A here carries ctrl. Needs a current
// ImGui context.
std::vector<KeyboardStep> keyboardStepsThisFrame(std::span<const ImGuiKey> keys, bool repeats) {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiIO& io = g.IO;
    std::vector<KeyboardStep> steps;
    auto watched = [&](ImGuiKey key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); };
    auto pressedInTrail = [&](ImGuiKey key) {
        for (const ImGuiInputEvent& e : g.InputEventsTrail) {
            if (e.Type == ImGuiInputEventType_Key && e.Key.Key == key && e.Key.Down) return true;
        }
        return false;
    };
    // A key held since an earlier frame repeats; when in this frame is not known, so first.
    for (ImGuiKey key : repeats ? keys : std::span<const ImGuiKey>()) {
        // Keys that went down in this frame are left to the pass over the events, or they would
        // count twice. Asking for any owner lets this work although handleKeyboard has claimed the
        // keys.
        if (!pressedInTrail(key) && ImGui::IsKeyPressed(key, ImGuiInputFlags_Repeat, ImGuiKeyOwner_Any)) {
            steps.push_back({key, 0, io.KeyCtrl, io.KeyShift, io.KeyAlt});
        }
    }
    // The modifiers as they were when the frame's events began.
    auto heldBefore = [&](ImGuiKey mod) {
        for (const ImGuiInputEvent& e : g.InputEventsTrail) {
            // The first event of a modifier reveals its earlier state by being the opposite: if it
            // goes down, it was up before. Without such an event the state has not changed in this
            // frame, and the current one holds.
            if (e.Type == ImGuiInputEventType_Key && e.Key.Key == mod) return !e.Key.Down;
        }
        return ImGui::IsKeyDown(mod);
    };
    bool ctrl = heldBefore(ImGuiMod_Ctrl), shift = heldBefore(ImGuiMod_Shift), alt = heldBefore(ImGuiMod_Alt);
    for (const ImGuiInputEvent& e : g.InputEventsTrail) {
        if (e.Type == ImGuiInputEventType_Key) {
            if (e.Key.Key == ImGuiMod_Ctrl) ctrl = e.Key.Down;
            else if (e.Key.Key == ImGuiMod_Shift) shift = e.Key.Down;
            else if (e.Key.Key == ImGuiMod_Alt) alt = e.Key.Down;
            else if (e.Key.Down && watched(e.Key.Key)) steps.push_back({e.Key.Key, 0, ctrl, shift, alt});
        } else if (e.Type == ImGuiInputEventType_Text) {
            // Characters are steps without a key, in sequence with the keys, so a letter typed
            // before Backspace is there to be deleted.
            steps.push_back({ImGuiKey_None, e.Text.Char, ctrl, shift, alt});
        }
    }
    return steps;
}

namespace {

// The keys the widget acts on.
constexpr ImGuiKey kEditKeys[] = {
    ImGuiKey_Tab,   ImGuiKey_UpArrow,   ImGuiKey_DownArrow, ImGuiKey_LeftArrow, ImGuiKey_RightArrow,
    ImGuiKey_PageUp, ImGuiKey_PageDown, ImGuiKey_Home,      ImGuiKey_End,       ImGuiKey_Enter,
    ImGuiKey_KeypadEnter, ImGuiKey_Space, ImGuiKey_Escape, ImGuiKey_Backspace, ImGuiKey_Delete,
    ImGuiKey_Insert, ImGuiKey_Z,        ImGuiKey_Y,         ImGuiKey_A,         ImGuiKey_C,
    ImGuiKey_X,     ImGuiKey_V,
};

}  // namespace

void TextEditor::handleKeyboard() {
    ImGuiIO& io = ImGui::GetIO();
    const ImGuiID owner = ImGui::GetCurrentWindow()->ID;
    for (ImGuiKey key : {ImGuiKey_Tab, ImGuiKey_UpArrow, ImGuiKey_DownArrow, ImGuiKey_LeftArrow, ImGuiKey_RightArrow,
                         ImGuiKey_PageUp, ImGuiKey_PageDown, ImGuiKey_Home, ImGuiKey_End, ImGuiKey_Enter,
                         ImGuiKey_KeypadEnter, ImGuiKey_Space}) {
        // Claiming the keys keeps ImGui's own navigation and other owner-aware code from acting on
        // them as well.
        ImGui::SetKeyOwner(key, owner);
    }
    // Escape closes the list instead of leaving the widget (the list may open later this frame).
    ImGui::SetKeyOwner(ImGuiKey_Escape, owner);
    // A page is one less than the rows that fit: a height of 400 with rows of 20 gives 19. A very
    // low window still moves by one line.
    const int page = std::max(1, int(ImGui::GetWindowHeight() / std::max(1.0f, ImGui::GetTextLineHeightWithSpacing())) - 1);
    // Every key and character of the frame, in the order they came: a burst typed during one slow
    // frame arrives whole and in order.
    for (const KeyboardStep& step : keyboardStepsThisFrame(kEditKeys)) {
        if (step.key != ImGuiKey_None) {
            handleKey(step, page);
        } else if ((!step.ctrl || step.alt) && step.character >= 32 && step.character != 127) {
            typeCharacter(step.character);
        }
    }
    // The characters were already read from the events, so the queue is emptied to keep a later
    // widget from typing them again.
    io.InputQueueCharacters.resize(0);
}

// The open list gets the key first and may use it up; otherwise the key goes to the text.
// Comparing caret and version before and after then tells an edit from a mere move.
void TextEditor::handleKey(const KeyboardStep& step, int page) {
    const ImGuiKey key = step.key;
    const bool ctrl = step.ctrl;
    const bool shift = step.shift;
    const bool alt = step.alt;
    if (popupOpen_) {
        const int count = int(popupItems_.size());
        const bool listKey = key == ImGuiKey_DownArrow || key == ImGuiKey_UpArrow || key == ImGuiKey_PageDown ||
                             key == ImGuiKey_PageUp;
        if (key == ImGuiKey_DownArrow && count > 0) popupSelected_ = (popupSelected_ + 1) % count;
        // Adding count before the remainder keeps the value from going negative: with 5 items, Up
        // from 0 gives 4. The page keys stop at the ends instead of wrapping.
        if (key == ImGuiKey_UpArrow && count > 0) popupSelected_ = (popupSelected_ + count - 1) % count;
        if (key == ImGuiKey_PageDown && count > 0) popupSelected_ = std::min(count - 1, popupSelected_ + kPopupRows);
        if (key == ImGuiKey_PageUp && count > 0) popupSelected_ = std::max(0, popupSelected_ - kPopupRows);
        if (key == ImGuiKey_Escape) popupOpen_ = false;
        const bool enter = key == ImGuiKey_Enter || key == ImGuiKey_KeypadEnter;
        if (popupOpen_ && (enter || key == ImGuiKey_Tab)) {
            // A list still waiting for the last keystrokes is brought up to date first: the key acts
            // on the word as typed, not on the list of a shorter one.
            if (suggestDue_ >= 0) runSuggestions();
            const bool any = popupOpen_ && !popupItems_.empty();
            // Enter takes the chosen name only when it goes on from the word as typed (case as
            // typed); on any other word, and on the whole name, it ends the line as without a list.
            // Tab takes any chosen name.
            const bool enterTakes =
                any && enterCompletes(wordBeforeCaret(),
                                      popupItems_[size_t(std::clamp(popupSelected_, 0, int(popupItems_.size()) - 1))]);
            if (any && (!enter || enterTakes)) {
                acceptSuggestion();
                return;
            }
            // The key was not used by the list, so the list closes and the key goes on to make a
            // new line or a tab below.
            popupOpen_ = false;
        }
        // The list keeps these keys while it shows entries.
        if (popupOpen_ && count > 0 && listKey) return;
    }

    const TextPos caretBefore = model_.caret();
    const uint64_t versionBefore = model_.version();
    // Ctrl together with Alt is left out, because AltGr may report both and would otherwise set
    // off shortcuts while a character is typed.
    if (ctrl && !alt) {
        if (key == ImGuiKey_Z) shift ? model_.redo() : model_.undo();
        if (key == ImGuiKey_Y) model_.redo();
        if (key == ImGuiKey_A) model_.selectAll();
        // Without a selection the clipboard keeps what it had.
        if ((key == ImGuiKey_C || key == ImGuiKey_Insert) && model_.hasSelection()) {
            ImGui::SetClipboardText(model_.selectedText().c_str());
        }
        if (key == ImGuiKey_X && model_.hasSelection()) {
            // The text has to be copied before backspace removes the selection.
            ImGui::SetClipboardText(model_.selectedText().c_str());
            model_.backspace();
        }
        if (key == ImGuiKey_V) {
            // The clipboard may give null or an empty text; both are skipped, so such a paste
            // leaves the selection alone.
            if (const char* clip = ImGui::GetClipboardText(); clip && *clip) model_.insert(clip);
        }
        if (key == ImGuiKey_Space && autoComplete_.onCtrlSpace) runSuggestions();
        if (key == ImGuiKey_LeftArrow) model_.moveLeft(shift, true);
        if (key == ImGuiKey_RightArrow) model_.moveRight(shift, true);
        if (key == ImGuiKey_Home) model_.moveTop(shift);
        if (key == ImGuiKey_End) model_.moveBottom(shift);
        if (key == ImGuiKey_Backspace) model_.backspace(true);
        if (key == ImGuiKey_Delete) model_.deleteForward(true);
    } else if (!alt) {
        if (key == ImGuiKey_LeftArrow) model_.moveLeft(shift);
        if (key == ImGuiKey_RightArrow) model_.moveRight(shift);
        if (key == ImGuiKey_UpArrow) model_.moveUp(shift);
        if (key == ImGuiKey_DownArrow) model_.moveDown(shift);
        if (key == ImGuiKey_PageUp) model_.moveUp(shift, page);
        if (key == ImGuiKey_PageDown) model_.moveDown(shift, page);
        if (key == ImGuiKey_Home) model_.moveHome(shift);
        if (key == ImGuiKey_End) model_.moveEnd(shift);
        if (key == ImGuiKey_Backspace) {
            model_.backspace();
            const TextPos pos = model_.caret();
            // Looks at what is left after the deletion. With the list open, going from "pri" to
            // "pr" asks for a fresh list, while going from "p" to nothing closes it.
            const bool word = pos.byte > 0 && isIdentifierChar(model_.line(pos.line)[size_t(pos.byte - 1)]);
            afterEdit(popupOpen_ && word, false);
        }
        if (key == ImGuiKey_Delete) {
            model_.deleteForward();
            afterEdit(false, false);
        }
        if (key == ImGuiKey_Enter || key == ImGuiKey_KeypadEnter) {
            model_.newline();
            afterEdit(false, false);
        }
        if (key == ImGuiKey_Tab) {
            model_.type("\t");
            afterEdit(false, false);
        }
    }
    // Moving the caret, also with a key that leaves it where it is (Ctrl+End at the end), brings
    // its line into view.
    const bool navigation = key == ImGuiKey_LeftArrow || key == ImGuiKey_RightArrow || key == ImGuiKey_UpArrow ||
                            key == ImGuiKey_DownArrow || key == ImGuiKey_PageUp || key == ImGuiKey_PageDown ||
                            key == ImGuiKey_Home || key == ImGuiKey_End;
    if (navigation || model_.version() != versionBefore) scrollToCaret_ = true;
    if (model_.caret() != caretBefore) {
        scrollToCaret_ = true;
        // Moving the caret without editing leaves the word: the list closes.
        if (model_.version() == versionBefore) {
            popupOpen_ = false;
            suggestDue_ = -1;
        }
    }
}

// Turns a point relative to the content into a text position. The line is clamped, so points above
// or below the text land on the first or last line. The column is rounded to the nearest edge
// between characters: with an advance of 8, 11 pixels into the text gives column 1 and 13 gives
// column 2.
TextPos TextEditor::posAt(ImVec2 local, float lineHeight, float advance, float textLeft) const {
    const int line = std::clamp(int(std::floor(local.y / lineHeight)), 0, model_.lineCount() - 1);
    const int column = std::max(0, int(std::lround((local.x - textLeft) / advance)));
    return {line, byteOfDisplayColumn(model_.line(line), column, model_.tabSize)};
}

void TextEditor::handleMouse(ImVec2 origin, float lineHeight, float advance, float textLeft) {
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 local(io.MousePos.x - origin.x, io.MousePos.y - origin.y);
    if (ImGui::IsWindowHovered() && ImGui::IsMouseClicked(0)) {
        popupOpen_ = false;
        const TextPos pos = posAt(local, lineHeight, advance, textLeft);
        // ImGui reports a double click as a click too, so it is told apart here. It selects the
        // word without setting selecting_, or the next frame with the button held would drag that
        // selection away.
        if (ImGui::IsMouseDoubleClicked(0)) {
            const auto [start, end] = model_.wordAt(pos);
            model_.setSelection(start, end);
        } else {
            model_.setCaret(pos, io.KeyShift);
            selecting_ = true;
        }
    } else if (selecting_ && ImGui::IsMouseDown(0)) {
        model_.setCaret(posAt(local, lineHeight, advance, textLeft), true);
    }
    if (!ImGui::IsMouseDown(0)) selecting_ = false;
}

void TextEditor::drawPopup(ImVec2 at, float lineHeight, float advance, float top, float bottom) {
    // The foreground list draws over all windows and is not cut off at the edge of the editor's
    // child window.
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    const bool empty = popupItems_.empty();
    const int rows = empty ? 1 : std::min(kPopupRows, int(popupItems_.size()));
    const float pad = 4;
    const ImVec2 size(autoComplete_.popupWidthCharacters * advance + 2 * pad, rows * lineHeight + 2 * pad);
    // Keeps the list in the panel and on screen: below the line when there is room there, else
    // above it, else on the side with more room.
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float low = std::min(bottom, display.y), high = std::max(top, 0.0f);
    ImVec2 min(std::min(at.x, std::max(0.0f, display.x - size.x)), at.y + lineHeight);
    const float roomBelow = low - (at.y + lineHeight), roomAbove = at.y - high;
    // With rows of 20, ten entries and a pad of 4 the list is 208 high. For a caret line at 500 in
    // a panel from 100 to 700 there is room for 180 below and 400 above, so it goes above,
    // starting at 292.
    if (size.y > roomBelow && (size.y <= roomAbove || roomAbove > roomBelow)) min.y = at.y - size.y;
    const ImVec2 max(min.x + size.x, min.y + size.y);
    // Kept for the next frame, where handleInput needs the rectangle before the list is drawn
    // again.
    popupMin_[0] = min.x;
    popupMin_[1] = min.y;
    popupMax_[0] = max.x;
    popupMax_[1] = max.y;
    draw->AddRectFilled(min, max, palette_[size_t(PaletteIndex::PopupBackground)], 3);
    draw->AddRect(min, max, palette_[size_t(PaletteIndex::CurrentLineEdge)], 3);
    if (empty) {
        draw->AddText(ImVec2(min.x + pad, min.y + pad), palette_[size_t(PaletteIndex::LineNumber)],
                      autoComplete_.emptyText.c_str());
        return;
    }
    popupSelected_ = std::clamp(popupSelected_, 0, int(popupItems_.size()) - 1);
    if (popupSelected_ < popupScroll_) popupScroll_ = popupSelected_;
    // Scrolls just far enough to show the selected row: with 10 rows and item 12 selected, the
    // first one shown becomes 3.
    if (popupSelected_ >= popupScroll_ + rows) popupScroll_ = popupSelected_ - rows + 1;

    // Mouse: the wheel scrolls the list, a click takes an item.
    const ImGuiIO& io = ImGui::GetIO();
    const bool over = io.MousePos.x >= min.x && io.MousePos.x < max.x && io.MousePos.y >= min.y && io.MousePos.y < max.y;
    if (over && io.MouseWheel != 0) {
        popupScroll_ = std::clamp(popupScroll_ - int(io.MouseWheel), 0, int(popupItems_.size()) - rows);
    }
    draw->PushClipRect(min, max, true);
    for (int row = 0; row < rows; ++row) {
        const int index = popupScroll_ + row;
        const ImVec2 rowMin(min.x + 1, min.y + pad + row * lineHeight);
        if (index == popupSelected_) {
            draw->AddRectFilled(rowMin, ImVec2(max.x - 1, rowMin.y + lineHeight), palette_[size_t(PaletteIndex::PopupSelection)]);
        }
        draw->AddText(ImVec2(min.x + pad, rowMin.y), palette_[size_t(PaletteIndex::Default)], popupItems_[size_t(index)].c_str());
    }
    draw->PopClipRect();
    if (over && ImGui::IsMouseClicked(0)) {
        // The cut towards zero makes the pad above the list count as row 0. In the pad below, the
        // result can equal rows, and the range check refuses it: with ten rows of 20, a click 205
        // below the top gives 10.
        const int row = int((io.MousePos.y - min.y - pad) / lineHeight);
        if (row >= 0 && row < rows) {
            popupSelected_ = popupScroll_ + row;
            // The text of this frame is already drawn by now, so the change is noted and shown by
            // the next render.
            acceptSuggestion();
        }
    }
}

// What one frame of drawing measures once: the font, the line and gutter sizes, where text starts.
struct TextEditor::FrameLayout {
    ImFont* font;
    float fontSize;
    float advance;     // width of one column
    float lineHeight;
    float gutter;      // width of the line numbers' column
    float textLeft;    // where column 0 starts, from the region's left
    // It moves with the scroll position, so adding a content offset gives a screen position
    // without a scroll term.
    ImVec2 origin;     // the content's top-left on the screen
};

// The keys and the mouse of this frame.
void TextEditor::handleInput(const FrameLayout& layout) {
    const bool popupWasOpen = popupOpen_;
    const bool wasFocused = focused_;
    focused_ = ImGui::IsWindowFocused();
    if (wasFocused && !focused_) {
        // Working elsewhere closes the list.
        popupOpen_ = false;
        suggestDue_ = -1;
    }
    if (focused_) {
        // Like a text field, the editor takes the keys while it has focus, so the program's own
        // shortcuts (Delete, F, Ctrl+Z, ...) stay out of the way of typing.
        ImGui::GetCurrentContext()->PlatformImeData.WantTextInput = true;
        handleKeyboard();
    }
    // A click on the open list belongs to the list.
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // The stored rectangle belongs to the last drawn list, so it counts just when the list was
    // open before the keys and still is.
    const bool overPopup = popupWasOpen && popupOpen_ && mouse.x >= popupMin_[0] && mouse.x < popupMax_[0] &&
                           mouse.y >= popupMin_[1] && mouse.y < popupMax_[1];
    if (!overPopup) handleMouse(layout.origin, layout.lineHeight, layout.advance, layout.textLeft);
}

// After an edit: colouring from the first changed line on, the widest line, the change callback's time.
void TextEditor::noteModelChange(double now) {
    if (model_.version() == seenVersion_) return;
    seenVersion_ = model_.version();
    const int from = model_.takeChangedFrom();
    validStates_ = std::min(validStates_, std::max(1, from + 1));
    const TextPos pos = model_.caret();
    // lineStates_ keeps the line count of the last colouring, so a different size shows that lines
    // came or went, and all are measured. Otherwise the caret's line is measured alone, and the
    // width can grow but not shrink.
    if (int(lineStates_.size()) != model_.lineCount()) {
        widestColumns_ = 0;
        for (int i = 0; i < model_.lineCount(); ++i) {
            widestColumns_ = std::max(widestColumns_, displayColumn(model_.line(i), int(model_.line(i).size()), model_.tabSize));
        }
    } else {
        widestColumns_ = std::max(widestColumns_, displayColumn(model_.line(pos.line), int(model_.line(pos.line).size()), model_.tabSize));
    }
    changeDue_ = now + changeDelay_;
}

// Scrolls so that the caret (at caretX, caretY in the content) shows, when asked to.
void TextEditor::scrollCaretIntoView(const FrameLayout& layout, ImVec2 view, float caretX, float caretY) {
    // A region that got shorter (a notice above it appeared, the panel shrank) keeps the caret
    // line in view too.
    if (view.y < lastViewHeight_) scrollToCaret_ = true;
    lastViewHeight_ = view.y;
    if (!scrollToCaret_) return;
    // Asked again in the next frames until the line shows: a scroll past the end of the
    // content of the last frame (several new lines at once) only reaches as far as that.
    const float lineHeight = layout.lineHeight;
    const float scrollY = ImGui::GetScrollY();
    const float scrollX = ImGui::GetScrollX();
    // The horizontal scroll bar covers the bottom of the region; without taking it off, the caret
    // line could count as shown while hidden behind it.
    const float visible = view.y - (ImGui::GetCurrentWindow()->ScrollbarX ? ImGui::GetStyle().ScrollbarSize : 0.0f);
    bool shown = true;
    if (caretY < scrollY) {
        ImGui::SetScrollY(caretY);
        shown = false;
    } else if (caretY + lineHeight > scrollY + visible) {
        // Puts the line at the bottom edge: for a caret at 1000, rows of 20 and a visible height
        // of 400, the scroll becomes 620. ImGui applies it when the window next begins.
        ImGui::SetScrollY(caretY + lineHeight - visible);
        shown = false;
    }
    // The gutter stays over the left of the region, so the caret has to be right of it, not just
    // right of the region's edge.
    if (caretX < scrollX + layout.textLeft) {
        ImGui::SetScrollX(std::max(0.0f, caretX - layout.textLeft));
        shown = false;
    } else if (caretX + layout.advance > scrollX + view.x) {
        // Leaves four columns from the caret to the right edge, so typing on does not scroll at
        // every character: with a view of 800, a caret at 900 and an advance of 8, the scroll
        // becomes 132.
        ImGui::SetScrollX(caretX + layout.advance * 4 - view.x);
        shown = false;
    }
    caretScrollTries_ = shown ? 0 : caretScrollTries_ + 1;
    // Gives up after the fourth frame in a row that still had to scroll. A region too small to
    // hold the caret would otherwise keep asking and fight the user's own scrolling.
    if (shown || caretScrollTries_ > 3) {
        scrollToCaret_ = false;
        caretScrollTries_ = 0;
    }
}

// Line i's current-line or selection fill, the width of the region from windowLeft.
void TextEditor::drawLineFill(ImDrawList* draw, const FrameLayout& layout, int i, float windowLeft, float width) {
    const std::string& line = model_.line(i);
    const float y = layout.origin.y + i * layout.lineHeight;
    const float left = layout.origin.x + layout.textLeft;
    const auto [selStart, selEnd] = model_.selection();
    if (i == model_.caret().line && !model_.hasSelection()) {
        draw->AddRectFilled(ImVec2(windowLeft, y), ImVec2(windowLeft + width, y + layout.lineHeight),
                            palette_[size_t(PaletteIndex::CurrentLineFill)]);
    }
    if (model_.hasSelection() && i >= selStart.line && i <= selEnd.line) {
        const int from = i == selStart.line ? displayColumn(line, selStart.byte, model_.tabSize) : 0;
        // A line whose end is selected is filled one column past its text, for the line break.
        // This also makes an empty line in the selection visible.
        int to = i == selEnd.line ? displayColumn(line, selEnd.byte, model_.tabSize) : displayColumn(line, int(line.size()), model_.tabSize) + 1;
        draw->AddRectFilled(ImVec2(left + from * layout.advance, y), ImVec2(left + to * layout.advance, y + layout.lineHeight),
                            palette_[size_t(PaletteIndex::Selection)]);
    }
}

// Line i's text, coloured: runs of one colour, split at tabs, each placed at its display column,
// and the marks of tabs and spaces when whitespace shows.
void TextEditor::drawLineText(ImDrawList* draw, const FrameLayout& layout, int i) {
    const std::string& line = model_.line(i);
    const float advance = layout.advance;
    const float lineHeight = layout.lineHeight;
    const float left = layout.origin.x + layout.textLeft;
    const float y = layout.origin.y + i * lineHeight;
    const auto color = [&](PaletteIndex index) { return palette_[size_t(index)]; };
    // colors_ holds whichever line was coloured last, so it is refilled here, from the start state
    // that updateColorStates must have brought up to date.
    colorLine(line, lineStates_[size_t(i)], *language_, colors_);
    int column = 0;
    size_t runStart = 0;
    int runColumn = 0;
    const float textY = y + (lineHeight - layout.fontSize) * 0.5f;
    // Draws the bytes from runStart up to end in the colour of the first one. An empty run draws
    // nothing, which also keeps runStart from being used as an index at the end of the line.
    auto flush = [&](size_t end) {
        if (end > runStart) {
            draw->AddText(layout.font, layout.fontSize, ImVec2(left + runColumn * advance, textY), color(colors_[runStart]),
                          line.data() + runStart, line.data() + end);
        }
    };
    for (size_t b = 0; b < line.size();) {
        const size_t next = size_t(nextCharStart(line, int(b)));
        const char c = line[b];
        if (c == '\t' || c == ' ' || colors_[b] != colors_[runStart]) {
            flush(b);
            runStart = b;
            runColumn = column;
        }
        if (c == '\t') {
            // The next multiple of the tab size. For "a" and a tab with size 4, the "a" is drawn
            // at column 0, the tab goes from column 1 to 4, and the following run starts at 4.
            const int to = (column / model_.tabSize + 1) * model_.tabSize;
            if (showWhitespace_) {
                const float x0 = left + column * advance + advance * 0.2f;
                const float x1 = left + to * advance - advance * 0.2f;
                const float my = y + lineHeight * 0.5f;
                draw->AddLine(ImVec2(x0, my), ImVec2(x1, my), color(PaletteIndex::LineNumber));
                draw->AddLine(ImVec2(x1 - advance * 0.3f, my - advance * 0.3f), ImVec2(x1, my), color(PaletteIndex::LineNumber));
            }
            column = to;
            runStart = next;
            runColumn = column;
        } else if (c == ' ') {
            if (showWhitespace_) {
                draw->AddCircleFilled(ImVec2(left + (column + 0.5f) * advance, y + lineHeight * 0.5f), 1.5f,
                                      color(PaletteIndex::LineNumber), 4);
            }
            ++column;
            runStart = next;
            runColumn = column;
        } else {
            // A character takes one column whatever its length in bytes, as next steps over the
            // whole of it.
            ++column;
        }
        b = next;
    }
    flush(line.size());
}

// The line numbers of lines first..last; the gutter stays in place when the text scrolls sideways.
void TextEditor::drawGutter(ImDrawList* draw, const FrameLayout& layout, int first, int last, float windowTop, float height) {
    // origin.x has moved left by the scroll amount; adding it back fixes the gutter in place. Its
    // background hides text that has scrolled under it, so it has to be drawn after the lines.
    const float left = layout.origin.x + ImGui::GetScrollX();
    const float lineHeight = layout.lineHeight;
    draw->AddRectFilled(ImVec2(left, windowTop), ImVec2(left + layout.gutter, windowTop + height),
                        palette_[size_t(PaletteIndex::Background)]);
    char number[16];
    for (int i = first; i <= last; ++i) {
        const int length = std::snprintf(number, sizeof(number), "%d", i + 1);
        // Aligns the number to the right with one blank column after it: in a gutter of 5 columns,
        // "7" stands in column 3.
        const float x = left + layout.gutter - (length + 1) * layout.advance;
        draw->AddText(layout.font, layout.fontSize, ImVec2(x, layout.origin.y + i * lineHeight + (lineHeight - layout.fontSize) * 0.5f),
                      palette_[size_t(PaletteIndex::LineNumber)], number, number + length);
    }
}

void TextEditor::render(const char* id, float width, float height, bool border) {
    const ImVec2 size(width, height);
    const double now = clock ? clock() : ImGui::GetTime();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, palette_[size_t(PaletteIndex::Background)]);
    if (focusNext_) {
        // The request is used up here, right before BeginChild, because ImGui gives the focus to
        // whichever window begins next.
        focusNext_ = false;
        ImGui::SetNextWindowFocus();
    }
    // The window flags leave the arrow keys to the editor and keep a drag that selects text from
    // moving the window.
    const bool visible = ImGui::BeginChild(id, size, border ? ImGuiChildFlags_Borders : ImGuiChildFlags_None,
                                           ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoNavInputs |
                                               ImGuiWindowFlags_NoMove);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    windowId_ = ImGui::GetCurrentWindow()->ID;
    if (!visible) {
        // ImGui wants EndChild after every BeginChild, also when that returned false.
        ImGui::EndChild();
        return;
    }
    FrameLayout layout;
    layout.font = ImGui::GetFont();
    layout.fontSize = ImGui::GetFontSize();
    // One character stands for all, so the layout expects a font of fixed width. At least 1,
    // because posAt divides by it.
    layout.advance = std::max(1.0f, layout.font->CalcTextSizeA(layout.fontSize, FLT_MAX, 0, "#").x);
    // Rounded down to whole pixels, so rows do not drift to fractions further down: a font size of
    // 13 gives 16, not 16.25.
    layout.lineHeight = std::floor(layout.fontSize * 1.25f);
    const int lines = model_.lineCount();
    // Room for at least three digits and two blank columns: 5 columns up to 999 lines, 6 from 1000
    // on. Without line numbers one column stays as a margin.
    layout.gutter = showLineNumbers_ ? (std::max(3, digits(lines)) + 2) * layout.advance : layout.advance;
    layout.textLeft = layout.gutter + layout.advance * 0.5f;
    layout.origin = ImGui::GetCursorScreenPos();
    const float advance = layout.advance;
    const float lineHeight = layout.lineHeight;

    handleInput(layout);
    // Has to come after the input and before the size and colours below, which use the width and
    // the valid states it corrects.
    noteModelChange(now);

    // The content's size gives the scroll bars their range.
    ImGui::Dummy(ImVec2(layout.textLeft + (widestColumns_ + 2) * advance, lines * lineHeight));
    const ImVec2 view = ImGui::GetWindowSize();
    const TextPos caretPos = model_.caret();
    const float caretX = layout.textLeft + displayColumn(model_.line(caretPos.line), caretPos.byte, model_.tabSize) * advance;
    const float caretY = caretPos.line * lineHeight;
    scrollCaretIntoView(layout, view, caretX, caretY);

    const float scrollY = ImGui::GetScrollY();
    const int first = std::clamp(int(scrollY / lineHeight), 0, lines - 1);
    const int last = std::clamp(int((scrollY + view.y) / lineHeight) + 1, 0, lines - 1);
    // Drawing a line needs its start state, so the states down to the last one drawn are filled
    // first.
    updateColorStates(last);

    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 windowPos = ImGui::GetWindowPos();
    for (int i = first; i <= last; ++i) {
        drawLineFill(draw, layout, i, windowPos.x, view.x);
        drawLineText(draw, layout, i);
    }
    if (showLineNumbers_) drawGutter(draw, layout, first, last, windowPos.y, view.y);

    const ImVec2 caretScreen(layout.origin.x + caretX, layout.origin.y + caretY);
    if (focused_) {
        draw->AddRectFilled(caretScreen, ImVec2(caretScreen.x + 2, caretScreen.y + lineHeight),
                            palette_[size_t(PaletteIndex::Cursor)]);
    }
    // Done before the list is drawn, so a request that is due shows its result in the same frame.
    if (suggestDue_ >= 0 && now >= suggestDue_) runSuggestions();
    if (popupOpen_) {
        // Moves back from the caret to the start of the word: 3 bytes on with an advance of 8
        // means 24 pixels to the left, so the list stays put while the word grows.
        drawPopup(ImVec2(caretScreen.x - (caretPos.byte - popupWordStart_.byte) * advance, caretScreen.y), lineHeight,
                  advance, windowPos.y, windowPos.y + view.y);
    }
    ImGui::EndChild();

    // Called after EndChild, so anything the callback draws does not land in the editor's window.
    // The due time is cleared first, so one pause in editing gives one call.
    if (changeDue_ >= 0 && now >= changeDue_) {
        changeDue_ = -1;
        if (changed_) changed_();
    }
}

}  // namespace orvane::editor
