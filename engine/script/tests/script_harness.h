#pragma once
// A game with scripts and a running script runtime for the binding and scheduler tests: scripts
// are real instances in a real tree, their print and error output is collected.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/datamodel.h"
#include "engine/core/script.h"
#include "engine/script/script_runtime.h"

namespace orvane::testing {

class ScriptHarness {
public:
    explicit ScriptHarness(NetworkRole role = NetworkRole::None);

    // A Script (or LocalScript) with this source, parented to parent (ServerScriptService when
    // empty). In a client's game the default is a LocalScript under StarterPlayer. Added before
    // start, it runs at start.
    std::shared_ptr<BaseScript> addScript(std::string_view source, InstancePtr parent = nullptr,
                                          std::string_view name = "Script", bool local = false);
    // Builds the runtime (once) and starts it.
    void start();
    void step(double dt = 1.0 / 60);
    // A new instance of class T named name under parent.
    template <typename T>
    static std::shared_ptr<T> add(const InstancePtr& parent, std::string_view name) {
        auto instance = std::make_shared<T>();
        instance->setName(std::string(name));
        (void)instance->setParent(parent);
        return instance;
    }

    // Adds one script and starts.
    void run(std::string_view source);
    // Adds one script per source (named Case0, Case1, ...), starts, and returns the error each
    // one raised on its first line, without the location "ServerScriptService.CaseN:1: "; a
    // script that failed otherwise (or not at all) gives an error text that names it.
    std::vector<std::string> firstLineErrorOfEach(const std::vector<std::string>& sources);

    // The runtime, built on first use with the current limits and both handlers.
    ScriptRuntime& runtime();
    // Takes the prints and errors collected so far.
    std::vector<std::string> takePrints();
    std::vector<std::string> takeErrors();

    std::shared_ptr<DataModel> game = DataModel::create();
    ScriptLimits limits;
    std::vector<std::string> prints;
    std::vector<std::string> errors;

private:
    std::unique_ptr<ScriptRuntime> runtime_;
};

}  // namespace orvane::testing
