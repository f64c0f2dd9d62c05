/*
 * Keeps the signed-in session on disk as encrypted JSON. Saving turns the session into text, seals
 * it and renames a finished temporary file over the old one; loading reads, unseals and parses in
 * the opposite order. Forgetting loads first, so it can compare tokens before it deletes. Failures
 * along these paths end quietly, as an empty result or as no write.
 */
#include "hub/hub_session.h"

#include <fstream>
#include <iterator>

#include <unistd.h>

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>

#include "hub/json_text.h"
#include "platform/data_protection.h"
#include "platform/file_io.h"
#include "platform/known_folders.h"

namespace orvane {

namespace {

// Overwrites a secret's bytes before the string goes away.
struct Wiped {
    std::string text;
    // OPENSSL_cleanse rather than memset, because a compiler may drop a plain write to memory that
    // is about to be released.
    ~Wiped() { OPENSSL_cleanse(text.data(), text.size()); }
};

// The whole file, or empty when it cannot be read.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the session file through a private temporary file renamed over it, so the other program
// never reads half a file and a failed write leaves the previous session in place.
void writePrivateFile(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path temp;
    const int fd = platform::createPrivateTemporaryFile(path, temp);
    if (fd < 0) return;
    bool ok = platform::writeAll(fd, bytes);
    // close stands left of && so that it runs even after a failed write; its own result counts
    // because a write error can surface only there.
    ok = (::close(fd) == 0) && ok;
    // The short circuit keeps an incomplete file from being renamed, and a failure of either kind
    // removes the temporary file.
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) ::unlink(temp.c_str());
}

}  // namespace

std::filesystem::path hubSessionPath() {
    const std::filesystem::path base = platform::localAppDataDir();
    // Without this check the result would be a relative path, resolved against the working
    // directory.
    if (base.empty()) return {};
    return base / "Orvane" / "hub-session";
}

std::optional<HubSession> hubSessionFromJson(std::string_view text) {
    const std::optional<nlohmann::json> json = parseJsonText(text);
    if (!json || !json->is_object()) return std::nullopt;
    // Gives a pointer into json, valid only while json lives; a missing member and one of another
    // type both give null.
    const auto textMember = [&json](const char* name) -> const nlohmann::json* {
        const auto it = json->find(name);
        return it != json->end() && it->is_string() ? &*it : nullptr;
    };
    const nlohmann::json* url = textMember("url");
    const nlohmann::json* token = textMember("token");
    const nlohmann::json* name = textMember("name");
    if (!url || !token || !name) return std::nullopt;
    HubSession session{url->get<std::string>(), token->get<std::string>(), name->get<std::string>(), 0};
    // The id is optional: when it is missing or not a number the session is still accepted, with
    // id 0.
    if (const auto id = json->find("id"); id != json->end() && id->is_number()) session.id = id->get<double>();
    return session;
}

std::optional<std::string> hubSessionJson(const HubSession& session) {
    const nlohmann::json json = {
        {"id", session.id},
        {"name", session.name},
        {"token", session.token},
        {"url", session.url},
    };
    return compactJsonText(json);
}

std::optional<HubSession> loadHubSession() {
    const std::filesystem::path path = hubSessionPath();
    if (path.empty()) return std::nullopt;
    const std::string sealed = readFile(path);
    // A missing, unreadable or zero-length file all arrive here as empty text.
    if (sealed.empty()) return std::nullopt;
    std::optional<std::string> plain = platform::unprotectData(sealed);
    if (!plain) return std::nullopt;
    const Wiped text{std::move(*plain)};
    return hubSessionFromJson(text.text);
}

void saveHubSession(const HubSession& session) {
    const std::filesystem::path path = hubSessionPath();
    if (path.empty()) return;
    std::optional<std::string> plain = hubSessionJson(session);
    if (!plain) return;
    const Wiped text{std::move(*plain)};
    const std::optional<std::string> sealed = platform::protectData(text.text);
    if (!sealed) return;
    std::error_code ec;
    // With an error_code a folder that cannot be made does not throw; ec is not looked at, so the
    // write is tried either way.
    std::filesystem::create_directories(path.parent_path(), ec);
    writePrivateFile(path, *sealed);
}

void forgetHubSession(const std::string& token) {
    // A file that cannot be unsealed or parsed loads as nothing, so it is left in place too.
    const std::optional<HubSession> stored = loadHubSession();
    if (!stored || stored->token != token) return;
    std::error_code ec;
    std::filesystem::remove(hubSessionPath(), ec);
}

}  // namespace orvane
