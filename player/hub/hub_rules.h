#pragma once
// The hub screen's pure rules: number formats, lenient reading of hub replies, the banner colours of
// game cards, the reasons of reports and the check of the hub address. Free functions, so tests call
// them directly.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/text.h"
#include "engine/core/value.h"
#include "hub/hub_reply.h"
#include "hub/hub_session.h"

namespace orvane {

// The version this program shows and compares with the hub's releases.
inline constexpr const char* kPlayerVersion = "0.1.13";

// The most game cards read from one games answer; the rest are left out.
inline constexpr std::size_t kMaxGameCards = 500;

// "{:.1f}M" from a million, "{:.0f}K" from 10,000, else "{:.0f}".
std::string formatShortCount(double value);
// The current UTC date, "YYYY-MM-DD".
std::string todayUtc();
// The banner colour of a game card by its id.
Color gameColor(double id);

// Empty when the programs may talk to this hub: https, or http to a loopback address (tests and
// hubs run on the same machine). Else the sentence that says why not.
std::string hubAddressProblem(std::string_view address);

// One game of the games list.
using GameCard = HubGame;

// The sign-in form's request body, or the validation sentence.
struct SignInBody {
    nlohmann::json body;
    std::string problem;  // not empty: nothing is sent
};
SignInBody signInBody(bool create, const std::string& name, const std::string& password, int day, int month,
                      int year, bool inviteOnly, const std::string& inviteCode);

// The ready answer of a join, read; nothing when "package" with "hash" and "url", "address", "port"
// (1 to 65535) or "token" is missing or of the wrong type.
struct JoinReply {
    std::string hash;
    std::string url;
    double size = 0;
    std::string address;  // host:port
    std::string token;
};
std::optional<JoinReply> readJoinReply(const nlohmann::json& body);

// A request's result that failed with the message.
template <class T>
T failedWith(const std::string& message) {
    T value;
    value.message = message;
    return value;
}

// Runs a task body; anything it throws becomes failure(kHubAnswerNotUnderstood), so that no reply
// of the hub can end the program.
template <class T, class F>
T guarded(F&& body, T (*failure)(const std::string&)) {
    try {
        return body();
    } catch (const std::exception&) {
        return failure(kHubAnswerNotUnderstood);
    }
}

// The report reasons: the key sent and the label shown.
struct ReportReason {
    const char* key;
    const char* label;
};
inline constexpr ReportReason kReportReasons[] = {
    {"inappropriate", "Inappropriate: sexual, graphically violent or hateful"},
    {"scam", "A scam: asks for passwords, money or personal details"},
    {"copyright", "Copies someone else's work"},
    {"broken", "Broken: crashes or cannot be played"},
    {"other", "Something else"},
};
// The dialog title for the kind of thing reported.
const char* reportTitleFor(std::string_view kind);

}  // namespace orvane
