// The hub screen's social pages: friends, messages and chat, clubs, the profile window, the page
// tab badges and the social step of the frame. The data and its requests live in SocialState; this
// file only draws it and turns clicks into its calls. Every text that comes from the hub is drawn
// as text, never as a format string.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "hub/asset_source.h"
#include "player/hub/avatar_thumbnails.h"
#include "player/hub/hub_page_helpers.h"
#include "player/hub/hub_screen.h"
#include "render/image_cache.h"

namespace orvane {

namespace {

using detail::textureId;

// The colour is pushed and popped around one text item, so that text is still the last item
// afterwards. nameLink relies on this when it asks for the item's hover state and rectangle.
void textIn(const ImVec4& color, const std::string& text) {
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopStyleColor();
}

// As textIn, but long text breaks into lines: a wrap position of 0 means the right edge of the
// window's content area. Used for error texts, whose length is not known here.
void wrappedIn(const ImVec4& color, const std::string& text) {
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

// Pushes a widget id scope made of a scope name and the whole hub id.
void pushSocialId(std::string_view scope, double id) { ImGui::PushID(socialWidgetId(scope, id).c_str()); }

// Converts the colour exactly as given. Colours drawn straight into a draw list with this do not
// pick up the style's alpha, so they do not fade inside BeginDisabled as ordinary widgets do.
ImU32 color32(const ImVec4& color) { return ImGui::ColorConvertFloat4ToU32(color); }

// A picture s by s when there is one, else a disc placeholder of that size; the item either way.
void pictureOrDisc(void* picture, float s, float rounding) {
    // In both branches the cursor is read before Dummy, because Dummy moves it on. Dummy reserves
    // the square and becomes the last item, which is what linkLastItemToProfile tests afterwards;
    // the draw list call alone would take no space and create no item. A rounding of s / 2 gives a
    // circle.
    if (picture) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(s, s));
        ImGui::GetWindowDrawList()->AddImageRounded(textureId(picture), at, ImVec2(at.x + s, at.y + s), ImVec2(0, 0),
                                                    ImVec2(1, 1), IM_COL32_WHITE, rounding);
    } else {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(s, s));
        ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + s, at.y + s), IM_COL32(60, 64, 74, 255), rounding);
    }
}

}  // namespace

// ---- the shared layer ----

void HubScreen::pollSocial() {
    // Nothing is polled, and no request flag is acted on, unless someone is signed in. The client
    // is handed over again on each call, before poll can use it.
    if (session.state != State::SignedIn) return;
    social.client = hubClient();
    // Copied before the poll so that a change made by it can be noticed below; comparing
    // afterwards is the only sign here that the message field was emptied.
    const std::string draft = social.messageText;
    social.poll(ImGui::GetIO().DeltaTime, static_cast<int>(page));
    // A sent message empties the field while it may be the one being edited: the field shows its
    // buffer again instead of Dear ImGui's copy of the old text.
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // An ID of 0 means no text field has editing state yet, so there is nothing to reload.
    if (draft != social.messageText && g.InputTextState.ID != 0) g.InputTextState.ReloadUserBufAndMoveToEnd();
    // The two flags are how SocialState asks the screen for work that belongs to the session. Each
    // is cleared before it is acted on, so one request leads to one call rather than one per
    // frame.
    if (social.coinsChanged) {
        social.coinsChanged = false;
        session.loadProfile();
    }
    if (social.signOutAsked) {
        social.signOutAsked = false;
        endSession("Sign in again");
    }
}

// The number for a tab comes from the notification counts in social. Tabs without a count give 0,
// which drawTabBadge takes as nothing to draw.
std::int32_t HubScreen::tabBadgeCount(Page tab) const {
    switch (tab) {
    case Page::Friends: return social.notifications.friendRequests;
    case Page::Messages: return social.notifications.unreadMessages;
    case Page::Clubs: return social.notifications.clubRequests;
    default: return 0;
    }
}

// Must be called straight after the tab's own widget, because the badge is placed by the last
// item's rectangle. It adds no item itself, only draw list shapes, so the layout stays as it was.
// A count of 99 is shown as 99 and 100 becomes "99+".
void HubScreen::drawTabBadge(std::int32_t count) {
    if (count <= 0) return;
    const std::string text = count >= 100 ? "99+" : std::to_string(count);
    ImGui::PushFont(fonts.regular, 13.6f);
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    // The radius fits whichever is larger, the text's half width plus a margin of 3 or 0.6 of its
    // height. With a text height of 13.6, a digit 8 wide gives max(7, 8.16) = 8.16, while a text
    // 24 wide gives 15.
    const float r = std::max(size.x / 2 + 3, size.y * 0.6f);
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    // Places the disc over the tab's top right corner: it sticks out by 0.6 r on the right and 0.4
    // r at the top. The draw list is the current window's, so that window's clipping applies to
    // the part outside the tab.
    const ImVec2 centre(max.x - 0.4f * r, min.y + 0.6f * r);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddCircleFilled(centre, r, color32(errorColor));
    list->AddText(ImVec2(centre.x - size.x / 2, centre.y - size.y / 2), IM_COL32_WHITE, text.c_str());
    ImGui::PopFont();
}

// Continues the line of the widget before it, so call it right after a button or field. With no
// status it returns before SameLine, which would otherwise pull the caller's next widget up onto
// that line.
void HubScreen::drawSocialStatus() {
    if (social.status.empty()) return;
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    textIn(social.statusIsError ? errorColor : successColor, social.status);
}

// The key holds both the id and the pixel size, so one person's picture asked for at two sizes has
// two keys. The id is a double and {:.0f} writes it as a whole number without an exponent. The
// result may be null; pictureOrDisc and drawConversations draw a disc then.
void* HubScreen::personHeadshot(const Person& person, std::int32_t size) {
    return avatarThumbnails->headshot(fmt::format("person-{:.0f}-{}", person.id, size), person.avatar, size);
}

// Works on whatever item was submitted last, so nothing that submits an item may come between that
// item and this call. It submits none itself, so the item's rectangle can still be read
// afterwards, as drawFriendRow does for the online dot.
void HubScreen::linkLastItemToProfile(double id, const std::string& name) {
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) openProfile(id, name);
}

// An empty name draws nothing and leaves the last item as it was. The underline is drawn by hand
// one pixel above the text's bottom edge, and only while the mouse is over it. Some callers pass
// an id of 0 and so hand openProfile just the name to go by.
void HubScreen::nameLink(const std::string& name, double id) {
    if (name.empty()) return;
    // Drawn as plain text in the link colour: a name is shown exactly as the hub gave it, whatever
    // characters it holds.
    textIn(ImGui::GetStyleColorVec4(ImGuiCol_TextLink), name);
    if (ImGui::IsItemHovered()) {
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x, max.y - 1), ImVec2(max.x, max.y - 1),
                                            color32(ImGui::GetStyleColorVec4(ImGuiCol_TextLink)));
    }
    linkLastItemToProfile(id, name);
}

void HubScreen::openProfile(double id, const std::string& name) { social.openProfile(id, name); }

// Changes the page as well as the conversation, so it can be called from the friends page or the
// profile window. drawChat shows a loading text until social.chat is there.
void HubScreen::openConversation(const Person& person) {
    page = Page::Messages;
    social.openConversation(person);
}

