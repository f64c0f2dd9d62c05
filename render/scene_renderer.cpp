/*
 * Turns the instance tree into mesh and decal draws each frame, and the Lighting service into
 * frame settings. SceneRenderer::draw walks the tree, sending parts through drawPart and humanoids
 * through animateAvatar, while decals are queued and drawn once the walk is over. Avatar poses
 * live on between frames in `poses`, keyed by the character model's id; cameraTarget reads them,
 * so it finds a character only after draw has animated it. applyLighting works apart from the walk
 * and shares only the image cache with it. Both caches are optional: without them pictures and
 * accessories are left out.
 */
#include "render/scene_renderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/core/datamodel.h"
#include "engine/core/humanoid.h"
#include "engine/core/lighting.h"
#include "engine/core/sound.h"
#include "render/accessory_cache.h"
#include "render/image_cache.h"
#include "render/meshes.h"

namespace orvane {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr Color kWhite{1, 1, 1, 1};

Mat4 translation(float x, float y, float z) { return translationMatrix({x, y, z}); }

Mat4 operator*(const Mat4& a, const Mat4& b) { return mat4Multiply(a, b); }

// Needs e0 and e1 to differ, as it divides by their distance. The input is clamped first, so the
// result stays within 0 to 1: between -0.1 and 0.25, an x of 0.075 is halfway and gives 0.5.
float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Colours of the lighting rules: r, g and b with alpha 1.
Color rgb(float r, float g, float b) { return {r, g, b, 1}; }
Color lerp(const Color& a, const Color& b, float t) {
    return rgb(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t);
}
Color scaled(const Color& c, float k) { return rgb(c.r * k, c.g * k, c.b * k); }
Color added(const Color& a, const Color& b) { return rgb(a.r + b.r, a.g + b.g, a.b + b.b); }

// The sRGB decoding curve, straight near black and a power above it: 0.5 becomes about 0.214.
// Colours read from the lighting objects pass through it, while the rgb literals in applyLighting
// are used as they stand.
float linearChannel(float x) { return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f); }
Color linear(const Color& c) { return rgb(linearChannel(c.r), linearChannel(c.g), linearChannel(c.b)); }

// Matches derived classes too, because it casts instead of comparing class descriptors, and gives
// null when no child fits.
template <typename T>
std::shared_ptr<T> firstChildOf(const Instance& parent) {
    for (const InstancePtr& child : parent.children()) {
        if (auto typed = std::dynamic_pointer_cast<T>(child)) return typed;
    }
    return nullptr;
}

// T(position) × Ry × Rx × Rz of the orientation in degrees (the convention of eulerDegreesToMatrix),
// written out: one matrix per part and frame, without the general products.
Mat4 placementMatrix(Vec3 position, Vec3 degrees) {
    const float x = degrees.x * kDegToRad, y = degrees.y * kDegToRad, z = degrees.z * kDegToRad;
    const float cx = std::cos(x), sx = std::sin(x), cy = std::cos(y), sy = std::sin(y), cz = std::cos(z),
                sz = std::sin(z);
    // The bottom row and m[15] are not written, so this relies on a new Mat4 being the identity.
    Mat4 m;
    m[0] = cy * cz + sy * sx * sz;
    m[1] = cx * sz;
    m[2] = -sy * cz + cy * sx * sz;
    m[4] = -cy * sz + sy * sx * cz;
    m[5] = cx * cz;
    m[6] = sy * sz + cy * sx * cz;
    m[8] = sy * cx;
    m[9] = -sx;
    m[10] = cy * cx;
    m[12] = position.x;
    m[13] = position.y;
    m[14] = position.z;
    return m;
}

// m × S(s): the first three columns scaled.
Mat4 scaledColumns(Mat4 m, Vec3 s) {
    // The position in the fourth column stays as it is, so a part grows around its own centre
    // along its own axes.
    for (int row = 0; row < 3; ++row) {
        m[row] *= s.x;
        m[4 + row] *= s.y;
        m[8 + row] *= s.z;
    }
    return m;
}

}  // namespace

