#pragma once
// The script runtime's internals, shared by the scheduler and the engine bindings. Every C
// function of the engine API finds its RuntimeState from the lua_State it is called with.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/datamodel.h"
#include "engine/core/value.h"
#include "engine/script/script_vm.h"

struct lua_State;

namespace orvane::detail {

struct RuntimeState;

// Script time one start or step spends before it begins no further resumption: what is left
// (scripts not yet started, due waits, deferred work) waits for the next step, so that a game's
// scripts cannot hold the server's tick. The resumption running at that moment keeps its own
// time budget.
inline constexpr double kTickScriptSeconds = 0.1;
// Most resumptions waiting in the deferred queue (signal handlers, task.defer). Beyond, a signal's
// handlers are dropped with a warning and task.defer raises an error.
inline constexpr std::size_t kMaxDeferred = 100000;

// Most live connections of scripts to signals at once; Connect, Once and Wait refuse beyond.
inline constexpr std::size_t kMaxScriptConnections = 200000;

// Strings that scripts store in instance properties count against the memory limit from this
// length on, each with what keeping it and its charge costs besides its bytes. Shorter ones live
// inside their instance, which the instance limit bounds.
inline constexpr std::size_t kChargedStringBytes = 16;
inline constexpr std::size_t kStringChargeOverheadBytes = 128;

// A Luau value pinned in the registry. Its destructor never touches Luau: it hands the reference
// to its runtime, which frees it at the next releaseRefs (or nothing, once the runtime is gone).
struct LuaRef {
    LuaRef(int ref, std::weak_ptr<RuntimeState> owner) : ref(ref), owner(std::move(owner)) {}
    ~LuaRef();
    LuaRef(const LuaRef&) = delete;
    LuaRef& operator=(const LuaRef&) = delete;

    int ref;
    std::weak_ptr<RuntimeState> owner;
};
using LuaRefPtr = std::shared_ptr<LuaRef>;

// One queued resumption: of a suspended coroutine (thread), or of a function on a new coroutine.
struct TaskRecord {
    LuaRefPtr thread;
    LuaRefPtr function;
    ValueList args;                // pushed as arguments when the task resumes
    std::int32_t valuesOnThread = 0;  // arguments already waiting on the coroutine's stack
    double startTime = -1;         // clock when a wait began; -1: no elapsed-time argument
    double wakeTime = 0;           // clock at which a waiting task is due
};

struct RuntimeState : std::enable_shared_from_this<RuntimeState> {
    using TextHandler = std::function<void(std::string_view)>;

    RuntimeState(std::shared_ptr<DataModel> dataModel, ScriptLimits limits);
    ~RuntimeState();
    RuntimeState(const RuntimeState&) = delete;
    RuntimeState& operator=(const RuntimeState&) = delete;

    // A registry reference to the value at index (which stays on the stack), bound to this runtime.
    LuaRefPtr ref(lua_State* L, int index);
    // Sets the record's wake time and queues it with the waiting tasks.
    void schedule(TaskRecord record, double wakeTime);
    // Queues the record for the end of the current start or step; false (and nothing queued) when
    // the queue is full.
    bool defer(TaskRecord record);
    // Resumes one record from the thread from (null: the main state). Failures, including those
    // of creating its coroutine or pushing its arguments, go to the error handler.
    void resumeTask(TaskRecord& record, lua_State* from);
    // Resumes the records in order, as resumeTask does each. From the main state (from null) it
    // stops once the tick's script time is spent; returns how many records it took.
    std::size_t resumeTasks(TaskRecord* records, std::size_t count, lua_State* from);
    // Hands the error on top of thread to the error handler; out of memory also collects.
    void reportError(lua_State* thread, int status);
    // After a resumption of co: reports an error as reportError does and empties the stack of a
    // coroutine that finished or failed.
    void finishResume(lua_State* co, int status);
    // Hands a text to the error handler.
    void reportText(std::string_view text);
    // Whether scripts may create count more instances; collects garbage before refusing.
    bool hasInstanceRoom(lua_State* L, std::uint64_t count);
    // Frees the registry references whose LuaRef died.
    void releaseRefs();
    // Charges the bytes of a string a script is storing in a property of instance (replacing what
    // that property was charged before); false, charging nothing, when they do not fit the memory
    // limit even after a collection.
    bool chargeString(lua_State* L, Instance& instance, const void* property, std::uint64_t bytes);
    // Gives back what instances that no longer exist were charged.
    void releaseStringCharges();

    void runScript(const InstancePtr& script);
    // Whether the current start or step has spent its script time.
    bool tickSpent() const;
    // Runs the scripts that start could not run in its time, as far as this step's time goes.
    void runPostponedScripts();
    // Opens this start's or step's script time; closing it warns when work had to wait.
    void openTick();
    void closeTick();
    // Drains the deferred queue in at most 10 passes; what the tick's time leaves is postponed.
    void runDeferred();
    // Moves records the tick's time left behind to the end of the overdue queue.
    void postpone(std::vector<TaskRecord>::iterator first, std::vector<TaskRecord>::iterator last);
    // Resumes the overdue records in order, as far as the tick's time goes.
    void runOverdue();
    void start();
    void step(double dt);

    std::shared_ptr<DataModel> dataModel;
    TextHandler errorHandler;
    int instanceCacheRef = 0;  // weak-valued table: instance address -> its userdata
    int methodTableRef = 0;    // the engine methods by name
    ScriptVM vm;
    double clock = 0;  // the sum of every dt given to step
    std::vector<std::weak_ptr<Instance>> scriptInstances;
    std::vector<TaskRecord> waiting;
    std::vector<TaskRecord> deferred;  // first in, first out: drained whole, pass by pass
    // Due waits and deferred work that a start or step had no time left for, in the order they
    // came due: resumed first at the next steps, ahead of anything that came due later.
    std::vector<TaskRecord> overdue;
    struct StringCharge {
        std::weak_ptr<Instance> instance;
        std::uint64_t bytes = 0;
    };
    std::map<std::pair<const Instance*, const void*>, StringCharge> stringCharges;
    std::size_t liveConnections = 0;   // connections whose callback lives in a signal
    std::size_t deferredInPass = 0;    // records of the pass being drained, counted against kMaxDeferred
    std::vector<std::weak_ptr<Instance>> scriptsToStart;  // postponed by start, in order
    std::size_t postponed = 0;         // resumptions this tick left for the next
    std::size_t droppedHandlers = 0;   // signal firings not queued since the last warning
    double lastPostponeWarning = -1e9;  // clock of the last warning about postponed work
    double lastDropWarning = -1e9;      // clock of the last warning about dropped handler calls
    std::vector<int> refsToRelease;
};

// The runtime of the state L belongs to.
RuntimeState& stateOf(lua_State* L);

// Installs the task library into the globals.
void openTaskLibrary(lua_State* L);

}  // namespace orvane::detail
