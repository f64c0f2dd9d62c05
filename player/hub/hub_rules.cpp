/*
 * Turns values into what the hub screen shows or sends, and judges what comes in from the user and
 * the hub. The functions keep no state and do not call one another. Bad input comes back as a
 * value: hubAddressProblem() and signInBody() give a sentence to show, readJoinReply() gives
 * nothing, and gameColor() and reportTitleFor() fall back to a default.
 */
#include "player/hub/hub_rules.h"

#include <cmath>
#include <ctime>

#include <fmt/format.h>

namespace orvane {

// The largest limit is tested first: 1234567 gives "1.2M", 12345 gives "12K" and 9999 stays
// "9999".
std::string formatShortCount(double value) {
    if (value >= 1000000) return fmt::format("{:.1f}M", value / 1000000);
    if (value >= 10000) return fmt::format("{:.0f}K", value / 1000);
    return fmt::format("{:.0f}", value);
}

std::string todayUtc() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    return fmt::format("{:04}-{:02}-{:02}", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
}

Color gameColor(double id) {
    static constexpr Color colors[6] = {
        {0.91f, 0.42f, 0.33f, 1}, {0.30f, 0.69f, 0.47f, 1}, {0.33f, 0.52f, 0.92f, 1},
        {0.85f, 0.65f, 0.25f, 1}, {0.62f, 0.42f, 0.86f, 1}, {0.24f, 0.67f, 0.74f, 1},
    };
    // Ids outside what a 64-bit integer holds (and negative ones) would make the conversion undefined.
    const std::uint64_t whole = (std::isfinite(id) && id >= 0 && id < 1.8e19) ? static_cast<std::uint64_t>(id) : 0;
    // The same id keeps its colour: 8 % 6 = 2 picks the third one. Ids the check above turned into
    // 0 get the first.
    return colors[whole % 6];
}

std::string hubAddressProblem(std::string_view address) {
    const auto startsWith = [&](std::string_view prefix) {
        if (address.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            // Just the address is lowered, so a prefix passed in has to be lower case.
            if (std::tolower(static_cast<unsigned char>(address[i])) != prefix[i]) return false;
        }
        return true;
    };
    if (startsWith("https://") && address.size() > 8) return {};
    if (startsWith("http://")) {
        std::string_view host = address.substr(7);
        host = host.substr(0, host.find_first_of("/?#"));
        // Without this, text before the @ such as localhost:80 would be cut at the colon below and
        // taken for the host, though the real host follows the @.
        if (host.rfind('@') != std::string_view::npos) host = {};  // no user information
        // Strip the port: "[::1]:8080", "127.0.0.1:8080", "localhost".
        if (!host.empty() && host.front() == '[') {
            const auto close = host.find(']');
            host = close == std::string_view::npos ? std::string_view{} : host.substr(1, close - 1);
        } else if (const auto colon = host.find(':'); colon != std::string_view::npos) {
            host = host.substr(0, colon);
        }
        bool loopback = host == "localhost" || host == "::1";
        if (!loopback && host.substr(0, 4) == "127.") {
            // 127.0.0.0/8 written as four decimal numbers.
            int parts = 0;
            bool good = true;
            std::size_t start = 0;
            // The <= lets an empty last part be looked at: after a trailing dot start equals the
            // size, and the empty part makes good false.
            while (start <= host.size()) {
                const auto dot = host.find('.', start);
                const std::string_view part = host.substr(start, dot == std::string_view::npos ? host.npos : dot - start);
                good = good && !part.empty() && part.size() <= 3 &&
                       part.find_first_not_of("0123456789") == std::string_view::npos && std::stoi(std::string(part)) <= 255;
                ++parts;
                if (dot == std::string_view::npos) break;
                start = dot + 1;
            }
            loopback = good && parts == 4;
        }
        if (loopback) return {};
    }
    return fmt::format("The hub address {} is not a secure address (https://)", address);
}

SignInBody signInBody(bool create, const std::string& name, const std::string& password, int day, int month,
                      int year, bool inviteOnly, const std::string& inviteCode) {
    SignInBody out;
    if (name.empty() || password.empty()) {
        out.problem = "Enter your name and password";
        return out;
    }
    out.body = {{"name", name}, {"password", password}};
    if (create) {
        // 0 stands for a field not chosen. body already holds the name and password here, so
        // callers must go by problem, not by whether body is filled.
        if (day == 0 || month == 0 || year == 0) {
            out.problem = "Choose your birthday";
            return out;
        }
        out.body["birthDate"] = fmt::format("{:04}-{:02}-{:02}", year, month, day);
        if (inviteOnly) {
            if (inviteCode.empty()) {
                out.problem = "Enter the invite code you were given";
                return out;
            }
            out.body["inviteCode"] = inviteCode;
        }
    }
    return out;
}

std::optional<JoinReply> readJoinReply(const nlohmann::json& body) {
    if (!body.is_object()) return std::nullopt;
    const auto package = body.find("package");
    if (package == body.end() || !package->is_object()) return std::nullopt;
    JoinReply reply;
    // Writes out only when the key holds a string; an absent or other value gives false, and the
    // whole reply is then refused.
    const auto text = [](const nlohmann::json& object, const char* key, std::string& out) {
        const auto it = object.find(key);
        if (it == object.end() || !it->is_string()) return false;
        out = it->get<std::string>();
        return true;
    };
    std::string host;
    if (!text(*package, "hash", reply.hash) || !text(*package, "url", reply.url) || !text(body, "address", host) ||
        !text(body, "token", reply.token)) {
        return std::nullopt;
    }
    const auto port = body.find("port");
    // A port written as the text "8080" or as 8080.0 is refused; it has to be a JSON integer.
    if (port == body.end() || !port->is_number_integer()) return std::nullopt;
    const auto portNumber = port->get<std::int64_t>();
    if (portNumber < 1 || portNumber > 65535) return std::nullopt;
    // size is not checked here; joinGame() uses it for the download's status line.
    reply.size = jsonNumber(*package, "size");
    reply.address = fmt::format("{}:{}", host, portNumber);
    return reply;
}

// Any other kind, "games" included, gets the last title. The literals live as long as the program,
// so a caller may keep the pointer.
const char* reportTitleFor(std::string_view kind) {
    if (kind == "items") return "Report an item";
    if (kind == "messages") return "Report a message";
    if (kind == "clubs") return "Report a club";
    if (kind == "users") return "Report a player";
    return "Report a game";
}

}  // namespace orvane
