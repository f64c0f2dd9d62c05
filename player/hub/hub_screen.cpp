/*
 * Draws the whole hub interface with ImGui, one call of draw() per frame, and hands back a join
 * request when a game is ready to be entered. Each frame first collects the results of background
 * work, then draws the top bar and the current page, then the separate windows, and last the
 * joining overlay, whose result is what draw() returns. The session, games, store and social
 * members hold the shared state: widgets edit it or start a load, and a poll in a later frame
 * picks up the answer. Signing out, ending the session and a sign-out reported by the account poll
 * all go through clearPages(), so one account's data is not left on screen for the next.
 */
#include "player/hub/hub_screen.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

#include <fmt/format.h>
#include <imgui.h>

#include "engine/files/avatar.h"
#include "engine/files/installed_games.h"
#include "hub/asset_source.h"
#include "hub/updater.h"
#include "player/hub/avatar_thumbnails.h"
#include "render/accessory_cache.h"
#include "render/image_cache.h"

namespace orvane {

namespace {

// Indexed from 0, while session.birthMonth counts from 1, so readers subtract one: month 3 is
// kMonths[2], "March".
constexpr const char* kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
// localtime_r fills a local struct instead of the static buffer that localtime shares between
// threads. tm_year counts from 1900, so 125 gives 2025.
int currentLocalYear() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return parts.tm_year + 1900;
}

}  // namespace

// TextUnformatted does not parse format codes, so a percent sign in the text is shown as it is.
void mutedText(const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, mutedColor);
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

// A wrap position of 0 means the right edge of the window's content area. The wrap position and
// the colour sit on separate ImGui stacks, and each needs its own pop.
void wrappedColored(const ImVec4& color, const std::string& text) {
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

// The three pushed colours are popped together, so the count given to PopStyleColor must change if
// a colour is added or removed. The size follows ImGui's rules: 0 fits the label, and -FLT_MIN
// stretches to the right edge.
bool primaryButton(const char* label, const ImVec2& size) {
    ImGui::PushStyleColor(ImGuiCol_Button, accentColor);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.38f, 0.64f, 1.0f, 1));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.2f, 0.46f, 0.86f, 1));
    const bool pressed = ImGui::Button(label, size);
    ImGui::PopStyleColor(3);
    return pressed;
}

// Paints straight into the draw list and takes no layout space, so callers must leave room for it.
// The inner ring scales with the radius: for r = 10 it has radius 6.8 and thickness 1.6.
void drawCoin(ImDrawList* list, const ImVec2& centre, float r) {
    list->AddCircleFilled(centre, r, ImGui::ColorConvertFloat4ToU32(coinColor));
    list->AddCircle(centre, 0.68f * r, IM_COL32(176, 120, 20, 255), 0, 0.16f * r);
}

HubScreen::HubScreen(std::string address, HubFonts fonts_, Renderer& renderer_, SDL_Window* window_)
    : HubScreen(std::move(address), fonts_, renderer_, window_, Settings{}) {}

HubScreen::HubScreen(std::string address, HubFonts fonts_, Renderer& renderer_, SDL_Window* window_,
                     Settings settings_)
    : settings(std::move(settings_)), session(std::move(address)), fonts(fonts_), renderer(renderer_), window(window_) {
    // Only empty folders get a default, so paths given by the caller are kept. This must come
    // before the asset source is built, because that takes the cache folder.
    if (settings.gamesFolder.empty()) settings.gamesFolder = gamesFolder();
    if (settings.assetCache.empty()) settings.assetCache = assetCacheFolder();
    // Reads the address back from the session because the constructor's own argument has already
    // been moved from. Each object built below is handed raw pointers to earlier ones, so the
    // order of these four lines matters.
    assetSource = std::make_unique<AssetSource>(session.hubAddress, std::filesystem::path(), settings.assetCache);
    imageCache = std::make_unique<ImageCache>(&renderer, assetSource.get());
    accessoryCache = std::make_unique<AccessoryCache>(assetSource.get());
    avatarThumbnails = std::make_unique<AvatarThumbnails>(renderer, imageCache.get(), accessoryCache.get());
}

// Stops a running join first, then frees the objects in reverse order of their dependencies. The
// thumbnails were given pointers to both caches, and both caches were given a pointer to the asset
// source, which is left for member destruction after this body.
HubScreen::~HubScreen() {
    games.cancelJoin();
    avatarThumbnails.reset();
    imageCache.reset();
    accessoryCache.reset();
}

// Runs from draw() in the frame where the session reports a finished sign-in. It returns to the
// Games page and starts a fresh load there.
void HubScreen::onSignedIn() {
    // Tasks of the old session finish on their own; nothing of theirs is applied.
    games.retire();
    store.retire();
    social.clear();
    page = Page::Games;
    loadGames();
    assetBrowser.reset();
}

// For a session that ends without the player asking, such as a failed join that calls for signing
// out. The message goes to the session; signOut() is the variant without one.
void HubScreen::endSession(const std::string& message) {
    session.end(message);
    clearPages();
}

