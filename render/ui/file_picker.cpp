/*
 * Shows a folder in a Dear ImGui dialog and turns the user's clicks and typing into one path or
 * none. FileBrowser holds the state: open replaces the listing on show through listFolder, while
 * choose and cancel set finished_ and result_, which end the dialog. Its draw runs once a frame
 * and calls these directly. runModalInterface repeats that frame until the browser has finished or
 * the window stops delivering messages, and the two run functions at the end tie a browser to that
 * loop and read its result.
 */
#include "render/ui/file_picker.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <system_error>
#include <thread>

#include <SDL.h>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "engine/files/recent_projects.h"
#include "render/ui/palette.h"
#include "render/ui/program_shell.h"
#include "render/renderer.h"
#include "render/ui/window.h"

namespace orvane {

namespace fs = std::filesystem;

namespace {

// Works byte by byte, so a multi-byte UTF-8 character is not folded as a whole. The cast to
// unsigned char is required: std::tolower is undefined for a negative char other than EOF.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The patterns of a list such as "*.png;*.jpg", trimmed.
std::vector<std::string> patternList(std::string_view patterns) {
    // For "*.png; *.jpg" (12 bytes) the first piece ends at 5 and the second starts at 6. No
    // further ';' is found, so min turns npos into 12, and start becomes 13, which ends the loop.
    // Blank pieces are dropped: ";;" gives an empty list, which matchesFilePatterns takes as no
    // filter.
    std::vector<std::string> list;
    std::size_t start = 0;
    while (start <= patterns.size()) {
        const std::size_t end = std::min(patterns.find(';', start), patterns.size());
        std::string_view one = patterns.substr(start, end - start);
        while (!one.empty() && one.front() == ' ') one.remove_prefix(1);
        while (!one.empty() && one.back() == ' ') one.remove_suffix(1);
        if (!one.empty()) list.emplace_back(one);
        start = end + 1;
    }
    return list;
}

// Names that differ in case alone compare as equal, and std::sort promises no order between those.
void sortNames(std::vector<std::string>& names) {
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    });
}

}  // namespace

fs::path nearestExistingFolder(const fs::path& start) {
    std::error_code ec;
    // The error_code overloads keep an unreadable path from throwing. The has_relative_path test
    // stops the climb at the root, whose parent is itself and would loop forever. A relative path
    // with no existing part ends up empty, so callers must cope with an empty result.
    fs::path folder = start.empty() ? fs::current_path(ec) : start;
    while (!folder.empty() && !fs::is_directory(folder, ec) && folder.has_relative_path()) folder = folder.parent_path();
    return folder;
}

bool acceptableEntryName(std::string_view name) {
    // Joined to a folder, "." and ".." would name that folder or its parent instead of a new
    // entry.
    if (name.empty() || name == "." || name == "..") return false;
    // Without the unsigned cast, UTF-8 bytes from 0x80 up would be negative where char is signed,
    // count as below 0x20 and rule out accented names.
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return c == '/' || c == '\0' || static_cast<unsigned char>(c) < 0x20; });
}

FolderListing listFolder(const fs::path& requested, bool withFiles, std::string_view patterns) {
    FolderListing listing;
    std::error_code ec;
    // The path is tidied as text, without resolving symbolic links. "/home/a/../b/" becomes
    // "/home/b/", and the trailing separator then goes too: the parent of "/home/b/" is "/home/b",
    // so going up once would otherwise seem to do nothing. The root has no relative part and keeps
    // its separator.
    listing.folder = fs::absolute(requested, ec).lexically_normal();
    if (listing.folder.has_relative_path() && listing.folder.filename().empty()) {
        listing.folder = listing.folder.parent_path();
    }
    // With skip_permission_denied, a folder the user may not read gives an empty listing, not an
    // error.
    fs::directory_iterator it(listing.folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        listing.error = fmt::format("Could not open {}: {}", pathToUtf8(listing.folder), ec.message());
        return listing;
    }
    // Incrementing with an error code does not throw. A failure part way ends the loop and keeps
    // the entries read so far, with error left empty.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = pathToUtf8(it->path().filename());
        if (name.empty() || name.front() == '.') continue;  // hidden entries stay hidden
        // Both type tests follow symbolic links, so a link to a folder is listed as a folder. An
        // entry whose type cannot be read fails both tests and is left out.
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            listing.folders.push_back(std::move(name));
        } else if (withFiles && it->is_regular_file(typeError) && matchesFilePatterns(name, patterns)) {
            listing.files.push_back(std::move(name));
        }
    }
    // Directory iteration comes in no particular order, so the lists are put in order here.
    sortNames(listing.folders);
    sortNames(listing.files);
    return listing;
}

