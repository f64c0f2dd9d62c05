// The accessory upload window against the fake hub: the accessory file and the sale, hub answers
// without an asset id, 401, a failed sale, and what opening the window for an accessory keeps.

#include "editor/components/hub/accessory_upload_window.h"

#include <gtest/gtest.h>

#include <cstring>

#include "editor/components/hub/publish_window.h"
#include "engine/core/humanoid.h"
#include "engine/core/part.h"
#include "engine/core/tests/tree_test_util.h"
#include "engine/files/accessory.h"
#include "engine/files/tests/temp_folder.h"
#include "tests/fakehub/fake_hub.h"
#include "tests/fakehub/scoped_env.h"
#include "tests/fakehub/store_endpoints.h"
#include "tests/support/imgui_headless.h"

namespace orvane::editor {
namespace {

using json = nlohmann::json;
using orvane::testing::TempFolder;

// A character dummy wearing a hat of parts on its head.
struct Dummy {
    std::shared_ptr<Model> model = std::make_shared<Model>();
    std::shared_ptr<Part> root = add<Part>(model, "HumanoidRootPart");
    std::shared_ptr<Humanoid> humanoid = add<Humanoid>(model, "Humanoid");
    std::shared_ptr<Accessory> hat = add<Accessory>(model, "Top Hat");

    std::shared_ptr<Part> addPart(const std::string& name) {
        auto part = add<Part>(hat, name);
        part->setPosition({0, 4.5f, 0});
        part->setSize({1, 1, 1});
        return part;
    }
};

class AccessoryUploadTest : public ::testing::Test {
protected:
    AccessoryUploadTest() : dataHome("LOCALAPPDATA", (temp.path() / "data").string()) {
        std::filesystem::create_directories(temp.path() / "data");
        hub.addUser("maker-token", "maker");
        addStoreEndpoints(hub, store);
        saveHubSession({hub.url(), "maker-token", "maker", 7});
        dummy.addPart("Brim");
        dummy.addPart("Crown");
    }

    void frame() {
        ui.frame([&] { window.draw([&] { ++publishOpened; }); });
    }

    // Opens the window for the hat and uploads its file as the form stands.
    void upload() {
        window.openFor(dummy.hat);
        frame();
        std::string error;
        const auto model = buildAccessory(*dummy.hat, error);
        ASSERT_TRUE(model) << error;
        window.upload(writeAccessory(*model));
        ASSERT_TRUE(window.busy());
        window.finishTask();
        frame();
    }

    TempFolder temp;
    test::ScopedEnv dataHome;
    test::FakeHub hub;
    std::shared_ptr<test::FakeStore> store = std::make_shared<test::FakeStore>();
    test::HeadlessImGui ui;
    Dummy dummy;
    AccessoryUploadWindow window;
    int publishOpened = 0;
};

TEST_F(AccessoryUploadTest, UploadsTheAccessoryFileAndPutsItOnSale) {
    window.price = 40;
    upload();
    EXPECT_EQ(window.error, "");
    ASSERT_FALSE(window.reference.empty());
    EXPECT_TRUE(window.uploadedOnSale);

    // The asset is the accessory file of both parts, named after the accessory.
    const auto uploads = hub.requestsTo("POST", "/api/assets");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].target, "/api/assets?type=model&name=Top%20Hat");
    EXPECT_EQ(uploads[0].authorization, "Bearer maker-token");
    EXPECT_EQ(uploads[0].contentType, "application/octet-stream");
    std::string error;
    const auto model = readAccessory(uploads[0].body, error);
    ASSERT_TRUE(model) << error;
    EXPECT_EQ(model->parts.size(), 2u);
    EXPECT_EQ(model->bodyPart, BodyPart::Head);

    // The item sells that asset at the price, as an integer id.
    const auto sales = hub.requestsTo("POST", "/api/items");
    ASSERT_EQ(sales.size(), 1u);
    const json body = json::parse(sales[0].body);
    EXPECT_EQ(body["type"], "accessory");
    EXPECT_EQ(body["name"], "Top Hat");
    EXPECT_EQ(body["price"], 40);
    ASSERT_TRUE(body["assetId"].is_number_integer());
    EXPECT_EQ(window.reference, "asset://" + std::to_string(body["assetId"].get<std::uint64_t>()));
    hub.withState([&](test::FakeHubState&) {
        ASSERT_EQ(store->items.size(), 1u);
        EXPECT_EQ(store->items[0]["model"], window.reference);
        EXPECT_EQ(store->items[0]["price"], 40);
    });
}

TEST_F(AccessoryUploadTest, WithoutTheSaleOnlyTheAssetIsUploaded) {
    window.onSale = false;
    EXPECT_TRUE(window.itemBody().is_null());
    upload();
    EXPECT_EQ(window.error, "");
    EXPECT_FALSE(window.reference.empty());
    EXPECT_FALSE(window.uploadedOnSale);
    EXPECT_EQ(hub.requestCount("/api/items"), 0u);
}