// Balls and cylinders stay round whatever the part's size: a ball of size (4, 2, 3) is drawn as
// (2, 2, 2), a cylinder of size (4, 5, 3) as (3, 5, 3) with its axis along y. Other shapes fill
// the whole size.
Vec3 shapeScale(PartShape shape, Vec3 size) {
    switch (shape) {
        case PartShape::Ball: {
            const float d = std::min({size.x, size.y, size.z});
            return {d, d, d};
        }
        case PartShape::Cylinder: {
            const float d = size.x > size.z ? size.z : size.x;
            return {d, size.y, d};
        }
        default: return size;
    }
}

// Read each product from right to left: the flat picture is stretched to the face's width and
// height, turned to face outwards, then moved out by half the part plus a small lift that keeps it
// from fighting the surface for depth. For size (4, 2, 6), face 5 is 6 wide and 2 high at x =
// 2.01. A face outside 0 to 5 gives the identity.
Mat4 decalPlacement(std::int32_t face, Vec3 s) {
    constexpr float lift = 0.01f;
    switch (face) {
        case 0: return translation(0, 0, -(s.z / 2 + lift)) * rotationY(kPi) * scaleMatrix({s.x, s.y, 1});
        case 1: return translation(0, 0, s.z / 2 + lift) * scaleMatrix({s.x, s.y, 1});
        case 2: return translation(0, s.y / 2 + lift, 0) * rotationX(-kPi / 2) * scaleMatrix({s.x, s.z, 1});
        case 3: return translation(0, -(s.y / 2 + lift), 0) * rotationX(kPi / 2) * scaleMatrix({s.x, s.z, 1});
        case 4: return translation(-(s.x / 2 + lift), 0, 0) * rotationY(-kPi / 2) * scaleMatrix({s.z, s.y, 1});
        case 5: return translation(s.x / 2 + lift, 0, 0) * rotationY(kPi / 2) * scaleMatrix({s.z, s.y, 1});
        default: return Mat4::identity();
    }
}

// The exponential makes the motion independent of frame rate: for a fixed target, two steps of dt
// / 2 end where one step of dt does. A rate of 10 over 0.1 s covers about 63% of the gap.
float smoothToward(float current, float target, float rate, double dt) {
    return current + (target - current) * (1 - std::exp(-rate * static_cast<float>(dt)));
}

// remainder picks the shorter way round: from 350 to 10 the difference is 20, not -340. The result
// is not wrapped, so it may pass 360, which is harmless to the rotation built from it.
float smoothAngleToward(float current, float target, float rate, double dt) {
    return current + std::remainder(target - current, 360.0f) * (1 - std::exp(-rate * static_cast<float>(dt)));
}

// Builds a right-handed view that looks down its own -z. `up` must not be parallel to the line of
// sight, or the cross product vanishes and the side and up rows become zero. With the eye at (0,
// 0, 5) looking at the origin, the origin lands at z = -5.
Mat4 lookAt(Vec3 eye, Vec3 target, Vec3 up) {
    const auto normalised = [](Vec3 v) {
        const float l = length(v);
        return l > 0 ? v * (1 / l) : v;
    };
    const Vec3 f = normalised(target - eye);
    const Vec3 s = normalised(cross(f, up));
    const Vec3 u = cross(s, f);
    Mat4 m;
    m[0] = s.x, m[4] = s.y, m[8] = s.z;
    m[1] = u.x, m[5] = u.y, m[9] = u.z;
    m[2] = -f.x, m[6] = -f.y, m[10] = -f.z;
    m[3] = 0, m[7] = 0, m[11] = 0;
    m[12] = -dot(s, eye);
    m[13] = -dot(u, eye);
    m[14] = dot(f, eye);
    m[15] = 1;
    return m;
}

