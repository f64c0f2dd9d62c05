// The Publish window against the fake hub: signing in, new game then update, a failed or refused
// upload, 401, server keys, the publish-targets file and hub answers that make no sense.

#include "editor/components/hub/publish_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include <fmt/format.h>
#include <httplib.h>

#include "engine/files/package.h"
#include "engine/files/recent_projects.h"
#include "editor/components/hub/tests/publish_sign_in.h"
#include "engine/files/tests/temp_folder.h"
#include "server/tests/server_process.h"
#include "tests/fakehub/fake_hub.h"
#include "tests/fakehub/scoped_env.h"
#include "tests/support/imgui_headless.h"

namespace orvane::editor {
namespace {

namespace fs = std::filesystem;
using orvane::testing::TempFolder;
using orvane::testing::readFile;

// Drives the Publish window without a display: the tests fill in its public fields, a fake hub
// answers its requests, and the results are read from the window, the hub's recorded requests and
// the files it stores. A call such as signIn or publish only starts a request; finishTask waits
// for it and applies the answer, so checks on results come after that. Some answers start a second
// request, the reload of the game list, which needs a finishTask of its own. Drawing a frame
// matters too, as it loads the stored session and selects the folder's game.
const fs::path kExample = ORVANE_EXAMPLE_FOLDER;

class PublishWindowTest : public ::testing::Test {
protected:
    // dataHome is built from temp, so temp must stay declared before it. The project sits beside
    // the data folder, not in it, which keeps stored sessions and targets out of the published
    // files.
    PublishWindowTest() : dataHome("LOCALAPPDATA", (temp.path() / "data").string()) {
        fs::create_directories(temp.path() / "data");
        hub.addAccount({.name = "maker", .password = "secret pass"});
        project.folder = temp.path() / "My Game";
        // A copy, because some tests add files to the project; the shared example must stay as it
        // is for the others.
        fs::copy(kExample, project.folder, fs::copy_options::recursive);
    }

    // Draws the window for one frame in the headless context.
    void frame(bool modified = false) {
        // The callback stands in for the editor's save: it counts the call and answers with
        // saveResult, so a test can play a cancelled save.
        ui.frame([&] { window.draw(project, modified, [&] { return ++saves, saveResult; }); });
    }

    // The first frame must come before the form is filled, since it initialises the window and
    // puts in the default hub address.
    void signIn() {
        window.open = true;
        frame();
        signInWith(window, hub.url(), "maker", "secret pass");
        ASSERT_TRUE(window.session) << window.error;
        frame();  // selects the folder's target
    }

    // Calls the window's publish directly, without the save and name checks of pressPublish. It
    // finishes one task only, so a list reload started by the answer is left to the caller.
    void publish() {
        window.publish(project.folder);
        window.finishTask();
        frame();
    }

    // Members are destroyed in reverse order: the window goes before the hub it talks to, and the
    // temporary folder goes last.
    TempFolder temp;
    test::ScopedEnv dataHome;
    test::FakeHub hub;
    test::HeadlessImGui ui;
    Project project{Project::createNew()};
    PublishWindow window;
    int saves = 0;
    bool saveResult = true;
};

TEST_F(PublishWindowTest, FirstOpenWithoutSessionShowsSignInWithTheDefaultHub) {
    window.open = true;
    frame();
    EXPECT_TRUE(window.initialised);
    EXPECT_FALSE(window.session);
    EXPECT_EQ(std::string(window.hubAddress), defaultHubAddress());
    EXPECT_FALSE(window.busy());

    // An empty password does nothing.
    copyToBuffer(window.userName, sizeof window.userName, "maker");
    window.signIn();
    EXPECT_FALSE(window.busy());
    EXPECT_EQ(hub.requestCount("/api/sessions"), 0u);
}

TEST_F(PublishWindowTest, SignInStoresTheSessionWipesThePasswordAndLoadsTheGames) {
    signIn();
    EXPECT_EQ(window.session->name, "maker");
    EXPECT_EQ(window.session->url, hub.url());
    // Checks every byte, not just the first: a terminator at the start would make the text look
    // empty while the password was still in the buffer.
    EXPECT_TRUE(std::all_of(std::begin(window.password), std::end(window.password), [](char c) { return c == 0; }));
    ASSERT_TRUE(window.games);
    EXPECT_TRUE(window.games->empty());
    const auto stored = loadHubSession();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->token, window.session->token);
    // A new game named after the folder.
    EXPECT_EQ(window.gameId, 0);
    EXPECT_EQ(std::string(window.gameName), "My Game");

