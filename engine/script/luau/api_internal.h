#pragma once
// Pieces shared by the files of the C API layer and the libraries built on it. Not for the engine.

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sys/types.h>

#include <vector>

#include "engine/script/luau/luau_api.h"

namespace orvane::luau::detail {

// Internal userdata tags, beyond the engine's range (LUA_UTAG_LIMIT itself is no longer used:
// vectors are not userdata).
constexpr int kBufferTag = LUA_UTAG_LIMIT + 1;
constexpr int kTagCount = LUA_UTAG_LIMIT + 2;

// How many nested calls from C back into the VM (resumes, metamethods, comparators, ...) a state
// allows before refusing with "C stack overflow".
constexpr int kMaxCDepth = 190;

// Instructions between two interrupt checks while the state polls (at most; see pollInterval).
constexpr int kHookInterval = 1000;
// The time between two polls that the interval between them aims at.
constexpr double kPollSeconds = 0.001;
// How often the watchdog looks at the scheduled interrupt times (see luau_setinterruptat).
constexpr int kWatchdogMilliseconds = 2;

// Everything a state needs beyond LuaJIT's own: reached from any thread through the allocator's
// user data.
struct VmRecord {
    lua_Alloc alloc = nullptr;
    void* allocUd = nullptr;
    // While the VM builds its state (and while the libraries of a new state are set up) it cannot
    // survive a refused allocation: such blocks come from malloc instead, are listed here (a
    // malloc'd array), and the new state is closed again.
    bool building = false;
    bool refusedWhileBuilding = false;
    int overflowCount = 0;
    int overflowCapacity = 0;
    void** overflow = nullptr;
    lua_State* mainThread = nullptr;
    size_t work = 0;  // units of built-in work since the interrupt was last called (chargeWork)
    luau_MemoryLeft memoryLeft = nullptr;
    lua_Callbacks callbacks{};
    lua_Destructor dtors[kTagCount]{};
    int tagMetatables[kTagCount]{};  // registry references, 0 when none
    int cDepth = 0;                  // nested calls from C into the VM
    int nestedHandlers = 0;          // script error handlers running inside one another
    std::vector<uint64_t> runningHandlers;  // the guards (by serial) of the handlers running
    uint64_t handlerSerial = 0;             // the last serial given to a guard
    bool everyInstruction = false;   // the hook runs before every instruction
    // The interrupt is running: an error it raises runs no script handler (see guardedHandler).
    bool interrupting = false;
    // While polling: the instructions between two calls of the hook, and when it was last called.
    int pollInterval = kHookInterval;
    double lastPoll = 0;
    // When running code asks the interrupt (luau_setinterruptat): 0 every kHookInterval
    // instructions; otherwise from this lua_clock time on (HUGE_VAL: never).
    double interruptAt = 0;
    // What the watchdog reads: the scheduled time while code may run (HUGE_VAL: none) and the
    // thread to signal once it has passed.
    std::atomic<double> watchAt{HUGE_VAL};
    std::atomic<pid_t> watchThread{0};
    bool watched = false;  // listed with the watchdog
    volatile sig_atomic_t changingHook = 0;  // the state's own thread is inside lua_sethook
    // Compiled code: whether the compiler was set up for the state, whether it is kept off (code
    // always runs interpreted: ORVANE_SCRIPT_JIT=0, or luau_setcompilerhotness(L, 0)), and
    // whether it was ever turned on.
    bool compilerReady = false;
    bool compilerOff = false;
    bool jitOn = false;
    int compilerParamsRef = 0;  // the compiler's function that sets its parameters
    // Registry references of the layer's own tables and functions.
    int vectorType = 0;           // the vectors' foreign-data type: calling it makes a vector
    int vectorIsType = 0;         // the VM's foreign-data type test (istype)
    int compilerRecording = 0;    // the VM's test whether the trace compiler records (recording)
    int vectorVmType = 0;         // the VM's own type function, for the vectors' Lua functions
    int vectorTypeMetatable = 0;  // the one set by luau_setmetatable on a vector
    int foreignLibrary = 0;       // the VM's foreign-data library, for the libraries' Lua fronts
    int foreignStore = 0;         // its own store into foreign data (p[i] = v), which vectors refuse
    int bufferMetatable = 0;      // every buffer's, which scripts never see (see lib_buffer.cpp)
    int debugNames = 0;           // weak-keyed: C closure -> light userdata (its debug name)
    int closedThreads = 0;        // weak-valued: light userdata (thread address) -> thread
    bool anyClosed = false;       // whether a thread was ever entered in closedThreads
    int trampolineFactory = 0;    // builds the Lua side of continuations
    int collector = 0;            // runs lua_gc, made in advance so collecting needs no memory
    int helpers = 0;              // the front end's helper table
    int stringMetatableView = 0;  // what getmetatable shows for strings
    int threadGlobalsMetatable = 0;
    // Weak-keyed: every table given to an object as its metatable -> kHoldersListed when each
    // object given it is in the holder list, kHoldersUnknown when some may not be (a userdata
    // type's metatable, which keeps its "__" keys in place should it become read-only).
    int usedMetatables = 0;
    // The holder list: a weak-valued array of the objects given a metatable, with its count and
    // upkeep (see api_readonly.cpp). Script setmetatable appends to it from Lua.
    int metatableHolders = 0;
    int refuseWrite = 0;  // the __newindex of every read-only table
    int readonlyIndexMaker = 0;  // makes the __index of a read-only table that had one (0: none)
    // Weak-keyed: every function scripts can name through the globals (the library functions and
    // what the embedding program put there) -> true. Introspection hands out no other function
    // of the layer or the VM (see revealableFunction).
    int publicFunctions = 0;
    // The vector type's id as every vector's object header carries it, and whether the header is
    // read directly (its layout was confirmed when the state was made) or istype is asked.
    uint16_t vectorTypeId = 0;
    bool vectorHeaderCheck = false;
    // 64-bit integers (see api_integer.cpp): their foreign-data type, its id as every integer's
    // header carries it, whether that header is read directly, and the weak-valued table that
    // keeps one object per value.
    int integerType = 0;
    int integerCache = 0;
    uint16_t integerTypeId = 0;
    bool integerHeaderCheck = false;
};
constexpr int kHoldersListed = 1;
constexpr int kHoldersUnknown = 2;

VmRecord& record(lua_State* L);
// A new table with room for size keys, weak as mode ("k", "v") says, kept in the registry:
// returns its reference.
int newWeakTable(lua_State* L, const char* mode, int size = 0);


// Calls the interrupt from a built-in that runs long in C.
void checkInterrupt(lua_State* L);
// Counts units of work (bytes copied or compared, class bytes scanned) that a built-in is about
// to do, and calls the interrupt once per 64 Ki units: a built-in checks the time budget in
// proportion to its work, not once per call.
void chargeWork(lua_State* L, size_t units);
// The bytes the state's owner lets it take beyond what it holds (SIZE_MAX without a limit).
size_t memoryLeft(lua_State* L);

// Counts a call from C into the VM for as long as it lives; raises "C stack overflow" when too
// many are nested. The count drops when the guard is destroyed, on errors too.
class CDepthGuard {
public:
    explicit CDepthGuard(lua_State* L);
    ~CDepthGuard();
    CDepthGuard(const CDepthGuard&) = delete;
    CDepthGuard& operator=(const CDepthGuard&) = delete;

private:
    VmRecord& rec_;
};

// lua_call under the depth guard.
void guardedCall(lua_State* L, int nargs, int nresults);

// Records that the suspended thread at threadIndex was closed: it counts as finished from now on.
void markClosed(lua_State* L, int threadIndex);

// luau_resume of a thread whose status the caller found suspended (lua_costatus): the bound on
// nested resumes still applies.
int resumeSuspended(lua_State* co, int nargs);
// Why a coroutine in this state (lua_costatus) cannot be resumed; null when it can.
const char* resumeRefusal(int costatus);

// Put by the C sides of a continuation before their results when they return without yielding.
extern char kNormalReturn;
// The chunk name of the Lua side of continuations; error locations look past its frames.
constexpr char kTrampolineChunk[] = "=[continuation]";
// The chunk names of pcall and xpcall, and of the front end's helpers written in Lua.
constexpr char kProtectedCallChunk[] = "=luau base";
constexpr char kHelpersChunk[] = "=luau helpers";

// The layer's userdata with their tag: a trailer after the block says which tag it carries.
void* newTagged(lua_State* L, size_t sz, int tag);
// The tag of the userdata at idx, or -1 when it is not one of ours.
int tagOf(lua_State* L, int idx);
void* toTagged(lua_State* L, int idx, int tag);
// Adds the destructor call to the metatable at idx unless it has one.
void addDestructorCall(lua_State* L, int idx);

// Read-only tables (api_readonly.cpp). Replaces the metatable on top, when it is a stand-in, with
// the read-only table it stands for, which is what getmetatable shows.
void replaceStandIn(lua_State* L);
// Whether the value at idx is a read-only table; its metatable is then left pushed.
bool readonlyMeta(lua_State* L, int idx);
// The numbered slots of a read-only table's metatable.
inline constexpr int kReadonlyStore = 1;         // the entries
inline constexpr int kReadonlyOldMeta = 2;       // the metatable the table had
inline constexpr int kReadonlyStandIn = 3;       // what objects get as their metatable in its place
inline constexpr int kReadonlyKeys = 4;          // the keys after the leading positions, in order
inline constexpr int kReadonlyLeading = 5;       // how many positions lead with keys 1, 2, ... (-1: none)
inline constexpr int kReadonlyLastPosition = 6;  // the position next returned last
inline constexpr int kReadonlyPositions = 7;     // each listed key's position, made on the first miss
// Looks the key (argument 2) up through the __index value on top of the stack, as the VM does:
// a function is called with self (argument 1) and the key, anything else is indexed.
int indexThrough(lua_State* L);
// __index of a read-only table whose old metatable had an __index: the store first.
int readonlyIndex(lua_State* L);
int readonlyIndexValue(lua_State* L);
// An object that had a metatable is left without one: it may be listed already when it gets one
// again.
void holderLeft(lua_State* L, int obj);

// The hidden store of a read-only table (pushed) when the table at idx is read-only; returns
// false (and pushes nothing) otherwise.
bool pushReadonlyStore(lua_State* L, int idx);
// "attempt to modify a readonly table", raised from a library function (no location).
[[noreturn]] void readonlyError(lua_State* L);
// table.freeze: lua_setreadonly that looks at the time budget while a large table moves.
void freezeTable(lua_State* L, int idx);
// Pops a table (or nil) and makes it the metatable of the value at objindex, as scripts do: an
// object gets the stand-in of a read-only table, and any other table is remembered as a metatable
// with the object as its holder.
void setScriptMetatable(lua_State* L, int objindex);
// The table on top as objects get it for their metatable: a read-only table's stand-in replaces
// it; any other table is remembered as one, with the value at objindex (a table or userdata that
// is about to get it) as its holder, or with holders not known when objindex is 0.
void toVmMetatable(lua_State* L, int objindex);
// Makes the table at idx read-only with every entry in its store: for tables scripts see but the
// VM never uses as a metatable (what getmetatable shows in place of the real one).
void makeView(lua_State* L, int idx);
// The C side of the front end's floor division helper.
int floorDivision(lua_State* L);
// a // b for the values at 1 and 2 where they are two vectors or a vector and a number: pushes
// the vector (what the vectors' __idiv gives) and returns true; false for other operands.
bool vectorFloorDivision(lua_State* L);
// The C side of vector + - * / for the values at 1 and 2: the vector result (by the VM's
// luaJIT_vectorarith, the arithmetic its interpreter does itself), else the other operand's
// metamethod, else Luau's error. Compiled code inlines the metamethods' Lua front instead.
int vectorAdd(lua_State* L);
int vectorSub(lua_State* L);
int vectorMul(lua_State* L);
int vectorDiv(lua_State* L);
// Whether fn is one of the layer's C functions that stand between a script and the function
// it reached (error locations look past them).
bool isPlumbing(lua_CFunction fn);

// Whether a Lua function with this source is one of the layer's own (fronts, continuations, the
// protected calls, the front end's helpers) rather than a script's.
bool isInternalSource(const char* source);
// Whether the function on top of L is a built-in: a C function or one of the layer's own Lua
// functions (fronts, continuations), which serve every script alike.
bool isBuiltinFunction(lua_State* L);
// Whether the function on top of L may be handed to a script that found it on the stack: a
// script's own function, or a function scripts can name through the globals. The layer's C
// functions, fronts, guards and the VM's raw functions are not.
bool revealableFunction(lua_State* L);
// Records every function that scripts can name through the globals (see revealableFunction):
// those in the globals and in the tables stored there. Called once the globals are complete.
void collectPublicFunctions(lua_State* L);
// The end of a state's set-up: takes out of the registry what only the set-up needed (the module
// tables, the VM's raw functions, the foreign-data library), so that no table of the state leads
// to them.
void sealSetup(lua_State* L);

// Registers a C function under a debug name and a table of them into the table on top.
void pushFunction(lua_State* L, lua_CFunction fn, const char* name);
// Gives a library function written in Lua (a front of a C function) the debug name that
// debug.info shows; name must outlive the state.
void nameLibraryFunction(lua_State* L, int idx, const char* name);
// The debug name of the function on top of L (left there), or null.
const char* debugNameOf(lua_State* L);
struct Function {
    const char* name;
    lua_CFunction fn;
};
void setFunctions(lua_State* L, const Function* functions);
// Gives the library table at idx's entries for functions that are now Lua fronts (not the C
// functions registered) the names of the built-ins they stand for.
void nameLuaFronts(lua_State* L, int idx, const Function* functions);
// Gives the library table at idx its C functions back where Lua fronts replaced them, each front
// the recorded form of its C function: the interpreter calls the C function, and a call that a
// trace records follows the front, which the compiler inlines.
void holdCFunctions(lua_State* L, int idx, const Function* functions);

// Registry key of the VM's own type function (which knows no vectors), kept by openBase.
constexpr char kVmTypeKey[] = "luau.vmtype";
// The VM's own getmetatable and its bit library (registry keys), for the libraries' Lua fronts.
constexpr char kVmGetmetatableKey[] = "luau.vmgetmetatable";
constexpr char kVmBitKey[] = "luau.vmbit";
// The VM's own next and its raw getmetatable (registry keys), for generalized iteration.
constexpr char kVmNextKey[] = "luau.vmnext";
constexpr char kVmRawMetatableKey[] = "luau.vmrawmeta";
// The libraries, each storing its table (or, for the base library, its functions) into the
// globals.
void openBase(lua_State* L);
void openCoroutine(lua_State* L);
void openString(lua_State* L);
void openTable(lua_State* L);
void openMath(lua_State* L);
void openBit32(lua_State* L);
void openUtf8(lua_State* L);
void openBuffer(lua_State* L);
void openOs(lua_State* L);
void openDebug(lua_State* L);
void openVector(lua_State* L);
// Metatables of the types that share one (nil, booleans, numbers, functions, threads) whose
// entries raise Luau's errors for operations those values do not support; scripts never see them.
void openTypeErrors(lua_State* L);
// An argument read as a C int, as the table library reads its positions: a number outside the
// int range (or NaN) reads as INT_MIN.
int intArgument(lua_State* L, int narg);
bool hasTypeMetatable(lua_State* L, int idx);
// What tostring shows for an object at address p: a keyed permutation of the address, the
// same for the object as long as it lives and different for every other live object, from
// which a script learns nothing of where the process keeps its memory.
uint64_t objectLabel(const void* p);
// The type name used in messages: the __type of a userdata's metatable when it has one.
const char* messageTypeName(lua_State* L, int idx);

// The VM reports a stack overflow without a location: when the value on top of L is that message,
// replaces it with one that names the script line of the innermost script frame at or below
// level (of thread `where`), as Luau's own message does.
void locateStackOverflow(lua_State* L, lua_State* where, int level);

// Foreign data (vectors and integers): what lua_type says for it, and where the object header in
// front of a foreign-data payload keeps the object's type byte and its foreign-data type id (the
// VM's 64-bit object layout; confirmed by setupVectors).
constexpr int kForeignData = 10;
constexpr std::ptrdiff_t kHeaderGcTypeOffset = -7;
constexpr std::ptrdiff_t kHeaderTypeIdOffset = -6;
constexpr unsigned char kForeignDataGcType = 10;

inline uint16_t headerTypeId(const unsigned char* payload) {
    uint16_t id = 0;
    std::memcpy(&id, payload + kHeaderTypeIdOffset, sizeof id);
    return id;
}

// Whether the foreign data at idx is of the type whose type object the registry keeps at
// typeRef, by the library's own test (see api_vector.cpp).
bool hasForeignType(lua_State* L, int idx, int typeRef);
// The fields of the vector at idx, or null when the value is not a vector.
const float* vectorAt(lua_State* L, int idx);

// Vector internals shared with the vector library. setupVectors makes the vector type of a new
// state; pushVectorType pushes that type (a callable that makes vectors), the VM's own type
// function and the foreign-data type test, for the library's Lua functions.
void setupVectors(lua_State* L);
void pushVectorType(lua_State* L);
// Pushes the VM's function that says whether the trace compiler is recording the running code
// (and that the recorder sees as true): a Lua front the compiler inlines asks it to leave the
// interpreter's work to its C function, which costs the interpreter less (fronts/README.md).
void pushCompilerRecording(lua_State* L);
// 64-bit integers, values of the VM's foreign-data type struct { int32_t : 32; int32_t : 32; }
// (no field a script could read or write) made only by pushInteger, one object per value, so that
// equal integers are the same table key and compare equal. setupIntegers makes the type of a new
// state with the foreign-data library at index `library` (from setupVectors).
void setupIntegers(lua_State* L, int library);
void pushInteger(lua_State* L, int64_t value);
// The name of the foreign data whose payload is at `payload` when it is a vector or an integer of
// L's state, else null: for the VM's own argument errors.
const char* foreignDataName(lua_State* L, const void* payload);
// Whether the value at idx is an integer; its value goes to *value when value is not null.
bool integerAt(lua_State* L, int idx, int64_t* value);
void openInteger(lua_State* L);
// Fills the table on top with metamethods that raise Luau's errors for indexing, calls,
// concatenation, arithmetic and comparison, for a type that supports none of them.
void setUnsupportedOperations(lua_State* L);

// Makes what read-only tables share: the holder list of metatables (VmRecord::metatableHolders)
// and the function that refuses writes.
void installReadonlyTables(lua_State* L);
// For the Lua side of the holder list: compacts it dropping repeats; makes an empty array for it
// with room for n (argument 1).
int compactHolderRepeats(lua_State* L);
int newHolderArray(lua_State* L);
// The count at which the holder list is first compacted, and below which it never goes.
constexpr int kMinHolderLimit = 256;

// Converts a number to a 32-bit unsigned integer modulo 2^32 (NaN and infinities give 0).
uint32_t toUint32(double d);

// Adds the number or string on top of the stack (popped) to b, numbers written as scripts see
// them (luaL_addvalue would use the VM's format).
void addValueText(lua_State* L, luaL_Buffer* b);

// Positions and counts of the libraries, wide enough to go past either end of any string.
using i64 = long long;

// A position argument into a text of len bytes: negative counts from the end (-1 is the last
// byte); the result may lie outside the text.
inline i64 relativePosition(i64 pos, size_t len) {
    if (pos >= 0) return pos;
    if (-pos > i64(len)) return 0;
    return i64(len) + pos + 1;
}

}  // namespace orvane::luau::detail
