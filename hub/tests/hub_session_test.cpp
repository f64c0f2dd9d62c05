#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "hub/hub_session.h"
#include "platform/data_protection.h"
#include "engine/files/tests/temp_folder.h"
#include "hub/tests/file_checks.h"
#include "tests/fakehub/scoped_env.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using orvane::testing::modeOf;

void writeAll(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Each test gets its own per-user folder.
class StoredSession : public ::testing::Test {
protected:
    orvane::testing::TempFolder home;
    test::ScopedEnv env{"LOCALAPPDATA", home.path().string()};
    const HubSession session{"https://hub.example", "secret-token-123", "Ada", 42};
};

TEST_F(StoredSession, SavedSessionsLoadBack) {
    EXPECT_EQ(hubSessionPath(), home.path() / "Orvane" / "hub-session");
    EXPECT_FALSE(loadHubSession());
    saveHubSession(session);
    const auto loaded = loadHubSession();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->url, session.url);
    EXPECT_EQ(loaded->token, session.token);
    EXPECT_EQ(loaded->name, session.name);
    EXPECT_EQ(loaded->id, 42);

    saveHubSession({"https://hub.example", "newer", "Bea", 7});
    EXPECT_EQ(loadHubSession()->token, "newer");
}

TEST_F(StoredSession, TheFileIsPrivateAndHoldsNoClearText) {
    saveHubSession(session);
    const fs::path keyPath = platform::dataProtectionKeyPath();
    EXPECT_EQ(modeOf(hubSessionPath()), 0600u);
    EXPECT_EQ(modeOf(keyPath), 0600u);
    EXPECT_EQ(modeOf(keyPath.parent_path()), 0700u);
    const std::string bytes = orvane::testing::readFile(hubSessionPath());
    for (const std::string& secret : {session.token, session.name, session.url}) {
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    }
    // Only the file itself is left in the folder: no temporary files.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(hubSessionPath().parent_path())) ++entries;
    EXPECT_EQ(entries, 2);  // hub-session and the keys folder
}

TEST_F(StoredSession, UnreadableFilesLoadAsNothing) {
    fs::create_directories(hubSessionPath().parent_path());
    for (const std::string& bytes : {std::string(), std::string("plain text"), std::string(200, '\0')}) {
        writeAll(hubSessionPath(), bytes);
        EXPECT_FALSE(loadHubSession());
    }
    saveHubSession(session);
    std::string damaged = orvane::testing::readFile(hubSessionPath());
    damaged[damaged.size() / 2] ^= 1;
    writeAll(hubSessionPath(), damaged);
    EXPECT_FALSE(loadHubSession());
}

TEST_F(StoredSession, AFileFromAnotherUserDoesNotLoad) {
    saveHubSession(session);
    const std::string sealed = orvane::testing::readFile(hubSessionPath());
    orvane::testing::TempFolder otherHome;
    test::ScopedEnv other("LOCALAPPDATA", otherHome.path().string());
    saveHubSession({"https://hub.example", "theirs", "Bea", 1});  // the other user has a key of their own
    writeAll(hubSessionPath(), sealed);
    EXPECT_FALSE(loadHubSession());
}

TEST_F(StoredSession, AReplacedKeyMakesTheOldFileUnreadable) {
    saveHubSession(session);
    fs::remove(platform::dataProtectionKeyPath());
    EXPECT_FALSE(loadHubSession());
    saveHubSession(session);  // makes a new key
    EXPECT_TRUE(loadHubSession());
}

TEST_F(StoredSession, ForgettingNeedsTheStoredToken) {
    forgetHubSession("anything");  // nothing stored: nothing happens
    saveHubSession(session);
    forgetHubSession("secret-token-124");
    EXPECT_TRUE(fs::exists(hubSessionPath()));
    forgetHubSession("secret-token-12");
    EXPECT_TRUE(fs::exists(hubSessionPath()));
    forgetHubSession(session.token);
    EXPECT_FALSE(fs::exists(hubSessionPath()));
    EXPECT_FALSE(loadHubSession());
}

TEST_F(StoredSession, TextThatIsNotUtf8IsNotStored) {
    saveHubSession({"https://hub.example", "tok\xff", "Ada", 1});
    EXPECT_FALSE(fs::exists(hubSessionPath()));
}

TEST(HubSessionText, NeedsTextsForUrlTokenAndName) {
    const struct {
        const char* text;
        bool loads;
        double id;
    } cases[] = {
        {R"({"id":42.0,"name":"Ada","token":"t","url":"u"})", true, 42},
        {R"({"name":"Ada","token":"t","url":"u"})", true, 0},
        {R"({"id":"x","name":"Ada","token":"t","url":"u"})", true, 0},
        {R"({"id":1,"name":5,"token":"t","url":"u"})", false, 0},
        {R"({"id":1,"name":"Ada","url":"u"})", false, 0},
        {R"({"id":1,"name":"Ada","token":null,"url":"u"})", false, 0},
        {R"(["Ada"])", false, 0},
        {"{", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        const auto session = hubSessionFromJson(c.text);
        EXPECT_EQ(session.has_value(), c.loads) << c.text;
        if (session) {
            EXPECT_EQ(session->id, c.id) << c.text;
        }
    }
}

TEST(HubSessionText, IsCompactWithMembersInOrder) {
    EXPECT_EQ(hubSessionJson({"https://h", "t", "Zoë", 42}),
              R"({"id":42.0,"name":"Zoë","token":"t","url":"https://h"})");
}

}  // namespace
}  // namespace orvane
