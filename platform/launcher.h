#pragma once
// The launcher: a small process a program forks at start, before it has any thread and before it
// runs anything it was handed, that starts programs on its behalf. Once the program has shut the
// door on starting programs itself (see process_sandbox.h), the launcher is the one way left, and
// it runs only the fixed set of program files it was given when it was made.
//
// The launcher is not dumpable, so no process of the user (its owner included) can read or write
// its memory. It opens its program files once, when it starts, and runs them from those open files:
// a program file replaced or changed after that is refused, never run. Each program is started only
// with the argument forms its owner uses for it (see LauncherArguments).
//
// The program talks to it over a socket pair, one request and one answer at a time. The launcher
// trusts nothing in a request: lengths are checked, the program path must be one of its set, the
// arguments go to the program as an argument vector (never through a shell), and the environment
// is the launcher's own from the moment it was made. It keeps track of the children it started and
// answers only for those, so it never signals or waits for a process of someone else.
//
// Its children end with the program that asked for them: when the program ends (or is killed), the
// launcher asks its children to end, kills those still running after a grace period, then ends
// itself; should the launcher itself be killed, the system kills its children. Only a program
// started detached (a program the user goes on working in, such as an editor window) outlives it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace orvane::platform {

// What a request asks of the launcher. The request is one message: this code as one byte, then for
// Start the texts (see encodeStartRequest), for every other kind the child's process id (int32).
enum class LauncherRequest : std::uint8_t {
    Start = 1,      // start a program of the set
    Status = 2,     // has the child ended? An ended child is forgotten once this has said so
    Terminate = 3,  // SIGTERM to a running child
    Kill = 4,       // SIGKILL to a running child, then wait for it
    Release = 5,    // nobody asks about the child again: reap it when it ends, then forget it
    StartDetached = 6,  // start a program of the set that goes on running when the owner ends
};

// The answer: one message of two int32, this code and a value.
enum class LauncherAnswer : std::int32_t {
    Started = 0,       // value: the child's process id
    Running = 1,       // value: 0
    Ended = 2,         // value: the child's wait status
    Done = 3,          // value: 0
    Malformed = -1,    // the request could not be read
    NotAllowed = -2,   // the program is not one of the set
    UnknownChild = -3, // not a child this launcher started, or one already forgotten
    Failed = -4,       // value: the error number of the failed start
    Busy = -5,         // too many children are tracked already
    Changed = -6,      // the program's file was replaced or changed since the launcher opened it
};

// The argument forms the launcher accepts for a program; anything else is refused (NotAllowed).
enum class LauncherArguments {
    // OrvaneEditor: nothing, or one project folder ("Open in editor").
    Editor,
    // OrvaneServer: <game folder> --port <port> (the local test's server).
    Server,
    // OrvanePlayer: --connect 127.0.0.1:<port> --name Player<n>, and optionally --window <n>/<count>
    // and --assets <folder>, each option once (the local test's players).
    Player,
};

// True when `arguments` (the program path not among them) are of the form.
bool launcherAcceptsArguments(LauncherArguments form, const std::vector<std::string>& arguments);

// A program the launcher may run, and how.
struct LauncherProgram {
    std::filesystem::path path;
    LauncherArguments arguments;
};

// The largest request the launcher reads; longer ones are refused as malformed.
inline constexpr std::size_t kLauncherMaxRequest = 64 * 1024;
// The most children the launcher tracks at once.
inline constexpr std::size_t kLauncherMaxChildren = 256;

// A start request (Start, or StartDetached when `detached`): the program, the working folder (empty:
// the launcher's; otherwise it must be the program's own folder), then the arguments, each as a
// uint32 length and its bytes, after a uint32 count of texts.
std::string encodeStartRequest(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                               const std::filesystem::path& workingFolder, bool detached = false);
// Every other request.
std::string encodeChildRequest(LauncherRequest kind, pid_t child);

// The program's side of one launcher. Safe to use from any thread.
class Launcher {
public:
    // Forks the launcher, which may run exactly these program files, each with its argument forms.
    // Call it while the process has one thread. Nothing when the launcher could not be made; `error`
    // says why. Returns once the launcher has opened the program files; one that could not be
    // opened then is never run (its starts fail).
    static std::unique_ptr<Launcher> spawn(std::vector<LauncherProgram> programs, std::string& error);
    // Closes the socket, so the launcher ends, and waits for it.
    ~Launcher();
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    struct Answer {
        LauncherAnswer code;
        std::int32_t value;
    };
    // Sends one request and reads its answer; nothing when the launcher is gone.
    std::optional<Answer> exchange(std::string_view request);

    std::optional<pid_t> start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                               const std::filesystem::path& workingFolder);
    // Starts a program that goes on running when this program ends; nobody asks about it again.
    bool startDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                       const std::filesystem::path& workingFolder);
    // Nothing while the child runs; its wait status once it has ended. A child the launcher does not
    // know (or a launcher that is gone) counts as ended with status 0.
    std::optional<int> status(pid_t child);
    void terminate(pid_t child);
    // The wait status of the killed child (0 when it was not known).
    int kill(pid_t child);
    void release(pid_t child);

    pid_t pid() const { return pid_; }

private:
    Launcher(int socket, pid_t pid) : socket_(socket), pid_(pid) {}

    std::mutex mutex_;
    int socket_ = -1;
    pid_t pid_ = 0;
};

// The launcher every ChildProcess goes through from now on, for the rest of the process's life.
// Without one, children are started directly.
void installLauncher(std::unique_ptr<Launcher> launcher);
Launcher* installedLauncher();

// The programs beside this one that a program's launcher may run: OrvaneEditor, OrvaneServer and
// OrvanePlayer in the folder of /proc/self/exe, each with its own argument forms. Empty when that
// cannot be read.
std::vector<LauncherProgram> siblingPrograms();

}  // namespace orvane::platform
