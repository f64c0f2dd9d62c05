/*
 * Joins the project name, its optional markers and a fixed suffix, as in "Castle* (Playing) -
 * Orvane Editor".
 */
#include "editor/title.h"

#include <fmt/format.h>

namespace orvane::editor {

std::string windowTitle(std::string_view projectName, bool modified, bool playing) {
    return fmt::format("{}{}{} - Orvane Editor", projectName, modified ? "*" : "", playing ? " (Playing)" : "");
}

}  // namespace orvane::editor
