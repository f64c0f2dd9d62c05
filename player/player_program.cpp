/*
 * Drives the player from opening the window to closing it. start opens the window, renderer and
 * shell, then makes either the hub screen or a session, and run repeats frame until it returns
 * false. A frame pumps window messages, updates the session, draws the session with its overlay or
 * else the hub screen, and only then acts on a click to leave. In hub mode control moves back and
 * forth: joinFromHub makes a session, and leaving it returns to the hub screen. shutdown releases
 * the parts in an order that puts users ahead of what they use.
 */
#include "player/player_program.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <thread>

#include <SDL.h>
#include <imgui.h>

#include "engine/core/log.h"
#include "engine/net/udp/udp_transport.h"
#include "hub/hub_client.h"
#include "hub/hub_session.h"
#include "render/ui/file_picker.h"
#include "render/ui/gui_overlay.h"

namespace orvane {

namespace fs = std::filesystem;

namespace {

const Color kHubBackground{0.08f, 0.09f, 0.11f, 1};

// The hub's address when none was given: the stored sign-in's, else the built-in one.
std::string storedOrDefaultHub() {
    if (std::optional<HubSession> stored = loadHubSession(); stored && !stored->url.empty()) return stored->url;
    return defaultHubAddress();
}

}  // namespace

bool escapePressed(const Window& window) {
    return std::any_of(window.events.begin(), window.events.end(), [](const WindowEvent& event) {
        return event.kind == WindowEvent::KeyDown && event.code == kKeyEscape;
    });
}

// A pivot of 0.5 centres the window on the viewport and height 0 fits it to its contents; a 17
// pixel font makes it 340 wide. Dear ImGui needs an End after this even when it returns false, so
// callers put End outside the if.
bool beginCenteredWindow(const char* id) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(20 * ImGui::GetFontSize(), 0), ImGuiCond_Always);
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                       ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
    return ImGui::Begin(id, nullptr, flags);
}

// Each missing file falls back to the font before it, so regular, semibold and black end up set
// even with an empty folder. The bold file is loaded twice, at sizes 21 and 30.
PlayerFonts loadPlayerFonts(ImFontAtlas& atlas, const fs::path& fontFolder) {
    PlayerFonts fonts;
    // The first font added is Dear ImGui's default: the regular one, or the built-in font.
    fonts.regular = loadFontIfPresent(fontFolder / "DejaVuSans.ttf", 17);
    if (!fonts.regular) fonts.regular = atlas.AddFontDefault();
    fonts.semibold = loadFontIfPresent(fontFolder / "DejaVuSans-Bold.ttf", 21);
    if (!fonts.semibold) fonts.semibold = fonts.regular;
    fonts.black = loadFontIfPresent(fontFolder / "DejaVuSans-Bold.ttf", 30);
    if (!fonts.black) fonts.black = fonts.semibold;
    fonts.gui = loadGuiFont(atlas, fontFolder);
    return fonts;
}

// Only reports the clicks; frame carries them out. A non-empty status text takes the place of the
// menu, even when menuOpen is set.
PlayerOverlayActions drawPlayerOverlay(const PlayerOverlay& overlay) {
    PlayerOverlayActions actions;
    const char* leaveLabel = overlay.hubMode ? "Leave game" : "Quit";
    const ImVec2 fullWidth(-FLT_MIN, 0);

    if (!overlay.statusText.empty()) {
        const bool disconnected = overlay.clientState == NetworkClient::Disconnected;
        if (beginCenteredWindow("##status")) {
            // The reason comes from the server: shown as plain text, never as a format.
            const std::string text = disconnected ? "Disconnected: " + overlay.statusText : overlay.statusText;
            ImGui::PushTextWrapPos(0);
            ImGui::TextUnformatted(text.c_str());
            ImGui::PopTextWrapPos();
            ImGui::Spacing();
            if (disconnected && overlay.hubMode) leaveLabel = "Back to games";
            if (ImGui::Button(leaveLabel, fullWidth)) actions.leave = true;
        }
        ImGui::End();
        return actions;
    }

    if (!overlay.menuOpen) return actions;
    if (beginCenteredWindow("##menu")) {
        const std::string title = overlay.gameName.empty() ? std::string("Paused") : overlay.gameName;
        ImGui::PushFont(overlay.titleFont, 21);
        ImGui::TextUnformatted(title.c_str());
        ImGui::PopFont();
        ImGui::Spacing();
        if (ImGui::Button("Resume", fullWidth)) actions.resume = true;
        // joinFromHub sets gameId and leaving puts it back to 0, so 0 offers no report.
        if (overlay.hubMode && overlay.gameId != 0 && ImGui::Button("Report this game", fullWidth)) {
            actions.report = true;
        }
        if (ImGui::Button(leaveLabel, fullWidth)) actions.leave = true;
        if (overlay.hubMode && ImGui::Button("Quit Orvane", fullWidth)) actions.quit = true;
    }
    ImGui::End();
    return actions;
}

