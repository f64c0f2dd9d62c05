#pragma once
// The orbit camera the player's play session follows its character with (render/orbit_camera.h),
// and the mapping from held movement keys to the character's movement input, which turns with it.

#include "engine/core/math.h"
#include "engine/core/value.h"
#include "engine/physics/character_controller.h"
#include "render/orbit_camera.h"

namespace orvane {

// The movement input of the held keys for a camera turned by yaw: forward = W - S and right = D - A
// turned by the yaw, never longer than 1; jump while Space is held.
MoveInput movementInput(float yaw, bool forwardKey, bool leftKey, bool backKey, bool rightKey, bool jumpKey);

}  // namespace orvane
