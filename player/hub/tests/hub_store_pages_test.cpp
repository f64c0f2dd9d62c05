// The character page, the marketplace with its item window, the workshop and selling, drawn every
// frame in a headless Dear ImGui context against the fake hub, driven by clicks where a user clicks.
#include <algorithm>
#include <ctime>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <fmt/format.h>

#include "engine/files/avatar.h"
#include "engine/files/recent_projects.h"
#include "player/hub/tests/hub_screen_fixture.h"
#include "player/hub/tests/store_items.h"
#include "tests/fakehub/store_endpoints.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Page = HubScreen::Page;

// The outfit ann has on the hub before a test starts. The tests lean on its values: painting the
// head "#FADEC4" again must count as no change, and undoing a painted torso must give back
// "#4590FA". In the tests' part numbers the head is 0 and the torso is 1.
const json kColors = {{"head", "#FADEC4"},  {"torso", "#4590FA"},   {"leftArm", "#FADEC4"},
                      {"rightArm", "#FADEC4"}, {"leftLeg", "#2E4D9E"}, {"rightLeg", "#2E4D9E"}};

// Fixture of the store pages. The store object is shared with the fake hub's endpoints, so a test
// can change an item or an owner on the hub's side while the screen learns of it through its
// requests. Changes made while the screen is running, such as a new price, go through
// hub.withState.
struct StorePagesTest : HubScreenTest {
    std::shared_ptr<test::FakeStore> store = std::make_shared<test::FakeStore>();

    // No screen is made here. Ann's avatar is put on the hub first, so that the first outfit the
    // screen fetches is kColors with no accessories, and a test can still fill the store or set
    // coins before it calls openPage.
    void SetUp() override {
        HubScreenTest::SetUp();
        test::addStoreEndpoints(hub, store);
        store->items = test::bobsItems();
        hub.withState([](test::FakeHubState& state) {
            state.users["ann"].avatar = {{"bodyColors", kColors}, {"accessories", json::array()}};
        });
    }
    // Signed in as ann with her outfit known, on the page.
    void openPage(Page page) {
        make();
        signInAndSettle("ann", "secret");
        // The outfit comes in an answer of its own after signing in. The tests compare with it and
        // change it, so the page is not opened until it is there. The lists of the page are not
        // waited for; a test that needs them waits for their loaded flags itself.
        ASSERT_TRUE(frameUntil([&] { return screen->store.avatarPage.outfitKnown; }));
        screen->page = page;
        frame();
    }
    // The parsed bodies of the recorded requests in the order they came, so back() is the latest.
    // The path is matched without its query. json::parse throws on an empty body or one that is
    // not JSON, so this suits the PUT, POST and PATCH calls that carry JSON; uploads and GETs are
    // read through hub.requestsTo instead.
    std::vector<json> bodiesOf(const std::string& method, const std::string& path) {
        std::vector<json> bodies;
        for (const auto& request : hub.requestsTo(method, path)) bodies.push_back(json::parse(request.body));
        return bodies;
    }
    // Opens the item window of the listed item with that name by clicking its tile.
    void openTile(const std::string& name) {
        ASSERT_TRUE(frameUntil([&] { return screen->store.marketLoaded && drawn("##market"); }));
        // The place in marketItems is the tile's place in the grid. A name that is not listed
        // leaves the index at the list's size, which the next assertion turns into a failure with
        // the name in it.
        std::size_t index = 0;
        while (index < screen->store.marketItems.size() && screen->store.marketItems[index].name != name) ++index;
        ASSERT_LT(index, screen->store.marketItems.size()) << name;
        // The tiles are the grid's children in list order.
        ImGuiWindow* market = shownWindow("##market");
        ASSERT_TRUE(market);
        std::vector<ImGuiWindow*> tiles;
        // Dear ImGui keeps windows of earlier frames in this list, so Active picks the ones drawn
        // now, and the parent picks the grid's own children.
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
            if (window->Active && window->ParentWindow == market) tiles.push_back(window);
        // The context's window list is not in reading order, because focusing a window moves it.
        // Sorting by row and then by column restores it: tiles at (20,100), (300,100) and (20,260)
        // become numbers 0, 1 and 2, the same as their items.
        std::sort(tiles.begin(), tiles.end(), [](ImGuiWindow* a, ImGuiWindow* b) {
            return a->Pos.y != b->Pos.y ? a->Pos.y < b->Pos.y : a->Pos.x < b->Pos.x;
        });
        ASSERT_LT(index, tiles.size());
        const ImVec2 centre = tiles[index]->Rect().GetCenter();
        // Dear ImGui settles which window is under the mouse when a frame begins, so a frame goes
        // by with the mouse on the tile before the button is pressed.
        ui.mouseMove(centre.x, centre.y);
        frame();
        ui.click(centre.x, centre.y, [&] { screen->draw(); });
        ASSERT_TRUE(frameUntil([&] { return drawn("##details"); }));
        ASSERT_TRUE(screen->store.openItem);
        EXPECT_EQ(screen->store.openItem->name, name);
    }
};

