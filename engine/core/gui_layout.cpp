/*
 * Flattens the enabled ScreenGuis of a game into one list of rectangles and resolves pointer
 * presses and releases against such a list. layoutGui sorts the screens and hands each to
 * layoutGuiChildren, which appends to the shared list depth first. hitTestGui reads that list from
 * the back, so what is drawn last is found first. GuiPointer remembers the button hit by a press
 * and activates it when the release hits the same one.
 */
#include "engine/core/gui_layout.h"

#include <algorithm>

#include "engine/core/datamodel.h"

namespace orvane {

std::vector<GuiDrawItem> layoutGui(const DataModel& game, Vec2 screenSize, float uiScale) {
    std::vector<GuiDrawItem> items;
    const InstancePtr starterGui = game.getService("StarterGui");
    if (!starterGui) return items;

    std::vector<const ScreenGui*> screens;
    for (const InstancePtr& child : starterGui->children()) {
        const auto* screen = dynamic_cast<const ScreenGui*>(child.get());
        if (screen != nullptr && screen->enabled()) screens.push_back(screen);
    }
    std::stable_sort(screens.begin(), screens.end(),
                     [](const ScreenGui* a, const ScreenGui* b) { return a->displayOrder() < b->displayOrder(); });

    // One allocation for the whole list: a GUI of many thousands of objects would otherwise pay for
    // growing it again and again every frame.
    std::size_t count = 0;
    // Counts the children at each level below the screens, hidden and non-GUI ones included, so
    // the sum is an upper bound on the items and the reserved space is enough.
    std::vector<const Instance*> pending(screens.begin(), screens.end());
    while (!pending.empty()) {
        const Instance* next = pending.back();
        pending.pop_back();
        count += next->children().size();
        for (const InstancePtr& child : next->children()) {
            if (!child->children().empty()) pending.push_back(child.get());
        }
    }
    items.reserve(count);

    const GuiRect root{0, 0, screenSize.x, screenSize.y};
    for (const ScreenGui* screen : screens) layoutGuiChildren(*screen, root, uiScale, items);
    return items;
}

void layoutGuiChildren(const Instance& parent, const GuiRect& rect, float uiScale, std::vector<GuiDrawItem>& out) {
    // Depth-first with a stack of its own, so that no nesting depth can exhaust the call stack.
    struct Level {
        const Instance* parent;
        GuiRect rect;
        std::size_t next = 0;
    };
    std::vector<Level> stack{{&parent, rect}};
    while (!stack.empty()) {
        // This reference points into the stack, so the push that ends the round can invalidate it.
        // The next index is therefore advanced before the push, and each round fetches its level
        // anew.
        Level& level = stack.back();
        if (level.next == level.parent->children().size()) {
            stack.pop_back();
            continue;
        }
        const GuiRect area = level.rect;
        const InstancePtr& child = level.parent->children()[level.next++];
        auto object = std::dynamic_pointer_cast<GuiObject>(child);
        if (!object || !object->visible()) continue;
        const UDim2 size = object->size();
        const UDim2 position = object->position();
        const Vec2 anchor = object->anchorPoint();

        // In an area 800 wide, a scale of 0.5 and an offset of 20 at uiScale 2 give 400 + 40 =
        // 440.
        float width = area.width * size.xScale + uiScale * size.xOffset;
        if (width < 0) width = 0;
        float height = area.height * size.yScale + size.yOffset * uiScale;
        if (height < 0) height = 0;
        // The anchor is a fraction of the element's own clamped size. With that width of 440 in an
        // area starting at x 100, position scale 0.5 and anchor 0.5 give 100 + 400 - 220 = 280,
        // which centres the element on 500.
        const float x = ((area.width * position.xScale + area.x) + position.xOffset * uiScale) - width * anchor.x;
        const float y = ((area.height * position.yScale + area.y) + position.yOffset * uiScale) - height * anchor.y;

        out.push_back({std::move(object), x, y, width, height});
        if (!child->children().empty()) stack.push_back({child.get(), GuiRect{x, y, width, height}});
    }
}

std::shared_ptr<GuiObject> hitTestGui(const std::vector<GuiDrawItem>& items, Vec2 point) {
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const bool inside = it->x <= point.x && it->y <= point.y && point.x < it->x + it->width &&
                            point.y < it->y + it->height;
        if (inside && it->object->blocksInput()) return it->object;
    }
    return nullptr;
}

void activateGuiButton(GuiObject& object) {
    const auto fireClicks = [](Signal& activated, Signal& click) {
        activated.fire({});
        click.fire({});
    };
    if (auto* button = dynamic_cast<TextButton*>(&object)) {
        fireClicks(button->Activated, button->MouseButton1Click);
    } else if (auto* image = dynamic_cast<ImageButton*>(&object)) {
        fireClicks(image->Activated, image->MouseButton1Click);
    }
}

bool GuiPointer::press(const std::vector<GuiDrawItem>& items, Vec2 point) {
    const std::shared_ptr<GuiObject> hit = hitTestGui(items, point);
    overGui = hit != nullptr;
    pressed = hit && isGuiButton(*hit) ? hit : nullptr;
    return overGui;
}

bool GuiPointer::release(const std::vector<GuiDrawItem>& items, Vec2 point) {
    const bool result = overGui;
    overGui = false;
    // The press is cleared before any handler runs, and the locked pointer keeps the button alive
    // while its two signals fire.
    const std::shared_ptr<GuiObject> button = pressed.lock();
    pressed.reset();
    // The list shares ownership of its elements, so a button destroyed since the layout can still
    // be hit in it; the destroyed check stops that click.
    if (button && hitTestGui(items, point) == button && !button->destroyed()) activateGuiButton(*button);
    return result;
}

}  // namespace orvane
