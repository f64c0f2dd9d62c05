#pragma once
// Picture references turned into renderer textures: built-in pictures ("orvane://" and a name) and
// whatever the asset source resolves to a file (a hub asset id or a file of the game's assets). Every
// spelling of one asset (canonicalAssetReference) shares one entry, one decode and one texture. Files
// are decoded on a few worker threads; the texture is made on the main thread the first time a caller
// asks after the decode finished. Every reference is tried once for the life of the cache: a failure
// is logged once as a warning and the reference stays without a picture. The decoded pixels that
// textures hold stay within a budget: when a new picture would pass it, the textures drawn least
// recently are released and decoded again when they are drawn again. Main thread only.

#include <cstdint>
#include <filesystem>
#include <future>
#include <string>
#include <unordered_map>
#include <vector>

#include "hub/asset_source.h"
#include "platform/worker_pool.h"
#include "render/renderer.h"

namespace orvane {

// The largest accepted picture side, in pixels.
inline constexpr std::int32_t kMaxPictureSide = 2048;

// How much decoded picture data (width × height × 4 bytes a picture) the textures of one image cache
// may hold together.
inline constexpr std::size_t kPictureBudgetBytes = 256u * 1024 * 1024;

struct ImageCacheOptions {
    std::size_t pixelBudget = kPictureBudgetBytes;
    std::size_t decodeThreads = 2;
    platform::WorkerPool::StartThread startThread;  // empty: ordinary threads
};

class ImageCache {
public:
    // The result of decoding one file.
    struct Decoded {
        std::int32_t width = 0;  // as the file says, also when it was refused as too big
        std::int32_t height = 0;
        std::vector<std::uint8_t> rgba;  // width × height × 4, rows from the top; empty on failure
        std::string error;  // empty, "not a PNG or JPEG image" or "bigger than 2048 pixels a side"
    };

    struct Entry {
        std::uint32_t texture = 0;
        bool needsLookup = true;  // the asset source has not given a final answer yet
        bool done = false;        // a texture was made or a failure was reported; cleared on release
        std::future<Decoded> decoding;
        std::filesystem::path file;  // what the asset source found, decoded again after a release
        std::size_t bytes = 0;       // the decoded size the texture holds against the budget
        std::uint64_t lastDrawn = 0;  // the cache's use count when texture() last gave the texture
    };

    // Both must outlive the cache.
    ImageCache(Renderer* renderer, AssetSource* source, ImageCacheOptions options = {});
    // Drops the decodes not yet started, waits for running ones, then releases every texture the
    // cache made.
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // The reference's texture; 0 while it loads, for an empty reference, and for ever after a
    // failure. Meant to be called every frame by whoever draws the picture.
    std::uint32_t texture(const std::string& reference);
    // texture() as a user-interface texture handle; null for texture 0.
    void* imguiTexture(const std::string& reference);
    // True once texture() will not give another answer for the reference unless its texture is
    // released for room: it has a texture or has failed (an empty reference always has). Asks
    // nothing and starts nothing.
    bool settled(const std::string& reference) const;

    // The decoded bytes the cache's textures hold now (built-in pictures not counted).
    std::size_t residentBytes() const { return resident_; }

private:
    // Releases the least recently drawn textures other than keep's until bytes more fit the budget.
    void makeRoom(std::size_t bytes, const Entry* keep);

    Renderer* renderer_;
    AssetSource* source_;
    std::unordered_map<std::string, Entry> entries_;
    std::size_t budget_;
    std::size_t resident_ = 0;
    std::uint64_t uses_ = 0;
    platform::WorkerPool decoders_;
};

// The body of one decode task: the file measured, then decoded to RGBA when it is a PNG or JPEG of at
// most 2048 pixels a side.
ImageCache::Decoded decodeImageFile(const std::filesystem::path& path);

}  // namespace orvane