// Meshes are white so that the tint of each draw alone sets the colour. The shape meshes are
// stretched by the world matrix, whereas body parts are built at their final size and drawn
// without scaling. The renderer must outlive this object, since the destructor hands the meshes
// back to it.
SceneRenderer::SceneRenderer(Renderer* renderer_) : renderer(renderer_) {
    blockMesh = renderer->createMesh(makeBlockMesh({1, 1, 1}, kWhite));
    sphereMesh = renderer->createMesh(makeSphereMesh(kWhite));
    cylinderMesh = renderer->createMesh(makeCylinderMesh(kWhite));
    wedgeMesh = renderer->createMesh(makeWedgeMesh(kWhite));
    torsoMesh = renderer->createMesh(makeBodyPartMesh({2, 2, 1}, 0.14f, torsoUvRects(), kWhite));
    headMesh = renderer->createMesh(makeHeadMesh(1.25f, 1.15f, 0.22f, {0, 0, 1, 1}, kWhite));
    rightLimbMesh = renderer->createMesh(makeBodyPartMesh({1, 2, 1}, 0.14f, rightLimbUvRects(), kWhite));
    leftLimbMesh = renderer->createMesh(makeBodyPartMesh({1, 2, 1}, 0.14f, leftLimbUvRects(), kWhite));
}

SceneRenderer::~SceneRenderer() {
    for (const std::uint32_t mesh :
         {blockMesh, sphereMesh, cylinderMesh, wedgeMesh, torsoMesh, headMesh, rightLimbMesh, leftLimbMesh}) {
        renderer->destroyMesh(mesh);
    }
}

// A shape without a case is drawn as a block; shapeScale has a matching switch that has to agree
// with this one.
std::uint32_t SceneRenderer::shapeMesh(PartShape shape) const {
    switch (shape) {
        case PartShape::Ball: return sphereMesh;
        case PartShape::Cylinder: return cylinderMesh;
        case PartShape::Wedge: return wedgeMesh;
        default: return blockMesh;
    }
}

// The frame count rises before any pose is stamped with it, because animateAvatar reads a stamp of
// 0 as a pose that was just created.
void SceneRenderer::draw(const Instance& workspace, double dt, const Instance* localCharacter) {
    ++frameCounter;
    decals_.clear();
    // Every descendant in pre-order, as Instance::descendants lists them, walked in place: drawing
    // changes nothing in the tree.
    walk_.clear();
    // Each level holds the next and end positions of one child list, so the stack is as deep as
    // the current branch. The iterators stay valid only while no child list changes during the
    // walk.
    walk_.push_back({workspace.children().begin(), workspace.children().end()});
    while (!walk_.empty()) {
        Level& level = walk_.back();
        if (level.next == level.end) {
            walk_.pop_back();
            continue;
        }
        const Instance& instance = **level.next++;
        // Comparing the exact descriptor is what makes the static_cast below valid.
        const ClassDescriptor* kind = &instance.classDescriptor();
        if (kind == &Part::staticDescriptor()) {
            drawPart(static_cast<const Part&>(instance));
        } else if (kind == &Humanoid::staticDescriptor()) {
            const auto& humanoid = static_cast<const Humanoid&>(instance);
            const std::shared_ptr<Part> root = humanoid.rootPart();
            const InstancePtr model = humanoid.parent();
            if (root && model) {
                // Keyed by the model and not by the humanoid, since cameraTarget looks the pose up
                // by the character's id. A first lookup creates the entry.
                AvatarPose& pose = poses[model->id()];
                animateAvatar(humanoid, *root, pose, dt, model.get() == localCharacter);
            }
        }
        // Must stay the last step of the loop: growing walk_ can move its elements and leave the
        // `level` reference dangling.
        if (!instance.children().empty()) walk_.push_back({instance.children().begin(), instance.children().end()});
    }
    static constexpr float kWholePicture[4] = {0, 0, 1, 1};
    for (const QueuedDecal& decal : decals_) renderer->drawDecal(decal.texture, decal.world, decal.tint, kWholePicture);
    // Forgets characters that were not animated this frame. One that comes back later starts at
    // its current position instead of gliding there from its old one.
    std::erase_if(poses, [this](const auto& entry) { return entry.second.lastFrame != frameCounter; });
}

