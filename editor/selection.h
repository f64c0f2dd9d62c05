#pragma once
// The geometry the editing commands and the viewport tools share: a part's world matrix, setting a
// part from a matrix with fixed rounding, bounding boxes, the oriented-box overlap test and the
// instance lookup by persistent id. The selection itself (ids, never pointers) lives in the editor
// object; these are the pure rules under it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/instance.h"
#include "engine/core/math.h"
#include "engine/core/part.h"
#include "engine/core/value.h"

namespace orvane::editor {

// One start state of a move, turn or resize.
struct PartTransform {
    std::shared_ptr<Part> part;  // kept alive for the gesture
    Vec3 position;
    Vec3 orientation;
    Vec3 size;
};

// An axis-aligned box; an empty one is extended correctly by its first point.
struct Bounds {
    Vec3 min{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    Vec3 max{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};

    void extend(Vec3 p);
    Vec3 centre() const { return (min + max) * 0.5f; }
    Vec3 halfSize() const { return (max - min) * 0.5f; }
};

// Overlaps closer than this (studs) do not count: touching faces are allowed.
inline constexpr float kOverlapTolerance = 0.02f;

// The instance with this id in the subtree (depth first, pre-order), or null.
InstancePtr findInstanceById(const InstancePtr& root, std::string_view id);

// T(Position) × R(Orientation); Size is not in the matrix.
Mat4 partMatrix(const Part& part);
// Position and Orientation from the matrix, rounded to 0.0001 studs and 0.001 degrees, never -0;
// the matrix's scale is ignored.
void setPartTransform(Part& part, const Mat4& matrix);
// The world box around the parts' corners; the empty box for no parts.
Bounds partsBounds(const std::vector<std::shared_ptr<Part>>& parts);
// Separating-axis test of the two oriented boxes; interpenetration up to the tolerance is allowed.
bool partsOverlap(const Part& a, const Part& b, float tolerance);

// The selected instances that are not inside another selected one, in selection order.
std::vector<InstancePtr> selectionRoots(const std::vector<InstancePtr>& selected);
// The parts a selection moves: its roots that are parts, and the parts inside its Models, Folders
// and Accessories.
std::vector<std::shared_ptr<Part>> selectionParts(const std::vector<InstancePtr>& selected);

// The parts among the instance (itself when it is a part) and its descendants.
std::vector<std::shared_ptr<Part>> partsIn(const InstancePtr& instance);

}  // namespace orvane::editor
