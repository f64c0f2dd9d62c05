/*
 * The geometry and decision rules behind the viewport, kept as functions that hold no state
 * between calls. Screen points become rays through screenRay, and world points return to the
 * screen through projectToScreen, or through projectSegment when a line may cross the near plane.
 * The other functions turn rays and drags into new positions and sizes, and mouse presses and
 * boxes into selections. Rectangles have their origin at the top left with y growing downwards, so
 * each conversion flips y.
 */
#include "editor/viewport/viewport_math.h"

#include <algorithm>
#include <cmath>

#include "engine/core/services.h"

namespace orvane::editor {

namespace {

// A zero vector comes back unchanged instead of turning into NaN.
Vec3 normalizedOrSame(Vec3 v) {
    const float len = length(v);
    return len > 0 ? v * (1.0f / len) : v;
}

float component(Vec3 v, int k) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); }
// Both branches of the conditional are float lvalues, so the assignment writes into v itself. Any
// k other than 0 or 1 means z.
void setComponent(Vec3& v, int k, float value) { (k == 0 ? v.x : (k == 1 ? v.y : v.z)) = value; }

}  // namespace

float viewAspect(Vec2 size) { return size.x / std::max(size.y, 1.0f); }

Vec3 cameraRight(Vec3 forward) { return normalizedOrSame(cross(forward, Vec3{0, 1, 0})); }
Vec3 cameraUp(Vec3 forward) { return cross(cameraRight(forward), forward); }

// nx and ny run from -1 to 1 across the rectangle. fov is the vertical angle in radians, which is
// why only the sideways term is multiplied by the aspect: at the right edge of an 800 by 400 image
// the ray leans out by 2 tan(fov / 2).
Vec3 screenRay(Vec2 screen, const ViewRect& rect, Vec3 forward, float fov) {
    const float nx = (screen.x - rect.pos.x) / rect.size.x * 2 - 1;
    const float ny = 1 - (screen.y - rect.pos.y) / rect.size.y * 2;
    const float t = std::tan(fov / 2);
    const Vec3 right = cameraRight(forward);
    const Vec3 up = cross(right, forward);
    return normalizedOrSame(forward + right * (nx * t * viewAspect(rect.size)) + up * (ny * t));
}

ScreenPoint projectToScreen(const Mat4& m, Vec3 p, const ViewRect& rect) {
    const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    // Points at or behind the camera have no usable divisor. Written as a negation, the test also
    // turns away NaN.
    if (!(w > 0.001f)) return {};
    const float cx = (m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12]) / w;
    const float cy = (m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13]) / w;
    return {{(cx * 0.5f + 0.5f) * rect.size.x + rect.pos.x, (0.5f - cy * 0.5f) * rect.size.y + rect.pos.y}, true};
}

namespace {

struct Bounds {
    double x0, y0, x1, y1;
};

Bounds drawBounds(const ViewRect& rect) {
    // The floor of 1 leaves a margin even around an empty picture.
    const double grow = std::max({double(rect.size.x), double(rect.size.y), 1.0});
    return {rect.pos.x - grow, rect.pos.y - grow, rect.pos.x + rect.size.x + grow, rect.pos.y + rect.size.y + grow};
}

bool finite(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

bool withinDrawBounds(Vec2 point, const ViewRect& rect) {
    const Bounds b = drawBounds(rect);
    return finite(point) && point.x >= b.x0 && point.x <= b.x1 && point.y >= b.y0 && point.y <= b.y1;
}

std::optional<ScreenSegment> clipToDrawBounds(Vec2 a, Vec2 b, const ViewRect& rect) {
    if (!finite(a) || !finite(b)) return std::nullopt;
    const Bounds box = drawBounds(rect);
    // Liang-Barsky: the parameters t0..t1 of a + t (b - a) inside the box.
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - box.x0, box.x1 - a.x, a.y - box.y0, box.y1 - a.y};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge, so it is either wholly outside it or not limited
        // by it.
        if (p[i] == 0) {
            if (q[i] < 0) return std::nullopt;
            continue;
        }
        // A negative p means the segment crosses this edge inwards and raises t0; a positive one
        // means outwards and lowers t1. From (500, 350) to (1e9, 350) with the right bound at
        // 1700, t is 1200 / dx, which ends the line at x = 1700.
        const double t = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return std::nullopt;
    }
    return ScreenSegment{{float(a.x + t0 * dx), float(a.y + t0 * dy)}, {float(a.x + t1 * dx), float(a.y + t1 * dy)}};
}

