#pragma once
// Helpers around the Dear ImGui backends that the editor and the player share.

namespace orvane {

class Window;

// The Dear ImGui GL backend looks its functions up once per process but releases its libraries
// each time a backend shuts down; a program that starts a second backend later (a nested picker, a
// second program object in one process) would then call into unloaded code. Keeping the libraries
// loaded for the whole process keeps those functions valid. Call after a backend has started;
// repeated calls do nothing.
void keepInterfaceGlLibrariesLoaded();

// While the pointer is over the window, hands the interface the pointer position from the window's
// own motion events. The SDL backend asks the display for the pointer while the window has the
// keyboard focus, and X servers without raw input events (virtual displays, some remote desktops)
// answer with a stale position there, so clicks would land where the pointer once was. Call after
// the SDL backend's NewFrame and before ImGui::NewFrame.
void feedInterfacePointer(const Window& window);

}  // namespace orvane
