#pragma once
// The asset manager: the editor's window onto the user's hub assets (images, sounds, accessories).
// The shared asset browser panel lists, searches, uploads and shows them; this window adds one
// action for the chosen asset: put its reference into the matching property of the instance
// selected in the editor (an image into a Decal's Texture or an ImageLabel's or ImageButton's
// Image, an accessory into a Humanoid's Accessories, a sound into a Sound's SoundId), through the
// editor's property callback, so the change is one undo step.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/instance.h"
#include "engine/core/reflection.h"
#include "render/ui/asset_browser.h"

struct SDL_Window;

namespace orvane {
class ImageCache;
}

namespace orvane::editor {

class AssetManager {
public:
    // Sets a property through the editor: the setter, a refused value logged, the undo history.
    using SetProperty = std::function<void(const InstancePtr&, const PropertyDescriptor&, const Value&)>;

    AssetManager() = default;
    AssetManager(const AssetManager&) = delete;
    AssetManager& operator=(const AssetManager&) = delete;

    bool open = false;
    // The panel's state; its pickFile is where uploaded files come from.
    AssetBrowser browser;

    // The window for this frame; nothing (and no polling) while closed. images may be null; owner
    // is the main window; selected is the editor's primary selection, may be null.
    void draw(ImageCache* images, SDL_Window* owner, const InstancePtr& selected, const SetProperty& setProperty,
              const std::function<void()>& openPublish);

    // The "Use as ..." button for one asset, drawn on the panel's line of the chosen asset.
    static void drawAction(const AssetBrowser::Asset& asset, const InstancePtr& selected, const SetProperty& setProperty);
};

// The string property of the instance that takes an asset of this type ("image", "model", any
// other type counting as a sound), or null when its class has none.
const PropertyDescriptor* assetProperty(const Instance& instance, std::string_view type);

// What the action sets: the reference, or for Accessories the space-separated list with the
// reference added once.
std::string assetValue(const PropertyDescriptor& property, std::string_view current, std::string_view reference);

// The tooltip of the disabled action: which classes take an asset of this type.
const char* assetTargetHint(std::string_view type);

}  // namespace orvane::editor
