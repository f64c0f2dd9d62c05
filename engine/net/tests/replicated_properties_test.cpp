/*
 * Each class has an ordered list of the properties that are sent, and a property's place in that
 * list is its number on the wire. The tests therefore compare whole lists including their order,
 * first for the registered engine classes and then for hand-made descriptors that isolate the
 * exclusion rules. Lookups by name and the set of replicated services are checked against exact,
 * case-sensitive names. Server and client must agree on these lists, so a changed order here means
 * changed messages.
 */
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/reflection.h"
#include "engine/net/replicated_properties.h"

namespace orvane {
namespace {

// The result holds views, so the class descriptor has to outlive it.
std::vector<std::string_view> namesOf(const ClassDescriptor& cls) {
    std::vector<std::string_view> names;
    for (const PropertyDescriptor* p : net::replicatedProperties(cls)) names.push_back(p->name);
    return names;
}

// ASSERT_NE cannot be used in a function that returns a value, so a missing class is recorded as a
// failure and Instance's descriptor stands in to give the reference something to bind to.
const ClassDescriptor& classNamed(std::string_view name) {
    const ClassDescriptor* cls = findClass(name);
    EXPECT_NE(cls, nullptr) << name;
    return cls ? *cls : Instance::staticDescriptor();
}

// Every registered class: the ones named here have these lists, all others only Name.
TEST(ReplicatedProperties, ListsOfEveryEngineClass) {
    using Names = std::vector<std::string_view>;
    // Base class properties come before a class's own, so these seven open the list of each class
    // derived from GuiObject. TextButton adds four and ends up with indexes 0 to 10.
    const Names gui = {"Name", "Position", "Size", "AnchorPoint", "BackgroundColor3", "BackgroundTransparency",
                       "Visible"};
    auto guiWith = [&](Names more) {
        Names names = gui;
        names.insert(names.end(), more.begin(), more.end());
        return names;
    };
    // Order within a row matters, since the vectors are compared element by element. A class that
    // gains a replicated property fails the test until its row here is changed or added.
    const std::map<std::string_view, Names> lists = {
        {"Workspace", {"Name", "Gravity"}},
        {"Lighting",
         {"Name", "ClockTime", "GeographicLatitude", "Brightness", "Ambient", "OutdoorAmbient", "ColorShift_Top",
          "ColorShift_Bottom", "FogColor", "FogStart", "FogEnd", "GlobalShadows", "ShadowSoftness",
          "ExposureCompensation"}},
        {"Sky",
         {"Name", "SkyboxBk", "SkyboxDn", "SkyboxFt", "SkyboxLf", "SkyboxRt", "SkyboxUp", "SunTextureId",
          "MoonTextureId", "CelestialBodiesShown", "SunAngularSize", "MoonAngularSize", "StarCount"}},
        {"Atmosphere", {"Name", "Density", "Offset", "Color", "Decay", "Glare", "Haze"}},
        {"Part",
         {"Name", "Position", "Orientation", "Size", "Color", "Anchored", "CanCollide", "Transparency", "CastShadow",
          "Shape", "Material"}},
        {"Humanoid",
         {"Name", "WalkSpeed", "JumpHeight", "Health", "MaxHealth", "HeadColor", "TorsoColor", "LeftLegColor",
          "RightLegColor", "LeftArmColor", "RightArmColor", "Shirt", "Pants", "Face", "Accessories"}},
        {"BaseScript", {"Name", "Source"}},
        {"LocalScript", {"Name", "Source"}},
        {"Player", {"Name", "UserId", "Character", "Clubs"}},
        {"Sound", {"Name", "SoundId", "Volume", "PlaybackSpeed", "Looped", "Playing", "PlayCount"}},
        {"Decal", {"Name", "Texture", "Face", "Color3", "Transparency"}},
        {"ScreenGui", {"Name", "Enabled", "DisplayOrder"}},
        {"GuiObject", gui},
        {"Frame", gui},
        {"TextGuiObject", guiWith({"Text", "TextColor3", "TextSize"})},
        {"TextLabel", guiWith({"Text", "TextColor3", "TextSize"})},
        {"TextButton", guiWith({"Text", "TextColor3", "TextSize", "AutoButtonColor"})},
        {"ImageGuiObject", guiWith({"Image", "ImageColor3", "ImageTransparency"})},
        {"ImageLabel", guiWith({"Image", "ImageColor3", "ImageTransparency"})},
        {"ImageButton", guiWith({"Image", "ImageColor3", "ImageTransparency", "AutoButtonColor"})},
        {"Accessory", {"Name", "BodyPart"}},
    };
    // Counts the rows that matched a registered class. Without it, a row whose class was renamed
    // or is no longer registered would go unnoticed, as the loop only visits the registry.
    std::size_t named = 0;
    for (const ClassDescriptor* cls : classRegistry()) {
        auto it = lists.find(cls->name);
        named += it != lists.end();
        EXPECT_EQ(namesOf(*cls), it != lists.end() ? it->second : Names{"Name"}) << cls->name;
    }
    EXPECT_EQ(named, lists.size());
}

TEST(ReplicatedProperties, PropertyIndex) {
    const ClassDescriptor& part = classNamed("Part");
    EXPECT_EQ(net::propertyIndex(part, "Name"), 0u);
    EXPECT_EQ(net::propertyIndex(part, "Color"), 4u);
    EXPECT_EQ(net::propertyIndex(part, "Material"), 10u);
    // Parent and ClassName are not in the list, "color" differs from Color in case, and Gravity
    // belongs to Workspace. All give the marker value and not index 0, which is Name.
    for (std::string_view name : {"Parent", "ClassName", "color", "Gravity", ""})
        EXPECT_EQ(net::propertyIndex(part, name), net::noPropertyIndex) << name;
}

TEST(ReplicatedProperties, ListIsBuiltOncePerClass) {
    const ClassDescriptor& lighting = classNamed("Lighting");
    // Compares addresses, not contents: the second call has to return the very same list, so
    // callers may keep a reference to it.
    EXPECT_EQ(&net::replicatedProperties(lighting), &net::replicatedProperties(lighting));
    EXPECT_NE(&net::replicatedProperties(lighting), &net::replicatedProperties(classNamed("Part")));
}

// The exclusion rules on made-up classes, since no engine class has a table-valued property and
// the script classes are not needed to show the rule about Source. The lists are cached by
// descriptor address for the life of the process, so the descriptors live as long.
struct MadeUpClasses {
    // The base pointers lead to sibling members of the same object, so a copy would still point
    // into the original. Build it in place and do not copy it.
    ClassDescriptor base, script, serverOnly, local;

