#include "render/interface_backend.h"

#include <dlfcn.h>

#include <initializer_list>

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

}  // namespace orvane
