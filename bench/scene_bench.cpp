// Loading and saving a project whose game.json holds 50,000 parts, against nlohmann json alone on the
// same document: parsing the file text, and dump() of the parsed document. Prints the medians of
// several runs.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bench/bench_stats.h"
#include "engine/core/part.h"
#include "engine/files/project.h"
#include "engine/files/scene_file.h"

namespace {

namespace fs = std::filesystem;
using orvane::bench::Clock;
using orvane::bench::median;
using orvane::bench::secondsSince;

// 50,000 parts with varied values: a quarter in the Workspace itself, the rest in models of 50.
orvane::Project makeGame() {
    // Of the 50,000 parts, 12,500 go straight into the workspace and 37,500 fill 750 models. The
    // values come from the index alone, so the parts are the same on every call.
    orvane::Project project = orvane::Project::createNew();
    const orvane::InstancePtr workspace = project.dataModel->workspace();
    orvane::InstancePtr model;
    for (int i = 0; i < 50000; ++i) {
        auto part = std::make_shared<orvane::Part>();
        part->setName(fmt::format("Part{}", i));
        const float f = static_cast<float>(i);
        // Part 100 lands at about (37, 4.5, -14.29): 100 % 97 is 3, times 1.5. The division by 7
        // gives most parts a long fraction to write and parse.
        part->setPosition({f * 0.37f, (i % 97) * 1.5f, -f / 7.0f});
        part->setOrientation({0, static_cast<float>(i % 360), i % 3 == 0 ? 15.0f : 0.0f});
        part->setSize({1 + (i % 8) * 0.25f, 1, 2 + (i % 5) * 0.1f});
        part->setColor({(i % 256) / 255.0f, 0.5f, 0.25f, 1});
        part->setAnchored(i % 2 == 0);
        part->setTransparency((i % 10) / 10.0);
        (void)part->setMaterialByName(orvane::materialNames[i % orvane::materialNames.size()]);
        // Part 0 comes here before any model exists. Later, main casts the workspace's first child
        // to Part without a check and relies on a part being there.
        if (i % 4 == 0) {
            (void)part->setParent(workspace);
            continue;
        }
        // Opens a model for the first part that needs one and again whenever the current one holds
        // 50. The name carries the index of that part, so Model1 is followed by Model67.
        if (!model || model->children().size() == 50) {
            model = std::make_shared<orvane::Model>();
            model->setName(fmt::format("Model{}", i));
            (void)model->setParent(workspace);
        }
        (void)part->setParent(model);
    }
    return project;
}

// When readTextFile has no value this gives an empty string; the comparison with the dump in main
// then ends the program.
std::string readAll(const fs::path& file) { return orvane::readTextFile(file).value_or(std::string()); }

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, and max turns that into one run, so no median is
    // taken of an empty list.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::string pattern = (fs::temp_directory_path() / "orvane-scene-bench-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so root can be set only after it.
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path root = pattern;

    orvane::Project project = makeGame();
    if (std::string error = project.saveTo(root / "a"); !error.empty()) {
        fmt::print(stderr, "save failed: {}\n", error);
        return 1;
    }
    // Read once, before the loop. Later saves rewrite the file on disk, but parse and dump work on
    // this first text in every run.
    const std::string text = readAll(root / "a" / "game.json");
    fmt::print("game.json: {} bytes, 50000 parts, {} runs\n", text.size(), runs);

    std::vector<double> parse, load, dump, save, saveUnchanged, writeOnly;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        // Exceptions are off, so a syntax error gives a discarded value instead of throwing; the
        // comparison below catches it.
        const orvane::SceneJson document = orvane::SceneJson::parse(text, nullptr, false, false);
        parse.push_back(secondsSince(start));

        start = Clock::now();
        std::string dumped = document.dump(2, ' ', false);
        dump.push_back(secondsSince(start));
        // Equal text, with the final newline that dump does not write, shows that the save ratio
        // compares two ways of making the same format.
        if (dumped + '\n' != text) {
            fmt::print(stderr, "the parsed document dumps to other text\n");
            return 1;
        }

        std::string error;
        start = Clock::now();
        std::optional<orvane::Project> loaded = orvane::Project::load(root / "a", error);
        load.push_back(secondsSince(start));
        if (!loaded || !loaded->warnings.empty()) {
            fmt::print(stderr, "load failed: {}\n", error);
            return 1;
        }

        // A save that rewrites game.json: one part moved since the last save.
        static_cast<orvane::Part&>(*loaded->dataModel->workspace()->children().front())
            .setPosition({static_cast<float>(run), 0, 0});
        start = Clock::now();
        error = loaded->save();
        save.push_back(secondsSince(start));
        if (!error.empty()) {
            fmt::print(stderr, "save failed: {}\n", error);
            return 1;
        }

        start = Clock::now();
        // Nothing touches the tree between the save above and this one. An edit placed in between
        // would make this a second timing of a changed project.
        error = loaded->save();
        saveUnchanged.push_back(secondsSince(start));
        if (!error.empty()) return 1;

        orvane::ScriptFileList scripts;
        std::size_t textSize = 0;
        start = Clock::now();
        // The callback adds up lengths and writes no file. The total must then match the size of
        // the file that the saves above left on disk.
        orvane::writeSceneDocument(*loaded->dataModel, scripts, error,
                                   [&textSize](std::string_view piece) { textSize += piece.size(); });
        writeOnly.push_back(secondsSince(start));
        if (!error.empty() || textSize != fs::file_size(root / "a" / "game.json")) {
            fmt::print(stderr, "the text made differs from the saved file\n");
            return 1;
        }
    }
    std::error_code ec;
    fs::remove_all(root, ec);

    // The ratio is taken between two medians, not per run: 0.2 s for parse and 0.3 s for load
    // print 1.50.
    fmt::print("nlohmann parse (insertion-ordered) {:.3f} s, Project::load {:.3f} s: ratio {:.2f} (target at most 2)\n",
               median(parse), median(load), median(load) / median(parse));
    fmt::print("nlohmann dump {:.3f} s, Project::save {:.3f} s: ratio {:.2f} (target at most 2)\n", median(dump),
               median(save), median(save) / median(dump));
    fmt::print("  the file's text alone (writeSceneDocument) {:.3f} s; a save with nothing changed {:.3f} s\n",
               median(writeOnly), median(saveUnchanged));
    return 0;
}
