/*
 * Paints a laid-out list of GUI elements into a Dear ImGui draw list at a bounded cost.
 * planGuiDraw walks the list from the last item, the topmost, to the first, so upper elements
 * claim the limits and hide what they cover. drawGuiObjects then paints the chosen items from
 * first to last, so later ones land on top. Both work against the draw list's clip rectangle,
 * which must stay the same between planning and painting. Fonts are loaded separately and passed
 * in.
 */
#include "render/ui/gui_overlay.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <system_error>

#include "engine/core/log.h"
#include "render/image_cache.h"

namespace orvane {

namespace fs = std::filesystem;

namespace {

constexpr float kGuiFontPixels = 16.0f;

// A path that cannot be examined counts as no file instead of throwing.
bool isFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// A NaN passes through unchanged, since both comparisons fail.
float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Meaningful when the corners are in order, which planGuiDraw makes sure of before it adds a
    // box.
    float area() const { return (x1 - x0) * (y1 - y0); }
    // Shared edges count as held, so an element exactly as large as the box is hidden by it.
    bool holds(const Box& other) const { return x0 <= other.x0 && y0 <= other.y0 && other.x1 <= x1 && other.y1 <= y1; }
};

// The few largest opaque boxes painted so far from the top down; enough to find what full-screen or
// panel-sized backgrounds hide, at a fixed cost per item.
class Occluders {
public:
    // Once all 16 places are taken, a box gets in by being larger than the smallest one kept.
    // Forgetting a box costs some needless painting but cannot hide something visible.
    void add(const Box& box) {
        if (count_ < boxes_.size()) {
            boxes_[count_++] = box;
            return;
        }
        Box* smallest = &boxes_[0];
        for (Box& b : boxes_) {
            if (b.area() < smallest->area()) smallest = &b;
        }
        if (box.area() > smallest->area()) *smallest = box;
    }
    // A box must lie within one kept box; two that cover it jointly do not hide it.
    bool hide(const Box& box) const {
        for (std::size_t i = 0; i < count_; ++i) {
            if (boxes_[i].holds(box)) return true;
        }
        return false;
    }

private:
    std::array<Box, 16> boxes_{};
    std::size_t count_ = 0;
};

// Goes by the element's properties alone, so a picture counts towards the painted area even if its
// texture turns out to be unavailable.
bool paintsPicture(const GuiObject& object) {
    const auto* image = dynamic_cast<const ImageGuiObject*>(&object);
    return image && image->imageTransparency() < 1 && !image->image().empty();
}

std::size_t textBytes(const GuiObject& object) {
    const auto* text = dynamic_cast<const TextGuiObject*>(&object);
    return text ? text->text().size() : 0;
}

}  // namespace

ImFont* loadGuiFont(ImFontAtlas& atlas, const fs::path& fontFolder) {
    for (const char* name : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
        const fs::path path = fontFolder / name;
        // Dear ImGui can assert on a font file it cannot open, so the file is looked for first.
        // One that exists but fails to load makes the loop go on to the next name.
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
    // Shading comes before clamping and leaves alpha alone: a red of 1 at shade 0.85 packs as 217
    // of 255.
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c(r * shade), c(g * shade), c(b * shade), c(alpha)));
}

float guiShade(const GuiObject& object, const GuiHighlight& highlight) {
    if (!isGuiButton(object) || !guiAutoButtonColor(object)) return 1.0f;
    // Tested before hovering, so a held button that is also under the mouse gets the darker shade.
    if (highlight.pressed == &object) return 0.7f;
    // While a button is held, no other one lights up under the mouse.
    if (highlight.hovered == &object && highlight.pressed == nullptr) return 0.85f;
    return 1.0f;
}

GuiDrawPlan planGuiDraw(const std::vector<GuiDrawItem>& items, ImVec2 origin, ImVec2 screenMin, ImVec2 screenMax,
                        const GuiDrawLimits& limits) {
    GuiDrawPlan plan;
    plan.draw.assign(items.size(), 0);
    const Box screen{screenMin.x, screenMin.y, screenMax.x, screenMax.y};
    // At the default of 8 screens, a 1920 × 1080 clip rectangle allows 16,588,800 square pixels.
    // The max keeps a negative area from becoming a negative limit.
    const float areaLimit = std::max(screen.area(), 0.0f) * limits.maxScreens;
    float area = 0;
    std::size_t text = 0;
    bool full = false;
    Occluders occluders;
    // The index is unsigned, so it is tested before being lowered; counting down with i >= 0 would
    // never end.
    for (std::size_t i = items.size(); i-- > 0;) {
        const GuiDrawItem& item = items[i];
        if (!item.object) continue;
        const float x = origin.x + item.x, y = origin.y + item.y;
        // NaN sizes fail every comparison below and are dropped with the empty ones.
        const Box seen{std::max(x, screen.x0), std::max(y, screen.y0), std::min(x + item.width, screen.x1),
                       std::min(y + item.height, screen.y1)};
        if (!(seen.x1 > seen.x0 && seen.y1 > seen.y0)) continue;
        // Tested on the visible part and before the limits, so a hidden element uses up no
        // allowance and does not count as left out.
        if (occluders.hide(seen)) continue;
        const GuiObject& object = *item.object;
        // A picture does not make an element opaque, as it may have see-through parts; its
        // background alone decides.
        const bool opaque = object.backgroundTransparency() <= 0;
        const bool fills = object.backgroundTransparency() < 1 || paintsPicture(object);
        const std::size_t bytes = textBytes(object);
        // Once a limit is hit, full stays set, so everything showing further down is dropped even
        // if it would fit. Otherwise a small label could appear without the large panel above it.
        // The object that would cross the limit is itself left out: with 5000 allowed, the 5001st.
        if (!full) {
            full = plan.painted + 1 > limits.maxObjects || (fills && area + seen.area() > areaLimit) ||
                   text + bytes > limits.maxTextBytes;
        }
        if (full) {
            ++plan.leftOut;
            continue;
        }
        plan.draw[i] = 1;
        ++plan.painted;
        if (fills) area += seen.area();
        text += bytes;
        // Added after the item's own test, so it hides what lies below it and not itself.
        if (opaque) occluders.add(seen);
    }
    return plan;
}

