/*
 * Turns hub answers about marketplace items into plain structs, builds the requests for listing
 * and buying, and works out what the item window shows. A purchase runs from the item's price
 * through buyBody to the hub, back through readBuyAnswer, and on success into markBought, which
 * updates the caller's copies. Trying on and wearing both sort an item by pictureSlotOf, but
 * trying on works on a copy of the look while wearing changes the outfit. The functions keep no
 * state between calls.
 */
#include "player/store/market.h"
#include "hub/hub_reply.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace orvane {

using nlohmann::json;

namespace {


}  // namespace

// A value that is not an object gives a default item: id 0, type "shirt", on sale.
MarketItem readMarketItem(const json& value) {
    MarketItem item;
    if (!value.is_object()) return item;
    item.id = jsonNumber(value, "id", 0);
    item.type = jsonText(value, "type", "shirt");
    item.name = jsonText(value, "name");
    item.description = jsonText(value, "description");
    item.creator = jsonText(value, "creator");
    item.texture = jsonText(value, "texture");
    item.model = jsonText(value, "model");
    item.price = jsonNumber(value, "price", 0);
    item.sales = jsonNumber(value, "sales", 0);
    item.owned = jsonBool(value, "owned", false);
    item.onSale = jsonBool(value, "onSale", true);
    item.removed = jsonBool(value, "removed", false);
    return item;
}

const char* itemTypeLabel(std::string_view type) {
    if (type == "shirt") return "Shirt";
    if (type == "pants") return "Pants";
    if (type == "face") return "Face";
    return "Accessory";
}

// A 401 is tested before the general status check so that it also sets unauthorized. An object
// without "items" is a success with an empty list, while a 2xx body that is not an object is an
// error.
ItemList readItemList(const HubResponse& response) {
    ItemList list;
    if (response.status == 401) {
        list.unauthorized = true;
        list.message = response.error.empty() ? "Sign in again" : response.error;
        return list;
    }
    if (response.status < 200 || response.status > 299) {
        list.message = response.error.empty() ? std::string(kHubAnswerNotUnderstood) : response.error;
        return list;
    }
    if (!response.body.is_object()) {
        list.message = kHubAnswerNotUnderstood;
        return list;
    }
    forEachEntry(response.body, "items", SIZE_MAX, [&](const json& element) {
        list.items.push_back(readMarketItem(element));
        return true;
    });
    return list;
}

std::string marketPath(std::int32_t filter, bool bestSelling, std::string_view search) {
    static const char* const types[] = {"", "shirt", "pants", "face", "accessory"};
    // The bounds check keeps the index inside the five entries; filter 9 asks for everything, like
    // 0.
    const char* type = filter >= 0 && filter <= 4 ? types[filter] : "";
    // Only the search text needs encoding, as type and sort come from fixed words. A raw "&" in it
    // would start a new query parameter.
    return fmt::format("/api/items?type={}&sort={}&search={}", type, bestSelling ? "bestselling" : "new",
                       urlEncode(search));
}

json buyBody(double price) {
    // The clamp keeps the cast within the 64-bit range, and the cast drops fractions: 12.9 is sent
    // as 12. NaN and infinities are sent as 0.
    return {{"price", std::isfinite(price) ? static_cast<std::int64_t>(std::clamp(price, -9.0e15, 9.0e15)) : 0}};
}

ItemOutcome readBuyAnswer(const HubResponse& response) {
    ItemOutcome outcome;
    if (response.status == 401) {
        outcome.unauthorized = true;
        outcome.message = response.error.empty() ? "Sign in again" : response.error;
        return outcome;
    }
    if (response.status < 200 || response.status > 299) {
        outcome.message = response.error.empty() ? std::string(kHubAnswerNotUnderstood) : response.error;
        return outcome;
    }
    if (response.body.is_object()) {
        const auto coins = response.body.find("coins");
        // When the balance is missing or not a finite number, coins stays empty, which
        // spendableCoins passes on as unknown rather than as 0.
        if (coins != response.body.end() && coins->is_number() && std::isfinite(coins->get<double>()))
            outcome.coins = coins->get<double>();
        outcome.heldCoins = jsonNumber(response.body, "heldCoins", 0);
    }
    return outcome;
}

