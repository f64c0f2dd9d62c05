#pragma once
// The player's hub screen: the sign-in form, the top bar with the user's headshot, name and coins,
// the page tabs and pages, and the overlays (item window, profiles, reports, joining). It draws the
// hub states and turns input into their calls: the session (signing in, coins, reports), the games
// list and joining, the store pages and the social pages each keep their data and requests in an
// object of their own that knows nothing of Dear ImGui. It owns what every page shares: the asset
// source, the picture and accessory caches, the avatar thumbnails and the asset browser.
//
// The session counts the generations the other states follow: signing in or out starts a new one,
// and tasks still running for the old one are set aside (their results are dropped when they end),
// so nothing one user asked for reaches the next user's pages.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/avatar.h"
#include "hub/hub_client.h"
#include "hub/hub_session.h"
#include "hub/hub_task.h"
#include "player/hub/games_state.h"
#include "player/hub/hub_rules.h"
#include "player/hub/session_state.h"
#include "player/store/item_making.h"
#include "player/store/market.h"
#include "player/store/outfit.h"
#include "player/store/workshop.h"
#include "player/social/social_state.h"
#include "render/ui/asset_browser.h"
#include "render/ui/palette.h"

struct ImFont;
struct ImDrawList;
struct ImVec2;
struct ImVec4;
struct SDL_Window;

namespace orvane {

class AccessoryCache;
class AssetSource;
class AvatarThumbnails;
class ImageCache;
class Renderer;
class Updater;

struct HubFonts {
    ImFont* regular = nullptr;
    ImFont* semibold = nullptr;
    ImFont* black = nullptr;
};

// A button in the accent colours.
bool primaryButton(const char* label, const ImVec2& size);
// A coin at centre with radius r.
void drawCoin(ImDrawList* list, const ImVec2& centre, float r);
// A line in mutedColor; wrapped text in a colour.
void mutedText(const char* text);
void wrappedColored(const ImVec4& color, const std::string& text);

class HubScreen {
public:
    using State = SessionState::State;
    enum class Page : std::int32_t { Games = 0, Workshop, Avatar, Marketplace, Friends, Messages, Clubs };

    using GameCard = orvane::GameCard;

    using JoinRequest = orvane::JoinRequest;
    // The result of the core requests: sign-in, account creation, stored-session check, games, join
    // and report.
    using Result = HubResult;
    using JoinState = orvane::JoinState;

    // The results of the profile and ledger requests.
    using Profile = HubProfile;
    using LedgerEntry = orvane::LedgerEntry;
    using Ledger = CoinLedger;

    // A request's task and the session generation it was started for.
    template <class T>
    using Task = HubTask<T>;

    // Where installed games go; tests point it elsewhere before joining.
    struct Settings {
        std::filesystem::path gamesFolder;   // empty: the per-user folder
        std::filesystem::path assetCache;    // empty: the per-user asset cache
        std::filesystem::path editorProgram;  // empty: OrvaneEditor beside this program
        std::filesystem::path programFolder;  // empty: this program's folder (the clothing template)
    };

    // Where files are chosen: a file to open (owner, title, filter name, patterns such as
    // "*.png;*.jpg") or a file to save (owner, title, proposed name, filter name, patterns).
    // Nothing when cancelled; the buttons do nothing without a picker.
    using FilePicker = AssetBrowser::FilePicker;
    using SaveFilePicker = std::function<std::optional<std::filesystem::path>(
        SDL_Window* owner, std::string_view title, std::string_view proposedName, std::string_view filterName,
        std::string_view patterns)>;

    HubScreen(std::string hubAddress, HubFonts fonts, Renderer& renderer, SDL_Window* window);
    HubScreen(std::string hubAddress, HubFonts fonts, Renderer& renderer, SDL_Window* window, Settings settings);
    ~HubScreen();
    HubScreen(const HubScreen&) = delete;
    HubScreen& operator=(const HubScreen&) = delete;

    // The whole hub for this frame, between Dear ImGui's NewFrame and Render; a join request once,
    // when a join finished.
    std::optional<JoinRequest> draw();
    // The report dialog, drawn over the hub and, from the player's pause menu, over a game.
    void drawReport();
    void openReport(const std::string& kind, double id, const std::string& title) { session.openReport(kind, id, title); }
    void openGameReport(double id, const std::string& title) { openReport("games", id, title); }
    void openItemReport(double id, const std::string& title) { openReport("items", id, title); }
    // The notice under the top bar; the games list is asked again.
    void showNotice(const std::string& text);

    // A client with the signed-in user's authorization.
    HubClient hubClient() const { return session.client(); }
    // Ends the signed-in state (message on the sign-in form) and drops every page's data.
    void endSession(const std::string& message);
    // The top bar's "Sign out".
    void signOut();
    void loadGames();
    void join(const GameCard& card, double friendId);

    Updater* updater = nullptr;  // the update screens' source; not owned
    Settings settings;
    Page page = Page::Games;
    std::string notice;

