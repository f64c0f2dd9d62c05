/*
 * Pins down the class registry and the reflected access built on it. Each descriptor points to its
 * base and holds rows for properties and events; lookups start at the object's own class and
 * follow the base pointers up to Instance. Because a class has a single descriptor, the tests
 * compare addresses instead of contents, which also shows that inherited rows are shared and not
 * copied. Two of the tests walk the registry and build objects through the factories, so a class
 * added with a factory is covered by them without further work. The ordered table of entries and
 * its counts must be updated by hand.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/datamodel.h"
#include "engine/core/gui.h"
#include "engine/core/humanoid.h"
#include "engine/core/input.h"
#include "engine/core/lighting.h"
#include "engine/core/part.h"
#include "engine/core/player.h"
#include "engine/core/remote_event.h"
#include "engine/core/script.h"
#include "engine/core/sound.h"
#include "engine/core/tests/tree_test_util.h"

namespace orvane {
namespace {

TEST(ClassRegistry, FindsClassesByExactName) {
    EXPECT_EQ(findClass("Part"), &Part::staticDescriptor());
    EXPECT_EQ(findClass("UserInputService"), &UserInputService::staticDescriptor());
    // Class names are matched exactly, unlike shape and material names, which ignore case. An
    // unknown name gives a null pointer.
    for (const char* name : {"part", "Part ", "", "BasePart"}) EXPECT_EQ(findClass(name), nullptr) << name;
}

// The whole registry: every class in its place, with its base, factory and creatable flag.
TEST(ClassRegistry, HoldsEveryClassInOrder) {
    struct Entry {
        std::string_view name;
        const ClassDescriptor* descriptor;
        std::string_view base;
        bool factory;
    };
    // Position matters: entry i is compared with registry[i], so a new class needs its row at the
    // same place here. Every base stands above the classes derived from it. An empty base name
    // marks the root, which has no base pointer.
    const Entry entries[] = {
        {"Instance", &Instance::staticDescriptor(), "", false},
        {"DataModel", &DataModel::staticDescriptor(), "Instance", false},
        {"Workspace", &Workspace::staticDescriptor(), "Instance", false},
        {"Players", &Players::staticDescriptor(), "Instance", false},
        {"ReplicatedStorage", &ReplicatedStorage::staticDescriptor(), "Instance", false},
        {"ServerScriptService", &ServerScriptService::staticDescriptor(), "Instance", false},
        {"ServerStorage", &ServerStorage::staticDescriptor(), "Instance", false},
        {"StarterPlayer", &StarterPlayer::staticDescriptor(), "Instance", false},
        {"StarterGui", &StarterGui::staticDescriptor(), "Instance", false},
        {"Lighting", &Lighting::staticDescriptor(), "Instance", false},
        {"Sky", &Sky::staticDescriptor(), "Instance", true},
        {"Atmosphere", &Atmosphere::staticDescriptor(), "Instance", true},
        {"RunService", &RunService::staticDescriptor(), "Instance", false},
        {"UserInputService", &UserInputService::staticDescriptor(), "Instance", false},
        {"Folder", &Folder::staticDescriptor(), "Instance", true},
        {"Model", &Model::staticDescriptor(), "Instance", true},
        {"Part", &Part::staticDescriptor(), "Instance", true},
        {"Humanoid", &Humanoid::staticDescriptor(), "Instance", true},
        {"BaseScript", &BaseScript::staticDescriptor(), "Instance", false},
        {"Script", &Script::staticDescriptor(), "BaseScript", true},
        {"LocalScript", &LocalScript::staticDescriptor(), "BaseScript", true},
        {"Player", &Player::staticDescriptor(), "Instance", true},
        {"RemoteEvent", &RemoteEvent::staticDescriptor(), "Instance", true},
        {"Sound", &Sound::staticDescriptor(), "Instance", true},
        {"Decal", &Decal::staticDescriptor(), "Instance", true},
        {"ScreenGui", &ScreenGui::staticDescriptor(), "Instance", true},
        {"GuiObject", &GuiObject::staticDescriptor(), "Instance", false},
        {"Frame", &Frame::staticDescriptor(), "GuiObject", true},
        {"TextGuiObject", &TextGuiObject::staticDescriptor(), "GuiObject", false},
        {"TextLabel", &TextLabel::staticDescriptor(), "TextGuiObject", true},
        {"TextButton", &TextButton::staticDescriptor(), "TextGuiObject", true},
        {"ImageGuiObject", &ImageGuiObject::staticDescriptor(), "GuiObject", false},
        {"ImageLabel", &ImageLabel::staticDescriptor(), "ImageGuiObject", true},
        {"ImageButton", &ImageButton::staticDescriptor(), "ImageGuiObject", true},
        {"Accessory", &Accessory::staticDescriptor(), "Instance", true},
    };
    const auto& registry = classRegistry();
    // Has to be an ASSERT, because the loop runs over the registry and would read past the end of
    // entries if the registry were longer.
    ASSERT_EQ(registry.size(), std::size(entries));
    int factories = 0;
    for (std::size_t i = 0; i < registry.size(); ++i) {
        const Entry& e = entries[i];
        const ClassDescriptor* d = registry[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(d, e.descriptor);
        EXPECT_EQ(d->name, e.name);
        EXPECT_EQ(d->base ? d->base->name : "", e.base);
        EXPECT_EQ(d->factory != nullptr, e.factory);
        // The creatable flag is independent of the factory. Player is false although it has a
        // factory, and GuiObject is true although it has none, so neither one can stand in for the
        // other.
        EXPECT_EQ(d->creatable, e.name != "Player");
        EXPECT_EQ(findClass(e.name), d);
        factories += d->factory ? 1 : 0;
        if (d->factory) {
            InstancePtr made = d->factory();
            // Comparing descriptor addresses proves that the factory built this very class and not
            // its base. A new object is named after its class and starts without a parent.
            EXPECT_EQ(&made->classDescriptor(), d);
            EXPECT_EQ(made->name(), e.name);
            EXPECT_EQ(made->parent(), nullptr);
        }
    }
    // Both totals follow from the table. Of its 35 rows, the root itself, the two classes under
    // BaseScript and the seven at any depth under GuiObject do not derive directly from Instance,
    // which leaves 25.
    EXPECT_EQ(factories, 19);
    EXPECT_EQ(std::count_if(registry.begin(), registry.end(),
                            [](const ClassDescriptor* d) { return d->base == &Instance::staticDescriptor(); }),
              25);
}

// Destroying an object of any class disconnects every event along its class chain.
TEST(ClassRegistry, DestroyDisconnectsEveryEventOfEveryClass) {
    for (const ClassDescriptor* d : classRegistry()) {
        if (!d->factory) continue;
        InstancePtr made = d->factory();
        // Holding the connections here keeps them readable after destroy(), when their connected
        // flag is checked.
        std::vector<ConnectionPtr> connections;
        // The events of a class are spread over its chain, so a Script needs the rows of Script,
        // BaseScript and Instance. Looking only at d->events would miss the inherited ones.
        for (const ClassDescriptor* c = d; c; c = c->base) {
            for (const EventDescriptor& e : c->events) {
                connections.push_back(e.signal(*made).connect([](const ValueList&) {}));
            }
        }
        ASSERT_EQ(made->destroy(), "");
        for (const ConnectionPtr& connection : connections) EXPECT_FALSE(connection->connected) << d->name;
    }
}

TEST(ClassDescriptor, LookupsWalkTheChainMostDerivedFirst) {
    const ClassDescriptor& part = Part::staticDescriptor();
    // Finding the base's own row by address shows that Part does not carry a copy of it. The fixed
    // indexes make the order of rows part of what is tested: moving Name or Position away from the
    // front of its list fails here.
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

    EXPECT_EQ(Script::staticDescriptor().findProperty("Source"), &BaseScript::staticDescriptor().properties[0]);
    EXPECT_EQ(TextButton::staticDescriptor().findEvent("Changed"), &Instance::staticDescriptor().events[0]);
    EXPECT_EQ(Frame::staticDescriptor().findEvent("Activated"), nullptr);
    // Reached two steps up, from ImageButton through ImageGuiObject to GuiObject.
    EXPECT_EQ(ImageButton::staticDescriptor().findProperty("BackgroundTransparency"),
              &GuiObject::staticDescriptor().properties[4]);
    EXPECT_TRUE(Script::staticDescriptor().isA("BaseScript"));
    EXPECT_TRUE(Script::staticDescriptor().isA("Instance"));
    // isA follows base pointers only, so classes that share a base, like Script and LocalScript,
    // are not each other's kind.
    EXPECT_FALSE(Script::staticDescriptor().isA("LocalScript"));
    EXPECT_TRUE(ImageButton::staticDescriptor().isA("GuiObject"));
    EXPECT_FALSE(ImageButton::staticDescriptor().isA("TextGuiObject"));
}

TEST(ClassDescriptor, RowsCarryTheirKindAccessAndOptions) {
    const ClassDescriptor& instance = Instance::staticDescriptor();
    std::vector<std::string_view> names;
    for (const PropertyDescriptor& row : instance.properties) names.push_back(row.name);
    EXPECT_EQ(names, (std::vector<std::string_view>{"Name", "ClassName", "Parent"}));
    const PropertyDescriptor* className = instance.findProperty("ClassName");
    // A null setter is what makes the row read-only; scriptWritable is still true. Code that
    // writes through a row must check the setter as well as the flag, or it would call a null one.
    // LocalPlayer below is built the same way.
    EXPECT_EQ(className->set, nullptr);
    EXPECT_TRUE(className->scriptReadable);
    EXPECT_TRUE(className->scriptWritable);
    EXPECT_EQ(instance.findProperty("Parent")->kind, ValueKind::Instance);

    const PropertyDescriptor* local = Players::staticDescriptor().findProperty("LocalPlayer");
    EXPECT_EQ(local->set, nullptr);
    EXPECT_TRUE(local->scriptWritable);

    const ClassDescriptor& part = Part::staticDescriptor();
    // Options appear in index order, so "Wedge" at position 3 is the shape stored as 3. They are
    // filled only for rows that choose from a fixed list of names; such rows have the String kind
    // even though a number is stored.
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
        // Only a getter is given, so the String kind can come from nothing but the return type of
        // readName. Changing what a getter returns therefore changes the kind of its row.
        const PropertyDescriptor row = makeProperty<&readName>("Row", c.access);
        EXPECT_EQ(row.scriptReadable, c.readable);
        EXPECT_EQ(row.scriptWritable, c.writable);
        EXPECT_EQ(row.kind, ValueKind::String);
    }
}

TEST(ClassDescriptor, DescriptorsAreBuiltOnceAndEventAccessorsReachTheMembers) {
    EXPECT_EQ(&Sky::staticDescriptor(), &Sky::staticDescriptor());
    EXPECT_EQ(Sky::staticDescriptor().base, &Instance::staticDescriptor());

    // Players has no factory, so it is made directly here, outside any game.
    auto players = std::make_shared<Players>();
    const ClassDescriptor& d = players->classDescriptor();
    // The accessor must return the member itself. With a copy, a handler connected through the
    // descriptor would never hear what the object fires.
    EXPECT_EQ(&d.findEvent("PlayerAdded")->signal(*players), &players->PlayerAdded);
    EXPECT_EQ(&d.findEvent("PlayerRemoving")->signal(*players), &players->PlayerRemoving);
    // This row belongs to Instance and is found through the chain, yet it still reaches the signal
    // inside the Players object.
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
        // Kind comes first, because std::get on the next line throws if the value holds anything
        // but an instance pointer.
        ASSERT_EQ(valueKind(v), ValueKind::Instance);
        EXPECT_EQ(std::get<InstancePtr>(v), nullptr);
    }
}

TEST(ReflectedAccess, ParentAndNameThroughTheirRows) {
    auto game = DataModel::create();
    auto part = make<Part>();
    EXPECT_EQ(setProperty(*part, "Parent", Value{InstancePtr(game->workspace())}), "");
    EXPECT_EQ(part->parent(), game->workspace());
    // An empty instance value is a legal parent and detaches the object. It has the Instance kind,
    // which sets it apart from a value of the wrong kind.
    EXPECT_EQ(setProperty(*part, "Parent", Value{InstancePtr()}), "");
    EXPECT_EQ(part->parent(), nullptr);
    // A refusal from the tree comes back as the row's error text; services such as Workspace
    // cannot be moved out of their game.
    EXPECT_EQ(setProperty(*game->workspace(), "Parent", Value{InstancePtr()}),
              "The Parent property of Workspace is locked");
    // An empty name is accepted, so code must not take a non-empty name for granted.
    EXPECT_EQ(setProperty(*part, "Name", Value{std::string()}), "");
    EXPECT_EQ(part->name(), "");
}

// Any Value may reach a row: one of the wrong kind is answered with a text and changes nothing.
TEST(ReflectedAccess, ValuesOfTheWrongKindAreRefusedWithoutChange) {
    auto game = DataModel::create();
    // Classes without a factory can't be built in the loop below, so the game and its children
    // stand in for them; the factories supply the rest.
    std::vector<InstancePtr> subjects = game->children().toVector();
    subjects.push_back(game);
    for (const ClassDescriptor* d : classRegistry()) {
        if (d->factory) subjects.push_back(d->factory());
    }
    // Ten values, each of a different kind. A row whose kind is among them is tried with the other
    // nine.
    const std::vector<Value> values = {Value{},        Value{true},       Value{1.5},    Value{std::string("x")},
                                       Value{Vec3{}},  Value{Color{}},    Value{InstancePtr()},
                                       Value{TablePtr(std::make_shared<ValueTable>())}, Value{Vec2{}},
                                       Value{UDim2{}}};
    for (const InstancePtr& subject : subjects) {
        // Inherited rows are tried on each subject too, so the Name and Parent rows of Instance
        // run against every class and not just once.
        for (const ClassDescriptor* d = &subject->classDescriptor(); d; d = d->base) {
            for (const PropertyDescriptor& row : d->properties) {
                if (!row.set) continue;
                for (const Value& v : values) {
                    // A value of the right kind may legally change the property, so it says
                    // nothing about refusal and is left out.
                    if (valueKind(v) == row.kind) continue;
                    const Value before = row.get(*subject);
                    ChangeLog changes(*subject);
                    // Calls the row directly instead of going through setProperty, so the kind
                    // check has to sit in the row's own setter. Without it, std::get on the wrong
                    // alternative would throw.
                    const std::string error = row.set(*subject, v);
                    EXPECT_EQ(error, std::string(valueKindName(row.kind)) + " expected, got " +
                                         valueKindName(valueKind(v)))
                        << row.name;
                    // The error text alone isn't enough: a setter could complain after storing or
                    // after firing Changed, so both are checked separately.
                    EXPECT_TRUE(changes.names.empty()) << row.name;
                    EXPECT_EQ(row.get(*subject), before) << row.name;
                }
            }
        }
    }
}

}  // namespace
}  // namespace orvane
