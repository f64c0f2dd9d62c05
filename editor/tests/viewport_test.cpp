// The viewport's gestures through a headless Dear ImGui context: clicks and boxes select, a part
// dragged over another lands on it, gizmo and handle drags move and resize, each gesture is one
// undo step, the fly camera answers only to a right drag begun over the picture, and the Client
// view of a play test forwards keys and buttons to the game.
#include <gtest/gtest.h>

#include <cmath>

#include <imgui_internal.h>

#include "editor/tests/editor_fixture.h"
#include "engine/core/gui.h"
#include "engine/core/gui_layout.h"
#include "engine/core/input.h"
#include "engine/core/part.h"
#include "engine/core/script.h"
#include "engine/core/tests/input_log.h"
#include "render/ui/play_input.h"

namespace orvane::editor::testing {
namespace {

Vec2 scaled(Vec2 v, float s) { return {v.x * s, v.y * s}; }

class ViewportTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        const InstancePtr workspace = editor->project.dataModel->workspace();
        const std::vector<InstancePtr> children(workspace->children().begin(), workspace->children().end());
        for (const InstancePtr& child : children) child->setParent(nullptr);
        editor->viewport.camera = EditCamera{{0, 5, 20}, 0, 0, 1.0f};
        frame();
        frame();
    }

    std::shared_ptr<Part> addPart(const std::string& name, Vec3 position, Vec3 size, InstancePtr parent = nullptr) {
        auto part = std::make_shared<Part>();
        part->setName(name);
        part->setAnchored(true);
        part->setPosition(position);
        part->setSize(size);
        part->setParent(parent ? parent : InstancePtr(editor->project.dataModel->workspace()));
        return part;
    }

    Mat4 viewProjection() const { return mat4Multiply(editor->projectionMatrix(), editor->viewMatrix()); }

    Vec2 screenOf(Vec3 point) const {
        const ScreenPoint s = editor->worldToScreen(viewProjection(), point);
        EXPECT_TRUE(s.valid);
        return s.position;
    }

    void moveTo(Vec2 p) {
        mouseMove(p);
        frame();
    }
    // The pointer arrives a frame before it presses, as the editor paces a press after a move.
    void press(Vec2 p) {
        moveTo(p);
        mouseButton(0, true);
        frame();
    }
    void release(Vec2 p) {
        mouseMove(p);
        mouseButton(0, false);
        frame();
        frame();  // a move and a button change in one frame reach the frame one after the other
    }
    void click(Vec2 p) {
        press(p);
        release(p);
    }
    // A left drag in a few steps, as a hand would make it.
    void drag(Vec2 from, Vec2 to) {
        press(from);
        for (int i = 1; i <= 4; ++i) moveTo(from + scaled(to - from, static_cast<float>(i) / 4));
        release(to);
    }

    // A play test of a floor and a TextButton "Go" 20 units into the picture, 200 by 80 units,
    // a second into the game.
    void playWithAButton() {
        auto screen = std::make_shared<ScreenGui>();
        screen->setParent(editor->project.dataModel->getService("StarterGui"));
        auto button = std::make_shared<TextButton>();
        button->setName("Go");
        button->setPosition(UDim2{0, 20, 0, 20});
        button->setSize(UDim2{0, 200, 0, 80});
        button->setParent(screen);
        addPart("Floor", {0, 0, 0}, {40, 1, 40});
        editor->play();
        for (int i = 0; i < 60; ++i) {
            editor->update(1.0 / 60.0);
            frame();
        }
    }

    std::vector<std::string> selectedNames() const {
        std::vector<std::string> names;
        for (const InstancePtr& instance : editor->selectedInstances()) names.push_back(instance->name());
        return names;
    }
};

