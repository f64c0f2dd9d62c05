#include "render/ui/program_shell.h"

#include <SDL.h>
#include <dlfcn.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl2.h>

#include <initializer_list>

#include "render/renderer.h"
#include "render/ui/window.h"

namespace orvane {

namespace {

bool isCloseEvent(const SDL_Event& event) {
    return event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE);
}

}  // namespace

std::unique_ptr<Renderer> openWindowWithRenderer(Window& window, const WindowConfig& config) {
    if (!window.create(config)) return nullptr;
    std::unique_ptr<Renderer> renderer = createRenderer();
    if (!renderer->initialize(window.handle, window.width, window.height)) {
        renderer.reset();
        window.close();
    }
    return renderer;
}

ProgramShell::~ProgramShell() { shutdown(); }

ProgramShell* ProgramShell::current() {
    if (!ImGui::GetCurrentContext()) return nullptr;
    return static_cast<ProgramShell*>(ImGui::GetIO().UserData);
}

ShellSettings ProgramShell::nestedSettings() {
    ShellSettings settings;
    settings.keyboardNavigation = true;
    if (!ImGui::GetCurrentContext()) return settings;
    const ImGuiStyle& style = ImGui::GetStyle();
    settings.applyStyle = [style](float) { ImGui::GetStyle() = style; };
    if (style.FontSizeBase > 0) settings.fontSize = style.FontSizeBase;
    if (const ProgramShell* outer = current()) settings.fontFolder = outer->settings_.fontFolder;
    return settings;
}

bool ProgramShell::start(Window& window, Renderer& renderer, ShellSettings settings) {
    shutdown();
    if (!window.handle) return false;
    window_ = &window;
    settings_ = std::move(settings);
    outer_ = ImGui::GetCurrentContext();

    IMGUI_CHECKVERSION();
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.UserData = this;
    // Dear ImGui keeps the pointer to the file name: it points into settings_, which lives as long.
    io.IniFilename = settings_.layoutFile.empty() ? nullptr : settings_.layoutFile.c_str();
    if (settings_.keyboardNavigation) io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.ConfigWindowsResizeFromEdges = settings_.resizeFromEdges;
    io.ConfigDebugHighlightIdConflicts = settings_.highlightIdConflicts;

    const float scale = window.dpiScale();
    if (settings_.applyStyle) {
        settings_.applyStyle(scale);
    } else {
        ImGui::StyleColorsDark();
        ImGui::GetStyle().ScaleAllSizes(scale);
        ImGui::GetStyle().FontScaleDpi = scale;
    }
    if (settings_.loadFonts) {
        settings_.loadFonts(*io.Fonts);
    } else if (!loadFontIfPresent(settings_.fontFolder / "DejaVuSans.ttf", settings_.fontSize)) {
        io.Fonts->AddFontDefault();
    }

    const NativeDevice device = renderer.nativeDevice();
    ImGui_ImplSDL2_InitForOpenGL(window.handle, device.context);
    ImGui_ImplOpenGL3_Init(device.glslVersion);
    keepInterfaceGlLibrariesLoaded();
    backendsReady_ = true;

    // The interface sees every event first. Its handler reports nearly every input event as used,
    // so the window keeps its own state of them too: the game reads that while the interface does
    // not want the input.
    outerHook_ = std::move(window.eventHook);
    window.eventHook = [this](const SDL_Event& event) {
        if (settings_.onClose && isCloseEvent(event)) {
            settings_.onClose();
            return true;
        }
        ImGui_ImplSDL2_ProcessEvent(&event);
        return false;
    };
    return true;
}

void ProgramShell::beginFrame() {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    if (window_) feedInterfacePointer(*window_);
    ImGui::NewFrame();
}

void ProgramShell::endFrame() { ImGui::Render(); }

void ProgramShell::renderDrawData() { ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData()); }

void ProgramShell::shutdown() {
    if (!context_) return;
    ImGui::SetCurrentContext(context_);
    if (backendsReady_) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        backendsReady_ = false;
    }
    ImGui::DestroyContext(context_);
    context_ = nullptr;
    if (window_) window_->eventHook = std::move(outerHook_);
    outerHook_ = nullptr;
    window_ = nullptr;
    ImGui::SetCurrentContext(outer_);
    // Keys and buttons that went up while this context had the input would otherwise stay held.
    if (outer_) {
        ImGui::GetIO().ClearInputKeys();
        ImGui::GetIO().ClearInputMouse();
    }
    outer_ = nullptr;
}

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
