#pragma once
// Marketplace items as the hub describes them, the list and purchase answers, and the rules of the
// item window: what an item looks like on the user (try-on), wearing it, and whether it can be
// bought with the coins the user may spend.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/files/accessory.h"
#include "hub/hub_client.h"
#include "player/store/outfit.h"

namespace orvane {

struct MarketItem {
    double id = 0;
    std::string type = "shirt";  // "shirt", "pants", "face" or "accessory"
    std::string name;
    std::string description;
    std::string creator;
    std::string texture;  // picture reference of clothing and faces
    std::string model;    // accessory file reference
    double price = 0;
    double sales = 0;
    bool owned = false;
    bool onSale = true;
    bool removed = false;
};

struct ItemList {
    std::string message;  // empty on success
    bool unauthorized = false;
    std::vector<MarketItem> items;
};

// The answer of buying, making and changing items.
struct ItemOutcome {
    std::string message;
    bool unauthorized = false;
    std::optional<double> coins;
    double heldCoins = 0;
};

// Missing or wrong-typed fields read as their defaults.
MarketItem readMarketItem(const nlohmann::json& value);
// "Shirt", "Pants", "Face", otherwise "Accessory".
const char* itemTypeLabel(std::string_view type);
// The "items" of an answer (an empty list when missing); the status gives the error or 401.
ItemList readItemList(const HubResponse& response);

// GET path of the marketplace list: filter 0 everything, 1..4 shirts, pants, faces, accessories.
std::string marketPath(std::int32_t filter, bool bestSelling, std::string_view search);
// The purchase body: the price the user saw, as a whole number.
nlohmann::json buyBody(double price);
ItemOutcome readBuyAnswer(const HubResponse& response);

// The saved look with the item put on, for its pictures. An eleventh accessory drops the oldest, as
// wearing it does.
Avatar tryOn(const Outfit& saved, const MarketItem& item);
// How an item's picture shows the avatar: a portrait for faces and for accessories worn on the
// head, else the whole body; from behind when the accessory's parts sit behind the body (their
// mean z above 0.3). model is the accessory's loaded model, null while it is not loaded.
struct ItemPictureView {
    bool portrait = false;
    bool back = false;
};
ItemPictureView itemPictureView(const MarketItem& item, const AccessoryModel* model);

// Puts the item on the outfit (shirt, pants, face or accessory).
void wearItem(Outfit& outfit, const MarketItem& item);

// Coins the user may spend; nothing while the coins are not known.
std::optional<double> spendableCoins(const std::optional<double>& coins, double heldCoins);
// The buy button is enabled only with known coins that cover the price.
bool canBuy(const std::optional<double>& coins, double heldCoins, double price);
// "Free", or the buy button's label ("Get it" / "Buy for N Coins").
std::string buyButtonLabel(double price);
// "You need N more Coins to spend." when the known coins fall short; empty otherwise.
std::string shortfallText(const std::optional<double>& coins, double heldCoins, double price);
std::string buyConfirmText(const MarketItem& item, double spendable);
// "1,234"-style counts of whole numbers.
std::string formatCoins(double value);

// A successful purchase: the item becomes owned with one more sale, in the window and the list.
void markBought(std::vector<MarketItem>& listed, std::optional<MarketItem>& openItem, double itemId);

inline constexpr const char* kBoughtText = "It's yours. Wear it now, or later from the Character tab.";
inline constexpr const char* kWearingText = "You're wearing it now, in every game you join.";

}  // namespace orvane
