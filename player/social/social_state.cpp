#include "player/social/social_state.h"

#include <chrono>

#include <fmt/format.h>

namespace orvane {

template <typename T>
std::optional<T> SocialState::take(Task<T>& task) {
    if (!task.future.valid()) return std::nullopt;
    if (task.future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
    T value = task.future.get();
    if (task.generation != generation) return std::nullopt;
    return value;
}

bool SocialState::socialAction(const SocialRequest& request) {
    if (socialTask.busy()) return false;
    status.clear();
    socialTask = {std::async(std::launch::async,
                             [client = client, request] {
                                 return readSocialOutcome(sendSocialRequest(client, request), request.path,
                                                          request.doneMessage);
                             }),
                  generation};
    return true;
}

void SocialState::openClub(double clubId) {
    if (clubId != openClubId) clubPage.reset();
    openClubId = clubId;
    loadClubPage();
}

void SocialState::backToClubList() {
    openClubId = 0;
    clubPage.reset();
    status.clear();
}

void SocialState::loadClubPage() {
    if (clubPageTask.busy() || openClubId == 0) return;
    clubPageTask = {std::async(std::launch::async,
                               [client = client, id = openClubId] {
                                   ClubPage page = readClubPage(id, client.get(clubPath(id)));
                                   if (!page.error.empty()) return page;
                                   readClubMembers(page, client.get(clubPath(id) + "/members").body);
                                   readClubPosts(page, client.get(clubPath(id) + "/posts").body);
                                   if (isClubManager(page.club.myRole))
                                       readClubRequests(page, client.get(clubPath(id) + "/requests").body);
                                   return page;
                               }),
                    generation};
}

void SocialState::openConversation(const Person& person) {
    if (!conversationWith || conversationWith->id != person.id) {
        chat.reset();
        messageText.clear();
    }
    conversationWith = person;
    loadChat();
}

void SocialState::loadChat() {
    if (chatTask.busy() || !conversationWith) return;
    chatTask = {std::async(std::launch::async,
                           [client = client, id = conversationWith->id] {
                               return readChat(id, client.get(fmt::format("/api/messages/{:.0f}", id)));
                           }),
                generation};
}

bool SocialState::sendMessage() {
    if (sendTask.busy() || !conversationWith || isBlankMessage(messageText)) return false;
    sendPersonId_ = conversationWith->id;
    sendTask = {std::async(std::launch::async,
                           [client = client, path = fmt::format("/api/messages/{:.0f}", conversationWith->id),
                            text = messageText] {
                               return readSendOutcome(client.post(path, {{"body", text}}));
                           }),
                generation};
    return true;
}

void SocialState::openProfile(double id, const std::string& name) {
    const bool same = profileTargetId && ((id != 0 && *profileTargetId == id) ||
                                          (!name.empty() && profileTargetName == name));
    if (!same) userProfile.reset();
    profileTargetId = id;
    profileTargetName = name;
    status.clear();
    loadUserProfile();
}

void SocialState::loadUserProfile() {
    if (profileTask.busy() || !profileTargetId) return;
    profileTask = {std::async(std::launch::async,
                              [client = client, id = *profileTargetId, name = profileTargetName] {
                                  return ProfileResult{id, name, readUserProfile(client.get(profilePath(id, name)))};
                              }),
                   generation};
}

void SocialState::poll() {
    if (std::optional<Chat> result = take(chatTask)) {
        if (conversationWith && result->personId == conversationWith->id) chat = std::move(*result);
    }
    if (std::optional<SocialOutcome> sent = take(sendTask)) {
        // A send that finishes after the user switched conversation leaves the new draft alone.
        if (sent->error.empty() && conversationWith && sendPersonId_ == conversationWith->id) messageText.clear();
        statusIsError = !sent->error.empty();
        status = sent->error;
        if (sent->unauthorized) signOutAsked = true;
        loadChat();
    }
    if (std::optional<ClubPage> page = take(clubPageTask)) {
        // Only the open club's page is shown; a page of a club left meanwhile is dropped.
        if (openClubId != 0 && page->clubId == openClubId) clubPage = std::move(*page);
        else loadClubPage();
    }
    if (std::optional<ProfileResult> result = take(profileTask)) {
        UserProfile& profile = result->profile;
        if (profile.unauthorized) {
            signOutAsked = true;
        } else if (profileTargetId) {
            // Only the answer for the profile that is open is shown; another is asked again.
            if (result->id == *profileTargetId && result->name == profileTargetName) {
                if (profile.error.empty()) *profileTargetId = profile.person.id;
                userProfile = std::move(profile);
            } else {
                loadUserProfile();
            }
        }
    }
    if (std::optional<SocialOutcome> outcome = take(socialTask)) {
        statusIsError = !outcome->error.empty();
        status = outcome->error.empty() ? outcome->message : outcome->error;
        if (outcome->unauthorized) signOutAsked = true;
        if (outcome->clubId != 0) openClub(outcome->clubId);
        loadClubPage();
        loadUserProfile();
    }
}

void SocialState::endSession() {
    ++generation;
    status.clear();
    statusIsError = false;
    openClubId = 0;
    clubPage.reset();
    conversationWith.reset();
    chat.reset();
    messageText.clear();
    profileTargetId.reset();
    profileTargetName.clear();
    userProfile.reset();
    signOutAsked = false;
}

}  // namespace orvane
