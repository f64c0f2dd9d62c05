#include "platform/launcher.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <map>
#include <system_error>

extern char** environ;

namespace orvane::platform {

namespace fs = std::filesystem;

namespace {

// How long the launcher sleeps between looks for ended children when nobody asks anything.
constexpr int kReapIntervalMs = 200;
// How long the children have to end by themselves once their owner has ended; then they are killed.
constexpr std::chrono::seconds kOwnerGoneGrace{3};
// The most texts of a start request: the program, the working folder and the arguments.
constexpr std::uint32_t kMaxTexts = 4096;

void appendU32(std::string& out, std::uint32_t value) { out.append(reinterpret_cast<const char*>(&value), sizeof value); }

// Reads a request from its start, never past its end.
class RequestReader {
public:
    explicit RequestReader(std::string_view data) : data_(data) {}
    bool u32(std::uint32_t& value) {
        if (data_.size() - pos_ < sizeof value) return false;
        std::memcpy(&value, data_.data() + pos_, sizeof value);
        pos_ += sizeof value;
        return true;
    }
    bool i32(std::int32_t& value) {
        std::uint32_t raw = 0;
        if (!u32(raw)) return false;
        std::memcpy(&value, &raw, sizeof value);
        return true;
    }
    // A text of the given length, holding no NUL (which would cut it short for the system).
    bool text(std::string& value) {
        std::uint32_t length = 0;
        if (!u32(length) || data_.size() - pos_ < length) return false;
        value.assign(data_.substr(pos_, length));
        pos_ += length;
        return value.find('\0') == std::string::npos;
    }
    bool atEnd() const { return pos_ == data_.size(); }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

struct Child {
    bool ended = false;
    bool released = false;
    bool detached = false;  // runs on when the owner ends
    int status = 0;
};

// A program of the set, opened once when the launcher starts.
struct ProgramFile {
    std::string path;    // as the owner names it
    std::string folder;  // its folder, the one working folder a start may ask for
    LauncherArguments arguments = LauncherArguments::Editor;
    int fd = -1;         // read-only, close-on-exec; -1 when it could not be opened
    int openError = 0;
    bool script = false;  // starts with "#!": the interpreter reads it through the descriptor
    struct stat opened {};
};

// The launcher process's whole state.
struct LauncherState {
    std::vector<ProgramFile> programs;
    std::map<pid_t, Child> children;
};

// Set by SIGTERM, which the system also sends when the owner ends.
volatile sig_atomic_t ownerGone = 0;

void noteOwnerGone(int) { ownerGone = 1; }

ProgramFile openProgram(const LauncherProgram& program) {
    ProgramFile file;
    file.path = program.path.string();
    file.folder = program.path.parent_path().string();
    file.arguments = program.arguments;
    file.fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) {
        file.openError = errno;
        return file;
    }
    if (::fstat(file.fd, &file.opened) != 0 || !S_ISREG(file.opened.st_mode)) {
        file.openError = EACCES;
        ::close(file.fd);
        file.fd = -1;
        return file;
    }
    char start[2] = {};
    file.script = ::pread(file.fd, start, sizeof start, 0) == 2 && start[0] == '#' && start[1] == '!';
    return file;
}

// True while the open file is the one the launcher opened, unchanged: a write, a truncation, a
// change of mode or owner, a new link or its removal all change the change time, which no user
// can set back.
bool unchanged(const ProgramFile& program) {
    struct stat now {};
    if (::fstat(program.fd, &now) != 0) return false;
    const struct stat& then = program.opened;
    return now.st_dev == then.st_dev && now.st_ino == then.st_ino && now.st_size == then.st_size &&
           now.st_mode == then.st_mode && now.st_nlink == then.st_nlink &&
           now.st_mtim.tv_sec == then.st_mtim.tv_sec && now.st_mtim.tv_nsec == then.st_mtim.tv_nsec &&
           now.st_ctim.tv_sec == then.st_ctim.tv_sec && now.st_ctim.tv_nsec == then.st_ctim.tv_nsec;
}

// A decimal number without sign or leading zero, from 1 to `most`.
bool isNumber(std::string_view text, unsigned most) {
    if (text.empty() || text.size() > 10 || text[0] == '0') return false;
    unsigned value = 0;
    const auto [last, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && last == text.data() + text.size() && value >= 1 && value <= most;
}

// A folder that cannot be read as an option.
bool isFolder(std::string_view text) { return !text.empty() && text[0] != '-'; }

bool isPlayerArguments(const std::vector<std::string>& arguments) {
    std::optional<std::string_view> connect, name, window, assets;
    if (arguments.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        const std::string_view option = arguments[i];
        std::optional<std::string_view>* slot = option == "--connect" ? &connect
                                                : option == "--name"  ? &name
                                                : option == "--window" ? &window
                                                : option == "--assets" ? &assets
                                                                       : nullptr;
        if (!slot || *slot) return false;
        *slot = arguments[i + 1];
    }
    constexpr std::string_view kLocalAddress = "127.0.0.1:", kName = "Player";
    if (!connect || !connect->starts_with(kLocalAddress) || !isNumber(connect->substr(kLocalAddress.size()), 65535)) {
        return false;
    }
    if (!name || !name->starts_with(kName) || !isNumber(name->substr(kName.size()), 999)) return false;
    if (window) {
        const std::size_t slash = window->find('/');
        if (slash == std::string_view::npos || !isNumber(window->substr(0, slash), 999) ||
            !isNumber(window->substr(slash + 1), 999)) {
            return false;
        }
    }
    return !assets || isFolder(*assets);
}

using Answer = Launcher::Answer;

// Collects every child that has ended: a released one is forgotten, the others keep their status
// until they are asked about.
void reapChildren(LauncherState& state) {
    for (;;) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid < 0 && errno == EINTR) continue;
        if (pid <= 0) return;
        const auto found = state.children.find(pid);
        if (found == state.children.end()) continue;
        if (found->second.released) {
            state.children.erase(found);
        } else {
            found->second.ended = true;
            found->second.status = status;
        }
    }
}

// Writes the error number of a failed start to the launcher and ends the would-be child.
[[noreturn]] void failStart(int report, int error) {
    [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
    ::_exit(127);
}

Answer startChild(LauncherState& state, RequestReader& reader, bool detached) {
    std::uint32_t count = 0;
    if (!reader.u32(count) || count < 2 || count > kMaxTexts) return {LauncherAnswer::Malformed, 0};
    std::vector<std::string> texts(count);
    for (std::string& text : texts) {
        if (!reader.text(text)) return {LauncherAnswer::Malformed, 0};
    }
    if (!reader.atEnd()) return {LauncherAnswer::Malformed, 0};
    const ProgramFile* program = nullptr;
    for (const ProgramFile& allowed : state.programs) {
        if (texts[0] == allowed.path) program = &allowed;
    }
    if (!program) return {LauncherAnswer::NotAllowed, 0};
    const std::vector<std::string> arguments(texts.begin() + 2, texts.end());
    if ((!texts[1].empty() && texts[1] != program->folder) || !launcherAcceptsArguments(program->arguments, arguments)) {
        return {LauncherAnswer::NotAllowed, 0};
    }
    if (program->fd < 0) return {LauncherAnswer::Failed, program->openError};
    if (!unchanged(*program)) return {LauncherAnswer::Changed, 0};
    if (state.children.size() >= kLauncherMaxChildren) return {LauncherAnswer::Busy, 0};

    // The program's path as the launcher holds it, then the arguments; the folder is not one of them.
    std::vector<char*> argv;
    argv.reserve(texts.size());
    argv.push_back(const_cast<char*>(program->path.c_str()));
    for (std::size_t i = 2; i < texts.size(); ++i) argv.push_back(texts[i].data());
    argv.push_back(nullptr);

    // The child reports a failed start through this pipe; a start that worked closes it unwritten.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return {LauncherAnswer::Failed, errno};
    const pid_t launcher = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return {LauncherAnswer::Failed, error};
    }
    if (pid == 0) {
        ::close(report[0]);
        // Ends when the launcher does, even when it is killed. The launcher may have ended before
        // this took hold.
        if (!detached && (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != launcher)) failStart(report[1], ESRCH);
        // The signal handling a program started from a shell would have.
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!texts[1].empty() && ::chdir(texts[1].c_str()) != 0) failStart(report[1], errno);
        // Only the standard streams go on (the launcher's own descriptors are close-on-exec), and
        // a script's descriptor, through which its interpreter reads it.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        if (program->script) ::fcntl(program->fd, F_SETFD, 0);
        ::syscall(SYS_execveat, program->fd, "", argv.data(), environ, AT_EMPTY_PATH);
        failStart(report[1], errno);
    }
    ::close(report[1]);
    int error = 0;
    ssize_t n = 0;
    do {
        n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof error)) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return {LauncherAnswer::Failed, error};
    }
    Child child;
    child.detached = detached;
    child.released = detached;
    state.children[pid] = child;
    return {LauncherAnswer::Started, pid};
}

