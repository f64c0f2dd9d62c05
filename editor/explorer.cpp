// The Explorer panel: the shown game's instance tree, one row per instance, with selection,
// renaming, drag and drop re-parenting, insert menus and the editing commands.
//
// The rows of the whole open tree are listed first (cheap: pointers and depths); only the rows in
// view are drawn. Commands chosen in the panel run after the rows are drawn, so the listed rows stay
// valid for the whole frame, and nothing but persistent ids is kept from one frame to the next.

#include "editor/explorer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "editor/editor.h"
#include "editor/icons.h"
#include "engine/core/datamodel.h"
#include "engine/core/humanoid.h"
#include "engine/core/log.h"
#include "engine/core/reflection.h"
#include "engine/core/script.h"

namespace orvane::editor {

namespace {

// Drag source and drop target must use the same tag, since ImGui hands over a payload only when
// the types match.
constexpr const char* kPayloadType = "ORVANE_INSTANCE";

}  // namespace

// Searches depth first and stops at the first hit. An instance matches through its own name or
// class name or through any descendant, so the ancestors of a match match as well.
bool matchesFilter(const Instance& instance, std::string_view filter) {
    std::function<bool(const Instance&)> matches = [&](const Instance& node) {
        if (containsIgnoringCase(node.name(), filter) || containsIgnoringCase(node.className(), filter)) return true;
        for (const InstancePtr& child : node.children()) {
            if (matches(*child)) return true;
        }
        return false;
    };
    return matches(instance);
}

// The ids from the anchor's row to the clicked row, both included, in list order whichever comes
// first: anchor at row 5 and a click on row 2 give rows 2, 3, 4 and 5. Empty when there is no
// anchor, when the anchor is not among the listed rows (under a closed parent, for example) or
// when the clicked index is out of range.
std::vector<std::string> rangeIds(const std::vector<ExplorerRow>& rows, std::string_view anchorId,
                                  std::size_t clicked) {
    std::vector<std::string> ids;
    if (anchorId.empty() || clicked >= rows.size()) return ids;
    // The row count stands for "anchor not found", as no valid index can equal it.
    std::size_t from = rows.size();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].instance->id() == anchorId) {
            from = i;
            break;
        }
    }
    if (from == rows.size()) return ids;
    for (std::size_t i = std::min(from, clicked); i <= std::max(from, clicked); ++i) ids.push_back(rows[i].instance->id());
    return ids;
}

// Looks the ids up again in the viewed game and skips those that no longer exist. The anchor is
// saved first and put back after selectMany, so a further Shift-click measures its range from the
// same row.
void Editor::selectRange(const std::vector<std::string>& ids) {
    const std::string anchor = explorer.anchorId;
    const std::shared_ptr<DataModel> model = viewedModel();
    std::vector<InstancePtr> range;
    for (const std::string& id : ids) {
        if (InstancePtr found = findInstanceById(model, id)) range.push_back(std::move(found));
    }
    selectMany(range);
    explorer.anchorId = anchor;
}

