// Play testing inside the editor on a game built in code: what a server script changes disappears
// with the session, and the Server view leaves the player's character without input.
#include <gtest/gtest.h>

#include "editor/tests/editor_fixture.h"
#include "engine/core/input.h"
#include "engine/core/part.h"
#include "engine/core/script.h"

namespace orvane::editor::testing {
namespace {

using log::Level;

std::shared_ptr<Part> findPart(const DataModel& game, const std::string& name) {
    for (const InstancePtr& child : game.workspace()->children()) {
        if (child->name() == name) return std::dynamic_pointer_cast<Part>(child);
    }
    return nullptr;
}

class PlayTestTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        auto part = std::make_shared<Part>();
        part->setName("Mover");
        part->setAnchored(true);
        part->setPosition({0, 5, 0});
        part->setParent(editor->project.dataModel->workspace());
        auto script = std::make_shared<Script>();
        script->setSource("workspace.Mover.Position = Vector3.new(30, 5, 0)");
        script->setParent(editor->project.dataModel->getService("ServerScriptService"));
        editor->modified = false;
        editor->updateTitle();
    }

    void run(int frames) {
        for (int i = 0; i < frames; ++i) editor->update(1.0 / 60.0);
    }
};

TEST_F(PlayTestTest, WhatAServerScriptMovesIsBackAfterStop) {
    const std::string moverId = findPart(*editor->project.dataModel, "Mover")->id();
    editor->select(findPart(*editor->project.dataModel, "Mover"));
    editor->play();
    ASSERT_TRUE(editor->isPlaying());
    EXPECT_NE(editor->title.find("(Playing)"), std::string::npos);
    ASSERT_NE(editor->playing.sound, nullptr);
    run(30);

    // The server's copy moved; the selection resolves in both copies.
    editor->setPlayView(true);
    auto served = findPart(*editor->viewedModel(), "Mover");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->position(), (Vec3{30, 5, 0}));
    EXPECT_EQ(served->id(), moverId);
    ASSERT_EQ(editor->selectedParts().size(), 1u);
    EXPECT_EQ(editor->selectedParts()[0], served);
    editor->setPlayView(false);
    auto seen = findPart(*editor->viewedModel(), "Mover");
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->position(), (Vec3{30, 5, 0}));
    // The edited game is untouched.
    EXPECT_EQ(findPart(*editor->project.dataModel, "Mover")->position(), (Vec3{0, 5, 0}));

    // Undo while playing warns and changes nothing.
    editor->undo();
    EXPECT_TRUE(log.has(Level::Warn, "Stop playing to undo"));

    SoundSystem* soundBefore = editor->playing.sound.get();
    const std::weak_ptr<Part> servedCopy = served;
    served.reset();
    seen.reset();
    editor->stopPlay();
    // Both copies of the game went with the session.
    EXPECT_TRUE(servedCopy.expired());
    EXPECT_FALSE(editor->isPlaying());
    EXPECT_EQ(editor->title, "Untitled - Orvane Editor");
    EXPECT_EQ(findPart(*editor->viewedModel(), "Mover")->position(), (Vec3{0, 5, 0}));
    EXPECT_FALSE(editor->modified);

    // A second play runs a fresh copy, with the same sound system.
    editor->play();
    editor->play();  // nothing while already playing
    EXPECT_EQ(editor->playing.sound.get(), soundBefore);
    editor->setPlayView(true);
    auto again = findPart(*editor->viewedModel(), "Mover");
    ASSERT_TRUE(again);
    EXPECT_NE(again.get(), servedCopy.lock().get());
    EXPECT_EQ(findPart(*editor->project.dataModel, "Mover")->position(), (Vec3{0, 5, 0}));
    editor->stopPlay();
}