Answer answerChild(LauncherState& state, LauncherRequest kind, RequestReader& reader) {
    std::int32_t pid = 0;
    if (!reader.i32(pid) || !reader.atEnd()) return {LauncherAnswer::Malformed, 0};
    const auto found = state.children.find(pid);
    if (pid <= 0 || found == state.children.end() || found->second.released) return {LauncherAnswer::UnknownChild, 0};
    Child& child = found->second;
    switch (kind) {
        case LauncherRequest::Status: {
            if (!child.ended) return {LauncherAnswer::Running, 0};
            const int status = child.status;
            state.children.erase(found);
            return {LauncherAnswer::Ended, status};
        }
        case LauncherRequest::Terminate:
            // Not reaped yet, so the id is still this child's.
            if (!child.ended) ::kill(pid, SIGTERM);
            return {LauncherAnswer::Done, 0};
        case LauncherRequest::Kill: {
            int status = child.status;
            if (!child.ended) {
                ::kill(pid, SIGKILL);
                while (::waitpid(pid, &status, 0) < 0) {
                    if (errno != EINTR) {
                        status = 0;
                        break;
                    }
                }
            }
            state.children.erase(found);
            return {LauncherAnswer::Ended, status};
        }
        case LauncherRequest::Release:
            if (child.ended) {
                state.children.erase(found);
            } else {
                child.released = true;
            }
            return {LauncherAnswer::Done, 0};
        case LauncherRequest::Start:
        case LauncherRequest::StartDetached:
            break;
    }
    return {LauncherAnswer::Malformed, 0};
}