// Runs after main's own shutdown call and also when start failed halfway, so the steps in shutdown
// have to bear a second run and parts that were not made.
PlayerProgram::~PlayerProgram() { shutdown(); }

bool PlayerProgram::start(const PlayerOptions& parsed, const Settings& settings) {
    settings_ = settings;
    options = parsed;
    // A server wins over a project when both are given.
    mode = options.hubMode() ? PlayerMode::Hub : (!options.connect.empty() ? PlayerMode::Connect : PlayerMode::Local);
    if (mode == PlayerMode::Hub && options.hub.empty()) options.hub = storedOrDefaultHub();

    if (settings.dpiScale > 0) window.dpiScaleOverride = settings.dpiScale;
    renderer = openWindowWithRenderer(window, {"Orvane", 1280, 720, options.windowPlace, options.windowPlaces});
    if (!renderer) return false;

    ShellSettings shellSettings;
    shellSettings.resizeFromEdges = false;
    shellSettings.applyStyle = applyPlayerStyle;
    shellSettings.fontFolder = settings.fontFolder;
    // The shell fills fonts through this callback; the hub screen is given those font pointers
    // below, so the shell has to start before it is made.
    shellSettings.loadFonts = [this, folder = settings.fontFolder](ImFontAtlas& atlas) {
        fonts = loadPlayerFonts(atlas, folder);
    };
    shell.start(window, *renderer, std::move(shellSettings));
    // Closing the window ends the loop; the window itself goes last, after the renderer that draws
    // into it.
    window.closeRequested = [this] {
        closeAsked_ = true;
        return false;
    };

    // Hub mode has filled options.hub above; the other modes need an address too, for the
    // session's asset source.
    playHub = !options.hub.empty() ? options.hub : storedOrDefaultHub();

    switch (mode) {
    case PlayerMode::Hub:
        // Made before the hub screen, which is given a raw pointer to it; shutdown releases them
        // the other way round.
        updater = std::make_unique<Updater>(options.hub, "OrvanePlayer");
        updater->check();
        hubScreen = std::make_unique<HubScreen>(options.hub, HubFonts{fonts.regular, fonts.semibold, fonts.black},
                                                *renderer, window.handle);
        hubScreen->updater = updater.get();
        // Files are chosen in a dialog drawn on the player's window, starting in the home folder
        // and then where the last one was chosen.
        hubScreen->pickFile = [this](SDL_Window*, std::string_view title, std::string_view filterName,
                                     std::string_view patterns) {
            std::optional<std::filesystem::path> chosen =
                runFilePicker(window, *renderer, title, filterName, patterns, pickerFolder());
            if (chosen) lastPickerFolder = chosen->parent_path();
            return chosen;
        };
        hubScreen->pickSaveFile = [this](SDL_Window*, std::string_view title, std::string_view proposedName,
                                         std::string_view filterName, std::string_view patterns) {
            std::optional<std::filesystem::path> chosen =
                runSaveFilePicker(window, *renderer, title, proposedName, filterName, patterns, pickerFolder());
            if (chosen) lastPickerFolder = chosen->parent_path();
            return chosen;
        };
        break;
    case PlayerMode::Connect: {
        std::string error;
        std::unique_ptr<Transport> transport = connectUdp(options.connect, error);
        if (!transport) {
            log::error("{}", error);
            return false;
        }
        session = std::make_unique<PlaySession>(*renderer, std::move(transport), options.name, std::string(),
                                                playHub, options.assets, settings.soundOutput);
        break;
    }
    case PlayerMode::Local: {
        std::shared_ptr<DataModel> game = loadProjectFolder(options.project);
        if (!game) return false;
        session = std::make_unique<PlaySession>(*renderer, std::move(game), options.name, playHub, options.assets,
                                                settings.soundOutput);
        break;
    }
    }

    // Taken after the setup, so the time spent opening the window and loading the game does not
    // count towards the first frame.
    previous_ = std::chrono::steady_clock::now();
    framesDrawn = 0;
    menuOpen = false;
    quitRequested = false;
    lastTitle.clear();
    running_ = true;
    return true;
}

// Tries the last chosen folder, then a non-empty HOME, then the current folder; the error code
// form gives an empty path instead of throwing.
std::filesystem::path PlayerProgram::pickerFolder() const {
    if (!lastPickerFolder.empty()) return lastPickerFolder;
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    std::error_code error;
    return std::filesystem::current_path(error);
}

void PlayerProgram::drawHubScreen() {
    if (hubScreen) {
        // A join here shows from the next frame on: this one has already begun as a hub frame and
        // ends without rendering the new session.
        if (std::optional<HubScreen::JoinRequest> join = hubScreen->draw()) joinFromHub(*join);
        return;
    }
    if (beginCenteredWindow("##hub")) {
        ImGui::PushFont(fonts.semibold, 21);
        ImGui::TextUnformatted("Orvane");
        ImGui::PopFont();
        ImGui::PushTextWrapPos(0);
        ImGui::TextUnformatted("Signing in and browsing games are not available in this version.");
        ImGui::TextUnformatted("Play a game folder with: OrvanePlayer <folder>");
        ImGui::TextUnformatted("Join a server with: OrvanePlayer --connect <host>:<port>");
        ImGui::PopTextWrapPos();
    }
    ImGui::End();
}

