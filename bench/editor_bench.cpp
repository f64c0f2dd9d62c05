// The editor with a large game, in a real window (run under xvfb-run on a machine without a
// display): opening a project of 50,000 parts until the first frame is drawn, against loading the
// same project folder alone; and undoing the delete of 10,000 parts. Prints the medians of several
// runs.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_stats.h"
#include "editor/editor_program.h"
#include "engine/core/part.h"
#include "engine/files/project.h"

namespace {

namespace fs = std::filesystem;
using orvane::bench::Clock;
using orvane::bench::median;
using orvane::bench::millisecondsSince;

// Everything derives from the index, so each run builds the same parts, yet with varied values.
// Part 10 gets position (3.7, 15, -1.43) and size (1.5, 1, 2), and is anchored because 10 is even.
std::shared_ptr<orvane::Part> makePart(int i) {
    auto part = std::make_shared<orvane::Part>();
    part->setName(fmt::format("Part{}", i));
    const float f = static_cast<float>(i);
    part->setPosition({f * 0.37f, (i % 97) * 1.5f, -f / 7.0f});
    part->setSize({1 + (i % 8) * 0.25f, 1, 2 + (i % 5) * 0.1f});
    part->setAnchored(i % 2 == 0);
    return part;
}

// 50,000 parts: a quarter in the Workspace itself, the rest in models of 50.
void writeLargeProject(const fs::path& folder) {
    orvane::Project project = orvane::Project::createNew();
    const orvane::InstancePtr workspace = project.dataModel->workspace();
    orvane::InstancePtr model;
    for (int i = 0; i < 50000; ++i) {
        auto part = makePart(i);
        // Takes 12,500 of the indices; the other 37,500 fill 750 models.
        if (i % 4 == 0) {
            (void)part->setParent(workspace);
            continue;
        }
        // A model is started only when a part needs one, and takes its number from that part: the
        // first is Model1, and after 50 parts the next is Model67.
        if (!model || model->children().size() == 50) {
            model = std::make_shared<orvane::Model>();
            model->setName(fmt::format("Model{}", i));
            (void)model->setParent(workspace);
        }
        (void)part->setParent(model);
    }
    const std::string error = project.saveTo(folder);
    if (!error.empty()) {
        fmt::print(stderr, "could not write the project: {}\n", error);
        std::exit(1);
    }
}

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "orvane-editor-bench-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so the path may be copied from the string only
    // after this call.
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path temp = pattern;
    ::setenv("LOCALAPPDATA", (temp / "user").c_str(), 1);
    const fs::path folder = temp / "Large Game";
    writeLargeProject(folder);

    orvane::editor::EditorProgram program;
    if (!program.start({}, {.dpiScale = 1})) {
        fmt::print(stderr, "the editor's window did not open (run under xvfb-run without a display)\n");
        return 1;
    }
    // Frames drawn before any timing, so that the work of the very first ones does not fall into
    // the first run.
    for (int i = 0; i < 3; ++i) program.frame();

    constexpr int kRuns = 7;
    std::vector<double> loads, opens;
    for (int run = 0; run < kRuns; ++run) {
        std::string error;
        auto start = Clock::now();
        std::optional<orvane::Project> loaded = orvane::Project::load(folder, error);
        loads.push_back(millisecondsSince(start));
        if (!loaded) return 1;
        // Frees the 50,000 parts before the next clock starts, so that neither their destruction
        // nor a second copy in memory weighs on the editor's figure.
        loaded.reset();

        start = Clock::now();
        program.editor->openProject(folder);
        // Part of the measured time: opening counts as done only once a frame has been drawn with
        // the project.
        program.frame();
        opens.push_back(millisecondsSince(start));
        program.editor->newProject();  // the next open replaces a small game, as at start-up
        program.frame();
    }
    const double load = median(loads);
    const double open = median(opens);
    fmt::print("scene load alone (50,000 parts):          {:8.1f} ms\n", load);
    fmt::print("open in the editor until the first frame: {:8.1f} ms  ({:.2f}x the load, target <= 1.5x)\n", open,
               open / load);

    // Deleting 10,000 parts as one undo entry, then undoing it.
    orvane::editor::Editor& editor = *program.editor;
    // Fetched only after the last newProject() call above, so the parts go into the game the
    // editor now holds.
    const orvane::InstancePtr workspace = editor.project.dataModel->workspace();
    // These pointers keep the parts alive while they are out of the tree, and let every run delete
    // the same objects that the previous undo put back.
    std::vector<orvane::InstancePtr> parts;
    for (int i = 0; i < 10000; ++i) {
        parts.push_back(makePart(i));
        (void)parts.back()->setParent(workspace);
    }
    std::vector<double> undos;
    for (int run = 0; run < kRuns; ++run) {
        // Everything between begin and end forms one history entry, which is why the single undo()
        // below has to restore all 10,000 parts. The deletion stays outside the clock.
        editor.history.begin("Delete");
        for (const orvane::InstancePtr& part : parts) (void)editor.reparent(part, nullptr, 0);
        editor.history.end();
        const auto start = Clock::now();
        editor.undo();
        undos.push_back(millisecondsSince(start));
        // A lower bound, since the Workspace may hold children of its own. It also guards the next
        // run, which needs the parts back in place to delete them again.
        if (workspace->children().size() < parts.size()) {
            fmt::print(stderr, "undo did not put the parts back\n");
            return 1;
        }
    }
    fmt::print("undo of deleting 10,000 parts:            {:8.1f} ms  (target <= 100 ms)\n", median(undos));

    program.shutdown();
    // With an error code, remove_all reports a failed clean-up there instead of throwing, so the
    // finished benchmark still returns 0.
    std::error_code ec;
    fs::remove_all(temp, ec);
    return 0;
}
