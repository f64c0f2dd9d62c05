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
// While one of Dear ImGui's own text fields (a property, a name) has the keyboard, typed characters
// come in bursts too, but each key the field acts on gets a frame of its own, because the field
// takes the frame's characters before its keys and reads keys as held or pressed at the end of the
// frame (eventsForOneFieldFrame). The mouse rules are those above.
// Elsewhere Dear ImGui's trickling stays on, and only the move-then-press rule is added to it: tabs,
// tree rows and other items that may overlap take a press only when the pointer was over them in
// the frame before, so a pointer that arrives and clicks between two slow frames presses a frame
// after it arrived.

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
// How many events one frame takes while a Dear ImGui text field has the keyboard: the mouse rules of
// eventsForOneFrame; keys that only type (letters, digits, punctuation, Space, without Ctrl) and
// characters as many as come; but a frame ends
//   - before a press of any other key (Backspace, arrows, Enter, Tab, a Ctrl chord) that follows
//     characters or another such press, and before characters that follow such a press;
//   - before a second change of such a key, and before a modifier changes after such a press;
//   - before Ctrl or Alt changes after characters (the field ignores characters typed with Ctrl);
//   - after a key pressed with Ctrl held.
// `ctrlHeld`, `altHeld`: the modifiers before the first event.
std::size_t eventsForOneFieldFrame(std::span<const ImGuiInputEvent> queue, bool ctrlHeld, bool altHeld);
// The events before the first button change that follows a move (all of them when there is none).
std::size_t eventsBeforeAPressAfterAMove(std::span<const ImGuiInputEvent> queue);

// Paces the input of the current Dear ImGui context from its next frame on, until destroyed, and
// sets each frame's double-click time (doubleClickSeconds).
// `codeHasKeyboard` is asked at the start of every frame, after the last frame's focus changes:
// while it says yes, Dear ImGui's trickling is off and the frame takes eventsForOneFrame() of the
// queue; while a Dear ImGui text field had the keyboard at the end of the last frame, trickling is
// off and the frame takes eventsForOneFieldFrame(); else Dear ImGui trickles
// eventsBeforeAPressAfterAMove() of it. The rest stays queued, in order, ahead of the events that
// come later.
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
