// The store pages' requests as a state of their own, against the fake hub's store: no screen, no
// Dear ImGui.

#include "player/hub/store_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include "engine/files/tests/temp_folder.h"
#include "player/hub/tests/repeat_until.h"
#include "player/hub/tests/store_items.h"
#include "tests/fakehub/fake_hub.h"
#include "tests/fakehub/scoped_env.h"
#include "tests/fakehub/store_endpoints.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Runs a StoreState against the fake hub with no screen. A test starts a request with client(),
// then calls poll() through pollUntil or pollFor until the answer has been taken in, and checks
// the store's fields. What a poll reports but the fixture must remember, a refused session or a
// finished purchase, is gathered in unauthorizedCount and purchase. The hub's endpoints and the
// tests share fakeStore, so a test can change the stock while the store still shows the old list.
struct StoreStateTest : ::testing::Test {
    testing::TempFolder home;  // the recent projects the Workshop reads
    // Built from home's path, so home has to stay declared above it; being destroyed in reverse
    // order, the variable is also gone before the folder.
    test::ScopedEnv appData{"LOCALAPPDATA", home.path().string()};
    test::FakeHub hub;
    std::shared_ptr<test::FakeStore> fakeStore = std::make_shared<test::FakeStore>();
    // Declared before store, which is constructed from it. Raising it stands for the end of a
    // session.
    std::uint64_t generation = 1;
    StoreState store{generation};
    int unauthorizedCount = 0;
    std::optional<ItemOutcome> purchase;

    void SetUp() override {
        test::addStoreEndpoints(hub, fakeStore);
        hub.addUser("ann-token", "ann");
        // Enough for the shirt at 30, too little for the face at 500.
        fakeStore->coins["ann"] = 100;
        fakeStore->items = test::bobsItems();
    }
    HubClient client() const {
        HubClient c(hub.url());
        c.authorization = "Bearer ann-token";
        return c;
    }
    // One frame's poll, dt seconds on.
    void poll(double dt = 0.002) {
        StoreState::StoreNews news = store.poll(client(), dt);
        if (news.unauthorized) ++unauthorizedCount;
        // Kept until a test resets it, so later polls without news don't wipe it.
        if (news.purchase) purchase = news.purchase;
    }
    bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
        return test::repeatUntil([&] { poll(); }, done, limit);
    }
    void pollFor(std::chrono::milliseconds time) { test::repeatFor([&] { poll(); }, time); }
    // The pointer goes into store.marketItems and is good until that list changes; look the item
    // up again after a reload. Null when no item has the name.
    const MarketItem* listed(const std::string& name) const {
        for (const MarketItem& item : store.marketItems)
            if (item.name == name) return &item;
        return nullptr;
    }
};

