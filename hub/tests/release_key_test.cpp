// Linked with the release key that the programs carry, not the test key.
#include <gtest/gtest.h>

#include "hub/release_key.h"
#include "hub/signing.h"

namespace orvane {
namespace {

TEST(ReleaseKey, TheBuiltInKeyIsAP256PublicKey) {
    EXPECT_EQ(releasePublicKeyPem().size(), 178u);
    EXPECT_TRUE(signing::publicKeyFromPem(releasePublicKeyPem()));
}

}  // namespace
}  // namespace orvane