// Follows one outfit through editing, undoing and saving. The page holds an edited outfit beside
// the saved one, and changed() tells whether they differ, which decides whether "Save" and "Undo
// changes" can be clicked.
TEST_F(StorePagesTest, CharacterPageChangesColoursSavesAndUndoes) {
    openPage(Page::Avatar);
    ASSERT_TRUE(frameUntil([&] { return drawn("##colors") && screen->store.inventoryLoaded; }));
    // The live view is rendered offscreen into a target of the page's size.
    bool liveTarget = false;
    // The height of at least 10 font sizes keeps a smaller render target from passing for the live
    // view, and a target already released does not count.
    for (const auto& target : renderer.targets) liveTarget |= target.alive && target.height >= 10 * ImGui::GetFontSize();
    EXPECT_TRUE(liveTarget);
    // A click on a disabled button returns false, which is how these tests check that a button
    // cannot be used.
    EXPECT_FALSE(click("##colors", "Save"));  // nothing changed yet

    // Choosing the head, then a swatch, paints the head.
    ASSERT_TRUE(clickNumbered("##colors", 0, "##part"));
    EXPECT_EQ(screen->store.avatarPage.selectedPart, 0);
    ASSERT_TRUE(clickNumbered("##colors", 14, "##swatch"));
    // Colours are compared as hex text, the form in which they are also sent to the hub, so tiny
    // differences between floats do not matter.
    EXPECT_EQ(colorToHex(screen->store.avatarPage.editedOutfit.look.bodyColors[0]), colorToHex(kBodyPalette[14]));
    // Choosing the old colour again is no change.
    screen->store.avatarPage.setPartColor(*colorFromHex("#FADEC4"));
    // The buttons take their enabled state from the outfit when they are drawn, so the direct
    // change above needs a frame before the clicks below mean anything.
    frame();
    EXPECT_FALSE(screen->store.avatarPage.changed());
    EXPECT_FALSE(click("##colors", "Undo changes"));
    ASSERT_TRUE(clickNumbered("##colors", 1, "##part"));
    ASSERT_TRUE(clickNumbered("##colors", 14, "##swatch"));
    ASSERT_TRUE(screen->store.avatarPage.changed());
    ASSERT_TRUE(click("##colors", "Undo changes"));
    EXPECT_FALSE(screen->store.avatarPage.changed());
    EXPECT_EQ(colorToHex(screen->store.avatarPage.editedOutfit.look.bodyColors[1]), "#4590FA");

    // No part is chosen again here: undoing puts the colours back but leaves the torso selected,
    // so this swatch paints the torso, as the saved body shows.
    ASSERT_TRUE(clickNumbered("##colors", 14, "##swatch"));
    ASSERT_TRUE(click("##colors", "Save"));
    ASSERT_TRUE(frameUntil([&] { return !screen->store.saveTask.future.valid() && !screen->store.avatarPage.saveMessage.empty(); }));
    EXPECT_EQ(screen->store.avatarPage.saveMessage, kSavedText);
    const auto puts = bodiesOf("PUT", "/api/me/avatar");
    // Painting and undoing happen on the screen alone; the one PUT comes from "Save".
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0]["bodyColors"]["torso"], colorToHex(kBodyPalette[14]));
    // The whole outfit is sent and not just the changed colour, with null for a slot that holds
    // nothing.
    EXPECT_TRUE(puts[0]["shirt"].is_null());
    EXPECT_FALSE(screen->store.avatarPage.changed());
}