void HubScreen::signOut() {
    session.signOut();
    clearPages();
}

// Tasks are retired before the data is cleared, so that a load still running for the old account
// cannot fill the emptied pages again.
void HubScreen::clearPages() {
    games.retire();
    store.retire();
    games.clear();
    assetBrowser.reset();
    store.clear();
    social.clear();
}

// Holds one notice at a time, so a new text replaces the old one. It stays under the top bar until
// the player presses Dismiss. The game list is reloaded as well, if someone is signed in.
void HubScreen::showNotice(const std::string& text) {
    notice = text;
    loadGames();
}

// ---- games ----

void HubScreen::loadGames() {
    // Every reload of the list comes through here, so the check on the state keeps timers, notices
    // and buttons from asking for games without a session.
    if (session.state == State::SignedIn) games.load(hubClient());
}

// The games folder comes from the settings, where the constructor has made sure of a default. Game
// cards pass 0 as friendId.
void HubScreen::join(const GameCard& card, double friendId) {
    games.join(hubClient(), card, friendId, settings.gamesFolder);
}

// Polls the running join and has three ways out. A finished request is returned at once without
// drawing; a sign-out message ends the session; otherwise the overlay is drawn for as long as
// games.joining is set, and nothing is returned.
std::optional<HubScreen::JoinRequest> HubScreen::drawJoining() {
    std::optional<std::string> signOut;
    if (std::optional<JoinRequest> request = games.pollJoin(signOut)) return request;
    if (signOut) {
        endSession(*signOut);
        return std::nullopt;
    }
    if (!games.joining) return std::nullopt;
    const float f = ImGui::GetFontSize();
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::GetForegroundDrawList()->AddRectFilled(viewport->Pos,
                                                  ImVec2(viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y),
                                                  IM_COL32(0, 0, 0, 140));
    // The pivot of 0.5, 0.5 puts the middle of the window, not its corner, on the viewport's
    // centre. It is applied every frame, so the window stays centred while its height of 0 fits
    // itself to the changing text.
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(22 * f, 0));
    ImGui::SetNextWindowFocus();
    if (ImGui::Begin("##joining", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                         ImGuiWindowFlags_NoSavedSettings)) {
        pushHeading();
        // The name is read before the buttons below, since those may end the join. Nothing after
        // them in this function touches games.joining.
        ImGui::TextUnformatted(games.joining->name.c_str());
        ImGui::PopFont();
        ImGui::Spacing();
        // An error takes precedence over progress: the overlay then stays up with OK until the
        // player has dismissed it, instead of vanishing with the failed join.
        if (!games.joinError.empty()) {
            wrappedColored(errorColor, games.joinError);
            ImGui::Spacing();
            if (ImGui::Button("OK", ImVec2(-FLT_MIN, 0))) games.dismissJoin();
        } else if (games.joinState) {
            mutedText(games.joinStatus().c_str());
            ImGui::Spacing();
            if (ImGui::Button("Cancel", ImVec2(-FLT_MIN, 0))) games.cancelJoin();
        }
    }
    ImGui::End();
    return std::nullopt;
}

// ---- coins ----

void HubScreen::pollHome() {
    // The frame time is passed on so the session can pace its own account checks.
    SessionState::AccountNews news = session.pollAccount(ImGui::GetIO().DeltaTime);
    // Returns before the outfit is looked at, so news that arrives together with a sign-out is not
    // written into the store that was just cleared.
    if (news.signedOut) return clearPages();
    if (news.outfit) store.avatarPage.profileOutfit(*news.outfit);
}

// ---- reports ----

