#pragma once
// A fake hub with one published game and a game key, and the helpers that wait for heartbeats.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/hub_link.h"
#include "tests/fakehub/fake_hub.h"

namespace orvane::testing {

// Waits (up to 10 s) until done holds; false when it never did.
inline bool waitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class HubFixture : public ::testing::Test {
protected:
    void SetUp() override {
        hub.publishGame({7, "Obby", 3, 12, "package bytes"});
        hub.addGameKey("key-1", 7);
        hub.setHeartbeatSeconds(1);
    }

    std::unique_ptr<HubLink> makeLink(const std::string& publicAddress = "") {
        return std::make_unique<HubLink>(HubClient(hub.url()), "GameKey key-1", 27015, publicAddress);
    }

    // A link that registered; the test fails when it could not.
    std::unique_ptr<HubLink> registeredLink(const std::string& publicAddress = "") {
        auto link = makeLink(publicAddress);
        std::string error;
        EXPECT_TRUE(link->registerServer(error)) << error;
        return link;
    }

    // Starts one heartbeat with ids and takes its result: the status that update returned then.
    static HubLink::Status beat(HubLink& link, const std::vector<double>& ids = {}) {
        link.update(link.registration().heartbeatSeconds, ids);
        EXPECT_TRUE(link.heartbeatPending());
        HubLink::Status status = HubLink::Status::Ok;
        EXPECT_TRUE(waitFor([&] {
            status = link.update(0, ids);
            return !link.heartbeatPending();
        })) << "no heartbeat came back";
        return status;
    }

    test::FakeHub hub;
};

}  // namespace orvane::testing
