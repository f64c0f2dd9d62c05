// The asset manager's action: which property of the selected instance takes an asset, the
// Accessories list, and the "Use as" button in a headless interface.

#include "editor/components/hub/asset_manager.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "engine/core/gui.h"
#include "engine/core/humanoid.h"
#include "engine/core/part.h"
#include "engine/core/sound.h"
#include "tests/support/imgui_headless.h"

namespace orvane::editor {
namespace {

AssetBrowser::Asset asset(std::uint64_t id, const char* type) {
    AssetBrowser::Asset a;
    a.id = id;
    a.reference = "asset://" + std::to_string(id);
    a.name = "thing";
    a.type = type;
    return a;
}

TEST(AssetProperty, ThePropertyThatTakesEachType) {
    struct Case {
        InstancePtr instance;
        const char* type;
        const char* property;  // null: none
    };
    // The rows without a property matter as much as the others: a class that takes one type must
    // refuse another, as Decal does with "sound", and a Part takes neither images nor models.
    const Case cases[] = {
        {std::make_shared<Decal>(), "image", "Texture"},
        {std::make_shared<ImageLabel>(), "image", "Image"},
        {std::make_shared<ImageButton>(), "image", "Image"},
        {std::make_shared<Humanoid>(), "model", "Accessories"},
        {std::make_shared<Sound>(), "sound", "SoundId"},
        {std::make_shared<Sound>(), "", "SoundId"},
        {std::make_shared<Sound>(), "image", nullptr},
        {std::make_shared<Decal>(), "sound", nullptr},
        {std::make_shared<Decal>(), "model", nullptr},
        {std::make_shared<Humanoid>(), "image", nullptr},
        {std::make_shared<Part>(), "image", nullptr},
        {std::make_shared<Part>(), "model", nullptr},
    };
    for (const Case& c : cases) {
        const PropertyDescriptor* found = assetProperty(*c.instance, c.type);
        const std::string label = std::string(c.instance->className()) + " " + c.type;
        if (!c.property) {
            EXPECT_EQ(found, nullptr) << label;
        } else {
            // Ends the test on null, because the next check reads through the pointer.
            ASSERT_NE(found, nullptr) << label;
            EXPECT_EQ(found->name, c.property) << label;
        }
    }
    // The hints repeat in words the classes that match in the table above, so a class that starts
    // taking a type needs both a row and a new hint.
    EXPECT_STREQ(assetTargetHint("image"), "Select a Decal, ImageLabel or ImageButton");
    EXPECT_STREQ(assetTargetHint("model"), "Select a Humanoid");
    EXPECT_STREQ(assetTargetHint("sound"), "Select a Sound");
}

TEST(AssetProperty, AccessoriesAreASpaceSeparatedListWithEachOnce) {
    const PropertyDescriptor& accessories = *Humanoid::staticDescriptor().findProperty("Accessories");
    const PropertyDescriptor& texture = *Decal::staticDescriptor().findProperty("Texture");
    const std::tuple<const PropertyDescriptor*, const char*, const char*, const char*> cases[] = {
        {&accessories, "", "asset://1", "asset://1"},
        {&accessories, "asset://1", "asset://2", "asset://1 asset://2"},
        {&accessories, "asset://1 asset://2", "asset://1", "asset://1 asset://2"},
        {&accessories, "asset://1 asset://2", "asset://2", "asset://1 asset://2"},
        {&accessories, "asset://12", "asset://1", "asset://12 asset://1"},
        {&texture, "asset://5", "asset://6", "asset://6"},
        {&texture, "asset://6", "asset://6", "asset://6"},
    };
    for (const auto& [property, current, reference, expected] : cases) {
        EXPECT_EQ(assetValue(*property, current, reference), expected) << current << " + " << reference;
    }
}

class UseButtonTest : public ::testing::Test {
protected:
    // Draws the button for the asset in a plain window; remembers its id, rectangle and state.
    void draw(const AssetBrowser::Asset& chosen, const InstancePtr& selected) {
        // Applies to the next Begin, so it has to come first. The fixed position keeps the
        // remembered rectangle valid in later frames.
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoSavedSettings);
        AssetManager::drawAction(chosen, selected, setProperty);
        // These queries describe the last submitted item, so they must directly follow drawAction
        // and come before End. They also rely on the button being the last item drawAction
        // submits.
        buttonId = ImGui::GetItemID();
        rect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        disabled = (GImGui->LastItemData.ItemFlags & ImGuiItemFlags_Disabled) != 0;
        ImGui::End();
    }
    // Aims at the rectangle left by the previous draw, so the button must have been drawn before
    // the first click.
    void click(const AssetBrowser::Asset& chosen, const InstancePtr& selected) {
        const ImVec2 c = rect.GetCenter();
        ui.click(c.x, c.y, [&] { draw(chosen, selected); });
    }
    // Gives the id a label would have inside the same window. Ids are hashed from the label and
    // the window's id stack, so comparing with buttonId checks the button's text without reading
    // it.
    ImGuiID idOf(const char* label) {
        ImGuiID id = 0;
        ui.frame([&] {
            ImGui::Begin("test");
            id = ImGui::GetID(label);
            ImGui::End();
        });
        return id;
    }

