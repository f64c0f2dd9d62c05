/*
 * Checks the editor's text model and its line colouring through direct calls, with no window or
 * input. The first tests cover the UTF-8 helpers on single lines, the next group drives one
 * CodeText per test through edits, moves and undo, and the last two compare the colours of a line
 * with a string of letters made by colorCodes. Within a CodeText test the steps build on each
 * other: text, caret and undo history carry over, so a step added or taken out can shift what the
 * later ones expect.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/components/code_editor/code_colors.h"
#include "editor/components/code_editor/code_text.h"

namespace orvane::editor {
namespace {

// "é" is two bytes, "€" three, "😀" four.
constexpr std::string_view kMixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";

TEST(Utf8Line, CaretStepsOverWholeCharacters) {
    // Each entry is a character start in kMixed: "a" takes one byte, the next three take two,
    // three and four, "z" stands at 10 and the line ends at 11.
    const std::vector<int> starts = {0, 1, 3, 6, 10, 11};
    int byte = 0;
    for (size_t i = 1; i < starts.size(); ++i) {
        byte = nextCharStart(kMixed, byte);
        EXPECT_EQ(byte, starts[i]);
    }
    EXPECT_EQ(nextCharStart(kMixed, byte), 11);
    // Walks back from 11. The index is unsigned, so it is tested before it is lowered, and the
    // body runs for 0 last.
    for (size_t i = starts.size() - 1; i-- > 0;) {
        byte = previousCharStart(kMixed, byte);
        EXPECT_EQ(byte, starts[i]);
    }
    EXPECT_EQ(previousCharStart(kMixed, 0), 0);
    // A byte inside a character belongs to that character's start.
    EXPECT_EQ(charStartAtOrBefore(kMixed, 2), 1);
    EXPECT_EQ(charStartAtOrBefore(kMixed, 8), 6);
    EXPECT_EQ(charColumn(kMixed, 10), 4);
    EXPECT_EQ(byteOfCharColumn(kMixed, 4), 10);
    EXPECT_EQ(byteOfCharColumn(kMixed, 99), 11);
}

TEST(Utf8Line, DisplayColumnsExpandTabs) {
    EXPECT_EQ(displayColumn("\tx", 1, 4), 4);
    EXPECT_EQ(displayColumn("ab\tx", 3, 4), 4);
    // The tab starts at column 4, already a multiple of the tab size, and still takes a full four
    // columns to 8.
    EXPECT_EQ(displayColumn("abcd\tx", 5, 4), 8);
    EXPECT_EQ(byteOfDisplayColumn("\tx", 4, 4), 1);
    EXPECT_EQ(byteOfDisplayColumn("\tx", 1, 4), 0);  // nearer the tab's start
    EXPECT_EQ(byteOfDisplayColumn("\tx", 3, 4), 1);  // nearer its end
    EXPECT_EQ(byteOfDisplayColumn("ab", 9, 4), 2);
}

TEST(CodeText, SetAndGetTextKeepsLines) {
    CodeText text;
    for (std::string_view sample : {"", "one", "a\nb\n", "\n\n", "x\r\ny"}) {
        text.setText(sample);
        std::string expected(sample);
        if (sample == "x\r\ny") expected = "x\ny";  // Windows line ends are read as plain ones
        EXPECT_EQ(text.text(), expected);
    }
    text.setText("a\nb\n");
    EXPECT_EQ(text.lineCount(), 3);
    EXPECT_EQ(text.caret(), (TextPos{0, 0}));
    EXPECT_FALSE(text.canUndo());
}

TEST(CodeText, TypingReplacesTheSelectionAndUndoesByWord) {
    CodeText text;
    text.setText("local x");
    text.setCaret({0, 7});
    // Sent one character at a time because that is what undo groups. The expected steps are " ",
    // "= " and "value": a new one starts at the first character after a blank.
    for (char c : std::string(" = value")) text.type(std::string(1, c));
    EXPECT_EQ(text.text(), "local x = value");
    EXPECT_TRUE(text.undo());
    EXPECT_EQ(text.text(), "local x = ");
    EXPECT_TRUE(text.undo());
    EXPECT_EQ(text.text(), "local x ");
    EXPECT_TRUE(text.undo());
    EXPECT_EQ(text.text(), "local x");
    EXPECT_FALSE(text.canUndo());
    EXPECT_TRUE(text.redo());
    EXPECT_TRUE(text.redo());
    EXPECT_TRUE(text.redo());
    EXPECT_EQ(text.text(), "local x = value");
    EXPECT_EQ(text.caret(), (TextPos{0, 15}));

    // Typing over a selection is one step with the removed text.
    text.setSelection({0, 10}, {0, 15});
    EXPECT_EQ(text.selectedText(), "value");
    text.type("4");
    // The "2" joins the step the "4" opened by replacing the selection, so a single undo brings
    // back "value" and the selection over it.
    text.type("2");
    EXPECT_EQ(text.text(), "local x = 42");
    EXPECT_TRUE(text.undo());
    EXPECT_EQ(text.text(), "local x = value");
    EXPECT_EQ(text.selectedText(), "value");
}

TEST(CodeText, CaretMoveEndsTheTypingStep) {
    CodeText text;
    text.type("ab");
    // The caret ends where it was, so the move itself, not a new place, has to close the step.
    text.moveLeft(false);
    text.moveRight(false);
    text.type("cd");
    EXPECT_EQ(text.text(), "abcd");
    text.undo();
    EXPECT_EQ(text.text(), "ab");
    // A new edit after an undo drops what could have been redone.
    text.type("x");
    EXPECT_FALSE(text.canRedo());
    EXPECT_EQ(text.text(), "abx");
}

TEST(CodeText, BackspaceAndDeleteGroupAndJoinLines) {
    CodeText text;
    text.setText("first\nsecond");
    text.setCaret({1, 3});
    text.backspace();
    text.backspace();
    text.backspace();
    EXPECT_EQ(text.text(), "first\nond");
    // Still part of the same run: the one undo below restores the three characters and the line
    // break.
    text.backspace();  // joins the lines
    EXPECT_EQ(text.text(), "firstond");
    EXPECT_EQ(text.caret(), (TextPos{0, 5}));
    text.undo();
    EXPECT_EQ(text.text(), "first\nsecond");
    EXPECT_EQ(text.caret(), (TextPos{1, 3}));

    text.setCaret({0, 5});
    text.deleteForward();
    text.deleteForward();
    EXPECT_EQ(text.text(), "firstecond");
    text.undo();
    EXPECT_EQ(text.text(), "first\nsecond");

    // Backspace removes a whole multi-byte character; nothing happens at the very start.
    text.setText(std::string(kMixed));
    text.setCaret({0, 10});
    text.backspace();
    EXPECT_EQ(text.line(0), "a\xC3\xA9\xE2\x82\xACz");
    text.setCaret({0, 0});
    text.backspace();
    EXPECT_EQ(text.line(0), "a\xC3\xA9\xE2\x82\xACz");
    // Word deletes.
    text.setText("local value = 1");
    text.setCaret({0, 11});
    text.backspace(true);
    EXPECT_EQ(text.text(), "local  = 1");
    text.setCaret({0, 0});
    // A word delete stops at the end of "local" and leaves both blanks, while a word move to the
    // right goes on to the next word's start (see WordMovesHomeEndAndWords).
    text.deleteForward(true);
    EXPECT_EQ(text.text(), "  = 1");
}

TEST(CodeText, NewlineKeepsIndentationAndMultiLineInsert) {
    CodeText text;
    text.setText("\tif x then");
    text.moveEnd(false);
    text.newline();
    EXPECT_EQ(text.text(), "\tif x then\n\t");
    EXPECT_EQ(text.caret(), (TextPos{1, 1}));
    text.insert("a\nb\nc");
    EXPECT_EQ(text.text(), "\tif x then\n\ta\nb\nc");
    EXPECT_EQ(text.caret(), (TextPos{3, 1}));
    text.undo();
    EXPECT_EQ(text.text(), "\tif x then\n\t");
    // Pasted text with Windows line ends gets plain ones.
    text.insert("a\r\nb\r");
    // The last '\r' has no '\n' behind it; it is dropped and opens no line.
    EXPECT_EQ(text.text(), "\tif x then\n\ta\nb");
    text.undo();
    text.setSelection({0, 1}, {1, 1});
    EXPECT_EQ(text.selectedText(), "if x then\n\t");
    text.backspace();
    EXPECT_EQ(text.text(), "\t");
    text.undo();
    EXPECT_EQ(text.text(), "\tif x then\n\t");
}

TEST(CodeText, CaretMovesNeverStopInsideACharacter) {
    CodeText text;
    text.setText(std::string(kMixed) + "\nab");
    text.setCaret({0, 2});  // inside "é": taken back to its start
    EXPECT_EQ(text.caret(), (TextPos{0, 1}));
    text.moveRight(false);
    EXPECT_EQ(text.caret(), (TextPos{0, 3}));
    text.moveRight(false);
    text.moveRight(false);
    EXPECT_EQ(text.caret(), (TextPos{0, 10}));
    text.moveRight(false);
    text.moveRight(false);  // to the next line
    EXPECT_EQ(text.caret(), (TextPos{1, 0}));
    text.moveLeft(false);
    EXPECT_EQ(text.caret(), (TextPos{0, 11}));
    // Up and down keep the column in characters on screen.
    text.setCaret({1, 2});
    // Column 2 on screen lies after "a" and "é", which is byte 3 on the first line.
    text.moveUp(false);
    EXPECT_EQ(text.caret(), (TextPos{0, 3}));
    text.moveDown(false);
    EXPECT_EQ(text.caret(), (TextPos{1, 2}));
    text.moveDown(false);  // past the last line: to its end
    EXPECT_EQ(text.caret(), (TextPos{1, 2}));
    text.moveUp(false, 5);
    EXPECT_EQ(text.caret(), (TextPos{0, 3}));
    // Shift extends, a plain move collapses the selection to its side.
    text.setCaret({0, 0});
    text.moveRight(true);
    text.moveRight(true);
    EXPECT_EQ(text.selectedText(), "a\xC3\xA9");
    // The caret goes to the selection's start at 0; one character left of byte 3 would have been
    // 1.
    text.moveLeft(false);
    EXPECT_EQ(text.caret(), (TextPos{0, 0}));
    EXPECT_FALSE(text.hasSelection());
    // Clamping.
    EXPECT_EQ(text.clamp({9, 9}), (TextPos{1, 2}));
    EXPECT_EQ(text.clamp({-1, 3}), (TextPos{0, 0}));
}

TEST(CodeText, WordMovesHomeEndAndWords) {
    CodeText text;
    text.setText("    local value = 12");
    text.moveEnd(false);
    // The word moves stop at the starts of "12", "=" and "value"; the sign counts as a word of its
    // own here.
    text.moveLeft(false, true);
    EXPECT_EQ(text.caret().byte, 18);
    text.moveLeft(false, true);
    EXPECT_EQ(text.caret().byte, 16);
    text.moveLeft(false, true);
    EXPECT_EQ(text.caret().byte, 10);
    text.moveRight(false, true);
    EXPECT_EQ(text.caret().byte, 16);
    text.moveHome(false);
    EXPECT_EQ(text.caret().byte, 4);
    text.moveHome(false);
    EXPECT_EQ(text.caret().byte, 0);
    EXPECT_EQ(text.wordAt({0, 12}), (std::pair{TextPos{0, 10}, TextPos{0, 15}}));
    EXPECT_EQ(text.wordAt({0, 15}), (std::pair{TextPos{0, 10}, TextPos{0, 15}}));
    text.selectAll();
    EXPECT_EQ(text.selectedText(), "    local value = 12");
}

TEST(CodeText, ChangedLinesAreReported) {
    CodeText text;
    text.setText("a\nb\nc\nd");
    EXPECT_EQ(text.takeChangedFrom(), 0);
    const uint64_t before = text.version();
    text.setCaret({2, 1});
    text.type("x");
    EXPECT_GT(text.version(), before);
    EXPECT_EQ(text.takeChangedFrom(), 2);
    // Backspace at a line's start joins it to the line above, so the first changed line is 0, not
    // the caret's 1.
    text.setCaret({1, 0});
    text.backspace();
    EXPECT_EQ(text.takeChangedFrom(), 0);
}

// Gives one letter per colour entry and writes the state reached at the line's end back into
// `state`, so calls in a row read like lines of one text. A colour without a letter comes out as a
// blank, the same as white space.
std::string colorCodes(std::string_view line, LineState& state, const LanguageDefinition& language) {
    std::vector<PaletteIndex> colors;
    state = colorLine(line, state, language, colors);
    std::string out;
    for (PaletteIndex color : colors) {
        switch (color) {
        case PaletteIndex::Keyword: out += 'k'; break;
        case PaletteIndex::Number: out += 'n'; break;
        case PaletteIndex::String: out += 's'; break;
        case PaletteIndex::Punctuation: out += 'p'; break;
        case PaletteIndex::Identifier: out += 'i'; break;
        case PaletteIndex::KnownIdentifier: out += 'b'; break;
        case PaletteIndex::Comment: out += 'c'; break;
        case PaletteIndex::MultiLineComment: out += 'm'; break;
        default: out += ' '; break;
        }
    }
    return out;
}

TEST(CodeColors, LuaLinesAndStateAcrossLines) {
    const LanguageDefinition& lua = LanguageDefinition::lua();
    struct Case {
        const char* line;
        const char* colors;
    } cases[] = {
        {"local x = 10", "kkkkk i p nn"},
        {"print(\"a\\\"b\") -- hi", "bbbbbpssssssp ccccc"},
        {"x = 0x1F + 1e-3", "i p nnnn p nnnn"},
        {"y = 'q' .. [[long]]", "i p sss pp ssssssss"},
        {"--[[ note ]] z", "mmmmmmmmmmmm i"},
        {"a.b:c()", "ipipipp"},
        {"if t then end", "kk i kkkk kkk"},
    };
    for (const Case& c : cases) {
        LineState state;
        EXPECT_EQ(colorCodes(c.line, state, lua), c.colors) << c.line;
        // Each case closes its comments and strings, so none may leave a state for the next line.
        EXPECT_EQ(state, LineState{}) << c.line;
    }
    // Long comments and strings carry over to the next lines.
    LineState state;
    EXPECT_EQ(colorCodes("x --[==[ open", state, lua), "i mmmmmmmmmmm");
    EXPECT_EQ(state.kind, LineState::Kind::LongComment);
    // "]]" does not close a comment opened with two equals signs; the "]==]" on the next line
    // does.
    EXPECT_EQ(colorCodes("still ]] here", state, lua), "mmmmmmmmmmmmm");
    EXPECT_EQ(colorCodes("end ]==] y", state, lua), "mmmmmmmm i");
    EXPECT_EQ(state, LineState{});
    EXPECT_EQ(colorCodes("s = [[a", state, lua), "i p sss");
    EXPECT_EQ(state.kind, LineState::Kind::LongString);
    EXPECT_EQ(colorCodes("b]] c", state, lua), "sss i");
    // Multi-byte text in strings keeps its string colour on every byte.
    state = {};
    EXPECT_EQ(colorCodes("'\xC3\xA9'", state, lua), "ssss");
}

TEST(CodeColors, OtherStringKindWhenDefined) {
    // A copy, so the plain Lua definition used at the end stays unchanged: there the backtick is
    // punctuation and "a" and "b" are identifiers.
    LanguageDefinition language = LanguageDefinition::lua();
    language.otherStringStart = "`";
    language.otherStringEnd = "`";
    LineState state;
    EXPECT_EQ(colorCodes("x = `a{b}` y", state, language), "i p ssssss i");
    EXPECT_EQ(colorCodes("x = `a{b} y", state, LanguageDefinition::lua()), "i p pipip i");
}

}  // namespace
}  // namespace orvane::editor
