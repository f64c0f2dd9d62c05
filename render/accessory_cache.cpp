#include "render/accessory_cache.h"

#include <chrono>
#include <fstream>
#include <iterator>

#include "engine/core/log.h"

namespace orvane {

AccessoryCache::AccessoryCache(AssetSource* source) : source_(source) {}

AccessoryCache::~AccessoryCache() {
    for (auto& [reference, entry] : entries_) {
        if (entry.loading.valid()) entry.loading.wait();
    }
}

std::string AccessoryCache::loadTask(std::filesystem::path path, std::optional<AccessoryModel>* model) {
    std::string text;
    if (std::ifstream file{path, std::ios::binary}) {
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    std::string error;
    *model = readAccessory(text, error);
    return error;
}

const AccessoryModel* AccessoryCache::find(const std::string& reference) {
    if (reference.empty()) return nullptr;
    Entry& entry = entries_[reference];
    if (!entry.done) {
        if (entry.needsLookup) {
            AssetSource::Lookup lookup = source_->find(reference, AssetKind::Model);
            if (lookup.status == AssetSource::Lookup::Status::Pending) return nullptr;
            entry.needsLookup = false;
            if (lookup.status == AssetSource::Lookup::Status::Failed) {
                log::warn("Accessory \"{}\": {}", reference, lookup.error);
                entry.done = true;
                return nullptr;
            }
            entry.loading = std::async(std::launch::async, &AccessoryCache::loadTask, lookup.path, &entry.model);
        }
        if (!entry.loading.valid() || entry.loading.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            return nullptr;
        }
        const std::string error = entry.loading.get();
        if (!entry.model) log::warn("Accessory \"{}\": {}", reference, error);
        entry.done = true;
    }
    return entry.model ? &*entry.model : nullptr;
}

bool AccessoryCache::settled(const std::string& reference) const {
    if (reference.empty()) return true;
    const auto it = entries_.find(reference);
    return it != entries_.end() && it->second.done;
}

}  // namespace orvane
