// The script runtime: starting a game's scripts, the task library, and the scheduler that resumes
// waits, deferred work and the handlers of engine signals. Every resumption and everything that
// prepares one runs under protection, so no script error reaches the engine.

#include "engine/script/script_runtime.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/core/script.h"
#include "engine/script/bindings.h"
#include "engine/script/luau/luau_api.h"
#include "engine/script/runtime_state.h"

namespace orvane {
namespace detail {
namespace {

constexpr int kDeferredPasses = 10;

void defaultError(std::string_view text) { log::error("{}", text); }

// ---- protected steps ----

// Resumes one record from L; leaves L's stack as it found it.
void resumeRecord(lua_State* L, RuntimeState& runtime, const TaskRecord& record) {
    const int top = lua_gettop(L);
    lua_State* co = nullptr;
    if (record.function) {
        co = lua_newthread(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, record.function->ref);
        lua_xmove(L, co, 1);
    } else {
        if (!record.thread) return;
        lua_rawgeti(L, LUA_REGISTRYINDEX, record.thread->ref);
        co = lua_tothread(L, -1);
        // Finished, failed or running: dropped. So is one whose waiting arguments were taken by
        // another resume in the meantime.
        if (co == nullptr || lua_costatus(L, co) != LUA_COSUS || lua_gettop(co) < record.valuesOnThread) {
            lua_settop(L, top);
            return;
        }
    }
    const bool elapsed = record.startTime >= 0;
    const int pushed = static_cast<int>(record.args.size()) + (elapsed ? 1 : 0);
    lua_rawcheckstack(L, pushed + 1);
    for (const Value& value : record.args) pushValue(L, value);
    if (elapsed) lua_pushnumber(L, runtime.clock - record.startTime);
    lua_xmove(L, co, pushed);
    runtime.finishResume(co, runtime.vm.resume(co, pushed + record.valuesOnThread, L));
    if (record.function && runtime.tickSpent() && runtime.vm.tickOverrun.empty()) {
        // The tick's time ran out between two checks of the interrupt: this handler used it last.
        lua_rawgeti(L, LUA_REGISTRYINDEX, record.function->ref);
        lua_Debug ar;
        if (lua_getinfo(L, ">S", &ar) != 0 && ar.linedefined > 0) {
            runtime.vm.tickOverrun = std::string(ar.short_src) + ":" + std::to_string(ar.linedefined);
        }
    }
    lua_settop(L, top);
}

// Resumes records in order under one protected call; next counts the records taken, so after a
// failure the caller reports it and goes on with the following record.
struct BatchJob {
    RuntimeState* runtime;
    TaskRecord* records;
    std::size_t count;
    std::size_t next;
    bool budgeted;  // stops once the tick's script time is spent
};

bool mayGoOn(const BatchJob& job) {
    return job.next < job.count && !(job.budgeted && job.runtime->tickSpent());
}

int resumeBatchProtected(lua_State* L) {
    auto& job = *static_cast<BatchJob*>(lua_touserdata(L, 1));
    lua_pop(L, 1);
    while (mayGoOn(job)) resumeRecord(L, *job.runtime, job.records[job.next++]);
    return 0;
}

struct ScriptJob {
    RuntimeState* runtime;
    const InstancePtr* script;
};

int runScriptProtected(lua_State* L) {
    auto& job = *static_cast<ScriptJob*>(lua_touserdata(L, 1));
    lua_pop(L, 1);
    RuntimeState& runtime = *job.runtime;
    const auto& script = static_cast<const BaseScript&>(**job.script);
    lua_State* co = lua_newthread(L);
    ScriptVM::sandboxThread(L, co);
    // The script's own global "script", in the coroutine's private globals.
    lua_pushvalue(co, LUA_GLOBALSINDEX);
    lua_xmove(co, L, 1);
    pushInstance(L, *job.script);
    lua_setfield(L, -2, "script");
    lua_pop(L, 1);
    std::string error;
    if (!runtime.vm.load(co, script.fullName(), script.source(), error)) {
        runtime.reportText(error);
        return 0;
    }
    runtime.finishResume(co, runtime.vm.resume(co, 0, nullptr));
    // The tick's time ran out between two checks of the interrupt: this script used it last.
    if (runtime.tickSpent() && runtime.vm.tickOverrun.empty()) runtime.vm.tickOverrun = script.fullName();
    return 0;
}

// ---- the task library ----

// Puts the function or thread at fnIndex on a coroutine with the arguments from firstArg to the
// top; leaves the coroutine on top of L and returns the number of arguments.
int prepareTask(lua_State* L, int fnIndex, int firstArg) {
    const int n = std::max(0, lua_gettop(L) - firstArg + 1);
    lua_State* co = nullptr;
    if (lua_type(L, fnIndex) == LUA_TFUNCTION) {
        co = lua_newthread(L);
        lua_pushvalue(L, fnIndex);
        lua_xmove(L, co, 1);
    } else if (lua_type(L, fnIndex) == LUA_TTHREAD) {
        co = lua_tothread(L, fnIndex);
        if (lua_costatus(L, co) != LUA_COSUS) raise(L, "cannot resume a thread that is not suspended");
        lua_pushvalue(L, fnIndex);
    } else {
        luaL_typeerror(L, fnIndex, "function or thread");
    }
    lua_rawcheckstack(L, n);
    for (int i = 0; i < n; ++i) lua_pushvalue(L, firstArg + i);
    lua_xmove(L, co, n);
    return n;
}

// Seconds to wait: NaN and anything below 0 wake at the next step.
double waitSeconds(double seconds) { return seconds > 0 ? seconds : 0; }

int taskWait(lua_State* L) {
    const double seconds = luauL_optnumber(L, 1, 0);
    if (!lua_isyieldable(L)) raise(L, "task.wait cannot yield here");
    RuntimeState& runtime = stateOf(L);
    lua_pushthread(L);
    TaskRecord record;
    record.thread = runtime.ref(L, -1);
    lua_pop(L, 1);
    record.startTime = runtime.clock;
    runtime.schedule(std::move(record), runtime.clock + waitSeconds(seconds));
    return lua_yield(L, 0);
}

int taskSpawn(lua_State* L) {
    const int n = prepareTask(L, 1, 2);
    lua_State* co = lua_tothread(L, -1);
    RuntimeState& runtime = stateOf(L);
    runtime.finishResume(co, runtime.vm.resume(co, n, L));
    return 1;
}

int taskDefer(lua_State* L) {
    const int n = prepareTask(L, 1, 2);
    RuntimeState& runtime = stateOf(L);
    TaskRecord record;
    record.thread = runtime.ref(L, -1);
    record.valuesOnThread = n;
    if (!runtime.defer(std::move(record))) {
        raise(L, fmt::format("task.defer: {} resumptions are waiting already, the most there can be", kMaxDeferred));
    }
    return 1;
}

int taskDelay(lua_State* L) {
    const double seconds = luauL_checknumber(L, 1);
    const int n = prepareTask(L, 2, 3);
    RuntimeState& runtime = stateOf(L);
    TaskRecord record;
    record.thread = runtime.ref(L, -1);
    record.valuesOnThread = n;
    runtime.schedule(std::move(record), runtime.clock + waitSeconds(seconds));
    return 1;
}

}  // namespace

LuaRef::~LuaRef() {
    if (const std::shared_ptr<RuntimeState> runtime = owner.lock()) runtime->refsToRelease.push_back(ref);
}

RuntimeState& stateOf(lua_State* L) { return *static_cast<ScriptVM*>(lua_callbacks(L)->userdata)->owner; }

RuntimeState::RuntimeState(std::shared_ptr<DataModel> game, ScriptLimits limits)
    : dataModel(std::move(game)), errorHandler(defaultError), vm(limits, [this](lua_State* L) {
          static_cast<ScriptVM*>(lua_callbacks(L)->userdata)->owner = this;
          openApi(L, *this);
          openTaskLibrary(L);
      }) {}

RuntimeState::~RuntimeState() = default;

LuaRefPtr RuntimeState::ref(lua_State* L, int index) {
    return std::make_shared<LuaRef>(lua_ref(L, index), weak_from_this());
}

void RuntimeState::schedule(TaskRecord record, double wakeTime) {
    record.wakeTime = wakeTime;
    waiting.push_back(std::move(record));
}

bool RuntimeState::defer(TaskRecord record) {
    if (deferred.size() + deferredInPass + overdue.size() >= kMaxDeferred) return false;
    deferred.push_back(std::move(record));
    return true;
}

void RuntimeState::resumeTask(TaskRecord& record, lua_State* from) { resumeTasks(&record, 1, from); }

std::size_t RuntimeState::resumeTasks(TaskRecord* records, std::size_t count, lua_State* from) {
    lua_State* L = from != nullptr ? from : vm.state;
    BatchJob job{this, records, count, 0, from == nullptr};
    while (mayGoOn(job)) {
        const std::size_t before = job.next;
        const int status = lua_cpcall(L, resumeBatchProtected, &job);
        if (status != LUA_OK) {
            // The protected call itself can fail (out of memory) before it takes a record: that
            // record is given up, like one whose preparation failed.
            if (job.next == before) ++job.next;
            reportError(L, status);
            lua_pop(L, 1);
        }
    }
    return job.next;
}

void RuntimeState::reportError(lua_State* thread, int status) {
    reportText(ScriptVM::errorText(thread));
    if (status == LUA_ERRMEM) luau_gc(vm.state, LUA_GCCOLLECT, 0);
}

void RuntimeState::finishResume(lua_State* co, int status) {
    if (status == LUA_YIELD) return;
    if (status == LUA_ERRMEM) {
        // The VM's memory error names no place; the failed coroutine still holds its frames, so
        // it is reported like any other error, at the innermost line of the game's code. Compiled
        // code may have left no line: then the script alone is named.
        lua_Debug ar;
        std::string where, script;
        for (int level = 0; where.empty() && lua_getstack(co, level, &ar); ++level) {
            lua_getinfo(co, "Sl", &ar);
            if (ar.what[0] == 'C' || luau_islibrarysource(ar.source)) continue;
            if (ar.currentline > 0) {
                where = fmt::format("{}:{}: ", ar.short_src, ar.currentline);
            } else if (script.empty()) {
                script = fmt::format("{}: ", ar.short_src);
            }
        }
        reportText((where.empty() ? script : where) + std::string(ScriptVM::errorText(co)));
    } else if (status != LUA_OK) {
        reportText(ScriptVM::errorText(co));
    }
    // Emptied, a finished coroutine reads as finished from then on. A coroutine that failed still
    // holds every frame down to the failed call, and whatever refers to the coroutine (the script
    // that spawned it, a queued resumption) would keep their values alive: it is reset instead,
    // which first closes the locals that closures made there still refer to, so those closures
    // keep their values. A reset coroutine reads as finished too.
    if (status == LUA_OK) {
        lua_settop(co, 0);
    } else {
        lua_resetthread(co, co);
    }
    if (status == LUA_ERRMEM) luau_gc(vm.state, LUA_GCCOLLECT, 0);
}

void RuntimeState::reportText(std::string_view text) {
    if (errorHandler) errorHandler(text);
}

bool RuntimeState::hasInstanceRoom(lua_State* L, std::uint64_t count) {
    const auto fits = [&] { return scriptInstances.size() + count <= vm.limits.maxInstances; };
    const auto forgetExpired = [&] { std::erase_if(scriptInstances, [](const auto& weak) { return weak.expired(); }); };
    if (fits()) return true;
    forgetExpired();
    if (fits()) return true;
    luau_gc(L, LUA_GCCOLLECT, 0);
    forgetExpired();
    return fits();
}

bool RuntimeState::chargeString(lua_State* L, Instance& instance, const void* property, std::uint64_t bytes) {
    const auto key = std::make_pair(static_cast<const Instance*>(&instance), property);
    auto it = stringCharges.find(key);
    const std::uint64_t old = it != stringCharges.end() ? it->second.bytes : 0;
    bytes = bytes < kChargedStringBytes ? 0 : bytes + kStringChargeOverheadBytes;
    if (bytes > old) {
        const auto fits = [&] { return vm.bytesInUse + vm.externalBytes + (bytes - old) <= vm.limits.memoryBytes; };
        if (!fits()) {
            luau_gc(L, LUA_GCCOLLECT, 0);
            releaseStringCharges();
            it = stringCharges.find(key);
        }
        if (!fits()) return false;
    }
    vm.externalBytes = vm.externalBytes - old + bytes;
    if (bytes == 0) {
        if (it != stringCharges.end()) stringCharges.erase(it);
    } else if (it != stringCharges.end()) {
        it->second.bytes = bytes;
    } else {
        stringCharges.emplace(key, StringCharge{instance.weak_from_this(), bytes});
    }
    return true;
}

void RuntimeState::releaseStringCharges() {
    std::erase_if(stringCharges, [this](const auto& entry) {
        if (!entry.second.instance.expired()) return false;
        vm.externalBytes -= entry.second.bytes;
        return true;
    });
}

void RuntimeState::releaseRefs() {
    std::vector<int> refs;
    refs.swap(refsToRelease);
    for (int r : refs) lua_unref(vm.state, r);
}

void RuntimeState::runScript(const InstancePtr& script) {
    ScriptJob job{this, &script};
    const int status = lua_cpcall(vm.state, runScriptProtected, &job);
    if (status != LUA_OK) {
        reportError(vm.state, status);
        lua_pop(vm.state, 1);
    }
}

bool RuntimeState::tickSpent() const { return vm.tickDeadline != 0 && lua_clock() >= vm.tickDeadline; }

void RuntimeState::openTick() {
    vm.tickDeadline = lua_clock() + kTickScriptSeconds;
    vm.tickOverrun.clear();
    vm.scheduleInterrupt();
}

void RuntimeState::closeTick() {
    vm.tickDeadline = 0;
    vm.scheduleInterrupt();
    postponed = scriptsToStart.size() + overdue.size();
    if (postponed != 0 && clock - lastPostponeWarning >= 1) {
        lastPostponeWarning = clock;
        log::warn("Scripts ran for {:.0f} ms in one tick{}; {} of their resumptions wait for the next tick",
                  kTickScriptSeconds * 1000, vm.tickOverrun.empty() ? "" : fmt::format(" (last in {})", vm.tickOverrun),
                  postponed);
    }
    if (droppedHandlers != 0 && clock - lastDropWarning >= 1) {
        lastDropWarning = clock;
        log::warn("Dropped {} calls of script signal handlers: {} resumptions were waiting already", droppedHandlers,
                  kMaxDeferred);
        droppedHandlers = 0;
    }
}

void RuntimeState::runPostponedScripts() {
    std::size_t started = 0;
    for (; started < scriptsToStart.size() && !tickSpent(); ++started) {
        if (const InstancePtr script = scriptsToStart[started].lock()) runScript(script);
    }
    scriptsToStart.erase(scriptsToStart.begin(), scriptsToStart.begin() + static_cast<std::ptrdiff_t>(started));
}

void RuntimeState::runDeferred() {
    for (int pass = 0; pass < kDeferredPasses && !deferred.empty() && !tickSpent(); ++pass) {
        std::vector<TaskRecord> batch;
        batch.swap(deferred);
        deferredInPass = batch.size();
        const std::size_t taken = resumeTasks(batch.data(), batch.size(), nullptr);
        deferredInPass = 0;
        if (taken < batch.size()) {
            // Out of time: the rest of the pass, then what it queued, ahead of later work.
            postpone(batch.begin() + static_cast<std::ptrdiff_t>(taken), batch.end());
            postpone(deferred.begin(), deferred.end());
            deferred.clear();
            return;
        }
    }
    if (tickSpent()) {
        postpone(deferred.begin(), deferred.end());
        deferred.clear();
    }
}

void RuntimeState::postpone(std::vector<TaskRecord>::iterator first, std::vector<TaskRecord>::iterator last) {
    overdue.insert(overdue.end(), std::make_move_iterator(first), std::make_move_iterator(last));
}

void RuntimeState::runOverdue() {
    if (overdue.empty() || tickSpent()) return;
    std::vector<TaskRecord> batch;
    batch.swap(overdue);
    deferredInPass = batch.size();
    const std::size_t taken = resumeTasks(batch.data(), batch.size(), nullptr);
    deferredInPass = 0;
    // What these resumptions postponed in turn comes after what is still left of the batch.
    batch.erase(batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(taken));
    for (TaskRecord& record : overdue) batch.push_back(std::move(record));
    overdue.swap(batch);
}

void RuntimeState::start() {
    if (vm.state == nullptr) return;
    openTick();
    const bool client = dataModel->role() == NetworkRole::Client;
    const std::string_view services[2] = {client ? "StarterPlayer" : "Workspace",
                                          client ? "StarterGui" : "ServerScriptService"};
    const std::string_view scriptClass = client ? "LocalScript" : "Script";
    for (std::string_view name : services) {
        const InstancePtr service = dataModel->getService(name);
        if (!service) continue;
        for (const InstancePtr& descendant : service->descendants()) {
            if (!descendant->isA(scriptClass)) continue;
            if (tickSpent()) {
                scriptsToStart.push_back(descendant);
            } else {
                runScript(descendant);
            }
        }
    }
    runDeferred();
    releaseRefs();
    closeTick();
}

void RuntimeState::step(double dt) {
    if (vm.state == nullptr) return;
    clock += dt;
    openTick();
    // Work that an earlier start or step ran out of time for keeps its place ahead of anything
    // that became due since: the scripts first, then the resumptions in the order they came due.
    runPostponedScripts();
    runOverdue();

    // Due records leave the waiting list in their scheduling order, then go by wake time.
    std::vector<TaskRecord> due;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        if (waiting[i].wakeTime > clock) {
            if (kept != i) waiting[kept] = std::move(waiting[i]);
            ++kept;
        } else {
            due.push_back(std::move(waiting[i]));
        }
    }
    waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(kept), waiting.end());
    std::stable_sort(due.begin(), due.end(),
                     [](const TaskRecord& a, const TaskRecord& b) { return a.wakeTime < b.wakeTime; });
    const std::size_t resumed = resumeTasks(due.data(), due.size(), nullptr);
    // Out of time: they go first at the next step, behind what was overdue already.
    postpone(due.begin() + static_cast<std::ptrdiff_t>(resumed), due.end());
    due.clear();

    if (const auto& runService = dataModel->runService()) runService->Heartbeat.fire({Value{dt}});
    runDeferred();
    releaseRefs();
    if (!stringCharges.empty()) releaseStringCharges();
    closeTick();
}

void openTaskLibrary(lua_State* L) {
    lua_createtable(L, 0, 4);
    setFunctions(L, {{"wait", taskWait}, {"spawn", taskSpawn}, {"delay", taskDelay}, {"defer", taskDefer}});
    lua_setfield(L, LUA_GLOBALSINDEX, "task");
}

}  // namespace detail

ScriptRuntime::ScriptRuntime(std::shared_ptr<DataModel> dataModel, ScriptLimits limits)
    : runtime(std::make_shared<detail::RuntimeState>(std::move(dataModel), limits)) {}

ScriptRuntime::~ScriptRuntime() = default;

void ScriptRuntime::setErrorHandler(TextHandler handler) { runtime->errorHandler = std::move(handler); }

void ScriptRuntime::setPrintHandler(TextHandler handler) { runtime->vm.setPrintHandler(std::move(handler)); }

void ScriptRuntime::start() { runtime->start(); }

void ScriptRuntime::step(double dt) { runtime->step(dt); }

}  // namespace orvane