// Lists the open rows, applies a pending reveal, draws the rows in view and then runs the command
// that a row or menu left behind. The order matters: the reveal must open ancestors before the
// rows are listed, or its row would be missing, and the command may change the tree, so it comes
// last.
void Editor::drawExplorer() {
    if (!beginPanel(Panel::Explorer)) {
        endPanel();
        return;
    }
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputTextWithHint("##filter", "Search", &explorer.filter);

    std::function<void()> command;  // what a row asked for; runs after the rows are drawn
    const std::shared_ptr<DataModel> game = viewedModel();
    if (ImGui::BeginChild("##tree") && game) {
        // Taken inside the child window, whose storage holds the open flags. drawExplorerRow
        // computes the same ids from the instance addresses in the same window, so a flag written
        // here opens the row there.
        ImGuiStorage* storage = ImGui::GetStateStorage();
        const std::string& filter = explorer.filter;

        // A reveal request opens the ancestors of its instance.
        InstancePtr reveal = explorer.revealId.empty() ? nullptr : findInstanceById(game, explorer.revealId);
        if (reveal) {
            // Starts at the parent, so the revealed instance itself is not opened, and stops below
            // the game, which has no row.
            for (InstancePtr at = reveal->parent(); at && at != game; at = at->parent()) {
                storage->SetInt(ImGui::GetID(at.get()), 1);
            }
        }
        listExplorerRows(
            *game, filter,
            [&](const Instance& node) {
                // Instances right below the game count as open until the user closes them, others
                // as closed. This default has to agree with the DefaultOpen flag in
                // drawExplorerRow, or arrows and listed rows would disagree.
                const bool service = node.parent().get() == game.get();
                return storage->GetInt(ImGui::GetID(&node), service ? 1 : 0) != 0;
            },
            explorer.rows);
        if (!filter.empty()) {
            // Every row shown while filtering opens, and stays open after the filter is cleared.
            for (const ExplorerRow& row : explorer.rows) {
                if (!row.instance->children().empty()) storage->SetInt(ImGui::GetID(row.instance), 1);
            }
        }

        // The clipper and the scroll position below both multiply by this height, so every row
        // must take up exactly one framed line.
        const float rowHeight = ImGui::GetFrameHeightWithSpacing();
        if (reveal) {
            for (std::size_t i = 0; i < explorer.rows.size(); ++i) {
                if (explorer.rows[i].instance == reveal.get()) {
                    // Puts the row in the middle of the window. With rows of 20 and a window of
                    // 220, row 30 scrolls to 600 - 100 = 500; row 3 would give 60 - 100 = -40,
                    // which is raised to 0.
                    ImGui::SetScrollY(std::max(0.0f, i * rowHeight - (ImGui::GetWindowHeight() - rowHeight) * 0.5f));
                    break;
                }
            }
        }

        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(explorer.rows.size()), rowHeight);
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                drawExplorerRow(*game, static_cast<std::size_t>(i), command);
            }
        }
        clipper.End();

        // Opens on a right click in the empty part of the tree only; over a row, the row's own
        // menu opens instead.
        if (ImGui::BeginPopupContextWindow("ExplorerBackground",
                                           ImGuiPopupFlags_MouseButtonRight | ImGuiPopupFlags_NoOpenOverItems)) {
            for (const char* className : InsertableClasses) {
                drawClassIcon(classIconKind(className), false);
                ImGui::SameLine();
                const std::string label = std::string("Insert ") + className;
                if (ImGui::MenuItem(label.c_str())) {
                    // The selection is cleared before the insert, so what was selected earlier has
                    // no say in it. The row menu's Insert keeps the selection.
                    command = [this, name = std::string(className)] {
                        select(nullptr);
                        insert(name, 0);
                    };
                }
            }
            if (ImGui::MenuItem("Paste", "Ctrl+V", false, !clipboard.empty())) command = [this] { paste(false); };
            ImGui::EndPopup();
        }
    }
    // ImGui needs this call even when BeginChild returned false, so it stands outside the if.
    ImGui::EndChild();
    // Cleared whether or not the instance was found, so a request works once. The early return for
    // an undrawn panel skips this, and the request then waits until the panel is drawn.
    explorer.revealId.clear();
    endPanel();
    // The rows hold plain pointers, so they go before the command can delete or move instances.
    // Commands carry shared references or ids instead.
    explorer.rows.clear();
    if (command) command();
}

// False for an instance still named after its class, where the text would only repeat the name. A
// width equal to the room still fits.
bool showsClassName(std::string_view name, std::string_view className, float room, float width) {
    return name != className && width <= room;
}

