#pragma once
// Colouring of code lines for the code editor widget: a language definition (keywords, known
// identifiers, comment and string markers), the colour palette and the colouring of one line from
// the state the previous line left (inside a long comment or a long string).

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::editor {

enum class PaletteIndex : uint8_t {
    Default,
    Keyword,
    Number,
    String,
    Punctuation,
    Identifier,
    KnownIdentifier,
    Comment,
    MultiLineComment,
    Background,
    Cursor,
    Selection,
    LineNumber,
    CurrentLineFill,
    CurrentLineEdge,
    PopupBackground,
    PopupSelection,
    Count,
};

// Colours as 0xAABBGGRR, the packing Dear ImGui draws with.
using Palette = std::array<uint32_t, size_t(PaletteIndex::Count)>;
const Palette& darkPalette();

struct LanguageDefinition {
    std::string name;
    std::set<std::string, std::less<>> keywords;
    std::set<std::string, std::less<>> identifiers;  // coloured as built-ins
    std::string singleLineComment;                   // "--"
    std::string commentStart;                        // "--[[": a comment over several lines
    std::string commentEnd;                          // "]]"
    std::string stringQuotes;                        // characters that open and close a string
    std::string otherStringStart;                    // the other string kind, when it has markers
    std::string otherStringEnd;
    bool longBrackets = false;                       // [[...]] and [==[...]==] strings and comments

    // The Lua language: its keywords, standard library names, comments and strings.
    static const LanguageDefinition& lua();
};

// Where a line starts: in plain code, or inside a comment or string left open by earlier lines.
struct LineState {
    enum class Kind : uint8_t { Code, LongComment, LongString, OtherString } kind = Kind::Code;
    int level = 0;  // the number of '=' in the long bracket
    friend bool operator==(const LineState&, const LineState&) = default;
};

// Colours every byte of the line; returns the state the next line starts in.
LineState colorLine(std::string_view line, LineState start, const LanguageDefinition& language,
                    std::vector<PaletteIndex>& colors);

// Whether a position (byte of the line) lies in a comment or a string, from the line's colours.
bool isCommentColor(PaletteIndex color);

}  // namespace orvane::editor
