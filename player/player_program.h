#pragma once
// The player program: the main window, the GL renderer, Dear ImGui with the player's style and
// fonts, then one of three modes (the hub screen, a game server joined with --connect, or a project
// played in this process), the frame loop with the play session, the pause menu and the connection
// status window, and the shutdown in reverse order. main() runs it; tests and benchmarks run it
// frame by frame.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "hub/updater.h"
#include "player/hub/hub_screen.h"
#include "player/hub/player_style.h"
#include "player/play_session.h"
#include "player/player_options.h"
#include "render/renderer.h"
#include "render/audio/sound_system.h"
#include "render/ui/program_shell.h"
#include "render/ui/window.h"

struct ImFont;
struct ImFontAtlas;

namespace orvane {

// A key-down of Escape arrived this frame.
bool escapePressed(const Window& window);

// Begins a window without title bar, scroll bar or saved settings, centred on the main viewport,
// 20 font sizes wide and as high as its contents. Call ImGui::End afterwards in every case.
bool beginCenteredWindow(const char* id);

// The program's fonts: regular (17 px), semibold (21 px, else regular), black (30 px, else
// semibold) and the game GUI font. The regular one is Dear ImGui's default when its file is missing.
struct PlayerFonts {
    ImFont* regular = nullptr;
    ImFont* semibold = nullptr;
    ImFont* black = nullptr;
    ImFont* gui = nullptr;
};
PlayerFonts loadPlayerFonts(ImFontAtlas& atlas, const std::filesystem::path& fontFolder);

// What the overlay over a game shows.
struct PlayerOverlay {
    std::string statusText;   // playerStatusText: empty while playing
    std::int32_t clientState = 0;
    bool hubMode = false;
    bool menuOpen = false;
    std::string gameName;     // set for games joined through the hub
    double gameId = 0;        // 0 when the game did not come from the hub
    ImFont* titleFont = nullptr;  // the pause menu's heading; null: the current font
};

// What the person pressed in the overlay this frame.
struct PlayerOverlayActions {
    bool leave = false;   // "Quit", "Leave game" or "Back to games"
    bool resume = false;  // "Resume"
    bool report = false;  // "Report this game"
    bool quit = false;    // "Quit Orvane"
};

// The connection status window while the status text is not empty, else the pause menu while it is
// open. Between Dear ImGui's NewFrame and Render.
PlayerOverlayActions drawPlayerOverlay(const PlayerOverlay& overlay);

enum class PlayerMode { Hub, Connect, Local };

class PlayerProgram {
public:
    // For tests and benchmarks.
    struct Settings {
        float dpiScale = 0;  // the user-interface scale; 0: the display's
        SoundOutput soundOutput = SoundOutput::Device;
        std::filesystem::path fontFolder = "/usr/share/fonts/truetype/dejavu";
    };

    PlayerProgram() = default;
    ~PlayerProgram();
    PlayerProgram(const PlayerProgram&) = delete;
    PlayerProgram& operator=(const PlayerProgram&) = delete;

    // Opens the window, the renderer and Dear ImGui, then starts the mode the options choose. False
    // when any of that fails (the reason is logged); the program then ends with exit code 1.
    bool start(const PlayerOptions& options, const Settings& settings);
    bool start(const PlayerOptions& options) { return start(options, Settings{}); }
    // One pass of the frame loop; false once the loop has ended.
    bool frame();
    // Runs frames until the loop ends.
    void run();
    // Tears everything down in reverse order of start; the destructor does it too.
    void shutdown();

    PlayerOptions options;
    PlayerMode mode = PlayerMode::Hub;
    Window window;
    std::unique_ptr<Renderer> renderer;
    ProgramShell shell;
    PlayerFonts fonts;
    std::string playHub;  // the hub address play sessions resolve assets with
    std::unique_ptr<Updater> updater;       // hub mode only
    std::unique_ptr<HubScreen> hubScreen;   // hub mode only
    std::unique_ptr<PlaySession> session;   // null when no game is played

    // Loop state.
    std::int32_t framesDrawn = 0;
    bool menuOpen = false;
    bool quitRequested = false;
    std::string gameName;  // set for games joined through the hub
    double gameId = 0;
    std::string lastTitle;

private:
    void drawHubScreen();
    void joinFromHub(const HubScreen::JoinRequest& join);
    // Where the file dialogs start: the folder of the last chosen file, else the home folder.
    std::filesystem::path pickerFolder() const;
    std::filesystem::path lastPickerFolder;

    bool running_ = false;
    bool closeAsked_ = false;
    Settings settings_;
    std::chrono::steady_clock::time_point previous_;
};

}  // namespace orvane
