#include "engine/core/player.h"

#include "engine/core/reflection.h"

namespace orvane {

Player::Player() : Instance("Player") {}
Player::~Player() = default;

const ClassDescriptor& Player::staticDescriptor() {
    static const ClassDescriptor descriptor{
        .name = "Player",
        .base = &Instance::staticDescriptor(),
        .factory = &instanceFactory<Player>,
        .creatable = false,
    };
    return descriptor;
}
const ClassDescriptor& Player::classDescriptor() const { return staticDescriptor(); }

}  // namespace orvane
