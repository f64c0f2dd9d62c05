/*
 * Finds out from the hub whether a newer release exists, then downloads, verifies, saves and
 * starts its installer. check() and install() each start one background job held in task, and a
 * valid task keeps the other from starting. The job returns an Outcome, and poll(), called again
 * and again by the owner, moves it into state, message and release. So the job shares few members
 * with the owner: an install reads system_ and exeName and writes progress, while a check gets
 * only a copy of the address.
 */
#include "hub/updater.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/files/sha256.h"
#include "hub/hub_client.h"
#include "hub/hub_task.h"
#include "hub/release_key.h"
#include "platform/file_io.h"
#include "platform/private_folder.h"
#include "platform/process.h"

#ifndef ORVANE_INSTALL_PREFIX
// Used when the build sets no prefix. A program installed below it is updated for every user.
#define ORVANE_INSTALL_PREFIX "/usr/local"
#endif

namespace orvane {

namespace fs = std::filesystem;

namespace {

// The state is kept as a plain number, and the conditions below compare it with literals, so
// renumbering the enum means changing those too.
constexpr std::int32_t code(UpdaterState s) { return static_cast<std::int32_t>(s); }

constexpr std::string_view kDamaged = "The downloaded update was damaged. Try again.";

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes must be compared first, because std::equal reads as many characters of b as a has.
    // The casts matter as well: tolower is undefined for a negative char.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Writes the installer into a new file that nothing else can have opened or replaced (a fresh name
// in a private folder, O_EXCL and O_NOFOLLOW, executable by the user only), then reads back what
// was written from the same descriptor and checks it against the signed size and SHA-256. Returns
// an empty text on success, else the failure message.
std::string saveInstaller(const fs::path& file, std::string_view bytes, const ReleaseInfo& release) {
    const std::string cannotSave = "Could not save the update to " + file.string();
    // Opened for reading too, so the check below sees this very file and not whatever the name
    // leads to later. After this line every path reaches the close.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0) return cannotSave;
    // Each step runs only if the one before worked. Without the seek the read would start at the
    // end and find nothing.
    bool ok = platform::writeAll(fd, bytes) && ::fsync(fd) == 0 && ::lseek(fd, 0, SEEK_SET) == 0;
    std::string written;
    if (ok) {
        // One byte more than expected shows a file that grew.
        written.resize(static_cast<std::size_t>(release.size) + 1);
        const ssize_t n = platform::readFully(fd, written.data(), written.size());
        // For a signed size of 26 the buffer holds 27: an intact file gives 26 bytes, a cut one
        // fewer and a grown one 27, and the last two fail the size comparison.
        ok = n >= 0;
        written.resize(ok ? static_cast<std::size_t>(n) : 0);
    }
    // Closed before it is started: a file still open for writing cannot be run.
    ok = ::close(fd) == 0 && ok;
    if (!ok || written.size() != release.size || sha256Hex(written) != release.sha256) return cannotSave;
    return {};
}

}  // namespace

UpdaterSystem UpdaterSystem::real() {
    UpdaterSystem system;
    system.executable = platform::currentExecutablePath();
    system.systemPrefix = ORVANE_INSTALL_PREFIX;
    std::error_code ec;
    // On failure this overload gives an empty path instead of throwing, and runInstall() reports
    // that as an update it cannot save.
    system.temporaryFolder = fs::temp_directory_path(ec);
    system.listProcesses = platform::otherProcessNames;
    system.launch = [](const fs::path& program, const std::vector<std::string>& arguments) {
        return platform::startDetachedProcess(program, arguments, {});
    };
    return system;
}

Updater::Updater(std::string hub, std::string exe) : Updater(std::move(hub), std::move(exe), UpdaterSystem::real()) {}

Updater::Updater(std::string hub, std::string exe, UpdaterSystem system)
    : hubUrl(std::move(hub)), exeName(std::move(exe)), system_(std::move(system)) {
    // An unknown program path leaves updates off. Otherwise the marker must exist beside the
    // program; what kind of file it is does not matter, and one that cannot be examined counts as
    // absent.
    if (!system_.executable.empty()) {
        std::error_code ec;
        const fs::file_status marker = fs::status(system_.executable.parent_path() / kInstallMarkerName, ec);
        enabled = !ec && marker.type() != fs::file_type::not_found;
    }
}

Updater::~Updater() {
    // An install job uses this object, so it has to end before the members go. This can take as
    // long as the rest of a download.
    if (task.valid()) task.wait();
}

void Updater::check() {
    // 5 is Installing and 6 is InstallerStarted. A check that is still running is caught by the
    // valid task, and from 7 a new check is allowed.
    if (!enabled || task.valid() || state == 5 || state == 6) return;
    // Without a thread to spare nothing is started, and nothing changes.
    task = runInBackground([url = hubUrl] { return fetchRelease(url); });
    if (task.valid()) state = code(UpdaterState::Checking);
}

void Updater::install() {
    // 3 and 4 are an available and a required update, 7 is a failed install to try again. A
    // release kept from an earlier check is not enough: after a failed check the state is 0.
    if (!release || task.valid() || (state != 3 && state != 4 && state != 7)) return;
    // Without a thread to spare nothing is started, and nothing changes.
    progress = 0.0f;
    // The job gets its own copy of the release, as the member belongs to the owner's thread.
    // Progress is reset before the start, so the reset cannot wipe out a value from the job.
    task = runInBackground([this, copy = *release] { return runInstall(copy); });
    if (!task.valid()) return;
    state = code(UpdaterState::Installing);
    message.clear();
}

void Updater::poll() {
    std::optional<Outcome> taken = takeReady(task);
    if (!taken) return;
    Outcome outcome = std::move(*taken);
    state = outcome.state;
    message = std::move(outcome.message);
    // A failed check brings no release and so keeps the earlier one.
    if (outcome.release) release = std::move(outcome.release);
    // Results of checks only. After a failed install, state is 7 while this still tells an
    // available update from a required one.
    if (state == 0 || state == 2 || state == 3 || state == 4) lastCheckState = state;
}

Updater::Outcome Updater::fetchRelease(const std::string& hubUrl) {
    Outcome outcome;
    try {
        std::string error;
        const std::optional<std::string> token =
            HubClient(hubUrl).download("/api/client/release", signing::kMaxReleaseTokenBytes, error, {});
        // No answer is not worth a word: the hub may simply be out of reach.
        if (!token) return outcome;
        // No field of the token is used before its signature has been verified.
        std::optional<ReleaseInfo> checked = signing::verifyUpdateInfo(*token, releasePublicKeyPem(), error);
        if (!checked) {
            log::warn("Ignoring the hub's update information: {}", error);
            return outcome;
        }
        // The minimum comes first because a program below it is usually below the new version too.
        // With 0.1.13 here, release 1.0.0 and minimum 0.1.14, the other order would report
        // Available instead of Required.
        if (signing::compareVersions(kOrvaneVersion, checked->minimumVersion) < 0) {
            outcome.state = code(UpdaterState::Required);
        } else if (signing::compareVersions(kOrvaneVersion, checked->version) < 0) {
            outcome.state = code(UpdaterState::Available);
        } else {
            outcome.state = code(UpdaterState::UpToDate);
        }
        outcome.release = std::move(checked);
    } catch (const std::exception&) {
        // Drops whatever was filled in so far, so a throw ends like a hub that gave no answer.
        outcome = {};
    }
    return outcome;
}

Updater::Outcome Updater::runInstall(const ReleaseInfo& wanted) {
    // Starts out as a failure, so each early return has only its message to set.
    Outcome outcome{code(UpdaterState::InstallFailed), wanted, {}};
    try {
        const std::vector<std::string> running =
            productProcessDescriptions(system_.listProcesses ? system_.listProcesses() : std::vector<std::string>{});
        if (!running.empty()) {
            outcome.message = fmt::format("Close {} first, then try again.", joinNames(running));
            return outcome;
        }

        std::string error;
        std::optional<std::string> bytes;
        // If the address has no path, bytes and error both stay empty, which gives "bad address"
        // below.
        if (const auto where = splitReleaseUrl(wanted.url)) {
            const DownloadProgress onProgress = [this](std::uint64_t current, std::uint64_t total) {
                // A total of 0 gives no share to show and would divide by zero.
                if (total > 0) progress = static_cast<float>(current) / static_cast<float>(total);
            };
            // With a signed size of 1000 the limit is 1001: a body of 1001 bytes arrives and is
            // called damaged, one of 1002 fails as a download.
            bytes = HubClient(where->first).download(where->second, wanted.size + 1, error, onProgress);
        }
        if (!bytes) {
            outcome.message = "Could not download the update: " + (error.empty() ? std::string("bad address") : error);
            return outcome;
        }
        // Checked in memory before anything touches the disk; saveInstaller() repeats the check on
        // what was written.
        if (bytes->size() != wanted.size || sha256Hex(*bytes) != wanted.sha256) {
            outcome.message = kDamaged;
            return outcome;
        }

        const fs::path folder = system_.temporaryFolder.empty()
                                    ? fs::path()
                                    : platform::createPrivateTemporaryFolder(system_.temporaryFolder, "orvane-update-");
        if (folder.empty()) {
            outcome.message = "Could not save the update to " + system_.temporaryFolder.string();
            return outcome;
        }
        // Versions are digits and dots only, so the name is plain.
        const fs::path file = folder / fmt::format("OrvaneSetup-{}", wanted.version);
        std::error_code ec;
        if (std::string failure = saveInstaller(file, *bytes, wanted); !failure.empty()) {
            // The error code is ignored so that a failed cleanup does not hide the real message.
            fs::remove_all(folder, ec);
            outcome.message = std::move(failure);
            return outcome;
        }

        const std::vector<std::string> arguments = installerArguments(system_.executable, system_.systemPrefix, exeName);
        // After a good start the folder stays, because the installer runs from it.
        if (!system_.launch || !system_.launch(file, arguments)) {
            fs::remove_all(folder, ec);
            outcome.message = "Could not start the update installer";
            return outcome;
        }
        outcome.state = code(UpdaterState::InstallerStarted);
        outcome.message = fmt::format("Installing Orvane {}", wanted.version);
    } catch (const std::exception&) {
        outcome.message = "Could not start the update installer";
    }
    return outcome;
}

std::vector<std::string> productProcessDescriptions(const std::vector<std::string>& executableNames) {
    static constexpr std::pair<std::string_view, std::string_view> kPrograms[] = {
        {"OrvaneEditor", "the Orvane editor"},
        {"OrvanePlayer", "another Orvane window"},
        {"OrvaneServer", "an Orvane game server"},
    };
    std::vector<std::string> found;
    for (const std::string& name : executableNames) {
        for (const auto& [program, description] : kPrograms) {
            if (equalIgnoringCase(name, program)) found.emplace_back(description);
        }
    }
    // unique removes only equal neighbours, so the sort has to come first. It also keeps the
    // message the same whatever order the processes are listed in.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

std::vector<std::string> runningProductProcesses() { return productProcessDescriptions(platform::otherProcessNames()); }

std::string joinNames(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // For three names, i = 1 puts ", " and i = 2 puts " and " in front.
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

std::optional<std::pair<std::string, std::string>> splitReleaseUrl(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return std::nullopt;
    const std::size_t slash = url.find('/', scheme + 3);
    if (slash == std::string_view::npos) return std::nullopt;
    return std::pair{std::string(url.substr(0, slash)), std::string(url.substr(slash))};
}

std::vector<std::string> installerArguments(const fs::path& executable, const fs::path& systemPrefix,
                                            const std::string& exeName) {
    std::string prefix = systemPrefix.string();
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    // Ending in exactly one slash, "/usr/local/" cannot match "/usr/localx/bin".
    if (prefix != "/") prefix += '/';
    const std::string program = executable.string();
    // An empty prefix has become "/" by now and would match every absolute path, so it is ruled
    // out by itself.
    const bool forEveryUser = !systemPrefix.empty() && program.size() > prefix.size() && program.starts_with(prefix);
    return {
        "/SILENT",
        "/SUPPRESSMSGBOXES",
        "/NORESTART",
        "/SP-",
        "/CLOSEAPPLICATIONS",
        forEveryUser ? "/ALLUSERS" : "/CURRENTUSER",
        "/DIR=" + executable.parent_path().string(),
        "/RELAUNCH=" + exeName,
    };
}

}  // namespace orvane
