#pragma once
// The mapping from the held movement keys to the character's movement input, which turns with the
// yaw of the camera that follows the character (render/orbit_camera.h holds that camera).

#include "engine/physics/character_controller.h"

namespace orvane {

// The movement input of the held keys for a camera turned by yaw: forward = W - S and right = D - A
// turned by the yaw, never longer than 1; jump while Space is held.
MoveInput movementInput(float yaw, bool forwardKey, bool leftKey, bool backKey, bool rightKey, bool jumpKey);

}  // namespace orvane
