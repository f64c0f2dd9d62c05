// Instances, signals and connections as scripts see them: one userdata per live instance (kept
// unique by a weak-valued cache), property reads and writes through the class descriptors, events
// as Signals whose handlers run from the runtime's deferred queue, and Instance.new.

#include <fmt/format.h>

#include "engine/core/reflection.h"
#include "engine/script/bindings.h"

namespace orvane::detail {
namespace {

// Script access enters through metamethods that first turn a stack slot into a checked C++
// reference, then look the key up in the class descriptor and push the result. Each userdata block
// holds a C++ object, chosen by its tag, whose destructor the VM runs on collection. Connecting or
// waiting on a signal ends in listen, whose callback does not run script code itself but queues a
// task record on the runtime. The runtime state shared by these functions carries the instance
// cache, the connection count and the limits. openApi must run before the first instance is
// pushed, because pushInstance reads the cache reference it sets up.
constexpr int tagOf(UserdataTag tag) { return static_cast<int>(tag); }

template <typename T>
void destroyPayload(lua_State*, void* block) {
    // Runs the destructor without freeing: the block's memory belongs to the VM, which calls this
    // when it collects the userdata.
    static_cast<T*>(block)->~T();
}

[[noreturn]] void notAMember(lua_State* L, std::string_view key, const Instance& instance) {
    raise(L, fmt::format("{} is not a valid member of {} \"{}\"", key, instance.className(), instance.fullName()));
}

// ---- Instance ----

int instanceIndex(lua_State* L) {
    Instance& self = checkInstance(L, 1);
    const std::string_view key = checkString(L, 2);
    const ClassDescriptor& cls = self.classDescriptor();
    // A property shadows an event, an event a method, a method a child; a property hidden from
    // scripts counts as absent.
    const PropertyDescriptor* property = cls.findProperty(key);
    if (property != nullptr && property->scriptReadable) {
        pushValue(L, property->get(self));
        return 1;
    }
    if (const EventDescriptor* event = cls.findEvent(key)) {
        // The empty last argument means no property filter, so listen forwards each firing with
        // its arguments.
        pushSignal(L, self.shared_from_this(), event->signal(self), std::string(key), {});
        return 1;
    }
    if (pushMethod(L, self, key)) return 1;
    if (InstancePtr child = self.findFirstChild(key)) {
        pushInstance(L, child);
        return 1;
    }
    notAMember(L, key, self);
}

int instanceNewIndex(lua_State* L) {
    Instance& self = checkInstance(L, 1);
    const std::string_view key = checkString(L, 2);
    const PropertyDescriptor* property = self.classDescriptor().findProperty(key);
    // Writes reach properties alone, with no fallback to events, methods or children. A property
    // hidden from reading is reported as absent even if it has a setter.
    if (property == nullptr || !property->scriptReadable) notAMember(L, key, self);
    if (property->set == nullptr || !property->scriptWritable) {
        raise(L, fmt::format("Unable to assign property {}. Property is read only", key));
    }
    Value value;
    if (!toValue(L, 3, property->kind, value)) {
        raise(L, fmt::format("Unable to assign property {}. {} expected, got {}", key, kindName(property->kind),
                             typeName(L, 3)));
    }
    // Points into value, so value must stay unchanged until the assignment is settled; it is null
    // for other kinds, which skip the size limit and the charge.
    const auto* text = std::get_if<std::string>(&value);
    if (text != nullptr) {
        RuntimeState& runtime = stateOf(L);
        const std::uint64_t maxBytes = runtime.vm.limits.maxStringBytes;
        if (text->size() > maxBytes) {
            raise(L, fmt::format("Unable to assign property {}. Strings can be at most {} bytes", key, maxBytes));
        }
        // Charged before it is stored; a refused assignment leaves the old charge as it was.
        if (!runtime.chargeString(L, self, property, text->size())) {
            raise(L, fmt::format("Unable to assign property {}. Not enough memory: scripts may hold at most {} bytes",
                                 key, runtime.vm.limits.memoryBytes));
        }
    }
    const std::string error = property->set(self, value);
    if (!error.empty()) {
        if (text != nullptr) {
            // The setter refused after the new size was charged, so the charge is set again from
            // what the property holds now. With 10 bytes stored and 100 refused, the charge goes
            // to 100 and then back to 10.
            const Value kept = property->get(self);
            const auto* keptText = std::get_if<std::string>(&kept);
            stateOf(L).chargeString(L, self, property, keptText != nullptr ? keptText->size() : 0);
        }
        raise(L, error);
    }
    return 0;
}

int instanceToString(lua_State* L) {
    const std::string& name = checkInstance(L, 1).name();
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

// ---- Signal ----

// Connections live outside the script heap: their number has a bound of its own.
void checkConnectionRoom(lua_State* L, RuntimeState& runtime) {
    // Must run before listen, which raises the count by one: at one below the limit a connection
    // still succeeds, at the limit it is refused.
    if (runtime.liveConnections >= kMaxScriptConnections) {
        raise(L, fmt::format("Too many connections: scripts can have at most {} at once", kMaxScriptConnections));
    }
}

int signalConnectWith(lua_State* L, bool once) {
    ScriptSignal& signal = checkSignal(L, 1);
    // A table with a __call metamethod is refused too, since the test is on the type itself.
    luauL_checktype(L, 2, LUA_TFUNCTION);
    RuntimeState& runtime = stateOf(L);
    checkConnectionRoom(L, runtime);
    LuaRefPtr handler = runtime.ref(L, 2);
    pushTagged(L, UserdataTag::Connection, listen(runtime, signal, std::move(handler), nullptr, once));
    return 1;
}

int signalConnect(lua_State* L) { return signalConnectWith(L, false); }
int signalOnce(lua_State* L) { return signalConnectWith(L, true); }

int signalWait(lua_State* L) {
    ScriptSignal& signal = checkSignal(L, 1);
    // Tested before anything is connected; otherwise the error would leave behind a connection
    // that later queues a thread which never went to sleep.
    if (!lua_isyieldable(L)) raise(L, "Signal:Wait cannot yield here");
    RuntimeState& runtime = stateOf(L);
    checkConnectionRoom(L, runtime);
    lua_pushthread(L);
    LuaRefPtr thread = runtime.ref(L, -1);
    lua_pop(L, 1);
    // No handler, just the thread, and once is true: the first matching firing disconnects and
    // queues this thread.
    listen(runtime, signal, nullptr, std::move(thread), true);
    return lua_yield(L, 0);
}

int signalToString(lua_State* L) {
    const std::string text = "Signal " + checkSignal(L, 1).name;
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// ---- Connection ----

int connectionDisconnect(lua_State* L) {
    checkConnection(L, 1)->disconnect();
    return 0;
}

int connectionIndex(lua_State* L) {
    const ConnectionPtr& connection = checkConnection(L, 1);
    const std::string_view key = checkString(L, 2);
    if (key == "Connected") {
        lua_pushboolean(L, connection->connected);
    } else if (key == "Disconnect") {
        // Makes a new closure at each read, so two reads of Disconnect do not compare equal.
        pushFunction(L, connectionDisconnect, "Disconnect");
    } else {
        raise(L, fmt::format("{} is not a valid member of Connection", key));
    }
    return 1;
}

void openInstanceCache(lua_State* L, RuntimeState& runtime) {
    lua_createtable(L, 0, 0);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    luau_setmetatable(L, -2);
    // The registry reference keeps the table itself alive, while its weak values still let unused
    // userdata be collected. lua_ref leaves the table on the stack, hence the pop.
    runtime.instanceCacheRef = lua_ref(L, -1);
    lua_pop(L, 1);
}

void openInstanceMetatables(lua_State* L) {
    // The size hints count the two fields registerMetatable adds: three functions here plus __type
    // and __metatable make 5.
    lua_createtable(L, 0, 5);
    setFunctions(L, {{"__index", instanceIndex}, {"__newindex", instanceNewIndex}, {"__tostring", instanceToString}});
    registerMetatable(L, UserdataTag::Instance, "Instance");

    lua_createtable(L, 0, 4);
    lua_createtable(L, 0, 3);
    setFunctions(L, {{"Connect", signalConnect}, {"Once", signalOnce}, {"Wait", signalWait}});
    // Frozen on its own, because registerMetatable makes just the outer metatable read-only, not
    // the tables inside it.
    lua_setreadonly(L, -1, 1);
    lua_setfield(L, -2, "__index");
    setFunctions(L, {{"__tostring", signalToString}});
    registerMetatable(L, UserdataTag::Signal, "Signal");

    lua_createtable(L, 0, 3);
    setFunctions(L, {{"__index", connectionIndex}});
    registerMetatable(L, UserdataTag::Connection, "Connection");

    // Without these the shared pointers inside the userdata would never be released, and their
    // instances and connections would outlive collection.
    lua_setuserdatadtor(L, tagOf(UserdataTag::Instance), destroyPayload<InstancePtr>);
    lua_setuserdatadtor(L, tagOf(UserdataTag::Signal), destroyPayload<ScriptSignal>);
    lua_setuserdatadtor(L, tagOf(UserdataTag::Connection), destroyPayload<ConnectionPtr>);
}

}  // namespace

// Does not return, and callers rely on that when they use a pointer right after testing it. The
// text goes through "%s" so that a percent sign in an instance name is not read as a format.
// luauL_error formats into 2048 bytes, so at most 2047 bytes of text survive, and a zero byte ends
// it earlier.
void raise(lua_State* L, const std::string& text) { luauL_error(L, "%s", text.c_str()); }

// The name is kept as a bare pointer for argument errors such as "invalid argument #1 to
// 'Connect'", so it must outlive the function; string literals do.
void pushFunction(lua_State* L, int (*fn)(lua_State*), const char* name) { lua_pushcclosurek(L, fn, name, 0, nullptr); }

void setFunctions(lua_State* L, std::initializer_list<NamedFunction> functions) {
    for (const NamedFunction& function : functions) {
        pushFunction(L, function.fn, function.name);
        lua_setfield(L, -2, function.name);
    }
}

// Expects the metatable on top of the stack and takes it off. The fields must be set before it
// turns read-only. Type errors read __type, giving "Instance expected, got Signal", and
// getmetatable in scripts returns the __metatable text.
void registerMetatable(lua_State* L, UserdataTag tag, const char* typeName) {
    lua_pushstring(L, typeName);
    lua_setfield(L, -2, "__type");
    lua_pushliteral(L, "The metatable is locked");
    lua_setfield(L, -2, "__metatable");
    lua_setreadonly(L, -1, 1);
    lua_setuserdatametatable(L, tagOf(tag));
}

// A number is accepted and replaced in its stack slot by its text, so the key 5 is looked up as
// "5". The view points into the Lua string and is valid while that string stays reachable.
std::string_view checkString(lua_State* L, int index) {
    std::size_t len = 0;
    const char* text = luauL_checklstring(L, index, &len);
    return {text, len};
}

Instance* toInstance(lua_State* L, int index) {
    auto* payload = toTagged<InstancePtr>(L, index, UserdataTag::Instance);
    return payload != nullptr ? payload->get() : nullptr;
}

Instance& checkInstance(lua_State* L, int index) {
    Instance* instance = toInstance(L, index);
    if (instance == nullptr) luaL_typeerror(L, index, "Instance");
    return *instance;
}

ScriptSignal& checkSignal(lua_State* L, int index) {
    auto* signal = toTagged<ScriptSignal>(L, index, UserdataTag::Signal);
    if (signal == nullptr) luaL_typeerror(L, index, "Signal");
    return *signal;
}

// The reference points into the userdata block, so it holds as long as the userdata is kept alive,
// here by its stack slot.
ConnectionPtr& checkConnection(lua_State* L, int index) {
    auto* connection = toTagged<ConnectionPtr>(L, index, UserdataTag::Connection);
    if (connection == nullptr) luaL_typeerror(L, index, "Connection");
    return *connection;
}

void pushInstance(lua_State* L, const InstancePtr& instance) {
    if (!instance) {
        lua_pushnil(L);
        return;
    }
    lua_rawcheckstack(L, 3);
    lua_rawgeti(L, LUA_REGISTRYINDEX, stateOf(L).instanceCacheRef);
    // The address is a sound key because the cached userdata owns a reference to the instance:
    // while the entry lives, no other instance can get that address.
    lua_pushlightuserdata(L, instance.get());
    lua_rawget(L, -2);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        pushTagged(L, UserdataTag::Instance, instance);
        lua_pushlightuserdata(L, instance.get());
        lua_pushvalue(L, -2);
        // The stack is cache, userdata, key, userdata copy, which puts the cache at -4. Storing
        // the copy makes later pushes return the same userdata, so equality and table keys work in
        // scripts.
        lua_rawset(L, -4);
    }
    lua_remove(L, -2);
}

void pushSignal(lua_State* L, InstancePtr owner, Signal& signal, std::string name, std::string property) {
    // The owner is stored beside the raw signal pointer so that the instance lives at least as
    // long as the script's Signal value.
    pushTagged(L, UserdataTag::Signal, ScriptSignal{std::move(owner), &signal, std::move(name), std::move(property)});
}

ConnectionPtr listen(RuntimeState& runtime, const ScriptSignal& signal, LuaRefPtr handler, LuaRefPtr thread,
                     bool once) {
    // The callback needs its own connection, which exists only once connect returns, so it shares
    // this slot that is filled afterwards. The slot is weak so that the callback does not keep its
    // connection alive.
    auto self = std::make_shared<std::weak_ptr<Connection>>();
    // Counts the connection while its callback lives (until the signal lets go of it).
    struct Counted {
        // Held through a shared pointer, so copies of the callback count as one connection. The
        // runtime is held weakly: if it is gone first, there is no count left to lower.
        explicit Counted(RuntimeState& runtime) : runtime(runtime.weak_from_this()) { ++runtime.liveConnections; }
        ~Counted() {
            if (const auto state = runtime.lock()) --state->liveConnections;
        }
        std::weak_ptr<RuntimeState> runtime;
    };
    auto callback = [runtime = runtime.weak_from_this(), handler = std::move(handler), thread = std::move(thread),
                     property = signal.property, once, self,
                     counted = std::make_shared<Counted>(runtime)](const ValueList& args) {
        const std::shared_ptr<RuntimeState> state = runtime.lock();
        if (!state) return;
        // The filter comes before the once test, so that a change of another property does not use
        // up a one-time listener: waiting on "Name", a firing for "Size" returns here still
        // connected.
        if (!property.empty()) {
            const auto* changed = args.empty() ? nullptr : std::get_if<std::string>(&args.front());
            if (changed == nullptr || *changed != property) return;
        }
        if (once) {
            // Disconnects now, not when the queued task runs, so a second firing before then
            // cannot queue it again.
            if (const ConnectionPtr connection = self->lock()) connection->disconnect();
        }
        TaskRecord record;
        record.function = handler;
        record.thread = thread;
        // Property listeners get no arguments, since the one they would get is the name they
        // already chose.
        if (property.empty()) record.args = args;
        // A refused task is counted and lost, and a one-time listener is not reconnected.
        if (!state->defer(std::move(record))) ++state->droppedHandlers;
    };
    ConnectionPtr connection = signal.signal->connect(std::move(callback));
    *self = connection;
    return connection;
}

int instanceNew(lua_State* L) {
    std::size_t len = 0;
    const char* text = luauL_checklstring(L, 1, &len);
    const std::string_view className(text, len);
    const ClassDescriptor* cls = findClass(className);
    // An unknown class, one without a factory and one closed to scripts give the same error.
    if (cls == nullptr || cls->factory == nullptr || !cls->creatable) {
        raise(L, fmt::format("Unable to create an Instance of type \"{}\"", className));
    }
    Instance* parent = nullptr;
    // An explicit nil counts as no parent. A wrong type raises here, before an instance is made.
    if (!lua_isnoneornil(L, 2)) parent = &checkInstance(L, 2);
    RuntimeState& runtime = stateOf(L);
    if (!runtime.hasInstanceRoom(L, 1)) {
        raise(L, fmt::format("Too many instances: scripts can have at most {} at once", runtime.vm.limits.maxInstances));
    }
    InstancePtr instance = cls->factory();
    if (parent != nullptr) {
        const std::string error = instance->setParent(parent->shared_from_this());
        if (!error.empty()) raise(L, error);
    }
    // Reached only after parenting succeeded, so an instance whose parent was refused is not
    // recorded.
    runtime.scriptInstances.push_back(instance);
    pushInstance(L, instance);
    return 1;
}

void openApi(lua_State* L, RuntimeState& runtime) {
    openInstanceCache(L, runtime);
    openMethods(L, runtime);
    openInstanceMetatables(L);
    openValueTypeMetatables(L);
    openGlobals(L, runtime);
}

}  // namespace orvane::detail