// The rows share one store and one hub and run in order, so the shirt's price stays at 40 after
// the first row. The purchase comes last, as its wait for a non-empty inventory proves something
// only while nothing has been bought.
TEST_F(StoreStateTest, BuyingWithThePriceTheUserSaw) {
    store.loadMarket(client());
    ASSERT_TRUE(pollUntil([&] { return store.marketLoaded; }));
    ASSERT_EQ(store.marketItems.size(), 3u);
    struct Case {
        const char* name;
        const char* item;
        std::function<void()> before;  // what changes at the hub while the user looks
        const char* message;           // empty: bought
    };
    const Case cases[] = {
        {"the price changed", "Red tee", [&] { hub.withState([&](test::FakeHubState&) { (*fakeStore->item(11))["price"] = 40; }); },
         "The price has changed"},
        {"too few coins", "Grin", [] {}, "You don't have enough Coins"},
        {"the hub is down", "Red tee", [&] { hub.queueReply("POST", "/api/items/11/buy", {503, {{"error", "Maintenance"}}}); },
         "Maintenance"},
        {"bought", "Top hat", [] {}, ""},
    };
    for (const Case& c : cases) {
        purchase.reset();
        const MarketItem* item = listed(c.item);
        ASSERT_TRUE(item) << c.name;
        store.openItemWindow(*item);
        // Set by hand, so that finding it false below shows the purchase attempt cleared it,
        // whether refused or not.
        store.buyConfirm = true;
        c.before();
        store.buy(client(), *item);
        ASSERT_TRUE(pollUntil([&] { return !store.buyTask.busy(); })) << c.name;
        EXPECT_FALSE(store.buyConfirm) << c.name;
        if (*c.message) {
            EXPECT_TRUE(store.itemMessageIsError) << c.name;
            EXPECT_EQ(store.itemMessage, c.message) << c.name;
            EXPECT_FALSE(purchase) << c.name;
            EXPECT_FALSE(store.openItem->owned) << c.name;
        } else {
            EXPECT_FALSE(store.itemMessageIsError) << c.name;
            EXPECT_EQ(store.itemMessage, kBoughtText) << c.name;
            ASSERT_TRUE(purchase) << c.name;
            // The hat is free, so all 100 coins are left.
            EXPECT_EQ(purchase->coins, std::optional<double>(100)) << c.name;
            EXPECT_TRUE(store.openItem->owned) << c.name;
            // Listed with 9 sales, plus this one.
            EXPECT_EQ(store.openItem->sales, 10) << c.name;
            EXPECT_TRUE(listed(c.item)->owned) << c.name;
            // The wardrobe asks again and finds it.
            ASSERT_TRUE(pollUntil([&] { return !store.inventory.empty(); })) << c.name;
            EXPECT_EQ(store.inventory[0].id, 12) << c.name;
        }
    }
    // The shirt was tried twice: with the changed price and with the hub down. The first request
    // carried the 30 on show, although the hub already asked 40.
    EXPECT_EQ(hub.requestsTo("POST", "/api/items/11/buy").size(), 2u);
    EXPECT_EQ(json::parse(hub.requestsTo("POST", "/api/items/11/buy")[0].body), (json{{"price", 30}}));
    EXPECT_EQ(unauthorizedCount, 0);
}

// A refused session ends it for the requests of the user's own things; the public lists only show
// the error.
TEST_F(StoreStateTest, A401EndsTheSessionForTheUsersOwnRequests) {
    struct Case {
        const char* name;
        const char* method;
        const char* path;
        std::function<void()> start;
        bool endsSession;
        std::function<std::string()> shown;  // the error the page shows when it does not
    };
    const Case cases[] = {
        {"avatar save", "PUT", "/api/me/avatar", [&] { store.saveAvatar(client()); }, true, nullptr},
        {"inventory", "GET", "/api/me/inventory", [&] { store.loadInventory(client()); }, true, nullptr},
        {"my games", "GET", "/api/me/games", [&] { store.loadMyGames(client()); }, true, nullptr},
        {"my items", "GET", "/api/me/items", [&] { store.loadMyItems(client()); }, true, nullptr},
        {"item change", "PATCH", "/api/items/11", [&] { store.updateItem(client(), 11, {{"price", 5}}); }, true, nullptr},
        {"purchase", "POST", "/api/items/11/buy", [&] { store.buy(client(), MarketItem{.id = 11, .price = 30}); }, true, nullptr},
        {"marketplace", "GET", "/api/items", [&] { store.loadMarket(client()); }, false, [&] { return store.marketError; }},
        {"uploaded accessories", "GET", "/api/me/assets", [&] { store.loadUploadedAccessories(client()); }, false,
         [&] { return store.uploadedError; }},
    };
    for (const Case& c : cases) {
        // Counted afresh for each row, so 1 means this row's request reported it exactly once.
        unauthorizedCount = 0;
        hub.queueReply(c.method, c.path, {401, {{"error", "Sign in again"}}});
        c.start();
        // Waits for all eight tasks, so that one condition fits every row.
        ASSERT_TRUE(pollUntil([&] {
            return !store.saveTask.busy() && !store.inventoryTask.busy() && !store.myGamesTask.busy() &&
                   !store.myItemsTask.busy() && !store.itemTask.busy() && !store.buyTask.busy() &&
                   !store.marketTask.busy() && !store.uploadedTask.busy();
        })) << c.name;
        EXPECT_EQ(unauthorizedCount, c.endsSession ? 1 : 0) << c.name;
        // Empty for the rows that end the session.
        if (c.shown) {
            EXPECT_EQ(c.shown(), "Sign in again") << c.name;
        }
    }
}

