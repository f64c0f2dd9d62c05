#include "engine/script/script_vm.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>


#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/script/luau/frontend/ast.h"
#include "engine/script/luau/luau_api.h"

namespace orvane {
namespace {

constexpr char kNotInitialized[] = "script VM is not initialized";

ScriptVM& vmOf(lua_State* L) { return *static_cast<ScriptVM*>(lua_callbacks(L)->userdata); }

// "name:line" of the innermost running Luau code, or nothing.
std::string runningCode(lua_State* L) {
    lua_Debug ar;
    for (int level = 0; lua_getstack(L, level, &ar); ++level) {
        lua_getinfo(L, "Sl", &ar);
        if (ar.currentline > 0) return std::string(ar.short_src) + ":" + std::to_string(ar.currentline);
    }
    return {};
}

// The text of the time-budget error.
struct BudgetMessage {
    char text[96];
    explicit BudgetMessage(const ScriptLimits& limits) {
        std::snprintf(text, sizeof text, "script exceeded its %.0f ms time budget", limits.timeBudgetSeconds * 1000);
    }
};

void interrupt(lua_State* L, int gc) {
    if (gc >= 0) return;  // a collector step
    ScriptVM& vm = vmOf(L);
    if (vm.deadline == 0) return;
    const double now = lua_clock();
    if (vm.tickDeadline != 0 && vm.tickDeadline <= now) {
        if (vm.tickOverrun.empty()) vm.tickOverrun = runningCode(L);
        vm.scheduleInterrupt();  // only the deadline is left to watch
    }
    if (vm.deadline > now) return;
    lua_rawcheckstack(L, 1);
    const BudgetMessage budget(vm.limits);
    const char* message = budget.text;
    // The location is that of the innermost running Luau code (the interrupt runs inside it).
    lua_Debug ar;
    for (int level = 0; lua_getstack(L, level, &ar); ++level) {
        lua_getinfo(L, "Sl", &ar);
        if (ar.currentline > 0 && !luau_islibrarysource(ar.source)) {
            lua_pushfstring(L, "%s:%d: %s", ar.short_src, ar.currentline, message);
            lua_error(L);
        }
    }
    lua_pushstring(L, message);
    lua_error(L);
}

int print(lua_State* L) {
    ScriptVM& vm = vmOf(L);
    int n = lua_gettop(L);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 1; i <= n; ++i) {
        if (i > 1) luaL_addchar(&b, '\t');
        luaL_tolstring(L, i, nullptr);
        luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
    if (vm.printHandler) {
        size_t len = 0;
        const char* text = lua_tolstring(L, -1, &len);
        vm.printHandler(std::string_view(text, len));
    }
    return 0;
}

void defaultPrint(std::string_view text) { log::info("[luau] {}", text); }

struct Setup {
    ScriptVM::Hook* hook;
};

int setUp(lua_State* L) {
    auto* setup = static_cast<Setup*>(lua_touserdata(L, 1));
    luauL_openlibs(L);
    lua_pushcclosurek(L, print, "print", 0, nullptr);
    lua_setfield(L, LUA_GLOBALSINDEX, "print");
    if (*setup->hook) (*setup->hook)(L);
    luaL_sandbox(L);
    return 0;
}

int sandboxProtected(lua_State* L) {
    luaL_sandboxthread(L);
    return 0;
}

// A new sandboxed thread, anchored in the registry (returns its reference).
int newThread(lua_State* L) {
    lua_State* thread = lua_newthread(L);
    ScriptVM::sandboxThread(L, thread);
    *static_cast<int*>(lua_touserdata(L, 1)) = luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
}

struct LoadRequest {
    const char* chunkname;
    const char* bytecode;
    size_t size;
    int status;
    int ref;
};

// Loads under protection; the function or the message is left in the registry.
int loadProtected(lua_State* L) {
    auto* request = static_cast<LoadRequest*>(lua_touserdata(L, 1));
    lua_pop(L, 1);
    request->status = luau_load(L, request->chunkname, request->bytecode, request->size, 0);
    request->ref = luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
}

}  // namespace

ScriptVM::ScriptVM(ScriptLimits limits, Hook hook) : limits(limits), printHandler(defaultPrint) {
    if (luau_compilerswitchedoff()) {
        // Once per process: the operator asked for it, and may want to see that it took.
        static const bool told = (log::info("Scripts run interpreted (ORVANE_SCRIPT_JIT=0)"), true);
        (void)told;
    }
    state = luau_newstate(&ScriptVM::allocate, this);
    if (!state) {
        log::error("ScriptVM: could not create a Luau state within {} bytes", limits.memoryBytes);
        return;
    }
    luau_setmemoryleft(state, [](void* ud) -> std::size_t {
        const auto* vm = static_cast<const ScriptVM*>(ud);
        const std::uint64_t used = vm->bytesInUse + vm->externalBytes;
        return used >= vm->limits.memoryBytes ? 0 : static_cast<std::size_t>(vm->limits.memoryBytes - used);
    });
    lua_Callbacks* callbacks = lua_callbacks(state);
    callbacks->userdata = this;
    callbacks->interrupt = interrupt;
    // Opening the libraries and running the hook allocate: out of memory there is a failed
    // creation like any other, not an unprotected error.
    Setup setup{&hook};
    int status = lua_cpcall(state, setUp, &setup);
    if (status != 0) {
        if (status == LUA_ERRMEM) {
            log::error("ScriptVM: could not create a Luau state within {} bytes", limits.memoryBytes);
        } else {
            log::error("ScriptVM: setting up the Luau state failed: {}", errorText(state));
        }
        luau_close(state);
        state = nullptr;
        return;
    }
    // The interrupt only acts once a budget is spent: running code asks it from then on only,
    // which spares every instruction the cost of asking.
    luau_setinterruptat(state, HUGE_VAL);
}

ScriptVM::~ScriptVM() {
    if (state) luau_close(state);
    state = nullptr;
    for (void*& head : freeBlocks) {
        while (head) {
            void* next = *static_cast<void**>(head);
            std::free(head);
            head = next;
        }
    }
}

namespace {

// The collector starts a cycle once the heap has grown by its pause (a percentage) over what the
// last cycle left. The VM has no emergency collection near the memory limit, so a heap that may
// come near the limit starts each cycle at once (100). While the heap is under a quarter of the
// limit it may double first (200, the VM's own default), which halves the collector's work: the
// next cycle then starts by half the limit at the latest, and a heap that grows past the quarter
// goes back to 100 for the cycles after. Setting the pause only stores a number in the VM, which
// is safe from inside its allocation function while the state lives.
void tuneCollector(ScriptVM* vm) {
    const bool roomy = vm->bytesInUse + vm->externalBytes < vm->limits.memoryBytes / 4;
    if (roomy == vm->roomyHeap || vm->state == nullptr) return;
    vm->roomyHeap = roomy;
    lua_gc(vm->state, LUA_GCSETPAUSE, roomy ? 200 : 100);
}

// The VM makes and drops many small objects (vectors, closures, short strings, small tables with
// their entries, up to 256 bytes: the entries of a record of eight fields take 192): a list of the
// state's own freed blocks per size class of 16 bytes serves them
// much faster than the C library's allocator. Every small block is made the full size of its
// class, and the VM frees a block with the size it asked for, so a freed block goes back on the
// list of that size's class. A collection cycle frees about as many blocks as the cycle before
// made: the lists together keep up to 8 MiB of blocks (what the C library keeps after a free
// is not counted against the state's limit either).
constexpr std::size_t kClassBytes = 16;
constexpr std::size_t kMaxCachedBytes = std::size_t(8) << 20;

// The class (1-based, in units of kClassBytes) that serves a request of n bytes; 0: none.
std::size_t classOf(std::size_t n) {
    std::size_t c = (n + kClassBytes - 1) / kClassBytes;
    return c <= std::size_t(ScriptVM::kCachedClasses) ? c : 0;
}

void* takeCached(ScriptVM* vm, std::size_t c) {
    void*& head = vm->freeBlocks[c - 1];
    void* block = head;
    if (block) {
        head = *static_cast<void**>(block);
        vm->freeBlockBytes -= c * kClassBytes;
        // The next block of the list is what the next allocation of this class reads first.
        if (head) __builtin_prefetch(head, 1);
    }
    return block;
}

bool keepCached(ScriptVM* vm, void* block, std::size_t size) {
    std::size_t c = classOf(size);
    if (c == 0 || vm->freeBlockBytes + c * kClassBytes > kMaxCachedBytes) return false;
    *static_cast<void**>(block) = vm->freeBlocks[c - 1];
    vm->freeBlocks[c - 1] = block;
    vm->freeBlockBytes += c * kClassBytes;
    return true;
}

}  // namespace

void* ScriptVM::allocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
    auto* vm = static_cast<ScriptVM*>(ud);
    if (nsize == 0) {
        if (ptr == nullptr) return nullptr;
        vm->bytesInUse -= osize;
        if (!keepCached(vm, ptr, osize)) std::free(ptr);
        return nullptr;
    }
    if (nsize > osize && vm->bytesInUse + vm->externalBytes + (nsize - osize) > vm->limits.memoryBytes) return nullptr;
    std::size_t c = classOf(nsize);
    void* block = nullptr;
    if (ptr == nullptr) {
        block = c ? takeCached(vm, c) : nullptr;
        if (!block) block = std::malloc(c ? c * kClassBytes : nsize);
    } else {
        block = std::realloc(ptr, c ? c * kClassBytes : nsize);
    }
    if (!block) return nullptr;
    vm->bytesInUse = vm->bytesInUse + nsize - osize;
    // Only as the heap grows: the last block the VM frees while closing holds the state itself.
    if (nsize > osize) tuneCollector(vm);
    return block;
}