// Types without a picture slot, unknown ones included, are treated as accessories. An Avatar holds
// no item ids, so an accessory already worn is recognised by its model reference.
Avatar tryOn(const Outfit& saved, const MarketItem& item) {
    Avatar look = saved.look;
    if (const auto slot = pictureSlotOf(item.type)) {
        switch (*slot) {
            case PictureSlot::Shirt: look.shirt = item.texture; break;
            case PictureSlot::Pants: look.pants = item.texture; break;
            case PictureSlot::Face: look.face = item.texture; break;
        }
        return look;
    }
    if (std::find(look.accessories.begin(), look.accessories.end(), item.model) != look.accessories.end())
        return look;
    // The same choice as wearing: the oldest accessory makes room.
    while (look.accessories.size() >= kMaxWornAccessories) look.accessories.erase(look.accessories.begin());
    look.accessories.push_back(item.model);
    return look;
}

ItemPictureView itemPictureView(const MarketItem& item, const AccessoryModel* model) {
    ItemPictureView view;
    // A model passed along with clothing or a face must not affect the view, so it is dropped
    // first.
    if (item.type != "accessory") model = nullptr;
    view.portrait = item.type == "face" || (model && model->bodyPart == BodyPart::Head);
    if (model && !model->parts.empty()) {
        double z = 0;
        for (const AccessoryPart& part : model->parts) z += part.position.z;
        // Parts at z 0.5 and 0.3 have a mean of 0.4 and are shown from behind; a single part at
        // 0.25 is not.
        view.back = z / static_cast<double>(model->parts.size()) > 0.3;
    }
    return view;
}

void wearItem(Outfit& outfit, const MarketItem& item) {
    const WornItem worn{item.id, item.name};
    if (const auto slot = pictureSlotOf(item.type)) {
        setPicture(outfit, *slot, worn, item.texture);
        return;
    }
    addAccessory(outfit, worn, item.model);
}

// The result is negative when more coins are held than owned.
std::optional<double> spendableCoins(const std::optional<double>& coins, double heldCoins) {
    if (!coins) return std::nullopt;
    return *coins - heldCoins;
}

// Unknown coins refuse even a free item; known coins of 0 allow a price of 0.
bool canBuy(const std::optional<double>& coins, double heldCoins, double price) {
    const auto spendable = spendableCoins(coins, heldCoins);
    return spendable && *spendable >= price;
}

std::string formatCoins(double value) {
    // std::clamp lets NaN through, and casting NaN to an integer is undefined.
    if (!std::isfinite(value)) value = 0;
    const auto whole = static_cast<std::int64_t>(std::clamp(value, -9.0e15, 9.0e15));
    std::string digits = std::to_string(whole < 0 ? -whole : whole);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever a multiple of three digits remains: in "1234" at i = 1, with
        // three left, giving "1,234".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return whole < 0 ? "-" + out : out;
}

std::string buyButtonLabel(double price) {
    if (price <= 0) return "Get it";
    return fmt::format("Buy for {} Coins", formatCoins(price));
}

// Empty text also covers unknown coins, so it does not mean the item can be bought; canBuy decides
// that.
std::string shortfallText(const std::optional<double>& coins, double heldCoins, double price) {
    const auto spendable = spendableCoins(coins, heldCoins);
    if (!spendable || *spendable >= price) return {};
    return fmt::format("You need {} more Coins to spend.", formatCoins(price - *spendable));
}

// spendable must already exclude held coins. With 100 spendable and a price of 40, 60 are left.
std::string buyConfirmText(const MarketItem& item, double spendable) {
    return fmt::format("Buy {} for {} Coins? You'll have {} left. Items are yours for good; there are no refunds.",
                       item.name, formatCoins(item.price), formatCoins(spendable - item.price));
}

// The open item is a separate copy, so both places need the change. Call this once per purchase,
// since a second call counts another sale.
void markBought(std::vector<MarketItem>& listed, std::optional<MarketItem>& openItem, double itemId) {
    const auto own = [](MarketItem& item) {
        item.owned = true;
        item.sales += 1;
    };
    if (openItem && openItem->id == itemId) own(*openItem);
    for (MarketItem& item : listed)
        if (item.id == itemId) own(item);
}

}  // namespace orvane
