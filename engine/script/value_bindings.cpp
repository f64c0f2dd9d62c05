// The engine's value types as scripts see them (Vector3 is the native vector; Color3, Vector2,
// UDim2 and UDim are tagged userdata), the globals, the conversions between Luau values and
// Values, and the marshalling of remote-event arguments.

#include <fmt/format.h>

#include <cmath>

#include "engine/core/input.h"
#include "engine/core/remote_event.h"
#include "engine/script/bindings.h"
#include "engine/script/luau/number_format.h"

namespace orvane::detail {
namespace {

// One axis of a UDim2, made when a script reads X or Y. It is a copy, so it has no tie to the
// UDim2 it came from, and it has no Value kind, so it cannot be sent through a remote event.
struct UDim {
    float scale = 0, offset = 0;
};

// A missing or nil argument gives 0; a value that is not a number raises an argument error. The
// double is narrowed here, so 0.1 is already the nearest float when it is stored.
float optFloat(lua_State* L, int index) { return static_cast<float>(luauL_optnumber(L, index, 0)); }

// Ends the metamethod by raising, so callers need no return after it.
[[noreturn]] void notAMember(lua_State* L, std::string_view key, std::string_view type) {
    raise(L, fmt::format("{} is not a valid member of {}", key, type));
}

// Formats the value as a float rather than widening it first: a stored 0.1 prints as 0.1, not as
// 0.10000000149011612.
std::string floatText(float f) { return luau::formatFloat(f); }

// ---- Vector3 ----

int vector3New(lua_State* L) {
    lua_pushvector(L, optFloat(L, 1), optFloat(L, 2), optFloat(L, 3));
    return 1;
}

// Handles member reads on a vector, in either case for single letters, and raises for unknown
// names. It is reached through the metatable that all vectors share.
int vector3Index(lua_State* L) {
    const float* v = luaL_checkvector(L, 1);
    const std::string_view key = checkString(L, 2);
    // The length check lets a plain switch on one character decide, so a longer key that merely
    // starts with x is not taken for a component.
    if (key.size() == 1) {
        switch (key[0]) {
        case 'x': case 'X': lua_pushnumber(L, v[0]); return 1;
        case 'y': case 'Y': lua_pushnumber(L, v[1]); return 1;
        case 'z': case 'Z': lua_pushnumber(L, v[2]); return 1;
        default: break;
        }
    }
    // Worked out here because both remaining members need it; component reads have already
    // returned.
    const float magnitude = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (key == "Magnitude") {
        lua_pushnumber(L, magnitude);
        return 1;
    }
    if (key == "Unit") {
        // Guards the division: a zero vector would give 1 / 0 and then NaN components. A NaN
        // magnitude fails this test as well and also gives zero. For (0, 0, 2) the inverse is 0.5
        // and the result (0, 0, 1).
        if (magnitude > 0) {
            const float inverse = 1.0f / magnitude;
            lua_pushvector(L, v[0] * inverse, v[1] * inverse, v[2] * inverse);
        } else {
            lua_pushvector(L, 0, 0, 0);
        }
        return 1;
    }
    notAMember(L, key, "Vector3");
}

// ---- Color3 ----

int color3New(lua_State* L) {
    // Alpha is fixed at 1, since scripts have no way to give it. Components are stored as given,
    // without clamping.
    pushTagged(L, UserdataTag::Color3, Color{optFloat(L, 1), optFloat(L, 2), optFloat(L, 3), 1});
    return 1;
}

int color3FromRGB(lua_State* L) {
    // Divides as double and narrows once at the end, so 255 gives exactly 1 and fromRGB(255, 0, 0)
    // equals Color3.new(1, 0, 0). Values are neither rounded nor clamped.
    const auto channel = [L](int index) { return static_cast<float>(luauL_optnumber(L, index, 0) / 255.0); };
    pushTagged(L, UserdataTag::Color3, Color{channel(1), channel(2), channel(3), 1});
    return 1;
}

// Raises a type error for anything but a Color3. The reference points into the script's userdata,
// so it is good only while that value stays alive, for instance on the stack.
Color& checkColor3(lua_State* L, int index) {
    Color* color = toTagged<Color>(L, index, UserdataTag::Color3);
    if (color == nullptr) luaL_typeerror(L, index, "Color3");
    return *color;
}

// Only R, G and B can be read, in upper case; alpha is not a member, so asking for it raises.
int color3Index(lua_State* L) {
    const Color& color = checkColor3(L, 1);
    const std::string_view key = checkString(L, 2);
    if (key == "R") {
        lua_pushnumber(L, color.r);
    } else if (key == "G") {
        lua_pushnumber(L, color.g);
    } else if (key == "B") {
        lua_pushnumber(L, color.b);
    } else {
        notAMember(L, key, "Color3");
    }
    return 1;
}

// Looks both operands up without raising, so a value of another type compares as unequal instead
// of stopping the script.
int color3Eq(lua_State* L) {
    const Color* a = toTagged<Color>(L, 1, UserdataTag::Color3);
    const Color* b = toTagged<Color>(L, 2, UserdataTag::Color3);
    lua_pushboolean(L, a != nullptr && b != nullptr && *a == *b);
    return 1;
}

int color3ToString(lua_State* L) {
    const Color& color = checkColor3(L, 1);
    const std::string text = fmt::format("{}, {}, {}", floatText(color.r), floatText(color.g), floatText(color.b));
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// ---- Vector2 ----

int vector2New(lua_State* L) {
    pushTagged(L, UserdataTag::Vector2, Vec2{optFloat(L, 1), optFloat(L, 2)});
    return 1;
}

Vec2& checkVector2(lua_State* L, int index) {
    Vec2* v = toTagged<Vec2>(L, index, UserdataTag::Vector2);
    if (v == nullptr) luaL_typeerror(L, index, "Vector2");
    return *v;
}

int vector2Index(lua_State* L) {
    // Taken as a copy, so nothing below depends on the operand's memory when Unit creates a new
    // userdata.
    const Vec2 v = checkVector2(L, 1);
    const std::string_view key = checkString(L, 2);
    // A lambda, so the square root is worked out only for the two members that need it.
    const auto magnitude = [&v] { return std::sqrt(v.x * v.x + v.y * v.y); };
    if (key == "X" || key == "x") {
        lua_pushnumber(L, v.x);
    } else if (key == "Y" || key == "y") {
        lua_pushnumber(L, v.y);
    } else if (key == "Magnitude") {
        lua_pushnumber(L, magnitude());
    } else if (key == "Unit") {
        const float m = magnitude();
        // Without the test a zero vector would divide 0 by 0 and give NaN components; it gives the
        // zero vector instead.
        pushTagged(L, UserdataTag::Vector2, m > 0 ? Vec2{v.x / m, v.y / m} : Vec2{});
    } else {
        notAMember(L, key, "Vector2");
    }
    return 1;
}

// Chosen at compile time as a template argument, because a metamethod is a plain function pointer
// and gets no word of which operator called it.
enum class Arith { Add, Sub, Mul, Div };

// Keeps the operands in order, which matters for Sub and Div. The four cases cover the enum, so
// the last return is there only to give every path a value.
float apply(Arith op, float a, float b) {
    switch (op) {
    case Arith::Add: return a + b;
    case Arith::Sub: return a - b;
    case Arith::Mul: return a * b;
    case Arith::Div: return a / b;
    }
    return 0;
}

// Two Vector2 component by component, or a Vector2 and a number (numeric strings included) in
// either order.
template <Arith Op>
int vector2Arith(lua_State* L) {
    // Luau calls the metamethod when either operand is a Vector2, so either of these may be null,
    // and neither lookup may raise.
    const Vec2* a = toTagged<Vec2>(L, 1, UserdataTag::Vector2);
    const Vec2* b = toTagged<Vec2>(L, 2, UserdataTag::Vector2);
    Vec2 result;
    if (a != nullptr && b != nullptr) {
        result = {apply(Op, a->x, b->x), apply(Op, a->y, b->y)};
    } else if (a != nullptr && lua_isnumber(L, 2)) {
        const auto n = static_cast<float>(lua_tonumber(L, 2));
        result = {apply(Op, a->x, n), apply(Op, a->y, n)};
    } else if (b != nullptr && lua_isnumber(L, 1)) {
        // The number stays on the left: 3 - (1, 2) is (2, 1), where swapping the operands would
        // give (-2, -1).
        const auto n = static_cast<float>(lua_tonumber(L, 1));
        result = {apply(Op, n, b->x), apply(Op, n, b->y)};
    } else {
        // One operand is a Vector2, so the other is the one to name. The message puts Vector2
        // first whichever side it stood on.
        const std::string other = typeName(L, a != nullptr ? 2 : 1);
        raise(L, fmt::format("attempt to perform arithmetic on a Vector2 and a {}", other));
    }
    pushTagged(L, UserdataTag::Vector2, result);
    return 1;
}

int vector2Unm(lua_State* L) {
    const Vec2 v = checkVector2(L, 1);
    pushTagged(L, UserdataTag::Vector2, Vec2{-v.x, -v.y});
    return 1;
}

// As with Color3, a null lookup means another type and gives false, not an error.
int vector2Eq(lua_State* L) {
    const Vec2* a = toTagged<Vec2>(L, 1, UserdataTag::Vector2);
    const Vec2* b = toTagged<Vec2>(L, 2, UserdataTag::Vector2);
    lua_pushboolean(L, a != nullptr && b != nullptr && *a == *b);
    return 1;
}

int vector2ToString(lua_State* L) {
    const Vec2 v = checkVector2(L, 1);
    const std::string text = fmt::format("{}, {}", floatText(v.x), floatText(v.y));
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// ---- UDim2 and UDim ----

int udim2New(lua_State* L) {
    // The arguments run axis by axis, scale before offset: new(0.5, 10, 0, 20) prints as {0.5,
    // 10}, {0, 20}.
    pushTagged(L, UserdataTag::UDim2, UDim2{optFloat(L, 1), optFloat(L, 2), optFloat(L, 3), optFloat(L, 4)});
    return 1;
}

int udim2FromScale(lua_State* L) {
    // The two arguments are the scales of X and Y, so they fill the first and third fields and the
    // offsets stay 0.
    pushTagged(L, UserdataTag::UDim2, UDim2{optFloat(L, 1), 0, optFloat(L, 2), 0});
    return 1;
}

int udim2FromOffset(lua_State* L) {
    // Fills the second and fourth fields: fromOffset(3, 4) has a Y offset of 4 and no scale.
    pushTagged(L, UserdataTag::UDim2, UDim2{0, optFloat(L, 1), 0, optFloat(L, 2)});
    return 1;
}

UDim2& checkUDim2(lua_State* L, int index) {
    UDim2* u = toTagged<UDim2>(L, index, UserdataTag::UDim2);
    if (u == nullptr) luaL_typeerror(L, index, "UDim2");
    return *u;
}

// X and Y build a new UDim at each read. As UDim has no __eq, a.X == a.X is false; scripts have to
// compare Scale and Offset.
int udim2Index(lua_State* L) {
    const UDim2 u = checkUDim2(L, 1);
    const std::string_view key = checkString(L, 2);
    if (key == "X") {
        pushTagged(L, UserdataTag::UDim, UDim{u.xScale, u.xOffset});
    } else if (key == "Y") {
        pushTagged(L, UserdataTag::UDim, UDim{u.yScale, u.yOffset});
    } else {
        notAMember(L, key, "UDim2");
    }
    return 1;
}

// Both operands must be UDim2, so a number on either side raises a type error, in contrast to
// Vector2. Only Add and Sub are registered.
template <Arith Op>
int udim2Arith(lua_State* L) {
    const UDim2 a = checkUDim2(L, 1);
    const UDim2 b = checkUDim2(L, 2);
    pushTagged(L, UserdataTag::UDim2,
               UDim2{apply(Op, a.xScale, b.xScale), apply(Op, a.xOffset, b.xOffset), apply(Op, a.yScale, b.yScale),
                     apply(Op, a.yOffset, b.yOffset)});
    return 1;
}

int udim2Eq(lua_State* L) {
    const UDim2* a = toTagged<UDim2>(L, 1, UserdataTag::UDim2);
    const UDim2* b = toTagged<UDim2>(L, 2, UserdataTag::UDim2);
    lua_pushboolean(L, a != nullptr && b != nullptr && *a == *b);
    return 1;
}

int udim2ToString(lua_State* L) {
    const UDim2 u = checkUDim2(L, 1);
    // Doubled braces print one brace, so each axis comes out as {scale, offset}, for example {1.5,
    // 3}, {3.5, 5}.
    const std::string text = fmt::format("{{{}, {}}}, {{{}, {}}}", floatText(u.xScale), floatText(u.xOffset),
                                         floatText(u.yScale), floatText(u.yOffset));
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// The only metamethod a UDim has: it can be read, but not added or changed, and it prints as its
// type and address.
int udimIndex(lua_State* L) {
    const UDim* u = toTagged<UDim>(L, 1, UserdataTag::UDim);
    if (u == nullptr) luaL_typeerror(L, 1, "UDim");
    const std::string_view key = checkString(L, 2);
    if (key == "Scale") {
        lua_pushnumber(L, u->scale);
    } else if (key == "Offset") {
        lua_pushnumber(L, u->offset);
    } else {
        notAMember(L, key, "UDim");
    }
    return 1;
}

// ---- tables of functions ----

void makeMetatable(lua_State* L, UserdataTag tag, const char* name, std::initializer_list<NamedFunction> metamethods) {
    // Reserves room for two fields besides the metamethods. The size is only a hint; a table grows
    // when more is added.
    lua_createtable(L, 0, static_cast<int>(metamethods.size()) + 2);
    setFunctions(L, metamethods);
    registerMetatable(L, tag, name);
}

// Leaves on the stack a table that maps each name to itself, so Enum.KeyCode.A is the plain string
// "A" and can be compared with strings. Unknown names read as nil.
void pushEnumTable(lua_State* L, std::span<const std::string_view> names) {
    lua_createtable(L, 0, static_cast<int>(names.size()));
    for (std::string_view name : names) {
        lua_pushlstring(L, name.data(), name.size());
        lua_pushlstring(L, name.data(), name.size());
        // Takes the key and the value off the stack and leaves the table on top for the next name.
        lua_rawset(L, -3);
    }
    // Must come after the loop: lua_rawset raises on a read-only table.
    lua_setreadonly(L, -1, 1);
}

// Whether the value at index cannot be a table key: nil, NaN, or a vector with a NaN component.
bool refusedKey(lua_State* L, int index) {
    if (lua_isnil(L, index)) return true;
    // Tests the type first, since lua_tonumber would also convert a string. A string is a good key
    // whatever it spells.
    if (lua_type(L, index) == LUA_TNUMBER) return std::isnan(lua_tonumber(L, index));
    const float* v = lua_tovector(L, index);
    return v != nullptr && (std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2]));
}

// Pushes a table value's entries into a new table. An entry whose key cannot be a table key (nil,
// which an instance that is not there also gives, NaN, or a vector with a NaN component) is
// skipped; of equal keys (vectors among them) the last one's value stays.
void pushTable(lua_State* L, const TablePtr& table) {
    // Room for the new table, a key and a value. A nested table reserves its own slots, so the
    // stack grows with the depth.
    lua_rawcheckstack(L, 3);
    // A null pointer still gives an empty table, so a script can index what it receives.
    if (!table) {
        lua_createtable(L, 0, 0);
        return;
    }
    lua_createtable(L, 0, static_cast<int>(table->entries.size()));
    for (const auto& [key, value] : table->entries) {
        pushValue(L, key);
        // Checked before lua_rawset, which raises on such keys; one bad entry would otherwise cost
        // the script the whole table.
        if (refusedKey(L, -1)) {
            lua_pop(L, 1);
            continue;
        }
        pushValue(L, value);
        // A nil value stores nothing and removes an earlier entry with an equal key.
        lua_rawset(L, -3);
    }
}

}  // namespace

// Pushes one Lua value for any kind of Value, calling itself through pushTable for nested tables.
// The caller needs a free stack slot; pushTable reserves those for its contents. An empty instance
// reference becomes nil.
void pushValue(lua_State* L, const Value& value) {
    switch (valueKind(value)) {
    case ValueKind::Nil: lua_pushnil(L); break;
    case ValueKind::Bool: lua_pushboolean(L, std::get<bool>(value)); break;
    case ValueKind::Number: lua_pushnumber(L, std::get<double>(value)); break;
    case ValueKind::String: {
        const std::string& text = std::get<std::string>(value);
        // The length is passed because the text may hold zero bytes.
        lua_pushlstring(L, text.data(), text.size());
        break;
    }
    case ValueKind::Vec3: {
        const Vec3 v = std::get<Vec3>(value);
        lua_pushvector(L, v.x, v.y, v.z);
        break;
    }
    case ValueKind::Color: pushTagged(L, UserdataTag::Color3, std::get<Color>(value)); break;
    case ValueKind::Instance: pushInstance(L, std::get<InstancePtr>(value)); break;
    case ValueKind::Table: pushTable(L, std::get<TablePtr>(value)); break;
    case ValueKind::Vec2: pushTagged(L, UserdataTag::Vector2, std::get<Vec2>(value)); break;
    case ValueKind::UDim2: pushTagged(L, UserdataTag::UDim2, std::get<UDim2>(value)); break;
    }
}

// Converts to the one kind the caller asks for and returns false, with out unchanged, when the
// value is of another type. It does not raise, so the caller can word its own message. Types must
// match exactly: the string "5" is not taken as a number.
bool toValue(lua_State* L, int index, ValueKind kind, Value& out) {
    switch (kind) {
    case ValueKind::Nil:
        if (!lua_isnil(L, index)) return false;
        out = std::monostate{};
        return true;
    case ValueKind::Bool:
        if (lua_type(L, index) != LUA_TBOOLEAN) return false;
        out = lua_toboolean(L, index) != 0;
        return true;
    case ValueKind::Number:
        if (lua_type(L, index) != LUA_TNUMBER) return false;
        out = lua_tonumber(L, index);
        return true;
    case ValueKind::String: {
        // The check also protects the script's value, as lua_tolstring turns a number on the stack
        // into a string in place.
        if (lua_type(L, index) != LUA_TSTRING) return false;
        std::size_t len = 0;
        const char* text = lua_tolstring(L, index, &len);
        out = std::string(text, len);
        return true;
    }
    case ValueKind::Vec3: {
        const float* v = lua_tovector(L, index);
        if (v == nullptr) return false;
        out = Vec3{v[0], v[1], v[2]};
        return true;
    }
    case ValueKind::Color: {
        const Color* color = toTagged<Color>(L, index, UserdataTag::Color3);
        if (color == nullptr) return false;
        out = *color;
        return true;
    }
    case ValueKind::Instance: {
        // nil is accepted here as the empty reference, which is what lets a script clear a
        // property such as Parent.
        if (lua_isnil(L, index)) {
            out = InstancePtr{};
            return true;
        }
        Instance* instance = toInstance(L, index);
        if (instance == nullptr) return false;
        // The Value shares ownership, so the instance lives at least as long as the Value does.
        out = instance->shared_from_this();
        return true;
    }
    case ValueKind::Vec2: {
        const Vec2* v = toTagged<Vec2>(L, index, UserdataTag::Vector2);
        if (v == nullptr) return false;
        out = *v;
        return true;
    }
    case ValueKind::UDim2: {
        const UDim2* u = toTagged<UDim2>(L, index, UserdataTag::UDim2);
        if (u == nullptr) return false;
        out = *u;
        return true;
    }
    // Tables are refused here; they are converted only by marshalValue, which counts entries and
    // depth.
    case ValueKind::Table: return false;
    }
    return false;
}

// Gives the name used in error messages. Vectors are tested first because they are not userdata
// and have no tag. Other values without a tag listed here fall through to their Luau type name,
// such as function or buffer.
std::string typeName(lua_State* L, int index) {
    if (lua_isvector(L, index)) return "Vector3";
    switch (lua_userdatatag(L, index)) {
    case static_cast<int>(UserdataTag::Instance): return "Instance";
    case static_cast<int>(UserdataTag::Signal): return "Signal";
    case static_cast<int>(UserdataTag::Connection): return "Connection";
    case static_cast<int>(UserdataTag::Color3): return "Color3";
    case static_cast<int>(UserdataTag::Vector2): return "Vector2";
    case static_cast<int>(UserdataTag::UDim2): return "UDim2";
    case static_cast<int>(UserdataTag::UDim): return "UDim";
    default: return luau_typename(L, luau_type(L, index));
    }
}

// Converts a value of any sendable type, walking tables by calling itself. On failure it fills
// error and returns false instead of raising, so marshalArguments can put the argument number in
// front. The stack is left as it was found in both cases. The budget is shared by all levels of
// one walk, which is what bounds tables reached by many paths.
bool marshalValue(lua_State* L, int index, Value& out, int depth, std::string& error, MarshalBudget& budget) {
    // The walk below pushes keys and values, which would shift the meaning of a negative index;
    // the recursive calls pass -2 and -1.
    index = lua_absindex(L, index);
    switch (luau_type(L, index)) {
    case LUA_TNIL: out = std::monostate{}; return true;
    case LUA_TBOOLEAN: out = lua_toboolean(L, index) != 0; return true;
    case LUA_TNUMBER: out = lua_tonumber(L, index); return true;
    case LUA_TVECTOR: {
        const float* v = lua_tovector(L, index);
        out = Vec3{v[0], v[1], v[2]};
        return true;
    }
    case LUA_TSTRING: {
        std::size_t len = 0;
        const char* text = lua_tolstring(L, index, &len);
        // Compared before subtracting, so the unsigned count cannot wrap below zero. A string that
        // uses up exactly what is left passes.
        if (len > budget.stringBytesLeft) {
            error = "strings of more than " + std::to_string(stateOf(L).vm.limits.memoryBytes) +
                    " bytes in all cannot be sent";
            return false;
        }
        // Charged at each occurrence, because each one becomes a separate copy even if the script
        // holds the string once.
        budget.stringBytesLeft -= len;
        out = std::string(text, len);
        return true;
    }
    case LUA_TUSERDATA: {
        switch (lua_userdatatag(L, index)) {
        case static_cast<int>(UserdataTag::Instance): out = toInstance(L, index)->shared_from_this(); return true;
        case static_cast<int>(UserdataTag::Color3): out = *toTagged<Color>(L, index, UserdataTag::Color3); return true;
        case static_cast<int>(UserdataTag::Vector2): out = *toTagged<Vec2>(L, index, UserdataTag::Vector2); return true;
        case static_cast<int>(UserdataTag::UDim2): out = *toTagged<UDim2>(L, index, UserdataTag::UDim2); return true;
        default: break;
        }
        // Signals, connections and UDims have a tag but no Value kind, so they end at the refusal
        // at the bottom.
        break;
    }
    case LUA_TTABLE: {
        // The argument itself is at depth 0, so eight tables inside one another pass and the
        // ninth, at depth 8, does not. This also ends the walk of a table that contains itself.
        if (depth > 7) {
            error = "tables are nested too deeply to send";
            return false;
        }
        // One key and one value for this level; deeper levels reserve their own.
        lua_rawcheckstack(L, 2);
        auto table = std::make_shared<ValueTable>();
        // A nil key starts the traversal. Each step then replaces the key on top with the next key
        // and its value.
        lua_pushnil(L);
        while (luau_next(L, index) != 0) {
            // Charged before the entry is walked, so shared tables stop expanding at the budget.
            if (budget.entriesLeft == 0) {
                // Drops the key and the value, so the caller finds the stack unchanged.
                lua_pop(L, 2);
                error = "tables with more than 4096 entries cannot be sent";
                return false;
            }
            --budget.entriesLeft;
            // Refused before the key is walked, so the contents of a table used as a key are never
            // visited.
            if (luau_type(L, -2) == LUA_TTABLE) {
                lua_pop(L, 2);
                error = "tables used as keys cannot be sent";
                return false;
            }
            Value key;
            Value value;
            // The key goes first, so its error is reported when both are unsendable. Neither call
            // alters the key on the stack, which the traversal needs to find the next entry.
            if (!marshalValue(L, -2, key, depth + 1, error, budget) ||
                !marshalValue(L, -1, value, depth + 1, error, budget)) {
                lua_pop(L, 2);
                return false;
            }
            // The limit of this one table, apart from the budget for the whole argument: 4096
            // entries are stored and the next one is refused.
            if (table->entries.size() >= 4096) {
                lua_pop(L, 2);
                error = "tables with more than 4096 entries cannot be sent";
                return false;
            }
            table->entries.emplace_back(std::move(key), std::move(value));
            // Removes only the value; the key stays for the next step.
            lua_pop(L, 1);
        }
        out = TablePtr(std::move(table));
        return true;
    }
    default: break;
    }
    // Reached by functions, threads, buffers and userdata without a Value kind.
    error = fmt::format("a {} cannot be sent", typeName(L, index));
    return false;
}

// Converts the stack from firstIndex to the top, or raises, so a caller gets the full list or none
// of it. Values in front of firstIndex, such as the event itself or the player given to
// FireClient, are neither converted nor counted.
ValueList marshalArguments(lua_State* L, int firstIndex) {
    const int top = lua_gettop(L);
    // Counted before anything is converted.
    if (top >= firstIndex) {
        const std::string error = remoteEventArgumentCountError(static_cast<std::size_t>(top - firstIndex + 1));
        if (!error.empty()) raise(L, error);
    }
    ValueList values;
    values.reserve(top >= firstIndex ? static_cast<std::size_t>(top - firstIndex + 1) : 0);
    MarshalBudget budget;
    // Set once, so all arguments of the call draw on the same number of string bytes.
    budget.stringBytesLeft = stateOf(L).vm.limits.memoryBytes;
    std::string error;
    for (int index = firstIndex; index <= top; ++index) {
        // Set again for each argument, so a large first table leaves the second its full share.
        budget.entriesLeft = MarshalBudget::kEntriesPerArgument;
        Value value;
        if (!marshalValue(L, index, value, 0, error, budget)) {
            // Numbered from 1 as the script wrote them: with firstIndex 3, stack index 3 is
            // argument 1.
            raise(L, fmt::format("argument {}: {}", index - firstIndex + 1, error));
        }
        values.push_back(std::move(value));
    }
    return values;
}

void openValueTypeMetatables(lua_State* L) {
    makeMetatable(L, UserdataTag::Color3, "Color3",
                  {{"__index", color3Index}, {"__eq", color3Eq}, {"__tostring", color3ToString}});
    makeMetatable(L, UserdataTag::Vector2, "Vector2",
                  {{"__index", vector2Index},
                   {"__add", vector2Arith<Arith::Add>},
                   {"__sub", vector2Arith<Arith::Sub>},
                   {"__mul", vector2Arith<Arith::Mul>},
                   {"__div", vector2Arith<Arith::Div>},
                   {"__unm", vector2Unm},
                   {"__eq", vector2Eq},
                   {"__tostring", vector2ToString}});
    // There is no __mul or __div, so multiplying two UDim2 values raises.
    makeMetatable(L, UserdataTag::UDim2, "UDim2",
                  {{"__index", udim2Index},
                   {"__add", udim2Arith<Arith::Add>},
                   {"__sub", udim2Arith<Arith::Sub>},
                   {"__eq", udim2Eq},
                   {"__tostring", udim2ToString}});
    // With neither __eq nor __tostring, UDims are compared by identity and print as an address.
    makeMetatable(L, UserdataTag::UDim, "UDim", {{"__index", udimIndex}});

    // Every vector shares one metatable; it adds the members beyond x, y and z.
    lua_pushvector(L, 0, 0, 0);
    lua_createtable(L, 0, 2);
    setFunctions(L, {{"__index", vector3Index}});
    lua_pushliteral(L, "The metatable is locked");
    // getmetatable then returns this text in place of the table, so scripts cannot get hold of the
    // metamethods.
    lua_setfield(L, -2, "__metatable");
    // Comes after the fields are set, since a read-only table refuses further writes.
    lua_setreadonly(L, -1, 1);
    luau_setmetatable(L, -2);
    lua_pop(L, 1);
}

// Fills the global table with the constructors, constants, enums and the two root instances. Each
// block builds a table on the stack, and lua_setfield takes it off again. runtime.dataModel must
// already be set, because its workspace is read here.
void openGlobals(lua_State* L, RuntimeState& runtime) {
    lua_createtable(L, 0, 1);
    setFunctions(L, {{"new", instanceNew}});
    lua_setfield(L, LUA_GLOBALSINDEX, "Instance");

    lua_createtable(L, 0, 3);
    setFunctions(L, {{"new", vector3New}});
    lua_pushvector(L, 0, 0, 0);
    lua_setfield(L, -2, "zero");
    lua_pushvector(L, 1, 1, 1);
    lua_setfield(L, -2, "one");
    lua_setfield(L, LUA_GLOBALSINDEX, "Vector3");

    lua_createtable(L, 0, 2);
    setFunctions(L, {{"new", color3New}, {"fromRGB", color3FromRGB}});
    lua_setfield(L, LUA_GLOBALSINDEX, "Color3");

    lua_createtable(L, 0, 3);
    setFunctions(L, {{"new", vector2New}});
    // zero and one are single objects shared by all scripts. That works because no Vector2
    // metamethod changes its operand; each result is a new value.
    pushTagged(L, UserdataTag::Vector2, Vec2{0, 0});
    lua_setfield(L, -2, "zero");
    pushTagged(L, UserdataTag::Vector2, Vec2{1, 1});
    lua_setfield(L, -2, "one");
    lua_setfield(L, LUA_GLOBALSINDEX, "Vector2");

    lua_createtable(L, 0, 3);
    setFunctions(L, {{"new", udim2New}, {"fromScale", udim2FromScale}, {"fromOffset", udim2FromOffset}});
    lua_setfield(L, LUA_GLOBALSINDEX, "UDim2");

    lua_createtable(L, 0, 2);
    pushEnumTable(L, UserInputService::keyCodeNames());
    lua_setfield(L, -2, "KeyCode");
    pushEnumTable(L, UserInputService::inputTypeNames());
    lua_setfield(L, -2, "UserInputType");
    // The inner tables are already read-only, but without this a script could still replace
    // Enum.KeyCode as a whole.
    lua_setreadonly(L, -1, 1);
    lua_setfield(L, LUA_GLOBALSINDEX, "Enum");

    pushInstance(L, runtime.dataModel);
    lua_setfield(L, LUA_GLOBALSINDEX, "game");
    pushInstance(L, runtime.dataModel->workspace());
    lua_setfield(L, LUA_GLOBALSINDEX, "workspace");
}

}  // namespace orvane::detail
