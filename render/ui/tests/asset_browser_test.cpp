/*
 * Drives the asset browser through drawn frames and HTTP requests to a fake hub, then checks its
 * state, the clipboard and the requests the hub recorded. A test prepares the hub, stores a
 * session, and lets drawn frames pick it up, start a request and take in the answer; settle() runs
 * this loop to rest. Clicks are placed by scanning the panel for a hovered widget ID. Where a race
 * has to be exact, tests skip drawing and call load(), reset() and poll() themselves, and the size
 * and parsing cases call the static fetchPage() and sendUpload() directly.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <httplib.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "engine/files/tests/temp_folder.h"
#include "hub/hub_session.h"
#include "render/ui/asset_browser.h"
#include "tests/fakehub/fake_hub.h"
#include "tests/fakehub/scoped_env.h"
#include "tests/support/imgui_headless.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using Asset = AssetBrowser::Asset;
using testing::TempFolder;

// Shared by the hub's user table and the stored session: the two must agree, or requests are
// answered as unauthorised.
constexpr const char* kToken = "token-ada";

// A hub with a signed-in user, her stored session in a private per-user folder, and the browser
// drawn in a panel window of a headless Dear ImGui context.
struct BrowserTest : ::testing::Test {
    test::FakeHub hub;
    TempFolder home;
    // Members are built in declaration order and this one reads the folder's path, so home has to
    // stand before env.
    test::ScopedEnv env{"LOCALAPPDATA", home.path().string()};
    test::HeadlessImGui ui{{800, 600, 0.25f}};  // a quarter second a frame: session re-reads come soon
    AssetBrowser browser;
    int signIns = 0;
    std::vector<std::string> used;

    BrowserTest() { hub.addUser(kToken, "Ada"); }

    // Writes the stored session and nothing else; the browser finds it on a later drawn frame.
    void signIn() { saveHubSession({hub.url(), kToken, "Ada", 1}); }

    void addAsset(std::uint64_t id, const std::string& type, const std::string& name, const std::string& owner = "Ada") {
        test::HubAsset asset;
        asset.type = type;
        asset.extension = type == "image" ? "png" : type == "sound" ? "wav" : "json";
        // The bytes vary with the name, while the dimensions and length are the same for every
        // type, so a sound has a width too and an image has seconds.
        asset.bytes = "bytes of " + name;
        asset.owner = owner;
        asset.name = name;
        asset.width = 64;
        asset.height = 32;
        asset.seconds = 1.25;
        hub.addAsset(id, asset);
    }

    void drawPanel() {
        // The panel covers the whole 800 by 600 display and cannot be moved, so the coordinates
        // tried by click() reach all of it.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(800, 600));
        ImGui::Begin("Assets", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
        // Every call records the name, so used.back() is the asset last passed to the callback.
        browser.draw(nullptr, nullptr, [this](const Asset& a) { ImGui::Text("use %s", a.name.c_str()); used.push_back(a.name); },
                     [this] { ++signIns; });
        ImGui::End();
    }
    std::function<void()> drawer() {
        return [this] { drawPanel(); };
    }

    // Frames until no request runs (and at least one frame).
    void settle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // A frame comes before the check because drawing is what notices a session and starts its
        // load. A session without a loaded list counts as unfinished even while nothing is busy,
        // which covers the gap between sign-in and request. The deadline ends the wait after ten
        // seconds and leaves the verdict to the test's own expectations.
        do {
            ui.frame(drawer());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while ((browser.busy() || (browser.session && !browser.loaded)) && std::chrono::steady_clock::now() < deadline);
        ui.frame(drawer());
    }

    // The id of a widget labelled label in the panel window, or in its list region.
    ImGuiID idIn(const char* windowPart, const char* label) {
        // Dear ImGui hashes a label with its window's ID as the seed, so the same hash done here
        // gives the widget's ID. A child window's full name also holds its parent's name and a
        // suffix, hence the substring search for names starting with ##; other windows must match
        // exactly. A window is in this list only once it has been drawn.
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            const std::string name = w->Name;
            const bool child = std::string_view(windowPart).starts_with("##");
            if (child ? name.find(windowPart) != std::string::npos : name == windowPart) return ImHashStr(label, 0, w->ID);
        }
        return 0;
    }
    // A tab's ID is seeded by its tab bar, not by the window, so the bar's ID is worked out first.
    ImGuiID tabId(const char* label) { return ImHashStr(label, 0, idIn("Assets", "##types")); }

    // Moves the mouse over the panel until the widget is hovered, then clicks it. False when no
    // hoverable widget has the id (also when it is disabled).
    bool click(ImGuiID id) {
        // A complete miss costs 100 rows by 67 columns, or 6700 frames. Those frames run the
        // browser too, so session re-reads and polling go on during the search. A widget has to
        // span about 12 by 6 pixels to be sure of being met.
        for (float y = 4; y < 600; y += 6) {
            for (float x = 4; x < 800; x += 12) {
                ui.mouseMove(x, y);
                ui.frame(drawer());
                if (ImGui::GetCurrentContext()->HoveredId == id) {
                    ui.click(x, y, drawer());
                    return true;
                }
            }
        }
        return false;
    }

    // Names of the loaded list in its own order, including rows the filter hides.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Asset& a : browser.assets) out.push_back(a.name);
        return out;
    }
};

TEST(AssetNames, CutAtCharacterBoundariesAndFilteredByAsciiCase) {
    EXPECT_EQ(cutUtf8("short", 100), "short");
    EXPECT_EQ(cutUtf8(std::string(150, 'a'), 100), std::string(100, 'a'));
    // "é" is two bytes: 99 a's and an é would end at byte 101, so the é goes.
    EXPECT_EQ(cutUtf8(std::string(99, 'a') + "\xC3\xA9", 100), std::string(99, 'a'));
    // 98 + 2 bytes is exactly 100, so the é stays. The four-byte character in the next case would
    // end at 102 and goes whole, leaving 98.
    EXPECT_EQ(cutUtf8(std::string(98, 'a') + "\xC3\xA9", 100), std::string(98, 'a') + "\xC3\xA9");
    EXPECT_EQ(cutUtf8(std::string(98, 'a') + "\xF0\x9F\x98\x80", 100), std::string(98, 'a'));

    struct Case {
        const char* name;
        const char* filter;
        bool matches;
    };
    // Folding covers ASCII letters: T finds the t in the middle of Été, while é is matched by its
    // bytes at the end.
    for (const Case& c : {Case{"Big Tree", "", true}, Case{"Big Tree", "tree", true}, Case{"Big Tree", "BIG t", true},
                          Case{"Big Tree", "trees", false}, Case{"\xC3\x89t\xC3\xA9", "\xC3\xA9", true},
                          Case{"\xC3\x89t\xC3\xA9", "T\xC3\xA9", true}, Case{"ab", "abc", false}}) {
        EXPECT_EQ(assetNameMatches(c.name, c.filter), c.matches) << c.name << " / " << c.filter;
    }
}

TEST_F(BrowserTest, SignedOutShowsTheIntroAndPicksUpASignInMadeElsewhere) {
    ui.settle(drawer());
    EXPECT_FALSE(browser.session);
    // Without a session there is no token to send, so drawing alone must not reach the hub.
    EXPECT_EQ(hub.requestCount("/api/me/assets"), 0u);
    ASSERT_TRUE(click(idIn("Assets", "Sign in...")));
    EXPECT_EQ(signIns, 1);

    signIn();  // another program signs in
    // Six frames of a quarter second make 1.5 seconds of interface time, enough for one re-read.
    for (int i = 0; i < 6 && !browser.session; ++i) ui.frame(drawer());  // re-read at most once a second
    ASSERT_TRUE(browser.session);
    EXPECT_EQ(browser.session->name, "Ada");
    settle();
    EXPECT_EQ(hub.requestCount("/api/me/assets"), 1u);
    EXPECT_EQ(browser.uploadsLeftToday, 10);
}

TEST_F(BrowserTest, PagesTabsAndShowMore) {
    hub.withState([](test::FakeHubState& s) { s.assetPageSize = 2; });
    // Newest first and two a page, Ada's images split into 5 and 4, then 3 and 2, then 1. Asset 7
    // has the highest ID and would lead the list if other owners' assets were let in.
    for (std::uint64_t id = 1; id <= 5; ++id) addAsset(id, "image", fmt::format("pic{}", id));
    addAsset(6, "sound", "boom");
    addAsset(7, "image", "theirs", "Bea");
    signIn();
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{"pic5", "pic4"}));
    EXPECT_TRUE(browser.more);

    ASSERT_TRUE(click(idIn("##list", "Show more")));
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{"pic5", "pic4", "pic3", "pic2"}));
    EXPECT_EQ(browser.page, 2);

    ASSERT_TRUE(click(tabId("Sounds")));
    settle();
    EXPECT_EQ(browser.type, "sound");
    EXPECT_EQ(names(), std::vector<std::string>{"boom"});
    EXPECT_FALSE(browser.more);
    // This is a copy, so its size can be compared after the next tab switch to prove that the
    // switch made exactly one request.
    const auto requests = hub.requests();
    EXPECT_EQ(requests.back().target, "/api/me/assets?type=sound&page=1");

    ASSERT_TRUE(click(tabId("Accessories")));
    settle();
    EXPECT_TRUE(browser.assets.empty());
    EXPECT_EQ(requests.size() + 1, hub.requests().size());

    // A page of images that arrives after the user switched away is dropped.
    std::promise<AssetBrowser::Outcome> late;
    // The promise is fulfilled before poll() runs, so the answer is ready at once and no timing is
    // involved. Its type is image while the browser shows accessories, and the checks fail if its
    // asset, its more flag or its page number gets through.
    AssetBrowser::Outcome page3;
    page3.type = "image";
    page3.page = 3;
    page3.assets = std::vector<Asset>{readAsset(nlohmann::json{{"id", 1}, {"name", "pic1"}})};
    page3.more = true;
    late.set_value(page3);
    browser.task = {late.get_future(), 1};  // the browser's one session generation
    browser.poll();
    EXPECT_TRUE(browser.assets.empty());
    EXPECT_FALSE(browser.more);
    EXPECT_EQ(browser.page, 1);
}

TEST_F(BrowserTest, UploadsGoFirstAndShowMoreNeverRepeatsAnAsset) {
    hub.withState([](test::FakeHubState& s) { s.assetPageSize = 2; });
    for (std::uint64_t id = 1; id <= 4; ++id) addAsset(id, "image", fmt::format("pic{}", id));
    signIn();
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{"pic4", "pic3"}));

    TempFolder files;
    const fs::path file = files.write("Sunset.png", "png bytes");
    browser.pickFile = [&](SDL_Window*, std::string_view title, std::string_view filterName, std::string_view patterns) {
        EXPECT_EQ(title, "Upload an image");
        EXPECT_EQ(filterName, "Images (PNG, JPEG)");
        EXPECT_EQ(patterns, "*.png;*.jpg;*.jpeg");
        return std::optional<fs::path>(file);
    };
    ASSERT_TRUE(click(idIn("Assets", "Upload image...")));
    EXPECT_EQ(browser.busyText, "Uploading Sunset... the hub checks it first");
    settle();
    // Three rows with a page size of two: the new asset is put in front of those already loaded.
    // Its ID is 5 because the hub held 1 to 4.
    EXPECT_EQ(names(), (std::vector<std::string>{"Sunset", "pic4", "pic3"}));
    EXPECT_EQ(browser.selectedId, 5u);
    EXPECT_EQ(browser.notice, "Uploaded Sunset as asset://5 (copied)");
    EXPECT_STREQ(ImGui::GetClipboardText(), "asset://5");
    EXPECT_EQ(browser.uploadsLeftToday, 9);
    // The upload is still the last request, so the list and the count, down from 10 to 9, changed
    // without a reload.
    const auto uploads = hub.requests();
    EXPECT_EQ(uploads.back().target, "/api/assets?type=image&name=Sunset");
    EXPECT_EQ(uploads.back().body, "png bytes");

    // The hub's page 2 now starts with pic3, which is listed already.
    ASSERT_TRUE(click(idIn("##list", "Show more")));
    settle();
    // The hub's order is now 5, 4, 3, 2, 1, so page 2 holds pic3 and pic2, and only pic2 is new.
    EXPECT_EQ(names(), (std::vector<std::string>{"Sunset", "pic4", "pic3", "pic2"}));

    // Copy ID of the selection.
    browser.selectedId = 4;
    ASSERT_TRUE(click(idIn("Assets", "Copy ID")));
    EXPECT_EQ(browser.notice, "Copied asset://4");
    EXPECT_STREQ(ImGui::GetClipboardText(), "asset://4");
    EXPECT_EQ(used.back(), "pic4");
}

TEST_F(BrowserTest, UploadingASoundOnTheImagesTabSelectsButDoesNotList) {
    signIn();
    settle();
    TempFolder files;
    browser.type = "sound";  // as if picked from the sounds tab, then the images tab came back
    // No frame runs between the upload and the change of type below, so the answer is taken in
    // while the type is image. The asset is still selected and its ID copied, but it must not
    // appear among the images.
    browser.upload(files.write("boom.wav", "RIFF"));
    browser.type = "image";
    settle();
    EXPECT_TRUE(browser.assets.empty());
    EXPECT_EQ(browser.selectedId, 1u);
    EXPECT_STREQ(ImGui::GetClipboardText(), "asset://1");
    EXPECT_EQ(browser.notice, "Uploaded boom as asset://1 (copied)");
}

TEST_F(BrowserTest, NoUploadsLeftDisablesUploadAndRefreshUntilTheHubAllowsMore) {
    // The allowance reaches the browser with the list answer, so it is set before the first load.
    hub.withState([](test::FakeHubState& s) { s.uploadsLeft["Ada"] = 0; });
    signIn();
    settle();
    EXPECT_EQ(browser.uploadsLeftToday, 0);
    // The picker returns no file, so this counter, not an upload, is what tells of a click that
    // got through.
    int picks = 0;
    browser.pickFile = [&](SDL_Window*, std::string_view, std::string_view, std::string_view) {
        ++picks;
        return std::optional<fs::path>();
    };
    click(idIn("Assets", "Upload image..."));  // disabled: found or not, nothing happens
    click(idIn("Assets", "Refresh"));
    EXPECT_EQ(picks, 0);
    EXPECT_EQ(hub.requestCount("/api/me/assets"), 1u);

    // Switching tabs still reloads, and the answer enables them again.
    hub.withState([](test::FakeHubState& s) { s.uploadsLeft["Ada"] = 3; });
    ASSERT_TRUE(click(tabId("Sounds")));
    settle();
    EXPECT_EQ(browser.uploadsLeftToday, 3);
    EXPECT_TRUE(click(idIn("Assets", "Refresh")));
    settle();
    // The first load, the tab switch and this refresh make three; the click on the disabled button
    // added none.
    EXPECT_EQ(hub.requestCount("/api/me/assets"), 3u);
}

TEST_F(BrowserTest, FilterHidesRowsButKeepsTheSelection) {
    addAsset(1, "image", "Red Tree");
    addAsset(2, "image", "blue sky");
    signIn();
    settle();
    browser.selectedId = 2;
    // Filled in directly instead of typed. shownAssets() then leaves the hidden row out, while
    // selectedAsset() still finds ID 2 in the full list.
    std::snprintf(browser.filter, sizeof browser.filter, "TREE");
    ui.frame(drawer());
    ASSERT_EQ(browser.shownAssets().size(), 1u);
    EXPECT_EQ(browser.shownAssets()[0]->name, "Red Tree");
    EXPECT_EQ(browser.selectedId, 2u);
    ASSERT_NE(browser.selectedAsset(), nullptr);
    EXPECT_EQ(browser.selectedAsset()->name, "blue sky");
}

TEST_F(BrowserTest, UnauthorisedAnswerSignsOutAndForgetsTheStoredSession) {
    // Runs one request to its end without drawing. Frames would also re-read the stored session,
    // and the browser could be signed in again before its signed-out state is checked.
    const auto answer401 = [this] {
        browser.load(true);
        browser.task.future.wait();
        browser.poll();
    };
    signIn();
    settle();
    ASSERT_TRUE(browser.session);
    hub.withState([](test::FakeHubState& s) { s.userTokens.clear(); });  // the hub ends the session
    answer401();
    EXPECT_FALSE(browser.session);
    EXPECT_EQ(browser.error, "Signed out: sign in again");
    EXPECT_FALSE(loadHubSession());
    EXPECT_FALSE(browser.loaded);
    EXPECT_TRUE(browser.assets.empty());
    // -1 stands for a count that is not known, unlike 0, which disables uploading.
    EXPECT_EQ(browser.uploadsLeftToday, -1);

    // Signed in again; meanwhile another program signs in anew. The 401 for the old token leaves
    // the newer stored session alone, and the browser takes it up.
    hub.addUser(kToken, "Ada");
    signIn();
    for (int i = 0; i < 6 && !browser.session; ++i) ui.frame(drawer());  // re-read at most once a second
    settle();
    ASSERT_TRUE(browser.session);
    saveHubSession({hub.url(), "newer", "Ada", 1});
    hub.withState([](test::FakeHubState& s) { s.userTokens.erase(kToken); });
    // Registered before any further frame is drawn, since the browser uses this token as soon as
    // it takes up the stored session.
    hub.addUser("newer", "Ada");
    answer401();
    EXPECT_FALSE(browser.session);
    EXPECT_EQ(loadHubSession()->token, "newer");
    for (int i = 0; i < 6 && !browser.session; ++i) ui.frame(drawer());
    settle();
    ASSERT_TRUE(browser.session);
    EXPECT_EQ(browser.session->token, "newer");
    EXPECT_EQ(browser.error, "");
}

TEST_F(BrowserTest, AnswerForASessionSignedOutMeanwhileIsDropped) {
    addAsset(1, "image", "Ada's picture");
    signIn();
    settle();
    ASSERT_EQ(browser.assets.size(), 1u);
    // A request runs when the user signs out, and the hub ends that token; she signs in as Bea.
    hub.withState([](test::FakeHubState& s) { s.userTokens.clear(); });
    // The order builds the race: the request leaves with Ada's ended token, reset() drops her
    // session before the answer is taken in, and Bea's session is set by hand so that no frame can
    // poll early. The waiting answer is a 401. Applied to Bea, it would clear her session in the
    // browser and in the store, so both are checked after poll().
    browser.load(true);
    browser.reset();
    hub.addUser("token-bea", "Bea");
    saveHubSession({hub.url(), "token-bea", "Bea", 2});
    browser.session = loadHubSession();
    browser.task.future.wait();
    browser.poll();
    ASSERT_TRUE(browser.session);
    EXPECT_EQ(browser.session->token, "token-bea");
    EXPECT_EQ(loadHubSession()->token, "token-bea");
    EXPECT_EQ(browser.error, "");
    settle();
    EXPECT_TRUE(browser.assets.empty());  // Bea has none; Ada's list never shows
    EXPECT_TRUE(browser.session);
}

TEST_F(BrowserTest, UploadLimitsAndNames) {
    signIn();
    settle();
    // A client made from the signed-in session lets the static functions run on this thread
    // without changing the browser's state.
    const HubClient client = browser.client();
    TempFolder files;
    const std::size_t requestsBefore = hub.requests().size();

    const fs::path tooBig = files.write("big.png", "");
    // Resizing gives the length without writing any data. One byte over the limit is refused here,
    // and exactly the limit is accepted further down.
    fs::resize_file(tooBig, kMaxUploadBytes + 1);
    EXPECT_EQ(AssetBrowser::sendUpload(client, "image", "big", tooBig).error, "Uploads are limited to 20 MB");
    // An empty file gets the same message as one that is missing.
    EXPECT_EQ(AssetBrowser::sendUpload(client, "image", "e", files.write("empty.png", "")).error, "Could not read empty.png");
    EXPECT_EQ(AssetBrowser::sendUpload(client, "image", "m", files.path() / "missing.png").error,
              "Could not read missing.png");
    EXPECT_EQ(hub.requests().size(), requestsBefore);  // refused before any request

    const fs::path exact = files.write("exact.png", "");
    fs::resize_file(exact, kMaxUploadBytes);
    const AssetBrowser::Outcome sent = AssetBrowser::sendUpload(client, "image", "exact", exact);
    EXPECT_EQ(sent.error, "");
    ASSERT_TRUE(sent.uploaded);
    EXPECT_EQ(hub.requests().back().body.size(), kMaxUploadBytes);

    // Names: the stem, cut to 100 bytes at a character boundary, else "Untitled".
    browser.upload(files.write(".png", "x"));
    settle();
    EXPECT_EQ(hub.requests().back().target, "/api/assets?type=image&name=Untitled");
    browser.upload(files.write(std::string(99, 'a') + "\xC3\xA9.png", "x"));
    settle();
    EXPECT_EQ(hub.requests().back().target, "/api/assets?type=image&name=" + std::string(99, 'a'));
}

TEST_F(BrowserTest, BadAnswersBecomeSentencesNotCrashes) {
    signIn();
    settle();
    const HubClient client = browser.client();
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string error;
    };
    const std::string unreadable = "The hub sent an asset list that cannot be read";
    for (const Case& c : std::vector<Case>{
             {"not an object", 200, "[1, 2]", unreadable},
             {"not JSON", 200, "<html>", unreadable},
             {"more as text", 200, R"({"assets": [], "more": "yes"})", unreadable},
             {"server error", 500, R"({"error": "The hub is down"})", "The hub is down"},
         }) {
        // Each pass replaces the route's handler. It can refer to c because fetchPage() returns
        // with its answer within the same pass, and the route is replaced again before the next
        // fetch.
        hub.on("GET", "/api/me/assets", [&c](test::FakeHubState&, const test::HubCall&, httplib::Response& r) {
            r.status = c.status;
            r.set_content(c.body, "application/json");
        });
        const AssetBrowser::Outcome outcome = AssetBrowser::fetchPage(client, "image", 1);
        EXPECT_EQ(outcome.error, c.error) << c.name;
        // An absent list marks a failure, whereas a present but empty one, as further down, is a
        // valid answer.
        EXPECT_FALSE(outcome.assets) << c.name;
        EXPECT_EQ(outcome.uploadsLeftToday, -1) << c.name;
    }

    // Odd but readable answers: missing members take their defaults, odd elements are skipped (an
    // entry without an id, or whose removal flag is not a boolean, too), a huge page is cut.
    nlohmann::json huge = {{"assets", nlohmann::json::array()}, {"uploadsLeftToday", 1e300}};
    for (int i = 0; i < 5000; ++i) huge["assets"].push_back({{"id", i + 1}, {"name", "x"}});
    huge["assets"].insert(huge["assets"].begin(), {{"id", 9}, {"removed", 1}});
    huge["assets"].insert(huge["assets"].begin(), {{"name", "no id"}});
    huge["assets"].push_back(17);
    hub.on("GET", "/api/me/assets", [&huge](test::FakeHubState&, const test::HubCall&, httplib::Response& r) {
        test::replyJson(r, 200, huge);
    });
    AssetBrowser::Outcome big = AssetBrowser::fetchPage(client, "image", 1);
    EXPECT_EQ(big.error, "");
    ASSERT_TRUE(big.assets);
    EXPECT_EQ(big.assets->size(), kMaxAssetsPerPage);
    // ID 1 in front shows that the odd entries placed before it were skipped.
    EXPECT_EQ(big.assets->front().id, 1u);
    // The answer has no such member, so the flag is false even though entries were cut.
    EXPECT_FALSE(big.more);
    // 1e300 does not fit in 32 bits and is held at the largest value; a plain conversion would be
    // undefined behaviour.
    EXPECT_EQ(big.uploadsLeftToday, INT32_MAX);

    hub.on("GET", "/api/me/assets", [](test::FakeHubState&, const test::HubCall&, httplib::Response& r) {
        test::replyJson(r, 200, nlohmann::json::object());
    });
    const AssetBrowser::Outcome empty = AssetBrowser::fetchPage(client, "image", 1);
    ASSERT_TRUE(empty.assets);
    EXPECT_TRUE(empty.assets->empty());
    // A readable answer without a count gives 0, where a failed one leaves -1.
    EXPECT_EQ(empty.uploadsLeftToday, 0);

    // A 401 while a page loads signs out; an unreadable upload answer is a sentence too.
    hub.on("GET", "/api/me/assets", [](test::FakeHubState&, const test::HubCall&, httplib::Response& r) {
        test::replyError(r, 401, "no");
    });
    // fetchPage() reports the 401 in its outcome; the browser's own session changes when poll()
    // takes such an outcome in.
    EXPECT_TRUE(AssetBrowser::fetchPage(client, "image", 2).signedOut);
    hub.on("POST", "/api/assets", [](test::FakeHubState&, const test::HubCall&, httplib::Response& r) {
        // A bare string is valid JSON, so parsing succeeds and the answer has to be refused for
        // its shape.
        r.status = 200;
        r.set_content("\"done\"", "application/json");
    });
    TempFolder files;
    EXPECT_EQ(AssetBrowser::sendUpload(client, "image", "x", files.write("x.png", "x")).error,
              "The hub's answer to the upload cannot be read");
}

}  // namespace
}  // namespace orvane
