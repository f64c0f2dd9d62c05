// The hub screen's character page with its wardrobe, the marketplace and the item window, drawn over
// the store state.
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
        // The empty space has the picture's exact size, so the text and buttons laid out after it
        // stay where they are when the picture arrives in a later frame.
        ImGui::Dummy(size);
    }
}

// Alpha is fixed at 1, so swatches are drawn opaque whatever the colour's own alpha holds.
ImVec4 toImColor(const Color& c) { return ImVec4(c.r, c.g, c.b, 1); }

}  // namespace

// ---- pictures ----

void* HubScreen::itemPicture(const MarketItem& item, std::int32_t size) {
    // Only accessories have a model to look up. Every other type passes null, and itemPictureView
    // then chooses between portrait and full body, front or back, from the item alone.
    const AccessoryModel* model = item.type == "accessory" ? accessoryCache->find(item.model) : nullptr;
    const ItemPictureView view = itemPictureView(item, model);
    // Ids are doubles, so they are printed without decimals: id 42 gives the key "item-42".
    const std::string key = fmt::format("item-{:.0f}", item.id);
    // The item is tried on over the saved outfit, not the edited one, so unsaved changes on the
    // character page don't show in the marketplace or workshop pictures.
    const Avatar look = tryOn(store.avatarPage.savedOutfit, item);
    return view.portrait ? avatarThumbnails->portrait(key, look, size, view.back)
                         : avatarThumbnails->fullBody(key, look, size, view.back);
}

// ---- answers ----

void HubScreen::pollStore() {
    StoreState::StoreNews news = store.poll(hubClient(), ImGui::GetIO().DeltaTime);
    // This comes first and returns, so a purchase reported in the same poll is not booked on a
    // session that has just ended.
    if (news.unauthorized) return endSession("Sign in again");
    // Both numbers come from the purchase's answer; the screen does not subtract the price itself.
    if (news.purchase) session.purchased(news.purchase->coins, news.purchase->heldCoins);
}

// ---- character page ----

