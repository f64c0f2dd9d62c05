#include "render/image_cache.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "engine/core/log.h"
#include "render/picture_decode.h"
#include "render/pictures.h"

namespace orvane {

namespace {

constexpr std::string_view kBuiltinPrefix = "orvane://";
constexpr const char* kNotAPicture = "not a PNG or JPEG image";
constexpr const char* kTooBig = "bigger than 2048 pixels a side";

bool ready(const std::future<ImageCache::Decoded>& future) {
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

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
    result.width = picture->width;
    result.height = picture->height;
    result.rgba = std::move(picture->pixels);
    return result;
}

ImageCache::ImageCache(Renderer* renderer, AssetSource* source) : renderer_(renderer), source_(source) {}

ImageCache::~ImageCache() {
    for (auto& [reference, entry] : entries_) {
        if (entry.decoding.valid()) entry.decoding.wait();
    }
    for (auto& [reference, entry] : entries_) renderer_->destroyTexture(entry.texture);
}

std::uint32_t ImageCache::texture(const std::string& reference) {
    if (reference.empty()) return 0;
    Entry& entry = entries_[reference];
    if (entry.done) return entry.texture;

    if (reference.size() >= kBuiltinPrefix.size() && reference.starts_with(kBuiltinPrefix)) {
        entry.done = true;
        if (std::optional<Picture> picture = builtinPicture(reference)) {
            entry.texture = renderer_->createTexture(picture->width, picture->height, picture->pixels.data());
        } else {
            log::warn("Image \"{}\": Orvane has no picture by that name", reference);
        }
        return entry.texture;
    }

    if (entry.needsLookup) {
        AssetSource::Lookup lookup = source_->find(reference, AssetKind::Image);
        if (lookup.status == AssetSource::Lookup::Status::Pending) return 0;
        entry.needsLookup = false;
        if (lookup.status == AssetSource::Lookup::Status::Failed) {
            log::warn("Image \"{}\": {}", reference, lookup.error);
            entry.done = true;
            return 0;
        }
        entry.decoding = std::async(std::launch::async, [path = lookup.path] { return decodeImageFile(path); });
    }

    if (!entry.decoding.valid() || !ready(entry.decoding)) return 0;
    Decoded decoded = entry.decoding.get();
    entry.done = true;
    if (!decoded.error.empty()) {
        log::warn("Image \"{}\": {}", reference, decoded.error);
    } else {
        entry.texture = renderer_->createTexture(decoded.width, decoded.height, decoded.rgba.data());
    }
    return entry.texture;
}

void* ImageCache::imguiTexture(const std::string& reference) {
    const std::uint32_t id = texture(reference);
    return id == 0 ? nullptr : renderer_->textureView(id);
}

bool ImageCache::settled(const std::string& reference) const {
    if (reference.empty()) return true;
    const auto it = entries_.find(reference);
    return it != entries_.end() && it->second.done;
}

}  // namespace orvane
