/*
 * Serves an item shop over HTTP from a shared in-memory store: browsing, buying, wearing, selling
 * and editing items, plus a per-user list of games. Every handler first turns the bearer token
 * into a user and returns at once if that fails, then checks the request and answers in JSON. The
 * handlers meet in the store: creating an item makes it listable and owned by its maker, buying
 * adds it to the buyer's owned ids, and those ids decide what an avatar may wear. Where the hub
 * has an account for the user, coins and avatar changes go there too.
 */
#include "tests/fakehub/store_endpoints.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

#include <httplib.h>

namespace orvane::test {

using nlohmann::json;

// Scans linearly and returns a pointer to the store's own entry, not a copy, so the buy and PATCH
// handlers change the store by writing through it. Returns null when no id matches, which callers
// must test for.
json* FakeStore::item(double id) {
    for (json& entry : items)
        if (entry.value("id", 0.0) == id) return &entry;
    return nullptr;
}

namespace {

// On failure the 401 reply is already written, so a caller that gets nullopt must return without
// replying again.
std::optional<std::string> storeUser(FakeHubState& hub, const HubCall& call, httplib::Response& response) {
    const std::string header = call.authorization();
    const std::string prefix = "Bearer ";
    // rfind with start position 0 can match only at the front, so this is a starts-with test;
    // "Bearer abc" then looks up "abc". The match is case-sensitive.
    if (header.rfind(prefix, 0) == 0) {
        const auto it = hub.userTokens.find(header.substr(prefix.size()));
        if (it != hub.userTokens.end()) return it->second;
    }
    replyError(response, 401, "Sign in again");
    return std::nullopt;
}

std::string lower(std::string text) {
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes,
    // hence the cast to unsigned char first.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Works on a copy, so dropping the seller and adding the per-user owned flag leave the stored item
// untouched. The flag is recomputed for whichever user is asking.
json publicItem(const json& item, const FakeStore& store, const std::string& user) {
    json out = item;
    out.erase("seller");
    const auto owned = store.owned.find(user);
    out["owned"] = owned != store.owned.end() && owned->second.count(item.value("id", 0.0)) > 0;
    return out;
}

// Expands an item id into the small object an outfit stores: id, name and the one asset key named
// by field. Gives JSON null if the id is not an integer or no longer matches an item.
json outfitReference(FakeStore& store, const json& id, const char* field) {
    if (!id.is_number_integer()) return nullptr;
    const json* item = store.item(id.get<double>());
    if (!item) return nullptr;
    return {{"id", (*item)["id"]}, {"name", item->value("name", "")}, {field, item->value(field, "")}};
}

}  // namespace

// Each handler captures the shared_ptr by value, so the store lives as long as the handlers do,
// and other holders of the pointer see their changes.
void addStoreEndpoints(FakeHub& hub, std::shared_ptr<FakeStore> store) {
    hub.on("GET", "/api/items", [store](FakeHubState& state, const HubCall& call, httplib::Response& response) {
        const auto user = storeUser(state, call, response);
        if (!user) return;
        const std::string type = call.request.get_param_value("type");
        const std::string search = lower(call.request.get_param_value("search"));
        std::vector<json> found;
        for (const json& item : store->items) {
            // Missing flags count as on sale and not removed, so a minimal item is still listed.
            if (!item.value("onSale", true) || item.value("removed", false)) continue;
            if (!type.empty() && item.value("type", "") != type) continue;
            if (!search.empty() && lower(item.value("name", "")).find(search) == std::string::npos) continue;
            found.push_back(publicItem(item, *store, *user));
        }
        // Bestselling puts high sales first and keeps store order among ties: sales of 3, 5, 3
        // give 5, then the earlier 3, then the later one. Any other sort value reverses store
        // order, and since new items are appended, that shows the newest first.
        if (call.request.get_param_value("sort") == "bestselling")
            std::stable_sort(found.begin(), found.end(),
                             [](const json& a, const json& b) { return a.value("sales", 0.0) > b.value("sales", 0.0); });
        else
            std::reverse(found.begin(), found.end());
        replyJson(response, 200, {{"items", found}});
    });

    hub.on("POST", "/api/items/([0-9]+)/buy", [store](FakeHubState& state, const HubCall& call, httplib::Response& response) {
        const auto user = storeUser(state, call, response);
        if (!user) return;
        json* item = store->item(std::stod(call.captures.at(0)));
        if (!item || !item->value("onSale", true)) return replyError(response, 404, "That item is not for sale");
        const auto body = call.json();
        if (!body || !body->is_object() || !(*body)["price"].is_number_integer())
            return replyError(response, 400, "The price is missing");
        const double price = item->value("price", 0.0);
        // The buyer sends the price they saw; if the seller has changed it since, the purchase
        // stops instead of charging a different amount.
        if ((*body)["price"].get<double>() != price) return replyError(response, 409, "The price has changed");
        if (store->owned[*user].count(item->value("id", 0.0))) return replyError(response, 409, "You have this already");
        // A hub account's own coins when the user has one (as GET /api/me shows them).
        const auto account = state.users.find(*user);
        // This must stay a reference, because the subtraction below has to reach whichever balance
        // was picked, the account's or the store's.
        double& coins = account != state.users.end() ? account->second.coins : store->coins[*user];
        const double held = account != state.users.end() ? account->second.heldCoins : store->heldCoins[*user];
        // Held coins count towards the balance but cannot be spent. With 100 coins and 30 held, a
        // price of 80 is refused, while 70 passes and leaves 30. All refusals come before the
        // first write, so a failed purchase changes no balance, ownership or sales count.
        if (coins - held < price) return replyError(response, 402, "You don't have enough Coins");
        coins -= price;
        store->owned[*user].insert(item->value("id", 0.0));
        (*item)["sales"] = item->value("sales", 0.0) + 1;
        replyJson(response, 200, {{"coins", coins}, {"heldCoins", held}});
    });

    hub.on("GET", "/api/me/inventory", [store](FakeHubState& state, const HubCall& call, httplib::Response& response) {
        const auto user = storeUser(state, call, response);
        if (!user) return;
        // Starting from an explicit array makes an empty inventory come out as [] and not null.
        // Items that are off sale or removed still appear here, as only ownership is tested.
        json items = json::array();
        for (const json& item : store->items)
            if (store->owned[*user].count(item.value("id", 0.0))) items.push_back(publicItem(item, *store, *user));
        replyJson(response, 200, {{"items", items}});
    });

    hub.on("PUT", "/api/me/avatar", [store](FakeHubState& state, const HubCall& call, httplib::Response& response) {
        const auto user = storeUser(state, call, response);
        if (!user) return;
        const auto body = call.json();
        if (!body || !body->is_object() || !(*body)["bodyColors"].is_object() || !(*body)["accessories"].is_array())
            return replyError(response, 400, "The avatar is not valid");
        if ((*body)["accessories"].size() > 10) return replyError(response, 400, "At most 10 accessories");
        // The outfit is built locally and saved only after every id has passed, so a refused
        // request leaves the previous avatar in place.
        json outfit = {{"bodyColors", (*body)["bodyColors"]}};
        for (const char* slot : {"shirt", "pants", "face"}) {
            const json& id = (*body)[slot];
            // A null slot means nothing is worn there, and the saved outfit simply has no key for
            // it.
            if (id.is_null()) continue;
            // The integer test must come first, since converting a JSON string to double would
            // throw.
            if (!id.is_number_integer() || !store->owned[*user].count(id.get<double>()))
                return replyError(response, 403, "You don't own that item");
            outfit[slot] = outfitReference(*store, id, "texture");
        }
        outfit["accessories"] = json::array();
        for (const json& id : (*body)["accessories"]) {
            if (!id.is_number_integer() || !store->owned[*user].count(id.get<double>()))
                return replyError(response, 403, "You don't own that item");
            outfit["accessories"].push_back(outfitReference(*store, id, "model"));
        }
        store->outfits[*user] = outfit;
        if (const auto account = state.users.find(*user); account != state.users.end()) account->second.avatar = outfit;
        replyJson(response, 200, outfit);
    });

    hub.on("GET", "/api/me/items", [store](FakeHubState& state, const HubCall& call, httplib::Response& response) {
        const auto user = storeUser(state, call, response);
        if (!user) return;
        json items = json::array();
        for (const json& item : store->items) {
            if (item.value("seller", "") != *user) continue;
            // Earnings are 85 percent of sales times the current price, rounded down: 3 sales at 5
            // Coins give 15 * 85 / 100 = 12.75, so 12.
            json mine = {{"item", publicItem(item, *store, *user)},
                         {"earned", std::floor(item.value("sales", 0.0) * item.value("price", 0.0) * 85 / 100)}};
            if (item.contains("removalReason")) mine["removalReason"] = item["removalReason"];
            items.push_back(mine);
        }
        replyJson(response, 200, {{"items", items}, {"itemsLeftToday", store->itemsLeftToday}});
    });

    hub.on("POST", "/api/items", [store](FakeHubState& state, const HubCall& call, httplib::Response& response) {
        const auto user = storeUser(state, call, response);
        if (!user) return;
        const auto body = call.json();
        if (!body || !body->is_object()) return replyError(response, 400, "The item is not valid");
        const std::string type = body->value("type", "");
        if (type != "shirt" && type != "pants" && type != "face" && type != "accessory")
            return replyError(response, 400, "Unknown item type");
        if (!(*body)["name"].is_string() || (*body)["name"].get<std::string>().empty())
            return replyError(response, 400, "The item needs a name");
        const json& price = (*body)["price"];
        // Both bounds are allowed, so an item may be free. The type test runs first so that the
        // conversions cannot throw.
        if (!price.is_number_integer() || price.get<std::int64_t>() < 0 || price.get<std::int64_t>() > 10000)
            return replyError(response, 400, "Prices are 0 to 10000 Coins");
        const json& assetId = (*body)["assetId"];
        if (!assetId.is_number_integer()) return replyError(response, 400, "The asset is missing");
        const auto asset = state.assets.find(assetId.get<std::uint64_t>());
        // Accessories must be backed by a model asset, and the other three types by an image.
        const std::string wanted = type == "accessory" ? "model" : "image";
        // The end test must come first, because the later ones dereference the iterator. An
        // unknown asset, someone else's asset and one of the wrong type all get the same reply.
        if (asset == state.assets.end() || asset->second.owner != *user || asset->second.type != wanted)
            return replyError(response, 400, "That asset cannot be sold as this item");
        // Checked after validation, so a rejected request does not use up the allowance. The
        // counter is a single one shared by all users of the store.
        if (store->itemsLeftToday <= 0) return replyError(response, 429, "No more items today");
        --store->itemsLeftToday;
        const double id = store->nextItemId++;
        json item = {{"id", id},
                     {"type", type},
                     {"name", (*body)["name"]},
                     {"description", body->value("description", "")},
                     {"creator", *user},
                     {"seller", *user},
                     {"price", price},
                     {"sales", 0},
                     {"onSale", true}};
        item[type == "accessory" ? "model" : "texture"] = "asset://" + std::to_string(assetId.get<std::uint64_t>());
        store->items.push_back(item);
        // The maker owns the item from the start, so it shows in their inventory and can be worn
        // without buying it.
        store->owned[*user].insert(id);
        replyJson(response, 200, {{"id", id}});
    });

    hub.on("PATCH", "/api/items/([0-9]+)", [store](FakeHubState& state, const HubCall& call, httplib::Response& response) {
        const auto user = storeUser(state, call, response);
        if (!user) return;
        json* item = store->item(std::stod(call.captures.at(0)));
        // An unknown id and another user's item get the same 404, so the reply does not reveal
        // which it was.
        if (!item || item->value("seller", "") != *user) return replyError(response, 404, "No such item of yours");
        const auto body = call.json();
        if (!body || !body->is_object()) return replyError(response, 400, "The change is not valid");
        // Both keys are optional, and one that is absent keeps its stored value. A new price takes
        // effect at once, so a purchase quoting the old one gets a 409.
        if (body->contains("price")) {
            const json& price = (*body)["price"];
            if (!price.is_number_integer() || price.get<std::int64_t>() < 0 || price.get<std::int64_t>() > 10000)
                return replyError(response, 400, "Prices are 0 to 10000 Coins");
            (*item)["price"] = price;
        }
        if (body->contains("onSale")) {
            if (!(*body)["onSale"].is_boolean()) return replyError(response, 400, "The change is not valid");
            (*item)["onSale"] = (*body)["onSale"];
        }
        replyJson(response, 200, json::object());
    });

    hub.on("GET", "/api/me/games", [store](FakeHubState& state, const HubCall& call, httplib::Response& response) {
        const auto user = storeUser(state, call, response);
        if (!user) return;
        replyJson(response, 200, {{"games", store->games[*user]}});
    });
}

}  // namespace orvane::test
