// The hub client over HTTPS: the fake hub serves a certificate from a throw-away authority, and
// the client trusts it only when the authority is in the CA bundle it is told to use.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "hub/hub_client.h"
#include "tests/fakehub/fake_hub.h"
#include "engine/files/tests/temp_folder.h"
#include "tests/fakehub/scoped_env.h"
#include "tests/fakehub/test_tls.h"

namespace orvane {
namespace {

using test::ScopedEnv;

class HubTls : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ca = new test::TestCa(test::makeTestCa("Orvane test authority"));
        otherCa = new test::TestCa(test::makeTestCa("Another test authority"));
    }
    static void TearDownTestSuite() {
        delete ca;
        delete otherCa;
    }

    // Writes the authority's certificate as a CA bundle file.
    std::string bundleOf(const test::TestCa& authority) {
        const std::string path = (folder.path() / (std::to_string(++bundles) + ".pem")).string();
        std::ofstream(path) << authority.identity.certPem;
        return path;
    }

    static test::TestCa* ca;
    static test::TestCa* otherCa;
    orvane::testing::TempFolder folder;
    int bundles = 0;
};
test::TestCa* HubTls::ca = nullptr;
test::TestCa* HubTls::otherCa = nullptr;

TEST_F(HubTls, TalksToAHubWhoseCertificateItTrusts) {
    test::FakeHub hub(ca->issue("IP:127.0.0.1,DNS:localhost"));
    hub.setReleaseToken("token");
    ScopedEnv trust("SSL_CERT_FILE", bundleOf(*ca));
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        const HubClient client(hub.url(host));
        EXPECT_EQ(client.get("/api/nothing").status, 404) << host;
        std::string error;
        EXPECT_EQ(client.download("/api/client/release", 100, error, {}), "token") << host << ": " << error;
    }
}

TEST_F(HubTls, RefusesCertificatesItDoesNotTrust) {
    const struct {
        const char* name;
        std::string altNames;
        std::optional<std::string> bundle;
    } cases[] = {
        {"issued by an authority outside the bundle", "IP:127.0.0.1", bundleOf(*otherCa)},
        {"checked against the system's authorities", "IP:127.0.0.1", std::nullopt},
        {"issued for another host", "DNS:other.example", bundleOf(*ca)},
    };
    for (const auto& c : cases) {
        test::FakeHub hub(ca->issue(c.altNames));
        ScopedEnv trust("SSL_CERT_FILE", c.bundle);
        const HubClient client(hub.url());
        const HubResponse response = client.get("/api/nothing");
        EXPECT_EQ(response.status, 0) << c.name;
        EXPECT_EQ(response.error, "Could not reach the hub (the hub's certificate is not trusted)") << c.name;
        std::string error;
        EXPECT_FALSE(client.download("/api/nothing", 100, error, {})) << c.name;
        EXPECT_EQ(error, "Could not reach the hub (the hub's certificate is not trusted)") << c.name;
        EXPECT_TRUE(hub.requests().empty()) << c.name;
    }
}

}  // namespace
}  // namespace orvane
