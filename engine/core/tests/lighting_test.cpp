/*
 * Checks the settings of Lighting, Sky and Atmosphere: their defaults, the sun and moon directions
 * and how setters bring numbers into range. Values go through the typed getters and setters as
 * well as through getProperty and setProperty, and both ways must reach the same stored state.
 * ChangeLog collects the names of changed properties, which shows that a write leaving the stored
 * value as it was fires nothing. The order of the descriptor rows is compared exactly.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/datamodel.h"
#include "engine/core/lighting.h"
#include "engine/core/tests/tree_test_util.h"
#include "tests/support/expect_near.h"

namespace orvane {
namespace {

using Names = std::vector<std::string>;

// The returned pointer keeps the service alive by itself, so callers may pass a temporary game
// that is gone when this returns.
std::shared_ptr<Lighting> lightingOf(const std::shared_ptr<DataModel>& game) {
    return std::dynamic_pointer_cast<Lighting>(game->getService("Lighting"));
}

using test::expectNear;

TEST(Lighting, Defaults) {
    auto lighting = lightingOf(DataModel::create());
    ASSERT_NE(lighting, nullptr);
    EXPECT_EQ(lighting->clockTime(), 14);
    EXPECT_EQ(lighting->geographicLatitude(), 41.7);
    EXPECT_EQ(lighting->brightness(), 2);
    // This is 70 / 255 as a float. The f suffix matters, because the comparison is exact and the
    // same decimal as a double would be a slightly different number.
    EXPECT_EQ(lighting->ambient().r, 0.27450982f);
    EXPECT_EQ(lighting->ambient(), (Color{70.0f / 255, 70.0f / 255, 70.0f / 255, 1}));
    EXPECT_EQ(lighting->outdoorAmbient(), (Color{128.0f / 255, 128.0f / 255, 128.0f / 255, 1}));
    EXPECT_EQ(lighting->colorShiftTop(), (Color{0, 0, 0, 1}));
    EXPECT_EQ(lighting->colorShiftBottom(), (Color{0, 0, 0, 1}));
    EXPECT_EQ(lighting->fogColor(), (Color{192.0f / 255, 192.0f / 255, 192.0f / 255, 1}));
    EXPECT_EQ(lighting->fogStart(), 0);
    EXPECT_EQ(lighting->fogEnd(), 100000);
    EXPECT_TRUE(lighting->globalShadows());
    EXPECT_EQ(lighting->shadowSoftness(), 0.2);
    EXPECT_EQ(lighting->exposureCompensation(), 0);

    std::vector<std::string_view> rows;
    // Names are collected in row order, so adding, renaming or moving a property in the descriptor
    // means changing the list below too.
    for (const PropertyDescriptor& row : Lighting::staticDescriptor().properties) rows.push_back(row.name);
    EXPECT_EQ(rows, (std::vector<std::string_view>{"ClockTime", "GeographicLatitude", "Brightness", "Ambient",
                                                   "OutdoorAmbient", "ColorShift_Top", "ColorShift_Bottom",
                                                   "FogColor", "FogStart", "FogEnd", "GlobalShadows",
                                                   "ShadowSoftness", "ExposureCompensation"}));

    auto sky = make<Sky>();
    EXPECT_EQ(sky->sunAngularSize(), 21);
    EXPECT_EQ(sky->moonAngularSize(), 11);
    EXPECT_EQ(sky->starCount(), 3000);
    EXPECT_TRUE(sky->celestialBodiesShown());
    auto atmosphere = make<Atmosphere>();
    EXPECT_EQ(atmosphere->density(), 0.3);
    EXPECT_EQ(atmosphere->offset(), 0.25);
    EXPECT_EQ(atmosphere->color(), (Color{199.0f / 255, 199.0f / 255, 199.0f / 255, 1}));
    EXPECT_EQ(atmosphere->decay(), (Color{106.0f / 255, 112.0f / 255, 125.0f / 255, 1}));
}

TEST(Lighting, SunAndMoonDirections) {
    auto lighting = lightingOf(DataModel::create());
    // The defaults are 14 hours and 41.7 degrees. Two hours past noon at 15 degrees each give an
    // angle of 30, so x = sin 30 = 0.5, y = -cos 30 * cos 41.7 = -0.6466 and z = -cos 30 * sin
    // 41.7 = -0.5761.
    expectNear(lighting->sunDirection(), {0.5f, -0.6466f, -0.5761f}, 1e-4f);
    // The moon is the exact opposite of the sun, so each component only changes its sign.
    expectNear(lighting->moonDirection(), {-0.5f, 0.6466f, 0.5761f}, 1e-4f);

    lighting->setGeographicLatitude(0);
    lighting->setClockTime(12);
    // At noon on the equator y is -1: the vector points down, the way the light travels, not up
    // towards the sun.
    expectNear(lighting->sunDirection(), {0, -1, 0}, 1e-6f);
    expectNear(lighting->moonDirection(), {0, 1, 0}, 1e-6f);
    // Six hours before noon is an angle of -90 degrees, so x = -1 and the other two components
    // vanish. At 18 the sign turns.
    lighting->setClockTime(6);
    expectNear(lighting->sunDirection(), {-1, 0, 0}, 1e-6f);
    lighting->setClockTime(18);
    expectNear(lighting->sunDirection(), {1, 0, 0}, 1e-6f);

    lighting->setGeographicLatitude(30);
    lighting->setClockTime(12);
    // 0.5235988 is 30 degrees in radians. At noon the hour angle is 0, so the latitude alone
    // splits the vector into -cos 30 and -sin 30 = -0.5.
    expectNear(lighting->sunDirection(), {0, -std::cos(0.5235988f), -0.5f}, 1e-6f);
    EXPECT_NEAR(length(lighting->sunDirection()), 1.0f, 1e-6f);
}

// Through the reflection rows: the stored value, and Changed once when it differs from the default.
TEST(Lighting, SettersBringNumbersIntoRange) {
    struct Case {
        const char* className;
        const char* property;
        double in;
        double stored;
    };
    // ClockTime wraps around 24 hours: 25 becomes 1 and -0.5 becomes 23.5, while infinity and NaN,
    // which have no remainder, become 0. The other properties are clamped to their limits.
    // StarCount is also rounded to a whole number, so 2.5 gives 3 and 1234.49 gives 1234.
    const Case cases[] = {
        {"Lighting", "ClockTime", 25, 1},
        {"Lighting", "ClockTime", -1, 23},
        {"Lighting", "ClockTime", 48, 0},
        {"Lighting", "ClockTime", -0.5, 23.5},
        {"Lighting", "ClockTime", std::numeric_limits<double>::infinity(), 0},
        {"Lighting", "ClockTime", std::numeric_limits<double>::quiet_NaN(), 0},
        {"Lighting", "GeographicLatitude", 100, 90},
        {"Lighting", "GeographicLatitude", -100, -90},
        {"Lighting", "Brightness", -1, 0},
        {"Lighting", "Brightness", 11, 10},
        {"Lighting", "ExposureCompensation", 5, 3},
        {"Lighting", "ExposureCompensation", -5, -3},
        {"Lighting", "FogStart", -10, 0},
        {"Lighting", "FogEnd", -10, 0},
        {"Lighting", "ShadowSoftness", 2, 1},
        {"Sky", "StarCount", 2.5, 3},
        {"Sky", "StarCount", -2.5, 0},
        {"Sky", "StarCount", 7000.4, 5000},
        {"Sky", "StarCount", 10000, 5000},
        {"Sky", "StarCount", 1234.49, 1234},
        {"Sky", "SunAngularSize", 90, 60},
        {"Sky", "MoonAngularSize", -1, 0},
        {"Atmosphere", "Density", 1.2, 1},
        {"Atmosphere", "Offset", -1, 0},
        {"Atmosphere", "Glare", 11, 10},
        {"Atmosphere", "Haze", -3, 0},
    };
    for (const Case& c : cases) {
        // Lighting is taken from a game, the other classes from their factory. Each row gets a new
        // object, so before holds the default and no row depends on an earlier one.
        InstancePtr subject = std::string_view(c.className) == "Lighting" ? lightingOf(DataModel::create())
                                                                           : findClass(c.className)->factory();
        const double before = std::get<double>(getProperty(*subject, c.property));
        ChangeLog changes(*subject);
        EXPECT_EQ(setProperty(*subject, c.property, Value{c.in}), "");
        EXPECT_EQ(std::get<double>(getProperty(*subject, c.property)), c.stored) << c.property << " " << c.in;
        // Some limits equal the default. FogStart starts at 0 and -10 is clamped to 0, so nothing
        // changes and no event is expected.
        EXPECT_EQ(changes.names, before == c.stored ? Names{} : Names{c.property}) << c.property << " " << c.in;
    }
}

TEST(Lighting, FogEndIsNotCheckedAgainstFogStart) {
    auto lighting = lightingOf(DataModel::create());
    lighting->setFogStart(50);
    lighting->setFogEnd(5);
    // An end of 5 before a start of 50 is stored as given, so code that reads the fog range has to
    // cope with that order.
    EXPECT_EQ(lighting->fogEnd(), 5);
}

TEST(Lighting, ClockTimeOfADayFiresOnlyWhenTheTimeChanges) {
    auto lighting = lightingOf(DataModel::create());
    ChangeLog changes(*lighting);
    lighting->setClockTime(24);  // 14 -> 0
    // 24 is wrapped to 0 before it is compared with the stored value, so repeating it, or writing
    // 0, is no change.
    lighting->setClockTime(24);
    lighting->setClockTime(0);
    lighting->setClockTime(-0.0);
    EXPECT_EQ(changes.names, Names{"ClockTime"});
    // -0.0 compares equal to 0, so only the sign bit can show that the negative zero was not
    // stored.
    EXPECT_FALSE(std::signbit(lighting->clockTime()));
}

TEST(Sky, EachSkyboxFaceIsItsOwnProperty) {
    auto sky = make<Sky>();
    std::vector<std::string_view> rows;
    for (const PropertyDescriptor& row : Sky::staticDescriptor().properties) rows.push_back(row.name);
    EXPECT_EQ(rows, (std::vector<std::string_view>{"SkyboxBk", "SkyboxDn", "SkyboxFt", "SkyboxLf", "SkyboxRt",
                                                   "SkyboxUp", "SunTextureId", "MoonTextureId",
                                                   "CelestialBodiesShown", "SunAngularSize", "MoonAngularSize",
                                                   "StarCount"}));
    ChangeLog changes(*sky);
    EXPECT_EQ(setProperty(*sky, "SkyboxUp", Value{std::string("asset://7")}), "");
    EXPECT_EQ(changes.names, Names{"SkyboxUp"});
    // Face numbers follow the row order, from SkyboxBk at 0 to SkyboxUp at 5, so the other five
    // must still be empty.
    for (int face = 0; face < 5; ++face) EXPECT_EQ(sky->skybox(face), "") << face;
    EXPECT_EQ(sky->skybox(5), "asset://7");
    EXPECT_EQ(std::get<std::string>(getProperty(*sky, "SkyboxUp")), "asset://7");

    sky->setSkybox(0, "orvane://back");
    EXPECT_EQ(std::get<std::string>(getProperty(*sky, "SkyboxBk")), "orvane://back");
    // Valid faces are 0 to 5. A write outside them is dropped without an event, and a read outside
    // them gives an empty string.
    sky->setSkybox(6, "ignored");
    sky->setSkybox(-1, "ignored");
    EXPECT_EQ(changes.names, (Names{"SkyboxUp", "SkyboxBk"}));
    EXPECT_EQ(sky->skybox(6), "");
}

}  // namespace
}  // namespace orvane
