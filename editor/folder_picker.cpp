/*
 * Browses the file system in an immediate-mode dialog until one existing folder is chosen or the
 * dialog is cancelled. Each frame draw() turns clicks and typing into calls to open, up,
 * createFolder, choose or cancel, and these change the state that the rest of the frame and the
 * next one show. Moving to another folder goes through open(), which replaces the listing and the
 * path text together, so the two agree. choose() and cancel() set finished_, which ends the modal
 * loop in runFolderPicker.
 */
#include "editor/folder_picker.h"


#include <algorithm>
#include <system_error>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "engine/files/recent_projects.h"
#include "render/ui/file_picker.h"
#include "render/renderer.h"
#include "render/ui/window.h"

namespace orvane::editor {

namespace fs = std::filesystem;

FolderBrowser::FolderBrowser(std::string title, const fs::path& start) : title_(std::move(title)) {
    // When even the nearest existing folder cannot be listed, the root is tried; a successful open
    // clears the error left by the first attempt.
    if (!open(nearestExistingFolder(start))) open("/");
}

bool FolderBrowser::open(const fs::path& requested) {
    FolderListing listing = listFolder(requested, false);
    // A failed listing changes the error text alone, so the folder on show, its subfolders and the
    // highlight stay usable.
    if (!listing.error.empty()) {
        error_ = std::move(listing.error);
        return false;
    }
    folder_ = std::move(listing.folder);
    subfolders_ = std::move(listing.folders);
    highlighted.clear();
    // Both copies are set to the same text, so a later difference between them tells choose() that
    // the user edited the field.
    pathText = shownPathText_ = pathToUtf8(folder_);
    error_.clear();
    return true;
}

void FolderBrowser::up() {
    // The root has no relative part and is its own parent, so going up from it does nothing.
    if (folder_.has_relative_path()) open(folder_.parent_path());
}

void FolderBrowser::choose() {
    fs::path chosen = folder_;
    if (!highlighted.empty()) chosen = folder_ / fs::path(highlighted);
    else if (pathText != shownPathText_) chosen = fs::path(pathText);
    std::error_code ec;
    // On failure finished_ stays false, which keeps the dialog open with the message showing.
    if (chosen.empty() || !fs::is_directory(chosen, ec)) {
        error_ = fmt::format("There is no folder {}", pathToUtf8(chosen));
        return;
    }
    result_ = fs::absolute(chosen, ec).lexically_normal();
    // Normalizing "/a/b/" keeps the trailing slash, which leaves an empty filename; taking the
    // parent then gives "/a/b". The root is left as it is.
    if (result_->has_relative_path() && result_->filename().empty()) result_ = result_->parent_path();
    finished_ = true;
}

void FolderBrowser::cancel() {
    result_.reset();
    finished_ = true;
}

bool FolderBrowser::createFolder(std::string_view name) {
    if (!acceptableEntryName(name)) {
        error_ = fmt::format("\"{}\" cannot be a folder name", name);
        return false;
    }
    std::error_code ec;
    const fs::path folder = folder_ / fs::path(std::string(name));
    // create_directory also returns false, without an error code, when the folder is already
    // there, so ec decides which message is shown.
    if (!fs::create_directory(folder, ec)) {
        error_ = ec ? fmt::format("Could not make the folder {}: {}", pathToUtf8(folder), ec.message())
                    : fmt::format("{} already exists", pathToUtf8(folder));
        return false;
    }
    open(folder_);
    // This has to follow open(), which relists the folder but also clears the highlight.
    highlighted = std::string(name);
    return true;
}

void FolderBrowser::draw() {
    if (!beginPickerWindow(title_, "folder-picker")) return;
    const ImGuiStyle& style = ImGui::GetStyle();

    // The path field keeps the keyboard focus when the folder it names opens.
    if (drawPickerPathRow(folder_, pathText, [this] { up(); }) && open(fs::path(pathText))) {
        ImGui::SetKeyboardFocusHere(-1);
    }

    // A negative child height leaves that much space at the bottom, here two rows for the status
    // and the buttons.
    const float footer = ImGui::GetFrameHeightWithSpacing() * 2 + style.ItemSpacing.y;
    if (ImGui::BeginChild("##folders", ImVec2(0, -footer), ImGuiChildFlags_Borders)) {
        // The double-clicked name is kept until the loop ends, because open() replaces the very
        // list being walked.
        std::string enter;
        for (const std::string& name : subfolders_) {
            const bool selected = name == highlighted;
            if (ImGui::Selectable(name.c_str(), selected, ImGuiSelectableFlags_AllowDoubleClick)) {
                highlighted = name;
                if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) enter = name;
            }
        }
        if (subfolders_.empty()) ImGui::TextDisabled("No folders here");
        if (!enter.empty()) open(folder_ / fs::path(enter));
    }
    ImGui::EndChild();

    drawPickerStatus(error_, pathToUtf8(highlighted.empty() ? folder_ : folder_ / fs::path(highlighted)));

    if (naming_) {
        ImGui::SetNextItemWidth(16 * ImGui::GetFontSize());
        if (ImGui::IsWindowAppearing() || ImGui::IsItemDeactivated()) ImGui::SetKeyboardFocusHere();
        const bool entered = ImGui::InputTextWithHint("##new-folder", "New folder name", &newFolderName,
                                                      ImGuiInputTextFlags_EnterReturnsTrue);
        ImGui::SameLine();
        // The button is tested first so that it is drawn even when Enter was pressed. A refused
        // name keeps the field and its text for another try.
        if ((ImGui::Button("Create") || entered) && createFolder(newFolderName)) {
            naming_ = false;
            newFolderName.clear();
        }
        ImGui::SameLine();
        if (ImGui::Button("Back")) naming_ = false;
    } else if (ImGui::Button("New Folder")) {
        naming_ = true;
        newFolderName.clear();
    }
    // Two captions, padding on both sides of each button, and the gap between them: the width
    // needed to right-align the pair.
    const float buttons = ImGui::CalcTextSize("Select Folder").x + ImGui::CalcTextSize("Cancel").x +
                          style.FramePadding.x * 4 + style.ItemSpacing.x;
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetContentRegionMax().x - buttons));
    if (ImGui::Button("Select Folder")) choose();
    ImGui::SameLine();
    // While a new folder is being named, Escape does not close the dialog.
    if (ImGui::Button("Cancel") || (!naming_ && ImGui::IsKeyPressed(ImGuiKey_Escape, false))) cancel();
    ImGui::End();
}

std::optional<fs::path> runFolderPicker(Window& window, Renderer& renderer, std::string_view title,
                                        const fs::path& start) {
    FolderBrowser browser{std::string(title), start};
    runModalInterface(window, renderer, [&] { browser.draw(); }, [&] { return browser.finished(); },
                      [&] { browser.cancel(); });
    return browser.finished() ? browser.result() : std::nullopt;
}

}  // namespace orvane::editor
