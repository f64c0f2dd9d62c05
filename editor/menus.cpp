// The main menu bar, the ribbon, the keyboard shortcuts and the "Keyboard Shortcuts" window. None
// of them keeps state of its own: each frame they read the editor's members to decide what is
// enabled or highlighted, and call the editor's commands.

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "editor/editor.h"
#include "editor/icons.h"
#include "editor/menus.h"

namespace orvane::editor {

namespace {

// The button calls below pass their icon as a plain int, so they convert it here.
constexpr int icon(IconKind kind) { return static_cast<int>(kind); }

// Controls of one ribbon tab follow each other on one line; a separator ends a group.
class RibbonRow {
public:
    // Called before each control, not after it. The first call of a row only sets the flag, so
    // that control starts the line; a second control gets SameLine first and lands beside it.
    void next() {
        if (sameLine_) ImGui::SameLine();
        sameLine_ = true;
    }
    // The drawn separator ends with its own SameLine, so the flag is cleared. Otherwise next()
    // would call SameLine again and replace the wide gap after the line with the default spacing.
    void separator() {
        drawRibbonSeparator();
        sameLine_ = false;
    }

private:
    // False while the next control needs no SameLine: at the start of a row, and right after a
    // separator, which has already placed the cursor.
    bool sameLine_ = false;
};

// A menu, list or question is open, or was on show in the last frame (Escape closes it before the
// frame's keys are handled here).
bool popupShown() {
    // AnyPopupId makes the name irrelevant: this asks for any popup open at the current level, so
    // call it outside popups.
    if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) return true;
    // A popup that Escape has just closed is no longer on the open stack, but its window was still
    // active last frame. Without this loop the same key press would go on to clear the selection.
    for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if ((window->Flags & ImGuiWindowFlags_Popup) && window->WasActive) return true;
    }
    return false;
}

}  // namespace

void drawRibbonSeparator() {
    // All vertical sizes follow the font size. At 16 pixels the line runs from 4.8 to 48 below the
    // cursor, inside a reserved box 51.2 high.
    const float f = ImGui::GetFontSize();
    ImGui::SameLine(0, 0.6f * f);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(p.x, p.y + 0.3f * f), ImVec2(p.x, p.y + 3.0f * f),
                                        ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
    // Lines on the draw list take no room in the layout, so this invisible item reserves it and
    // gives the following SameLine something to continue from.
    ImGui::Dummy(ImVec2(1.0f, 3.2f * f));
    ImGui::SameLine(0, 0.6f * f);
}

float clampStep(float value, float low, float high) {
    // Written as a negation because comparisons with NaN are false: NaN enters here and becomes
    // low, whereas "value < low" would let it through to std::min. With limits 0.01 and 100, 0
    // gives 0.01 and 250 gives 100.
    if (!(value >= low)) return low;
    return std::min(value, high);
}

const char* moveStepFormat(float step) {
    // Compares the rounded text, not the number, so the unit agrees with what is displayed: 1.04
    // shows as 1 and reads "stud", 0.96 keeps its digits and reads "studs". Both results are
    // literals, so the pointer outlives the temporary string.
    return fmt::format("{:.2g}", step) == "1" ? "%.2g stud" : "%.2g studs";
}

void Editor::startRename() {
    const InstancePtr primary = primarySelection();
    // F2 arrives here without the menu's enabled check, so an empty selection has to be a no-op.
    if (!primary) return;
    // Nothing is renamed yet: the id, the text to start from and the focus request are left in the
    // explorer's state for it to act on.
    explorer.renameId = primary->id();
    explorer.renameBuffer = primary->name();
    explorer.focusRename = true;
}

// ---------------------------------------------------------------------------------------------
// Keys

