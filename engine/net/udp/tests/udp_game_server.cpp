// The server half of the two-process test: a network server on a free UDP port, serving a small
// game at 60 ticks a second. It prints "port <n>" once it listens, answers every "Echo" remote
// event with "pong " and the text it got, moves the part "Mover" every tick, and stops when its
// standard input closes (or after a minute).
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "engine/core/datamodel.h"
#include "engine/core/part.h"
#include "engine/core/player.h"
#include "engine/core/remote_event.h"
#include "engine/net/network_server.h"
#include "engine/net/udp/udp_transport.h"

using namespace orvane;

namespace {

bool inputClosed() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    char buffer[64];
    return ::read(STDIN_FILENO, buffer, sizeof buffer) <= 0;
}

}  // namespace

int main() {
    auto game = DataModel::create();
    auto floor = std::make_shared<Part>();
    floor->setAnchored(true);
    floor->setSize({400, 1, 400});
    floor->setParent(game->workspace());
    auto mover = std::make_shared<Part>();
    mover->setName("Mover");
    mover->setAnchored(true);
    mover->setParent(game->workspace());
    auto echo = std::make_shared<RemoteEvent>();
    echo->setName("Echo");
    echo->setParent(game->getService("ReplicatedStorage"));
    echo->OnServerEvent.connect([&](const ValueList& args) {
        auto sender = std::dynamic_pointer_cast<Player>(std::get<InstancePtr>(args.at(0)));
        const auto* text = args.size() > 1 ? std::get_if<std::string>(&args[1]) : nullptr;
        echo->fireClient(sender.get(), {Value("pong " + (text ? *text : std::string()))});
    });

    std::unique_ptr<Transport> transport;
    std::uint16_t port = 0;
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 100 && !transport; ++attempt) {
        port = static_cast<std::uint16_t>(20000 + random() % 40000);
        std::string error;
        transport = listenUdp(port, error);
    }
    if (!transport) return 1;

    NetworkServer server(game, std::move(transport), ServerOptions{});
    server.start();
    std::printf("port %u\n", unsigned(port));
    std::fflush(stdout);

    constexpr double kTick = 1.0 / 60;
    const auto started = std::chrono::steady_clock::now();
    auto next = started;
    for (int tick = 0; !inputClosed() && std::chrono::steady_clock::now() - started < std::chrono::minutes(1); ++tick) {
        mover->setPosition({float(tick % 100), 5, 0});
        server.update(kTick);
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    }
    return 0;
}
