#pragma once
// The Dear ImGui GL backend looks its functions up once per process but releases its libraries
// each time a backend shuts down; a program that starts a second backend later (a nested picker, a
// second program object in one process) would then call into unloaded code. Keeping the libraries
// loaded for the whole process keeps those functions valid. Call after a backend has started;
// repeated calls do nothing.

namespace orvane {

void keepInterfaceGlLibrariesLoaded();

}  // namespace orvane
