#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/script/luau/number_format.h"

namespace orvane::luau {
namespace {

struct NumberCase {
    double value;
    const char* text;
};

TEST(NumberFormat, WritesTheShortestTextInTheExpectedNotation) {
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
        double d = std::ldexp(double(std::rand()) / RAND_MAX, std::rand() % 200 - 100) * (i % 2 ? -1 : 1);
        EXPECT_EQ(std::strtod(formatNumber(d).c_str(), nullptr), d);
    }
}

TEST(NumberFormat, FloatsUseTheirOwnShortestDigits) {
    EXPECT_EQ(formatFloat(0.1f), "0.1");
    EXPECT_EQ(formatFloat(1.0f), "1");
    EXPECT_EQ(formatFloat(0.25f), "0.25");
    EXPECT_EQ(formatFloat(16777216.0f), "16777216");
    EXPECT_EQ(formatFloat(-3.4028235e38f), "-3.4028235e+38");
    EXPECT_EQ(formatFloat(std::nanf("")), "nan");
}

}  // namespace
}  // namespace orvane::luau