void HubScreen::drawReport() {
    // Draws the report dialog while session.reportOpen is set. The session holds the chosen
    // reason, the details and the status, so the dialog can be rebuilt from nothing each frame.
    if (!session.reportOpen) return;
    const float f = ImGui::GetFontSize();
    const char* title = reportTitleFor(session.reportKind);
    // The popup is opened here and not where Report was pressed, because ImGui ties a popup to the
    // ID stack at the time of OpenPopup. A card's button sits inside child windows, where
    // BeginPopupModal below would not find it. The flag is cleared so that this happens once per
    // report.
    if (session.reportPopupPending) {
        ImGui::OpenPopup(title);
        session.reportPopupPending = false;
    }
    session.pollReport();
    // Read after pollReport(), so a send that was collected in this frame no longer counts as
    // running and the button wakes up at once.
    const bool sending = session.reportTask.future.valid();
    ImGui::SetNextWindowSize(ImVec2(28 * f, 0));
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImVec4 background = ImGui::GetStyle().Colors[ImGuiCol_PopupBg];
    // Forces the background to be opaque, whatever alpha the style uses for popups. The colour is
    // only needed while the window begins, so it is popped straight afterwards.
    background.w = 1;
    ImGui::PushStyleColor(ImGuiCol_PopupBg, background);
    bool open = true;
    const bool shown =
        ImGui::BeginPopupModal(title, &open, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleColor();
    // ImGui no longer shows the popup, so the session's flag is brought in line with it. EndPopup
    // must not be called on this path.
    if (!shown) {
        session.closeReport();
        return;
    }
    pushHeading();
    ImGui::TextWrapped("%s", session.reportTitle.c_str());
    ImGui::PopFont();
    ImGui::Spacing();
    bool close = false;
    // Before sending, the status is an error shown in red above the buttons. Once reportSent is
    // set, the same field holds the closing message.
    if (!session.reportSent) {
        mutedText("What is wrong with it?");
        for (int i = 0; i < static_cast<int>(std::size(kReportReasons)); ++i) {
            if (ImGui::RadioButton(kReportReasons[i].label, session.reportReason == i)) session.reportReason = i;
        }
        ImGui::Spacing();
        mutedText("Anything moderators should know (optional)");
        ImGui::InputTextMultiline("##details", session.reportDetails, sizeof session.reportDetails, ImVec2(-FLT_MIN, 5 * f));
        if (!session.reportStatus.empty()) wrappedColored(errorColor, session.reportStatus);
        ImGui::Spacing();
        // A negative reason means none has been picked yet. Send is blocked until there is one and
        // while a report is on its way, which prevents sending twice; Cancel lies outside the
        // block and keeps working.
        ImGui::BeginDisabled(session.reportReason < 0 || sending);
        if (primaryButton(sending ? "Sending…" : "Send report", ImVec2(ImGui::GetContentRegionAvail().x - 6 * f, 0))) {
            session.sendReport();
        }
        ImGui::EndDisabled();
        ImGui::SameLine();
        close = ImGui::Button("Cancel", ImVec2(-FLT_MIN, 0));
    } else {
        ImGui::TextWrapped("%s", session.reportStatus.c_str());
        ImGui::Spacing();
        close = ImGui::Button("Close", ImVec2(-FLT_MIN, 0));
    }
    // The Cancel or Close button and the title bar's cross end up in the same place. Both ImGui's
    // popup and the session's report have to be closed.
    if (close || !open) {
        ImGui::CloseCurrentPopup();
        session.closeReport();
    }
    ImGui::EndPopup();
}

// ---- the frame ----

void HubScreen::pushHeading() { ImGui::PushFont(fonts.semibold, 21.0f); }
// Like pushHeading(), this leaves a font on ImGui's stack, so the caller must call
// ImGui::PopFont() once its text is drawn.
void HubScreen::pushBig() { ImGui::PushFont(fonts.black, 30.0f); }

std::optional<HubScreen::JoinRequest> HubScreen::draw() {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    // The hub fills the work area, and NoBringToFrontOnFocus keeps a click on it from covering the
    // item and profile windows.
    ImGui::Begin("##hub", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    // Sign-in is polled first, so a new session's pages are reset before the other polls run. All
    // polls come before any drawing, so the frame shows their results.
    if (session.pollSignIn()) onSignedIn();
    games.poll();
    pollHome();
    pollStore();
    pollSocial();
    drawTopBar();
    // The state is read after the top bar has been drawn, since its Sign out button may just have
    // changed it.
    switch (session.state) {
    case State::SigningIn: {
        const float f = ImGui::GetFontSize();
        ImGui::SetCursorPos(ImVec2(f, 5 * f));
        mutedText("Signing in…");
        break;
    }
    case State::SignedOut:
        // An update that is required takes the place of the sign-in form. When it is only offered,
        // the call draws a banner, returns false and the form follows below it.
        if (!drawUpdateRequired()) drawSignInForm();
        break;
    case State::SignedIn:
        if (drawUpdateRequired()) break;
        drawPageTabs();
        switch (page) {
        case Page::Games: drawGamesPage(); break;
        case Page::Workshop: drawWorkshop(); break;
        case Page::Avatar: drawAvatarPage(); break;
        case Page::Marketplace: drawMarketplace(); break;
        case Page::Friends: drawFriendsPage(); break;
        case Page::Messages: drawConversations(); break;
        case Page::Clubs: drawClubsPage(); break;
        // The other pages are drawn by their own parts of the screen as they are added.
        default: break;
        }
        break;
    }
    ImGui::End();
    // Checked again because the page drawn above may have ended the session. These windows come
    // after End(), so they are windows of their own and not part of the hub's layout.
    if (session.state == State::SignedIn) drawItemWindow();
    drawProfileWindow();
    drawReport();
    return drawJoining();
}

// Returns true only when it has drawn the notice that replaces the page. An optional update may
// draw a banner but still returns false, so the caller carries on with the page.
bool HubScreen::drawUpdateRequired() {
    if (!updater || !updater->release) return false;
    const float f = ImGui::GetFontSize();
    const ReleaseInfo& release = *updater->release;
    if (updater->lastCheckState == 4) {
        const float width = std::min(ImGui::GetContentRegionAvail().x, 30 * f);
        // Centres the box, and the lower bound of 0 keeps it on screen in a narrow window. With a
        // window 1000 wide and a box of 480 it starts at 260.
        ImGui::SetCursorPos(ImVec2(std::max(0.0f, (ImGui::GetWindowWidth() - width) / 2), 6 * f));
        ImGui::BeginChild("##required", ImVec2(width, 0),
                          ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_AutoResizeY);
        pushHeading();
        ImGui::TextUnformatted("Orvane needs an update");
        ImGui::PopFont();
        wrappedColored(mutedColor, fmt::format("Orvane {} can't play games any more. Update to {} to keep playing.",
                                               kPlayerVersion, release.version));
        if (!release.notes.empty()) ImGui::TextWrapped("%s", release.notes.c_str());
        ImGui::Spacing();
        drawUpdateRow();
        ImGui::EndChild();
        return true;
    }
    // Copied once so that all four comparisons see the same value. drawUpdateRow() takes its own
    // reading and picks the progress bar, the installer text or the button from it.
    const std::int32_t s = updater->state;
    if (s == 3 || s == 5 || s == 6 || s == 7) {
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.13f, 0.22f, 0.38f, 1));
        ImGui::BeginChild("##update", ImVec2(0, 0), ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_AutoResizeY);
        const bool notes = !release.notes.empty();
        ImGui::TextWrapped("Orvane %s is out%s%s", release.version.c_str(), notes ? ": " : ".",
                           notes ? release.notes.c_str() : "");
        drawUpdateRow();
        ImGui::EndChild();
        ImGui::PopStyleColor();
        ImGui::Spacing();
    }
    return false;
}

