#include "render/ui/interface_backend.h"

#include <SDL.h>
#include <dlfcn.h>
#include <imgui.h>

#include <initializer_list>

#include "render/ui/window.h"

namespace orvane {

void keepInterfaceGlLibrariesLoaded() {
    static const bool kept = [] {
        for (const char* name : {"libOpenGL.so.0", "libEGL.so.1", "libGLX.so.0", "libGL.so", "libGL.so.1"}) {
            // Only libraries already loaded: each handle is held until the process ends.
            (void)dlopen(name, RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
        }
        return true;
    }();
    (void)kept;
}

void feedInterfacePointer(const Window& window) {
    if (!window.handle || !window.haveLastMouse || SDL_GetMouseFocus() != window.handle) return;
    // The window keeps physical pixels; the interface works in the window system's units.
    const float scale = window.pixelsPerPoint > 0 ? window.pixelsPerPoint : 1.0f;
    ImGui::GetIO().AddMousePosEvent(window.mouseX / scale, window.mouseY / scale);
}

}  // namespace orvane
