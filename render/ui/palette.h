#pragma once
// The colours the programs' own screens share over the dark style: the hub pages, the asset
// browser, the editor's hub windows and the pickers. Game GUIs have their own colours.

#include <imgui.h>

namespace orvane {

inline const ImVec4 accentColor{0.27f, 0.56f, 0.98f, 1};   // primary buttons, links, the current page
inline const ImVec4 mutedColor{0.62f, 0.65f, 0.71f, 1};    // secondary text
inline const ImVec4 errorColor{1.0f, 0.45f, 0.42f, 1};     // failures
inline const ImVec4 successColor{0.45f, 0.9f, 0.5f, 1};    // what worked
inline const ImVec4 warningColor{1.0f, 0.8f, 0.35f, 1};    // what needs a look
inline const ImVec4 panelColor{0.14f, 0.15f, 0.18f, 1};    // cards and panels
inline const ImVec4 coinColor{0.98f, 0.78f, 0.25f, 1};     // prices

}  // namespace orvane
