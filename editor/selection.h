#pragma once
// The selection's pure rules: the instance lookup by persistent id, the selection's roots and the
// parts it moves. The selection itself (ids, never pointers) lives in the editor object; the part
// geometry the editing commands share with the viewport's tools is in editor/viewport.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/instance.h"
#include "engine/core/math.h"
#include "engine/core/part.h"
#include "engine/core/value.h"
#include "editor/viewport/part_geometry.h"

namespace orvane::editor {

// The instance with this id in the subtree (depth first, pre-order), or null.
InstancePtr findInstanceById(const InstancePtr& root, std::string_view id);

// The selected instances that are not inside another selected one, in selection order.
std::vector<InstancePtr> selectionRoots(const std::vector<InstancePtr>& selected);
// The parts a selection moves: its roots that are parts, and the parts inside its Models, Folders
// and Accessories.
std::vector<std::shared_ptr<Part>> selectionParts(const std::vector<InstancePtr>& selected);

// The parts among the instance (itself when it is a part) and its descendants.
std::vector<std::shared_ptr<Part>> partsIn(const InstancePtr& instance);

}  // namespace orvane::editor
