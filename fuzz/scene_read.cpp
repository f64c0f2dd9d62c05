// A game.json may come from anywhere: any document must load into a game with warnings, never a
// crash, and what loaded must save to a file that loads back to the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/files/project.h"
#include "engine/files/scene_file.h"

namespace {

using namespace orvane;

// A folder that does not exist: script files are looked for and never found.
const char* const kNoFolder = "/nonexistent/orvane-scene-fuzz";

std::string loadAndSave(const SceneJson& game, bool& ok) {
    Project project(DataModel::create());
    project.folder = kNoFolder;
    readSceneInstance(project, game, project.dataModel);
    ScriptFileList scripts;
    std::string error;
    std::string text = writeSceneDocument(*project.dataModel, scripts, error);
    ok = error.empty();
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const SceneJson game = SceneJson::parse(bytes, nullptr, false, false);
    if (game.is_discarded()) return 0;
    bool ok = false;
    const std::string first = loadAndSave(game, ok);
    if (!ok) __builtin_trap();  // whatever could be read can be written
    const SceneJson again = SceneJson::parse(first, nullptr, false, false);
    if (!again.is_object() || again["format"] != kSceneFormat) __builtin_trap();
    if (loadAndSave(again["game"], ok) != first || !ok) __builtin_trap();
    return 0;
}
