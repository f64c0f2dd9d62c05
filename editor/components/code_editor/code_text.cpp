/*
 * Holds text as a list of lines without their line ends, with a caret and an anchor that span the
 * selection, and positions given as line and byte. User edits go through edit(), which records
 * what was removed and inserted and applies it with removeRange and insertAt; undo and redo replay
 * those records through the same two functions without recording. These in turn note the lowest
 * changed line. Consecutive keystrokes of one kind join into one undo step until a caret move or
 * another kind of edit ends it. Positions have to lie on UTF-8 character starts, which the helpers
 * at the top take care of.
 */
#include "editor/components/code_editor/code_text.h"

#include <algorithm>
#include <climits>

#include "engine/core/text.h"

namespace orvane::editor {
namespace {

// Bytes of the form 10xxxxxx continue a UTF-8 character. In the two bytes C3 A9 the first begins
// the character and the second continues it.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Word characters for moving and selecting by word: identifier characters and any byte of a
// multi-byte UTF-8 character.
bool isWordChar(unsigned char c) { return isIdentifierChar(char(c)) || c >= 0x80; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The character class for word moves: 0 blank, 1 word, 2 anything else.
int charClass(unsigned char c) { return isBlank(char(c)) ? 0 : isWordChar(c) ? 1 : 2; }

}  // namespace

// Moves at least one byte unless already at the end, so loops built on it finish. Past the end it
// returns the line's size.
int nextCharStart(std::string_view line, int byte) {
    const int size = int(line.size());
    if (byte >= size) return size;
    ++byte;
    while (byte < size && isContinuation(static_cast<unsigned char>(line[size_t(byte)]))) ++byte;
    return byte;
}

int previousCharStart(std::string_view line, int byte) {
    if (byte <= 0) return 0;
    byte = std::min(byte, int(line.size()));
    --byte;
    while (byte > 0 && isContinuation(static_cast<unsigned char>(line[size_t(byte)]))) --byte;
    return byte;
}

// A byte inside a character goes back to its first byte. The line's size is a valid position too
// and is left alone, as there is no byte there to test.
int charStartAtOrBefore(std::string_view line, int byte) {
    byte = std::clamp(byte, 0, int(line.size()));
    while (byte > 0 && byte < int(line.size()) && isContinuation(static_cast<unsigned char>(line[size_t(byte)]))) --byte;
    return byte;
}

int charColumn(std::string_view line, int byte) {
    int column = 0;
    for (int i = 0; i < byte && i < int(line.size()); i = nextCharStart(line, i)) ++column;
    return column;
}

int byteOfCharColumn(std::string_view line, int column) {
    int byte = 0;
    for (int i = 0; i < column && byte < int(line.size()); ++i) byte = nextCharStart(line, byte);
    return byte;
}

// A tab runs to the next multiple of tabSize, which must not be 0. With tabSize 4, the position
// after "a\t" is 1, then (1 / 4 + 1) * 4 = 4. Other characters count as one column each, however
// wide they are drawn.
int displayColumn(std::string_view line, int byte, int tabSize) {
    int column = 0;
    for (int i = 0; i < byte && i < int(line.size()); i = nextCharStart(line, i)) {
        column = line[size_t(i)] == '\t' ? (column / tabSize + 1) * tabSize : column + 1;
    }
    return column;
}

int byteOfDisplayColumn(std::string_view line, int column, int tabSize) {
    int at = 0;
    int byte = 0;
    while (byte < int(line.size())) {
        const int next = line[size_t(byte)] == '\t' ? (at / tabSize + 1) * tabSize : at + 1;
        if (next > column) {
            // Nearer to the character's end: stand after it.
            if (column - at > next - column) byte = nextCharStart(line, byte);
            return byte;
        }
        at = next;
        byte = nextCharStart(line, byte);
    }
    return byte;
}

// There is at least one line at all times, even for empty text; lines_.back() and clamp() depend
// on it.
CodeText::CodeText() : lines_(1) {}

// Text that ends in a newline gives a last empty line, and empty text gives one empty line. A '\r'
// before the newline is dropped, so text() returns "\n" line ends even if "\r\n" came in.
void CodeText::setText(std::string_view text) {
    lines_.clear();
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
        lines_.emplace_back(piece);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    caret_ = anchor_ = {};
    // The recorded steps hold positions in the old text and would damage the new one if replayed.
    steps_.clear();
    undoAt_ = 0;
    open_ = false;
    preferredColumn_ = -1;
    ++version_;
    changedFrom_ = 0;
}

std::string CodeText::text() const {
    std::string out;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines_[i];
    }
    return out;
}

std::pair<TextPos, TextPos> CodeText::selection() const {
    return caret_ < anchor_ ? std::pair{caret_, anchor_} : std::pair{anchor_, caret_};
}

std::string CodeText::selectedText() const {
    const auto [start, end] = selection();
    return textBetween(start, end);
}

std::string CodeText::textBetween(TextPos a, TextPos b) const {
    a = clamp(a);
    b = clamp(b);
    if (b < a) std::swap(a, b);
    if (a.line == b.line) return lines_[size_t(a.line)].substr(size_t(a.byte), size_t(b.byte - a.byte));
    std::string out = lines_[size_t(a.line)].substr(size_t(a.byte));
    for (int i = a.line + 1; i < b.line; ++i) {
        out += '\n';
        out += lines_[size_t(i)];
    }
    out += '\n';
    out += lines_[size_t(b.line)].substr(0, size_t(b.byte));
    return out;
}

// A line above the text gives its start and a line below it gives its very end, whatever the byte;
// otherwise the byte is limited to its line.
TextPos CodeText::clamp(TextPos pos) const {
    if (pos.line < 0) return {0, 0};
    if (pos.line >= lineCount()) return {lineCount() - 1, int(lines_.back().size())};
    return {pos.line, charStartAtOrBefore(lines_[size_t(pos.line)], pos.byte)};
}

void CodeText::setCaret(TextPos pos, bool extend) {
    preferredColumn_ = -1;
    moveTo(clamp(pos), extend);
}

void CodeText::setSelection(TextPos anchor, TextPos caret) {
    seal();
    preferredColumn_ = -1;
    anchor_ = clamp(anchor);
    caret_ = clamp(caret);
}

void CodeText::selectAll() { setSelection({0, 0}, {lineCount() - 1, int(lines_.back().size())}); }

std::pair<TextPos, TextPos> CodeText::wordAt(TextPos pos) const {
    pos = clamp(pos);
    const std::string& text = lines_[size_t(pos.line)];
    int start = pos.byte;
    int end = pos.byte;
    auto word = [&](int byte) { return byte >= 0 && byte < int(text.size()) && isWordChar(static_cast<unsigned char>(text[size_t(byte)])); };
    // A position just behind a word still belongs to it: in "foo bar", byte 3 is the blank, so the
    // search starts from byte 2 and finds 0 to 3. With no word on either side the result is an
    // empty range at pos.
    if (!word(pos.byte) && word(pos.byte - 1)) start = end = previousCharStart(text, pos.byte);
    if (!word(start)) return {pos, pos};
    while (start > 0 && word(previousCharStart(text, start))) start = previousCharStart(text, start);
    while (end < int(text.size()) && word(end)) end = nextCharStart(text, end);
    return {{pos.line, start}, {pos.line, end}};
}

// Expects a valid position, since it does not clamp. It ends the open undo step, so typing after a
// caret move is undone separately, and it leaves preferredColumn_ to the callers.
void CodeText::moveTo(TextPos pos, bool extend) {
    seal();
    caret_ = pos;
    if (!extend) anchor_ = pos;
}

// ---- editing -------------------------------------------------------------------------------------

TextPos CodeText::endOf(TextPos start, std::string_view text) const {
    const size_t lastNewline = text.rfind('\n');
    if (lastNewline == std::string_view::npos) return {start.line, start.byte + int(text.size())};
    const int newlines = int(std::count(text.begin(), text.end(), '\n'));
    return {start.line + newlines, int(text.size() - lastNewline - 1)};
}

void CodeText::touched(int line) {
    ++version_;
    changedFrom_ = std::min(changedFrom_, line);
}

// Reading the value also resets it: INT_MAX means nothing has changed since the last call, and the
// next edit lowers it again.
int CodeText::takeChangedFrom() {
    const int from = changedFrom_;
    changedFrom_ = INT_MAX;
    return from;
}

TextPos CodeText::insertAt(TextPos pos, std::string_view text) {
    touched(pos.line);
    // This reference is good only until a line is inserted below, which may move the whole vector;
    // from then on lines are reached by index.
    std::string& first = lines_[size_t(pos.line)];
    const std::string tail = first.substr(size_t(pos.byte));
    first.resize(size_t(pos.byte));
    size_t start = 0;
    int line = pos.line;
    while (true) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines_[size_t(line)] += text.substr(start);
            break;
        }
        lines_[size_t(line)] += text.substr(start, end - start);
        lines_.insert(lines_.begin() + line + 1, std::string());
        ++line;
        start = end + 1;
    }
    // Measured before the tail goes back on, so it marks the end of the new text. Putting "X\nY"
    // after "ab" in "abcd" gives "abX" and "Ycd" with the end at byte 1.
    const TextPos after{line, int(lines_[size_t(line)].size())};
    lines_[size_t(line)] += tail;
    return after;
}

