// The 30 engine methods that scripts call on instances. Each checks its self and arguments and
// raises Luau errors; none lets a script reach the engine with a value it did not check.

#include <fmt/format.h>

#include <array>

#include "engine/core/datamodel.h"
#include "engine/core/input.h"
#include "engine/core/lighting.h"
#include "engine/core/player.h"
#include "engine/core/reflection.h"
#include "engine/core/remote_event.h"
#include "engine/core/services.h"
#include "engine/core/sound.h"
#include "engine/script/bindings.h"

namespace orvane::detail {
namespace {

// self for the methods of one class: an Instance of another class is refused before anything is
// touched, most often the result of calling with a dot instead of a colon.
template <typename T>
T& checkSelf(lua_State* L, std::string_view className) {
    // A value that is not an Instance already raises in checkInstance, so the cast only tells
    // classes apart. The test is on T alone and className only fills the message, so a caller must
    // pass a matching pair.
    Instance& self = checkInstance(L, 1);
    auto* typed = dynamic_cast<T*>(&self);
    if (typed == nullptr) raise(L, fmt::format("Expected {} (call with \":\")", className));
    return *typed;
}

// Leaves one new table on the stack, in the order of the vector, and an empty table for an empty
// vector. Later changes to the tree do not reach a table a script already holds.
void pushInstanceArray(lua_State* L, const std::vector<InstancePtr>& instances) {
    lua_createtable(L, static_cast<int>(instances.size()), 0);
    for (std::size_t i = 0; i < instances.size(); ++i) {
        pushInstance(L, instances[i]);
        // Luau arrays start at 1, so element 0 of the vector goes to slot 1. The call pops the
        // instance, which leaves the table on top for the next round.
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
}

// Engine calls report failure as text, and an empty string means success.
void raiseIfError(lua_State* L, const std::string& error) {
    if (!error.empty()) raise(L, error);
}

[[noreturn]] void raiseNoRoom(lua_State* L, const RuntimeState& runtime) {
    raise(L, fmt::format("Too many instances: scripts can have at most {} at once", runtime.vm.limits.maxInstances));
}

// ---- Instance ----

int getChildren(lua_State* L) {
    pushInstanceArray(L, checkInstance(L, 1).children().toVector());
    return 1;
}

int getDescendants(lua_State* L) {
    pushInstanceArray(L, checkInstance(L, 1).descendants());
    return 1;
}

int findFirstChild(lua_State* L) {
    Instance& self = checkInstance(L, 1);
    const std::string_view name = checkString(L, 2);
    // A missing or nil third argument reads as false. Any other value except false reads as true,
    // even 0. When no child matches, the empty pointer reaches the script as nil.
    pushInstance(L, self.findFirstChild(name, lua_toboolean(L, 3) != 0));
    return 1;
}

int findFirstChildOfClass(lua_State* L) {
    Instance& self = checkInstance(L, 1);
    pushInstance(L, self.findFirstChildOfClass(checkString(L, 2)));
    return 1;
}

int isA(lua_State* L) {
    Instance& self = checkInstance(L, 1);
    lua_pushboolean(L, self.isA(checkString(L, 2)));
    return 1;
}

int clone(lua_State* L) {
    Instance& self = checkInstance(L, 1);
    RuntimeState& runtime = stateOf(L);
    // Room is asked for the whole subtree before anything is copied, so a refusal leaves no
    // partial clone behind. The 1 is self, which descendants() leaves out: an instance with 4
    // descendants needs room for 5.
    if (!runtime.hasInstanceRoom(L, self.descendants().size() + 1)) raiseNoRoom(L, runtime);
    const InstancePtr copy = self.clone(false);
    if (!copy) {
        lua_pushnil(L);
        return 1;
    }
    // The root and then each of its descendants get an entry of their own in scriptInstances,
    // since descendants() does not include the root.
    runtime.scriptInstances.push_back(copy);
    for (const InstancePtr& descendant : copy->descendants()) runtime.scriptInstances.push_back(descendant);
    pushInstance(L, copy);
    return 1;
}

int destroy(lua_State* L) {
    raiseIfError(L, checkInstance(L, 1).destroy());
    return 0;
}

int clearAllChildren(lua_State* L) {
    // The loop runs over a copy of the child list because destroying a child can change the list
    // itself. Unlike Destroy, an error text is dropped here, so one child that refuses does not
    // keep the rest from being destroyed.
    for (const InstancePtr& child : checkInstance(L, 1).children().toVector()) child->destroy();
    return 0;
}

int getFullName(lua_State* L) {
    const std::string name = checkInstance(L, 1).fullName();
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

int getPropertyChangedSignal(lua_State* L) {
    Instance& self = checkInstance(L, 1);
    const std::string_view name = checkString(L, 2);
    const PropertyDescriptor* property = self.classDescriptor().findProperty(name);
    // A property that scripts may not read gives the same error as one that does not exist.
    if (property == nullptr || !property->scriptReadable) {
        raise(L, fmt::format("{} is not a valid property name of {}", name, self.className()));
    }
    // There is no signal per property: each of these wraps the instance's one Changed signal, and
    // the last argument says which property it is about. For "Name" the signal is called
    // "NameChanged" and carries "Name".
    pushSignal(L, self.shared_from_this(), self.Changed, fmt::format("{}Changed", name), std::string(name));
    return 1;
}

// ---- services ----

int getService(lua_State* L) {
    // Only checkInstance guards self, so a script that takes the function from the game can call
    // it on another instance. That case takes the second branch below.
    Instance& self = checkInstance(L, 1);
    const std::string_view name = checkString(L, 2);
    InstancePtr service;
    if (const auto* game = dynamic_cast<const DataModel*>(&self)) {
        service = game->getService(name);
    } else {
        // Outside a DataModel only direct children count, and only those whose parent is locked,
        // so an ordinary child of the same class is passed over. The class name must match
        // exactly, and the first match wins.
        for (const InstancePtr& child : self.children()) {
            if (child->parentLocked() && child->className() == name) {
                service = child;
                break;
            }
        }
    }
    if (!service) raise(L, fmt::format("'{}' is not a valid service name", name));
    pushInstance(L, service);
    return 1;
}

int getPlayers(lua_State* L) {
    Instance& self = checkInstance(L, 1);
    std::vector<InstancePtr> players;
    for (const InstancePtr& child : self.children()) {
        // Children of other classes are skipped, so the array has no gaps.
        if (dynamic_cast<const Player*>(child.get()) != nullptr) players.push_back(child);
    }
    pushInstanceArray(L, players);
    return 1;
}

// An instance that is not inside a DataModel has no role, so isServer and isClient both answer
// false for it. One being false does not prove the other true.
bool hasRole(Instance& instance, NetworkRole role) {
    const DataModel* game = findDataModel(instance);
    return game != nullptr && game->role() == role;
}

int isServer(lua_State* L) {
    lua_pushboolean(L, hasRole(checkInstance(L, 1), NetworkRole::Server));
    return 1;
}

int isClient(lua_State* L) {
    lua_pushboolean(L, hasRole(checkInstance(L, 1), NetworkRole::Client));
    return 1;
}

// ---- RemoteEvent ----

int fireServer(lua_State* L) {
    RemoteEvent& self = checkSelf<RemoteEvent>(L, "RemoteEvent");
    // Marshalling comes before the send, so an argument that cannot be converted raises while
    // nothing has been sent yet.
    ValueList args = marshalArguments(L, 2);
    raiseIfError(L, self.fireServer(std::move(args)));
    return 0;
}

int fireClient(lua_State* L) {
    RemoteEvent& self = checkSelf<RemoteEvent>(L, "RemoteEvent");
    auto* player = dynamic_cast<Player*>(&checkInstance(L, 2));
    // checkInstance has already refused values that are not instances. This refuses instances of
    // other classes, and it does not return, so player is never null below.
    if (player == nullptr) luaL_typeerror(L, 2, "Player");
    // The payload starts at 3 because self is at 1 and the receiving player at 2.
    ValueList args = marshalArguments(L, 3);
    raiseIfError(L, self.fireClient(player, std::move(args)));
    return 0;
}

int fireAllClients(lua_State* L) {
    RemoteEvent& self = checkSelf<RemoteEvent>(L, "RemoteEvent");
    ValueList args = marshalArguments(L, 2);
    raiseIfError(L, self.fireAllClients(std::move(args)));
    return 0;
}

// ---- UserInputService ----

int isKeyDown(lua_State* L) {
    UserInputService& self = checkSelf<UserInputService>(L, "UserInputService");
    // An unknown key name is not an error; it is simply not among the held keys and gives false.
    lua_pushboolean(L, self.heldKeys().contains(std::string(checkString(L, 2))));
    return 1;
}

int isMouseButtonPressed(lua_State* L) {
    UserInputService& self = checkSelf<UserInputService>(L, "UserInputService");
    lua_pushboolean(L, self.heldInputs().contains(std::string(checkString(L, 2))));
    return 1;
}

int getMouseLocation(lua_State* L) {
    pushValue(L, Value{checkSelf<UserInputService>(L, "UserInputService").pointerPosition});
    return 1;
}

// ---- Player ----

int isInClub(lua_State* L) {
    Player& self = checkSelf<Player>(L, "Player");
    // A role number of 0 or less counts as not being in the club, while getRankInClub returns that
    // same number unchanged.
    lua_pushboolean(L, self.clubRole(luauL_checknumber(L, 2)) > 0);
    return 1;
}

int getRankInClub(lua_State* L) {
    Player& self = checkSelf<Player>(L, "Player");
    lua_pushnumber(L, self.clubRole(luauL_checknumber(L, 2)));
    return 1;
}

// The length is passed along because a string_view need not end in a zero byte.
void pushText(lua_State* L, std::string_view text) { lua_pushlstring(L, text.data(), text.size()); }

int getRoleInClub(lua_State* L) {
    Player& self = checkSelf<Player>(L, "Player");
    pushText(L, clubRoleName(self.clubRole(luauL_checknumber(L, 2))));
    return 1;
}

int getClubs(lua_State* L) {
    const std::vector<ClubMembership> clubs = checkSelf<Player>(L, "Player").clubs();
    lua_createtable(L, static_cast<int>(clubs.size()), 0);
    for (std::size_t i = 0; i < clubs.size(); ++i) {
        // Role and Rank are both derived from this one number, so they agree with each other and
        // with what getRoleInClub and getRankInClub derive from a role.
        const auto role = static_cast<std::int32_t>(clubs[i].role);
        lua_createtable(L, 0, 3);
        lua_pushnumber(L, clubs[i].clubId);
        lua_setfield(L, -2, "Id");
        pushText(L, clubRoleName(role));
        lua_setfield(L, -2, "Role");
        lua_pushnumber(L, role);
        lua_setfield(L, -2, "Rank");
        // Pops the finished entry into the outer array, which lies just below it.
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}

// ---- Sound ----

int play(lua_State* L) {
    checkSelf<Sound>(L, "Sound").play();
    return 0;
}

int stop(lua_State* L) {
    checkSelf<Sound>(L, "Sound").setPlaying(false);
    return 0;
}

// ---- Lighting ----

// The sun's light travels opposite to the direction toward the sun, which is where the moon's
// light travels.
int getSunDirection(lua_State* L) {
    pushValue(L, Value{checkSelf<Lighting>(L, "Lighting").moonDirection()});
    return 1;
}

int getMoonDirection(lua_State* L) {
    // The mirror of getSunDirection: the sun's light travels toward the moon. Change the two
    // together.
    pushValue(L, Value{checkSelf<Lighting>(L, "Lighting").sunDirection()});
    return 1;
}

int getMinutesAfterMidnight(lua_State* L) {
    // The clock counts hours, so 14.5 gives 870 minutes.
    lua_pushnumber(L, checkSelf<Lighting>(L, "Lighting").clockTime() * 60);
    return 1;
}

int setMinutesAfterMidnight(lua_State* L) {
    Lighting& self = checkSelf<Lighting>(L, "Lighting");
    // The reverse of the getter: 870 becomes 14.5. No range is applied here, so 1500 is handed on
    // as 25.
    self.setClockTime(luauL_checknumber(L, 2) / 60);
    return 0;
}

// className is tested with isA, so a method also serves derived classes, and an "Instance" entry
// serves all instances.
struct MethodEntry {
    const char* name;
    std::string_view className;
    lua_CFunction function;
};

// In lookup order: the first entry whose name matches and whose class the instance is wins.
constexpr std::array<MethodEntry, 30> kMethods = {{
    {"GetChildren", "Instance", getChildren},
    {"GetDescendants", "Instance", getDescendants},
    {"FindFirstChild", "Instance", findFirstChild},
    {"FindFirstChildOfClass", "Instance", findFirstChildOfClass},
    {"IsA", "Instance", isA},
    {"Clone", "Instance", clone},
    {"Destroy", "Instance", destroy},
    {"ClearAllChildren", "Instance", clearAllChildren},
    {"GetFullName", "Instance", getFullName},
    {"GetPropertyChangedSignal", "Instance", getPropertyChangedSignal},
    {"GetService", "DataModel", getService},
    {"GetPlayers", "Players", getPlayers},
    {"IsServer", "RunService", isServer},
    {"IsClient", "RunService", isClient},
    {"FireServer", "RemoteEvent", fireServer},
    {"FireClient", "RemoteEvent", fireClient},
    {"FireAllClients", "RemoteEvent", fireAllClients},
    {"IsKeyDown", "UserInputService", isKeyDown},
    {"IsMouseButtonPressed", "UserInputService", isMouseButtonPressed},
    {"GetMouseLocation", "UserInputService", getMouseLocation},
    {"IsInClub", "Player", isInClub},
    {"GetRankInClub", "Player", getRankInClub},
    {"GetRoleInClub", "Player", getRoleInClub},
    {"GetClubs", "Player", getClubs},
    {"Play", "Sound", play},
    {"Stop", "Sound", stop},
    {"GetSunDirection", "Lighting", getSunDirection},
    {"GetMoonDirection", "Lighting", getMoonDirection},
    {"GetMinutesAfterMidnight", "Lighting", getMinutesAfterMidnight},
    {"SetMinutesAfterMidnight", "Lighting", setMinutesAfterMidnight},
}};

}  // namespace

// On success exactly one function is left on the stack; on false the stack is unchanged. A known
// name on the wrong class, such as "GetClubs" on a Sound, also gives false.
bool pushMethod(lua_State* L, const Instance& instance, std::string_view key) {
    for (const MethodEntry& method : kMethods) {
        if (key != method.name || !instance.isA(method.className)) continue;
        // Two slots are needed at once, for the method table and the function, before the table is
        // removed from beneath it.
        lua_rawcheckstack(L, 2);
        lua_rawgeti(L, LUA_REGISTRYINDEX, stateOf(L).methodTableRef);
        lua_getfield(L, -1, method.name);
        lua_remove(L, -2);
        return true;
    }
    return false;
}

// Must run before pushMethod, which reads methodTableRef. Each function is created once here, so
// repeated lookups give a script the same function value. The table is keyed by name alone, so
// names in kMethods must stay unique: a second entry of the same name would replace the first
// one's function.
void openMethods(lua_State* L, RuntimeState& runtime) {
    lua_createtable(L, 0, static_cast<int>(kMethods.size()));
    for (const MethodEntry& method : kMethods) {
        pushFunction(L, method.function, method.name);
        lua_setfield(L, -2, method.name);
    }
    // The reference keeps the table from being collected. lua_ref leaves the table on the stack,
    // hence the pop.
    runtime.methodTableRef = lua_ref(L, -1);
    lua_pop(L, 1);
}

}  // namespace orvane::detail
