#pragma once
// The Client view of a play test: the player's movement from the held keys.

#include "engine/physics/character_controller.h"

namespace orvane::editor {

// The character's movement for the key axes (strafe = D - A, forward = W - S) seen from the follow
// camera's yaw: forward goes away from the camera. Diagonals are no faster than straight moves.
MoveInput playMoveInput(float yaw, int strafe, int forward, bool jump);

}  // namespace orvane::editor
