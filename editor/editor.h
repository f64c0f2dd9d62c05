#pragma once
// The editor's application object. It owns the edited project, the play test, the local-test
// processes, the selection, the undo history, the clipboard and the Output lines, and draws the
// editor's user interface once per frame. The program constructs it after Dear ImGui is ready,
// calls update() and drawUI() every frame and destroys it before Dear ImGui shuts down.
//
// Panels, tools and windows are members of this class, the state of each panel or feature one
// struct (editor_state.h). They change the edited game only through its commands: re-parenting
// with undo (reparent), one undo group per command (history.begin/end), and markModified() after
// every successful change. While a play test runs they act on the viewed copy and record nothing.
//
// The panels sit in fixed regions of one split layout (see layout.h). A panel's draw function opens
// its window with beginPanel() and always closes it with endPanel():
//
//     if (beginPanel(Panel::Explorer)) { ...contents... }
//     endPanel();

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor_state.h"
#include "editor/explorer.h"
#include "editor/layout.h"
#include "editor/local_test.h"
#include "editor/output_log.h"
#include "editor/viewport/picking.h"
#include "editor/platform.h"
#include "editor/script_tabs.h"
#include "editor/selection.h"
#include "editor/components/code_editor/input_pacing.h"
#include "editor/components/hub/accessory_upload_window.h"
#include "editor/components/hub/asset_manager.h"
#include "editor/components/hub/publish_window.h"
#include "editor/components/scripting/script_completion.h"
#include "editor/viewport/gizmo.h"
#include "editor/viewport/viewport_math.h"
#include "editor/undo_history.h"
#include "engine/core/math.h"
#include "engine/core/reflection.h"
#include "engine/files/project.h"
#include "engine/net/local_session.h"
#include "hub/asset_source.h"
#include "hub/updater.h"
#include "render/accessory_cache.h"
#include "render/image_cache.h"
#include "render/orbit_camera.h"
#include "render/scene_renderer.h"
#include "render/audio/sound_system.h"
#include "engine/core/gui_layout.h"

struct ImDrawList;
struct ImFont;

namespace orvane {
class Window;
class Renderer;
}  // namespace orvane

namespace orvane::editor {

// The program's version, as the help menu and the update dialog show it.
inline constexpr const char* kEditorVersion = "0.1.13";

// A new sound system for play tests.
std::unique_ptr<SoundSystem> makeSoundSystem();

// The classes the Insert menus offer, in menu order.
inline constexpr const char* InsertableClasses[] = {
    "Part",      "Model",     "Folder",     "Script",      "LocalScript", "RemoteEvent",
    "Sound",     "Decal",     "ScreenGui",  "Frame",       "TextLabel",   "TextButton",
    "ImageLabel", "ImageButton", "Accessory", "Sky",      "Atmosphere",
};

// The size a new part of the shape (0 block, 1 ball, 2 cylinder, 3 wedge) gets.
Vec3 partSizeForShape(int shape);

// What New, Open and Exit wait for while the unsaved-changes dialog is up.
enum PendingAction : std::int32_t { NoAction = 0, NewProjectAction = 1, OpenProjectAction = 2, ExitAction = 3 };

// The panels of the split layout. Viewport and Scripts share the centre as two tabs.
enum class Panel { Explorer, Properties, Output, Viewport, Scripts };
const char* panelName(Panel panel);

// The hub the editor talks to: the stored sign-in's, else the one the program was built for.
std::string editorHubAddress();

// The session a play test runs: the game served under the player's name with the play options.
std::unique_ptr<LocalSession> makeLocalSession(std::shared_ptr<DataModel> game, std::string playerName);

class Editor {
public:
    Editor(Window& window, Renderer& renderer, ImFont* codeFont, ImFont* guiFont, bool resetLayout);
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // ---- members ----
    Window& window;
    Renderer& renderer;
    ImFont* codeFont = nullptr;  // for the script editor; may be null
    ImFont* guiFont = nullptr;   // the in-game GUI font, for GUI elements drawn in the viewport
    bool resetLayout = false;    // put the panels back in their default places at the next frame

    Project project;
    // Play testing: declared early, so the play session ends after the members below it.
    PlayState playing;
    LocalTestState localTest;
    std::vector<std::string> selection;    // persistent ids, in selection order
    UndoHistory history;
    std::vector<std::shared_ptr<Instance>> clipboard;
    bool modified = false;
    std::int32_t pendingAction = NoAction;
    bool exitConfirmed = false;

    ExplorerState explorer;
    PropertiesState properties;
    ViewportState viewport;
    // Publishing, the hub windows and the asset caches; the scene renderer goes before the caches.
    HubState hub;
    std::unique_ptr<SceneRenderer> sceneRenderer;

    Updater updater;

    bool showUpdateDialog = false;
    bool showShortcuts = false;  // the "Keyboard Shortcuts" window

    OutputState output;