TEST_F(StoreStateTest, TheSearchWaitsForTypingAndANewFilterDoesNotWaitForTheOldList) {
    store.loadMarket(client());
    ASSERT_TRUE(pollUntil([&] { return store.marketLoaded; }));
    std::snprintf(store.marketSearch, sizeof store.marketSearch, "hat");
    // As if a key had just been pressed. The quiet time is counted from the dt given to poll, so
    // no real waiting is needed: 0.3 seconds is too early, 0.3 + 0.2 = 0.5 is enough.
    store.marketIdle = 0;
    poll(0.3);
    EXPECT_FALSE(store.marketSearchDue());
    poll(0.2);
    EXPECT_TRUE(store.marketSearchDue());
    store.loadMarket(client());
    EXPECT_FALSE(store.marketSearchDue());  // asked for; not again while it runs
    ASSERT_TRUE(pollUntil([&] { return !store.marketTask.busy(); }));
    ASSERT_EQ(store.marketItems.size(), 1u);
    EXPECT_EQ(store.marketItems[0].name, "Top hat");

    // An old filter's slow answer is passed over by the new filter's, and never lands after it.
    store.marketSearch[0] = '\0';
    // Item 99 is not in the fake store, so it would give the old answer away if it landed.
    hub.queueReply("GET", "/api/items", {200, {{"items", json::array({{{"id", 99}, {"name", "Old list"}}})}}, std::nullopt, 0.5});
    const std::size_t asked = hub.requestsTo("GET", "/api/items").size();
    store.loadMarket(client());
    // The old filter's request reaches the hub (and takes the slow answer) before the new one.
    ASSERT_TRUE(pollUntil([&] { return hub.requestsTo("GET", "/api/items").size() > asked; }));
    store.marketType = 3;
    // Called while the old request is still waiting for its answer.
    store.reloadMarket(client());
    ASSERT_TRUE(pollUntil([&] { return !store.marketTask.busy(); }));
    // Outlasts the old answer's 0.5 second delay, so it has had time to arrive before the list is
    // checked.
    pollFor(700ms);
    ASSERT_EQ(store.marketItems.size(), 1u);
    EXPECT_EQ(store.marketItems[0].name, "Grin");
    EXPECT_EQ(hub.requestsTo("GET", "/api/items").back().target, "/api/items?type=face&sort=new&search=");
}

TEST_F(StoreStateTest, AnAnswerOfTheLastSessionIsDropped) {
    // Keeps both requests unanswered while the session ends below.
    hub.setReplyDelay(0.3);
    store.loadMarket(client());
    store.loadInventory(client());
    ++generation;
    store.retire();
    store.clear();
    EXPECT_FALSE(store.marketTask.busy());
    // The next session's list starts at once and is the only one that lands.
    hub.setReplyDelay(0);
    fakeStore->owned["ann"] = {11};
    store.loadMarket(client());
    ASSERT_TRUE(pollUntil([&] { return store.marketLoaded; }));
    // Longer than the 0.3 second delay of the old session's answers.
    pollFor(500ms);
    EXPECT_EQ(store.marketItems.size(), 3u);
    // The new session never asked for the inventory, so a loaded one could come only from the old
    // request. The flag would reveal even an empty answer.
    EXPECT_FALSE(store.inventoryLoaded);
    EXPECT_TRUE(store.inventory.empty());
}

}  // namespace
}  // namespace orvane
