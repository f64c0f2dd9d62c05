/*
 * Keeps the account side of the hub screen: each request runs in the background, and a poll called
 * by the owner takes its finished answer and changes the state. The task bodies are static and
 * work on copies of the client and its arguments, so they touch no member while the polls and the
 * form use them. A sign-in or a passed check leads through pollSignIn to beginSignedIn, which
 * starts the profile request that pollAccount later applies and repeats. Sign-out and a refused
 * profile request both pass through end, which clears the user and the coins. Reports run apart
 * from this and are matched to their dialog by a serial number.
 */
#include "player/hub/session_state.h"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "engine/core/text.h"
#include "player/hub/hub_rules.h"

namespace orvane {

namespace {

HubResult failedResult(const std::string& message) { return failedWith<HubResult>(message); }
HubProfile failedProfile(const std::string& message) { return failedWith<HubProfile>(message); }
// CoinLedger carries its failure text in error, where the two results above use message, so it is
// filled by hand.
CoinLedger failedLedger(const std::string& message) {
    CoinLedger ledger;
    ledger.error = message;
    return ledger;
}

}  // namespace

// The address is moved into hubAddress and then checked from there, so the class must keep
// hubAddress declared before addressProblem.
SessionState::SessionState(std::string address)
    : hubAddress(std::move(address)), addressProblem(hubAddressProblem(hubAddress)) {
    if (!addressProblem.empty()) {
        signInMessage = addressProblem;
        return;
    }
    infoTask = runInBackground([client = HubClient(hubAddress)] {
        const HubResponse response = client.get("/api/info");
        // A hub that fails to answer counts as not invite-only, so the form stays usable.
        if (!isSuccess(response) || !response.body.is_object()) return false;
        return jsonBool(response.body, "inviteOnly");
    });
    // A session remembered for another hub address is left alone, so its token is not sent to this
    // one.
    if (std::optional<HubSession> stored = loadHubSession(); stored && stored->url == hubAddress) {
        // The user is set before client() is called below, because client() takes the token from
        // it.
        user = *stored;
        state = State::SigningIn;
        sessionTask = tasks_.start<HubResult>([client = client(), stored = *stored] { return restoreSession(client, stored); });
    }
}

// The token is copied into the client, so a request already started keeps its authorization after
// end clears the user.
HubClient SessionState::client() const {
    HubClient hub(hubAddress);
    if (!user.token.empty()) hub.authorization = "Bearer " + user.token;
    return hub;
}

// ---- signing in and out ----

HubResult SessionState::restoreSession(HubClient client, HubSession stored) {
    // Three outcomes: a success returns the session with the name the hub gives now, a 401 sets
    // unauthorized with no message, and another failure returns the session together with a
    // message. pollSignIn tells them apart by these fields.
    return guarded<HubResult>(
        [&] {
            const HubResponse response = client.get("/api/me");
            HubResult result;
            result.session = stored;
            if (isSuccess(response)) {
                result.session->name = jsonText(response.body, "name", result.session->name);
                return result;
            }
            result.unauthorized = response.status == 401;
            if (!result.unauthorized) result.message = response.error;
            return result;
        },
        failedResult);
}

HubResult SessionState::requestSession(HubClient client, nlohmann::json body, bool create, std::string address) {
    return guarded<HubResult>(
        [&] {
            const HubResponse response = client.post(create ? "/api/accounts" : "/api/sessions", body);
            if (!isSuccess(response)) return failedResult(response.error);
            HubResult result;
            // The hub may have accepted the request, yet an answer without a readable session
            // still counts as a failure, since there is no token to go on with.
            result.session = readSignInAnswer(response.body, address);
            if (!result.session) return failedResult(kHubAnswerNotUnderstood);
            return result;
        },
        failedResult);
}

// The checks run before anything is sent. State stays as it is while the request runs, and that is
// how pollSignIn tells a form request from the check of a stored session.
void SessionState::signIn(bool create) {
    if (!addressProblem.empty()) {
        signInMessage = addressProblem;
        return;
    }
    SignInBody made = signInBody(create, nameText, passwordText, birthDay, birthMonth, birthYear, inviteOnly,
                                 inviteCodeText);
    if (!made.problem.empty()) {
        signInMessage = made.problem;
        return;
    }
    signInMessage.clear();
    sessionTask = tasks_.start<HubResult>([client = HubClient(hubAddress), body = std::move(made.body), create,
                                           address = hubAddress] { return requestSession(client, body, create, address); });
}

bool SessionState::pollSignIn() {
    tasks_.sweep();
    if (std::optional<bool> info = takeReady(infoTask)) inviteOnly = *info;
    std::optional<HubResult> r = tasks_.take(sessionTask);
    if (!r) return false;
    // The session alone does not prove success, as restoreSession also returns it with a 401 or an
    // error.
    if (r->session && !r->unauthorized && r->message.empty()) {
        user = *r->session;
        // A restored session is saved too, which stores a name changed at the hub.
        saveHubSession(user);
        beginSignedIn();
        // The password is wiped once it has served; after a failed attempt it stays in the form
        // for another try.
        std::fill(std::begin(passwordText), std::end(passwordText), '\0');
        signInMessage.clear();
        return true;
    }
    // A failed form request arrives with state SignedOut and ends here with its message. A stored
    // session refused with 401 also ends here and is forgotten. A stored session that met another
    // failure passes on to the code below.
    if (state != State::SigningIn || r->unauthorized) {
        if (r->unauthorized) {
            forgetHubSession(user.token);
            user = HubSession{};
        }
        state = State::SignedOut;
        signInMessage = r->message;
        return false;
    }
    // The hub could not be asked: the stored session is used anyway, and the pages show their own
    // errors.
    beginSignedIn();
    return true;
}

void SessionState::nextGeneration() {
    ++generation;
    // Tasks of the old session finish on their own; nothing of theirs is applied.
    tasks_.retire(profileTask);
    tasks_.retire(ledgerTask);
}

// The generation changes before the profile is asked for, so the new request belongs to the new
// user and is not set aside with the old tasks.
void SessionState::beginSignedIn() {
    nextGeneration();
    state = State::SignedIn;
    loadProfile();
}

void SessionState::end(const std::string& message) {
    // The token names the session to forget, so this comes before the user is cleared.
    forgetHubSession(user.token);
    user = HubSession{};
    state = State::SignedOut;
    signInMessage = message;
    nextGeneration();
    forgetCoins();
}

void SessionState::signOut() {
    // The client is built before end clears the token; otherwise the hub would get the request
    // without authorization.
    runDetached([client = client()] { client.del("/api/sessions/current"); });
    end("");
}

// ---- profile, coins and the ledger ----

void SessionState::loadProfile() {
    if (profileTask.running()) return;
    // The day is noted at the start of the request. One begun just before midnight UTC and
    // answered after it still counts for the old day, so pollAccount asks again for the new one.
    profileDay = todayUtc();
    profileTask = tasks_.start<HubProfile>([client = client()] { return fetchProfile(client); });
}

void SessionState::loadLedger() {
    if (ledgerTask.running()) return;
    ledgerTask = tasks_.start<CoinLedger>([client = client()] { return fetchLedger(client); });
}

// The daily coins are claimed before the balance is read, so the balance can include them. A 401
// from either request ends the work at once, but another failure of the claim does not stop the
// balance from being read.
HubProfile SessionState::fetchProfile(HubClient client) {
    return guarded<HubProfile>(
        [&] {
            HubProfile profile;
            const HubResponse daily = client.post("/api/me/daily-coins", nlohmann::json::object());
            if (daily.status == 401) {
                profile.unauthorized = true;
                return profile;
            }
            profile.granted = jsonNumber(daily.body, "granted");
            profile.reason = jsonText(daily.body, "reason");
            const HubResponse me = client.get("/api/me");
            if (me.status == 401) {
                profile.unauthorized = true;
                return profile;
            }
            if (!isSuccess(me)) return failedProfile(me.error);
            profile.coins = jsonNumber(me.body, "coins");
            profile.heldCoins = jsonNumber(me.body, "heldCoins");
            if (me.body.is_object()) {
                // An answer without an avatar leaves the field empty, which differs from an outfit
                // that was read.
                if (const auto avatar = me.body.find("avatar"); avatar != me.body.end()) {
                    profile.avatar = readOutfit(*avatar);
                }
            }
            return profile;
        },
        failedProfile);
}

CoinLedger SessionState::fetchLedger(HubClient client) {
    return guarded<CoinLedger>(
        [&] {
            const HubResponse response = client.get("/api/me/coins");
            if (!isSuccess(response)) return failedLedger(response.error);
            CoinLedger ledger;
            ledger.coins = jsonNumber(response.body, "coins");
            ledger.heldCoins = jsonNumber(response.body, "heldCoins");
            // An answer with no entries array still gives the two totals, with an empty list.
            const auto entries = response.body.is_object() ? response.body.find("entries") : response.body.end();
            if (response.body.is_object() && entries != response.body.end() && entries->is_array()) {
                for (const nlohmann::json& item : *entries) {
                    // At most 1000 entries are kept, whatever the hub sends.
                    if (ledger.entries.size() >= 1000) break;
                    LedgerEntry entry;
                    entry.amount = jsonNumber(item, "amount");
                    entry.note = jsonText(item, "note");
                    // The first ten characters of the timestamp are its YYYY-MM-DD part; a shorter
                    // text is kept whole.
                    entry.date = jsonText(item, "createdAt").substr(0, 10);
                    // The type and the key are tested first because reading a missing key of a
                    // constant JSON object is not allowed.
                    entry.onHold = item.is_object() && item.contains("heldUntil") && item["heldUntil"].is_string();
                    ledger.entries.push_back(std::move(entry));
                }
            }
            return ledger;
        },
        failedLedger);
}

// Timers run first, then the profile answer, the ledger answer and last the check whether a new
// profile request is due. A refused profile returns early, since end has already set the ledger
// task aside and forgotten the coins.
SessionState::AccountNews SessionState::pollAccount(double dt) {
    AccountNews news;
    dailyNoteTime = std::max(0.0, dailyNoteTime - dt);
    profileRetry = std::max(0.0, profileRetry - dt);
    if (std::optional<HubProfile> p = tasks_.take(profileTask)) {
        if (p->unauthorized) {
            end("Sign in again");
            news.signedOut = true;
            return news;
        }
        if (!p->message.empty()) {
            // An empty day never equals today, so the request is due again once the 30 seconds
            // have run down. With dt at 0.5, the 60th poll after this one starts it.
            profileDay.clear();
            profileRetry = 30;
        } else {
            coins = p->coins;
            heldCoins = p->heldCoins;
            dailyReason = p->reason;
            if (p->granted > 0) {
                dailyNote = fmt::format("+{} daily Coins", formatCount(p->granted));
                dailyNoteTime = 8;
                // A grant changes the balance, so a ledger loaded earlier no longer matches it.
                dropLedger();
            }
            news.outfit = std::move(p->avatar);
        }
    }
    if (std::optional<CoinLedger> l = tasks_.take(ledgerTask)) {
        // A failed ledger keeps the coins already known, yet it counts as loaded, with its error
        // and no entries.
        if (l->error.empty()) {
            coins = l->coins;
            heldCoins = l->heldCoins;
        }
        ledgerError = l->error;
        ledgerEntries = std::move(l->entries);
        ledgerLoaded = true;
    }
    if (state == State::SignedIn && !profileTask.running() && profileRetry <= 0 && profileDay != todayUtc()) {
        loadProfile();
    }
    return news;
}

void SessionState::purchased(const std::optional<double>& coinsNow, double heldCoinsNow) {
    // Without a new balance the old one stays, while the held coins are replaced in either case.
    if (coinsNow) coins = coinsNow;
    heldCoins = heldCoinsNow;
    dropLedger();
}

void SessionState::dropLedger() {
    ledgerLoaded = false;
    ledgerEntries.clear();
    ledgerError.clear();
}

void SessionState::forgetCoins() {
    coins.reset();
    heldCoins = 0;
    dailyReason.clear();
    dailyNote.clear();
    dailyNoteTime = 0;
    profileDay.clear();
    profileRetry = 0;
    dropLedger();
}

// ---- reports ----

void SessionState::openReport(const std::string& kind, double id, const std::string& title) {
    reportId = id;
    reportTitle = title;
    reportKind = kind;
    reportOpen = true;
    reportPopupPending = true;
    // No reason is chosen yet, and sendReport refuses to send while this is negative.
    reportReason = -1;
    std::fill(std::begin(reportDetails), std::end(reportDetails), '\0');
    reportStatus.clear();
    reportSent = false;
    // The serial tells two dialogs apart even when both are about the same kind and id.
    ++reportSerial_;
    // A send of an earlier dialog ends in the background; its answer belongs to that dialog.
    tasks_.retire(reportTask.future);
}

HubResult SessionState::postReport(HubClient client, std::string path, nlohmann::json body) {
    return guarded<HubResult>(
        [&] {
            const HubResponse response = client.post(path, body);
            return isSuccess(response) ? HubResult{} : failedResult(response.error);
        },
        failedResult);
}

void SessionState::sendReport() {
    // The range check also guards the index into kReportReasons below. A valid future means a send
    // is still waiting for pollReport to take its answer.
    if (!reportOpen || reportReason < 0 || reportReason >= static_cast<int>(std::size(kReportReasons)) ||
        reportTask.future.valid()) {
        return;
    }
    // The id is a double written without decimals or exponent: kind "games" and id 42 give
    // /api/games/42/reports.
    const std::string path = fmt::format("/api/{}/{:.0f}/reports", reportKind, reportId);
    nlohmann::json body = {{"category", kReportReasons[reportReason].key}, {"details", std::string(reportDetails)}};
    reportTask.serial = reportSerial_;
    reportTask.kind = reportKind;
    reportTask.id = reportId;
    reportTask.future = runInBackground([client = client(), path, body] { return postReport(client, path, body); });
}

void SessionState::pollReport() {
    std::optional<HubResult> r = takeReady(reportTask.future);
    if (!r) return;
    // An answer that comes after closeReport is dropped, because the cleared kind no longer
    // matches the one sent.
    if (reportTask.serial == reportSerial_ && reportTask.kind == reportKind && reportTask.id == reportId) {
        reportSent = r->message.empty();
        reportStatus = reportSent ? "Thanks for telling us. A moderator will look at it." : r->message;
    }
}

void SessionState::closeReport() {
    reportOpen = false;
    reportTitle.clear();
    reportKind.clear();
}

}  // namespace orvane