std::string CodeText::removeRange(TextPos start, TextPos end) {
    if (end <= start) return {};
    touched(start.line);
    std::string removed = textBetween(start, end);
    std::string& first = lines_[size_t(start.line)];
    // Copied before the first line is cut, because start and end can be on the same line. The
    // erase then takes the lines after start up to and including end, or none.
    const std::string tail = lines_[size_t(end.line)].substr(size_t(end.byte));
    first.resize(size_t(start.byte));
    first += tail;
    lines_.erase(lines_.begin() + start.line + 1, lines_.begin() + end.line + 1);
    return removed;
}

void CodeText::edit(StepKind kind, TextPos start, TextPos end, std::string_view text) {
    start = clamp(start);
    end = clamp(end);
    if (end < start) std::swap(start, end);
    if (start == end && text.empty()) return;
    // Keeps growing the last step, or starts a new one (dropping the steps that were undone).
    const bool grow = open_ && kind != StepKind::Other && undoAt_ == steps_.size() && !steps_.empty() &&
                      steps_.back().kind == kind;
    // A new step first drops the undone ones, so they can no longer be redone, and remembers the
    // caret and anchor as they were before the edit.
    if (!grow) {
        steps_.resize(undoAt_);
        steps_.push_back({{}, caret_, anchor_, caret_, anchor_, kind});
        undoAt_ = steps_.size();
    }
    Step& step = steps_.back();
    // The removal runs before the insertion, and start stays valid because only text behind it is
    // removed.
    Edit change{start, removeRange(start, end), std::string(text)};
    const TextPos after = insertAt(start, text);
    // Neighbouring edits of one step merge: typed letters into one insertion, backspaces into one
    // removal.
    Edit* last = step.edits.empty() ? nullptr : &step.edits.back();
    if (last && kind == StepKind::Typing && change.removed.empty() && last->inserted.size() > 0 &&
        endOf(last->start, last->inserted) == start) {
        // With "ab" inserted at byte 0, a "c" typed at byte 2 begins where the insertion ends and
        // makes it "abc".
        last->inserted += change.inserted;
    } else if (last && kind == StepKind::Backspace && change.inserted.empty() && last->inserted.empty() &&
               endOf(start, change.removed) == last->start) {
        // Backspace works towards the left, so the newly removed text goes in front and the start
        // moves back: after "c" at byte 2, removing "b" at byte 1 leaves "bc" starting at 1.
        last->start = start;
        last->removed = change.removed + last->removed;
    } else if (last && kind == StepKind::Delete && change.inserted.empty() && last->inserted.empty() && last->start == start) {
        // Deleting forward keeps the start in place, so the newly removed text follows what was
        // removed before.
        last->removed += change.removed;
    } else {
        step.edits.push_back(std::move(change));
    }
    caret_ = anchor_ = after;
    step.caretAfter = step.anchorAfter = after;
    preferredColumn_ = -1;
    open_ = kind != StepKind::Other;
}