void HubScreen::openClub(double id) {
    page = Page::Clubs;
    social.openClub(id);
}

// ---- friends page ----

void HubScreen::drawFriendsPage() {
    const float f = ImGui::GetFontSize();
    const ImGuiStyle& style = ImGui::GetStyle();
    // This runs in each frame the page is drawn. The busy test keeps a new request from starting
    // while the first is still on its way.
    if (!social.friendsData && !social.friendsTask.busy()) social.loadFriends();

    ImGui::SetNextItemWidth(14 * f);
    const bool enter = ImGui::InputTextWithHint("##friend-name", "A player's name", social.friendName,
                                                sizeof social.friendName, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine();
    // The disabled state covers the button alone. Enter in the field is not stopped by it, which
    // is why the empty name is tested again below and the result of socialAction decides about
    // clearing.
    ImGui::BeginDisabled(social.friendName[0] == '\0' || social.socialActionBusy());
    const bool add = primaryButton("Add friend", ImVec2(0, 0));
    ImGui::EndDisabled();
    // The typed name stays when the request could not be sent (another one was in flight).
    if ((enter || add) && social.friendName[0] != '\0' && social.socialAction(addFriend(social.friendName))) {
        std::fill(std::begin(social.friendName), std::end(social.friendName), '\0');
    }
    drawSocialStatus();
    ImGui::Spacing();
    if (!social.friendsData) {
        textIn(mutedColor, "Loading…");
        return;
    }
    // A copy: a click may replace the list.
    const FriendsData data = *social.friendsData;
    // The error is shown above the lists and does not replace them: what the data holds is still
    // drawn.
    if (!data.error.empty()) wrappedIn(errorColor, data.error);

    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    // The lists scroll in their own child window, so the name field and the status line stay in
    // place above them. The transparent background lets the cards' panel colour stand out.
    ImGui::BeginChild("##friends", ImVec2(0, 0));
    const bool busy = social.socialActionBusy();
    const float space = ImGui::CalcTextSize(" ").x;
    if (!data.incoming.empty() || !data.outgoing.empty()) {
        pushHeading();
        ImGui::TextUnformatted("Friend requests");
        ImGui::PopFont();
        const float s = 2.4f * f;
        // Accept, Decline and the headshot look the same in each row, so the id scope made from
        // the person's id is what keeps the rows' buttons apart. The scope name "incoming" also
        // separates them from the same person in another list.
        for (const Person& person : data.incoming) {
            pushSocialId("incoming", person.id);
            // The picture is asked for at twice the size it is drawn at. With a font size of 16, s
            // is 38.4 and the request is for 76 pixels, the fraction being dropped.
            pictureOrDisc(personHeadshot(person, static_cast<std::int32_t>(2 * s)), s, s / 2);
            linkLastItemToProfile(person.id, person.name);
            ImGui::SameLine();
            ImGui::AlignTextToFramePadding();
            nameLink(person.name, person.id);
            // A gap of one space instead of the style's item spacing makes the name and the words
            // read as one sentence.
            ImGui::SameLine(0, space);
            ImGui::TextUnformatted("wants to be friends");
            ImGui::SameLine();
            ImGui::BeginDisabled(busy);
            if (primaryButton("Accept", ImVec2(0, 0))) social.socialAction(acceptFriend(person));
            ImGui::SameLine();
            if (ImGui::Button("Decline")) social.socialAction(declineFriend(person.id));
            ImGui::EndDisabled();
            ImGui::PopID();
        }
        for (const Person& person : data.outgoing) {
            pushSocialId("outgoing", person.id);
            ImGui::AlignTextToFramePadding();
            textIn(mutedColor, "Asked");
            ImGui::SameLine(0, space);
            nameLink(person.name, person.id);
            // No gap at all here, so the semicolon sits directly against the name.
            ImGui::SameLine(0, 0);
            textIn(mutedColor, "; waiting for an answer.");
            ImGui::SameLine();
            ImGui::BeginDisabled(busy);
            if (ImGui::SmallButton("Cancel")) social.socialAction(cancelFriendRequest(person.id));
            ImGui::EndDisabled();
            ImGui::PopID();
        }
        ImGui::Spacing();
    }

    pushHeading();
    ImGui::TextUnformatted(fmt::format("Friends ({})", data.friends.size()).c_str());
    ImGui::PopFont();
    if (data.friends.empty()) {
        textIn(mutedColor, "No friends yet. Add someone by their name above.");
    } else {
        const auto online = std::count_if(data.friends.begin(), data.friends.end(), [](const Friend& x) { return x.online; });
        textIn(mutedColor, fmt::format("{} online", online));
    }
    const float spacing = style.ItemSpacing.x;
    const float width = ImGui::GetContentRegionAvail().x;
    // n cards need n * 17 f + (n - 1) * spacing, hence the spacing added to both sides of the
    // division. With f 16, spacing 8 and width 900 this is 908 / 280 = 3.24, so 3 columns, each
    // (900 - 16) / 3 = 294.7 wide. The lower limit of 1 keeps a very narrow window from dividing
    // by zero below.
    const int columns = std::max(1, static_cast<int>(std::floor((width + spacing) / (17 * f + spacing))));
    const float cardWidth = (width - static_cast<float>(columns - 1) * spacing) / static_cast<float>(columns);
    for (std::size_t i = 0; i < data.friends.size(); ++i) {
        // A card whose index is a multiple of the column count starts a new row; with 3 columns
        // those are cards 0, 3 and 6. The others continue the line.
        if (i % static_cast<std::size_t>(columns) != 0) ImGui::SameLine();
        pushSocialId("friend", data.friends[i].person.id);
        drawFriendRow(data.friends[i], cardWidth);
        ImGui::PopID();
    }

    if (!data.blocked.empty()) {
        ImGui::Spacing();
        // The id is fixed and the label separate, so the section stays open when the count in the
        // label changes. TreePop belongs inside the branch, since only an open node pushes onto
        // the stack.
        if (ImGui::TreeNode("##blocked", "%s", fmt::format("Blocked ({})", data.blocked.size()).c_str())) {
            for (const Person& person : data.blocked) {
                pushSocialId("blocked", person.id);
                ImGui::AlignTextToFramePadding();
                nameLink(person.name, person.id);
                ImGui::SameLine();
                ImGui::BeginDisabled(busy);
                if (ImGui::SmallButton("Unblock")) social.socialAction(unblockPerson(person));
                ImGui::EndDisabled();
                ImGui::PopID();
            }
            ImGui::TreePop();
        }
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

// Draws one card: picture, name and state, then the buttons. The caller must have pushed a scope
// for this friend, because the child window, the buttons and the menu carry the same ids on each
// card.
void HubScreen::drawFriendRow(const Friend& entry, float width) {
    const float f = ImGui::GetFontSize();
    const Person& person = entry.person;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, panelColor);
    // The width is set by the caller's columns while the height grows to fit the contents.
    // EndChild must be called whatever BeginChild returns, unlike EndPopup, which goes with a
    // BeginPopup that returned true.
    ImGui::BeginChild("##friend", ImVec2(width, 0), ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_AlwaysUseWindowPadding,
                      ImGuiWindowFlags_NoScrollbar);
    const float s = 4 * f;
    pictureOrDisc(personHeadshot(person, static_cast<std::int32_t>(8 * f)), s, s / 2);
    linkLastItemToProfile(person.id, person.name);
    // The dot goes over the picture's lower right corner. The rectangle is still the picture's,
    // since linkLastItemToProfile adds no item.
    if (entry.online) {
        const ImVec2 corner = ImGui::GetItemRectMax();
        ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(corner.x - 0.4f * f, corner.y - 0.4f * f), 0.32f * f,
                                                    color32(successColor));
    }
    ImGui::SameLine();
    // The group makes the name and the state below it one block beside the picture. Without it the
    // second line would start at the card's left edge, under the picture.
    ImGui::BeginGroup();
    pushHeading();
    ImGui::TextUnformatted(person.name.c_str());
    ImGui::PopFont();
    linkLastItemToProfile(person.id, person.name);
    // Being in a game wins over the online flag: with a game id other than 0 the game is named,
    // and Online or Offline is chosen only for an id of 0.
    if (entry.gameId != 0) {
        textIn(successColor, "Playing " + entry.game);
    } else {
        textIn(mutedColor, entry.online ? "Online" : "Offline");
    }
    ImGui::EndGroup();
    if (entry.gameId != 0) {
        // No second join can be started from here while one is under way. The friend's id goes
        // along with the game, where joining from a profile's game list passes 0.
        ImGui::BeginDisabled(games.joining.has_value());
        if (primaryButton("Join", ImVec2(0, 0))) join(GameCard{.id = entry.gameId, .name = entry.game}, person.id);
        ImGui::EndDisabled();
        ImGui::SameLine();
    }
    if (ImGui::Button("Message")) openConversation(person);
    ImGui::SameLine();
    if (ImGui::Button("…")) ImGui::OpenPopup("##friend-menu");
    // The popup is opened and begun at the same level of the id stack, inside this card's scope.
    // Were one of them moved out of it, the ids would differ and the menu would not appear.
    if (ImGui::BeginPopup("##friend-menu")) {
        if (ImGui::MenuItem("Profile")) openProfile(person.id, person.name);
        if (ImGui::MenuItem("Unfriend")) social.socialAction(unfriend(person));
        if (ImGui::MenuItem("Block")) social.socialAction(blockPerson(person));
        ImGui::EndPopup();
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

// ---- messages page ----

void HubScreen::drawConversations() {
    const float f = ImGui::GetFontSize();
    if (!social.inbox && !social.inboxTask.busy()) social.loadInbox();

    // The pane takes 40 percent of the space up to 18 font sizes. With f 16 the cap is 288: a
    // window 600 wide gives 240 and one 1000 wide gives 288.
    const float paneWidth = std::min(0.4f * ImGui::GetContentRegionAvail().x, 18 * f);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, panelColor);
    ImGui::BeginChild("##conversations", ImVec2(paneWidth, 0), ImGuiChildFlags_AlwaysUseWindowPadding);
    // The colour is needed only while the child begins. Popping it here keeps the combo and other
    // windows begun inside from taking it over.
    ImGui::PopStyleColor();
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (ImGui::BeginCombo("##new", "New message…")) {
        const bool any = social.friendsData && !social.friendsData->friends.empty();
        if (!any) textIn(mutedColor, "Add friends first, on the Friends tab.");
        // Copied because openConversation is called inside the loop; the entries stay valid
        // whatever it changes in social.
        const std::vector<Friend> friends = any ? social.friendsData->friends : std::vector<Friend>{};
        for (const Friend& entry : friends) {
            pushSocialId("new", entry.person.id);
            if (ImGui::Selectable("##pick")) {
                openConversation(entry.person);
            }
            // The label is drawn as text so names show as they are.
            ImGui::SameLine(0, 0);
            // The selectable has filled the row, so SameLine leaves the cursor at its far end.
            // Moving it back to the left padding puts the name on top of the selectable instead of
            // beside it.
            ImGui::SetCursorPosX(ImGui::GetStyle().WindowPadding.x);
            ImGui::TextUnformatted(entry.person.name.c_str());
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::Spacing();
    if (!social.inbox) {
        textIn(mutedColor, "Loading…");
    } else if (!social.inbox->error.empty()) {
        wrappedIn(errorColor, social.inbox->error);
    } else if (social.inbox->conversations.empty()) {
        textIn(mutedColor, "No messages yet.");
    }
    // The rows are drawn from a copy because a click calls into social while the loop holds a
    // reference to an entry. Before the inbox has loaded the list is empty and the loop does
    // nothing.
    const std::vector<Conversation> conversations =
        social.inbox ? social.inbox->conversations : std::vector<Conversation>{};
    const float g = 2.4f * f;
    // In screen coordinates, as the draw list needs; it places the unread count and the end of the
    // preview text.
    const float paneRight = ImGui::GetWindowPos().x + ImGui::GetWindowWidth();
    for (const Conversation& conversation : conversations) {
        pushSocialId("conversation", conversation.person.id);
        const bool open = social.conversationWith && social.conversationWith->id == conversation.person.id;
        // The selectable is the whole row, as tall as the picture. Picture, name, preview and
        // count are then painted over it through the draw list, so they take no clicks away from
        // it.
        const bool clicked = ImGui::Selectable("##conversation", open, 0, ImVec2(0, g));
        const ImVec2 row = ImGui::GetItemRectMin();
        ImDrawList* list = ImGui::GetWindowDrawList();
        if (void* picture = personHeadshot(conversation.person, static_cast<std::int32_t>(2 * g))) {
            list->AddImageRounded(textureId(picture), row, ImVec2(row.x + g, row.y + g), ImVec2(0, 0), ImVec2(1, 1),
                                  IM_COL32_WHITE, g / 2);
        } else {
            list->AddCircleFilled(ImVec2(row.x + g / 2, row.y + g / 2), g / 2, IM_COL32(60, 64, 74, 255));
        }
        const float textLeft = row.x + g + 0.5f * f;
        list->AddText(ImVec2(textLeft, row.y), color32(ImGui::GetStyleColorVec4(ImGuiCol_Text)),
                      conversation.person.name.c_str());
        const std::string preview = conversationPreview(conversation);
        // Cuts the preview off 1.5 font sizes before the pane's right edge, leaving room for the
        // unread count. With f 16 that is 24 pixels. The text is clipped at that edge, not wrapped
        // or shortened.
        const ImVec4 clip(textLeft, row.y, paneRight - 1.5f * f, row.y + g);
        list->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(textLeft, row.y + 1.2f * f), color32(mutedColor),
                      preview.c_str(), preview.c_str() + preview.size(), 0.0f, &clip);
        if (conversation.unread > 0) {
            const std::string count = std::to_string(conversation.unread);
            const ImVec2 size = ImGui::CalcTextSize(count.c_str());
            // Same rule as the tab badge: a circle at least 0.6 of the text height in radius,
            // growing for longer numbers. Here it is centred on the row's height.
            const float r = std::max(size.x / 2 + 3, 0.6f * size.y);
            const ImVec2 centre(paneRight - 0.7f * f, row.y + g / 2);
            list->AddCircleFilled(centre, r, color32(accentColor));
            list->AddText(ImVec2(centre.x - size.x / 2, centre.y - size.y / 2), IM_COL32_WHITE, count.c_str());
        }
        // The click is acted on after the row has been painted. The person passed comes from the
        // local copy, so replacing the inbox would not affect it.
        if (clicked) openConversation(conversation.person);
        ImGui::PopID();
    }
    ImGui::EndChild();
    ImGui::SameLine();
    drawChat();
}

// Draws the chat in one of three states: nobody picked, a conversation still loading, or a loaded
// chat with its lines and the draft field. The early returns each end the child window first,
// because an unmatched BeginChild breaks the window stack.
void HubScreen::drawChat() {
    const float f = ImGui::GetFontSize();
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("##chat", ImVec2(0, 0), ImGuiChildFlags_AlwaysUseWindowPadding);
    ImGui::PopStyleColor();
    if (!social.conversationWith) {
        textIn(mutedColor, "Pick a conversation, or start one with a friend.");
        ImGui::EndChild();
        return;
    }
    const Person opened = *social.conversationWith;
    // The headshot uses the person from the loaded chat when there is one and the person picked
    // until then. The name and both profile links keep to the person picked.
    const Person& shown = social.chat ? social.chat->person : opened;
    const float head = 2.6f * f;
    pictureOrDisc(personHeadshot(shown, static_cast<std::int32_t>(2 * head)), head, head / 2);
    linkLastItemToProfile(opened.id, opened.name);
    ImGui::SameLine();
    // Moves the name down so that it is centred on the picture. With a picture of 41.6 and a frame
    // height of 22, that is (41.6 - 22) / 2 = 9.8 pixels.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (head - ImGui::GetFrameHeight()) / 2);
    ImGui::AlignTextToFramePadding();
    pushHeading();
    ImGui::TextUnformatted(opened.name.c_str());
    ImGui::PopFont();
    linkLastItemToProfile(opened.id, opened.name);

    if (!social.chat) {
        textIn(mutedColor, "Loading…");
        ImGui::EndChild();
        return;
    }
    // A copy, so the messages being walked stay put if a click below changes social.
    const Chat chat = *social.chat;
    if (!chat.error.empty()) wrappedIn(errorColor, chat.error);
    // The height kept free under the lines. The draft field is 3.2 font sizes high, so 4.2 leaves
    // one for the gaps; when sending is not allowed, one row for the explanation is enough. A
    // change to the field's height must be matched here.
    const float below = chat.canSend ? 4.2f * f : ImGui::GetFrameHeightWithSpacing();
    // A negative height means all the remaining space less that amount, so the lines grow with the
    // window and the draft field stays at the bottom.
    ImGui::BeginChild("##lines", ImVec2(0, -below), ImGuiChildFlags_Borders);
    const float regionWidth = ImGui::GetContentRegionAvail().x;
    // The widest a wrapped body may make its bubble: 26 font sizes or 70 percent of the region.
    // With f 16 a region of 500 gives min(416, 350) = 350.
    const float limit = std::min(26 * f, 0.7f * regionWidth);
    // Read once, so all the times in this frame are worded against the same moment.
    const std::time_t now = std::time(nullptr);
    for (const Message& message : chat.messages) {
        pushSocialId("message", message.id);
        // Measured with the wrap width used for drawing further down, which is the limit less half
        // a font size of padding on each side. The two must stay equal or the text would run out
        // of its bubble. The false keeps "##" in a message from ending the measured text.
        const ImVec2 bodySize = ImGui::CalcTextSize(message.body.c_str(), nullptr, false, limit - f);
        const std::string time = messageTime(message.createdAt, now);
        const ImVec2 timeSize = ImGui::CalcTextSize(time.c_str());
        const float w = std::max(bodySize.x, timeSize.x);
        // Pushes your own bubbles against the right edge. In a region of 500 with f 16 and a text
        // 100 wide, the bubble is 116 wide, starts 384 further right and so ends at 500.
        if (message.fromMe) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + regionWidth - (w + f));
        // The extra 1.6 font sizes hold the padding and the time: the body starts at 0.3, the time
        // 0.35 below the body's height, and about 0.25 is left under it. The padding also keeps
        // the size above zero for an empty body, which InvisibleButton requires.
        const ImVec2 size(w + f, bodySize.y + 1.6f * f);
        // Reserves the bubble's place in the layout and gives it an item that can be hovered and
        // right-clicked. Everything visible is painted over it afterwards.
        ImGui::InvisibleButton("##bubble", size);
        const ImVec2 at = ImGui::GetItemRectMin();
        ImDrawList* list = ImGui::GetWindowDrawList();
        list->AddRectFilled(at, ImVec2(at.x + size.x, at.y + size.y),
                            message.fromMe ? color32(ImVec4(0.2f, 0.38f, 0.7f, 1)) : color32(ImVec4(0.14f, 0.15f, 0.18f, 1)),
                            0.5f * f);
        list->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(at.x + 0.5f * f, at.y + 0.3f * f),
                      color32(ImGui::GetStyleColorVec4(ImGuiCol_Text)), message.body.c_str(),
                      message.body.c_str() + message.body.size(), limit - f);
        list->AddText(ImVec2(at.x + 0.5f * f, at.y + bodySize.y + 0.35f * f), color32(mutedColor), time.c_str());
        // The tooltip and the report menu are for the other person's messages; your own have
        // neither.
        if (!message.fromMe) {
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("Right-click to report");
            if (ImGui::BeginPopupContextItem("##message-menu")) {
                if (ImGui::MenuItem("Report this message")) {
                    openReport("messages", message.id, "A message from " + opened.name);
                }
                ImGui::EndPopup();
            }
        }
        ImGui::PopID();
    }
    if (chat.messages.empty()) textIn(mutedColor, "No messages yet. Say hello.");
    if (social.scrollChatToEnd) {
        // Called after the last message, so the cursor is at the end of the content and 1.0 aligns
        // it with the bottom of the view. It has to come before this child ends, as it scrolls the
        // current window. Clearing the flag lets the reader scroll up again in later frames.
        ImGui::SetScrollHereY(1.0f);
        social.scrollChatToEnd = false;
    }
    ImGui::EndChild();
    if (chat.canSend) {
        if (social.focusDraft) {
            // Applies to the next widget submitted, so it must stand directly before the draft
            // field.
            ImGui::SetKeyboardFocusHere();
            social.focusDraft = false;
        }
        // With these flags Enter sends and Ctrl+Enter starts a new line. The width leaves 5 font
        // sizes for the Send button, which then fills what remains of the line.
        const bool enter = ImGui::InputTextMultiline(
            "##draft", social.messageText, sizeof social.messageText,
            ImVec2(ImGui::GetContentRegionAvail().x - 5 * f, 3.2f * f),
            ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CtrlEnterForNewLine);
        ImGui::SameLine();
        ImGui::BeginDisabled(social.sendTask.busy() || social.messageText[0] == '\0');
        const bool send = primaryButton("Send", ImVec2(-FLT_MIN, 3.2f * f));
        ImGui::EndDisabled();
        if (enter || send) {
            // The text is not cleared here. pollSocial compares the field before and after its
            // poll and refreshes the shown text once it has been emptied.
            social.sendMessage();
            // Enter or a click on Send takes the focus away from the field. The flag is read above
            // the field, so the focus returns in the next frame.
            social.focusDraft = true;  // writing goes on in the field
        }
        // Only errors are shown here, since this page has no drawSocialStatus line; the arriving
        // message is sign enough of success.
        if (!social.status.empty() && social.statusIsError) wrappedIn(errorColor, social.status);
    } else {
        textIn(mutedColor, "You can only message your friends.");
    }
    (void)style;
    ImGui::EndChild();
}

// ---- clubs page ----

void HubScreen::drawClubIcon(ImDrawList* list, const Club& club, const ImVec2& p, float s) {
    const ImVec2 q(p.x + s, p.y + s);
    list->AddRectFilled(p, q, color32(ImVec4(0.24f, 0.26f, 0.31f, 1)), 0.15f * s);
    if (!club.icon.empty()) {
        // A null texture falls through to the letter below, so a club whose picture is not there
        // yet still has something to show.
        if (void* picture = imageCache->imguiTexture(club.icon)) {
            list->AddImageRounded(textureId(picture), p, q, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE, 0.15f * s);
            return;
        }
    }
    const std::string letter = firstCharacter(club.name);
    ImFont* font = fonts.semibold ? fonts.semibold : ImGui::GetFont();
    const float size = 0.55f * s;
    // Measures the letter at the size it is drawn at, with no limit on its width, so it can be
    // centred. With s 80 the size is 44; a letter 30 wide starts (80 - 30) / 2 = 25 from the left.
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0, letter.c_str());
    list->AddText(font, size, ImVec2(p.x + (s - extent.x) / 2, p.y + (s - extent.y) / 2), color32(mutedColor),
                  letter.c_str());
}

