#pragma once
// The Luau C API on LuaJIT.
//
// Everything the engine does with the script VM goes through this header: the plain Lua 5.1 calls
// of <lua.h> and <lauxlib.h> that behave as Luau's do, plus the Luau calls below. The trace compiler
// is on: compiled code looks at the hook mask at every trace entry and loop iteration (the build's
// LUAJIT_ENABLE_CHECKHOOK), so the watchdog's interrupt stops it as it stops the interpreter;
// ORVANE_SCRIPT_JIT=0 keeps it off.
//
// Naming. A Luau call whose name LuaJIT does not use keeps Luau's name (lua_newuserdatatagged,
// luaL_sandbox, lua_clock, ...). Where LuaJIT already has a symbol of that name with another
// signature or behaviour, ours spells "luau" in place of "lua":
//
//   Luau name            ours                 why
//   lua_newstate         luau_newstate        the state needs our per-state record (callbacks, tags)
//   lua_close            luau_close           frees that record after closing
//   lua_resume           luau_resume          Luau's (L, from, nargs); dead and closed threads refused
//   lua_type/typename    luau_type/typename   vectors are foreign data, buffers userdata to LuaJIT
//   lua_setmetatable     luau_setmetatable    vectors share one type metatable; read-only tables
//   lua_getmetatable     luau_getmetatable    the same, read side
//   lua_next             luau_next            also walks the entries of read-only tables
//   lua_rawget(i)        luau_rawget(i)       the same
//   lua_gc               luau_gc              full collections and steps run protected
//   luaL_openlibs        luauL_openlibs       opens the Luau library surface, never ffi, jit, io, ...
//   luaL_error           luauL_error          printf formats; the location looks past the layer
//   luaL_argerror etc.   luauL_argerror etc.  Luau's messages ("invalid argument #1 to 'f' (...)")
//   luaL_typename        luauL_typename       "vector", "buffer" and "integer"
//   luaL_getmetafield    luauL_getmetafield   vectors and read-only tables
//
// lua_pushcfunction is Luau's three-argument macro only through lua_pushcclosurek; LuaJIT's
// two-argument macro stays as it is. LuaJIT's own luaL_error stays usable but formats only %s %d
// %f %p %c %% (no width or precision), and raised from a vector's __index function it reports no
// location: prefer luauL_error.
//
// The VM makes proper tail calls and Luau does not: the front end writes a script's "return f()"
// so that f runs below its caller, as in Luau (levels in debug.info and error locations count as
// there, and endless recursion ends in "stack overflow"). The VM's stack overflow message carries
// no location; pcall and luau_resume add the script line while the frames are still there.
//
// Limits of the emulation:
// - A read-only table holds no entries of its own: they move to a hidden store that reads fall
//   through to, so that every write reaches its __newindex and is refused with "attempt to modify
//   a readonly table". The VM's raw reads (lua_rawget, lua_rawgeti, lua_next, lua_objlen) see it
//   empty: read such tables from C with luau_next / luau_rawget / luau_rawgeti / luau_objlen. The
//   length operator reads the store through the table's own __len (or calls the __len it had).
// - An object whose metatable is a read-only table gets a stand-in holding copies of its "__" keys
//   (the VM reads metamethods raw); getmetatable and luau_getmetatable show the table itself.
//   Objects that already used a table as their metatable when it became read-only (given through
//   setmetatable, table.clone or luau_setmetatable) move to its stand-in then. A table given to
//   lua_setuserdatametatable (whose objects are not known one by one) keeps its "__" keys in
//   place: assigning to an existing "__" key of such a table still succeeds. An object given a metatable with the VM's own lua_setmetatable is not known
//   either: make such tables read-only first.
// - luau_next walks a read-only table in the order the table had when it became read-only (a
//   traversal begun before goes on where it was); a key that is not the one it returned last may
//   make it build a key-to-position map (memory) once.
// - A vector is an immutable object of the VM's foreign-data type struct { const float x, y, z; }
//   (its library is not reachable from scripts, and no other foreign data but integers is); ==
//   compares by value (as do rawequal and luau_rawequal), but two equal vectors are different
//   table keys. Writes to any of its fields are refused with Luau's message.
// - A 64-bit integer is an immutable object of the VM's foreign-data type with no readable
//   field; one object stands for each value (so == and table keys go by value) for as long as any
//   is referenced: a weak table drops an integer key or value that nothing else holds, where in
//   Luau integers are plain values that weak tables keep.
// - Numbers joined with the concatenation operator are written by the VM ("%.14g"); tostring,
//   print, string.format and table.concat write them as Luau does.
// - The built-ins kept from the VM (math, string.byte/char/len/lower/reverse/sub/upper, select,
//   tonumber, assert, error, pcall, xpcall, coroutine.create/yield/running/isyieldable) word their
//   argument errors as the VM does: "bad argument #1 to 'sub' (...)".

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstddef>
#include <cstdint>

