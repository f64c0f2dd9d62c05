#pragma once
// The social data the hub screen holds between frames and the requests that fill it: one future
// per request kind, started only when its kind is idle, taken without waiting and applied on the
// main thread by poll(), once a frame.
//
// Every task carries the session generation it was started for. The generation is the hub
// screen's own counter (or, for a state on its own, one of its own): a result of an older
// generation is dropped, and a task of an older generation that still runs is set aside so the
// next user's request of that kind starts at once. Nothing from before a sign-out reaches the
// next user.

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hub/hub_client.h"
#include "hub/hub_task.h"
#include "player/social/social_rules.h"

namespace orvane {

class SocialState {
public:
    // A request's task; busy() while it is in flight (finished or not, not yet taken).
    template <typename T>
    using Task = HubTask<T>;

    // A state with a generation counter of its own (endSession starts a new one).
    SocialState();
    // A state that follows an owner's session generation: the owner counts, clear() drops the data.
    explicit SocialState(const std::uint64_t& sessionGeneration);
    ~SocialState();
    SocialState(const SocialState&) = delete;
    SocialState& operator=(const SocialState&) = delete;

    // The client each task gets a copy of (hub address and "Bearer " authorization).
    HubClient client{""};
    std::uint64_t generation() const { return tasks_.generation(); }

    // The social status line.
    std::string status;
    bool statusIsError = false;

    // Notification counts: the last ones that arrived with a 2xx answer.
    Notifications notifications;
    SocialTimers timers;

    // Friends page.
    std::optional<FriendsData> friendsData;
    char friendName[kFriendNameBytes + 1] = {};

    // Messages page.
    std::optional<Inbox> inbox;
    std::optional<Person> conversationWith;
    std::optional<Chat> chat;
    char messageText[kMessageBytes + 1] = {};
    bool scrollChatToEnd = false;
    bool focusDraft = false;  // the message field takes the keyboard in the next frame

    // Clubs page.
    std::optional<ClubList> myClubs;
    std::optional<ClubList> foundClubs;
    char clubSearch[kClubSearchBytes + 1] = {};
    std::string lastClubSearch;
    double openClubId = 0;
    std::optional<ClubPage> clubPage;
    bool clubEditorOpen = false;
    bool editingClub = false;
    char clubName[kClubNameBytes + 1] = {};
    char clubDescription[kClubDescriptionBytes + 1] = {};
    char clubIcon[kClubIconBytes + 1] = {};
    bool clubOpen = true;
    char postText[kPostBytes + 1] = {};

    // Profile window.
    std::optional<double> profileTargetId;
    std::string profileTargetName;
    bool profileWindowRequested = false;
    std::optional<UserProfile> userProfile;
    bool editingAboutMe = false;
    char aboutMeText[kAboutMeBytes + 1] = {};

    // Set by poll for the owner: a result carried the 401 flag (sign out with "Sign in again"),
    // and a club was started (the coins changed).
    bool signOutAsked = false;
    bool coinsChanged = false;

    Task<Notifications> notificationsTask;
    Task<FriendsData> friendsTask;
    Task<Inbox> inboxTask;
    Task<Chat> chatTask;
    Task<ClubList> myClubsTask;
    Task<ClubList> foundClubsTask;
    Task<ClubPage> clubPageTask;
    Task<SocialOutcome> sendTask;
    Task<SocialOutcome> socialTask;
    // A profile answer and the target it was asked for.
    struct ProfileResult {
        double id = 0;
        std::string name;
        UserProfile profile;
    };
    Task<ProfileResult> profileTask;

    // One social request; dropped while another is in flight.
    bool socialAction(const SocialRequest& request);
    bool socialActionBusy() const { return socialTask.busy(); }
    void loadNotifications();
    void loadFriends();
    void loadInbox();
    void loadChat();
    // Both club lists; the search list with the search field's text.
    void loadClubs();
    void loadClubPage();
    void loadUserProfile();

    void openClub(double clubId);
    void backToClubList();
    // Opens the chat with a person; the draft and the shown chat stay when it is already open.
    void openConversation(const Person& person);
    // Sends messageText to the open conversation unless it is blank or a send is in flight.
    bool sendMessage();
    void openProfile(double id, const std::string& name);
    void closeProfile() { profileTargetId.reset(); }
    // "Start a club" / "Cancel" on the list, and "Change the club" / "Cancel changes" on a page.
    void toggleClubEditor();
    void toggleEditingClub();
    ClubForm clubForm() const;

    // The frame's social step: advances the timers by dt, starts what is due for the page shown
    // and applies every finished result.
    void poll(double dt, int page);
    // Drops every social result and what the pages hold.
    void clear();
    // For a state with its own counter: a new generation, then clear().
    void endSession();

private:
    void applyOutcome(SocialOutcome outcome, int page);

    std::optional<double> sendPersonId_;
    // Last, so the tasks set aside end before the state goes.
    HubTasks tasks_;
    bool followsOwner_ = false;
};

}  // namespace orvane
