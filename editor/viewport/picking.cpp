/*
 * Finds the part a ray enters first. pickPartIn walks the root's descendants, drops whatever is
 * not a part or whose bounding sphere cannot beat the best hit so far, and hands the rest to
 * intersectPart, which clips the ray against the turned box. Distances are ray parameters
 * throughout, so they compare only between hits of the same direction vector.
 */
#include "editor/viewport/picking.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "editor/viewport/viewport_math.h"
#include "engine/core/math.h"

namespace orvane::editor {

std::optional<RayHit> intersectPart(Vec3 origin, Vec3 d, const Part& part) {
    const Mat4 r = eulerDegreesToMatrix(part.orientation());
    const Vec3 axes[3] = {{r.at(0, 0), r.at(1, 0), r.at(2, 0)},
                          {r.at(0, 1), r.at(1, 1), r.at(2, 1)},
                          {r.at(0, 2), r.at(1, 2), r.at(2, 2)}};
    const Vec3 rel = origin - part.position();
    const Vec3 size = part.size();
    const float half[3] = {size.x * 0.5f, size.y * 0.5f, size.z * 0.5f};
    float tNear = -std::numeric_limits<float>::infinity();
    float tFar = std::numeric_limits<float>::infinity();
    int faceAxis = 0;
    float sign = 1;
    for (int i = 0; i < 3; ++i) {
        const float o = dot(axes[i], rel);
        const float di = dot(axes[i], d);
        // The ray runs parallel to this pair of faces: starting between them it is not limited by
        // them, starting outside it can never get in. Skipping also avoids dividing by almost
        // zero.
        if (std::fabs(di) < 1e-8f) {
            if (std::fabs(o) > half[i]) return std::nullopt;
            continue;
        }
        const float t1 = (half[i] - o) / di;
        const float t2 = (-half[i] - o) / di;
        // The latest entry over the axes is where the ray enters the box. With o = 10, di = -1 and
        // a half size of 1, t1 is 9 and t2 is 11: entry at 9, through the positive face because
        // the ray runs against the axis.
        if (std::min(t1, t2) > tNear) {
            tNear = std::min(t1, t2);
            faceAxis = i;
            sign = di > 0 ? -1.0f : 1.0f;
        }
        tFar = std::min(tFar, std::max(t1, t2));
        if (tNear > tFar) return std::nullopt;
    }
    // tNear is still minus infinity if every axis was skipped, so a zero direction ends here too.
    if (tFar < 0 || tNear < 0) return std::nullopt;
    return RayHit{tNear, axes[faceAxis] * sign};
}

std::optional<PartHit> pickPartIn(const Instance& root, Vec3 origin, Vec3 direction,
                                  const std::vector<std::shared_ptr<Part>>& ignore) {
    std::optional<PartHit> best;
    for (const InstancePtr& d : root.descendants()) {
        auto* raw = dynamic_cast<Part*>(d.get());
        if (!raw) continue;
        const float bestDistance = best ? best->distance : std::numeric_limits<float>::infinity();
        if (!sphereMayHit(origin, direction, raw->position(), boundingRadius(raw->size()), bestDistance)) continue;
        // The dynamic_cast has already proved the type, so a static cast is enough.
        auto part = std::static_pointer_cast<Part>(d);
        if (std::find(ignore.begin(), ignore.end(), part) != ignore.end()) continue;
        const std::optional<RayHit> hit = intersectPart(origin, direction, *part);
        if (hit && (!best || hit->distance < best->distance)) {
            best = PartHit{part, hit->distance, origin + direction * hit->distance, hit->normal};
        }
    }
    return best;
}

}  // namespace orvane::editor