TEST_F(PlayTestTest, TheServerViewStopsTheCharacterAndReleasesHeldKeys) {
    editor->play();
    run(10);
    NetworkClient& client = *editor->playing.test->session->client;
    auto input = std::dynamic_pointer_cast<UserInputService>(client.dataModel->getService("UserInputService"));
    ASSERT_TRUE(input);
    client.input = MoveInput{0.6f, -0.8f, true};
    input->onInputBegan("W", "Keyboard", false);
    input->onInputBegan("Unknown", "MouseButton1", false);
    editor->playing.inputForwarded = true;

    editor->setPlayView(true);
    EXPECT_TRUE(editor->playing.test->showServer);
    EXPECT_EQ(client.input.x, 0.0f);
    EXPECT_EQ(client.input.z, 0.0f);
    EXPECT_FALSE(client.input.jump);
    EXPECT_TRUE(input->heldKeys().empty());
    EXPECT_TRUE(input->heldInputs().empty());
    EXPECT_FALSE(editor->playing.inputForwarded);
    EXPECT_FALSE(editor->playing.followCharacter);

    // Back to the Client view: nothing is pressed on the way.
    editor->setPlayView(false);
    EXPECT_FALSE(editor->playing.test->showServer);
    EXPECT_TRUE(input->heldKeys().empty());
    editor->stopPlay();
    // Switching views without a play test does nothing.
    editor->setPlayView(true);
    EXPECT_FALSE(editor->isPlaying());
}

// The Client view's orbit camera steers the edit camera while playing; every Stop, the first after
// opening a project too, puts it back where it was.
TEST_F(PlayTestTest, StopPutsTheEditCameraBack) {
    const fs::path folder = temp.path() / "Game";
    ASSERT_EQ(Project::createNew().saveTo(folder), "");
    editor->openProject(folder);
    frame();
    const EditCamera before{{5, 20, 40}, 0.3f, -0.5f, 1.0f};
    editor->viewport.camera = before;
    for (int round = 0; round < 2; ++round) {
        editor->play();
        for (int i = 0; i < 60 && !editor->playing.followCharacter; ++i) {
            editor->update(1.0 / 30.0);
            frame();
        }
        ASSERT_TRUE(editor->playing.followCharacter) << round;
        frame();
        EXPECT_NE(editor->viewport.camera.position, before.position) << round;
        editor->stopPlay();
        EXPECT_EQ(editor->viewport.camera, before) << round;
        frame();
        EXPECT_EQ(editor->viewport.camera, before) << round;
    }
}

TEST_F(PlayTestTest, MovementIsWrittenOnlyWithACharacterAndFocus) {
    editor->play();
    run(60);
    NetworkClient& client = *editor->playing.test->session->client;
    ASSERT_TRUE(client.predictedRoot());
    const auto space = [&](bool down) {
        window.handleEvent(orvane::test::key(down, SDL_SCANCODE_SPACE));
    };
    window.handleEvent(orvane::test::key(true, SDL_SCANCODE_W));
    space(true);
    editor->writePlayMovement(true, false);
    EXPECT_TRUE(editor->playing.followCharacter);
    EXPECT_NEAR(client.input.z, -1.0f, 1e-5f);
    EXPECT_TRUE(client.input.jump);
    window.handleEvent(orvane::test::key(false, SDL_SCANCODE_W));
    space(false);
    window.events.clear();

    // A Space tap within one frame is kept by the client until a movement step used it, whatever
    // the frames after it say.
    space(true);
    space(false);
    editor->writePlayMovement(true, false);
    window.events.clear();
    editor->writePlayMovement(true, false);
    EXPECT_FALSE(client.input.jump);
    EXPECT_TRUE(client.jumpPressed);
    editor->update(0.05);  // steps
    EXPECT_FALSE(client.jumpPressed);

    // A text field taking the keys, or no focus: the character stands still.
    window.handleEvent(orvane::test::key(true, SDL_SCANCODE_W));
    space(true);
    editor->writePlayMovement(true, true);
    EXPECT_EQ(client.input.z, 0.0f);
    EXPECT_FALSE(client.input.jump);
    EXPECT_FALSE(client.jumpPressed);
    editor->writePlayMovement(false, false);
    EXPECT_EQ(client.input.z, 0.0f);
    EXPECT_FALSE(client.jumpPressed);
    // The Server view writes nothing and follows nothing.
    window.events.clear();
    editor->writePlayMovement(true, false);
    EXPECT_LT(client.input.z, 0.0f);
    editor->setPlayView(true);
    window.handleEvent(orvane::test::key(true, SDL_SCANCODE_D));
    editor->writePlayMovement(true, false);
    EXPECT_FALSE(editor->playing.followCharacter);
    EXPECT_EQ(client.input.x, 0.0f);
    editor->stopPlay();
}

}  // namespace
}  // namespace orvane::editor::testing