// The cut at the near plane must come before the division by w: behind the camera w is negative,
// and dividing by it would mirror the point to the wrong side of the picture.
std::optional<ScreenSegment> projectSegment(const Mat4& m, Vec3 a, Vec3 b, const ViewRect& rect) {
    struct Clip {
        double x, y, w;
    };
    auto clip = [&m](Vec3 p) {
        return Clip{double(m[0]) * p.x + double(m[4]) * p.y + double(m[8]) * p.z + m[12],
                    double(m[1]) * p.x + double(m[5]) * p.y + double(m[9]) * p.z + m[13],
                    double(m[3]) * p.x + double(m[7]) * p.y + double(m[11]) * p.z + m[15]};
    };
    Clip ca = clip(a), cb = clip(b);
    // One infinite or NaN term makes the whole sum non-finite, so a single test covers all six
    // values.
    if (!std::isfinite(ca.x + ca.y + ca.w + cb.x + cb.y + cb.w)) return std::nullopt;
    // The near plane, where the scene itself is cut.
    const double nearW = kNearPlane;
    if (ca.w < nearW && cb.w < nearW) return std::nullopt;
    // Called only when exactly one end is below nearW, so the divisor cannot be zero.
    auto toNear = [nearW](const Clip& from, const Clip& to) {
        const double t = (nearW - from.w) / (to.w - from.w);
        return Clip{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, nearW};
    };
    if (ca.w < nearW) ca = toNear(ca, cb);
    else if (cb.w < nearW) cb = toNear(cb, ca);
    auto screen = [&rect](const Clip& c) {
        return Vec2{float((c.x / c.w * 0.5 + 0.5) * rect.size.x + rect.pos.x),
                    float((0.5 - c.y / c.w * 0.5) * rect.size.y + rect.pos.y)};
    };
    return clipToDrawBounds(screen(ca), screen(cb), rect);
}

std::optional<ScreenBox> clipBoxToDrawBounds(const ScreenBox& box, const ViewRect& rect) {
    const Bounds b = drawBounds(rect);
    // The box's value must be the first argument: std::max and std::min return the first one when
    // the comparison fails, so NaN reaches the test below. Swapped, the bound would silently
    // replace it.
    const double x0 = std::max<double>(box.min.x, b.x0), y0 = std::max<double>(box.min.y, b.y0);
    const double x1 = std::min<double>(box.max.x, b.x1), y1 = std::min<double>(box.max.y, b.y1);
    if (!(x0 <= x1 && y0 <= y1)) return std::nullopt;  // also for NaN
    return ScreenBox{{float(x0), float(y0)}, {float(x1), float(y1)}};
}

// Half the box's diagonal, so the sphere holds the box however it is turned.
float boundingRadius(Vec3 size) { return 0.5f * length(size); }

// Solves the quadratic for the ray parameters at the sphere, (wd ± root) / dd. With a unit
// direction, the centre 10 ahead and a radius of 1, disc is 1 and the entry 9: a best distance of
// 5 rejects it, a best of 9 does not. An origin inside the sphere gives a negative entry and
// passes.
bool sphereMayHit(Vec3 origin, Vec3 d, Vec3 centre, float radius, float maxDistance) {
    const Vec3 w = centre - origin;
    const float dd = dot(d, d);
    const float wd = dot(w, d);
    const float disc = wd * wd - dd * (dot(w, w) - radius * radius);
    if (disc < 0) return false;  // the line misses the sphere (false for NaN: the exact test decides)
    const float root = std::sqrt(std::max(disc, 0.0f));
    if (wd + root < 0) return false;  // the sphere lies behind the ray
    const float entry = (wd - root) / dd;
    // A small margin so a box entry equal to the best one so far is still tested exactly.
    return !(entry > maxDistance + 1e-4f * (1.0f + std::fabs(maxDistance)));
}

