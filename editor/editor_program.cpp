#include "editor/editor_program.h"

#include <chrono>
#include <system_error>
#include <thread>

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl2.h>

#include "editor/folder_picker.h"
#include "engine/core/log.h"
#include "render/ui/gui_overlay.h"
#include "render/ui/interface_backend.h"

namespace orvane::editor {

namespace fs = std::filesystem;

namespace {

std::int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void applyEditorStyle(float scale) {
    ImGui::StyleColorsDark();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 4;
    style.WindowBorderSize = 0;
    style.FrameRounding = 3;
    style.GrabRounding = 3;
    style.TabRounding = 3;
    // Windows and popups over the scene (the colour picker, Keyboard Shortcuts) hide it whole:
    // the dark style leaves them slightly see-through.
    style.Colors[ImGuiCol_WindowBg].w = 1;
    style.Colors[ImGuiCol_PopupBg].w = 1;
    style.ScaleAllSizes(scale);
    style.FontScaleDpi = scale;
}


EditorProgram::~EditorProgram() { shutdown(); }

bool EditorProgram::start(const std::vector<std::string>& arguments, Options options) {
    if (options.dpiScale > 0) window.dpiScaleOverride = options.dpiScale;
    if (!window.create({"Orvane Editor", 1600, 900})) return false;
    renderer = createRenderer();
    if (!renderer->initialize(window.handle, window.width, window.height)) {
        renderer.reset();
        window.close();
        return false;
    }

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    imguiReady_ = true;
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.ConfigDebugHighlightIdConflicts = false;

    // The layout file: without one the panels start in their default places.
    bool resetLayout = true;
    const fs::path dataFolder = appDataDir();
    if (!dataFolder.empty()) {
        const fs::path file = dataFolder / "editor-layout.ini";
        std::error_code ec;
        resetLayout = !fs::exists(file, ec);
        layoutPath = file.string();
        io.IniFilename = layoutPath.c_str();
    } else {
        io.IniFilename = nullptr;
    }

    const float scale = window.dpiScale();
    applyEditorStyle(scale);
    if (!loadFontIfPresent(kFontFolder / "DejaVuSans.ttf", 16)) io.Fonts->AddFontDefault();
    codeFont = loadFontIfPresent(kFontFolder / "DejaVuSansMono.ttf", 15);
    guiFont = loadGuiFont(*io.Fonts);

    const NativeDevice device = renderer->nativeDevice();
    ImGui_ImplSDL2_InitForOpenGL(window.handle, device.context);
    ImGui_ImplOpenGL3_Init(device.glslVersion);
    keepInterfaceGlLibrariesLoaded();
    backendsReady_ = true;
    // The interface sees every event; the window keeps its own state of them too. A close is
    // answered here: the editor may keep the window open to ask about unsaved changes, and an
    // allowed close ends the loop while the window (and the GL context in it) stays until the
    // renderer is gone.
    window.eventHook = [this](const SDL_Event& event) {
        const bool close = event.type == SDL_QUIT ||
                           (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE);
        if (close) {
            if (!editor || editor->confirmClose()) exitRequested_ = true;
            return true;
        }
        ImGui_ImplSDL2_ProcessEvent(&event);
        return false;
    };

    editor = std::make_unique<Editor>(window, *renderer, codeFont, guiFont, resetLayout);
    editor->closeWindow = [this] { exitRequested_ = true; };
    window.closeRequested = [this] { return editor->confirmClose(); };
    if (!arguments.empty()) editor->openProject(fs::path(arguments.front()));

    previous_ = steadyNanoseconds();
    running_ = window.pumpMessages() && !exitRequested_;
    return true;
}

bool EditorProgram::frame() {
    // The updater's installer replaces this program: the loop ends once it has started.
    if (!running_ || !editor || editor->updater.state == static_cast<std::int32_t>(UpdaterState::InstallerStarted)) {
        return false;
    }
    if (window.takeResized()) renderer->resize(window.width, window.height);
    const std::int64_t now = steadyNanoseconds();
    const double dt = std::min(static_cast<double>(now - previous_) / 1e9, 0.1);
    editor->update(dt);
    if (window.width != 0 && window.height != 0) {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        feedInterfacePointer(window);
        ImGui::NewFrame();
        editor->drawUI();
        ImGui::Render();
        if (window.handle) {
            renderer->beginFrame(Color{0.10f, 0.10f, 0.11f, 1.0f});
            editor->renderViewport();
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            if (beforePresent) beforePresent();
            renderer->endFrame();
            ++framesDrawn;
        }
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    running_ = window.pumpMessages() && !exitRequested_;
    previous_ = now;
    return running_;
}

void EditorProgram::run() {
    while (frame()) {
    }
}

void EditorProgram::shutdown() {
    running_ = false;
    window.closeRequested = nullptr;
    editor.reset();
    if (backendsReady_) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        backendsReady_ = false;
    }
    if (imguiReady_) {
        ImGui::DestroyContext();
        imguiReady_ = false;
    }
    window.eventHook = nullptr;
    renderer.reset();
    window.close();
}

}  // namespace orvane::editor