bool beginPickerWindow(const std::string& title, const char* id) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float f = ImGui::GetFontSize();
    // Leaves at least 20 units free on each side. With a 13-unit font on a 1280 × 720 display the
    // window is 598 × 390; on a smaller display the first term of min takes over.
    const ImVec2 size(std::min(viewport->Size.x - 40, 46 * f), std::min(viewport->Size.y - 40, 30 * f));
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    // Dear ImGui takes a window's identity from what follows "###", so the visible title can
    // differ without making another window.
    const std::string windowName = title + "###" + id;
    if (!ImGui::Begin(windowName.c_str(), nullptr,
                      ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                          ImGuiWindowFlags_NoSavedSettings)) {
        // Dear ImGui wants End after Begin even when Begin returns false. Doing it here means a
        // caller calls End itself just when this function returns true.
        ImGui::End();
        return false;
    }
    return true;
}

bool drawPickerPathRow(const fs::path& folder, std::string& pathText, const std::function<void()>& up) {
    ImGui::BeginDisabled(!folder.has_relative_path());
    // Runs before the path field is drawn, so a callback that rewrites pathText shows its new path
    // in this same frame.
    if (ImGui::Button("Up")) up();
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-1);
    return ImGui::InputText("##path", &pathText, ImGuiInputTextFlags_EnterReturnsTrue);
}

void drawPickerStatus(const std::string& error, const std::string& status) {
    if (!error.empty()) {
        // Errors can contain file names, so the text is drawn without being read as a format
        // string; the "%s" below does the same for the status.
        ImGui::PushStyleColor(ImGuiCol_Text, errorColor);
        ImGui::TextUnformatted(error.c_str());
        ImGui::PopStyleColor();
    } else {
        ImGui::TextDisabled("%s", status.c_str());
    }
}

bool matchesFilePatterns(std::string_view fileName, std::string_view patterns) {
    const std::vector<std::string> list = patternList(patterns);
    if (list.empty()) return true;
    const std::string name = lowered(fileName);
    for (const std::string& pattern : list) {
        if (pattern == "*" || pattern == "*.*") return true;
        // A pattern must be '*' followed by a suffix. A plain name such as "readme.txt" matches
        // nothing, not even itself.
        if (pattern.size() < 2 || pattern[0] != '*') continue;
        const std::string suffix = lowered(std::string_view(pattern).substr(1));
        // "Photo.PNG" has 9 characters and ".png" 4, so the comparison starts at 5 and matches.
        // The name must be longer than the suffix: a file called just ".png" does not match
        // "*.png".
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return true;
        }
    }
    return false;
}

FileBrowser::FileBrowser(std::string title, const fs::path& start, std::string filterName, std::string patterns,
                         bool save, std::string proposedName)
    : nameText(std::move(proposedName)),
      title_(std::move(title)),
      filterName_(std::move(filterName)),
      patterns_(std::move(patterns)),
      save_(save) {
    // Needs patterns_ already set, since open filters with it. If even the root cannot be listed,
    // folder_ stays empty and the error is on show.
    if (!open(nearestExistingFolder(start))) open("/");
}

