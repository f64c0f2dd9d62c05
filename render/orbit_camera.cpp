/*
 * Drags and wheel notches change only yaw, pitch and distance. The eye and both matrices are
 * worked out from the fields at each call, so nothing is cached and a changed field shows in the
 * next matrix.
 */
#include "render/orbit_camera.h"

#include <algorithm>
#include <cmath>

#include "render/scene_renderer.h"

namespace orvane {

namespace {

constexpr float kOrbitRadiansPerPixel = 0.005f;
// Both limits lie inside ±π/2 (about 1.571), which keeps the direction off the vertical, where it
// would be parallel to lookAt's up vector.
constexpr float kLowestPitch = -1.4f;
constexpr float kHighestPitch = 0.6f;
constexpr float kZoomPerNotch = 0.85f;
constexpr float kNearestDistance = 4;
constexpr float kFarthestDistance = 60;
constexpr float kNearPlane = 0.1f;
constexpr float kFarPlane = 2000;

}  // namespace

Vec3 OrbitCamera::direction() const { return directionFromYawPitch(yaw, pitch); }

Vec3 OrbitCamera::eye() const { return focus - direction() * distance; }

void OrbitCamera::orbit(float dx, float dy) {
    yaw -= dx * kOrbitRadiansPerPixel;
    pitch = std::clamp(pitch - dy * kOrbitRadiansPerPixel, kLowestPitch, kHighestPitch);
}

void OrbitCamera::zoom(float notches) {
    const float scaled = distance * std::pow(kZoomPerNotch, notches);
    // A NaN from a broken wheel value would stay NaN through clamp: keep the old distance then.
    if (!std::isnan(scaled)) distance = std::clamp(scaled, kNearestDistance, kFarthestDistance);
}

Mat4 OrbitCamera::view() const { return lookAt(eye(), focus, Vec3{0, 1, 0}); }

Mat4 OrbitCamera::projection(float aspect) const { return perspectiveProjection(fov, aspect, kNearPlane, kFarPlane); }

}  // namespace orvane