// ---- Types and constants -------------------------------------------------------------------

// luau_type values beyond LuaJIT's own types.
#define LUA_TVECTOR (LUA_TTHREAD + 1)
#define LUA_TBUFFER (LUA_TTHREAD + 2)
#define LUA_TINTEGER (LUA_TTHREAD + 3)

// Userdata tags 0 .. LUA_UTAG_LIMIT-1 are the engine's; tag 0 is "untagged".
#define LUA_UTAG_LIMIT 128

// lua_costatus results.
enum lua_CoStatus {
    LUA_CORUN = 0,  // running
    LUA_COSUS = 1,  // suspended (yielded, or not started yet)
    LUA_CONOR = 2,  // normal: it resumed another coroutine
    LUA_COFIN = 3,  // finished, or closed
    LUA_COERR = 4,  // ended in an error
};

using lua_Destructor = void (*)(lua_State* L, void* userdata);
using lua_Continuation = int (*)(lua_State* L, int status);

// The callbacks record of a state (one per state, shared by its threads).
struct lua_Callbacks {
    void* userdata;  // free for the owner of the state
    // Called at safepoints with gc < 0 (here: every few hundred instructions, and from the
    // built-ins that can run long in C). Raising an error stops the running code; once it has
    // raised, it is called before every instruction until it returns normally again, so a pcall
    // in a loop cannot swallow the stop.
    void (*interrupt)(lua_State* L, int gc);
};

// ---- State ------------------------------------------------------------------------------------

// A new state using the allocation function f (Lua 5.1's lua_Alloc contract) with user data ud.
// Nothing is opened; the interrupt is asked every few hundred instructions. Null on failure.
lua_State* luau_newstate(lua_Alloc f, void* ud);
// How many more bytes the allocator's owner lets the state take, given the allocator's user data;
// asked for memory held outside the state, such as the front end's trees while loadstring
// compiles. Without one there is no such limit.
typedef size_t (*luau_MemoryLeft)(void* ud);
void luau_setmemoryleft(lua_State* L, luau_MemoryLeft memoryLeft);
// Closes the state (running the destructors of every remaining userdata) and frees its record.
void luau_close(lua_State* L);

lua_Callbacks* lua_callbacks(lua_State* L);

// Seconds from an arbitrary fixed point, monotonic, high resolution.
double lua_clock();

// When running code asks the interrupt. Asking every few hundred instructions (the default,
// at = 0) costs every instruction a little; an owner whose interrupt only acts from a known
// time on (a time budget) names that time instead, as a lua_clock value: until then, running
// code asks only from the built-ins that run long; from then on (a timer on the calling thread
// notices within a millisecond or so) it asks every few hundred instructions again. HUGE_VAL:
// code never asks, only the built-ins do. Where no timer can be had, the default applies.
void luau_setinterruptat(lua_State* L, double at);

// How many runs make a loop or a function hot, and how many exits from compiled code make a
// side trace (the compiler's defaults: 56 and 10). Tests lower both so that short programs run
// compiled; the engine keeps the defaults. 0 keeps the compiler off: every function of the
// state runs interpreted (the budget stops it as it stops compiled code).
void luau_setcompilerhotness(lua_State* L, int runs);

