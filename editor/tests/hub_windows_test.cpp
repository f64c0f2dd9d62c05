// The editor's hub windows inside the editor, against the fake hub: an accessory built on the
// inserted character dummy is uploaded and put on sale from its Properties.

#include <imgui.h>
#include <imgui_internal.h>

#include "editor/tests/editor_fixture.h"
#include "engine/core/datamodel.h"
#include "engine/core/humanoid.h"
#include "engine/core/part.h"
#include "engine/files/accessory.h"
#include "tests/fakehub/fake_hub.h"
#include "tests/fakehub/store_endpoints.h"

namespace orvane::editor::testing {
namespace {

using json = nlohmann::json;

class HubWindowsTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        hub.addUser("maker-token", "maker");
        test::addStoreEndpoints(hub, store);
        saveHubSession({hub.url(), "maker-token", "maker", 7});
        // The editor's regular hub refresh reads the stored session.
        editor->refreshHub(5);
    }

    void draw() { editor->drawUI(); }

    // The centre of the last item a window drew on its own line.
    ImVec2 lastItemCentre(const char* windowName) {
        ImGuiWindow* w = ImGui::FindWindowByName(windowName);
        EXPECT_TRUE(w);
        if (!w) return {};
        return ImVec2(w->DC.CursorPosPrevLine.x - 8, w->DC.CursorPosPrevLine.y + w->DC.PrevLineSize.y / 2);
    }

    test::FakeHub hub;
    std::shared_ptr<test::FakeStore> store = std::make_shared<test::FakeStore>();
};

TEST_F(HubWindowsTest, TheSelectedAccessoryIsUploadedAndPutOnSaleFromItsProperties) {
    editor->insertAccessoryDummy();
    const auto hat = std::dynamic_pointer_cast<Accessory>(editor->primarySelection());
    ASSERT_TRUE(hat);
    ui->settle([&] { draw(); });
    ASSERT_FALSE(editor->accessoryUpload.open);
    EXPECT_TRUE(editor->accessoryUpload.session);

    // The Properties panel's last button opens the window for it.
    const ImVec2 button = lastItemCentre("Properties");
    ui->click(button.x, button.y, [&] { draw(); });
    ASSERT_TRUE(editor->accessoryUpload.open);
    EXPECT_EQ(editor->accessoryUpload.accessory.lock(), hat);
    EXPECT_STREQ(editor->accessoryUpload.name, "Hat");
    ui->frame([&] { draw(); });
    EXPECT_NE(ImGui::FindWindowByName("Upload Accessory"), nullptr);

    std::string error;
    const auto model = buildAccessory(*hat, error);
    ASSERT_TRUE(model) << error;
    editor->accessoryUpload.price = 60;
    editor->accessoryUpload.upload(writeAccessory(*model));
    editor->accessoryUpload.finishTask();
    ui->frame([&] { draw(); });
    EXPECT_EQ(editor->accessoryUpload.error, "");
    EXPECT_TRUE(editor->accessoryUpload.uploadedOnSale);

    // The hub holds the hat's parts as an accessory asset, sold as the marketplace item.
    std::uint64_t assetId = 0;
    hub.withState([&](test::FakeHubState& state) {
        ASSERT_EQ(state.assets.size(), 1u);
        assetId = state.assets.begin()->first;
        const test::HubAsset& asset = state.assets.begin()->second;
        EXPECT_EQ(asset.type, "model");
        EXPECT_EQ(asset.owner, "maker");
        const auto uploaded = readAccessory(asset.bytes, error);
        ASSERT_TRUE(uploaded) << error;
        EXPECT_EQ(uploaded->parts.size(), model->parts.size());
        ASSERT_EQ(store->items.size(), 1u);
        EXPECT_EQ(store->items[0]["model"], "asset://" + std::to_string(assetId));
        EXPECT_EQ(store->items[0]["price"], 60);
    });
    EXPECT_EQ(editor->accessoryUpload.reference, "asset://" + std::to_string(assetId));
}

}  // namespace
}  // namespace orvane::editor::testing