TEST_F(ViewportTest, TheImageFillsThePanelAndTheTargetFollowsIt) {
    const LayoutRegions& r = editor->regions();
    EXPECT_NEAR(editor->viewport.pos.x, r.centre.x, 1.0f);
    EXPECT_NEAR(editor->viewport.size.x, r.centre.width, 1.0f);
    EXPECT_GT(editor->viewport.size.y, 100.0f);
    const auto& target = renderer.targets.at(editor->viewport.target - 1);
    EXPECT_EQ(target.width, static_cast<int>(editor->viewport.size.x));
    EXPECT_EQ(target.height, static_cast<int>(editor->viewport.size.y));

    // The scene goes into that target with the edit camera.
    renderer.initialize(nullptr, 1280, 720);
    renderer.beginFrame(Color{0, 0, 0, 1});
    editor->renderViewport();
    ASSERT_FALSE(renderer.scenes.empty());
    EXPECT_EQ(renderer.scenes.back().target, editor->viewport.target);
    EXPECT_EQ(renderer.scenes.back().settings.viewProjection, viewProjection());
}

TEST_F(ViewportTest, ClicksSelectPartsModelsAndNothing) {
    auto model = std::make_shared<Model>();
    model->setName("Car");
    model->setParent(editor->project.dataModel->workspace());
    auto wheel = addPart("Wheel", {6, 5, 0}, {2, 2, 2}, model);
    auto block = addPart("Block", {-6, 5, 0}, {2, 2, 2});
    frame();

    click(screenOf(block->position()));
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"Block"});
    click(screenOf(wheel->position()));
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"Car"}) << "the outermost Model below the Workspace";
    ui->key(ImGuiMod_Alt, true);
    click(screenOf(wheel->position()));
    ui->key(ImGuiMod_Alt, false);
    frame();
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"Wheel"}) << "Alt picks the part itself";

    // Ctrl adds and removes; a click on the sky clears.
    ui->key(ImGuiMod_Ctrl, true);
    click(screenOf(block->position()));
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"Wheel", "Block"}));
    click(screenOf(block->position()));
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"Wheel"});
    ui->key(ImGuiMod_Ctrl, false);
    frame();
    click(screenOf({0, 12, 0}));
    EXPECT_TRUE(editor->selection.empty());
    EXPECT_EQ(editor->viewport.mouseMode, MouseMode::Idle);
}

TEST_F(ViewportTest, APlainClickOnOneOfSeveralSelectedNarrowsOnRelease) {
    auto a = addPart("A", {-6, 5, 0}, {2, 2, 2});
    auto b = addPart("B", {0, 5, 0}, {2, 2, 2});
    auto c = addPart("C", {6, 5, 0}, {2, 2, 2});
    editor->selectMany({a, b, c});
    press(screenOf(b->position()));
    EXPECT_EQ(editor->selection.size(), 3u) << "kept while the button is held";
    EXPECT_EQ(editor->viewport.mouseMode, MouseMode::Pressed);
    release(screenOf(b->position()));
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"B"});
}

TEST_F(ViewportTest, BoxSelectionTakesVisibleCentresInside) {
    addPart("Left", {-4, 5, 0}, {2, 2, 2});
    addPart("Right", {4, 5, 0}, {2, 2, 2});
    addPart("Glass", {0, 5, 0}, {2, 2, 2})->setTransparency(1);
    addPart("Far", {20, 5, 0}, {2, 2, 2});
    frame();
    const Vec2 topLeft = screenOf({-7, 9, 0});
    const Vec2 bottomRight = screenOf({7, 1, 0});
    drag(topLeft, bottomRight);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"Left", "Right"}));

    // A box under 5 by 5 pixels selects nothing, and the press already cleared the selection.
    const Vec2 sky = screenOf({0, 13, 0});
    drag(sky, sky + Vec2{4, 4});
    EXPECT_TRUE(editor->selection.empty());
    // A thin but long box does select.
    const Vec2 left = screenOf({-4, 8, 0});
    drag(left + Vec2{-2, 0}, screenOf({-4, 2, 0}) + Vec2{2, 0});
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"Left"});
}

