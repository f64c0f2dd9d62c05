// A server process and a client process playing through the network client over UDP: the test
// starts the server program of udp_game_server.cpp and plays as its client.
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/datamodel.h"
#include "engine/core/part.h"
#include "engine/core/player.h"
#include "engine/core/remote_event.h"
#include "engine/net/network_client.h"
#include "engine/net/udp/udp_transport.h"

// Handed to posix_spawn below, so that the server runs with the same environment as the test;
// POSIX leaves this declaration to the program.
extern char** environ;

namespace orvane {
namespace {

using namespace std::chrono_literals;

// The server program as a child process with pipes to its standard input and output.
class ServerProcess {
public:
    // If the pipes cannot be made, pid stays -1, which the test checks before it uses the process.
    ServerProcess() {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // The child must not keep the write end of its own input: with a copy still open there,
        // closeInput in the parent would never show it an end of file.
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char* argv[] = {const_cast<char*>(ORVANE_UDP_GAME_SERVER), nullptr};
        // posix_spawn returns an error number and may leave pid unspecified, hence the reset to
        // -1.
        if (posix_spawn(&pid, ORVANE_UDP_GAME_SERVER, &actions, nullptr, argv, environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input = in[1];
        // With the child's ends closed in the parent, a read here reports the end of output once
        // the child has gone.
        output = out[0];
    }

    ~ServerProcess() {
        // Ends the server's input before waiting for it. After an explicit wait(), pid is -1 and
        // the second wait is skipped.
        closeInput();
        if (pid > 0) wait();
        if (output >= 0) ::close(output);
    }

    // Reads what the server wrote until a line starts with `prefix`, for at most `limit`.
    std::string lineStartingWith(std::string_view prefix, std::chrono::milliseconds limit = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            // Searches all the text so far and takes complete lines only, so half a line waits for
            // its newline. Nothing is consumed: a later call can find the same line again.
            for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
                if (std::string_view(text).substr(start).starts_with(prefix)) return text.substr(start, end - start);
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left <= 0ms || !readSome(int(left.count()))) return {};
        }
    }

    void closeInput() {
        if (input >= 0) ::close(input);
        // Makes a second call do nothing, rather than close a descriptor number that may have been
        // reused.
        input = -1;
    }

    // Waits for the process to end and reads the rest of its output; the exit status.
    int wait() {
        // Output is drained before waitpid, because a child blocked on a full pipe would not end.
        // Ten seconds of silence also ends the reading.
        while (readSome(10000)) {
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        // A process ended by a signal has no exit status and gives -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t pid = -1;
    std::string text;

private:
    // False on a timeout, an error or the end of output alike; callers stop reading in each case.
    bool readSome(int timeoutMs) {
        pollfd p{output, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::read(output, buffer, sizeof buffer);
        if (n <= 0) return false;
        text.append(buffer, std::size_t(n));
        return true;
    }

    int input = -1;
    int output = -1;
};

InstancePtr findNamed(const DataModel& game, std::string_view name) {
    for (const InstancePtr& i : game.descendants())
        if (i->name() == name) return i;
    return nullptr;
}

TEST(UdpTwoProcesses, AClientPlaysOnAServerInAnotherProcess) {
    ServerProcess server;
    ASSERT_GT(server.pid, 0);
    const std::string portLine = server.lineStartingWith("port ");
    ASSERT_FALSE(portLine.empty()) << server.text;

    std::string error;
    // The prefix "port " is 5 characters long, so the rest of the line is the number.
    auto transport = connectUdp("127.0.0.1:" + portLine.substr(5), error);
    ASSERT_NE(transport, nullptr) << error;
    auto client = std::make_unique<NetworkClient>(DataModel::create(), std::move(transport), "Tester", ScriptLimits{});
    const auto& game = client->dataModel;
    // Drives the client until the condition holds or time runs out, then asks once more, so a
    // condition met by the last update still counts.
    const auto runUntil = [&](const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            client->update(1.0 / 60);
            std::this_thread::sleep_for(5ms);
        }
        return done();
    };

    // Waits for either outcome, so that a refused join fails at once on the next line with its
    // reason.
    ASSERT_TRUE(runUntil([&] { return client->state != NetworkClient::Connecting && client->state != NetworkClient::Joining; }));
    ASSERT_EQ(client->state, NetworkClient::Playing) << client->disconnectReason;
    const auto local = game->players()->localPlayer();
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->name(), "Tester");

    // A remote event there and back.
    auto echo = std::dynamic_pointer_cast<RemoteEvent>(findNamed(*game, "Echo"));
    ASSERT_NE(echo, nullptr);
    std::vector<std::string> answers;
    echo->OnClientEvent.connect([&](const ValueList& args) { answers.push_back(std::get<std::string>(args.at(0))); });
    EXPECT_EQ(echo->fireServer({Value("ping")}), "");
    EXPECT_TRUE(runUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<std::string>{"pong ping"});

    // The server's changes arrive.
    auto mover = std::dynamic_pointer_cast<Part>(findNamed(*game, "Mover"));
    ASSERT_NE(mover, nullptr);
    const Vec3 moverAt = mover->position();
    EXPECT_TRUE(runUntil([&] { return mover->position().x != moverAt.x; }));

    // The character walks one second's worth of steps and the server agrees where it stands.
    auto root = std::dynamic_pointer_cast<Part>(local->character()->findFirstChild("HumanoidRootPart"));
    ASSERT_NE(root, nullptr);
    const Vec3 start = root->position();
    client->input = {1, 0, false};
    // Sixty steps of 1/60 s are one second of walking, and the sleeps keep real time close to it,
    // so the server sees the input at about the same pace.
    for (int i = 0; i < 60; ++i) {
        client->update(1.0 / 60);
        std::this_thread::sleep_for(16ms);
    }
    client->input = {};
    // The condition never holds, so this just plays on for half a second and lets the server's
    // last corrections arrive.
    runUntil([] { return false; }, 500ms);
    EXPECT_NEAR(root->position().x - start.x, 16, 0.5f);
    EXPECT_EQ(client->state, NetworkClient::Playing);

    // Leaving reaches the server with its reason.
    client.reset();
    EXPECT_EQ(server.lineStartingWith("[info] Tester left"), "[info] Tester left (The player left)") << server.text;
    // Ending its input is how the test asks the server to stop, so this comes before the wait for
    // its exit.
    server.closeInput();
    EXPECT_EQ(server.wait(), 0);
    EXPECT_NE(server.text.find("[info] Tester joined"), std::string::npos) << server.text;
}

}  // namespace
}  // namespace orvane
