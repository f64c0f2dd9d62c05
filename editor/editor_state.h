#pragma once
// The editor object's state, one struct per panel or feature. The Editor holds one of each and its
// draw and command functions work on them; tests reach the state through the same members.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/explorer.h"
#include "editor/local_test.h"
#include "editor/output_log.h"
#include "editor/platform.h"
#include "editor/script_tabs.h"
#include "editor/selection.h"
#include "editor/components/hub/accessory_upload_window.h"
#include "editor/components/hub/asset_manager.h"
#include "editor/components/hub/publish_window.h"
#include "editor/components/scripting/script_completion.h"
#include "editor/viewport/gizmo.h"
#include "editor/viewport/viewport_math.h"
#include "engine/core/gui_layout.h"
#include "engine/core/math.h"
#include "engine/net/local_session.h"
#include "hub/asset_source.h"
#include "render/accessory_cache.h"
#include "render/audio/sound_system.h"
#include "render/image_cache.h"
#include "render/orbit_camera.h"

namespace orvane::editor {

enum class Tool : std::int32_t { Select = 0, Move = 1, Scale = 2, Rotate = 3 };

// An in-process play test: a server and one player's client joined by the loopback transport.
struct PlayTest {
    std::unique_ptr<LocalSession> session;
    bool showServer = false;  // false: the Client view
    bool changesNoted = false;  // the Output has said that changes made while playing are not kept
};

// The viewport's fly camera; angles in radians, fov the vertical field of view.
struct EditCamera {
    Vec3 position{0, 14, 28};
    float yaw = 0;
    float pitch = -0.4f;
    float fov = 1.0f;
    bool operator==(const EditCamera&) const = default;
};

// The Explorer panel (explorer.cpp).
struct ExplorerState {
    bool shown = true;
    std::string anchorId;      // where a Shift-click range starts
    std::string revealId;      // the tree opens up to this row and scrolls to it, once
    std::string renameId;      // the row showing the rename field
    std::string renameBuffer;
    bool focusRename = false;
    std::string filter;
    // The rows while the panel draws (cleared at the end of its frame; never kept longer).
    std::vector<ExplorerRow> rows;
};

// The Properties panel (properties.cpp).
struct PropertiesState {
    bool shown = true;
    float nameWidth = 0;  // the name column's width last set
};

// The Output panel.
struct OutputState {
    bool shown = true;
    OutputLog lines;  // what the panel shows; filled by outputSink on any thread
    int logSinkId = 0;
};

// The script tabs (script_tabs.cpp).
struct ScriptTabsState {
    // Open tabs in opening order, and the suggestions all of them share.
    std::vector<std::unique_ptr<ScriptTab>> tabs;
    ScriptCompletion completion;
    // Scripts whose files changed on disk while they held unsaved edits; dropped when the user
    // decides, when the project is saved or replaced.
    std::vector<ChangedOnDisk> changedOnDisk;
    double reloadTimer = 0;
};

// The viewport (viewport_panel.cpp): its camera and picture, its tools and the gesture under way.
struct ViewportState {
    // The tool settings the ribbon shows and changes.
    Tool tool = Tool::Select;
    bool snap = true;
    float moveStep = 1.0f;     // studs; the ribbon keeps it within 0.01..100
    float rotateStep = 15.0f;  // degrees; the ribbon keeps it within 0.1..180
    bool localAxes = false;    // the gizmo turns with the last selected part
    bool collisions = false;   // moves, turns and resizes refuse overlaps

    EditCamera camera;
    std::uint32_t target = 0;  // the render target the picture is drawn into
    // The image's place and size in the last frame it showed, whether the mouse is over it, and
    // the right-button drag that steers the camera.
    Vec2 pos{0, 0};
    Vec2 size{1, 1};
    bool hovered = false;
    bool cameraDragging = false;

    // The gesture under way.
    std::vector<PartTransform> transformStart;  // start states of the running move, turn or resize
    Mat4 gizmoMatrix;               // where the gizmo is and how it is turned
    bool gizmoActive = false;       // a gizmo drag is under way
    Gizmo gizmo;
    MouseMode mouseMode = MouseMode::Idle;
    Vec2 pressPos{0, 0};            // where the last left press in the viewport was
    std::string pressedId;          // the already selected object under the last plain press
    std::int32_t resizeFace = -1;   // the resize handle being dragged (0 +X, 1 -X, 2 +Y, 3 -Y, 4 +Z, 5 -Z)
    float resizeStart = 0;          // where along the handle's axis the resize began
};

// Play testing: the running test, the sounds of play tests (made at the first play), in-game GUI
// presses, the follow camera and whether input went to the client game.
struct PlayState {
    std::optional<PlayTest> test;
    std::unique_ptr<SoundSystem> sound;
    GuiPointer guiPointer;
    bool inputForwarded = false;
    OrbitCamera camera;  // follows the character in the Client view; kept between play tests
    bool followCharacter = false;
    // The edit camera as play began: the play view steers it (the orbit camera writes it, the
    // Server view flies it), and stopping puts it back.
    EditCamera editCamera;
};

// The local test (local_test.cpp).
struct LocalTestState {
    std::vector<ProcessHandle> processes;  // the server and players
    // Processes of a stopped local test that were asked to end; the frame reaps them, or kills them
    // once their grace period is over.
    std::vector<EndingProcess> endingProcesses;
    // Where the server and player programs are found (the editor's own folder), and the private
    // folder holding the game copy of this editor's local tests (made at the first start, removed
    // when the editor ends).
    std::filesystem::path programFolder;
    std::filesystem::path folder;
    // The server's UDP port on this machine when it is free, else the first free one after it.
    std::uint16_t port = kLocalServerPort;
    // Until the local test is stopped, a server that ends by itself with a failure is reported.
    bool serverWatched = false;
};

// Publishing and the hub: its windows, and the pictures, sounds and accessories of the project
// and the hub, rebuilt when the project's folder or the signed-in hub changes.
struct HubState {
    PublishWindow publishWindow;
    AccessoryUploadWindow accessoryUpload;
    // The user's hub assets; the constructor gives its panel the file picker drawn on the editor's
    // window, tests put a stub in its place.
    AssetManager assetManager;

    std::unique_ptr<AssetSource> assetSource;
    std::unique_ptr<ImageCache> imageCache;
    std::unique_ptr<AccessoryCache> accessoryCache;
    std::filesystem::path cacheFolder;
    std::string cacheHub;
    double refreshTimer = 0;
};

}  // namespace orvane::editor
