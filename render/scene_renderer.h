#pragma once
// Turns one game's world into renderer work once per frame: every visible part with its shape,
// colour, transparency and decals, every character as an animated figure with its clothes, face and
// accessories, and the Lighting service with its Sky and Atmosphere as the frame's settings.
//
// A frame: the camera fills viewProjection and cameraPosition, applyLighting the rest of the
// settings, then Renderer::beginFrame, Renderer::beginScene, draw, Renderer::renderScene.
// Main thread only, like the renderer it calls and the game tree it reads.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/instance.h"
#include "engine/core/math.h"
#include "engine/core/part.h"
#include "render/renderer.h"

namespace orvane {

class AccessoryCache;
class DataModel;
class Humanoid;
class ImageCache;

// One character's animation state, all zero when made.
struct AvatarPose {
    Vec3 root{0, 0, 0};     // smoothed position of the root part, the figure's origin
    float yaw = 0;          // smoothed turn about Y, degrees, not wrapped
    float stridePhase = 0;  // walk cycle, radians, 0 to 2π
    float walk = 0;         // 0..1, how much the figure walks
    float air = 0;          // 0..1, how much it jumps or falls
    float fall = 0;         // 0..1, how far a dead figure has tipped over
    std::uint64_t lastFrame = 0;  // the frame counter when last drawn; 0 = never
};

class SceneRenderer {
public:
    // Creates the eight shape meshes through the renderer, which must outlive this object.
    explicit SceneRenderer(Renderer* renderer);
    // Releases the meshes; the renderer must still exist.
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Issues the draws of one scene, between Renderer::beginScene and Renderer::renderScene.
    // dt: seconds since the previous frame; localCharacter: the local player's character model or null.
    void draw(const Instance& workspace, double dt, const Instance* localCharacter);
    // Overwrites the lighting fields of the settings from the game's Lighting, Sky and Atmosphere;
    // leaves viewProjection, cameraPosition, clearColor and shadowDistance alone. Without a Lighting
    // service nothing changes.
    void applyLighting(const DataModel& game, FrameSettings& settings) const;
    // The orbit camera's focus on a character drawn by the last draw: its smoothed root + (0, 2.1, 0).
    bool cameraTarget(const Instance& character, Vec3& out) const;
    // Updates one character's pose and draws its figure and accessories.
    void animateAvatar(const Humanoid& humanoid, const Part& root, AvatarPose& pose, double dt, bool isLocal);

    Renderer* renderer;
    ImageCache* imageCache = nullptr;          // not owned; pictures are drawn only while it is set
    AccessoryCache* accessoryCache = nullptr;  // not owned; accessories are drawn only while it is set
    std::uint32_t blockMesh = 0;
    std::uint32_t sphereMesh = 0;
    std::uint32_t cylinderMesh = 0;
    std::uint32_t wedgeMesh = 0;
    std::uint32_t torsoMesh = 0;
    std::uint32_t headMesh = 0;
    std::uint32_t rightLimbMesh = 0;
    std::uint32_t leftLimbMesh = 0;
    std::unordered_map<std::string, AvatarPose> poses;  // by the character model's instance id
    std::uint64_t frameCounter = 0;

private:
    struct QueuedDecal {
        std::uint32_t texture;
        Mat4 world;
        Color tint;
    };
    struct Level {
        const InstancePtr* next;
        const InstancePtr* end;
    };

    std::uint32_t shapeMesh(PartShape shape) const;
    void drawPart(const Part& part);

    // Kept between frames so that a frame allocates nothing once they have grown.
    std::vector<QueuedDecal> decals_;
    std::vector<Level> walk_;
};

// The scale that stretches a shape's unit mesh to a part (or accessory part) of this size: a ball
// takes the smallest side on every axis, a cylinder the smaller of x and z as its diameter.
Vec3 shapeScale(PartShape shape, Vec3 size);
// Where a decal square (facing +Z, 1 × 1) goes on the face (0 Front to 5 Right) of a part of this
// size, 0.01 studs off the surface; identity for any other face index.
Mat4 decalPlacement(std::int32_t face, Vec3 size);

// current + (target - current) × (1 - e^(-rate × dt)): a frame-rate independent approach.
float smoothToward(float current, float target, float rate, double dt);
// The same for angles in degrees, turning the short way; the result is not wrapped.
float smoothAngleToward(float current, float target, float rate, double dt);

// The right-handed view matrix of a camera at eye looking at target.
Mat4 lookAt(Vec3 eye, Vec3 target, Vec3 up);

}  // namespace orvane