// The caller must have checked that updater exists, as drawUpdateRequired() does. State 7 shares
// the button branch with the remaining states, but puts the updater's message above it and turns
// the label into "Try again".
void HubScreen::drawUpdateRow() {
    const std::int32_t s = updater->state;
    if (s == 5) {
        ImGui::ProgressBar(updater->progress.load(), ImVec2(-FLT_MIN, 0), "Downloading the update…");
    } else if (s == 6) {
        mutedText("Starting the installer…");
    } else {
        if (s == 7) wrappedColored(errorColor, updater->message);
        if (primaryButton(s == 7 ? "Try again" : "Update now", ImVec2(0, 0))) updater->install();
        ImGui::SameLine();
        mutedText("Orvane closes, updates and opens again.");
    }
}

void HubScreen::drawTopBar() {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float f = ImGui::GetFontSize();
    pushBig();
    ImGui::TextUnformatted("Orvane");
    // The title's rectangle is saved at once, because the last item changes with the next widget.
    // The headshot and the name are centred on this line although their heights differ.
    const float lineTop = ImGui::GetItemRectMin().y;
    const float lineHeight = ImGui::GetItemRectSize().y;
    ImGui::PopFont();
    if (session.state == State::SignedIn && !session.user.token.empty()) {
        const float d = std::round(2.1f * f);
        // The six spaces leave room for the coin that is painted over the button later. The part
        // after ## is not shown, and the measurement below is told to leave it out.
        const std::string coinsLabel = fmt::format("      {}##coins", session.coins ? formatCount(*session.coins) : "…");
        const float coinsWidth = ImGui::CalcTextSize(coinsLabel.c_str(), nullptr, true).x;
        const float nameWidth = ImGui::CalcTextSize(session.user.name.c_str()).x;
        const float signOutWidth = ImGui::CalcTextSize("Sign out").x;
        // The group is measured in advance so it can be right-aligned: four items, frame padding
        // on both sides of the two buttons, and three gaps. With a name of 80, a disc of 34,
        // labels of 60 and 50, and padding and spacing of 8, that is 80 + 34 + 76 + 66 + 24 = 280.
        // In a window 1000 wide it starts at 1000 - 280 - 8 = 712.
        const float groupWidth = nameWidth + d + (2 * style.FramePadding.x + coinsWidth) +
                                 (2 * style.FramePadding.x + signOutWidth) + 3 * style.ItemSpacing.x;
        ImGui::SameLine(std::max(0.0f, ImGui::GetWindowWidth() - groupWidth - style.WindowPadding.x));
        ImGui::BeginGroup();
        // The headshot, a disc centred on the name's line.
        const float x = ImGui::GetCursorPosX();
        ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, lineTop + (lineHeight - d) / 2));
        if (ImGui::InvisibleButton("##headshot", ImVec2(d, d))) page = Page::Avatar;
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Your character");
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        const ImVec2 centre((min.x + max.x) / 2, (min.y + max.y) / 2);
        ImDrawList* list = ImGui::GetWindowDrawList();
        // The headshot is asked for at twice its drawn size. Until the saved outfit is known, or
        // while no picture comes back, a plain disc is drawn instead.
        void* picture = store.avatarPage.outfitKnown
                            ? avatarThumbnails->ownHeadshot(store.avatarPage.savedOutfit.look, static_cast<std::int32_t>(2 * d))
                            : nullptr;
        if (picture) {
            // Rounding by half the width turns the square picture into a disc.
            list->AddImageRounded(static_cast<ImTextureID>(reinterpret_cast<std::uintptr_t>(picture)), min, max, ImVec2(0, 0),
                                  ImVec2(1, 1), IM_COL32_WHITE, d / 2);
        } else {
            list->AddCircleFilled(centre, d / 2, ImGui::ColorConvertFloat4ToU32(panelColor));
        }
        list->AddCircle(centre, d / 2, IM_COL32(255, 255, 255, 60), 0, 1.5f);
        (void)x;
        ImGui::SameLine();
        ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, lineTop + (lineHeight - ImGui::GetFrameHeight()) / 2));
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(session.user.name.c_str());
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Your profile");
        // Works on the last item, so it has to stay directly behind the name, before another
        // widget is submitted.
        linkLastItemToProfile(0, session.user.name);
        ImGui::SameLine();
        if (ImGui::Button(coinsLabel.c_str())) {
            ImGui::OpenPopup("##coins-popup");
            session.loadLedger();
        }
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Coins");
        const float r = 0.42f * f;
        // Placed from the rectangle of the Coins button, so it must run before the next item. It
        // lands on the blank space at the start of the label.
        drawCoin(list, ImVec2(ImGui::GetItemRectMin().x + style.FramePadding.x + r,
                              ImGui::GetItemRectMin().y + ImGui::GetFrameHeight() / 2),
                 r);
        drawCoinsPopup();
        ImGui::SameLine();
        const bool signOutPressed = ImGui::Button("Sign out");
        ImGui::EndGroup();
        // The press is only acted on after EndGroup(), when the widgets that read the user's name,
        // coins and outfit are done.
        if (signOutPressed) signOut();
    }
    ImGui::Separator();
    ImGui::Spacing();
    if (!notice.empty()) {
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.30f, 0.20f, 0.12f, 1));
        ImGui::BeginChild("##notice", ImVec2(0, 0), ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_AutoResizeY);
        ImGui::TextUnformatted(notice.c_str());
        ImGui::SameLine(std::max(0.0f, ImGui::GetWindowWidth() - 4 * f));
        if (ImGui::SmallButton("Dismiss")) notice.clear();
        ImGui::EndChild();
        ImGui::PopStyleColor();
        ImGui::Spacing();
    }
}

