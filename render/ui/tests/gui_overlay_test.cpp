/*
 * Checks how a list of GUI objects with their rectangles becomes ImGui draw data, without a real
 * window or graphics device. The drawing tests paint into a headless frame, copy out the vertices
 * and commands that were added, and compare colours, bounds, clip rectangles and texture
 * coordinates with numbers worked out by hand. The planning tests ask which objects would be
 * painted at all, since later items lie on top and may hide earlier ones or use up the frame's
 * limits. Colour, shade and font loading are tested on their own as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/gui.h"
#include "engine/files/tests/temp_folder.h"
#include "hub/asset_source.h"
#include "render/ui/gui_overlay.h"
#include "render/image_cache.h"
#include "tests/support/fake_renderer.h"
#include "server/tests/log_capture.h"
#include "tests/support/imgui_headless.h"

namespace orvane {
namespace {

using testing::LogCapture;

// What one call of drawGuiObjects added to a draw list.
struct Painted {
    // Copies, because the draw list's own buffers are reused by the next frame.
    std::vector<ImDrawVert> vertices;
    std::vector<ImDrawCmd> commands;  // the non-empty ones
};

// Gives each test its own ImGui context and font. A test may set font to null before painting to
// see what is drawn without one.
struct OverlayTest : ::testing::Test {
    test::HeadlessImGui ui;
    ImFont* font = nullptr;

    OverlayTest() { font = loadGuiFont(*ui.io().Fonts); }

    // Runs one headless frame and draws the items on the foreground list with the origin at the
    // top left corner, so item positions are screen positions. Without an image cache, pictures
    // are not drawn.
    Painted paint(const std::vector<GuiDrawItem>& items, float uiScale = 1, GuiHighlight highlight = {},
                  ImageCache* images = nullptr) {
        Painted out;
        ui.frame([&] {
            ImDrawList& list = *ImGui::GetForegroundDrawList();
            // Vertices from here on belong to the call under test; whatever the list held before
            // is left out.
            const int firstVertex = list.VtxBuffer.Size;
            drawGuiObjects(list, font, items, ImVec2(0, 0), uiScale, highlight, images);
            out.vertices.assign(list.VtxBuffer.Data + firstVertex, list.VtxBuffer.Data + list.VtxBuffer.Size);
            // Commands are taken from the whole list. ImGui keeps a trailing command with no
            // elements ready for the next draw, and counting it would upset the tests' command
            // limits.
            for (const ImDrawCmd& cmd : list.CmdBuffer) {
                if (cmd.ElemCount > 0) out.commands.push_back(cmd);
            }
        });
        return out;
    }
};

ImU32 rgba(int r, int g, int b, int a) { return IM_COL32(r, g, b, a); }

// The bounding box of vertices [from, end).
ImVec4 bounds(const std::vector<ImDrawVert>& v, std::size_t from) {
    // Starts inside out so that the first vertex sets all four sides; an empty range leaves it
    // that way.
    ImVec4 box(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (std::size_t i = from; i < v.size(); ++i) {
        box.x = std::min(box.x, v[i].pos.x), box.y = std::min(box.y, v[i].pos.y);
        box.z = std::max(box.z, v[i].pos.x), box.w = std::max(box.w, v[i].pos.y);
    }
    return box;
}

// The shade multiplies red, green and blue but not alpha, and each channel is held to 0..1 and
// rounded to the nearest byte. White at 0.85 gives 216.75, so 217, while its alpha of 0.75 gives
// 191.25, so 191. In the last case 2 becomes 255 and -1 becomes 0.
TEST(GuiColour, ShadesAndClamps) {
    struct Case {
        float r, g, b, a, shade;
        ImU32 expected;
    };
    for (const Case& c : {
             Case{1, 0.5f, 0, 1, 1, rgba(255, 128, 0, 255)},
             Case{1, 1, 1, 0.75f, 0.85f, rgba(217, 217, 217, 191)},
             Case{1, 1, 1, 1, 0.7f, rgba(179, 179, 179, 255)},
             Case{2, -1, 0.5f, 1.5f, 1, rgba(255, 0, 128, 255)},
         }) {
        EXPECT_EQ(guiColour(c.r, c.g, c.b, c.a, c.shade), c.expected) << c.r << " " << c.a << " " << c.shade;
    }
}

TEST(GuiShade, FollowsTheButtonState) {
    auto button = std::make_shared<TextButton>();
    auto other = std::make_shared<ImageButton>();
    auto plain = std::make_shared<TextButton>();
    plain->setAutoButtonColor(false);
    auto frame = std::make_shared<Frame>();
    struct Case {
        // A plain pointer: the shared pointers above keep the objects alive while the cases run.
        const GuiObject* object;
        GuiHighlight highlight;
        float shade;
    };
    // The highlight holds the hovered object first and the held one second. Being held wins over
    // being hovered, and a hovered button is not darkened while a different one is held. A Frame
    // is not a button, so it stays at 1 whatever the highlight says.
    for (const Case& c : {
             Case{button.get(), {nullptr, nullptr}, 1.0f},
             Case{button.get(), {button.get(), nullptr}, 0.85f},
             Case{button.get(), {button.get(), button.get()}, 0.7f},
             Case{button.get(), {nullptr, button.get()}, 0.7f},          // held, mouse moved off
             Case{button.get(), {button.get(), other.get()}, 1.0f},      // another button is held
             Case{other.get(), {other.get(), nullptr}, 0.85f},
             Case{plain.get(), {plain.get(), plain.get()}, 1.0f},        // AutoButtonColor off
             Case{frame.get(), {frame.get(), frame.get()}, 1.0f},
         }) {
        EXPECT_EQ(guiShade(*c.object, c.highlight), c.shade);
    }
}

TEST_F(OverlayTest, BackgroundsFollowTransparencyAndShade) {
    auto hidden = std::make_shared<Frame>();
    hidden->setBackgroundTransparency(1);
    auto faint = std::make_shared<Frame>();
    faint->setBackgroundColor3(Color{1, 0, 0, 1});
    faint->setBackgroundTransparency(0.25);
    // A fully transparent background adds no vertices at all, rather than an invisible quad.
    EXPECT_TRUE(paint({{hidden, 0, 0, 100, 100}}).vertices.empty());
    const Painted p = paint({{faint, 10, 20, 100, 50}});
    // A plain fill is one quad of four vertices. Transparency 0.25 leaves an alpha of 0.75, which
    // is 191, and the bottom edge is 20 + 50 = 70.
    ASSERT_EQ(p.vertices.size(), 4u);
    EXPECT_EQ(p.vertices[0].col, rgba(255, 0, 0, 191));
    EXPECT_EQ(bounds(p.vertices, 0).x, 10);
    EXPECT_EQ(bounds(p.vertices, 0).w, 70);

    auto button = std::make_shared<TextButton>();
    button->setText("");
    button->setBackgroundColor3(Color{1, 1, 1, 1});
    EXPECT_EQ(paint({{button, 0, 0, 50, 50}}, 1, {button.get(), nullptr}).vertices[0].col, rgba(217, 217, 217, 255));
    EXPECT_EQ(paint({{button, 0, 0, 50, 50}}, 1, {button.get(), button.get()}).vertices[0].col, rgba(179, 179, 179, 255));
}

TEST_F(OverlayTest, TextIsCentredScaledOpaqueAndClipped) {
    auto label = std::make_shared<TextLabel>();
    label->setText("Hello");
    label->setTextSize(14);
    // Without a background every vertex painted belongs to the text, so the bounds below measure
    // glyphs alone.
    label->setBackgroundTransparency(1);
    label->setTextColor3(Color{0, 1, 0, 1});

    const Painted normal = paint({{label, 100, 100, 300, 80}}, 1);
    const Painted scaled = paint({{label, 100, 100, 300, 80}}, 1.5f);
    ASSERT_FALSE(normal.vertices.empty());
    for (const ImDrawVert& v : normal.vertices) EXPECT_EQ(v.col, rgba(0, 255, 0, 255));
    // 14 at a scale of 1.5 draws the text 21 pixels high: every glyph 1.5 times as big.
    const ImVec4 a = bounds(normal.vertices, 0), b = bounds(scaled.vertices, 0);
    EXPECT_NEAR((b.z - b.x) / (a.z - a.x), 1.5f, 0.08f);
    EXPECT_NEAR((b.w - b.y) / (a.w - a.y), 1.5f, 0.2f);  // small glyphs round to whole pixels
    // Centred where the measured line box (21 pixels high) says, snapped to whole pixels.
    const ImVec2 size = font->CalcTextSizeA(21, FLT_MAX, 0, "Hello");
    EXPECT_NEAR(size.y, 21, 1.0f);
    // The line's left edge is half of the unused width in from the element's edge, rounded down.
    // The glyphs may start a little off it, hence the tolerance of 2 pixels.
    const float left = std::floor(100 + (300 - size.x) / 2);
    EXPECT_NEAR(b.x, left, 2.0f);
    EXPECT_NEAR((b.x + b.z) / 2, 250, 2.0f);
    // The glyphs must stay inside the line box, whose top is found the same way from the 80 pixel
    // height.
    EXPECT_GE(b.y, std::floor(100 + (80 - size.y) / 2));
    EXPECT_LE(b.w, std::floor(100 + (80 - size.y) / 2) + size.y);

    // A text wider than its element is cut at both edges.
    label->setText(std::string(80, 'W'));
    // The element spans 100 to 220. The vertices run past both edges equally, around the middle at
    // 160, because the text is neither wrapped nor shortened; the clip rectangle of the command
    // does the cutting.
    const Painted wide = paint({{label, 100, 100, 120, 40}});
    const ImVec4 w = bounds(wide.vertices, 0);
    EXPECT_LT(w.x, 100);
    EXPECT_GT(w.z, 220);
    EXPECT_NEAR((w.x + w.z) / 2, 160, 2.0f);
    ASSERT_FALSE(wide.commands.empty());
    const ImVec4 clip = wide.commands.back().ClipRect;
    EXPECT_EQ(clip.x, 100);
    EXPECT_EQ(clip.y, 100);
    EXPECT_EQ(clip.z, 220);
    EXPECT_EQ(clip.w, 140);
}

TEST_F(OverlayTest, TextButtonTextIsNotShadedAndNothingWithoutFont) {
    auto button = std::make_shared<TextButton>();
    button->setText("Go");
    button->setTextColor3(Color{1, 1, 1, 1});
    button->setBackgroundColor3(Color{0, 0, 1, 1});
    const Painted p = paint({{button, 0, 0, 100, 40}}, 1, {button.get(), button.get()});
    ASSERT_GT(p.vertices.size(), 4u);
    // Held, the blue background goes from 255 to 255 * 0.7 = 178.5, so 179. The first four
    // vertices are that background, and the glyphs after them keep their full white.
    EXPECT_EQ(p.vertices[0].col, rgba(0, 0, 179, 255));
    for (std::size_t i = 4; i < p.vertices.size(); ++i) EXPECT_EQ(p.vertices[i].col, rgba(255, 255, 255, 255));

    font = nullptr;
    // With a null font the text is skipped and the background quad is still painted.
    EXPECT_EQ(paint({{button, 0, 0, 100, 40}}).vertices.size(), 4u);
}

TEST_F(OverlayTest, ImagesStretchOverTheElementOrLeaveTheBackground) {
    testing::TempFolder temp;
    test::FakeRenderer renderer;
    ASSERT_TRUE(renderer.initialize(nullptr, 64, 64));
    AssetSource source("", temp.path(), temp.path());
    ImageCache images(&renderer, &source);

    auto smile = std::make_shared<ImageButton>();
    smile->setImage("orvane://smile");
    smile->setImageColor3(Color{1, 0.5f, 1, 1});
    smile->setImageTransparency(0.5);
    smile->setBackgroundTransparency(1);
    auto failed = std::make_shared<ImageLabel>();
    failed->setImage("orvane://none");
    failed->setBackgroundColor3(Color{0, 1, 0, 1});

    // Asks for the picture ahead of painting, so that the test has the texture to look for in the
    // draw commands afterwards.
    void* texture = images.imguiTexture("orvane://smile");
    ASSERT_NE(texture, nullptr);
    const Painted p = paint({{smile, 10, 10, 200, 100}, {failed, 0, 0, 30, 30}}, 1, {smile.get(), nullptr}, &images);
    // The picture: one quad over the whole rectangle, tinted and shaded, half transparent; the failed
    // picture: its background only.
    ASSERT_EQ(p.vertices.size(), 8u);
    // The tint, the hover shade and the image transparency combine: red is 1 * 0.85 * 255, so 217,
    // green is 0.5 * 0.85 * 255, so 108, and alpha 0.5 gives 128.
    EXPECT_EQ(p.vertices[0].col, rgba(217, 108, 217, 128));
    EXPECT_EQ(p.vertices[0].uv.x, 0);
    // ImGui lays a quad's corners out clockwise from the top left, so vertex 2 is the bottom right
    // one and the picture is stretched over its full width.
    EXPECT_EQ(p.vertices[2].uv.x, 1);
    const ImVec4 box = bounds({p.vertices.begin(), p.vertices.begin() + 4}, 0);
    EXPECT_EQ(box.x, 10);
    EXPECT_EQ(box.y, 10);
    EXPECT_EQ(box.z, 210);
    EXPECT_EQ(box.w, 110);
    EXPECT_EQ(p.vertices[4].col, rgba(0, 255, 0, 255));
    // Looks through all the commands, since the picture and the plain fill may be in different
    // ones.
    const bool usesTexture = std::any_of(p.commands.begin(), p.commands.end(), [&](const ImDrawCmd& cmd) {
        return cmd.TexRef.GetTexID() == static_cast<ImTextureID>(reinterpret_cast<std::uintptr_t>(texture));
    });
    EXPECT_TRUE(usesTexture);
    // Without an image cache only backgrounds are drawn.
    EXPECT_EQ(paint({{smile, 0, 0, 20, 20}, {failed, 0, 0, 30, 30}}).vertices.size(), 4u);
}

// A script may make an element enormous or push it far off the screen: its fill and picture are
// drawn as far as the screen shows them, the picture's part matching.
TEST_F(OverlayTest, EnormousElementsAreDrawnAsFarAsTheScreenShowsThem) {
    testing::TempFolder temp;
    test::FakeRenderer renderer;
    ASSERT_TRUE(renderer.initialize(nullptr, 64, 64));
    AssetSource source("", temp.path(), temp.path());
    ImageCache images(&renderer, &source);

    auto huge = std::make_shared<Frame>();
    auto picture = std::make_shared<ImageLabel>();
    picture->setImage("orvane://smile");
    picture->setBackgroundTransparency(1);
    ASSERT_NE(images.imguiTexture("orvane://smile"), nullptr);
    // The frame runs from -1e30 to 1e30 both ways. The picture covers x from -100 to 300 and y
    // from 600 to 800, so the 1280 by 720 screen cuts it on the left and at the bottom.
    const Painted p = paint({{huge, -1e30f, -1e30f, 2e30f, 2e30f}, {picture, -100, 600, 400, 200}}, 1, {}, &images);
    ASSERT_EQ(p.vertices.size(), 8u);
    const ImVec4 fill = bounds({p.vertices.begin(), p.vertices.begin() + 4}, 0);
    EXPECT_EQ(fill.x, 0);
    EXPECT_EQ(fill.y, 0);
    EXPECT_EQ(fill.z, 1280);
    EXPECT_EQ(fill.w, 720);
    // The picture's left quarter and lower part are off the screen.
    const ImVec4 shown = bounds({p.vertices.begin() + 4, p.vertices.end()}, 0);
    EXPECT_EQ(shown.x, 0);
    EXPECT_EQ(shown.y, 600);
    EXPECT_EQ(shown.z, 300);
    EXPECT_EQ(shown.w, 720);
    // The smallest u and the largest v among the picture's corners. Cutting 100 of 400 pixels on
    // the left moves u to 0.25, and showing 120 of 200 pixels in height ends v at 0.6. Were the
    // texture coordinates not cut along with the rectangle, the picture would be squeezed into the
    // visible part.
    float u0 = 1, v1 = 0;
    for (std::size_t i = 4; i < 8; ++i) {
        u0 = std::min(u0, p.vertices[i].uv.x);
        v1 = std::max(v1, p.vertices[i].uv.y);
    }
    EXPECT_FLOAT_EQ(u0, 0.25f);
    EXPECT_FLOAT_EQ(v1, 0.6f);
}

// count full-screen labels, each with text and a background of the given transparency.
std::vector<GuiDrawItem> fullScreenLabels(std::size_t count, double transparency) {
    // Each label gets its own number as text, and the last one in the list lies on top.
    std::vector<GuiDrawItem> items;
    for (std::size_t i = 0; i < count; ++i) {
        auto label = std::make_shared<TextLabel>();
        label->setText("Label " + std::to_string(i));
        label->setBackgroundTransparency(transparency);
        items.push_back({label, 0, 0, 1280, 720});
    }
    return items;
}

// Turns the plan's flag for each item into a list of indices, which the cases can spell out.
std::vector<std::size_t> paintedIndices(const GuiDrawPlan& plan) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < plan.draw.size(); ++i) {
        if (plan.draw[i]) out.push_back(i);
    }
    return out;
}

TEST(GuiDrawPlan, HiddenAndOffScreenObjectsAreSkippedAndTheRestKeptFromTheTop) {
    const ImVec2 screenMin(0, 0), screenMax(1280, 720);
    auto frame = [](double transparency) {
        auto f = std::make_shared<Frame>();
        f->setBackgroundTransparency(transparency);
        return f;
    };
    struct Case {
        const char* name;
        std::vector<GuiDrawItem> items;
        std::vector<std::size_t> painted;
        std::size_t leftOut;
    };
    // Later items lie above earlier ones. Something is hidden when an opaque item above covers all
    // of its visible part. Hidden and off-screen items don't count as left out; that number is for
    // those dropped by the limits, so 20000 see-through full-screen labels with eight painted
    // leave out 19992. An item that starts exactly at the right edge, 1280, is off the screen.
    const std::vector<Case> cases = {
        {"a label under an opaque panel above it is hidden; over it, it shows",
         {{frame(0), 100, 100, 50, 50}, {frame(0), 0, 0, 400, 400}, {frame(0.5), 10, 10, 20, 20}},
         {1, 2},
         0},
        {"a panel that only partly covers hides nothing",
         {{frame(0), 100, 100, 50, 50}, {frame(0), 120, 0, 400, 400}},
         {0, 1},
         0},
        {"a see-through panel hides nothing",
         {{frame(0), 100, 100, 50, 50}, {frame(0.1), 0, 0, 400, 400}},
         {0, 1},
         0},
        {"off the screen, empty or NaN-sized",
         {{frame(0), -500, 0, 100, 100},
          {frame(0), 1280, 0, 100, 100},
          {frame(0), 10, 10, 0, 10},
          {frame(0), 10, 10, std::nanf(""), 10},
          {frame(0), -50, -50, 100, 100}},
         {4},
         0},
        {"what lies under the visible part of a panel that sticks out is hidden",
         {{frame(0), 0, 0, 1280, 720}, {frame(0), -100, -100, 3000, 3000}},
         {1},
         0},
        {"opaque full-screen labels: only the top one is painted", fullScreenLabels(20000, 0), {19999}, 0},
        {"see-through full-screen labels: the top eight screens' worth",
         fullScreenLabels(20000, 0.5),
         {19992, 19993, 19994, 19995, 19996, 19997, 19998, 19999},
         19992},
    };
    for (const Case& c : cases) {
        const GuiDrawPlan plan = planGuiDraw(c.items, ImVec2(0, 0), screenMin, screenMax);
        EXPECT_EQ(paintedIndices(plan), c.painted) << c.name;
        EXPECT_EQ(plan.painted, c.painted.size()) << c.name;
        EXPECT_EQ(plan.leftOut, c.leftOut) << c.name;
    }

    // Many small see-through labels stop at the object limit; text stops at the text limit.
    std::vector<GuiDrawItem> small;
    // The labels form a grid of 100 columns 12 pixels apart and 70 rows 10 pixels apart. At 10 by
    // 8 pixels each they don't overlap and all fit on the screen, so neither hiding nor the area
    // limit plays a part.
    for (int i = 0; i < 7000; ++i) {
        auto label = std::make_shared<TextLabel>();
        label->setBackgroundTransparency(1);
        label->setText(std::string(100, 'x'));
        small.push_back({label, float(i % 100) * 12, float(i / 100) * 10, 10, 8});
    }
    GuiDrawPlan plan = planGuiDraw(small, ImVec2(0, 0), screenMin, screenMax);
    // 5000 of the 7000 fit the default object limit, counted from the top: the last label is
    // painted and the first is not.
    EXPECT_EQ(plan.painted, 5000u);
    EXPECT_EQ(plan.leftOut, 2000u);
    EXPECT_TRUE(plan.draw.back());
    EXPECT_FALSE(plan.draw.front());
    GuiDrawLimits limits;
    // Each text is 100 bytes, so this has room for 300 of them. The labels have no visible
    // background, so one without its text has nothing to paint and isn't counted.
    limits.maxTextBytes = 100 * 300;
    plan = planGuiDraw(small, ImVec2(0, 0), screenMin, screenMax, limits);
    EXPECT_EQ(plan.painted, 300u);
    // The origin moves the GUI over the screen.
    plan = planGuiDraw({{frame(0), 0, 0, 10, 10}}, ImVec2(2000, 0), screenMin, screenMax);
    EXPECT_EQ(plan.painted, 0u);
}

TEST_F(OverlayTest, AFloodOfFullScreenLabelsPaintsAFewLayersAndWarnsOnce) {
    LogCapture log;
    const std::vector<GuiDrawItem> opaque = fullScreenLabels(20000, 0);
    // The top label hides the other 19999. Hidden objects are not a reason to warn, so the log
    // stays empty.
    const Painted top = paint(opaque);
    // One background and one line of text.
    EXPECT_LE(top.commands.size(), 2u);
    EXPECT_LT(top.vertices.size(), 200u);
    EXPECT_TRUE(log.lines().empty());

    const std::vector<GuiDrawItem> faint = fullScreenLabels(20000, 0.5);
    // Eight layers with at most two commands each, a background and a text, make 16. Three frames
    // leave out the same number of objects, yet the log below holds a single line.
    for (int frame = 0; frame < 3; ++frame) {
        const Painted layers = paint(faint);
        EXPECT_LE(layers.commands.size(), 16u);
    }
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "warn: This game's GUI is more than a frame can draw: 19992 of its 20000 objects were "
                               "left out"});
}

TEST(GuiFonts, DejaVuOrTheBuiltInFont) {
    test::HeadlessImGui ui;
    testing::TempFolder empty;
    // The folder has no font files, so the loader falls back to another font instead of returning
    // null; text can still be drawn.
    ImFont* fallback = loadGuiFont(*ui.io().Fonts, empty.path());
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(std::string(fallback->GetDebugName()).find("DejaVu"), std::string::npos);
    ImFont* dejavu = loadGuiFont(*ui.io().Fonts);
    ASSERT_NE(dejavu, nullptr);
    EXPECT_NE(std::string(dejavu->GetDebugName()).find("DejaVuSans.ttf"), std::string::npos);

    // Unlike loadGuiFont, this one has no fallback: a missing file and one that isn't a font both
    // give null, so the caller has to check. The last case needs DejaVu Sans Mono in the default
    // font folder.
    EXPECT_EQ(loadFontIfPresent(empty.path() / "missing.ttf", 15), nullptr);
    EXPECT_EQ(loadFontIfPresent(empty.write("broken.ttf", "not a font at all"), 15), nullptr);
    EXPECT_NE(loadFontIfPresent(kFontFolder / "DejaVuSansMono.ttf", 15), nullptr);
}

}  // namespace
}  // namespace orvane