// The VM's trace compiler runs the hot code of a state's scripts once its time budget is watched
// (see luau_setinterruptat), unless the process runs with ORVANE_SCRIPT_JIT=0 in its
// environment: then every state made from then on runs its scripts interpreted. An operator's
// switch, should compiled code ever misbehave.
int luau_compilerswitchedoff();
// Whether the trace compiler was ever turned on for the state.
int luau_compilerused(lua_State* L);

// Whether a frame whose lua_Debug source is source belongs to the libraries' own Lua code (which
// messages naming the script's line look past), not to a script.
int luau_islibrarysource(const char* source);

// Opens the Luau library surface and the engine's print. Raises on out of memory.
void luauL_openlibs(lua_State* L);

// Makes the globals and every table stored in them read-only. Call once, after the libraries and
// anything else shared are installed.
void luaL_sandbox(lua_State* L);
// Gives thread L a private global table whose reads fall through to the shared read-only globals.
void luaL_sandboxthread(lua_State* L);

// Resumes co with the nargs values on its stack; from is the thread doing the resume (may be
// null). Returns LUA_OK (finished: results on co's stack), LUA_YIELD, or an error status with the
// error object on top of co. Finished, failed and closed threads are refused with an error status.
int luau_resume(lua_State* co, lua_State* from, int nargs);
int lua_costatus(lua_State* L, lua_State* co);
// lua_isyieldable and lua_yield are LuaJIT's and behave as Luau's.

// lua_gc with collections and steps run under protection (a failing finalizer cannot escape).
int luau_gc(lua_State* L, int what, int data);

int lua_absindex(lua_State* L, int idx);
// Makes room for sz more stack slots or raises "stack overflow".
void lua_rawcheckstack(lua_State* L, int sz);

// ---- Compiling and loading ----------------------------------------------------------------------

struct lua_CompileOptions;  // accepted for Luau's signature; the defaults always apply

// Compiles Luau source. The result, allocated with malloc (free it with free), is what luau_load
// takes; a compile error is encoded in it and reported by luau_load. *outsize receives its size.
char* luau_compile(const char* source, size_t size, lua_CompileOptions* options, size_t* outsize);
// Loads a luau_compile result as a function onto L's stack and returns 0; on failure pushes the
// message ("chunkname:line: message") and returns non-zero. chunkname follows Lua's convention
// ("=name" is used verbatim). env 0 gives the function L's globals; otherwise the table at env.
int luau_load(lua_State* L, const char* chunkname, const char* data, size_t size, int env);

// ---- Functions ----------------------------------------------------------------------------------

// Pushes a C closure with nup upvalues taken from the stack. debugname (a string that outlives
// the state) names it in argument errors. A non-null cont is its continuation: when fn returns
// lua_yield(L, n), the next resume calls cont(L, LUA_OK) with exactly the resumed values on the
// stack, and what cont returns is the call's result (cont may yield again the same way). The
// continuation sees copies of the closure's upvalues.
void lua_pushcclosurek(lua_State* L, lua_CFunction fn, const char* debugname, int nup, lua_Continuation cont);

// ---- Registry references ---------------------------------------------------------------------

// Pins the value at idx (left on the stack) and returns its reference; LUA_REFNIL for nil.
int lua_ref(lua_State* L, int idx);
void lua_unref(lua_State* L, int ref);
inline void lua_getref(lua_State* L, int ref) { lua_rawgeti(L, LUA_REGISTRYINDEX, ref); }

// ---- Userdata -----------------------------------------------------------------------------------

// A userdata of sz bytes with tag (0 .. LUA_UTAG_LIMIT-1), without a metatable.
void* lua_newuserdatatagged(lua_State* L, size_t sz, int tag);
// The same with the metatable registered for the tag (none when nothing is registered).
void* lua_newuserdatataggedwithmetatable(lua_State* L, size_t sz, int tag);
// The block of the userdata at idx when it carries tag, else null.
void* lua_touserdatatagged(lua_State* L, int idx, int tag);
// The tag of the userdata at idx (0 for untagged), -1 when the value is not a tagged userdata.
int lua_userdatatag(lua_State* L, int idx);
// Registers the metatable on top of the stack (popped) for tag; set once per tag.
void lua_setuserdatametatable(lua_State* L, int tag);
void lua_getuserdatametatable(lua_State* L, int tag);
// Registers the destructor run when a userdata of tag is collected or the state closes.
void lua_setuserdatadtor(lua_State* L, int tag, lua_Destructor dtor);
lua_Destructor lua_getuserdatadtor(lua_State* L, int tag);

