/*
 * Checks how Luau source text is cut into tokens and how literals turn into values. The number
 * tests hand one literal straight to parseNumber or parseIntegerLiteral, while the string,
 * interpolation and symbol tests run a whole source through lexAll and compare the tokens it
 * collects. Those tests hold an AstAllocator that outlives the tokens they read. Where a test has
 * a table of cases, the failure message carries the text of the case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/script/luau/frontend/lexer.h"

namespace orvane::luau {
namespace {

TEST(LuauLexer, NumberForms) {
    struct Case {
        std::string_view text;
        double value;
    };
    // The comparison is exact, so a literal has to round to the right double. 0xFFFFFFFFFFFFFFFF
    // is 2^64 - 1, which a double can't hold, and both sides become 2^64. A decimal that is too
    // large is no error: 1e999 gives infinity and still Ok. Underscores are dropped, so 1_0.2_5
    // reads as 10.25.
    const Case cases[] = {
        {"0", 0},
        {"42", 42},
        {"3.25", 3.25},
        {".5", 0.5},
        {"5.", 5},
        {"1e3", 1000},
        {"1E-2", 0.01},
        {"2.5e+2", 250},
        {"0x1F", 31},
        {"0XfF", 255},
        {"0b1011", 11},
        {"0B1", 1},
        {"1_000_000", 1000000},
        {"0xFF_FF", 65535},
        {"0b_1010_1010", 170},
        {"1_0.2_5", 10.25},
        {"0xFFFFFFFFFFFFFFFF", 18446744073709551615.0},
        {"1e999", HUGE_VAL},
        {"4.9e-324", 4.9e-324},
    };
    for (const Case& c : cases) {
        // No case expects -1, so an Ok that left the value unwritten would fail.
        double value = -1;
        EXPECT_EQ(parseNumber(c.text, value), NumberParse::Ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(LuauLexer, MalformedNumbers) {
    struct Case {
        std::string_view text;
        NumberParse result;
    };
    // Hexadecimal and binary literals must fit 64 bits: 0x10000000000000000 is 2^64 and so
    // OutOfRange, unlike an oversized decimal, which becomes infinity.
    const Case cases[] = {
        {"0x", NumberParse::Malformed},        {"0b", NumberParse::Malformed},
        {"0b102", NumberParse::Malformed},     {"0x1G", NumberParse::Malformed},
        {"0x1.8", NumberParse::Malformed},     {"1.2.3", NumberParse::Malformed},
        {"1e", NumberParse::Malformed},        {"1e+", NumberParse::Malformed},
        {"12abc", NumberParse::Malformed},     {"0x1p4", NumberParse::Malformed},
        {"0x10000000000000000", NumberParse::OutOfRange},
        {"0b11111111111111111111111111111111111111111111111111111111111111111", NumberParse::OutOfRange},
    };
    for (const Case& c : cases) {
        double value = 0;
        EXPECT_EQ(parseNumber(c.text, value), c.result) << c.text;
    }
}

// The lexer already holds its first token once built, so the list starts with current() and next()
// supplies the rest. Eof or Error ends the loop and stays as the last token.
std::vector<Token> lexAll(std::string_view source, AstAllocator& alloc) {
    Lexer lexer(source, alloc);
    std::vector<Token> tokens{lexer.current()};
    while (tokens.back().type != Tok::Eof && tokens.back().type != Tok::Error) tokens.push_back(lexer.next());
    return tokens;
}

TEST(LuauLexer, IntegerLiterals) {
    struct Case {
        std::string_view text;
        NumberParse result;
        int64_t value;
    };
    // Hexadecimal and binary literals may use all 64 bits and wrap to two's complement, so sixteen
    // F digits give -1. Decimals stop at INT64_MAX, and one more is OutOfRange. The i suffix is
    // required: a plain 5 is Malformed here.
    const Case cases[] = {
        {"0i", NumberParse::Ok, 0},
        {"1_000_i", NumberParse::Ok, 1000},
        {"9223372036854775807i", NumberParse::Ok, INT64_MAX},
        {"0xFFFF_FFFF_FFFF_FFFFi", NumberParse::Ok, -1},
        {"0b1i", NumberParse::Ok, 1},
        {"0B1000000000000000000000000000000000000000000000000000000000000000i", NumberParse::Ok, INT64_MIN},
        {"9223372036854775808i", NumberParse::OutOfRange, 0},
        {"0x10000000000000000i", NumberParse::OutOfRange, 0},
        {"1.5i", NumberParse::Malformed, 0},
        {"1e5i", NumberParse::Malformed, 0},
        {"0xi", NumberParse::Malformed, 0},
        {"0b2i", NumberParse::Malformed, 0},
        {"5ii", NumberParse::Malformed, 0},
        {"5", NumberParse::Malformed, 0},
    };
    for (const Case& c : cases) {
        int64_t value = 0;
        EXPECT_EQ(parseIntegerLiteral(c.text, value), c.result) << c.text;
        if (c.result == NumberParse::Ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(LuauLexer, StringEscapesResolveToBytes) {
    struct Case {
        std::string_view source;
        std::string bytes;
    };
    // A decimal escape takes at most three digits, so \0671 is C followed by the character 1. CR,
    // CR LF and LF CR in the source each become one newline.
    const Case cases[] = {
        {R"("plain")", "plain"},
        {R"('single "quoted"')", "single \"quoted\""},
        {R"("\a\b\f\n\r\t\v\\\"\'")", "\a\b\f\n\r\t\v\\\"'"},
        {R"("\x41\x7a")", "Az"},
        {R"("\65\066\0671")", "ABC1"},
        {R"("\0")", std::string(1, '\0')},
        {R"("\255")", "\xFF"},
        {R"("\u{48}\u{e9}\u{20AC}\u{1F600}")", "H\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"\"a\\z  \n\t  b\"", "ab"},
        {"\"line\\\nnext\"", "line\nnext"},
        {"\"line\\\r\nnext\"", "line\nnext"},
        {R"("\q\{")", "q{"},
        {"[[long]]", "long"},
        {"[==[a]]b]=]c]==]", "a]]b]=]c"},
        {"[[\nfirst newline skipped]]", "first newline skipped"},
        {"[[a\r\nb\n\rc\rd]]", "a\nb\nc\nd"},
        {"[[\\n stays]]", "\\n stays"},
    };
    for (const Case& c : cases) {
        AstAllocator alloc;
        std::vector<Token> tokens = lexAll(c.source, alloc);
        // One string and Eof; a literal split in two would give a higher count.
        ASSERT_EQ(tokens.size(), 2u) << c.source;
        ASSERT_EQ(tokens[0].type, Tok::String) << c.source << ": " << tokens[0].data;
        EXPECT_EQ(std::string(tokens[0].data), c.bytes) << c.source;
    }
}

TEST(LuauLexer, InterpolatedStringSections) {
    AstAllocator alloc;
    std::vector<Token> tokens = lexAll("`a{x}b{ {y} }c\\{\\`` `plain`", alloc);
    std::vector<std::pair<Tok, std::string>> got;
    for (const Token& t : tokens) got.emplace_back(t.type, std::string(t.data));
    // Braces inside an expression are matched, so the } after y closes the inner { and the next
    // one resumes the string.
    std::vector<std::pair<Tok, std::string>> want = {
        {Tok::InterpBegin, "a"}, {Tok::Name, "x"},       {Tok::InterpMid, "b"},       {Tok::LeftBrace, ""},
        {Tok::Name, "y"},        {Tok::RightBrace, ""},  {Tok::InterpEnd, "c{`"},     {Tok::InterpSimple, "plain"},
        {Tok::Eof, ""},
    };
    EXPECT_EQ(got, want);
}

TEST(LuauLexer, SymbolsAndComments) {
    AstAllocator alloc;
    std::vector<Token> tokens =
        lexAll("a//=b //c ..= d...e->f::g -- note\n--[==[ long\ncomment ]==] +=-=*=/=%=^= ~= == <= >= ? | & @native", alloc);
    std::vector<Tok> got;
    for (const Token& t : tokens) got.push_back(t.type);
    std::vector<Tok> want = {Tok::Name,     Tok::DoubleSlashAssign, Tok::Name,          Tok::DoubleSlash,
                             Tok::Name,     Tok::ConcatAssign,      Tok::Name,          Tok::Dot3,
                             Tok::Name,     Tok::Arrow,             Tok::Name,          Tok::DoubleColon,
                             Tok::Name,     Tok::PlusAssign,        Tok::MinusAssign,   Tok::StarAssign,
                             Tok::SlashAssign, Tok::PercentAssign,  Tok::CaretAssign,   Tok::NotEqual,
                             Tok::Equal,    Tok::LessEqual,         Tok::GreaterEqual,  Tok::Question,
                             Tok::Pipe,     Tok::Ampersand,         Tok::Attribute,     Tok::Eof};
    // Token 13 is the PlusAssign. Two newlines come before it, one after the note and one inside
    // the long comment, so its zero-based line is 2.
    EXPECT_EQ(got, want);
    // Lines count newlines inside long comments.
    EXPECT_EQ(tokens[13].location.begin.line, 2u);
}

}  // namespace
}  // namespace orvane::luau
