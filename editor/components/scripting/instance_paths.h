#pragma once
// Names for the completion list that only the edited game knows: the children of the instance a
// dotted path such as workspace.Baseplate. names, read from the caret's line.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/instance.h"

namespace orvane::editor {

// The names of the children of the instance that the path written before `start` (just after a
// dot) reaches from game, workspace or script; empty when the path cannot be read or followed.
std::vector<std::string> instancePathSuggestions(std::string_view line, size_t start, Instance& script);

}  // namespace orvane::editor
