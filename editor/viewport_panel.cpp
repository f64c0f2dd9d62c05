// The viewport window: the shown game rendered into an offscreen target and shown as an image, the
// edit camera (fly camera while editing, the orbit camera while the Client view follows the
// character), the selection outlines, the move and rotate gizmo, the resize handles and the mouse
// gestures that select, drag and resize parts.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui.h>

#include "editor/editor.h"
#include "engine/core/datamodel.h"
#include "engine/core/gui_layout.h"
#include "engine/core/input.h"
#include "render/ui/gui_overlay.h"
#include "render/ui/play_input.h"
#include "render/renderer.h"
#include "render/scene_renderer.h"
#include "render/ui/window.h"

namespace orvane::editor {

namespace {

// A drag of 100 pixels turns the view by 0.4 radians, about 23 degrees.
constexpr float kLookRadiansPerPixel = 0.004f;
// Just short of a quarter turn (about 1.571). At a quarter turn the view direction would be
// parallel to the fixed up vector that viewMatrix hands to lookAt, and no sideways direction could
// be derived from the two.
constexpr float kPitchLimit = 1.55f;
constexpr float kFlySpeed = 24.0f;      // studs per second
constexpr float kSlowFlySpeed = 6.0f;   // with Shift
constexpr float kWheelStep = 3.0f;      // studs per notch
constexpr float kSlowWheelStep = 1.0f;  // with Shift
constexpr float kWheelReach = 0.8f;     // a forward step stops at this share of the distance to the part

constexpr ImU32 kSelectionColour = IM_COL32(80, 170, 255, 255);
constexpr ImU32 kSelectionFill = IM_COL32(80, 170, 255, 40);
constexpr std::array<ImU32, 3> kAxisColours = {IM_COL32(235, 80, 80, 255), IM_COL32(90, 210, 100, 255),
                                               IM_COL32(80, 140, 250, 255)};
constexpr ImU32 kHotColour = IM_COL32(255, 225, 90, 255);  // the gizmo handle under the mouse or in use
constexpr ImU32 kScreenRingColour = IM_COL32(235, 235, 235, 200);
constexpr ImU32 kHandleRim = IM_COL32(255, 255, 255, 200);
constexpr float kHandleRadius = 7.0f;
constexpr float kHotHandleScale = 1.3f;
// A little wider than the enlarged handle (7 × 1.3 = 9.1 pixels), so a handle that lights up does
// not lose the mouse at its own rim. Compared with a squared distance, which saves the square
// root.
constexpr float kHandleReachSquared = 98.0f;  // pixels², about 9.9 pixels from a handle's centre

ImVec2 toIm(Vec2 v) { return {v.x, v.y}; }
Vec2 toVec(ImVec2 v) { return {v.x, v.y}; }

// 1, -1 or 0; both keys held cancel out.
float keyAxis(ImGuiKey plus, ImGuiKey minus) {
    return (ImGui::IsKeyDown(plus) ? 1.0f : 0.0f) - (ImGui::IsKeyDown(minus) ? 1.0f : 0.0f);
}

// Replaces the colour's alpha and does not blend with it. alpha must lie in 0..255, as it is
// shifted into its byte unchecked.
ImU32 withAlpha(ImU32 colour, int alpha) {
    return (colour & ~IM_COL32_A_MASK) | (static_cast<ImU32>(alpha) << IM_COL32_A_SHIFT);
}

// The polyline of screen points, broken where a point lies behind the camera and cut to the
// drawing bounds.
void drawScreenPolyline(ImDrawList& list, const std::vector<ScreenPoint>& points, const ViewRect& rect, ImU32 colour,
                        float thickness) {
    // Starts at the second point, so an empty or one-point list draws nothing.
    for (std::size_t i = 1; i < points.size(); ++i) {
        // A segment needs both ends in front of the camera, because the position of an invalid
        // point has no meaning on the screen. The line resumes at the next pair of valid points.
        if (!points[i - 1].valid || !points[i].valid) continue;
        if (const std::optional<ScreenSegment> s = clipToDrawBounds(points[i - 1].position, points[i].position, rect)) {
            list.AddLine(toIm(s->a), toIm(s->b), colour, thickness);
        }
    }
}

// A point to draw at: in front of the camera and within the drawing bounds.
bool drawable(const ScreenPoint& p, const ViewRect& rect) { return p.valid && withinDrawBounds(p.position, rect); }

// The move arrows and plane squares, or the rotate rings and the screen ring, in the axis colours;
// the handle under the mouse or being dragged in the hot colour.
void drawGizmo(ImDrawList& list, const GizmoView& view, GizmoOperation operation, bool local, const Mat4& matrix,
               GizmoHandle hot) {
    // The view is applied first, then the projection; the order of the factors matters.
    const Mat4 viewProjection = mat4Multiply(view.projection, view.view);
    // Elements 12 to 14 hold the translation, which is the gizmo's centre in the world.
    const Vec3 pivot{matrix[12], matrix[13], matrix[14]};
    const ScreenPoint centre = projectToScreen(viewProjection, pivot, view.rect);
    // Without a drawable centre the whole gizmo is left out, since the arrows start there.
    if (!drawable(centre, view.rect)) return;
    // World length of an arrow or radius of an axis ring at the pivot; the plane corners are
    // fractions of it.
    const float scale = gizmoWorldScale(view, pivot);
    auto colourOf = [&](GizmoHandle handle, int axis) { return handle == hot ? kHotColour : kAxisColours[axis]; };

    if (operation == GizmoOperation::Translate) {
        for (int k = 0; k < 3; ++k) {
            // Counts on the three plane handles following one another in the enum, ordered by the
            // axis they are perpendicular to. For k = 0 the square spans axes 1 and 2 (Y and Z)
            // and takes the colour of X. The arrows and rings below count on the same kind of
            // order.
            const GizmoHandle handle = static_cast<GizmoHandle>(static_cast<int>(GizmoHandle::PlaneYZ) + k);
            const Vec3 a = gizmoAxis(matrix, (k + 1) % 3, local) * scale;
            const Vec3 b = gizmoAxis(matrix, (k + 2) % 3, local) * scale;
            const Vec3 corners[4] = {pivot + a * kGizmoPlaneLow + b * kGizmoPlaneLow,
                                     pivot + a * kGizmoPlaneHigh + b * kGizmoPlaneLow,
                                     pivot + a * kGizmoPlaneHigh + b * kGizmoPlaneHigh,
                                     pivot + a * kGizmoPlaneLow + b * kGizmoPlaneHigh};
            ImVec2 screen[4];
            bool valid = true;
            for (int i = 0; i < 4; ++i) {
                const ScreenPoint p = projectToScreen(viewProjection, corners[i], view.rect);
                // One undrawable corner drops the whole square. A filled quad is not clipped here
                // as the lines are, so a stray corner would stretch it across the screen.
                valid = valid && drawable(p, view.rect);
                screen[i] = toIm(p.position);
            }
            if (!valid) continue;
            const ImU32 colour = colourOf(handle, k);
            list.AddQuadFilled(screen[0], screen[1], screen[2], screen[3], withAlpha(colour, handle == hot ? 150 : 80));
            list.AddQuad(screen[0], screen[1], screen[2], screen[3], colour, 1.5f);
        }
        // The arrows come after the squares and so lie on top of them.
        for (int k = 0; k < 3; ++k) {
            const GizmoHandle handle = static_cast<GizmoHandle>(static_cast<int>(GizmoHandle::AxisX) + k);
            const ScreenPoint tip = projectToScreen(viewProjection, pivot + gizmoAxis(matrix, k, local) * scale, view.rect);
            if (!drawable(tip, view.rect)) continue;
            const ImU32 colour = colourOf(handle, k);
            const ImVec2 from = toIm(centre.position), to = toIm(tip.position);
            list.AddLine(from, to, colour, handle == hot ? 4.0f : 3.0f);
            const ImVec2 d = to - from;
            const float len = std::sqrt(d.x * d.x + d.y * d.y);
            // An arrow seen nearly end on has no usable direction on the screen, and dividing by
            // its length would blow up. Its short line is drawn, its head is not.
            if (len < 1) continue;
            // u is the arrow's unit direction on the screen and side is perpendicular to it. The
            // head runs from 4 pixels before the tip to 12 past it, so it is 16 long and 12 wide
            // whatever the zoom.
            const ImVec2 u = d / len, side(-u.y * 6.0f, u.x * 6.0f);
            const ImVec2 base = to - u * 4.0f, point = to + u * 12.0f;
            list.AddTriangleFilled(point, base + side, base - side, colour);
        }
        list.AddCircleFilled(toIm(centre.position), 4.0f, IM_COL32(255, 255, 255, 230));
        return;
    }
    for (int k = 0; k < 3; ++k) {
        const GizmoHandle handle = static_cast<GizmoHandle>(static_cast<int>(GizmoHandle::RingX) + k);
        drawScreenPolyline(list, ringOutline(view, pivot, gizmoAxis(matrix, k, local), scale), view.rect,
                           colourOf(handle, k), handle == hot ? 4.0f : 2.5f);
    }
    // The screen ring turns about the view direction, so its axis comes from the view matrix and
    // not from the part or the world.
    drawScreenPolyline(list, ringOutline(view, pivot, viewForward(view.view), scale * kGizmoScreenRing), view.rect,
                       hot == GizmoHandle::RingScreen ? kHotColour : kScreenRingColour,
                       hot == GizmoHandle::RingScreen ? 3.5f : 2.0f);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Camera and conversions

float Editor::viewportAspect() const { return viewAspect(viewport.size); }

// Looks from the camera towards a point one step along its yaw and pitch, with world Y as up, so
// the view never rolls.
Mat4 Editor::viewMatrix() const {
    return lookAt(viewport.camera.position,
                  viewport.camera.position + directionFromYawPitch(viewport.camera.yaw, viewport.camera.pitch),
                  Vec3{0, 1, 0});
}

// Shares its field of view and aspect with mouseRay. If the two differed, clicks would land beside
// what is drawn.
Mat4 Editor::projectionMatrix() const {
    return perspectiveProjection(viewport.camera.fov, viewportAspect(), kNearPlane, kFarPlane);
}

// Built straight from yaw, pitch and field of view, so it follows a camera change at once, even
// before the matrices of the frame are made.
Vec3 Editor::mouseRay(Vec2 screen) const {
    return screenRay(screen, ViewRect{viewport.pos, viewport.size},
                     directionFromYawPitch(viewport.camera.yaw, viewport.camera.pitch), viewport.camera.fov);
}

ScreenPoint Editor::worldToScreen(const Mat4& viewProjection, Vec3 point) const {
    return projectToScreen(viewProjection, point, ViewRect{viewport.pos, viewport.size});
}

// Null when the ray meets no part. A hit is passed through clickTarget, so the result may be a
// Model that holds the part.
InstancePtr Editor::pickAtMouse(Vec2 screen, bool alt) const {
    const std::optional<PartHit> hit = pickPart(viewport.camera.position, mouseRay(screen), {});
    if (!hit) return nullptr;
    const std::shared_ptr<DataModel> game = viewedModel();
    return clickTarget(hit->part, game ? game->workspace().get() : nullptr, alt);
}

void Editor::flyCamera() {
    const ImGuiIO& io = ImGui::GetIO();
    // The movement keys count only while a right drag is under way, which keeps W, A, S and D free
    // for other uses the rest of the time.
    if (viewport.cameraDragging) {
        viewport.camera.yaw -= io.MouseDelta.x * kLookRadiansPerPixel;
        viewport.camera.pitch =
            std::clamp(viewport.camera.pitch - io.MouseDelta.y * kLookRadiansPerPixel, -kPitchLimit, kPitchLimit);
        // Taken after the turn, so the keys already move along the new view in this frame.
        const Vec3 forward = directionFromYawPitch(viewport.camera.yaw, viewport.camera.pitch);
        const Vec3 right = cameraRight(forward);
        // Scaled by the frame time, so the speed does not depend on the frame rate: at 60 frames a
        // second a normal step is 24 / 60 = 0.4 studs.
        const float s = (io.KeyShift ? kSlowFlySpeed : kFlySpeed) * io.DeltaTime;
        // D and A move along the camera's right, W and S along the view itself, pitch included,
        // but E and Q along world Y however the camera is tilted.
        viewport.camera.position = viewport.camera.position + right * (keyAxis(ImGuiKey_D, ImGuiKey_A) * s) +
                          Vec3{0, keyAxis(ImGuiKey_E, ImGuiKey_Q) * s, 0} +
                          forward * (keyAxis(ImGuiKey_W, ImGuiKey_S) * s);
    }
    // Zooms along the ray under the mouse and not along the view's centre, so the thing pointed at
    // stays under the mouse.
    if (viewport.hovered && io.MouseWheel != 0) {
        const Vec3 d = mouseRay(toVec(io.MousePos));
        float step = io.MouseWheel * (io.KeyShift ? kSlowWheelStep : kWheelStep);
        if (const std::optional<PartHit> hit = pickPart(viewport.camera.position, d, {})) {
            // With a part 2 studs away, a notch of 3 is cut to 1.6, so a forward step does not
            // pass through its surface. A backward step is negative, already the smaller of the
            // two, and stays whole.
            step = std::min(kWheelReach * hit->distance, step);
        }
        viewport.camera.position = viewport.camera.position + d * step;
    }
}

void Editor::orbitPlayCamera() {
    const ImGuiIO& io = ImGui::GetIO();
    if (viewport.cameraDragging) playing.camera.orbit(io.MouseDelta.x, io.MouseDelta.y);
    if (viewport.hovered && io.MouseWheel != 0) playing.camera.zoom(io.MouseWheel);
    // When there is no predicted root, no parent for it or no camera target, the focus keeps its
    // last value and the camera does not jump.
    if (playing.test && playing.test->session->client && sceneRenderer) {
        if (const std::shared_ptr<Part> root = playing.test->session->client->predictedRoot()) {
            Vec3 target;
            if (const InstancePtr character = root->parent();
                character && sceneRenderer->cameraTarget(*character, target)) {
                playing.camera.focus = target;
            }
        }
    }
    // The orbit camera's state is copied into the edit camera, which the matrices, rays and
    // renderViewport read. When following ends, the fly camera carries on from this spot.
    viewport.camera.position = playing.camera.eye();
    viewport.camera.yaw = playing.camera.yaw;
    viewport.camera.pitch = playing.camera.pitch;
}

// ---------------------------------------------------------------------------------------------
// The window

void Editor::drawViewport() {
    // No padding, so the picture reaches the panel's edges. The style is read when the window
    // begins, so it can be popped right after, before the early return below.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    const bool visible = beginPanel(Panel::Viewport);
    ImGui::PopStyleVar();
    if (!visible) {
        // Nothing steers the character while the picture is hidden behind the Scripts tab.
        if (playing.test && !playing.test->showServer && playing.test->session->client) {
            playing.test->session->client->input = MoveInput{};
            if (playing.inputForwarded) releasePlayInput();
        }
        // Cleared here because writePlayMovement, which works it out for a visible frame, is not
        // reached on this path.
        playing.followCharacter = false;
        endPanel();
        return;
    }
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 available = ImGui::GetContentRegionAvail();
    // At least one pixel each way: a collapsed panel would otherwise ask for an empty render
    // target.
    viewport.size = {std::max(1.0f, available.x), std::max(1.0f, available.y)};
    // Must be read before the image is added, since that moves the layout cursor on. It is the
    // origin for the mouse, GUI and projection positions below.
    viewport.pos = toVec(ImGui::GetCursorScreenPos());
    renderer.resizeRenderTarget(viewport.target, static_cast<std::int32_t>(viewport.size.x),
                                static_cast<std::int32_t>(viewport.size.y));
    // Fetched after the resize, so it is the view of the target in its present size.
    const auto texture =
        static_cast<ImTextureID>(reinterpret_cast<std::uintptr_t>(renderer.renderTargetView(viewport.target)));
    ImGui::Image(ImTextureRef(texture), toIm(viewport.size));
    // Refers to the item added last, so it has to follow the image directly.
    viewport.hovered = ImGui::IsItemHovered();
    // True when a mouse press among this frame's window events falls on the picture. The left and
    // top edges count, the right and bottom ones do not. The scale of 1 gives a position in the
    // same units as viewport.size.
    const auto windowPressOnPicture = [&] {
        const PlayView view{viewport.pos, window.pixelsPerPoint, 1};
        for (const WindowEvent& event : window.events) {
            if (event.kind != WindowEvent::MouseDown) continue;
            const Vec2 p = viewPoint(view, event.x, event.y);
            if (p.x >= 0 && p.y >= 0 && p.x < viewport.size.x && p.y < viewport.size.y) return true;
        }
        return false;
    };
    // A click on the picture focuses the window only at the end of the frame; the click itself
    // already belongs to the viewport. So does a press on the picture among the window's events
    // of this frame, which the game takes now: Dear ImGui may see it only in the next frame, when a
    // pointer arrived and pressed between two frames (see input_pacing.h).
    const bool focused = ImGui::IsWindowFocused() ||
                         (viewport.hovered && (ImGui::IsMouseClicked(ImGuiMouseButton_Left) ||
                                              ImGui::IsMouseClicked(ImGuiMouseButton_Right) ||
                                              ImGui::IsMouseClicked(ImGuiMouseButton_Middle) ||
                                              windowPressOnPicture()));
    ImDrawList& list = *ImGui::GetWindowDrawList();

    // The shown game's own GUI over the picture; with the Client view the input goes to the game.
    const std::shared_ptr<DataModel> game = viewedModel();
    const float uiScale = window.dpiScale();
    // The GUI layout is measured from the picture's corner, so the mouse has to be as well before
    // it is tested against the items.
    const Vec2 relative = toVec(io.MousePos) - viewport.pos;
    std::vector<GuiDrawItem> items;
    // Laid out once and shared by input, hit testing, drawing and the outlines, so they agree on
    // where each element is. Without a game the list stays empty and the steps below find nothing.
    if (game) items = layoutGui(*game, viewport.size, uiScale);
    const bool clientView = playing.test && !playing.test->showServer && playing.test->session->client;
    bool forwarded = false;
    if (clientView && game) {
        forwardPlayInput(*game, items, viewport.hovered, focused);
        // Read after the call, which is what sets or clears it for this frame.
        forwarded = playing.inputForwarded;
    }
    const std::shared_ptr<GuiObject> guiUnderMouse = viewport.hovered ? hitTestGui(items, relative) : nullptr;
    GuiHighlight highlight;
    // Declared out here because highlight holds a bare pointer: this reference keeps the button
    // alive until drawGuiObjects has run.
    std::shared_ptr<GuiObject> pressedButton;
    // Elements light up only while the game receives the input; in the editor a hover must not
    // look like play.
    if (forwarded) {
        highlight.hovered = guiUnderMouse.get();
        pressedButton = playing.guiPointer.pressed.lock();
        if (pressedButton && !pressedButton->destroyed()) highlight.pressed = pressedButton.get();
    }
    // Same draw list as the image and added after it, so the GUI lies over the scene.
    drawGuiObjects(list, guiFont, items, toIm(viewport.pos), uiScale, highlight, hub.imageCache.get());

    // A right drag steers the camera only when it began over the picture.
    if (viewport.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) viewport.cameraDragging = true;
    // Ends the drag wherever the button is released, also outside the picture.
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Right)) viewport.cameraDragging = false;