// Opened by the Coins button, which also starts loading the ledger. The list then shows the first
// case that applies: still loading, an error, no entries, or the table.
void HubScreen::drawCoinsPopup() {
    const float f = ImGui::GetFontSize();
    ImGui::SetNextWindowSize(ImVec2(22 * f, 0));
    if (!ImGui::BeginPopup("##coins-popup")) return;
    pushHeading();
    ImGui::Text("%s Coins", session.coins ? formatCount(*session.coins).c_str() : "…");
    ImGui::PopFont();
    wrappedColored(mutedColor, "Every account gets 100 free Coins a day to spend in the Marketplace. Coins can't be "
                               "bought or cashed out.");
    if (session.heldCoins > 0) {
        wrappedColored(mutedColor, fmt::format("{} of them are from sales in the last week, on hold until a week has passed.",
                                               formatCount(session.heldCoins)));
    }
    if (!session.dailyReason.empty()) wrappedColored(coinColor, session.dailyReason + ".");
    ImGui::Separator();
    if (!session.ledgerLoaded) {
        mutedText("Loading…");
    } else if (!session.ledgerError.empty()) {
        wrappedColored(errorColor, session.ledgerError);
    } else if (session.ledgerEntries.empty()) {
        mutedText("No Coins yet.");
    } else {
        const float row = 2 * ImGui::GetStyle().CellPadding.y + ImGui::GetTextLineHeight();
        // Shows up to ten rows and scrolls beyond that. With a cell padding of 2 and a line height
        // of 16 a row is 20, so 25 entries give 10 * 20 + 2 = 202.
        const float height = static_cast<float>(std::min<std::size_t>(session.ledgerEntries.size(), 10)) * row + 2;
        if (ImGui::BeginTable("##ledger", 3, ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_ScrollY,
                              ImVec2(0, height))) {
            for (const LedgerEntry& entry : session.ledgerEntries) {
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                // Zero counts as a gain and gets a plus sign. For negative amounts no sign is
                // added here; it is left to formatCount().
                const bool gain = entry.amount >= 0;
                ImGui::TextColored(gain ? successColor : errorColor, "%s%s", gain ? "+" : "",
                                   formatCount(entry.amount).c_str());
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(entry.note.c_str());
                ImGui::TableNextColumn();
                ImGui::TextColored(mutedColor, "%s%s", entry.date.c_str(), entry.onHold ? " (on hold)" : "");
            }
            ImGui::EndTable();
        }
    }
    ImGui::EndPopup();
}

