#include "editor/editor_program.h"

#include <chrono>
#include <system_error>
#include <thread>

#include <SDL.h>
#include <imgui.h>

#include "editor/folder_picker.h"
#include "engine/core/log.h"
#include "render/ui/gui_overlay.h"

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
    // A question (unsaved changes) dims what is behind it; the dark style would wash it light.
    style.Colors[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 0.55f);
    style.ScaleAllSizes(scale);
    style.FontScaleDpi = scale;
}


EditorProgram::~EditorProgram() { shutdown(); }

bool EditorProgram::start(const std::vector<std::string>& arguments, Options options) {
    if (options.dpiScale > 0) window.dpiScaleOverride = options.dpiScale;
    renderer = openWindowWithRenderer(window, {"Orvane Editor", 1600, 900});
    if (!renderer) return false;

    ShellSettings shellSettings;
    shellSettings.keyboardNavigation = true;
    shellSettings.highlightIdConflicts = false;
    // The layout file: without one the panels start in their default places.
    bool resetLayout = true;
    const fs::path dataFolder = appDataDir();
    if (!dataFolder.empty()) {
        const fs::path file = dataFolder / "editor-layout.ini";
        std::error_code ec;
        resetLayout = !fs::exists(file, ec);
        shellSettings.layoutFile = file.string();
    }
    shellSettings.applyStyle = applyEditorStyle;
    shellSettings.loadFonts = [this](ImFontAtlas& atlas) {
        if (!loadFontIfPresent(kFontFolder / "DejaVuSans.ttf", 16)) atlas.AddFontDefault();
        codeFont = loadFontIfPresent(kFontFolder / "DejaVuSansMono.ttf", 15);
        guiFont = loadGuiFont(atlas);
    };
    // A close is answered by the editor at the end of the next frame, once the keys typed before it
    // are in the scripts: it may keep the window open to ask about unsaved changes, and an allowed
    // close ends the loop while the window (and the GL context in it) stays until the renderer is
    // gone.
    shellSettings.onClose = [this] {
        if (editor) editor->requestClose();
        else exitRequested_ = true;
    };
    shell.start(window, *renderer, std::move(shellSettings));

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
        shell.beginFrame();
        editor->drawUI();
        shell.endFrame();
        if (window.handle) {
            renderer->beginFrame(Color{0.10f, 0.10f, 0.11f, 1.0f});
            editor->renderViewport();
            shell.renderDrawData();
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
    shell.shutdown();
    renderer.reset();
    window.close();
}

}  // namespace orvane::editor