bool ScriptVM::load(lua_State* thread, std::string_view name, std::string_view source, std::string& error) {
    // A compile runs under the time budget like running code: the one of the resumption that asks
    // for it, else one of its own. The front end and the VM's parse look at the deadline as they
    // go; the lowered chunk's own code (it only makes the script's function) stops at the
    // interrupt like any other.
    const bool ownBudget = deadline == 0;
    if (ownBudget) {
        deadline = lua_clock() + limits.timeBudgetSeconds;
        scheduleInterrupt();
    }
    struct Disarm {
        ScriptVM& vm;
        bool armed;
        ~Disarm() {
            if (!armed) return;
            vm.deadline = 0;
            vm.scheduleInterrupt();
        }
    } disarm{*this, ownBudget};
    luau::CompileWatch watch([](void* vm) { return lua_clock() >= static_cast<ScriptVM*>(vm)->deadline; }, this);
    size_t size = 0;
    char* bytecode = nullptr;
    {
        // The front end's trees live outside the state: they get what the memory limit has left.
        const std::uint64_t used = bytesInUse + externalBytes;
        luau::TreeMemoryLimit treeLimit(used >= limits.memoryBytes ? 0 : std::size_t(limits.memoryBytes - used));
        bytecode = luau_compile(source.data(), source.size(), nullptr, &size);
    }
    if (!bytecode) {
        error = "not enough memory";
        return false;
    }
    std::string chunkname = "=" + std::string(name);
    LoadRequest request{chunkname.c_str(), bytecode, size, 0, LUA_NOREF};
    int protectedStatus = lua_cpcall(thread, loadProtected, &request);
    std::free(bytecode);
    if (protectedStatus != 0) {
        error = errorText(thread);
        lua_pop(thread, 1);
        return false;
    }
    lua_rawgeti(thread, LUA_REGISTRYINDEX, request.ref);
    luaL_unref(thread, LUA_REGISTRYINDEX, request.ref);
    if (request.status != 0) {
        error = watch.stopped() ? fmt::format("{}: {}", name, BudgetMessage(limits).text) : std::string(errorText(thread));
        lua_pop(thread, 1);
        return false;
    }
    return true;
}