    // A second window (the editor opened again) starts signed in and lists the games.
    PublishWindow again;
    again.open = true;
    ui.frame([&] { again.draw(project, false, [] { return true; }); });
    // Nobody signed in here; the session was read from the stored file during the first frame,
    // which also started the list request finished below.
    EXPECT_TRUE(again.session);
    again.finishTask();
    EXPECT_TRUE(again.games);
}

TEST_F(PublishWindowTest, WrongPasswordAndUnsafeAddressesAreRefused) {
    window.open = true;
    frame();
    signInWith(window, hub.url(), "maker", "wrong");
    EXPECT_FALSE(window.session);
    EXPECT_EQ(window.error, "Wrong name or password");

    // A password never goes to a hub over plain http on the network.
    copyToBuffer(window.hubAddress, sizeof window.hubAddress, "http://hub.example.net");
    const std::size_t before = hub.requests().size();
    window.signIn();
    // Not being busy shows that no request was started to any address; the count below covers the
    // fake hub only.
    EXPECT_FALSE(window.busy());
    EXPECT_EQ(window.error, unsafeHubAddressMessage());
    EXPECT_EQ(hub.requests().size(), before);
}

TEST(HubAddressSafety, HttpsOrThisComputerOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"https://hub.orvane.net", true},   {"HTTPS://hub.orvane.net/", true},
        {"http://127.0.0.1:8080", true},     {"http://localhost:8080", true},
        {"http://[::1]:9000", true},         {"http://127.0.0.1.evil.net", false},
        {"http://localhost.evil.net", false}, {"http://hub.orvane.net", false},
        {"http://localhost@evil.net", false}, {"ftp://localhost", false},
        {"", false},                         {"https://", false},
    };
    for (const auto& [url, safe] : cases) EXPECT_EQ(isSafeHubAddress(url), safe) << url;
}

TEST_F(PublishWindowTest, NewGameThenUpdateOfTheSameGame) {
    signIn();
    // Differs from the 20 a game gets when the hub gives no number, so the 12 read back below must
    // have made the whole trip.
    window.maxPlayers = 12;
    publish();
    ASSERT_EQ(window.error, "");
    EXPECT_EQ(window.message, "Published version 1.");
    const double id = window.gameId;
    EXPECT_GT(id, 0);
    // The target file is keyed by project folder; this entry is what lets a later window update
    // the game instead of making another.
    EXPECT_EQ(loadPublishTargets(project.folder), id);
    window.finishTask();  // the list reload
    frame();
    ASSERT_TRUE(window.chosenGame());
    EXPECT_EQ(window.chosenGame()->version, 1);
    EXPECT_EQ(window.chosenGame()->maxPlayers, 12);

    // The body: keys in alphabetical order, players as an integer.
    const auto creates = hub.requests();
    const auto create = std::find_if(creates.begin(), creates.end(),
                                     [](const test::RecordedRequest& r) { return r.method == "POST" && r.path == "/api/games"; });
    ASSERT_NE(create, creates.end());
    EXPECT_EQ(create->body, R"({"description":"","hosting":"official","listed":true,"maxPlayers":12,"name":"My Game"})");

    // A later window for the same folder picks the same game.
    PublishWindow later;
    later.open = true;
    // Two frames are needed: the first loads the session and starts the list request, and the
    // second, once the list is there, selects the folder's game.
    ui.frame([&] { later.draw(project, false, [] { return true; }); });
    later.finishTask();
    ui.frame([&] { later.draw(project, false, [] { return true; }); });
    EXPECT_EQ(later.gameId, id);

    publish();
    EXPECT_EQ(window.message, "Published version 2.");
    // The pattern has to match the whole path: two uploads have gone to /api/games/<id>/versions
    // by now, yet only the one creating POST is counted.
    EXPECT_EQ(hub.requestCount("/api/games"), 1u);
    // The id is a double, so it is formatted without decimals to give the path the hub saw.
    EXPECT_EQ(hub.requestCount(fmt::format("/api/games/{:.0f}", id)), 1u);  // the PATCH
    hub.withState([&](test::FakeHubState& state) { EXPECT_EQ(state.games.size(), 1u); });
}

