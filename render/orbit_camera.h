#pragma once
// The camera that circles the player's character: it looks at a focus point from a distance, turned
// by yaw about the vertical and tilted by pitch. The player's play session and the editor's play
// view both use it.

#include "engine/core/math.h"
#include "engine/core/value.h"

namespace orvane {

struct OrbitCamera {
    Vec3 focus{0, 4, 0};
    float yaw = 0;        // radians
    float pitch = -0.3f;  // radians, kept within -1.4 to 0.6 by orbit
    float distance = 16;
    float fov = 1.0f;  // vertical field of view, radians

    // Where the camera looks: (-sin yaw · cos pitch, sin pitch, -cos yaw · cos pitch).
    Vec3 direction() const;
    // focus - direction · distance.
    Vec3 eye() const;
    // A mouse drag of dx, dy pixels: yaw -= dx · 0.005, pitch = clamp(pitch - dy · 0.005, -1.4, 0.6).
    void orbit(float dx, float dy);
    // Wheel notches (positive: closer): distance = clamp(distance · 0.85^notches, 4, 60).
    void zoom(float notches);
    // Looking from the eye at the focus, up (0, 1, 0).
    Mat4 view() const;
    // Right-handed perspective, clip depth 0 (near 0.1) to 1 (far 2000), vertical field of view fov.
    Mat4 projection(float aspect) const;
};

}  // namespace orvane