void SceneRenderer::drawPart(const Part& part) {
    const Mat4 placement = placementMatrix(part.position(), part.orientation());
    const auto transparency = static_cast<float>(part.transparency());
    // A part this transparent sends no mesh, but the code below still runs, so an invisible part
    // can show its decals.
    if (transparency < 0.999f) {
        const Color& c = part.color();
        renderer->drawMesh(shapeMesh(part.shape()), scaledColumns(placement, shapeScale(part.shape(), part.size())),
                           {c.r, c.g, c.b, 1 - transparency}, {}, part.castShadow(), part.material());
    }
    if (!imageCache) return;
    for (const InstancePtr& child : part.children()) {
        if (&child->classDescriptor() != &Decal::staticDescriptor()) continue;
        const auto& decal = static_cast<const Decal&>(*child);
        const auto decalTransparency = static_cast<float>(decal.transparency());
        // The negated test also skips a transparency that is NaN.
        if (!(decalTransparency < 0.99f)) continue;
        const std::uint32_t texture = imageCache->texture(decal.texture());
        if (texture == 0) continue;
        const Color& c = decal.color3();
        // Uses the placement without the part's scale, because decalPlacement already takes the
        // size into account; scaling here as well would apply it twice.
        decals_.push_back(
            {texture, placement * decalPlacement(decal.face(), part.size()), {c.r, c.g, c.b, 1 - decalTransparency}});
    }
}