TEST_F(PublishWindowTest, AFailedUploadKeepsTheNewGameSoTheNextPublishUpdatesIt) {
    signIn();
    int uploads = 0;
    // Takes the place of the fake hub's own upload route and answers by turn: 500 first, then 422,
    // then success. Creating and updating the game still work as usual.
    hub.on("POST", "/api/games/[0-9]+/versions", [&](test::FakeHubState&, const test::HubCall&, httplib::Response& r) {
        ++uploads;
        if (uploads == 1) return test::replyError(r, 500, "The store is full");
        if (uploads == 2) {
            // The 7 is there on purpose: entries that are not text are dropped, so only the script
            // message reaches the problems.
            return test::replyJson(r, 422, {{"errors", {"Script Main has a syntax error", 7}}, {"warnings", {"Big sky"}}});
        }
        test::replyJson(r, 201, {{"version", 1}, {"warnings", nlohmann::json::array()}});
    });
    publish();
    EXPECT_EQ(window.error, "The store is full");
    const double id = window.gameId;
    ASSERT_GT(id, 0);
    // The id is stored although the upload failed. Without it the next publish would make a second
    // game.
    EXPECT_EQ(loadPublishTargets(project.folder), id);
    ASSERT_TRUE(window.chosenGame());
    EXPECT_EQ(std::string(window.gameName), "My Game");

    publish();  // refused by the hub's checks
    // A 422 is the hub's verdict on the game, so it fills problems and warnings and leaves error
    // empty, also clearing the earlier "The store is full".
    EXPECT_EQ(window.error, "");
    EXPECT_EQ(window.problems, std::vector<std::string>{"Script Main has a syntax error"});
    EXPECT_EQ(window.warnings, std::vector<std::string>{"Big sky"});
    EXPECT_EQ(window.message, "");
    EXPECT_EQ(window.gameId, id);

    publish();
    EXPECT_EQ(window.message, "Published version 1.");
    EXPECT_TRUE(window.problems.empty());
    EXPECT_EQ(hub.requestCount("/api/games"), 1u);  // one game made, then only updates
    hub.withState([&](test::FakeHubState& state) { EXPECT_EQ(state.games.size(), 1u); });
}

TEST_F(PublishWindowTest, AnUnauthorizedAnswerGoesBackToSignIn) {
    signIn();
    // The hub forgets the token while the window still holds it, so the window learns of it only
    // from the 401 to its next request.
    hub.withState([](test::FakeHubState& state) { state.userTokens.clear(); });
    publish();
    EXPECT_FALSE(window.session);
    EXPECT_FALSE(window.games);
    EXPECT_EQ(window.error, "Sign in first");
    // The stored session is dropped as well; otherwise the next window would start signed in with
    // the dead token.
    EXPECT_FALSE(loadHubSession());
    // The refusal already came at creating the game, so the upload was never tried.
    EXPECT_EQ(hub.requestCount("/api/games/[0-9]+/versions"), 0u);
}

