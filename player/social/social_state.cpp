/*
 * Keeps the hub's social data current without blocking a frame. The load methods, socialAction()
 * and sendMessage() start background tasks whose lambdas capture copies of the client and their
 * parameters, so the work does not touch this object from another thread. poll() is called once a
 * frame: it starts the loads that are due, then takes finished results and stores them in the
 * fields the pages read. The user can open another club, chat or profile while a request runs, so
 * those answers carry their target and are compared with the open one before they are shown.
 * Results of an action come last, because they start further loads.
 */
#include "player/social/social_state.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include <fmt/format.h>

namespace orvane {

namespace {

// Copies text into a zero-filled field buffer.
template <std::size_t N>
void setField(char (&field)[N], const std::string& text) {
    // Zeroing first also supplies the terminator: at most N - 1 bytes are copied, so the last byte
    // stays zero. The cut counts bytes, so the text should already end on a whole UTF-8 character
    // within that limit.
    std::fill(std::begin(field), std::end(field), '\0');
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

template <std::size_t N>
void clearField(char (&field)[N]) {
    std::fill(std::begin(field), std::end(field), '\0');
}

}  // namespace

SocialState::SocialState() = default;

// The counter is taken by reference so that the owner's increments take effect here. followsOwner_
// keeps endSession() from advancing it a second time.
SocialState::SocialState(const std::uint64_t& sessionGeneration) : tasks_(sessionGeneration), followsOwner_(true) {}

SocialState::~SocialState() = default;

bool SocialState::socialAction(const SocialRequest& request) {
    // A refused request is not queued: false tells the caller to try again, and the old status
    // line stays.
    if (!tasks_.idle(socialTask)) return false;
    status.clear();
    socialTask = tasks_.start<SocialOutcome>([client = client, request] {
        // The path goes to the reader as well, since an answer's id opens a club page only when
        // the request was the one that starts a club.
        return readSocialOutcome(sendSocialRequest(client, request), request.path, request.doneMessage);
    });
    return true;
}

void SocialState::loadNotifications() {
    if (!tasks_.idle(notificationsTask)) return;
    // The period counts from the start of a request. While one is in flight the check above
    // returns first, so the timer runs on and a load that came due meanwhile starts once the
    // result is taken.
    timers.notifications = 0;
    notificationsTask =
        tasks_.start<Notifications>([client = client] { return readNotifications(client.get("/api/me/notifications")); });
}

void SocialState::loadFriends() {
    if (!tasks_.idle(friendsTask)) return;
    timers.friends = 0;
    friendsTask = tasks_.start<FriendsData>([client = client] { return readFriends(client.get("/api/friends")); });
}

void SocialState::loadInbox() {
    if (!tasks_.idle(inboxTask)) return;
    timers.inbox = 0;
    inboxTask = tasks_.start<Inbox>([client = client] { return readInbox(client.get("/api/messages")); });
}

void SocialState::loadChat() {
    if (!conversationWith || !tasks_.idle(chatTask)) return;
    timers.chat = 0;
    chatTask = tasks_.start<Chat>([client = client, id = conversationWith->id] {
        // Ids are doubles; this format writes them without fraction or exponent, such as
        // 4294967297.
        return readChat(id, client.get(fmt::format("/api/messages/{:.0f}", id)));
    });
}

void SocialState::loadClubs() {
    if (tasks_.idle(myClubsTask)) {
        myClubsTask = tasks_.start<ClubList>([client = client] { return readClubList(client.get("/api/me/clubs")); });
    }
    if (tasks_.idle(foundClubsTask)) {
        // Recorded only when a search really starts. If "bu" is in flight and the field changes to
        // "bui", this stays "bu", so the difference still marks "bui" as not yet searched.
        lastClubSearch = clubSearch;
        foundClubsTask = tasks_.start<ClubList>([client = client, path = "/api/clubs?search=" + urlEncode(lastClubSearch)] {
            return readClubList(client.get(path));
        });
    }
}

void SocialState::loadClubPage() {
    if (openClubId == 0 || !tasks_.idle(clubPageTask)) return;
    // Runs its requests one after another inside a single task, so the page arrives whole. The
    // club comes first because its error ends the work and its role decides whether join requests
    // are asked for: a member's page takes three calls, an admin's four.
    clubPageTask = tasks_.start<ClubPage>([client = client, id = openClubId] {
        ClubPage page = readClubPage(id, client.get(clubPath(id)));
        if (!page.error.empty()) return page;
        readClubMembers(page, client.get(clubPath(id) + "/members").body);
        readClubPosts(page, client.get(clubPath(id) + "/posts").body);
        if (isClubManager(page.club.myRole)) readClubRequests(page, client.get(clubPath(id) + "/requests").body);
        return page;
    });
}

void SocialState::loadUserProfile() {
    if (!profileTargetId || !tasks_.idle(profileTask)) return;
    // The id and name travel with the answer, so poll() can tell whether it still belongs to the
    // open profile.
    profileTask = tasks_.start<ProfileResult>([client = client, id = *profileTargetId, name = profileTargetName] {
        return ProfileResult{id, name, readUserProfile(client.get(profilePath(id, name)))};
    });
}

void SocialState::openClub(double clubId) {
    // Reopening the same club keeps its page on screen while a fresh one loads; another club's
    // page must not stay visible.
    if (clubId != openClubId) clubPage.reset();
    openClubId = clubId;
    editingClub = false;
    clearField(postText);
    // Needs openClubId set above. If the previous club's page is still in flight nothing starts
    // here; poll() drops that answer and then asks for this club.
    loadClubPage();
}

void SocialState::backToClubList() {
    // Zero means no club is open, so a page that arrives late is dropped and not asked for again.
    openClubId = 0;
    clubPage.reset();
    editingClub = false;
    status.clear();
    loadClubs();
}

void SocialState::openConversation(const Person& person) {
    if (!conversationWith || conversationWith->id != person.id) {
        chat.reset();
        clearField(messageText);
    }
    // Stored even when the id is unchanged, so a newer name or avatar replaces the old one.
    conversationWith = person;
    scrollChatToEnd = true;
    loadChat();
    loadInbox();
}

bool SocialState::sendMessage() {
    const std::string text = messageText;
    if (!conversationWith || isBlankMessage(text) || !tasks_.idle(sendTask)) return false;
    // Remembers the recipient, because the user may have switched conversation when the answer
    // arrives. The draft stays in its field until the send succeeds.
    sendPersonId_ = conversationWith->id;
    sendTask = tasks_.start<SocialOutcome>(
        [client = client, path = fmt::format("/api/messages/{:.0f}", conversationWith->id), text] {
            return readSendOutcome(client.post(path, {{"body", text}}));
        });
    return true;
}

void SocialState::openProfile(double id, const std::string& name) {
    // Either a known id or a name is enough to match. After opening by name with id 0, poll()
    // stores the real id, so opening the same name with id 0 again matches by name and keeps the
    // shown profile.
    const bool same = profileTargetId && ((id != 0 && *profileTargetId == id) ||
                                          (!name.empty() && profileTargetName == name));
    if (!same) userProfile.reset();
    profileTargetId = id;
    profileTargetName = name;
    profileWindowRequested = true;
    editingAboutMe = false;
    status.clear();
    loadUserProfile();
}

void SocialState::toggleClubEditor() {
    clubEditorOpen = !clubEditorOpen;
    // These buffers also serve the form that changes an existing club, so they are emptied both on
    // opening and on cancelling.
    clearField(clubName);
    clearField(clubDescription);
    clearField(clubIcon);
    clubOpen = true;
    status.clear();
}

void SocialState::toggleEditingClub() {
    editingClub = !editingClub;
    if (!clubPage) return;
    // Refilled on cancelling too, which discards unsaved edits.
    const ClubForm form = clubFormFrom(clubPage->club);
    setField(clubName, form.name);
    setField(clubDescription, form.description);
    setField(clubIcon, form.icon);
    clubOpen = form.open;
}

ClubForm SocialState::clubForm() const { return {clubName, clubDescription, clubIcon, clubOpen}; }

void SocialState::poll(double dt, int page) {
    tasks_.sweep();

    timers.advance(dt);
    const SocialLoads due = dueSocialLoads(timers, page, conversationWith.has_value(), openClubId, lastClubSearch,
                                           clubSearch);
    // A kind whose result is finished but not yet taken still counts as busy. Its due load
    // therefore starts in the next frame, after that result has been applied below.
    if (due.notifications) loadNotifications();
    if (due.friends) loadFriends();
    if (due.inbox) loadInbox();
    if (due.chat) loadChat();
    if (due.clubSearch) loadClubs();

    if (std::optional<Notifications> counts = tasks_.take(notificationsTask)) {
        // A failed answer leaves the previous counts showing.
        if (counts->ok) notifications = *counts;
        if (counts->unauthorized) signOutAsked = true;
    }
    if (std::optional<FriendsData> friends = tasks_.take(friendsTask)) {
        if (friends->unauthorized) signOutAsked = true;
        // A held list survives a failed refresh.
        if (friends->error.empty() || !friendsData) friendsData = std::move(*friends);
    }
    if (std::optional<Inbox> answer = tasks_.take(inboxTask)) inbox = std::move(*answer);
    if (std::optional<Chat> answer = tasks_.take(chatTask)) {
        // Only the open conversation's chat is shown.
        if (conversationWith && answer->personId == conversationWith->id) {
            // An equal message count causes neither a scroll nor extra requests; going from 12 to
            // 13 messages does both. The comparison must come before the move below replaces the
            // old chat.
            if (!chat || chat->messages.size() != answer->messages.size()) {
                scrollChatToEnd = true;
                // Reading marks the messages read: the counts and the conversation's badge follow.
                loadNotifications();
                loadInbox();
            }
            chat = std::move(*answer);
        }
    }
    if (std::optional<SocialOutcome> sent = tasks_.take(sendTask)) {
        // A send that finishes after the user switched conversation leaves the new draft alone.
        if (sent->error.empty() && conversationWith && sendPersonId_ == conversationWith->id) clearField(messageText);
        statusIsError = !sent->error.empty();
        // Success leaves the error empty and so clears the line; the new message appearing in the
        // chat is the confirmation.
        status = sent->error;
        if (sent->unauthorized) signOutAsked = true;
        loadChat();
        loadInbox();
    }
    if (std::optional<ClubList> list = tasks_.take(myClubsTask)) myClubs = std::move(*list);
    if (std::optional<ClubList> list = tasks_.take(foundClubsTask)) foundClubs = std::move(*list);
    if (std::optional<ClubPage> answer = tasks_.take(clubPageTask)) {
        // Only the open club's page is shown; a page of a club left meanwhile is dropped.
        if (openClubId != 0 && answer->clubId == openClubId) clubPage = std::move(*answer);
        else loadClubPage();
    }
    if (std::optional<ProfileResult> result = tasks_.take(profileTask)) {
        UserProfile& profile = result->profile;
        if (profile.unauthorized) {
            signOutAsked = true;
        } else if (profileTargetId) {
            // Only the answer for the profile that is open is shown; another is asked again.
            if (result->id == *profileTargetId && result->name == profileTargetName) {
                // Must run before the profile is moved away. A lookup by name starts with id 0;
                // storing the id found makes later refreshes use it. On an error the target stays,
                // so the same lookup can be repeated.
                if (profile.error.empty()) *profileTargetId = profile.person.id;
                userProfile = std::move(profile);
            } else {
                loadUserProfile();
            }
        }
    }
    // Comes after the other takes, so kinds whose results were just taken are free for the loads
    // it starts.
    if (std::optional<SocialOutcome> outcome = tasks_.take(socialTask)) applyOutcome(std::move(*outcome), page);
}

void SocialState::applyOutcome(SocialOutcome outcome, int page) {
    statusIsError = !outcome.error.empty();
    status = outcome.error.empty() ? outcome.message : outcome.error;
    if (outcome.unauthorized) signOutAsked = true;
    // Nonzero only after starting a club: the editor closes and the new club's page opens.
    if (outcome.clubId != 0) {
        clubEditorOpen = false;
        coinsChanged = true;
        openClub(outcome.clubId);
    }
    // Everything an action may have changed is asked again.
    loadFriends();
    loadNotifications();
    loadUserProfile();
    if (page == kClubsPage) {
        loadClubs();
        loadClubPage();
    }
    if (page == kMessagesPage) loadChat();
}

// Resets data but leaves the client and the tasks alone. Results still under way are kept out by
// the generation, so that has to change along with this call.
void SocialState::clear() {
    status.clear();
    statusIsError = false;
    notifications = {};
    // Fresh timers make the notification counts due at the next poll().
    timers = {};
    friendsData.reset();
    clearField(friendName);
    inbox.reset();
    conversationWith.reset();
    chat.reset();
    clearField(messageText);
    scrollChatToEnd = false;
    myClubs.reset();
    foundClubs.reset();
    clearField(clubSearch);
    lastClubSearch.clear();
    openClubId = 0;
    clubPage.reset();
    clubEditorOpen = false;
    editingClub = false;
    clearField(clubName);
    clearField(clubDescription);
    clearField(clubIcon);
    clubOpen = true;
    clearField(postText);
    profileTargetId.reset();
    profileTargetName.clear();
    profileWindowRequested = false;
    userProfile.reset();
    editingAboutMe = false;
    clearField(aboutMeText);
    signOutAsked = false;
    coinsChanged = false;
    sendPersonId_.reset();
}

void SocialState::endSession() {
    // Advancing the counter makes results of running tasks outdated before the data is dropped.
    // With an owner's counter, that step is the owner's.
    if (!followsOwner_) tasks_.nextGeneration();
    clear();
}

}  // namespace orvane
