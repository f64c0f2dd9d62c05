// The hub screen's Workshop page: the user's published games, the projects opened in the editor on
// this computer, the uploaded assets, and the items for sale with the "Make an item" form.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <system_error>

#include <fmt/format.h>
#include <imgui.h>

#include "engine/files/recent_projects.h"
#include "player/hub/hub_page_helpers.h"
#include "player/hub/hub_screen.h"

namespace orvane {

namespace {

using detail::textureId;

namespace fs = std::filesystem;

// A text box over a std::string with a byte limit (the terminating zero included).
template <std::size_t N>
bool stringInput(const char* label, const char* hint, std::string& text) {
    char buffer[N] = {};
    // Text longer than the box is cut to N - 1 bytes in the buffer, but the string itself is
    // written back only after an edit, so merely showing the box never shortens it.
    std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
    if (!ImGui::InputTextWithHint(label, hint, buffer, sizeof buffer)) return false;
    text = buffer;
    return true;
}

// A right-aligned button on the current line.
bool rightAlignedButton(const char* label) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // The last argument leaves out everything from "##" on, so a hidden id does not widen the
    // button.
    const float width = ImGui::CalcTextSize(label, nullptr, true).x + 2 * style.FramePadding.x;
    // The scrollbar's width is taken off only when the window scrolls. A 500 pixel window with an
    // 80 pixel button, padding 8 and a 14 pixel scrollbar gives 398. The result stops at 0, which
    // SameLine takes as "right after the previous item".
    ImGui::SameLine(std::max(0.0f, ImGui::GetWindowWidth() - width - style.WindowPadding.x -
                                       (ImGui::GetScrollMaxY() > 0 ? style.ScrollbarSize : 0.0f)));
    return ImGui::Button(label);
}

}  // namespace

// ---- the editor and the template ----

void HubScreen::openEditor(const std::optional<std::filesystem::path>& folder) {
    // Without a folder the editor is started with no project, as "New project" does. A program set
    // in the settings takes the place of the one beside this program.
    store.openEditor(settings.editorProgram.empty() ? exeDir() / "OrvaneEditor" : settings.editorProgram, folder);
}

void HubScreen::saveClothingTemplate() {
    if (!pickSaveFile) return;
    const std::optional<fs::path> chosen =
        pickSaveFile(window, "Save the clothing template", "clothing-template.png", "PNG image", "*.png");
    // Cancelling the dialog ends here, before anything is written.
    if (!chosen) return;
    store.saveClothingTemplate(settings.programFolder.empty() ? exeDir() : settings.programFolder, *chosen);
}

// ---- the page ----