void HubScreen::drawAvatarPage() {
    const float f = ImGui::GetFontSize();
    const ImGuiStyle& style = ImGui::GetStyle();
    // Until the outfit is known the page ends here, so the colour controls, the wardrobe and Save
    // are never reached with an outfit that was not loaded.
    if (!store.avatarPage.outfitKnown) {
        mutedText(session.profileTask.running() ? "Loading your character…"
                                        : "Your character could not be loaded. Trying again soon.");
        return;
    }
    const ImVec2 available = ImGui::GetContentRegionAvail();
    // The view takes 24 font heights but at most 45% of the page. With a 16 pixel font, a 1000
    // pixel page gives min(384, 450) = 384, and a 600 pixel page gives 270. Rounding down makes
    // the integer size asked of liveView equal the size drawn.
    const float viewWidth = std::floor(std::min(24 * f, 0.45f * available.x));
    // At least ten font heights, so a very low window still asks for a picture with a positive
    // height.
    const float viewHeight = std::floor(std::max(10 * f, available.y));
    // This view shows the edited outfit, so a colour or garment can be judged before it is saved.
    pictureOrSpace(avatarThumbnails->liveView(store.avatarPage.editedOutfit.look, static_cast<std::int32_t>(viewWidth),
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
    Outfit& edited = store.avatarPage.editedOutfit;
    const float frame = ImGui::GetFrameHeight();
    for (int i = 0; i < 6; ++i) {
        // Odd parts go to the second column. With a 16 pixel font it starts 160 pixels after the
        // first, and each selectable is 152 wide, which leaves a gap of 8.
        if (i % 2 == 1) ImGui::SameLine(10 * f + style.WindowPadding.x);
        ImGui::PushID(i);
        // The label is hidden and the same for all six parts; the pushed index keeps their ids
        // apart. The colour swatch and the part's name are painted over the selectable afterwards,
        // so the whole row is one click target.
        if (ImGui::Selectable("##part", store.avatarPage.selectedPart == i, 0, ImVec2(10 * f - 0.5f * f, frame))) {
            store.avatarPage.selectedPart = i;
        }
        // The rectangle belongs to the last item, so it has to be read before anything else is
        // submitted.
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
    // The clamp keeps the array index within the six parts whatever selectedPart holds.
    const auto part = static_cast<std::size_t>(std::clamp(store.avatarPage.selectedPart, 0, 5));
    // Colours are compared as hex text instead of floats, so tiny differences that give the same
    // text still mark the swatch. The text is taken before the loop, so a click moves the white
    // outline in the next frame.
    const std::string currentHex = colorToHex(edited.look.bodyColors[part]);
    const float swatch = 1.9f * f;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
    // A row of n swatches has n - 1 gaps of 4 pixels, hence the 4 added on both sides of the
    // division. With a 16 pixel font a swatch is 30.4 wide, and 400 pixels give 404 / 34.4, so 11
    // per row. The lower bound of 1 also keeps the modulo below from dividing by zero.
    const int perRow = std::clamp(static_cast<int>((ImGui::GetContentRegionAvail().x + 4) / (swatch + 4)), 1, 13);
    for (std::size_t i = 0; i < kBodyPalette.size(); ++i) {
        if (i % static_cast<std::size_t>(perRow) != 0) ImGui::SameLine();
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::ColorButton("##swatch", toImColor(kBodyPalette[i]),
                               ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoBorder, ImVec2(swatch, swatch))) {
            store.avatarPage.setPartColor(kBodyPalette[i]);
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
    // Read after the palette loop, so the picker starts from the outfit as it stands once a swatch
    // click has been handled.
    const Color current = edited.look.bodyColors[part];
    float rgb[3] = {current.r, current.g, current.b};
    ImGui::SetNextItemWidth(std::min(ImGui::GetContentRegionAvail().x, 12 * f));
    if (ImGui::ColorPicker3("##any-color", rgb,
                            ImGuiColorEditFlags_PickerHueWheel | ImGuiColorEditFlags_NoInputs |
                                ImGuiColorEditFlags_NoSidePreview)) {
        store.avatarPage.setPartColor(Color{rgb[0], rgb[1], rgb[2], 1});
    }

    ImGui::Spacing();
    ImGui::Spacing();
    drawWardrobe();

    // Asked after the palette, the picker and the wardrobe have run, so a change made in this
    // frame enables the buttons at once.
    const bool changed = store.avatarPage.changed();
    const bool saving = store.saveTask.running();
    ImGui::Spacing();
    // One disabled block covers both buttons: there is nothing to save or undo without a change,
    // and while a save runs the edits can't be sent twice or undone underneath it.
    ImGui::BeginDisabled(!changed || saving);
    if (primaryButton(saving ? "Saving…" : "Save", ImVec2(7 * f, 0))) store.saveAvatar(hubClient());
    ImGui::SameLine();
    if (ImGui::Button("Undo changes")) store.avatarPage.undo();
    ImGui::EndDisabled();
    store.avatarPage.dropStaleSaved();
    if (!store.avatarPage.saveMessage.empty()) {
        wrappedColored(store.avatarPage.saveSucceeded ? successColor : errorColor, store.avatarPage.saveMessage);
    }
    ImGui::EndChild();
}

void HubScreen::drawWardrobe() {
    const float f = ImGui::GetFontSize();
    // Drawing the wardrobe is what starts the load. The running check keeps the frames drawn
    // during the request from sending another.
    if (!store.inventoryLoaded && !store.inventoryTask.running()) store.loadInventory(hubClient());
    ImGui::Spacing();
    pushHeading();
    ImGui::TextUnformatted("What you wear");
    ImGui::PopFont();
    // An empty list can mean that nothing is owned or that the answer is still to come;
    // inventoryLoaded tells the two apart.
    if (store.inventory.empty()) {
        mutedText(store.inventoryLoaded ? "Buy clothes, faces and accessories in the Marketplace, or make your own."
                                  : "Loading what you have…");
        return;
    }
    // One row for each picture slot. The type selects the matching inventory items and doubles as
    // the row's id; "none" is the text of the entry that empties the slot.
    struct Row {
        const char* type;
        const char* label;
        const char* none;
        PictureSlot slot;
    };
    static constexpr Row rows[] = {{"shirt", "Shirt", "None", PictureSlot::Shirt},
                                   {"pants", "Pants", "None", PictureSlot::Pants},
                                   {"face", "Face", "The smile", PictureSlot::Face}};
    Outfit& edited = store.avatarPage.editedOutfit;
    for (const Row& row : rows) {
        ImGui::PushID(row.type);
        // A reference into the edited outfit, so it changes as soon as setPicture below fills the
        // slot.
        const WornItem& worn = row.slot == PictureSlot::Shirt   ? edited.shirt
                               : row.slot == PictureSlot::Pants ? edited.pants
                                                                : edited.face;
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(row.label);
        ImGui::SameLine(6 * f);
        ImGui::SetNextItemWidth(14 * f);
        const std::string preview = worn.id == 0 ? row.none : worn.name;
        if (ImGui::BeginCombo("##worn", preview.c_str())) {
            // Copied because a click changes worn while the rest of the list is still being drawn;
            // the tick marks of this frame then all follow the same id.
            const double wornId = worn.id;
            // Id 0 stands for an empty slot. Choosing this entry clears both the worn item and its
            // texture.
            if (ImGui::Selectable(row.none, wornId == 0)) setPicture(edited, row.slot, WornItem{}, "");
            for (const MarketItem& item : store.inventory) {
                if (item.type != row.type) continue;
                // Two items may share a name, so the item's id, not the label, tells the entries
                // apart.
                ImGui::PushID(fmt::format("{:.0f}", item.id).c_str());
                if (ImGui::Selectable(item.name.c_str(), item.id == wornId)) {
                    // This changes the edited outfit only; it is sent when the user presses Save
                    // on the character page.
                    setPicture(edited, row.slot, WornItem{item.id, item.name}, item.texture);
                }
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::PopID();
    }
    const bool anyAccessory =
        std::any_of(store.inventory.begin(), store.inventory.end(), [](const MarketItem& item) { return item.type == "accessory"; });
    if (!anyAccessory) return;
    ImGui::Spacing();
    ImGui::TextUnformatted("Accessories");
    ImGui::SameLine();
    ImGui::TextColored(mutedColor, "(up to %zu)", kMaxWornAccessories);
    for (const MarketItem& item : store.inventory) {
        if (item.type != "accessory") continue;
        ImGui::PushID(fmt::format("{:.0f}", item.id).c_str());
        bool ticked = edited.wears(item.id);
        // At the limit only the unticked boxes are disabled. The worn accessories can still be
        // unticked, which is how the user makes room for another.
        ImGui::BeginDisabled(!ticked && edited.accessories.size() >= kMaxWornAccessories);
        // ImGui flips the local copy on a click, so ticked already holds the wanted state when it
        // is passed on.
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
    // Zero and negative prices both read as free, without a coin.
    if (price <= 0) {
        ImGui::TextColored(successColor, "Free");
        return;
    }
    const float f = ImGui::GetFontSize();
    const float r = 0.36f * f;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    drawCoin(ImGui::GetWindowDrawList(), ImVec2(at.x + r, at.y + ImGui::GetTextLineHeight() / 2), r);
    // The coin goes straight to the draw list, which does not move the cursor, so the text is
    // placed by hand. With a 16 pixel font r is 5.76, and the number starts 11.52 + 4.8 = 16.32
    // pixels to the right.
    ImGui::SetCursorScreenPos(ImVec2(at.x + 2 * r + 0.3f * f, at.y));
    ImGui::TextUnformatted(formatCount(price).c_str());
}

}  // namespace

void HubScreen::drawMarketplace() {
    const float f = ImGui::GetFontSize();
    const ImGuiStyle& style = ImGui::GetStyle();
    if (!store.marketLoaded && !store.marketTask.running()) store.loadMarket(hubClient());

    bool reload = false;
    static constexpr const char* filters[] = {"Everything", "Shirts", "Pants", "Faces", "Accessories"};
    for (int i = 0; i < 5; ++i) {
        if (i > 0) ImGui::SameLine();
        // A radio button also reports a click when it is already chosen; the second test keeps
        // that from asking for the same list again.
        if (ImGui::RadioButton(filters[i], store.marketType == i) && store.marketType != i) {
            store.marketType = i;
            reload = true;
        }
    }
    ImGui::SameLine(0, 1.5f * f);
    ImGui::SetNextItemWidth(14 * f);
    // Typing sends nothing by itself. Each edit restarts the idle time, and marketSearchDue below
    // decides when the search is asked for.
    if (ImGui::InputTextWithHint("##market-search", "Search", store.marketSearch, sizeof store.marketSearch)) store.marketIdle = 0;
    ImGui::SameLine(0, 1.5f * f);
    if (ImGui::RadioButton("Newest", !store.marketBestSelling) && store.marketBestSelling) {
        store.marketBestSelling = false;
        reload = true;
    }
    ImGui::SameLine();
    if (ImGui::RadioButton("Best selling", store.marketBestSelling) && !store.marketBestSelling) {
        store.marketBestSelling = true;
        reload = true;
    }
    // A changed filter or order goes first and the due search is only looked at otherwise, so
    // these two branches start at most one load in a frame.
    if (reload) {
        store.reloadMarket(hubClient());
    } else if (store.marketSearchDue()) {
        store.loadMarket(hubClient());
    }

    ImGui::Spacing();
    // An error replaces the whole list, including items from an earlier answer, until it is
    // cleared.
    if (!store.marketError.empty()) {
        ImGui::TextColored(errorColor, "%s", store.marketError.c_str());
        ImGui::SameLine();
        if (ImGui::SmallButton("Retry")) store.loadMarket(hubClient());
        return;
    }
    if (!store.marketLoaded) {
        mutedText("Loading…");
        return;
    }
    if (store.marketItems.empty()) {
        // This asks marketSearched instead of the text box, which may already hold letters that no
        // request has carried.
        mutedText(!store.marketSearched.empty() ? "Nothing matches that search."
                                          : "Nothing for sale yet. Make clothes or a face in the Workshop, or an "
                                            "accessory in the editor, and sell it.");
        return;
    }
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("##market", ImVec2(0, 0));
    const float s = style.ItemSpacing.x;
    const float available = ImGui::GetContentRegionAvail().x;
    // Tiles are at least ten font heights wide where the page allows it. With a 16 pixel font,
    // spacing 8 and 800 pixels available, 808 / 168 gives 4 columns, and the width below becomes
    // (800 - 24) / 4 = 194. A narrow page still gets one column, which also keeps the divisions
    // valid.
    const int columns = std::max(1, static_cast<int>((s + available) / (10 * f + s)));
    const float width = (available - static_cast<float>(columns - 1) * s) / static_cast<float>(columns);
    // The picture is a square as wide as the tile; the added 5.4 font heights hold the name, the
    // creator and the price.
    const float height = width + 5.4f * f;
    // A copy: a click may change the list.
    const std::vector<MarketItem> shown = store.marketItems;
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
    // Popped before the contents are drawn because style refers to the live style: the Indent
    // below would otherwise read the zero padding pushed for the tile.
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
    // The hover test and the position above refer to the current window, so both must be taken
    // before EndChild. The test is false while the item window is open over the page, so tiles
    // behind a modal window don't react to clicks.
    const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    ImGui::EndChild();
    ImGui::PopStyleColor();
    if (hovered) {
        // Drawn after EndChild, on the parent's draw list, so the tile's own clipping does not cut
        // the outline.
        ImGui::GetWindowDrawList()->AddRect(min, max, ImGui::ColorConvertFloat4ToU32(accentColor), 6, 0, 2);
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) store.openItemWindow(item);
    }
}

void HubScreen::drawItemWindow() {
    if (!store.openItem) return;
    const float f = ImGui::GetFontSize();
    const ImGuiStyle& style = ImGui::GetStyle();
    // The popup is opened here, not where the tile was clicked, because OpenPopup and
    // BeginPopupModal must see the same id stack. The flag makes this happen once for each item
    // opened.
    if (store.openItemPending) {
        ImGui::OpenPopup("##item-window");
        store.openItemPending = false;
    }
    ImGui::SetNextWindowSize(ImVec2(36 * f, 22 * f));
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal("##item-window", nullptr,
                                ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                    ImGuiWindowFlags_NoSavedSettings)) {
        // The popup is no longer open on ImGui's side, so the item is dropped too; otherwise it
        // would stay set with no window to show it.
        store.openItem.reset();
        return;
    }
    // A copy: the buttons below may change or empty the open item.
    const MarketItem item = *store.openItem;
    const float viewWidth = 13 * f;
    const float viewHeight = ImGui::GetContentRegionAvail().y;
    pictureOrSpace(avatarThumbnails->liveView(tryOn(store.avatarPage.savedOutfit, item), static_cast<std::int32_t>(viewWidth),
                                              static_cast<std::int32_t>(viewHeight), ImGui::GetIO().DeltaTime),
                   ImVec2(viewWidth, viewHeight));
    ImGui::SameLine();
    ImGui::BeginChild("##details", ImVec2(0, 0), ImGuiChildFlags_AlwaysUseWindowPadding);
    pushHeading();
    ImGui::TextUnformatted(item.name.c_str());
    ImGui::PopFont();
    // The pieces of the line are joined with the width of one space, so they read as one sentence
    // although they are separate items.
    const float space = ImGui::CalcTextSize(" ").x;
    ImGui::TextColored(mutedColor, "%s by", itemTypeLabel(item.type));
    ImGui::SameLine(0, space);
    // The creator's name opens their profile (in place of this window).
    nameLink(item.creator, 0);
    // This must directly follow nameLink, as it tests the last drawn item. The result is kept so
    // the window can close at the end, after its contents are complete.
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
        // Judged by the saved outfit: a garment only picked on the character page but not saved
        // does not count as worn here.
        const bool worn = store.avatarPage.savedOutfit.wears(item.id);
        ImGui::TextColored(successColor, "%s", worn ? "You're wearing this." : "You have this.");
        ImGui::BeginDisabled(store.saveTask.running());
        if (!worn) {
            if (primaryButton("Wear it", ImVec2(0, 0))) {
                // The message is shown as soon as the request starts, without waiting for the save
                // to end.
                store.wear(hubClient(), item);
                store.itemMessage = kWearingText;
                store.itemMessageIsError = false;
            }
        } else if (item.type == "accessory") {
            if (ImGui::Button("Take it off")) {
                store.takeOff(hubClient(), item.id);
                store.itemMessage.clear();
            }
        } else {
            // A worn shirt, pair of pants or face has no button to take it off here, only a greyed
            // "Wear it". This block is nested in the one for a running save, and each needs its
            // own EndDisabled.
            ImGui::BeginDisabled();
            primaryButton("Wear it", ImVec2(0, 0));
            ImGui::EndDisabled();
        }
        ImGui::EndDisabled();
    } else {
        // Held coins can't be spent: 100 coins with 30 held leave 70. An unknown balance counts as
        // 0 here, while canBuy below gets the optional itself.
        const double spendable = session.coins.value_or(0) - session.heldCoins;
        const bool buying = store.buyTask.running();
        // Buying takes two steps: the price button only sets buyConfirm, and the request is sent
        // from the confirmation.
        if (store.buyConfirm) {
            wrappedColored(ImGui::GetStyleColorVec4(ImGuiCol_Text), buyConfirmText(item, spendable));
            // While the purchase runs, neither a second Buy nor Cancel can be pressed.
            ImGui::BeginDisabled(buying);
            if (primaryButton(buying ? "Buying…" : "Buy", ImVec2(0, 0))) store.buy(hubClient(), item);
            ImGui::SameLine();
            if (ImGui::Button("Cancel")) store.buyConfirm = false;
            ImGui::EndDisabled();
        } else {
            ImGui::BeginDisabled(!canBuy(session.coins, session.heldCoins, item.price));
            if (primaryButton(buyButtonLabel(item.price).c_str(), ImVec2(0, 0))) store.buyConfirm = true;
            ImGui::EndDisabled();
            const std::string shortfall = shortfallText(session.coins, session.heldCoins, item.price);
            if (!shortfall.empty()) mutedText(shortfall.c_str());
        }
    }
    if (!store.itemMessage.empty()) wrappedColored(store.itemMessageIsError ? errorColor : successColor, store.itemMessage);

    // Moves the cursor to the bottom of the details, so Report and Close stay in place however
    // long the description is.
    ImGui::SetCursorPosY(ImGui::GetWindowHeight() - ImGui::GetFrameHeightWithSpacing() - style.WindowPadding.y);
    const bool report = ImGui::Button("Report");
    const float closeWidth = ImGui::CalcTextSize("Close").x + 2 * style.FramePadding.x;
    ImGui::SameLine(ImGui::GetWindowWidth() - closeWidth - style.WindowPadding.x);
    const bool close = ImGui::Button("Close");
    ImGui::EndChild();
    if (report || close || creatorClicked || ImGui::IsKeyPressed(ImGuiKey_Escape)) {
        // Has to be called between BeginPopupModal and EndPopup, since it closes the popup being
        // drawn.
        ImGui::CloseCurrentPopup();
        store.openItem.reset();
    }
    ImGui::EndPopup();
    // Started after EndPopup, outside this window's popup. It uses the local copy because openItem
    // is already empty by now.
    if (report) openItemReport(item.id, item.name);
}

}  // namespace orvane
