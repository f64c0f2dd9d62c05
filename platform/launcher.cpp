#include "platform/launcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>

extern char** environ;

namespace orvane::platform {

namespace fs = std::filesystem;

namespace {

// How long the launcher sleeps between looks for ended children when nobody asks anything.
constexpr int kReapIntervalMs = 200;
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
    int status = 0;
};

// The launcher process's whole state.
struct LauncherState {
    std::vector<std::string> programs;
    std::map<pid_t, Child> children;
};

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

Answer startChild(LauncherState& state, RequestReader& reader) {
    std::uint32_t count = 0;
    if (!reader.u32(count) || count < 2 || count > kMaxTexts) return {LauncherAnswer::Malformed, 0};
    std::vector<std::string> texts(count);
    for (std::string& text : texts) {
        if (!reader.text(text)) return {LauncherAnswer::Malformed, 0};
    }
    if (!reader.atEnd()) return {LauncherAnswer::Malformed, 0};
    const std::string* program = nullptr;
    for (const std::string& allowed : state.programs) {
        if (texts[0] == allowed) program = &allowed;
    }
    if (!program) return {LauncherAnswer::NotAllowed, 0};
    if (state.children.size() >= kLauncherMaxChildren) return {LauncherAnswer::Busy, 0};

    // The program's path as the launcher holds it, then the arguments; the folder is not one of them.
    std::vector<char*> argv;
    argv.reserve(texts.size());
    argv.push_back(const_cast<char*>(program->c_str()));
    for (std::size_t i = 2; i < texts.size(); ++i) argv.push_back(texts[i].data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) return {LauncherAnswer::Failed, ENOMEM};
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return {LauncherAnswer::Failed, ENOMEM};
    }
    // The child gets the signal handling a program started from a shell would have: the launcher
    // ignores the terminal's interrupt, which its parent deals with.
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigemptyset(&none);
    int result = posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (result == 0) result = posix_spawnattr_setsigmask(&attributes, &none);
    if (result == 0) result = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (result == 0) result = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (result == 0 && !texts[1].empty()) result = posix_spawn_file_actions_addchdir_np(&actions, texts[1].c_str());
    pid_t pid = 0;
    if (result == 0) result = posix_spawn(&pid, program->c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) return {LauncherAnswer::Failed, result};
    state.children[pid] = Child{};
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
            break;
    }
    return {LauncherAnswer::Malformed, 0};
}

Answer answer(LauncherState& state, std::string_view request) {
    if (request.empty() || request.size() > kLauncherMaxRequest) return {LauncherAnswer::Malformed, 0};
    RequestReader reader(request.substr(1));
    switch (static_cast<LauncherRequest>(static_cast<std::uint8_t>(request[0]))) {
        case LauncherRequest::Start:
            return startChild(state, reader);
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

// The launcher process: answers requests until its parent is gone, then ends without touching the
// children it started.
[[noreturn]] void serve(int socket, pid_t parent, std::vector<std::string> programs) {
    // Ends with the parent even when the socket stays open somewhere else.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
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
    state.programs = std::move(programs);
    std::string buffer(kLauncherMaxRequest + 1, '\0');
    for (;;) {
        reapChildren(state);
        pollfd entry{socket, POLLIN, 0};
        const int ready = ::poll(&entry, 1, kReapIntervalMs);
        if (ready < 0 && errno != EINTR) ::_exit(1);
        if (ready <= 0) continue;
        const ssize_t n = ::recv(socket, buffer.data(), buffer.size(), 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::_exit(0);
        }
        // An empty message and the end of the stream both read as nothing.
        if (n == 0 && peerGone(socket)) ::_exit(0);
        reapChildren(state);
        const Answer reply = answer(state, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        const std::int32_t words[2] = {static_cast<std::int32_t>(reply.code), reply.value};
        if (::send(socket, words, sizeof words, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof words)) ::_exit(0);
    }
}

std::unique_ptr<Launcher>& installed() {
    static std::unique_ptr<Launcher> launcher;
    return launcher;
}

}  // namespace

std::string encodeStartRequest(const fs::path& program, const std::vector<std::string>& arguments,
                               const fs::path& workingFolder) {
    std::string request(1, static_cast<char>(LauncherRequest::Start));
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

std::unique_ptr<Launcher> Launcher::spawn(std::vector<fs::path> programs, std::string& error) {
    std::vector<std::string> paths;
    for (const fs::path& program : programs) paths.push_back(program.string());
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
        serve(ends[1], parent, std::move(paths));
    }
    ::close(ends[1]);
    return std::unique_ptr<Launcher>(new Launcher(ends[0], pid));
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

std::vector<fs::path> siblingPrograms() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty()) return {};
    const fs::path folder = self.parent_path();
    return {folder / "OrvaneEditor", folder / "OrvaneServer", folder / "OrvanePlayer"};
}

}  // namespace orvane::platform