TEST_F(ViewportTest, DraggingAPartPutsItOnTheSurfaceSnappedAndIsOneUndoStep) {
    editor->viewport.camera = EditCamera{{0, 20, 20}, 0, -0.8f, 1.0f};
    auto floor = addPart("Floor", {0, 0, 0}, {40, 1, 40});
    auto box = addPart("Box", {0, 1, 0}, {4, 1, 2});
    frame();
    editor->select(box);
    const std::size_t undoBefore = editor->history.undoStack.size();

    drag(screenOf(box->position()), screenOf({5.3f, 0.5f, 3.2f}));
    const Vec3 p = box->position();
    EXPECT_FLOAT_EQ(p.y, 1.0f) << "the bottom rests on the floor's top";
    EXPECT_NEAR(p.x - 2 - std::round(p.x - 2), 0, 1e-4f) << "the lower x face lands on a whole stud";
    EXPECT_NEAR(p.z - 1 - std::round(p.z - 1), 0, 1e-4f);
    EXPECT_NEAR(p.x, 5, 1.01f);
    EXPECT_NEAR(p.z, 3, 1.01f);
    ASSERT_EQ(editor->history.undoStack.size(), undoBefore + 1);
    EXPECT_EQ(editor->history.nextUndo(), "Drag");
    EXPECT_TRUE(editor->modified);
    editor->undo();
    EXPECT_EQ(box->position(), (Vec3{0, 1, 0}));

    // Over the sky the part stays where it was.
    drag(screenOf(box->position()), screenOf({0, 60, -100}));
    EXPECT_EQ(box->position(), (Vec3{0, 1, 0}));

    // With nothing under the cursor below the horizon it lands on the ground plane y = 0.
    floor->setParent(nullptr);
    frame();
    drag(screenOf(box->position()), screenOf({-6, 0, -4}));
    EXPECT_FLOAT_EQ(box->position().y, 0.5f);
    EXPECT_NEAR(box->position().x, -6, 1.01f);
}

TEST_F(ViewportTest, TheMoveGizmoMovesAlongItsArrowInWholeSteps) {
    auto box = addPart("Box", {0, 5, 0}, {2, 2, 2});
    editor->select(box);
    editor->viewport.tool = Tool::Move;
    frame();
    const GizmoView view{
        editor->viewMatrix(), editor->projectionMatrix(), {editor->viewport.pos, editor->viewport.size}};
    const float scale = gizmoWorldScale(view, box->position());
    const Vec3 grip = box->position() + Vec3{0.8f * scale, 0, 0};
    const std::size_t undoBefore = editor->history.undoStack.size();
    drag(screenOf(grip), screenOf(grip + Vec3{3.2f, 0, 0}));
    EXPECT_EQ(box->position(), (Vec3{3, 5, 0}));
    EXPECT_FALSE(editor->viewport.gizmoActive);
    ASSERT_EQ(editor->history.undoStack.size(), undoBefore + 1);
    EXPECT_EQ(editor->history.nextUndo(), "Move");
    EXPECT_EQ(editor->selectedParts().size(), 1u) << "a gizmo drag changes no selection";
    editor->undo();
    EXPECT_EQ(box->position(), (Vec3{0, 5, 0}));

    // With Collisions on, the box and the gizmo stop at the last place free of the wall.
    addPart("Wall", {5, 5, 0}, {2, 2, 2});
    editor->viewport.collisions = true;
    frame();
    drag(screenOf(grip), screenOf(grip + Vec3{6, 0, 0}));
    EXPECT_EQ(box->position(), (Vec3{3, 5, 0}));
    EXPECT_EQ(editor->viewport.gizmoMatrix[12], 3.0f);
    EXPECT_EQ(editor->history.nextUndo(), "Move");
}

TEST_F(ViewportTest, TheRotateGizmoTurnsInSteps) {
    auto box = addPart("Box", {0, 5, 0}, {2, 2, 2});
    editor->select(box);
    editor->viewport.tool = Tool::Rotate;
    editor->viewport.camera = EditCamera{{0, 25, 0.01f}, 0, -1.55f, 1.0f};  // looking down on the Y ring
    frame();
    const GizmoView view{
        editor->viewMatrix(), editor->projectionMatrix(), {editor->viewport.pos, editor->viewport.size}};
    const float r = gizmoWorldScale(view, box->position());
    const Vec3 c = box->position();
    // 0.5 radians (29 degrees, nearest to two steps of 15) round the Y ring, from a point of it
    // well away from the X and Z rings, which are seen edge on from above.
    const float from = 0.8f;
    const float a = 0.5f;
    drag(screenOf(c + Vec3{r * std::cos(from), 0, -r * std::sin(from)}),
         screenOf(c + Vec3{r * std::cos(from + a), 0, -r * std::sin(from + a)}));
    const Vec3 o = box->orientation();
    EXPECT_NEAR(std::fabs(o.y), 30.0f, 0.01f) << o.x << "," << o.y << "," << o.z;
    EXPECT_EQ(editor->history.nextUndo(), "Rotate");
}

