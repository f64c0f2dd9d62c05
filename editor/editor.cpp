/*
 * Runs the editor from start to exit: it connects the window, renderer, log, hub and Dear ImGui,
 * advances time in update() and draws the interface in drawUI(). Within a frame the dock layout
 * comes before the panels, because drawDockLayout() works out the regions that beginPanel() hands
 * to them. Tree edits go through reparent() and markModified(), which record undo and the unsaved
 * state unless a play test is running on its clone of the game. Requests to close or save are
 * carried out at the end of drawUI(), after the script tabs have been drawn.
 */
#include "editor/editor.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui.h>
#include <imgui_internal.h>

#include "editor/folder_picker.h"
#include "editor/title.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/files/recent_projects.h"
#include "hub/hub_client.h"
#include "hub/hub_session.h"
#include "render/ui/file_picker.h"
#include "render/ui/palette.h"
#include "render/renderer.h"
#include "render/ui/window.h"

namespace orvane::editor {

namespace fs = std::filesystem;

namespace {

// Registering, writing and removing the handler all rely on this one text. Changing it leaves the
// layouts in existing files unread.
constexpr const char* kLayoutSettingsType = "OrvaneLayout";
constexpr float kSplitterGap = 4.0f;

// The layout's entry in the layout file: "[OrvaneLayout][Split]" with one line per share.
void* readLayoutOpen(ImGuiContext*, ImGuiSettingsHandler* handler, const char* name) {
    // The pointer returned here comes back as `entry` for each line of the section; null makes
    // Dear ImGui skip those lines.
    return std::string_view(name) == "Split" ? handler->UserData : nullptr;
}

void readLayoutLineHandler(ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line) {
    auto* editor = static_cast<Editor*>(entry);
    // While a reset is wanted the stored shares are ignored. drawDockLayout() clears the flag
    // later and marks the settings for writing.
    if (!editor->resetLayout) readLayoutLine(editor->layout, line);
}

void writeLayout(ImGuiContext*, ImGuiSettingsHandler* handler, ImGuiTextBuffer* out) {
    const auto* editor = static_cast<const Editor*>(handler->UserData);
    // This header has to match what readLayoutOpen() accepts, or the shares would be written but
    // not read again.
    out->appendf("[%s][Split]\n", kLayoutSettingsType);
    const std::string lines = writeLayoutLines(editor->layout);
    out->append(lines.c_str());
    out->append("\n");
}

// The folder the pickers open in: beside the project, else the user's home folder.
fs::path pickerStartFolder(const Project& project) {
    // A project in /games/demo opens the picker in /games. Before the first save there is no
    // folder, and an unset or empty HOME leaves the working directory.
    if (!project.folder.empty()) return project.folder.parent_path();
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    return fs::current_path();
}

// Copies the project's assets into the folder it is about to be saved in. An error text, empty on
// success or when there is nothing to copy.
std::string copyAssetsFolder(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // With an error code a missing assets folder simply gives false instead of throwing. An empty
    // path means the project has no folder yet.
    if (from.empty() || !fs::is_directory(from, ec)) return {};
    const fs::path target = to / "assets";
    // Links and ".." are resolved before comparing, so two spellings of one folder count as the
    // same. The weak form is needed because the target may not exist yet.
    const fs::path realFrom = fs::weakly_canonical(from, ec);
    const fs::path realTarget = fs::weakly_canonical(target, ec);
    if (realFrom == realTarget) return {};
    // Copying a folder into itself would go on into its own copy. From /p/assets to
    // /p/assets/new/assets the relative path is "new/assets" and is refused; to /q/assets it
    // starts with ".." and is allowed.
    const fs::path inside = realTarget.lexically_relative(realFrom);
    if (!inside.empty() && *inside.begin() != "..") {
        return fmt::format("A project cannot be saved inside its own assets folder ({})", pathToUtf8(from));
    }
    fs::create_directories(to, ec);
    // Files of the same name are replaced and other files in the target stay. Links are copied as
    // links, not as what they point to.
    fs::copy(from, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing |
                               fs::copy_options::copy_symlinks, ec);
    if (ec) return fmt::format("Could not copy the assets folder into {}: {}", pathToUtf8(to), ec.message());
    return {};
}

}  // namespace

// The text is both the tab label and the window name in beginPanel(), and Dear ImGui identifies a
// window by its name, so two panels must not share one.
const char* panelName(Panel panel) {
    switch (panel) {
    case Panel::Explorer: return "Explorer";
    case Panel::Properties: return "Properties";
    case Panel::Output: return "Output";
    case Panel::Viewport: return "Viewport";
    case Panel::Scripts: return "Scripts";
    }
    return "";
}

std::string editorHubAddress() {
    // A stored session without an address counts as none, so the default is used. refreshHub()
    // chooses its address by the same rule.
    if (std::optional<HubSession> session = loadHubSession(); session && !session->url.empty()) return session->url;
    return defaultHubAddress();
}

// The session runs on the very model it is given, which is why play() passes a clone.
std::unique_ptr<LocalSession> makeLocalSession(std::shared_ptr<DataModel> game, std::string playerName) {
    return std::make_unique<LocalSession>(std::move(game), std::move(playerName), localPlayOptions());
}

std::unique_ptr<SoundSystem> makeSoundSystem() { return std::make_unique<SoundSystem>(); }

// ---------------------------------------------------------------------------------------------
// Construction and destruction

Editor::Editor(Window& window_, Renderer& renderer_, ImFont* codeFont_, ImFont* guiFont_, bool resetLayout_)
    : window(window_), renderer(renderer_), codeFont(codeFont_), guiFont(guiFont_), resetLayout(resetLayout_),
      project(Project::createNew()), updater(editorHubAddress(), "OrvaneEditor") {
    // The answer is picked up by updater.poll() in update().
    updater.check();
    localTest.programFolder = exeDir();
    pickFolder = [this](std::string_view dialogTitle) {
        return runFolderPicker(window, renderer, dialogTitle, pickerStartFolder(project));
    };
    // Files to upload are looked for where the last one came from, else in the project.
    hub.assetManager.browser.pickFile = [this, last = fs::path()](SDL_Window*, std::string_view dialogTitle,
                                                             std::string_view filterName,
                                                             std::string_view patterns) mutable {
        // `last` lives in this function object, hence the mutable lambda: it is kept between calls
        // but not between runs of the editor. A cancelled pick leaves it unchanged.
        const fs::path start = !last.empty() ? last : !project.folder.empty() ? project.folder : pickerStartFolder(project);
        std::optional<fs::path> file = runFilePicker(window, renderer, dialogTitle, filterName, patterns, start);
        if (file) last = file->parent_path();
        return file;
    };
    // The sink holds `this`, so the destructor has to remove it before the editor is gone.
    output.logSinkId = log::addSink([this](log::Level level, std::string_view message) { outputSink(level, message); });
    // The panel's size is not known before the first layout, so the target starts at 1 by 1. The
    // destructor gives it back to the renderer.
    viewport.target = renderer.createRenderTarget(1, 1);
    sceneRenderer = std::make_unique<SceneRenderer>(&renderer);
    registerLayoutSettings();
    // While a script has the keyboard, every key and character queued for a frame reaches it in
    // that frame, in order; elsewhere Dear ImGui spreads quick presses over frames so that its own
    // fields see each press and release (see input_pacing.h).
    if (ImGui::GetCurrentContext()) {
        // The function is called later and reads the script tabs, so the pacer must not outlive
        // them; the destructor resets it by hand for that reason.
        inputPacer_ = std::make_unique<InputPacer>([this] {
            return std::any_of(scripts.tabs.begin(), scripts.tabs.end(),
                               [](const std::unique_ptr<ScriptTab>& tab) { return tab->textEditor.hasKeyboard(); });
        });
    }
    updateTitle();
}

Editor::~Editor() {
    // Server and player processes are ended before their folder is removed. The error code keeps a
    // failed removal from throwing out of the destructor.
    stopLocalTest();
    finishEndingProcesses(localTest.endingProcesses);
    if (!localTest.folder.empty()) {
        std::error_code ec;
        fs::remove_all(localTest.folder, ec);
    }
    // The sound system points at the hub's asset source without owning it, so it lets go before
    // the members are destroyed.
    if (playing.sound) playing.sound->setAssetSource(nullptr);
    inputPacer_.reset();
    log::removeSink(output.logSinkId);
    renderer.destroyRenderTarget(viewport.target);
    unregisterLayoutSettings();
    // The members follow in reverse order: the scene renderer before the caches, the caches before
    // the asset source, the play session near the end and the project last.
}

void Editor::registerLayoutSettings() {
    // Without a Dear ImGui context there is nothing to register with. The flag set at the end
    // tells unregisterLayoutSettings() whether there is anything to undo.
    if (!ImGui::GetCurrentContext()) return;
    ImGuiSettingsHandler handler;
    handler.TypeName = kLayoutSettingsType;
    handler.TypeHash = ImHashStr(kLayoutSettingsType);
    handler.ReadOpenFn = readLayoutOpen;
    handler.ReadLineFn = readLayoutLineHandler;
    handler.WriteAllFn = writeLayout;
    // The handler keeps a bare pointer to the editor, so it has to be removed before the editor is
    // destroyed. Dear ImGui copies the handler itself, so a local variable is enough.
    handler.UserData = this;
    ImGui::AddSettingsHandler(&handler);
    layoutSettingsRegistered_ = true;
}

// The layout file is written now, while the editor can still describe its layout; the context's
// own final write would leave the editor's section out, so it is switched off.
void Editor::unregisterLayoutSettings() {
    if (!layoutSettingsRegistered_ || !ImGui::GetCurrentContext()) return;
    ImGuiIO& io = ImGui::GetIO();
    // Before the first frame the file has not been loaded, and saving then would replace the
    // stored layout with the defaults.
    if (io.IniFilename && GImGui->SettingsLoaded) ImGui::SaveIniSettingsToDisk(io.IniFilename);
    ImGui::RemoveSettingsHandler(kLayoutSettingsType);
    io.IniFilename = nullptr;
    layoutSettingsRegistered_ = false;
}

// ---------------------------------------------------------------------------------------------
// Frame

void Editor::update(double dt) {
    updater.poll();
    // This comes before the play test's sound is updated, so a changed folder or hub address
    // already has its new asset source in the same update.
    refreshHub(dt);
    scripts.reloadTimer += dt;
    // Script files are looked at twice a second at most, and just for a project that has a folder
    // on disk.
    if (!project.folder.empty() && scripts.reloadTimer >= 0.5) {
        scripts.reloadTimer = 0;
        reloadScriptFiles();
    }
    if (playing.test) {
        playing.test->session->update(dt);
        // The client is tested at each step because a session may have none yet. Sound is heard
        // from the viewport camera, not from the character.
        if (playing.sound && playing.test->session->client && playing.test->session->client->dataModel) {
            playing.sound->update(*playing.test->session->client->dataModel, viewport.camera.position,
                          directionFromYawPitch(viewport.camera.yaw, viewport.camera.pitch));
        }
    }
    watchLocalServer();
    // The list is emptied when the last process has ended, not one by one. Processes told to end
    // are kept in a separate list and reaped against the clock.
    if (!localTest.processes.empty() && allProcessesEnded(localTest.processes)) localTest.processes.clear();
    if (!localTest.endingProcesses.empty())
        reapEndingProcesses(localTest.endingProcesses, std::chrono::steady_clock::now());
}

void Editor::refreshHub(double dt) {
    hub.refreshTimer += dt;
    const fs::path assetsFolder = project.folder.empty() ? fs::path() : project.folder / "assets";
    // The first call has no asset source and counts as a folder change, so the caches are made at
    // once instead of after 2 s. A save to a new folder takes the same path.
    const bool folderChanged = !hub.assetSource || hub.cacheFolder != assetsFolder;
    if (!folderChanged && hub.refreshTimer < 2.0) return;
    hub.refreshTimer = 0;
    // The stored session is read here, every 2 s, never per frame; the hub windows follow it.
    const std::optional<HubSession> stored = loadHubSession();
    hub.publishWindow.refreshSession(stored);
    hub.accessoryUpload.refreshSession(stored);
    std::string address = stored && !stored->url.empty() ? stored->url : defaultHubAddress();
    // Signing in or out matters here when it changes the address. With the same folder and address
    // the caches and what they hold are kept.
    if (!folderChanged && address == hub.cacheHub) return;
    hub.cacheFolder = assetsFolder;
    hub.cacheHub = std::move(address);
    // The caches point at the asset source: they go first and come back on the new one.
    if (sceneRenderer) {
        // The scene renderer holds plain pointers to the caches, so they are cleared before the
        // caches are destroyed and set again once the new ones exist.
        sceneRenderer->imageCache = nullptr;
        sceneRenderer->accessoryCache = nullptr;
    }
    hub.imageCache.reset();
    hub.accessoryCache.reset();
    if (playing.sound) playing.sound->setAssetSource(nullptr);
    // The sound system has to drop the old source first, because this assignment destroys it.
    hub.assetSource = std::make_unique<AssetSource>(hub.cacheHub, hub.cacheFolder, assetCacheFolder());
    hub.imageCache = std::make_unique<ImageCache>(&renderer, hub.assetSource.get());
    hub.accessoryCache = std::make_unique<AccessoryCache>(hub.assetSource.get());
    if (sceneRenderer) {
        sceneRenderer->imageCache = hub.imageCache.get();
        sceneRenderer->accessoryCache = hub.accessoryCache.get();
    }
    if (playing.sound) playing.sound->setAssetSource(hub.assetSource.get());
}

void Editor::drawUI() {
    // With no mouse button held and no field active, a gesture is over. Closing the merge here
    // makes the next edit start its own undo entry, while one long drag can stay a single entry.
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left) && !ImGui::IsAnyItemActive()) history.mergeOpen = false;
    handleShortcuts();
    drawMenuBar();

    // The host window under the panels: the ribbon across its top, the splitters between regions.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // The build rectangle already leaves out the menu bar drawn just above, so drawMenuBar() has
    // to come first. The local `viewport` hides the member of that name for the rest of this
    // function.
    const ImRect work = static_cast<const ImGuiViewportP*>(viewport)->GetBuildWorkRect();
    ImGui::SetNextWindowPos(work.Min);
    ImGui::SetNextWindowSize(work.GetSize());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    // The gaps between panels show this lighter colour, so the splitters can be seen.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::GetStyleColorVec4(ImGuiCol_MenuBarBg));
    ImGui::Begin("##EditorHost", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNavFocus |
                     ImGuiWindowFlags_NoScrollWithMouse);
    // Popped right after Begin(), which has already used them, so the ribbon and the panels do not
    // inherit the colour or the zero padding.
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    drawRibbon();
    // Fills the regions that the panels below ask for through beginPanel(); drawn after them, they
    // would use last frame's places.
    drawDockLayout();
    ImGui::End();

    if (explorer.shown) drawExplorer();
    if (properties.shown) drawProperties();
    drawViewport();
    drawScripts();
    if (output.shown) drawOutput();

    drawHubWindows();
    drawShortcuts();
    drawUpdateDialog();
    drawUnsavedChanges();

    // A close asked for by the window, once every key typed before it has been taken.
    if (closeRequested_ && ImGui::GetCurrentContext()->InputEventsQueue.empty()) {
        // Cleared before asking, so a close the user still has to answer is not asked for again
        // each frame. confirmClose() leaves the action pending, and the dialog opens in the next
        // frame.
        closeRequested_ = false;
        if (confirmClose()) performAction(ExitAction);
    }
    // Ctrl+S of this frame, now that the script tabs have taken the typing that came before it.
    const SaveRequest request = std::exchange(saveRequest_, SaveRequest::None);
    if (request == SaveRequest::Save) save();
    else if (request == SaveRequest::SaveAs) saveAs();
}

