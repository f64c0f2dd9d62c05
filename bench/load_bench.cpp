// A load generator: N simulated players against the real OrvaneServer over UDP on 127.0.0.1. Each
// player is a full network client (its own game, scripts and predicted character) that joins at
// once with the others, walks in circles at 60 Hz and fires a remote event once a second that a
// server script echoes back to it. Per N the table gives the join time, the server's processor time
// and resident memory while they play, the bytes per player each way, the players removed, and the
// echo's round trip.
//
//   load_bench [N ...] [--seconds S] [--flood DATAGRAMS_PER_SECOND] [--flood-sources K] [--burst M]
//              [--starve L] [--busy L] [--parts P] [--moving M] [--read-hz H] [--hold-big K]
//              [--big-burst K] [--column C]
//
// Each player and each joiner of the burst sends from a loopback address of its own (127.0.1.1, ...).
// --flood: K sockets (4 by default), each on a thread of its own, send that many junk datagrams a
// second in all to the server's port while the players play.
// --starve: the server shares one processor core with L busy loops for the whole run (it and the
// loops are pinned to the last core, and the players kept off it), as a server on a machine short
// of processor time. --busy: L busy loops on no core in particular, beside everything else. --burst: M more connections say Hello all at once while the players
// play, and the table counts how many got in and what the rest were told. Every datagram goes to
// 127.0.0.1, and every loop ends by itself: the flood and the play after S seconds, the joins after
// 60 s.
// --parts: a big world instead of the example's few parts: P unanchored parts resting in a grid on a
// baseplate that holds them all, plus M anchored parts (--moving) that a server script moves every
// tick. --read-hz: the players service their connection H times a second (60 by default), as a
// player that draws H frames a second does. Joins may then take up to 120 s, and the table gives
// the server's resident memory both when the play begins and when it ends.
// --column C: C unanchored 1x1x1 parts stacked one on another in a column on the baseplate, a world
// that never rests (a big world like --parts, which it may join). The server's ticks then last
// about as long as the echo's round trip.
// --hold-big K: K more connections join and each starts a 16 MiB message that it never finishes
// (pieces as fast as the server takes them, then nothing), as an attacker would; once the server
// holds them, player 1 sends a 300 KB message. The table gives what the holders were told and when
// the 300 KB message arrived.
// --big-burst K: K more players join and, once all have joined, each sends one valid 16 MB message
// at once. The table gives how many arrived, the time from sending to the server's answer, and what
// the rest were told.

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_stats.h"
#include "engine/core/datamodel.h"
#include "engine/core/log.h"
#include "engine/core/part.h"
#include "engine/core/reflection.h"
#include "engine/core/remote_event.h"
#include "engine/files/project.h"
#include "engine/net/messages.h"
#include "engine/net/network_client.h"
#include "engine/net/replicated_properties.h"
#include "engine/net/udp/secure_channel.h"
#include "engine/net/udp/udp_socket.h"
#include "engine/net/udp/udp_transport.h"
#include "engine/net/wire.h"
#include "server/tests/server_process.h"

namespace {

using orvane::bench::Clock;
using orvane::bench::median;
using orvane::bench::percentile;
using orvane::bench::processorSeconds;
using orvane::bench::statusMiB;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kJoinLimit = 60s;
constexpr auto kBigWorldJoinLimit = 120s;
constexpr double kTick = 1.0 / 60;
// Threads that update the players.
constexpr int kPlayerThreads = 4;

// What the server script adds to the example game: an event that answers each player's fire with
// the same arguments, to that player only.
constexpr const char* kEchoScript = R"(
local echo = Instance.new("RemoteEvent")
echo.Name = "Echo"
echo.Parent = game:GetService("ReplicatedStorage")
echo.OnServerEvent:Connect(function(player, ...)
	echo:FireClient(player, ...)
end)
)";

// What the server script adds for a big world: every part named "Mover" bobs up and down, each tick.
constexpr const char* kMoverScript = R"(
local movers = {}
for _, child in workspace:GetChildren() do
	if child.Name == "Mover" then table.insert(movers, child) end
end
local clock = 0
game:GetService("RunService").Heartbeat:Connect(function(dt)
	clock += dt
	for i, part in movers do
		local p = part.Position
		part.Position = Vector3.new(p.X, 20 + 4 * math.sin(clock * 2 + i), p.Z)
	end
end)
)";

// For --hold-big and --big-burst: an event that answers a player's message with its length.
constexpr const char* kBigScript = R"(
local big = Instance.new("RemoteEvent")
big.Name = "Big"
big.Parent = game:GetService("ReplicatedStorage")
big.OnServerEvent:Connect(function(player, text)
	big:FireClient(player, #text)
end)
)";

