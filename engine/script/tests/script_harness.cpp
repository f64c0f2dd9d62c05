/*
 * Puts scripts into a game tree and runs them, gathering what they print and raise. addScript only
 * places instances; nothing executes until start or step, which both go through runtime() and so
 * build the runtime on demand. Its handlers append to prints and errors, which the take methods
 * empty.
 */
#include "engine/script/tests/script_harness.h"

#include <algorithm>
#include <utility>

namespace orvane::testing {

ScriptHarness::ScriptHarness(NetworkRole role) { game->setRole(role); }

std::shared_ptr<BaseScript> ScriptHarness::addScript(std::string_view source, InstancePtr parent,
                                                     std::string_view name, bool local) {
    std::shared_ptr<BaseScript> script;
    const bool client = game->role() == NetworkRole::Client;
    // A client's script given an explicit parent is a plain Script unless local is set.
    if (local || (client && !parent)) {
        script = std::make_shared<LocalScript>();
    } else {
        script = std::make_shared<Script>();
    }
    script->setName(std::string(name));
    script->setSource(std::string(source));
    script->setParent(parent ? parent : game->getService(client ? "StarterPlayer" : "ServerScriptService"));
    return script;
}

ScriptRuntime& ScriptHarness::runtime() {
    if (!runtime_) {
        runtime_ = std::make_unique<ScriptRuntime>(game, limits);
        // The handlers capture this, so the harness must not move while the runtime lives.
        runtime_->setPrintHandler([this](std::string_view text) { prints.emplace_back(text); });
        runtime_->setErrorHandler([this](std::string_view text) { errors.emplace_back(text); });
    }
    return *runtime_;
}

void ScriptHarness::start() { runtime().start(); }

void ScriptHarness::step(double dt) { runtime().step(dt); }

void ScriptHarness::run(std::string_view source) {
    addScript(source);
    start();
}

std::vector<std::string> ScriptHarness::firstLineErrorOfEach(const std::vector<std::string>& sources) {
    for (std::size_t i = 0; i < sources.size(); ++i) addScript(sources[i], nullptr, "Case" + std::to_string(i));
    start();
    std::vector<std::string> found = takeErrors();
    std::vector<std::string> result;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // The colon after the number keeps cases apart: "Case1:1: " does not match an error
        // starting "Case10:1: ". The fixed service name requires a harness whose role is not
        // Client.
        const std::string location = "ServerScriptService.Case" + std::to_string(i) + ":1: ";
        const auto it = std::find_if(found.begin(), found.end(),
                                     [&](const std::string& e) { return e.starts_with(location); });
        result.push_back(it != found.end() ? it->substr(location.size()) : "no error from Case" + std::to_string(i));
    }
    return result;
}

// The exchange leaves the member empty, so the next call returns only later output.
std::vector<std::string> ScriptHarness::takePrints() { return std::exchange(prints, {}); }

std::vector<std::string> ScriptHarness::takeErrors() { return std::exchange(errors, {}); }

}  // namespace orvane::testing
