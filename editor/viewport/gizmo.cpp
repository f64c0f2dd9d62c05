/*
 * Turns the mouse position into a world ray and into pixel distances, picks a handle from them,
 * and moves or turns a matrix. manipulate runs once a frame: while idle it asks hitTest for the
 * handle under the mouse, and a press stores the starting matrix, the axis and the grab point.
 * Later frames compute from that stored start and not from the previous result, so snapping and
 * rounding do not build up. Matrices keep their translation in elements 12 to 14. Handles are
 * found by arithmetic on the enum, so each run of three must stay together and in axis order.
 */
#include "editor/viewport/gizmo.h"

#include <cmath>
#include <limits>

namespace orvane::editor {

namespace {

constexpr float kArrowReach = 8.0f;  // pixels from an arrow or ring that still grab it

Vec3 unit(Vec3 v) {
    // A zero vector comes back unchanged instead of being divided by zero.
    const float len = length(v);
    return len > 0 ? v * (1.0f / len) : v;
}

int handleIndex(GizmoHandle h, GizmoHandle first) { return static_cast<int>(h) - static_cast<int>(first); }

Vec3 mouseRayFor(const GizmoView& view, Vec2 mouse) {
    // In a perspective projection element 5 is 1 / tan(fov / 2), so a value of 1 gives 90 degrees.
    // An orthographic matrix would give a meaningless angle here.
    const float fov = 2 * std::atan(1.0f / view.projection[5]);
    return screenRay(mouse, view.rect, viewForward(view.view), fov);
}

Mat4 viewProjectionOf(const GizmoView& view) { return mat4Multiply(view.projection, view.view); }

}  // namespace

Vec3 gizmoAxis(const Mat4& m, int k, bool local) {
    if (!local) return k == 0 ? Vec3{1, 0, 0} : (k == 1 ? Vec3{0, 1, 0} : Vec3{0, 0, 1});
    // Normalising drops the matrix's scale, so drag distances along the axis stay in world units.
    return unit({m.at(0, k), m.at(1, k), m.at(2, k)});
}

Vec3 viewPosition(const Mat4& v) {
    // The view is R·T(-p): p = -Rᵀ·t.
    const Vec3 t{v[12], v[13], v[14]};
    return -Vec3{v.at(0, 0) * t.x + v.at(1, 0) * t.y + v.at(2, 0) * t.z,
                 v.at(0, 1) * t.x + v.at(1, 1) * t.y + v.at(2, 1) * t.z,
                 v.at(0, 2) * t.x + v.at(1, 2) * t.y + v.at(2, 2) * t.z};
}

// The third row of the view's rotation is the camera's backward axis, hence the minus.
Vec3 viewForward(const Mat4& v) { return -Vec3{v.at(2, 0), v.at(2, 1), v.at(2, 2)}; }

float gizmoWorldScale(const GizmoView& view, Vec3 pivot) {
    // Clip-space x of a unit step to the camera's right at the pivot's depth.
    const Mat4 vp = viewProjectionOf(view);
    const Vec3 right = cameraRight(viewForward(view.view));
    auto clipX = [&](Vec3 p) {
        const float w = vp[3] * p.x + vp[7] * p.y + vp[11] * p.z + vp[15];
        return (vp[0] * p.x + vp[4] * p.y + vp[8] * p.z + vp[12]) / w;
    };
    const float perUnit = std::fabs(clipX(pivot + right) - clipX(pivot));
    // Written as a negation so that NaN fails too; a pivot in the camera's plane would otherwise
    // give a useless length.
    if (!(perUnit > 1e-6f) || !std::isfinite(perUnit)) return 1.0f;
    // With clipSize 0.15 and 0.05 of clip space per unit the handles are 3 units long; at twice
    // the depth perUnit halves and they become 6.
    return view.clipSize / perUnit;
}

std::optional<float> rayPlane(Vec3 o, Vec3 d, Vec3 p, Vec3 n) {
    const float denom = dot(d, n);
    if (std::fabs(denom) < 1e-6f) return std::nullopt;
    const float t = dot(p - o, n) / denom;
    // A negative parameter lies behind the origin; the negated test also turns NaN away.
    if (!(t >= 0)) return std::nullopt;
    return t;
}

float signedAngle(Vec3 a, Vec3 b, Vec3 n) {
    const Vec3 pa = a - n * dot(a, n);
    const Vec3 pb = b - n * dot(b, n);
    // The projections need no normalising, since atan2 cancels their common length factor. The
    // result stays within half a turn either way, so 190 degrees comes out as -170.
    return std::atan2(dot(cross(pa, pb), n), dot(pa, pb));
}

Mat4 axisAngleMatrix(Vec3 a, float r) {
    const float c = std::cos(r), s = std::sin(r), t = 1 - c;
    // Only the nine rotation elements are written below; the translation and last row are whatever
    // a default Mat4 holds.
    Mat4 m;
    m[0] = t * a.x * a.x + c;       m[4] = t * a.x * a.y - s * a.z; m[8] = t * a.x * a.z + s * a.y;
    m[1] = t * a.x * a.y + s * a.z; m[5] = t * a.y * a.y + c;       m[9] = t * a.y * a.z - s * a.x;
    m[2] = t * a.x * a.z - s * a.y; m[6] = t * a.y * a.z + s * a.x; m[10] = t * a.z * a.z + c;
    return m;
}

float segmentDistance(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 ab = b - a, ap = p - a;
    const float len2 = ab.x * ab.x + ab.y * ab.y;
    // A segment of no length uses its start point. The clamp makes points past an end measure to
    // that end: for (0,0)-(10,0) and p (13,4), t is 1.3, becomes 1, and the distance is 5.
    float t = len2 > 0 ? (ap.x * ab.x + ap.y * ab.y) / len2 : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    const Vec2 q{a.x + ab.x * t - p.x, a.y + ab.y * t - p.y};
    return std::sqrt(q.x * q.x + q.y * q.y);
}

std::vector<ScreenPoint> ringOutline(const GizmoView& view, Vec3 pivot, Vec3 axis, float radius, int segments) {
    const Mat4 vp = viewProjectionOf(view);
    // The helper vector must not be nearly parallel to the axis, or the cross product would
    // vanish; X takes over from Y for steep axes.
    Vec3 u = cross(axis, std::fabs(axis.y) < 0.9f ? Vec3{0, 1, 0} : Vec3{1, 0, 0});
    u = unit(u);
    const Vec3 v = cross(axis, u);
    std::vector<ScreenPoint> points;
    points.reserve(static_cast<std::size_t>(segments) + 1);
    // The end is inclusive so that the last point repeats the first and closes the ring: 48
    // segments give 49 points.
    for (int i = 0; i <= segments; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(segments);
        points.push_back(projectToScreen(vp, pivot + (u * std::cos(a) + v * std::sin(a)) * radius, view.rect));
    }
    return points;
}

GizmoHandle Gizmo::hitTest(const GizmoView& view, GizmoOperation operation, bool local, const Mat4& matrix,
                           Vec2 mouse) const {
    const Vec3 pivot{matrix[12], matrix[13], matrix[14]};
    const Mat4 vp = viewProjectionOf(view);
    const float scale = gizmoWorldScale(view, pivot);
    const ScreenPoint centre = projectToScreen(vp, pivot, view.rect);
    if (!centre.valid) return GizmoHandle::None;
    GizmoHandle best = GizmoHandle::None;
    float bestDistance = kArrowReach;
    auto consider = [&](GizmoHandle h, float distance) {
        // Starting from the reach means farther handles never win. On equal distances the later
        // candidate does, so where plane squares overlap on screen the last one tested is taken.
        if (distance <= bestDistance) {
            bestDistance = distance;
            best = h;
        }
    };
    if (operation == GizmoOperation::Translate) {
        // Plane squares first: the mouse inside one takes it unless an arrow is nearer.
        const Vec3 cam = viewPosition(view.view);
        const Vec3 ray = mouseRayFor(view, mouse);
        for (int k = 0; k < 3; ++k) {
            const Vec3 n = gizmoAxis(matrix, k, local);
            const Vec3 a = gizmoAxis(matrix, (k + 1) % 3, local);
            const Vec3 b = gizmoAxis(matrix, (k + 2) % 3, local);
            const std::optional<float> t = rayPlane(cam, ray, pivot, n);
            if (!t) continue;
            const Vec3 rel = cam + ray * *t - pivot;
            // Dividing by the handle length turns the hit into the fractions that the plane limits
            // are given in, whatever the zoom.
            const float u = dot(rel, a) / scale, v = dot(rel, b) / scale;
            if (u >= kGizmoPlaneLow && u <= kGizmoPlaneHigh && v >= kGizmoPlaneLow && v <= kGizmoPlaneHigh) {
                // A square counts as 4 pixels away wherever it is hit, so an arrow within 4 pixels
                // replaces it and one at 6 does not.
                consider(static_cast<GizmoHandle>(static_cast<int>(GizmoHandle::PlaneYZ) + k), kArrowReach * 0.5f);
            }
        }
        for (int k = 0; k < 3; ++k) {
            const ScreenPoint tip = projectToScreen(vp, pivot + gizmoAxis(matrix, k, local) * scale, view.rect);
            if (!tip.valid) continue;
            consider(static_cast<GizmoHandle>(static_cast<int>(GizmoHandle::AxisX) + k),
                     segmentDistance(mouse, centre.position, tip.position));
        }
        return best;
    }
    auto ringDistance = [&](Vec3 axis, float radius) {
        const std::vector<ScreenPoint> ring = ringOutline(view, pivot, axis, radius);
        float d = std::numeric_limits<float>::infinity();
        for (std::size_t i = 1; i < ring.size(); ++i) {
            // Pieces with an end that can't be projected are skipped; if none remain, the distance
            // stays infinite and the ring can't be picked.
            if (ring[i - 1].valid && ring[i].valid) {
                d = std::min(d, segmentDistance(mouse, ring[i - 1].position, ring[i].position));
            }
        }
        return d;
    };
    for (int k = 0; k < 3; ++k) {
        consider(static_cast<GizmoHandle>(static_cast<int>(GizmoHandle::RingX) + k),
                 ringDistance(gizmoAxis(matrix, k, local), scale));
    }
    consider(GizmoHandle::RingScreen, ringDistance(viewForward(view.view), scale * kGizmoScreenRing));
    return best;
}

bool Gizmo::manipulate(const GizmoView& view, GizmoOperation operation, bool local, const float* snap, Mat4& matrix,
                       Vec2 mouse, bool pressed, bool down) {
    const Vec3 cam = viewPosition(view.view);
    const Vec3 ray = mouseRayFor(view, mouse);
    if (active_ == GizmoHandle::None) {
        hovered_ = hitTest(view, operation, local, matrix, mouse);
        if (!pressed || hovered_ == GizmoHandle::None) return false;
        // A drag begins: remember where on its axis, plane or ring.
        const Vec3 pivot{matrix[12], matrix[13], matrix[14]};
        const GizmoHandle h = hovered_;
        startMatrix_ = matrix;
        if (h >= GizmoHandle::AxisX && h <= GizmoHandle::AxisZ) {
            axis_ = gizmoAxis(matrix, handleIndex(h, GizmoHandle::AxisX), local);
            // Keeping the grabbed position on the axis lets later frames use the difference, so
            // the object does not jump to the mouse.
            startParam_ = closestAxisParam(pivot, axis_, cam, ray);
        } else {
            if (h >= GizmoHandle::PlaneYZ && h <= GizmoHandle::PlaneXY) {
                const int k = handleIndex(h, GizmoHandle::PlaneYZ);
                axis_ = gizmoAxis(matrix, k, local);
                planeAxes_ = {gizmoAxis(matrix, (k + 1) % 3, local), gizmoAxis(matrix, (k + 2) % 3, local)};
            } else if (h == GizmoHandle::RingScreen) {
                axis_ = viewForward(view.view);
            } else {
                axis_ = gizmoAxis(matrix, handleIndex(h, GizmoHandle::RingX), local);
            }
            const std::optional<float> t = rayPlane(cam, ray, pivot, axis_);
            startPoint_ = t ? cam + ray * *t : pivot;
        }
        // The press frame carries on into the code below, so a press whose release came in the
        // same frame ends its drag at once.
        active_ = h;
    }
    // The release frame's mouse position is not applied: the matrix keeps what the last held frame
    // gave it.
    if (!down) {
        active_ = GizmoHandle::None;
        hovered_ = hitTest(view, operation, local, matrix, mouse);
        return false;
    }
    hovered_ = active_;
    const Vec3 pivot{startMatrix_[12], startMatrix_[13], startMatrix_[14]};
    Mat4 result = startMatrix_;
    if (active_ >= GizmoHandle::AxisX && active_ <= GizmoHandle::AxisZ) {
        const int k = handleIndex(active_, GizmoHandle::AxisX);
        // The distance moved is snapped, not the final position: from 0.3 with a step of 1, a drag
        // of 1.2 ends at 1.3.
        const float amount = snapToStep(closestAxisParam(pivot, axis_, cam, ray) - startParam_, snap ? snap[k] : 0);
        result = mat4Multiply(translationMatrix(axis_ * amount), startMatrix_);
    } else if (active_ >= GizmoHandle::PlaneYZ && active_ <= GizmoHandle::PlaneXY) {
        const int k = handleIndex(active_, GizmoHandle::PlaneYZ);
        const std::optional<float> t = rayPlane(cam, ray, pivot, axis_);
        // With no hit on the plane the matrix keeps its last value and the drag stays active,
        // ready for the next frame that has one.
        if (!t) return false;
        const Vec3 delta = cam + ray * *t - startPoint_;
        // Steps follow the order of planeAxes_: for PlaneXZ k is 1, so the first axis is Z with
        // snap[2] and the second is X with snap[0].
        const float u = snapToStep(dot(delta, planeAxes_[0]), snap ? snap[(k + 1) % 3] : 0);
        const float v = snapToStep(dot(delta, planeAxes_[1]), snap ? snap[(k + 2) % 3] : 0);
        result = mat4Multiply(translationMatrix(planeAxes_[0] * u + planeAxes_[1] * v), startMatrix_);
    } else {
        const std::optional<float> t = rayPlane(cam, ray, pivot, axis_);
        if (!t) return false;
        const float degrees =
            snapToStep(signedAngle(startPoint_ - pivot, cam + ray * *t - pivot, axis_) * kRadToDeg, snap ? snap[0] : 0);
        // Read from the right: the pivot goes to the origin, the turn is made there, and the pivot
        // goes back, so the object turns in place.
        const Mat4 turn = mat4Multiply(mat4Multiply(translationMatrix(pivot), axisAngleMatrix(axis_, degrees * kDegToRad)),
                                       translationMatrix(-pivot));
        result = mat4Multiply(turn, startMatrix_);
    }
    // Compared with the caller's current matrix and not the start, so dragging back to where it
    // began is still reported as a change.
    if (result == matrix) return false;
    matrix = result;
    return true;
}

}  // namespace orvane::editor
