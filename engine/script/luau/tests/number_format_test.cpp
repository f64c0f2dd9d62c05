/*
 * Checks the conversion between numbers and text: formatNumber and formatFloat one way,
 * parseIntegerText the other. Fixed tables pin exact texts and values, while generated numbers are
 * judged against a second opinion, either strtod reading the text back or the VM's own
 * lua_tolstring. The generators have fixed seeds, so a failing number comes up again on the next
 * run with the same library.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/script/luau/number_format.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace orvane::luau {
namespace {

struct NumberCase {
    double value;
    const char* text;
};

TEST(NumberFormat, WritesTheShortestTextInTheExpectedNotation) {
    // Plain digits are used up to 1e20 and down to 1e-6; at 1e21 and 1e-7 the text has an exponent
    // of at least two digits, as in 1e-07. Zero keeps its sign, but a NaN of either sign is just
    // nan.
    const NumberCase cases[] = {
        {0, "0"},
        {-0.0, "-0"},
        {1, "1"},
        {-1, "-1"},
        {10, "10"},
        {100000, "100000"},
        {0.1, "0.1"},
        {0.5, "0.5"},
        {1.0 / 3, "0.3333333333333333"},
        {2.0 / 3, "0.6666666666666666"},
        {123.456, "123.456"},
        {1e15, "1000000000000000"},
        {9007199254740992.0, "9007199254740992"},
        {1e20, "100000000000000000000"},
        {1e21, "1e+21"},
        {1.5e300, "1.5e+300"},
        {1e-6, "0.000001"},
        {1.5e-6, "0.0000015"},
        {1e-7, "1e-07"},
        {1.5e-9, "1.5e-09"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "nan"},
        {-std::nan(""), "nan"},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(formatNumber(c.value), c.text) << c.text;
    }
}

TEST(NumberFormat, ReadsBackAsTheSameNumber) {
    std::srand(7);
    for (int i = 0; i < 2000; ++i) {
        // A fraction from 0 to 1 is scaled by 2^-100 to 2^99, and odd rounds are negative. The
        // comparison is exact, so text that loses even the last bit fails.
        double d = std::ldexp(double(std::rand()) / RAND_MAX, std::rand() % 200 - 100) * (i % 2 ? -1 : 1);
        EXPECT_EQ(std::strtod(formatNumber(d).c_str(), nullptr), d);
    }
}

// The VM's own conversion (behind `..`, lua_tolstring and compiled code) writes every number as
// formatNumber does: across the whole range, at powers of two (where the next number down is
// closer than the next one up), subnormals, whole numbers around 2^53 and the notation bounds.
TEST(NumberFormat, TheVmWritesNumbersAsTheLibrariesDo) {
    std::vector<double> values = {0.1 + 0.2, 1e15, 1e21, 1e-6, 1e-7, 5e-324, 2.2250738585072014e-308,
                                  9007199254740993.0, 123456789012345680.0, 0.000123, 1e300, -0.0};
    for (int e = -1074; e <= 1023; ++e) values.push_back(std::ldexp(1.0, e));
    // From 2^53 on doubles are 2 apart, so odd sums round to an even neighbour: 2^53 + 1 becomes
    // 2^53.
    for (int64_t i = -4; i <= 8; ++i) values.push_back(double((int64_t(1) << 53) + i));
    for (double bound : {1e21, 1e-6, 1e-5, 1e16, 1e17}) {
        values.push_back(std::nextafter(bound, 0.0));
        values.push_back(std::nextafter(bound, 1e300));
    }
    std::mt19937_64 random(45);
    // Numbers whose exact digits are 17 or 18, the last a 5: halfway between two texts of 16 or
    // 17 digits (m * 2^-k = m * 5^k / 10^k for an odd m).
    for (int k = 1; k <= 25; ++k) {
        // Aims m * 5^k at 1e16 to 1e18 and keeps m within 53 bits, so that double(m) is exact. For
        // k = 1 the range is 2e15 to 2^53 - 1; for k = 25 it has shrunk to about 1 to 3.36.
        double low = std::max(1.0, 1e16 / std::pow(5.0, k)), high = std::min(9007199254740991.0, 1e18 / std::pow(5.0, k));
        for (int i = 0; i < 200 && low < high; ++i) {
            uint64_t m = uint64_t(low) + random() % uint64_t(high - low);
            values.push_back(std::ldexp(double(m | 1), -k));
        }
    }
    for (int i = 0; i < 20000; ++i) {
        uint64_t bits = random();
        double d;
        // Random bits taken as a double reach every exponent, and the infinities and NaNs among
        // them are dropped.
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d)) values.push_back(d);
        values.push_back(double(random() % 1000000) / double(1 + random() % 1000));
        // The shift leaves 53 bits, which a double holds exactly; scaling by as little as 2^-1125
        // then reaches the subnormals.
        values.push_back(std::ldexp(double(random() >> 11), -int(random() % 1126)));  // subnormals among them
    }
    lua_State* L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    for (double d : values) {
        lua_pushnumber(L, d);
        size_t length = 0;
        // The conversion replaces the number on the stack with a string that owns this text, so it
        // is compared before the pop.
        const char* text = lua_tolstring(L, -1, &length);
        ASSERT_EQ(std::string(text, length), formatNumber(d)) << std::hexfloat << d;
        lua_pop(L, 1);
    }
    lua_close(L);
}

TEST(NumberFormat, FloatsUseTheirOwnShortestDigits) {
    // Widened to double, 0.1f is 0.10000000149011612; the short text shows that digits are chosen
    // for float precision.
    EXPECT_EQ(formatFloat(0.1f), "0.1");
    EXPECT_EQ(formatFloat(1.0f), "1");
    EXPECT_EQ(formatFloat(0.25f), "0.25");
    EXPECT_EQ(formatFloat(16777216.0f), "16777216");
    EXPECT_EQ(formatFloat(-3.4028235e38f), "-3.4028235e+38");
    EXPECT_EQ(formatFloat(std::nanf("")), "nan");
}

// Text read as integer.fromstring reads it: strtoll in base 10 (a 0x after the digits switches to
// base 16), strtoull in the other bases, blanks around, and nothing else.
TEST(IntegerText, ReadsWholeTextsAsTheCLibraryDoes) {
    struct Case {
        std::string_view text;
        int base;
        std::optional<int64_t> value;
    };
    // Overflow depends on the base: base 10 stops at INT64_MAX or INT64_MIN, while the unsigned
    // reading stops at 2^64 - 1, which is -1 as int64_t. A minus sign negates the unsigned value,
    // so -ffffffffffffffff gives 1. In base 36 the x of 0x11 is the digit 33: 33 * 1296 + 36 + 1 =
    // 42805.
    const Case cases[] = {
        {"42", 10, 42},
        {" \t\v\f\r\n-42 \n", 10, -42},
        {"+7", 10, 7},
        {"007", 10, 7},
        {"0x1F", 10, 31},
        {"-0X10", 10, -16},
        {"9223372036854775807", 10, INT64_MAX},
        {"9223372036854775808", 10, INT64_MAX},
        {"-9223372036854775808", 10, INT64_MIN},
        {"-99999999999999999999999", 10, INT64_MIN},
        {"0xffffffffffffffff", 10, -1},
        {"0x10000000000000000", 10, -1},
        {"ffffffffffffffff", 16, -1},
        {"0x8000000000000000", 16, INT64_MIN},
        {"-1", 16, -1},
        {"-ffffffffffffffff", 16, 1},
        {"-10000000000000000", 16, -1},
        {"Zz", 36, 36 * 35 + 35},
        {"0x11", 36, 42805},
        {"7\0garbage", 10, 7},
        {"", 10, std::nullopt},
        {"   ", 10, std::nullopt},
        {"-", 10, std::nullopt},
        {"- 5", 10, std::nullopt},
        {"0x", 10, std::nullopt},
        {"0x", 16, std::nullopt},
        {"0xg", 16, std::nullopt},
        {"10x5", 10, std::nullopt},
        {"1_000", 10, std::nullopt},
        {"1.5", 10, std::nullopt},
        {"12 3", 10, std::nullopt},
        {"2", 2, std::nullopt},
        {"0b101", 2, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseIntegerText(c.text, c.base), c.value) << c.text << " base " << c.base;
    }
}

}  // namespace
}  // namespace orvane::luau