// Moves the stored pose towards the root part, derives walking, airborne and fallen weights from
// that smoothed motion, and draws six body parts and the accessories from them. Each weight is
// eased between 0 and 1, so states blend instead of switching.
void SceneRenderer::animateAvatar(const Humanoid& humanoid, const Part& root, AvatarPose& pose, double dt,
                                  bool isLocal) {
    const bool first = pose.lastFrame == 0;
    pose.lastFrame = frameCounter;
    // At 60 frames a second, 40 closes about 49% of the gap each frame and 14 about 21%, so the
    // local character follows its root more tightly than the others do.
    const float rate = isLocal ? 40.0f : 14.0f;

    Vec3 previous = pose.root;
    const Vec3 target = root.position();
    // A new pose jumps straight to its target, and `previous` follows it, so the first frame
    // measures no speed and no climb.
    if (first) {
        pose.root = target;
        pose.yaw = root.orientation().y;
        previous = pose.root;
    } else {
        pose.root = {smoothToward(pose.root.x, target.x, rate, dt), smoothToward(pose.root.y, target.y, rate, dt),
                     smoothToward(pose.root.z, target.z, rate, dt)};
        pose.yaw = smoothAngleToward(pose.yaw, root.orientation().y, 12, dt);
    }

    // The floor keeps the speed divisions finite when dt is 0.
    const float t = std::max(static_cast<float>(dt), 0.0001f);
    const float vx = (pose.root.x - previous.x) / t, vz = (pose.root.z - previous.z) / t;
    const float speed = std::sqrt(vx * vx + vz * vz);
    const float climb = std::fabs((pose.root.y - previous.y) / t);
    // The walk weight reaches 1 at 16 studs a second; 8 gives 0.5.
    pose.walk = smoothToward(pose.walk, std::min(1.0f, speed * 0.0625f), 10, dt);
    // speed * t is the distance covered, so the stride follows the ground and not the clock: one
    // full cycle takes about 14 studs. fmod keeps the phase small, which preserves the precision
    // of the sine.
    pose.stridePhase = std::fmod(speed * t * 0.45f + pose.stridePhase, 2 * kPi);
    // Rising or dropping faster than 4 studs a second counts as being in the air.
    pose.air = smoothToward(pose.air, climb > 4 ? 1.0f : 0.0f, 10, dt);
    pose.fall = smoothToward(pose.fall, humanoid.health() <= 0 ? 1.0f : 0.0f, 6, dt);

    const float swing = std::sin(pose.stridePhase) * 0.9f * pose.walk * (1 - pose.air);
    const float armLift = pose.air * 2.8f;

    Mat4 body = translationMatrix(pose.root) * rotationY(pose.yaw * 0.017453292f);
    // Tips the body around a point 2.5 below the root instead of around the root itself. At a fall
    // of 1 it has turned 90 degrees, and the root point ends 2.5 lower and 2.5 along the body's
    // own +z.
    if (pose.fall > 0.001f) body = body * translation(0, -2.5f, 0) * rotationX(pose.fall * kPi / 2) * translation(0, 2.5f, 0);

    const auto picture = [this](const std::string& reference) {
        return imageCache && !reference.empty() ? imageCache->texture(reference) : 0u;
    };
    const std::uint32_t shirt = picture(humanoid.shirt());
    const std::uint32_t pants = picture(humanoid.pants());
    const std::uint32_t face = picture(humanoid.face());

    // Turns a limb around its joint: the mesh is first shifted so that the joint is the origin,
    // then rotated, then moved to the joint. At angle 0 this is just the centre; an arm's centre
    // hangs 0.75 below its pivot.
    const auto limb = [&body](Vec3 pivot, Vec3 centre, float angle) {
        return body * translationMatrix(pivot) * rotationX(angle) * translationMatrix(centre - pivot);
    };
    // Indexed by BodyPart: head, torso, left arm, right arm, left leg, right leg.
    const Mat4 parts[6] = {
        body * translation(0, 1.995f, 0),
        body * translation(0, 0.5f, 0),
        limb({-1.5f, 1.25f, 0}, {-1.5f, 0.5f, 0}, armLift + swing),
        limb({1.5f, 1.25f, 0}, {1.5f, 0.5f, 0}, armLift - swing),
        limb({-0.5f, -0.5f, 0}, {-0.5f, -1.5f, 0}, -swing - pose.air * 0.2f),
        limb({0.5f, -0.5f, 0}, {0.5f, -1.5f, 0}, pose.air * 0.3f + swing),
    };
    // The torso alone carries two pictures, pants as layer 0 and shirt as layer 1. Arms and legs
    // of one side share a mesh and differ only in picture, tint and matrix.
    renderer->drawMesh(torsoMesh, parts[1], humanoid.torsoColor(), {pants, shirt}, true, 0);
    renderer->drawMesh(headMesh, parts[0], humanoid.headColor(), {face, 0}, true, 0);
    renderer->drawMesh(rightLimbMesh, parts[3], humanoid.rightArmColor(), {shirt, 0}, true, 0);
    renderer->drawMesh(leftLimbMesh, parts[2], humanoid.leftArmColor(), {shirt, 0}, true, 0);
    renderer->drawMesh(rightLimbMesh, parts[5], humanoid.rightLegColor(), {pants, 0}, true, 0);
    renderer->drawMesh(leftLimbMesh, parts[4], humanoid.leftLegColor(), {pants, 0}, true, 0);

    if (!accessoryCache) return;
    for (const std::string& id : humanoid.accessoryIds()) {
        const AccessoryModel* model = accessoryCache->find(id);
        if (!model || model->parts.empty()) continue;
        const auto index = static_cast<std::size_t>(model->bodyPart);
        // Guards the read of `parts`; a negative body part would wrap to a huge index and be
        // skipped here too.
        if (index >= 6) continue;
        const Mat4& anchor = parts[index];
        for (const AccessoryPart& part : model->parts) {
            const auto transparency = static_cast<float>(part.transparency);
            if (!(transparency < 0.999f)) continue;
            // Starting from the body part's matrix makes the accessory follow its swing, lift and
            // fall.
            renderer->drawMesh(shapeMesh(part.shape),
                               anchor * translationMatrix(part.position) * eulerDegreesToMatrix(part.orientation) *
                                   scaleMatrix(shapeScale(part.shape, part.size)),
                               {part.color.r, part.color.g, part.color.b, 1 - transparency}, {}, true, 0);
        }
    }
}