TEST_F(ViewportTest, ResizeHandlesGrowOneFaceOrBoth) {
    struct Case {
        const char* name;
        ImGuiKey modifier;
        Vec3 size, position;
    };
    const Case cases[] = {
        {"the -X face stays put", ImGuiKey_None, {5, 2, 2}, {0.5f, 5, 0}},
        {"Ctrl grows both faces", ImGuiMod_Ctrl, {6, 2, 2}, {0, 5, 0}},
        {"Shift grows evenly", ImGuiMod_Shift, {5, 2.5f, 2.5f}, {0.5f, 5, 0}},
    };
    editor->viewport.tool = Tool::Scale;
    for (const Case& c : cases) {
        auto box = addPart("Box", {0, 5, 0}, {4, 2, 2});
        editor->select(box);
        frame();
        const Vec3 handle = handlePosition(*box, 0);
        const std::size_t undoBefore = editor->history.undoStack.size();
        if (c.modifier != ImGuiKey_None) ui->key(c.modifier, true);
        drag(screenOf(handle), screenOf(handle + Vec3{1, 0, 0}));
        if (c.modifier != ImGuiKey_None) ui->key(c.modifier, false);
        frame();
        EXPECT_EQ(box->size(), c.size) << c.name;
        EXPECT_EQ(box->position(), c.position) << c.name;
        EXPECT_EQ(editor->viewport.mouseMode, MouseMode::Idle) << c.name;
        EXPECT_EQ(editor->history.undoStack.size(), undoBefore + 1) << c.name;
        EXPECT_EQ(editor->history.nextUndo(), "Resize") << c.name;
        box->setParent(nullptr);
    }
}

TEST_F(ViewportTest, TheFlyCameraAnswersOnlyToARightDragBegunOverThePicture) {
    addPart("Wall", {0, 5, 10}, {20, 20, 1});  // its face at z = 10.5
    frame();
    const Vec2 centre = editor->viewport.pos + scaled(editor->viewport.size, 0.5f);
    ui->mouseMove(centre.x, centre.y);
    ui->key(ImGuiKey_W, true);
    frame();
    frame();
    EXPECT_EQ(editor->viewport.camera.position, (Vec3{0, 5, 20})) << "W alone does nothing";
    ui->mouseButton(1, true);
    frame();
    EXPECT_TRUE(editor->viewport.cameraDragging);
    frame();
    EXPECT_LT(editor->viewport.camera.position.z, 20.0f);
    EXPECT_NEAR(editor->viewport.camera.position.x, 0.0f, 1e-5f);
    ui->key(ImGuiKey_W, false);
    ui->mouseButton(1, false);
    frame();
    EXPECT_FALSE(editor->viewport.cameraDragging);

    // Looking up stops at the limit.
    ui->mouseButton(1, true);
    frame();
    ui->mouseMove(centre.x, centre.y + 5000);
    frame();
    EXPECT_FLOAT_EQ(editor->viewport.camera.pitch, -1.55f);
    ui->mouseButton(1, false);
    frame();
    ui->mouseMove(centre.x, centre.y);
    frame();
    frame();

    // The wheel: a full step, but never past 80 % of the way to the part under the cursor.
    editor->viewport.camera = EditCamera{{0, 5, 20}, 0, 0, 1.0f};
    const float wallFace = 10.5f;
    ui->mouseWheel(0, 1);
    frame();
    EXPECT_NEAR(editor->viewport.camera.position.z, 17.0f, 1e-4f);
    editor->viewport.camera.position = {0, 5, wallFace + 2};
    ui->mouseWheel(0, 1);
    frame();
    EXPECT_NEAR(editor->viewport.camera.position.z, wallFace + 0.4f, 1e-4f) << "2 studs away: 1.6";
    ui->mouseWheel(0, -1);
    frame();
    EXPECT_NEAR(editor->viewport.camera.position.z, wallFace + 3.4f, 1e-4f) << "backwards is never limited";
}

