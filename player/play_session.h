#pragma once
// One game running in the player's window: a project played in this process through a local
// session, or a game server's game over a connected transport. The session owns what the game needs
// to be seen and heard (asset source, picture and accessory caches, scene renderer, sound system),
// circles the own character with an orbit camera, turns window input into the character's movement
// and into the game's UserInputService events, and draws the world and the game's GUI.
//
// Each frame, on the main thread: update (input, then the game's tick), then, inside a Dear ImGui
// frame, render (the scene into the back buffer and the GUI onto the given draw list).

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/gui_layout.h"
#include "engine/net/local_session.h"
#include "engine/net/network_client.h"
#include "hub/asset_source.h"
#include "render/accessory_cache.h"
#include "render/image_cache.h"
#include "render/orbit_camera.h"
#include "render/renderer.h"
#include "render/scene_renderer.h"
#include "render/audio/sound_system.h"

struct ImDrawList;
struct ImFont;

namespace orvane {

class Window;
class Transport;

class PlaySession {
public:
    // A local game: the game is served in this process and joined by one client named playerName.
    PlaySession(Renderer& renderer, std::shared_ptr<DataModel> game, std::string playerName, std::string hubAddress,
                std::filesystem::path assetsFolder, SoundOutput soundOutput = SoundOutput::Device);
    // A remote game over a connected transport; the join token goes into the hello (empty for a
    // direct connection).
    PlaySession(Renderer& renderer, std::unique_ptr<Transport> transport, std::string playerName,
                std::string joinToken, std::string hubAddress, std::filesystem::path assetsFolder,
                SoundOutput soundOutput = SoundOutput::Device);
    // Releases the sound system, the scene and the caches, then the client (which tells a server it
    // is still connected to that the player left), then the local server.
    ~PlaySession();
    PlaySession(const PlaySession&) = delete;
    PlaySession& operator=(const PlaySession&) = delete;

    // The session's client: the local session's for a local game.
    NetworkClient& networkClient() const;
    // The client's game, the one shown.
    DataModel& game() const;

    // Camera, movement and GUI input when acceptInput is set (else the character stands and every
    // held input is released), then one tick of the game.
    void update(Window& window, double dt, bool acceptInput);
    // This frame's window events handed to the game's UserInputService; left clicks go to the game's
    // GUI buttons first.
    void handleInput(Window& window, const std::vector<GuiDrawItem>& items, float dpiScale);
    // Draws the scene into the back buffer (begins the frame) and the game's GUI onto the draw list.
    void render(Renderer& renderer, Window& window, double dt, ImDrawList* drawList, ImFont* guiFont);

    // Declared in the order they are made; released in reverse.
    std::unique_ptr<LocalSession> local;
    std::unique_ptr<NetworkClient> client;
    std::unique_ptr<AssetSource> assetSource;
    std::unique_ptr<ImageCache> imageCache;
    std::unique_ptr<AccessoryCache> accessoryCache;
    SceneRenderer scene;
    OrbitCamera camera;
    GuiPointer pointer;
    std::unique_ptr<SoundSystem> sound;

private:
    void start(Renderer& renderer, SoundOutput soundOutput, const std::string& hubAddress,
               const std::filesystem::path& assetsFolder);
    void attach(Renderer& renderer, const std::string& hubAddress, const std::filesystem::path& assetsFolder);
};

}  // namespace orvane
