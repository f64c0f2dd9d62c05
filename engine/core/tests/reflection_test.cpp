#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/datamodel.h"
#include "engine/core/input.h"
#include "engine/core/lighting.h"
#include "engine/core/part.h"
#include "engine/core/player.h"
#include "engine/core/tests/tree_test_util.h"

namespace orvane {
namespace {

TEST(ClassRegistry, FindsClassesByExactName) {
    EXPECT_EQ(findClass("Part"), &Part::staticDescriptor());
    EXPECT_EQ(findClass("UserInputService"), &UserInputService::staticDescriptor());
    for (const char* name : {"part", "Part ", "", "BasePart"}) EXPECT_EQ(findClass(name), nullptr) << name;
}

TEST(ClassRegistry, EntriesAreTheClassesOwnDescriptors) {
    const auto& registry = classRegistry();
    ASSERT_FALSE(registry.empty());
    EXPECT_EQ(registry.front(), &Instance::staticDescriptor());
    EXPECT_EQ(registry[16], &Part::staticDescriptor());  // the 17th entry
    std::vector<std::string_view> seen;
    for (const ClassDescriptor* d : registry) {
        EXPECT_EQ(findClass(d->name), d);
        // Bases stand before the classes derived from them.
        if (d->base) {
            EXPECT_NE(std::find(seen.begin(), seen.end(), d->base->name), seen.end()) << d->name;
        }
        seen.push_back(d->name);
    }
}

TEST(ClassRegistry, FactoriesAndTheCreatableFlag) {
    struct Case {
        const char* name;
        bool factory;
        bool creatable;
    };
    const Case cases[] = {
        {"Instance", false, true},  {"DataModel", false, true}, {"Workspace", false, true},
        {"Lighting", false, true},  {"Players", false, true},   {"UserInputService", false, true},
        {"Sky", true, true},        {"Atmosphere", true, true}, {"Part", true, true},
        {"Model", true, true},      {"Folder", true, true},     {"Player", true, false},
    };
    for (const Case& c : cases) {
        const ClassDescriptor* d = findClass(c.name);
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_EQ(d->factory != nullptr, c.factory) << c.name;
        EXPECT_EQ(d->creatable, c.creatable) << c.name;
        if (d->factory) {
            InstancePtr made = d->factory();
            EXPECT_EQ(&made->classDescriptor(), d);
            EXPECT_EQ(made->name(), c.name);
            EXPECT_EQ(made->parent(), nullptr);
        }
    }
}

TEST(ClassDescriptor, LookupsWalkTheChainMostDerivedFirst) {
    const ClassDescriptor& part = Part::staticDescriptor();
    EXPECT_EQ(part.findProperty("Name"), &Instance::staticDescriptor().properties[0]);
    EXPECT_EQ(part.findProperty("Position"), &part.properties[0]);
    EXPECT_EQ(part.findProperty("Gravity"), nullptr);
    EXPECT_EQ(part.findProperty("position"), nullptr);
    EXPECT_EQ(part.findEvent("Changed"), &Instance::staticDescriptor().events[0]);
    EXPECT_EQ(part.findEvent("PlayerAdded"), nullptr);
    EXPECT_TRUE(part.isA("Part"));
    EXPECT_TRUE(part.isA("Instance"));
    EXPECT_FALSE(part.isA("Model"));
    EXPECT_FALSE(part.isA("part"));
}

TEST(ClassDescriptor, RowsCarryTheirKindAccessAndOptions) {
    const ClassDescriptor& instance = Instance::staticDescriptor();
    std::vector<std::string_view> names;
    for (const PropertyDescriptor& row : instance.properties) names.push_back(row.name);
    EXPECT_EQ(names, (std::vector<std::string_view>{"Name", "ClassName", "Parent"}));
    const PropertyDescriptor* className = instance.findProperty("ClassName");
    EXPECT_EQ(className->set, nullptr);
    EXPECT_TRUE(className->scriptReadable);
    EXPECT_TRUE(className->scriptWritable);
    EXPECT_EQ(instance.findProperty("Parent")->kind, ValueKind::Instance);

    const PropertyDescriptor* local = Players::staticDescriptor().findProperty("LocalPlayer");
    EXPECT_EQ(local->set, nullptr);
    EXPECT_TRUE(local->scriptWritable);

    const ClassDescriptor& part = Part::staticDescriptor();
    EXPECT_EQ(part.findProperty("Shape")->options,
              (std::vector<std::string_view>{"Block", "Ball", "Cylinder", "Wedge"}));
    EXPECT_EQ(part.findProperty("Material")->options.size(), 20u);
    EXPECT_TRUE(part.findProperty("Position")->options.empty());
    EXPECT_EQ(part.findProperty("Position")->kind, ValueKind::Vec3);
    EXPECT_EQ(part.findProperty("Color")->kind, ValueKind::Color);
    EXPECT_EQ(part.findProperty("Shape")->kind, ValueKind::String);

    std::vector<std::string_view> events;
    for (const EventDescriptor& e : instance.events) events.push_back(e.name);
    EXPECT_EQ(events, (std::vector<std::string_view>{"Changed", "ChildAdded", "ChildRemoved", "Destroying"}));
}

// Row access flags come from the access given to the row builder.
const std::string& readName(const Instance& i) { return i.name(); }

TEST(ClassDescriptor, ScriptAccessSetsTheFlags) {
    struct Case {
        ScriptAccess access;
        bool readable;
        bool writable;
    };
    for (const Case& c : {Case{ScriptAccess::ReadWrite, true, true}, Case{ScriptAccess::ReadOnly, true, false},
                          Case{ScriptAccess::Hidden, false, false}}) {
        const PropertyDescriptor row = makeProperty<&readName>("Row", c.access);
        EXPECT_EQ(row.scriptReadable, c.readable);
        EXPECT_EQ(row.scriptWritable, c.writable);
        EXPECT_EQ(row.kind, ValueKind::String);
    }
}

TEST(ClassDescriptor, DescriptorsAreBuiltOnceAndEventAccessorsReachTheMembers) {
    EXPECT_EQ(&Sky::staticDescriptor(), &Sky::staticDescriptor());
    EXPECT_EQ(Sky::staticDescriptor().base, &Instance::staticDescriptor());

    auto players = std::make_shared<Players>();
    const ClassDescriptor& d = players->classDescriptor();
    EXPECT_EQ(&d.findEvent("PlayerAdded")->signal(*players), &players->PlayerAdded);
    EXPECT_EQ(&d.findEvent("PlayerRemoving")->signal(*players), &players->PlayerRemoving);
    EXPECT_EQ(&d.findEvent("Destroying")->signal(*players), &players->Destroying);
}

TEST(ReflectedAccess, GettersGiveTheRowsKind) {
    auto game = DataModel::create();
    auto part = make<Part>("Brick");
    ASSERT_EQ(part->setParent(game->workspace()), "");
    EXPECT_EQ(std::get<std::string>(getProperty(*part, "ClassName")), "Part");
    EXPECT_EQ(std::get<InstancePtr>(getProperty(*part, "Parent")), game->workspace());
    // No parent and no local player read as an empty instance value, never as nil.
    for (const Value& v : {getProperty(*game, "Parent"), getProperty(*game->players(), "LocalPlayer")}) {
        ASSERT_EQ(valueKind(v), ValueKind::Instance);
        EXPECT_EQ(std::get<InstancePtr>(v), nullptr);
    }
}

TEST(ReflectedAccess, ParentAndNameThroughTheirRows) {
    auto game = DataModel::create();
    auto part = make<Part>();
    EXPECT_EQ(setProperty(*part, "Parent", Value{InstancePtr(game->workspace())}), "");
    EXPECT_EQ(part->parent(), game->workspace());
    EXPECT_EQ(setProperty(*part, "Parent", Value{InstancePtr()}), "");
    EXPECT_EQ(part->parent(), nullptr);
    EXPECT_EQ(setProperty(*game->workspace(), "Parent", Value{InstancePtr()}),
              "The Parent property of Workspace is locked");
    EXPECT_EQ(setProperty(*part, "Name", Value{std::string()}), "");
    EXPECT_EQ(part->name(), "");
}

// Any Value may reach a row: one of the wrong kind is answered with a text and changes nothing.
TEST(ReflectedAccess, ValuesOfTheWrongKindAreRefusedWithoutChange) {
    auto game = DataModel::create();
    std::vector<InstancePtr> subjects = {game,
                                         game->workspace(),
                                         game->getService("Lighting"),
                                         make<Part>(),
                                         make<Sky>(),
                                         make<Atmosphere>(),
                                         make<Model>()};
    const std::vector<Value> values = {Value{},        Value{true},       Value{1.5},    Value{std::string("x")},
                                       Value{Vec3{}},  Value{Color{}},    Value{InstancePtr()},
                                       Value{TablePtr(std::make_shared<ValueTable>())}, Value{Vec2{}},
                                       Value{UDim2{}}};
    for (const InstancePtr& subject : subjects) {
        for (const ClassDescriptor* d = &subject->classDescriptor(); d; d = d->base) {
            for (const PropertyDescriptor& row : d->properties) {
                if (!row.set) continue;
                for (const Value& v : values) {
                    if (valueKind(v) == row.kind) continue;
                    const Value before = row.get(*subject);
                    ChangeLog changes(*subject);
                    const std::string error = row.set(*subject, v);
                    EXPECT_EQ(error, std::string(valueKindName(row.kind)) + " expected, got " +
                                         valueKindName(valueKind(v)))
                        << row.name;
                    EXPECT_TRUE(changes.names.empty()) << row.name;
                    EXPECT_EQ(row.get(*subject), before) << row.name;
                }
            }
        }
    }
}

}  // namespace
}  // namespace orvane