TEST_F(StorePagesTest, TheWardrobeTicksAccessoriesUpToTen) {
    for (int i = 0; i < 11; ++i) {
        // Hat i gets the id 100 + i, so the ids run from 100 to 110 and keep clear of bob's items.
        // Ann owns these eleven and none of bob's, which is why the inventory is expected to hold
        // exactly 11.
        store->items.push_back({{"id", 100 + i}, {"type", "accessory"}, {"name", fmt::format("Hat {}", i)},
                                {"model", fmt::format("asset://{}", 100 + i)}, {"price", 0}, {"seller", "bob"}});
        store->owned["ann"].insert(100 + i);
    }
    openPage(Page::Avatar);
    ASSERT_TRUE(frameUntil([&] { return screen->store.inventoryLoaded && drawn("##colors"); }));
    ASSERT_EQ(screen->store.inventory.size(), 11u);
    for (int i = 0; i < 10; ++i) {
        const std::string id = std::to_string(100 + i);
        const std::string label = fmt::format("Hat {}", i);
        // The box is found by its label inside the ID scope of the item's id, for example "Hat 3"
        // under "103".
        ASSERT_TRUE(click("##colors", label.c_str(), {id.c_str()})) << label;
    }
    EXPECT_EQ(screen->store.avatarPage.editedOutfit.accessories.size(), 10u);
    // The outfit keeps two lists in step: the item ids that are saved, and the model addresses the
    // avatar is drawn from. The tenth hat ticked has the id 109, so its address is the last one.
    EXPECT_EQ(screen->store.avatarPage.editedOutfit.look.accessories.back(), "asset://109");
    // The eleventh box is disabled while ten are worn; unticking one frees it.
    EXPECT_FALSE(click("##colors", "Hat 10", {"110"}));
    ASSERT_TRUE(click("##colors", "Hat 3", {"103"}));
    ASSERT_TRUE(click("##colors", "Hat 10", {"110"}));
    EXPECT_FALSE(screen->store.avatarPage.editedOutfit.wears(103));
    EXPECT_TRUE(screen->store.avatarPage.editedOutfit.wears(110));

    ASSERT_TRUE(click("##colors", "Save"));
    ASSERT_TRUE(frameUntil([&] { return screen->store.avatarPage.saveMessage == kSavedText; }));
    const auto puts = bodiesOf("PUT", "/api/me/avatar");
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0]["accessories"].size(), 10u);
    // Ticking adds at the end and unticking closes the gap: without 103 the list is 100 to 102 and
    // 104 to 109, nine hats, and 110 comes last as the tenth.
    EXPECT_EQ(puts[0]["accessories"].back(), 110);
}

// A purchase takes two clicks, the price button and then "Buy" in the confirmation, and the
// request carries the price that was on the screen. The hub compares it with its own price, so a
// change in between ends in a refusal and not in a different charge.
TEST_F(StorePagesTest, BuyingWithThePriceTheUserSaw) {
    openPage(Page::Marketplace);
    openTile("Red tee");
    // 100 daily coins: the tee for 30 is within reach.
    ASSERT_TRUE(click("##details", "Buy for 30 Coins"));
    EXPECT_TRUE(screen->store.buyConfirm);
    ASSERT_TRUE(click("##details", "Cancel"));
    EXPECT_FALSE(screen->store.buyConfirm);
    ASSERT_TRUE(click("##details", "Buy for 30 Coins"));

    // The seller raises the price while the user looks at the old one: the hub refuses.
    hub.withState([&](test::FakeHubState&) { (*store->item(11))["price"] = 40; });
    ASSERT_TRUE(click("##details", "Buy"));
    ASSERT_TRUE(frameUntil([&] { return !screen->store.buyTask.future.valid() && !screen->store.itemMessage.empty(); }));
    // The screen still sends 30 although the hub now asks 40. That difference is what gets the
    // purchase refused, with the coins left at 100.
    EXPECT_EQ(bodiesOf("POST", "/api/items/11/buy").back(), (json{{"price", 30}}));
    EXPECT_TRUE(screen->store.itemMessageIsError);
    EXPECT_EQ(screen->store.itemMessage, "The price has changed");
    EXPECT_EQ(*screen->session.coins, 100);
    EXPECT_FALSE(screen->store.buyConfirm);

    // At the price the hub asks now, it is bought.
    hub.withState([&](test::FakeHubState&) { (*store->item(11))["price"] = 30; });
    ASSERT_TRUE(click("##details", "Buy for 30 Coins"));
    ASSERT_TRUE(click("##details", "Buy"));
    ASSERT_TRUE(frameUntil([&] { return screen->store.openItem && screen->store.openItem->owned && screen->store.inventoryLoaded; }));
    EXPECT_EQ(screen->store.itemMessage, kBoughtText);
    EXPECT_FALSE(screen->store.itemMessageIsError);
    // 100 daily coins less the 30 for the tee.
    EXPECT_EQ(*screen->session.coins, 70);
    EXPECT_EQ(screen->store.openItem->sales, 5);
    EXPECT_TRUE(screen->store.marketItems[2].owned || screen->store.marketItems[0].owned);
    // The bought item's owned mark and the inventory list do not have to arrive together, so the
    // list gets a wait of its own before its first entry is read.
    ASSERT_TRUE(frameUntil([&] { return !screen->store.inventory.empty(); }));
    EXPECT_EQ(screen->store.inventory[0].id, 11);

    // Closing the window empties it.
    ASSERT_TRUE(click("##details", "Close"));
    EXPECT_FALSE(screen->store.openItem);
    EXPECT_FALSE(drawn("##details"));

    // A free item leads to the same confirmation; closing the window while the purchase runs
    // still marks its tile owned.
    openTile("Top hat");
    ASSERT_TRUE(click("##details", "Get it"));
    // The delay is set after the item window is open, so that it holds back the purchase and not
    // the loading before it. For one second the task is still running, which leaves time to close
    // the window first.
    hub.setReplyDelay(1.0);
    ASSERT_TRUE(click("##details", "Buy"));
    ASSERT_TRUE(click("##details", "Close"));
    // With the window closed there is no open item to watch, so the end of the task is the sign
    // that the answer has been handled.
    ASSERT_TRUE(frameUntil([&] { return !screen->store.buyTask.future.valid(); }));
    hub.setReplyDelay(0);
    const auto hat = std::find_if(screen->store.marketItems.begin(), screen->store.marketItems.end(),
                                  [](const MarketItem& item) { return item.name == "Top hat"; });
    ASSERT_NE(hat, screen->store.marketItems.end());
    EXPECT_TRUE(hat->owned);
    // A free item sends its price of 0 too, so the hub can make the same comparison as for a paid
    // one.
    EXPECT_EQ(bodiesOf("POST", "/api/items/12/buy").back(), (json{{"price", 0}}));
}

