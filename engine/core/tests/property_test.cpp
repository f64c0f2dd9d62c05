/*
 * Checks what property setters do to their input, first on the bare rule functions and then on
 * live Part, Lighting and Workspace objects. The table-driven Part tests build a fresh object for
 * each case, attach a ChangeLog, write through setProperty and read back through getProperty, so
 * the stored value, the returned text and the fired names are judged together. An empty returned
 * string means no error, even where the value was clamped or dropped. Setup calls come before the
 * ChangeLog is attached, because their own changes would be recorded otherwise.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/datamodel.h"
#include "engine/core/lighting.h"
#include "engine/core/part.h"
#include "engine/core/setters.h"
#include "engine/core/tests/tree_test_util.h"

namespace orvane {
namespace {

using Names = std::vector<std::string>;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// NaN passes through clampNumber, so clamping alone does not keep it out of a property; the
// setters need a finite check as well. Ties round away from zero in both directions: 2.5 gives 3
// and -2.5 gives -3, where rounding to even would give 2 and -2.
TEST(SetterRules, NumberRules) {
    EXPECT_EQ(clampNumber(1.5, 0, 1), 1);
    EXPECT_EQ(clampNumber(-0.25, 0, 1), 0);
    EXPECT_EQ(clampNumber(0.5, 0, 1), 0.5);
    EXPECT_TRUE(std::isnan(clampNumber(kNaN, 0, 1)));
    EXPECT_EQ(atLeast(-10, 0), 0);
    EXPECT_EQ(atLeast(5, 0), 5);
    EXPECT_EQ(roundHalfAwayFromZero(2.5), 3);
    EXPECT_EQ(roundHalfAwayFromZero(-2.5), -3);

    struct Case {
        double in, out;
    };
    // The result lies in [0, 24), and input that is not finite becomes 0. The subtle case is
    // -1e-20: adding 24 to it rounds to exactly 24 in a double, which is outside the range and has
    // to come out as 0.
    for (const Case& c : {Case{25, 1}, Case{-1, 23}, Case{48, 0}, Case{24, 0}, Case{-0.5, 23.5}, Case{kInf, 0},
                          Case{-kInf, 0}, Case{kNaN, 0}, Case{-1e-20, 0}, Case{23.999, 23.999}}) {
        const double r = wrapClockTime(c.in);
        EXPECT_DOUBLE_EQ(r, c.out) << c.in;
        // EXPECT_DOUBLE_EQ accepts a difference of a few units in the last place, so a minute
        // negative result would pass against 0. This check holds the range exactly.
        EXPECT_TRUE(r >= 0 && r < 24) << c.in;
    }
}

TEST(SetterRules, NameMatchingIgnoresAsciiCaseOnly) {
    // The result is the index in the name table, which is also the number that gets stored, so
    // reordering a table changes what stored numbers mean.
    EXPECT_EQ(matchName(partShapeNames, "wedge"), 3u);
    EXPECT_EQ(matchName(partShapeNames, "BALL"), 1u);
    // Nothing is trimmed and no prefix is accepted; a text that does not match gives nullopt
    // rather than a default index.
    for (const char* text : {" Ball", "Ball ", "Balls", "", "Sphere"}) {
        EXPECT_EQ(matchName(partShapeNames, text), std::nullopt) << text;
    }
    EXPECT_EQ(matchName(materialNames, "woodplanks"), 4u);
    EXPECT_EQ(matchName(materialNames, "Wood Planks"), std::nullopt);
}

TEST(PartProperties, Defaults) {
    auto part = make<Part>();
    EXPECT_EQ(part->name(), "Part");
    EXPECT_EQ(part->position(), (Vec3{0, 0, 0}));
    EXPECT_EQ(part->orientation(), (Vec3{0, 0, 0}));
    EXPECT_EQ(part->size(), (Vec3{4, 1, 2}));
    EXPECT_EQ(part->color(), (Color{0.64f, 0.64f, 0.65f, 1}));
    EXPECT_FALSE(part->anchored());
    EXPECT_TRUE(part->canCollide());
    EXPECT_EQ(part->transparency(), 0);
    EXPECT_TRUE(part->castShadow());
    // Shape and Material are read as text, and std::get throws if the row hands back another kind,
    // so these lines check the kind too.
    EXPECT_EQ(std::get<std::string>(getProperty(*part, "Shape")), "Block");
    EXPECT_EQ(std::get<std::string>(getProperty(*part, "Material")), "Plastic");
    // Model and Folder add no rows of their own; what they offer comes from their base descriptor.
    EXPECT_TRUE(Model::staticDescriptor().properties.empty());
    EXPECT_TRUE(Folder::staticDescriptor().properties.empty());
}

// Each case sets one property through its row, twice: the first fires Changed once when the stored
// value differs from the default, the second (the same input) fires nothing.
TEST(PartProperties, SettersStoreTheirRuleOnceAndOnlyOnChange) {
    struct Case {
        const char* property;
        Value in;
        Value stored;
        bool changes;
    };
    // Size raises each component to at least 0.05 and leaves the others alone, so {0, 2, 0.01}
    // becomes {0.05, 2, 0.05}. Transparency -0.25 clamps to 0, which is the default, hence no
    // change. Names are stored in the spelling of the table, whatever case came in. Color is not
    // clamped: 2 and -1 stay as given.
    const Case cases[] = {
        {"Size", Value{Vec3{0, -3, 10}}, Value{Vec3{0.05f, 0.05f, 10}}, true},
        {"Size", Value{Vec3{0, 2, 0.01f}}, Value{Vec3{0.05f, 2, 0.05f}}, true},
        {"Size", Value{Vec3{100, 100, 100}}, Value{Vec3{100, 100, 100}}, true},
        {"Size", Value{Vec3{4, 1, 2}}, Value{Vec3{4, 1, 2}}, false},
        {"Transparency", Value{1.5}, Value{1.0}, true},
        {"Transparency", Value{-0.25}, Value{0.0}, false},
        {"Transparency", Value{-0.0}, Value{0.0}, false},
        {"Shape", Value{std::string("cylinder")}, Value{std::string("Cylinder")}, true},
        {"Shape", Value{std::string("wedge")}, Value{std::string("Wedge")}, true},
        {"Material", Value{std::string("DIAMONDPLATE")}, Value{std::string("DiamondPlate")}, true},
        {"Material", Value{std::string("corrodedmetal")}, Value{std::string("CorrodedMetal")}, true},
        {"Material", Value{std::string("plastic")}, Value{std::string("Plastic")}, false},
        {"Position", Value{Vec3{0, 0, 5}}, Value{Vec3{0, 0, 5}}, true},
        {"Orientation", Value{Vec3{0, 90, 0}}, Value{Vec3{0, 90, 0}}, true},
        {"Color", Value{Color{2, -1, 0.5f, 0.25f}}, Value{Color{2, -1, 0.5f, 0.25f}}, true},
        {"Anchored", Value{true}, Value{true}, true},
        {"CanCollide", Value{true}, Value{true}, false},
        {"CastShadow", Value{false}, Value{false}, true},
        {"Name", Value{std::string()}, Value{std::string()}, true},
    };
    for (const Case& c : cases) {
        auto part = make<Part>();
        ChangeLog changes(*part);
        EXPECT_EQ(setProperty(*part, c.property, c.in), "") << c.property;
        EXPECT_EQ(getProperty(*part, c.property), c.stored) << c.property;
        // A setter has to compare after applying its rule. Transparency 1.5 is stored as 1;
        // comparing the raw 1.5 with that 1 would fire Changed again on this second write.
        EXPECT_EQ(setProperty(*part, c.property, c.in), "") << c.property;
        EXPECT_EQ(changes.names, c.changes ? Names{c.property} : Names{}) << c.property;
    }
}

TEST(PartProperties, RefusedNamesChangeNothing) {
    struct Case {
        const char* property;
        const char* name;
        const char* error;
    };
    // The Shape error lists the choices, while the Material error repeats the given text
    // unaltered. That is why an empty name leaves a leading space and "Wood " leaves two spaces.
    const Case cases[] = {
        {"Shape", "Sphere", "Shape must be Block, Ball, Cylinder or Wedge"},
        {"Shape", " Ball", "Shape must be Block, Ball, Cylinder or Wedge"},
        {"Material", "Lava", "Lava is not a material"},
        {"Material", "", " is not a material"},
        {"Material", "Wood ", "Wood  is not a material"},
    };
    for (const Case& c : cases) {
        auto part = make<Part>();
        ChangeLog changes(*part);
        const Value before = getProperty(*part, c.property);
        EXPECT_EQ(setProperty(*part, c.property, Value{std::string(c.name)}), c.error);
        EXPECT_EQ(getProperty(*part, c.property), before);
        EXPECT_TRUE(changes.names.empty());
    }
}

TEST(PartProperties, OutOfTableValuesReadAsTheFirstName) {
    auto part = make<Part>();
    part->setMaterial(17);
    EXPECT_EQ(part->materialName(), "DiamondPlate");
    // The material table has 20 names, so 20 is the first index past its end. The number is kept
    // as it is, and only the name lookup falls back to entry 0.
    part->setMaterial(20);
    EXPECT_EQ(part->material(), 20);
    EXPECT_EQ(part->materialName(), "Plastic");
    // 259 is 256 + 3, so 3 is what remains and no wider number reaches the property.
    part->setMaterial(256 + 3);  // low 8 bits
    EXPECT_EQ(part->material(), 3);
    // Both ends are covered: a shape above the last entry and, below, a negative one must fall
    // back instead of indexing outside the table.
    part->setShape(static_cast<PartShape>(7));
    EXPECT_EQ(part->shapeName(), "Block");
    EXPECT_EQ(partShapeName(static_cast<PartShape>(-1)), "Block");
}

TEST(PartProperties, ChangingOneComponentFiresOnce) {
    auto part = make<Part>();
    part->setPosition({1, 2, 3});
    // Attached after the first setPosition, so only the step from z = 3 to z = 4 can be recorded;
    // the repeated writes on either side of it are equal to the stored vector.
    ChangeLog changes(*part);
    part->setPosition({1, 2, 3});
    part->setPosition({1, 2, 4});
    part->setPosition({1, 2, 4});
    EXPECT_EQ(changes.names, Names{"Position"});
}

// Physics, replication and the scene file cannot live with a number that is not finite: such a
// number is never stored, and a property keeps what it had, without an error.
TEST(NonFiniteNumbers, AreNeverStored) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* property;
        Value in;
    };
    // One bad component refuses the whole value: Size {10, NaN, 10} must not store the two good
    // tens.
    const Case partCases[] = {
        {"Position", Value{Vec3{nan, 0, 0}}},     {"Position", Value{Vec3{0, 0, inf}}},
        {"Orientation", Value{Vec3{0, -inf, 0}}}, {"Size", Value{Vec3{10, nan, 10}}},
        {"Size", Value{Vec3{inf, 1, 1}}},         {"Color", Value{Color{nan, 0, 0, 1}}},
        {"Transparency", Value{kNaN}},
    };
    for (const Case& c : partCases) {
        auto part = make<Part>();
        // Values other than the defaults are set first, so a setter that reset the property on bad
        // input would be caught.
        part->setTransparency(0.5);
        part->setPosition({1, 2, 3});
        const Value before = getProperty(*part, c.property);
        ChangeLog changes(*part);
        EXPECT_EQ(setProperty(*part, c.property, c.in), "") << c.property;
        EXPECT_EQ(setProperty(*part, c.property, c.in), "") << c.property;
        EXPECT_EQ(getProperty(*part, c.property), before) << c.property;
        EXPECT_TRUE(changes.names.empty()) << c.property;
    }

    auto game = DataModel::create();
    auto lighting = std::dynamic_pointer_cast<Lighting>(game->getService("Lighting"));
    const Case lightingCases[] = {
        {"FogStart", Value{kInf}},         {"FogEnd", Value{kNaN}},
        {"Brightness", Value{kNaN}},       {"Ambient", Value{Color{0, inf, 0, 1}}},
    };
    for (const Case& c : lightingCases) {
        const Value before = getProperty(*lighting, c.property);
        EXPECT_EQ(setProperty(*lighting, c.property, c.in), "");
        EXPECT_EQ(getProperty(*lighting, c.property), before) << c.property;
    }
    game->workspace()->setGravity(kNaN);
    EXPECT_EQ(game->workspace()->gravity(), Workspace::kDefaultGravity);

    // A rule that brings infinity into range stores the bound.
    auto part = make<Part>();
    // The rule runs before the finite check. Clamping turns infinity into 1, which is finite and
    // stored, whereas NaN survives the clamp and is dropped.
    part->setTransparency(kInf);
    EXPECT_EQ(part->transparency(), 1);
    part->setTransparency(-kInf);
    EXPECT_EQ(part->transparency(), 0);
    // The lower bound of 0 catches negative infinity here; FogStart above has nothing to pull
    // positive infinity down, so it keeps its old value.
    lighting->setFogEnd(-kInf);
    EXPECT_EQ(lighting->fogEnd(), 0);
}

}  // namespace
}  // namespace orvane
