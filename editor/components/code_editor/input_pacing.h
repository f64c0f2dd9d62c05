#pragma once
// How the queued input is spread over frames while code has the keyboard.
//
// Dear ImGui's own trickling gives each frame one change of a key or button, which types one
// character per frame: at a few frames a second a burst of typing would trail behind for seconds.
// While code has the keyboard every key and character of the queue is taken at once instead, but
// the frame still ends where taking more would lose or reorder something:
//   - before a mouse button changes a second time (a quick click is a press in one frame and its
//     release in the next, as with trickling), and before a move or a wheel after a button change;
//   - before keys or characters that follow a button change (the click may take the keyboard
//     elsewhere, and they go where the keyboard is after it);
//   - before a button change that follows keys or characters (the panels' buttons run their
//     commands before the code takes the frame's typing, so the typing gets a frame of its own);
//   - before a button change that follows a move of the pointer (see below);
//   - after a key pressed with Ctrl held (a shortcut such as Ctrl+S acts at the end of its frame on
//     what was typed before it, and what is typed after it waits for the next frame).
// Elsewhere Dear ImGui's trickling stays on, and only the last rule is added to it: tabs, tree rows
// and other items that may overlap take a press only when the pointer was over them in the frame
// before, so a pointer that arrives and clicks between two slow frames presses a frame after it
// arrived.

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

struct ImGuiContext;
struct ImGuiContextHook;
struct ImGuiInputEvent;

namespace orvane::editor {

// The time two clicks may be apart and still make a double click, for frames of that length. Dear
// ImGui times a click by the frame that takes it, and a quick click's release takes a frame of its
// own, so at a few frames a second two quick clicks are two or three frames apart: the usual 0.3 s
// is given two frames more (frames counted at most half a second).
float doubleClickSeconds(float frameSeconds);

// How many events from the front of the queue one frame takes under the rules above. `ctrlHeld`:
// whether Ctrl is down before the first of them.
std::size_t eventsForOneFrame(std::span<const ImGuiInputEvent> queue, bool ctrlHeld);
// The events before the first button change that follows a move (all of them when there is none).
std::size_t eventsBeforeAPressAfterAMove(std::span<const ImGuiInputEvent> queue);

// Paces the input of the current Dear ImGui context from its next frame on, until destroyed, and
// sets each frame's double-click time (doubleClickSeconds).
// `codeHasKeyboard` is asked at the start of every frame, after the last frame's focus changes:
// while it says yes, Dear ImGui's trickling is off and the frame takes eventsForOneFrame() of the
// queue, else Dear ImGui trickles eventsBeforeAPressAfterAMove() of it; the rest stays queued, in
// order, ahead of the events that come later.
class InputPacer {
public:
    explicit InputPacer(std::function<bool()> codeHasKeyboard);
    ~InputPacer();
    InputPacer(const InputPacer&) = delete;
    InputPacer& operator=(const InputPacer&) = delete;

private:
    static void beforeFrame(ImGuiContext* context, ImGuiContextHook* hook);
    static void afterInput(ImGuiContext* context, ImGuiContextHook* hook);

    std::function<bool()> codeHasKeyboard_;
    ImGuiContext* context_ = nullptr;
    unsigned int preHook_ = 0;  // Dear ImGui's ids of the two hooks
    unsigned int postHook_ = 0;
    std::vector<ImGuiInputEvent> held_;
};

}  // namespace orvane::editor