TEST_F(StorePagesTest, TheCreatorsNameOpensTheirProfile) {
    openPage(Page::Marketplace);
    openTile("Red tee");
    // The name is a link: the hand cursor shows where it is.
    ImGuiWindow* details = shownWindow("##details");
    ASSERT_TRUE(details);
    ASSERT_TRUE(clickLinkIn(*details));
    frame();
    EXPECT_FALSE(screen->store.openItem);
    EXPECT_FALSE(drawn("##details"));
    EXPECT_EQ(screen->social.profileTargetName, "bob");
    // Opened by name: no id until the hub's profile answer, which may already have come in
    // during that frame and carries bob's id.
    double bobId = 0;
    hub.withState([&](test::FakeHubState& state) { bobId = state.users["bob"].id; });
    // An empty optional equals neither of the two accepted values, so a profile that was not
    // opened at all fails here and is printed as -1.
    const std::optional<double> target = screen->social.profileTargetId;
    EXPECT_TRUE(target == std::optional<double>(0) || target == std::optional<double>(bobId))
        << target.value_or(-1);
}

TEST_F(StorePagesTest, TooFewCoinsAndSigningOutOnA401) {
    // Set before signing in, so that the first coin answer already carries the held amount.
    hub.withState([](test::FakeHubState& state) { state.users["ann"].heldCoins = 60; });
    openPage(Page::Marketplace);
    openTile("Grin");
    // 100 coins, 60 of them held, for an item of 500: the button is disabled.
    EXPECT_FALSE(click("##details", "Buy for 500 Coins"));
    // Held coins cannot be spent: 100 less 60 leaves 40, and 500 less 40 is the 460 still needed.
    EXPECT_EQ(shortfallText(screen->session.coins, screen->session.heldCoins, 500), "You need 460 more Coins to spend.");
    ASSERT_TRUE(click("##details", "Close"));

    openTile("Red tee");
    ASSERT_TRUE(click("##details", "Buy for 30 Coins"));
    // The scripted reply takes the place of the store's own answer to this purchase, as if the
    // session had ended on the hub.
    hub.queueReply("POST", "/api/items/11/buy", test::ScriptedReply{401, {{"message", "Sign in again"}}});
    ASSERT_TRUE(click("##details", "Buy"));
    ASSERT_TRUE(frameUntil([&] { return screen->session.state == HubScreen::State::SignedOut; }));
    EXPECT_EQ(screen->session.signInMessage, "Sign in again");
    // Being signed out by a 401 also empties what the store pages hold for the user: the open
    // item, the list and the outfit. Otherwise the next user to sign in would start with them.
    EXPECT_FALSE(screen->store.openItem);
    EXPECT_TRUE(screen->store.marketItems.empty());
    EXPECT_FALSE(screen->store.avatarPage.outfitKnown);
    frame();
    EXPECT_FALSE(drawn("##details"));
}

TEST_F(StorePagesTest, WearingAndTakingOffFromTheItemWindow) {
    // Ownership is set before the page opens, so the listed items arrive marked as owned and their
    // windows offer "Wear it" instead of buying.
    store->owned["ann"] = {11, 12};
    openPage(Page::Marketplace);
    openTile("Top hat");
    ASSERT_TRUE(click("##details", "Wear it"));
    EXPECT_EQ(screen->store.itemMessage, kWearingText);
    ASSERT_TRUE(frameUntil([&] { return screen->store.avatarPage.saveMessage == kSavedText; }));
    // Wearing from the item window saves at once, without the character page's "Save" button.
    EXPECT_EQ(bodiesOf("PUT", "/api/me/avatar").back()["accessories"], json::array({12}));
    EXPECT_TRUE(screen->store.avatarPage.savedOutfit.wears(12));
    EXPECT_EQ(screen->store.avatarPage.savedOutfit.look.accessories, std::vector<std::string>{"asset://12"});

    ASSERT_TRUE(click("##details", "Take it off"));
    // The save message has read kSavedText since the first save, so it could not tell the second
    // one from it. The saved outfit without item 12 can.
    ASSERT_TRUE(frameUntil([&] { return !screen->store.saveTask.future.valid() && !screen->store.avatarPage.savedOutfit.wears(12); }));
    EXPECT_EQ(bodiesOf("PUT", "/api/me/avatar").back()["accessories"], json::array());
    ASSERT_TRUE(click("##details", "Close"));

    // A worn shirt cannot be worn again; wearing it keeps unsaved colour changes with it.
    screen->store.avatarPage.setPartColor(kBodyPalette[3]);
    openTile("Red tee");
    ASSERT_TRUE(click("##details", "Wear it"));
    ASSERT_TRUE(frameUntil([&] { return screen->store.avatarPage.savedOutfit.wears(11); }));
    const json put = bodiesOf("PUT", "/api/me/avatar").back();
    EXPECT_EQ(put["shirt"], 11);
    // No part was chosen in this test, so the unsaved colour went to the torso. It is in the body
    // because the edited outfit is saved as a whole together with the shirt.
    EXPECT_EQ(put["bodyColors"]["torso"], colorToHex(kBodyPalette[3]));
    frame();
    EXPECT_FALSE(click("##details", "Wear it"));
}

