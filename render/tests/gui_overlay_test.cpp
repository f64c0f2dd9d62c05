/*
 * Checks how GUI objects turn into ImGui geometry, without a window. The colour and shade rules
 * are tested as plain functions. The drawing tests then paint items into a headless frame's
 * foreground list and compare the resulting vertices, colours and clip rectangles with values
 * worked out by hand. Those checks lean on vertex order: an item's background quad comes before
 * its text, and items follow one another in list order. The last test covers font loading,
 * including the fallback when a file is absent or unreadable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/gui.h"
#include "engine/files/tests/temp_folder.h"
#include "hub/asset_source.h"
#include "render/gui_overlay.h"
#include "render/image_cache.h"
#include "tests/support/fake_renderer.h"
#include "tests/support/imgui_headless.h"

namespace orvane {
namespace {

// What one call of drawGuiObjects added to a draw list.
struct Painted {
    std::vector<ImDrawVert> vertices;
    std::vector<ImDrawCmd> commands;  // the non-empty ones
};

// The font is created in the atlas of this fixture's own ImGui context, so it is a borrowed
// pointer that is valid only while ui lives.
struct OverlayTest : ::testing::Test {
    test::HeadlessImGui ui;
    ImFont* font = nullptr;

    OverlayTest() { font = loadGuiFont(*ui.io().Fonts); }

    // The defaults mean normal scale, nothing hovered or held, and no pictures. The zero offset
    // lets tests compare vertex positions directly with the item rectangles they pass in.
    Painted paint(const std::vector<GuiDrawItem>& items, float uiScale = 1, GuiHighlight highlight = {},
                  ImageCache* images = nullptr) {
        Painted out;
        ui.frame([&] {
            ImDrawList& list = *ImGui::GetForegroundDrawList();
            // An index is kept rather than a pointer, because drawing can grow the buffer and move
            // its storage.
            const int firstVertex = list.VtxBuffer.Size;
            drawGuiObjects(list, font, items, ImVec2(0, 0), uiScale, highlight, images);
            // Copied inside the frame callback, since ImGui reuses the list's buffers for the next
            // frame.
            out.vertices.assign(list.VtxBuffer.Data + firstVertex, list.VtxBuffer.Data + list.VtxBuffer.Size);
            for (const ImDrawCmd& cmd : list.CmdBuffer) {
                // ImGui can leave an empty command at the end of a list; skipping it makes
                // commands.back() the last one that really draws.
                if (cmd.ElemCount > 0) out.commands.push_back(cmd);
            }
        });
        return out;
    }
};

ImU32 rgba(int r, int g, int b, int a) { return IM_COL32(r, g, b, a); }

// The bounding box of vertices [from, end).
ImVec4 bounds(const std::vector<ImDrawVert>& v, std::size_t from) {
    // Starts inside out so that the first vertex replaces all four limits; an empty range returns
    // it unchanged. In the result z and w are the right and bottom edges, not a width and height.
    ImVec4 box(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (std::size_t i = from; i < v.size(); ++i) {
        box.x = std::min(box.x, v[i].pos.x), box.y = std::min(box.y, v[i].pos.y);
        box.z = std::max(box.z, v[i].pos.x), box.w = std::max(box.w, v[i].pos.y);
    }
    return box;
}

TEST(GuiColour, ShadesAndClamps) {
    struct Case {
        float r, g, b, a, shade;
        ImU32 expected;
    };
    // Channels are multiplied by the shade, clamped to 0..1 and rounded: 0.85 × 255 = 216.75 gives
    // 217. Alpha is clamped but not shaded, so 0.75 stays 191 under a shade of 0.85.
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
        const GuiObject* object;
        GuiHighlight highlight;
        float shade;
    };
    // The highlight pair is the hovered object, then the held one. Held wins over hovered, and a
    // button held elsewhere suppresses the hover shade.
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
    // Full transparency must add no geometry at all, not an invisible quad.
    EXPECT_TRUE(paint({{hidden, 0, 0, 100, 100}}).vertices.empty());
    const Painted p = paint({{faint, 10, 20, 100, 50}});
    ASSERT_EQ(p.vertices.size(), 4u);
    // Opacity is 1 - 0.25 = 0.75, and 0.75 × 255 = 191.25 rounds to 191.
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
    // With no background quad, every vertex belongs to a glyph, so the bounds and colours below
    // measure the text alone.
    label->setBackgroundTransparency(1);
    label->setTextColor3(Color{0, 1, 0, 1});

    const Painted normal = paint({{label, 100, 100, 300, 80}}, 1);
    // The rectangle is the same as before: the scale changes the text size, not the element.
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
    const float left = std::floor(100 + (300 - size.x) / 2);
    EXPECT_NEAR(b.x, left, 2.0f);
    EXPECT_NEAR((b.x + b.z) / 2, 250, 2.0f);
    // The glyphs must stay inside the line box. For a height of 21 its top is floor(100 + 59 / 2)
    // = 129 and its bottom 150.
    EXPECT_GE(b.y, std::floor(100 + (80 - size.y) / 2));
    EXPECT_LE(b.w, std::floor(100 + (80 - size.y) / 2) + size.y);

    // A text wider than its element is cut at both edges.
    label->setText(std::string(80, 'W'));
    const Painted wide = paint({{label, 100, 100, 120, 40}});
    const ImVec4 w = bounds(wide.vertices, 0);
    // The glyph quads themselves overhang the element (100 to 220); the cutting is left to the
    // command's clip rectangle, checked below.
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
    EXPECT_EQ(p.vertices[0].col, rgba(0, 0, 179, 255));
    // The first four vertices are the background, darkened because the button is held; the glyphs
    // after them keep the full text colour.
    for (std::size_t i = 4; i < p.vertices.size(); ++i) EXPECT_EQ(p.vertices[i].col, rgba(255, 255, 255, 255));

    // paint reads this member on each call, so the next one draws without a font and only the
    // background quad remains.
    font = nullptr;
    EXPECT_EQ(paint({{button, 0, 0, 100, 40}}).vertices.size(), 4u);
}

TEST_F(OverlayTest, ImagesStretchOverTheElementOrLeaveTheBackground) {
    testing::TempFolder temp;
    test::FakeRenderer renderer;
    ASSERT_TRUE(renderer.initialize(nullptr, 64, 64));
    AssetSource source("", temp.path(), temp.path());
    // The cache is given pointers to the renderer and the source, so both are declared first and
    // outlive it.
    ImageCache images(&renderer, &source);

    auto smile = std::make_shared<ImageButton>();
    smile->setImage("orvane://smile");
    smile->setImageColor3(Color{1, 0.5f, 1, 1});
    smile->setImageTransparency(0.5);
    smile->setBackgroundTransparency(1);
    auto failed = std::make_shared<ImageLabel>();
    failed->setImage("orvane://none");
    failed->setBackgroundColor3(Color{0, 1, 0, 1});

    // Fetched before painting so that the handle can be matched against the draw commands
    // afterwards.
    void* texture = images.imguiTexture("orvane://smile");
    ASSERT_NE(texture, nullptr);
    const Painted p = paint({{smile, 10, 10, 200, 100}, {failed, 0, 0, 30, 30}}, 1, {smile.get(), nullptr}, &images);
    // The picture: one quad over the whole rectangle, tinted and shaded, half transparent; the failed
    // picture: its background only.
    ASSERT_EQ(p.vertices.size(), 8u);
    // Green combines tint and hover shade: 0.5 × 0.85 × 255 = 108.4 gives 108. Alpha comes from
    // the image transparency alone: 0.5 × 255 rounds to 128.
    EXPECT_EQ(p.vertices[0].col, rgba(217, 108, 217, 128));
    EXPECT_EQ(p.vertices[0].uv.x, 0);
    EXPECT_EQ(p.vertices[2].uv.x, 1);
    const ImVec4 box = bounds({p.vertices.begin(), p.vertices.begin() + 4}, 0);
    EXPECT_EQ(box.x, 10);
    EXPECT_EQ(box.y, 10);
    EXPECT_EQ(box.z, 210);
    EXPECT_EQ(box.w, 110);
    EXPECT_EQ(p.vertices[4].col, rgba(0, 255, 0, 255));
    const bool usesTexture = std::any_of(p.commands.begin(), p.commands.end(), [&](const ImDrawCmd& cmd) {
        return cmd.TexRef.GetTexID() == static_cast<ImTextureID>(reinterpret_cast<std::uintptr_t>(texture));
    });
    EXPECT_TRUE(usesTexture);
    // Without an image cache only backgrounds are drawn.
    EXPECT_EQ(paint({{smile, 0, 0, 20, 20}, {failed, 0, 0, 30, 30}}).vertices.size(), 4u);
}

TEST(GuiFonts, DejaVuOrTheBuiltInFont) {
    test::HeadlessImGui ui;
    testing::TempFolder empty;
    // An empty folder forces the fallback, which must still be a usable font.
    ImFont* fallback = loadGuiFont(*ui.io().Fonts, empty.path());
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(std::string(fallback->GetDebugName()).find("DejaVu"), std::string::npos);
    // Needs DejaVuSans.ttf in the default font folder of the machine running the test.
    ImFont* dejavu = loadGuiFont(*ui.io().Fonts);
    ASSERT_NE(dejavu, nullptr);
    EXPECT_NE(std::string(dejavu->GetDebugName()).find("DejaVuSans.ttf"), std::string::npos);

    EXPECT_EQ(loadFontIfPresent(empty.path() / "missing.ttf", 15), nullptr);
    EXPECT_EQ(loadFontIfPresent(empty.write("broken.ttf", "not a font at all"), 15), nullptr);
    // The positive case shows that the nulls above come from the files, not from a loader that
    // refuses everything.
    EXPECT_NE(loadFontIfPresent(kFontFolder / "DejaVuSansMono.ttf", 15), nullptr);
}

}  // namespace
}  // namespace orvane
