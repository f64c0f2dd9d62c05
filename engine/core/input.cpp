/*
 * Turns forwarded key and mouse button events into InputBegan and InputEnded signals. Two sets of
 * held names, one for keys and one for other inputs, decide whether an event is passed on: a begin
 * must add its name and an end must remove it. releaseAll ends what is still held through the same
 * path as a normal release.
 */
#include "engine/core/input.h"

#include <memory>
#include <vector>

#include "engine/core/reflection.h"

namespace orvane {

namespace {

// The array has static storage, so the span returned by keyCodeNames stays valid for the whole
// run. The size is written out and must grow with the list: extra names would not compile, and
// missing ones would leave empty entries at the end.
constexpr std::array<std::string_view, 65> kKeyCodeNames = {
    "Unknown",   "A",          "B",           "C",           "D",        "E",        "F",       "G",     "H",
    "I",         "J",          "K",           "L",           "M",        "N",        "O",       "P",     "Q",
    "R",         "S",          "T",           "U",           "V",        "W",        "X",       "Y",     "Z",
    "Zero",      "One",        "Two",         "Three",       "Four",     "Five",     "Six",     "Seven", "Eight",
    "Nine",      "Space",      "Return",      "Escape",      "Tab",      "Backspace", "Delete", "LeftShift",
    "RightShift", "LeftControl", "RightControl", "LeftAlt",  "RightAlt", "Up",       "Down",    "Left",  "Right",
    "F1",        "F2",         "F3",          "F4",          "F5",       "F6",       "F7",      "F8",    "F9",
    "F10",       "F11",        "F12",
};

constexpr std::array<std::string_view, 4> kInputTypeNames = {"Keyboard", "MouseButton1", "MouseButton2",
                                                             "MouseButton3"};

}  // namespace

UserInputService::UserInputService() : Instance("UserInputService") {}
UserInputService::~UserInputService() = default;

const ClassDescriptor& UserInputService::staticDescriptor() {
    static const ClassDescriptor descriptor{
        .name = "UserInputService",
        .base = &Instance::staticDescriptor(),
        .events =
            {
                makeEvent<&UserInputService::InputBegan>("InputBegan"),
                makeEvent<&UserInputService::InputEnded>("InputEnded"),
            },
    };
    return descriptor;
}
const ClassDescriptor& UserInputService::classDescriptor() const { return staticDescriptor(); }

void UserInputService::onInputBegan(const std::string& keyCode, const std::string& inputType, bool gameProcessed) {
    const bool keyboard = inputType == "Keyboard";
    std::set<std::string>& held = keyboard ? heldKeys_ : heldInputs_;
    // The insertion fails when the name is already held, so a repeated key-down ends here without
    // a signal. The name is recorded before the signal fires, so handlers already see it as held,
    // and it is recorded even when the GUI took the input.
    if (!held.insert(keyboard ? keyCode : inputType).second) return;
    InputBegan.fire({Value{makeInputObject(keyCode, inputType)}, Value{gameProcessed}});
}

void UserInputService::onInputEnded(const std::string& keyCode, const std::string& inputType, bool gameProcessed) {
    const bool keyboard = inputType == "Keyboard";
    std::set<std::string>& held = keyboard ? heldKeys_ : heldInputs_;
    // An end without a matching begin, such as a key pressed before events were forwarded here,
    // removes nothing and fires nothing.
    if (held.erase(keyboard ? keyCode : inputType) == 0) return;
    InputEnded.fire({Value{makeInputObject(keyCode, inputType)}, Value{gameProcessed}});
}

void UserInputService::releaseAll() {
    // Works on a copy because onInputEnded erases from the set being walked. If a handler releases
    // one of the later keys meanwhile, the call for that key finds nothing to erase and is silent.
    const std::vector<std::string> keys(heldKeys_.begin(), heldKeys_.end());
    for (const std::string& key : keys) onInputEnded(key, "Keyboard", false);
    const std::vector<std::string> inputs(heldInputs_.begin(), heldInputs_.end());
    // Only the input type was stored for these, so the key code is given as "Unknown".
    for (const std::string& input : inputs) onInputEnded("Unknown", input, false);
}

TablePtr UserInputService::makeInputObject(const std::string& keyCode, const std::string& inputType) const {
    // A new table for each event, so a handler that changes the one it received does not affect
    // later events.
    auto table = std::make_shared<ValueTable>();
    table->entries = {
        {Value{std::string("KeyCode")}, Value{keyCode}},
        {Value{std::string("UserInputType")}, Value{inputType}},
        {Value{std::string("Position")}, Value{pointerPosition}},
    };
    return table;
}

std::span<const std::string_view> UserInputService::keyCodeNames() { return kKeyCodeNames; }
std::span<const std::string_view> UserInputService::inputTypeNames() { return kInputTypeNames; }

}  // namespace orvane