TEST_F(StorePagesTest, TheSearchIsSentOnceTypingStops) {
    openPage(Page::Marketplace);
    ASSERT_TRUE(frameUntil([&] { return screen->store.marketLoaded; }));
    // The page has already fetched its list at least once, so the test counts the requests made
    // beyond this number.
    const std::size_t before = hub.requestsTo("GET", "/api/items").size();
    ImGuiWindow* hubWindow = shownWindow("##hub");
    ASSERT_TRUE(hubWindow);
    ASSERT_TRUE(click("##hub", "##market-search"));
    ui.typeText("hat", [&] { screen->draw(); });
    frame();
    EXPECT_EQ(hub.requestsTo("GET", "/api/items").size(), before);
    ASSERT_TRUE(frameUntil([&] { return screen->store.marketSearched == "hat" && !screen->store.marketTask.future.valid(); }));
    const auto lists = hub.requestsTo("GET", "/api/items");
    // Three typed letters lead to one request for the full word, not one for each letter.
    ASSERT_EQ(lists.size(), before + 1);
    EXPECT_EQ(lists.back().target, "/api/items?type=&sort=new&search=hat");
    ASSERT_EQ(screen->store.marketItems.size(), 1u);
    EXPECT_EQ(screen->store.marketItems[0].name, "Top hat");

    ASSERT_TRUE(click("##hub", "Best selling"));
    ASSERT_TRUE(frameUntil([&] { return !screen->store.marketTask.future.valid(); }));
    // Changing the order keeps the search text, so the new list is still narrowed to "hat".
    EXPECT_EQ(hub.requestsTo("GET", "/api/items").back().target, "/api/items?type=&sort=bestselling&search=hat");
}

// Answers are made to arrive after the user has changed. The screen has to drop them, or one
// player's items would show up in another's lists.
TEST_F(StorePagesTest, AnAnswerForTheLastUserNeverReachesTheNext) {
    openPage(Page::Marketplace);
    ASSERT_TRUE(frameUntil([&] { return screen->store.marketLoaded; }));
    // Ann's slow answers are still on their way when she signs out and bob signs in.
    const std::string annAuth = "Bearer " + screen->session.user.token;
    for (const char* path : {"/api/items", "/api/me/inventory", "/api/me/items", "/api/me/games"}) {
        test::ScriptedReply reply{200, {{"items", json::array({{{"id", 99}, {"name", "Ann's secret"}}})}}};
        // Half a second is meant to outlast signing out and in again. The authorization ties the
        // reply to ann's token, so bob's requests for the same paths do not use it up.
        reply.delaySeconds = 0.5;
        reply.authorization = annAuth;
        hub.queueReply("GET", path, reply);
    }
    // These loads have to start before signOut, while the client still carries ann's token;
    // otherwise the scripted replies would not match them.
    screen->store.loadMarket(screen->hubClient());
    screen->store.loadInventory(screen->hubClient());
    screen->store.loadMyItems(screen->hubClient());
    screen->store.loadMyGames(screen->hubClient());
    screen->signOut();
    signInAndSettle("bob", "hunter2");
    screen->page = Page::Avatar;
    // 900 ms is longer than the 500 ms delay, so the late answers have had time to come in before
    // the lists are checked.
    framesFor(900ms);
    for (const MarketItem& item : screen->store.marketItems) EXPECT_NE(item.name, "Ann's secret");
    for (const MarketItem& item : screen->store.inventory) EXPECT_NE(item.name, "Ann's secret");
    for (const MyItem& item : screen->store.myItems) EXPECT_NE(item.item.name, "Ann's secret");
    EXPECT_TRUE(screen->store.myGames.empty());
}