    // Where the user picks folders (Open, Save As). The constructor installs the picker drawn on the
    // editor's window; tests put a stub in its place.
    FolderPicker pickFolder;
    // Ends the program's window after a confirmed exit. By default the window is closed at once;
    // the program instead ends its frame loop and closes the window last, after the renderer whose
    // GL context lives in it.
    std::function<void()> closeWindow;
    // The panel shares, restored from and saved to the layout file.
    SplitLayout layout;
    // The centre tab on show, and a tab to bring forward at the next frame.
    Panel centrePanel = Panel::Viewport;
    std::optional<Panel> centreRequest;
    // The window title last set.
    std::string title;
    ScriptTabsState scripts;

    // Opens the publish window, where the user signs in (used by the other hub windows).
    void openPublishWindow() { hub.publishWindow.open = true; }
    void drawHubWindows();

    // ---- frame ----
    void update(double dt);
    void drawUI();
    void drawDockLayout();
    void updateTitle();
    void drawUpdateDialog();
    void refreshHub(double dt);
    void outputSink(log::Level level, std::string_view message);
    bool isPlaying() const { return playing.test.has_value(); }

    // Opens the panel's window in its region; false when nothing of it shows this frame. Call
    // endPanel() either way.
    bool beginPanel(Panel panel);
    void endPanel();
    // Brings Viewport or Scripts forward in the centre at the next frame.
    void showCentre(Panel panel) { centreRequest = panel; }
    // The regions of the last drawn layout.
    const LayoutRegions& regions() const { return regions_; }

    // ---- undo ----
    void undo();
    void redo();
    // Moves the instance and records the move (not while playing); the error text, empty on success.
    std::string reparent(const std::shared_ptr<Instance>& instance, const std::shared_ptr<Instance>& newParent,
                         std::size_t index);

    // ---- selection and part transforms (selection.cpp) ----
    // The game on show: a side of the running play test, else the edited project's.
    std::shared_ptr<DataModel> viewedModel() const;
    void select(const InstancePtr& instance);
    void selectMany(const std::vector<InstancePtr>& instances);
    void toggleSelected(const InstancePtr& instance);
    bool isSelected(const Instance& instance) const;
    void selectAll();
    std::vector<InstancePtr> selectedInstances() const;
    InstancePtr primarySelection() const;
    std::vector<InstancePtr> selectedRoots() const;
    std::vector<std::shared_ptr<Part>> selectedParts() const;
    // With Collisions on: does any of the parts overlap another part of the shown Workspace?
    bool overlapsOthers(const std::vector<std::shared_ptr<Part>>& parts) const;
    void captureTransforms(const std::vector<std::shared_ptr<Part>>& parts);
    // One undo entry of what changed since the capture; nothing when nothing changed.
    void commitTransforms(const std::string& label);
    void restoreTransforms();
    void focusSelection();
    // The nearest part of the shown Workspace on the ray (viewport_panel.cpp).
    std::optional<PartHit> pickPart(Vec3 origin, Vec3 direction,
                                    const std::vector<std::shared_ptr<Part>>& ignore) const;

    // ---- editing commands (editing.cpp) ----
    void copySelection();
    void cut();
    void paste(bool into);
    void duplicate();
    void deleteSelection();
    void group();
    void ungroup();
    void toggleAnchored();
    void turnSelection(Vec3 axis);
    void setProperty(const InstancePtr& instance, const PropertyDescriptor& descriptor, const Value& value);
    void setPropertyForSelection(const PropertyDescriptor& descriptor, const Value& value);

    // ---- inserting (inserting.cpp) ----
    void insert(const std::string& className, int shape);
    void insertAccessoryDummy();

    // ---- project commands ----
    void newProject();
    void openProjectDialog();
    void openProject(const std::filesystem::path& folder);
    bool save();
    bool saveAs();
    void replaceProject(Project&& replacement);
    void markModified();
    void requestAction(std::int32_t action);
    void performAction(std::int32_t action);
    bool confirmClose();
    // The window's close button: decided at the end of the frame that has taken every key typed
    // before it (confirmClose, then Exit).
    void requestClose();
    void drawUnsavedChanges();

    // ---- play testing ----
    void play();
    void stopPlay();
    // Shows the server's copy (true) or the client's. Leaving the Client view stops the character and
    // ends every key and button held in the client game.
    void setPlayView(bool showServer);
    // The Client view's movement for this frame from the window's movement keys, as in the player:
    // written to the client while it has a character, the viewport has focus and no text field takes
    // keys, else no movement; decides playing.followCharacter. A Space press is kept by the client until a
    // movement step has used it.
    void writePlayMovement(bool focused, bool textInput);
    // Ends the client game's held input and forgets GUI presses (focus lost, view switched).
    void releasePlayInput();
    // The local test (local_test.cpp): a server on a saved copy of the game and that many player
    // windows joining it. Stopping asks them to end and returns at once; the frame reaps them and
    // kills those that outlast the grace period. A new start first waits for the old processes to
    // be gone, so the old server no longer holds the port.
    void startLocalTest(int players);
    void stopLocalTest();
    void watchLocalServer();

