// Which of the queued events one frame takes while code has the keyboard, and the pacer on a
// context: quick clicks act, typing comes whole and every event arrives once, in order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/components/code_editor/input_pacing.h"

#include <imgui.h>
#include <imgui_internal.h>
#include "tests/support/imgui_headless.h"

namespace orvane::editor {
namespace {

// Type says which member of the event's union is valid, so it must match the member filled in. The
// constructor zeroes the event, so fields not set here stay zero.
ImGuiInputEvent keyEvent(ImGuiKey key, bool down) {
    ImGuiInputEvent e;
    e.Type = ImGuiInputEventType_Key;
    e.Key.Key = key;
    e.Key.Down = down;
    return e;
}
// The cast through unsigned char keeps a byte above 127 from sign-extending: '\xE9' becomes 233,
// not a huge code where char is signed.
ImGuiInputEvent textEvent(char c) {
    ImGuiInputEvent e;
    e.Type = ImGuiInputEventType_Text;
    e.Text.Char = static_cast<unsigned char>(c);
    return e;
}
ImGuiInputEvent buttonEvent(int button, bool down) {
    ImGuiInputEvent e;
    e.Type = ImGuiInputEventType_MouseButton;
    e.MouseButton.Button = button;
    e.MouseButton.Down = down;
    return e;
}
ImGuiInputEvent moveEvent(float x, float y) {
    ImGuiInputEvent e;
    e.Type = ImGuiInputEventType_MousePos;
    e.MousePos.PosX = x;
    e.MousePos.PosY = y;
    return e;
}
ImGuiInputEvent wheelEvent() {
    ImGuiInputEvent e;
    e.Type = ImGuiInputEventType_MouseWheel;
    e.MouseWheel.WheelY = 1;
    return e;
}

// The functions under test return a count from the front of the queue, and the events past it
// wait. They get plain vectors, so these tables need no ImGui context.
TEST(InputPacing, WhereAFrameEnds) {
    const ImGuiInputEvent aDown = keyEvent(ImGuiKey_A, true), aUp = keyEvent(ImGuiKey_A, false);
    // ImGuiMod_Ctrl is the modifier itself, a different event from the physical ImGuiKey_LeftCtrl.
    // The "Ctrl alone" case queues both, and neither ends the frame.
    const ImGuiInputEvent ctrlDown = keyEvent(ImGuiMod_Ctrl, true), ctrlUp = keyEvent(ImGuiMod_Ctrl, false);
    const ImGuiInputEvent sDown = keyEvent(ImGuiKey_S, true), sUp = keyEvent(ImGuiKey_S, false);
    const ImGuiInputEvent press = buttonEvent(0, true), release = buttonEvent(0, false);
    struct Case {
        const char* what;
        std::vector<ImGuiInputEvent> queue;
        // Ctrl as it stood before the first queued event. Ctrl events in the queue then change it,
        // so down, up, S leaves S a plain key and all 4 events fit.
        bool ctrlHeld;
        std::size_t taken;
    };
    // For Ctrl+S the count covers 'q', Ctrl down and S down, which is 3. The releases and the 'x'
    // wait, so Ctrl still reads as held in the frame that sees S. The wheel may share a frame with
    // typing, but not with a press or a move.
    const Case cases[] = {
        {"nothing queued", {}, false, 0},
        {"a burst of typing, repeated keys included", {aDown, textEvent('a'), aUp, aDown, textEvent('a'), aUp}, false, 6},
        {"a quick click: the press, its release next frame", {press, release}, false, 1},
        {"a press after a move waits a frame", {moveEvent(5, 5), press, release}, false, 1},
        {"a move after a press waits", {press, moveEvent(9, 9)}, false, 1},
        {"presses of two buttons together", {press, buttonEvent(1, true)}, false, 2},
        {"typing after a click waits for the click", {press, aDown, textEvent('a')}, false, 1},
        {"a click after typing waits for the typing", {aDown, textEvent('a'), aUp, press}, false, 3},
        {"the wheel after a press waits", {press, wheelEvent()}, false, 1},
        {"a press after the wheel waits", {wheelEvent(), press}, false, 1},
        {"a move after the wheel waits", {wheelEvent(), moveEvent(1, 1)}, false, 1},
        {"typing around the wheel", {textEvent('a'), wheelEvent(), textEvent('b')}, false, 3},
        {"Ctrl+S ends the frame after the S", {textEvent('q'), ctrlDown, sDown, sUp, ctrlUp, textEvent('x')}, false, 3},
        {"Ctrl held from an earlier frame", {textEvent('q'), sDown, sUp}, true, 2},
        {"Ctrl let go before the key", {ctrlDown, ctrlUp, sDown, textEvent('s')}, false, 4},
        {"Ctrl alone", {ctrlDown, keyEvent(ImGuiKey_LeftCtrl, true), textEvent('a')}, false, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(eventsForOneFrame(c.queue, c.ctrlHeld), c.taken) << c.what;

    // A Dear ImGui text field: typing comes whole, each key the field acts on gets its own frame.
    const ImGuiInputEvent bsDown = keyEvent(ImGuiKey_Backspace, true), bsUp = keyEvent(ImGuiKey_Backspace, false);
    // Shift counts as typing while only characters are around it, hence the 11-event burst. After
    // an arrow its release must wait: a text field reads the modifiers as they stand at the end of
    // the frame's input, so letting go at once would turn a selecting Shift+Left into a plain
    // move.
    const ImGuiInputEvent shiftDown = keyEvent(ImGuiMod_Shift, true), shiftUp = keyEvent(ImGuiMod_Shift, false);
    const ImGuiInputEvent leftDown = keyEvent(ImGuiKey_LeftArrow, true), leftUp = keyEvent(ImGuiKey_LeftArrow, false);
    const ImGuiInputEvent altDown = keyEvent(ImGuiMod_Alt, true);
    struct FieldCase {
        const char* what;
        std::vector<ImGuiInputEvent> queue;
        // Both held together is how AltGr arrives on some layouts, and Dear ImGui then accepts
        // characters. With Ctrl alone it drops them, so the A would be a chord and end the frame.
        bool ctrlHeld, altHeld;
        std::size_t taken;
    };
    // A Ctrl press after 'x' is left for the next frame because Dear ImGui would otherwise see
    // Ctrl held and discard the 'x'. The reverse order is fine: once Ctrl is released, the
    // characters behind it can come in the same frame, which gives the 4 for the chord's release.
    const FieldCase fieldCases[] = {
        {"a burst of typing with capitals", {aDown, textEvent('a'), aUp, shiftDown, aDown, textEvent('A'), aUp, shiftUp,
                                             aDown, textEvent('a'), aUp}, false, false, 11},
        {"Backspace after characters waits", {aDown, textEvent('a'), aUp, bsDown, bsUp}, false, false, 3},
        {"Backspace, and its release next frame", {bsDown, bsUp, textEvent('b')}, false, false, 1},
        {"characters after a release", {bsUp, aDown, textEvent('a'), aUp}, false, false, 4},
        {"characters after a press wait", {bsDown, textEvent('b')}, false, false, 1},
        {"two presses of keys the field acts on", {bsDown, leftDown}, false, false, 1},
        {"Shift let go after an arrow waits", {shiftDown, leftDown, shiftUp}, false, false, 2},
        {"Ctrl+A ends the frame after the A", {ctrlDown, aDown, aUp, ctrlUp, textEvent('R')}, false, false, 2},
        {"the chord's release and the typing after it", {aUp, ctrlUp, keyEvent(ImGuiKey_R, true), textEvent('R')}, true,
         false, 4},
        {"Ctrl pressed after characters waits", {textEvent('x'), ctrlDown, aDown}, false, false, 1},
        {"Ctrl and Alt held type characters", {aDown, textEvent('@'), aUp, textEvent('b')}, true, true, 4},
        {"Alt pressed after characters waits", {textEvent('a'), altDown}, false, false, 1},
        {"keys after a click wait", {press, textEvent('a')}, false, false, 1},
        {"a click after typing waits", {textEvent('a'), press}, false, false, 1},
        {"a quick click", {press, release}, false, false, 1},
        {"a press after a move waits", {moveEvent(5, 5), press}, false, false, 1},
    };
    for (const FieldCase& c : fieldCases) EXPECT_EQ(eventsForOneFieldFrame(c.queue, c.ctrlHeld, c.altHeld), c.taken) << c.what;

    // Away from the code only the move-then-press rule is added to Dear ImGui's trickling.
    const struct {
        // The cut falls before the first button event that follows a move, whether press or
        // release: move, text, move, press gives 3, and press, move, release gives 2. Without a
        // move the whole queue is offered, and Dear ImGui's own trickling may still take less of
        // it.
        std::vector<ImGuiInputEvent> queue;
        std::size_t taken;
    } elsewhere[] = {
        {{press, release, aDown, aUp}, 4},
        {{moveEvent(1, 1), textEvent('a'), moveEvent(2, 2), press, release}, 3},
        {{press, moveEvent(1, 1), release}, 2},
    };
    for (const auto& c : elsewhere) EXPECT_EQ(eventsBeforeAPressAfterAMove(c.queue), c.taken);
}

// The pacer on a context whose "code" has the keyboard while `codeHasKeys` says so.
struct PacedContext {
    // Member order matters: the context is built before the pacer and destroyed after it, and the
    // flag is set before the callback can read it.
    test::HeadlessImGui ui{{.width = 400, .height = 300, .deltaTime = 0.25f}};
    bool codeHasKeys = true;
    // The callback captures this, so a copied or moved PacedContext would still read the flag of
    // the old one.
    InputPacer pacer{[this] { return codeHasKeys; }};
    std::string typed;
    int clicks = 0;

    void frame() {
        ui.frame([this] {
            // Narrowing to char is enough here because the tests type ASCII only.
            for (ImWchar c : ImGui::GetIO().InputQueueCharacters) typed += char(c);
            ImGui::GetIO().InputQueueCharacters.resize(0);
            if (ImGui::IsMouseClicked(0)) ++clicks;
        });
    }
};

TEST(InputPacing, QuickClicksActAndTypingComesWholeAndInOrder) {
    PacedContext c;
    // Typed, clicked, typed and clicked again, all between two frames.
    c.ui.text("ab");
    // The click acts in the second frame, and a press may not share a frame with the move before
    // it, so the move has to go in the first frame along with "ab".
    c.ui.mouseMove(10, 10);
    c.ui.mouseButton(0, true);
    c.ui.mouseButton(0, false);
    c.ui.text("cd");
    c.ui.mouseButton(0, true);
    c.ui.mouseButton(0, false);
    c.frame();
    EXPECT_FALSE(c.ui.io().ConfigInputTrickleEventQueue);
    EXPECT_EQ(c.typed, "ab");  // the typing first, in a frame of its own
    EXPECT_EQ(c.clicks, 0);
    c.frame();
    EXPECT_EQ(c.clicks, 1);
    EXPECT_EQ(c.typed, "ab");
    // What remains is a release, 'c', 'd', a press and a release, so six frames drain it even at
    // one event per frame.
    for (int i = 0; i < 6; ++i) c.frame();
    EXPECT_EQ(c.clicks, 2);
    EXPECT_EQ(c.typed, "abcd");
    EXPECT_TRUE(ImGui::GetCurrentContext()->InputEventsQueue.empty());

    // Away from the code Dear ImGui trickles as usual; a pointer that arrives and clicks between two
    // frames presses a frame after it arrived, and nothing changes order.
    c.codeHasKeys = false;
    // The first frame takes the move alone, so the position is 50 while the count stays at 2. The
    // second takes the press, and the release and the "e" follow in the four frames after.
    c.ui.mouseMove(50, 50);
    c.ui.mouseButton(0, true);
    c.ui.mouseButton(0, false);
    c.ui.text("e");
    c.frame();
    // The flag follows the callback's answer in the very next frame, without a new pacer.
    EXPECT_TRUE(c.ui.io().ConfigInputTrickleEventQueue);
    EXPECT_EQ(c.clicks, 2);
    EXPECT_EQ(ImGui::GetIO().MousePos.x, 50);
    c.frame();
    EXPECT_EQ(c.clicks, 3);
    for (int i = 0; i < 4; ++i) c.frame();
    EXPECT_EQ(c.typed, "abcde");
    EXPECT_TRUE(ImGui::GetCurrentContext()->InputEventsQueue.empty());
}

// Events held back when the pacer goes are queued again, not lost.
TEST(InputPacing, NothingHeldIsLostWhenThePacerGoes) {
    test::HeadlessImGui ui;
    std::string typed;
    auto frame = [&] {
        ui.frame([&] {
            for (ImWchar c : ImGui::GetIO().InputQueueCharacters) typed += char(c);
            ImGui::GetIO().InputQueueCharacters.resize(0);
        });
    };
    {
        // The inner scope destroys the pacer while the context is still alive, which it needs to
        // put events back.
        InputPacer pacer([] { return true; });
        ui.mouseButton(0, true);
        ui.text("x");
        frame();
        // The press took the frame for itself, so the "x" is still held when the pacer is
        // destroyed. Without this check the test could pass with nothing held.
        EXPECT_EQ(typed, "");
    }
    // With trickling off, the single frame below takes whatever is queued, so the result does not
    // depend on how Dear ImGui would split it.
    ui.io().ConfigInputTrickleEventQueue = false;
    frame();
    EXPECT_EQ(typed, "x");
}

}  // namespace
}  // namespace orvane::editor
