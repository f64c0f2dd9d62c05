#pragma once
// The asset browser: a Dear ImGui panel that lists what the signed-in user uploaded to the hub
// (images, sounds and accessories), pages through it, filters it by name, shows picture tiles,
// copies an asset's id to the clipboard and uploads new image and sound files. It keeps its own
// copy of the stored hub session, re-reads the stored file while signed out, and forgets the
// session when the hub answers 401. Each request runs as one background task whose result poll()
// applies on the main thread. The editor's asset manager window and the player's workshop page
// show it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/text.h"
#include "hub/hub_client.h"
#include "hub/hub_reply.h"
#include "hub/hub_session.h"
#include "hub/hub_task.h"

struct SDL_Window;

namespace orvane {

class ImageCache;

class AssetBrowser {
public:
    // One uploaded asset, as the hub describes it.
    using Asset = HubAsset;

    // The result of one task.
    struct Outcome {
        std::string error;  // empty on success
        std::string type;   // the asset type the request was made for
        std::optional<std::vector<Asset>> assets;  // one page, set for every successful list request
        std::int32_t page = 1;
        bool more = false;
        std::int32_t uploadsLeftToday = -1;  // from a successful list answer; -1 otherwise
        std::optional<Asset> uploaded;
        bool signedOut = false;  // the hub answered 401
    };

    // Shows a file-open dialog owned by the window: title, filter name and patterns ("*.png;*.jpg").
    // Returns the chosen file, or nothing when cancelled.
    using FilePicker = std::function<std::optional<std::filesystem::path>(
        SDL_Window* owner, std::string_view title, std::string_view filterName, std::string_view patterns)>;

    AssetBrowser() = default;
    // Waits for a running task.
    ~AssetBrowser() = default;
    AssetBrowser(const AssetBrowser&) = delete;
    AssetBrowser& operator=(const AssetBrowser&) = delete;

    // Polls, then draws the panel into the current window; once per frame. images may be null (no
    // pictures on the tiles); useAsset draws the owner's buttons for the selected asset; signIn is
    // offered while signed out. Both callbacks may be empty.
    void draw(ImageCache* images, SDL_Window* ownerWindow, const std::function<void(const Asset&)>& useAsset,
              const std::function<void()>& signIn);
    // Applies a finished task's outcome.
    void poll();
    // Requests page 1 (fresh) or the page after the last one received. No task may be running.
    void load(bool fresh);
    // Uploads one file as the current tab's type. No task may be running.
    void upload(const std::filesystem::path& file);
    // Forgets the browser's session (the stored file stays), the list, the selection and the notes.
    void reset();
    // The hub client of the session (the default hub without one).
    HubClient client() const;

    // The task bodies.
    static Outcome fetchPage(const HubClient& client, const std::string& type, std::int32_t page);
    static Outcome sendUpload(const HubClient& client, const std::string& type, const std::string& name,
                              const std::filesystem::path& file);

    // The rows the filter lets through, in list order.
    std::vector<const Asset*> shownAssets() const;
    // The first listed asset with the selected id, or null.
    const Asset* selectedAsset() const;
    bool busy() const { return task.busy(); }

    std::optional<HubSession> session;
    double lastSessionCheck = -1;
    std::string type = "image";
    bool loaded = false;
    std::vector<Asset> assets;
    std::int32_t page = 1;
    bool more = false;
    std::int32_t uploadsLeftToday = -1;
    std::uint64_t selectedId = 0;
    char filter[64] = {};
    HubTask<Outcome> task;
    std::string taskToken;  // the session token the running task was started with
    std::string busyText;
    std::string error;
    std::string notice;

    // Where upload files come from; without one the upload buttons do nothing.
    FilePicker pickFile;

private:
    // Runs the hub call as a background task; a call that cannot start is an error on screen.
    void start(std::function<Outcome()> call);
    void selectTab(const std::string& newType);
    void drawTiles(ImageCache* images);
    void drawTable();
    void drawDetails(const std::function<void(const Asset&)>& useAsset);
    void assetMenu(const Asset& asset);

    HubTasks tasks_;
};


// Whether name contains filter, comparing bytes without regard to ASCII case; an empty filter
// matches everything.
bool assetNameMatches(std::string_view name, std::string_view filter);

// The largest file uploaded: 20 MiB.
inline constexpr std::uint64_t kMaxUploadBytes = 20ull * 1024 * 1024;
// The most assets one list answer may add; the rest of a longer page is dropped.
inline constexpr std::size_t kMaxAssetsPerPage = 1000;

}  // namespace orvane
