#pragma once
// The part geometry the editing commands and the viewport's tools share: a gesture's start states,
// a part's world matrix, setting a part from a matrix with fixed rounding, bounding boxes and the
// oriented-box overlap test.

#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/part.h"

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

// T(Position) × R(Orientation); Size is not in the matrix.
Mat4 partMatrix(const Part& part);
// Position and Orientation from the matrix, rounded to 0.0001 studs and 0.001 degrees, never -0;
// the matrix's scale is ignored.
void setPartTransform(Part& part, const Mat4& matrix);
// The world box around the parts' corners; the empty box for no parts.
Bounds partsBounds(const std::vector<std::shared_ptr<Part>>& parts);
// Separating-axis test of the two oriented boxes; interpenetration up to the tolerance is allowed.
bool partsOverlap(const Part& a, const Part& b, float tolerance);

}  // namespace orvane::editor
