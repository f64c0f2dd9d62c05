#pragma once
// The one Luau state of a running game and the limits its scripts run under: a byte budget for
// everything the state holds and a wall-clock budget for each top-level resumption of a
// coroutine. Knows nothing of instances or scheduling; the script runtime drives it through
// load and resume.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct lua_State;

namespace orvane {

// The limits of one game's scripts. These initialisers are the limits every program uses.
struct ScriptLimits {
    std::uint64_t memoryBytes = 64ull << 20;  // most bytes the Luau state may hold at once (64 MiB)
    double timeBudgetSeconds = 0.25;       // longest run of one top-level resumption
    std::uint64_t maxInstances = 100000;   // most live instances scripts may have created
    std::uint64_t maxStringBytes = 100000;  // longest string a script may assign to a property
};

namespace detail {
struct RuntimeState;
}

class ScriptVM {
public:
    struct RunResult {
        bool ok = false;
        std::string error;  // empty when ok
    };
    // Runs once, inside the constructor, before the globals become read-only: installs the
    // engine API into the new state.
    using Hook = std::function<void(lua_State*)>;
    using PrintHandler = std::function<void(std::string_view)>;

    explicit ScriptVM(ScriptLimits limits, Hook hook = {});
    ~ScriptVM();
    ScriptVM(const ScriptVM&) = delete;
    ScriptVM& operator=(const ScriptVM&) = delete;

    // Compiles source and pushes the function on thread's stack. On failure returns false with
    // "name:line: message" in error and leaves the stack as it was.
    bool load(lua_State* thread, std::string_view name, std::string_view source, std::string& error);
    // Resumes thread with the nargs values on its stack under the time budget (a nested call
    // spends the budget of the resumption already running). Returns the VM's status: 0 finished,
    // 1 yielded, 2 and above an error (4: out of memory) with the error object on thread's stack.
    int resume(lua_State* thread, int nargs, lua_State* from);
    // Compiles and runs one chunk to completion on a fresh sandboxed thread.
    RunResult run(std::string_view name, std::string_view source);
    // An empty handler silences print.
    void setPrintHandler(PrintHandler handler);
    // Tells the state when the interrupt next has something to do (deadline, tickDeadline):
    // running code asks it only from then on. Called as those change.
    void scheduleInterrupt();

    // Gives thread, new and not yet running, its own globals (luaL_sandboxthread). Called from
    // code running on L; running out of memory is an error raised on L.
    static void sandboxThread(lua_State* L, lua_State* thread);
    // The state's allocation function; ud is the ScriptVM.
    static void* allocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize);
    // The text of the error object on top of thread: a string or a number as it stands, anything
    // else "error object is not a string". Valid while the object stays on the stack.
    static std::string_view errorText(lua_State* thread);

    lua_State* state = nullptr;  // the main state, owned; null when creation failed
    ScriptLimits limits;
    std::uint64_t bytesInUse = 0;  // bytes the state holds through allocate
    // Bytes that scripts hold outside the state (strings stored in instances); they count against
    // memoryBytes as the state's own do.
    std::uint64_t externalBytes = 0;
    // Whether the collector may let the heap double before a cycle (see allocate).
    bool roomyHeap = false;
    // Small blocks the state freed, kept for its next allocations (see allocate): per size class
    // of 16 bytes, a list linked through the blocks themselves; and the bytes of all of them.
    static constexpr int kCachedClasses = 16;
    void* freeBlocks[kCachedClasses] = {};
    std::size_t freeBlockBytes = 0;
    double deadline = 0;           // lua_clock time at which the running resumption stops; 0: none
    // lua_clock time at which the current start or step of the runtime has spent its script time;
    // 0: none. The interrupt notes where the code ran that crossed it.
    double tickDeadline = 0;
    std::string tickOverrun;  // "name:line" of the code running when tickDeadline passed
    PrintHandler printHandler;
    detail::RuntimeState* owner = nullptr;  // set by the runtime's hook
};

}  // namespace orvane
