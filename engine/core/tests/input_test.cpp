/*
 * Drives UserInputService directly with began and ended calls and compares the events it fires
 * with an expected text log. InputLog connects to both signals and turns each firing into one
 * string, so the order, the names and the gameProcessed flag are checked in one comparison. It
 * hears only what happens after its construction, so a test that wants to skip its setup events
 * creates the log after them. Other tests check the class descriptor, the pointer position stored
 * in input objects and the order of the name tables.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/datamodel.h"
#include "engine/core/input.h"
#include "engine/core/reflection.h"

namespace orvane {
namespace {

using Events = std::vector<std::string>;

// Records "Began/Ended KeyCode UserInputType gameProcessed" and the position of the last object.
struct InputLog {
    // Both handlers capture this, so a log must not be copied or moved and must outlive the last
    // input sent to the service.
    explicit InputLog(UserInputService& service) {
        service.InputBegan.connect([this](const ValueList& a) { record("Began", a); });
        service.InputEnded.connect([this](const ValueList& a) { record("Ended", a); });
    }
    void record(const char* what, const ValueList& args) {
        // The input object is a table with ordered entries, read here by index. A wrong count
        // makes ASSERT_EQ return before any entry is touched.
        const auto& entries = std::get<TablePtr>(args.at(0))->entries;
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(std::get<std::string>(entries[0].first), "KeyCode");
        EXPECT_EQ(std::get<std::string>(entries[1].first), "UserInputType");
        EXPECT_EQ(std::get<std::string>(entries[2].first), "Position");
        lastPosition = std::get<Vec2>(entries[2].second);
        events.push_back(std::string(what) + " " + std::get<std::string>(entries[0].second) + " " +
                         std::get<std::string>(entries[1].second) + (std::get<bool>(args.at(1)) ? " gp" : ""));
    }
    Events events;
    // Starts at a position no test sets, so (0, 0) can only have come from an event.
    Vec2 lastPosition{-1, -1};
};

TEST(UserInputService, IsALockedServiceOfEveryGame) {
    auto game = DataModel::create();
    auto service = std::dynamic_pointer_cast<UserInputService>(game->getService("UserInputService"));
    ASSERT_NE(service, nullptr);
    EXPECT_TRUE(service->parentLocked());
    EXPECT_EQ(service->name(), "UserInputService");
    const ClassDescriptor& d = UserInputService::staticDescriptor();
    EXPECT_EQ(d.factory, nullptr);
    EXPECT_TRUE(d.properties.empty());
    ASSERT_EQ(d.events.size(), 2u);
    EXPECT_EQ(d.events[0].name, "InputBegan");
    EXPECT_EQ(d.events[1].name, "InputEnded");
}

TEST(UserInputService, HeldInputsBeginAndEndOnce) {
    auto owner = std::make_shared<UserInputService>();
    UserInputService& service = *owner;
    InputLog log(service);
    service.onInputBegan("W", "Keyboard", false);
    // W is still held, so a repeated begin is dropped and logs nothing.
    service.onInputBegan("W", "Keyboard", false);
    // The flag of an ended event comes from the call that ends the input, hence "gp" here although
    // W began without it.
    service.onInputEnded("W", "Keyboard", true);
    service.onInputEnded("W", "Keyboard", false);
    service.onInputEnded("Q", "Keyboard", false);  // never began
    // Mouse inputs are tracked by their type alone.
    service.onInputBegan("Unknown", "MouseButton1", true);
    // MouseButton1 is already held under its type, so the different key name does not make this a
    // new input.
    service.onInputBegan("X", "MouseButton1", false);
    // Another letter case is not the keyboard, and unknown names pass unchanged.
    service.onInputBegan("W", "keyboard", false);
    // This fires like a known key, but its type is exactly Keyboard, so heldInputs() below does
    // not list it.
    service.onInputBegan("NotAKey", "Keyboard", false);
    EXPECT_EQ(service.heldInputs(), (std::set<std::string>{"MouseButton1", "keyboard"}));
    EXPECT_EQ(log.events, (Events{"Began W Keyboard", "Ended W Keyboard gp", "Began Unknown MouseButton1 gp",
                                  "Began W keyboard", "Began NotAKey Keyboard"}));
}

TEST(UserInputService, ReleaseAllEndsKeysThenOtherInputsInByteOrder) {
    auto owner = std::make_shared<UserInputService>();
    UserInputService& service = *owner;
    service.onInputBegan("LeftShift", "Keyboard", false);
    service.onInputBegan("Unknown", "MouseButton2", true);
    service.onInputBegan("A", "Keyboard", true);
    InputLog log(service);
    service.releaseAll();
    // A began last but ends first: keys come before other inputs, and each group is sorted by
    // name, not by time. The ends carry no gameProcessed flag, although A and MouseButton2 began
    // with one.
    EXPECT_EQ(log.events, (Events{"Ended A Keyboard", "Ended LeftShift Keyboard", "Ended Unknown MouseButton2"}));
    EXPECT_TRUE(service.heldKeys().empty());
    EXPECT_TRUE(service.heldInputs().empty());
    log.events.clear();
    service.releaseAll();
    EXPECT_TRUE(log.events.empty());
}

TEST(UserInputService, InputObjectsCarryThePointerPositionOfTheirMoment) {
    auto owner = std::make_shared<UserInputService>();
    UserInputService& service = *owner;
    InputLog log(service);
    service.onInputBegan("A", "Keyboard", false);
    EXPECT_EQ(log.lastPosition, (Vec2{0, 0}));
    service.pointerPosition = {120.5f, 40};
    // The object copies the position when it is made, so the later change to (1, 1) must not reach
    // it.
    TablePtr object = service.makeInputObject("B", "Keyboard");
    service.pointerPosition = {1, 1};
    EXPECT_EQ(std::get<Vec2>(object->entries[2].second), (Vec2{120.5f, 40}));
    service.onInputEnded("A", "Keyboard", false);
    EXPECT_EQ(log.lastPosition, (Vec2{1, 1}));
}

TEST(UserInputService, NameTables) {
    const auto keys = UserInputService::keyCodeNames();
    // The checks below pin the borders of each run: letters fill 1 to 26, ten digits start at 27
    // and so put Space at 37, and F1 to F12 fill 53 to 64, which gives 65 names.
    ASSERT_EQ(keys.size(), 65u);
    EXPECT_EQ(keys[0], "Unknown");
    EXPECT_EQ(keys[1], "A");
    EXPECT_EQ(keys[26], "Z");
    EXPECT_EQ(keys[27], "Zero");
    EXPECT_EQ(keys[37], "Space");
    EXPECT_EQ(keys[43], "LeftShift");
    EXPECT_EQ(keys[52], "Right");
    EXPECT_EQ(keys[53], "F1");
    EXPECT_EQ(keys[64], "F12");
    const auto types = UserInputService::inputTypeNames();
    EXPECT_EQ(std::vector<std::string_view>(types.begin(), types.end()),
              (std::vector<std::string_view>{"Keyboard", "MouseButton1", "MouseButton2", "MouseButton3"}));
}

}  // namespace
}  // namespace orvane