TEST_F(PublishWindowTest, ServerKeyShowsTheEnvironmentFormAndTheHintAfterwards) {
    signIn();
    window.selfHosted = true;
    publish();
    // Finishes the list reload, so that the new game is in the list and chosenGame can find it
    // before a key is asked for.
    window.finishTask();
    frame();
    ASSERT_TRUE(window.chosenGame());
    window.newServerKey();
    window.finishTask();
    ASSERT_FALSE(window.serverKey.empty()) << window.error;
    const std::string command = selfHostCommand(window.session->url, window.serverKey);
    EXPECT_EQ(command, "ORVANE_GAME_KEY=" + window.serverKey + " OrvaneServer --hub " + hub.url());
    window.finishTask();  // the list reload brings the hint
    frame();
    ASSERT_TRUE(window.chosenGame());
    // The hint is the last four characters of the key. The full key comes only with the answer
    // that made it, so the window keeps it until another game is selected.
    EXPECT_EQ(window.chosenGame()->serverKeyHint, window.serverKey.substr(window.serverKey.size() - 4));
    EXPECT_FALSE(window.serverKey.empty());  // still the same game

    // Id 0 stands for a new game. The key belongs to the game left behind, so it must not stay on
    // show.
    window.selectGame(0, project);
    EXPECT_TRUE(window.serverKey.empty());
}

TEST_F(PublishWindowTest, SaveAndPublishPublishesOnlyAfterASave) {
    signIn();
    // finishTask also runs when pressPublish started nothing, so it has to return at once without
    // a task.
    const auto press = [&](bool modified) {
        window.pressPublish(project, modified, [&] { return ++saves, saveResult; });
        window.finishTask();
    };
    saveResult = false;
    press(true);  // a cancelled save: nothing is sent
    EXPECT_EQ(saves, 1);
    // This pattern covers creating, updating and uploading, so 0 means the cancelled save stopped
    // the whole publish.
    EXPECT_EQ(hub.requestCount("/api/games.*"), 0u);

    saveResult = true;
    press(true);
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(window.message, "Published version 1.");
    press(false);  // unmodified: published at once
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(window.message, "Published version 2.");

    copyToBuffer(window.gameName, sizeof window.gameName, "");
    press(false);  // no name: the button is disabled
    // Still the two uploads from the presses above; the third press sent nothing.
    EXPECT_EQ(hub.requestCount("/api/games/[0-9]+/versions"), 2u);
}

TEST_F(PublishWindowTest, AFolderOverTheLimitsIsNotSent) {
    signIn();
    // One script more than the 2000 allowed, whatever the example itself holds. The example must
    // have a scripts folder, as ofstream does not create one.
    for (int i = 0; i < 2001; ++i) {
        fs::path file = project.folder / "scripts" / fmt::format("s{}.server.luau", i);
        std::ofstream(file) << "print(1)";
    }
    publish();
    std::string expected;
    // The expected text comes from the same collector with the limits written out, so the test
    // also fails if the window uses other limits.
    collectGameFiles(project.folder, expected, PackageLimits{2000, 104857600});
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(window.error, expected);
    EXPECT_EQ(hub.requestCount("/api/games.*"), 0u);
}

TEST_F(PublishWindowTest, NonsenseFromTheHubIsAFailureNeverACrash) {
    signIn();
    hub.on("POST", "/api/games", [](test::FakeHubState&, const test::HubCall&, httplib::Response& r) {
        // The id is text where a number is needed, so reading the answer fails. The empty object
        // further down reads well but has no id, which gives a different message.
        test::replyJson(r, 201, {{"id", "seven"}});
    });
    publish();
    EXPECT_EQ(window.error, "The hub's answer could not be read.");
    EXPECT_EQ(window.gameId, 0);
    // With no usable id nothing is remembered, so the next publish tries to create the game again.
    EXPECT_EQ(loadPublishTargets(project.folder), 0);

    hub.on("POST", "/api/games", [](test::FakeHubState&, const test::HubCall&, httplib::Response& r) {
        test::replyJson(r, 201, nlohmann::json::object());
    });
    publish();
    EXPECT_EQ(window.error, "The hub did not say which game it made.");
    EXPECT_EQ(hub.requestCount("/api/games/[0-9]+/versions"), 0u);
}

