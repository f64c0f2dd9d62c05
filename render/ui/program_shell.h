#pragma once
// The program shell: the Dear ImGui side of a program's window, the same for the player, the editor
// and the modal pickers. It makes one interface context with its SDL and GL backends on a window
// and a renderer, applies the program's style and fonts at the window's scale, hooks the window's
// events, hands the interface the pointer from the window's own motion events, begins and ends
// frames, and shuts down in reverse order (backends, then context), making current again the
// context that was current before it started.
//
// It is not the program's frame loop: the program pumps the window, updates and draws its own
// things between beginFrame() and endFrame(), and renders the draw data where it wants it.
//
// A shell started while another is current (a modal picker over a program) takes that one's style,
// font folder and font size, and leaves it with no keys or buttons held when it ends.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "render/ui/gui_overlay.h"

struct ImFontAtlas;
struct ImGuiContext;
union SDL_Event;

namespace orvane {

class Window;
class Renderer;
struct WindowConfig;

// Creates the window and starts a renderer on it, the first thing a program (or a test in a real
// window) does before its shell; set the window's dpiScaleOverride first where wanted. Null when
// either fails, and the window is then closed again.
std::unique_ptr<Renderer> openWindowWithRenderer(Window& window, const WindowConfig& config);

struct ShellSettings {
    // The file Dear ImGui keeps the window layout in; empty: none.
    std::string layoutFile;
    bool keyboardNavigation = false;
    bool resizeFromEdges = true;
    bool highlightIdConflicts = true;
    // Sets the style for the user-interface scale; without it the dark style, scaled.
    std::function<void(float scale)> applyStyle;
    // Where the fonts are, and the size of the regular one.
    std::filesystem::path fontFolder = kFontFolder;
    float fontSize = 16;
    // Adds the fonts to the atlas, the default first; without it DejaVu Sans at fontSize from the
    // font folder, else Dear ImGui's built-in font.
    std::function<void(ImFontAtlas&)> loadFonts;
    // When set, a close of the window (the close button, a quit) is answered by this instead of
    // reaching the interface and the window.
    std::function<void()> onClose;
};

class ProgramShell {
public:
    ProgramShell() = default;
    ~ProgramShell();
    ProgramShell(const ProgramShell&) = delete;
    ProgramShell& operator=(const ProgramShell&) = delete;

    // Makes the context current, then the style, the fonts, the backends on the window's GL context
    // and the window's event hook (the one before is kept and given back by shutdown). False without
    // a window.
    bool start(Window& window, Renderer& renderer, ShellSettings settings);
    // The settings of a shell started over the current context (a modal picker): its style, its
    // font folder (the current shell's, else kFontFolder) and its base font size (else 16),
    // keyboard navigation, no layout file.
    static ShellSettings nestedSettings();

    // The backends' new frame, the pointer from the window, then ImGui::NewFrame.
    void beginFrame();
    // ImGui::Render: the frame's draw data is ready.
    void endFrame();
    // Draws the last frame's draw data with the GL backend.
    void renderDrawData();

    // The backends, the context, then the window's hook as it was; nothing when not started. The
    // destructor does it too.
    void shutdown();

    bool started() const { return context_ != nullptr; }
    ImGuiContext* context() const { return context_; }
    const ShellSettings& settings() const { return settings_; }

    // The shell whose context is current, or null.
    static ProgramShell* current();

private:
    Window* window_ = nullptr;
    ImGuiContext* context_ = nullptr;
    ImGuiContext* outer_ = nullptr;
    std::function<bool(const SDL_Event&)> outerHook_;
    ShellSettings settings_;
    bool backendsReady_ = false;
};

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