namespace {

// Text from outside (a paste from another program) may end its lines with "\r\n".
std::string plainLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Drops '\r' only before a newline or at the very end; one in the middle of a line is
        // kept.
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] == '\n')) continue;
        out += text[i];
    }
    return out;
}

}  // namespace

void CodeText::type(std::string_view text) {
    if (text.empty()) return;
    // A word typed after a blank starts a new undo step, so undo takes back one word at a time.
    if (open_ && !hasSelection() && !isBlank(text[0]) && text[0] != '\n' && caret_.byte > 0 &&
        isBlank(lines_[size_t(caret_.line)][size_t(caret_.byte - 1)])) {
        // For "foo bar" the blank still belongs to the first step, so undo takes back "bar" first
        // and then "foo " with its blank.
        seal();
    }
    if (hasSelection()) seal();
    const auto [start, end] = selection();
    edit(StepKind::Typing, start, end, text);
}

void CodeText::insert(std::string_view text) {
    seal();
    const auto [start, end] = selection();
    edit(StepKind::Other, start, end, plainLineEnds(text));
    seal();
}

void CodeText::replace(TextPos start, TextPos end, std::string_view text) {
    seal();
    edit(StepKind::Other, start, end, text);
    seal();
}

void CodeText::newline() {
    const auto [start, end] = selection();
    const std::string& current = lines_[size_t(start.line)];
    // The new line repeats the leading blanks of the line where the selection starts, but no
    // further than that position: with four blanks and the caret after two, it gets two.
    size_t indent = 0;
    while (indent < current.size() && indent < size_t(start.byte) && isBlank(current[indent])) ++indent;
    seal();
    // The text is built in full before edit() runs, since current refers to a line that edit()
    // changes. The step stays open, so typing that follows can join it.
    edit(StepKind::Typing, start, end, "\n" + current.substr(0, indent));
}

