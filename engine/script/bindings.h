#pragma once
// The engine API seen by scripts: instances, signals and connections as tagged userdata, the
// engine's value types, the globals, and the conversions between Luau values and Values.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/instance.h"
#include "engine/core/signal.h"
#include "engine/core/value.h"
#include "engine/script/luau/luau_api.h"
#include "engine/script/runtime_state.h"

namespace orvane {

// The userdata tags of the engine API. Each selects a locked metatable; the first three carry a
// destructor.
enum class UserdataTag : int {
    Instance = 1,
    Signal = 2,
    Connection = 3,
    Color3 = 4,
    Vector2 = 5,
    UDim2 = 6,
    UDim = 7,
};

// Payload of a Signal userdata: an event of an instance, or the change of one of its properties.
struct ScriptSignal {
    InstancePtr owner;       // keeps the instance, and so its Signal, alive
    Signal* signal = nullptr;
    std::string name;        // the event name, or the property name and "Changed"
    std::string property;    // for a property-changed signal: the property a Changed must carry
};

namespace detail {

// Installs the instance cache, the method table, the metatables and the globals.
void openApi(lua_State* L, RuntimeState& runtime);

// The unique userdata of the instance (nil for an empty pointer).
void pushInstance(lua_State* L, const InstancePtr& instance);
void pushSignal(lua_State* L, InstancePtr owner, Signal& signal, std::string name, std::string property);
// Pushes the engine method named key when the instance's class has one; false otherwise.
bool pushMethod(lua_State* L, const Instance& instance, std::string_view key);
// Connects the engine signal to the script: each firing queues the handler (or resumes the
// waiting thread) on the runtime's deferred queue.
ConnectionPtr listen(RuntimeState& runtime, const ScriptSignal& signal, LuaRefPtr handler, LuaRefPtr thread,
                     bool once);

// The payload of the userdata at index when it carries tag, else null.
template <typename T>
T* toTagged(lua_State* L, int index, UserdataTag tag) {
    return static_cast<T*>(lua_touserdatatagged(L, index, static_cast<int>(tag)));
}
// Pushes a new userdata of tag, with the tag's metatable, holding value.
template <typename T>
void pushTagged(lua_State* L, UserdataTag tag, T value) {
    void* block = lua_newuserdatataggedwithmetatable(L, sizeof(T), static_cast<int>(tag));
    new (block) T(std::move(value));
}

// A string argument (a number is taken as its text), or Luau's argument error.
std::string_view checkString(lua_State* L, int index);
// Checked arguments: the payload, or Luau's argument type error naming the type.
Instance& checkInstance(lua_State* L, int index);
ScriptSignal& checkSignal(lua_State* L, int index);
ConnectionPtr& checkConnection(lua_State* L, int index);
// The instance at index, or null when the value is not an Instance.
Instance* toInstance(lua_State* L, int index);

// Value conversions.
void pushValue(lua_State* L, const Value& value);
// Converts the value at index to exactly that kind (nil clears an instance reference); false when
// it does not fit.
bool toValue(lua_State* L, int index, ValueKind kind, Value& out);
// The script type name of any value ("Instance", "Vector3", "Color3", "number", ...).
std::string typeName(lua_State* L, int index);
// "nil", "boolean", "number", "string", "Vector3", "Color3", "Instance", "table", "Vector2",
// "UDim2"; "?" for anything else.
inline const char* kindName(ValueKind kind) { return valueKindName(kind); }

// Remote-event marshalling. Every entry and every string byte that marshalling visits is counted,
// so a table that refers to the same table (or string) many times cannot expand without bound:
// one argument's tables may hold at most 16384 entries in all (the most a receiver accepts), and
// one call's strings at most the script memory limit in bytes.
struct MarshalBudget {
    static constexpr std::uint64_t kEntriesPerArgument = 16384;
    std::uint64_t entriesLeft = kEntriesPerArgument;
    std::uint64_t stringBytesLeft = 0;
};
bool marshalValue(lua_State* L, int index, Value& out, int depth, std::string& error, MarshalBudget& budget);
// Every value from firstIndex to the top, or the error "argument %d: %s" raised in the script.
ValueList marshalArguments(lua_State* L, int firstIndex);

// Pieces of openApi: the method table, the metatables of the value types (tags 4 to 7 and the
// vector type), and the globals.
void openMethods(lua_State* L, RuntimeState& runtime);
void openValueTypeMetatables(lua_State* L);
void openGlobals(lua_State* L, RuntimeState& runtime);
// Instance.new (className, parent).
int instanceNew(lua_State* L);

// Gives the metatable on top of the stack its __type and the locked __metatable, makes it
// read-only and registers it (popped) for the tag.
void registerMetatable(lua_State* L, UserdataTag tag, const char* typeName);
// A C function under its debug name.
void pushFunction(lua_State* L, int (*fn)(lua_State*), const char* name);
// Stores each function, under its name as key and debug name, into the table on top.
struct NamedFunction {
    const char* name;
    int (*fn)(lua_State*);
};
void setFunctions(lua_State* L, std::initializer_list<NamedFunction> functions);

// Raises text in the script with Luau's location prefix.
[[noreturn]] void raise(lua_State* L, const std::string& text);

}  // namespace detail
}  // namespace orvane