TEST_F(PublishWindowTest, ABadEntryInTheGameListLeavesOnlyThatGameOut) {
    // Set before signing in, because signing in loads the list.
    hub.on("GET", "/api/me/games", [](test::FakeHubState&, const test::HubCall&, httplib::Response& r) {
        // Six entries, of which 4, 5 and 6 survive: a text id, a bare number and a missing id each
        // drop their entry. A bad optional field does not: game 4 loses its numeric hint, and game
        // 5 reads as listed with version 1.
        test::replyJson(r, 200, nlohmann::json::parse(R"({"games":[{"id":4,"name":"A","serverKeyHint":7},
            {"id":"x","name":"text id"},3,{"name":"no id"},{"id":5,"listed":1,"version":1.5},
            {"id":6,"name":"B","hosting":"selfHosted","maxPlayers":12,"listed":false,"version":2}]})"));
    });
    signIn();
    ASSERT_TRUE(window.games) << window.error;
    EXPECT_EQ(window.error, "");
    ASSERT_EQ(window.games->size(), 3u);
    const PublishWindow::Game& first = (*window.games)[0];
    EXPECT_EQ(first.id, 4);
    EXPECT_EQ(first.serverKeyHint, "");
    EXPECT_FALSE(first.selfHosted);
    EXPECT_EQ(first.maxPlayers, 20);
    EXPECT_TRUE((*window.games)[1].listed);
    EXPECT_EQ((*window.games)[1].version, 1);

    window.selectGame(6, project);
    EXPECT_EQ(std::string(window.gameName), "B");
    EXPECT_TRUE(window.selfHosted);
    EXPECT_EQ(window.maxPlayers, 12);
    EXPECT_FALSE(window.listed);
}

TEST(PublishReplies, ListsAreReadLeniently) {
    using json = nlohmann::json;
    EXPECT_TRUE(gamesFromReply(json::object())->empty());
    EXPECT_TRUE(gamesFromReply(json::parse(R"({"games":5})"))->empty());
    // A reply that is not an object is no answer at all and gives no list, while an object without
    // a usable "games" gives an empty one.
    EXPECT_FALSE(gamesFromReply(json::parse(R"([])")));
    EXPECT_FALSE(gamesFromReply(json(nullptr)));
    EXPECT_EQ(replyStrings(json::parse(R"({"errors":["a",1,null,"b"]})"), "errors"), (std::vector<std::string>{"a", "b"}));
    // A lone text is not taken for a list of one.
    EXPECT_TRUE(replyStrings(json::parse(R"({"errors":"a"})"), "errors").empty());
    EXPECT_TRUE(replyStrings(json(nullptr), "errors").empty());
}

TEST(PublishTargets, FileKeepsOtherFoldersWithTwoSpaceIndentAndNoTrailingNewline) {
    TempFolder temp;
    test::ScopedEnv dataHome("LOCALAPPDATA", temp.path().string());
    EXPECT_EQ(loadPublishTargets("/games/a"), 0);
    savePublishTargets("/games/a", 3);
    savePublishTargets("/games/b", 12);
    savePublishTargets("/games/a", 4);
    EXPECT_EQ(publishTargetsPath(), userDataDir() / "publish-targets.json");
    // The second save for /games/a replaced its 3 and left /games/b alone. Ids are doubles, hence
    // 4.0 and 12.0.
    EXPECT_EQ(readFile(publishTargetsPath()), "{\n  \"/games/a\": 4.0,\n  \"/games/b\": 12.0\n}");
    EXPECT_EQ(loadPublishTargets("/games/b"), 12);

    // Empty, not JSON, the wrong outer type, an id that is text, and a comment, which strict JSON
    // does not allow: each counts as no target, even the last with its readable 1.
    for (const char* damaged : {"", "not json", "[1,2]", "{\"/games/a\": \"x\"}", "{/* c */ \"/games/a\": 1}"}) {
        temp.write(publishTargetsPath().lexically_relative(temp.path()).string(), damaged);
        EXPECT_EQ(loadPublishTargets("/games/a"), 0) << damaged;
    }
    // The file still holds the last damaged text here; saving replaces it instead of failing.
    savePublishTargets("/games/c", 9);
    EXPECT_EQ(loadPublishTargets("/games/c"), 9);
}

