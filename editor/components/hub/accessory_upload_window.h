#pragma once
// The accessory upload window: turns an Accessory worn by a character dummy into an accessory file,
// uploads it to the hub as a model asset and, when asked, puts it on sale in the marketplace at a
// price in coins. On success it shows the asset's reference, by which characters wear it.
//
// The upload runs as one asynchronous task; its Outcome is taken on the main thread by poll
// (called from draw). The window never signs in or out: it uses the stored session, which the
// editor hands it with its regular hub refresh, and sends the user to the publish window to sign in.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/instance.h"
#include "hub/hub_client.h"
#include "hub/hub_session.h"
#include "hub/hub_task.h"

namespace orvane {
class Accessory;
}

namespace orvane::editor {

class AccessoryUploadWindow {
public:
    struct Outcome {
        std::string error;      // empty on full success
        std::string reference;  // "asset://" and the id when the asset was uploaded, else empty
        bool onSale = false;    // the marketplace item was made
    };

    AccessoryUploadWindow() = default;
    // Waits for a running upload.
    ~AccessoryUploadWindow();
    AccessoryUploadWindow(const AccessoryUploadWindow&) = delete;
    AccessoryUploadWindow& operator=(const AccessoryUploadWindow&) = delete;

    bool open = false;
    bool focusRequest = false;
    std::weak_ptr<Instance> accessory;  // never kept alive by the window
    char name[51] = {};
    char description[1001] = {};
    bool onSale = true;
    std::int32_t price = 25;  // kept within 0..10000
    HubTask<Outcome> task;
    std::string error;
    std::string reference;
    bool uploadedOnSale = false;

    // The stored session as last read; read on the first draw, then kept up to date by
    // refreshSession.
    std::optional<HubSession> session;
    bool sessionRead = false;

    // Opens the window for this accessory. Another accessory than the last one starts with its
    // name and an empty description and result; the sale settings stay.
    void openFor(const std::shared_ptr<Accessory>& instance);
    // The window for this frame; openPublish opens the publish window, where the user signs in.
    void draw(const std::function<void()>& openPublish);
    // The stored session as the editor's hub refresh read it.
    void refreshSession(const std::optional<HubSession>& stored);

    bool busy() const { return task.busy(); }
    // Starts uploading the accessory file's text with the form's name, description and sale
    // settings; nothing without a session or while busy.
    void upload(const std::string& payload);
    // Takes a finished upload's outcome.
    void poll();
    // Waits for the running upload and takes its outcome (tests, shutdown).
    void finishTask();

    // The marketplace item for the form, without "assetId"; null when not put on sale.
    nlohmann::json itemBody() const;
    // The upload task's body: the asset, then the item when itemBody is not null.
    static Outcome send(const HubClient& client, const std::string& name, const std::string& payload,
                        nlohmann::json itemBody);

private:
    HubTasks tasks_;
};

// What a seller gets of one sale at this price: 85 %, rounded down.
std::int32_t sellerShare(std::int32_t price);

}  // namespace orvane::editor
