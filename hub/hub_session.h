#pragma once
// The signed-in hub session, kept across runs in one encrypted file per user that the editor and
// the player share. Nothing here reports errors: a session that cannot be read does not exist, and
// one that cannot be written is not remembered.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

struct HubSession {
    std::string url;    // the hub's base address this session belongs to
    std::string token;  // sent as "Bearer " + token
    std::string name;   // the user's display name
    double id = 0;      // the user's id on the hub
};

// <local app data>/Orvane/hub-session; empty when the folder is unknown.
std::filesystem::path hubSessionPath();

std::optional<HubSession> loadHubSession();
// Replaces any stored session.
void saveHubSession(const HubSession& session);
// Deletes the stored session only when it holds exactly this token: another program may have
// signed in since, and its newer session stays.
void forgetHubSession(const std::string& token);

// The session in decrypted session-file text, or nothing unless "url", "token" and "name" are texts.
std::optional<HubSession> hubSessionFromJson(std::string_view text);
// The decrypted session-file text; nothing when a text is not valid UTF-8.
std::optional<std::string> hubSessionJson(const HubSession& session);

}  // namespace orvane