    // Has to come before the branch below, because it decides followCharacter for this frame.
    writePlayMovement(focused, io.WantTextInput);
    if (playing.followCharacter) {
        orbitPlayCamera();
    } else {
        flyCamera();
    }

    // Built after the camera has moved, so outlines, handles and picking use this frame's camera.
    const Mat4 view = viewMatrix();
    const Mat4 projection = projectionMatrix();
    const Mat4 viewProjection = mat4Multiply(projection, view);
    // The editing tools rest while the camera follows the character.
    if (!playing.followCharacter) {
        const std::vector<InstancePtr> selected = selectedInstances();
        // The selected parts are gathered once for the outlines and the gizmo. The flag marks the
        // list as usable, and both are reset at the end of the block so that it neither goes stale
        // nor keeps deleted parts alive.
        frameParts_ = selectionParts(selected);
        framePartsValid_ = true;
        drawSelectionOutlines(list, viewProjection, items, selected);
        if (viewport.tool == Tool::Move || viewport.tool == Tool::Rotate) {
            drawMoveRotateGizmo(view, projection);
        } else {
            // A gizmo drag cut short by a change of tool keeps what it did, as one step.
            if (viewport.gizmoActive) commitTransforms("Move");
            viewport.gizmoActive = false;
            viewport.gizmo = Gizmo{};
        }
        // The gizmo and the resize handles run before handleViewportMouse so that they get the
        // click first: the gizmo through its isOver and isUsing state, a handle by switching the
        // mouse mode to Resizing. In the other order, a click on a handle would also select what
        // lies behind it.
        if (viewport.tool == Tool::Scale) drawResizeHandles(viewProjection, viewport.hovered);
        handleViewportMouse(viewProjection, viewport.hovered, guiUnderMouse);
        framePartsValid_ = false;
        frameParts_.clear();
    }
    endPanel();
}

void Editor::renderViewport() {
    const std::shared_ptr<DataModel> game = viewedModel();
    if (!game || !sceneRenderer) return;
    FrameSettings settings;
    // The same two matrices as the overlay, so the outlines sit on the rendered parts as long as
    // the camera does not move in between.
    settings.viewProjection = mat4Multiply(projectionMatrix(), viewMatrix());
    settings.cameraPosition = viewport.camera.position;
    sceneRenderer->applyLighting(*game, settings);
    // The local character's model, named to the scene renderer only in the Client view; null
    // otherwise.
    InstancePtr character;
    if (playing.test && !playing.test->showServer && playing.test->session->client) {
        if (const std::shared_ptr<Part> root = playing.test->session->client->predictedRoot())
            character = root->parent();
    }
    // A frame may be rendered without a Dear ImGui context, and then no time passes for the scene.
    const double dt = ImGui::GetCurrentContext() ? static_cast<double>(ImGui::GetIO().DeltaTime) : 0.0;
    renderer.beginScene(settings, viewport.target);
    // Without a Workspace the scene is still begun and rendered, with nothing drawn into it.
    if (game->workspace()) sceneRenderer->draw(*game->workspace(), dt, character.get());
    renderer.renderScene();
}

// ---------------------------------------------------------------------------------------------
// Selection outlines, gizmo and handles

void Editor::drawPartOutline(ImDrawList& list, const Mat4& viewProjection, const Part& part) const {
    // Each edge as far as it is in front of the camera and within the drawing bounds: a part
    // around or behind the camera shows the edges that can be seen.
    const std::vector<Vec3> corners = partBoxCorners(part);
    const ViewRect rect{viewport.pos, viewport.size};
    // Corners whose indices differ in one bit share an edge. Going only from a clear bit to a set
    // one yields each of the 12 edges once: corner 1 (binary 001) leads to corners 3 and 5, while
    // its edge to corner 0 was drawn from there.
    for (std::size_t i = 0; i < 8; ++i) {
        for (std::size_t bit : {1u, 2u, 4u}) {
            if ((i & bit) != 0) continue;
            if (const std::optional<ScreenSegment> s = projectSegment(viewProjection, corners[i], corners[i | bit], rect)) {
                list.AddLine(toIm(s->a), toIm(s->b), kSelectionColour, 2.0f);
            }
        }
    }
}

// GUI objects are found in this frame's layout, so one that was not laid out gets no outline. The
// parts come from frameParts_, which drawViewport fills just before the call.
void Editor::drawSelectionOutlines(ImDrawList& list, const Mat4& viewProjection,
                                   const std::vector<GuiDrawItem>& layout, const std::vector<InstancePtr>& selected) {
    for (const InstancePtr& instance : selected) {
        if (!dynamic_cast<const GuiObject*>(instance.get())) continue;
        for (const GuiDrawItem& item : layout) {
            if (item.object.get() != instance.get()) continue;
            // Cut to the drawing bounds: a script may have made the element enormous.
            const Vec2 min{viewport.pos.x + item.x, viewport.pos.y + item.y};
            const std::optional<ScreenBox> box = clipBoxToDrawBounds(
                ScreenBox{min, {min.x + item.width, min.y + item.height}}, ViewRect{viewport.pos, viewport.size});
            if (box) list.AddRect(toIm(box->min), toIm(box->max), kSelectionColour, 0.0f, 0, 2.0f);
        }
    }
    for (const std::shared_ptr<Part>& part : frameParts_) drawPartOutline(list, viewProjection, *part);
}

void Editor::drawMoveRotateGizmo(const Mat4& view, const Mat4& projection) {
    // Outside the span in which drawViewport keeps the list filled, the selection is asked afresh.
    const std::vector<std::shared_ptr<Part>> parts = framePartsValid_ ? frameParts_ : selectedParts();
    // With nothing to move, or while the parts follow the mouse directly, the gizmo is hidden and
    // its state dropped, so it cannot catch a click later from an old position.
    if (parts.empty() || viewport.mouseMode == MouseMode::DraggingParts) {
        viewport.gizmoActive = false;
        viewport.gizmo = Gizmo{};
        return;
    }
    const GizmoView gizmoView{view, projection, ViewRect{viewport.pos, viewport.size}, 0.15f};
    // The pivot follows the selection only between drags. During a drag the matrix is carried
    // forward below, since recomputing it would shift the pivot under the mouse.
    if (!viewport.gizmoActive) {
        // A single part turns about its own position, a group about the centre of its common
        // bounds. With local axes, the last part of the list gives the directions.
        const Vec3 pivot = parts.size() == 1 ? parts.front()->position() : partsBounds(parts).centre();
        const Mat4 turn = viewport.localAxes ? eulerDegreesToMatrix(parts.back()->orientation()) : Mat4::identity();
        viewport.gizmoMatrix = mat4Multiply(translationMatrix(pivot), turn);
    }
    const GizmoOperation operation = viewport.tool == Tool::Rotate ? GizmoOperation::Rotate : GizmoOperation::Translate;
    const float step = viewport.tool == Tool::Rotate ? viewport.rotateStep : viewport.moveStep;
    const float steps[3] = {step, step, step};
    const Vec2 mouse = toVec(ImGui::GetIO().MousePos);
    // A new grab needs an idle mouse, so it cannot start in the middle of a box selection or
    // another gesture.
    const bool pressed = viewport.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && viewport.mouseMode == MouseMode::Idle;
    // manipulate changes this copy; the old matrix is needed below to tell how far the gizmo
    // moved.
    Mat4 matrix = viewport.gizmoMatrix;
    const bool changed =
        viewport.gizmo.manipulate(gizmoView, operation, viewport.localAxes, viewport.snap ? steps : nullptr, matrix,
                                  mouse, pressed, ImGui::IsMouseDown(ImGuiMouseButton_Left));
    // The start must be captured before the first change is applied, or undoing and cancelling
    // would return to a place already moved.
    if (viewport.gizmo.isUsing() && !viewport.gizmoActive) {
        viewport.gizmoActive = true;
        captureTransforms(parts);
    }
    if (changed && viewport.gizmoActive) {
        // The step in world space that leads from the old gizmo matrix to the new one, applied
        // alike to each part. If the pivot goes from x = 10 to x = 12 without turning, the step is
        // +2 on x, and a part at 7 goes to 9.
        const Mat4 delta = mat4Multiply(matrix, rigidInverse(viewport.gizmoMatrix));
        viewport.gizmoMatrix = matrix;
        std::vector<std::pair<Vec3, Vec3>> before;
        before.reserve(parts.size());
        for (const std::shared_ptr<Part>& part : parts) {
            before.emplace_back(part->position(), part->orientation());
            setPartTransform(*part, mat4Multiply(delta, partMatrix(*part)));
        }
        // If any of the moved parts now overlaps others, the whole group returns to where it was
        // before this frame's step, so its parts keep their places relative to each other.
        if (overlapsOthers(parts)) {
            for (std::size_t i = 0; i < parts.size(); ++i) {
                parts[i]->setPosition(before[i].first);
                parts[i]->setOrientation(before[i].second);
            }
            // Takes the step back from the gizmo too: the inverse of (new × old inverse), times
            // new, is old again. Otherwise the gizmo would drift away from the parts it stands
            // for.
            viewport.gizmoMatrix = mat4Multiply(rigidInverse(delta), viewport.gizmoMatrix);
        }
    }
    // The drag has ended, and everything since the capture becomes one step.
    if (!viewport.gizmo.isUsing() && viewport.gizmoActive) {
        viewport.gizmoActive = false;
        commitTransforms(viewport.tool == Tool::Rotate ? "Rotate" : "Move");
    }
    // Drawn from the stored matrix and not from the copy, so after a refused step the gizmo stays
    // with the parts.
    drawGizmo(*ImGui::GetWindowDrawList(), gizmoView, operation, viewport.localAxes, viewport.gizmoMatrix,
              viewport.gizmo.isUsing() ? viewport.gizmo.active() : viewport.gizmo.hovered());
}

// Draws the handles and carries out the whole resize, from press to release. It works on the
// primary selection, and only when that is a part.
void Editor::drawResizeHandles(const Mat4& viewProjection, bool hovered) {
    const auto part = std::dynamic_pointer_cast<Part>(primarySelection());
    if (!part) return;
    const ImGuiIO& io = ImGui::GetIO();
    const Vec2 mouse = toVec(io.MousePos);
    std::array<ScreenPoint, 6> points;
    int hot = -1;
    for (int i = 0; i < 6; ++i) {
        points[static_cast<std::size_t>(i)] = worldToScreen(viewProjection, handlePosition(*part, i));
        ScreenPoint& p = points[static_cast<std::size_t>(i)];
        // Narrows valid from in front of the camera to drawable, so one flag serves both loops.
        p.valid = drawable(p, ViewRect{viewport.pos, viewport.size});
        if (!p.valid || !hovered) continue;
        const Vec2 d = mouse - p.position;
        // No early exit: where handles overlap, the one with the highest index wins, which is also
        // the one drawn on top.
        if (d.x * d.x + d.y * d.y <= kHandleReachSquared) hot = i;
    }
    ImDrawList& list = *ImGui::GetWindowDrawList();
    for (int i = 0; i < 6; ++i) {
        const ScreenPoint& p = points[static_cast<std::size_t>(i)];
        if (!p.valid) continue;
        // The dragged handle stays lit even when the mouse has run ahead of it.
        const bool lit = hot == i || (viewport.mouseMode == MouseMode::Resizing && viewport.resizeFace == i);
        const float radius = lit ? kHandleRadius * kHotHandleScale : kHandleRadius;
        list.AddCircleFilled(toIm(p.position), radius, kAxisColours[static_cast<std::size_t>(handleAxis(i))]);
        list.AddCircle(toIm(p.position), radius, kHandleRim, 0, 1.5f);
    }

    if (hot >= 0 && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && viewport.mouseMode == MouseMode::Idle) {
        viewport.mouseMode = MouseMode::Resizing;
        viewport.resizeFace = hot;
        captureTransforms({part});
        // Remembers where along the axis the handle was grabbed. Later positions are measured from
        // it, so the face does not jump at the press: grabbed at 2.3 and now at 5.3 gives t = 3.
        viewport.resizeStart =
            closestAxisParam(part->position(), handleDirection(*part, hot), viewport.camera.position, mouseRay(mouse));
    }
    if (viewport.mouseMode != MouseMode::Resizing) return;
    // Guards front() below against an empty capture and handleDirection against the -1 that means
    // no handle.
    if (viewport.transformStart.empty() || viewport.resizeFace < 0) {
        viewport.mouseMode = MouseMode::Idle;
        viewport.resizeFace = -1;
        return;
    }
    // A reference into transformStart, so the list must stay as it is until the last use of start.
    const PartTransform& start = viewport.transformStart.front();
    Part& resized = *start.part;
    const Vec3 axis = handleDirection(resized, viewport.resizeFace);
    // Measured from the captured position, not the present one. The part moves as it grows, and
    // measuring from it would feed its own movement back into t.
    const float t =
        closestAxisParam(start.position, axis, viewport.camera.position, mouseRay(mouse)) - viewport.resizeStart;
    // Worked out from the captured size and position each frame, so rounding and snapping do not
    // add up, and moving the mouse back brings the first size back. Ctrl resizes symmetrically,
    // Shift uniformly.
    const ResizeResult result = resizeAlongAxis(start.position, start.size, axis, handleAxis(viewport.resizeFace), t,
                                                io.KeyCtrl, io.KeyShift, viewport.snap, viewport.moveStep);
    resized.setSize(result.size);
    resized.setPosition(result.position);
    // An overlap goes back through restoreTransforms to the captured start. The gizmo and
    // dragParts instead return to the place held before the current frame.
    if (overlapsOthers({start.part})) restoreTransforms();
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        viewport.mouseMode = MouseMode::Idle;
        viewport.resizeFace = -1;
        commitTransforms("Resize");
    }
}