    // ---- commands and panels ----
    // Undo and Redo are offered when their stack holds an entry and no play test runs.
    bool canUndo() const { return !history.undoStack.empty() && !isPlaying(); }
    bool canRedo() const { return !history.redoStack.empty() && !isPlaying(); }
    // The command surface (menus.cpp): keys first, then the menu bar and the ribbon; the shortcuts
    // window later in the frame.
    void handleShortcuts();
    void drawMenuBar();
    void drawRibbon();
    void drawShortcuts();
    // F2 and Edit > Rename: the Explorer opens the primary selection's name field.
    void startRename();
    void drawExplorer();
    // One listed row of the tree (explorer.cpp); what it asks for is left in command.
    void drawExplorerRow(DataModel& game, std::size_t index, std::function<void()>& command);
    // An Explorer drop: the dragged instance (the selected roots when it is selected) into target.
    void dropOnto(const std::string& draggedId, const InstancePtr& target);
    // A Shift-click range: the instances of these ids, top to bottom; the anchor stays.
    void selectRange(const std::vector<std::string>& ids);
    void drawProperties();
    void drawScripts();

    // ---- viewport (viewport_panel.cpp) ----
    // The window with the shown game's picture, its camera and its tools, once per frame.
    void drawViewport();
    // Renders the shown game into viewport.target with this frame's camera; after the frame's UI is
    // built and before its draw data is rendered.
    void renderViewport();
    // The edit camera's view and projection for the current image size.
    Mat4 viewMatrix() const;
    Mat4 projectionMatrix() const;
    float viewportAspect() const;
    // Unit direction from the camera through the screen position; the ray starts at the camera.
    Vec3 mouseRay(Vec2 screen) const;
    ScreenPoint worldToScreen(const Mat4& viewProjection, Vec3 point) const;
    // The instance a click there selects: the part, or the outermost Model around it unless alt.
    InstancePtr pickAtMouse(Vec2 screen, bool alt) const;
    // Clicks, box selection and the start and end of part drags.
    void handleViewportMouse(const Mat4& viewProjection, bool hovered, const std::shared_ptr<GuiObject>& guiUnderMouse);
    // One frame of a part drag.
    void dragParts();
    void drawMoveRotateGizmo(const Mat4& view, const Mat4& projection);
    void drawResizeHandles(const Mat4& viewProjection, bool hovered);
    void drawPartOutline(ImDrawList& list, const Mat4& viewProjection, const Part& part) const;
    // Puts back what a gesture under way has moved and forgets it (play starts or stops, another
    // project opens).
    void cancelViewportGestures();
    // The pointer and, while the viewport has focus, this frame's window events to the client game
    // of the Client view, as the player forwards them; presses count only over the picture, keys
    // not while a text field takes them.
    void forwardPlayInput(DataModel& game, const std::vector<GuiDrawItem>& layout, bool hovered, bool focused);

    // ---- script tabs (script_tabs.cpp) ----
    void openScript(const std::shared_ptr<BaseScript>& script);
    void onScriptTextChanged(ScriptTab& tab);
    // Every tab's text into its script now, for a command that reads the scripts (save, play,
    // local test, close).
    void takeScriptEdits();
    void completeScript(ScriptTab& tab, TextEditor::AutoCompleteState& state);
    // Script files changed on disk: unedited scripts take the new text, edited ones keep theirs.
    void reloadScriptFiles();
    // The file's text for the tab's script (one undo step in the tab), or its edits kept.
    void takeFileText(ScriptTab& tab);
    void keepScriptEdits(const BaseScript& script);
    // The line above a tab's code while its file changed on disk under unsaved edits.
    void drawChangedOnDisk(ScriptTab& tab, const BaseScript& script);
    void drawOutput();

private:
    void flyCamera();
    void orbitPlayCamera();
    void drawSelectionOutlines(ImDrawList& list, const Mat4& viewProjection, const std::vector<GuiDrawItem>& layout,
                               const std::vector<InstancePtr>& selected);

    bool finishSave(const std::string& error);
    void registerLayoutSettings();
    void unregisterLayoutSettings();
    void drawSplitters(const LayoutRect& area, const PanelVisibility& shown, float gap);
    void drawCentreTabs();

    // The selected parts, looked up once per viewport frame for the outlines and the gizmo.
    std::vector<std::shared_ptr<Part>> frameParts_;
    bool framePartsValid_ = false;
    LayoutRegions regions_;
    float centreTabHeight_ = 0;
    bool panelBegun_ = false;
    bool layoutSettingsRegistered_ = false;
    std::unique_ptr<InputPacer> inputPacer_;
    enum class SaveRequest { None, Save, SaveAs };
    SaveRequest saveRequest_ = SaveRequest::None;  // Ctrl+S of this frame, run at its end
    bool closeRequested_ = false;
};

}  // namespace orvane::editor