bool FileBrowser::open(const fs::path& requested) {
    // Lists into a local first, so a failure changes nothing but the error text and the old folder
    // stays on show.
    FolderListing listing = listFolder(requested, true, patterns_);
    if (!listing.error.empty()) {
        error_ = std::move(listing.error);
        return false;
    }
    folder_ = std::move(listing.folder);
    subfolders_ = std::move(listing.folders);
    files_ = std::move(listing.files);
    // The highlight named a file of the previous folder. nameText is kept, so a name typed for
    // saving survives browsing elsewhere.
    highlighted.clear();
    pathText = pathToUtf8(folder_);
    error_.clear();
    return true;
}

void FileBrowser::up() {
    if (folder_.has_relative_path()) open(folder_.parent_path());
}

void FileBrowser::choose() {
    std::error_code ec;
    if (!save_) {
        if (highlighted.empty()) {
            error_ = "Choose a file";
            return;
        }
        const fs::path chosen = folder_ / fs::path(highlighted);
        // The file may have gone since the folder was listed, so it is looked up again before
        // being accepted.
        if (!fs::is_regular_file(chosen, ec)) {
            error_ = fmt::format("There is no file {}", pathToUtf8(chosen));
            return;
        }
        result_ = chosen;
        finished_ = true;
        return;
    }
    // Checked before the name is joined to the folder: joining an absolute path would replace the
    // folder altogether.
    if (!acceptableEntryName(nameText)) {
        error_ = nameText.empty() ? "Type a name for the file" : fmt::format("\"{}\" cannot be a file name", nameText);
        return;
    }
    fs::path chosen = folder_ / fs::path(nameText);
    // Opening a folder leaves finished_ false, so the dialog goes on from there.
    if (fs::is_directory(chosen, ec)) {
        open(chosen);
        return;
    }
    const std::vector<std::string> list = patternList(patterns_);
    // With "*.png;*.jpg", "shot" becomes "shot.png", "shot.jpg" stays, and "shot.txt" becomes
    // "shot.txt.png". A first pattern of "*" has no extension to add. The suffix is appended with
    // +=, since / would make it a path component of its own.
    if (!matchesFilePatterns(nameText, patterns_) && !list.empty() && list[0].size() > 2 && list[0][0] == '*') {
        chosen += list[0].substr(1);
    }
    result_ = chosen;
    finished_ = true;
}

void FileBrowser::cancel() {
    // Finished with no result is how a caller recognises a cancelled dialog.
    result_.reset();
    finished_ = true;
}

void FileBrowser::draw() {
    if (!beginPickerWindow(title_, "file-picker")) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    // When the typed path cannot be opened, pathText is left alone and the user can correct it.
    if (drawPickerPathRow(folder_, pathText, [this] { up(); })) open(fs::path(pathText));

    // Room for the status line, the name box when saving, and the buttons. With 23-unit rows and a
    // spacing of 4 that is 73 when saving and 50 when opening; the negative child height leaves
    // that much free below the list.
    const float footer = ImGui::GetFrameHeightWithSpacing() * (save_ ? 3 : 2) + style.ItemSpacing.y;
    if (ImGui::BeginChild("##entries", ImVec2(0, -footer), ImGuiChildFlags_Borders)) {
        // Clicks are noted and acted on after both loops, because open replaces the very lists
        // being iterated.
        std::string enter;
        bool chosen = false;
        for (const std::string& name : subfolders_) {
            const std::string label = name + "/";
            if (ImGui::Selectable(label.c_str(), false, ImGuiSelectableFlags_AllowDoubleClick) &&
                ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
                enter = name;
            }
        }
        for (const std::string& name : files_) {
            if (ImGui::Selectable(name.c_str(), name == highlighted, ImGuiSelectableFlags_AllowDoubleClick)) {
                // Set before the double click is acted on, because choose reads highlighted, or
                // nameText when saving.
                highlighted = name;
                if (save_) nameText = name;
                chosen = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
            }
        }
        if (subfolders_.empty() && files_.empty()) ImGui::TextDisabled("Nothing here");
        if (!enter.empty()) {
            open(folder_ / fs::path(enter));
        } else if (chosen) {
            choose();
        }
    }
    // Called whatever BeginChild returned, as Dear ImGui requires.
    ImGui::EndChild();

    drawPickerStatus(error_, fmt::format("{} ({})", filterName_, patterns_));
    bool enterPressed = false;
    if (save_) {
        ImGui::SetNextItemWidth(-1);
        enterPressed = ImGui::InputTextWithHint("##file-name", "File name", &nameText, ImGuiInputTextFlags_EnterReturnsTrue);
    }
    const char* action = save_ ? "Save" : "Open";
    // Two buttons with padding on both sides make four paddings, plus the gap between them. The
    // max below keeps the row from starting left of the margin in a narrow window.
    const float buttons = ImGui::CalcTextSize(action).x + ImGui::CalcTextSize("Cancel").x + style.FramePadding.x * 4 +
                          style.ItemSpacing.x;
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetContentRegionMax().x - buttons));
    ImGui::BeginDisabled(save_ ? nameText.empty() : highlighted.empty());
    // Disabling stops the button but not Enter in the name box, so an empty name can still reach
    // choose, which answers with a message.
    if (ImGui::Button(action) || enterPressed) choose();
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Cancel") || ImGui::IsKeyPressed(ImGuiKey_Escape, false)) cancel();
    ImGui::End();
}