// ---------------------------------------------------------------------------------------------
// Mouse gestures

void Editor::handleViewportMouse(const Mat4& viewProjection, bool hovered,
                                 const std::shared_ptr<GuiObject>& guiUnderMouse) {
    const ImGuiIO& io = ImGui::GetIO();
    const Vec2 mouse = toVec(io.MousePos);
    // gizmoActive is asked as well, because it marks a gizmo drag whose changes are not committed
    // yet.
    const bool blocked = viewport.gizmo.isOver() || viewport.gizmo.isUsing() || viewport.gizmoActive;
    const bool down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
    const std::shared_ptr<DataModel> game = viewedModel();

    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !blocked && viewport.mouseMode == MouseMode::Idle) {
        // Serves twice: as the point from which the drag threshold is measured and as the fixed
        // corner of a selection box.
        viewport.pressPos = mouse;
        const bool toggle = io.KeyCtrl || io.KeyShift;
        viewport.pressedId.clear();
        // A GUI object lies in front of the scene, so it wins over a part behind it. Alt matters
        // for the part pick alone.
        const InstancePtr target = guiUnderMouse ? InstancePtr(guiUnderMouse) : pickAtMouse(mouse, io.KeyAlt);
        const PressOutcome outcome =
            pressOutcome(target != nullptr, target && !guiUnderMouse, target && isSelected(*target), toggle);
        switch (outcome.action) {
        case PressAction::Toggle: toggleSelected(target); break;
        case PressAction::Select: select(target); break;
        case PressAction::Clear: select(nullptr); break;
        case PressAction::Keep:
        case PressAction::None: break;
        }
        // Kept as an id and looked up again on release, so the object may disappear in between.
        // Relies on pressOutcome setting the flag only when there is a target.
        if (outcome.rememberPressed) viewport.pressedId = target->id();
        viewport.mouseMode = outcome.mouseMode;
    }

    // Runs in the frame of the press too, so a new gesture takes its first step at once.
    switch (viewport.mouseMode) {
    case MouseMode::Pressed:
        // Released before it became a drag, so it was a click: a remembered object becomes the
        // sole selection. This waits for the release because narrowing at the press would make it
        // impossible to drag a whole group by one of its parts.
        if (!down) {
            viewport.mouseMode = MouseMode::Idle;
            if (const InstancePtr pressed = game ? findInstanceById(game, viewport.pressedId) : nullptr)
                select(pressed);
        } else if (movedPastDragThreshold(viewport.pressPos, mouse)) {
            const std::vector<std::shared_ptr<Part>> parts = selectedParts();
            // With no parts selected, for example only a GUI object, the gesture stays a press and
            // can still end as a click.
            if (!parts.empty()) {
                captureTransforms(parts);
                viewport.mouseMode = MouseMode::DraggingParts;
            }
        }
        break;
    case MouseMode::DraggingParts:
        // Moves the parts once more in the frame of the release, before the commit, so the last
        // mouse position counts.
        dragParts();
        if (!down) {
            viewport.mouseMode = MouseMode::Idle;
            commitTransforms("Drag");
        }
        break;
    case MouseMode::BoxSelecting: {
        const ScreenBox box = boxFromCorners(viewport.pressPos, mouse);
        ImDrawList& list = *ImGui::GetWindowDrawList();
        list.AddRectFilled(toIm(box.min), toIm(box.max), kSelectionFill);
        list.AddRect(toIm(box.min), toIm(box.max), kSelectionColour, 0.0f, 0, 1.0f);
        if (down) break;
        // Set before the checks below, so a box too small to select or a missing game still ends
        // the gesture.
        viewport.mouseMode = MouseMode::Idle;
        if (!boxSelects(box) || !game || !game->workspace()) break;
        // Empty unless Ctrl or Shift is held at the release, so a plain box replaces the selection
        // and a held key extends it.
        std::vector<InstancePtr> start;
        if (io.KeyCtrl || io.KeyShift) start = selectedInstances();
        selectMany(boxSelection(*game->workspace(), viewProjection, ViewRect{viewport.pos, viewport.size}, box,
                                io.KeyAlt, std::move(start)));
        break;
    }
    // Idle has nothing to do, and Resizing is handled in drawResizeHandles.
    default: break;
    }
}

