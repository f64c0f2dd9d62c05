/*
 * Turns the store pages' actions into hub requests and applies their answers to the page state. A
 * request method copies the client and its inputs into a task on tasks_, and the task body talks
 * to the hub and parses the answer without touching any member. Results reach the pages only in
 * poll, which the owner calls with the frame's time step and which takes each finished task and
 * writes the lists, flags and messages. When a session ends, retire sets the tasks aside and clear
 * empties the data; neither does the other's work.
 */
#include "player/hub/store_state.h"

#include <utility>
#include <system_error>

#include <fmt/format.h>

#include "engine/core/text.h"
#include "player/hub/hub_rules.h"

namespace orvane {

namespace fs = std::filesystem;

namespace {

// A task body's reading of the hub's answer: anything it throws reads as an answer not understood.
template <class T, class F>
T readGuarded(F&& read) {
    return guarded<T>(std::forward<F>(read), &failedWith<T>);
}

}  // namespace

StoreState::StoreState(const std::uint64_t& sessionGeneration) : tasks_(sessionGeneration) {}

// ---- character page ----

void StoreState::saveAvatar(const HubClient& client) {
    if (saveTask.running()) return;
    // The body is built before the task starts, so edits made to the outfit while the save runs do
    // not change what is sent.
    nlohmann::json body = avatarSaveBody(avatarPage.editedOutfit);
    avatarPage.saveMessage.clear();
    saveTask = tasks_.start<HubProfile>([client, body = std::move(body)] { return putAvatar(client, body); });
}

// Gives one of three answers: unauthorized for a 401, a failure carrying the response's error for
// other refusals, or the outfit read from the hub's reply. A reply that readOutfit throws on
// becomes a failure too.
HubProfile StoreState::putAvatar(HubClient client, nlohmann::json body) {
    return readGuarded<HubProfile>([&] {
        const HubResponse response = client.put("/api/me/avatar", body);
        HubProfile answer;
        // Tested before isSuccess, because a 401 has to reach poll as the flag that ends the
        // session and not as an ordinary error text.
        if (response.status == 401) {
            answer.unauthorized = true;
            return answer;
        }
        if (!isSuccess(response)) return failedWith<HubProfile>(response.error);
        answer.avatar = readOutfit(response.body);
        return answer;
    });
}

void StoreState::wear(const HubClient& client, const MarketItem& item) {
    // The edit comes first, since saveAvatar builds its request from editedOutfit.
    wearItem(avatarPage.editedOutfit, item);
    saveAvatar(client);
}

void StoreState::takeOff(const HubClient& client, double itemId) {
    removeAccessory(avatarPage.editedOutfit, itemId);
    saveAvatar(client);
}

// ---- marketplace and the wardrobe ----

void StoreState::loadMarket(const HubClient& client) {
    if (marketTask.running()) return;
    marketIdle = 0;
    // Notes the text being asked for before the path is built from it. From here marketSearchDue
    // compares against this text, so it stays false until the box changes again.
    marketSearched = marketSearch;
    const std::string path = marketPath(marketType, marketBestSelling, marketSearched);
    marketTask = tasks_.start<ItemList>([client, path] { return fetchItems(client, path); });
}

void StoreState::reloadMarket(const HubClient& client) {
    // Without this, loadMarket would return at its running check and the new filter would not be
    // asked for.
    tasks_.retire(marketTask);
    loadMarket(client);
}

bool StoreState::marketSearchDue() const {
    // The comparison is by text, up to the terminator of the marketSearch buffer. loadMarket sets
    // marketIdle to 0 and poll adds each frame's dt, so exactly 0.4 is not yet due.
    return marketSearched != marketSearch && marketIdle > 0.4 && !marketTask.running();
}

// Serves both the marketplace and the inventory, which differ only in the path. The path is taken
// by value, so the task owns its text.
ItemList StoreState::fetchItems(HubClient client, std::string path) {
    return readGuarded<ItemList>([&] { return readItemList(client.get(path)); });
}

void StoreState::loadInventory(const HubClient& client) {
    if (inventoryTask.running()) return;
    inventoryTask = tasks_.start<ItemList>([client] { return fetchItems(client, "/api/me/inventory"); });
}

void StoreState::openItemWindow(const MarketItem& item) {
    // Keeps a copy, so the window's item survives when poll replaces marketItems. The lines below
    // drop the confirmation and message left from the item shown before.
    openItem = item;
    openItemPending = true;
    buyConfirm = false;
    itemMessage.clear();
}

void StoreState::buy(const HubClient& client, const MarketItem& item) {
    if (buyTask.running()) return;
    itemMessage.clear();
    // Remembered apart from openItem, because the window may show another item, or none, when the
    // answer arrives; poll marks the item by this id.
    buyItemId = item.id;
    buyTask = tasks_.start<ItemOutcome>([client, id = item.id, price = item.price] { return postBuy(client, id, price); });
}

ItemOutcome StoreState::postBuy(HubClient client, double itemId, double price) {
    // Ids are doubles, and {:.0f} prints them without a decimal part: 42.0 gives
    // /api/items/42/buy.
    return readGuarded<ItemOutcome>(
        [&] { return readBuyAnswer(client.post(fmt::format("/api/items/{:.0f}/buy", itemId), buyBody(price))); });
}

// ---- workshop ----

void StoreState::loadMyGames(const HubClient& client) {
    // Read ahead of the running check, so the local project list is refreshed even while a games
    // request is under way.
    recentProjects = loadRecentProjects();
    if (myGamesTask.running()) return;
    myGamesTask = tasks_.start<MyGames>([client] { return fetchMyGames(client); });
}

MyGames StoreState::fetchMyGames(HubClient client) {
    return readGuarded<MyGames>([&] { return readMyGames(client.get("/api/me/games")); });
}

void StoreState::openEditor(const fs::path& editor, const std::optional<fs::path>& folder) {
    // A successful start also clears the message of an earlier failure.
    workshopMessage = startEditor(editor, folder) ? "" : kEditorFailedText;
}

void StoreState::removeProject(const fs::path& folder) {
    removeRecentProject(folder);
    recentProjects = loadRecentProjects();
}

// ---- making and selling ----

void StoreState::loadMyItems(const HubClient& client) {
    if (myItemsTask.running()) return;
    myItemsTask = tasks_.start<MyItems>([client] { return fetchMyItems(client); });
}

MyItems StoreState::fetchMyItems(HubClient client) {
    return readGuarded<MyItems>([&] { return readMyItems(client.get("/api/me/items")); });
}

void StoreState::loadUploadedAccessories(const HubClient& client) {
    if (uploadedTask.running()) return;
    uploadedTask = tasks_.start<UploadedAccessories>([client] { return fetchUploadedAccessories(client); });
}

UploadedAccessories StoreState::fetchUploadedAccessories(HubClient client) {
    return readGuarded<UploadedAccessories>(
        [&] { return readUploadedAccessories(client.get("/api/me/assets?type=model")); });
}

void StoreState::createItem(const HubClient& client) {
    if (itemTask.running()) return;
    // Called only once no item task runs, so the form is not touched while an earlier answer is
    // awaited. Without a body there is nothing to send and no task starts.
    std::optional<nlohmann::json> body = sell.beginMake();
    if (!body) return;
    // The task gets copies of the form's fields, so typing on does not alter the request. Type 3
    // is the accessory here, while marketType counts it as 4 because its 0 means everything.
    itemTask = tasks_.start<ItemOutcome>([client, picture = sell.makePicture, name = sell.makeName,
                                          body = std::move(*body), accessory = sell.makeType == 3] {
        return readGuarded<ItemOutcome>([&] { return postItem(client, picture, name, body, accessory); });
    });
}

void StoreState::updateItem(const HubClient& client, double itemId, nlohmann::json changes) {
    if (itemTask.running()) return;
    sell.beginChange();
    // Shares itemTask with createItem, so making and changing an item exclude each other, and poll
    // handles both answers in one place.
    itemTask = tasks_.start<ItemOutcome>([client, itemId, changes = std::move(changes)] {
        return readGuarded<ItemOutcome>([&] { return patchItem(client, itemId, changes); });
    });
}

void StoreState::saveClothingTemplate(const fs::path& templateFolder, const fs::path& chosen) {
    std::error_code error;
    // The overload with an error code reports a failed copy through error instead of throwing,
    // which lets the message below name the reason. A file already at the chosen path is replaced.
    fs::copy_file(templateFolder / "clothing-template.png", chosen, fs::copy_options::overwrite_existing, error);
    sell.sellMessageIsError = static_cast<bool>(error);
    sell.sellMessage = error ? "Could not save the template: " + error.message()
                             : "Saved the template to " + pathToUtf8(chosen);
}

// ---- answers ----

StoreState::StoreNews StoreState::poll(const HubClient& client, double dt) {
    // Returned as soon as a checked answer is unauthorized. The tasks further down are then not
    // taken in this call.
    const StoreNews refused{.unauthorized = true};
    StoreNews news;
    tasks_.sweep();
    marketIdle += dt;
    if (std::optional<HubProfile> saved = tasks_.take(saveTask)) {
        if (saved->unauthorized) return refused;
        avatarPage.saveAnswer(saved->message, saved->avatar);
    }
    if (std::optional<ItemList> list = tasks_.take(marketTask)) {
        // Set on failure as well: it means the hub has answered, not that a list came. With an
        // error the previous items stay on show.
        marketLoaded = true;
        marketError = list->message;
        if (list->message.empty()) marketItems = std::move(list->items);
    }
    if (std::optional<ItemList> owned = tasks_.take(inventoryTask)) {
        if (owned->unauthorized) return refused;
        // Unlike the marketplace, the inventory counts as loaded only after a success; a failure
        // leaves both the list and the flag as they were.
        if (owned->message.empty()) {
            inventory = std::move(owned->items);
            inventoryLoaded = true;
        }
    }
    if (std::optional<MyGames> games = tasks_.take(myGamesTask)) {
        if (games->unauthorized) return refused;
        myGamesLoaded = true;
        myGamesMessage = games->message;
        if (games->message.empty()) myGames = std::move(games->games);
    }
    if (std::optional<UploadedAccessories> uploaded = tasks_.take(uploadedTask)) {
        uploadedLoaded = true;
        uploadedError = uploaded->message;
        uploadedAccessories = std::move(uploaded->accessories);
    }
    if (std::optional<MyItems> mine = tasks_.take(myItemsTask)) {
        if (mine->unauthorized) return refused;
        myItemsLoaded = true;
        myItemsError = mine->message;
        if (mine->message.empty()) {
            myItems = std::move(mine->items);
            sell.itemsLeftToday = mine->itemsLeftToday;
            // A fresh list puts the price box of each listed item back to the hub's price, clamped
            // to the allowed range before it is stored as 32 bits.
            for (const MyItem& item : myItems) priceEdits[item.item.id] = clampPrice(static_cast<std::int64_t>(item.item.price));
        }
    }
    if (std::optional<ItemOutcome> bought = tasks_.take(buyTask)) {
        if (bought->unauthorized) return refused;
        itemMessageIsError = !bought->message.empty();
        buyConfirm = false;
        if (itemMessageIsError) {
            itemMessage = bought->message;
        } else {
            itemMessage = kBoughtText;
            // The window may have been closed meanwhile: the listed item is marked all the same.
            markBought(marketItems, openItem, buyItemId);
            // The bought item belongs in the wardrobe now. If an inventory request is already
            // running, this call starts no second one.
            loadInventory(client);
            news.purchase = std::move(bought);
        }
    }
    if (std::optional<ItemOutcome> made = tasks_.take(itemTask)) {
        if (made->unauthorized) return refused;
        bool newItem = false;
        // newItem is filled in by the call and tells a made item from a changed one. Either way
        // the user's items are asked for again and the marketplace is marked stale; only a new
        // item makes the inventory stale.
        if (sell.answer(*made, newItem)) {
            if (newItem) inventoryLoaded = false;
            loadMyItems(client);
            marketLoaded = false;
        }
    }
    return news;
}

// Covers every HubTask member of the class. A task added to the class needs its line here, or its
// answer could still be taken after the session has ended.
void StoreState::retire() {
    tasks_.retire(saveTask);
    tasks_.retire(marketTask);
    tasks_.retire(buyTask);
    tasks_.retire(inventoryTask);
    tasks_.retire(myGamesTask);
    tasks_.retire(myItemsTask);
    tasks_.retire(uploadedTask);
    tasks_.retire(itemTask);
}

// Empties data only and stops no task. recentProjects is kept, as it lists projects of this
// computer and not of the user.
void StoreState::clear() {
    avatarPage.endSession();
    marketItems.clear();
    marketLoaded = false;
    marketError.clear();
    openItem.reset();
    openItemPending = false;
    buyConfirm = false;
    itemMessage.clear();
    inventory.clear();
    inventoryLoaded = false;
    myGames.clear();
    myGamesLoaded = false;
    myGamesMessage.clear();
    myItems.clear();
    myItemsLoaded = false;
    myItemsError.clear();
    priceEdits.clear();
    // No real count is negative, so -1 stays distinct from 0 items left until poll stores the
    // hub's number.
    sell.itemsLeftToday = -1;
    sell.makingName.reset();
    sell.sellMessage.clear();
    uploadedAccessories.clear();
    uploadedError.clear();
    uploadedLoaded = false;
}

}  // namespace orvane
