/*
 * Seals texts with protectData and checks when unprotectData gives them back and when it must
 * answer with nothing. Every test gets a new fixture, which points LOCALAPPDATA at a temporary
 * folder for as long as the test runs. The last two tests remove or overwrite the key file between
 * calls, so the order of their steps is what they test.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/data_protection.h"
#include "engine/files/tests/temp_folder.h"
#include "tests/fakehub/scoped_env.h"

namespace orvane::platform {
namespace {

class DataProtection : public ::testing::Test {
protected:
    orvane::testing::TempFolder home;
    // Must stay declared after home: members are built in order, and this initializer reads home's
    // path.
    orvane::test::ScopedEnv env{"LOCALAPPDATA", home.path().string()};
};

TEST_F(DataProtection, SealedDataOpensAgain) {
    for (const std::string& plain : {std::string(), std::string("x"), std::string(100000, 'z')}) {
        const auto sealed = protectData(plain);
        ASSERT_TRUE(sealed);
        EXPECT_EQ(unprotectData(*sealed), plain);
    }
}

TEST_F(DataProtection, EachSealUsesAFreshNonce) {
    const auto a = protectData("same text");
    const auto b = protectData("same text");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
}

TEST_F(DataProtection, AnyChangedByteIsRefused) {
    const auto sealed = protectData("the session");
    ASSERT_TRUE(sealed);
    for (std::size_t i = 0; i < sealed->size(); ++i) {
        std::string changed = *sealed;
        // Flips a single bit, so the byte differs from the original whatever its value was.
        changed[i] ^= 0x20;
        EXPECT_FALSE(unprotectData(changed)) << "byte " << i;
    }
    EXPECT_FALSE(unprotectData(sealed->substr(0, sealed->size() - 1)));
    EXPECT_FALSE(unprotectData(*sealed + "x"));
    EXPECT_FALSE(unprotectData(""));
}

TEST_F(DataProtection, NothingOpensWithoutTheKeyThatSealedIt) {
    const auto sealed = protectData("the session");
    ASSERT_TRUE(sealed);
    std::filesystem::remove(dataProtectionKeyPath());
    EXPECT_FALSE(unprotectData(*sealed));
    EXPECT_FALSE(std::filesystem::exists(dataProtectionKeyPath())) << "opening never makes a key";
    // Sealing has to work again with the key file gone, yet the old text must stay closed
    // afterwards.
    ASSERT_TRUE(protectData("other"));
    EXPECT_FALSE(unprotectData(*sealed));
}

TEST_F(DataProtection, ADamagedKeyFileIsReplacedWhenSealing) {
    ASSERT_TRUE(protectData("first"));
    // Leaves a key file of 5 bytes; after the next seal it must hold 32.
    std::ofstream(dataProtectionKeyPath(), std::ios::binary | std::ios::trunc) << "short";
    const auto sealed = protectData("second");
    ASSERT_TRUE(sealed);
    EXPECT_EQ(unprotectData(*sealed), "second");
    EXPECT_EQ(std::filesystem::file_size(dataProtectionKeyPath()), 32u);
}

}  // namespace
}  // namespace orvane::platform
