#pragma once
// The Client view of a play test: the player's movement from the held keys.

#include <string>
#include <vector>

#include <imgui.h>

#include "engine/physics/character_controller.h"

namespace orvane::editor {

// The character's movement for the key axes (strafe = D - A, forward = W - S) seen from the follow
// camera's yaw: forward goes away from the camera. Diagonals are no faster than straight moves.
MoveInput playMoveInput(float yaw, int strafe, int forward, bool jump);

// A key the Client view forwards to the game, with the game's KeyCode name.
struct PlayKey {
    ImGuiKey key;
    std::string keyCode;
};
// The 64 forwarded keys in forwarding order: A to Z, 0 to 9, F1 to F12, then sixteen named keys.
const std::vector<PlayKey>& playKeyTable();

}  // namespace orvane::editor
