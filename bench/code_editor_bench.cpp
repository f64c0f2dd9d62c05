// Typing in the code editor widget with a 10,000-line script: one character per frame in the
// middle of the script, drawn in a headless Dear ImGui context, each change written back into a
// Script's Source and compared again the next frame as a script tab does. Prints the median and 95th
// percentile processor time of a whole frame (input, the widget's drawing, the exchange with
// Source, Dear ImGui's frame).

#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_stats.h"
#include "editor/components/code_editor/text_editor.h"
#include "engine/core/script.h"
#include "tests/support/imgui_headless.h"

int main() {
    constexpr int kLines = 10000;
    constexpr int kFrames = 300;
    std::string script;
    for (int i = 0; i < kLines; ++i) {
        script += fmt::format("local value{0} = workspace:FindFirstChild(\"Part{0}\") -- line {0}\n", i);
        if (i % 50 == 0) script += "--[[ a long comment\n  over lines ]]\n";
    }

    orvane::test::HeadlessImGui ui({1600, 900, 1.0f / 60.0f});
    orvane::editor::TextEditor editor;
    editor.setText(script);
    editor.setShowWhitespace(false);
    // The script tab's exchange with Source.
    auto instance = std::make_shared<orvane::Script>();
    instance->setSource(script);
    std::string lastText = script;
    editor.setChangeCallback([&] {
        std::string text = editor.text();
        if (text == lastText) return;
        lastText = text;
        instance->setSource(std::move(text));
    });
    const auto draw = [&] {
        if (instance->source() != lastText) {
            lastText = instance->source();
            editor.setText(lastText);
        }
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1600, 900));
        ImGui::Begin("Code", nullptr, ImGuiWindowFlags_NoDecoration);
        editor.render("##code");
        ImGui::End();
    };
    ui.settle(draw);
    ui.click(800, 450, draw);
    editor.model().setCaret({kLines / 2, 10});
    ui.frame(draw);

    std::vector<double> cpu;
    const std::string letters = "abcdefghij ";
    for (int i = 0; i < kFrames; ++i) {
        ui.text(std::string(1, letters[size_t(i) % letters.size()]));
        const double start = orvane::bench::threadCpuSeconds();
        ui.frame(draw);
        cpu.push_back((orvane::bench::threadCpuSeconds() - start) * 1000.0);
    }
    std::printf("code editor typing, %d-line script, %d frames with one character each\n", editor.lineCount(), kFrames);
    std::printf("  frame processor time median %.3f ms, 95th percentile %.3f ms (target <= 2 ms)\n",
                orvane::bench::median(cpu), orvane::bench::percentile(cpu, 0.95));
    return instance->source().size() > script.size() ? 0 : 1;
}
