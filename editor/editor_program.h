#pragma once
// The editor program: the main window, the GL renderer, Dear ImGui with its backends and style, the
// editor object, the frame loop and the shutdown in reverse order. main() runs it; tests run it
// frame by frame on a virtual display.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "render/renderer.h"
#include "render/ui/program_shell.h"
#include "render/ui/window.h"

struct ImFont;
struct ImFontAtlas;

namespace orvane::editor {

// The dark colours and the editor's roundings, every size scaled by the user-interface scale.
void applyEditorStyle(float scale);

class EditorProgram {
public:
    struct Options {
        // The user-interface scale; 0: the display's.
        float dpiScale = 0;
    };

    EditorProgram() = default;
    ~EditorProgram();
    EditorProgram(const EditorProgram&) = delete;
    EditorProgram& operator=(const EditorProgram&) = delete;

    // Opens the window, the renderer, Dear ImGui and the editor, then the project of the first
    // argument when there is one. False when the window or the renderer cannot start.
    bool start(const std::vector<std::string>& arguments, Options options);
    bool start(const std::vector<std::string>& arguments) { return start(arguments, Options{}); }
    // One pass of the frame loop; false once the loop has ended (the window is gone or the
    // updater started the installer).
    bool frame();
    // Runs frames until the loop ends.
    void run();
    // Tears everything down in reverse order; the destructor does it too.
    void shutdown();

    Window window;
    std::unique_ptr<Renderer> renderer;
    ProgramShell shell;
    std::unique_ptr<Editor> editor;
    ImFont* codeFont = nullptr;
    ImFont* guiFont = nullptr;
    // Called after the user interface is drawn into the back buffer, before it is presented.
    std::function<void()> beforePresent;
    int framesDrawn = 0;

private:
    bool running_ = false;
    bool exitRequested_ = false;
    std::int64_t previous_ = 0;
};

}  // namespace orvane::editor
