/*
 * Checks the GUI elements, the layout that turns them into a flat draw list, and the pointer that
 * turns presses and releases on that list into button events. The layout and pointer tests build a
 * small tree under StarterGui, lay it out to a list of rectangles, and pass that list to the hit
 * test or the pointer. A list is a snapshot, so a change to the tree shows only after laying it
 * out again. The pointer keeps state between calls: a click needs a press first and then a
 * release, and both must find the same button.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/datamodel.h"
#include "engine/core/gui.h"
#include "engine/core/gui_layout.h"
#include "engine/core/input.h"
#include "engine/core/part.h"
#include "engine/core/tests/tree_test_util.h"

namespace orvane {
namespace {

using Names = std::vector<std::string>;

// ---- the classes ----

TEST(GuiClasses, Defaults) {
    // The row tests below rely on these defaults: storing "Label" in a new TextLabel counts as no
    // change only because that is already its text. Change a default and those cases have to
    // follow.
    auto button = make<TextButton>();
    EXPECT_EQ(button->name(), "TextButton");
    EXPECT_EQ(button->text(), "Button");
    EXPECT_EQ(button->textSize(), 14);
    EXPECT_EQ(button->textColor3(), (Color{0.1f, 0.1f, 0.12f, 1}));
    EXPECT_EQ(button->size(), (UDim2{0, 100, 0, 100}));
    EXPECT_EQ(button->position(), (UDim2{0, 0, 0, 0}));
    EXPECT_EQ(button->anchorPoint(), (Vec2{0, 0}));
    EXPECT_EQ(button->backgroundColor3(), (Color{1, 1, 1, 1}));
    EXPECT_EQ(button->backgroundTransparency(), 0);
    EXPECT_TRUE(button->visible());
    EXPECT_TRUE(button->autoButtonColor());

    auto label = make<TextLabel>();
    EXPECT_EQ(label->text(), "Label");
    // The lookup by name gives null for a property the class does not have, so a plain label
    // offers no such setting, not even one that reads false.
    EXPECT_EQ(label->classDescriptor().findProperty("AutoButtonColor"), nullptr);

    auto image = make<ImageButton>();
    EXPECT_EQ(image->name(), "ImageButton");
    EXPECT_EQ(image->image(), "");
    EXPECT_EQ(image->imageColor3(), (Color{1, 1, 1, 1}));
    EXPECT_EQ(image->imageTransparency(), 0);
    EXPECT_TRUE(image->autoButtonColor());

    auto screen = make<ScreenGui>();
    EXPECT_EQ(screen->name(), "ScreenGui");
    EXPECT_TRUE(screen->enabled());
    EXPECT_EQ(screen->displayOrder(), 0);
}

TEST(GuiClasses, RowsStoreTheirRule) {
    // A case holds the property name, the value set, the value expected back, and whether that
    // counts as a change. The flags only work out if a case starts from a fresh object: after 1.5
    // was stored as 1, storing 0 would be a change, yet the second case expects none. Transparency
    // is clamped to 0..1, while anchors, sizes and colours keep values outside the usual range.
    expectRowCases<Frame>({
        {"BackgroundTransparency", Value{1.5}, Value{1.0}, true},
        {"BackgroundTransparency", Value{-2.0}, Value{0.0}, false},
        {"AnchorPoint", Value{Vec2{2, -1}}, Value{Vec2{2, -1}}, true},
        {"Size", Value{UDim2{0, -50, 0, 10}}, Value{UDim2{0, -50, 0, 10}}, true},
        {"Position", Value{UDim2{0, 0, 0, 0}}, Value{UDim2{0, 0, 0, 0}}, false},
        {"Position", Value{UDim2{0, 0, 0, 5}}, Value{UDim2{0, 0, 0, 5}}, true},
        {"BackgroundColor3", Value{Color{3, 0, 0, 1}}, Value{Color{3, 0, 0, 1}}, true},
        {"Visible", Value{false}, Value{false}, true},
    });
    // TextSize is held to 1..100, so 0 becomes 1 and 250 becomes 100. Both results differ from the
    // default 14 and therefore count as changes.
    expectRowCases<TextLabel>({
        {"TextSize", Value{0.0}, Value{1.0}, true},
        {"TextSize", Value{250.0}, Value{100.0}, true},
        {"Text", Value{std::string("Label")}, Value{std::string("Label")}, false},
        {"TextColor3", Value{Color{1, 0, 0, 1}}, Value{Color{1, 0, 0, 1}}, true},
    });
    expectRowCases<ImageLabel>({
        {"ImageTransparency", Value{-0.2}, Value{0.0}, false},
        {"ImageTransparency", Value{0.25}, Value{0.25}, true},
        {"Image", Value{std::string("orvane://logo")}, Value{std::string("orvane://logo")}, true},
    });
    expectRowCases<ImageButton>({{"AutoButtonColor", Value{false}, Value{false}, true}});
    expectRowCases<ScreenGui>({
        {"DisplayOrder", Value{-1.5}, Value{-1.5}, true},
        {"Enabled", Value{false}, Value{false}, true},
    });
}

TEST(GuiClasses, ButtonPredicates) {
    struct Case {
        std::shared_ptr<GuiObject> object;
        bool button;
        bool autoColor;
    };
    // A button with the setting turned off separates the two predicates: it is still a button but
    // asks for no automatic colour. Objects that are not buttons answer false to both.
    auto plainButton = make<TextButton>();
    plainButton->setAutoButtonColor(false);
    const Case cases[] = {
        {make<TextButton>(), true, true}, {make<ImageButton>(), true, true}, {plainButton, true, false},
        {make<Frame>(), false, false},    {make<TextLabel>(), false, false}, {make<ImageLabel>(), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isGuiButton(*c.object), c.button) << c.object->name();
        EXPECT_EQ(guiAutoButtonColor(*c.object), c.autoColor) << c.object->name();
    }
}

TEST(GuiClasses, DestroyingAButtonDisconnectsItsEvents) {
    auto button = make<TextButton>();
    auto activated = button->Activated.connect([](const ValueList&) {});
    auto clicked = button->MouseButton1Click.connect([](const ValueList&) {});
    // The connection objects are held here, so their flag can still be read after destroy() has
    // cut them off from the events. An empty string from destroy() means success.
    ASSERT_EQ(button->destroy(), "");
    EXPECT_FALSE(activated->connected);
    EXPECT_FALSE(clicked->connected);
}

// ---- layout ----

// A game with helpers to build GUI under its StarterGui.
class GuiFixture : public testing::Test {
protected:
    std::shared_ptr<ScreenGui> addScreen(const std::string& name, double displayOrder = 0) {
        auto screen = make<ScreenGui>(name);
        screen->setDisplayOrder(displayOrder);
        // Screens go directly under StarterGui because layout starts from that service's children.
        // setParent returns an error text, empty when it worked.
        EXPECT_EQ(screen->setParent(game->getService("StarterGui")), "");
        return screen;
    }

    // The order of add calls becomes the order of siblings, which decides what is drawn later and
    // so lies on top in the hit tests.
    template <typename T>
    std::shared_ptr<T> add(const InstancePtr& parent, const std::string& name, UDim2 position, UDim2 size) {
        auto element = make<T>(name);
        element->setPosition(position);
        element->setSize(size);
        EXPECT_EQ(element->setParent(parent), "");
        return element;
    }

    // Lays the tree out afresh on a viewport of 800 by 600 at scale 1, so offsets equal pixels and
    // a change made just before the call is in the result.
    std::vector<GuiDrawItem> layout() const { return layoutGui(*game, {800, 600}, 1.0f); }

    static Names namesOf(const std::vector<GuiDrawItem>& items) {
        Names names;
        for (const GuiDrawItem& item : items) names.push_back(item.object->name());
        return names;
    }

    // create() supplies the services, StarterGui among them, that a DataModel made directly does
    // not have.
    std::shared_ptr<DataModel> game = DataModel::create();
};

TEST_F(GuiFixture, NothingToShow) {
    EXPECT_TRUE(layoutGui(*std::make_shared<DataModel>(), {800, 600}, 1).empty());  // no StarterGui
    EXPECT_TRUE(layout().empty());
    auto screen = addScreen("Off");
    screen->setEnabled(false);
    add<Frame>(screen, "F", {}, {0, 10, 0, 10});
    EXPECT_TRUE(layout().empty());
}

TEST_F(GuiFixture, OrderAndVisibility) {
    const UDim2 small{0, 10, 0, 10};
    // Screens are sorted by display order, and ties keep their order in the tree: C at -1 comes
    // first, then A and B at 0, then D at 5.
    add<Frame>(addScreen("A"), "InA", {}, small);
    add<Frame>(addScreen("B"), "InB", {}, small);
    add<Frame>(addScreen("C", -1), "InC", {}, small);

    auto d = addScreen("D", 5);
    auto hidden = add<Frame>(d, "Hidden", {}, small);
    // Hiding an element drops its whole subtree, so UnderHidden is missing from the result
    // although it is visible itself.
    hidden->setVisible(false);
    add<Frame>(hidden, "UnderHidden", {}, small);
    auto outer = add<Frame>(d, "Outer", {}, small);
    add<TextLabel>(outer, "Inner1", {}, small);
    add<TextLabel>(outer, "Inner2", {}, small);
    // A Folder is not a GUI element, and layout does not look through it, so the label inside is
    // left out. The ScreenGui nested in Outer cuts off its content in the same way.
    auto folder = make<Folder>();
    ASSERT_EQ(folder->setParent(d), "");
    add<TextLabel>(folder, "InFolder", {}, small);
    auto nestedScreen = make<ScreenGui>("Nested");
    ASSERT_EQ(nestedScreen->setParent(outer), "");
    add<Frame>(nestedScreen, "InNestedScreen", {}, small);
    add<Frame>(d, "Last", {}, small);

    // ScreenGuis that are not direct children of StarterGui are never shown.
    auto deepScreen = make<ScreenGui>("Deep");
    ASSERT_EQ(deepScreen->setParent(folder), "");
    add<Frame>(deepScreen, "InDeep", {}, small);
    auto worldScreen = make<ScreenGui>("World");
    ASSERT_EQ(worldScreen->setParent(game->workspace()), "");
    add<Frame>(worldScreen, "InWorld", {}, small);

    // Within a screen a parent comes before its children, and a whole subtree before the next
    // sibling: Outer, Inner1, Inner2, then Last.
    EXPECT_EQ(namesOf(layout()), (Names{"InC", "InA", "InB", "Outer", "Inner1", "Inner2", "Last"}));
}

TEST_F(GuiFixture, RectanglesFollowScaleOffsetAndAnchor) {
    auto screen = addScreen("S");
    auto frame = add<Frame>(screen, "F", {0.5f, 0, 1, -10}, {0.5f, 20, 0, 40});
    frame->setAnchorPoint({0.5f, 1});
    add<Frame>(frame, "Child", {0, 0, 0, 0}, {1, 0, 1, 0});
    add<Frame>(frame, "Offset", {0, 10, 0.5f, 0}, {0, -30, 0, 20});

    // The 1.5 multiplies offsets, while the scale parts apply to the parent's final size. F is 0.5
    // * 800 + 20 * 1.5 = 430 wide and 40 * 1.5 = 60 high. Its anchor then moves it left by half
    // its width, 400 - 215 = 185, and up by its full height, 600 - 15 - 60 = 525.
    const auto items = layoutGui(*game, {800, 600}, 1.5f);
    ASSERT_EQ(items.size(), 3u);
    struct Expected {
        float x, y, width, height;
    };
    // The third rectangle starts at 185 + 10 * 1.5 = 200 and 525 + 0.5 * 60 = 555. Its width would
    // be -45 and is held at 0, but the element stays in the list.
    const Expected expected[] = {{185, 525, 430, 60}, {185, 525, 430, 60}, {200, 555, 0, 30}};
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_FLOAT_EQ(items[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(items[i].y, expected[i].y) << i;
        EXPECT_FLOAT_EQ(items[i].width, expected[i].width) << i;
        EXPECT_FLOAT_EQ(items[i].height, expected[i].height) << i;
    }
}

// ---- hit testing and the pointer ----

TEST_F(GuiFixture, DeeplyNestedElementsAreLaidOutWithoutRecursion) {
    constexpr int kDepth = 100000;
    InstancePtr parent = addScreen("S");
    // Each frame sits one pixel right of its parent and fills it, so the last of the 100000 starts
    // at x = 100000 and is still 800 wide.
    for (int i = 0; i < kDepth; ++i) parent = add<Frame>(parent, "F", {0, 1, 0, 0}, {1, 0, 1, 0});
    std::vector<GuiDrawItem> items;
    // Only the layout runs on the small stack. A version that called itself once per level would
    // run out of stack here.
    runOnSmallStack([&] { items = layout(); });
    ASSERT_EQ(items.size(), static_cast<std::size_t>(kDepth));
    EXPECT_FLOAT_EQ(items.back().x, kDepth);
    EXPECT_FLOAT_EQ(items.back().width, 800);
}

TEST_F(GuiFixture, HitTestEdgesAndBlocking) {
    auto screen = addScreen("S");
    auto frame = add<Frame>(screen, "F", {0, 10, 0, 10}, {0, 20, 0, 20});
    const auto items = layout();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Vec2 point;
        bool hit;
    };
    // The left and top edges belong to the element, the right and bottom ones do not: from 10 with
    // size 20, 10 hits and 30 misses. A NaN coordinate has to miss, so the test must not be
    // written as "not outside", which NaN would pass.
    for (const Case& c : {Case{{10, 10}, true}, Case{{29.9f, 29.9f}, true}, Case{{30, 10}, false},
                          Case{{10, 30}, false}, Case{{9.9f, 20}, false}, Case{{nan, 20}, false}}) {
        EXPECT_EQ(hitTestGui(items, c.point), c.hit ? frame : nullptr) << c.point.x << "," << c.point.y;
    }

    struct Blocking {
        std::shared_ptr<GuiObject> object;
        bool blocks;
    };
    // Blocking depends on the class as well as on transparency: a fully clear TextButton still
    // takes input, a fully clear Frame or ImageButton does not. At 0.5 a frame still blocks.
    auto clearFrame = make<Frame>();
    clearFrame->setBackgroundTransparency(1);
    auto clearText = make<TextButton>();
    clearText->setBackgroundTransparency(1);
    auto clearImage = make<ImageButton>();
    clearImage->setBackgroundTransparency(1);
    auto halfFrame = make<Frame>();
    halfFrame->setBackgroundTransparency(0.5);
    for (const Blocking& b : {Blocking{clearFrame, false}, Blocking{clearText, true}, Blocking{clearImage, false},
                              Blocking{halfFrame, true}, Blocking{make<ImageLabel>(), true}}) {
        EXPECT_EQ(b.object->blocksInput(), b.blocks) << b.object->name();
    }
}

// A screen with a button under a frame that covers part of it, and a log of the button's clicks.
class PointerFixture : public GuiFixture {
protected:
    // The button covers x from 100 to 200 and the cover x from 150 to 250, both with y from 100 to
    // 150. The cover is added second and so lies on top where they overlap. The handlers also note
    // any arguments, which the events are expected not to pass.
    void SetUp() override {
        screen = addScreen("S");
        button = add<TextButton>(screen, "Button", {0, 100, 0, 100}, {0, 100, 0, 50});
        cover = add<Frame>(screen, "Cover", {0, 150, 0, 100}, {0, 100, 0, 50});
        button->Activated.connect([this](const ValueList& a) { clicks.push_back("Activated" + suffix(a)); });
        button->MouseButton1Click.connect([this](const ValueList& a) { clicks.push_back("Click" + suffix(a)); });
    }
    static std::string suffix(const ValueList& args) { return args.empty() ? "" : " with arguments"; }

    static constexpr Vec2 kOnButton{110, 110};
    static constexpr Vec2 kOnCover{160, 110};  // over both
    static constexpr Vec2 kEmpty{500, 500};

    std::shared_ptr<ScreenGui> screen;
    std::shared_ptr<TextButton> button;
    std::shared_ptr<Frame> cover;
    // Holds the pressed button through a weak reference, so a press does not keep the button
    // alive.
    GuiPointer pointer;
    Names clicks;
};

TEST_F(PointerFixture, PressAndReleaseOnTheSameButtonClicks) {
    EXPECT_TRUE(pointer.press(layout(), kOnButton));
    EXPECT_EQ(pointer.pressed.lock(), button);
    // The release fires Activated before MouseButton1Click, then clears the held button and the
    // overGui flag, so a repeated release does nothing.
    EXPECT_TRUE(pointer.release(layout(), kOnButton));
    EXPECT_EQ(clicks, (Names{"Activated", "Click"}));
    EXPECT_FALSE(pointer.overGui);
    EXPECT_EQ(pointer.pressed.lock(), nullptr);
    EXPECT_FALSE(pointer.release(layout(), kOnButton));  // nothing held any more
    EXPECT_EQ(clicks.size(), 2u);
}

TEST_F(PointerFixture, PressAndReleaseMustBothHitTheButton) {
    EXPECT_TRUE(pointer.press(layout(), kOnButton));
    // The result of a release repeats what its press found, not what lies under the pointer now:
    // true here over empty space, and false below over the button after a press that hit nothing.
    EXPECT_TRUE(pointer.release(layout(), kEmpty));
    EXPECT_FALSE(pointer.press(layout(), kEmpty));
    EXPECT_FALSE(pointer.release(layout(), kOnButton));
    // A press on an element that is not a button is over the GUI but presses nothing.
    EXPECT_TRUE(pointer.press(layout(), kOnCover));
    EXPECT_EQ(pointer.pressed.lock(), nullptr);
    EXPECT_TRUE(pointer.release(layout(), kOnButton));
    EXPECT_TRUE(clicks.empty());
}

TEST_F(PointerFixture, TransparentElementsLetThePointerThrough) {
    cover->setBackgroundTransparency(0.5);
    EXPECT_TRUE(pointer.press(layout(), kOnCover));
    EXPECT_EQ(pointer.pressed.lock(), nullptr);
    // Ends the first press before the transparency changes, so the next press starts without
    // anything held.
    pointer.release(layout(), kOnCover);

    cover->setBackgroundTransparency(1);
    EXPECT_TRUE(pointer.press(layout(), kOnCover));
    EXPECT_TRUE(pointer.release(layout(), kOnCover));
    EXPECT_EQ(clicks, (Names{"Activated", "Click"}));

    // A clear ImageButton is never pressed: the press reaches what lies beneath it.
    auto image = add<ImageButton>(screen, "Image", {0, 100, 0, 100}, {0, 20, 0, 20});
    // The image spans 100 to 120 both ways and lies above the button at the test point, so the
    // press can reach the button only by passing through it.
    image->setBackgroundTransparency(1);
    EXPECT_TRUE(pointer.press(layout(), kOnButton));
    EXPECT_EQ(pointer.pressed.lock(), button);
    auto lonely = add<ImageButton>(screen, "Lonely", {0, 400, 0, 400}, {0, 20, 0, 20});
    lonely->setBackgroundTransparency(1);
    // Nothing lies beneath this clear image, so the press is not over the GUI at all. It also
    // drops the button held from the press before.
    EXPECT_FALSE(pointer.press(layout(), {410, 410}));
    EXPECT_EQ(pointer.pressed.lock(), nullptr);
}

TEST_F(PointerFixture, ChangesBetweenPressAndReleaseCancelTheClick) {
    // Presses on the list from before the change and releases on a new one. The release still
    // returns true, because the press began over the GUI, but no click may follow. The steps below
    // undo their change before the next one, so that the button can be pressed again.
    const auto cancel = [&](const std::function<void()>& change) {
        const auto before = layout();
        EXPECT_TRUE(pointer.press(before, kOnButton));
        change();
        EXPECT_TRUE(pointer.release(layout(), kOnButton));
    };
    cancel([&] { button->setVisible(false); });
    button->setVisible(true);
    cancel([&] { screen->setEnabled(false); });
    screen->setEnabled(true);
    // The new frame spans 100 to 120 both ways and takes the hit at (110, 110), so the release
    // finds a different element than the press did.
    cancel([&] { add<Frame>(screen, "Over", {0, 100, 0, 100}, {0, 20, 0, 20}); });
    ASSERT_EQ(screen->findFirstChild("Over")->destroy(), "");
    cancel([&] { ASSERT_EQ(button->setParent(nullptr), ""); });
    ASSERT_EQ(button->setParent(screen), "");
    EXPECT_TRUE(clicks.empty());

    // Destroyed while the old list still holds it. Destroying disconnects the handlers, so listen
    // again afterwards.
    const auto items = layout();
    // The same list serves both calls, so the hit test still finds the button, and the fixture
    // keeps the object alive. Neither a miss nor an expired reference can explain the missing
    // click; being destroyed must be enough to prevent it.
    EXPECT_TRUE(pointer.press(items, kOnButton));
    ASSERT_EQ(button->destroy(), "");
    button->Activated.connect([this](const ValueList&) { clicks.push_back("Activated after Destroy"); });
    EXPECT_TRUE(pointer.release(items, kOnButton));
    EXPECT_TRUE(clicks.empty());
}

TEST_F(PointerFixture, ASecondPressReplacesTheFirst) {
    auto other = add<TextButton>(screen, "Other", {0, 300, 0, 300}, {0, 50, 0, 50});
    Names otherClicks;
    other->MouseButton1Click.connect([&](const ValueList&) { otherClicks.push_back("Click"); });
    EXPECT_TRUE(pointer.press(layout(), kOnButton));
    // The second press comes without a release between, as when a release was lost. It takes over,
    // so the first button gets no click and one release ends the press.
    EXPECT_TRUE(pointer.press(layout(), {310, 310}));
    EXPECT_TRUE(pointer.release(layout(), {310, 310}));
    EXPECT_FALSE(pointer.release(layout(), {310, 310}));
    EXPECT_EQ(otherClicks, Names{"Click"});
    EXPECT_TRUE(clicks.empty());

    // A pressed button that is freed is simply gone at the release.
    EXPECT_TRUE(pointer.press(layout(), {310, 310}));
    ASSERT_EQ(other->destroy(), "");
    // This drops the last strong reference held here, since the draw lists were temporaries. The
    // weak reference expires, yet the release still reports true for the press that began over the
    // GUI.
    other.reset();
    EXPECT_TRUE(pointer.release(layout(), {310, 310}));
    EXPECT_EQ(pointer.pressed.lock(), nullptr);
}

// The player forwards the left button through its pointer into the input service: the click
// fires first, then InputEnded with gameProcessed true.
TEST_F(PointerFixture, ReleasedOverThePressedButtonTheInputIsGameProcessed) {
    auto input = std::dynamic_pointer_cast<UserInputService>(game->getService("UserInputService"));
    Names log;
    const auto record = [&](const char* what) {
        // The text is captured by value, because it is a parameter of the outer lambda and would
        // be gone when the event fires. The second event argument is the gameProcessed flag.
        return [&, what](const ValueList& a) {
            log.push_back(std::string(what) + (std::get<bool>(a.at(1)) ? " gp" : ""));
        };
    };
    input->InputBegan.connect(record("Began"));
    input->InputEnded.connect(record("Ended"));
    button->Activated.connect([&](const ValueList&) { log.push_back("Activated"); });
    button->MouseButton1Click.connect([&](const ValueList&) { log.push_back("Click"); });

    // The pointer call is an argument, so it finishes, click handlers included, before the input
    // service sends its own event. Its result becomes the gameProcessed flag.
    input->onInputBegan("Unknown", "MouseButton1", pointer.press(layout(), kOnButton));
    input->onInputEnded("Unknown", "MouseButton1", pointer.release(layout(), kOnButton));
    input->onInputBegan("Unknown", "MouseButton1", pointer.press(layout(), kEmpty));
    // Released over the button, but the press was on empty space, so there is no click and neither
    // event is marked as processed.
    input->onInputEnded("Unknown", "MouseButton1", pointer.release(layout(), kOnButton));
    EXPECT_EQ(log, (Names{"Began gp", "Activated", "Click", "Ended gp", "Began", "Ended"}));
}

}  // namespace
}  // namespace orvane
