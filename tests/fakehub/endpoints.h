#pragma once
// The hub endpoints the fake hub answers unless a test answers them itself.

#include <string>
#include <vector>

#include "tests/fakehub/fake_hub.h"

namespace orvane::test {

struct BuiltInEndpoint {
    const char* method;
    const char* pattern;  // regular expression over the whole path
    void (*handler)(FakeHubState&, const HubCall&, httplib::Response&);
};

const std::vector<BuiltInEndpoint>& builtInEndpoints();
// Signing in, games of the signed-in user, versions and server keys (publishing_endpoints.cpp).
const std::vector<BuiltInEndpoint>& publishingEndpoints();
// Friends, blocks, messages, notifications, profiles and clubs (social_endpoints.cpp).
const std::vector<BuiltInEndpoint>& socialEndpoints();

}  // namespace orvane::test