// Moves the group by the difference between where it is and where it should rest on the surface
// under the mouse. It works on the captured parts, not on the current selection.
void Editor::dragParts() {
    std::vector<std::shared_ptr<Part>> parts;
    parts.reserve(viewport.transformStart.size());
    for (const PartTransform& start : viewport.transformStart) parts.push_back(start.part);
    if (parts.empty()) return;

    // Ctrl+R and Ctrl+T turn the dragged group a quarter about the world's Y or X axis.
    const ImGuiIO& io = ImGui::GetIO();
    // false turns key repeat off, so holding the key gives one quarter turn and not a spin.
    const bool turnY = io.KeyCtrl && ImGui::IsKeyPressed(ImGuiKey_R, false);
    const bool turnX = io.KeyCtrl && ImGui::IsKeyPressed(ImGuiKey_T, false);
    if (turnY || turnX) {
        const Vec3 centre = partsBounds(parts).centre();
        const Mat4 quarter = turnY ? rotationY(90 * kDegToRad) : rotationX(90 * kDegToRad);
        // Read from the right: move the group's centre to the origin, turn, move it back. Without
        // the two shifts the group would swing around the world's origin.
        const Mat4 turn = mat4Multiply(mat4Multiply(translationMatrix(centre), quarter), translationMatrix(-centre));
        for (const std::shared_ptr<Part>& part : parts) setPartTransform(*part, mat4Multiply(turn, partMatrix(*part)));
    }

    const Vec3 d = mouseRay(toVec(io.MousePos));
    std::optional<DragSurface> hit;
    // The dragged parts are left out of the pick. Otherwise the ray would hit the group itself,
    // and it would climb onto its own surface towards the camera frame after frame.
    if (const std::optional<PartHit> picked = pickPart(viewport.camera.position, d, parts)) {
        hit = DragSurface{picked->point, picked->normal};
    }
    const std::optional<DragSurface> surface = dragSurface(hit, viewport.camera.position, d);
    // Neither a part nor the ground under the mouse, for example when pointing at the sky: the
    // group stays where it is.
    if (!surface) return;
    // Measured after a possible quarter turn, since that changes which side rests on the surface.
    const Bounds bounds = partsBounds(parts);
    const Vec3 delta = dragDelta(*surface, bounds.min, bounds.max, viewport.snap, viewport.moveStep);
    std::vector<Vec3> before;
    before.reserve(parts.size());
    for (const std::shared_ptr<Part>& part : parts) {
        before.push_back(part->position());
        part->setPosition(part->position() + delta);
    }
    // On an overlap the group keeps the place it had before this move and waits there until the
    // mouse points to a free one.
    if (overlapsOthers(parts)) {
        for (std::size_t i = 0; i < parts.size(); ++i) parts[i]->setPosition(before[i]);
    }
}