void HubScreen::drawClubsPage() {
    // An open club id other than 0 replaces the list with that club's page. openClub leads here by
    // setting the page and passing the id on, and backToClubList is the way back.
    if (social.openClubId != 0) {
        drawClubPage();
        return;
    }
    const float f = ImGui::GetFontSize();
    if (!social.myClubs && !social.myClubsTask.busy()) social.loadClubs();
    ImGui::SetNextItemWidth(14 * f);
    if (ImGui::InputTextWithHint("##club-search", "Search clubs", social.clubSearch, sizeof social.clubSearch)) {
        // The field reports each edit, and an edit sets the search timer to 0. No request is made
        // here; the search itself is left to SocialState.
        social.timers.clubSearch = 0;
    }
    ImGui::SameLine();
    if (primaryButton(social.clubEditorOpen ? "Cancel" : "Start a club", ImVec2(0, 0))) social.toggleClubEditor();
    drawSocialStatus();
    if (social.clubEditorOpen) drawClubEditor();
    ImGui::Spacing();
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("##clubs", ImVec2(0, 0));
    // The same club can stand in both lists, and its row scope is made from the club's id alone.
    // The outer scopes "mine" and "found" keep the two rows from sharing ids.
    ImGui::PushID("mine");
    drawClubList("Your clubs", social.myClubs, "You're not in any clubs yet. Find one below, or start your own.");
    ImGui::PopID();
    ImGui::Spacing();
    ImGui::PushID("found");
    // The heading goes by lastClubSearch and not by the text in the field, which may have been
    // edited since.
    drawClubList(social.lastClubSearch.empty() ? "Biggest clubs" : "Clubs found", social.foundClubs,
                 "No clubs match that.");
    ImGui::PopID();
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

// Shared by both lists. An empty optional means the list has not arrived, which is kept apart from
// a list that arrived with no clubs; only the second gets emptyText.
void HubScreen::drawClubList(const char* heading, const std::optional<ClubList>& shown, const char* emptyText) {
    const float f = ImGui::GetFontSize();
    pushHeading();
    ImGui::TextUnformatted(heading);
    ImGui::PopFont();
    if (!shown) {
        textIn(mutedColor, "Loading…");
        return;
    }
    // Copied because openClub is called from inside the loop.
    const ClubList list = *shown;
    if (!list.error.empty()) wrappedIn(errorColor, list.error);
    if (list.clubs.empty()) textIn(mutedColor, emptyText);
    const float h = 3 * f;
    for (const Club& club : list.clubs) {
        pushSocialId("club", club.id);
        // The selectable makes the whole row one click target; the icon and the two lines of text
        // are painted on top of it.
        const bool clicked = ImGui::Selectable("##club", false, 0, ImVec2(0, h));
        const ImVec2 row = ImGui::GetItemRectMin();
        ImDrawList* draw = ImGui::GetWindowDrawList();
        drawClubIcon(draw, club, row, h);
        const float left = row.x + h + 0.6f * f;
        draw->AddText(ImVec2(left, row.y), color32(ImGui::GetStyleColorVec4(ImGuiCol_Text)), club.name.c_str());
        if (club.takenDown) {
            draw->AddText(ImVec2(left, row.y + 1.3f * f), color32(errorColor), "Taken down by a moderator");
        } else {
            draw->AddText(ImVec2(left, row.y + 1.3f * f), color32(mutedColor), clubSummary(club).c_str());
        }
        // A club that was taken down stays in the list with its notice, but a click on it does
        // nothing.
        if (clicked && !club.takenDown) openClub(club.id);
        ImGui::PopID();
    }
}

// Shows the back button and status, then stops early while the page is loading or when it came
// with an error. Past those checks the header, editor, description, wall and members are drawn
// from one copy of the page.
void HubScreen::drawClubPage() {
    const float f = ImGui::GetFontSize();
    if (ImGui::Button("< All clubs")) {
        social.backToClubList();
        // Stops for this frame, since the lines below draw the club that was just left.
        return;
    }
    drawSocialStatus();
    if (!social.clubPage) {
        textIn(mutedColor, "Loading…");
        return;
    }
    if (!social.clubPage->error.empty()) {
        wrappedIn(errorColor, social.clubPage->error);
        return;
    }
    // The parts below send requests from their buttons while holding references to the club, its
    // posts and its members. The copy keeps those references valid until the page is drawn.
    const ClubPage clubPage = *social.clubPage;
    const Club& club = clubPage.club;
    const bool manager = isClubManager(club.myRole);
    const bool busy = social.socialActionBusy();
    const float space = ImGui::CalcTextSize(" ").x;
    drawClubHeader(club, manager, busy, space, f);

    if (social.editingClub) drawClubEditor();
    if (!club.description.empty()) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(club.description.c_str());
        ImGui::PopTextWrapPos();
    }
    ImGui::Separator();

    // The wall must come first: it works out both widths and leaves the right part free, and the
    // members column then takes whatever is left on the line.
    drawClubWall(clubPage, manager, busy, space, f);
    ImGui::SameLine();
    drawClubMembers(clubPage, busy, f);
}