Answer answer(LauncherState& state, std::string_view request) {
    if (request.empty() || request.size() > kLauncherMaxRequest) return {LauncherAnswer::Malformed, 0};
    RequestReader reader(request.substr(1));
    switch (static_cast<LauncherRequest>(static_cast<std::uint8_t>(request[0]))) {
        case LauncherRequest::Start:
            return startChild(state, reader, false);
        case LauncherRequest::StartDetached:
            return startChild(state, reader, true);
        case LauncherRequest::Status:
        case LauncherRequest::Terminate:
        case LauncherRequest::Kill:
        case LauncherRequest::Release:
            return answerChild(state, static_cast<LauncherRequest>(request[0]), reader);
    }
    return {LauncherAnswer::Malformed, 0};
}

// True when the other end of the socket is closed.
bool peerGone(int socket) {
    pollfd entry{socket, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLERR)) != 0;
}

bool anyOwnedChildRuns(const LauncherState& state) {
    for (const auto& [pid, child] : state.children) {
        if (!child.ended && !child.detached) return true;
    }
    return false;
}

// The owner has ended: its children end too. They are asked first, then killed after the grace
// period; detached children run on.
[[noreturn]] void endWithOwner(LauncherState& state) {
    reapChildren(state);
    for (const auto& [pid, child] : state.children) {
        // Not reaped yet, so the id is still this child's.
        if (!child.ended && !child.detached) ::kill(pid, SIGTERM);
    }
    const auto deadline = std::chrono::steady_clock::now() + kOwnerGoneGrace;
    while (anyOwnedChildRuns(state) && std::chrono::steady_clock::now() < deadline) {
        ::poll(nullptr, 0, 20);
        reapChildren(state);
    }
    for (const auto& [pid, child] : state.children) {
        if (child.ended || child.detached) continue;
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    ::_exit(0);
}

// The launcher process: answers requests until its owner is gone, then ends the children it
// started for it.
[[noreturn]] void serve(int socket, pid_t parent, const std::vector<LauncherProgram>& programs) {
    // First of all: no process of the user may read or write this one's memory, or make it run
    // something else.
    ::prctl(PR_SET_DUMPABLE, 0);
    // Told when the owner ends, even when the socket stays open somewhere else.
    struct sigaction onTerm {};
    onTerm.sa_handler = noteOwnerGone;
    sigemptyset(&onTerm.sa_mask);
    ::sigaction(SIGTERM, &onTerm, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(0);
    ::signal(SIGINT, SIG_IGN);
    // Nothing of the parent's but the socket and the standard streams.
    if (socket < 3) {
        const int moved = ::fcntl(socket, F_DUPFD_CLOEXEC, 3);
        if (moved < 0) ::_exit(1);
        ::close(socket);
        socket = moved;
    }
    ::close_range(3, static_cast<unsigned>(socket) - 1, 0);
    ::close_range(static_cast<unsigned>(socket) + 1, ~0U, 0);

    LauncherState state;
    for (const LauncherProgram& program : programs) state.programs.push_back(openProgram(program));
    // The owner goes on once its programs are open: nothing it runs later can swap them first.
    const std::int32_t ready[2] = {static_cast<std::int32_t>(LauncherAnswer::Done), 0};
    if (::send(socket, ready, sizeof ready, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof ready)) ::_exit(0);
    std::string buffer(kLauncherMaxRequest + 1, '\0');
    for (;;) {
        reapChildren(state);
        if (ownerGone || ::getppid() != parent) endWithOwner(state);
        pollfd entry{socket, POLLIN, 0};
        const int ready = ::poll(&entry, 1, kReapIntervalMs);
        if (ready < 0 && errno != EINTR) endWithOwner(state);
        if (ready <= 0) continue;
        const ssize_t n = ::recv(socket, buffer.data(), buffer.size(), 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            endWithOwner(state);
        }
        // An empty message and the end of the stream both read as nothing.
        if (n == 0 && peerGone(socket)) endWithOwner(state);
        reapChildren(state);
        const Answer reply = answer(state, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        const std::int32_t words[2] = {static_cast<std::int32_t>(reply.code), reply.value};
        if (::send(socket, words, sizeof words, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof words)) endWithOwner(state);
    }
}

std::unique_ptr<Launcher>& installed() {
    static std::unique_ptr<Launcher> launcher;
    return launcher;
}

}  // namespace

bool launcherAcceptsArguments(LauncherArguments form, const std::vector<std::string>& arguments) {
    switch (form) {
        case LauncherArguments::Editor:
            return arguments.empty() || (arguments.size() == 1 && isFolder(arguments[0]));
        case LauncherArguments::Server:
            return arguments.size() == 3 && isFolder(arguments[0]) && arguments[1] == "--port" &&
                   isNumber(arguments[2], 65535);
        case LauncherArguments::Player:
            return isPlayerArguments(arguments);
    }
    return false;
}

std::string encodeStartRequest(const fs::path& program, const std::vector<std::string>& arguments,
                               const fs::path& workingFolder, bool detached) {
    std::string request(1, static_cast<char>(detached ? LauncherRequest::StartDetached : LauncherRequest::Start));
    appendU32(request, static_cast<std::uint32_t>(arguments.size() + 2));
    const auto appendText = [&request](const std::string& text) {
        appendU32(request, static_cast<std::uint32_t>(text.size()));
        request += text;
    };
    appendText(program.string());
    appendText(workingFolder.string());
    for (const std::string& argument : arguments) appendText(argument);
    return request;
}

std::string encodeChildRequest(LauncherRequest kind, pid_t child) {
    std::string request(1, static_cast<char>(kind));
    const std::int32_t pid = child;
    request.append(reinterpret_cast<const char*>(&pid), sizeof pid);
    return request;
}

std::unique_ptr<Launcher> Launcher::spawn(std::vector<LauncherProgram> programs, std::string& error) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        error = std::string("no socket for the launcher: ") + std::strerror(errno);
        return nullptr;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = std::string("the launcher could not be started: ") + std::strerror(errno);
        ::close(ends[0]);
        ::close(ends[1]);
        return nullptr;
    }
    if (pid == 0) {
        ::close(ends[0]);
        serve(ends[1], parent, programs);
    }
    ::close(ends[1]);
    std::unique_ptr<Launcher> launcher(new Launcher(ends[0], pid));
    std::int32_t ready[2] = {0, 0};
    ssize_t received = 0;
    do {
        received = ::recv(ends[0], ready, sizeof ready, 0);
    } while (received < 0 && errno == EINTR);
    if (received != static_cast<ssize_t>(sizeof ready) || ready[0] != static_cast<std::int32_t>(LauncherAnswer::Done)) {
        error = "the launcher ended as it started";
        return nullptr;
    }
    return launcher;
}