// Draws the row of tabs and, on a click that changes the page, starts the loads that page needs.
// Games has none here, because its page reloads through its own timer and buttons.
void HubScreen::drawPageTabs() {
    static constexpr std::pair<const char*, Page> tabs[] = {
        {"Games", Page::Games},       {"Workshop", Page::Workshop}, {"Character", Page::Avatar},
        {"Marketplace", Page::Marketplace}, {"Friends", Page::Friends}, {"Messages", Page::Messages},
        {"Clubs", Page::Clubs},
    };
    const float f = ImGui::GetFontSize();
    pushHeading();
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(1, 1, 1, 0.06f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(1, 1, 1, 0.10f));
    for (std::size_t i = 0; i < std::size(tabs); ++i) {
        if (i > 0) ImGui::SameLine();
        // Taken before the click is handled, so for the frame of the click the old tab still has
        // the highlight; the new one gets it in the next frame.
        const bool current = page == tabs[i].second;
        ImGui::PushStyleColor(ImGuiCol_Text, current ? ImVec4(1, 1, 1, 1) : mutedColor);
        if (ImGui::Button(tabs[i].first) && !current) {
            page = tabs[i].second;
            // Clears the last social message on each change of tab, so it does not turn up on a
            // page it has nothing to do with.
            social.status.clear();
            switch (page) {
            case Page::Workshop:
                store.loadMyGames(hubClient());
                store.loadMyItems(hubClient());
                break;
            case Page::Avatar: store.loadInventory(hubClient()); break;
            case Page::Marketplace: store.loadMarket(hubClient()); break;
            case Page::Friends: social.loadFriends(); break;
            case Page::Messages:
                social.loadInbox();
                social.loadFriends();
                break;
            case Page::Clubs: social.loadClubs(); break;
            default: break;
            }
        }
        ImGui::PopStyleColor();
        drawTabBadge(tabBadgeCount(tabs[i].second));
        if (current) {
            // The underline follows the last item's rectangle. If drawTabBadge() submitted an item
            // of its own, the line would move under the badge.
            const ImVec2 min = ImGui::GetItemRectMin();
            const ImVec2 max = ImGui::GetItemRectMax();
            ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(min.x + 4, max.y - 3), ImVec2(max.x - 4, max.y),
                                                      ImGui::ColorConvertFloat4ToU32(accentColor), 1.5f);
        }
    }
    ImGui::PopStyleColor(3);
    ImGui::PopFont();
    if (session.dailyNoteTime > 0 && !session.dailyNote.empty()) {
        const float noteWidth = ImGui::CalcTextSize(session.dailyNote.c_str()).x;
        // Measured after PopFont(), so the width is that of the normal font the note is drawn in.
        // The 1.4 em cover the coin and its gap: the text starts 1.2 em in, which leaves 0.2 em
        // free at the right.
        const float startX = ImGui::GetWindowWidth() - (1.4f * f + noteWidth) - ImGui::GetStyle().WindowPadding.x;
        ImGui::SameLine(startX);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        drawCoin(ImGui::GetWindowDrawList(), ImVec2(at.x + 0.38f * f, at.y + ImGui::GetFrameHeight() / 2), 0.38f * f);
        ImGui::SetCursorPosX(startX + 1.2f * f);
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(successColor, "%s", session.dailyNote.c_str());
    }
    ImGui::Spacing();
}

// ---- sign-in form ----

