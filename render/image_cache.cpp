/*
 * Turns picture references into textures through a small state machine that texture() advances a
 * step whenever it is called. An entry goes from asset lookup to a decode on a worker to a texture
 * made on the calling thread, and any step not yet finished returns 0, so callers have to keep
 * asking. Workers see only a file path; the map, the counters and the renderer are touched by the
 * calling thread alone. makeRoom takes textures back when the budget is reached, which sends their
 * entries back to the decoding step.
 */
#include "render/image_cache.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "engine/core/log.h"
#include "platform/future_ready.h"
#include "render/picture_decode.h"
#include "render/pictures.h"

namespace orvane {

namespace {

constexpr std::string_view kBuiltinPrefix = "orvane://";
constexpr const char* kNotAPicture = "not a PNG or JPEG image";
constexpr const char* kTooBig = "bigger than 2048 pixels a side";

}  // namespace

ImageCache::Decoded decodeImageFile(const std::filesystem::path& path) {
    ImageCache::Decoded result;
    std::string bytes;
    if (std::ifstream file{path, std::ios::binary}) {
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // The size comes from the header, so a picture too big to accept is refused before its pixels
    // are allocated.
    const std::optional<PictureSize> size = measurePicture(bytes);
    if (!size) {
        result.error = kNotAPicture;
        return result;
    }
    result.width = size->width;
    result.height = size->height;
    if (size->width > kMaxPictureSide || size->height > kMaxPictureSide) {
        result.error = kTooBig;
        return result;
    }
    std::optional<Picture> picture = decodePicture(bytes);
    if (!picture) {
        result.error = kNotAPicture;
        return result;
    }
    // The decoder's own size replaces the header's, so width and height belong to the pixels
    // returned with them.
    result.width = picture->width;
    result.height = picture->height;
    result.rgba = std::move(picture->pixels);
    return result;
}

ImageCache::ImageCache(Renderer* renderer, AssetSource* source, ImageCacheOptions options)
    : renderer_(renderer),
      source_(source),
      budget_(options.pixelBudget),
      decoders_(options.decodeThreads, std::move(options.startThread)) {}

ImageCache::~ImageCache() {
    decoders_.shutdown();
    for (auto& [reference, entry] : entries_) renderer_->destroyTexture(entry.texture);
}

std::uint32_t ImageCache::texture(const std::string& reference) {
    if (reference.empty()) return 0;
    const std::string key = canonicalAssetReference(reference);
    // Creates the entry on the first request. References to unordered_map elements survive later
    // insertions, and makeRoom neither adds nor erases entries.
    Entry& entry = entries_[key];
    ++uses_;
    if (entry.done) {
        entry.lastDrawn = uses_;
        return entry.texture;
    }

    if (key.size() >= kBuiltinPrefix.size() && key.starts_with(kBuiltinPrefix)) {
        // Set before the lookup, so an unknown name is logged once. Built-in pictures leave bytes
        // at 0, which keeps makeRoom from releasing them.
        entry.done = true;
        if (std::optional<Picture> picture = builtinPicture(key)) {
            entry.texture = renderer_->createTexture(picture->width, picture->height, picture->pixels.data());
        } else {
            log::warn("Image \"{}\": Orvane has no picture by that name", reference);
        }
        return entry.texture;
    }

    if (entry.needsLookup) {
        AssetSource::Lookup lookup = source_->find(key, AssetKind::Image);
        // needsLookup stays true here, so the next call asks the source again.
        if (lookup.status == AssetSource::Lookup::Status::Pending) return 0;
        entry.needsLookup = false;
        if (lookup.status == AssetSource::Lookup::Status::Failed) {
            log::warn("Image \"{}\": {}", reference, lookup.error);
            entry.done = true;
            return 0;
        }
        entry.file = std::move(lookup.path);
    }
    // A first decode, or a new one after the texture was released for room.
    if (!entry.decoding.valid()) {
        // The task owns a copy of the path and so does not depend on the entry or the map.
        entry.decoding = decoders_.submit([path = entry.file] { return decodeImageFile(path); });
        if (!entry.decoding.valid()) {
            log::warn("Image \"{}\": could not start decoding it", reference);
            entry.done = true;
            return 0;
        }
    }

    if (!platform::isReady(entry.decoding)) return 0;
    // get() leaves the future invalid, which is what allows a new decode to be submitted after a
    // release.
    Decoded decoded = entry.decoding.get();
    entry.done = true;
    if (!decoded.error.empty()) {
        log::warn("Image \"{}\": {}", reference, decoded.error);
        return 0;
    }
    const std::size_t bytes = decoded.rgba.size();
    // Room is made first, so the old and new pixels do not exceed the budget together. The size is
    // counted only once a texture exists.
    makeRoom(bytes, &entry);
    entry.texture = renderer_->createTexture(decoded.width, decoded.height, decoded.rgba.data());
    if (entry.texture != 0) {
        entry.bytes = bytes;
        entry.lastDrawn = uses_;
        resident_ += bytes;
    }
    return entry.texture;
}

void ImageCache::makeRoom(std::size_t bytes, const Entry* keep) {
    // Filling the budget exactly is allowed. With 256 MiB allowed and 250 held, a 2048 by 2048
    // picture needs 16 MiB, so textures go until at most 240 remain. A picture larger than the
    // whole budget empties the cache and is still made.
    while (resident_ + bytes > budget_) {
        Entry* oldest = nullptr;
        for (auto& [key, entry] : entries_) {
            if (&entry == keep || entry.bytes == 0) continue;
            if (!oldest || entry.lastDrawn < oldest->lastDrawn) oldest = &entry;
        }
        if (!oldest) return;
        renderer_->destroyTexture(oldest->texture);
        resident_ -= oldest->bytes;
        oldest->texture = 0;
        oldest->bytes = 0;
        // The path is kept and needsLookup stays false, so the next request decodes the file again
        // without asking the asset source.
        oldest->done = false;
    }
}

void* ImageCache::imguiTexture(const std::string& reference) {
    const std::uint32_t id = texture(reference);
    return id == 0 ? nullptr : renderer_->textureView(id);
}

bool ImageCache::settled(const std::string& reference) const {
    if (reference.empty()) return true;
    const auto it = entries_.find(canonicalAssetReference(reference));
    return it != entries_.end() && it->second.done;
}

}  // namespace orvane
