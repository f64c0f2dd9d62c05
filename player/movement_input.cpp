/*
 * Turns the held keys into a direction on the ground plane, rotating the key axes by the camera's
 * yaw.
 */
#include "player/movement_input.h"

#include <cmath>

namespace orvane {

MoveInput movementInput(float yaw, bool forwardKey, bool leftKey, bool backKey, bool rightKey, bool jumpKey) {
    const float forward = static_cast<float>(forwardKey) - static_cast<float>(backKey);
    const float right = static_cast<float>(rightKey) - static_cast<float>(leftKey);
    float x = std::cos(yaw) * right - std::sin(yaw) * forward;
    float z = -std::cos(yaw) * forward - std::sin(yaw) * right;
    const float length = std::sqrt(x * x + z * z);
    // Yaw 0 with W and D gives (1, -1), length 1.41, scaled to (0.71, -0.71).
    if (length > 1) {
        x /= length;
        z /= length;
    }
    return MoveInput{x, z, jumpKey};
}

}  // namespace orvane