// Read from right to left: the unit cube is scaled, then turned, then moved. Scaling after the
// turn would skew the box.
Mat4 partBoxMatrix(const Part& part) {
    return mat4Multiply(mat4Multiply(translationMatrix(part.position()), eulerDegreesToMatrix(part.orientation())),
                        scaleMatrix(part.size()));
}

std::vector<Vec3> partBoxCorners(const Part& part) {
    const Mat4 box = partBoxMatrix(part);
    std::vector<Vec3> corners;
    corners.reserve(8);
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i choose the high side in x, y and z: corner 5 is high in x and z,
        // low in y.
        corners.push_back(transformPoint(box, {(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f,
                                               (i & 4) ? 0.5f : -0.5f}));
    }
    return corners;
}

// Valid only for a rotation plus a translation: the transpose undoes the rotation, and the
// translation becomes the old one turned back and negated. With scale in m the transpose would no
// longer be the inverse.
Mat4 rigidInverse(const Mat4& m) {
    Mat4 r;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) r[col * 4 + row] = m.at(col, row);
    }
    const Vec3 t{m[12], m[13], m[14]};
    const Vec3 inv = transformDirection(r, t);
    r[12] = -inv.x;
    r[13] = -inv.y;
    r[14] = -inv.z;
    r[3] = r[7] = r[11] = 0;
    r[15] = 1;
    return r;
}

// Gives s where p + s a comes closest to the line o + u d. Both a and d must have unit length, as
// the 1 in denom stands for their squared lengths. For the X axis and a ray straight down from (3,
// 10, 0), c is 0 and dot(a, w) is -3, so s is 3.
float closestAxisParam(Vec3 p, Vec3 a, Vec3 o, Vec3 d) {
    const float c = dot(a, d);
    const float denom = 1 - c * c;
    if (std::fabs(denom) < 1e-5f) return 0;
    const Vec3 w = p - o;
    return (dot(d, w) * c - dot(a, w)) / denom;
}

std::optional<DragSurface> dragSurface(const std::optional<DragSurface>& hit, Vec3 c, Vec3 d) {
    if (hit) return hit;
    // The threshold keeps level rays from dividing by almost zero. From height 10, looking down at
    // 45 degrees, the ray meets y = 0 ten units ahead.
    if (d.y < -0.0001f) return DragSurface{c + d * (-c.y / d.y), {0, 1, 0}};
    return std::nullopt;
}

Vec3 dragDelta(const DragSurface& surface, Vec3 lo, Vec3 hi, bool snap, float step) {
    const Vec3 half = (hi - lo) * 0.5f;
    const Vec3 n = surface.normal;
    // How far the box reaches from its centre along the normal; moving the centre out by this much
    // makes the box touch the surface.
    const float support = std::fabs(n.x) * half.x + std::fabs(n.y) * half.y + std::fabs(n.z) * half.z;
    Vec3 centre = surface.point + n * support;
    if (snap) {
        for (int k = 0; k < 3; ++k) {
            // The axis along the normal is left alone, since snapping it would lift the box off
            // the surface or sink it in. On the others the low edge is snapped, not the centre:
            // centre 10.4 with half size 2 has its edge at 8.4, which goes to 8 and puts the
            // centre at 10.
            if (std::fabs(component(n, k)) <= 0.9f) {
                setComponent(centre, k, snapToStep(component(centre, k) - component(half, k), step) +
                                            component(half, k));
            }
        }
    }
    return centre - (lo + hi) * 0.5f;
}

