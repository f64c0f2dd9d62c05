// States, their record, the interrupt hook, the clock and coroutine resumption.
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <atomic>
#include <new>

#include <unistd.h>

#include "engine/script/luau/api_internal.h"

extern "C" {
#include <luajit.h>
}

namespace orvane::luau::detail {
namespace {

int findOverflow(VmRecord* rec, void* ptr) {
    for (int i = 0; ptr && i < rec->overflowCount; ++i) {
        if (rec->overflow[i] == ptr) return i;
    }
    return -1;
}

void* recordAlloc(void* ud, void* ptr, size_t osize, size_t nsize) {
    auto* rec = static_cast<VmRecord*>(ud);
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
    if (block || nsize == 0 || !rec->building || rec->overflowCount == VmRecord::kMaxOverflow) return block;
    rec->refusedWhileBuilding = true;
    block = std::malloc(nsize);
    if (!block) return nullptr;
    if (ptr) {
        std::memcpy(block, ptr, osize < nsize ? osize : nsize);
        rec->alloc(rec->allocUd, ptr, osize, 0);
    }
    rec->overflow[rec->overflowCount++] = block;
    return block;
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
// Until the scheduled time the VM runs without a hook; a per-thread timer then raises a signal
// on the thread running the code, whose handler installs the hook, as the VM's own command-line
// interpreter does from its signal handlers. The timer repeats until the time is taken back, so
// that a request which met the thread inside its own lua_sethook is made again.

int interruptSignal() { return SIGRTMIN + 4; }

void onInterruptSignal(int, siginfo_t* info, void*) {
    if (info->si_code != SI_TIMER) return;
    auto* rec = static_cast<VmRecord*>(info->si_value.sival_ptr);
    if (rec == nullptr || !rec->timerArmed || rec->changingHook) return;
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

void disarmTimer(VmRecord& rec) {
    rec.timerArmed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (!rec.timerCreated) return;
    itimerspec off{};
    timer_settime(rec.timer, 0, &off, nullptr);
}

void deleteTimer(VmRecord& rec) {
    disarmTimer(rec);
    if (rec.timerCreated) timer_delete(rec.timer);  // also drops a signal still pending
    rec.timerCreated = false;
}

// Arms the timer for rec.interruptAt on the calling thread; false when no timer can be had.
bool armTimer(VmRecord& rec) {
    if (!signalInstalled()) return false;
    pid_t thread = gettid();
    if (rec.timerCreated && rec.timerThread != thread) deleteTimer(rec);
    if (!rec.timerCreated) {
        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = interruptSignal();
        event.sigev_value.sival_ptr = &rec;
        event._sigev_un._tid = thread;
        if (timer_create(CLOCK_MONOTONIC, &event, &rec.timer) != 0) return false;
        rec.timerCreated = true;
        rec.timerThread = thread;
    }
    double whole = std::floor(rec.interruptAt);
    itimerspec when{};
    when.it_value.tv_sec = time_t(whole);
    when.it_value.tv_nsec = long((rec.interruptAt - whole) * 1e9);
    if (when.it_value.tv_nsec >= 1000000000L) when.it_value.tv_nsec = 999999999L;
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
    when.it_interval.tv_nsec = kInterruptRepeatNanoseconds;
    rec.timerArmed = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (timer_settime(rec.timer, TIMER_ABSTIME, &when, nullptr) != 0) {
        rec.timerArmed = 0;
        return false;
    }
    return true;
}

// Puts the hook in the state the record asks for.
void applyInterruptMode(lua_State* L, VmRecord& rec) {
    if (rec.everyInstruction) {
        setHook(L, rec, 1);
        return;
    }
    if (rec.interruptAt == 0 || lua_clock() >= rec.interruptAt) {
        disarmTimer(rec);
        setHook(L, rec, kHookInterval);
        return;
    }
    if (rec.interruptAt != HUGE_VAL) {
        if (!armTimer(rec)) {
            // No timer: ask every few hundred instructions, as by default.
            setHook(L, rec, kHookInterval);
            return;
        }
    } else {
        disarmTimer(rec);
    }
    setHook(L, rec, 0);
}

void callInterrupt(lua_State* L, VmRecord& rec) {
    try {
        rec.callbacks.interrupt(L, -1);
    } catch (...) {
        // The interrupt raised: from now on it gets another say before every instruction, so
        // that code catching the error cannot run on.
        if (!rec.everyInstruction) {
            rec.everyInstruction = true;
            disarmTimer(rec);
            setHook(L, rec, 1);
        }
        throw;
    }
    if (rec.everyInstruction || rec.interruptAt != 0) {
        rec.everyInstruction = false;
        applyInterruptMode(L, rec);
    }
}

void countHook(lua_State* L, lua_Debug*) {
    VmRecord& rec = record(L);
    if (rec.callbacks.interrupt) {
        callInterrupt(L, rec);
    } else if (rec.interruptAt != 0) {
        applyInterruptMode(L, rec);
    }
}

int newWeakTable(lua_State* L, const char* mode) {
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushstring(L, mode);
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

// Continuations: the closure a script calls is a small Lua function that calls fn and, when fn
// yielded, hands the resumed values to cont (again and again while cont yields). The C sides
// put kNormalReturn before their results when they return normally.
constexpr char kTrampoline[] =
    "local normal = ...\n"
    "local function after(k, ...)\n"
    "  if (...) == normal then return select(2, ...) end\n"
    "  return after(k, k(...))\n"
    "end\n"
    "return function(f, k) return function(...) return after(k, f(...)) end end\n";

int setupState(lua_State* L) {
    VmRecord& rec = record(L);
    rec.debugNames = newWeakTable(L, "k");
    rec.closedThreads = newWeakTable(L, "v");
    if (luaL_loadbuffer(L, kTrampoline, sizeof(kTrampoline) - 1, kTrampolineChunk) != 0) lua_error(L);
    lua_pushlightuserdata(L, &kNormalReturn);
    lua_call(L, 1, 1);
    rec.trampolineFactory = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushcfunction(L, collect);
    rec.collector = luaL_ref(L, LUA_REGISTRYINDEX);
    installVectorMetatable(L);
    return 0;
}

// Whether co was closed by coroutine.close while suspended; S is a thread that may use its stack.
bool isClosed(lua_State* S, lua_State* co) {
    VmRecord& rec = record(S);
    lua_checkstack(S, 2);
    lua_rawgeti(S, LUA_REGISTRYINDEX, rec.closedThreads);
    lua_pushlightuserdata(S, co);
    lua_rawget(S, -2);
    bool closed = lua_tothread(S, -1) == co;
    lua_pop(S, 2);
    return closed;
}

}  // namespace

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
    lua_rawgeti(L, LUA_REGISTRYINDEX, record(L).closedThreads);
    lua_pushlightuserdata(L, lua_tothread(L, threadIndex));
    lua_pushvalue(L, threadIndex);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

}  // namespace orvane::luau::detail

using namespace orvane::luau::detail;

void luau_setmemoryleft(lua_State* L, luau_MemoryLeft memoryLeft) { record(L).memoryLeft = memoryLeft; }

lua_State* luau_newstate(lua_Alloc f, void* ud) {
    auto* rec = new (std::nothrow) VmRecord;
    if (!rec) return nullptr;
    rec->alloc = f;
    rec->allocUd = ud;
    rec->building = true;
    lua_State* L = lua_newstate(recordAlloc, rec);
    rec->building = false;
    if (L && rec->refusedWhileBuilding) {
        lua_close(L);
        L = nullptr;
    }
    if (!L) {
        delete rec;
        return nullptr;
    }
    rec->mainThread = L;
    // Scripts are untrusted: only the interpreter honours the hook that stops them.
    luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    // The collector has no emergency pass near the memory limit; starting each cycle at once
    // keeps the heap close to what is live.
    lua_gc(L, LUA_GCSETPAUSE, 100);
    if (lua_cpcall(L, setupState, nullptr) != 0) {
        lua_close(L);
        delete rec;
        return nullptr;
    }
    lua_sethook(L, countHook, LUA_MASKCOUNT, kHookInterval);
    return L;
}

void luau_close(lua_State* L) {
    if (!L) return;
    VmRecord* rec = &record(L);
    deleteTimer(*rec);
    lua_close(L);
    delete rec;
}

lua_Callbacks* lua_callbacks(lua_State* L) { return &record(L).callbacks; }

void luau_setinterruptat(lua_State* L, double at) {
    VmRecord& rec = record(L);
    rec.interruptAt = std::isnan(at) ? 0 : at;
    applyInterruptMode(L, rec);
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
    if (status != LUA_OK) return LUA_COERR;
    lua_Debug ar;
    if (lua_getstack(co, 0, &ar)) return LUA_CONOR;
    return lua_gettop(co) == 0 ? LUA_COFIN : LUA_COSUS;
}

int luau_resume(lua_State* co, lua_State* from, int nargs) {
    VmRecord& rec = record(co);
    const char* refusal = nullptr;
    switch (lua_costatus(from ? from : rec.mainThread, co)) {
        case LUA_COSUS: break;
        case LUA_COFIN:
        case LUA_COERR: refusal = "cannot resume dead coroutine"; break;
        default: refusal = "cannot resume non-suspended coroutine"; break;
    }
    if (!refusal && rec.cDepth >= kMaxCDepth) refusal = "C stack overflow";
    if (refusal) {
        lua_pop(co, nargs);
        lua_pushstring(co, refusal);
        return LUA_ERRRUN;
    }
    ++rec.cDepth;
    int status = lua_resume(co, nargs);
    --rec.cDepth;
    // A failed coroutine keeps its frames, so the overflow's line can still be found.
    if (status == LUA_ERRRUN) locateStackOverflow(co, co, 0);
    return status;
}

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