    test::HeadlessImGui ui;
    int calls = 0;
    // Counts the calls and really sets the property, so a test can check both that the button
    // fired once and what it stored.
    AssetManager::SetProperty setProperty = [this](const InstancePtr& instance, const PropertyDescriptor& property,
                                                   const Value& value) {
        ++calls;
        EXPECT_EQ(property.set(*instance, value), "");
    };
    ImGuiID buttonId = 0;
    ImRect rect;
    bool disabled = false;
};

TEST_F(UseButtonTest, PutsTheReferenceIntoTheSelectedInstance) {
    auto decal = std::make_shared<Decal>();
    decal->setName("Poster");
    ui.settle([&] { draw(asset(7, "image"), decal); });
    EXPECT_EQ(buttonId, idOf("Use as Poster.Texture"));
    EXPECT_FALSE(disabled);
    click(asset(7, "image"), decal);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(decal->texture(), "asset://7");

    auto button = std::make_shared<ImageButton>();
    button->setName("Play");
    ui.settle([&] { draw(asset(8, "image"), button); });
    EXPECT_EQ(buttonId, idOf("Use as Play.Image"));
    click(asset(8, "image"), button);
    EXPECT_EQ(std::get<std::string>(ImageButton::staticDescriptor().findProperty("Image")->get(*button)), "asset://8");

    // Accessories: added after one space, and only once.
    auto humanoid = std::make_shared<Humanoid>();
    humanoid->setName("Humanoid");
    for (std::uint64_t id : {3, 4, 3}) {
        ui.settle([&] { draw(asset(id, "model"), humanoid); });
        EXPECT_EQ(buttonId, idOf("Use as Humanoid.Accessories"));
        click(asset(id, "model"), humanoid);
    }
    EXPECT_EQ(humanoid->accessories(), "asset://3 asset://4");
}

TEST_F(UseButtonTest, DisabledWithoutAMatchingSelection) {
    auto sound = std::make_shared<Sound>();
    sound->setName("Boom");
    // A selection that takes no image and no selection at all must give the same disabled button.
    for (const InstancePtr& selected : {InstancePtr(sound), InstancePtr()}) {
        ui.settle([&] { draw(asset(7, "image"), selected); });
        EXPECT_EQ(buttonId, idOf("Use on selected"));
        EXPECT_TRUE(disabled);
        click(asset(7, "image"), selected);
        EXPECT_EQ(calls, 0);
    }
    // Hovering the disabled button shows which classes take the asset.
    ui.mouseMove(rect.GetCenter().x, rect.GetCenter().y);
    // The last pass above drew without a selection, but the label is the same for the sound, so
    // the rectangle still fits.
    for (int i = 0; i < 3; ++i) ui.frame([&] { draw(asset(7, "image"), sound); });
    // This is the name ImGui gives its first tooltip window. ImGui keeps windows after they stop
    // being drawn, so finding it is not enough and the activity flags are checked too.
    ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
    ASSERT_NE(tooltip, nullptr);
    EXPECT_TRUE(tooltip->Active || tooltip->WasActive);
}

}  // namespace
}  // namespace orvane::editor
