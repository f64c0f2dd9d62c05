// The viewport in the program's window on a virtual display: the example game with a selected part
// shows the part's outline and the move gizmo, and with the Scale tool the resize handles, in their
// colours. Run under Xvfb.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>

#include "editor/editor_program.h"
#include "editor/tests/window_frames.h"
#include "engine/core/part.h"
#include "engine/files/tests/temp_folder.h"
#include "tests/support/gl_readback.h"

namespace orvane::editor {
namespace {

namespace fs = std::filesystem;
// Whether a pixel within `reach` of the point has the colour (interface colours land as given).
bool colourNear(const orvane::test::Pixels& pixels, Vec2 p, const Rgb& colour, int reach = 2, int tolerance = 40) {
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            const Rgb c = rgbAt(pixels, static_cast<std::int32_t>(p.x) + dx, static_cast<std::int32_t>(p.y) + dy);
            if (nearColour(c, colour, tolerance)) return true;
        }
    }
    return false;
}

Vec2 lerp(Vec2 a, Vec2 b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

TEST(ViewportWindowTest, ASelectedPartShowsItsOutlineGizmoAndHandles) {
    orvane::testing::TempFolder userFolder;
    ::setenv("LOCALAPPDATA", userFolder.path().c_str(), 1);
    EditorProgram program;
    ASSERT_TRUE(program.start({ORVANE_EXAMPLE_FOLDER}, {.dpiScale = 1}));
    Editor& editor = *program.editor;
    std::shared_ptr<Part> block;
    for (const InstancePtr& child : editor.project.dataModel->workspace()->children()) {
        if (child->name() == "Block") block = std::dynamic_pointer_cast<Part>(child);
    }
    ASSERT_TRUE(block);
    editor.viewport.camera = EditCamera{{9, 12, 18}, 0.45f, -0.35f, 1.0f};
    editor.select(block);
    editor.viewport.tool = Tool::Move;
    const orvane::test::Pixels moving = drawFrames(program, 6);
    ASSERT_EQ(moving.width, program.window.width);
    moving.writePng(fs::path(ORVANE_TEST_OUTPUT_FOLDER) / "viewport_move_tool.png");

    const Mat4 viewProjection = mat4Multiply(editor.projectionMatrix(), editor.viewMatrix());
    auto screen = [&](Vec3 p) {
        const ScreenPoint s = editor.worldToScreen(viewProjection, p);
        EXPECT_TRUE(s.valid);
        return s.position;
    };
    // The outline: the middle of two of the box's top edges in the selection colour.
    const std::vector<Vec3> corners = partBoxCorners(*block);
    const Rgb selection{80, 170, 255};
    EXPECT_TRUE(colourNear(moving, lerp(screen(corners[2]), screen(corners[6]), 0.5f), selection));
    EXPECT_TRUE(colourNear(moving, lerp(screen(corners[6]), screen(corners[7]), 0.5f), selection));
    // The gizmo's arrows in the axis colours, a little past the middle of each.
    const GizmoView view{editor.viewMatrix(), editor.projectionMatrix(), {editor.viewport.pos, editor.viewport.size}};
    const float scale = gizmoWorldScale(view, block->position());
    const Vec2 centre = screen(block->position());
    const std::array<Rgb, 3> axisColours{Rgb{235, 80, 80}, Rgb{90, 210, 100}, Rgb{80, 140, 250}};
    const std::array<Vec3, 3> axes{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
    for (int k = 0; k < 3; ++k) {
        const Vec2 tip = screen(block->position() + axes[static_cast<std::size_t>(k)] * scale);
        EXPECT_TRUE(colourNear(moving, lerp(centre, tip, 0.7f), axisColours[static_cast<std::size_t>(k)], 1))
            << "axis " << k;
    }

    // The Scale tool: six handles in the axis colours beyond the faces.
    editor.viewport.tool = Tool::Scale;
    const orvane::test::Pixels scaling = drawFrames(program, 3);
    scaling.writePng(fs::path(ORVANE_TEST_OUTPUT_FOLDER) / "viewport_scale_tool.png");
    for (int handle = 0; handle < 6; ++handle) {
        EXPECT_TRUE(colourNear(scaling, screen(handlePosition(*block, handle)),
                               axisColours[static_cast<std::size_t>(handleAxis(handle))], 1, 30))
            << "handle " << handle;
    }
    program.shutdown();
}

TEST(ViewportWindowTest, TheClientViewFollowsTheCharacter) {
    orvane::testing::TempFolder userFolder;
    ::setenv("LOCALAPPDATA", userFolder.path().c_str(), 1);
    EditorProgram program;
    ASSERT_TRUE(program.start({ORVANE_EXAMPLE_FOLDER}, {.dpiScale = 1}));
    Editor& editor = *program.editor;
    const orvane::test::Pixels editing = drawFrames(program, 3);
    editor.play();
    for (int i = 0; i < 600 && !editor.playing.followCharacter; ++i) {
        if (!program.frame()) break;
    }
    ASSERT_TRUE(editor.playing.followCharacter);
    const orvane::test::Pixels playing = drawFrames(program, 20);
    playing.writePng(fs::path(ORVANE_TEST_OUTPUT_FOLDER) / "viewport_client_view.png");
    const Vec3 eye = editor.playing.camera.eye();
    EXPECT_NEAR(editor.viewport.camera.position.x, eye.x, 1e-3f);
    EXPECT_NEAR(editor.viewport.camera.position.y, eye.y, 1e-3f);
    // The picture is the game seen from behind the character, not the editing view.
    const LayoutRect& centre = editor.regions().centre;
    const orvane::test::PixelDifference difference = orvane::test::comparePixels(editing, playing, 30);
    EXPECT_GT(difference.pixelsOver, static_cast<std::int64_t>(centre.width * centre.height / 20));
    editor.stopPlay();
    program.shutdown();
}

}  // namespace
}  // namespace orvane::editor