void Editor::takeScriptEdits() {
    // Hands over the text of each open tab. save(), saveAs(), play() and confirmClose() call this
    // first, because they need the text as it is on screen and not as it was in an earlier frame.
    for (const std::unique_ptr<ScriptTab>& tab : scripts.tabs) onScriptTextChanged(*tab);
}

void Editor::drawHubWindows() {
    hub.publishWindow.draw(project, modified, [this] { return save(); });
    hub.accessoryUpload.draw([this] { openPublishWindow(); });
    hub.assetManager.draw(
        hub.imageCache.get(), window.handle, primarySelection(),
        [this](const InstancePtr& instance, const PropertyDescriptor& property, const Value& value) {
            // Going through setProperty() gives a property set from the asset manager the same
            // undo entry and unsaved mark as other property edits.
            setProperty(instance, property, value);
        },
        [this] { openPublishWindow(); });
}

void Editor::drawDockLayout() {
    // Done at the first layout, after any stored shares were skipped. Marking the settings dirty
    // gets the defaults written to the file as well.
    if (resetLayout) {
        resetLayout = false;
        layout = SplitLayout{};
        ImGui::MarkIniSettingsDirty();
    }
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max = ImGui::GetWindowPos() + ImGui::GetWindowSize();
    const LayoutRect area{min.x, min.y, std::max(0.0f, max.x - min.x), std::max(0.0f, max.y - min.y)};
    const PanelVisibility shown{explorer.shown, properties.shown, output.shown};
    // The gap grows with the display scale but never shrinks below 4: scale 1.5 gives 6, scale 1.3
    // gives 5.2, rounded to 5, and scale 0.75 still gives 4. Whole pixels keep the edges sharp.
    const float gap = std::round(kSplitterGap * std::max(1.0f, ImGui::GetStyle().FontScaleDpi));
    // Splitters come first because dragging changes the shares; the regions computed next then
    // follow the mouse in the same frame.
    drawSplitters(area, shown, gap);
    regions_ = computeLayout(layout, area, shown, gap);
    drawCentreTabs();
}