// A 2xx answer that names no asset is a failure, and nothing goes on sale under asset id 0.
TEST_F(AccessoryUploadTest, AnswersWithoutAnAssetIdFailAndSellNothing) {
    struct Case {
        const char* name;
        test::ScriptedReply reply;
        const char* error;
    };
    const Case cases[] = {
        {"no id", {200, json::object()}, "The hub did not say which asset it made."},
        {"id 0", {200, {{"id", 0}}}, "The hub did not say which asset it made."},
        {"negative id", {201, {{"id", -4}}}, "The hub did not say which asset it made."},
        {"id below one", {200, {{"id", 0.5}}}, "The hub did not say which asset it made."},
        {"not an object", {200, json::array({1, 2})}, "The hub did not say which asset it made."},
        {"empty body", {200, nullptr}, "The hub did not say which asset it made."},
        {"text id", {200, {{"id", "12"}}}, "The hub's answer could not be read."},
        {"not JSON", {200, json(), std::string("{nonsense")}, "The hub did not say which asset it made."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub.queueReply("POST", "/api/assets", c.reply);
        upload();
        EXPECT_EQ(window.error, c.error);
        EXPECT_EQ(window.reference, "");
        EXPECT_FALSE(window.uploadedOnSale);
    }
    EXPECT_EQ(hub.requestCount("/api/items"), 0u);

    // A fractional id is cut to a whole number, as the hub's ids are.
    hub.queueReply("POST", "/api/assets", {200, {{"id", 31.0}}});
    upload();
    EXPECT_EQ(window.reference, "asset://31");
}

TEST_F(AccessoryUploadTest, FailuresKeepWhatWasUploaded) {
    // 401: the user signs in again in the publish window; the stored session is left alone.
    hub.queueReply("POST", "/api/assets", {401, {{"error", "Sign in first"}}});
    upload();
    EXPECT_EQ(window.error, "Sign in again (File > Publish to Hub)");
    EXPECT_EQ(window.reference, "");
    EXPECT_TRUE(loadHubSession());

    // Another refusal shows the hub's text.
    hub.queueReply("POST", "/api/assets", {429, {{"error", "No uploads left today"}}});
    upload();
    EXPECT_EQ(window.error, "No uploads left today");

    // The asset is uploaded but the sale is refused: both lines, so the reference is not lost.
    store->itemsLeftToday = 0;
    upload();
    EXPECT_EQ(window.error, "Uploaded, but not put on sale: No more items today");
    EXPECT_FALSE(window.reference.empty());
    EXPECT_FALSE(window.uploadedOnSale);

    // The hub cannot be reached.
    window.refreshSession(HubSession{"http://127.0.0.1:1", "maker-token", "maker", 7});
    upload();
    EXPECT_TRUE(window.error.starts_with("Could not reach the hub")) << window.error;
}

TEST_F(AccessoryUploadTest, SignedOutTheWindowSendsTheUserToThePublishWindow) {
    forgetHubSession("maker-token");
    window.openFor(dummy.hat);
    frame();
    EXPECT_TRUE(window.sessionRead);
    EXPECT_FALSE(window.session);
    window.upload("{}");
    EXPECT_FALSE(window.busy());

    // The editor's hub refresh hands over a new session; the file is not read again per frame.
    window.refreshSession(HubSession{hub.url(), "maker-token", "maker", 7});
    frame();
    EXPECT_TRUE(window.session);
    forgetHubSession("maker-token");
    frame();
    EXPECT_TRUE(window.session);
}

TEST_F(AccessoryUploadTest, OpeningKeepsOrResetsTheForm) {
    window.openFor(dummy.hat);
    EXPECT_TRUE(window.open);
    EXPECT_TRUE(window.focusRequest);
    frame();
    EXPECT_FALSE(window.focusRequest);
    EXPECT_STREQ(window.name, "Top Hat");

    // The same accessory again keeps what was typed and the last result.
    std::strcpy(window.name, "Tall Hat");
    std::strcpy(window.description, "Very tall");
    window.reference = "asset://3";
    window.onSale = false;
    window.price = 70;
    window.openFor(dummy.hat);
    EXPECT_STREQ(window.name, "Tall Hat");
    EXPECT_STREQ(window.description, "Very tall");
    EXPECT_EQ(window.reference, "asset://3");

    // Another one starts afresh but keeps the sale settings. A long name is cut to 50 bytes on a
    // character boundary.
    auto other = add<Accessory>(dummy.model, std::string(49, 'x') + "\xC3\xA9" + "tail");
    window.openFor(other);
    EXPECT_EQ(std::string(window.name), std::string(49, 'x'));
    EXPECT_STREQ(window.description, "");
    EXPECT_EQ(window.reference, "");
    EXPECT_FALSE(window.onSale);
    EXPECT_EQ(window.price, 70);

    // An accessory deleted meanwhile: the window stays open and says so.
    window.openFor(dummy.hat);
    dummy.hat->setParent(nullptr);
    dummy.hat.reset();
    frame();
    EXPECT_TRUE(window.open);
    EXPECT_TRUE(window.accessory.expired());
}

TEST(AccessorySale, PriceAndShare) {
    const std::pair<std::int32_t, std::int32_t> shares[] = {{25, 21}, {1, 0}, {0, 0}, {100, 85}, {10000, 8500}};
    for (const auto& [price, share] : shares) EXPECT_EQ(sellerShare(price), share) << price;

    test::HeadlessImGui ui;
    AccessoryUploadWindow window;
    auto hat = std::make_shared<Accessory>();
    window.refreshSession(HubSession{"http://127.0.0.1:1", "t", "maker", 1});
    window.openFor(hat);
    for (const auto& [typed, kept] : {std::pair{20000, 10000}, {-5, 0}, {35, 35}}) {
        window.price = typed;
        ui.frame([&] { window.draw({}); });
        EXPECT_EQ(window.price, kept);
        EXPECT_EQ(window.itemBody()["price"], kept);
    }
}

}  // namespace
}  // namespace orvane::editor