Launcher::~Launcher() {
    if (socket_ >= 0) ::close(socket_);
    while (pid_ > 0 && ::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

std::optional<Launcher::Answer> Launcher::exchange(std::string_view request) {
    std::lock_guard lock(mutex_);
    if (socket_ < 0) return std::nullopt;
    ssize_t sent = 0;
    do {
        sent = ::send(socket_, request.data(), request.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(request.size())) return std::nullopt;
    std::int32_t words[2] = {0, 0};
    ssize_t received = 0;
    do {
        received = ::recv(socket_, words, sizeof words, 0);
    } while (received < 0 && errno == EINTR);
    if (received != static_cast<ssize_t>(sizeof words)) return std::nullopt;
    return Answer{static_cast<LauncherAnswer>(words[0]), words[1]};
}

std::optional<pid_t> Launcher::start(const fs::path& program, const std::vector<std::string>& arguments,
                                     const fs::path& workingFolder) {
    const std::optional<Answer> reply = exchange(encodeStartRequest(program, arguments, workingFolder));
    if (!reply || reply->code != LauncherAnswer::Started || reply->value <= 0) return std::nullopt;
    return static_cast<pid_t>(reply->value);
}

bool Launcher::startDetached(const fs::path& program, const std::vector<std::string>& arguments,
                             const fs::path& workingFolder) {
    const std::optional<Answer> reply = exchange(encodeStartRequest(program, arguments, workingFolder, true));
    return reply && reply->code == LauncherAnswer::Started && reply->value > 0;
}

std::optional<int> Launcher::status(pid_t child) {
    const std::optional<Answer> reply = exchange(encodeChildRequest(LauncherRequest::Status, child));
    if (reply && reply->code == LauncherAnswer::Running) return std::nullopt;
    if (reply && reply->code == LauncherAnswer::Ended) return reply->value;
    return 0;
}

void Launcher::terminate(pid_t child) { exchange(encodeChildRequest(LauncherRequest::Terminate, child)); }

int Launcher::kill(pid_t child) {
    const std::optional<Answer> reply = exchange(encodeChildRequest(LauncherRequest::Kill, child));
    return reply && reply->code == LauncherAnswer::Ended ? reply->value : 0;
}

void Launcher::release(pid_t child) { exchange(encodeChildRequest(LauncherRequest::Release, child)); }

void installLauncher(std::unique_ptr<Launcher> launcher) {
    // Kept for the rest of the process: handles started through it keep using it.
    if (installed()) return;
    installed() = std::move(launcher);
}

Launcher* installedLauncher() { return installed().get(); }

std::vector<LauncherProgram> siblingPrograms() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty()) return {};
    const fs::path folder = self.parent_path();
    return {{folder / "OrvaneEditor", LauncherArguments::Editor},
            {folder / "OrvaneServer", LauncherArguments::Server},
            {folder / "OrvanePlayer", LauncherArguments::Player}};
}

}  // namespace orvane::platform