// Counts the bytes of the packets that pass, each way.
class CountingTransport final : public orvane::Transport {
public:
    explicit CountingTransport(std::unique_ptr<orvane::Transport> inner) : inner(std::move(inner)) {}

    void poll(std::vector<orvane::TransportEvent>& events) override {
        const std::size_t before = events.size();
        inner->poll(events);
        for (std::size_t i = before; i < events.size(); ++i) received += events[i].data.size();
    }
    bool send(std::uint32_t connection, std::span<const std::uint8_t> packet) override {
        const bool ok = inner->send(connection, packet);
        if (ok) sent += packet.size();
        return ok;
    }
    void disconnect(std::uint32_t connection, std::string_view reason) override { inner->disconnect(connection, reason); }

    std::unique_ptr<orvane::Transport> inner;
    std::uint64_t sent = 0;
    std::uint64_t received = 0;
};

struct Player {
    std::unique_ptr<orvane::NetworkClient> client;
    CountingTransport* counter = nullptr;
    double joinSeconds = -1;
    std::shared_ptr<orvane::RemoteEvent> echo;
    std::vector<double> roundTrips;  // milliseconds
    int echoesSent = 0;
};

// The players' updates, spread over a few threads with a fixed share each (the calling thread
// takes the first), so that 200 players keep their 60 Hz: one thread falls behind.
class PlayerThreads {
public:
    PlayerThreads(std::vector<Player>& players, int threads) : players(players), shares(std::max(1, threads)) {
        // Filled once here, so that the threads only read it.
        for (const orvane::ClassDescriptor* cls : orvane::classRegistry()) orvane::net::replicatedProperties(*cls);
        for (int share = 1; share < shares; ++share) workers.emplace_back([this, share] { work(share); });
    }
    ~PlayerThreads() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        started.notify_all();
        for (auto& worker : workers) worker.join();
    }

    void update(double dt) {
        {
            std::lock_guard lock(mutex);
            step = dt;
            ++generation;
            running = shares - 1;
        }
        started.notify_all();
        updateShare(0, dt);
        std::unique_lock lock(mutex);
        finished.wait(lock, [this] { return running == 0; });
    }

private:
    void updateShare(int share, double dt) {
        for (std::size_t i = static_cast<std::size_t>(share); i < players.size(); i += static_cast<std::size_t>(shares))
            players[i].client->update(dt);
    }
    void work(int share) {
        long seen = 0;
        for (;;) {
            double dt = 0;
            {
                std::unique_lock lock(mutex);
                started.wait(lock, [&] { return stopping || generation != seen; });
                if (stopping) return;
                seen = generation;
                dt = step;
            }
            updateShare(share, dt);
            std::lock_guard lock(mutex);
            if (--running == 0) finished.notify_one();
        }
    }

    std::vector<Player>& players;
    const int shares;
    std::mutex mutex;
    std::condition_variable started, finished;
    long generation = 0;
    int running = 0;
    double step = 0;
    bool stopping = false;
    std::vector<std::thread> workers;
};

// A connection that only says Hello, for the burst.
struct Joiner {
    std::unique_ptr<orvane::Transport> transport;
    std::uint32_t connection = 0;
    bool helloSent = false;
    bool welcomed = false;
    std::string reason;
    bool gone = false;
};

struct Options {
    std::vector<int> counts;
    int holdBig = 0;
    int bigBurst = 0;
    double seconds = 10;
    int floodRate = 0;
    int floodSources = 4;
    int burst = 0;
    int starve = 0;  // busy loops pinned beside the server
    int busy = 0;    // busy loops anywhere
    int parts = 0;   // > 0: the big world
    int moving = 0;
    int column = 0;  // > 0: parts stacked in a column
    double readHz = 60;

    bool bigWorld() const { return parts > 0 || moving > 0 || column > 0; }
};

struct Row {
    int players = 0;
    double joinMedian = 0, joinMax = 0;
    int joined = 0;
    double cpu = 0, rssStart = 0, rss = 0, peak = 0;
    double upPerSecond = 0, downPerSecond = 0;
    double datagramsDownPerSecond = 0;
    std::map<std::string, int> removed;
    double echoMedian = 0, echoP99 = 0;
    int echoesLost = 0;
    int burstJoined = 0;
    std::map<std::string, int> burstRefused;
    std::uint64_t floodSent = 0;
    // --hold-big: what the holders were told, and when player 1's 300 KB message was answered
    // (seconds after it was sent; -1 never).
    int holdersStarted = 0;
    std::map<std::string, int> holdersEnded;
    double holdersEndedAfter = 0;
    double mediumSeconds = -1;
    // --big-burst
    int bigJoined = 0, bigArrived = 0;
    double bigMedian = 0, bigMax = 0;
    std::map<std::string, int> bigRemoved;
};