// The club's icon and name, its owner and counts, and what you can do with it.
void HubScreen::drawClubHeader(const Club& club, bool manager, bool busy, float space, float f) {
    const float icon = 5 * f;
    // Painted before Dummy, while the cursor still stands at the icon's corner. Dummy then
    // reserves that square so the text goes beside it.
    drawClubIcon(ImGui::GetWindowDrawList(), club, ImGui::GetCursorScreenPos(), icon);
    ImGui::Dummy(ImVec2(icon, icon));
    ImGui::SameLine();
    ImGui::BeginGroup();
    pushBig();
    ImGui::TextUnformatted(club.name.c_str());
    ImGui::PopFont();
    textIn(mutedColor, "Owned by");
    ImGui::SameLine(0, space);
    nameLink(club.ownerName, 0);
    ImGui::SameLine(0, space);
    textIn(mutedColor, clubHeaderLine(club));

    ImGui::BeginDisabled(busy);
    // An empty role means you are not in the club. Membership is tested first, then a waiting
    // request, and only someone with neither is offered to join.
    if (!club.myRole.empty()) {
        ImGui::AlignTextToFramePadding();
        textIn(successColor, fmt::format("You're {}.", roleWithArticle(club.myRole)));
        // The owner gets no Leave button; the other roles do.
        if (club.myRole != "owner") {
            ImGui::SameLine();
            if (ImGui::Button("Leave")) social.socialAction(leaveClub(club.id));
        }
        if (manager) {
            ImGui::SameLine();
            if (ImGui::Button(social.editingClub ? "Cancel changes" : "Change the club")) social.toggleEditingClub();
        }
    } else if (club.requested) {
        ImGui::AlignTextToFramePadding();
        textIn(mutedColor, "You asked to join.");
        ImGui::SameLine();
        if (ImGui::Button("Take back the request")) social.socialAction(takeBackClubRequest(club.id));
    } else {
        if (primaryButton(club.open ? "Join" : "Ask to join", ImVec2(0, 0))) social.socialAction(joinClub(club));
    }
    ImGui::SameLine();
    if (ImGui::Button("Report")) openReport("clubs", club.id, club.name);
    ImGui::EndDisabled();
    ImGui::EndGroup();
}