void CodeText::backspace(bool word) {
    if (hasSelection()) {
        seal();
        const auto [start, end] = selection();
        edit(StepKind::Other, start, end, {});
        seal();
        return;
    }
    TextPos from = caret_;
    if (from.byte > 0) {
        const std::string& text = lines_[size_t(from.line)];
        from.byte = previousCharStart(text, from.byte);
        // By word, the blanks before the caret go first and then one run of the same class. In
        // "foo  " with the caret at the end, from passes both blanks, meets an 'o' and runs back
        // to 0.
        if (word) {
            while (from.byte > 0 && isBlank(text[size_t(from.byte)])) from.byte = previousCharStart(text, from.byte);
            const int cls = charClass(static_cast<unsigned char>(text[size_t(from.byte)]));
            while (from.byte > 0 && charClass(static_cast<unsigned char>(text[size_t(previousCharStart(text, from.byte))])) == cls) {
                from.byte = previousCharStart(text, from.byte);
            }
        }
    } else if (from.line > 0) {
        // At the start of a line the range covers just the line break, so the two lines are
        // joined.
        from = {from.line - 1, int(lines_[size_t(from.line - 1)].size())};
    } else {
        return;
    }
    edit(StepKind::Backspace, from, caret_, {});
}

void CodeText::deleteForward(bool word) {
    if (hasSelection()) {
        backspace();
        return;
    }
    TextPos to = caret_;
    const std::string& text = lines_[size_t(to.line)];
    if (to.byte < int(text.size())) {
        to.byte = nextCharStart(text, to.byte);
        if (word) {
            // Only the run under the caret goes, unlike backspace, which takes blanks as well:
            // from the start of "foo bar" this removes "foo" and leaves the blank for the next
            // call.
            const int cls = charClass(static_cast<unsigned char>(text[size_t(caret_.byte)]));
            while (to.byte < int(text.size()) && charClass(static_cast<unsigned char>(text[size_t(to.byte)])) == cls) {
                to.byte = nextCharStart(text, to.byte);
            }
        }
    } else if (to.line + 1 < lineCount()) {
        to = {to.line + 1, 0};
    } else {
        return;
    }
    edit(StepKind::Delete, caret_, to, {});
}

bool CodeText::undo() {
    if (!canUndo()) return false;
    seal();
    const Step& step = steps_[--undoAt_];
    // Newest edit first, because the position of a later edit counts on the earlier ones being in
    // place. The positions are not clamped; they fit only while the text is exactly as the step
    // left it.
    for (auto it = step.edits.rbegin(); it != step.edits.rend(); ++it) {
        removeRange(it->start, endOf(it->start, it->inserted));
        insertAt(it->start, it->removed);
    }
    caret_ = step.caretBefore;
    anchor_ = step.anchorBefore;
    preferredColumn_ = -1;
    return true;
}

bool CodeText::redo() {
    if (!canRedo()) return false;
    seal();
    // The step is replayed in its original order, then the caret goes to where the edit had put
    // it.
    const Step& step = steps_[undoAt_++];
    for (const Edit& change : step.edits) {
        removeRange(change.start, endOf(change.start, change.removed));
        insertAt(change.start, change.inserted);
    }
    caret_ = step.caretAfter;
    anchor_ = step.anchorAfter;
    preferredColumn_ = -1;
    return true;
}

