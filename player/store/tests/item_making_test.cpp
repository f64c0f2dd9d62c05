/*
 * Tests making and selling items, from price limits and request bodies through picture checks to
 * the state of the sell form. The form tests follow one cycle: fill in SellState, call beginMake
 * for the body, then hand the outcome to answer, which sets the message and clears or keeps the
 * fields. Some tests send the requests to a StoreHub and look at its stored state, while others
 * pass a made-up ItemOutcome straight to answer.
 */
#include "player/store/item_making.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "player/store/tests/store_fixture.h"

namespace orvane {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A folder for one test's pictures, removed with the object. The process id and the object's
// address keep test processes and several folders in one process apart.
struct TempFolder {
    fs::path path = fs::temp_directory_path() / ("orvane-store-" + std::to_string(::getpid()) + "-" +
                                                  std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() {
        // The error_code overload reports a failed removal without throwing, which in a destructor
        // would end the program.
        std::error_code error;
        fs::remove_all(path, error);
    }
    fs::path file(const std::string& name, std::size_t bytes) const {
        // The stream is a temporary, so the file is written out and closed by the end of this
        // statement, before the path is handed back. With 0 bytes it still creates the file.
        std::ofstream(path / name, std::ios::binary) << std::string(bytes, 'x');
        return path / name;
    }
};

TEST(Prices, ClampAndShare) {
    struct Case {
        std::int64_t typed;
        std::int32_t price, share;
    };
    // The share is 85% of the clamped price, rounded down: 7 gives 5.95 and so 5, and 12000 is
    // first cut to 10000, giving 8500.
    for (const Case& c : {Case{12000, 10000, 8500}, Case{-3, 0, 0}, Case{100, 100, 85}, Case{7, 7, 5}, Case{0, 0, 0}}) {
        EXPECT_EQ(clampPrice(c.typed), c.price) << c.typed;
        EXPECT_EQ(sellerShare(clampPrice(c.typed)), c.share) << c.typed;
    }
    EXPECT_EQ(sellerShareText(100), "You get 85 of each sale (85%, held for a week); Orvane keeps the rest.");
    EXPECT_EQ(sellerShareText(10000), "You get 8,500 of each sale (85%, held for a week); Orvane keeps the rest.");
}

TEST(CreateBody, PicturesAndAccessories) {
    // Comparing the whole object also shows that a shirt's body carries no "assetId".
    EXPECT_EQ(createItemBody(0, "Tee", "Soft", 12000, 0),
              json({{"type", "shirt"}, {"name", "Tee"}, {"description", "Soft"}, {"price", 10000}}));
    // Type numbers here start at shirt, so accessory is 3, whereas marketPath has 0 for everything
    // and 4 for accessories.
    const json accessory = createItemBody(3, "Hat", "", -5, 77.0);
    EXPECT_EQ(accessory["type"], "accessory");
    EXPECT_EQ(accessory["price"], 0);
    EXPECT_EQ(accessory["assetId"], json(77));
    // A type number outside the list falls back to shirt.
    EXPECT_EQ(createItemBody(12, "x", "", 1, 0)["type"], "shirt");
}

TEST(MakingItems, PictureChecksComeBeforeAnyRequest) {
    StoreHub hub;
    TempFolder folder;
    const fs::path big = folder.file("big.png", 5 * 1024 * 1024);
    const fs::path empty = folder.file("empty.png", 0);
    struct Case {
        fs::path picture;
        std::string message;
    };
    for (const Case& c : {Case{big, "Images are limited to 4 MB"}, Case{empty, "Could not read empty.png"},
                          Case{folder.path / "gone.png", "Could not read gone.png"}}) {
        // The expected messages name only the file, not its folder. The first picture is 5 MiB
        // against a limit of 4, the second has no bytes, and the third was never created.
        const ItemOutcome outcome = postItem(hub.client(), c.picture, "Tee", createItemBody(0, "Tee", "", 5, 0), false);
        EXPECT_EQ(outcome.message, c.message);
    }
    // The counts show that a bad picture stops postItem before the upload as well as before the
    // item request.
    EXPECT_EQ(hub.requestsTo("POST", "/api/assets"), 0u);
    EXPECT_EQ(hub.requestsTo("POST", "/api/items"), 0u);
    // Exactly 4 MiB is allowed.
    EXPECT_FALSE(pictureProblem(folder.file("edge.png", kMaxPictureBytes)));
}

TEST(MakingItems, UploadsThePictureThenPutsTheItemOnSale) {
    StoreHub hub;
    TempFolder folder;
    SellState sell;
    sell.creating = true;
    sell.makeName = "Blue & Gold";
    sell.makePrice = 30;
    EXPECT_FALSE(sell.canSend());  // no picture yet
    sell.makePicture = folder.file("tee.png", 1000);
    ASSERT_TRUE(sell.canSend());
    // beginMake hands out the body and marks the form busy, so until answer is called canSend is
    // false and a second beginMake gives nothing.
    const auto body = sell.beginMake();
    ASSERT_TRUE(body);
    EXPECT_EQ(sell.sellMessage, "Uploading the picture…");
    EXPECT_FALSE(sell.canSend());  // one make or change at a time
    EXPECT_FALSE(sell.beginMake());

    const ItemOutcome outcome = postItem(hub.client(), sell.makePicture, sell.makeName, *body, false);
    EXPECT_EQ(outcome.message, "");
    // An ASSERT that fails in here leaves only the lambda; the test itself goes on.
    hub.hub.withState([&](test::FakeHubState& state) {
        ASSERT_EQ(state.assets.size(), 1u);
        EXPECT_EQ(state.assets.begin()->second.name, "Blue & Gold");  // the name went through URL encoding
        ASSERT_EQ(hub.store->items.size(), 1u);
        EXPECT_EQ(hub.store->items[0]["price"], 30);
    });

    bool newItem = false;
    // An outcome with an empty message counts as success, even if it carries nothing else.
    EXPECT_TRUE(sell.answer(outcome, newItem));
    EXPECT_TRUE(newItem);
    EXPECT_EQ(sell.sellMessage, "Blue & Gold is in the Marketplace.");
    EXPECT_FALSE(sell.creating);
    EXPECT_EQ(sell.makeName, "");
    EXPECT_FALSE(sell.makePicture);
    EXPECT_EQ(sell.makePrice, 30);  // type and price stay

    const MyItems mine = readMyItems(hub.client().get("/api/me/items"));
    ASSERT_EQ(mine.items.size(), 1u);
    EXPECT_EQ(mine.items[0].item.name, "Blue & Gold");
    EXPECT_EQ(mine.itemsLeftToday, 4);
}

TEST(MakingItems, CancellingWhileTheRequestRunsStillReportsTheOutcome) {
    SellState sell;
    sell.creating = true;
    sell.makeType = 3;
    // An accessory needs its id instead of a picture, and as nothing is uploaded the message
    // starts with the sale.
    sell.makeAccessoryId = 9;
    sell.makeName = "Halo";
    ASSERT_TRUE(sell.beginMake());
    EXPECT_EQ(sell.sellMessage, "Putting it on sale…");
    sell.toggleForm();  // "Cancel" while it runs
    EXPECT_FALSE(sell.creating);
    bool newItem = false;
    // The message still names the item, so closing the form must not lose the name before the
    // answer arrives.
    EXPECT_TRUE(sell.answer(ItemOutcome{}, newItem));
    EXPECT_TRUE(newItem);
    EXPECT_EQ(sell.sellMessage, "Halo is in the Marketplace.");
    EXPECT_EQ(sell.makeName, "");
    EXPECT_EQ(sell.makeAccessoryId, 0);
    sell.toggleForm();  // reopening shows an empty form, not the item already on sale
    EXPECT_FALSE(sell.canSend());
}

TEST(MakingItems, FailuresAndChanges) {
    SellState sell;
    sell.makeName = "Tee";
    // Nothing creates this file, yet beginMake succeeds: it only needs a chosen path, and reading
    // the picture is left to postItem.
    sell.makePicture = "/nowhere.png";
    ASSERT_TRUE(sell.beginMake());
    // Starts true so that the check below proves answer writes false on failure.
    bool newItem = true;
    EXPECT_FALSE(sell.answer(ItemOutcome{"No more items today"}, newItem));
    EXPECT_FALSE(newItem);
    EXPECT_TRUE(sell.sellMessageIsError);
    EXPECT_EQ(sell.sellMessage, "No more items today");
    EXPECT_EQ(sell.makeName, "Tee");  // kept for another try
    // After beginChange the same successful outcome reads as "Saved." because no new item was
    // being made.
    sell.beginChange();
    EXPECT_TRUE(sell.answer(ItemOutcome{}, newItem));
    EXPECT_EQ(sell.sellMessage, "Saved.");
    EXPECT_FALSE(sell.sellMessageIsError);
}

TEST(MakingItems, ChoosingAnAccessoryFillsOnlyAnEmptyName) {
    SellState sell;
    sell.makeType = 3;
    // The name has 52 bytes, 48 letters and two characters of two bytes each. 50 bytes remain, so
    // the second é goes as a whole and no half character is left.
    sell.chooseAccessory({.id = 4, .name = std::string(48, 'a') + "\xC3\xA9\xC3\xA9"});
    EXPECT_EQ(sell.makeAccessoryId, 4);
    EXPECT_EQ(sell.makeName, std::string(48, 'a') + "\xC3\xA9");  // cut at a character boundary
    sell.makeName = "Mine";
    sell.chooseAccessory({.id = 5, .name = "Other"});
    EXPECT_EQ(sell.makeName, "Mine");
    EXPECT_EQ(sell.makeAccessoryId, 5);
}

TEST(SellingLists, ReadAndChange) {
    StoreHub hub;
    hub.hub.withState([&](test::FakeHubState& state) {
        // The entry whose flag is true must be missing from the accessories read below.
        state.assets[1] = test::HubAsset{"model", "json", "{}", false, "ann", "Halo"};
        state.assets[2] = test::HubAsset{"model", "json", "{}", true, "ann", "Gone"};
        hub.store->items.push_back({{"id", 3}, {"type", "face"}, {"name", "Grin"}, {"price", 10}, {"sales", 3}, {"seller", "ann"}});
    });
    const UploadedAccessories uploaded = readUploadedAccessories(hub.client().get("/api/me/assets?type=model"));
    ASSERT_EQ(uploaded.accessories.size(), 1u);
    EXPECT_EQ(uploaded.accessories[0].name, "Halo");

    // Each patch sends one field and must leave the other alone: the item ends up at price 20 and
    // off sale.
    EXPECT_EQ(patchItem(hub.client(), 3, {{"price", 20}}).message, "");
    EXPECT_EQ(patchItem(hub.client(), 3, {{"onSale", false}}).message, "");
    // The refused change must not reach the item, whose price is still 20 below.
    EXPECT_TRUE(patchItem(hub.client("nobody"), 3, {{"price", 1}}).unauthorized);
    const MyItems mine = readMyItems(hub.client().get("/api/me/items"));
    ASSERT_EQ(mine.items.size(), 1u);
    EXPECT_EQ(mine.items[0].item.price, 20);
    EXPECT_FALSE(mine.items[0].item.onSale);
    // Three sales at the new price of 20 with an 85% share: 3 × 17 = 51.
    EXPECT_EQ(mine.items[0].earned, 51);

    // Odd answers: an entry that is not an object is left out, missing pieces read as defaults, no
    // count stays -1.
    const json oddBody = {{"items", json::array({7, json{{"earned", "x"}}})}};
    const MyItems odd = readMyItems({200, oddBody, ""});
    ASSERT_EQ(odd.items.size(), 1u);
    EXPECT_EQ(odd.items[0].item.type, "shirt");
    EXPECT_EQ(odd.items[0].earned, 0);
    EXPECT_EQ(odd.itemsLeftToday, -1);
    // The 401 is recognised although the body is null.
    EXPECT_TRUE(readMyItems({401, nullptr, "Sign in again"}).unauthorized);
}

}  // namespace
}  // namespace orvane
