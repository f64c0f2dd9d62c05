#pragma once
// The user input service: keyboard and mouse input of the person playing, forwarded by the player
// program or the editor's viewport. It keeps track of what is held, so a held input never begins
// twice and every InputEnded ends an earlier InputBegan.

#include <array>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/instance.h"
#include "engine/core/signal.h"

namespace orvane {

class UserInputService final : public Instance {
public:
    UserInputService();
    ~UserInputService() override;
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;

    // Both fire with the input object (a table: KeyCode, UserInputType, Position) and the
    // gameProcessed flag (true when the GUI took the input).
    Signal InputBegan;
    Signal InputEnded;

    // Written by the input forwarding before it forwards a frame's events; copied into every
    // input object.
    Vec2 pointerPosition;

    // Keys are tracked by KeyCode name when inputType is exactly "Keyboard"; every other input by
    // its inputType alone. Names are not checked against the tables.
    void onInputBegan(const std::string& keyCode, const std::string& inputType, bool gameProcessed);
    void onInputEnded(const std::string& keyCode, const std::string& inputType, bool gameProcessed);
    // Ends everything held: keys first, then the other inputs, each in ascending byte order.
    void releaseAll();

    TablePtr makeInputObject(const std::string& keyCode, const std::string& inputType) const;

    const std::set<std::string>& heldKeys() const { return heldKeys_; }
    const std::set<std::string>& heldInputs() const { return heldInputs_; }

    static std::span<const std::string_view> keyCodeNames();
    static std::span<const std::string_view> inputTypeNames();

private:
    std::set<std::string> heldKeys_;
    std::set<std::string> heldInputs_;
};

}  // namespace orvane