// ---- moves ---------------------------------------------------------------------------------------

void CodeText::moveLeft(bool extend, bool word) {
    preferredColumn_ = -1;
    if (hasSelection() && !extend) {
        moveTo(selection().first, false);
        return;
    }
    TextPos pos = caret_;
    const std::string& text = lines_[size_t(pos.line)];
    if (pos.byte == 0) {
        if (pos.line > 0) pos = {pos.line - 1, int(lines_[size_t(pos.line - 1)].size())};
    } else if (!word) {
        pos.byte = previousCharStart(text, pos.byte);
    } else {
        while (pos.byte > 0 && isBlank(text[size_t(previousCharStart(text, pos.byte))])) pos.byte = previousCharStart(text, pos.byte);
        // After the blanks, one run of equal class is passed, so the caret stops at the start of a
        // word or a group of signs: in "foo  bar" it goes from byte 5 to 0.
        if (pos.byte > 0) {
            const int cls = charClass(static_cast<unsigned char>(text[size_t(previousCharStart(text, pos.byte))]));
            while (pos.byte > 0 && charClass(static_cast<unsigned char>(text[size_t(previousCharStart(text, pos.byte))])) == cls) {
                pos.byte = previousCharStart(text, pos.byte);
            }
        }
    }
    moveTo(pos, extend);
}

void CodeText::moveRight(bool extend, bool word) {
    preferredColumn_ = -1;
    if (hasSelection() && !extend) {
        moveTo(selection().second, false);
        return;
    }
    TextPos pos = caret_;
    const std::string& text = lines_[size_t(pos.line)];
    const int size = int(text.size());
    if (pos.byte >= size) {
        if (pos.line + 1 < lineCount()) pos = {pos.line + 1, 0};
    } else if (!word) {
        pos.byte = nextCharStart(text, pos.byte);
    } else {
        // Passes the run under the caret and then the blanks behind it, so in "foo  bar" it goes
        // from 0 to 5, the start of the next word.
        const int cls = charClass(static_cast<unsigned char>(text[size_t(pos.byte)]));
        while (pos.byte < size && charClass(static_cast<unsigned char>(text[size_t(pos.byte)])) == cls) pos.byte = nextCharStart(text, pos.byte);
        while (pos.byte < size && isBlank(text[size_t(pos.byte)])) pos.byte = nextCharStart(text, pos.byte);
    }
    moveTo(pos, extend);
}

void CodeText::moveVertical(bool extend, int delta) {
    // The column is taken once, at the first of several vertical moves. From column 10 through a
    // line of three characters the caret stands at 3, but on the next long line it returns to 10.
    if (preferredColumn_ < 0) preferredColumn_ = displayColumn(lines_[size_t(caret_.line)], caret_.byte, tabSize);
    const int line = std::clamp(caret_.line + delta, 0, lineCount() - 1);
    TextPos pos{line, byteOfDisplayColumn(lines_[size_t(line)], preferredColumn_, tabSize)};
    // The line stays the same when the text has no further line that way; the caret then goes to
    // the start or end of the line, while the preferred column is kept.
    if (line == caret_.line) pos.byte = delta < 0 ? 0 : int(lines_[size_t(line)].size());
    const int keep = preferredColumn_;
    moveTo(pos, extend);
    preferredColumn_ = keep;
}

void CodeText::moveUp(bool extend, int lines) { moveVertical(extend, -lines); }
void CodeText::moveDown(bool extend, int lines) { moveVertical(extend, lines); }

void CodeText::moveHome(bool extend) {
    preferredColumn_ = -1;
    const std::string& text = lines_[size_t(caret_.line)];
    int first = 0;
    while (first < int(text.size()) && isBlank(text[size_t(first)])) ++first;
    // Goes to the first character that is not blank, or to byte 0 if the caret is already there,
    // so repeated calls switch between the two.
    moveTo({caret_.line, caret_.byte == first ? 0 : first}, extend);
}

void CodeText::moveEnd(bool extend) {
    preferredColumn_ = -1;
    moveTo({caret_.line, int(lines_[size_t(caret_.line)].size())}, extend);
}

void CodeText::moveTop(bool extend) {
    preferredColumn_ = -1;
    moveTo({0, 0}, extend);
}

void CodeText::moveBottom(bool extend) {
    preferredColumn_ = -1;
    moveTo({lineCount() - 1, int(lines_.back().size())}, extend);
}

}  // namespace orvane::editor
