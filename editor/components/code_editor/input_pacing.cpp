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
    return (key & ImGuiMod_Mask_) != 0 || key == ImGuiKey_LeftCtrl || key == ImGuiKey_RightCtrl ||
           key == ImGuiKey_LeftShift || key == ImGuiKey_RightShift || key == ImGuiKey_LeftAlt ||
           key == ImGuiKey_RightAlt || key == ImGuiKey_LeftSuper || key == ImGuiKey_RightSuper;
}

}  // namespace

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
    int buttonsChanged = 0;
    bool wheeled = false;
    bool typed = false;
    bool moved = false;
    bool ctrl = ctrlHeld;
    std::size_t n = 0;
    for (; n < queue.size(); ++n) {
        const ImGuiInputEvent& e = queue[n];
        switch (e.Type) {
        case ImGuiInputEventType_MousePos:
            if (buttonsChanged != 0 || wheeled) return n;
            moved = true;
            break;
        case ImGuiInputEventType_MouseButton: {
            const int bit = 1 << e.MouseButton.Button;
            if ((buttonsChanged & bit) != 0 || wheeled || typed || moved) return n;
            buttonsChanged |= bit;
            break;
        }
        case ImGuiInputEventType_MouseWheel:
            if (buttonsChanged != 0) return n;
            wheeled = true;
            break;
        case ImGuiInputEventType_Key:
            if (buttonsChanged != 0) return n;
            typed = true;
            if (e.Key.Key == ImGuiMod_Ctrl) {
                ctrl = e.Key.Down;
            } else if (ctrl && e.Key.Down && !isModifier(e.Key.Key)) {
                return n + 1;
            }
            break;
        case ImGuiInputEventType_Text:
            if (buttonsChanged != 0) return n;
            typed = true;
            break;
        default: break;
        }
    }
    return n;
}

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
    context->IO.ConfigInputTrickleEventQueue = !code;
    ImVector<ImGuiInputEvent>& queue = context->InputEventsQueue;
    const std::span<const ImGuiInputEvent> events(queue.Data, std::size_t(queue.Size));
    const std::size_t take = code ? eventsForOneFrame(events, context->IO.KeyCtrl) : eventsBeforeAPressAfterAMove(events);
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
