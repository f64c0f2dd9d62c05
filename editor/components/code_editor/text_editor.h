#pragma once
// The code editor widget, drawn with Dear ImGui draw lists: coloured text with line numbers, caret
// and selection by mouse and keyboard, clipboard, undo and redo, a change callback, and the
// suggestion popup fed by a callback while typing or on Ctrl+Space. Only the visible lines are
// laid out and coloured each frame.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/components/code_editor/code_colors.h"
#include "editor/components/code_editor/code_text.h"

struct ImDrawList;
struct ImVec2;
enum ImGuiKey : int;

namespace orvane::editor {

// One step of this frame's keyboard input: a key press (with the modifiers held at that moment)
// or, with `key` ImGuiKey_None (0), a typed character.
struct KeyboardStep {
    ImGuiKey key{};
    unsigned int character = 0;
    bool ctrl = false, shift = false, alt = false;

    bool operator==(const KeyboardStep&) const = default;
};

// This frame's presses of `keys` and its typed characters in the order they came, from the events
// Dear ImGui took in this frame: two presses of one key are two steps. With `repeats`, a key held
// since an earlier frame adds its repeats first. Inside a Dear ImGui frame.
std::vector<KeyboardStep> keyboardStepsThisFrame(std::span<const ImGuiKey> keys, bool repeats = true);

// Whether Enter takes the suggestion for the word typed before the caret: only when the
// suggestion goes on from it, case as typed (Tab and a click take any suggestion).
bool enterCompletes(std::string_view typed, std::string_view suggestion);

class TextEditor {
public:
    // A place in the document: line, and column in characters.
    struct DocPos {
        int line = 0;
        int column = 0;
        friend bool operator==(const DocPos&, const DocPos&) = default;
    };

    // What the suggestion callback is given and fills.
    struct AutoCompleteState {
        std::string searchTerm;  // the identifier characters typed just before the caret
        DocPos searchTermStart;
        DocPos searchTermEnd;  // the caret
        bool inString = false;
        bool inComment = false;
        std::vector<std::string> suggestions;  // filled by the callback, best first
    };

    struct AutoCompleteSettings {
        bool whileTyping = true;       // after identifier characters and trigger characters
        bool onCtrlSpace = true;
        bool inStrings = false;
        bool inComments = false;
        std::string triggerCharacters;  // characters that open the list, such as "." and ":"
        double delaySeconds = 0.2;      // after the last keystroke
        int popupWidthCharacters = 30;
        bool showEmpty = false;         // show the popup with `emptyText` when the list is empty
        std::string emptyText = "No suggestions";
        std::function<void(AutoCompleteState&)> callback;
    };

    TextEditor();

    void setLanguage(const LanguageDefinition& language);
    const LanguageDefinition& language() const { return *language_; }
    void setPalette(const Palette& palette) { palette_ = palette; }
    void setTabSize(int size);
    void setShowWhitespace(bool show) { showWhitespace_ = show; }
    bool showWhitespace() const { return showWhitespace_; }
    void setShowLineNumbers(bool show) { showLineNumbers_ = show; }

    void setText(std::string_view text);
    std::string text() const { return model_.text(); }
    int lineCount() const { return model_.lineCount(); }
    std::string lineText(int line) const;
    DocPos caret() const;

    // Called after the text changed, once the delay since the last change has passed (0: at the
    // end of the frame of the change).
    void setChangeCallback(std::function<void()> callback, double delaySeconds = 0);
    void setAutoComplete(AutoCompleteSettings settings) { autoComplete_ = std::move(settings); }
    const AutoCompleteSettings& autoComplete() const { return autoComplete_; }

    // Draws the widget as the child region `id` (a size of 0 fills the space left); it takes
    // keyboard input while that region has focus.
    void render(const char* id, float width = 0, float height = 0, bool border = false);

    // Gives the widget the keyboard the next time it is drawn.
    void focus() { focusNext_ = true; }
    bool focused() const { return focused_; }
    // Whether the widget's region, drawn in the last frame, has Dear ImGui's keyboard focus now:
    // between frames, after that frame's clicks have moved the focus.
    bool hasKeyboard() const;

    // The text model, for tests and commands.
    CodeText& model() { return model_; }

    // The suggestion popup.
    bool popupOpen() const { return popupOpen_; }
    const std::vector<std::string>& popupItems() const { return popupItems_; }
    int popupSelected() const { return popupSelected_; }
    // Where the list was last drawn, in screen pixels: left, top, right, bottom.
    std::array<float, 4> popupRect() const { return {popupMin_[0], popupMin_[1], popupMax_[0], popupMax_[1]}; }
    void requestSuggestions();  // as Ctrl+Space does
    void closePopup() { popupOpen_ = false; }

    // Where the caret stands (in a string, a comment), from the colouring of its line.
    void caretPlace(bool& inString, bool& inComment);

    // The clock the delays run on, in seconds (tests replace it).
    std::function<double()> clock;

private:
    void handleKeyboard();
    void handleKey(const KeyboardStep& step, int page);
    void handleMouse(ImVec2 origin, float lineHeight, float advance, float textLeft);
    void typeCharacter(unsigned int c);
    void afterEdit(bool mayTrigger, bool trigger);
    void acceptSuggestion();
    // The identifier characters just before the caret, and where they start on its line.
    int wordStart() const;
    std::string wordBeforeCaret() const;
    // The caret ends a number being typed (2, 2.5, 0x1F): no names to suggest there.
    bool caretEndsNumber() const;
    void runSuggestions();
    void updateColorStates(int upTo);
    // The list at the word's start on the caret line; top and bottom: the region it should stay in.
    void drawPopup(ImVec2 caretScreen, float lineHeight, float advance, float top, float bottom);
    TextPos posAt(ImVec2 local, float lineHeight, float advance, float textLeft) const;
    // The steps of render.
    struct FrameLayout;
    void handleInput(const FrameLayout& layout);
    void noteModelChange(double now);
    void scrollCaretIntoView(const FrameLayout& layout, ImVec2 view, float caretX, float caretY);
    void drawLineFill(ImDrawList* draw, const FrameLayout& layout, int i, float windowLeft, float width);
    void drawLineText(ImDrawList* draw, const FrameLayout& layout, int i);
    void drawGutter(ImDrawList* draw, const FrameLayout& layout, int first, int last, float windowTop, float height);

    CodeText model_;
    const LanguageDefinition* language_;
    Palette palette_;
    bool showWhitespace_ = true;
    bool showLineNumbers_ = true;

    std::function<void()> changed_;
    double changeDelay_ = 0;
    double changeDue_ = -1;  // when the change callback is due; negative when none is pending
    uint64_t seenVersion_ = 0;

    AutoCompleteSettings autoComplete_;
    double suggestDue_ = -1;
    bool popupOpen_ = false;
    std::vector<std::string> popupItems_;
    int popupSelected_ = 0;
    int popupScroll_ = 0;
    TextPos popupWordStart_;
    float popupMin_[2] = {0, 0};  // where the list was drawn last
    float popupMax_[2] = {0, 0};

    // Colouring: the state each line starts in, valid for the first `validStates_` lines.
    std::vector<LineState> lineStates_;
    int validStates_ = 1;
    std::vector<PaletteIndex> colors_;

    int widestColumns_ = 0;
    bool scrollToCaret_ = false;
    int caretScrollTries_ = 0;
    float lastViewHeight_ = 0;
    bool selecting_ = false;
    float lastClickTime_ = -1;
    bool focused_ = false;
    bool focusNext_ = false;
    unsigned int windowId_ = 0;  // the child region's Dear ImGui id, once drawn
};

}  // namespace orvane::editor
