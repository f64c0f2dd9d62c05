#pragma once
// The self-updater of the editor and the player. It asks the hub for the signed description of the
// current release, checks the signature and compares versions with this program's; on request it
// downloads the installer, checks its size and SHA-256, saves it in a private temporary folder,
// checks what it saved, and starts it. The program then ends and the installer replaces and
// restarts it.
//
// Only a copy that the installer put in place can update itself: the updater is enabled when the
// install marker file (kInstallMarkerName) lies beside the running executable.
//
// The check and the install run as background tasks; the owner calls poll once per frame and draws
// its dialog from the public members.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hub/release_info.h"

namespace orvane {

// The version of the editor and the player.
inline constexpr std::string_view kOrvaneVersion = "0.1.13";

// The file the installer puts beside the executables it installs.
inline constexpr std::string_view kInstallMarkerName = "orvane-installed";

enum class UpdaterState : std::int32_t {
    Failed = 0,            // no usable release information (also the initial and the disabled state)
    Checking = 1,          // a release check runs
    UpToDate = 2,          // this version is not older than the release
    Available = 3,         // a newer release exists; this one may still be used with the hub
    Required = 4,          // this version is older than the release's minimum version
    Installing = 5,        // an install runs: download, checks, start
    InstallerStarted = 6,  // the installer runs; the owner ends its main loop
    InstallFailed = 7,     // message says why
};

// What the updater uses of the operating system. The defaults (from UpdaterSystem::real) are the
// running program's own; tests replace them.
struct UpdaterSystem {
    // The running program; the install marker is looked for beside it.
    std::filesystem::path executable;
    // Installs for every user live below this folder; any other place is a per-user install.
    std::filesystem::path systemPrefix;
    // Where the private folder for the installer is made.
    std::filesystem::path temporaryFolder;
    // The executable file names of the other running processes.
    std::function<std::vector<std::string>()> listProcesses;
    // Starts program with the arguments (never through a shell) and returns whether it started.
    std::function<bool(const std::filesystem::path& program, const std::vector<std::string>& arguments)> launch;

    // /proc/self/exe, the build's install prefix, the temporary folder, /proc and posix_spawn.
    static UpdaterSystem real();
};

class Updater {
public:
    struct Outcome {
        std::int32_t state = 0;
        std::optional<ReleaseInfo> release;
        std::string message;
    };

    // exeName: the program as the installer must restart it ("OrvaneEditor" or "OrvanePlayer").
    Updater(std::string hubUrl, std::string exeName);
    Updater(std::string hubUrl, std::string exeName, UpdaterSystem system);
    // Waits for a running task.
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // Starts a release check, unless disabled, a task exists, or an install runs or has started.
    void check();
    // Starts an install of the stored release, in states 3, 4 and 7 with no task.
    void install();
    // Takes the outcome of a finished task.
    void poll();

    // One release check, as its task runs it.
    static Outcome fetchRelease(const std::string& hubUrl);

    const std::string hubUrl;
    const std::string exeName;
    bool enabled = false;
    std::int32_t state = 0;
    // The verdict of the last finished check (0, 2, 3 or 4); kept through installs.
    std::int32_t lastCheckState = 0;
    // The last verified release; replaced by each successful check, never cleared.
    std::optional<ReleaseInfo> release;
    // Why an install failed, or "Installing Orvane <version>" once the installer started.
    std::string message;
    // Download progress from 0 to 1 while installing.
    std::atomic<float> progress{0.0f};
    std::future<Outcome> task;

private:
    Outcome runInstall(const ReleaseInfo& release);

    UpdaterSystem system_;
};

// The descriptions of the programs of the system among these executable names, sorted, each once:
// "the Orvane editor", "another Orvane window", "an Orvane game server". Names match without regard
// to case.
std::vector<std::string> productProcessDescriptions(const std::vector<std::string>& executableNames);

// The other programs of the system that are running now (from /proc).
std::vector<std::string> runningProductProcesses();

// "a", "a and b", "a, b and c".
std::string joinNames(const std::vector<std::string>& names);

// A release url split into the base address and the path (from the first "/" after "://"), or
// nothing when it has no path.
std::optional<std::pair<std::string, std::string>> splitReleaseUrl(std::string_view url);

// The installer's arguments for a program at executable: its switches, "/ALLUSERS" for a program
// installed below systemPrefix and "/CURRENTUSER" otherwise, the program's folder and the program
// to restart.
std::vector<std::string> installerArguments(const std::filesystem::path& executable,
                                            const std::filesystem::path& systemPrefix, const std::string& exeName);

}  // namespace orvane