void Editor::handleShortcuts() {
    // The checks run from widest to narrowest: save, then a stop for text input, a stop for
    // popups, the Ctrl chords, and last the plain keys. A new key belongs after the last stop that
    // should block it.
    const ImGuiIO& io = ImGui::GetIO();
    const bool ctrl = io.KeyCtrl;
    const bool shift = io.KeyShift;
    // The false turns off key repeat, so holding Ctrl+V pastes once and holding F5 does not flip
    // between play and stop.
    auto pressed = [](ImGuiKey key) { return ImGui::IsKeyPressed(key, false); };

    // Saving works from anywhere, also while typing, where a press may come and go within a frame.
    // It runs at the end of the frame, once the code has taken what was typed before it.
    static constexpr ImGuiKey kSaveKey[] = {ImGuiKey_S};
    // Each step carries its own modifiers, which are used here instead of io's. The first matching
    // step wins, so several presses within one frame leave one request.
    for (const KeyboardStep& step : keyboardStepsThisFrame(kSaveKey, false)) {
        // AltGr can report as Ctrl+Alt, so a step with Alt is typing rather than a save.
        if (!step.ctrl || step.alt) continue;
        saveRequest_ = step.shift ? SaveRequest::SaveAs : SaveRequest::Save;
        break;
    }
    // A focused text field uses many of the same keys, such as Ctrl+C, Delete and F, so they must
    // not also act on the selection.
    if (io.WantTextInput) return;
    // An open menu or dialog has the keys too: Escape closes it without also selecting nothing,
    // and Delete never reaches the game behind a question.
    if (popupShown()) return;

    // This branch returns at its end, so the plain keys below do not fire with Ctrl held: Ctrl+F
    // does not frame the selection. The tests are separate ifs, so two keys pressed in one frame
    // both run.
    if (ctrl) {
        if (pressed(ImGuiKey_N)) requestAction(NewProjectAction);
        if (pressed(ImGuiKey_O)) requestAction(OpenProjectAction);
        if (pressed(ImGuiKey_Z)) {
            if (shift) redo();
            else undo();
        }
        if (pressed(ImGuiKey_Y)) redo();
        // Unlike the menu entries, which are greyed out, these calls come without a check of the
        // selection or the clipboard, so the commands can be reached with either one empty.
        if (pressed(ImGuiKey_C)) copySelection();
        if (pressed(ImGuiKey_X)) cut();
        // The flag chooses the target: with Shift this is the menu's Paste Into, without it the
        // plain Paste.
        if (pressed(ImGuiKey_V)) paste(shift);
        if (pressed(ImGuiKey_D)) duplicate();
        if (pressed(ImGuiKey_G)) group();
        if (pressed(ImGuiKey_U)) ungroup();
        if (pressed(ImGuiKey_A)) selectAll();
        if (pressed(ImGuiKey_L)) viewport.localAxes = !viewport.localAxes;
        // While parts slide over a surface, the drag itself turns them.
        if (viewport.mouseMode != MouseMode::DraggingParts) {
            // The argument is the axis: Y turns the selection about the vertical, X in the next
            // line tips it over.
            if (pressed(ImGuiKey_R)) turnSelection(Vec3{0, 1, 0});
            if (pressed(ImGuiKey_T)) turnSelection(Vec3{1, 0, 0});
        }
        if (pressed(ImGuiKey_1)) viewport.tool = Tool::Select;
        if (pressed(ImGuiKey_2)) viewport.tool = Tool::Move;
        if (pressed(ImGuiKey_3)) viewport.tool = Tool::Scale;
        if (pressed(ImGuiKey_4)) viewport.tool = Tool::Rotate;
        return;
    }

    // One condition for both keys, so pressing them in the same frame deletes once.
    if (pressed(ImGuiKey_Delete) || pressed(ImGuiKey_Backspace)) deleteSelection();
    if (pressed(ImGuiKey_F5)) {
        // F5 alone toggles, while Shift+F5 asks for a stop even when nothing is playing and so
        // cannot start a session by accident.
        if (shift || isPlaying()) stopPlay();
        else play();
    }
    if (pressed(ImGuiKey_F2)) startRename();
    // While play follows the character, Escape and F leave the selection and the view alone. F
    // also waits until a camera drag is over, so the view does not jump in the middle of it.
    if (pressed(ImGuiKey_Escape) && !playing.followCharacter) select(nullptr);
    if (pressed(ImGuiKey_F) && !viewport.cameraDragging && !playing.followCharacter) focusSelection();
}

// ---------------------------------------------------------------------------------------------
// Menus