// ---- Vectors ------------------------------------------------------------------------------------

void lua_pushvector(lua_State* L, float x, float y, float z);
// The three components of the vector at idx, or null.
const float* lua_tovector(lua_State* L, int idx);
int lua_isvector(lua_State* L, int idx);

// ---- 64-bit integers -----------------------------------------------------------------------------

void luau_pushinteger64(lua_State* L, int64_t value);
// Whether the value at idx is an integer (not a number); its value goes to *value when not null.
int luau_tointeger64(lua_State* L, int idx, int64_t* value);

// ---- Types, metatables and read-only tables --------------------------------------------------

int luau_type(lua_State* L, int idx);
const char* luau_typename(lua_State* L, int tp);
// Pops a table (or nil) and makes it the metatable of the value at objindex. For a vector it
// becomes the metatable of every vector: its fields serve keys other than x, y and z, while the
// arithmetic stays built in. Raises for a read-only table.
int luau_setmetatable(lua_State* L, int objindex);
// Pushes the metatable of the value at objindex (as set, for read-only tables and vectors) and
// returns 1, or pushes nothing and returns 0.
int luau_getmetatable(lua_State* L, int objindex);
int luau_rawequal(lua_State* L, int idx1, int idx2);

void lua_setreadonly(lua_State* L, int idx, int enabled);
int lua_getreadonly(lua_State* L, int idx);
// lua_next, lua_rawget, lua_rawgeti and lua_objlen that also see the entries of read-only tables.
int luau_next(lua_State* L, int idx);
size_t luau_objlen(lua_State* L, int idx);
void luau_rawget(lua_State* L, int idx);
void luau_rawgeti(lua_State* L, int idx, int n);

// ---- Auxiliary library with Luau's messages ----------------------------------------------------

[[noreturn]] void luauL_error(lua_State* L, const char* format, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void luauL_argerror(lua_State* L, int narg, const char* extramsg);
[[noreturn]] void luaL_typeerror(lua_State* L, int narg, const char* tname);
const char* luauL_checklstring(lua_State* L, int narg, size_t* len);
const char* luauL_optlstring(lua_State* L, int narg, const char* def, size_t* len);
double luauL_checknumber(lua_State* L, int narg);
double luauL_optnumber(lua_State* L, int narg, double def);
// Integers truncate toward zero; numbers beyond the int range saturate, NaN gives 0.
int luauL_checkinteger(lua_State* L, int narg);
int luauL_optinteger(lua_State* L, int narg, int def);
int luaL_checkboolean(lua_State* L, int narg);
int luaL_optboolean(lua_State* L, int narg, int def);
void luauL_checktype(lua_State* L, int narg, int t);
void luauL_checkany(lua_State* L, int narg);
const float* luaL_checkvector(lua_State* L, int narg);
const float* luaL_optvector(lua_State* L, int narg, const float* def);
const char* luauL_typename(lua_State* L, int idx);
// Pushes field e of the metatable of the value at obj and returns 1, or pushes nothing and
// returns 0.
int luauL_getmetafield(lua_State* L, int obj, const char* e);
// Converts any value to text as tostring does (honouring __tostring), pushes it and returns it.
const char* luaL_tolstring(lua_State* L, int idx, size_t* len);

#define luauL_checkstring(L, n) (luauL_checklstring(L, (n), nullptr))
#define luauL_optstring(L, n, d) (luauL_optlstring(L, (n), (d), nullptr))
#define luauL_argcheck(L, cond, narg, extramsg) ((void)((cond) ? (void)0 : luauL_argerror(L, (narg), (extramsg))))
