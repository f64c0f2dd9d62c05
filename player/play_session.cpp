/*
 * Runs one game as a client, whether its server lives in this process or at the far end of a
 * transport. Both constructors end in start, which sets up the camera and the sound system, then
 * attach, which links the asset source to the caches, the scene and the sound. From then on
 * networkClient hides which kind of session it is. Each update feeds input to the client's game
 * and ticks it; render reads the same game, and the camera yaw that steers movement also sets the
 * view.
 */
#include "player/play_session.h"

#include <imgui.h>

#include "engine/core/datamodel.h"
#include "engine/core/input.h"
#include "engine/core/part.h"
#include "engine/net/transport.h"
#include "render/ui/gui_overlay.h"
#include "render/ui/play_input.h"
#include "render/ui/window.h"

namespace orvane {

namespace {

// The camera distance a play session starts with.
constexpr float kPlayCameraDistance = 18;

const Color kSkyClearColor{0.42f, 0.55f, 0.7f, 1};

Vec2 screenSize(const Window& window) {
    return Vec2{static_cast<float>(window.width), static_cast<float>(window.height)};
}

}  // namespace

// Leaves client null; networkClient and update tell a local game by local being set.
PlaySession::PlaySession(Renderer& renderer, std::shared_ptr<DataModel> game, std::string playerName,
                         std::string hubAddress, std::filesystem::path assetsFolder, SoundOutput soundOutput)
    : local(std::make_unique<LocalSession>(std::move(game), std::move(playerName), localPlayOptions())),
      scene(&renderer) {
    start(renderer, soundOutput, hubAddress, assetsFolder);
}

PlaySession::PlaySession(Renderer& renderer, std::unique_ptr<Transport> transport, std::string playerName,
                         std::string joinToken, std::string hubAddress, std::filesystem::path assetsFolder,
                         SoundOutput soundOutput)
    : client(std::make_unique<NetworkClient>(DataModel::create(), std::move(transport), std::move(playerName),
                                             ScriptLimits{})),
      scene(&renderer) {
    // Set before start, and so before any update can tick the client.
    client->joinToken = std::move(joinToken);
    start(renderer, soundOutput, hubAddress, assetsFolder);
}

PlaySession::~PlaySession() = default;

void PlaySession::start(Renderer& renderer, SoundOutput soundOutput, const std::string& hubAddress,
                        const std::filesystem::path& assetsFolder) {
    camera = OrbitCamera{};
    sound = std::make_unique<SoundSystem>(soundOutput);
    camera.distance = kPlayCameraDistance;
    attach(renderer, hubAddress, assetsFolder);
}

// Expects sound to exist already, so start makes it first. The asset source comes before the
// caches because both take it. The caches, the scene and the sound system are handed raw pointers,
// so the session has to keep what they point to.
void PlaySession::attach(Renderer& renderer, const std::string& hubAddress,
                         const std::filesystem::path& assetsFolder) {
    assetSource = std::make_unique<AssetSource>(hubAddress, assetsFolder, assetCacheFolder());
    imageCache = std::make_unique<ImageCache>(&renderer, assetSource.get());
    accessoryCache = std::make_unique<AccessoryCache>(assetSource.get());
    scene.imageCache = imageCache.get();
    scene.accessoryCache = accessoryCache.get();
    sound->setAssetsFolder(assetsFolder);
    sound->setAssetSource(assetSource.get());
}

NetworkClient& PlaySession::networkClient() const { return local ? *local->client : *client; }

DataModel& PlaySession::game() const { return *networkClient().dataModel; }

void PlaySession::update(Window& window, double dt, bool acceptInput) {
    NetworkClient& netClient = networkClient();
    if (acceptInput) {
        if (window.mouseButtons[1]) camera.orbit(window.mouseDeltaX, window.mouseDeltaY);
        camera.zoom(window.wheel);
        writeMovementInput(netClient, window, camera.yaw, true);
        const float scale = window.dpiScale();
        // Laid out from the game as it stood before this tick; render lays out again because the
        // tick may change the GUI.
        const std::vector<GuiDrawItem> items = layoutGui(game(), screenSize(window), scale);
        handleInput(window, items, scale);
    } else {
        writeMovementInput(netClient, window, camera.yaw, false);
        if (auto input = std::dynamic_pointer_cast<UserInputService>(game().getService("UserInputService"))) {
            // handleInput is skipped here, so the release of a key held when the menu opened would
            // not reach the game; letting everything go now keeps it from staying down.
            input->releaseAll();
        }
        pointer = GuiPointer{};
    }
    // Ticks even when input is refused, so the game goes on behind an open menu.
    if (local) {
        local->update(dt);
    } else {
        client->update(dt);
    }
}

void PlaySession::handleInput(Window& window, const std::vector<GuiDrawItem>& items, float dpiScale) {
    auto input = std::dynamic_pointer_cast<UserInputService>(game().getService("UserInputService"));
    if (!input) return;
    // The game fills the whole window.
    const PlayView view{Vec2{0, 0}, 1, dpiScale};
    input->pointerPosition = playPointerPosition(window, view);
    forwardPlayEvents(*input, pointer, items, window, view);
}

void PlaySession::render(Renderer& renderer, Window& window, double dt, ImDrawList* drawList, ImFont* guiFont) {
    NetworkClient& netClient = networkClient();
    DataModel& shown = game();

    // The camera follows the own character once it has been drawn.
    InstancePtr character;
    // Without a predicted root the character stays null and the camera keeps its last focus.
    if (std::shared_ptr<Part> root = netClient.predictedRoot()) character = root->parent();
    Vec3 target;
    if (character && scene.cameraTarget(*character, target)) camera.focus = target;

    sound->update(shown, camera.eye(), camera.direction());

    FrameSettings settings;
    // 1280 by 720 gives 1.78; a height of 0 would divide by zero, so it falls back to 1.
    const float aspect = window.height > 0 ? static_cast<float>(window.width) / static_cast<float>(window.height) : 1;
    settings.viewProjection = mat4Multiply(camera.projection(aspect), camera.view());
    settings.cameraPosition = camera.eye();
    settings.clearColor = kSkyClearColor;
    scene.applyLighting(shown, settings);

    renderer.beginFrame(settings.clearColor);
    renderer.beginScene(settings, 0);
    if (InstancePtr workspace = shown.getService("Workspace")) scene.draw(*workspace, dt, character.get());
    renderer.renderScene();

    if (!drawList) return;
    const float scale = window.dpiScale();
    const std::vector<GuiDrawItem> items = layoutGui(shown, screenSize(window), scale);
    const std::shared_ptr<GuiObject> hovered = hitTestGui(items, Vec2{window.mouseX, window.mouseY});
    // The pressed button is held weakly: since the press it may have been freed, or destroyed
    // while still referenced elsewhere, and neither gets a highlight.
    const std::shared_ptr<GuiObject> pressed = pointer.pressed.lock();
    GuiHighlight highlight{hovered.get(), pressed && !pressed->destroyed() ? pressed.get() : nullptr};
    drawGuiObjects(*drawList, guiFont, items, ImGui::GetMainViewport()->Pos, scale, highlight, imageCache.get());
}

}  // namespace orvane
