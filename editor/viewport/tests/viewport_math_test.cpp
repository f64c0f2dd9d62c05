#include "editor/viewport/viewport_math.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "editor/viewport/gizmo.h"
#include "engine/core/part.h"
#include "tests/support/expect_near.h"

namespace orvane::editor {
namespace {

Vec3 unitOr(Vec3 v) { return v * (1.0f / length(v)); }

using test::expectNear;

Mat4 lookAtForward(Vec3 eye, Vec3 forward) {
    // view = R·T(-eye) with rows right, up, -forward
    const Vec3 f = forward;
    const Vec3 r = cameraRight(f);
    const Vec3 u = cross(r, f);
    Mat4 v;
    v[0] = r.x; v[4] = r.y; v[8] = r.z;
    v[1] = u.x; v[5] = u.y; v[9] = u.z;
    v[2] = -f.x; v[6] = -f.y; v[10] = -f.z;
    v[12] = -dot(r, eye);
    v[13] = -dot(u, eye);
    v[14] = dot(f, eye);
    return v;
}

std::shared_ptr<Part> makePart(Vec3 position, Vec3 size, Vec3 orientation = {}) {
    auto part = std::make_shared<Part>();
    part->setPosition(position);
    part->setSize(size);
    part->setOrientation(orientation);
    return part;
}

TEST(ViewportMath, ProjectionAndScreenConversionsAgree) {
    const ViewRect rect{{10, 20}, {800, 400}};
    const Vec3 eye{0, 14, 28};
    const Vec3 forward = unitOr({0, -0.4f, -1});
    const Mat4 vp =
        mat4Multiply(perspectiveProjection(1.0f, viewAspect(rect.size), kNearPlane, kFarPlane), lookAtForward(eye, forward));
    // The centre of the image looks along the camera's forward vector.
    expectNear(screenRay({410, 220}, rect, forward, 1.0f), forward);
    // A ray through a pixel, followed to any depth, projects back onto that pixel.
    for (Vec2 pixel : {Vec2{10, 20}, Vec2{300, 100}, Vec2{809, 419}, Vec2{600, 390}}) {
        const Vec3 d = screenRay(pixel, rect, forward, 1.0f);
        EXPECT_NEAR(length(d), 1.0f, 1e-5f);
        for (float depth : {1.0f, 30.0f, 500.0f}) {
            const ScreenPoint s = projectToScreen(vp, eye + d * depth, rect);
            ASSERT_TRUE(s.valid);
            EXPECT_NEAR(s.position.x, pixel.x, 0.05f);
            EXPECT_NEAR(s.position.y, pixel.y, 0.05f);
        }
    }
    // Behind the camera, or on its plane, nothing is on screen.
    EXPECT_FALSE(projectToScreen(vp, eye - forward * 5.0f, rect).valid);
    EXPECT_FALSE(projectToScreen(vp, eye, rect).valid);
    // A zero-height image does not divide by zero in the aspect.
    EXPECT_EQ(viewAspect({50, 0}), 50.0f);
}

TEST(ViewportMath, SpherePassNeverRejectsWhatTheBoxTestWouldHit) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        Vec3 origin, centre;
        float radius, best;
        bool expected;
    };
    const Case cases[] = {
        {"ahead", {0, 0, 0}, {0, 0, -10}, 1, inf, true},
        {"behind", {0, 0, 0}, {0, 0, 10}, 1, inf, false},
        {"beside", {0, 0, 0}, {3, 0, -10}, 1, inf, false},
        {"grazing", {0, 0, 0}, {1, 0, -10}, 1, inf, true},
        {"origin inside", {0, 0, 0}, {0, 0, 0.5f}, 1, inf, true},
        {"farther than best", {0, 0, 0}, {0, 0, -10}, 1, 5, false},
        {"entry equal to best", {0, 0, 0}, {0, 0, -10}, 1, 9, true},
        {"nan size", {0, 0, 0}, {0, 0, -10}, nan, inf, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sphereMayHit(c.origin, {0, 0, -1}, c.centre, c.radius, c.best), c.expected) << c.name;
    }
    // The sphere around a box holds every corner.
    const auto part = makePart({1, 2, 3}, {4, 1, 2}, {10, 20, 30});
    for (Vec3 corner : partBoxCorners(*part)) {
        EXPECT_LE(length(corner - part->position()), boundingRadius(part->size()) + 1e-4f);
    }
}

