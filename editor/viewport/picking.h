#pragma once
// Rays against parts: what the viewport's clicks, wheel zoom and inserting aim at.

#include <memory>
#include <optional>
#include <vector>

#include "engine/core/part.h"
#include "engine/core/value.h"

namespace orvane::editor {

struct PartHit {
    std::shared_ptr<Part> part;
    float distance = 0;  // ray parameter of the entry point, in units of the direction's length
    Vec3 point;          // origin + distance × direction
    Vec3 normal;         // unit normal of the face the ray enters through
};

struct RayHit {
    float distance = 0;
    Vec3 normal;
};

// Slab test of the ray against the part's oriented box. A box behind the ray, or one holding the
// ray's origin, is not hit.
std::optional<RayHit> intersectPart(Vec3 origin, Vec3 direction, const Part& part);

// The nearest part among the root's descendants (depth first, pre-order) on the ray, the parts in
// ignore left out; of equal distances the earlier part wins. A bounding-sphere test skips the parts
// the ray cannot enter closer than the best hit so far.
std::optional<PartHit> pickPartIn(const Instance& root, Vec3 origin, Vec3 direction,
                                  const std::vector<std::shared_ptr<Part>>& ignore);

}  // namespace orvane::editor