    // Signing in, the user's session, coins, ledger and reports. First: the other states follow
    // its generation.
    SessionState session;
    // Games page and joining.
    GamesState games{session.generation};
    // Friends, messages, clubs, profiles and notifications (drawn in social_pages.cpp).
    SocialState social{session.generation};
    // The social step of the frame: timers, loads and results; a 401 signs out.
    void pollSocial();
    void drawFriendsPage();
    void drawFriendRow(const Friend& entry, float width);
    void drawConversations();
    void drawChat();
    void drawClubsPage();
    void drawClubPage();
    void drawClubEditor();
    void drawClubList(const char* heading, const std::optional<ClubList>& list, const char* emptyText);
    void drawClubIcon(ImDrawList* list, const Club& club, const ImVec2& topLeft, float side);
    void drawProfileWindow();
    void drawSocialStatus();
    // The count badge over the last drawn page tab (nothing for 0).
    void drawTabBadge(std::int32_t count);
    std::int32_t tabBadgeCount(Page tab) const;
    // A person's headshot at size pixels, or null while it is not ready.
    void* personHeadshot(const Person& person, std::int32_t size);
    // The last drawn item opens the player's profile when clicked (a hand cursor over it).
    void linkLastItemToProfile(double id, const std::string& name);
    // A name drawn as a link to the player's profile; id 0 looks the player up by name.
    void nameLink(const std::string& name, double id);
    void openProfile(double id, const std::string& name);
    void openConversation(const Person& person);
    void openClub(double id);

    // ---- Character page, wardrobe, marketplace, workshop and selling (hub_store_pages.cpp,
    // hub_workshop_pages.cpp) ----
    FilePicker pickFile;
    SaveFilePicker pickSaveFile;
    void drawAvatarPage();
    void drawWardrobe();
    void drawMarketplace();
    void drawItemTile(const MarketItem& item, float width, float height);
    void drawItemWindow();
    void drawWorkshop();
    void drawWorkshopGames();
    void drawSelling();
    void drawCreateItem();
    void saveAvatar();
    void loadMarket();
    void buy(const MarketItem& item);
    void wear(const MarketItem& item);
    void takeOff(double itemId);
    void* itemPicture(const MarketItem& item, std::int32_t size);
    void loadInventory();
    void loadMyGames();
    void loadMyItems();
    void loadUploadedAccessories();
    void createItem();
    void updateItem(double itemId, nlohmann::json changes);
    void openEditor(const std::optional<std::filesystem::path>& folder);
    void saveClothingTemplate();
    static Profile putAvatar(HubClient client, nlohmann::json body);
    static ItemList fetchItems(HubClient client, std::string path);
    static ItemOutcome postBuy(HubClient client, double itemId, double price);
    static MyGames fetchMyGames(HubClient client);
    static MyItems fetchMyItems(HubClient client);
    static UploadedAccessories fetchUploadedAccessories(HubClient client);

    // Character page: the saved and edited outfit, the chosen body part, the save's result.
    AvatarPageState avatarPage;
    Task<Profile> saveTask;
    // Marketplace and the item window.
    std::int32_t marketType = 0;
    bool marketBestSelling = false;
    char marketSearch[64] = {};
    std::string marketSearched;
    double marketIdle = 0;
    std::vector<MarketItem> marketItems;
    std::string marketError;
    bool marketLoaded = false;
    Task<ItemList> marketTask;
    std::optional<MarketItem> openItem;
    bool openItemPending = false;
    bool buyConfirm = false;
    std::string itemMessage;
    bool itemMessageIsError = false;
    Task<ItemOutcome> buyTask;
    double buyItemId = 0;  // the item the running purchase is for
    // Wardrobe.
    std::vector<MarketItem> inventory;
    bool inventoryLoaded = false;
    Task<ItemList> inventoryTask;
    // Workshop.
    std::vector<MyGame> myGames;
    std::string myGamesMessage;
    bool myGamesLoaded = false;
    Task<MyGames> myGamesTask;
    std::vector<RecentProject> recentProjects;
    std::string workshopMessage;
    // Items for sale and the "Make an item" form.
    std::vector<MyItem> myItems;
    std::string myItemsError;
    bool myItemsLoaded = false;
    Task<MyItems> myItemsTask;
    std::unordered_map<double, std::int32_t> priceEdits;
    SellState sell;
    std::vector<UploadedAccessory> uploadedAccessories;
    std::string uploadedError;
    bool uploadedLoaded = false;
    Task<UploadedAccessories> uploadedTask;
    Task<ItemOutcome> itemTask;

private:
    // The task's value when it finished for the current session; a stale one is dropped.
    template <class T>
    std::optional<T> takeCurrent(Task<T>& task) {
        return tasks_.take(task);
    }
    template <class T, class F>
    Task<T> start(F&& body) {
        return tasks_.start<T>(std::forward<F>(body));
    }
    template <class T>
    void retire(std::future<T>& future) {
        tasks_.retire(future);
    }
    // The screen's share of signing in: every page starts over, on the games page.
    void onSignedIn();
    // The screen's share of signing out: every page's data and running request is dropped.
    void clearPages();
    // The store pages' share of a new session and of endSession.
    void retireStoreTasks();
    void endStoreSession();
    void pollStore();

    void pollHome();
    bool drawUpdateRequired();
    void drawUpdateRow();
    void drawTopBar();
    void drawCoinsPopup();
    void drawPageTabs();
    void drawSignInForm();
    void drawGamesPage();
    void drawGameCard(const GameCard& card, float width, float height);
    std::optional<JoinRequest> drawJoining();
    void pushHeading();
    void pushBig();

    HubFonts fonts;
    Renderer& renderer;
    SDL_Window* window;
    std::unique_ptr<AvatarThumbnails> avatarThumbnails;
    std::unique_ptr<AssetSource> assetSource;
    std::unique_ptr<ImageCache> imageCache;
    std::unique_ptr<AccessoryCache> accessoryCache;
    AssetBrowser assetBrowser;

    // Last, so the tasks set aside end before anything else of the screen goes.
    HubTasks tasks_{session.generation};
};

}  // namespace orvane