// Gives a point 2.1 above the smoothed root, so a camera using it moves with the drawn avatar and
// not with the raw part position. It returns false and leaves `out` alone when the character has
// no pose.
bool SceneRenderer::cameraTarget(const Instance& character, Vec3& out) const {
    const auto it = poses.find(character.id());
    if (it == poses.end()) return false;
    out = it->second.root + Vec3{0, 2.1f, 0};
    return true;
}

// Leaves the settings untouched when there is no Lighting service. Sky and Atmosphere are optional
// children, and fixed defaults stand in for the values they would give.
void SceneRenderer::applyLighting(const DataModel& game, FrameSettings& settings) const {
    const auto lighting = std::dynamic_pointer_cast<Lighting>(game.getService("Lighting"));
    if (!lighting) return;
    const std::shared_ptr<Sky> sky = firstChildOf<Sky>(*lighting);
    const std::shared_ptr<Atmosphere> atmosphere = firstChildOf<Atmosphere>(*lighting);

    const Vec3 toMoon = lighting->sunDirection();
    const Vec3 toSun = lighting->moonDirection();
    const float h = toSun.y;
    const float day = smoothstep(-0.1f, 0.25f, h);
    // The product of a falling and a rising curve, so it peaks at 1 when h is 0 and fades out at
    // 0.35 and -0.18. `day` is about 0.2 at that same point.
    const float twilight = (1 - smoothstep(0, 0.35f, h)) * smoothstep(-0.18f, 0, h);
    const float b = static_cast<float>(lighting->brightness()) * 0.5f;
    const float sunStrength = smoothstep(-0.04f, 0.12f, h) * b * 0.85f;
    const float moonStrength = smoothstep(-0.04f, 0.12f, toMoon.y) * b * 0.12f;
    const Color sunTint = lerp(rgb(1, 0.96f, 0.9f), rgb(1, 0.55f, 0.26f), 1 - smoothstep(0, 0.4f, h));
    const Color moonTint = rgb(0.55f, 0.62f, 0.82f);

    Color light;
    // There is a single directional light, so only the stronger of the two is used. The vector is
    // negated because lightDirection points the way the light travels, as the shadow projection
    // expects.
    if (sunStrength >= moonStrength) {
        settings.lightDirection = -toSun;
        light = scaled(sunTint, sunStrength);
    } else {
        settings.lightDirection = -toMoon;
        light = scaled(moonTint, moonStrength);
    }
    settings.lightColor = added(light, linear(lighting->colorShiftTop()));
    settings.shadows = lighting->globalShadows() && std::max(sunStrength, moonStrength) > 0.005f;
    settings.shadowSoftness = static_cast<float>(lighting->shadowSoftness());

    // Keeps a quarter of the ambient light when `day` is 0 and all of it when `day` is 1.
    const float k = day * 0.75f + 0.25f;
    const Color ambient = linear(lighting->ambient());
    const Color outdoor = linear(lighting->outdoorAmbient());
    settings.ambientUp = scaled(added(outdoor, scaled(ambient, 0.5f)), k);
    settings.ambientDown = scaled(added(scaled(outdoor, 0.35f), scaled(ambient, 0.5f)), k);
    settings.ambientAway = linear(lighting->colorShiftBottom());
    // Compensation counts in stops: 0 gives 1, 1 doubles the exposure and -1 halves it.
    settings.exposure = std::exp2(static_cast<float>(lighting->exposureCompensation()));
    settings.drawSky = true;

    const Color zenith = lerp(lerp(rgb(0.004f, 0.006f, 0.02f), rgb(0.1f, 0.3f, 0.78f), day), rgb(0.14f, 0.16f, 0.36f),
                              twilight * 0.5f);
    Color horizon = lerp(lerp(rgb(0.02f, 0.026f, 0.05f), rgb(0.52f, 0.68f, 0.88f), day), rgb(0.92f, 0.46f, 0.22f),
                         twilight * 0.85f);
    // Has to come before the horizon is stored, as the ground colour and the atmosphere's fog are
    // both derived from it.
    if (atmosphere) {
        horizon = lerp(horizon, scaled(linear(atmosphere->decay()), day * 0.8f + 0.2f),
                       static_cast<float>(atmosphere->density()) * 0.35f);
    }
    settings.skyZenith = zenith;
    settings.skyHorizon = horizon;
    settings.skyGround = scaled(horizon, 0.35f);

    settings.sunDirection = toSun;
    settings.moonDirection = toMoon;
    const bool shown = !sky || sky->celestialBodiesShown();
    // Turns an angular diameter in degrees into a radius in radians: the default 21 becomes 10.5
    // degrees, about 0.183.
    constexpr float halfDegree = 0.5f * kPi / 180;
    if (shown) {
        settings.sunRadius = (sky ? static_cast<float>(sky->sunAngularSize()) : 21.0f) * halfDegree;
        settings.moonRadius = (sky ? static_cast<float>(sky->moonAngularSize()) : 11.0f) * halfDegree;
    } else {
        settings.sunRadius = 0;
        settings.moonRadius = 0;
    }
    settings.sunColor = scaled(sunTint, b * 0.4f + 0.6f);
    settings.moonColor = scaled(moonTint, (1 - day) * 0.5f + 0.35f);
    settings.starVisibility = shown ? 1 - smoothstep(-0.25f, 0, h) : 0;
    settings.starDensity = (sky ? static_cast<float>(sky->starCount()) : 3000.0f) / 5000;
    // One full turn in 24 hours, so a clock time of 6 gives a quarter turn.
    settings.starTurn = static_cast<float>(lighting->clockTime()) / 24 * 2 * kPi;
    settings.glare = atmosphere ? static_cast<float>(atmosphere->glare()) : 0;
    settings.haze = atmosphere ? static_cast<float>(atmosphere->haze()) : 0;

    if (sky) {
        const auto picture = [this](const std::string& reference) {
            return imageCache && !reference.empty() ? imageCache->texture(reference) : 0u;
        };
        for (int face = 0; face < 6; ++face) {
            settings.skyboxTextures[static_cast<std::size_t>(face)] = picture(sky->skybox(face));
        }
        settings.sunTexture = picture(sky->sunTextureId());
        settings.moonTexture = picture(sky->moonTextureId());
    }

    // An atmosphere replaces the Lighting fog range: its fog works by density, with the end pushed
    // out to 1e9, while the plain fog has density 0 and real start and end distances. Density
    // enters squared, so 0.5 gives 0.01 and 1 gives 0.04.
    if (atmosphere) {
        const auto density = static_cast<float>(atmosphere->density());
        settings.fogColor = scaled(lerp(linear(atmosphere->color()), horizon, 0.5f), day * 0.85f + 0.15f);
        settings.fogStart = static_cast<float>(atmosphere->offset()) * 400;
        settings.fogEnd = 1e9f;
        settings.fogDensity = 0.04f * density * density;
    } else {
        settings.fogColor = linear(lighting->fogColor());
        settings.fogStart = static_cast<float>(lighting->fogStart());
        settings.fogEnd = static_cast<float>(lighting->fogEnd());
        settings.fogDensity = 0;
    }
}

}  // namespace orvane
