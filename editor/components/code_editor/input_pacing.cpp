/*
 * Cuts Dear ImGui's input queue into a share for the coming frame and a rest, and puts the rest
 * back once the frame has read its share. The three counting functions only look at a queue and
 * answer how many events to take from its front; InputPacer does the cutting. Its two hooks run
 * inside NewFrame: beforeFrame picks the counting function and moves the tail to held_, afterInput
 * appends it again. So held_ carries events only between the two hooks, and the queue keeps its
 * order.
 */
#include "editor/components/code_editor/input_pacing.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

namespace orvane::editor {

namespace {

// Puts the events in front of the queue's.
void prepend(ImVector<ImGuiInputEvent>& queue, const std::vector<ImGuiInputEvent>& events) {
    if (events.empty()) return;
    std::vector<ImGuiInputEvent> all(events);
    all.insert(all.end(), queue.begin(), queue.end());
    queue.resize(int(all.size()));
    std::copy(all.begin(), all.end(), queue.begin());
}

bool isModifier(ImGuiKey key) {
    // Dear ImGui reports a modifier both as an ImGuiMod_ value and as a left or right key, so both
    // forms count. Without this, the LeftCtrl press that comes with ImGuiMod_Ctrl could pass for a
    // key pressed with Ctrl held and end the frame.
    return (key & ImGuiMod_Mask_) != 0 || key == ImGuiKey_LeftCtrl || key == ImGuiKey_RightCtrl ||
           key == ImGuiKey_LeftShift || key == ImGuiKey_RightShift || key == ImGuiKey_LeftAlt ||
           key == ImGuiKey_RightAlt || key == ImGuiKey_LeftSuper || key == ImGuiKey_RightSuper;
}

// Shift is not in the list, so a capital in the middle of a burst of typing does not end a field's
// frame.
bool isCtrlOrAlt(ImGuiKey key) {
    return key == ImGuiMod_Ctrl || key == ImGuiMod_Alt || key == ImGuiKey_LeftCtrl || key == ImGuiKey_RightCtrl ||
           key == ImGuiKey_LeftAlt || key == ImGuiKey_RightAlt;
}

// Keys whose press a text field leaves to the character it types (Tab moves between fields).
bool onlyTypes(ImGuiKey key) {
    return (key >= ImGuiKey_0 && key <= ImGuiKey_9) || (key >= ImGuiKey_A && key <= ImGuiKey_Z) ||
           (key >= ImGuiKey_Keypad0 && key <= ImGuiKey_Keypad9) || key == ImGuiKey_Space ||
           key == ImGuiKey_Apostrophe || key == ImGuiKey_Comma || key == ImGuiKey_Minus || key == ImGuiKey_Period ||
           key == ImGuiKey_Slash || key == ImGuiKey_Semicolon || key == ImGuiKey_Equal ||
           key == ImGuiKey_LeftBracket || key == ImGuiKey_RightBracket || key == ImGuiKey_Backslash ||
           key == ImGuiKey_GraveAccent || key == ImGuiKey_KeypadDecimal || key == ImGuiKey_KeypadDivide ||
           key == ImGuiKey_KeypadMultiply || key == ImGuiKey_KeypadSubtract || key == ImGuiKey_KeypadAdd ||
           key == ImGuiKey_KeypadEqual;
}

// The mouse rules shared by code and fields: false when the event must wait for the next frame.
struct MouseRules {
    // One bit per button, so a left and a right press (values 1 and 2) share a frame while a press
    // and a release of the left one do not.
    int buttonsChanged = 0;
    bool wheeled = false;
    bool moved = false;

