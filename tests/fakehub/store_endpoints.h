#pragma once
// The store side of the fake hub: the marketplace, purchases with coins, the inventory, the saved
// outfit, the user's own items and games. A test makes a FakeStore, fills it and hands it to
// addStoreEndpoints; the endpoints then answer from it with the hub's state locked, so tests read
// and change it inside FakeHub::withState.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/fakehub/fake_hub.h"

namespace orvane::test {

struct FakeStore {
    // Market items as the hub describes them ("id", "type", "name", "price", "sales", "texture",
    // "model", "onSale", "removed", ...) and "seller": the user name that made it.
    std::vector<nlohmann::json> items;
    std::map<std::string, std::set<double>> owned;  // user name -> owned item ids
    // Coins of users without a hub account; a user with one spends the account's coins.
    std::map<std::string, double> coins;            // user name -> coins
    std::map<std::string, double> heldCoins;
    std::map<std::string, nlohmann::json> outfits;  // user name -> outfit JSON (also the account's avatar)
    std::map<std::string, std::vector<nlohmann::json>> games;  // user name -> "/api/me/games" elements
    std::int32_t itemsLeftToday = 5;
    double nextItemId = 1000;

    nlohmann::json* item(double id);
};

// Answers the store endpoints from store (in front of the built-in ones).
void addStoreEndpoints(FakeHub& hub, std::shared_ptr<FakeStore> store);

}  // namespace orvane::test
