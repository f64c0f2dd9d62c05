#pragma once
// Making and selling items: the user's own items with their earnings, the list of uploaded
// accessories, the bodies of the make and change requests, the picture upload and the state of the
// "Make an item" form.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "hub/hub_client.h"
#include "hub/hub_reply.h"
#include "player/store/market.h"

namespace orvane {

inline constexpr std::int32_t kMaxItemPrice = 10000;
inline constexpr std::uintmax_t kMaxPictureBytes = 4u * 1024 * 1024;

// The item types in the form's order, with their labels and JSON names.
inline constexpr const char* kMakeTypeLabels[4] = {"Shirt", "Pants", "Face", "Accessory"};
inline constexpr const char* kMakeTypeNames[4] = {"shirt", "pants", "face", "accessory"};

struct MyItem {
    MarketItem item;
    double earned = 0;
    std::string removalReason;
};

struct MyItems {
    std::string message;
    bool unauthorized = false;
    std::vector<MyItem> items;
    std::int32_t itemsLeftToday = -1;
};

// An accessory model the user uploaded.
using UploadedAccessory = HubAsset;

struct UploadedAccessories {
    std::string message;
    std::vector<UploadedAccessory> accessories;
};

// A price within 0 to 10000.
std::int32_t clampPrice(std::int64_t price);
// The seller's share of a price: 85%, rounded down.
std::int32_t sellerShare(std::int32_t price);
// "You get N of each sale (85%, held for a week); Orvane keeps the rest."
std::string sellerShareText(std::int32_t price);

MyItems readMyItems(const HubResponse& response);
// Assets marked "removed", and entries that name no asset, are left out.
UploadedAccessories readUploadedAccessories(const HubResponse& response);

// The POST /api/items body; "assetId" only for accessories. makeType outside 0..3 reads as 0.
nlohmann::json createItemBody(std::int32_t makeType, std::string_view name, std::string_view description,
                              std::int64_t price, double accessoryId);

// Checks the picture file before anything is sent: nothing when it may be uploaded, else the text
// for the user ("Could not read <name>", "Images are limited to 4 MB").
std::optional<std::string> pictureProblem(const std::filesystem::path& picture);

// The make request: for a picture, the upload (its asset id goes into the body) and then the item;
// for an accessory, the item alone.
ItemOutcome postItem(const HubClient& client, const std::optional<std::filesystem::path>& picture,
                     const std::string& name, nlohmann::json body, bool accessory);
// A change of an item: PATCH /api/items/<id>.
ItemOutcome patchItem(const HubClient& client, double itemId, const nlohmann::json& changes);

// The "Make an item" form and the tab's message.
struct SellState {
    bool creating = false;
    std::int32_t makeType = 0;
    std::string makeName;
    std::string makeDescription;
    std::int32_t makePrice = 25;
    std::optional<std::filesystem::path> makePicture;
    double makeAccessoryId = 0;
    std::string sellMessage;
    bool sellMessageIsError = false;
    std::int32_t itemsLeftToday = -1;
    // The name of the item a running make request puts on sale; set while it runs.
    std::optional<std::string> makingName;

    // The send button: a picture (or an accessory) and a name.
    bool canSend() const;
    // "Make an item" / "Cancel".
    void toggleForm();
    // Choosing an uploaded accessory fills an empty name with its name (at most 50 bytes).
    void chooseAccessory(const UploadedAccessory& accessory);
    // Starts a make request: the body, and the status text. Nothing when it cannot be sent.
    std::optional<nlohmann::json> beginMake();
    void beginChange();
    // The answer of a make or change request. True on success (the lists are then asked again;
    // the inventory too after a new item).
    bool answer(const ItemOutcome& outcome, bool& newItem);
};

}  // namespace orvane