TEST_F(ViewportTest, TheClientViewForwardsKeysButtonsAndGuiPresses) {
    playWithAButton();
    NetworkClient& client = *editor->playing.test->session->client;
    auto input = std::dynamic_pointer_cast<UserInputService>(client.dataModel->getService("UserInputService"));
    ASSERT_TRUE(input);

    // A press over the game's button is the GUI's; the release over it clicks.
    const Vec2 onButton = editor->viewport.pos + Vec2{100, 60};
    press(onButton);
    EXPECT_TRUE(editor->playing.inputForwarded) << "the click focused the viewport";
    EXPECT_TRUE(editor->playing.guiPointer.overGui);
    auto pressed = editor->playing.guiPointer.pressed.lock();
    ASSERT_TRUE(pressed);
    EXPECT_EQ(pressed->name(), "Go");
    EXPECT_EQ(input->heldInputs().count("MouseButton1"), 1u);
    EXPECT_NEAR(input->pointerPosition.x, 100.0f, 1.0f);
    release(onButton);
    EXPECT_TRUE(input->heldInputs().empty());
    EXPECT_FALSE(editor->playing.guiPointer.pressed.lock());

    // Held W walks the character and is a held key of the game.
    key(ImGuiKey_W, SDL_SCANCODE_W, true);
    frame();
    EXPECT_EQ(input->heldKeys().count("W"), 1u);
    if (editor->playing.followCharacter) EXPECT_LT(client.input.z, 0.0f);

    // Hiding the picture behind the Scripts tab ends it all, and so does clicking another panel.
    auto script = std::make_shared<Script>();
    editor->openScript(script);
    for (int i = 0; i < 3; ++i) frame();  // the tab appears, then the centre switches to it
    EXPECT_EQ(editor->centrePanel, Panel::Scripts);
    EXPECT_TRUE(input->heldKeys().empty());
    EXPECT_EQ(client.input.z, 0.0f);
    editor->showCentre(Panel::Viewport);
    frame();
    frame();
    click(onButton);
    key(ImGuiKey_W, SDL_SCANCODE_W, false);
    frame();
    key(ImGuiKey_W, SDL_SCANCODE_W, true);
    frame();
    EXPECT_EQ(input->heldKeys().count("W"), 1u);
    const LayoutRect& explorer = editor->regions().explorer;
    click({explorer.x + explorer.width / 2, explorer.y + explorer.height / 2});
    EXPECT_FALSE(editor->playing.inputForwarded);
    EXPECT_TRUE(input->heldKeys().empty());
    EXPECT_EQ(client.input.z, 0.0f);
    key(ImGuiKey_W, SDL_SCANCODE_W, false);
    frame();
    editor->stopPlay();
}

// Right after Play the viewport does not have the keyboard yet. A pointer that arrives over the
// game's button and clicks between two frames clicks it the first time: the game takes the
// window's events of the frame in which Dear ImGui only sees the pointer arrive.
TEST_F(ViewportTest, TheFirstClickAfterPlayReachesTheGamesButton) {
    playWithAButton();
    ASSERT_FALSE(editor->playing.inputForwarded);
    const auto button = std::dynamic_pointer_cast<TextButton>(
        editor->playing.test->session->client->dataModel->getService("StarterGui")->findFirstChild("Go", true));
    ASSERT_TRUE(button);
    int clicks = 0;
    auto connection = button->Activated.connect([&](const ValueList&) { ++clicks; });
    const Vec2 onButton = editor->viewport.pos + Vec2{100, 60};
    mouseMove(onButton);
    mouseButton(0, true);
    mouseButton(0, false);
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(editor->playing.inputForwarded);
    editor->stopPlay();
}