void runModalInterface(Window& window, Renderer& renderer, const std::function<void()>& draw,
                       const std::function<bool()>& finished, const std::function<void()>& cancel) {
    // With no window to show the dialog on, it counts as cancelled, as it does when the shell
    // fails to start.
    if (!window.handle) return cancel();
    // While the dialog is up, the interface events go to its context, and closing the window means
    // "cancel": the program's own question comes after.
    ShellSettings settings = ProgramShell::nestedSettings();
    settings.onClose = cancel;
    ProgramShell shell;
    if (!shell.start(window, renderer, std::move(settings))) return cancel();
    // finished is asked first, so no more messages are taken once the user has decided. If
    // pumpMessages returns false the loop can end with the dialog unfinished.
    while (!finished() && window.pumpMessages()) {
        if (window.takeResized()) renderer.resize(window.width, window.height);
        // A window with no area has nothing to draw on. The 16 ms pause keeps the loop from
        // spinning while messages are still handled about 60 times a second.
        if (window.width == 0 || window.height == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            continue;
        }
        // The interface frame is completed before the renderer's frame opens, and its draw data is
        // submitted inside that frame, after the background colour is given.
        shell.beginFrame();
        draw();
        shell.endFrame();
        renderer.beginFrame(Color{0.10f, 0.10f, 0.11f, 1.0f});
        shell.renderDrawData();
        renderer.endFrame();
    }
    shell.shutdown();
}

std::optional<fs::path> runFilePicker(Window& window, Renderer& renderer, std::string_view title,
                                      std::string_view filterName, std::string_view patterns, const fs::path& start) {
    FileBrowser browser(std::string(title), start, std::string(filterName), std::string(patterns));
    runModalInterface(window, renderer, [&] { browser.draw(); }, [&] { return browser.finished(); },
                      [&] { browser.cancel(); });
    // An unfinished browser means the message loop ended first, which is reported like a cancel.
    return browser.finished() ? browser.result() : std::nullopt;
}

std::optional<fs::path> runSaveFilePicker(Window& window, Renderer& renderer, std::string_view title,
                                          std::string_view proposedName, std::string_view filterName,
                                          std::string_view patterns, const fs::path& start) {
    // The true selects saving, which makes the name box, filled with proposedName, the source of
    // the result.
    FileBrowser browser(std::string(title), start, std::string(filterName), std::string(patterns), true,
                        std::string(proposedName));
    runModalInterface(window, renderer, [&] { browser.draw(); }, [&] { return browser.finished(); },
                      [&] { browser.cancel(); });
    return browser.finished() ? browser.result() : std::nullopt;
}

}  // namespace orvane
