/*
 * Turns outfits into offscreen pictures by dressing one shared character and drawing it with a
 * camera fixed for the kind of picture. The still pictures go through a cache entry to picture(),
 * which redraws just a stale one by way of outfitReady(), dress() and render(). liveView() turns
 * the character a little and draws again instead of reusing a picture. Both paths change the same
 * humanoid and root, so dress() has to run right before render(), or the previous call's outfit
 * would be drawn.
 */
#include "player/hub/avatar_thumbnails.h"

#include <cmath>

#include "engine/core/datamodel.h"
#include "engine/core/humanoid.h"
#include "engine/core/part.h"
#include "render/accessory_cache.h"
#include "render/image_cache.h"
#include "render/renderer.h"
#include "render/scene_renderer.h"

namespace orvane {

namespace {

constexpr Vec3 kHeadEye{0.9f, 2.55f, -3.1f};
constexpr Vec3 kHeadAt{0, 1.85f, 0};
constexpr Vec3 kPortraitEye{0, 2.7f, -6.4f};
constexpr Vec3 kPortraitAt{0, 2.05f, 0};
constexpr Vec3 kBodyEye{0, 1.2f, -9.8f};
constexpr Vec3 kBodyAt{0, 0.1f, 0};
constexpr Vec3 kLiveEye{0, 1.4f, -13};
constexpr Vec3 kLiveAt{0, 0.1f, 0};

}  // namespace

// m[11] = -1 puts -z into w, so with m[10] = -1.001 and m[14] = -0.1001 a point at z = -0.1 gets
// depth 0 and one at z = -100 gets depth 1.
Mat4 thumbnailProjection(float aspect) {
    const float f = 1.0f / std::tan(0.305f);
    const float nearPlane = 0.1f, farPlane = 100.0f;
    Mat4 m;
    for (float& v : m.m) v = 0;
    m.m[0] = f / aspect;
    m.m[5] = f;
    m.m[10] = farPlane / (nearPlane - farPlane);
    m.m[11] = -1;
    m.m[14] = nearPlane * farPlane / (nearPlane - farPlane);
    return m;
}

AvatarThumbnails::AvatarThumbnails(Renderer& renderer_, ImageCache* images_, AccessoryCache* accessories_)
    : renderer(renderer_), images(images_), accessories(accessories_), game(DataModel::create()) {
    model = std::make_shared<Model>();
    model->setName("Avatar");
    root = std::make_shared<Part>();
    root->setName("HumanoidRootPart");
    root->setTransparency(1);
    root->setAnchored(true);
    humanoid = std::make_shared<Humanoid>();
    root->setParent(model);
    humanoid->setParent(model);
    model->setParent(game->workspace());
    pictureScene = std::make_unique<SceneRenderer>(&renderer);
    liveScene = std::make_unique<SceneRenderer>(&renderer);
    for (SceneRenderer* scene : {pictureScene.get(), liveScene.get()}) {
        scene->imageCache = images;
        scene->accessoryCache = accessories;
    }
}

AvatarThumbnails::~AvatarThumbnails() {
    // ownEntry is not part of entries, so eviction cannot reach it and it needs its own release.
    if (ownEntry.target != 0) renderer.destroyRenderTarget(ownEntry.target);
    for (auto& [key, entry] : entries) {
        if (entry.target != 0) renderer.destroyRenderTarget(entry.target);
    }
    if (liveTarget != 0) renderer.destroyRenderTarget(liveTarget);
}

AvatarThumbnails::Entry& AvatarThumbnails::entry(const std::string& key) {
    if (const auto it = entries.find(key); it != entries.end()) return it->second;
    // Room is made before the insert, so the new entry cannot be its own victim. An entry that
    // never got a picture still has lastUse 0 and goes first.
    if (entries.size() >= kMaxAvatarThumbnails) {
        auto oldest = entries.end();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (oldest == entries.end() || it->second.lastUse < oldest->second.lastUse) oldest = it;
        }
        if (oldest->second.target != 0) renderer.destroyRenderTarget(oldest->second.target);
        entries.erase(oldest);
    }
    return entries[key];
}

void* AvatarThumbnails::ownHeadshot(const Avatar& outfit, std::int32_t size) {
    return picture(ownEntry, outfit, size, kHeadEye, kHeadAt, 20);
}

void* AvatarThumbnails::headshot(const std::string& key, const Avatar& outfit, std::int32_t size) {
    return picture(entry("headshot:" + key), outfit, size, kHeadEye, kHeadAt, 20);
}

