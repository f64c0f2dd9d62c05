// The hub screen's character page with its wardrobe, the marketplace and the item window, and the
// answers of their requests.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>
#include <imgui.h>

#include "engine/files/avatar.h"
#include "player/hub/avatar_thumbnails.h"
#include "player/hub/hub_page_helpers.h"
#include "player/hub/hub_screen.h"
#include "render/accessory_cache.h"

namespace orvane {

namespace {

using detail::textureId;

// A picture of the given size, or an empty space of that size while there is none.
void pictureOrSpace(void* picture, const ImVec2& size) {
    if (picture) {
        ImGui::Image(textureId(picture), size);
    } else {
        ImGui::Dummy(size);
    }
}

ImVec4 toImColor(const Color& c) { return ImVec4(c.r, c.g, c.b, 1); }

}  // namespace

// ---- requests ----

void HubScreen::saveAvatar() {
    if (saveTask.running() || session.state != State::SignedIn) return;
    nlohmann::json body = avatarSaveBody(avatarPage.editedOutfit);
    avatarPage.saveMessage.clear();
    saveTask = start<Profile>([client = hubClient(), body = std::move(body)] { return putAvatar(client, body); });
}

HubScreen::Profile HubScreen::putAvatar(HubClient client, nlohmann::json body) {
    try {
        const HubResponse response = client.put("/api/me/avatar", body);
        Profile answer;
        if (response.status == 401) {
            answer.unauthorized = true;
            return answer;
        }
        if (response.status < 200 || response.status > 299) return failedWith<Profile>(response.error);
        answer.avatar = readOutfit(response.body);
        return answer;
    } catch (const std::exception&) {
        return failedWith<Profile>(kHubAnswerNotUnderstood);
    }
}

void HubScreen::loadMarket() {
    if (marketTask.running() || session.state != State::SignedIn) return;
    marketIdle = 0;
    marketSearched = marketSearch;
    const std::string path = marketPath(marketType, marketBestSelling, marketSearched);
    marketTask = start<ItemList>([client = hubClient(), path] { return fetchItems(client, path); });
}

ItemList HubScreen::fetchItems(HubClient client, std::string path) {
    try {
        return readItemList(client.get(path));
    } catch (const std::exception&) {
        return failedWith<ItemList>(kHubAnswerNotUnderstood);
    }
}

void HubScreen::loadInventory() {
    if (inventoryTask.running() || session.state != State::SignedIn) return;
    inventoryTask = start<ItemList>([client = hubClient()] { return fetchItems(client, "/api/me/inventory"); });
}

void HubScreen::buy(const MarketItem& item) {
    if (buyTask.running() || session.state != State::SignedIn) return;
    itemMessage.clear();
    buyItemId = item.id;
    buyTask = start<ItemOutcome>(
        [client = hubClient(), id = item.id, price = item.price] { return postBuy(client, id, price); });
}

ItemOutcome HubScreen::postBuy(HubClient client, double itemId, double price) {
    try {
        return readBuyAnswer(client.post(fmt::format("/api/items/{:.0f}/buy", itemId), buyBody(price)));
    } catch (const std::exception&) {
        return failedWith<ItemOutcome>(kHubAnswerNotUnderstood);
    }
}

void HubScreen::wear(const MarketItem& item) {
    wearItem(avatarPage.editedOutfit, item);
    saveAvatar();
}

void HubScreen::takeOff(double itemId) {
    removeAccessory(avatarPage.editedOutfit, itemId);
    saveAvatar();
}

void* HubScreen::itemPicture(const MarketItem& item, std::int32_t size) {
    const AccessoryModel* model = item.type == "accessory" ? accessoryCache->find(item.model) : nullptr;
    const ItemPictureView view = itemPictureView(item, model);
    const std::string key = fmt::format("item-{:.0f}", item.id);
    const Avatar look = tryOn(avatarPage.savedOutfit, item);
    return view.portrait ? avatarThumbnails->portrait(key, look, size, view.back)
                         : avatarThumbnails->fullBody(key, look, size, view.back);
}

// ---- answers ----

void HubScreen::retireStoreTasks() {
    retire(saveTask.future);
    retire(marketTask.future);
    retire(buyTask.future);
    retire(inventoryTask.future);
    retire(myGamesTask.future);
    retire(myItemsTask.future);
    retire(uploadedTask.future);
    retire(itemTask.future);
}

void HubScreen::endStoreSession() {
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
    sell.itemsLeftToday = -1;
    sell.makingName.reset();
    sell.sellMessage.clear();
    uploadedAccessories.clear();
    uploadedError.clear();
    uploadedLoaded = false;
}

void HubScreen::pollStore() {
    marketIdle += ImGui::GetIO().DeltaTime;
    if (std::optional<Profile> saved = takeCurrent(saveTask)) {
        if (saved->unauthorized) return endSession("Sign in again");
        avatarPage.saveAnswer(saved->message, saved->avatar);
    }
    if (std::optional<ItemList> list = takeCurrent(marketTask)) {
        marketLoaded = true;
        marketError = list->message;
        if (list->message.empty()) marketItems = std::move(list->items);
    }
    if (std::optional<ItemList> owned = takeCurrent(inventoryTask)) {
        if (owned->unauthorized) return endSession("Sign in again");
        if (owned->message.empty()) {
            inventory = std::move(owned->items);
            inventoryLoaded = true;
        }
    }
    if (std::optional<MyGames> games = takeCurrent(myGamesTask)) {
        if (games->unauthorized) return endSession("Sign in again");
        myGamesLoaded = true;
        myGamesMessage = games->message;
        if (games->message.empty()) myGames = std::move(games->games);
    }
    if (std::optional<UploadedAccessories> uploaded = takeCurrent(uploadedTask)) {
        uploadedLoaded = true;
        uploadedError = uploaded->message;
        uploadedAccessories = std::move(uploaded->accessories);
    }
    if (std::optional<MyItems> mine = takeCurrent(myItemsTask)) {
        if (mine->unauthorized) return endSession("Sign in again");
        myItemsLoaded = true;
        myItemsError = mine->message;
        if (mine->message.empty()) {
            myItems = std::move(mine->items);
            sell.itemsLeftToday = mine->itemsLeftToday;
            for (const MyItem& item : myItems) priceEdits[item.item.id] = clampPrice(static_cast<std::int64_t>(item.item.price));
        }
    }
    if (std::optional<ItemOutcome> bought = takeCurrent(buyTask)) {
        if (bought->unauthorized) return endSession("Sign in again");
        itemMessageIsError = !bought->message.empty();
        buyConfirm = false;
        if (itemMessageIsError) {
            itemMessage = bought->message;
        } else {
            session.purchased(bought->coins, bought->heldCoins);
            itemMessage = kBoughtText;
            // The window may have been closed meanwhile: the listed item is marked all the same.
            markBought(marketItems, openItem, buyItemId);
            loadInventory();
        }
    }
    if (std::optional<ItemOutcome> made = takeCurrent(itemTask)) {
        if (made->unauthorized) return endSession("Sign in again");
        bool newItem = false;
        if (sell.answer(*made, newItem)) {
            if (newItem) inventoryLoaded = false;
            loadMyItems();
            marketLoaded = false;
        }
    }
}

// ---- character page ----

void HubScreen::drawAvatarPage() {
    const float f = ImGui::GetFontSize();
    const ImGuiStyle& style = ImGui::GetStyle();
    if (!avatarPage.outfitKnown) {
        mutedText(session.profileTask.running() ? "Loading your character…"
                                        : "Your character could not be loaded. Trying again soon.");
        return;
    }
    const ImVec2 available = ImGui::GetContentRegionAvail();
    const float viewWidth = std::floor(std::min(24 * f, 0.45f * available.x));
    const float viewHeight = std::floor(std::max(10 * f, available.y));
    pictureOrSpace(avatarThumbnails->liveView(avatarPage.editedOutfit.look, static_cast<std::int32_t>(viewWidth),
                                              static_cast<std::int32_t>(viewHeight), ImGui::GetIO().DeltaTime),
                   ImVec2(viewWidth, viewHeight));
    ImGui::SameLine();
    ImGui::BeginChild("##colors", ImVec2(0, 0), ImGuiChildFlags_AlwaysUseWindowPadding);
    pushHeading();
    ImGui::TextUnformatted("Body colors");
    ImGui::PopFont();
    mutedText("Pick a part, then a color.");
    ImGui::Spacing();

    // The six body parts in two columns.
    Outfit& edited = avatarPage.editedOutfit;
    const float frame = ImGui::GetFrameHeight();
    for (int i = 0; i < 6; ++i) {
        if (i % 2 == 1) ImGui::SameLine(10 * f + style.WindowPadding.x);
        ImGui::PushID(i);
        if (ImGui::Selectable("##part", avatarPage.selectedPart == i, 0, ImVec2(10 * f - 0.5f * f, frame))) {
            avatarPage.selectedPart = i;
        }
        const ImVec2 min = ImGui::GetItemRectMin();
        ImDrawList* list = ImGui::GetWindowDrawList();
        list->AddRectFilled(ImVec2(min.x + 4, min.y + 3), ImVec2(min.x + frame - 2, min.y + frame - 3),
                            ImGui::ColorConvertFloat4ToU32(toImColor(edited.look.bodyColors[static_cast<std::size_t>(i)])),
                            3);
        list->AddText(ImVec2(min.x + frame + 6, min.y + (frame - ImGui::GetTextLineHeight()) / 2),
                      ImGui::GetColorU32(ImGuiCol_Text), kBodyPartNames[static_cast<std::size_t>(i)]);
        ImGui::PopID();
    }

    // The palette.
    ImGui::Spacing();
    const auto part = static_cast<std::size_t>(std::clamp(avatarPage.selectedPart, 0, 5));
    const std::string currentHex = colorToHex(edited.look.bodyColors[part]);
    const float swatch = 1.9f * f;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
    const int perRow = std::clamp(static_cast<int>((ImGui::GetContentRegionAvail().x + 4) / (swatch + 4)), 1, 13);
    for (std::size_t i = 0; i < kBodyPalette.size(); ++i) {
        if (i % static_cast<std::size_t>(perRow) != 0) ImGui::SameLine();
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::ColorButton("##swatch", toImColor(kBodyPalette[i]),
                               ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoBorder, ImVec2(swatch, swatch))) {
            avatarPage.setPartColor(kBodyPalette[i]);
        }
        if (colorToHex(kBodyPalette[i]) == currentHex) {
            ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), IM_COL32_WHITE, 2, 0, 2);
        }
        ImGui::PopID();
    }
    ImGui::PopStyleVar();

    // Any colour.
    ImGui::Spacing();
    mutedText("Any color");
    const Color current = edited.look.bodyColors[part];
    float rgb[3] = {current.r, current.g, current.b};
    ImGui::SetNextItemWidth(std::min(ImGui::GetContentRegionAvail().x, 12 * f));
    if (ImGui::ColorPicker3("##any-color", rgb,
                            ImGuiColorEditFlags_PickerHueWheel | ImGuiColorEditFlags_NoInputs |
                                ImGuiColorEditFlags_NoSidePreview)) {
        avatarPage.setPartColor(Color{rgb[0], rgb[1], rgb[2], 1});
    }

    ImGui::Spacing();
    ImGui::Spacing();
    drawWardrobe();

    const bool changed = avatarPage.changed();
    const bool saving = saveTask.running();
    ImGui::Spacing();
    ImGui::BeginDisabled(!changed || saving);
    if (primaryButton(saving ? "Saving…" : "Save", ImVec2(7 * f, 0))) saveAvatar();
    ImGui::SameLine();
    if (ImGui::Button("Undo changes")) avatarPage.undo();
    ImGui::EndDisabled();
    avatarPage.dropStaleSaved();
    if (!avatarPage.saveMessage.empty()) {
        wrappedColored(avatarPage.saveSucceeded ? successColor : errorColor, avatarPage.saveMessage);
    }
    ImGui::EndChild();
}

