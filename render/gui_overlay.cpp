/*
 * Paints a laid-out list of GUI elements into a Dear ImGui draw list and loads the fonts for it.
 * For each item the painter asks guiShade for one factor, fills the background through guiColour
 * with that factor, then adds either a picture or a line of text. Commands are appended in list
 * order, so a later item covers an earlier one. No state is kept between calls.
 */
#include "render/gui_overlay.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <system_error>

#include "render/image_cache.h"

namespace orvane {

namespace fs = std::filesystem;

namespace {

constexpr float kGuiFontPixels = 16.0f;

bool isFile(const fs::path& path) {
    // The error_code overload does not throw when the folder is missing or access is denied; both
    // count as no file.
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

ImFont* loadGuiFont(ImFontAtlas& atlas, const fs::path& fontFolder) {
    for (const char* name : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
        const fs::path path = fontFolder / name;
        if (!isFile(path)) continue;
        if (ImFont* font = atlas.AddFontFromFileTTF(path.c_str(), kGuiFontPixels)) return font;
    }
    return atlas.AddFontDefault();
}

ImFont* loadFontIfPresent(const fs::path& path, float sizePixels) {
    if (!isFile(path)) return nullptr;
    return ImGui::GetIO().Fonts->AddFontFromFileTTF(path.c_str(), sizePixels);
}

ImU32 guiColour(float r, float g, float b, float alpha, float shade) {
    // NaN clamps to nothing useful; treat it as 0 so a bad colour cannot reach the packing.
    const auto c = [](float v) { return std::isnan(v) ? 0.0f : clamp01(v); };
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c(r * shade), c(g * shade), c(b * shade), c(alpha)));
}

float guiShade(const GuiObject& object, const GuiHighlight& highlight) {
    if (!isGuiButton(object) || !guiAutoButtonColor(object)) return 1.0f;
    // Elements are matched by address, so the highlight must point at the same objects the item
    // list does.
    if (highlight.pressed == &object) return 0.7f;
    // While a button is held nothing gets the hover shade, not even another button the mouse moves
    // over.
    if (highlight.hovered == &object && highlight.pressed == nullptr) return 0.85f;
    return 1.0f;
}

void drawGuiObjects(ImDrawList& list, ImFont* font, const std::vector<GuiDrawItem>& items, ImVec2 origin,
                    float uiScale, const GuiHighlight& highlight, ImageCache* images) {
    for (const GuiDrawItem& item : items) {
        if (!item.object) continue;
        const GuiObject& object = *item.object;
        const ImVec2 min(origin.x + item.x, origin.y + item.y);
        const ImVec2 max(min.x + item.width, min.y + item.height);
        const float shade = guiShade(object, highlight);

        const float background = 1.0f - static_cast<float>(object.backgroundTransparency());
        if (background > 0) {
            const Color& c = object.backgroundColor3();
            list.AddRectFilled(min, max, guiColour(c.r, c.g, c.b, background, shade));
        }

        if (const auto* image = dynamic_cast<const ImageGuiObject*>(&object)) {
            const float alpha = 1.0f - static_cast<float>(image->imageTransparency());
            if (images && alpha > 0) {
                if (void* texture = images->imguiTexture(image->image())) {
                    const Color& c = image->imageColor3();
                    list.AddImage(ImTextureRef(static_cast<ImTextureID>(reinterpret_cast<std::uintptr_t>(texture))),
                                  min, max, ImVec2(0, 0), ImVec2(1, 1), guiColour(c.r, c.g, c.b, alpha, shade));
                }
            }
            // A picture element ends here even while its texture is still loading, so it never
            // goes on to the text branch.
            continue;
        }

        if (const auto* text = dynamic_cast<const TextGuiObject*>(&object)) {
            if (text->text().empty() || !font) continue;
            const float size = static_cast<float>(text->textSize()) * uiScale;
            const std::string& s = text->text();
            const ImVec2 measured = font->CalcTextSizeA(size, FLT_MAX, 0.0f, s.data(), s.data() + s.size());
            // Rounding down puts the text on whole pixels: min.x 10, width 100 and a measured 41
            // give 39.5, drawn at 39. Text wider than the element starts left of it and is cut on
            // both sides by the clip rectangle.
            const ImVec2 at(std::floor(min.x + (item.width - measured.x) / 2),
                            std::floor(min.y + (item.height - measured.y) / 2));
            const Color& c = text->textColor3();
            list.PushClipRect(min, max, true);
            // Shade and alpha are fixed at 1, so a held button darkens behind its label while the
            // label keeps its colour.
            list.AddText(font, size, at, guiColour(c.r, c.g, c.b, 1, 1), s.data(), s.data() + s.size());
            list.PopClipRect();
        }
    }
}

}  // namespace orvane
