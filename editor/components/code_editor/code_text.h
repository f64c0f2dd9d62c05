#pragma once
// The text model of the code editor widget: lines of UTF-8 text, a caret and a selection, editing
// with an undo history that groups typing, and caret moves that never stop inside a character.
// Pure logic; the widget draws it and feeds it keys.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::editor {

// A place in the text: the line and the byte offset in it, always at the start of a character.
struct TextPos {
    int line = 0;
    int byte = 0;
    friend bool operator==(const TextPos&, const TextPos&) = default;
    friend auto operator<=>(const TextPos&, const TextPos&) = default;
};

// UTF-8 helpers on one line of text.
// The start of the character after the one at `byte` (the line's length at its end).
int nextCharStart(std::string_view line, int byte);
// The start of the character before `byte` (0 at the start).
int previousCharStart(std::string_view line, int byte);
// `byte` moved back to the start of the character it stands in.
int charStartAtOrBefore(std::string_view line, int byte);
// Characters before `byte`.
int charColumn(std::string_view line, int byte);
// The byte offset of the character at `column` (the line's length past its end).
int byteOfCharColumn(std::string_view line, int column);
// Screen columns before `byte`, with tabs reaching the next multiple of the tab size.
int displayColumn(std::string_view line, int byte, int tabSize);
// The byte offset whose display column is nearest `column` without passing it.
int byteOfDisplayColumn(std::string_view line, int column, int tabSize);

class CodeText {
public:
    CodeText();

    // Replaces the whole text; the caret goes to the start and the undo history is cleared.
    void setText(std::string_view text);
    // The whole text, lines joined with '\n'.
    std::string text() const;
    int lineCount() const { return int(lines_.size()); }
    const std::string& line(int index) const { return lines_[size_t(index)]; }

    TextPos caret() const { return caret_; }
    TextPos anchor() const { return anchor_; }
    bool hasSelection() const { return caret_ != anchor_; }
    // The selection in text order (start, end); empty when both are equal.
    std::pair<TextPos, TextPos> selection() const;
    std::string selectedText() const;
    std::string textBetween(TextPos a, TextPos b) const;

    // A valid position nearest the given one: clamped to the text, moved to a character's start.
    TextPos clamp(TextPos pos) const;
    // Moves the caret; with `extend` the anchor stays and the selection grows.
    void setCaret(TextPos pos, bool extend = false);
    void setSelection(TextPos anchor, TextPos caret);
    void selectAll();
    // The word around a position (identifier characters), for double clicks.
    std::pair<TextPos, TextPos> wordAt(TextPos pos) const;

    // Editing. Each replaces the selection when there is one. Typing one character at a time
    // continues the last undo step until a caret move, another kind of edit or a new word.
    void type(std::string_view text);
    // Inserts as one undo step of its own (pasting, accepting a suggestion).
    void insert(std::string_view text);
    void newline();  // keeps the indentation of the caret's line
    void backspace(bool word = false);
    void deleteForward(bool word = false);
    // Replaces the range as one undo step and puts the caret after the new text.
    void replace(TextPos start, TextPos end, std::string_view text);

    bool canUndo() const { return undoAt_ > 0; }
    bool canRedo() const { return undoAt_ < steps_.size(); }
    bool undo();
    bool redo();

    // Caret moves; `extend` keeps the anchor (Shift), `word` moves by words (Ctrl).
    void moveLeft(bool extend, bool word = false);
    void moveRight(bool extend, bool word = false);
    void moveUp(bool extend, int lines = 1);
    void moveDown(bool extend, int lines = 1);
    void moveHome(bool extend);  // to the first non-blank character, then to the line's start
    void moveEnd(bool extend);
    void moveTop(bool extend);
    void moveBottom(bool extend);

    int tabSize = 4;

    // Counts changes of the text; the first line any change touched since `takeChangedFrom`.
    uint64_t version() const { return version_; }
    int takeChangedFrom();

private:
    struct Edit {
        TextPos start;
        std::string removed;
        std::string inserted;
    };
    enum class StepKind : uint8_t { Other, Typing, Backspace, Delete };
    struct Step {
        std::vector<Edit> edits;
        TextPos caretBefore, anchorBefore, caretAfter, anchorAfter;
        StepKind kind = StepKind::Other;
    };

    TextPos insertAt(TextPos pos, std::string_view text);  // returns the end of the inserted text
    std::string removeRange(TextPos start, TextPos end);
    TextPos endOf(TextPos start, std::string_view text) const;
    void touched(int line);
    // Applies one edit as part of the open step (starting one of `kind` when needed).
    void edit(StepKind kind, TextPos start, TextPos end, std::string_view text);
    void seal() { open_ = false; }
    void moveTo(TextPos pos, bool extend);
    void moveVertical(bool extend, int delta);

    std::vector<std::string> lines_;
    TextPos caret_;
    TextPos anchor_;
    std::vector<Step> steps_;
    size_t undoAt_ = 0;
    bool open_ = false;          // the last step may still grow
    int preferredColumn_ = -1;   // display column kept by up and down moves
    uint64_t version_ = 0;
    int changedFrom_ = 0;
};

}  // namespace orvane::editor