// The wall of announcements, with the box managers post from.
void HubScreen::drawClubWall(const ClubPage& clubPage, bool manager, bool busy, float space, float f) {
    const Club& club = clubPage.club;
    const ImGuiStyle& style = ImGui::GetStyle();
    // The width left for the members column, at most 20 font sizes. With f 16, spacing 8 and 1000
    // available it is min(400, 320) = 320, so the wall is 1000 - 320 - 8 = 672 wide.
    const float right = std::min(0.4f * ImGui::GetContentRegionAvail().x, 20 * f);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("##wall", ImVec2(ImGui::GetContentRegionAvail().x - right - style.ItemSpacing.x, 0));
    ImGui::PopStyleColor();
    pushHeading();
    ImGui::TextUnformatted("Wall");
    ImGui::PopFont();
    if (manager) {
        ImGui::InputTextMultiline("##post", social.postText, sizeof social.postText, ImVec2(-FLT_MIN, 3.2f * f));
        ImGui::BeginDisabled(social.postText[0] == '\0' || busy);
        // The box is emptied only if socialAction took the post, so a text that could not be sent
        // stays for another try. Enter in this box starts a new line; posting needs the button.
        if (primaryButton("Post", ImVec2(0, 0)) && social.socialAction(postOnWall(club.id, social.postText))) {
            std::fill(std::begin(social.postText), std::end(social.postText), '\0');
        }
        ImGui::EndDisabled();
    }
    if (clubPage.posts.empty()) textIn(mutedColor, "No announcements yet.");
    const std::time_t now = std::time(nullptr);
    for (const Post& post : clubPage.posts) {
        pushSocialId("post", post.id);
        ImGui::PushStyleColor(ImGuiCol_ChildBg, panelColor);
        // The card's height follows the post's length. The id is the same for each card and is
        // told apart by the post scope pushed above.
        ImGui::BeginChild("##post-card", ImVec2(0, 0), ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_AlwaysUseWindowPadding);
        ImGui::PopStyleColor();
        nameLink(post.author, 0);
        ImGui::SameLine(0, space);
        textIn(mutedColor, "· " + messageTime(post.createdAt, now));
        if (manager) {
            ImGui::SameLine();
            ImGui::BeginDisabled(busy);
            if (ImGui::SmallButton("Remove")) social.socialAction(removePost(club.id, post.id));
            ImGui::EndDisabled();
        }
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(post.body.c_str());
        ImGui::PopTextWrapPos();
        ImGui::EndChild();
        ImGui::PopID();
    }
    ImGui::EndChild();
}