void Editor::drawSplitters(const LayoutRect& area, const PanelVisibility& shown, float gap) {
    // The bars are placed from the layout as it was before this frame's drag.
    const LayoutRegions before = computeLayout(layout, area, shown, gap);
    static constexpr const char* kIds[] = {"##split-explorer", "##split-properties", "##split-output"};
    for (int i = 0; i < 3; ++i) {
        // One index serves the rectangle, the identifier and the Splitter value, so their orders
        // have to agree: 0 and 1 are moved along x, 2 along y.
        const LayoutRect& r = before.splitters[i];
        // A bar without area is left out. InvisibleButton() does not accept a zero size.
        if (r.width <= 0 || r.height <= 0) continue;
        ImGui::SetCursorScreenPos(ImVec2(r.x, r.y));
        ImGui::InvisibleButton(kIds[i], ImVec2(r.width, r.height));
        const bool vertical = i < 2;
        if (ImGui::IsItemHovered() || ImGui::IsItemActive()) {
            ImGui::SetMouseCursor(vertical ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
            ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.width, r.y + r.height),
                                                      ImGui::GetColorU32(ImGui::IsItemActive()
                                                                             ? ImGuiCol_SeparatorActive
                                                                             : ImGuiCol_SeparatorHovered));
        }
        if (ImGui::IsItemActive()) {
            const ImVec2 mouse = ImGui::GetIO().MousePos;
            const SplitLayout old = layout;
            dragSplitter(layout, static_cast<Splitter>(i), area, shown, gap, vertical ? mouse.x : mouse.y);
            // The settings are marked only if the drag really moved something, so holding a bar
            // still does not cause a write.
            if (!(old == layout)) ImGui::MarkIniSettingsDirty();
        }
    }
    ImGui::SetCursorScreenPos(ImVec2(area.x, area.y));
}

