// States, their record, the interrupt hook, the clock and coroutine resumption.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

#include "engine/script/luau/api_internal.h"
#include "engine/script/luau/fronts.h"

extern "C" {
#include <luajit.h>
#include <lualib.h>

// The VM's hook for naming foreign data in its argument errors (cmake/patches).
extern const char* (*lj_err_cdataname)(lua_State* L, const void* payload);
}

namespace orvane::luau::detail {
namespace {

int findOverflow(VmRecord* rec, void* ptr) {
    for (int i = 0; ptr && i < rec->overflowCount; ++i) {
        if (rec->overflow[i] == ptr) return i;
    }
    return -1;
}

// While the state is built, or while blocks of that time live.
[[gnu::noinline]] void* recordAllocBuilding(VmRecord* rec, void* ptr, size_t osize, size_t nsize) {
    if (int i = findOverflow(rec, ptr); i >= 0) {
        if (nsize == 0) {
            std::free(ptr);
            rec->overflow[i] = rec->overflow[--rec->overflowCount];
            return nullptr;
        }
        void* moved = std::realloc(ptr, nsize);
        if (moved) rec->overflow[i] = moved;
        return moved;
    }
    void* block = rec->alloc(rec->allocUd, ptr, osize, nsize);
    if (block || nsize == 0 || !rec->building) return block;
    rec->refusedWhileBuilding = true;
    if (rec->overflowCount == rec->overflowCapacity) {
        int capacity = rec->overflowCapacity == 0 ? 64 : rec->overflowCapacity * 2;
        void* list = std::realloc(rec->overflow, sizeof(void*) * size_t(capacity));
        if (!list) return nullptr;
        rec->overflow = static_cast<void**>(list);
        rec->overflowCapacity = capacity;
    }
    block = std::malloc(nsize);
    if (!block) return nullptr;
    if (ptr) {
        std::memcpy(block, ptr, osize < nsize ? osize : nsize);
        rec->alloc(rec->allocUd, ptr, osize, 0);
    }
    rec->overflow[rec->overflowCount++] = block;
    return block;
}

void* recordAlloc(void* ud, void* ptr, size_t osize, size_t nsize) {
    auto* rec = static_cast<VmRecord*>(ud);
    // The usual case, once the state is built: straight to the owner's allocator.
    if (!rec->building && rec->overflowCount == 0) return rec->alloc(rec->allocUd, ptr, osize, nsize);
    return recordAllocBuilding(rec, ptr, osize, nsize);
}

int collect(lua_State* L) {
    lua_pushinteger(L, lua_gc(L, int(lua_tointeger(L, 1)), int(lua_tointeger(L, 2))));
    return 1;
}

void countHook(lua_State* L, lua_Debug*);

// Sets the count hook to ask every count instructions (0: no hook), unless it already does.
void setHook(lua_State* L, VmRecord& rec, int count) {
    bool hooked = (lua_gethookmask(L) & LUA_MASKCOUNT) != 0;
    if (count > 0 ? hooked && lua_gethookcount(L) == count : !hooked) return;
    rec.changingHook = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (count > 0) {
        lua_sethook(L, countHook, LUA_MASKCOUNT, count);
    } else {
        lua_sethook(L, nullptr, 0, 0);
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    rec.changingHook = 0;
}

// ---- Scheduled interrupts ------------------------------------------------------------------
// Until the scheduled time the VM runs without a hook. One watchdog thread per process looks at
// the scheduled times every few milliseconds and, once one has passed, signals the thread that
// scheduled it; the handler installs the hook, as the VM's own command-line interpreter does
// from its signal handlers. The watchdog repeats the signal while the time stays scheduled, so
// a request that met the thread inside its own lua_sethook is made again. Scheduling and taking
// back a time are two stores: no system call on the way into and out of a resumption.

int interruptSignal() { return SIGRTMIN + 4; }

// The records whose scheduled time this thread runs under (more than one when a script of one
// state runs code of another); only this thread changes the list.
constexpr int kMaxWatchedPerThread = 8;
thread_local VmRecord* tlsWatched[kMaxWatchedPerThread] = {};

VmRecord** watchedSlot(VmRecord* rec) {
    for (VmRecord*& slot : tlsWatched) {
        if (slot == rec) return &slot;
    }
    return nullptr;
}

pid_t currentThreadId() {
    thread_local pid_t id = pid_t(syscall(SYS_gettid));
    return id;
}

void onInterruptSignal(int, siginfo_t* info, void*) {
    if (info->si_code != SI_QUEUE || info->si_value.sival_ptr == nullptr) return;
    auto* rec = static_cast<VmRecord*>(info->si_value.sival_ptr);
    if (watchedSlot(rec) == nullptr || rec->changingHook) return;
    int saved = errno;
    lua_sethook(rec->mainThread, countHook, LUA_MASKCOUNT, 1);
    errno = saved;
}

bool signalInstalled() {
    static bool installed = [] {
        struct sigaction current {};
        if (sigaction(interruptSignal(), nullptr, &current) != 0) return false;
        if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler != SIG_DFL) return false;
        if ((current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction != onInterruptSignal) return false;
        struct sigaction action {};
        action.sa_sigaction = onInterruptSignal;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        return sigaction(interruptSignal(), &action, nullptr) == 0;
    }();
    return installed;
}

// The watchdog sleeps until the earliest scheduled time (or 2 ms while one has passed, so that
// a stop that was not let through is asked again), and polls every 2 ms for a second once
// nothing is scheduled before it waits to be woken. A time scheduled before its next look wakes
// it: armWatch stores the time and then reads nextLook, the watchdog stores nextLook and then
// reads the times, so one of the two sees the other.
struct Watchdog {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<VmRecord*> records;     // under mutex
    std::atomic<double> nextLook{0};    // when the watchdog looks at the times next (lua_clock)
    bool woken = false;                 // under mutex: a time earlier than nextLook was scheduled
    bool started = false;               // under mutex

    struct Look {
        bool any = false;         // some time is scheduled
        double until = HUGE_VAL;  // when to look again
    };

    void run() {
        int idleRounds = 0;
        std::unique_lock lock(mutex);
        for (;;) {
            nextLook.store(HUGE_VAL);
            woken = false;
            Look look = scan();
            double now = lua_clock();
            double poll = now + kWatchdogMilliseconds * 1e-3;
            double until = poll;
            if (look.any) {
                idleRounds = 0;
                until = std::min(look.until, now + 1.0);
            } else if (++idleRounds * kWatchdogMilliseconds >= 1000) {
                // Nothing scheduled for a second: sleep until something is.
                until = HUGE_VAL;
                idleRounds = 0;
            }
            nextLook.store(until);
            if (until == HUGE_VAL) {
                wake.wait(lock, [this] { return woken; });
            } else if (until > now) {
                wake.wait_for(lock, std::chrono::duration<double>(until - now), [this] { return woken; });
            }
        }
    }

    // Signals the threads whose scheduled time has passed; whether any time is scheduled, and
    // when to look again: at the earliest time still to come, or soon while one has passed.
    Look scan() {
        Look look;
        double now = lua_clock();
        for (VmRecord* rec : records) {
            double at = rec->watchAt.load();
            if (at == HUGE_VAL) continue;
            look.any = true;
            if (now < at) {
                look.until = std::min(look.until, at);
                continue;
            }
            look.until = std::min(look.until, now + kWatchdogMilliseconds * 1e-3);
            siginfo_t info{};
            info.si_signo = interruptSignal();
            info.si_code = SI_QUEUE;
            info.si_pid = getpid();
            info.si_uid = getuid();
            info.si_value.sival_ptr = rec;
            syscall(SYS_rt_tgsigqueueinfo, getpid(), rec->watchThread.load(), interruptSignal(), &info);
        }
        return look;
    }
};

Watchdog& watchdog() {
    static auto* dog = new Watchdog;  // lives as long as the process; its thread never ends
    return *dog;
}

// Lists rec with the watchdog, starting it if need be; false when that cannot be done.
bool watch(VmRecord& rec) {
    if (rec.watched) return true;
    if (!signalInstalled()) return false;
    Watchdog& dog = watchdog();
    std::lock_guard lock(dog.mutex);
    if (!dog.started) {
        try {
            std::thread(&Watchdog::run, &dog).detach();
        } catch (...) {
            return false;
        }
        dog.started = true;
    }
    try {
        dog.records.push_back(&rec);
    } catch (...) {
        return false;
    }
    rec.watched = true;
    return true;
}

void unwatch(VmRecord& rec) {
    if (!rec.watched) return;
    Watchdog& dog = watchdog();
    std::lock_guard lock(dog.mutex);
    std::erase(dog.records, &rec);
    rec.watched = false;
}

void disarmWatch(VmRecord& rec) {
    rec.watchAt.store(HUGE_VAL);
    if (VmRecord** slot = watchedSlot(&rec)) *slot = nullptr;
}

// Whether the calling thread takes the watchdog's signal (a thread that blocks it would never
// be stopped); asked once per thread.
bool threadTakesSignal() {
    thread_local int takes = -1;
    if (takes < 0) {
        sigset_t blocked;
        sigemptyset(&blocked);
        takes = pthread_sigmask(SIG_BLOCK, nullptr, &blocked) == 0 && !sigismember(&blocked, interruptSignal());
    }
    return takes != 0;
}

// Schedules rec.interruptAt with the watchdog for the calling thread; false when it cannot.
bool armWatch(VmRecord& rec) {
    if (!threadTakesSignal() || !watch(rec)) return false;
    if (watchedSlot(&rec) == nullptr) {
        VmRecord** slot = watchedSlot(nullptr);
        if (slot == nullptr) return false;
        *slot = &rec;
    }
    rec.watchThread.store(currentThreadId());
    rec.watchAt.store(rec.interruptAt);
    Watchdog& dog = watchdog();
    if (rec.interruptAt < dog.nextLook.load()) {
        std::lock_guard lock(dog.mutex);
        dog.woken = true;
        dog.wake.notify_one();
    }
    return true;
}

void enableCompiler(lua_State* L, VmRecord& rec);

// Puts the hook in the state the record asks for.
void applyInterruptMode(lua_State* L, VmRecord& rec) {
    if (rec.everyInstruction) {
        setHook(L, rec, 1);
        return;
    }
    if (rec.interruptAt == 0 || lua_clock() >= rec.interruptAt) {
        disarmWatch(rec);
        setHook(L, rec, rec.pollInterval);
        return;
    }
    if (rec.interruptAt != HUGE_VAL) {
        if (!armWatch(rec)) {
            // No watchdog: ask every few hundred instructions, as by default.
            setHook(L, rec, rec.pollInterval);
            return;
        }
    } else {
        disarmWatch(rec);
    }
    // The time is watched from outside: compiled code may run, the signal's hook stops it.
    enableCompiler(L, rec);
    setHook(L, rec, 0);
}

void callInterrupt(lua_State* L, VmRecord& rec) {
    // The VM runs an error's handler where the error is raised, before the stack unwinds, and
    // the interrupt mostly runs inside the VM's hook, which is off until it returns: a script's
    // handler run for the interrupt's error would run with no interrupt at all.
    struct Interrupting {
        VmRecord& rec;
        bool was = rec.interrupting;
        ~Interrupting() { rec.interrupting = was; }
    } interrupting{rec};
    rec.interrupting = true;
    try {
        rec.callbacks.interrupt(L, -1);
    } catch (...) {
        // The interrupt raised: from now on it gets another say before every instruction, so
        // that code catching the error cannot run on.
        if (!rec.everyInstruction) {
            rec.everyInstruction = true;
            disarmWatch(rec);
            setHook(L, rec, 1);
        }
        throw;
    }
    if (rec.everyInstruction || rec.interruptAt != 0) {
        rec.everyInstruction = false;
        applyInterruptMode(L, rec);
    }
}

// While polling, one instruction may take long (a comparison or concatenation of long strings):
// the interval between two polls follows the time they take, shrinking when they come slowly
// and growing back while they come quickly, so that a poll comes about every kPollSeconds
// whatever the instructions cost.
void adaptPolling(lua_State* L, VmRecord& rec) {
    double now = lua_clock();
    double elapsed = now - rec.lastPoll;
    rec.lastPoll = now;
    int interval = rec.pollInterval;
    if (elapsed > kPollSeconds && interval > 1) {
        interval = std::max(1, int(interval * (kPollSeconds / elapsed)));
    } else if (elapsed < kPollSeconds / 4 && interval < kHookInterval) {
        interval = std::min(kHookInterval, interval * 2);
    }
    if (interval == rec.pollInterval) return;
    rec.pollInterval = interval;
    setHook(L, rec, interval);
}

void countHook(lua_State* L, lua_Debug*) {
    VmRecord& rec = record(L);
    if (!rec.everyInstruction) adaptPolling(L, rec);
    if (rec.callbacks.interrupt) {
        callInterrupt(L, rec);
    } else if (rec.interruptAt != 0) {
        applyInterruptMode(L, rec);
    }
}

// ---- Compiled code ---------------------------------------------------------------------------
// The VM is built to have compiled code look at the hook mask at every trace entry and loop
// iteration: once a count hook is set (by the watchdog's signal, or because the interrupt raised
// and now asks before every instruction), compiled code leaves for the interpreter, which calls
// the hook. So a loop stops at its next iteration after the budget is spent, whatever one
// iteration costs, and compiled code needs no budget checks of its own.

// Machine code and trace limits for one state (sizes in KiB). The traces' own data comes from
// the state's allocator, so the memory limit counts it. The compiler makes its current machine
// code area writable while it writes a trace and executable again after it, two protection
// changes of the whole area per trace (four for a side trace, which patches its parent). The
// kernel flushes the address translations of an area of 256 KiB at once, and those of a small
// area (up to 32 pages) page by page, which some virtual machines make slow: about 35 us a page
// on the one we measured on, 2 ms of system time per trace with areas of 64 KiB.
constexpr const char* kCompilerParams[] = {"maxmcode=1024", "sizemcode=256", "maxtrace=1000", "maxrecord=4000",
                                           "maxside=100", "maxsnap=500", "maxirconst=500"};

// Sets the compiler's hotness (argument 1, a whole number of runs): the compiler library's
// parameter function is this closure's upvalue, so that the state keeps no way to the library
// itself.
int setHotness(lua_State* L) {
    if (lua_type(L, 1) != LUA_TNUMBER) return 0;
    int runs = int(lua_tointeger(L, 1));
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushfstring(L, "hotloop=%d", runs);
    lua_pushfstring(L, "hotexit=%d", runs);
    lua_call(L, 2, 0);
    return 0;
}

// Loads the compiler's library into the state without leaving it where scripts could reach it
// and sets the compiler's limits.
int setupCompiler(lua_State* L) {
    VmRecord& rec = record(L);
    // The compiler's library sets its parameters to their defaults and registers itself as the
    // global `jit` and in the module tables of the registry: used once here, then all of that is
    // taken out again.
    bool hadLoaded = false, hadPreload = false;
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    hadLoaded = !lua_isnil(L, -1);
    lua_getfield(L, LUA_REGISTRYINDEX, "_PRELOAD");
    hadPreload = !lua_isnil(L, -1);
    lua_pop(L, 2);
    lua_pushcfunction(L, luaopen_jit);
    lua_call(L, 0, 0);
    lua_getfield(L, LUA_GLOBALSINDEX, "jit");
    lua_getfield(L, -1, "opt");
    lua_getfield(L, -1, "start");
    lua_pushvalue(L, -1);
    lua_pushcclosure(L, setHotness, 1);
    rec.compilerParamsRef = luaL_ref(L, LUA_REGISTRYINDEX);
    for (const char* param : kCompilerParams) lua_pushstring(L, param);
    lua_call(L, int(std::size(kCompilerParams)), 0);
    lua_pop(L, 2);
    lua_pushnil(L);
    lua_setfield(L, LUA_GLOBALSINDEX, "jit");
    for (auto [table, had] : {std::pair{"_LOADED", hadLoaded}, std::pair{"_PRELOAD", hadPreload}}) {
        if (!had) {
            lua_pushnil(L);
            lua_setfield(L, LUA_REGISTRYINDEX, table);
            continue;
        }
        lua_getfield(L, LUA_REGISTRYINDEX, table);
        if (lua_istable(L, -1)) {
            for (const char* name : {"jit", "jit.opt", "jit.util", "jit.profile"}) {
                lua_pushnil(L);
                lua_setfield(L, -2, name);
            }
        }
        lua_pop(L, 1);
    }
    rec.compilerReady = true;
    rec.compilerOff = luau_compilerswitchedoff();
    // Off until the time budget is watched from outside (luau_setinterruptat).
    luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    return 0;
}

void enableCompiler(lua_State* L, VmRecord& rec) {
    if (rec.jitOn || !rec.compilerReady || rec.compilerOff) return;
    rec.jitOn = true;
    luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_ON);
}

int setupState(lua_State* L) {
    VmRecord& rec = record(L);
    rec.debugNames = newWeakTable(L, "k");
    rec.closedThreads = newWeakTable(L, "v");
    rec.usedMetatables = newWeakTable(L, "k");
    installReadonlyTables(L);
    // The Lua side of continuations (fronts/continuation.lua).
    loadFront(L, "continuation");
    lua_pushlightuserdata(L, &kNormalReturn);
    lua_call(L, 1, 1);
    rec.trampolineFactory = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushcfunction(L, collect);
    rec.collector = luaL_ref(L, LUA_REGISTRYINDEX);
    setupVectors(L);
    setupCompiler(L);
    return 0;
}

// Whether co was closed by coroutine.close while suspended; S is a thread that may use its stack.
// Every resume asks, and most states never close a suspended thread: they skip the table.
bool isClosed(lua_State* S, lua_State* co) {
    VmRecord& rec = record(S);
    if (!rec.anyClosed) return false;
    lua_checkstack(S, 2);
    lua_rawgeti(S, LUA_REGISTRYINDEX, rec.closedThreads);
    lua_pushlightuserdata(S, co);
    lua_rawget(S, -2);
    bool closed = lua_tothread(S, -1) == co;
    lua_pop(S, 2);
    return closed;
}

// The VM's argument errors name the vectors and integers of states made by luau_newstate (other
// states of the process, such as a benchmark's bare ones, keep the VM's name).
const char* nameForeignData(lua_State* L, const void* payload) {
    void* ud = nullptr;
    if (lua_getallocf(L, &ud) != recordAlloc) return nullptr;
    return foreignDataName(L, payload);
}

}  // namespace

int newWeakTable(lua_State* L, const char* mode, int size) {
    lua_createtable(L, 0, size);
    lua_createtable(L, 0, 1);
    lua_pushstring(L, mode);
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

char kNormalReturn = 0;

VmRecord& record(lua_State* L) {
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return *static_cast<VmRecord*>(ud);
}

void checkInterrupt(lua_State* L) {
    VmRecord& rec = record(L);
    if (rec.callbacks.interrupt) callInterrupt(L, rec);
}

void chargeWork(lua_State* L, size_t units) {
    constexpr size_t kWorkPerCheck = size_t{1} << 16;
    VmRecord& rec = record(L);
    rec.work += units;
    if (rec.work < kWorkPerCheck) return;
    rec.work = 0;
    if (rec.callbacks.interrupt) callInterrupt(L, rec);
}

size_t memoryLeft(lua_State* L) {
    VmRecord& rec = record(L);
    return rec.memoryLeft ? rec.memoryLeft(rec.allocUd) : SIZE_MAX;
}

CDepthGuard::CDepthGuard(lua_State* L) : rec_(record(L)) {
    if (rec_.cDepth >= kMaxCDepth) luaL_error(L, "C stack overflow");
    ++rec_.cDepth;
}

CDepthGuard::~CDepthGuard() { --rec_.cDepth; }

void guardedCall(lua_State* L, int nargs, int nresults) {
    CDepthGuard guard(L);
    lua_call(L, nargs, nresults);
}

void markClosed(lua_State* L, int threadIndex) {
    threadIndex = lua_absindex(L, threadIndex);
    record(L).anyClosed = true;
    lua_rawgeti(L, LUA_REGISTRYINDEX, record(L).closedThreads);
    lua_pushlightuserdata(L, lua_tothread(L, threadIndex));
    lua_pushvalue(L, threadIndex);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

}  // namespace orvane::luau::detail

using namespace orvane::luau::detail;

void luau_setmemoryleft(lua_State* L, luau_MemoryLeft memoryLeft) { record(L).memoryLeft = memoryLeft; }

namespace {

void deleteRecord(VmRecord* rec) {
    std::free(rec->overflow);
    delete rec;
}

}  // namespace

lua_State* luau_newstate(lua_Alloc f, void* ud) {
    // Every state's vectors and integers are named as scripts know them.
    static const bool named = (lj_err_cdataname = nameForeignData, true);
    (void)named;
    auto* rec = new (std::nothrow) VmRecord;
    if (!rec) return nullptr;
    rec->alloc = f;
    rec->allocUd = ud;
    rec->building = true;
    lua_State* L = lua_newstate(recordAlloc, rec);
    if (L && rec->refusedWhileBuilding) {
        lua_close(L);
        L = nullptr;
    }
    if (!L) {
        deleteRecord(rec);
        return nullptr;
    }
    rec->mainThread = L;
    // Scripts are untrusted: the compiler stays off until the watchdog can stop its code (see
    // applyInterruptMode).
    luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    // The collector has no emergency pass near the memory limit; starting each cycle at once
    // keeps the heap close to what is live.
    lua_gc(L, LUA_GCSETPAUSE, 100);
    // The VM's libraries that setting up opens do not all survive running out of memory halfway
    // (blocks are lost): while they are opened, nothing is refused; a state that needed more
    // than its budget is closed again.
    bool setUp = lua_cpcall(L, setupState, nullptr) == 0;
    rec->building = false;
    if (!setUp || rec->refusedWhileBuilding) {
        lua_close(L);
        deleteRecord(rec);
        return nullptr;
    }
    // What setting up left behind (the compiler's library tables) is garbage now.
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_sethook(L, countHook, LUA_MASKCOUNT, kHookInterval);
    return L;
}

void luau_close(lua_State* L) {
    if (!L) return;
    VmRecord* rec = &record(L);
    disarmWatch(*rec);
    unwatch(*rec);
    lua_close(L);
    deleteRecord(rec);
}

lua_Callbacks* lua_callbacks(lua_State* L) { return &record(L).callbacks; }

int luau_compilerswitchedoff() {
    const char* value = std::getenv("ORVANE_SCRIPT_JIT");
    return value != nullptr && std::strcmp(value, "0") == 0;
}

int luau_compilerused(lua_State* L) { return record(L).jitOn; }

void luau_setinterruptat(lua_State* L, double at) {
    VmRecord& rec = record(L);
    rec.interruptAt = std::isnan(at) ? 0 : at;
    applyInterruptMode(L, rec);
}

void luau_setcompilerhotness(lua_State* L, int runs) {
    VmRecord& rec = record(L);
    if (runs < 1) {
        rec.compilerOff = true;
        if (rec.jitOn) luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
        rec.jitOn = false;
        return;
    }
    if (rec.compilerParamsRef == 0) return;
    lua_rawgeti(L, LUA_REGISTRYINDEX, rec.compilerParamsRef);
    lua_pushinteger(L, runs);
    lua_call(L, 1, 0);
}

double lua_clock() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

int lua_costatus(lua_State* L, lua_State* co) {
    if (co == L) return LUA_CORUN;
    int status = lua_status(co);
    if (status == LUA_YIELD) return isClosed(L ? L : record(co).mainThread, co) ? LUA_COFIN : LUA_COSUS;
    if (status != LUA_OK) return isClosed(L ? L : record(co).mainThread, co) ? LUA_COFIN : LUA_COERR;
    lua_Debug ar;
    if (lua_getstack(co, 0, &ar)) return LUA_CONOR;
    return lua_gettop(co) == 0 ? LUA_COFIN : LUA_COSUS;
}

int luau_resume(lua_State* co, lua_State* from, int nargs) {
    VmRecord& rec = record(co);
    if (const char* refusal = resumeRefusal(lua_costatus(from ? from : rec.mainThread, co))) {
        lua_pop(co, nargs);
        lua_pushstring(co, refusal);
        return LUA_ERRRUN;
    }
    return resumeSuspended(co, nargs);
}

namespace orvane::luau::detail {

const char* resumeRefusal(int costatus) {
    switch (costatus) {
        case LUA_COSUS: return nullptr;
        case LUA_COFIN:
        case LUA_COERR: return "cannot resume dead coroutine";
        default: return "cannot resume non-suspended coroutine";
    }
}

int resumeSuspended(lua_State* co, int nargs) {
    VmRecord& rec = record(co);
    if (rec.cDepth >= kMaxCDepth) {
        lua_pop(co, nargs);
        lua_pushliteral(co, "C stack overflow");
        return LUA_ERRRUN;
    }
    ++rec.cDepth;
    int status = lua_resume(co, nargs);
    --rec.cDepth;
    // A failed coroutine keeps its frames, so the overflow's line can still be found.
    if (status == LUA_ERRRUN) locateStackOverflow(co, co, 0);
    return status;
}

}  // namespace orvane::luau::detail

int luau_gc(lua_State* L, int what, int data) {
    if (what != LUA_GCCOLLECT && what != LUA_GCSTEP) return lua_gc(L, what, data);
    // Collections run finalizers, which may fail; the call needs no allocation of its own, so it
    // works when memory is exhausted, which is when it matters most.
    lua_rawgeti(L, LUA_REGISTRYINDEX, record(L).collector);
    lua_pushinteger(L, what);
    lua_pushinteger(L, data);
    int status = lua_pcall(L, 2, 1, 0);
    int result = status == 0 ? int(lua_tointeger(L, -1)) : 0;
    lua_pop(L, 1);
    // Not even the call's frame fitted: collect directly (destructors do not raise).
    if (status == LUA_ERRMEM) result = lua_gc(L, what, data);
    return result;
}

int lua_absindex(lua_State* L, int idx) {
    return (idx > 0 || idx <= LUA_REGISTRYINDEX) ? idx : lua_gettop(L) + idx + 1;
}

void lua_rawcheckstack(lua_State* L, int sz) {
    if (!lua_checkstack(L, sz)) luaL_error(L, "stack overflow");
}

int lua_ref(lua_State* L, int idx) {
    lua_pushvalue(L, idx);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

void lua_unref(lua_State* L, int ref) { luaL_unref(L, LUA_REGISTRYINDEX, ref); }
