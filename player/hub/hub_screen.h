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

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "hub/hub_client.h"
#include "player/hub/games_state.h"
#include "player/hub/hub_rules.h"
#include "player/hub/session_state.h"
#include "player/hub/store_state.h"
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
    // Where the Workshop's file buttons choose files.
    FilePicker pickFile;
    SaveFilePicker pickSaveFile;
    Page page = Page::Games;
    std::string notice;

    // Signing in, the user's session, coins, ledger and reports. First: the other states follow
    // its generation.
    SessionState session;
    // Games page and joining.
    GamesState games{session.generation};
    // Friends, messages, clubs, profiles and notifications (drawn in social_pages.cpp).
    SocialState social{session.generation};
    // Character page, marketplace, workshop and selling (drawn in hub_store_pages.cpp and
    // hub_workshop_pages.cpp).
    StoreState store{session.generation};
    // The count badge a page tab shows (0: none).
    std::int32_t tabBadgeCount(Page tab) const;
    // A person's headshot at size pixels, or null while it is not ready.
    void* personHeadshot(const Person& person, std::int32_t size);
    void openProfile(double id, const std::string& name);
    void openConversation(const Person& person);

private:
    // The screen's share of signing in: every page starts over, on the games page.
    void onSignedIn();
    // The screen's share of signing out: every page's data and running request is dropped.
    void clearPages();
    // The store step of the frame: a purchase sets the coins, a 401 signs out.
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

    // Character page, wardrobe, marketplace, workshop and selling (hub_store_pages.cpp,
    // hub_workshop_pages.cpp).
    void drawAvatarPage();
    void drawWardrobe();
    void drawMarketplace();
    void drawItemTile(const MarketItem& item, float width, float height);
    void drawItemWindow();
    void drawWorkshop();
    void drawWorkshopGames();
    void drawSelling();
    void drawCreateItem();
    // An item's picture: the user's avatar wearing it, or null while it is not ready.
    void* itemPicture(const MarketItem& item, std::int32_t size);
    void openEditor(const std::optional<std::filesystem::path>& folder);
    void saveClothingTemplate();

    // Friends, messages, clubs, profiles and notifications (social_pages.cpp).
    // The social step of the frame: timers, loads and results; a 401 signs out.
    void pollSocial();
    void drawFriendsPage();
    void drawFriendRow(const Friend& entry, float width);
    void drawConversations();
    void drawChat();
    void drawClubsPage();
    void drawClubPage();
    void drawClubHeader(const Club& club, bool manager, bool busy, float space, float f);
    void drawClubWall(const ClubPage& clubPage, bool manager, bool busy, float space, float f);
    void drawClubMembers(const ClubPage& clubPage, bool busy, float f);
    void drawClubEditor();
    void drawClubList(const char* heading, const std::optional<ClubList>& list, const char* emptyText);
    void drawClubIcon(ImDrawList* list, const Club& club, const ImVec2& topLeft, float side);
    void drawProfileWindow();
    void drawProfile(const UserProfile& profile, float f, std::function<void()>& deferred, bool& close);
    void drawProfileActions(const UserProfile& profile, std::function<void()>& deferred, bool& close);
    void drawProfileAbout(const UserProfile& profile, bool busy, float f);
    void drawProfileClubs(const UserProfile& profile, float f, bool& close);
    void drawProfileGames(const UserProfile& profile, std::function<void()>& deferred);
    void drawSocialStatus();
    // The count badge over the last drawn page tab (nothing for 0).
    void drawTabBadge(std::int32_t count);
    // The last drawn item opens the player's profile when clicked (a hand cursor over it).
    void linkLastItemToProfile(double id, const std::string& name);
    // A name drawn as a link to the player's profile; id 0 looks the player up by name.
    void nameLink(const std::string& name, double id);
    void openClub(double id);

    HubFonts fonts;
    Renderer& renderer;
    SDL_Window* window;
    std::unique_ptr<AvatarThumbnails> avatarThumbnails;
    std::unique_ptr<AssetSource> assetSource;
    std::unique_ptr<ImageCache> imageCache;
    std::unique_ptr<AccessoryCache> accessoryCache;
    AssetBrowser assetBrowser;
};

}  // namespace orvane