// Draws one row as a tree node with its icon, its context menu and either the rename field or the
// class name. Clicks, drops and most menu items only store a command for drawExplorer to run,
// which keeps the row list valid while the remaining rows are drawn.
void Editor::drawExplorerRow(DataModel& game, std::size_t index, std::function<void()>& command) {
    const ExplorerRow row = explorer.rows[index];
    Instance& x = *row.instance;
    const InstancePtr parent = x.parent();
    // A direct child of the game can be selected, dropped onto and pasted into, but not dragged,
    // cut, copied, duplicated, renamed, grouped or deleted here.
    const bool service = parent && parent.get() == &game;
    const bool editable = !service;
    const bool selected = isSelected(x);
    const bool renaming = !explorer.renameId.empty() && x.id() == explorer.renameId;

    // The open state lives in the tree's storage under the instance's address (see drawExplorer).
    const ImGuiID openId = ImGui::GetID(&x);
    // The list is flat and the nodes push no tree level (NoTreePushOnOpen), so the depth is turned
    // into indentation by hand.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + row.depth * ImGui::GetStyle().IndentSpacing);
    const float rowLeft = ImGui::GetCursorScreenPos().x;
    const float rowTop = ImGui::GetCursorScreenPos().y;

    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_FramePadding |
                               ImGuiTreeNodeFlags_SpanAvailWidth | ImGuiTreeNodeFlags_NoTreePushOnOpen;
    if (x.children().empty()) flags |= ImGuiTreeNodeFlags_Leaf;
    if (selected) flags |= ImGuiTreeNodeFlags_Selected;
    if (service) flags |= ImGuiTreeNodeFlags_DefaultOpen;

    const float fontSize = ImGui::GetFontSize();
    // Enough leading spaces to leave room for the icon drawn over the label. With font size 16 and
    // a space 5 wide, 16 / 5 + 1 = 4.2 gives 4 spaces, 20 wide.
    const int blanks = static_cast<int>(fontSize / ImGui::CalcTextSize(" ").x + 1.0f);
    std::string label(static_cast<std::size_t>(blanks), ' ');
    if (!renaming) label += x.name();
    ImGui::TreeNodeBehavior(openId, flags, label.c_str());
    const float labelOffset = ImGui::GetTreeNodeToLabelSpacing();
    drawIcon(ImGui::GetWindowDrawList(), classIconKind(x.className()),
             ImVec2(rowLeft + labelOffset, rowTop + ImGui::GetStyle().FramePadding.y), fontSize, false);

    // Commands get their own reference, so nothing of this frame's rows is used after it.
    const InstancePtr held = x.shared_from_this();

    // A click on the arrow only opens or closes the row and leaves the selection alone.
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left) && !ImGui::IsItemToggledOpen()) {
        const ImGuiIO& io = ImGui::GetIO();
        if (io.KeyShift && !explorer.anchorId.empty()) {
            std::vector<std::string> ids = rangeIds(explorer.rows, explorer.anchorId, index);
            if (!ids.empty()) command = [this, ids = std::move(ids)] { selectRange(ids); };
        } else if (io.KeyCtrl) {
            command = [this, held] { toggleSelected(held); };
        } else {
            command = [this, held] { select(held); };
        }
    }
    // The second press of a double click also counts as a click, so this replaces the command
    // stored just above; the first press has already done its selecting.
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && x.isA("BaseScript")) {
        command = [this, held] { openScript(std::dynamic_pointer_cast<BaseScript>(held)); };
    }

    if (editable && ImGui::BeginDragDropSource()) {
        // The payload is the id's bytes without a terminator; the drop side rebuilds the string
        // from DataSize.
        ImGui::SetDragDropPayload(kPayloadType, x.id().data(), x.id().size());
        // Dragging a selected row takes the whole selection along, dragging an unselected one
        // takes just that row. dropOnto decides by the same rule, so the count shown is what
        // moves.
        const std::size_t count = selected ? selectedRoots().size() : 1;
        if (count < 2) ImGui::TextUnformatted(x.name().c_str());
        else ImGui::Text("%zu items", count);
        ImGui::EndDragDropSource();
    }
    if (ImGui::BeginDragDropTarget()) {
        if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(kPayloadType)) {
            const std::string id(static_cast<const char*>(payload->Data), static_cast<std::size_t>(payload->DataSize));
            command = [this, id, held] { dropOnto(id, held); };
        }
        ImGui::EndDragDropTarget();
    }

    // Keeps the popup and rename field ids of different rows apart. It comes after the tree node,
    // whose id must stay based on the address alone to find its open flag.
    ImGui::PushID(static_cast<int>(index));
    if (ImGui::BeginPopupContextItem("##row")) {
        // Cut, Copy, Delete and the like work on the selection, so a right click outside it
        // selects this row first. A row already selected keeps the whole selection for the menu.
        if (ImGui::IsWindowAppearing() && !selected) select(held);
        if (ImGui::BeginMenu("Insert")) {
            for (const char* className : InsertableClasses) {
                drawClassIcon(classIconKind(className), false);
                ImGui::SameLine();
                if (ImGui::MenuItem(className)) command = [this, name = std::string(className)] { insert(name, 0); };
            }
            ImGui::EndMenu();
        }
        if (x.isA("BaseScript") && ImGui::MenuItem("Open Script")) {
            command = [this, held] { openScript(std::dynamic_pointer_cast<BaseScript>(held)); };
        }
        if (x.isA("Accessory") && ImGui::MenuItem("Upload Accessory...")) {
            command = [this, held] { hub.accessoryUpload.openFor(std::dynamic_pointer_cast<Accessory>(held)); };
        }
        ImGui::Separator();
        if (ImGui::MenuItem("Cut", "Ctrl+X", false, editable)) command = [this] { cut(); };
        if (ImGui::MenuItem("Copy", "Ctrl+C", false, editable)) command = [this] { copySelection(); };
        if (ImGui::MenuItem("Paste Into", "Ctrl+Shift+V", false, !clipboard.empty())) command = [this] { paste(true); };
        if (ImGui::MenuItem("Duplicate", "Ctrl+D", false, editable)) command = [this] { duplicate(); };
        // Sets state directly instead of storing a command. The renaming flag was read at the top
        // of this call, so the field appears from the next frame on.
        if (ImGui::MenuItem("Rename", "F2", false, editable)) {
            explorer.renameId = x.id();
            explorer.renameBuffer = x.name();
            explorer.focusRename = true;
        }
        if (ImGui::MenuItem("Group", "Ctrl+G", false, editable)) command = [this] { group(); };
        if (x.isA("Model") && ImGui::MenuItem("Ungroup", "Ctrl+U")) command = [this] { ungroup(); };
        if (ImGui::MenuItem("Delete", "Del", false, editable)) command = [this] { deleteSelection(); };
        ImGui::EndPopup();
    }

    ImGui::SameLine();
    if (renaming) {
        const ImGuiStyle& style = ImGui::GetStyle();
        // Starts the field past the arrow and icon, where the name would stand; the label was left
        // blank above for this.
        ImGui::SetCursorPosX(2 * style.ItemSpacing.x + labelOffset + fontSize + row.depth * style.IndentSpacing);
        ImGui::SetNextItemWidth(-FLT_MIN);
        // Focus is asked for once; repeating it each frame would pull the keyboard back whenever
        // the user tried to leave the field.
        if (explorer.focusRename) {
            ImGui::SetKeyboardFocusHere();
            explorer.focusRename = false;
        }
        const bool enter = ImGui::InputText("##rename", &explorer.renameBuffer,
                                            ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_EnterReturnsTrue);
        // Escape deactivates the field as well, so the key is checked separately to tell giving up
        // from finishing.
        if (enter || ImGui::IsItemDeactivated()) {
            const bool escape = ImGui::IsKeyPressed(ImGuiKey_Escape, false);
            const std::string newName = explorer.renameBuffer;
            command = [this, held, newName, escape] {
                // An empty or unchanged name sets nothing, but the rename mode ends in every case.
                if (!escape && held && !newName.empty() && newName != held->name()) {
                    if (const PropertyDescriptor* name = held->classDescriptor().findProperty("Name")) {
                        setProperty(held, *name, Value{newName});
                    }
                }
                explorer.renameId.clear();
            };
        }
    } else {
        // A class name cut off at the panel's edge reads as a different word: it shows whole or not
        // at all (the icon still tells the class).
        const std::string_view className = x.className();
        const float width = ImGui::CalcTextSize(className.data(), className.data() + className.size()).x;
        if (showsClassName(x.name(), className, ImGui::GetContentRegionAvail().x, width)) {
            // The length is passed along because a string_view need not end in a zero byte.
            ImGui::TextDisabled("%.*s", static_cast<int>(className.size()), className.data());
        } else {
            // Ends the line that SameLine kept open, so the next row does not land beside this
            // one.
            ImGui::NewLine();
        }
    }
    ImGui::PopID();
}

// Moves the dragged instance, or the whole selection when it is part of it, to the end of the
// target's children. The id is looked up anew because the drag may have started many frames ago;
// if the instance has gone since, nothing happens and no history entry is begun.
void Editor::dropOnto(const std::string& draggedId, const InstancePtr& target) {
    const std::shared_ptr<DataModel> game = viewedModel();
    const InstancePtr dragged = findInstanceById(game, draggedId);
    if (!dragged || !target) return;
    const std::vector<InstancePtr> moved = isSelected(*dragged) ? selectedRoots() : std::vector<InstancePtr>{dragged};
    history.begin("Move");
    for (const InstancePtr& instance : moved) {
        // A non-empty string means the move was refused. It is logged and the loop goes on, so one
        // refusal does not hold back the others and history.end() is still reached.
        if (std::string error = reparent(instance, target, Instance::kAppend); !error.empty()) log::error("{}", error);
    }
    history.end();
}

}  // namespace orvane::editor