void Editor::drawMenuBar() {
    // When this returns false the bar was not begun, and EndMainMenuBar must not be called.
    if (!ImGui::BeginMainMenuBar()) return;
    // Both flags are read once, before any entry is drawn. A command chosen further down changes
    // what is enabled from the next frame on.
    const bool hasSelection = primarySelection() != nullptr;
    const bool canPaste = !clipboard.empty();

    if (ImGui::BeginMenu("File")) {
        // The shortcut text in a menu entry is only displayed; ImGui does not act on it. Changing
        // a key means changing handleShortcuts, this text, the ribbon's tooltip and ShortcutRows
        // together.
        if (ImGui::MenuItem("New Project", "Ctrl+N")) requestAction(NewProjectAction);
        if (ImGui::MenuItem("Open Project...", "Ctrl+O")) requestAction(OpenProjectAction);
        ImGui::Separator();
        if (ImGui::MenuItem("Save", "Ctrl+S")) save();
        if (ImGui::MenuItem("Save As...", "Ctrl+Shift+S")) saveAs();
        ImGui::Separator();
        if (ImGui::MenuItem("Publish to Hub...")) openPublishWindow();
        if (ImGui::MenuItem("Asset Manager...")) hub.assetManager.open = true;
        ImGui::Separator();
        if (ImGui::MenuItem("Exit")) requestAction(ExitAction);
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Edit")) {
        // The next step's name is asked for only when the stack holds one. Whether the entry is
        // enabled is canUndo()'s answer, not the stack's.
        const std::string undoLabel = history.undoStack.empty() ? "Undo" : "Undo " + history.nextUndo();
        const std::string redoLabel = history.redoStack.empty() ? "Redo" : "Redo " + history.nextRedo();
        if (ImGui::MenuItem(undoLabel.c_str(), "Ctrl+Z", false, canUndo())) undo();
        if (ImGui::MenuItem(redoLabel.c_str(), "Ctrl+Y", false, canRedo())) redo();
        ImGui::Separator();
        if (ImGui::MenuItem("Cut", "Ctrl+X", false, hasSelection)) cut();
        if (ImGui::MenuItem("Copy", "Ctrl+C", false, hasSelection)) copySelection();
        if (ImGui::MenuItem("Paste", "Ctrl+V", false, canPaste)) paste(false);
        // Needs both something to paste and a selected target; plain Paste above needs only the
        // clipboard.
        if (ImGui::MenuItem("Paste Into", "Ctrl+Shift+V", false, hasSelection && canPaste)) paste(true);
        if (ImGui::MenuItem("Duplicate", "Ctrl+D", false, hasSelection)) duplicate();
        if (ImGui::MenuItem("Delete", "Del", false, hasSelection)) deleteSelection();
        ImGui::Separator();
        if (ImGui::MenuItem("Group", "Ctrl+G", false, hasSelection)) group();
        if (ImGui::MenuItem("Ungroup", "Ctrl+U", false, hasSelection)) ungroup();
        if (ImGui::MenuItem("Select All", "Ctrl+A")) selectAll();
        if (ImGui::MenuItem("Rename", "F2", false, hasSelection)) startRename();
        ImGui::Separator();
        if (ImGui::MenuItem("Focus Selection", "F", false, hasSelection)) focusSelection();
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Insert")) {
        for (const char* className : InsertableClasses) {
            // The icon is an item of its own, drawn first, and SameLine puts the entry beside it.
            // The 0 passed to insert is the shape index, which the ribbon's shape buttons vary.
            drawClassIcon(classIconKind(className), false);
            ImGui::SameLine();
            if (ImGui::MenuItem(className)) insert(className, 0);
        }
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("View")) {
        // Given a pointer, the entry shows a check mark and flips the flag itself, so no return
        // value is handled. The ribbon's View tab toggles the same three flags.
        ImGui::MenuItem("Explorer", nullptr, &explorer.shown);
        ImGui::MenuItem("Properties", nullptr, &properties.shown);
        ImGui::MenuItem("Output", nullptr, &output.shown);
        ImGui::Separator();
        if (ImGui::MenuItem("Reset Layout")) {
            // Hidden panels are shown again first, then the rearranging is requested through a
            // flag. The ribbon's "Reset layout" repeats these two statements, so keep both in
            // step.
            explorer.shown = properties.shown = output.shown = true;
            resetLayout = true;
        }
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Help")) {
        ImGui::BeginDisabled();
        ImGui::Text("Orvane %s", kEditorVersion);
        ImGui::EndDisabled();
        if (ImGui::MenuItem("Keyboard Shortcuts")) showShortcuts = true;
        if (ImGui::MenuItem("Check for updates", nullptr, false, updater.enabled)) {
            // The dialog opens in the same frame as the check starts, whatever the check finds.
            updater.check();
            showUpdateDialog = true;
        }
        ImGui::EndMenu();
    }
    // Copied once so that the four comparisons look at one value. The release is tested first
    // because the label reads its version.
    const std::int32_t state = updater.state;
    if (updater.release && (state == 3 || state == 4 || state == 5 || state == 7)) {
        const std::string label = "Update to " + updater.release->version;
        // Right-aligns the entry by leaving room for its text and four frame paddings: in a window
        // 1200 wide, a label of 100 with padding 4 starts at 1084.
        ImGui::SetCursorPosX(ImGui::GetWindowWidth() - ImGui::CalcTextSize(label.c_str()).x -
                             4 * ImGui::GetStyle().FramePadding.x);
        // The colour must be popped right after the entry, or it would tint everything drawn
        // later.
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.45f, 0.75f, 1.0f, 1.0f));
        if (ImGui::MenuItem(label.c_str())) showUpdateDialog = true;
        ImGui::PopStyleColor();
    }
    ImGui::EndMainMenuBar();
}