void HubScreen::drawWardrobe() {
    const float f = ImGui::GetFontSize();
    if (!inventoryLoaded && !inventoryTask.running()) loadInventory();
    ImGui::Spacing();
    pushHeading();
    ImGui::TextUnformatted("What you wear");
    ImGui::PopFont();
    if (inventory.empty()) {
        mutedText(inventoryLoaded ? "Buy clothes, faces and accessories in the Marketplace, or make your own."
                                  : "Loading what you have…");
        return;
    }
    struct Row {
        const char* type;
        const char* label;
        const char* none;
        PictureSlot slot;
    };
    static constexpr Row rows[] = {{"shirt", "Shirt", "None", PictureSlot::Shirt},
                                   {"pants", "Pants", "None", PictureSlot::Pants},
                                   {"face", "Face", "The smile", PictureSlot::Face}};
    Outfit& edited = avatarPage.editedOutfit;
    for (const Row& row : rows) {
        ImGui::PushID(row.type);
        const WornItem& worn = row.slot == PictureSlot::Shirt   ? edited.shirt
                               : row.slot == PictureSlot::Pants ? edited.pants
                                                                : edited.face;
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(row.label);
        ImGui::SameLine(6 * f);
        ImGui::SetNextItemWidth(14 * f);
        const std::string preview = worn.id == 0 ? row.none : worn.name;
        if (ImGui::BeginCombo("##worn", preview.c_str())) {
            const double wornId = worn.id;
            if (ImGui::Selectable(row.none, wornId == 0)) setPicture(edited, row.slot, WornItem{}, "");
            for (const MarketItem& item : inventory) {
                if (item.type != row.type) continue;
                ImGui::PushID(fmt::format("{:.0f}", item.id).c_str());
                if (ImGui::Selectable(item.name.c_str(), item.id == wornId)) {
                    setPicture(edited, row.slot, WornItem{item.id, item.name}, item.texture);
                }
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::PopID();
    }
    const bool anyAccessory =
        std::any_of(inventory.begin(), inventory.end(), [](const MarketItem& item) { return item.type == "accessory"; });
    if (!anyAccessory) return;
    ImGui::Spacing();
    ImGui::TextUnformatted("Accessories");
    ImGui::SameLine();
    ImGui::TextColored(mutedColor, "(up to %zu)", kMaxWornAccessories);
    for (const MarketItem& item : inventory) {
        if (item.type != "accessory") continue;
        ImGui::PushID(fmt::format("{:.0f}", item.id).c_str());
        bool ticked = edited.wears(item.id);
        ImGui::BeginDisabled(!ticked && edited.accessories.size() >= kMaxWornAccessories);
        if (ImGui::Checkbox(item.name.c_str(), &ticked)) {
            setAccessoryTicked(edited, WornItem{item.id, item.name}, item.model, ticked);
        }
        ImGui::EndDisabled();
        ImGui::PopID();
    }
}

// ---- marketplace ----

namespace {

void drawPrice(double price) {
    if (price <= 0) {
        ImGui::TextColored(successColor, "Free");
        return;
    }
    const float f = ImGui::GetFontSize();
    const float r = 0.36f * f;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    drawCoin(ImGui::GetWindowDrawList(), ImVec2(at.x + r, at.y + ImGui::GetTextLineHeight() / 2), r);
    ImGui::SetCursorScreenPos(ImVec2(at.x + 2 * r + 0.3f * f, at.y));
    ImGui::TextUnformatted(formatCount(price).c_str());
}

}  // namespace

void HubScreen::drawMarketplace() {
    const float f = ImGui::GetFontSize();
    const ImGuiStyle& style = ImGui::GetStyle();
    if (!marketLoaded && !marketTask.running()) loadMarket();

    bool reload = false;
    static constexpr const char* filters[] = {"Everything", "Shirts", "Pants", "Faces", "Accessories"};
    for (int i = 0; i < 5; ++i) {
        if (i > 0) ImGui::SameLine();
        if (ImGui::RadioButton(filters[i], marketType == i) && marketType != i) {
            marketType = i;
            reload = true;
        }
    }
    ImGui::SameLine(0, 1.5f * f);
    ImGui::SetNextItemWidth(14 * f);
    if (ImGui::InputTextWithHint("##market-search", "Search", marketSearch, sizeof marketSearch)) marketIdle = 0;
    ImGui::SameLine(0, 1.5f * f);
    if (ImGui::RadioButton("Newest", !marketBestSelling) && marketBestSelling) {
        marketBestSelling = false;
        reload = true;
    }
    ImGui::SameLine();
    if (ImGui::RadioButton("Best selling", marketBestSelling) && !marketBestSelling) {
        marketBestSelling = true;
        reload = true;
    }
    if (reload) {
        // A new filter or order is asked for even while an older list request still runs.
        retire(marketTask.future);
        loadMarket();
    } else if (marketSearched != marketSearch && marketIdle > 0.4 && !marketTask.running()) {
        loadMarket();
    }

    ImGui::Spacing();
    if (!marketError.empty()) {
        ImGui::TextColored(errorColor, "%s", marketError.c_str());
        ImGui::SameLine();
        if (ImGui::SmallButton("Retry")) loadMarket();
        return;
    }
    if (!marketLoaded) {
        mutedText("Loading…");
        return;
    }
    if (marketItems.empty()) {
        mutedText(!marketSearched.empty() ? "Nothing matches that search."
                                          : "Nothing for sale yet. Make clothes or a face in the Workshop, or an "
                                            "accessory in the editor, and sell it.");
        return;
    }
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("##market", ImVec2(0, 0));
    const float s = style.ItemSpacing.x;
    const float available = ImGui::GetContentRegionAvail().x;
    const int columns = std::max(1, static_cast<int>((s + available) / (10 * f + s)));
    const float width = (available - static_cast<float>(columns - 1) * s) / static_cast<float>(columns);
    const float height = width + 5.4f * f;
    // A copy: a click may change the list.
    const std::vector<MarketItem> shown = marketItems;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (i % static_cast<std::size_t>(columns) != 0) ImGui::SameLine();
        ImGui::PushID(static_cast<int>(i));
        drawItemTile(shown[i], width, height);
        ImGui::PopID();
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

void HubScreen::drawItemTile(const MarketItem& item, float width, float height) {
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushStyleColor(ImGuiCol_ChildBg, panelColor);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::BeginChild("##item", ImVec2(width, height), ImGuiChildFlags_None, ImGuiWindowFlags_NoScrollbar);
    ImGui::PopStyleVar();
    pictureOrSpace(itemPicture(item, static_cast<std::int32_t>(width)), ImVec2(width, width));
    ImGui::Indent(style.WindowPadding.x);
    pushHeading();
    ImGui::TextUnformatted(item.name.c_str());
    ImGui::PopFont();
    ImGui::TextColored(mutedColor, "%s by %s", itemTypeLabel(item.type), item.creator.c_str());
    if (item.owned) {
        ImGui::TextColored(successColor, "Owned");
    } else {
        drawPrice(item.price);
    }
    ImGui::Unindent(style.WindowPadding.x);
    const ImVec2 min = ImGui::GetWindowPos();
    const ImVec2 max(min.x + width, min.y + height);
    const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    ImGui::EndChild();
    ImGui::PopStyleColor();
    if (hovered) {
        ImGui::GetWindowDrawList()->AddRect(min, max, ImGui::ColorConvertFloat4ToU32(accentColor), 6, 0, 2);
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
            openItem = item;
            openItemPending = true;
            buyConfirm = false;
            itemMessage.clear();
        }
    }
}

void HubScreen::drawItemWindow() {
    if (!openItem) return;
    const float f = ImGui::GetFontSize();
    const ImGuiStyle& style = ImGui::GetStyle();
    if (openItemPending) {
        ImGui::OpenPopup("##item-window");
        openItemPending = false;
    }
    ImGui::SetNextWindowSize(ImVec2(36 * f, 22 * f));
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal("##item-window", nullptr,
                                ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                    ImGuiWindowFlags_NoSavedSettings)) {
        openItem.reset();
        return;
    }
    // A copy: the buttons below may change or empty the open item.
    const MarketItem item = *openItem;
    const float viewWidth = 13 * f;
    const float viewHeight = ImGui::GetContentRegionAvail().y;
    pictureOrSpace(avatarThumbnails->liveView(tryOn(avatarPage.savedOutfit, item), static_cast<std::int32_t>(viewWidth),
                                              static_cast<std::int32_t>(viewHeight), ImGui::GetIO().DeltaTime),
                   ImVec2(viewWidth, viewHeight));
    ImGui::SameLine();
    ImGui::BeginChild("##details", ImVec2(0, 0), ImGuiChildFlags_AlwaysUseWindowPadding);
    pushHeading();
    ImGui::TextUnformatted(item.name.c_str());
    ImGui::PopFont();
    const float space = ImGui::CalcTextSize(" ").x;
    ImGui::TextColored(mutedColor, "%s by", itemTypeLabel(item.type));
    ImGui::SameLine(0, space);
    // The creator's name opens their profile (in place of this window).
    nameLink(item.creator, 0);
    const bool creatorClicked = ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    ImGui::SameLine(0, space);
    ImGui::TextColored(mutedColor, "·  %s sold", formatCount(item.sales).c_str());
    ImGui::Spacing();
    if (!item.description.empty()) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(item.description.c_str());
        ImGui::PopTextWrapPos();
    }
    ImGui::Spacing();
    drawPrice(item.price);
    ImGui::Spacing();

    if (item.owned) {
        const bool worn = avatarPage.savedOutfit.wears(item.id);
        ImGui::TextColored(successColor, "%s", worn ? "You're wearing this." : "You have this.");
        ImGui::BeginDisabled(saveTask.running());
        if (!worn) {
            if (primaryButton("Wear it", ImVec2(0, 0))) {
                wear(item);
                itemMessage = kWearingText;
                itemMessageIsError = false;
            }
        } else if (item.type == "accessory") {
            if (ImGui::Button("Take it off")) {
                takeOff(item.id);
                itemMessage.clear();
            }
        } else {
            ImGui::BeginDisabled();
            primaryButton("Wear it", ImVec2(0, 0));
            ImGui::EndDisabled();
        }
        ImGui::EndDisabled();
    } else {
        const double spendable = session.coins.value_or(0) - session.heldCoins;
        const bool buying = buyTask.running();
        if (buyConfirm) {
            wrappedColored(ImGui::GetStyleColorVec4(ImGuiCol_Text), buyConfirmText(item, spendable));
            ImGui::BeginDisabled(buying);
            if (primaryButton(buying ? "Buying…" : "Buy", ImVec2(0, 0))) buy(item);
            ImGui::SameLine();
            if (ImGui::Button("Cancel")) buyConfirm = false;
            ImGui::EndDisabled();
        } else {
            ImGui::BeginDisabled(!canBuy(session.coins, session.heldCoins, item.price));
            if (primaryButton(buyButtonLabel(item.price).c_str(), ImVec2(0, 0))) buyConfirm = true;
            ImGui::EndDisabled();
            const std::string shortfall = shortfallText(session.coins, session.heldCoins, item.price);
            if (!shortfall.empty()) mutedText(shortfall.c_str());
        }
    }
    if (!itemMessage.empty()) wrappedColored(itemMessageIsError ? errorColor : successColor, itemMessage);

    ImGui::SetCursorPosY(ImGui::GetWindowHeight() - ImGui::GetFrameHeightWithSpacing() - style.WindowPadding.y);
    const bool report = ImGui::Button("Report");
    const float closeWidth = ImGui::CalcTextSize("Close").x + 2 * style.FramePadding.x;
    ImGui::SameLine(ImGui::GetWindowWidth() - closeWidth - style.WindowPadding.x);
    const bool close = ImGui::Button("Close");
    ImGui::EndChild();
    if (report || close || creatorClicked || ImGui::IsKeyPressed(ImGuiKey_Escape)) {
        ImGui::CloseCurrentPopup();
        openItem.reset();
    }
    ImGui::EndPopup();
    if (report) openItemReport(item.id, item.name);
}

}  // namespace orvane
