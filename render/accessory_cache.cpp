/*
 * find() carries an entry as far as it can go without waiting: it asks the asset source for a
 * path, hands the file to a worker, and takes the result once the future is ready. Callers repeat
 * it until settled() reports a final answer. The worker writes the entry's model, and the main
 * thread leaves that model alone until the future is ready, so the two share it without a lock.
 */
#include "render/accessory_cache.h"

#include <fstream>
#include <iterator>

#include "engine/core/log.h"
#include "platform/future_ready.h"

namespace orvane {

AccessoryCache::AccessoryCache(AssetSource* source, platform::WorkerPool::StartThread startThread)
    : source_(source), loaders_(2, std::move(startThread)) {}

// Running tasks write into models held by entries_, so the workers stop before the entries go.
AccessoryCache::~AccessoryCache() { loaders_.shutdown(); }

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
    const std::string key = canonicalAssetReference(reference);
    Entry& entry = entries_[key];
    if (!entry.done) {
        if (entry.needsLookup) {
            AssetSource::Lookup lookup = source_->find(key, AssetKind::Model);
            // needsLookup stays set, so the next call asks the source again.
            if (lookup.status == AssetSource::Lookup::Status::Pending) return nullptr;
            entry.needsLookup = false;
            if (lookup.status == AssetSource::Lookup::Status::Failed) {
                log::warn("Accessory \"{}\": {}", reference, lookup.error);
                entry.done = true;
                return nullptr;
            }
            entry.loading = loaders_.submit([path = lookup.path, model = &entry.model] { return loadTask(path, model); });
            if (!entry.loading.valid()) {
                log::warn("Accessory \"{}\": could not start loading it", reference);
                entry.done = true;
                return nullptr;
            }
        }
        if (!platform::isReady(entry.loading)) return nullptr;
        // get() empties the future, so done is set below to keep later calls from polling it
        // again.
        const std::string error = entry.loading.get();
        if (!entry.model) log::warn("Accessory \"{}\": {}", reference, error);
        entry.done = true;
    }
    return entry.model ? &*entry.model : nullptr;
}

bool AccessoryCache::settled(const std::string& reference) const {
    if (reference.empty()) return true;
    const auto it = entries_.find(canonicalAssetReference(reference));
    return it != entries_.end() && it->second.done;
}

}  // namespace orvane
