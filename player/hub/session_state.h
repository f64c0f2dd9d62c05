#pragma once
// The signed-in user's side of the hub screen, without drawing: signing in or creating an account,
// the remembered login, signing out, the once-a-day profile request with the coins and the daily
// note, the coin ledger, and the report dialog's request. The hub screen draws this state and
// reacts to what its polls hand back; tests drive it directly.
//
// This object counts the session generations the other hub states follow: signing in or out
// starts a new one, and its own tasks of the old one are set aside, so nothing one user asked for
// reaches the next user.

#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "hub/hub_client.h"
#include "hub/hub_session.h"
#include "hub/hub_task.h"
#include "player/hub/games_state.h"
#include "player/store/outfit.h"

namespace orvane {

// The result of the profile request, and of the avatar save.
struct HubProfile {
    std::string message;  // empty on success
    bool unauthorized = false;
    double coins = 0;
    double heldCoins = 0;
    double granted = 0;  // daily coins granted by this request
    std::string reason;
    std::optional<Outfit> avatar;
};

struct LedgerEntry {
    double amount = 0;  // negative for spending
    std::string note;
    std::string date;  // YYYY-MM-DD
    bool onHold = false;
};

// The result of the ledger request.
struct CoinLedger {
    std::string error;  // empty on success
    double coins = 0;
    double heldCoins = 0;
    std::vector<LedgerEntry> entries;
};

class SessionState {
public:
    enum class State : std::int32_t { SigningIn = 0, SignedOut = 1, SignedIn = 2 };

    // Starts the hub's info request and, when a session for this hub address is remembered, its
    // check (state SigningIn). A hub that is not reached securely is asked nothing: the form's
    // message says why.
    explicit SessionState(std::string hubAddress);
    SessionState(const SessionState&) = delete;
    SessionState& operator=(const SessionState&) = delete;

    const std::string hubAddress;
    const std::string addressProblem;  // not empty: this hub is not used
    // The session generation; the other hub states follow it.
    std::uint64_t generation = 1;
    // The signed-in user; an empty token while signed out.
    HubSession user;
    State state = State::SignedOut;

    // A client for the hub address with the user's "Bearer " authorization (none while the token
    // is empty).
    HubClient client() const;

    // The sign-in form.
    bool createAccount = false;
    char nameText[32] = {};
    char passwordText[136] = {};
    std::int32_t birthDay = 0;
    std::int32_t birthMonth = 0;
    std::int32_t birthYear = 0;
    char inviteCodeText[32] = {};
    bool inviteOnly = false;
    std::future<bool> infoTask;
    std::string signInMessage;
    HubTask<HubResult> sessionTask;

    // Checks the form and starts signing in, or creating an account; a failed check only sets
    // signInMessage.
    void signIn(bool create);
    // Applies the info answer and a finished sign-in or check. True when the user has just signed
    // in: a new generation runs and the profile is asked for; the owner opens its pages.
    bool pollSignIn();
    // A new generation for a signed-in user: state SignedIn and the profile asked for.
    void beginSignedIn();
    // Ends the signed-in state locally: the remembered session is forgotten, a new generation
    // starts, signInMessage = message, and the coins and the ledger are forgotten.
    void end(const std::string& message);
    // Signs out at the hub in the background (nobody waits for the answer), then end("").
    void signOut();

    // Coins and the ledger.
    std::optional<double> coins;
    double heldCoins = 0;
    std::string dailyReason;
    std::string dailyNote;
    double dailyNoteTime = 0;  // seconds the daily note still shows
    std::string profileDay;    // UTC date of the last profile request; empty = due
    double profileRetry = 0;   // seconds until a failed profile request is repeated
    HubTask<HubProfile> profileTask;
    HubTask<CoinLedger> ledgerTask;
    bool ledgerLoaded = false;
    std::string ledgerError;
    std::vector<LedgerEntry> ledgerEntries;

    // Claims the daily coins and reads the coins and the saved outfit, unless a request runs.
    void loadProfile();
    // Asks for the ledger, unless a request runs.
    void loadLedger();
    // What a frame's account step hands the owner.
    struct AccountNews {
        bool signedOut = false;        // the profile request was refused: the session ended
        std::optional<Outfit> outfit;  // the saved outfit of a profile answer
    };
    // Advances the timers by dt, applies the profile and ledger answers and asks for the profile
    // again on a new UTC day, or 30 s after a failure.
    AccountNews pollAccount(double dt);
    // The coins after a purchase; the held ledger is dropped so the next look asks again.
    void purchased(const std::optional<double>& coinsNow, double heldCoinsNow);

    // The report dialog.
    double reportId = 0;
    std::string reportTitle;
    std::string reportKind;  // "games", "items", "messages", "clubs" or "users"
    bool reportOpen = false;
    bool reportPopupPending = false;
    std::int32_t reportReason = -1;
    char reportDetails[1001] = {};
    std::string reportStatus;
    bool reportSent = false;
    struct ReportSend {
        std::future<HubResult> future;
        std::uint64_t serial = 0;
        std::string kind;
        double id = 0;
    } reportTask;

    // Opens the dialog for one thing, in place of an open one; a send of the earlier dialog ends
    // in the background and its answer is not shown.
    void openReport(const std::string& kind, double id, const std::string& title);
    // Posts the open dialog's report, once a reason is chosen and no send runs.
    void sendReport();
    // Applies a finished send to the dialog it belongs to.
    void pollReport();
    void closeReport();

    // Task bodies.
    static HubResult restoreSession(HubClient client, HubSession stored);
    static HubResult requestSession(HubClient client, nlohmann::json body, bool create, std::string hubAddress);
    static HubResult postReport(HubClient client, std::string path, nlohmann::json body);
    static HubProfile fetchProfile(HubClient client);
    static CoinLedger fetchLedger(HubClient client);

private:
    // A new generation: this object's running tasks are set aside.
    void nextGeneration();
    void forgetCoins();
    // The ledger shown is out of date: it is asked again when next opened.
    void dropLedger();

    std::uint64_t reportSerial_ = 0;  // counts the dialogs opened; a send belongs to one of them
    // Last, so the tasks set aside end before the state goes.
    HubTasks tasks_{generation};
};

}  // namespace orvane