// ---------------------------------------------------------------------------------------------
// Ribbon

void Editor::drawRibbon() {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float f = ImGui::GetFontSize();
    // One tab row, 3.4 font sizes for the controls, the padding above and below, and one gap
    // between tabs and controls. The separator's 3.2 font sizes have to fit in that middle part.
    const float height = ImGui::GetFrameHeight() + 3.4f * f + 2 * style.WindowPadding.y + style.ItemSpacing.y;
    if (!ImGui::BeginChild("##ribbon", ImVec2(0, height), ImGuiChildFlags_AlwaysUseWindowPadding,
                           ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                               ImGuiWindowFlags_NoSavedSettings)) {
        // A child window needs its EndChild even when BeginChild returned false, unlike the menu
        // bar and the tabs.
        ImGui::EndChild();
        return;
    }
    const bool hasSelection = primarySelection() != nullptr;
    // Remembered before the tabs move the cursor, so that Undo and Redo can be placed back on this
    // height at the end.
    const float tabsY = ImGui::GetCursorPosY();

    // Shared by the Home and Model tabs. The row comes by reference, so the buttons continue the
    // caller's line and leave its state right for what follows.
    auto toolGroup = [this](RibbonRow& row) {
        struct ToolButton {
            const char* label;
            IconKind icon;
            const char* tooltip;
            Tool value;
        };
        static constexpr ToolButton kTools[] = {
            {"Select", IconKind::Select, "Select (Ctrl+1)", Tool::Select},
            {"Move", IconKind::Move, "Move (Ctrl+2)", Tool::Move},
            {"Scale", IconKind::Scale, "Scale (Ctrl+3): drag a face's handle; Ctrl both sides, Shift evenly",
             Tool::Scale},
            {"Rotate", IconKind::Rotate, "Rotate (Ctrl+4)", Tool::Rotate},
        };
        for (const ToolButton& button : kTools) {
            row.next();
            // The highlight compares against the single current tool, so choosing one button
            // releases the previous one by itself.
            if (iconButton(button.label, icon(button.icon), viewport.tool == button.value, true, button.tooltip)) {
                viewport.tool = button.value;
            }
        }
    };
    auto playGroup = [this](RibbonRow& row) {
        row.next();
        if (!isPlaying()) {
            // The group returns even when play() has just started a session, so Stop, Client and
            // Server appear from the next frame.
            if (iconButton("Play", icon(IconKind::Play), false, true, "Play (F5)")) play();
            return;
        }
        if (iconButton("Stop", icon(IconKind::Stop), false, true, "Stop (Shift+F5)")) stopPlay();
        // The Stop button may have ended the session a moment ago, and the buttons below
        // dereference playing.test.
        if (!isPlaying()) return;
        row.next();
        // Client and Server show the two values of one flag, so exactly one of them is
        // highlighted.
        if (iconButton("Client", icon(IconKind::Client), !playing.test->showServer, true, "Show the player's side")) {
            setPlayView(false);
        }
        row.next();
        if (iconButton("Server", icon(IconKind::Server), playing.test->showServer, true, "Show the server's side")) {
            setPlayView(true);
        }
    };

    if (ImGui::BeginTabBar("##ribbon-tabs")) {
        if (ImGui::BeginTabItem("Home")) {
            // A new row for each tab and frame, so the first control starts its own line instead
            // of following the tab labels.
            RibbonRow row;
            row.next();
            if (iconButton("Paste", icon(IconKind::Paste), false, !clipboard.empty(), "Paste (Ctrl+V)")) paste(false);
            row.next();
            if (iconButton("Copy", icon(IconKind::Copy), false, hasSelection, "Copy (Ctrl+C)")) copySelection();
            row.next();
            if (iconButton("Cut", icon(IconKind::Cut), false, hasSelection, "Cut (Ctrl+X)")) cut();
            row.next();
            if (iconButton("Duplicate", icon(IconKind::Duplicate), false, hasSelection, "Duplicate (Ctrl+D)")) {
                duplicate();
            }
            row.separator();
            toolGroup(row);
            row.separator();

            row.next();
            // The group makes the checkbox and the two fields below it count as one item. The next
            // SameLine then places Collisions beside the whole block, not beside its second line.
            ImGui::BeginGroup();
            ImGui::Checkbox("Snap to grid", &viewport.snap);
            ImGui::BeginDisabled(!viewport.snap);
            ImGui::SetNextItemWidth(4 * f);
            // The two zeros hide the field's plus and minus buttons.
            ImGui::InputFloat("##move-step", &viewport.moveStep, 0, 0, moveStepFormat(viewport.moveStep));
            // Runs whenever this tab is drawn, not only after an edit: a typed 0 becomes 0.01 and
            // 500 becomes 100.
            viewport.moveStep = clampStep(viewport.moveStep, 0.01f, 100.0f);
            // Refers to the item drawn last, so it must stay directly behind its field.
            // AllowWhenDisabled keeps the explanation available while snapping is off.
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
                ImGui::SetTooltip("How far moves and resizes snap");
            }
            ImGui::SameLine();
            ImGui::SetNextItemWidth(4 * f);
            ImGui::InputFloat("##rotate-step", &viewport.rotateStep, 0, 0, "%.3g deg");
            viewport.rotateStep = clampStep(viewport.rotateStep, 0.1f, 180.0f);
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("How far turns snap");
            ImGui::EndDisabled();
            ImGui::EndGroup();

            row.next();
            if (iconButton("Collisions", icon(IconKind::Collisions), viewport.collisions, true,
                           "Moved parts stop instead of overlapping others")) {
                viewport.collisions = !viewport.collisions;
            }
            row.next();
            // Label and icon show the axes in use now, and a click switches to the other kind; the
            // button is not highlighted in either state.
            if (iconButton(viewport.localAxes ? "Local" : "World",
                           icon(viewport.localAxes ? IconKind::Local : IconKind::World), false, true,
                           "Move and rotate along the world's axes or the part's own (Ctrl+L)")) {
                viewport.localAxes = !viewport.localAxes;
            }
            row.separator();
            row.next();
            if (iconButton("Part", icon(IconKind::Block), false, true, "Insert a block")) insert("Part", 0);
            row.separator();
            playGroup(row);
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Model")) {
            RibbonRow row;
            toolGroup(row);
            row.separator();
            row.next();
            if (iconButton("Group", icon(IconKind::Group), false, hasSelection, "Group into a Model (Ctrl+G)")) group();
            row.next();
            if (iconButton("Ungroup", icon(IconKind::Ungroup), false, hasSelection, "Ungroup (Ctrl+U)")) ungroup();
            row.next();
            if (iconButton("Anchor", icon(IconKind::Anchor), false, hasSelection,
                           "Anchor the selected parts, or free them")) {
                toggleAnchored();
            }
            row.separator();
            struct ShapeButton {
                const char* label;
                IconKind icon;
            };
            static constexpr ShapeButton kShapes[] = {
                {"Block", IconKind::Block}, {"Ball", IconKind::Ball},
                {"Cylinder", IconKind::Cylinder}, {"Wedge", IconKind::Wedge}};
            // The index itself is passed to insert as the shape, so the table's order carries
            // meaning: 0 Block, 1 Ball, 2 Cylinder, 3 Wedge. A new row also needs the loop's limit
            // raised.
            for (int shape = 0; shape < 4; ++shape) {
                row.next();
                if (iconButton(kShapes[shape].label, icon(kShapes[shape].icon), false, true, "Insert a part")) {
                    insert("Part", shape);
                }
            }
            row.next();
            if (iconButton("Accessory", icon(IconKind::Accessory), false, true,
                           "Insert an accessory on a character dummy")) {
                insert("Accessory", 0);
            }
            row.separator();
            row.next();
            if (iconButton("Assets", icon(IconKind::Assets), false, true, "Asset Manager"))
                hub.assetManager.open = true;
            row.next();
            if (iconButton("Publish", icon(IconKind::Publish), false, true, "Publish to the hub")) openPublishWindow();
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Test")) {
            RibbonRow row;
            playGroup(row);
            row.separator();
            for (int players = 1; players <= 4; ++players) {
                row.next();
                // Gives "1 player", then "2 players" up to "4 players". The string is kept in a
                // local because the button takes only a pointer to it.
                const std::string label = fmt::format("{} player{}", players, players == 1 ? "" : "s");
                if (iconButton(label.c_str(), icon(IconKind::Players), false, true,
                               "Run a local server with player windows")) {
                    startLocalTest(players);
                }
            }
            row.next();
            // Enabled while the list holds an entry; whether those processes still run is not
            // asked here.
            if (iconButton("Stop server", icon(IconKind::Server), false, !localTest.processes.empty(),
                           "Stop the local server and its players")) {
                stopLocalTest();
            }
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("View")) {
            RibbonRow row;
            row.next();
            if (iconButton("Explorer", icon(IconKind::Explorer), explorer.shown, true, nullptr)) {
                explorer.shown = !explorer.shown;
            }
            row.next();
            if (iconButton("Properties", icon(IconKind::Properties), properties.shown, true, nullptr)) {
                properties.shown = !properties.shown;
            }
            row.next();
            if (iconButton("Output", icon(IconKind::Output), output.shown, true, nullptr)) output.shown = !output.shown;
            row.separator();
            row.next();
            if (iconButton("Shortcuts", icon(IconKind::Keyboard), showShortcuts, true, nullptr)) {
                showShortcuts = !showShortcuts;
            }
            row.next();
            if (iconButton("Reset layout", icon(IconKind::ResetLayout), false, true, nullptr)) {
                explorer.shown = properties.shown = output.shown = true;
                resetLayout = true;
            }
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }

    // Undo and Redo at the right end, level with the tabs and no taller than their row, so they stay
    // above the line under the tabs.
    const float small = ImGui::GetFrameHeight() - 2;
    // Leaves room for the right padding, two square buttons and the gap between them: width 1000,
    // padding 8, buttons of 20 and spacing 8 give 944. This comes after the tab bar, so the pair
    // shows on every tab.
    ImGui::SetCursorPos(ImVec2(ImGui::GetWindowWidth() - style.WindowPadding.x - 2 * small - style.ItemSpacing.x, tabsY));
    if (smallIconButton("Undo", icon(IconKind::Undo), canUndo(), "Undo (Ctrl+Z)", small)) undo();
    ImGui::SameLine();
    if (smallIconButton("Redo", icon(IconKind::Redo), canRedo(), "Redo (Ctrl+Y)", small)) redo();
    ImGui::EndChild();
}

