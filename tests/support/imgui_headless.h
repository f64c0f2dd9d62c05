#pragma once
// HeadlessImGui: a Dear ImGui context for tests of screens, with no window and no GPU. It sets the
// display size and frame time, builds the font atlas, answers the texture requests of Dear ImGui
// 1.92 as a renderer backend would (textures are marked uploaded with made-up ids) and feeds
// synthetic input through the io event queue. A screen's draw() runs between beginFrame() and
// endFrame() (or inside frame()), and its state can be asserted afterwards.
// Link orvane::imgui_headless. See tests/support/README.md.
//
//   orvane::test::HeadlessImGui ui;
//   ui.click(100, 40, [&] { screen.draw(); });   // moves, presses and releases over two frames
//   ui.frame([&] { screen.draw(); });

#include <functional>
#include <string_view>

#include <imgui.h>

namespace orvane::test {

class HeadlessImGui {
public:
    struct Options {
        float width = 1280;
        float height = 720;
        float deltaTime = 1.0f / 60.0f;
    };

    HeadlessImGui();
    explicit HeadlessImGui(Options options);
    ~HeadlessImGui();  // destroys the context (and makes none current)
    HeadlessImGui(const HeadlessImGui&) = delete;
    HeadlessImGui& operator=(const HeadlessImGui&) = delete;

    ImGuiContext* context() const { return context_; }
    ImGuiIO& io();

    // One frame: NewFrame, draw, Render, then the texture requests answered.
    void beginFrame();
    void endFrame();
    void frame(const std::function<void()>& draw);
    // Runs frames until nothing of Dear ImGui's is still settling (window sizes, appearing state):
    // two frames, as a screen needs after it first appears.
    void settle(const std::function<void()>& draw);
    int frameCount() const { return frames_; }

    // Synthetic input, queued for the next frame.
    void mouseMove(float x, float y);
    void mouseButton(int button, bool down);
    void mouseWheel(float x, float y);
    void key(ImGuiKey key, bool down);
    void text(std::string_view utf8);
    void focusLost();

    // Whole gestures, each over the frames Dear ImGui needs, drawing with `draw` every frame.
    void click(float x, float y, const std::function<void()>& draw, int button = 0);
    void pressKey(ImGuiKey key, const std::function<void()>& draw);
    void typeText(std::string_view utf8, const std::function<void()>& draw);
    // A shortcut such as ImGuiMod_Ctrl + ImGuiKey_S: modifier and key down for one frame, then up.
    void keyChord(ImGuiKey modifier, ImGuiKey key, const std::function<void()>& draw);

    // The draw data of the last frame.
    ImDrawData* drawData() const;
    // Textures answered so far (created, then destroyed ones are counted too).
    int texturesCreated() const { return texturesCreated_; }

private:
    void answerTextureRequests();

    ImGuiContext* context_ = nullptr;
    ImGuiContext* previous_ = nullptr;
    Options options_;
    bool inFrame_ = false;
    int frames_ = 0;
    int texturesCreated_ = 0;
};

}  // namespace orvane::test