void drawGuiObjects(ImDrawList& list, ImFont* font, const std::vector<GuiDrawItem>& items, ImVec2 origin,
                    float uiScale, const GuiHighlight& highlight, ImageCache* images) {
    const GuiDrawPlan plan = planGuiDraw(items, origin, list.GetClipRectMin(), list.GetClipRectMax());
    if (plan.leftOut > 0) {
        static std::atomic<bool> warned = false;
        // exchange returns the old value, so just the first caller sees false and logs, even if
        // several threads get here.
        if (!warned.exchange(true)) {
            log::warn("This game's GUI is more than a frame can draw: {} of its {} objects were left out",
                      plan.leftOut, items.size());
        }
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!plan.draw[i]) continue;
        const GuiDrawItem& item = items[i];
        const GuiObject& object = *item.object;
        const ImVec2 min(origin.x + item.x, origin.y + item.y);
        const ImVec2 max(min.x + item.width, min.y + item.height);
        // Fills and pictures are drawn as far as the screen shows them: a script may make an
        // element enormous, and the renderer is never handed enormous shapes.
        const ImVec2 clipMin = list.GetClipRectMin(), clipMax = list.GetClipRectMax();
        // Not empty for a planned item, because the plan dropped those with no visible area in
        // this same clip rectangle.
        const ImVec2 shownMin(std::max(min.x, clipMin.x), std::max(min.y, clipMin.y));
        const ImVec2 shownMax(std::min(max.x, clipMax.x), std::min(max.y, clipMax.y));
        const float shade = guiShade(object, highlight);

        const float background = 1.0f - static_cast<float>(object.backgroundTransparency());
        if (background > 0) {
            const Color& c = object.backgroundColor3();
            list.AddRectFilled(shownMin, shownMax, guiColour(c.r, c.g, c.b, background, shade));
        }

        if (const auto* image = dynamic_cast<const ImageGuiObject*>(&object)) {
            const float alpha = 1.0f - static_cast<float>(image->imageTransparency());
            if (images && alpha > 0) {
                if (void* texture = images->imguiTexture(image->image())) {
                    const Color& c = image->imageColor3();
                    // The shown part of the picture: its share of the element on each axis.
                    const ImVec2 uv0((shownMin.x - min.x) / item.width, (shownMin.y - min.y) / item.height);
                    // An element 200 wide at x = -50, with the clip rectangle starting at 0, shows
                    // the picture from (0 + 50) / 200 = 0.25 to 1. Without this the whole picture
                    // would be squeezed into the visible part. The plan has ruled out zero widths
                    // and heights, so the divisions hold.
                    const ImVec2 uv1((shownMax.x - min.x) / item.width, (shownMax.y - min.y) / item.height);
                    list.AddImage(ImTextureRef(static_cast<ImTextureID>(reinterpret_cast<std::uintptr_t>(texture))),
                                  shownMin, shownMax, uv0, uv1, guiColour(c.r, c.g, c.b, alpha, shade));
                }
            }
            // Reached with or without a texture; when there is none, the element shows just its
            // background.
            continue;
        }

        if (const auto* text = dynamic_cast<const TextGuiObject*>(&object)) {
            if (text->text().empty() || !font) continue;
            const float size = static_cast<float>(text->textSize()) * uiScale;
            const std::string& s = text->text();
            // No width limit and no wrapping, so long text is not broken to fit the element.
            const ImVec2 measured = font->CalcTextSizeA(size, FLT_MAX, 0.0f, s.data(), s.data() + s.size());
            // Rounded down to whole pixels to keep glyphs sharp: text 51 wide in an element 200
            // wide at x = 100 starts at 174, not 174.5. Text wider than the element starts left of
            // it and is cut about equally on both sides.
            const ImVec2 at(std::floor(min.x + (item.width - measured.x) / 2),
                            std::floor(min.y + (item.height - measured.y) / 2));
            const Color& c = text->textColor3();
            // The true intersects with the current clip rectangle, so text cannot leave the screen
            // area even where the element does.
            list.PushClipRect(min, max, true);
            // Text keeps full brightness and opacity, whatever the button's shade or the
            // background's transparency.
            list.AddText(font, size, at, guiColour(c.r, c.g, c.b, 1, 1), s.data(), s.data() + s.size());
            // Must be undone before the next item, which reads the clip rectangle again to find
            // its visible part.
            list.PopClipRect();
        }
    }
}

}  // namespace orvane
