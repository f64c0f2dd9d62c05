// The part geometry under the editing commands and the viewport's tools.

#include "editor/viewport/part_geometry.h"

#include <algorithm>
#include <cmath>

#include "editor/viewport/viewport_math.h"

namespace orvane::editor {

void Bounds::extend(Vec3 p) {
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
}

Mat4 partMatrix(const Part& part) {
    return mat4Multiply(translationMatrix(part.position()), eulerDegreesToMatrix(part.orientation()));
}

namespace {

Vec3 column(const Mat4& m, int c) { return {m.at(0, c), m.at(1, c), m.at(2, c)}; }

}  // namespace

void setPartTransform(Part& part, const Mat4& matrix) {
    const TransformParts parts = decomposeMatrix(matrix);
    part.setPosition(snapToStep(parts.position, 0.0001f));
    part.setOrientation(snapToStep(parts.orientation, 0.001f));
}

Bounds partsBounds(const std::vector<std::shared_ptr<Part>>& parts) {
    Bounds bounds;
    for (const std::shared_ptr<Part>& part : parts) {
        // Null entries add nothing, so a list of only nulls gives the empty box.
        if (!part) continue;
        const Mat4 m = partMatrix(*part);
        const Vec3 h = part->size() * 0.5f;
        for (int corner = 0; corner < 8; ++corner) {
            // Each bit of the corner number picks a sign: 5 is binary 101 and gives +x, -y, +z.
            const Vec3 local{(corner & 1) ? h.x : -h.x, (corner & 2) ? h.y : -h.y, (corner & 4) ? h.z : -h.z};
            bounds.extend(transformPoint(m, local));
        }
    }
    return bounds;
}

bool partsOverlap(const Part& a, const Part& b, float tolerance) {
    const Mat4 ra = eulerDegreesToMatrix(a.orientation());
    const Mat4 rb = eulerDegreesToMatrix(b.orientation());
    const Vec3 axesA[3] = {column(ra, 0), column(ra, 1), column(ra, 2)};
    const Vec3 axesB[3] = {column(rb, 0), column(rb, 1), column(rb, 2)};
    const Vec3 halfA = a.size() * 0.5f;
    const Vec3 halfB = b.size() * 0.5f;
    const float ha[3] = {halfA.x, halfA.y, halfA.z};
    const float hb[3] = {halfB.x, halfB.y, halfB.z};
    const Vec3 d = b.position() - a.position();

    // True when the boxes' shadows on this axis are apart, or overlap by no more than the
    // tolerance.
    auto separates = [&](Vec3 axis) {
        const float len = length(axis);
        // Parallel edges have a cross product near zero, which gives no direction to test; the
        // other axes decide then.
        if (len < 1e-6f) return false;
        const Vec3 l = axis * (1.0f / len);
        float rA = 0, rB = 0;
        for (int k = 0; k < 3; ++k) {
            rA += std::fabs(dot(l, axesA[k])) * ha[k];
            rB += std::fabs(dot(l, axesB[k])) * hb[k];
        }
        // Two aligned cubes of size 2 whose centres are 1.99 apart, with tolerance 0.02: 1.99 is
        // at least 1.98, so they count as separate.
        return std::fabs(dot(d, l)) >= rA + rB - tolerance;
    };
    // One separating axis is enough to rule out overlap, so the six face directions go first and
    // often spare the nine edge pairs.
    for (int i = 0; i < 3; ++i) {
        if (separates(axesA[i]) || separates(axesB[i])) return false;
    }
    // Tilted boxes can miss each other edge to edge while all their face directions still overlap,
    // which only these cross products reveal.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (separates(cross(axesA[i], axesB[j]))) return false;
        }
    }
    return true;
}

}  // namespace orvane::editor
