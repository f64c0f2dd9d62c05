/*
 * Tests marketplace items from reading the hub's JSON to buying, wearing and picturing them. The
 * first groups call the functions directly with hand-made values. The BuyFlow tests put items and
 * coins into a StoreHub, send requests built by marketPath and buyBody, and read the answers back
 * with the matching readers. The purchase test is one long story in which later steps rely on the
 * prices and coins left by earlier ones.
 */
#include "player/store/market.h"

#include <gtest/gtest.h>

#include "player/store/tests/store_fixture.h"

namespace orvane {
namespace {

using nlohmann::json;

// A full outfit: ids 1 to 10 paired with models "m1" to "m10", so a test can see which end an
// accessory was dropped from.
Outfit tenAccessories() {
    Outfit outfit;
    for (int i = 1; i <= 10; ++i) {
        outfit.accessories.push_back({double(i), "a"});
        outfit.look.accessories.push_back("m" + std::to_string(i));
    }
    return outfit;
}

TEST(MarketItems, MissingAndWrongFieldsReadAsDefaults) {
    // Four fields have the wrong type, among them a price given as text, which must read as 0 and
    // not be converted to 12.
    const MarketItem item = readMarketItem({{"id", 5}, {"type", 3}, {"name", "Cap"}, {"texture", 1},
                                            {"price", "12"}, {"onSale", "no"}, {"owned", true}});
    EXPECT_EQ(item.id, 5);
    EXPECT_EQ(item.type, "shirt");
    EXPECT_EQ(item.texture, "");
    EXPECT_EQ(item.price, 0);
    EXPECT_TRUE(item.onSale);
    EXPECT_TRUE(item.owned);
    EXPECT_EQ(readMarketItem("junk").name, "");
    EXPECT_STREQ(itemTypeLabel("pants"), "Pants");
    // Unknown types get the accessory label, in line with pictureSlotOf giving them no slot.
    EXPECT_STREQ(itemTypeLabel("hat"), "Accessory");

    // An entry that is not an object is left out; the rest of the list is read.
    HubResponse response{200, {{"items", {{{"id", 1}}, 7, {{"id", 2}}}}}, ""};
    const ItemList listed = readItemList(response);
    ASSERT_EQ(listed.items.size(), 2u);
    EXPECT_EQ(listed.items[1].id, 2);
    // An object without "items" is an empty list and no error, unlike the text body below, which
    // is reported as not understood.
    response.body = {{"other", 1}};
    EXPECT_TRUE(readItemList(response).items.empty());
    EXPECT_TRUE(readItemList(response).message.empty());
    EXPECT_EQ(readItemList({200, "text", ""}).message, kHubAnswerNotUnderstood);
}

TEST(MarketItems, ListPath) {
    EXPECT_EQ(marketPath(0, false, ""), "/api/items?type=&sort=new&search=");
    EXPECT_EQ(marketPath(4, true, "red hat&x"), "/api/items?type=accessory&sort=bestselling&search=red%20hat%26x");
    // 9 is beyond the last filter, so the type is left empty as for 0.
    EXPECT_EQ(marketPath(9, false, ""), "/api/items?type=&sort=new&search=");
}

TEST(TryOnAndWear, EleventhAccessoryDropsTheOldestInBoth) {
    MarketItem hat;
    hat.id = 50;
    hat.type = "accessory";
    hat.model = "m50";
    Outfit outfit = tenAccessories();
    // Must come before wearItem, which changes the outfit: both have to start from the same ten
    // accessories for the comparison below to mean anything.
    const Avatar picture = tryOn(outfit, hat);
    wearItem(outfit, hat);
    ASSERT_EQ(outfit.accessories.size(), 10u);
    // Id 1 was the oldest and is gone, leaving 2 to 10 and then 50.
    EXPECT_EQ(outfit.accessories.front().id, 2);
    EXPECT_EQ(outfit.accessories.back().id, 50);
    EXPECT_EQ(picture.accessories, outfit.look.accessories);  // the picture shows what wearing gives

    // Trying on or wearing one already worn changes nothing.
    EXPECT_EQ(tryOn(outfit, hat).accessories, outfit.look.accessories);
    // The outfit is full at this point, so this also shows that wearing a worn item does not push
    // out the oldest.
    wearItem(outfit, hat);
    EXPECT_EQ(outfit.accessories.size(), 10u);
}

TEST(TryOnAndWear, PicturesReplaceTheirSlot) {
    Outfit outfit;
    MarketItem face;
    face.id = 8;
    face.type = "face";
    face.name = "Grin";
    face.texture = "f8";
    EXPECT_EQ(tryOn(outfit, face).face, "f8");
    EXPECT_EQ(outfit.look.face, "");  // trying on leaves the outfit alone
    wearItem(outfit, face);
    EXPECT_EQ(outfit.face.id, 8);
    EXPECT_EQ(outfit.look.face, "f8");
    EXPECT_TRUE(outfit.wears(8));
    // Id 8 is worn as a face, and removeAccessory searches only the accessory list.
    EXPECT_TRUE(removeAccessory(outfit, 8) == false);
}

TEST(BuyRules, SpendableCoinsAndTexts) {
    struct Case {
        std::optional<double> coins;
        double held, price;
        bool enabled;
        std::string shortfall;
    };
    // Held coins come off first: 500 - 200 leaves 300, which is 50 short of 350 but exactly enough
    // for 300. Unknown coins disable buying without a shortfall text, as no amount can be worked
    // out.
    const Case cases[] = {
        {500, 200, 350, false, "You need 50 more Coins to spend."},
        {500, 200, 300, true, ""},
        {std::nullopt, 0, 10, false, ""},  // coins not known yet
        {0, 0, 0, true, ""},               // free
        {10000, 0, 12000, false, "You need 2,000 more Coins to spend."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canBuy(c.coins, c.held, c.price), c.enabled) << c.price;
        EXPECT_EQ(shortfallText(c.coins, c.held, c.price), c.shortfall) << c.price;
    }
    EXPECT_EQ(buyButtonLabel(0), "Get it");
    EXPECT_EQ(buyButtonLabel(1500), "Buy for 1,500 Coins");
    MarketItem item;
    item.name = "Cap";
    item.price = 40;
    // The second amount is what remains of the spendable coins: 100 - 40 = 60.
    EXPECT_EQ(buyConfirmText(item, 100), "Buy Cap for 40 Coins? You'll have 60 left. Items are yours for good; there are no refunds.");
}

TEST(BuyFlow, AgainstTheHub) {
    StoreHub hub;
    hub.hub.withState([&](test::FakeHubState&) {
        hub.store->items.push_back({{"id", 1}, {"type", "accessory"}, {"name", "Cap"}, {"price", 40}, {"sales", 2}, {"model", "m1"}});
        hub.store->items.push_back({{"id", 2}, {"type", "shirt"}, {"name", "Coat"}, {"price", 400}, {"texture", "t2"}});
        hub.store->coins["ann"] = 100;
    });
    ItemList list = readItemList(hub.client().get(marketPath(0, false, "")));
    ASSERT_EQ(list.items.size(), 2u);
    // Cap was stored first but is second in the list, as sort=new puts the latest item on top.
    // This is a copy, so markBought later has to update it separately from the list.
    std::optional<MarketItem> open = list.items[1];
    ASSERT_EQ(open->name, "Cap");

    // The hub raised the price after the user saw it: the purchase is refused, coins unchanged.
    hub.hub.withState([&](test::FakeHubState&) { (*hub.store->item(1))["price"] = 60; });
    // The body carries 40, the price in the open copy, while the hub now asks 60.
    ItemOutcome outcome = readBuyAnswer(hub.client().post("/api/items/1/buy", buyBody(open->price)));
    EXPECT_FALSE(outcome.message.empty());
    // A refusal brings no balance, so coins stays empty instead of reading as 0.
    EXPECT_FALSE(outcome.coins);
    // Back to the price the user saw, so that the purchase further down can succeed.
    hub.hub.withState([&](test::FakeHubState&) { (*hub.store->item(1))["price"] = 40; });

    // Sends Coat's real price, so the refusal comes from the balance of 100 and not from a price
    // mismatch.
    outcome = readBuyAnswer(hub.client().post("/api/items/2/buy", buyBody(400)));
    EXPECT_EQ(outcome.message, "You don't have enough Coins");

    outcome = readBuyAnswer(hub.client("stale-token").post("/api/items/1/buy", buyBody(40)));
    EXPECT_TRUE(outcome.unauthorized);

    outcome = readBuyAnswer(hub.client().post("/api/items/1/buy", buyBody(open->price)));
    EXPECT_EQ(outcome.message, "");
    ASSERT_TRUE(outcome.coins);
    // The earlier refusals cost nothing: 100 - 40 = 60.
    EXPECT_EQ(*outcome.coins, 60);
    markBought(list.items, open, 1);
    EXPECT_TRUE(open->owned);
    // The hub listed 2 sales when the copy was made, and markBought adds one without asking the
    // hub again.
    EXPECT_EQ(open->sales, 3);
    EXPECT_TRUE(list.items[1].owned);
    // Coat has another id and must stay unowned.
    EXPECT_FALSE(list.items[0].owned);

    const ItemList inventory = readItemList(hub.client().get("/api/me/inventory"));
    ASSERT_EQ(inventory.items.size(), 1u);
    EXPECT_EQ(inventory.items[0].model, "m1");

    // Wearing it and saving: the hub confirms the outfit, which reads back the same.
    Outfit outfit;
    wearItem(outfit, inventory.items[0]);
    const HubResponse saved = hub.client().put("/api/me/avatar", avatarSaveBody(outfit));
    ASSERT_EQ(saved.status, 200) << saved.error;
    const auto confirmed = readOutfit(saved.body);
    ASSERT_TRUE(confirmed);
    // This equality covers colours and item ids only, which is why the accessory references are
    // compared separately below.
    EXPECT_TRUE(*confirmed == outfit);
    EXPECT_EQ(confirmed->look.accessories, outfit.look.accessories);
}

TEST(BuyFlow, SearchAndFilter) {
    StoreHub hub;
    hub.hub.withState([&](test::FakeHubState&) {
        hub.store->items.push_back({{"id", 1}, {"type", "accessory"}, {"name", "Red Cap"}, {"price", 5}});
        hub.store->items.push_back({{"id", 2}, {"type", "shirt"}, {"name", "Red Coat"}, {"price", 5}});
        hub.store->items.push_back({{"id", 3}, {"type", "shirt"}, {"name", "Blue"}, {"price", 5}});
    });
    // Filter 1 keeps shirts, so of the two names containing "Red" only Red Coat is left. The
    // lower-case search still finds it.
    EXPECT_EQ(readItemList(hub.client().get(marketPath(1, false, "red"))).items.size(), 1u);
    EXPECT_EQ(readItemList(hub.client().get(marketPath(0, false, "red"))).items.size(), 2u);
    EXPECT_EQ(readItemList(hub.client().get(marketPath(0, false, "nothing"))).items.size(), 0u);
}

TEST(ItemPictures, FacesAndHeadAccessoriesAsPortraitsAccessoriesBehindFromTheBack) {
    // Only z varies between parts, since the view is chosen by the mean z alone.
    const auto part = [](float z) {
        AccessoryPart p;
        p.position = Vec3{0, 0.5f, z};
        return p;
    };
    // The head makes this a portrait, and the mean z of 0.1 keeps it in front.
    AccessoryModel hat{BodyPart::Head, {part(0), part(0.2f)}};
    AccessoryModel cape{BodyPart::Torso, {part(0.5f), part(0.3f)}};  // mean z 0.4: behind
    AccessoryModel badge{BodyPart::Torso, {part(0.25f)}};              // mean z 0.25: in front
    AccessoryModel empty{BodyPart::Torso, {}};
    MarketItem accessory;
    accessory.type = "accessory";
    MarketItem face;
    face.type = "face";
    // Needs no type, as a new MarketItem is a shirt.
    MarketItem shirt;
    // Holds a reference and a pointer to the locals above, so these must outlive the table.
    struct Case {
        const char* name;
        const MarketItem& item;
        const AccessoryModel* model;
        bool portrait, back;
    };
    // The rows without a loaded model show that a face is a portrait from its type alone, while an
    // accessory gets the whole body from the front until its model arrives. The last row pairs a
    // shirt with the cape, whose mean z would otherwise turn the view.
    const Case cases[] = {
        {"face", face, nullptr, true, false},          {"shirt", shirt, nullptr, false, false},
        {"hat", accessory, &hat, true, false},         {"cape", accessory, &cape, false, true},
        {"badge", accessory, &badge, false, false},    {"not loaded yet", accessory, nullptr, false, false},
        {"no parts", accessory, &empty, false, false}, {"model of a shirt ignored", shirt, &cape, false, false},
    };
    for (const Case& c : cases) {
        const ItemPictureView view = itemPictureView(c.item, c.model);
        EXPECT_EQ(view.portrait, c.portrait) << c.name;
        EXPECT_EQ(view.back, c.back) << c.name;
    }
}

}  // namespace
}  // namespace orvane