TEST_F(StorePagesTest, MakingAnItemFromAPictureAndChangingIt) {
    const fs::path picture = home.path() / "tee.png";
    // The content is plain text and not a real image, so the upload can be compared byte for byte
    // further down.
    std::ofstream(picture, std::ios::binary) << "picture bytes";
    std::vector<std::string> titles;
    openPage(Page::Workshop);
    // Replaces the system's file dialog, which a test could not answer. It is set after openPage
    // because that is where the screen is made.
    screen->pickFile = [&](SDL_Window*, std::string_view title, std::string_view, std::string_view patterns) {
        titles.emplace_back(title);
        EXPECT_EQ(patterns, "*.png;*.jpg;*.jpeg");
        return std::optional<fs::path>(picture);
    };
    ASSERT_TRUE(click("##hub", "Items for sale", {"##workshop"}));
    ASSERT_TRUE(frameUntil([&] { return screen->store.myItemsLoaded && drawn("##selling"); }));
    ASSERT_TRUE(click("##selling", "Make an item"));
    ASSERT_TRUE(screen->store.sell.creating);
    frame();
    ASSERT_TRUE(click("##create", "Choose picture…"));
    EXPECT_EQ(titles, std::vector<std::string>{"Choose the clothing picture"});
    EXPECT_FALSE(click("##create", "Put it on sale"));  // no name yet
    screen->store.sell.makeName = "Blue tee";
    screen->store.sell.makePrice = 100;
    frame();
    ASSERT_TRUE(click("##create", "Put it on sale"));
    // One click starts a chain: the picture is uploaded, the item is made from it, and the list of
    // own items is fetched again. The wait covers both tasks and asks for a filled list, because
    // the end of the first task alone comes before the new list.
    ASSERT_TRUE(frameUntil([&] { return !screen->store.itemTask.future.valid() && !screen->store.myItemsTask.running() && !screen->store.myItems.empty(); }));
    EXPECT_EQ(screen->store.sell.sellMessage, "Blue tee is in the Marketplace.");
    EXPECT_FALSE(screen->store.sell.creating);
    // The marketplace list is marked as not loaded, since the one fetched earlier lacks the new
    // item.
    EXPECT_FALSE(screen->store.marketLoaded);
    const auto uploads = hub.requestsTo("POST", "/api/assets");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].target, "/api/assets?type=image&name=Blue%20tee");
    EXPECT_EQ(uploads[0].body, "picture bytes");
    const json made = bodiesOf("POST", "/api/items").back();
    EXPECT_EQ(made["type"], "shirt");
    EXPECT_EQ(made["price"], 100);
    // The asset's id comes from the upload's answer, which is why the upload has to finish before
    // the item can be made.
    EXPECT_TRUE(made["assetId"].is_number_integer());
    EXPECT_EQ(screen->store.myItems[0].item.name, "Blue tee");
    EXPECT_EQ(screen->store.sell.itemsLeftToday, 4);

    // A new price and taking it off sale are PATCHes of the item.
    const std::string id = fmt::format("{:.0f}", screen->store.myItems[0].item.id);
    // Typed prices are kept by item id until they are sent, so filling the entry does the same as
    // typing into the row's field.
    screen->store.priceEdits[screen->store.myItems[0].item.id] = 120;
    frame();
    // The row is a child window named after the item's id. The id is a double, and formatting it
    // without decimals gives "12" where another format could give "12.0" and miss the row.
    const std::string row = childName("##selling", {id.c_str()}, "##mine");
    ASSERT_TRUE(click(row.c_str(), "Change price"));
    ASSERT_TRUE(frameUntil([&] { return screen->store.sell.sellMessage == "Saved."; }));
    // The PATCH holds the changed field alone, so a new price leaves the name and the sale state
    // as they are.
    EXPECT_EQ(bodiesOf("PATCH", "/api/items/" + id).back(), (json{{"price", 120}}));
    ASSERT_TRUE(frameUntil([&] { return !screen->store.myItemsTask.running() && screen->store.myItems[0].item.price == 120; }));
    ASSERT_TRUE(click(row.c_str(), "For sale"));
    ASSERT_TRUE(frameUntil([&] { return !screen->store.itemTask.future.valid() && !screen->store.myItemsTask.running() && !screen->store.myItems[0].item.onSale; }));
    EXPECT_EQ(bodiesOf("PATCH", "/api/items/" + id).back(), (json{{"onSale", false}}));
}