// ---------------------------------------------------------------------------------------------
// Shortcuts window

void Editor::drawShortcuts() {
    if (!showShortcuts) return;
    const float f = ImGui::GetFontSize();
    // Size and position apply only the first time; after that the window's saved placement wins.
    // The pivot of one half centres the window on the point given.
    ImGui::SetNextWindowSize(ImVec2(26 * f, 30 * f), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
    // The pointer gives the window a close button that clears the flag, so the next frame returns
    // at the top.
    if (ImGui::Begin("Keyboard Shortcuts", &showShortcuts)) {
        if (ImGui::BeginTable("##shortcuts", 2, ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg)) {
            // The keys column starts as wide as its longest entry, so keys are read whole; the
            // actions take the rest and wrap.
            float keysWidth = 0;
            for (const ShortcutRow& row : ShortcutRows) keysWidth = std::max(keysWidth, ImGui::CalcTextSize(row.keys).x);
            const float padding = 4 * ImGui::GetStyle().CellPadding.x;  // both columns' inner sides
            // The two widths act as weights that share the table's width. With keys 200, cell
            // padding 4 and 600 available, rest is 600 - 200 - 32 = 368. In a narrow window the
            // lower limit makes the columns equal, so the weight cannot drop to zero or below.
            const float rest = std::max(keysWidth, ImGui::GetContentRegionAvail().x - keysWidth - 2 * padding);
            ImGui::TableSetupColumn("keys", ImGuiTableColumnFlags_WidthStretch, keysWidth);
            ImGui::TableSetupColumn("action", ImGuiTableColumnFlags_WidthStretch, rest);
            for (const ShortcutRow& row : ShortcutRows) {
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                // The text goes through "%s" so that a percent sign in a row would be printed, not
                // read as a format.
                ImGui::TextWrapped("%s", row.keys);
                ImGui::TableNextColumn();
                ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
                ImGui::TextWrapped("%s", row.action);
                ImGui::PopStyleColor();
            }
            ImGui::EndTable();
        }
    }
    // End is needed even when Begin returned false; EndTable above only when the table was begun.
    ImGui::End();
}

}  // namespace orvane::editor