// The Client view forwards the window's events as the player does: every key, a key without a
// KeyCode name too, and the buttons with GUI presses counted from the picture's corner.
TEST_F(ViewportTest, TheClientViewForwardsTheWindowsEventsAsThePlayerDoes) {
    playWithAButton();
    DataModel& game = *editor->playing.test->session->client->dataModel;
    auto input = std::dynamic_pointer_cast<UserInputService>(game.getService("UserInputService"));
    ASSERT_TRUE(input);
    const std::vector<GuiDrawItem> items = layoutGui(game, editor->viewport.size, window.dpiScale());
    ASSERT_EQ(items.size(), 1u);
    const auto button = std::dynamic_pointer_cast<TextButton>(items[0].object);
    ASSERT_TRUE(button);
    int clicks = 0;
    auto connection = button->Activated.connect([&](const ValueList&) { ++clicks; });
    click(editor->viewport.pos + Vec2{400, 300});  // focuses the viewport beside the button
    ASSERT_TRUE(editor->playing.inputForwarded);

    InputLog log(*input);
    std::vector<std::vector<WindowEvent>> frames;  // the window's events, frame by frame
    const auto step = [&] {
        frames.push_back(window.events);
        frame();
    };
    key(ImGuiKey_W, SDL_SCANCODE_W, true);
    key(ImGuiKey_Home, SDL_SCANCODE_HOME, true);
    key(ImGuiKey_KeypadEnter, SDL_SCANCODE_KP_ENTER, true);
    step();
    key(ImGuiKey_Home, SDL_SCANCODE_HOME, false);
    key(ImGuiKey_W, SDL_SCANCODE_W, false);
    key(ImGuiKey_KeypadEnter, SDL_SCANCODE_KP_ENTER, false);
    step();
    mouseMove(editor->viewport.pos + Vec2{100, 60});
    mouseButton(0, true);
    step();
    mouseButton(0, false);
    step();
    step();
    const std::vector<std::string> expected = {
        "began W Keyboard false",          "began Unknown Keyboard false",     "began Return Keyboard false",
        "ended Unknown Keyboard false",    "ended W Keyboard false",           "ended Return Keyboard false",
        "began Unknown MouseButton1 true", "ended Unknown MouseButton1 true",
    };
    EXPECT_EQ(log.lines, expected);
    EXPECT_EQ(clicks, 1);

    // The player, showing the same GUI over its whole window, hears the same from the same events
    // at the same places of the picture.
    auto playerInput = std::make_shared<UserInputService>();
    InputLog playerLog(*playerInput);
    GuiPointer pointer;
    Window playerWindow;
    for (const std::vector<WindowEvent>& events : frames) {
        playerWindow.events = events;
        for (WindowEvent& event : playerWindow.events) {
            event.x -= editor->viewport.pos.x;
            event.y -= editor->viewport.pos.y;
        }
        forwardPlayEvents(*playerInput, pointer, items, playerWindow, PlayView{{0, 0}, 1, window.dpiScale()});
    }
    EXPECT_EQ(playerLog.lines, log.lines);
    EXPECT_EQ(clicks, 2);
    editor->stopPlay();
}

TEST_F(ViewportTest, TheClientViewFollowsTheCharacterWithTheOrbitCamera) {
    addPart("Floor", {0, 0, 0}, {40, 1, 40});
    renderer.initialize(nullptr, 1280, 720);
    auto step = [&] {
        editor->update(1.0 / 60.0);
        frame();
        renderer.beginFrame(Color{0, 0, 0, 1});
        editor->renderViewport();
        renderer.endFrame();
    };
    editor->play();
    for (int i = 0; i < 60 && !editor->playing.followCharacter; ++i) step();
    ASSERT_TRUE(editor->playing.followCharacter) << "the client has its character";
    step();
    NetworkClient& client = *editor->playing.test->session->client;
    const InstancePtr character = client.predictedRoot()->parent();
    Vec3 target;
    ASSERT_TRUE(editor->sceneRenderer->cameraTarget(*character, target));
    EXPECT_EQ(editor->playing.camera.focus, target);
    const Vec3 eye = editor->playing.camera.eye();
    EXPECT_NEAR(editor->viewport.camera.position.x, eye.x, 1e-4f);
    EXPECT_NEAR(editor->viewport.camera.position.z, eye.z, 1e-4f);
    EXPECT_EQ(editor->viewport.camera.pitch, editor->playing.camera.pitch);
    EXPECT_FALSE(renderer.scenes.empty());

    // The wheel keeps the distance within 4..60; a right drag keeps the pitch within -1.4..0.6.
    const Vec2 centre = editor->viewport.pos + scaled(editor->viewport.size, 0.5f);
    moveTo(centre);
    for (int i = 0; i < 30; ++i) {
        ui->mouseWheel(0, 1);
        step();
    }
    EXPECT_FLOAT_EQ(editor->playing.camera.distance, 4.0f);
    for (int i = 0; i < 40; ++i) {
        ui->mouseWheel(0, -1);
        step();
    }
    EXPECT_FLOAT_EQ(editor->playing.camera.distance, 60.0f);
    ui->mouseButton(1, true);
    step();
    ui->mouseMove(centre.x, centre.y + 600);
    step();
    EXPECT_FLOAT_EQ(editor->playing.camera.pitch, -1.4f);
    ui->mouseMove(centre.x, centre.y - 600);
    step();
    step();
    EXPECT_FLOAT_EQ(editor->playing.camera.pitch, 0.6f);
    ui->mouseButton(1, false);
    step();

    // The Server view: the fly camera and the tools again, starting where the orbit left the camera.
    editor->setPlayView(true);
    const Vec3 left = editor->viewport.camera.position;
    step();
    EXPECT_FALSE(editor->playing.followCharacter);
    EXPECT_EQ(editor->viewport.camera.position, left);
    editor->stopPlay();
}

