#pragma once
// The main window's title: the project's name, "*" while it has unsaved changes, " (Playing)" while
// a play test runs.

#include <string>
#include <string_view>

namespace orvane::editor {

std::string windowTitle(std::string_view projectName, bool modified, bool playing);

}  // namespace orvane::editor