void HubScreen::drawSignInForm() {
    const float f = ImGui::GetFontSize();
    const float w = 22 * f;
    const float x = std::max(f, (ImGui::GetWindowWidth() - w) / 2);
    // Starts at 18% of the window's height, or lower if the cursor is already past that, so the
    // form does not overlap an update banner above it.
    ImGui::SetCursorPos(ImVec2(x, std::max(0.18f * ImGui::GetWindowHeight(), ImGui::GetCursorPosY())));
    ImGui::BeginChild("##signin", ImVec2(w, 0),
                      ImGuiChildFlags_Borders | ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_AutoResizeY);
    pushHeading();
    ImGui::TextUnformatted(session.createAccount ? "Create your account" : "Sign in");
    ImGui::PopFont();
    mutedText(session.createAccount ? "Pick a name other players will see." : "Welcome back.");
    ImGui::Spacing();
    const bool busy = session.sessionTask.running();
    ImGui::BeginDisabled(busy);
    bool submit = false;
    ImGui::SetNextItemWidth(-FLT_MIN);
    // Uses |= and not ||, because a short circuit would skip drawing the later fields in the frame
    // where Enter is pressed.
    submit |= ImGui::InputTextWithHint("##name", "Name", session.nameText, sizeof session.nameText, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SetNextItemWidth(-FLT_MIN);
    submit |= ImGui::InputTextWithHint("##password", "Password", session.passwordText, sizeof session.passwordText,
                                       ImGuiInputTextFlags_Password | ImGuiInputTextFlags_EnterReturnsTrue);
    if (session.createAccount) {
        if (session.inviteOnly) {
            ImGui::SetNextItemWidth(-FLT_MIN);
            submit |= ImGui::InputTextWithHint("##invite", "Invite code (Orvane is invite-only for now)", session.inviteCodeText,
                                               sizeof session.inviteCodeText, ImGuiInputTextFlags_EnterReturnsTrue);
        }
        ImGui::Spacing();
        wrappedColored(mutedColor, "Birthday (you must be 18 or older; it is not stored)");
        // A third of the row after two gaps. Month takes 1.2 and day 0.8 of it, so the year is
        // left with one full share: in a row of 320 with gaps of 8 that is about 122, 81 and 101.
        const float a = (ImGui::GetContentRegionAvail().x - 2 * ImGui::GetStyle().ItemSpacing.x) / 3;
        ImGui::SetNextItemWidth(1.2f * a);
        // A value of 0 means not chosen yet and shows the placeholder. The test also keeps the
        // index from becoming -1.
        if (ImGui::BeginCombo("##month", session.birthMonth > 0 ? kMonths[session.birthMonth - 1] : "Month")) {
            for (int m = 1; m <= 12; ++m) {
                if (ImGui::Selectable(kMonths[m - 1], session.birthMonth == m)) session.birthMonth = m;
            }
            ImGui::EndCombo();
        }
        ImGui::SameLine();
        ImGui::SetNextItemWidth(0.8f * a);
        const std::string dayPreview = session.birthDay > 0 ? std::to_string(session.birthDay) : "Day";
        if (ImGui::BeginCombo("##day", dayPreview.c_str())) {
            for (int d = 1; d <= 31; ++d) {
                if (ImGui::Selectable(std::to_string(d).c_str(), session.birthDay == d)) session.birthDay = d;
            }
            ImGui::EndCombo();
        }
        ImGui::SameLine();
        ImGui::SetNextItemWidth(-FLT_MIN);
        const std::string yearPreview = session.birthYear > 0 ? std::to_string(session.birthYear) : "Year";
        if (ImGui::BeginCombo("##year", yearPreview.c_str(), ImGuiComboFlags_HeightLarge)) {
            const int now = currentLocalYear();
            // Newest year first, 121 entries in all: in 2025 the list runs from 2025 down to 1905.
            for (int y = now; y >= now - 120; --y) {
                if (ImGui::Selectable(std::to_string(y).c_str(), session.birthYear == y)) session.birthYear = y;
            }
            ImGui::EndCombo();
        }
    }
    if (!session.signInMessage.empty()) {
        ImGui::Spacing();
        wrappedColored(errorColor, session.signInMessage);
    }
    ImGui::Spacing();
    if (primaryButton(busy ? "Please wait…" : (session.createAccount ? "Create account" : "Sign in"), ImVec2(-FLT_MIN, 2 * f))) {
        submit = true;
    }
    // Enter in a field and the button both end up here. The test on busy keeps a second request
    // from starting while one is running.
    if (submit && !busy) session.signIn(session.createAccount);
    ImGui::EndDisabled();
    ImGui::Spacing();
    mutedText(session.createAccount ? "Have an account?" : "New to Orvane?");
    ImGui::SameLine();
    if (ImGui::SmallButton(session.createAccount ? "Sign in" : "Create an account")) {
        session.createAccount = !session.createAccount;
        // The message belongs to the form just left, so it is dropped when switching between
        // signing in and creating an account.
        session.signInMessage.clear();
    }
    ImGui::EndChild();
    ImGui::SetCursorPosX(x);
    ImGui::TextColored(mutedColor, "Orvane %s  ·  Hub: %s", kPlayerVersion, session.hubAddress.c_str());
}

// ---- games page ----

void HubScreen::drawGamesPage() {
    const float f = ImGui::GetFontSize();
    const float s = ImGui::GetStyle().ItemSpacing.x;
    ImGui::SetNextItemWidth(18 * f);
    // Typing sets the timer to 0 instead of loading at once; refreshDue() below decides when the
    // list is fetched again.
    if (ImGui::InputTextWithHint("##search", "Search games", games.searchText, sizeof games.searchText)) games.timer = 0;
    ImGui::SameLine();
    // RadioButton also reports a click on the choice that is already active, so the second test
    // avoids a needless reload.
    if (ImGui::RadioButton("Popular", !games.sortNew) && games.sortNew) {
        games.sortNew = false;
        loadGames();
    }
    ImGui::SameLine();
    if (ImGui::RadioButton("New", games.sortNew) && !games.sortNew) {
        games.sortNew = true;
        loadGames();
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(games.task.running());
    if (ImGui::Button("Refresh")) loadGames();
    ImGui::EndDisabled();

    if (games.refreshDue(ImGui::GetIO().DeltaTime)) loadGames();
    ImGui::Spacing();
    // An error wins over a list that was loaded earlier, so the player sees Retry in place of
    // cards that may be out of date.
    if (!games.error.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, errorColor);
        ImGui::TextUnformatted(games.error.c_str());
        ImGui::PopStyleColor();
        ImGui::SameLine();
        if (ImGui::SmallButton("Retry")) loadGames();
    } else if (games.loaded && games.list.empty()) {
        ImGui::Spacing();
        mutedText(games.search.empty() ? "No games yet. Make one in the Orvane Editor (see the Workshop tab) and publish it."
                                       : "No games match that search.");
    } else if (games.loaded) {
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
        ImGui::BeginChild("##games", ImVec2(0, 0));
        const float available = ImGui::GetContentRegionAvail().x;
        // n cards need n widths and n - 1 gaps, so one gap is added to the space before dividing.
        // With 1000 available, a font size of 16 and a gap of 8, 1008 / 232 gives 4 columns, each
        // (1000 - 24) / 4 = 244 wide. At least one column is kept, which also avoids dividing by
        // zero below.
        const int columns = std::max(1, static_cast<int>((available + s) / (14 * f + s)));
        const float width = (available - static_cast<float>(columns - 1) * s) / static_cast<float>(columns);
        const float height = 14.5f * f;
        // Copies: a click may change the list.
        const std::vector<GameCard> shown = games.list;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (i % static_cast<std::size_t>(columns) != 0) ImGui::SameLine();
            // The cards all use the same child name and button labels, so the index is needed to
            // give each its own ImGui IDs.
            ImGui::PushID(static_cast<int>(i));
            drawGameCard(shown[i], width, height);
            ImGui::PopID();
        }
        ImGui::EndChild();
        ImGui::PopStyleColor();
    } else {
        mutedText("Loading games…");
    }
}