// Ends whatever gesture is under way and leaves the viewport idle; does nothing harmful when none
// is.
void Editor::cancelViewportGestures() {
    // Must come before the capture is cleared, as it is what the parts are restored from. A gizmo
    // drag leaves the mouse mode alone, so it has to be asked about separately.
    if (cancelRestoresParts(viewport.mouseMode) || viewport.gizmoActive) restoreTransforms();
    viewport.transformStart.clear();
    viewport.mouseMode = MouseMode::Idle;
    viewport.resizeFace = -1;
    viewport.pressedId.clear();
    viewport.gizmoActive = false;
    viewport.gizmo = Gizmo{};
    viewport.cameraDragging = false;
}

// ---------------------------------------------------------------------------------------------
// Play view input

void Editor::writePlayMovement(bool focused, bool textInput) {
    // Cleared first, so each early return leaves the edit camera in charge.
    playing.followCharacter = false;
    if (!playing.test || playing.test->showServer || !playing.test->session->client) return;
    NetworkClient& client = *playing.test->session->client;
    // The camera follows as soon as the client has a predicted root, with or without focus; focus
    // and text input affect the movement keys alone.
    playing.followCharacter = client.predictedRoot() != nullptr;
    // The orbit turn of this frame comes after: the keys move along the view the person saw.
    writeMovementInput(client, window, playing.camera.yaw, playing.followCharacter && focused && !textInput);
}