// back is not part of the key: front and back share one entry, and switching between them changes
// turn from 20 to 200, which makes picture() render again. The prefix lets the same key also hold
// a headshot and a full body.
void* AvatarThumbnails::portrait(const std::string& key, const Avatar& outfit, std::int32_t size, bool back) {
    return picture(entry("portrait:" + key), outfit, size, kPortraitEye, kPortraitAt, back ? 200.0f : 20.0f);
}

void* AvatarThumbnails::fullBody(const std::string& key, const Avatar& outfit, std::int32_t size, bool back) {
    return picture(entry(key), outfit, size, kBodyEye, kBodyAt, back ? 200.0f : 20.0f);
}

void* AvatarThumbnails::picture(Entry& e, const Avatar& outfit, std::int32_t size, Vec3 eye, Vec3 at, float turn) {
    if (size <= 0) return nullptr;
    if (e.target == 0) {
        e.target = renderer.createRenderTarget(size, size);
        // No target could be made: nothing is rendered (target 0 is the window itself); the next
        // request tries again.
        if (e.target == 0) return nullptr;
        e.complete = false;
    } else if (size != e.size) {
        renderer.resizeRenderTarget(e.target, size, size);
    }
    e.lastUse = ++useCounter;
    // A new target has complete false and a resized one a different e.size, so both fail this test
    // and are drawn before their view is returned.
    if (!(e.complete && e.size == size && e.avatar == outfit && e.turn == turn)) {
        // Asked before rendering: if something settles in between, complete stays false and the
        // next request draws once more instead of keeping a picture without it.
        const bool complete = outfitReady(outfit);
        dress(outfit, turn);
        render(*pictureScene, e.target, eye, at, 1.0f, 1.0);
        render(*pictureScene, e.target, eye, at, 1.0f, 1.0);
        e.size = size;
        e.avatar = outfit;
        e.complete = complete;
        e.turn = turn;
    }
    return renderer.renderTargetView(e.target);
}

void* AvatarThumbnails::liveView(const Avatar& outfit, std::int32_t width, std::int32_t height, double dt) {
    if (width <= 0 || height <= 0) return nullptr;
    if (liveTarget == 0) {
        liveTarget = renderer.createRenderTarget(width, height);
        if (liveTarget == 0) return nullptr;
    } else if (width != liveWidth || height != liveHeight) {
        renderer.resizeRenderTarget(liveTarget, width, height);
    }
    liveWidth = width;
    liveHeight = height;
    // 35 degrees per second, wrapped at 360: from 359 a dt of 0.1 gives 362.5, stored as 2.5.
    liveAngle = std::fmod(liveAngle + 35.0f * static_cast<float>(dt), 360.0f);
    dress(outfit, liveAngle);
    render(*liveScene, liveTarget, kLiveEye, kLiveAt, static_cast<float>(width) / static_cast<float>(height), dt);
    return renderer.renderTargetView(liveTarget);
}

bool AvatarThumbnails::outfitReady(const Avatar& outfit) {
    bool ready = true;
    for (const std::string* reference : {&outfit.shirt, &outfit.pants, &outfit.face}) {
        if (reference->empty()) continue;
        if (images) {
            images->texture(*reference);
            // settled() stands left of && and the loop has no early exit, so one unsettled
            // reference does not keep the later ones from being asked for. Without a cache the
            // references count as ready.
            ready = images->settled(*reference) && ready;
        }
    }
    for (const std::string& reference : outfit.accessories) {
        if (accessories) {
            accessories->find(reference);
            ready = accessories->settled(reference) && ready;
        }
    }
    return ready;
}

void AvatarThumbnails::dress(const Avatar& outfit, float turn) {
    humanoid->applyAvatar(outfit);
    root->setOrientation({0, turn, 0});
}

void AvatarThumbnails::render(SceneRenderer& scene, std::uint32_t target, Vec3 eye, Vec3 at, float aspect, double dt) {
    FrameSettings settings;
    settings.viewProjection = mat4Multiply(thumbnailProjection(aspect), lookAt(eye, at, {0, 1, 0}));
    settings.cameraPosition = eye;
    settings.lightDirection = {0.35f, -0.8f, 0.5f};
    settings.clearColor = {0.14f, 0.15f, 0.18f, 1};
    renderer.beginScene(settings, target);
    scene.draw(*game->workspace(), dt, model.get());
    renderer.renderScene();
}

}  // namespace orvane
