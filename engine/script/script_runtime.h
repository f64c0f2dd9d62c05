#pragma once
// The script runtime of one game: runs its Scripts (on a server or offline) or LocalScripts (on a
// client) in one sandboxed Luau state, and schedules every later resumption of their coroutines:
// waits, deferred work and the handlers of engine signals. Its owner calls start once and step
// once per tick, on the game's thread.

#include <functional>
#include <memory>
#include <string_view>

#include "engine/script/script_vm.h"

namespace orvane {

class DataModel;

namespace detail {
struct RuntimeState;
}

class ScriptRuntime {
public:
    using TextHandler = std::function<void(std::string_view)>;

    // Builds the Luau state with the whole engine API; runs no script.
    ScriptRuntime(std::shared_ptr<DataModel> dataModel, ScriptLimits limits);
    ~ScriptRuntime();
    ScriptRuntime(const ScriptRuntime&) = delete;
    ScriptRuntime& operator=(const ScriptRuntime&) = delete;

    // Receives every script error (default: logged as an error). An empty handler drops them.
    void setErrorHandler(TextHandler handler);
    // Receives the text of every script print (default: logged as "[luau] ..."). An empty handler
    // silences print.
    void setPrintHandler(TextHandler handler);

    // Runs the game's scripts once, then the work they deferred. A client's game runs the
    // LocalScripts under StarterPlayer and StarterGui; any other game the Scripts under Workspace
    // and ServerScriptService. No script error escapes.
    void start();
    // Advances the runtime clock by dt seconds: resumes the due waits, fires Heartbeat, then runs
    // the deferred queue. No script error escapes.
    void step(double dt);

private:
    std::shared_ptr<detail::RuntimeState> runtime;
};

}  // namespace orvane