// The column beside the wall: who asks to join, and the members with their roles.
void HubScreen::drawClubMembers(const ClubPage& clubPage, bool busy, float f) {
    const Club& club = clubPage.club;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, panelColor);
    ImGui::BeginChild("##members", ImVec2(0, 0), ImGuiChildFlags_AlwaysUseWindowPadding);
    ImGui::PopStyleColor();
    if (!clubPage.requests.empty()) {
        pushHeading();
        ImGui::TextUnformatted(fmt::format("Asking to join ({})", clubPage.requests.size()).c_str());
        ImGui::PopFont();
        for (const Person& person : clubPage.requests) {
            pushSocialId("request", person.id);
            ImGui::AlignTextToFramePadding();
            nameLink(person.name, person.id);
            // While an action is running the two buttons are left out altogether, not greyed as on
            // the friends page.
            if (!busy) {
                ImGui::SameLine();
                if (ImGui::SmallButton("Accept")) social.socialAction(acceptClubRequest(club.id, person));
                ImGui::SameLine();
                if (ImGui::SmallButton("Decline")) social.socialAction(declineClubRequest(club.id, person.id));
            }
            ImGui::PopID();
        }
        ImGui::Separator();
    }
    pushHeading();
    ImGui::TextUnformatted("Members");
    ImGui::PopFont();
    const float s = 2.2f * f;
    for (const ClubMember& member : clubPage.members) {
        pushSocialId("member", member.person.id);
        pictureOrDisc(personHeadshot(member.person, static_cast<std::int32_t>(2 * s)), s, s / 2);
        linkLastItemToProfile(member.person.id, member.person.name);
        ImGui::SameLine();
        ImGui::BeginGroup();
        nameLink(member.person.name, member.person.id);
        textIn(member.role == "member" ? mutedColor : coinColor, roleTitle(member.role));
        ImGui::EndGroup();
        // Decided from your role and id and from the member's id and role. When it says no, the
        // row has no menu button.
        if (mayManageMember(club.myRole, session.user.id, member.person.id, member.role)) {
            ImGui::SameLine();
            if (ImGui::SmallButton("…")) ImGui::OpenPopup("##member-menu");
            if (ImGui::BeginPopup("##member-menu")) {
                // The entries and their requests are built together by memberMenu, so the choice
                // of what each role may do to a member lies there. This loop just shows the labels
                // and passes on the request of the one clicked.
                for (const MemberMenuItem& item : memberMenu(club.id, club.myRole, member)) {
                    if (ImGui::MenuItem(item.label.c_str())) social.socialAction(item.request);
                }
                ImGui::EndPopup();
            }
        }
        ImGui::PopID();
    }
    ImGui::EndChild();
}