void ScriptVM::scheduleInterrupt() {
    double at = HUGE_VAL;
    if (deadline != 0) {
        at = deadline;
        if (tickDeadline != 0 && tickOverrun.empty() && tickDeadline < at) at = tickDeadline;
    }
    luau_setinterruptat(state, at);
}

int ScriptVM::resume(lua_State* thread, int nargs, lua_State* from) {
    if (deadline != 0) return luau_resume(thread, from, nargs);
    deadline = lua_clock() + limits.timeBudgetSeconds;
    scheduleInterrupt();
    int status = luau_resume(thread, from, nargs);
    deadline = 0;
    scheduleInterrupt();
    return status;
}

ScriptVM::RunResult ScriptVM::run(std::string_view name, std::string_view source) {
    if (!state) return {false, kNotInitialized};
    RunResult result;
    int ref = LUA_NOREF;
    if (lua_cpcall(state, newThread, &ref) != 0) {
        result.error = errorText(state);
        lua_pop(state, 1);
        luau_gc(state, LUA_GCCOLLECT, 0);
        return result;
    }
    lua_rawgeti(state, LUA_REGISTRYINDEX, ref);
    luaL_unref(state, LUA_REGISTRYINDEX, ref);
    lua_State* thread = lua_tothread(state, -1);
    if (load(thread, name, source, result.error)) {
        deadline = lua_clock() + limits.timeBudgetSeconds;
        scheduleInterrupt();
        int status = lua_pcall(thread, 0, 0, 0);
        deadline = 0;
        scheduleInterrupt();
        result.ok = status == 0;
        if (!result.ok) result.error = errorText(thread);
    }
    lua_pop(state, 1);
    if (!result.ok) luau_gc(state, LUA_GCCOLLECT, 0);
    return result;
}

void ScriptVM::sandboxThread(lua_State* L, lua_State* thread) {
    // An error raised on thread itself would unwind L's protected call with whatever lies on top
    // of L instead of its message: the thread runs the work under a protected call of its own,
    // and a failure goes on as an error of L.
    if (lua_cpcall(thread, sandboxProtected, nullptr) != 0) {
        lua_xmove(thread, L, 1);
        lua_error(L);
    }
}

void ScriptVM::setPrintHandler(PrintHandler handler) { printHandler = std::move(handler); }

std::string_view ScriptVM::errorText(lua_State* thread) {
    const int type = lua_type(thread, -1);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) return "error object is not a string";
    std::size_t len = 0;
    const char* text = lua_tolstring(thread, -1, &len);
    return {text, len};
}

}  // namespace orvane
