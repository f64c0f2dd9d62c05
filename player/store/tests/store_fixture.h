/*
 * Lets store tests make real client requests against a fake hub, seed its data through the shared
 * store and count what arrived.
 */
#pragma once
// A fake hub with the store endpoints and one signed-in user, "ann".

#include <memory>

#include "hub/hub_client.h"
#include "tests/fakehub/fake_hub.h"
#include "tests/fakehub/store_endpoints.h"

namespace orvane {

struct StoreHub {
    test::FakeHub hub;
    // Shared with the endpoints, so a test can change the store's data after they are registered.
    std::shared_ptr<test::FakeStore> store = std::make_shared<test::FakeStore>();

    StoreHub() {
        test::addStoreEndpoints(hub, store);
        hub.withState([](test::FakeHubState& state) { state.userTokens["ann-token"] = "ann"; });
    }
    HubClient client(const std::string& token = "ann-token") const {
        HubClient c(hub.url());
        c.authorization = "Bearer " + token;
        return c;
    }
    // Counts exact matches of method and path, reading the request list inside withState like
    // other access to the hub's state.
    std::size_t requestsTo(const std::string& method, const std::string& path) {
        std::size_t count = 0;
        hub.withState([&](test::FakeHubState& state) {
            for (const auto& request : state.requests)
                if (request.method == method && request.path == path) ++count;
        });
        return count;
    }
};

}  // namespace orvane
