#pragma once
// The folder picker: a dialog drawn with Dear ImGui that browses the file system for one existing
// folder. FolderBrowser is its state and drawing, usable in any ImGui frame; runFolderPicker shows
// it modally on the editor's window and returns when the user has chosen or cancelled.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {
class Window;
class Renderer;
}  // namespace orvane

namespace orvane::editor {

class FolderBrowser {
public:
    FolderBrowser(std::string title, const std::filesystem::path& start);

    // Draws the dialog over the whole display for this frame.
    void draw();

    // Shows a folder's subfolders; false (with the error text set) when it cannot be listed.
    bool open(const std::filesystem::path& folder);
    void up();
    // Chooses the highlighted subfolder, else the folder typed in the path field when it was
    // edited, else the folder on show. It must exist.
    void choose();
    void cancel();
    // Makes a subfolder of the folder on show and highlights it.
    bool createFolder(std::string_view name);

    bool finished() const { return finished_; }
    const std::optional<std::filesystem::path>& result() const { return result_; }

    const std::filesystem::path& folder() const { return folder_; }
    const std::vector<std::string>& subfolders() const { return subfolders_; }
    const std::string& error() const { return error_; }
    std::string highlighted;  // a subfolder's name, or empty
    std::string pathText;     // the path field
    std::string newFolderName;

private:
    std::string title_;
    std::filesystem::path folder_;
    std::vector<std::string> subfolders_;
    std::string error_;
    std::string shownPathText_;
    bool finished_ = false;
    bool naming_ = false;
    std::optional<std::filesystem::path> result_;
};

// Shows the picker on the window until the user chooses or cancels, drawing only the picker
// meanwhile. Runs from inside a frame of the editor: the picker has a Dear ImGui context of its own,
// and the editor's context is current again on return. Closing the window cancels the picker.
std::optional<std::filesystem::path> runFolderPicker(Window& window, Renderer& renderer, std::string_view title,
                                                     const std::filesystem::path& start);

}  // namespace orvane::editor