// Viewport and Scripts share the centre as two tabs, like two windows docked in one place.
void Editor::drawCentreTabs() {
    const LayoutRect& centre = regions_.centre;
    // A centre with no room has no tab bar. A pending centreRequest is not cleared on this path
    // and waits until there is room.
    if (centre.width <= 0 || centre.height <= 0) {
        centreTabHeight_ = 0;
        return;
    }
    ImGui::SetCursorScreenPos(ImVec2(centre.x, centre.y));
    ImGui::PushItemWidth(centre.width);
    ImGui::PushClipRect(ImVec2(centre.x, centre.y), ImVec2(centre.x + centre.width, centre.y + centre.height), true);
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(centre.x, centre.y),
                                              ImVec2(centre.x + centre.width, centre.y + ImGui::GetFrameHeight()),
                                              ImGui::GetColorU32(ImGuiCol_TitleBg));
    // Without an open script there is no Scripts window: the viewport has the centre to itself.
    const bool scriptsOpen = std::any_of(scripts.tabs.begin(), scripts.tabs.end(),
                                         [](const std::unique_ptr<ScriptTab>& tab) { return !tab->script.expired(); });
    if (!scriptsOpen && centrePanel == Panel::Scripts) {
        // Both are set: centrePanel decides what beginPanel() shows, and the request makes the tab
        // bar select the same tab.
        centrePanel = Panel::Viewport;
        centreRequest = Panel::Viewport;
    }
    if (ImGui::BeginTabBar("##centre-tabs", ImGuiTabBarFlags_NoTooltip)) {
        for (Panel panel : {Panel::Viewport, Panel::Scripts}) {
            if (panel == Panel::Scripts && !scriptsOpen) continue;
            const ImGuiTabItemFlags flags =
                centreRequest == panel ? ImGuiTabItemFlags_SetSelected : ImGuiTabItemFlags_None;
            if (ImGui::BeginTabItem(panelName(panel), nullptr, flags)) {
                // BeginTabItem() is true for the selected tab, so a click on a tab reaches
                // centrePanel here.
                centrePanel = panel;
                ImGui::EndTabItem();
            }
        }
        ImGui::EndTabBar();
    }
    // A request lasts one frame. Kept longer, it would select its tab again and again, and the
    // user could not switch.
    centreRequest.reset();
    ImGui::PopClipRect();
    ImGui::PopItemWidth();
    // Measured from the cursor after the bar, so it follows font and style. beginPanel() takes
    // this height off the top of the centre.
    centreTabHeight_ = ImGui::GetCursorScreenPos().y - centre.y;
}

