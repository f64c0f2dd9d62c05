#pragma once
// The store pages of the hub screen without drawing: the character page's outfit and its save, the
// marketplace list with its filter, search and item window, buying, the wardrobe's inventory, the
// Workshop's games and projects, and making and selling items. The hub screen draws this state and
// hands each request a client of the signed-in user; tests drive it directly. The rules behind it
// live in player/store/.
//
// Every task carries the session generation of the owner's counter; retire() sets the running ones
// aside when the owner's session ends, so nothing of one user reaches the next.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/files/recent_projects.h"
#include "hub/hub_client.h"
#include "hub/hub_task.h"
#include "player/hub/session_state.h"
#include "player/store/item_making.h"
#include "player/store/market.h"
#include "player/store/outfit.h"
#include "player/store/workshop.h"

namespace orvane {

class StoreState {
public:
    explicit StoreState(const std::uint64_t& sessionGeneration);
    StoreState(const StoreState&) = delete;
    StoreState& operator=(const StoreState&) = delete;

    // Character page: the saved and edited outfit, the chosen body part, the save's result.
    AvatarPageState avatarPage;
    HubTask<HubProfile> saveTask;

    // Marketplace and the item window.
    std::int32_t marketType = 0;  // 0 everything, 1..4 shirts, pants, faces, accessories
    bool marketBestSelling = false;
    char marketSearch[64] = {};
    std::string marketSearched;  // the search the shown list was asked with
    double marketIdle = 0;       // seconds since the last list request
    std::vector<MarketItem> marketItems;
    std::string marketError;
    bool marketLoaded = false;
    HubTask<ItemList> marketTask;
    std::optional<MarketItem> openItem;  // the item window shows while set
    bool openItemPending = false;        // open the window's popup in the next frame
    bool buyConfirm = false;
    std::string itemMessage;
    bool itemMessageIsError = false;
    HubTask<ItemOutcome> buyTask;
    double buyItemId = 0;  // the item the running purchase is for

    // Wardrobe.
    std::vector<MarketItem> inventory;
    bool inventoryLoaded = false;
    HubTask<ItemList> inventoryTask;

    // Workshop.
    std::vector<MyGame> myGames;
    std::string myGamesMessage;
    bool myGamesLoaded = false;
    HubTask<MyGames> myGamesTask;
    std::vector<RecentProject> recentProjects;
    std::string workshopMessage;

    // Items for sale and the "Make an item" form.
    std::vector<MyItem> myItems;
    std::string myItemsError;
    bool myItemsLoaded = false;
    HubTask<MyItems> myItemsTask;
    std::unordered_map<double, std::int32_t> priceEdits;  // the price boxes, by item id
    SellState sell;
    std::vector<UploadedAccessory> uploadedAccessories;
    std::string uploadedError;
    bool uploadedLoaded = false;
    HubTask<UploadedAccessories> uploadedTask;
    HubTask<ItemOutcome> itemTask;

    // Each request starts unless one of its kind runs.
    void saveAvatar(const HubClient& client);
    // The list with the filter, the order and the search box's text.
    void loadMarket(const HubClient& client);
    // A new filter or order is asked for even while an older list request still runs.
    void reloadMarket(const HubClient& client);
    // The search box's text changed and typing settled (0.4 s); never while a list request runs.
    bool marketSearchDue() const;
    // Opens the item window for a listed item.
    void openItemWindow(const MarketItem& item);
    void buy(const HubClient& client, const MarketItem& item);
    // Puts the item on, or an accessory off, and saves the outfit.
    void wear(const HubClient& client, const MarketItem& item);
    void takeOff(const HubClient& client, double itemId);
    void loadInventory(const HubClient& client);
    // The user's published games, and the projects opened on this computer.
    void loadMyGames(const HubClient& client);
    void loadMyItems(const HubClient& client);
    void loadUploadedAccessories(const HubClient& client);
    // "Put it on sale" with the form's item, and a change of a listed item.
    void createItem(const HubClient& client);
    void updateItem(const HubClient& client, double itemId, nlohmann::json changes);

    // Starts the editor program, on a project folder when given; workshopMessage says when it
    // could not start.
    void openEditor(const std::filesystem::path& editor, const std::optional<std::filesystem::path>& folder);
    void removeProject(const std::filesystem::path& folder);
    // Copies the clothing template from templateFolder to the chosen file; the selling message says
    // how it went.
    void saveClothingTemplate(const std::filesystem::path& templateFolder, const std::filesystem::path& chosen);

    // What a frame's store step hands the owner.
    struct StoreNews {
        bool unauthorized = false;           // a request was refused: the owner ends the session
        std::optional<ItemOutcome> purchase;  // a purchase went through, with the coins now
    };
    // Advances the search timer by dt and applies every finished request; a purchase or a new item
    // asks for the lists it changed with the client.
    StoreNews poll(const HubClient& client, double dt);

    // The owner's session ends: running tasks are set aside.
    void retire();
    // Forgets every page's data of the old session.
    void clear();

    // Task bodies.
    static HubProfile putAvatar(HubClient client, nlohmann::json body);
    static ItemList fetchItems(HubClient client, std::string path);
    static ItemOutcome postBuy(HubClient client, double itemId, double price);
    static MyGames fetchMyGames(HubClient client);
    static MyItems fetchMyItems(HubClient client);
    static UploadedAccessories fetchUploadedAccessories(HubClient client);

private:
    // Last, so the tasks set aside end before the state goes.
    HubTasks tasks_;
};

}  // namespace orvane
