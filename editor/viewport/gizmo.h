#pragma once
// The viewport's move and rotate gizmo, without drawing: the handles' places on screen, which one
// the mouse is over, and the matrix a drag makes of the one it started from. Move has an arrow per
// axis and a square per plane between two axes; Rotate has a ring per axis and a ring facing the
// screen. Axes are the matrix's own (local) or the world's. With snapping, moves go in whole steps
// along each axis and turns in whole steps of degrees.

#include <array>
#include <optional>
#include <vector>

#include "editor/viewport/viewport_math.h"
#include "engine/core/math.h"
#include "engine/core/value.h"

namespace orvane::editor {

// The plane squares span these fractions of the handle length along their two axes; the screen
// ring's radius is this many times the axis rings'.
inline constexpr float kGizmoPlaneLow = 0.2f;
inline constexpr float kGizmoPlaneHigh = 0.45f;
inline constexpr float kGizmoScreenRing = 1.2f;

enum class GizmoOperation { Translate, Rotate };

enum class GizmoHandle {
    None,
    AxisX, AxisY, AxisZ,        // move along one axis
    PlaneYZ, PlaneXZ, PlaneXY,  // move in the plane normal to X, Y or Z
    RingX, RingY, RingZ,        // turn about one axis
    RingScreen,                 // turn about the view direction
};

// The camera and the image the gizmo is shown in for one frame.
struct GizmoView {
    Mat4 view;
    Mat4 projection;
    ViewRect rect;
    float clipSize = 0.15f;  // the handles' length as a fraction of clip space
};

// The axis k (0..2) of the gizmo: the matrix's unit column with local axes, else the world's.
Vec3 gizmoAxis(const Mat4& matrix, int k, bool local);
// World length of the handles at the pivot, so that they keep their size on screen.
float gizmoWorldScale(const GizmoView& view, Vec3 pivot);
// The camera's position and view direction from the view matrix.
Vec3 viewPosition(const Mat4& view);
Vec3 viewForward(const Mat4& view);

// The ray parameter where it meets the plane, or nothing when parallel or behind.
std::optional<float> rayPlane(Vec3 origin, Vec3 direction, Vec3 planePoint, Vec3 normal);
// The angle in radians from a to b about the normal (right-handed), both projected on its plane.
float signedAngle(Vec3 a, Vec3 b, Vec3 normal);
// A rotation of radians about the unit axis, right-handed.
Mat4 axisAngleMatrix(Vec3 axis, float radians);
// Pixel distance from p to the segment a-b.
float segmentDistance(Vec2 p, Vec2 a, Vec2 b);

// The screen polyline of a ring of radius r about the axis through the pivot; invalid points cut it.
std::vector<ScreenPoint> ringOutline(const GizmoView& view, Vec3 pivot, Vec3 axis, float radius, int segments = 48);

// Gizmo state across frames: the handle under the mouse and the drag in progress.
class Gizmo {
public:
    // The handle under the mouse, for the drawing and for handleViewportMouse's "blocked".
    GizmoHandle hovered() const { return hovered_; }
    GizmoHandle active() const { return active_; }
    bool isOver() const { return hovered_ != GizmoHandle::None; }
    bool isUsing() const { return active_ != GizmoHandle::None; }

    // One frame. mouse in screen pixels; pressed: the left button went down this frame; down: it is
    // held. snap holds the three steps (studs for moves, degrees for turns) or is null. Writes the
    // new matrix and answers true when the drag changed it.
    bool manipulate(const GizmoView& view, GizmoOperation operation, bool local, const float* snap, Mat4& matrix,
                    Vec2 mouse, bool pressed, bool down);

    // The handle the mouse is over (the nearest within reach), without changing any state.
    GizmoHandle hitTest(const GizmoView& view, GizmoOperation operation, bool local, const Mat4& matrix,
                        Vec2 mouse) const;

private:
    GizmoHandle hovered_ = GizmoHandle::None;
    GizmoHandle active_ = GizmoHandle::None;
    Mat4 startMatrix_;
    Vec3 startPoint_;    // where the drag began on the axis line, plane or ring's plane
    float startParam_ = 0;
    Vec3 axis_;          // the axis or plane normal of the drag
    std::array<Vec3, 2> planeAxes_{};
};

}  // namespace orvane::editor
