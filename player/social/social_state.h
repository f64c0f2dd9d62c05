#pragma once
// The social data the hub screen holds between frames and the requests that fill it: one future
// per request kind, started only when its kind is idle, taken without waiting and applied on the
// main thread. Every task carries the session generation it was started for; signing out starts a
// new generation and a result of an older one is dropped, so nothing from before a sign-out reaches
// the next user.

#include <cstdint>
#include <future>
#include <optional>
#include <string>

#include "hub/hub_client.h"
#include "player/social/social_rules.h"

namespace orvane {

class SocialState {
public:
    template <typename T>
    struct Task {
        std::future<T> future;
        std::uint64_t generation = 0;
        bool busy() const { return future.valid(); }
    };

    // The client each task gets a copy of (hub address and "Bearer " authorization).
    HubClient client{""};
    std::uint64_t generation = 1;

    // The social status line.
    std::string status;
    bool statusIsError = false;

    // Open club, conversation and profile.
    double openClubId = 0;
    std::optional<ClubPage> clubPage;
    std::optional<Person> conversationWith;
    std::optional<Chat> chat;
    std::string messageText;
    std::optional<double> profileTargetId;
    std::string profileTargetName;
    std::optional<UserProfile> userProfile;
    bool signOutAsked = false;  // a result carried the 401 flag

    Task<ClubPage> clubPageTask;
    Task<Chat> chatTask;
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
    void openClub(double clubId);
    void backToClubList();
    void loadClubPage();
    void openConversation(const Person& person);
    void loadChat();
    // Sends messageText to the open conversation unless it is blank or a send is in flight.
    bool sendMessage();
    void openProfile(double id, const std::string& name);
    void loadUserProfile();
    // Takes the finished results and applies them.
    void poll();
    // Drops every social result and starts a new generation.
    void endSession();

private:
    template <typename T>
    std::optional<T> take(Task<T>& task);
    std::optional<double> sendPersonId_;
};

}  // namespace orvane
