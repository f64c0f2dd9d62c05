#include "editor/play_view.h"

#include <cmath>

#include "editor/editor.h"

namespace orvane::editor {

MoveInput playMoveInput(float yaw, int strafe, int forward, bool jump) {
    const float s = static_cast<float>(strafe), f = static_cast<float>(forward);
    float x = std::cos(yaw) * s - std::sin(yaw) * f;
    float z = -std::sin(yaw) * s - std::cos(yaw) * f;
    const float len = std::sqrt(x * x + z * z);
    if (len > 1) {
        x /= len;
        z /= len;
    }
    return {x, z, jump};
}

void Editor::writePlayMovement(bool focused, bool textInput, int strafe, int forward, bool jump) {
    followCharacter = false;
    if (!playTest || playTest->showServer || !playTest->session->client) return;
    NetworkClient& client = *playTest->session->client;
    const bool hasRoot = client.predictedRoot() != nullptr;
    followCharacter = hasRoot;
    client.input = hasRoot && focused && !textInput ? playMoveInput(playCamera.yaw, strafe, forward, jump) : MoveInput{};
}

}  // namespace orvane::editor
