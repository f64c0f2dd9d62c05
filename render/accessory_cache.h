#pragma once
// Accessory references turned into parsed accessories for avatar drawing: the asset source finds the
// file (as a model), one of a few worker threads reads and parses it, and the cache keeps the result.
// Every spelling of one asset (canonicalAssetReference) is one entry. Every reference is tried once
// for the life of the cache; a failure is logged once as a warning. Main thread only.

#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/files/accessory.h"
#include "hub/asset_source.h"
#include "platform/worker_pool.h"

namespace orvane {

class AccessoryCache {
public:
    struct Entry {
        std::optional<AccessoryModel> model;  // written by the load task on success
        bool needsLookup = true;
        bool done = false;  // the load's result was taken or the lookup failed
        std::future<std::string> loading;  // the load task's error text, empty on success
    };

    // The asset source must outlive the cache. An empty startThread starts ordinary threads.
    explicit AccessoryCache(AssetSource* source, platform::WorkerPool::StartThread startThread = {});
    // Drops the loads not yet started and waits for running ones.
    ~AccessoryCache();
    AccessoryCache(const AccessoryCache&) = delete;
    AccessoryCache& operator=(const AccessoryCache&) = delete;

    // The parsed accessory, or null while it loads, for an empty reference, and for ever after a
    // failure. The pointer stays valid for the life of the cache.
    const AccessoryModel* find(const std::string& reference);
    // True once find() will never give another answer for the reference: it has a model or has
    // failed (an empty reference always has). Asks nothing and starts nothing.
    bool settled(const std::string& reference) const;

    // The body of one load task: reads the file and parses it into *model; returns the reader's error
    // text (empty on success). Writes nothing but *model.
    static std::string loadTask(std::filesystem::path path, std::optional<AccessoryModel>* model);

private:
    AssetSource* source_;
    // Entries are never removed, so their models stay where they are.
    std::unordered_map<std::string, Entry> entries_;
    platform::WorkerPool loaders_;
};

}  // namespace orvane