TEST_F(StorePagesTest, SellingAnUploadedAccessoryAndTooLargeAPicture) {
    hub.withState([](test::FakeHubState& state) {
        test::HubAsset hat;
        hat.type = "model";
        hat.owner = "ann";
        hat.name = "Crown";
        state.assets[77] = hat;
    });
    openPage(Page::Workshop);
    screen->page = Page::Workshop;
    ASSERT_TRUE(click("##hub", "Items for sale", {"##workshop"}));
    ASSERT_TRUE(frameUntil([&] { return drawn("##selling") && screen->store.myItemsLoaded; }));
    ASSERT_TRUE(click("##selling", "Make an item"));
    // Type 3 is the accessory. It is made from a model uploaded earlier and not from a picture, so
    // choosing it makes the form fetch ann's uploaded models.
    screen->store.sell.makeType = 3;
    ASSERT_TRUE(frameUntil([&] { return screen->store.uploadedLoaded; }));
    ASSERT_EQ(screen->store.uploadedAccessories.size(), 1u);
    frame();
    ASSERT_TRUE(click("##create", "##accessory"));
    ASSERT_TRUE(frameUntil([&] { return drawn("##Combo"); }));
    // The list of a combo box is a window of its own, and Dear ImGui adds a number to its name.
    // The click therefore uses the name of the window found, not the "##Combo" it was searched by.
    ImGuiWindow* combo = shownWindow("##Combo");
    ASSERT_TRUE(click(combo->Name, "Crown", {"77"}));
    EXPECT_EQ(screen->store.sell.makeAccessoryId, 77);
    EXPECT_EQ(screen->store.sell.makeName, "Crown");
    ASSERT_TRUE(click("##create", "Put it on sale"));
    // The message reads "Putting it on sale…" while the work runs, so waiting for just a text that
    // is not empty could stop too early.
    ASSERT_TRUE(frameUntil([&] { return !screen->store.itemTask.future.valid() && !screen->store.sell.sellMessage.empty() &&
                                        screen->store.sell.sellMessage != "Putting it on sale…"; }));
    EXPECT_EQ(screen->store.sell.sellMessage, "Crown is in the Marketplace.");
    EXPECT_EQ(bodiesOf("POST", "/api/items").back()["assetId"], 77);
    EXPECT_EQ(hub.requestsTo("POST", "/api/assets").size(), 0u);

    // A 5 MB picture is refused before anything is sent.
    const fs::path big = home.path() / "big.png";
    // 5 * 1024 * 1024 is 5242880 bytes, above the 4 MB limit named in the message.
    std::ofstream(big, std::ios::binary) << std::string(5 * 1024 * 1024, 'x');
    screen->store.sell.creating = true;
    screen->store.sell.makeType = 0;
    screen->store.sell.makeName = "Huge";
    screen->store.sell.makePicture = big;
    frame();
    ASSERT_TRUE(click("##create", "Put it on sale"));
    ASSERT_TRUE(frameUntil([&] { return !screen->store.itemTask.future.valid() && screen->store.sell.sellMessageIsError; }));
    EXPECT_EQ(screen->store.sell.sellMessage, "Images are limited to 4 MB");
    EXPECT_EQ(hub.requestsTo("POST", "/api/assets").size(), 0u);
}

TEST_F(StorePagesTest, NoMoreItemsTodayDisablesMakingOne) {
    // Set before the page opens, because the number left for today reaches the screen through the
    // hub's answer.
    store->itemsLeftToday = 0;
    openPage(Page::Workshop);
    ASSERT_TRUE(click("##hub", "Items for sale", {"##workshop"}));
    ASSERT_TRUE(frameUntil([&] { return screen->store.myItemsLoaded && drawn("##selling"); }));
    EXPECT_EQ(screen->store.sell.itemsLeftToday, 0);
    EXPECT_FALSE(click("##selling", "Make an item"));
    EXPECT_FALSE(screen->store.sell.creating);
    // An open form can still be closed.
    screen->store.sell.creating = true;
    frame();
    EXPECT_TRUE(click("##selling", "Cancel"));
    EXPECT_FALSE(screen->store.sell.creating);
}

TEST_F(StorePagesTest, SavingTheClothingTemplate) {
    openPage(Page::Workshop);
    const fs::path program = home.path() / "program";
    fs::create_directories(program);
    std::ofstream(program / "clothing-template.png", std::ios::binary) << "template";
    screen->settings.programFolder = program;
    std::vector<std::string> asked;
    // The dialog below holds this variable by reference, so giving it another path later changes
    // what the next save is answered with.
    std::optional<fs::path> answer = home.path() / "mine.png";
    screen->pickSaveFile = [&](SDL_Window*, std::string_view title, std::string_view proposed, std::string_view filter,
                               std::string_view patterns) {
        asked = {std::string(title), std::string(proposed), std::string(filter), std::string(patterns)};
        return answer;
    };
    ASSERT_TRUE(click("##hub", "Items for sale", {"##workshop"}));
    ASSERT_TRUE(frameUntil([&] { return drawn("##selling"); }));
    ASSERT_TRUE(click("##selling", "Save the template…"));
    EXPECT_EQ(asked, (std::vector<std::string>{"Save the clothing template", "clothing-template.png", "PNG image", "*.png"}));
    EXPECT_EQ(screen->store.sell.sellMessage, "Saved the template to " + pathToUtf8(*answer));
    EXPECT_FALSE(screen->store.sell.sellMessageIsError);
    std::ifstream in(*answer, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "template");

    // The folder does not exist, so the copy fails. The rest of the message depends on the system,
    // which is why the check below compares just its beginning; rfind with position 0 matches at
    // the start or not at all.
    answer = home.path() / "no-such-folder" / "mine.png";
    ASSERT_TRUE(click("##selling", "Save the template…"));
    EXPECT_TRUE(screen->store.sell.sellMessageIsError);
    EXPECT_EQ(screen->store.sell.sellMessage.rfind("Could not save the template: ", 0), 0u) << screen->store.sell.sellMessage;
}

