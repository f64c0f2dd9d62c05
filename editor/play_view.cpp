/*
 * Feeds the player's movement to the client of a running play test and holds the table of keys
 * passed on to the game. Editor::writePlayMovement decides whether the held keys drive the
 * character, then has playMoveInput turn them into a direction relative to the camera. The key
 * table takes no part in that path and is built once, on first use.
 */
#include "editor/play_view.h"

#include <cmath>

#include "editor/editor.h"

namespace orvane::editor {

MoveInput playMoveInput(float yaw, int strafe, int forward, bool jump) {
    const float s = static_cast<float>(strafe), f = static_cast<float>(forward);
    // At yaw 0, forward 1 gives (0, -1), so forward is -Z, and strafe 1 gives (1, 0).
    float x = std::cos(yaw) * s - std::sin(yaw) * f;
    float z = -std::sin(yaw) * s - std::cos(yaw) * f;
    const float len = std::sqrt(x * x + z * z);
    // Only lengths above 1 are scaled, so with no keys held nothing is divided by zero. Strafe 1
    // with forward 1 at yaw 0 is (1, -1), length 1.414, and becomes about (0.707, -0.707).
    if (len > 1) {
        x /= len;
        z /= len;
    }
    return {x, z, jump};
}

const std::vector<PlayKey>& playKeyTable() {
    static const std::vector<PlayKey> table = [] {
        std::vector<PlayKey> keys;
        for (int i = 0; i < 26; ++i) {
            keys.push_back({static_cast<ImGuiKey>(ImGuiKey_A + i), std::string(1, static_cast<char>('A' + i))});
        }
        const char* digits[] = {"Zero", "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine"};
        for (int i = 0; i < 10; ++i) keys.push_back({static_cast<ImGuiKey>(ImGuiKey_0 + i), digits[i]});
        for (int i = 0; i < 12; ++i) {
            keys.push_back({static_cast<ImGuiKey>(ImGuiKey_F1 + i), "F" + std::to_string(i + 1)});
        }
        const PlayKey named[] = {
            {ImGuiKey_Space, "Space"},         {ImGuiKey_Enter, "Return"},
            {ImGuiKey_Escape, "Escape"},       {ImGuiKey_Tab, "Tab"},
            {ImGuiKey_Backspace, "Backspace"}, {ImGuiKey_Delete, "Delete"},
            {ImGuiKey_LeftShift, "LeftShift"}, {ImGuiKey_RightShift, "RightShift"},
            {ImGuiKey_LeftCtrl, "LeftControl"}, {ImGuiKey_RightCtrl, "RightControl"},
            {ImGuiKey_LeftAlt, "LeftAlt"},     {ImGuiKey_RightAlt, "RightAlt"},
            {ImGuiKey_UpArrow, "Up"},          {ImGuiKey_DownArrow, "Down"},
            {ImGuiKey_LeftArrow, "Left"},      {ImGuiKey_RightArrow, "Right"},
        };
        keys.insert(keys.end(), std::begin(named), std::end(named));
        return keys;
    }();
    return table;
}

void Editor::writePlayMovement(bool focused, bool textInput, int strafe, int forward, bool jump, bool jumpPressed) {
    // Cleared before the early return, so a true from an earlier call does not outlive the client
    // view.
    followCharacter = false;
    if (!playTest || playTest->showServer || !playTest->session->client) return;
    NetworkClient& client = *playTest->session->client;
    const bool hasRoot = client.predictedRoot() != nullptr;
    followCharacter = hasRoot;
    const bool driving = hasRoot && focused && !textInput;
    // Default input replaces the last direction once focus is lost or text is being typed;
    // otherwise the client would keep the old one.
    client.input = driving ? playMoveInput(playCamera.yaw, strafe, forward, jump) : MoveInput{};
    // A press stays with the client until one of its movement steps has jumped with it.
    if (!driving) client.jumpPressed = false;
    else if (jumpPressed) client.jumpPressed = true;
}

}  // namespace orvane::editor
