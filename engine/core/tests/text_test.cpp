// The identifier characters of scripts, shared by the Luau front end and the editor's code tools.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace orvane