// False means draw nothing, but not that no window was begun. Callers call endPanel() either way,
// and panelBegun_ tells it whether an End() is due.
bool Editor::beginPanel(Panel panel) {
    panelBegun_ = false;
    LayoutRect rect;
    bool* open = nullptr;
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_NoSavedSettings;
    switch (panel) {
    case Panel::Explorer: rect = regions_.explorer; open = &explorer.shown; break;
    case Panel::Properties: rect = regions_.properties; open = &properties.shown; break;
    case Panel::Output: rect = regions_.output; open = &output.shown; break;
    case Panel::Viewport:
    case Panel::Scripts:
        // Of the two panels that share the centre, just the one in front gets a window.
        if (centrePanel != panel) return false;
        // A left drag or the wheel over the picture never moves or scrolls the window.
        if (panel == Panel::Viewport) flags |= ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
        rect = regions_.centre;
        // A centre at y 100 with height 600 and tabs 24 high leaves the panel y 124 and height
        // 576.
        rect.y += centreTabHeight_;
        rect.height = std::max(0.0f, rect.height - centreTabHeight_);
        flags |= ImGuiWindowFlags_NoTitleBar;
        break;
    }
    if (open && !*open) return false;
    if (rect.width <= 0 || rect.height <= 0) return false;
    ImGui::SetNextWindowPos(ImVec2(rect.x, rect.y));
    ImGui::SetNextWindowSize(ImVec2(rect.width, rect.height));
    // Set before Begin(), because Dear ImGui needs an End() even when Begin() returns false.
    panelBegun_ = true;
    return ImGui::Begin(panelName(panel), open, flags);
}

void Editor::endPanel() {
    // Clearing the flag afterwards makes a second call harmless.
    if (panelBegun_) ImGui::End();
    panelBegun_ = false;
}

void Editor::updateTitle() {
    // The title depends on the project, the unsaved mark and play mode, so whatever changes one of
    // them has to call this afterwards.
    title = windowTitle(projectDisplayName(project), modified, isPlaying());
    window.setTitle(title);
}