// One form for two jobs: starting a club from the list page and changing the open club from its
// own page. editingClub selects the title, the button and the request, while the fields are the
// same buffers in both cases.
void HubScreen::drawClubEditor() {
    const float f = ImGui::GetFontSize();
    ImGui::PushStyleColor(ImGuiCol_ChildBg, panelColor);
    ImGui::BeginChild("##new-club", ImVec2(0, 0), ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_AlwaysUseWindowPadding);
    ImGui::PopStyleColor();
    pushHeading();
    ImGui::TextUnformatted(social.editingClub ? "Change the club" : "Start a club");
    ImGui::PopFont();
    ImGui::SetNextItemWidth(20 * f);
    ImGui::InputTextWithHint("##club-name", "Name (3 to 50 characters)", social.clubName, sizeof social.clubName);
    ImGui::InputTextMultiline("##club-description", social.clubDescription, sizeof social.clubDescription,
                              ImVec2(30 * f, 3.5f * f));
    ImGui::SetNextItemWidth(10 * f);
    ImGui::InputTextWithHint("##club-icon", "asset://…", social.clubIcon, sizeof social.clubIcon);
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    textIn(mutedColor, "Icon: an uploaded image's ID (optional; upload one in the Workshop's Assets)");
    ImGui::Checkbox("Anyone can join (otherwise admins approve requests)", &social.clubOpen);
    // Checked after the fields have been drawn, so an edit made in this frame already counts for
    // the message and the button below.
    const ClubFormCheck check = checkClubForm(social.clubForm());
    if (!check.iconValid) textIn(errorColor, "That isn't an asset ID");
    ImGui::BeginDisabled(!check.canSubmit || social.socialActionBusy());
    if (social.editingClub) {
        if (primaryButton("Save", ImVec2(0, 0))) {
            social.socialAction(saveClub(social.openClubId, social.clubForm()));
            social.editingClub = false;
        }
    } else if (primaryButton(startClubLabel().c_str(), ImVec2(0, 0))) {
        social.socialAction(startClub(social.clubForm()));
    }
    ImGui::EndDisabled();
    ImGui::EndChild();
}

// ---- profile window ----

void HubScreen::drawProfileWindow() {
    if (!social.profileTargetId) return;
    const float f = ImGui::GetFontSize();
    const ImGuiStyle& style = ImGui::GetStyle();
    // OpenPopup is called once per request and not in each frame, which would open the window
    // again after it had been closed.
    if (social.profileWindowRequested) {
        ImGui::OpenPopup("##profile-window");
        social.profileWindowRequested = false;
    }
    ImGui::SetNextWindowSize(ImVec2(42 * f, 28 * f), ImGuiCond_Always);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Centred by its middle when it appears. The position is not forced afterwards, whereas the
    // size is set in each frame.
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // False means the popup is not open any more, so the target is dropped too. EndPopup must not
    // be called on this path.
    if (!ImGui::BeginPopupModal("##profile-window", nullptr,
                                ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                    ImGuiWindowFlags_NoSavedSettings)) {
        social.closeProfile();
        return;
    }
    // Actions that open other windows run once this one has closed.
    std::function<void()> deferred;
    bool close = false;
    const bool shown = social.userProfile && social.userProfile->error.empty();
    if (shown) {
        // A copy that lives only for this block. Anything a deferred action needs later has to be
        // captured by value, because the copy is gone when that action runs.
        const UserProfile profile = *social.userProfile;
        drawProfile(profile, f, deferred, close);
    } else {
        pushHeading();
        ImGui::TextUnformatted(social.profileTargetName.empty() ? "Profile" : social.profileTargetName.c_str());
        ImGui::PopFont();
        if (social.userProfile) wrappedIn(errorColor, social.userProfile->error);
        else textIn(mutedColor, "Loading…");
    }
    // Puts Close against the right padding. The button is as wide as its text plus twice the frame
    // padding: in a window 672 wide with text 36, frame padding 4 and window padding 8 it starts
    // at 620 and ends at 664.
    ImGui::SetCursorPosX(ImGui::GetWindowWidth() - ImGui::CalcTextSize("Close").x - 2 * style.FramePadding.x -
                         style.WindowPadding.x);
    // Goes down to the bottom edge but never up, so Close cannot land on top of content that
    // reaches further.
    ImGui::SetCursorPosY(std::max(ImGui::GetCursorPosY(), ImGui::GetWindowHeight() - ImGui::GetFrameHeight() -
                                                              style.WindowPadding.y));
    if (ImGui::Button("Close")) close = true;
    // Escape counts only when no item is active at this point of the frame.
    if (ImGui::IsKeyPressed(ImGuiKey_Escape) && !ImGui::IsAnyItemActive()) close = true;
    // The order matters. The popup is closed while it is still the current one, then ended, then
    // the profile state is dropped, and only then does the deferred action run, outside the popup
    // and with nothing left to clear what it opens.
    if (close || deferred) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        social.closeProfile();
        if (deferred) deferred();
        return;
    }
    ImGui::EndPopup();
}

// A loaded profile: the full-body picture beside the name, what you can do, About me, the clubs
// and the games. Actions that open another window are left in deferred, or set close.
void HubScreen::drawProfile(const UserProfile& profile, float f, std::function<void()>& deferred, bool& close) {
    const Person& person = profile.person;
    const float picture = 13 * f;
    // Asked for at twice the drawn size, like the headshots.
    void* body = avatarThumbnails->fullBody(fmt::format("profile-{:.0f}", person.id), person.avatar,
                                            static_cast<std::int32_t>(2 * picture), false);
    // The placeholder has the picture's size, so the text beside it does not shift when the
    // picture arrives.
    if (body) ImGui::Image(textureId(body), ImVec2(picture, picture));
    else ImGui::Dummy(ImVec2(picture, picture));
    ImGui::SameLine();
    // The height leaves one row free below for the Close button, which drawProfileWindow adds
    // after this child.
    ImGui::BeginChild("##profile", ImVec2(0, -ImGui::GetFrameHeightWithSpacing()), ImGuiChildFlags_AlwaysUseWindowPadding);
    pushBig();
    ImGui::TextUnformatted(person.name.c_str());
    ImGui::PopFont();
    // A game is shown whatever the relation. Whether someone is online is told only for friends;
    // for others the line is left out.
    if (profile.gameId != 0) textIn(successColor, "Playing " + profile.game);
    else if (profile.relation == "friends") textIn(profile.online ? successColor : mutedColor, profile.online ? "Online" : "Offline");
    textIn(mutedColor, profileInfoLine(profile));
    ImGui::Spacing();

    const bool busy = social.socialActionBusy();
    ImGui::BeginDisabled(busy);
    drawProfileActions(profile, deferred, close);
    ImGui::EndDisabled();
    if (!social.status.empty()) wrappedIn(social.statusIsError ? errorColor : successColor, social.status);
    ImGui::Spacing();

    drawProfileAbout(profile, busy, f);

    drawProfileClubs(profile, f, close);
    drawProfileGames(profile, deferred);
    ImGui::EndChild();
}