// A game the hub screen joined: its server over UDP with the hub's join token, the game's own
// assets from its installed folder.
void PlayerProgram::joinFromHub(const HubScreen::JoinRequest& join) {
    std::string error;
    std::unique_ptr<Transport> transport = connectUdp(join.address, error);
    if (!transport) {
        hubScreen->showNotice(error);
        return;
    }
    // Plays under the signed-in user's name; --name counts only in the other two modes.
    session = std::make_unique<PlaySession>(*renderer, std::move(transport), hubScreen->session.user.name, join.token,
                                            playHub, join.folder / "assets", settings_.soundOutput);
    gameName = join.gameName;
    gameId = join.gameId;
    menuOpen = false;
}

// Each early exit stores false in running_ and returns it, so further calls do nothing until start
// succeeds again.
bool PlayerProgram::frame() {
    if (!running_) return false;
    if (!window.pumpMessages() || closeAsked_) return running_ = false;
    if (mode == PlayerMode::Hub && updater) {
        updater->poll();
        if (updater->state == static_cast<std::int32_t>(UpdaterState::InstallerStarted)) return running_ = false;
    }
    if (window.takeResized()) renderer->resize(window.width, window.height);
    const auto now = std::chrono::steady_clock::now();
    // Caps the step: after a 2 second stall the game advances by 0.1, not 2, while a usual 0.016
    // passes unchanged.
    const double dt = std::min(std::chrono::duration<double>(now - previous_).count(), 0.1);

    if (session) {
        const bool playing = session->networkClient().state == NetworkClient::Playing;
        // Toggled before update, so the frame that opens the menu already refuses game input.
        if (playing && escapePressed(window)) menuOpen = !menuOpen;
        session->update(window, dt, playing && !menuOpen);
    }

    const std::string title =
        playerWindowTitle(session != nullptr, gameName, session ? session->networkClient().playerName() : "");
    if (title != lastTitle) {
        window.setTitle(title);
        lastTitle = title;
    }

    // With no area to draw, as when minimised, the session has still been updated above; the sleep
    // below stands in for drawing and keeps the loop from spinning.
    if (window.width != 0 && window.height != 0) {
        shell.beginFrame();
        PlayerOverlayActions actions;
        if (session) {
            // render begins the renderer's frame itself, unlike the hub branch. The background
            // draw list lies beneath the Dear ImGui windows, so the menu covers the game's GUI.
            session->render(*renderer, window, dt, ImGui::GetBackgroundDrawList(), fonts.gui);
            const NetworkClient& client = session->networkClient();
            PlayerOverlay overlay;
            overlay.statusText = playerStatusText(client);
            overlay.clientState = client.state;
            overlay.hubMode = mode == PlayerMode::Hub;
            overlay.menuOpen = menuOpen;
            overlay.gameName = gameName;
            overlay.gameId = gameId;
            overlay.titleFont = fonts.semibold;
            actions = drawPlayerOverlay(overlay);
            if (actions.resume) menuOpen = false;
            if (actions.quit) quitRequested = true;
            if (actions.report && hubScreen) hubScreen->openGameReport(gameId, gameName);
            if (hubScreen) hubScreen->drawReport();
        } else {
            renderer->beginFrame(kHubBackground);
            drawHubScreen();
        }
        shell.endFrame();
        shell.renderDrawData();
        renderer->endFrame();

        // Waits until the frame is finished, because the draw list recorded above may refer to
        // pictures owned by the session's image cache.
        if (actions.leave) {
            if (mode != PlayerMode::Hub) return running_ = false;
            // Back to the hub screen. Its notice will say why the game ended: "Disconnected: " and
            // this reason, or nothing (which also reloads its games list).
            const NetworkClient& client = session->networkClient();
            // Copied before the reset, which frees the client holding it.
            const std::string reason = client.state == NetworkClient::Disconnected ? client.disconnectReason : "";
            session.reset();
            gameName.clear();
            gameId = 0;
            menuOpen = false;
            if (hubScreen) hubScreen->showNotice(reason.empty() ? std::string() : "Disconnected: " + reason);
        }
        // Counts drawn frames only: with a limit of 3 the third ends the loop, and turns without a
        // drawable window do not count.
        if (options.frames > 0 && ++framesDrawn >= options.frames) return running_ = false;
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    if (quitRequested) return running_ = false;
    previous_ = now;
    return true;
}

void PlayerProgram::run() {
    while (frame()) {
    }
}

// The session and the hub screen were given the renderer, so they go before it; the hub screen
// also goes before the updater it points to. The close callback captures this program and is
// dropped before the window closes.
void PlayerProgram::shutdown() {
    running_ = false;
    session.reset();
    hubScreen.reset();
    shell.shutdown();
    window.closeRequested = nullptr;
    updater.reset();
    renderer.reset();
    window.close();
}

}  // namespace orvane
