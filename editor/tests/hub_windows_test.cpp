// The editor's hub windows inside the editor, against the fake hub: an accessory built on the
// inserted character dummy is uploaded and put on sale from its Properties; the asset manager puts
// a hub image into the selected decal as one undo step and uploads a file the picker chose.

#include <imgui.h>
#include <imgui_internal.h>

#include "editor/tests/editor_fixture.h"
#include "engine/core/datamodel.h"
#include "engine/core/humanoid.h"
#include "engine/core/part.h"
#include "engine/core/sound.h"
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

    // Moves the mouse down a column of the window until the item with this label is hovered;
    // its centre line, or nothing.
    std::optional<ImVec2> findItem(const char* windowName, const char* label, float x) {
        ImGuiWindow* w = ImGui::FindWindowByName(windowName);
        if (!w) return std::nullopt;
        const ImGuiID id = ImHashStr(label, 0, w->ID);
        for (float y = w->Pos.y; y < w->Pos.y + w->Size.y; y += 3) {
            ui->mouseMove(x, y);
            ui->frame([&] { draw(); });
            if (GImGui->HoveredId == id) return ImVec2(x, y);
        }
        return std::nullopt;
    }

    // Draws frames until the asset manager's hub request is answered and shown.
    void finishAssetTask() {
        auto& browser = editor->hub.assetManager.browser;
        if (browser.task.busy()) browser.task.future.wait();
        ui->frame([&] { draw(); });
    }

    test::FakeHub hub;
    std::shared_ptr<test::FakeStore> store = std::make_shared<test::FakeStore>();
};

TEST_F(HubWindowsTest, TheSelectedAccessoryIsUploadedAndPutOnSaleFromItsProperties) {
    // The marketplace side of the hub, for the sale.
    test::addStoreEndpoints(hub, store);
    editor->insertAccessoryDummy();
    const auto hat = std::dynamic_pointer_cast<Accessory>(editor->primarySelection());
    ASSERT_TRUE(hat);
    ui->settle([&] { draw(); });
    ASSERT_FALSE(editor->hub.accessoryUpload.open);
    EXPECT_TRUE(editor->hub.accessoryUpload.session);

    // The Properties panel's last button opens the window for it.
    const ImVec2 button = lastItemCentre("Properties");
    ui->click(button.x, button.y, [&] { draw(); });
    ASSERT_TRUE(editor->hub.accessoryUpload.open);
    EXPECT_EQ(editor->hub.accessoryUpload.accessory.lock(), hat);
    EXPECT_STREQ(editor->hub.accessoryUpload.name, "Hat");
    ui->frame([&] { draw(); });
    EXPECT_NE(ImGui::FindWindowByName("Upload Accessory"), nullptr);

    std::string error;
    const auto model = buildAccessory(*hat, error);
    ASSERT_TRUE(model) << error;
    editor->hub.accessoryUpload.price = 60;
    editor->hub.accessoryUpload.upload(writeAccessory(*model));
    editor->hub.accessoryUpload.finishTask();
    ui->frame([&] { draw(); });
    EXPECT_EQ(editor->hub.accessoryUpload.error, "");
    EXPECT_TRUE(editor->hub.accessoryUpload.uploadedOnSale);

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
    EXPECT_EQ(editor->hub.accessoryUpload.reference, "asset://" + std::to_string(assetId));
}

TEST_F(HubWindowsTest, AssetManagerPutsAHubImageIntoTheSelectedDecalAsOneUndoStep) {
    hub.addAsset(1, {.type = "image", .extension = "png", .bytes = "png bytes", .owner = "maker", .name = "Poster",
                     .width = 4, .height = 4});
    hub.addAsset(2, {.type = "image", .extension = "png", .bytes = "other", .owner = "someone", .name = "Theirs"});
    const InstancePtr workspace = editor->project.dataModel->workspace();
    auto wall = std::make_shared<Part>();
    wall->setName("Wall");
    ASSERT_EQ(wall->setParent(workspace), "");
    auto decal = std::make_shared<Decal>();
    decal->setName("Sign");
    ASSERT_EQ(decal->setParent(wall), "");
    editor->select(decal);
    editor->history = UndoHistory{};

    editor->hub.assetManager.open = true;
    ui->frame([&] { draw(); });
    finishAssetTask();
    auto& browser = editor->hub.assetManager.browser;
    ASSERT_TRUE(browser.session);
    ASSERT_EQ(browser.assets.size(), 1u) << browser.error;
    EXPECT_EQ(browser.assets[0].name, "Poster");

    // The chosen image's line ends with the button for the decal.
    browser.selectedId = 1;
    ui->settle([&] { draw(); });
    const ImVec2 button = lastItemCentre("Asset Manager");
    ui->click(button.x, button.y, [&] { draw(); });
    EXPECT_EQ(decal->texture(), "asset://1");
    ASSERT_EQ(editor->history.undoStack.size(), 1u);
    EXPECT_EQ(editor->history.nextUndo(), "Change Texture");
    EXPECT_TRUE(editor->modified);
    editor->undo();
    EXPECT_EQ(decal->texture(), "");

    // Closed, the window draws nothing and polls nothing.
    editor->hub.assetManager.open = false;
    ui->frame([&] { draw(); });
    EXPECT_EQ(ImGui::FindWindowByName("Asset Manager")->Active, false);
}

TEST_F(HubWindowsTest, AssetManagerUploadsTheFileThePickerChose) {
    const fs::path picture = temp.write("Pictures/banner.png", "\x89PNG picture bytes");
    std::vector<std::string> asked;
    editor->hub.assetManager.browser.pickFile = [&](SDL_Window*, std::string_view title, std::string_view,
                                                std::string_view patterns) -> std::optional<fs::path> {
        asked.push_back(std::string(title) + " " + std::string(patterns));
        return picture;
    };
    editor->hub.assetManager.open = true;
    ui->frame([&] { draw(); });
    finishAssetTask();
    ImGuiWindow* w = ImGui::FindWindowByName("Asset Manager");
    ASSERT_TRUE(w);
    const auto upload = findItem("Asset Manager", "Upload image...", w->Pos.x + w->WindowPadding.x + 10);
    ASSERT_TRUE(upload);
    ui->click(upload->x, upload->y, [&] { draw(); });
    ASSERT_EQ(asked, (std::vector<std::string>{"Upload an image *.png;*.jpg;*.jpeg"}));
    finishAssetTask();

    const auto& browser = editor->hub.assetManager.browser;
    EXPECT_EQ(browser.error, "");
    ASSERT_EQ(browser.assets.size(), 1u);
    EXPECT_EQ(browser.assets[0].name, "banner");
    EXPECT_EQ(browser.selectedId, browser.assets[0].id);
    hub.withState([&](test::FakeHubState& state) {
        ASSERT_EQ(state.assets.count(browser.assets[0].id), 1u);
        EXPECT_EQ(state.assets[browser.assets[0].id].bytes, "\x89PNG picture bytes");
        EXPECT_EQ(state.assets[browser.assets[0].id].owner, "maker");
    });
}

}  // namespace
}  // namespace orvane::editor::testing