// What you can do with this person: friend requests, messages, joining their game, blocking and
// reporting; on your own profile, changing About me and your character.
void HubScreen::drawProfileActions(const UserProfile& profile, std::function<void()>& deferred, bool& close) {
    const Person& person = profile.person;
    const bool you = profile.relation == "you";
    if (you) {
        if (ImGui::Button(social.editingAboutMe ? "Cancel" : "Edit About me")) {
            // The button switches editing on and off, and either way the buffer is filled again
            // from the loaded profile. Cancelling therefore drops what was typed, and the next
            // edit starts from the loaded text.
            social.editingAboutMe = !social.editingAboutMe;
            const std::string about = cutUtf8(profile.aboutMe, kAboutMeBytes);
            // Zeroing the whole buffer first gives the copied text its terminator. This relies on
            // kAboutMeBytes being smaller than the buffer, so a change to either size has to keep
            // that.
            std::fill(std::begin(social.aboutMeText), std::end(social.aboutMeText), '\0');
            std::memcpy(social.aboutMeText, about.data(), about.size());
        }
        ImGui::SameLine();
        if (ImGui::Button("Change your character")) {
            page = Page::Avatar;
            close = true;
        }
    } else if (profile.blocked) {
        ImGui::AlignTextToFramePadding();
        textIn(mutedColor, "You blocked " + person.name + ".");
        ImGui::SameLine();
        if (ImGui::Button("Unblock")) social.socialAction(unblockPerson(person));
    } else if (profile.relation == "friends") {
        if (profile.gameId != 0) {
            ImGui::BeginDisabled(games.joining.has_value());
            if (primaryButton("Join", ImVec2(0, 0))) {
                // The game and the id are captured by value, since the profile they come from no
                // longer exists when this runs. The join waits until the window has closed.
                deferred = [this, card = GameCard{.id = profile.gameId, .name = profile.game}, id = person.id] {
                    join(card, id);
                };
            }
            ImGui::EndDisabled();
            ImGui::SameLine();
        }
        if (ImGui::Button("Message")) {
            // Opening a conversation only changes the page and the state in social, with no window
            // of its own, so it runs at once and just asks for this window to close.
            openConversation(person);
            close = true;
        }
    } else if (profile.relation == "requested") {
        ImGui::AlignTextToFramePadding();
        textIn(mutedColor, "Friend request sent.");
        ImGui::SameLine();
        if (ImGui::Button("Cancel request")) social.socialAction(cancelFriendRequest(person.id));
    } else if (profile.relation == "incoming") {
        if (primaryButton("Accept friend request", ImVec2(0, 0))) social.socialAction(acceptFriend(person));
        ImGui::SameLine();
        if (ImGui::Button("Decline")) social.socialAction(declineFriend(person.id));
    } else {
        // Sends the person's name, the same request the friends page makes from a typed name.
        if (primaryButton("Add friend", ImVec2(0, 0))) social.socialAction(addFriend(person.name));
    }
    if (!you) {
        ImGui::SameLine();
        if (ImGui::Button("…")) ImGui::OpenPopup("##profile-menu");
        if (ImGui::BeginPopup("##profile-menu")) {
            // The condition stands before MenuItem on purpose: MenuItem draws the entry when it is
            // called, so the other order would show Unfriend to everyone.
            if (profile.relation == "friends" && ImGui::MenuItem("Unfriend")) social.socialAction(unfriend(person));
            if (!profile.blocked && ImGui::MenuItem("Block")) social.socialAction(blockPerson(person));
            if (ImGui::MenuItem("Report")) {
                deferred = [this, id = person.id, name = person.name] { openReport("users", id, name); };
            }
            ImGui::EndPopup();
        }
    }
}

// About me, as text or, on your own profile, in the box that changes it.
void HubScreen::drawProfileAbout(const UserProfile& profile, bool busy, float f) {
    const bool you = profile.relation == "you";
    if (social.editingAboutMe) {
        ImGui::InputTextMultiline("##about", social.aboutMeText, sizeof social.aboutMeText, ImVec2(-FLT_MIN, 5 * f));
        ImGui::AlignTextToFramePadding();
        // strlen counts bytes, not characters, so a letter such as é in UTF-8 counts as two.
        textIn(mutedColor, fmt::format("{} / 1000", std::strlen(social.aboutMeText)));
        if (!busy) {
            ImGui::SameLine();
            if (primaryButton("Save", ImVec2(0, 0))) {
                social.socialAction(saveAboutMe(social.aboutMeText));
                social.editingAboutMe = false;
            }
        }
    } else if (!profile.aboutMe.empty()) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(profile.aboutMe.c_str());
        // Your own empty profile gets a prompt to write something. On another person's profile an
        // empty text draws nothing.
        ImGui::PopTextWrapPos();
    } else if (you) {
        textIn(mutedColor, "Tell people about yourself: what you play and what you make.");
    }
}

// The clubs the person belongs to, each opening the club's page.
void HubScreen::drawProfileClubs(const UserProfile& profile, float f, bool& close) {
    if (!profile.clubs.empty()) {
        ImGui::Spacing();
        pushHeading();
        ImGui::TextUnformatted(fmt::format("Clubs ({})", profile.clubs.size()).c_str());
        ImGui::PopFont();
        // Room for two lines of text: the name at the top and the role 1.1 font sizes below it.
        // The icon is a square of the same height.
        const float r = 2.2f * f;
        for (const Club& club : profile.clubs) {
            pushSocialId("club", club.id);
            const bool clicked = ImGui::Selectable("##club", false, 0, ImVec2(0, r));
            const ImVec2 row = ImGui::GetItemRectMin();
            ImDrawList* list = ImGui::GetWindowDrawList();
            drawClubIcon(list, club, row, r);
            list->AddText(ImVec2(row.x + r + 0.5f * f, row.y), color32(ImGui::GetStyleColorVec4(ImGuiCol_Text)),
                          club.name.c_str());
            list->AddText(ImVec2(row.x + r + 0.5f * f, row.y + 1.1f * f),
                          color32(club.myRole == "member" ? mutedColor : coinColor), roleTitle(club.myRole));
            if (clicked) {
                // openClub switches to the clubs page behind the window, and close then uncovers
                // it.
                openClub(club.id);
                close = true;
            }
            ImGui::PopID();
        }
    }
}

// The person's games, each with a button to play it.
void HubScreen::drawProfileGames(const UserProfile& profile, std::function<void()>& deferred) {
    if (!profile.games.empty()) {
        ImGui::Spacing();
        pushHeading();
        ImGui::TextUnformatted(fmt::format("Games ({})", profile.games.size()).c_str());
        ImGui::PopFont();
        for (const ProfileGame& game : profile.games) {
            pushSocialId("game", game.id);
            ImGui::BeginDisabled(games.joining.has_value());
            if (ImGui::SmallButton("Play")) {
                // Captures a copy of the game, because the profile is gone by the time this runs.
                // The 0 stands where a friend's id goes when you join a person, as here it is only
                // the game that is joined.
                deferred = [this, card = game] { join(card, 0); };
            }
            ImGui::EndDisabled();
            ImGui::SameLine();
            ImGui::TextUnformatted(game.name.c_str());
            ImGui::SameLine();
            // The plural is chosen by the number itself and not its formatted text: 1 gives "1
            // visit", while 0 and 2 give "visits".
            textIn(mutedColor, fmt::format("{} playing  ·  {} visit{}", formatCount(game.playing),
                                           formatCount(game.visits), game.visits == 1 ? "" : "s"));
            ImGui::PopID();
        }
    }
}

}  // namespace orvane