ResizeResult resizeAlongAxis(Vec3 p0, Vec3 z0, Vec3 a, int k, float t, bool symmetric, bool uniform, bool snap,
                             float step) {
    // The drag distance is snapped, not the resulting length: a side of 4.3 dragged by 1.4 with
    // step 1 becomes 5.3.
    if (snap) t = snapToStep(t, step);
    const float l0 = component(z0, k);
    const float l = std::max(0.05f, (symmetric ? 2.0f : 1.0f) * t + l0);
    Vec3 size = z0;
    if (uniform) {
        // The other sides follow the same ratio: 4 by 1 by 2 with l = 6 becomes 6 by 1.5 by 3. l0
        // must not be zero.
        size = z0 * (l / l0);
    } else {
        setComponent(size, k, l);
    }
    // As the part keeps its sides: never shorter than its minimum.
    size = {std::max(size.x, Part::kMinSize), std::max(size.y, Part::kMinSize), std::max(size.z, Part::kMinSize)};
    // Moving by half the growth keeps the opposite face in place. The clamped size has to be used
    // here: 4 shrunk to 0.05 moves the centre by -1.975, however much further the drag went.
    const Vec3 position = symmetric ? p0 : p0 + a * ((component(size, k) - l0) / 2);
    return {size, position};
}

Vec3 handleDirection(const Part& part, int handle) {
    const Mat4 r = eulerDegreesToMatrix(part.orientation());
    const int k = handleAxis(handle);
    // Column k of the rotation is the part's local axis k in world space.
    return Vec3{r.at(0, k), r.at(1, k), r.at(2, k)} * handleSign(handle);
}

Vec3 handlePosition(const Part& part, int handle) {
    return part.position() + handleDirection(part, handle) * (component(part.size(), handleAxis(handle)) / 2 + 0.6f);
}

ScreenBox boxFromCorners(Vec2 a, Vec2 b) {
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

// One side of at least 5 is enough, so a thin box still selects.
bool boxSelects(const ScreenBox& box) { return !(box.max.x - box.min.x < 5 && box.max.y - box.min.y < 5); }

bool boxContains(const ScreenBox& box, Vec2 p) {
    return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y;
}

bool movedPastDragThreshold(Vec2 press, Vec2 mouse) {
    const Vec2 d = mouse - press;
    // Squared lengths are compared, so a move of exactly 5 does not count yet.
    return d.x * d.x + d.y * d.y > 25;
}

// The walk goes on after the first Model and overwrites the result, so the outermost one below the
// workspace wins. A null part is returned as it is.
InstancePtr clickTarget(const std::shared_ptr<Part>& part, const Instance* workspace, bool alt) {
    if (!part || alt) return part;
    InstancePtr result = part;
    for (InstancePtr a = part->parent(); a && a.get() != workspace; a = a->parent()) {
        if (a->isA("Model")) result = a;
    }
    return result;
}

// result arrives holding the selection to keep, and new entries are appended in tree order.
// Several parts of one Model resolve to the same target, so each one is looked up before it is
// added.
std::vector<InstancePtr> boxSelection(const Instance& workspace, const Mat4& viewProjection, const ViewRect& rect,
                                      const ScreenBox& box, bool alt, std::vector<InstancePtr> result) {
    for (const InstancePtr& d : workspace.descendants()) {
        auto part = std::dynamic_pointer_cast<Part>(d);
        if (!part || !(part->transparency() < 0.99)) continue;
        const ScreenPoint s = projectToScreen(viewProjection, part->position(), rect);
        if (!s.valid || !boxContains(box, s.position)) continue;
        InstancePtr contribution = clickTarget(part, &workspace, alt);
        if (std::find(result.begin(), result.end(), contribution) == result.end()) result.push_back(contribution);
    }
    return result;
}

// The order of the tests matters: toggle is decided before selectedBefore, so toggling a selected
// part removes it and leaves nothing to drag, while a plain press on it keeps the selection so
// that the whole group can be dragged.
PressOutcome pressOutcome(bool target, bool fromPick, bool selectedBefore, bool toggle) {
    const MouseMode dragMayFollow = fromPick ? MouseMode::Pressed : MouseMode::Idle;
    if (!target) return {toggle ? PressAction::None : PressAction::Clear, MouseMode::BoxSelecting, false};
    if (toggle) return {PressAction::Toggle, selectedBefore ? MouseMode::Idle : dragMayFollow, false};
    if (selectedBefore) return {PressAction::Keep, dragMayFollow, true};
    return {PressAction::Select, dragMayFollow, false};
}

}  // namespace orvane::editor
