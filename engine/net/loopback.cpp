/*
 * Passes packets between a server end and its client ends through a pair of queues per connection,
 * shared by both ends. A send appends to the receiver's queue and the next poll there turns it
 * into an event, so nothing arrives before the receiver polls. Closing just marks the shared
 * channel; packets already queued still come out ahead of the Disconnected event. The server drops
 * a closed channel from its table on its next poll, while a client keeps the channel alive through
 * its own pointer, even after the server end is gone.
 */
#include "engine/net/loopback.h"

#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace orvane {
namespace {

constexpr std::uint32_t kServerConnection = 1;

// One connection, shared by the server end's table and its client end.
struct LoopbackChannel {
    std::uint32_t id = 0;  // 0 until registered with a server end
    std::deque<std::vector<std::uint8_t>> toServer;
    std::deque<std::vector<std::uint8_t>> toClient;
    bool closed = false;
    std::string reason;

    // The first close wins; its reason stays.
    void close(std::string_view why) {
        if (closed) return;
        closed = true;
        reason = std::string(why);
    }
};

using ChannelPtr = std::shared_ptr<LoopbackChannel>;

struct LoopbackHub {
    std::map<std::uint32_t, ChannelPtr> channels;
    std::uint32_t nextId = 1;
    bool running = true;
};

class LoopbackServer final : public Transport {
public:
    LoopbackServer() : hub(std::make_shared<LoopbackHub>()) {}

    ~LoopbackServer() override {
        // Clients share ownership of their channels, so after this they can still read queued
        // packets and this reason. A channel that closed earlier keeps its first reason.
        hub->running = false;
        for (auto& [id, channel] : hub->channels) channel->close("The server shut down");
    }

    void poll(std::vector<TransportEvent>& events) override {
        // The iterator advances by hand because a closed channel is erased during the walk.
        for (auto it = hub->channels.begin(); it != hub->channels.end();) {
            const std::uint32_t id = it->first;
            LoopbackChannel& channel = *it->second;
            // Announced even when already closed, so a client that came and went between two polls
            // is still seen to connect.
            if (announced.insert(id).second) events.push_back(TransportEvent::connected(id));
            // Drained before the close is looked at, so what a client sent just before leaving is
            // delivered ahead of its Disconnected.
            while (!channel.toServer.empty()) {
                events.push_back(TransportEvent::packet(id, std::move(channel.toServer.front())));
                channel.toServer.pop_front();
            }
            if (!channel.closed) {
                ++it;
                continue;
            }
            // Erase returns 1 for a connection this end closed, which uses up the mark and stays
            // silent; 0 means the client closed it, and its reason is reported.
            if (closedByServer.erase(id) == 0) {
                events.push_back(TransportEvent::disconnected(id, channel.reason));
            }
            announced.erase(id);
            it = hub->channels.erase(it);
        }
    }

    bool send(std::uint32_t connection, std::span<const std::uint8_t> packet) override {
        auto it = hub->channels.find(connection);
        // A closed channel stays in the table until the next poll, so finding the id is not
        // enough.
        if (it == hub->channels.end() || it->second->closed) return false;
        it->second->toClient.emplace_back(packet.begin(), packet.end());
        return true;
    }

    void disconnect(std::uint32_t connection, std::string_view reason) override {
        auto it = hub->channels.find(connection);
        if (it == hub->channels.end() || it->second->closed) return;
        it->second->close(reason);
        closedByServer.insert(connection);
    }

    // Registers a new client's channel; the caller has checked that the hub runs.
    void attach(const ChannelPtr& channel) {
        // The id must be set before the next line uses it as the key. The first client gets 1 and
        // leaves nextId at 2.
        channel->id = hub->nextId++;
        hub->channels.emplace(channel->id, channel);
    }

    bool running() const { return hub->running; }

private:
    std::shared_ptr<LoopbackHub> hub;
    std::set<std::uint32_t> announced;
    // Connections this end closed itself: their close is not reported back to it.
    std::set<std::uint32_t> closedByServer;
};

class LoopbackClient final : public Transport {
public:
    explicit LoopbackClient(ChannelPtr channel) : channel(std::move(channel)) {}

    ~LoopbackClient() override { channel->close("The player left"); }

    void poll(std::vector<TransportEvent>& events) override {
        // A channel closed before the first poll skips Connected, which is why a refused client
        // sees Disconnected alone.
        if (!connectedReported && !channel->closed) {
            connectedReported = true;
            events.push_back(TransportEvent::connected(kServerConnection));
        }
        while (!channel->toClient.empty()) {
            events.push_back(TransportEvent::packet(kServerConnection, std::move(channel->toClient.front())));
            channel->toClient.pop_front();
        }
        if (channel->closed && !disconnectedReported) {
            disconnectedReported = true;
            events.push_back(TransportEvent::disconnected(kServerConnection, channel->reason));
        }
    }

    bool send(std::uint32_t connection, std::span<const std::uint8_t> packet) override {
        if (connection != kServerConnection || channel->closed) return false;
        channel->toServer.emplace_back(packet.begin(), packet.end());
        return true;
    }

    void disconnect(std::uint32_t connection, std::string_view reason) override {
        if (connection != kServerConnection || channel->closed) return;
        channel->close(reason);
        disconnectedReported = true;  // this end reports nothing about its own close
    }

private:
    ChannelPtr channel;
    bool connectedReported = false;
    bool disconnectedReported = false;
};

}  // namespace

std::unique_ptr<Transport> makeLoopbackServer() { return std::make_unique<LoopbackServer>(); }

std::unique_ptr<Transport> connectLoopback(Transport& server) {
    auto channel = std::make_shared<LoopbackChannel>();
    // Null for any other kind of transport, which then takes the same refusal path as a stopped
    // server.
    auto* loopback = dynamic_cast<LoopbackServer*>(&server);
    if (loopback != nullptr && loopback->running()) {
        loopback->attach(channel);
    } else {
        channel->close("The server is not running");
    }
    return std::make_unique<LoopbackClient>(std::move(channel));
}

LoopbackPair makeLoopbackPair() {
    LoopbackPair pair;
    pair.server = makeLoopbackServer();
    pair.client = connectLoopback(*pair.server);
    return pair;
}

}  // namespace orvane