void HubScreen::drawWorkshop() {
    // This stands before the tab bar, so the games are asked for whichever tab is open. The
    // running check keeps later frames from repeating the request.
    if (!store.myGamesLoaded && !store.myGamesTask.running()) store.loadMyGames(hubClient());
    // EndTabBar and EndTabItem may only be called when their Begin returned true, hence the early
    // return and the pairs inside the branches.
    if (!ImGui::BeginTabBar("##workshop")) return;
    if (ImGui::BeginTabItem("Games and projects")) {
        drawWorkshopGames();
        ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Assets")) {
        ImGui::BeginChild("##assets", ImVec2(0, 0));
        // Handed over while the tab is drawn, so a picker set after the screen was built still
        // reaches the browser. Without one the browser keeps what it has.
        if (pickFile) assetBrowser.pickFile = pickFile;
        assetBrowser.draw(imageCache.get(), window, {}, {});
        ImGui::EndChild();
        ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Items for sale")) {
        drawSelling();
        ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
}

void HubScreen::drawWorkshopGames() {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("##workshop-games", ImVec2(0, 0));
    pushHeading();
    ImGui::TextUnformatted("Your games");
    ImGui::PopFont();
    ImGui::BeginDisabled(store.myGamesTask.running());
    if (rightAlignedButton("Refresh")) store.loadMyGames(hubClient());
    ImGui::EndDisabled();

    // An error hides the other two messages, so a failed load is not reported as loading or as
    // having no games. The games held by the store are drawn below in either case.
    if (!store.myGamesMessage.empty()) {
        wrappedColored(errorColor, store.myGamesMessage);
    } else if (!store.myGamesLoaded) {
        mutedText("Loading…");
    } else if (store.myGames.empty()) {
        wrappedColored(mutedColor, "You haven't published a game yet. Make one in the Orvane Editor, then use File > "
                                   "Publish to Hub.");
    }
    // Together with a height of 0 this lets each box grow to fit its text and buttons.
    const ImGuiChildFlags box = ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_AutoResizeY;
    // Copies: a button may reload the lists.
    const std::vector<MyGame> games = store.myGames;
    const std::vector<RecentProject> projects = store.recentProjects;
    for (const MyGame& game : games) {
        ImGui::PushID(fmt::format("{:.0f}", game.id).c_str());
        ImGui::PushStyleColor(ImGuiCol_ChildBg, panelColor);
        ImGui::BeginChild("##game", ImVec2(0, 0), box);
        pushHeading();
        ImGui::TextUnformatted(game.name.c_str());
        ImGui::PopFont();
        mutedText(gameStatusLine(game).c_str());
        if (game.takenDown) wrappedColored(errorColor, "Taken down by a moderator: " + game.takedownReason);
        // The member needs "this" because the local copy of the list above has the same name. The
        // second argument tells canPlay whether another join is already under way.
        ImGui::BeginDisabled(!canPlay(game, this->games.joining.has_value()));
        if (primaryButton("Play", ImVec2(0, 0))) {
            join(game, 0);
        }
        ImGui::EndDisabled();
        // Links a published game to its project on this computer by the game's id; a game without
        // a recorded project simply gets no second button.
        const auto project = std::find_if(projects.begin(), projects.end(),
                                          [&](const RecentProject& p) { return p.gameId == game.id; });
        if (project != projects.end()) {
            ImGui::SameLine();
            if (ImGui::Button("Open project")) openEditor(project->folder);
        }
        ImGui::EndChild();
        ImGui::PopStyleColor();
        ImGui::PopID();
    }

    ImGui::Spacing();
    ImGui::Spacing();
    pushHeading();
    ImGui::TextUnformatted("Projects on this PC");
    ImGui::PopFont();
    if (rightAlignedButton("New project")) openEditor(std::nullopt);
    if (!store.workshopMessage.empty()) wrappedColored(errorColor, store.workshopMessage);
    if (projects.empty()) mutedText("Projects you open or save in the Orvane Editor show up here.");
    // Read once, so every project's line below is measured against the same moment.
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    // The click is only noted here and carried out after the loop, when all the boxes have been
    // drawn and closed.
    std::optional<fs::path> removed;
    for (const RecentProject& project : projects) {
        // The folder serves as the id because two projects may have the same name.
        ImGui::PushID(pathToUtf8(project.folder).c_str());
        ImGui::PushStyleColor(ImGuiCol_ChildBg, panelColor);
        ImGui::BeginChild("##project", ImVec2(0, 0), box);
        ImGui::TextUnformatted(project.name.c_str());
        // Game id 0 means the project was never linked to a published game. A linked project whose
        // game is not in the loaded list shows no remark either.
        if (project.gameId != 0) {
            const auto published = std::find_if(games.begin(), games.end(),
                                                [&](const MyGame& game) { return game.id == project.gameId; });
            if (published != games.end()) {
                ImGui::SameLine();
                ImGui::TextColored(mutedColor, "·  published as %s", published->name.c_str());
            }
        }
        mutedText(projectLine(project, now).c_str());
        std::error_code error;
        // The overload with an error code returns false instead of throwing when the folder can't
        // be reached, so a deleted or unplugged folder counts as missing. It can then not be
        // opened, but it can still be removed from the list.
        const bool missing = !fs::is_directory(project.folder, error);
        ImGui::BeginDisabled(missing);
        if (primaryButton("Open in editor", ImVec2(0, 0))) openEditor(project.folder);
        ImGui::EndDisabled();
        ImGui::SameLine();
        if (ImGui::Button("Remove from list")) removed = project.folder;
        ImGui::EndChild();
        ImGui::PopStyleColor();
        ImGui::PopID();
    }
    if (removed) store.removeProject(*removed);
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

void HubScreen::drawSelling() {
    const float f = ImGui::GetFontSize();
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("##selling", ImVec2(0, 0));
    if (!store.myItemsLoaded && !store.myItemsTask.running()) store.loadMyItems(hubClient());
    const bool working = store.itemTask.running();

    // "Cancel" stays available while the form is open, whatever the day's count says.
    ImGui::BeginDisabled(store.sell.itemsLeftToday == 0 && !store.sell.creating);
    if (primaryButton(store.sell.creating ? "Cancel" : "Make an item", ImVec2(0, 0))) store.sell.toggleForm();
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Save the template…")) saveClothingTemplate();
    // A negative count is not shown, and it does not disable "Make an item" above either, since
    // that tests for exactly 0.
    if (store.sell.itemsLeftToday >= 0) {
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(mutedColor, "You can make %d more today.", store.sell.itemsLeftToday);
    }
    if (!store.sell.sellMessage.empty()) {
        // Three cases share one message: an error is red, progress while the request runs is
        // muted, and the final result has the success colour.
        wrappedColored(store.sell.sellMessageIsError ? errorColor : (working ? mutedColor : successColor), store.sell.sellMessage);
    }
    if (store.sell.creating) drawCreateItem();

    ImGui::Spacing();
    if (!store.myItemsError.empty()) {
        wrappedColored(errorColor, store.myItemsError);
    } else if (!store.myItemsLoaded) {
        mutedText("Loading…");
    } else if (store.myItems.empty() && !store.sell.creating) {
        wrappedColored(mutedColor, "You haven't made anything yet. Paint clothes on the template or draw a face and "
                                   "sell it here, or build an accessory in the editor.");
    }
    // A copy: a change may reload the list.
    const std::vector<MyItem> items = store.myItems;
    const float pictureSize = 6 * f;
    for (const MyItem& mine : items) {
        const MarketItem& item = mine.item;
        ImGui::PushID(fmt::format("{:.0f}", item.id).c_str());
        ImGui::PushStyleColor(ImGuiCol_ChildBg, panelColor);
        // The box is exactly as high as the picture and its padding: with a 16 pixel font and
        // padding 8 that is 96 + 16 = 112 pixels.
        ImGui::BeginChild("##mine", ImVec2(0, pictureSize + 2 * style.WindowPadding.y),
                          ImGuiChildFlags_AlwaysUseWindowPadding, ImGuiWindowFlags_NoScrollbar);
        if (void* picture = itemPicture(item, static_cast<std::int32_t>(pictureSize))) {
            ImGui::Image(textureId(picture), ImVec2(pictureSize, pictureSize));
        } else {
            ImGui::Dummy(ImVec2(pictureSize, pictureSize));
        }
        ImGui::SameLine();
        ImGui::BeginGroup();
        pushHeading();
        ImGui::TextUnformatted(item.name.c_str());
        ImGui::PopFont();
        ImGui::TextColored(mutedColor, "%s  ·  %s sold  ·  earned %s Coins", itemTypeLabel(item.type),
                           formatCount(item.sales).c_str(), formatCount(mine.earned).c_str());
        if (item.removed) {
            ImGui::TextColored(errorColor, "Removed by a moderator: %s", mine.removalReason.c_str());
        } else {
            // try_emplace stores the item's price only the first time and afterwards returns the
            // existing entry. If the price is 20 and the user typed 25, later frames still pass 20
            // but the box keeps 25. The reference lets InputInt below edit the entry in place.
            std::int32_t& edit = store.priceEdits.try_emplace(item.id, clampPrice(static_cast<std::int64_t>(item.price))).first->second;
            ImGui::SetNextItemWidth(7 * f);
            // The steps are 5, and 50 with Ctrl held. Clamping on every edit keeps an out-of-range
            // number from being sent.
            if (ImGui::InputInt("Coins", &edit, 5, 50)) edit = clampPrice(edit);
            ImGui::SameLine();
            // Nothing to send while the box equals the current price, and only one item request
            // may run at a time.
            ImGui::BeginDisabled(edit == static_cast<std::int32_t>(item.price) || working);
            if (ImGui::Button("Change price")) store.updateItem(hubClient(), item.id, {{"price", edit}});
            ImGui::EndDisabled();
            ImGui::SameLine();
            // A local copy for ImGui to flip: the item itself is not changed here, so the box
            // follows the list again in the next frame.
            bool onSale = item.onSale;
            ImGui::BeginDisabled(working);
            if (ImGui::Checkbox("For sale", &onSale)) store.updateItem(hubClient(), item.id, {{"onSale", onSale}});
            ImGui::EndDisabled();
        }
        ImGui::EndGroup();
        ImGui::EndChild();
        ImGui::PopStyleColor();
        ImGui::PopID();
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

void HubScreen::drawCreateItem() {
    const float f = ImGui::GetFontSize();
    const bool working = store.itemTask.running();
    ImGui::PushStyleColor(ImGuiCol_ChildBg, panelColor);
    ImGui::BeginChild("##create", ImVec2(0, 0), ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_AutoResizeY);
    pushHeading();
    ImGui::TextUnformatted("Make an item");
    ImGui::PopFont();
    for (int i = 0; i < 4; ++i) {
        if (i > 0) ImGui::SameLine();
        // The index carries meaning further down: 2 is the face, 3 the accessory, and 0 and 1 are
        // the clothes, which share one advice text.
        if (ImGui::RadioButton(kMakeTypeLabels[i], store.sell.makeType == i)) store.sell.makeType = i;
    }
    static constexpr const char* advice[] = {
        "Paint over the clothing template (Save the template…) and upload it: a 585 x 559 PNG or JPEG. Shirts cover "
        "the torso and arms; pants the torso and legs.",
        "A square PNG or JPEG, at least 64 pixels wide, painted on the front of the head. Leave the rest transparent "
        "so the skin shows through.",
        "Build accessories in the editor (Insert > Accessory) and upload them from their Properties, where you can "
        "also put them on sale. Sell one you uploaded before here.",
    };
    const bool accessory = store.sell.makeType == 3;
    // Four types map to three texts: 0 and 1 to the first, 2 to the second, 3 to the third.
    wrappedColored(mutedColor, advice[store.sell.makeType <= 1 ? 0 : store.sell.makeType == 2 ? 1 : 2]);
    ImGui::Spacing();
    ImGui::SetNextItemWidth(20 * f);
    // The 51 bytes include the terminating zero, so a name holds up to 50 bytes; letters outside
    // ASCII take more than one.
    stringInput<51>("##name", "Name", store.sell.makeName);
    {
        // The same buffer pattern as stringInput, written out because this box has several lines.
        // It holds up to 1000 bytes and the terminating zero.
        char description[1001] = {};
        std::snprintf(description, sizeof description, "%s", store.sell.makeDescription.c_str());
        if (ImGui::InputTextMultiline("##description", description, sizeof description, ImVec2(30 * f, 3.5f * f))) {
            store.sell.makeDescription = description;
        }
    }
    ImGui::SetNextItemWidth(7 * f);
    if (ImGui::InputInt("Coins", &store.sell.makePrice, 5, 50)) store.sell.makePrice = clampPrice(store.sell.makePrice);
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    // Worked out after the clamp above, so the share shown belongs to the price that would be
    // sent.
    mutedText(sellerShareText(store.sell.makePrice).c_str());

    if (!accessory) {
        // The button is tested first so that it is drawn even without a picker; a click then does
        // nothing.
        if (ImGui::Button("Choose picture…") && pickFile) {
            if (std::optional<fs::path> chosen =
                    pickFile(window, store.sell.makeType == 2 ? "Choose the face" : "Choose the clothing picture",
                             "Images (PNG, JPEG)", "*.png;*.jpg;*.jpeg")) {
                // Reached only when a file was chosen, so cancelling the dialog keeps the earlier
                // picture.
                store.sell.makePicture = *chosen;
            }
        }
        ImGui::SameLine();
        mutedText(store.sell.makePicture ? pathToUtf8(store.sell.makePicture->filename()).c_str() : "No picture chosen");
    } else {
        // The uploads are asked for only once the accessory type is selected, as the other types
        // don't need them.
        if (!store.uploadedLoaded && !store.uploadedTask.running()) store.loadUploadedAccessories(hubClient());
        // The form remembers the accessory's id, not its place in the list, so the choice survives
        // a reload. An id that is not in the list shows the prompt instead of a name.
        const auto chosen = std::find_if(store.uploadedAccessories.begin(), store.uploadedAccessories.end(),
                                         [&](const UploadedAccessory& a) { return a.id == store.sell.makeAccessoryId; });
        const std::string preview = chosen != store.uploadedAccessories.end() ? chosen->name : "Choose an accessory";
        ImGui::SetNextItemWidth(16 * f);
        if (ImGui::BeginCombo("##accessory", preview.c_str())) {
            for (const UploadedAccessory& uploaded : store.uploadedAccessories) {
                ImGui::PushID(fmt::format("{}", uploaded.id).c_str());
                if (ImGui::Selectable(uploaded.name.c_str(), uploaded.id == store.sell.makeAccessoryId)) {
                    store.sell.chooseAccessory(uploaded);
                }
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::SameLine();
        // One thing at a time stands beside the box: progress, then an error, then the note that
        // there are no uploads. Refresh is drawn only when none of these applies.
        if (store.uploadedTask.running()) {
            mutedText("Loading…");
        } else if (!store.uploadedError.empty()) {
            ImGui::TextColored(errorColor, "%s", store.uploadedError.c_str());
        } else if (store.uploadedLoaded && store.uploadedAccessories.empty()) {
            mutedText("You haven't uploaded any yet.");
        } else if (ImGui::SmallButton("Refresh")) {
            store.loadUploadedAccessories(hubClient());
        }
    }
    ImGui::Spacing();
    // The form must be complete and no other item request running, so a second click can't offer
    // the same item twice while the first is being sent.
    ImGui::BeginDisabled(!store.sell.canSend() || working);
    if (primaryButton(working ? "Working…" : "Put it on sale", ImVec2(0, 0))) store.createItem(hubClient());
    ImGui::EndDisabled();
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

}  // namespace orvane
