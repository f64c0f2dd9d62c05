#pragma once
// Picture references turned into renderer textures: built-in pictures ("orvane://" and a name) and
// whatever the asset source resolves to a file (a hub asset id or a file of the game's assets). Files
// are decoded on background tasks; the texture is made on the main thread the first time a caller
// asks after the decode finished. Every reference is tried once for the life of the cache: a failure
// is logged once as a warning and the reference stays without a picture. Main thread only.

#include <cstdint>
#include <filesystem>
#include <future>
#include <string>
#include <unordered_map>
#include <vector>

#include "hub/asset_source.h"
#include "render/renderer.h"

namespace orvane {

// The largest accepted picture side, in pixels.
inline constexpr std::int32_t kMaxPictureSide = 2048;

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
        bool done = false;        // a texture was made or a failure was reported
        std::future<Decoded> decoding;
    };

    // Both must outlive the cache.
    ImageCache(Renderer* renderer, AssetSource* source);
    // Waits for running decodes, then releases every texture the cache made.
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // The reference's texture; 0 while it loads, for an empty reference, and for ever after a
    // failure. Meant to be called every frame by whoever draws the picture.
    std::uint32_t texture(const std::string& reference);
    // texture() as a user-interface texture handle; null for texture 0.
    void* imguiTexture(const std::string& reference);
    // True once texture() will never give another answer for the reference: it has a texture or has
    // failed (an empty reference always has). Asks nothing and starts nothing.
    bool settled(const std::string& reference) const;

private:
    Renderer* renderer_;
    AssetSource* source_;
    std::unordered_map<std::string, Entry> entries_;
};

// The body of one decode task: the file measured, then decoded to RGBA when it is a PNG or JPEG of at
// most 2048 pixels a side.
ImageCache::Decoded decodeImageFile(const std::filesystem::path& path);

}  // namespace orvane