TEST(ViewportMath, BoxMatrixCornersAndRigidInverse) {
    const auto part = makePart({1, 2, 3}, {4, 1, 2}, {0, 90, 0});
    const std::vector<Vec3> corners = partBoxCorners(*part);
    ASSERT_EQ(corners.size(), 8u);
    // Turned a quarter about Y: local +X points along world -Z.
    expectNear(corners[0], Vec3{1 - 1, 2 - 0.5f, 3 + 2});
    expectNear(corners[7], Vec3{1 + 1, 2 + 0.5f, 3 - 2});

    const Mat4 m = mat4Multiply(translationMatrix({5, -2, 7}), eulerDegreesToMatrix({30, -45, 60}));
    const Mat4 product = mat4Multiply(m, rigidInverse(m));
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], Mat4::identity()[i], 1e-5f) << i;
    EXPECT_EQ(rigidInverse(m)[3], 0.0f);
    EXPECT_EQ(rigidInverse(m)[15], 1.0f);
}

TEST(ViewportMath, ClosestAxisParam) {
    // The X axis through the origin, rays coming down from above at x = 3 and along a slant.
    EXPECT_NEAR(closestAxisParam({0, 0, 0}, {1, 0, 0}, {3, 10, 0}, {0, -1, 0}), 3.0f, 1e-5f);
    EXPECT_NEAR(closestAxisParam({1, 0, 0}, {1, 0, 0}, {3, 10, 5}, {0, -1, 0}), 2.0f, 1e-5f);
    EXPECT_NEAR(closestAxisParam({0, 0, 0}, {1, 0, 0}, {0, 5, 5}, unitOr({1, -1, 0})), 5.0f, 1e-4f);
    // Parallel lines have no single closest point.
    EXPECT_EQ(closestAxisParam({0, 0, 0}, {1, 0, 0}, {0, 5, 0}, {1, 0, 0}), 0.0f);
    EXPECT_EQ(closestAxisParam({0, 0, 0}, {1, 0, 0}, {0, 5, 0}, {-1, 0, 0}), 0.0f);
}

TEST(ViewportMath, DraggedGroupRestsOnTheSurfaceOnTheGrid) {
    // A 4 by 1 by 2 part at an odd place dragged onto the top (y = 5) of another part.
    const Vec3 lo{0.3f, 7.1f, 0.7f}, hi{4.3f, 8.1f, 2.7f};
    const DragSurface top{{10.4f, 5, -3.3f}, {0, 1, 0}};
    const Vec3 delta = dragDelta(top, lo, hi, true, 1);
    const Vec3 newLo = lo + delta;
    EXPECT_NEAR(newLo.y, 5.0f, 1e-5f);
    EXPECT_NEAR(newLo.x, std::round(newLo.x), 1e-5f);
    EXPECT_NEAR(newLo.z, std::round(newLo.z), 1e-5f);
    // Without snapping the centre sits right over the point.
    const Vec3 free = dragDelta(top, lo, hi, false, 1);
    expectNear((lo + hi) * 0.5f + free, Vec3{10.4f, 5.5f, -3.3f});
    // Onto a side face (normal +X): flush along x, the other axes on the grid.
    const Vec3 side = dragDelta({{2, 3.3f, 0.2f}, {1, 0, 0}}, lo, hi, true, 1);
    EXPECT_NEAR(lo.x + side.x, 2.0f, 1e-5f);
    EXPECT_NEAR(lo.y + side.y, std::round(lo.y + side.y), 1e-5f);

    // Nothing under the cursor: above the horizon nothing, below it the ground plane.
    EXPECT_FALSE(dragSurface(std::nullopt, {0, 10, 0}, unitOr({0, 0.2f, -1})));
    const auto ground = dragSurface(std::nullopt, {0, 10, 0}, unitOr({0, -1, -1}));
    ASSERT_TRUE(ground);
    expectNear(ground->point, Vec3{0, 0, -10});
    expectNear(ground->normal, Vec3{0, 1, 0});
    // A part under the cursor wins over the ground.
    EXPECT_EQ(dragSurface(top, {0, 10, 0}, {0, -1, 0})->point, top.point);
}