    MadeUpClasses() {
        auto row = [](std::string_view name, ValueKind kind, bool settable) {
            PropertyDescriptor p;
            p.name = name;
            p.kind = kind;
            p.get = [](const Instance&) { return Value{}; };
            // Without a setter p.set stays empty, which is what marks a property as read-only for
            // the exclusion rule.
            if (settable) p.set = [](Instance&, const Value&) { return std::string(); };
            return p;
        };
        base.name = "BaseScript";
        base.base = &Instance::staticDescriptor();
        // One row per rule: Source depends on the class, Data is left out for its table kind,
        // Fixed for having no setter, and Hidden is an ordinary number that stays.
        base.properties = {row("Source", ValueKind::String, true), row("Data", ValueKind::Table, true),
                           row("Hidden", ValueKind::Number, true), row("Fixed", ValueKind::Number, false)};
        script.name = "Script";
        script.base = &base;
        serverOnly.name = "ModuleLike";  // derives from Script, so its Source stays on the server too
        serverOnly.base = &script;
        local.name = "LocalScript";
        local.base = &base;
    }
};

TEST(ReplicatedProperties, ExclusionRules) {
    static const MadeUpClasses classes;
    using Names = std::vector<std::string_view>;
    // Leaving Source out also shifts what follows: Hidden has index 2 in BaseScript and
    // LocalScript but index 1 in Script and the class derived from it.
    EXPECT_EQ(namesOf(classes.base), (Names{"Name", "Source", "Hidden"}));
    EXPECT_EQ(namesOf(classes.script), (Names{"Name", "Hidden"}));
    EXPECT_EQ(namesOf(classes.serverOnly), (Names{"Name", "Hidden"}));
    EXPECT_EQ(namesOf(classes.local), (Names{"Name", "Source", "Hidden"}));
}

TEST(ReplicatedProperties, ReplicatedServicesByClassName) {
    struct Case {
        std::string_view name;
        bool replicated;
    };
    // Matching is exact: a lower-case first letter or a trailing space is enough to fail, and so
    // are services that exist but stay on the server.
    const Case cases[] = {{"Workspace", true},          {"Players", true},        {"Lighting", true},
                          {"ReplicatedStorage", true},  {"StarterPlayer", true},  {"StarterGui", true},
                          {"lighting", false},          {"ServerStorage", false}, {"ServerScriptService", false},
                          {"RunService", false},        {"UserInputService", false},
                          {"DataModel", false},         {"", false},              {"Workspace ", false}};
    for (const auto& c : cases) EXPECT_EQ(net::isReplicatedService(c.name), c.replicated) << c.name;
}

}  // namespace
}  // namespace orvane