void Editor::drawUpdateDialog() {
    if (!showUpdateDialog) return;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowSize(ImVec2(26 * ImGui::GetFontSize(), 0), ImGuiCond_Appearing);
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (ImGui::Begin("Update Orvane", &showUpdateDialog, ImGuiWindowFlags_NoCollapse)) {
        ImGui::PushTextWrapPos(0.0f);
        switch (updater.state) {
        case 0:
            ImGui::TextUnformatted(updater.enabled
                                       ? "Could not check for updates. Try again later."
                                       : "This copy of Orvane was not installed with the installer, so it does not "
                                         "update itself.");
            break;
        case 1: ImGui::TextUnformatted("Checking for updates…"); break;
        case 2: ImGui::Text("Orvane %s is the latest version.", kEditorVersion); break;
        case 5:
            ImGui::ProgressBar(updater.progress.load(), ImVec2(-1, 0), "Downloading the update…");
            break;
        case 6: ImGui::TextUnformatted("Starting the installer…"); break;
        // The remaining states share the offer of a release, and state 7 adds its error text.
        // Without a release nothing is shown.
        default:
            if (updater.release) {
                ImGui::Text("Orvane %s is out. You have %s.", updater.release->version.c_str(), kEditorVersion);
                // This reads the result of the last check, since `state` has moved on by the time
                // an install has failed.
                if (updater.lastCheckState == 4) {
                    ImGui::TextUnformatted("This version can no longer publish or test with the hub's servers.");
                }
                if (!updater.release->notes.empty()) ImGui::TextUnformatted(updater.release->notes.c_str());
                if (updater.state == 7) {
                    ImGui::PushStyleColor(ImGuiCol_Text, errorColor);
                    ImGui::TextUnformatted(updater.message.c_str());
                    ImGui::PopStyleColor();
                }
                ImGui::Spacing();
                ImGui::TextUnformatted("The editor closes, updates and opens again.");
                if (ImGui::Button(modified ? "Save and update" : "Update now")) {
                    // With unsaved changes the installer starts only after a save that worked: a
                    // cancelled folder choice leaves the editor open and the update unstarted. The
                    // play test is stopped before that.
                    if (!modified || save()) {
                        stopPlay();
                        updater.install();
                    }
                }
            }
            break;
        }
        ImGui::PopTextWrapPos();
    }
    ImGui::End();
}

void Editor::outputSink(log::Level level, std::string_view message) { output.lines.append(level, message); }

// ---------------------------------------------------------------------------------------------
// Undo

void Editor::undo() {
    // History belongs to the edited game, not to the play test's clone, so it stays untouched
    // while playing.
    if (isPlaying()) {
        log::warn("Stop playing to undo");
        return;
    }
    // undo() reports whether there was anything to take back; an empty history does not mark the
    // project as changed.
    if (history.undo()) markModified();
}

void Editor::redo() {
    if (isPlaying()) return;
    if (history.redo()) markModified();
}

// Returns an error text, empty on success. A null instance counts as success and does nothing.
std::string Editor::reparent(const std::shared_ptr<Instance>& instance, const std::shared_ptr<Instance>& newParent,
                             std::size_t index) {
    if (!instance) return {};
    const std::shared_ptr<Instance> oldParent = instance->parent();
    // Parent and index are read before the move, since undo needs the place the instance came
    // from.
    const std::size_t oldIndex = instance->childIndex();
    std::string error = instance->setParentAt(newParent, index);
    if (!error.empty()) return error;
    // Recorded after the move has worked, so a refused one leaves no undo entry. Moves in a play
    // test are not recorded, because their instances end with it.
    if (!isPlaying()) history.recordParent(instance, oldParent, oldIndex);
    markModified();
    return {};
}

// ---------------------------------------------------------------------------------------------
// Project commands

void Editor::markModified() {
    if (isPlaying()) {
        // The change went to the play test's copy, which ends with it: said once per play test.
        if (!playing.test->changesNoted) {
            playing.test->changesNoted = true;
            log::warn("Changes made while playing are not kept: they end when the play test stops");
        }
        return;
    }
    // Just the first change since a save has to rebuild the title.
    if (modified) return;
    modified = true;
    updateTitle();
}

void Editor::replaceProject(Project&& replacement) {
    // The play test ends and gestures are cancelled while the old project is still there; both may
    // refer to its instances.
    stopPlay();
    cancelViewportGestures();
    selection.clear();
    explorer.renameId.clear();
    explorer.anchorId.clear();
    explorer.revealId.clear();
    viewport.transformStart.clear();
    scripts.tabs.clear();
    scripts.changedOnDisk.clear();
    // Undo entries, like the selection, the script tabs and the captured transforms, refer to the
    // old project's instances and would otherwise act on a game that is no longer shown.
    history.clear();
    clipboard.clear();
    project = std::move(replacement);
    modified = false;
    updateTitle();
}

// Runs at once when there is nothing to lose. Otherwise the action waits in pendingAction until
// drawUnsavedChanges() gets an answer.
void Editor::requestAction(std::int32_t action) {
    if (!modified) {
        performAction(action);
        return;
    }
    pendingAction = action;
}

void Editor::performAction(std::int32_t action) {
    switch (action) {
    case NewProjectAction: newProject(); break;
    case OpenProjectAction: openProjectDialog(); break;
    case ExitAction:
        // Set before closing, so that a close which comes back through confirmClose() is let
        // through without asking again.
        exitConfirmed = true;
        if (closeWindow) closeWindow();
        else window.close();
        break;
    default: break;
    }
}