TEST(ViewportMath, ResizeByHandle) {
    const Vec3 p0{0, 0, 0}, z0{4, 1, 2}, plusX{1, 0, 0};
    struct Case {
        const char* name;
        float t;
        bool ctrl, shift, snap;
        Vec3 size, position;
    };
    const Case cases[] = {
        {"one stud out", 1, false, false, false, {5, 1, 2}, {0.5f, 0, 0}},
        {"with ctrl both faces", 1, true, false, false, {6, 1, 2}, {0, 0, 0}},
        {"with shift evenly", 2, false, true, false, {6, 1.5f, 3}, {1, 0, 0}},
        {"snapped", 1.4f, false, false, true, {5, 1, 2}, {0.5f, 0, 0}},
        {"never below the minimum", -10, false, false, false, {0.05f, 1, 2}, {-1.975f, 0, 0}},
    };
    for (const Case& c : cases) {
        const ResizeResult r = resizeAlongAxis(p0, z0, plusX, 0, c.t, c.ctrl, c.shift, c.snap, 1);
        SCOPED_TRACE(c.name);
        expectNear(r.size, c.size);
        expectNear(r.position, c.position);
    }
    // The -X handle of a part: the +X face stays put.
    const ResizeResult minus = resizeAlongAxis({2, 0, 0}, z0, {-1, 0, 0}, 0, 1, false, false, false, 1);
    EXPECT_NEAR(minus.position.x + minus.size.x / 2, 2 + 2.0f, 1e-5f);

    const auto part = makePart({1, 1, 1}, {4, 1, 2}, {0, 90, 0});
    expectNear(handleDirection(*part, 0), Vec3{0, 0, -1});
    expectNear(handlePosition(*part, 0), Vec3{1, 1, 1 - 2.6f});
    expectNear(handlePosition(*part, 3), Vec3{1, 1 - 1.1f, 1});
}

TEST(ViewportMath, BoxSelectionAndClickTargets) {
    EXPECT_TRUE(boxSelects(boxFromCorners({100, 100}, {104, 140})));
    EXPECT_FALSE(boxSelects(boxFromCorners({100, 100}, {104, 104})));
    EXPECT_TRUE(boxSelects(boxFromCorners({100, 100}, {95, 100})));
    const ScreenBox box = boxFromCorners({50, 60}, {10, 20});
    EXPECT_TRUE(boxContains(box, {10, 20}));
    EXPECT_TRUE(boxContains(box, {50, 60}));
    EXPECT_FALSE(boxContains(box, {50.01f, 30}));
    EXPECT_FALSE(movedPastDragThreshold({0, 0}, {3, 4}));
    EXPECT_TRUE(movedPastDragThreshold({0, 0}, {3, 4.1f}));

    // Workspace: outer Model holding an inner Model holding a part; a loose part; a clear part.
    auto workspace = std::make_shared<Model>();  // stands in for the Workspace: only identity counts
    auto outer = std::make_shared<Model>();
    auto inner = std::make_shared<Model>();
    auto nested = makePart({0, 0, -10}, {1, 1, 1});
    auto loose = makePart({1, 0, -10}, {1, 1, 1});
    auto clear = makePart({-1, 0, -10}, {1, 1, 1});
    clear->setTransparency(0.99);
    auto nested2 = makePart({0, 1, -10}, {1, 1, 1});
    outer->setParent(workspace);
    inner->setParent(outer);
    nested->setParent(inner);
    nested2->setParent(inner);
    loose->setParent(workspace);
    clear->setParent(workspace);
    EXPECT_EQ(clickTarget(nested, workspace.get(), false), outer);
    EXPECT_EQ(clickTarget(nested, workspace.get(), true), nested);
    EXPECT_EQ(clickTarget(loose, workspace.get(), false), loose);

    const ViewRect rect{{0, 0}, {400, 400}};
    const Mat4 vp =
        mat4Multiply(perspectiveProjection(1.0f, 1.0f, kNearPlane, kFarPlane), lookAtForward({0, 0, 0}, {0, 0, -1}));
    const ScreenBox all = boxFromCorners({0, 0}, {400, 400});
    EXPECT_EQ(boxSelection(*workspace, vp, rect, all, false, {}), (std::vector<InstancePtr>{outer, loose}));
    EXPECT_EQ(boxSelection(*workspace, vp, rect, all, true, {}),
              (std::vector<InstancePtr>{nested, nested2, loose}));
    // Kept selection first, nothing twice.
    EXPECT_EQ(boxSelection(*workspace, vp, rect, all, false, {loose}), (std::vector<InstancePtr>{loose, outer}));
    // Only the centre point counts: a box around the loose part's centre alone.
    const ScreenPoint c = projectToScreen(vp, loose->position(), rect);
    EXPECT_EQ(boxSelection(*workspace, vp, rect, boxFromCorners(c.position - Vec2{3, 3}, c.position + Vec2{3, 3}),
                           false, {}),
              (std::vector<InstancePtr>{loose}));
}