// The banner and its letter are painted through the draw list in screen coordinates, while the
// text and buttons below are normal widgets placed with the cursor.
void HubScreen::drawGameCard(const GameCard& card, float w, float h) {
    const float f = ImGui::GetFontSize();
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushStyleColor(ImGuiCol_ChildBg, panelColor);
    ImGui::BeginChild("##card", ImVec2(w, h), ImGuiChildFlags_AlwaysUseWindowPadding, ImGuiWindowFlags_NoScrollbar);
    const ImVec2 corner = ImGui::GetWindowPos();
    const float bannerHeight = 0.42f * h;
    ImDrawList* list = ImGui::GetWindowDrawList();
    const Color banner = gameColor(card.id);
    list->AddRectFilled(corner, ImVec2(corner.x + w, corner.y + bannerHeight),
                        ImGui::ColorConvertFloat4ToU32(ImVec4(banner.r, banner.g, banner.b, 1)), style.ChildRounding,
                        ImDrawFlags_RoundCornersTop);
    const std::string letter = firstCharacter(card.name);
    // Falls back to the current font, because the font pointer is used directly here and must not
    // be null.
    ImFont* big = fonts.black ? fonts.black : ImGui::GetFont();
    const float letterSize = 0.6f * bannerHeight;
    const ImVec2 letterExtent = big->CalcTextSizeA(letterSize, FLT_MAX, 0, letter.c_str());
    list->AddText(big, letterSize,
                  ImVec2(corner.x + (w - letterExtent.x) / 2, corner.y + (bannerHeight - letterExtent.y) / 2),
                  IM_COL32(255, 255, 255, 230), letter.c_str());
    // Painting in the draw list does not move the cursor, so it is set below the banner by hand.
    ImGui::SetCursorPosY(bannerHeight + style.ItemSpacing.y);
    pushHeading();
    ImGui::TextUnformatted(card.name.c_str());
    ImGui::PopFont();
    // Refers to the game's name, the last item drawn. The description goes through "%s" because
    // SetTooltip takes a format, and a percent sign in the text would otherwise be read as one.
    if (!card.description.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", card.description.c_str());
    mutedText("by");
    ImGui::SameLine(0, ImGui::CalcTextSize(" ").x);
    if (card.creator.empty()) ImGui::NewLine();  // the counts keep their own line
    else nameLink(card.creator, 0);
    ImGui::TextColored(mutedColor, "%s playing  ·  %s visit%s", formatShortCount(card.playing).c_str(),
                       formatShortCount(card.visits).c_str(), card.visits == 1 ? "" : "s");
    // Counted from the bottom edge, so the buttons line up across a row however much text stands
    // above them. With h = 232, a font size of 16 and padding of 8, they start at 192.
    ImGui::SetCursorPosY(h - 2 * f - style.WindowPadding.y);
    // One join at a time: while one is in progress, or its error is still on show, the buttons of
    // all cards are disabled.
    ImGui::BeginDisabled(games.joining.has_value());
    ImGui::PushStyleColor(ImGuiCol_Button, accentColor);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.38f, 0.64f, 1.0f, 1));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.2f, 0.46f, 0.86f, 1));
    const bool play = ImGui::Button("Play", ImVec2(ImGui::GetContentRegionAvail().x - 5 * f, 2 * f - 2));
    ImGui::PopStyleColor(3);
    ImGui::SameLine();
    const bool report = ImGui::Button("Report", ImVec2(-FLT_MIN, 2 * f - 2));
    ImGui::EndDisabled();
    ImGui::EndChild();
    ImGui::PopStyleColor();
    // Both presses are handled after the child window and the colours are closed, so a join or
    // report does not start inside a half-drawn card. The card belongs to the copied list in
    // drawGamesPage(), so it stays valid even if the click changes games.list.
    if (play) join(card, 0);
    if (report) openGameReport(card.id, card.name);
}

}  // namespace orvane