// A connection that joins and then starts a 16 MiB message that it never finishes: the records
// are sealed by hand, as the transport would, but the item that ends the message never goes.
class Holder {
public:
    Holder(const std::string& from, std::uint16_t port) {
        ENetAddress local{};
        enet_address_set_host_ip(&local, from.c_str());
        host = enet_host_create(&local, 1, 1, 0, 0);
        if (host == nullptr) return;
        ENetAddress target{};
        enet_address_set_host_ip(&target, "127.0.0.1");
        target.port = port;
        peer = enet_host_connect(host, &target, 1, 0);
    }
    ~Holder() {
        if (host != nullptr) enet_host_destroy(host);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    void service(orvane::bench::Clock::time_point start) {
        if (host == nullptr || !ended.empty()) return;
        ENetEvent event;
        while (enet_host_service(host, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) {
                const auto hello = keys.hello();
                send({hello.begin(), hello.end()});
            } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                receive({event.packet->data, event.packet->dataLength}, start);
                enet_packet_destroy(event.packet);
            } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                if (ended.empty()) ended = "lost";
                endedAfter = orvane::bench::secondsSince(start);
                return;
            }
        }
        // Pieces while the layer keeps up, until 16 MiB are out: the item that would end the
        // message never goes.
        while (sealer && sentPieces < kPieces && queuedBytes() < (1u << 20)) {
            std::vector<std::uint8_t> item;
            orvane::appendItem(item, orvane::RecordKind::Part, piece);
            seal(item);
            if (++sentPieces == 1) startedAt = orvane::bench::secondsSince(start);
        }
        enet_host_flush(host);
    }

    bool started() const { return sentPieces > 0; }
    // All 16 MiB are out and acknowledged, or the connection ended.
    bool holding() const { return !ended.empty() || (sentPieces == kPieces && queuedBytes() == 0); }

    std::string ended;
    double endedAfter = 0;
    double startedAt = -1;

private:
    static constexpr int kPieces = static_cast<int>(orvane::kUdpMaxPacketBytes / orvane::kUdpPieceBytes);

    std::size_t queuedBytes() const {
        std::size_t bytes = 0;
        for (ENetListIterator i = enet_list_begin(&peer->outgoingCommands);
             i != enet_list_end(&peer->outgoingCommands); i = enet_list_next(i))
            bytes += reinterpret_cast<ENetOutgoingCommand*>(i)->fragmentLength;
        return bytes + peer->reliableDataInTransit;
    }

    void send(std::vector<std::uint8_t> bytes) {
        enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
    }

    void seal(const std::vector<std::uint8_t>& plaintext) {
        std::vector<std::uint8_t> record(plaintext.size() + orvane::kTagBytes);
        if (sealer->seal(plaintext, record.data())) send(std::move(record));
    }

    void receive(std::span<const std::uint8_t> bytes, orvane::bench::Clock::time_point start) {
        if (!sealer) {
            const auto agreed = keys.agree(bytes, true);
            if (!agreed) {
                ended = "handshake failed";
                return;
            }
            sealer = std::make_unique<orvane::RecordSealer>(agreed->send);
            opener = std::make_unique<orvane::RecordOpener>(agreed->receive);
            orvane::net::MessageBuilder builder;
            orvane::wire::writeHello(builder, "Holder", "");
            std::vector<std::uint8_t> plaintext;
            for (const auto& packet : builder.take()) orvane::appendItem(plaintext, orvane::RecordKind::Data, packet);
            seal(plaintext);
            return;
        }
        std::vector<std::uint8_t> plaintext;
        std::vector<orvane::RecordItem> items;
        if (!opener->open(bytes, plaintext) || !orvane::splitItems(plaintext, items)) return;
        for (const auto& item : items) {
            if (item.kind != orvane::RecordKind::Close) continue;
            ended = std::string(item.payload.begin(), item.payload.end());
            endedAfter = orvane::bench::secondsSince(start);
        }
    }

    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    orvane::KeyExchange keys;
    std::unique_ptr<orvane::RecordSealer> sealer;
    std::unique_ptr<orvane::RecordOpener> opener;
    std::vector<std::uint8_t> piece = std::vector<std::uint8_t>(orvane::kUdpPieceBytes, 'x');
    int sentPieces = 0;
};

// A player of --big-burst, and player 1's message of --hold-big: a message of `bytes` sent once,
// timed until the server's answer.
struct BigSender {
    std::shared_ptr<orvane::RemoteEvent> big;
    orvane::bench::Clock::time_point sentAt;
    bool sent = false;
    double seconds = -1;

    void watch(orvane::NetworkClient& client) {
        if (big) return;
        const auto storage = client.dataModel->getService("ReplicatedStorage");
        big = storage ? std::dynamic_pointer_cast<orvane::RemoteEvent>(storage->findFirstChild("Big")) : nullptr;
        if (!big) return;
        big->OnClientEvent.connect([this](const orvane::ValueList&) {
            if (sent && seconds < 0) seconds = orvane::bench::secondsSince(sentAt);
        });
    }
    bool fire(std::size_t bytes) {
        if (!big || sent) return false;
        sentAt = orvane::bench::Clock::now();
        sent = big->fireServer({orvane::Value(std::string(bytes, 'b'))}).empty();
        return sent;
    }
};