TEST(ViewportMath, PressOnTheViewport) {
    struct Case {
        const char* name;
        bool target, fromPick, selectedBefore, toggle;
        PressAction action;
        MouseMode mode;
        bool remember;
    };
    const Case cases[] = {
        {"plain on unselected part", true, true, false, false, PressAction::Select, MouseMode::Pressed, false},
        {"plain on selected part narrows on release", true, true, true, false, PressAction::Keep, MouseMode::Pressed, true},
        {"toggle removes, no drag", true, true, true, true, PressAction::Toggle, MouseMode::Idle, false},
        {"toggle adds, drag allowed", true, true, false, true, PressAction::Toggle, MouseMode::Pressed, false},
        {"GUI object never drags", true, false, false, false, PressAction::Select, MouseMode::Idle, false},
        {"nothing clears and boxes", false, false, false, false, PressAction::Clear, MouseMode::BoxSelecting, false},
        {"nothing with toggle keeps", false, false, false, true, PressAction::None, MouseMode::BoxSelecting, false},
    };
    for (const Case& c : cases) {
        const PressOutcome o = pressOutcome(c.target, c.fromPick, c.selectedBefore, c.toggle);
        EXPECT_EQ(o.action, c.action) << c.name;
        EXPECT_EQ(o.mouseMode, c.mode) << c.name;
        EXPECT_EQ(o.rememberPressed, c.remember) << c.name;
    }
}

// ---- gizmo ----

struct GizmoScene {
    GizmoView view;
    Vec3 eye{0, 0, 20};
    GizmoScene() {
        view.rect = {{0, 0}, {800, 600}};
        view.view = lookAtForward(eye, {0, 0, -1});
        view.projection = perspectiveProjection(1.0f, viewAspect(view.rect.size), kNearPlane, kFarPlane);
    }
    Vec2 screen(Vec3 p) const {
        return projectToScreen(mat4Multiply(view.projection, view.view), p, view.rect).position;
    }
};

TEST(Gizmo, MoveAlongAnAxisSnapsAndReturnsTheNewMatrix) {
    GizmoScene scene;
    EXPECT_NEAR(viewPosition(scene.view.view).z, 20.0f, 1e-4f);
    const float scale = gizmoWorldScale(scene.view, {0, 0, 0});
    // 0.15 of clip space: the arrow covers 0.15 × half the image width in pixels.
    EXPECT_NEAR(scene.screen({scale, 0, 0}).x - scene.screen({0, 0, 0}).x, 0.15f * 400, 0.5f);

    Gizmo gizmo;
    Mat4 m = translationMatrix({0, 0, 0});
    const Vec2 onArrow = scene.screen({scale * 0.8f, 0, 0});
    EXPECT_EQ(gizmo.hitTest(scene.view, GizmoOperation::Translate, false, m, onArrow), GizmoHandle::AxisX);
    EXPECT_EQ(gizmo.hitTest(scene.view, GizmoOperation::Translate, false, m, {20, 20}), GizmoHandle::None);

    const float steps[3] = {1, 1, 1};
    EXPECT_FALSE(gizmo.manipulate(scene.view, GizmoOperation::Translate, false, steps, m, onArrow, true, true));
    EXPECT_TRUE(gizmo.isUsing());
    // Drag 2.3 studs to the right (and off the axis vertically): snapped to 2 along X only.
    const Vec2 to = scene.screen({scale * 0.8f + 2.3f, 1.5f, 0});
    EXPECT_TRUE(gizmo.manipulate(scene.view, GizmoOperation::Translate, false, steps, m, to, false, true));
    expectNear({m[12], m[13], m[14]}, Vec3{2, 0, 0});
    // Release: no longer in use, and the matrix stays.
    EXPECT_FALSE(gizmo.manipulate(scene.view, GizmoOperation::Translate, false, steps, m, to, false, false));
    EXPECT_FALSE(gizmo.isUsing());
    expectNear({m[12], m[13], m[14]}, Vec3{2, 0, 0});
}

