#pragma once
// The player's Dear ImGui style. The hub screen is drawn in it, so it lives beside the screen, where
// the screen's window tests draw in it too.

namespace orvane {

// The dark colours, the player's paddings, roundings and spacings, and its window, child, border
// and frame colours; every size scaled by the user-interface scale.
void applyPlayerStyle(float scale);

}  // namespace orvane
