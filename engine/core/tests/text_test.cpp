// The script text rules shared by the Luau front end and the editor's code tools: identifier
// characters, the UTF-8 encoder and long brackets.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/core/text.h"

namespace orvane {
namespace {

TEST(Text, IdentifierCharacters) {
    struct Case {
        char c;
        bool start, inside;
    };
    const Case cases[] = {
        {'a', true, true}, {'Z', true, true},  {'_', true, true},    {'7', false, true},
        {'.', false, false}, {' ', false, false}, {'\xc3', false, false}, {'\0', false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isIdentifierStart(c.c), c.start) << int(c.c);
        EXPECT_EQ(isIdentifierChar(c.c), c.inside) << int(c.c);
    }
}

TEST(Text, Identifiers) {
    for (std::string_view name : {"Part2", "_tmp", "x"}) EXPECT_TRUE(isIdentifier(name)) << name;
    for (std::string_view name : {"", "2x", "has space", "caf\xC3\xA9", "a.b"}) EXPECT_FALSE(isIdentifier(name)) << name;
}

// Typed text refuses a lone surrogate; a script's escape writes it. Neither writes past U+10FFFF.
TEST(Text, Utf8EncoderUnderBothRules) {
    struct Case {
        std::uint32_t cp;
        std::string_view refused, encoded;  // what each rule appends ("" = nothing, false)
    };
    const Case cases[] = {
        {0x41, "A", "A"},
        {0x7FF, "\xDF\xBF", "\xDF\xBF"},
        {0xE9, "\xC3\xA9", "\xC3\xA9"},
        {0xD7FF, "\xED\x9F\xBF", "\xED\x9F\xBF"},
        {0xD800, "", "\xED\xA0\x80"},
        {0xDFFF, "", "\xED\xBF\xBF"},
        {0x1F600, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {0x110000, "", ""},
    };
    for (const Case& c : cases) {
        for (const auto [rule, want] : {std::pair{Surrogates::Refuse, c.refused}, std::pair{Surrogates::Encode, c.encoded}}) {
            std::string out = "x";
            EXPECT_EQ(appendUtf8(out, c.cp, rule), !want.empty()) << std::hex << c.cp;
            EXPECT_EQ(out, "x" + std::string(want)) << std::hex << c.cp;
        }
    }
}

TEST(Text, LongBrackets) {
    struct Case {
        std::string_view text;
        std::size_t at, open, level, close;  // open 0: no bracket there; close: just past "]=*]" or npos
    };
    constexpr std::size_t npos = std::string_view::npos;
    const Case cases[] = {
        {"[[a]]", 0, 2, 0, 5},
        {"x = [==[a]=]b]==]", 4, 4, 2, 17},
        {"[=[ never closed ]]", 0, 3, 1, npos},
        {"[= [", 0, 0, 0, 0},
        {"[", 0, 0, 0, 0},
        {"a[b]", 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::size_t level = 99;
        EXPECT_EQ(longBracketOpen(c.text, c.at, level), c.open) << c.text;
        if (c.open == 0) continue;
        EXPECT_EQ(level, c.level) << c.text;
        EXPECT_EQ(longBracketClose(c.text, c.at + c.open, level), c.close) << c.text;
    }
}

}  // namespace
}  // namespace orvane