// Junk datagrams to the server's port from one socket on 127.0.0.1, `rate` a second, until stop is
// set or `limit` has passed. The junk is made up front: random bytes of random lengths.
void flood(std::uint16_t port, double rate, unsigned seed, std::chrono::duration<double> limit,
           const std::atomic<bool>& stop, std::atomic<std::uint64_t>& sent) {
    const int from = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target.sin_port = htons(port);
    std::mt19937 random(seed);
    std::vector<std::vector<std::uint8_t>> junk(256);
    for (auto& datagram : junk) {
        datagram.resize(8 + random() % 1200);
        for (auto& b : datagram) b = static_cast<std::uint8_t>(random());
    }
    const auto start = Clock::now();
    std::uint64_t mine = 0;
    while (!stop.load() && Clock::now() - start < limit) {
        // Sends what is due by now, in slices of a millisecond.
        const auto due = static_cast<std::uint64_t>(std::chrono::duration<double>(Clock::now() - start).count() * rate);
        for (; mine < due; ++mine) {
            const auto& datagram = junk[mine % junk.size()];
            sendto(from, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof target);
            ++sent;
        }
        std::this_thread::sleep_for(1ms);
    }
    close(from);
}

// Busy loops for --starve and --busy: each spins until stop is set, on `core` when it is not -1.
class BusyLoops {
public:
    BusyLoops(int count, int core) {
        for (int i = 0; i < count; ++i) {
            loops.emplace_back([this] {
                volatile std::uint64_t spin = 0;
                while (!stop.load(std::memory_order_relaxed)) spin = spin + 1;
            });
            if (core >= 0) {
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(core, &set);
                pthread_setaffinity_np(loops.back().native_handle(), sizeof set, &set);
            }
        }
    }
    ~BusyLoops() {
        stop = true;
        for (auto& loop : loops) loop.join();
    }

private:
    std::atomic<bool> stop{false};
    std::vector<std::thread> loops;
};

// Pins every thread of a process to one core.
void pinProcess(pid_t pid, int core) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : fs::directory_iterator(tasks)) {
        sched_setaffinity(static_cast<pid_t>(std::stoi(task.path().filename().string())), sizeof set, &set);
    }
}

// Keeps the calling thread, and the threads it starts later, off one core.
void avoidCore(int core) {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    for (int i = 0; i < cores; ++i)
        if (i != core) CPU_SET(i, &set);
    sched_setaffinity(0, sizeof set, &set);
}

// Each simulated player sends from a loopback address of its own, as players on the network
// would: 127.0.1.1, 127.0.1.2, ...
std::string loopbackAddress(int player) {
    return "127.0." + std::to_string(1 + player / 250) + "." + std::to_string(1 + player % 250);
}

// The example game made into a big world: its baseplate grown, `parts` unanchored 2x1x2 bricks at
// rest on it in a grid 3 studs apart beside the example's own parts, and `moving` anchored movers in
// a row above them.
bool buildBigWorld(const fs::path& folder, int parts, int moving, int column) {
    std::string error;
    std::optional<orvane::Project> project = orvane::Project::load(folder, error);
    if (!project) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    const auto workspace = project->dataModel->workspace();
    if (const auto baseplate = workspace->findFirstChild("Baseplate")) baseplate->destroy();
    const int side = static_cast<int>(std::ceil(std::sqrt(std::max(parts, moving))));
    const float start = 40;  // clear of the example's parts and its falling crates
    const float end = start + 3.0f * static_cast<float>(side);
    const auto add = [&](const std::string& name, orvane::Vec3 position, orvane::Vec3 size, bool anchored) {
        auto part = std::make_shared<orvane::Part>();
        part->setName(name);
        part->setPosition(position);
        part->setSize(size);
        part->setAnchored(anchored);
        part->setParent(workspace);
    };
    add("Baseplate", {0, -0.5f, 0}, {2 * end, 1, 2 * end}, true);
    const auto cell = [&](int i, float height) {
        return orvane::Vec3{start + 3.0f * static_cast<float>(i % side), height,
                            3.0f * static_cast<float>(i / side - side / 2)};
    };
    for (int i = 0; i < parts; ++i) add("Brick", cell(i, 0.5f), {2, 1, 2}, false);
    for (int i = 0; i < moving; ++i) add("Mover", cell(i, 20), {2, 1, 2}, true);
    for (int i = 0; i < column; ++i) add("Block", {-20, 0.5f + static_cast<float>(i), -20}, {1, 1, 1}, false);
    error = project->save();
    if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
    return error.empty();
}

