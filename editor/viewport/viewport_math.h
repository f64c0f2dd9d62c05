#pragma once
// The geometry of the viewport and its tools as plain functions: the edit camera's projection,
// screen positions and rays, the quick bounding-sphere test that picking runs before the exact box
// test, part boxes, dragging parts onto surfaces, resizing by a face handle, box selection and what
// a click selects.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/instance.h"
#include "engine/core/math.h"
#include "engine/core/part.h"
#include "engine/core/value.h"

namespace orvane::editor {

// The edit camera's clip planes in studs; its projection is perspectiveProjection with them.
inline constexpr float kNearPlane = 0.1f;
inline constexpr float kFarPlane = 2000.0f;

// A screen position in pixels; valid is false for a point at or behind the camera plane.
struct ScreenPoint {
    Vec2 position;
    bool valid = false;
};

// The image rectangle the viewport shows the scene in.
struct ViewRect {
    Vec2 pos;
    Vec2 size{1, 1};
};

// Width over height, the height raised to at least 1.
float viewAspect(Vec2 size);

// The camera's right (horizontal) and up vectors for its forward vector.
Vec3 cameraRight(Vec3 forward);
Vec3 cameraUp(Vec3 forward);

// Unit direction from the camera through the screen position.
Vec3 screenRay(Vec2 screen, const ViewRect& rect, Vec3 forward, float fov);

// The world point under the view-projection, in screen pixels of the rectangle.
ScreenPoint projectToScreen(const Mat4& viewProjection, Vec3 point, const ViewRect& rect);

// What the viewport draws over the scene stays within its drawing bounds: the rectangle grown by
// its larger side on every side. A point beyond them (near the camera plane, at a huge distance,
// not a number) is not drawn, and a line is cut where it leaves them, so no drawn shape reaches
// enormous coordinates.
bool withinDrawBounds(Vec2 point, const ViewRect& rect);
struct ScreenSegment {
    Vec2 a;
    Vec2 b;
};
// The part of the screen segment within the drawing bounds; nothing when none is (or a number is
// not finite).
std::optional<ScreenSegment> clipToDrawBounds(Vec2 a, Vec2 b, const ViewRect& rect);
// The world segment on the screen: cut at the near plane where it passes behind it, then to the
// drawing bounds; nothing when no part of it is in front of the camera within them.
std::optional<ScreenSegment> projectSegment(const Mat4& viewProjection, Vec3 a, Vec3 b, const ViewRect& rect);

// Radius of the sphere around a part's box.
float boundingRadius(Vec3 size);

// The quick pass of picking: false only when the ray cannot enter the part's box closer than
// maxDistance (the sphere around the box is missed, lies behind the ray, or starts farther).
// Undecidable numbers (NaN) answer true so the exact test decides.
bool sphereMayHit(Vec3 origin, Vec3 direction, Vec3 centre, float radius, float maxDistance);

// translation(Position) × rotation(Orientation) × scale(Size): maps the unit cube to the box.
Mat4 partBoxMatrix(const Part& part);
// The eight corners, index bit 0 the sign of x, bit 1 of y, bit 2 of z.
std::vector<Vec3> partBoxCorners(const Part& part);

// Inverse of a rotation-plus-translation matrix.
Mat4 rigidInverse(const Mat4& m);

// The parameter along the axis line (point p, unit direction a) of its closest approach to the ray
// (origin o, unit direction d); 0 for nearly parallel lines.
float closestAxisParam(Vec3 p, Vec3 a, Vec3 o, Vec3 d);

// Where a dragged group lands: the surface under the cursor (a part hit), else the ground plane
// y = 0 when the ray points down, else nowhere (nullopt). The move to apply to every dragged part.
struct DragSurface {
    Vec3 point;
    Vec3 normal;
};
std::optional<DragSurface> dragSurface(const std::optional<DragSurface>& hit, Vec3 cameraPos, Vec3 ray);
// The group's box (min, max) resting on the surface; with snapping its lower faces along the
// surface land on the grid, the axis along the normal stays flush.
Vec3 dragDelta(const DragSurface& surface, Vec3 boundsMin, Vec3 boundsMax, bool snap, float step);

// A resize by the handle of axis k (0..2) with direction axisDir, by t studs along it.
struct ResizeResult {
    Vec3 size;
    Vec3 position;
};
ResizeResult resizeAlongAxis(Vec3 startPosition, Vec3 startSize, Vec3 axisDir, int k, float t, bool symmetric,
                             bool uniform, bool snap, float step);

// The six resize handles: 0 +X, 1 -X, 2 +Y, 3 -Y, 4 +Z, 5 -Z, in the part's own axes.
inline int handleAxis(int handle) { return handle / 2; }
inline float handleSign(int handle) { return handle % 2 == 0 ? 1.0f : -1.0f; }
Vec3 handleDirection(const Part& part, int handle);
Vec3 handlePosition(const Part& part, int handle);

// Box selection: the corner-wise box of the press and the mouse.
struct ScreenBox {
    Vec2 min;
    Vec2 max;
};
ScreenBox boxFromCorners(Vec2 a, Vec2 b);
// A box less than 5 pixels wide and less than 5 high selects nothing.
bool boxSelects(const ScreenBox& box);
bool boxContains(const ScreenBox& box, Vec2 p);  // edges included
// The part of the box within the drawing bounds (see withinDrawBounds); nothing when none is.
std::optional<ScreenBox> clipBoxToDrawBounds(const ScreenBox& box, const ViewRect& rect);
// The press has become a drag (more than 5 pixels from where it began).
bool movedPastDragThreshold(Vec2 press, Vec2 mouse);

// What a click on a part selects: the part itself with Alt, else the outermost Model among its
// ancestors below the Workspace, else the part.
InstancePtr clickTarget(const std::shared_ptr<Part>& part, const Instance* workspace, bool alt);

// The parts of the Workspace a selection box gathers (pre-order): parts with Transparency under
// 0.99 whose centre projects into the box, each as clickTarget, no instance twice, appended to
// start (the kept selection with Ctrl or Shift).
std::vector<InstancePtr> boxSelection(const Instance& workspace, const Mat4& viewProjection,
                                      const ViewRect& rect, const ScreenBox& box, bool alt,
                                      std::vector<InstancePtr> start);

// The left-button gesture under way in the viewport.
enum class MouseMode : std::uint8_t {
    Idle,
    Pressed,        // pressed on an object: a drag of the selection may follow
    DraggingParts,  // the selected parts follow the mouse
    BoxSelecting,
    Resizing,       // a resize handle is being dragged
};
// Whether cancelling the gesture puts the parts it changed back where they started.
constexpr bool cancelRestoresParts(MouseMode mode) {
    return mode == MouseMode::DraggingParts || mode == MouseMode::Resizing;
}

// What a left press in the viewport does to the selection.
enum class PressAction { Toggle, Keep, Select, Clear, None };
struct PressOutcome {
    PressAction action = PressAction::None;
    MouseMode mouseMode = MouseMode::Idle;  // Pressed, BoxSelecting or Idle
    bool rememberPressed = false;  // a plain press on a selected object: narrow to it on release
};
// target: there is something under the mouse; fromPick: it is a 3D part pick (not a GUI object);
// selectedBefore: it was selected before the press; toggle: Ctrl or Shift held.
PressOutcome pressOutcome(bool target, bool fromPick, bool selectedBefore, bool toggle);

}  // namespace orvane::editor