// A folder published while it was open by a relative path (as older editors kept it) is found by
// its absolute name, and the next publish keeps it under that name alone.
TEST(PublishTargets, AFolderKeptByARelativeNameIsFoundByItsAbsoluteOne) {
    TempFolder temp;
    test::ScopedEnv dataHome("LOCALAPPDATA", temp.path().string());
    TempFolder projects;
    // Canonical, so that links in the temporary path are resolved before names are compared.
    const fs::path game = fs::canonical(projects.path()) / "proj" / "game";
    fs::create_directories(game);
    temp.write(publishTargetsPath().lexically_relative(temp.path()).string(),
               R"({"proj/game": 5, "proj/other": 6, "/games/a": 1})");
    // The relative keys are resolved against the working folder, so it must be the one that holds
    // proj.
    orvane::testing::WorkingFolder inProjects(projects.path());
    EXPECT_EQ(loadPublishTargets(game), 5);
    // The same folder written with a dot and a trailing slash must lead to the same entry.
    EXPECT_EQ(loadPublishTargets(game / "." / ""), 5);
    EXPECT_EQ(loadPublishTargets(projects.path() / "proj" / "missing"), 0);
    savePublishTargets(game, 12);
    // "proj/game" has given way to the absolute name. The other entries keep their numbers as
    // written, 1 and 6, while the new one is saved as 12.0.
    EXPECT_EQ(readFile(publishTargetsPath()),
              fmt::format("{{\n  \"/games/a\": 1,\n  \"{}\": 12.0,\n  \"proj/other\": 6\n}}", game.string()));
}

TEST(FixedBuffers, TextsAreCutToTheBuffer) {
    char buffer[8];
    // Filled with x so that bytes the copy leaves untouched would show.
    std::memset(buffer, 'x', sizeof buffer);
    copyToBuffer(buffer, sizeof buffer, "abc");
    EXPECT_EQ(std::string(buffer), "abc");
    // Three letters were copied, yet the last byte is 0: the rest of the buffer is cleared, so
    // nothing of a longer earlier text remains.
    EXPECT_EQ(buffer[7], 0);
    copyToBuffer(buffer, sizeof buffer, "abcdefghijk");
    // Eleven letters into eight bytes: seven are kept and the eighth is the terminator.
    EXPECT_EQ(std::string(buffer), "abcdefg");
}

// End to end: the example game published to the fake hub as a self-hosted game, then the real
// server started the way the window tells the user to, with the key in its environment.
TEST_F(PublishWindowTest, PublishedExampleIsServedByTheServerWithTheKeyFromTheEnvironment) {
    signIn();
    window.selfHosted = true;
    publish();
    publish();  // version 2
    ASSERT_EQ(window.message, "Published version 2.");
    window.finishTask();
    frame();
    window.newServerKey();
    window.finishTask();
    ASSERT_FALSE(window.serverKey.empty());

    const std::uint16_t port = orvane::testing::freeUdpPort();
    orvane::testing::ServerProcess server(ORVANE_SERVER_PROGRAM,
                                          {"--hub", hub.url(), "--port", std::to_string(port), "--cache",
                                           (temp.path() / "cache").string()},
                                          {"ORVANE_GAME_KEY=" + window.serverKey});
    // The name comes from the project folder and the version from the second publish, so this line
    // shows that the server got both from the hub.
    const std::string serving = fmt::format(
        "[info] Serving My Game (version 2) on UDP port {} for the hub at {} (Ctrl+C to stop)", port, hub.url());
    ASSERT_TRUE(server.waitForLine(serving)) << [&] {
        std::string all;
        for (const auto& line : server.lines()) all += line + "\n";
        return all;
    }();
    const auto servers = hub.servers();
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0].version, 2);
    // The server registered itself using the key the window had shown, passed only through its
    // environment.
    EXPECT_EQ(servers[0].credentials, "GameKey " + window.serverKey);
}

}  // namespace
}  // namespace orvane::editor