// Selected parts around, at and far behind the camera, and enormous ones, with each tool: what the
// viewport draws over the scene stays within a few picture sizes of the picture, and nothing of it
// is not a number, so no huge primitive reaches the renderer.
TEST_F(ViewportTest, OutlinesAndToolsOfPartsAtOrBehindTheCameraStayNearThePicture) {
    const Vec3 eye = editor->viewport.camera.position;
    struct Case {
        const char* what;
        Vec3 position;
        Vec3 size;
    };
    const Case cases[] = {
        {"around the camera", eye, {4, 4, 4}},
        {"centre at the camera, tiny", eye, {0.01f, 0.01f, 0.01f}},
        {"just in front of the near plane, off to the side", eye + Vec3{30, 0, -0.12f}, {1, 1, 1}},
        {"just behind the camera", eye + Vec3{0, 0, 0.05f}, {1, 1, 1}},
        {"reaching from behind to in front", eye + Vec3{3, 0, 0}, {1, 1, 400}},
        {"far behind", eye + Vec3{0, 0, 500}, {2, 2, 2}},
        {"enormous", {0, 0, 0}, {1e30f, 1e30f, 1e30f}},
        {"at a huge distance", {1e30f, 1e30f, -1e30f}, {2, 2, 2}},
    };
    const float width = editor->viewport.size.x, height = editor->viewport.size.y;
    const float reach = std::max(width, height) + 16;  // the drawing bounds, and handles and arrowheads around points within them
    for (const Case& c : cases) {
        auto part = addPart("Odd", c.position, c.size);
        editor->select(part);
        for (Tool tool : {Tool::Select, Tool::Move, Tool::Scale, Tool::Rotate}) {
            editor->viewport.tool = tool;
            frame();
            const ImDrawList* list = ImGui::FindWindowByName("Viewport")->DrawList;
            for (const ImDrawVert& v : list->VtxBuffer) {
                ASSERT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y)) << c.what;
                ASSERT_GE(v.pos.x, editor->viewport.pos.x - reach) << c.what << ", tool " << int(tool);
                ASSERT_LE(v.pos.x, editor->viewport.pos.x + width + reach) << c.what << ", tool " << int(tool);
                ASSERT_GE(v.pos.y, editor->viewport.pos.y - reach) << c.what << ", tool " << int(tool);
                ASSERT_LE(v.pos.y, editor->viewport.pos.y + height + reach) << c.what << ", tool " << int(tool);
            }
        }
        part->setParent(nullptr);
    }
    // A part whose box reaches past the camera still shows the edges in front of it.
    auto wall = addPart("Wall", eye + Vec3{0, 0, -5}, {6, 6, 20});
    editor->select(wall);
    editor->viewport.tool = Tool::Select;
    frame();
    int outlineVertices = 0;
    for (const ImDrawVert& v : ImGui::FindWindowByName("Viewport")->DrawList->VtxBuffer) {
        outlineVertices += v.col == IM_COL32(80, 170, 255, 255);
    }
    EXPECT_GT(outlineVertices, 0);
}

}  // namespace
}  // namespace orvane::editor::testing
