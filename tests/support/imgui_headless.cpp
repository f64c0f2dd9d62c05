/*
 * Drives real Dear ImGui frames in a context of its own, standing in for both the platform and the
 * renderer backend. Input calls only queue events; the next beginFrame() consumes them, the caller
 * submits its widgets, and endFrame() renders and then answers the texture requests that frame
 * raised. The gesture helpers are built from these pieces, spreading input over several frames
 * because widgets compare one frame with the next. Since Dear ImGui keeps its current context in a
 * global, the methods that call it select this object's context first.
 */
#include "tests/support/imgui_headless.h"

#include <string>

namespace orvane::test {

HeadlessImGui::HeadlessImGui() : HeadlessImGui(Options{}) {}

HeadlessImGui::HeadlessImGui(Options options) : options_(options) {
    IMGUI_CHECKVERSION();
    previous_ = ImGui::GetCurrentContext();
    context_ = ImGui::CreateContext();
    // CreateContext() leaves an already current context in place, so the new one must be selected
    // before io is configured.
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // tests never read or write a layout file
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(options_.width, options_.height);
    io.DeltaTime = options_.deltaTime;
    io.BackendPlatformName = "orvane_headless";
    io.BackendRendererName = "orvane_headless";
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures | ImGuiBackendFlags_RendererHasVtxOffset;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.Fonts->AddFontDefault();
}

// A test that leaves between beginFrame() and endFrame() still has a frame open, which is closed
// before the context goes.
HeadlessImGui::~HeadlessImGui() {
    if (inFrame_) {
        ImGui::SetCurrentContext(context_);
        ImGui::EndFrame();
    }
    ImGui::DestroyContext(context_);
    ImGui::SetCurrentContext(previous_ == context_ ? nullptr : previous_);
}

ImGuiIO& HeadlessImGui::io() {
    ImGui::SetCurrentContext(context_);
    return ImGui::GetIO();
}

void HeadlessImGui::beginFrame() {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    // Size and frame time come from the options every frame, so a change made to them through io()
    // does not last.
    io.DisplaySize = ImVec2(options_.width, options_.height);
    io.DeltaTime = options_.deltaTime;
    ImGui::NewFrame();
    inFrame_ = true;
}

void HeadlessImGui::endFrame() {
    ImGui::SetCurrentContext(context_);
    ImGui::Render();
    inFrame_ = false;
    answerTextureRequests();
    ++frames_;
}

void HeadlessImGui::frame(const std::function<void()>& draw) {
    beginFrame();
    if (draw) draw();
    endFrame();
}

void HeadlessImGui::settle(const std::function<void()>& draw) {
    frame(draw);
    frame(draw);
}

// A request left unanswered stays in the list and is seen again after the next frame.
void HeadlessImGui::answerTextureRequests() {
    for (ImTextureData* tex : ImGui::GetPlatformIO().Textures) {
        switch (tex->Status) {
        case ImTextureStatus_WantCreate:
            ++texturesCreated_;
            // The counter rises first, so the first id is 0x1001; ids are never zero, the invalid
            // value, and never repeat.
            tex->SetTexID(static_cast<ImTextureID>(0x1000 + texturesCreated_));
            tex->SetStatus(ImTextureStatus_OK);
            break;
        case ImTextureStatus_WantUpdates:
            tex->SetStatus(ImTextureStatus_OK);
            break;
        case ImTextureStatus_WantDestroy:
            // A texture the last draw data may still use is kept until it has gone unused for a
            // frame.
            if (tex->UnusedFrames > 0) {
                tex->SetTexID(ImTextureID_Invalid);
                tex->SetStatus(ImTextureStatus_Destroyed);
            }
            break;
        default:
            break;
        }
    }
}

void HeadlessImGui::mouseMove(float x, float y) { io().AddMousePosEvent(x, y); }
void HeadlessImGui::mouseButton(int button, bool down) { io().AddMouseButtonEvent(button, down); }
void HeadlessImGui::mouseWheel(float x, float y) { io().AddMouseWheelEvent(x, y); }
void HeadlessImGui::key(ImGuiKey k, bool down) { io().AddKeyEvent(k, down); }
// The copy supplies the terminating zero that a string_view need not have.
void HeadlessImGui::text(std::string_view utf8) { io().AddInputCharactersUTF8(std::string(utf8).c_str()); }
void HeadlessImGui::focusLost() { io().AddFocusEvent(false); }

void HeadlessImGui::keyChord(ImGuiKey modifier, ImGuiKey k, const std::function<void()>& draw) {
    // The modifier goes down before the key and up after it, so the key is never held alone.
    key(modifier, true);
    key(k, true);
    frame(draw);
    key(k, false);
    key(modifier, false);
    frame(draw);
}

void HeadlessImGui::click(float x, float y, const std::function<void()>& draw, int button) {
    mouseMove(x, y);
    frame(draw);  // hover first, so the item under the mouse is known
    mouseButton(button, true);
    frame(draw);
    mouseButton(button, false);
    frame(draw);
}

void HeadlessImGui::pressKey(ImGuiKey k, const std::function<void()>& draw) {
    key(k, true);
    frame(draw);
    key(k, false);
    frame(draw);
}

void HeadlessImGui::typeText(std::string_view utf8, const std::function<void()>& draw) {
    text(utf8);
    frame(draw);
}

// Null before the first endFrame() and again once a new frame has begun.
ImDrawData* HeadlessImGui::drawData() const {
    ImGui::SetCurrentContext(context_);
    return ImGui::GetDrawData();
}

}  // namespace orvane::test