TEST(Gizmo, LocalAxesFollowTheMatrix) {
    GizmoScene scene;
    Gizmo gizmo;
    Mat4 m = eulerDegreesToMatrix({0, 0, 90});  // local X points up
    expectNear(gizmoAxis(m, 0, true), Vec3{0, 1, 0});
    expectNear(gizmoAxis(m, 0, false), Vec3{1, 0, 0});
    const float scale = gizmoWorldScale(scene.view, {0, 0, 0});
    const Vec2 up = scene.screen({0, scale * 0.8f, 0});
    EXPECT_EQ(gizmo.hitTest(scene.view, GizmoOperation::Translate, true, m, up), GizmoHandle::AxisX);
    EXPECT_EQ(gizmo.hitTest(scene.view, GizmoOperation::Translate, false, m, up), GizmoHandle::AxisY);
    gizmo.manipulate(scene.view, GizmoOperation::Translate, true, nullptr, m, up, true, true);
    gizmo.manipulate(scene.view, GizmoOperation::Translate, true, nullptr, m, scene.screen({0, scale * 0.8f + 1.5f, 0}),
                     false, true);
    expectNear({m[12], m[13], m[14]}, Vec3{0, 1.5f, 0}, 1e-3f);
    expectNear(gizmoAxis(m, 0, true), Vec3{0, 1, 0});  // moving keeps the rotation
}

TEST(Gizmo, RotateAboutTheViewAxisSnapsToTheStep) {
    GizmoScene scene;
    Gizmo gizmo;
    const Vec3 pivot{0, 0, 0};
    Mat4 m = translationMatrix(pivot);
    const float scale = gizmoWorldScale(scene.view, pivot);
    // The Z ring faces the camera here: grab it on its right, drag a little over a quarter turn.
    const Vec2 start = scene.screen({scale, 0, 0});
    EXPECT_EQ(gizmo.hitTest(scene.view, GizmoOperation::Rotate, false, m, start), GizmoHandle::RingZ);
    const float steps[3] = {15, 15, 15};
    gizmo.manipulate(scene.view, GizmoOperation::Rotate, false, steps, m, start, true, true);
    const float a = 97 * kDegToRad;
    EXPECT_TRUE(gizmo.manipulate(scene.view, GizmoOperation::Rotate, false, steps, m,
                                 scene.screen({scale * std::cos(a), scale * std::sin(a), 0}), false, true));
    // 97 degrees snaps to 90 about +Z: X goes to Y, the pivot stays.
    expectNear(transformDirection(m, {1, 0, 0}), Vec3{0, 1, 0}, 1e-4f);
    expectNear({m[12], m[13], m[14]}, pivot);
    // The screen ring lies outside the axis rings.
    EXPECT_EQ(gizmo.hitTest(scene.view, GizmoOperation::Rotate, false, Mat4{}, scene.screen({0, -scale * 1.2f, 0})),
              GizmoHandle::RingScreen);
}

TEST(Gizmo, TurnAroundAnOffsetPivotKeepsThePivot) {
    const Vec3 pivot{3, -2, 5};
    const Mat4 turn = mat4Multiply(mat4Multiply(translationMatrix(pivot), axisAngleMatrix({0, 1, 0}, 0.7f)),
                                   translationMatrix(-pivot));
    expectNear(transformPoint(turn, pivot), pivot);
    // The same rotation as the engine's about Y.
    const Mat4 engine = rotationY(0.7f);
    for (int i : {0, 2, 8, 10}) EXPECT_NEAR(axisAngleMatrix({0, 1, 0}, 0.7f)[i], engine[i], 1e-5f) << i;
    EXPECT_NEAR(signedAngle({1, 0, 0}, {0, 0, -1}, {0, 1, 0}), 1.5707964f, 1e-5f);
}