// A copy of the example game with the echo script, in a fresh folder; a big world when asked.
fs::path echoGame(const Options& options) {
    const fs::path folder = fs::temp_directory_path() / ("orvane-load-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::copy(ORVANE_EXAMPLE_FOLDER, folder, fs::copy_options::recursive);
    if (options.bigWorld()) {
        if (!buildBigWorld(folder, options.parts, options.moving, options.column)) return {};
    }
    std::ofstream script(folder / "scripts" / "ServerScriptService" / "Game.server.luau", std::ios::app);
    script << kEchoScript;
    if (options.holdBig > 0 || options.bigBurst > 0) script << kBigScript;
    if (options.moving > 0) script << kMoverScript;
    return folder;
}

std::shared_ptr<orvane::RemoteEvent> findEcho(const orvane::NetworkClient& client) {
    const auto storage = client.dataModel->getService("ReplicatedStorage");
    return storage ? std::dynamic_pointer_cast<orvane::RemoteEvent>(storage->findFirstChild("Echo")) : nullptr;
}

bool runOnce(const Options& options, int count, const fs::path& game, Row& row) {
    row.players = count;
    const std::uint16_t port = orvane::testing::freeUdpPort();
    orvane::testing::ServerProcess server(
        ORVANE_SERVER_PROGRAM,
        {game.string(), "--port", std::to_string(port), "--max-players",
         std::to_string(count + options.burst + options.holdBig + options.bigBurst + 10)});
    if (!server.waitForLine("[info] Serving ", 120s)) {
        std::fprintf(stderr, "the server did not start\n");
        for (const auto& line : server.lines()) std::fprintf(stderr, "%s\n", line.c_str());
        return false;
    }
    const std::string address = "127.0.0.1:" + std::to_string(port);
    // The server's core for --starve: the last one, shared with the loops only.
    const int serverCore = static_cast<int>(std::thread::hardware_concurrency()) - 1;
    if (options.starve > 0) pinProcess(server.pid(), serverCore);
    BusyLoops starving(options.starve, serverCore);
    BusyLoops busy(options.busy, -1);

    // Everyone at once.
    std::vector<Player> players(count);
    for (int i = 0; i < count; ++i) {
        std::string error;
        auto udp = orvane::connectUdp(address, error, loopbackAddress(i));
        if (!udp) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
        auto counting = std::make_unique<CountingTransport>(std::move(udp));
        players[i].counter = counting.get();
        players[i].client = std::make_unique<orvane::NetworkClient>(
            orvane::DataModel::create(), std::move(counting), "Load" + std::to_string(i + 1), orvane::ScriptLimits{});
    }
    // The clients' first polls send their connection attempts: the join time counts from here.
    const auto joinStart = Clock::now();
    auto next = Clock::now();
    // The players service their connection on every `every`-th tick of 1/60 s.
    const int every = std::max(1, static_cast<int>(std::lround(60 / options.readHz)));
    long ticks = 0;
    PlayerThreads playerThreads(players, kPlayerThreads);
    const auto tickAll = [&] {
        if (ticks++ % every == 0)
            playerThreads.update(kTick * every);
        next += std::chrono::nanoseconds(16'666'667);
        if (next < Clock::now()) next = Clock::now();
        std::this_thread::sleep_until(next);
    };
    int waiting = count;
    const auto joinLimit = options.bigWorld() ? kBigWorldJoinLimit : kJoinLimit;
    while (waiting > 0 && Clock::now() - joinStart < joinLimit) {
        tickAll();
        waiting = 0;
        for (Player& p : players) {
            if (p.joinSeconds < 0 && p.client->state == orvane::NetworkClient::Playing) {
                p.joinSeconds = orvane::bench::secondsSince(joinStart);
            }
            waiting += p.joinSeconds < 0 && p.client->state != orvane::NetworkClient::Disconnected;
        }
    }
    std::vector<double> joins;
    for (const Player& p : players)
        if (p.joinSeconds >= 0) joins.push_back(p.joinSeconds);
    row.joined = static_cast<int>(joins.size());
    row.joinMedian = median(joins);
    row.joinMax = joins.empty() ? 0 : *std::max_element(joins.begin(), joins.end());

    for (Player& p : players) {
        p.echo = findEcho(*p.client);
        if (!p.echo) continue;
        p.echo->OnClientEvent.connect([&p, start = joinStart](const orvane::ValueList& args) {
            if (args.empty() || !std::holds_alternative<double>(args[0])) return;
            p.roundTrips.push_back(1000 * (orvane::bench::secondsSince(start) - std::get<double>(args[0])));
        });
    }

    std::vector<Joiner> joiners(options.burst);
    for (std::size_t i = 0; i < joiners.size(); ++i) {
        std::string error;
        joiners[i].transport = orvane::connectUdp(address, error, loopbackAddress(count + static_cast<int>(i)));
    }

    // --hold-big and --big-burst.
    std::vector<std::unique_ptr<Holder>> holders;
    for (int i = 0; i < options.holdBig; ++i)
        holders.push_back(std::make_unique<Holder>(loopbackAddress(count + options.burst + i), port));
    BigSender medium;
    if (options.holdBig > 0 && !players.empty()) medium.watch(*players[0].client);
    std::vector<Player> bigPlayers(options.bigBurst);
    std::vector<BigSender> bigSenders(options.bigBurst);
    for (int i = 0; i < options.bigBurst; ++i) {
        std::string error;
        auto udp = orvane::connectUdp(address, error, loopbackAddress(count + options.burst + options.holdBig + i));
        if (!udp) continue;
        bigPlayers[i].client = std::make_unique<orvane::NetworkClient>(orvane::DataModel::create(), std::move(udp),
                                                                       "Big" + std::to_string(i + 1), orvane::ScriptLimits{});
    }
    bool bigFired = false;
    const auto bigStart = Clock::now();
    const auto serviceBig = [&] {
        for (auto& holder : holders) holder->service(joinStart);
        if (!holders.empty() && !medium.sent) {
            int holding = 0;
            for (const auto& holder : holders) holding += holder->holding();
            // Once the server holds what every holder sent (or after 10 s), player 1 sends its
            // 300 KB message.
            if (holding == options.holdBig || Clock::now() - bigStart > 10s) medium.fire(300'000);
        }
        int joinedBig = 0;
        for (std::size_t i = 0; i < bigPlayers.size(); ++i) {
            if (!bigPlayers[i].client) continue;
            bigPlayers[i].client->update(kTick);
            if (bigPlayers[i].client->state == orvane::NetworkClient::Playing) {
                bigSenders[i].watch(*bigPlayers[i].client);
                joinedBig += bigSenders[i].big != nullptr;
            }
        }
        if (!bigFired && !bigPlayers.empty() && (joinedBig == options.bigBurst || Clock::now() - bigStart > 30s)) {
            bigFired = true;
            for (BigSender& sender : bigSenders) sender.fire(16'000'000);
            row.bigJoined = joinedBig;
        }
    };

    std::atomic<bool> stopFlood{false};
    std::atomic<std::uint64_t> floodSent{0};
    std::vector<std::thread> flooders;
    for (int i = 0; options.floodRate > 0 && i < options.floodSources; ++i) {
        flooders.emplace_back(flood, port, static_cast<double>(options.floodRate) / options.floodSources, 7u + i,
                              std::chrono::duration<double>(options.seconds + 5), std::cref(stopFlood),
                              std::ref(floodSent));
    }

    std::uint64_t sentBefore = 0, receivedBefore = 0;
    for (const Player& p : players) {
        sentBefore += p.counter->sent;
        receivedBefore += p.counter->received;
    }
    const std::uint64_t datagramsBefore = orvane::udp::datagramCounts().received;
    const double cpuBefore = processorSeconds(server.pid());
    row.rssStart = statusMiB(server.pid(), "VmRSS");
    const auto playStart = Clock::now();
    int tick = 0;
    while (Clock::now() - playStart < std::chrono::duration<double>(options.seconds)) {
        const double angle = tick * 0.03;
        const bool echoTick = tick % 60 == 0;
        for (std::size_t i = 0; i < players.size(); ++i) {
            Player& p = players[i];
            p.client->input = {static_cast<float>(std::cos(angle + i)), static_cast<float>(std::sin(angle + i)),
                               tick % 120 == 0};
            if (echoTick && p.echo && p.client->state == orvane::NetworkClient::Playing) {
                if (p.echo->fireServer({orvane::Value(orvane::bench::secondsSince(joinStart))}).empty()) ++p.echoesSent;
            }
        }
        for (Joiner& j : joiners) {
            if (!j.transport || j.gone) continue;
            std::vector<orvane::TransportEvent> events;
            j.transport->poll(events);
            for (const auto& e : events) {
                if (e.kind == orvane::TransportEvent::Connected) j.connection = e.connection;
                if (e.kind == orvane::TransportEvent::Data) j.welcomed = true;
                if (e.kind == orvane::TransportEvent::Disconnected) {
                    j.gone = true;
                    j.reason = e.reason.empty() ? "lost" : e.reason;
                }
            }
            if (j.connection != 0 && !j.helloSent) {
                orvane::net::MessageBuilder builder;
                orvane::wire::writeHello(builder, "Burst", "");
                for (const auto& packet : builder.take()) j.transport->send(j.connection, packet);
                j.helloSent = true;
            }
        }
        serviceBig();
        tickAll();
        ++tick;
    }
    const double playSeconds = orvane::bench::secondsSince(playStart);
    row.datagramsDownPerSecond =
        static_cast<double>(orvane::udp::datagramCounts().received - datagramsBefore) / count / playSeconds;
    row.cpu = 100.0 * (processorSeconds(server.pid()) - cpuBefore) / playSeconds;
    row.rss = statusMiB(server.pid(), "VmRSS");
    row.peak = statusMiB(server.pid(), "VmHWM");
    stopFlood = true;
    for (auto& flooder : flooders) flooder.join();
    row.floodSent = floodSent.load();

    // Answers still on the way.
    for (int i = 0; i < 30; ++i) {
        serviceBig();
        tickAll();
    }
    for (const auto& holder : holders) {
        row.holdersStarted += holder->started();
        ++row.holdersEnded[holder->ended.empty() ? "still holding" : holder->ended];
        row.holdersEndedAfter = std::max(row.holdersEndedAfter, holder->endedAfter - std::max(0.0, holder->startedAt));
    }
    row.mediumSeconds = medium.seconds;
    std::vector<double> crossings;
    for (std::size_t i = 0; i < bigPlayers.size(); ++i) {
        if (bigSenders[i].seconds >= 0) crossings.push_back(bigSenders[i].seconds);
        if (bigPlayers[i].client && bigPlayers[i].client->state == orvane::NetworkClient::Disconnected)
            ++row.bigRemoved[bigPlayers[i].client->disconnectReason];
    }
    row.bigArrived = static_cast<int>(crossings.size());
    row.bigMedian = median(crossings);
    row.bigMax = crossings.empty() ? 0 : *std::max_element(crossings.begin(), crossings.end());

    std::uint64_t sent = 0, received = 0;
    std::vector<double> trips;
    for (const Player& p : players) {
        sent += p.counter->sent;
        received += p.counter->received;
        trips.insert(trips.end(), p.roundTrips.begin(), p.roundTrips.end());
        row.echoesLost += std::max(0, p.echoesSent - static_cast<int>(p.roundTrips.size()));
        if (p.client->state == orvane::NetworkClient::Disconnected) ++row.removed[p.client->disconnectReason];
    }
    row.upPerSecond = static_cast<double>(sent - sentBefore) / count / playSeconds;
    row.downPerSecond = static_cast<double>(received - receivedBefore) / count / playSeconds;
    row.echoMedian = median(trips);
    row.echoP99 = percentile(trips, 0.99);
    for (const Joiner& j : joiners) {
        if (j.welcomed && !j.gone) {
            ++row.burstJoined;
        } else {
            ++row.burstRefused[j.gone ? j.reason : j.connection == 0 ? "still connecting" : "still waiting"];
        }
    }

    players.clear();
    joiners.clear();
    bigPlayers.clear();
    holders.clear();
    server.signal(SIGTERM);
    server.waitForExit();
    // The server's warnings and errors, a few of each kind, for the reader of the table.
    std::map<std::string, int> seen;
    for (const std::string& line : server.lines()) {
        if (!line.starts_with("[warn]") && !line.starts_with("[error]")) continue;
        const std::string kind = line.substr(0, std::min<std::size_t>(line.size(), 40));
        if (++seen[kind] <= 3) std::fprintf(stderr, "N=%d server: %s\n", count, line.c_str());
    }
    return true;
}

std::string reasons(const std::map<std::string, int>& counts) {
    std::string text;
    for (const auto& [reason, n] : counts) text += (text.empty() ? "" : "; ") + std::to_string(n) + " \"" + reason + "\"";
    return text.empty() ? "none" : text;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--seconds" && hasValue) {
            options.seconds = std::stod(argv[++i]);
        } else if (arg == "--flood" && hasValue) {
            options.floodRate = std::stoi(argv[++i]);
        } else if (arg == "--flood-sources" && hasValue) {
            options.floodSources = std::max(1, std::stoi(argv[++i]));
        } else if (arg == "--burst" && hasValue) {
            options.burst = std::stoi(argv[++i]);
        } else if (arg == "--starve" && hasValue) {
            options.starve = std::max(0, std::stoi(argv[++i]));
        } else if (arg == "--busy" && hasValue) {
            options.busy = std::max(0, std::stoi(argv[++i]));
        } else if (arg == "--parts" && hasValue) {
            options.parts = std::max(0, std::stoi(argv[++i]));
        } else if (arg == "--moving" && hasValue) {
            options.moving = std::max(0, std::stoi(argv[++i]));
        } else if (arg == "--column" && hasValue) {
            options.column = std::max(0, std::stoi(argv[++i]));
        } else if (arg == "--hold-big" && hasValue) {
            options.holdBig = std::max(0, std::stoi(argv[++i]));
        } else if (arg == "--big-burst" && hasValue) {
            options.bigBurst = std::max(0, std::stoi(argv[++i]));
        } else if (arg == "--read-hz" && hasValue) {
            options.readHz = std::clamp(std::stod(argv[++i]), 1.0, 60.0);
        } else if (!arg.empty() && std::isdigit(static_cast<unsigned char>(arg[0]))) {
            options.counts.push_back(std::stoi(arg));
        } else {
            std::fprintf(stderr,
                         "usage: load_bench [N ...] [--seconds S] [--flood DATAGRAMS_PER_SECOND] [--flood-sources K] "
                         "[--burst M] [--starve L] [--busy L] [--parts P] [--moving M] [--read-hz H] "
                         "[--hold-big K] [--big-burst K] [--column C]\n");
            return 1;
        }
    }
    if (options.counts.empty()) options.counts = {10, 50, 100, 200};
    if (options.starve > 0) avoidCore(static_cast<int>(std::thread::hardware_concurrency()) - 1);
    // The players' own log lines go to standard output: the table goes to a copy of it taken before
    // standard output is sent to /dev/null.
    FILE* table = fdopen(dup(STDOUT_FILENO), "w");
    if (table == nullptr || std::freopen("/dev/null", "w", stdout) == nullptr) return 1;

    const fs::path game = echoGame(options);
    if (game.empty()) return 1;
    std::fprintf(table, "OrvaneServer on the example game with an echo event, %g s of play per row", options.seconds);
    if (options.parts > 0 || options.moving > 0)
        std::fprintf(table, ", %d resting unanchored parts and %d moving each tick", options.parts, options.moving);
    if (options.column > 0) std::fprintf(table, ", %d unanchored parts stacked in a column", options.column);
    if (options.readHz != 60) std::fprintf(table, ", players reading at %g Hz", options.readHz);
    if (options.floodRate > 0) std::fprintf(table, ", %d junk datagrams/s from %d sockets", options.floodRate, options.floodSources);
    if (options.burst > 0) std::fprintf(table, ", %d more joins at once while playing", options.burst);
    if (options.starve > 0) std::fprintf(table, ", the server on one core with %d busy loops", options.starve);
    if (options.busy > 0) std::fprintf(table, ", %d busy loops beside", options.busy);
    if (options.holdBig > 0) std::fprintf(table, ", %d connections holding 16 MiB messages open", options.holdBig);
    if (options.bigBurst > 0) std::fprintf(table, ", %d more players sending 16 MB at once", options.bigBurst);
    std::fprintf(table, "\n\n| N | joined | join median / max (s) | server CPU (%% of a core) | "
                "RSS at start / end / peak (MiB) | bytes/s per player up / down | datagrams/s per player down | "
                "echo median / p99 (ms) | echoes lost | removed |\n");
    std::fprintf(table, "|---|---|---|---|---|---|---|---|---|---|\n");
    bool ok = true;
    for (int count : options.counts) {
        Row row;
        if (!runOnce(options, count, game, row)) {
            ok = false;
            continue;
        }
        std::fprintf(table, "| %d | %d | %.2f / %.2f | %.1f | %.0f / %.0f / %.0f | %.0f / %.0f | %.0f | %.1f / %.1f | %d | %s |\n",
                    row.players, row.joined, row.joinMedian, row.joinMax, row.cpu, row.rssStart, row.rss, row.peak,
                    row.upPerSecond, row.downPerSecond, row.datagramsDownPerSecond, row.echoMedian, row.echoP99, row.echoesLost, reasons(row.removed).c_str());
        if (options.floodRate > 0) std::fprintf(table, "|   | flood: %llu junk datagrams sent |\n", static_cast<unsigned long long>(row.floodSent));
        if (options.burst > 0) {
            std::fprintf(table, "|   | burst: %d of %d joined; %s |\n", row.burstJoined, options.burst,
                        reasons(row.burstRefused).c_str());
        }
        if (options.holdBig > 0) {
            char answered[64] = "never";
            if (row.mediumSeconds >= 0) std::snprintf(answered, sizeof answered, "after %.2f s", row.mediumSeconds);
            std::fprintf(table, "|   | hold-big: %d of %d began; told %s, the last %.1f s after it began; player 1's 300 KB answered %s |\n",
                         row.holdersStarted, options.holdBig, reasons(row.holdersEnded).c_str(), row.holdersEndedAfter,
                         answered);
        }
        if (options.bigBurst > 0) {
            std::fprintf(table, "|   | big-burst: %d of %d joined; %d answered, median / max %.2f / %.2f s; removed %s |\n",
                         row.bigJoined, options.bigBurst, row.bigArrived, row.bigMedian, row.bigMax,
                         reasons(row.bigRemoved).c_str());
        }
        std::fflush(table);
    }
    fs::remove_all(game);
    std::fclose(table);
    return ok ? 0 : 1;
}