    // Refusing leaves the flags as they were, and the caller stops at that event. Keys and
    // characters pass here; the callers check them against buttonsChanged themselves.
    bool take(const ImGuiInputEvent& e, bool typed) {
        switch (e.Type) {
        case ImGuiInputEventType_MousePos:
            if (buttonsChanged != 0 || wheeled) return false;
            moved = true;
            return true;
        case ImGuiInputEventType_MouseButton: {
            const int bit = 1 << e.MouseButton.Button;
            if ((buttonsChanged & bit) != 0 || wheeled || typed || moved) return false;
            buttonsChanged |= bit;
            return true;
        }
        case ImGuiInputEventType_MouseWheel:
            if (buttonsChanged != 0) return false;
            wheeled = true;
            return true;
        default: return true;
        }
    }
};

}  // namespace

// A frame time that is not finite counts as zero. With 0.2 s frames the result is 0.7 s, and from
// 0.5 s up it stays at 1.3 s.
float doubleClickSeconds(float frameSeconds) {
    const float frame = std::isfinite(frameSeconds) ? std::clamp(frameSeconds, 0.0f, 0.5f) : 0.0f;
    return 0.30f + 2 * frame;
}

std::size_t eventsBeforeAPressAfterAMove(std::span<const ImGuiInputEvent> queue) {
    bool moved = false;
    for (std::size_t n = 0; n < queue.size(); ++n) {
        if (queue[n].Type == ImGuiInputEventType_MousePos) moved = true;
        else if (queue[n].Type == ImGuiInputEventType_MouseButton && moved) return n;
    }
    return queue.size();
}

std::size_t eventsForOneFrame(std::span<const ImGuiInputEvent> queue, bool ctrlHeld) {
    MouseRules mouse;
    bool typed = false;
    bool ctrl = ctrlHeld;
    std::size_t n = 0;
    for (; n < queue.size(); ++n) {
        const ImGuiInputEvent& e = queue[n];
        if (!mouse.take(e, typed)) return n;
        switch (e.Type) {
        case ImGuiInputEventType_Key:
            if (mouse.buttonsChanged != 0) return n;
            typed = true;
            // Ctrl is followed through the queue, so a shortcut counts even when Ctrl went down in
            // the same batch. For a character, Ctrl down, S down, S up the answer is 3, and the
            // release of S waits.
            if (e.Key.Key == ImGuiMod_Ctrl) {
                ctrl = e.Key.Down;
            } else if (ctrl && e.Key.Down && !isModifier(e.Key.Key)) {
                return n + 1;
            }
            break;
        case ImGuiInputEventType_Text:
            if (mouse.buttonsChanged != 0) return n;
            typed = true;
            break;
        default: break;
        }
    }
    return n;
}

// Take two characters, Backspace down, Backspace up: the first frame gets the 2 characters, the
// second the press alone and the third the release. The press waits for the characters, and the
// release is a second change of the same key.
std::size_t eventsForOneFieldFrame(std::span<const ImGuiInputEvent> queue, bool ctrlHeld, bool altHeld) {
    MouseRules mouse;
    bool typed = false;       // any key or character: a click waits for them
    bool characters = false;  // characters of this frame
    bool acted = false;       // a key the field acts on was pressed this frame
    std::vector<ImGuiKey> changed;  // keys the field acts on that changed this frame
    bool ctrl = ctrlHeld;
    bool alt = altHeld;
    std::size_t n = 0;
    for (; n < queue.size(); ++n) {
        const ImGuiInputEvent& e = queue[n];
        if (!mouse.take(e, typed)) return n;
        if (e.Type == ImGuiInputEventType_Text) {
            if (mouse.buttonsChanged != 0 || acted) return n;
            typed = characters = true;
        } else if (e.Type == ImGuiInputEventType_Key) {
            if (mouse.buttonsChanged != 0) return n;
            const ImGuiKey key = e.Key.Key;
            if (isModifier(key)) {
                if (acted || (characters && isCtrlOrAlt(key))) return n;
                if (key == ImGuiMod_Ctrl) ctrl = e.Key.Down;
                if (key == ImGuiMod_Alt) alt = e.Key.Down;
            } else if (!onlyTypes(key) || (ctrl && !alt)) {
                if (std::find(changed.begin(), changed.end(), key) != changed.end()) return n;
                if (e.Key.Down && (acted || characters)) return n;
                changed.push_back(key);
                if (e.Key.Down) {
                    acted = true;
                    if (ctrl) return n + 1;
                }
            }
            typed = true;
        }
    }
    return n;
}

// With no current context no hook is added and the object stays idle. The hooks keep a pointer to
// this object, so it must stay in place; Dear ImGui copies each hook, which lets one local serve
// for both.
InputPacer::InputPacer(std::function<bool()> codeHasKeyboard) : codeHasKeyboard_(std::move(codeHasKeyboard)) {
    context_ = ImGui::GetCurrentContext();
    if (!context_) return;
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_NewFramePre;
    hook.Callback = &InputPacer::beforeFrame;
    hook.UserData = this;
    preHook_ = ImGui::AddContextHook(context_, &hook);
    hook.Type = ImGuiContextHookType_NewFramePost;
    hook.Callback = &InputPacer::afterInput;
    postHook_ = ImGui::AddContextHook(context_, &hook);
}

// The context found at construction must still exist here, since its hooks and queue are used.
InputPacer::~InputPacer() {
    if (!context_) return;
    ImGui::RemoveContextHook(context_, preHook_);
    ImGui::RemoveContextHook(context_, postHook_);
    // Events held back go back to the queue, so none is lost.
    prepend(context_->InputEventsQueue, held_);
}

void InputPacer::beforeFrame(ImGuiContext* context, ImGuiContextHook* hook) {
    auto* self = static_cast<InputPacer*>(hook->UserData);
    context->IO.MouseDoubleClickTime = doubleClickSeconds(context->IO.DeltaTime);
    const bool code = self->codeHasKeyboard_ && self->codeHasKeyboard_();
    // Set by the end of the last frame: one of Dear ImGui's text fields was active.
    const bool field = !code && context->WantTextInputNextFrame == 1;
    context->IO.ConfigInputTrickleEventQueue = !code && !field;
    ImVector<ImGuiInputEvent>& queue = context->InputEventsQueue;
    const std::span<const ImGuiInputEvent> events(queue.Data, std::size_t(queue.Size));
    // IO's modifier flags still show the state the last frame ended with, which is what holds
    // before the first queued event.
    const std::size_t take = code    ? eventsForOneFrame(events, context->IO.KeyCtrl)
                             : field ? eventsForOneFieldFrame(events, context->IO.KeyCtrl, context->IO.KeyAlt)
                                     : eventsBeforeAPressAfterAMove(events);
    // The tail has to be copied before the resize cuts it off.
    self->held_.assign(queue.Data + take, queue.Data + queue.Size);
    queue.resize(int(take));
}

void InputPacer::afterInput(ImGuiContext* context, ImGuiContextHook* hook) {
    auto* self = static_cast<InputPacer*>(hook->UserData);
    // Behind what Dear ImGui's own trickling left of the frame's share, ahead of later events.
    ImVector<ImGuiInputEvent>& queue = context->InputEventsQueue;
    for (const ImGuiInputEvent& e : self->held_) queue.push_back(e);
    self->held_.clear();
}

}  // namespace orvane::editor