bool Editor::confirmClose() {
    // Typing still held by a script tab is handed over before `modified` is tested, or the last
    // keystrokes could be lost without a question.
    takeScriptEdits();
    if (exitConfirmed || !modified) return true;
    pendingAction = ExitAction;
    return false;
}

// Just noted here. drawUI() acts on it once Dear ImGui's input queue is empty.
void Editor::requestClose() { closeRequested_ = true; }

void Editor::drawUnsavedChanges() {
    constexpr const char* kPopup = "Unsaved changes";
    // The popup is opened from pendingAction, so code that wants the question sets that field and
    // need not be inside a Dear ImGui window itself.
    if (pendingAction != NoAction && !ImGui::IsPopupOpen(kPopup)) ImGui::OpenPopup(kPopup);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(kPopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::Text("Save changes to %s?", projectDisplayName(project).c_str());
    ImGui::Spacing();
    // Copied because the buttons clear pendingAction before they act; left set, it would open the
    // popup again in the next frame.
    const std::int32_t action = pendingAction;
    if (ImGui::Button("Save")) {
        pendingAction = NoAction;
        ImGui::CloseCurrentPopup();
        // If the save fails or its folder choice is cancelled, the action is dropped and the
        // project stays open.
        if (save()) performAction(action);
    }
    ImGui::SameLine();
    if (ImGui::Button("Don't Save")) {
        pendingAction = NoAction;
        ImGui::CloseCurrentPopup();
        // The changes are dropped by the action itself (a new or opened project replaces them); an
        // Open that is cancelled or fails leaves them, still unsaved.
        performAction(action);
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel") || ImGui::IsKeyPressed(ImGuiKey_Escape, true)) {
        pendingAction = NoAction;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void Editor::newProject() {
    replaceProject(Project::createNew());
    log::info("New project. Use File > Save to choose its folder.");
}

void Editor::openProjectDialog() {
    if (!pickFolder) return;
    const std::optional<fs::path> folder = pickFolder("Open an Orvane project folder");
    // A cancelled picker gives no folder, and the current project stays.
    if (folder) openProject(*folder);
}

void Editor::openProject(const fs::path& typed) {
    // Kept absolute: the local test's players, the recent list and the publish targets use it
    // from other folders.
    const fs::path folder = canonicalPath(typed);
    std::string error;
    // Loaded completely before anything is replaced, so a folder that cannot be read leaves the
    // current project and its undo history as they were.
    std::optional<Project> loaded = Project::load(folder, error);
    if (!loaded) {
        log::error("Could not open {}: {}", pathToUtf8(folder), error);
        return;
    }
    for (const std::string& warning : loaded->warnings) log::warn("{}", warning);
    log::info("Opened {}", pathToUtf8(folder));
    replaceProject(std::move(*loaded));
    // Uses `project`, since `loaded` has been moved from by now.
    addRecentProject(project.folder, projectDisplayName(project));
}

bool Editor::save() {
    takeScriptEdits();
    // A project that has never been saved has no folder, so saving it means choosing one.
    if (project.folder.empty()) return saveAs();
    return finishSave(project.save());
}

bool Editor::saveAs() {
    takeScriptEdits();
    if (!pickFolder) return false;
    const std::optional<fs::path> chosen = pickFolder("Choose a folder for the project");
    if (!chosen) return false;
    const fs::path folder = canonicalPath(*chosen);
    std::error_code ec;
    // Compares the folders on disk, so another spelling or a link to the project's own folder is
    // recognised. If the comparison fails it counts as a different folder.
    const bool sameFolder = !project.folder.empty() && fs::equivalent(folder, project.folder, ec);
    // Saving over another project is refused. The project's own folder has to get past this test,
    // as it already contains a project.
    if (!sameFolder && isProjectFolder(folder)) {
        log::error("{} already contains an Orvane project. Choose an empty folder.", pathToUtf8(folder));
        return false;
    }
    // Pictures and sounds travel with the game: the assets go first, so a failure leaves the
    // project where it was.
    if (!sameFolder && !project.folder.empty()) {
        const std::string error = copyAssetsFolder(project.folder / "assets", folder);
        if (!error.empty()) {
            log::error("Save failed: {}", error);
            return false;
        }
    }
    return finishSave(project.saveTo(folder));
}

// What every save does once the files are written (or not): the log line, the title and the
// recent list.
bool Editor::finishSave(const std::string& error) {
    // On failure `modified` stays set, so the title and the question at closing still show unsaved
    // work. Callers use the result to decide whether to go on.
    if (!error.empty()) {
        log::error("Save failed: {}", error);
        return false;
    }
    modified = false;
    // The files now hold the kept edits.
    scripts.changedOnDisk.clear();
    updateTitle();
    log::info("Saved {}", pathToUtf8(project.folder));
    addRecentProject(project.folder, projectDisplayName(project));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Play testing

void Editor::play() {
    if (isPlaying()) return;
    // The play test runs the scripts as typed so far.
    takeScriptEdits();
    // A drag under way belongs to the edited game, which the play test must not change.
    cancelViewportGestures();
    log::info("Playing");
    // The edit camera is stored before the game can move it; stopPlay() puts it back.
    playing.editCamera = viewport.camera;
    // The test runs on a clone, so whatever scripts or the player change is gone when the test
    // ends. The typed script text has to be in the model before this line.
    playing.test = PlayTest{makeLocalSession(project.dataModel->clone(), "Player1"), false};
    // The game shows at once, also when a script was in front.
    showCentre(Panel::Viewport);
    // Made at the first play and kept afterwards; stopPlay() just silences it. That is why the
    // folder and the source are set again for each test.
    if (!playing.sound) playing.sound = makeSoundSystem();
    playing.sound->setAssetsFolder(project.folder.empty() ? fs::path() : project.folder / "assets");
    playing.sound->setAssetSource(hub.assetSource.get());
    updateTitle();
}

// Can be called at any time: without a play test it does nothing, so replaceProject() and the
// update dialog need not check.
void Editor::stopPlay() {
    if (!isPlaying()) return;
    if (playing.sound) playing.sound->stopAll();
    cancelViewportGestures();
    playing.guiPointer.pressed.reset();
    playing.guiPointer.overGui = false;
    playing.inputForwarded = false;
    playing.followCharacter = false;
    // Ends the session. Sounds and gestures that may refer to its model are stopped above, and the
    // title is rebuilt below, where isPlaying() has its new answer.
    playing.test.reset();
    viewport.camera = playing.editCamera;
    updateTitle();
    log::info("Stopped");
}

void Editor::setPlayView(bool showServer) {
    // Choosing the view already shown changes nothing, so held keys are not released for it.
    if (!playing.test || playing.test->showServer == showServer) return;
    if (showServer) {
        // Nothing steers the character from the Server view: it must not keep running.
        if (playing.test->session->client) playing.test->session->client->input = MoveInput{};
        // Clearing the movement alone is not enough: keys and buttons the game's scripts believe
        // to be held have to be released too.
        releasePlayInput();
        playing.followCharacter = false;
    }
    playing.test->showServer = showServer;
}

void Editor::releasePlayInput() {
    // The editor's own pointer state is reset even when there is no client; the steps below need
    // its data model.
    playing.guiPointer.pressed.reset();
    playing.guiPointer.overGui = false;
    playing.inputForwarded = false;
    if (!playing.test || !playing.test->session->client || !playing.test->session->client->dataModel) return;
    auto input = std::dynamic_pointer_cast<UserInputService>(
        playing.test->session->client->dataModel->getService("UserInputService"));
    // The service keeps its own record of held input, and the key release may never reach it once
    // input is no longer forwarded.
    if (input) input->releaseAll();
}

// ---------------------------------------------------------------------------------------------
// Commands and panels

void Editor::drawOutput() {
    if (!beginPanel(Panel::Output)) {
        // Needed on this path too, because beginPanel() can return false after it has begun a
        // window.
        endPanel();
        return;
    }
    if (ImGui::SmallButton("Clear")) output.lines.clear();
    ImGui::Separator();
    if (ImGui::BeginChild("Lines", ImVec2(0, 0), ImGuiChildFlags_None, ImGuiWindowFlags_HorizontalScrollbar)) {
        const float scrollY = ImGui::GetScrollY();
        const float scrollMaxY = ImGui::GetScrollMaxY();
        const ImVec4 textColour = ImGui::GetStyleColorVec4(ImGuiCol_Text);
        output.lines.read([&](const std::deque<LogLine>& lines, bool& scrollToBottom) {
            ImGuiListClipper clipper;
            // Draws just the visible lines: of 10,000 with 20 in view, about 20 are laid out. This
            // relies on equal line heights, so long lines scroll sideways instead of wrapping.
            clipper.Begin(static_cast<int>(lines.size()));
            while (clipper.Step()) {
                for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                    const LogLine& line = lines[static_cast<std::size_t>(i)];
                    const LevelColour c = logLevelColour(line.level);
                    ImGui::PushStyleColor(ImGuiCol_Text, c.useTextColour ? textColour : ImVec4(c.r, c.g, c.b, c.a));
                    // Given as a start and an end, and not as a format, so a percent sign in a
                    // message is shown as it is.
                    ImGui::TextUnformatted(line.text.data(), line.text.data() + line.text.size());
                    ImGui::PopStyleColor();
                }
            }
            // New lines are followed only if the view was already at the bottom. With a maximum of
            // 500, a position of 499.5 follows and 300 stays where the user is reading.
            if (scrollToBottom && scrollY >= scrollMaxY - 1) ImGui::SetScrollHereY(1.0f);
            // Cleared even when the view did not follow, so an old request cannot pull the user
            // down later.
            scrollToBottom = false;
        });
    }
    ImGui::EndChild();
    endPanel();
}

}  // namespace orvane::editor
