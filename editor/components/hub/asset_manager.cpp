/*
 * Puts a hub asset's reference into a property of the selected instance. draw hosts the shared
 * browser and passes it drawAction as a callback; drawAction finds the target with assetProperty,
 * works out the new text with assetValue and hands it to the editor's setter. Nothing is written
 * to the instance directly.
 */
#include "editor/components/hub/asset_manager.h"

#include <span>

#include <fmt/format.h>
#include <imgui.h>

namespace orvane::editor {

// Tries the names for the type in order and takes the first that the class has as a string, so a
// property of the same name but another kind is passed over. The arrays are static because the
// span only points at them.
const PropertyDescriptor* assetProperty(const Instance& instance, std::string_view type) {
    static constexpr std::string_view kImage[] = {"Texture", "Image"};
    static constexpr std::string_view kModel[] = {"Accessories"};
    static constexpr std::string_view kSound[] = {"SoundId"};
    const std::span<const std::string_view> candidates = type == "image" ? std::span<const std::string_view>(kImage)
                                                         : type == "model" ? std::span<const std::string_view>(kModel)
                                                                           : std::span<const std::string_view>(kSound);
    const ClassDescriptor& descriptor = instance.classDescriptor();
    for (std::string_view name : candidates) {
        const PropertyDescriptor* property = descriptor.findProperty(name);
        if (property && property->kind == ValueKind::String) return property;
    }
    return nullptr;
}

std::string assetValue(const PropertyDescriptor& property, std::string_view current, std::string_view reference) {
    if (property.name != "Accessories") return std::string(reference);
    const std::string padded = " " + std::string(current) + " ";
    if (padded.find(" " + std::string(reference) + " ") != std::string::npos) return std::string(current);
    if (current.empty()) return std::string(reference);
    return std::string(current) + " " + std::string(reference);
}

const char* assetTargetHint(std::string_view type) {
    if (type == "image") return "Select a Decal, ImageLabel or ImageButton";
    if (type == "model") return "Select a Humanoid";
    return "Select a Sound";
}

void AssetManager::drawAction(const AssetBrowser::Asset& asset, const InstancePtr& selected,
                              const SetProperty& setProperty) {
    // With nothing selected, or no matching property, this is null: the button is drawn disabled
    // and its tooltip names the classes to select.
    const PropertyDescriptor* property = selected ? assetProperty(*selected, asset.type) : nullptr;
    const std::string label = property ? fmt::format("Use as {}.{}", selected->name(), property->name)
                                       : std::string("Use on selected");
    ImGui::BeginDisabled(!property);
    const bool pressed = ImGui::Button(label.c_str());
    ImGui::EndDisabled();
    if (!property) {
        // The flag is needed because a disabled item does not count as hovered by default.
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", assetTargetHint(asset.type));
        return;
    }
    if (!pressed || !setProperty) return;
    // Stays empty when the property has no getter or holds no string; assetValue then returns the
    // reference alone.
    std::string current;
    if (property->get) {
        const Value value = property->get(*selected);
        if (const auto* text = std::get_if<std::string>(&value)) current = *text;
    }
    setProperty(selected, *property, Value(assetValue(*property, current, asset.reference)));
}

void AssetManager::draw(ImageCache* images, SDL_Window* owner, const InstancePtr& selected,
                        const SetProperty& setProperty, const std::function<void()>& openPublish) {
    if (!open) return;
    const float font = ImGui::GetFontSize();
    ImGui::SetNextWindowSize(ImVec2(36 * font, 26 * font), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowBgAlpha(1.0f);
    if (ImGui::Begin("Asset Manager", &open)) {
        browser.draw(
            images, owner,
            [&selected, &setProperty](const AssetBrowser::Asset& asset) { drawAction(asset, selected, setProperty); },
            openPublish);
    }
    ImGui::End();
}

}  // namespace orvane::editor
