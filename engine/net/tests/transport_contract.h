#pragma once
// The behaviour every Transport keeps, as one parameterised GoogleTest suite. A test program
// instantiates it with the ends of its own transport:
//
//   INSTANTIATE_TEST_SUITE_P(Loopback, TransportContract, ::testing::Values(setup), transportSetupName);

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "engine/net/transport.h"

namespace orvane {

struct TransportSetup {
    std::string name;
    // A new server end.
    std::function<std::unique_ptr<Transport>()> listen;
    // A new client end attached to `server`, which `listen` made.
    std::function<std::unique_ptr<Transport>(Transport& server)> connect;
    // The largest packet the transport takes.
    std::size_t largestPacket = 0;
    // How long to keep polling before concluding that nothing more arrives. Zero for a transport
    // that delivers everything by the next poll.
    std::chrono::milliseconds quietPeriod{0};
};

class TransportContract : public ::testing::TestWithParam<TransportSetup> {};

void PrintTo(const TransportSetup& setup, std::ostream* out);
std::string transportSetupName(const ::testing::TestParamInfo<TransportSetup>& info);

}  // namespace orvane
