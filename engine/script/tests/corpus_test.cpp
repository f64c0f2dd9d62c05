// Programs of every syntax form the front end lowers, each beside the output that Luau's own
// interpreter printed for it (recorded once, kept as `NAME.out`): every program runs on the script
// VM twice, once interpreted and once with the compiler taking every loop and function after its
// first runs, and must print exactly that. The benchmark programs under bench/luau that have an
// `.out` beside them run once, as deployed.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/script/luau/luau_api.h"
#include "engine/script/script_vm.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<fs::path> programsIn(const fs::path& folder) {
    std::vector<fs::path> programs;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const fs::path& path = entry.path();
        if (path.extension() == ".luau" && fs::exists(fs::path(path).replace_extension(".out"))) programs.push_back(path);
    }
    std::sort(programs.begin(), programs.end());
    return programs;
}

enum class Mode { Interpreted, Compiled, AsDeployed };

// What the program printed, one line per print, and a last line for an error that ended it.
std::string runProgram(const fs::path& path, Mode mode, double budgetSeconds) {
    ScriptLimits limits;
    limits.timeBudgetSeconds = budgetSeconds;
    ScriptVM vm(limits);
    if (vm.state == nullptr) return "<no state>";
    if (mode == Mode::Interpreted) luau_setcompilerhotness(vm.state, 0);
    if (mode == Mode::Compiled) luau_setcompilerhotness(vm.state, 1);
    std::string output;
    vm.setPrintHandler([&](std::string_view line) {
        output.append(line);
        output += '\n';
    });
    // Started as the runtime starts a script: a sandboxed thread of its own, resumed. Named as
    // Luau's interpreter names a file run from its own folder, so that error texts read the same.
    lua_State* thread = lua_newthread(vm.state);
    luaL_sandboxthread(thread);
    std::string error;
    if (!vm.load(thread, "./" + path.filename().string(), readFile(path), error)) return "error: " + error + "\n";
    int status = vm.resume(thread, 0, nullptr);
    if (status == 1) output += "yielded\n";
    if (status > 1) output += "error: " + std::string(ScriptVM::errorText(thread)) + "\n";
    lua_pop(vm.state, 1);
    return output;
}

std::string testName(const ::testing::TestParamInfo<fs::path>& info) {
    std::string name = info.param.stem().string();
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

class FrontEndCorpus : public ::testing::TestWithParam<fs::path> {};

TEST_P(FrontEndCorpus, PrintsWhatLuauPrintsInterpretedAndCompiled) {
    const fs::path& program = GetParam();
    const std::string expected = readFile(fs::path(program).replace_extension(".out"));
    EXPECT_EQ(runProgram(program, Mode::Interpreted, 5), expected) << "interpreted";
    EXPECT_EQ(runProgram(program, Mode::Compiled, 5), expected) << "compiled";
}

INSTANTIATE_TEST_SUITE_P(Programs, FrontEndCorpus, ::testing::ValuesIn(programsIn(ORVANE_SCRIPT_CORPUS_DIR)), testName);

class BenchmarkResults : public ::testing::TestWithParam<fs::path> {};

TEST_P(BenchmarkResults, PrintWhatLuauPrints) {
    const fs::path& program = GetParam();
    EXPECT_EQ(runProgram(program, Mode::AsDeployed, 60), readFile(fs::path(program).replace_extension(".out")));
}

INSTANTIATE_TEST_SUITE_P(Programs, BenchmarkResults, ::testing::ValuesIn(programsIn(ORVANE_BENCH_LUAU_DIR)), testName);

}  // namespace
}  // namespace orvane