TEST_F(StorePagesTest, WorkshopGamesAndOpeningAProjectInTheEditor) {
    // The space, the semicolon and the "$(id)" mean something to a shell. The path must reach the
    // editor as one unchanged argument, which would fail if the command were put together as shell
    // text.
    const fs::path project = home.path() / "My game; $(id)";
    const fs::path gone = home.path() / "Deleted";
    fs::create_directories(project);
    store->games["ann"] = {
        {{"id", 5}, {"name", "Obby"}, {"version", 3}, {"playing", 2}, {"visits", 1}, {"hosting", "official"}},
        {{"id", 8}, {"name", "Draft"}, {"version", 0}, {"visits", 0}, {"listed", false}},
    };
    // The editor is a stand-in that writes down its arguments.
    const fs::path record = home.path() / "arguments.txt";
    const fs::path editor = home.path() / "stand-in-editor";
    // The script writes the number of its arguments and then the arguments to a temporary file,
    // and renames it when done. The test waits for the final name to exist, so it cannot read a
    // half-written record.
    std::ofstream(editor) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << record.string() << ".tmp'\nmv '"
                          << record.string() << ".tmp' '" << record.string() << "'\n";
    fs::permissions(editor, fs::perms::owner_all);
    // The screen is made here instead of through openPage, so that the editor's path and the
    // recent projects are in place before signing in.
    make();
    screen->settings.editorProgram = editor;
    // The first project was opened 36 hours ago and belongs to game 5. The second points to a
    // folder that was not created, and its game id of 0 links it to none of the hub's games.
    saveRecentProjects({{project, "My game", static_cast<std::int64_t>(std::time(nullptr)) - 36 * 3600, 5},
                        {gone, "Deleted", 0, 0}});
    // The editor's publish window remembers which game the project was published as.
    std::ofstream(userDataDir() / "publish-targets.json") << json{{pathToUtf8(project), 5}}.dump();
    signInAndSettle("ann", "secret");
    screen->page = Page::Workshop;
    screen->store.loadMyGames(screen->hubClient());
    ASSERT_TRUE(frameUntil([&] { return screen->store.myGamesLoaded && drawn("##workshop-games"); }));
    ASSERT_EQ(screen->store.myGames.size(), 2u);
    ASSERT_EQ(screen->store.recentProjects.size(), 2u);
    frame();
    // A game never published cannot be played; a published one can.
    const std::string draft = childName("##workshop-games", {"8"}, "##game");
    const std::string obby = childName("##workshop-games", {"5"}, "##game");
    // Game 8 has version 0, which means that nothing has been published yet.
    EXPECT_FALSE(click(draft.c_str(), "Play"));
    EXPECT_TRUE(click(obby.c_str(), "Open project"));
    ASSERT_TRUE(frameUntil([&] { return fs::exists(record); }));
    {
        std::ifstream in(record);
        std::string count, argument;
        std::getline(in, count);
        std::getline(in, argument);
        // A count of 1 shows that the path was not split at its space, and the next check shows
        // that its characters came through unchanged.
        EXPECT_EQ(count, "1");
        EXPECT_EQ(argument, project.string());
    }
    EXPECT_EQ(screen->store.workshopMessage, "");
    // A deleted folder cannot be opened, only removed from the list.
    const std::string goneBox = childName("##workshop-games", {pathToUtf8(gone).c_str()}, "##project");
    EXPECT_FALSE(click(goneBox.c_str(), "Open in editor"));
    ASSERT_TRUE(click(goneBox.c_str(), "Remove from list"));
    ASSERT_EQ(screen->store.recentProjects.size(), 1u);
    // Removing the entry changes the saved list as well as the one on the screen, so the project
    // does not come back the next time the list is loaded.
    EXPECT_EQ(loadRecentProjects().size(), 1u);

    // An editor that cannot start says so.
    screen->settings.editorProgram = home.path() / "no-editor";
    const std::string projectBox = childName("##workshop-games", {pathToUtf8(project).c_str()}, "##project");
    ASSERT_TRUE(click(projectBox.c_str(), "Open in editor"));
    EXPECT_EQ(screen->store.workshopMessage, "Could not start the Orvane Editor");
}

}  // namespace
}  // namespace orvane
