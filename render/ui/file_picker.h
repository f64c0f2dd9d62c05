#pragma once
// The file picker: a dialog drawn with Dear ImGui that browses the file system for a file to open
// (one that exists and matches the filter) or a place and name to save one. FileBrowser is its
// state and drawing, usable in any ImGui frame; runFilePicker and runSaveFilePicker show it modally
// on a window and return when the user has chosen or cancelled. runModalInterface is the modal loop
// itself, shared with the editor's folder picker.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

class Window;
class Renderer;

// True when the file name ends in one of the patterns ("*.png;*.jpg"), letter case aside. An
// empty pattern list or "*" / "*.*" lets every name through.
bool matchesFilePatterns(std::string_view fileName, std::string_view patterns);

// Rules shared by the file and folder pickers.
// The folder to start in: start (the working folder when empty), or its nearest existing parent.
std::filesystem::path nearestExistingFolder(const std::filesystem::path& start);
// A name a user may type for a new file or folder: no separators, control characters, "." or "..".
bool acceptableEntryName(std::string_view name);
// A folder's visible entries (hidden ones left out), each list sorted without regard to case.
struct FolderListing {
    std::filesystem::path folder;  // absolute and normal
    std::vector<std::string> folders;
    std::vector<std::string> files;  // regular files the patterns let through, when files are asked for
    std::string error;               // "Could not open …" when the folder cannot be listed
};
FolderListing listFolder(const std::filesystem::path& requested, bool withFiles, std::string_view patterns = {});
// Begins a picker's window, centred over the display at 46 × 30 font sizes at most; false when
// nothing of it is drawn (End has then been called).
bool beginPickerWindow(const std::string& title, const char* id);
// Draws a picker's top row: "Up" (off at the top of the file system), which calls up, and the path
// field over the rest of the width. True when Enter was pressed in the field, which is then the
// last item drawn.
bool drawPickerPathRow(const std::filesystem::path& folder, std::string& pathText, const std::function<void()>& up);
// Draws a picker's line under its list: the error in the error colour when there is one, else the
// status, muted.
void drawPickerStatus(const std::string& error, const std::string& status);

class FileBrowser {
public:
    // A picker for a file to open, or (with save) for the place of a new file starting with the
    // proposed name.
    FileBrowser(std::string title, const std::filesystem::path& start, std::string filterName, std::string patterns,
                bool save = false, std::string proposedName = {});

    // Draws the dialog over the whole display for this frame.
    void draw();

    // Shows a folder's subfolders and the files the filter lets through; false (with the error
    // text set) when it cannot be listed.
    bool open(const std::filesystem::path& folder);
    void up();
    // Opening: the highlighted file, which must exist. Saving: the name box in the folder on show
    // (the filter's first extension is added to a name without one of them). A folder's name
    // opens that folder instead.
    void choose();
    void cancel();

    bool finished() const { return finished_; }
    const std::optional<std::filesystem::path>& result() const { return result_; }
    const std::filesystem::path& folder() const { return folder_; }
    const std::vector<std::string>& subfolders() const { return subfolders_; }
    const std::vector<std::string>& files() const { return files_; }
    const std::string& error() const { return error_; }

    std::string highlighted;  // a file's name, or empty
    std::string nameText;     // the name box of a save picker
    std::string pathText;     // the path field

private:
    std::string title_;
    std::string filterName_;
    std::string patterns_;
    bool save_ = false;
    std::filesystem::path folder_;
    std::vector<std::string> subfolders_;
    std::vector<std::string> files_;
    std::string error_;
    bool finished_ = false;
    std::optional<std::filesystem::path> result_;
};

// Runs frames of a Dear ImGui context of its own on the window, drawing only draw(), until
// finished() holds; closing the window calls cancel(). Runs from inside a frame of the caller: the
// caller's context is current again on return, with no keys or buttons held.
void runModalInterface(Window& window, Renderer& renderer, const std::function<void()>& draw,
                       const std::function<bool()>& finished, const std::function<void()>& cancel);

std::optional<std::filesystem::path> runFilePicker(Window& window, Renderer& renderer, std::string_view title,
                                                   std::string_view filterName, std::string_view patterns,
                                                   const std::filesystem::path& start);
std::optional<std::filesystem::path> runSaveFilePicker(Window& window, Renderer& renderer, std::string_view title,
                                                       std::string_view proposedName, std::string_view filterName,
                                                       std::string_view patterns, const std::filesystem::path& start);

}  // namespace orvane
