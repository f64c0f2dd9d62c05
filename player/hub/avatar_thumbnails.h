#pragma once
// Small pictures of a dressed avatar for the hub pages: a private game with one dummy character is
// dressed in the outfit asked for and rendered offscreen with a fixed camera per kind of picture.
// Pictures are cached by key (at most 128, the one used longest ago goes first) and rendered again
// only when the outfit, the size or the turn changes, or while the outfit's pictures and accessories
// were still loading at the last render. Main thread only, inside a frame of the renderer.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/core/avatar.h"
#include "engine/core/math.h"

namespace orvane {

class AccessoryCache;
class DataModel;
class Humanoid;
class ImageCache;
class Instance;
class Part;
class Renderer;
class SceneRenderer;

inline constexpr std::size_t kMaxAvatarThumbnails = 128;

class AvatarThumbnails {
public:
    struct Entry {
        std::uint32_t target = 0;  // render target; 0 = not made yet
        std::int32_t size = 0;
        Avatar avatar;
        float turn = 0;
        bool complete = false;  // everything of avatar had settled when it was last rendered
        std::uint64_t lastUse = 0;
    };

    // The renderer must outlive this object; the caches only need to live while pictures are asked for.
    AvatarThumbnails(Renderer& renderer, ImageCache* images, AccessoryCache* accessories);
    // Destroys every render target it made.
    ~AvatarThumbnails();
    AvatarThumbnails(const AvatarThumbnails&) = delete;
    AvatarThumbnails& operator=(const AvatarThumbnails&) = delete;

    // Each gives the picture's texture handle for this frame, or null when there is none.
    void* ownHeadshot(const Avatar& outfit, std::int32_t size);
    void* headshot(const std::string& key, const Avatar& outfit, std::int32_t size);
    void* portrait(const std::string& key, const Avatar& outfit, std::int32_t size, bool back);
    void* fullBody(const std::string& key, const Avatar& outfit, std::int32_t size, bool back);
    void* liveView(const Avatar& outfit, std::int32_t width, std::int32_t height, double dt);

    std::size_t cachedCount() const { return entries.size(); }
    float liveTurn() const { return liveAngle; }

private:
    Entry& entry(const std::string& key);
    void* picture(Entry& entry, const Avatar& outfit, std::int32_t size, Vec3 eye, Vec3 at, float turn);
    bool outfitReady(const Avatar& outfit);
    void dress(const Avatar& outfit, float turn);
    void render(SceneRenderer& scene, std::uint32_t target, Vec3 eye, Vec3 at, float aspect, double dt);

    Renderer& renderer;
    ImageCache* images;
    AccessoryCache* accessories;
    std::shared_ptr<DataModel> game;
    std::shared_ptr<Instance> model;
    std::shared_ptr<Part> root;
    std::shared_ptr<Humanoid> humanoid;
    std::unique_ptr<SceneRenderer> pictureScene;
    std::unique_ptr<SceneRenderer> liveScene;
    Entry ownEntry;
    std::unordered_map<std::string, Entry> entries;
    std::uint64_t useCounter = 0;
    std::uint32_t liveTarget = 0;
    std::int32_t liveWidth = 0;
    std::int32_t liveHeight = 0;
    float liveAngle = 20;
};

// The thumbnails' projection: vertical field of view 0.61 radians, near 0.1, far 100, depth 0 to 1.
Mat4 thumbnailProjection(float aspect);

}  // namespace orvane