// Lines are cut at the near plane and at the drawing bounds (the picture grown by its larger side
// on every side); what lies wholly outside them, or is not a number, is not drawn.
TEST(DrawBounds, SegmentsAreCutToThePictureAndTheNearPlane) {
    const ViewRect rect{{100, 50}, {800, 600}};  // bounds: x -700..1700, y -750..1450
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(withinDrawBounds({-700, 1450}, rect));
    EXPECT_FALSE(withinDrawBounds({-701, 0}, rect));
    EXPECT_FALSE(withinDrawBounds({nan, 0}, rect));

    struct Case {
        const char* what;
        Vec2 a, b;
        std::optional<ScreenSegment> cut;
    };
    const Case cases[] = {
        {"inside", {200, 100}, {300, 400}, ScreenSegment{{200, 100}, {300, 400}}},
        {"to a point far right", {500, 350}, {1e9f, 350}, ScreenSegment{{500, 350}, {1700, 350}}},
        {"across from far to far", {-1e12f, 0}, {1e12f, 0}, ScreenSegment{{-700, 0}, {1700, 0}}},
        {"wholly beside", {2000, 0}, {3000, 100}, std::nullopt},
        {"to infinity", {500, 350}, {inf, 350}, std::nullopt},
        {"not a number", {nan, 0}, {1, 1}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<ScreenSegment> cut = clipToDrawBounds(c.a, c.b, rect);
        ASSERT_EQ(cut.has_value(), c.cut.has_value()) << c.what;
        if (!cut) continue;
        EXPECT_NEAR(cut->a.x, c.cut->a.x, 1e-2f) << c.what;
        EXPECT_NEAR(cut->a.y, c.cut->a.y, 1e-2f) << c.what;
        EXPECT_NEAR(cut->b.x, c.cut->b.x, 1e-2f) << c.what;
        EXPECT_NEAR(cut->b.y, c.cut->b.y, 1e-2f) << c.what;
    }

    // A camera at the origin looking down -z.
    const Mat4 vp = mat4Multiply(perspectiveProjection(1.0f, 800.0f / 600.0f, kNearPlane, kFarPlane),
                                 lookAtForward({0, 0, 0}, {0, 0, -1}));
    const std::optional<ScreenSegment> ahead = projectSegment(vp, {0, 0, -10}, {0, 0, -20}, rect);
    ASSERT_TRUE(ahead);
    EXPECT_NEAR(ahead->a.x, 500, 1e-2f);
    EXPECT_NEAR(ahead->a.y, 350, 1e-2f);
    EXPECT_FALSE(projectSegment(vp, {0, 0, 1}, {5, 0, 2}, rect)) << "behind the camera";
    EXPECT_FALSE(projectSegment(vp, {0, 0, 0}, {0, 0, 0}, rect)) << "at the camera";
    // From behind the camera to in front: cut at the near plane, then to the bounds.
    const std::optional<ScreenSegment> through = projectSegment(vp, {1, 0, 5}, {1, 0, -5}, rect);
    ASSERT_TRUE(through);
    EXPECT_TRUE(withinDrawBounds(through->a, rect));
    EXPECT_TRUE(withinDrawBounds(through->b, rect));
    EXPECT_GT(through->a.x, through->b.x) << "the near end is the one far to the right";
    EXPECT_FALSE(projectSegment(vp, {1e30f, 0, -1e30f}, {inf, 0, -1}, rect));

    // Boxes (element outlines) are cut the same way.
    const std::optional<ScreenBox> huge = clipBoxToDrawBounds({{-1e30f, 10}, {1e30f, 20}}, rect);
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->min.x, -700);
    EXPECT_EQ(huge->max.x, 1700);
    EXPECT_EQ(huge->min.y, 10);
    EXPECT_FALSE(clipBoxToDrawBounds({{2000, 0}, {3000, 10}}, rect));
    EXPECT_FALSE(clipBoxToDrawBounds({{nan, 0}, {3, 10}}, rect));
}

}  // namespace
}  // namespace orvane::editor
