/*
 * Colours a line in one pass from left to right, with one palette index per byte, and hands back
 * what the line leaves open. A caller has to go through the lines in order and feed each returned
 * state into the next call, since only that state tells that a line begins inside a comment or
 * string. The language definition supplies the markers and word lists, so the scanner has no Lua
 * words of its own. The palette maps the same indices to packed colours.
 */
#include "editor/components/code_editor/code_colors.h"

#include <cctype>

#include "engine/core/text.h"

namespace orvane::editor {
namespace {

constexpr uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    // Each byte is widened before its shift, since it would otherwise be promoted to a signed int,
    // too narrow for 255 << 24. rgba(86, 156, 214) gives 0xFFD69C56.
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

}  // namespace

const Palette& darkPalette() {
    static const Palette palette = [] {
        // Starts with all entries 0, which is fully transparent. Each index before Count is set
        // below; a new index without its own line here would draw nothing.
        Palette p{};
        auto set = [&](PaletteIndex index, uint32_t color) { p[size_t(index)] = color; };
        set(PaletteIndex::Default, rgba(212, 212, 212));
        set(PaletteIndex::Keyword, rgba(86, 156, 214));
        set(PaletteIndex::Number, rgba(181, 206, 168));
        set(PaletteIndex::String, rgba(214, 157, 133));
        set(PaletteIndex::Punctuation, rgba(200, 200, 200));
        set(PaletteIndex::Identifier, rgba(220, 220, 220));
        set(PaletteIndex::KnownIdentifier, rgba(78, 201, 176));
        set(PaletteIndex::Comment, rgba(96, 160, 80));
        set(PaletteIndex::MultiLineComment, rgba(96, 160, 80));
        set(PaletteIndex::Background, rgba(30, 30, 30));
        set(PaletteIndex::Cursor, rgba(224, 224, 224));
        set(PaletteIndex::Selection, rgba(38, 79, 120, 200));
        set(PaletteIndex::LineNumber, rgba(120, 140, 150));
        set(PaletteIndex::CurrentLineFill, rgba(255, 255, 255, 16));
        set(PaletteIndex::CurrentLineEdge, rgba(160, 160, 160, 64));
        set(PaletteIndex::PopupBackground, rgba(37, 37, 38, 250));
        set(PaletteIndex::PopupSelection, rgba(4, 57, 94));
        return p;
    }();
    return palette;
}

const LanguageDefinition& LanguageDefinition::lua() {
    static const LanguageDefinition definition = [] {
        LanguageDefinition d;
        d.name = "Lua";
        for (const char* word : {"and", "break", "do", "else", "elseif", "end", "false", "for", "function", "goto", "if",
                                 "in", "local", "nil", "not", "or", "repeat", "return", "then", "true", "until", "while"}) {
            d.keywords.insert(word);
        }
        // Matched by the word alone, whatever stands before it, so a table field named next takes
        // the built-in colour too.
        for (const char* name :
             {"assert", "collectgarbage", "dofile", "error", "getfenv", "getmetatable", "ipairs", "load", "loadfile",
              "loadstring", "module", "next", "pairs", "pcall", "print", "rawequal", "rawget", "rawlen", "rawset",
              "require", "select", "setfenv", "setmetatable", "tonumber", "tostring", "type", "unpack", "xpcall",
              "_G", "_VERSION", "coroutine", "debug", "io", "math", "os", "package", "string", "table"}) {
            d.identifiers.insert(name);
        }
        d.singleLineComment = "--";
        d.commentStart = "--[[";
        d.commentEnd = "]]";
        d.stringQuotes = "\"'";
        // Makes colorLine test for long brackets, both as strings and directly after the comment
        // marker.
        d.longBrackets = true;
        return d;
    }();
    return definition;
}

bool isCommentColor(PaletteIndex color) { return color == PaletteIndex::Comment || color == PaletteIndex::MultiLineComment; }

LineState colorLine(std::string_view line, LineState state, const LanguageDefinition& language,
                    std::vector<PaletteIndex>& colors) {
    colors.assign(line.size(), PaletteIndex::Default);
    size_t i = 0;
    auto paint = [&](size_t from, size_t to, PaletteIndex color) {
        for (size_t k = from; k < to && k < colors.size(); ++k) colors[k] = color;
    };
    // Continues what the previous line left open.
    if (state.kind == LineState::Kind::LongComment || state.kind == LineState::Kind::LongString) {
        const PaletteIndex color = state.kind == LineState::Kind::LongComment ? PaletteIndex::MultiLineComment : PaletteIndex::String;
        const size_t end = longBracketClose(line, 0, size_t(state.level));
        // Not closed on this line: the state goes back unchanged with its level, because the
        // closing bracket is looked for with the same number of '='.
        if (end == std::string_view::npos) {
            paint(0, line.size(), color);
            return state;
        }
        paint(0, end, color);
        i = end;
        // Back to plain code, so the rest of the line is scanned normally and the final return
        // reports nothing open.
        state = {};
    } else if (state.kind == LineState::Kind::OtherString) {
        const size_t end = line.find(language.otherStringEnd);
        if (end == std::string_view::npos) {
            paint(0, line.size(), PaletteIndex::String);
            return state;
        }
        paint(0, end + language.otherStringEnd.size(), PaletteIndex::String);
        i = end + language.otherStringEnd.size();
        state = {};
    }

    while (i < line.size()) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        // Comments are tried first; otherwise "--" would count as punctuation and the bracket of
        // "--[[" would open a string. The test for an empty marker is needed because any text
        // starts with an empty string, and the whole line would become a comment.
        if (!language.singleLineComment.empty() && line.substr(i).starts_with(language.singleLineComment)) {
            size_t level = 0;
            const size_t after = i + language.singleLineComment.size();
            if (language.longBrackets && longBracketOpen(line, after, level)) {
                // The search starts behind the opening bracket, which is two '[' and level times
                // '='. For "--[==[ x" at i = 0, after is 2, level is 2 and the search begins at
                // byte 6.
                const size_t end = longBracketClose(line, after + level + 2, level);
                if (end == std::string_view::npos) {
                    paint(i, line.size(), PaletteIndex::MultiLineComment);
                    return {LineState::Kind::LongComment, int(level)};
                }
                paint(i, end, PaletteIndex::MultiLineComment);
                i = end;
                continue;
            }
            paint(i, line.size(), PaletteIndex::Comment);
            return {};
        }
        if (language.stringQuotes.find(char(c)) != std::string::npos) {
            // Only the quote character that opened the string closes it, and a backslash skips the
            // byte after it. In 'a\'b' k goes 1, 2, 4, 5, passing the escaped quote at 3, and the
            // string ends before byte 6.
            size_t k = i + 1;
            while (k < line.size() && line[k] != char(c)) k += line[k] == '\\' ? 2 : 1;
            // Without a closing quote k stops at the line's end, or one past it after a final
            // backslash, hence the limit. No state is returned, so the next line starts as code.
            const size_t end = std::min(k + 1, line.size());
            paint(i, end, PaletteIndex::String);
            i = end;
            continue;
        }
        // With empty markers, as in the Lua definition, this branch must not run: it would match
        // everywhere without moving i, and the loop would not end.
        if (!language.otherStringStart.empty() && line.substr(i).starts_with(language.otherStringStart)) {
            size_t k = i + language.otherStringStart.size();
            while (k < line.size() && !line.substr(k).starts_with(language.otherStringEnd)) k += line[k] == '\\' ? 2 : 1;
            // A backslash as the last byte can carry k one past the end, so the comparison is >=
            // and not ==.
            if (k >= line.size()) {
                paint(i, line.size(), PaletteIndex::String);
                return {LineState::Kind::OtherString, 0};
            }
            const size_t end = k + language.otherStringEnd.size();
            paint(i, end, PaletteIndex::String);
            i = end;
            continue;
        }
        size_t level = 0;
        if (language.longBrackets && longBracketOpen(line, i, level)) {
            const size_t end = longBracketClose(line, i + level + 2, level);
            if (end == std::string_view::npos) {
                paint(i, line.size(), PaletteIndex::String);
                return {LineState::Kind::LongString, int(level)};
            }
            paint(i, end, PaletteIndex::String);
            i = end;
            continue;
        }
        // A dot starts a number only before a digit: ".5" is a number, while the dots of ".." are
        // punctuation.
        if (std::isdigit(c) || (c == '.' && i + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[i + 1])))) {
            size_t k = i;
            while (k < line.size()) {
                const unsigned char d = static_cast<unsigned char>(line[k]);
                // Takes letters along with digits, so "0xFF" and "1e5" stay whole. A sign belongs
                // to the number only after an exponent: "1e-5" is one number, but in "0xE-1" the E
                // is a hex digit and the number stops before the minus.
                if (isIdentifierChar(char(d)) || d == '.') {
                    ++k;
                } else if ((d == '+' || d == '-') && k > i && (line[k - 1] == 'e' || line[k - 1] == 'E') &&
                           !(line.substr(i).starts_with("0x") || line.substr(i).starts_with("0X"))) {
                    ++k;
                } else {
                    break;
                }
            }
            paint(i, k, PaletteIndex::Number);
            i = k;
            continue;
        }
        if (isIdentifierStart(char(c))) {
            size_t k = i;
            while (k < line.size() && isIdentifierChar(line[k])) ++k;
            const std::string_view word = line.substr(i, k - i);
            const PaletteIndex color = language.keywords.count(word)      ? PaletteIndex::Keyword
                                       : language.identifiers.count(word) ? PaletteIndex::KnownIdentifier
                                                                          : PaletteIndex::Identifier;
            paint(i, k, color);
            i = k;
            continue;
        }
        // Blanks, and bytes from 0x80 up that no branch above has taken, keep the Default colour
        // from the start.
        if (c < 0x80 && std::ispunct(c)) colors[i] = PaletteIndex::Punctuation;
        ++i;
    }
    return state;
}

}  // namespace orvane::editor