void Editor::forwardPlayInput(DataModel& game, const std::vector<GuiDrawItem>& layout, bool hovered, bool focused) {
    const auto input = std::dynamic_pointer_cast<UserInputService>(game.getService("UserInputService"));
    if (!input) return;
    // The picture starts at the viewport's corner, in the interface's units.
    const PlayView view{viewport.pos, window.pixelsPerPoint, window.dpiScale()};
    // Updated before the focus check, so the game knows where the pointer is even while it
    // receives no keys or presses.
    input->pointerPosition = playPointerPosition(window, view);
    if (!focused) {
        // Losing the focus lets go of the input once. The release of a held key would no longer be
        // forwarded, and the key would otherwise stay down for the game.
        if (playing.inputForwarded) releasePlayInput();
        return;
    }
    playing.inputForwarded = true;
    // Keys are withheld while a text field of the editor takes them, and presses count only over
    // the picture.
    forwardPlayEvents(*input, playing.guiPointer, layout, window, view,
                      PlayInputFilter{.keys = !ImGui::GetIO().WantTextInput, .presses = hovered});
}

// Searches the game currently shown, leaving out the parts in ignore; nullopt without a game or a
// Workspace. The wheel zoom, clicks and dragging all go through here, so they agree on what is
// under the mouse.
std::optional<PartHit> Editor::pickPart(Vec3 origin, Vec3 direction,
                                        const std::vector<std::shared_ptr<Part>>& ignore) const {
    const std::shared_ptr<DataModel> model = viewedModel();
    if (!model || !model->workspace()) return std::nullopt;
    return pickPartIn(*model->workspace(), origin, direction, ignore);
}

}  // namespace orvane::editor
