#pragma once
// Reflection: one static ClassDescriptor per engine class, with its property and event rows, and
// the class registry. Generic code (script bindings, scene files, replication, the editor, cloning)
// reads and writes instances only through these records.
//
// A class's descriptor is a function-local static built on the first call of its staticDescriptor;
// its rows are made with makeProperty and makeEvent, which generate one plain function per row.
// Adding a class: give it staticDescriptor/classDescriptor, then add one line to classRegistry()
// in registry.cpp.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/instance.h"
#include "engine/core/signal.h"
#include "engine/core/value.h"

namespace orvane {

// How scripts see a property. Engine code reads and writes every property whatever this says.
enum class ScriptAccess : std::int32_t {
    ReadWrite = 0,
    ReadOnly = 1,
    Hidden = 2,
};

struct PropertyDescriptor {
    using Getter = Value (*)(const Instance&);
    // Returns an error text, empty on success.
    using Setter = std::string (*)(Instance&, const Value&);

    std::string_view name;
    ValueKind kind = ValueKind::Nil;
    Getter get = nullptr;
    Setter set = nullptr;  // null when the property cannot be assigned at all
    bool scriptReadable = true;
    bool scriptWritable = true;
    // The allowed names of an enumeration-like string property, canonical and in order.
    std::vector<std::string_view> options;
};

struct EventDescriptor {
    std::string_view name;
    Signal& (*signal)(Instance&) = nullptr;
};

struct ClassDescriptor {
    using Factory = InstancePtr (*)();

    std::string_view name;
    const ClassDescriptor* base = nullptr;
    Factory factory = nullptr;  // null for Instance, the services and the abstract bases
    bool creatable = true;      // scripts may create it by name (they also need a factory)
    std::vector<PropertyDescriptor> properties;  // own rows only, in declaration order
    std::vector<EventDescriptor> events;         // own rows only, in declaration order

    // Exact, case-sensitive lookups along the chain, most-derived class first; null when none.
    const PropertyDescriptor* findProperty(std::string_view propertyName) const;
    const EventDescriptor* findEvent(std::string_view eventName) const;
    bool isA(std::string_view className) const;
};

// The descriptors of every engine class, in registry order.
const std::vector<const ClassDescriptor*>& classRegistry();
// The descriptor with exactly this name (case-sensitive), or null.
const ClassDescriptor* findClass(std::string_view name);

// The text a reflected setter returns for a value of the wrong kind; callers convert first, so
// this only answers a caller's mistake.
std::string wrongKindText(ValueKind expected, ValueKind got);

// A new default object of the class, for ClassDescriptor::factory.
template <typename T>
InstancePtr instanceFactory() {
    return std::make_shared<T>();
}

// ---- row builders ----

// The ValueKind that stands behind a member or accessor type.
template <typename T>
struct ValueKindOf;
template <> struct ValueKindOf<bool> { static constexpr ValueKind value = ValueKind::Bool; };
template <> struct ValueKindOf<double> { static constexpr ValueKind value = ValueKind::Number; };
template <> struct ValueKindOf<std::string> { static constexpr ValueKind value = ValueKind::String; };
template <> struct ValueKindOf<std::string_view> { static constexpr ValueKind value = ValueKind::String; };
template <> struct ValueKindOf<Vec3> { static constexpr ValueKind value = ValueKind::Vec3; };
template <> struct ValueKindOf<Color> { static constexpr ValueKind value = ValueKind::Color; };
template <> struct ValueKindOf<Vec2> { static constexpr ValueKind value = ValueKind::Vec2; };
template <> struct ValueKindOf<UDim2> { static constexpr ValueKind value = ValueKind::UDim2; };
template <typename T>
struct ValueKindOf<std::shared_ptr<T>> {
    static_assert(std::is_base_of_v<Instance, T>);
    static constexpr ValueKind value = ValueKind::Instance;
};

// Class, result and argument of a getter or setter: a member function or a free function taking
// the object first.
template <typename F>
struct AccessorTraits;
template <typename C, typename R>
struct AccessorTraits<R (C::*)() const> {
    using Class = C;
    using Result = R;
};
template <typename C, typename R>
struct AccessorTraits<R (*)(const C&)> {
    using Class = C;
    using Result = R;
};
template <typename C, typename R, typename A>
struct AccessorTraits<R (C::*)(A)> {
    using Class = C;
    using Result = R;
    using Arg = A;
};
template <typename C, typename R, typename A>
struct AccessorTraits<R (*)(C&, A)> {
    using Class = C;
    using Result = R;
    using Arg = A;
};

inline Value toPropertyValue(bool v) { return Value{v}; }
inline Value toPropertyValue(double v) { return Value{v}; }
inline Value toPropertyValue(std::string_view v) { return Value{std::string(v)}; }
inline Value toPropertyValue(const std::string& v) { return Value{v}; }
inline Value toPropertyValue(Vec3 v) { return Value{v}; }
inline Value toPropertyValue(const Color& v) { return Value{v}; }
inline Value toPropertyValue(Vec2 v) { return Value{v}; }
inline Value toPropertyValue(const UDim2& v) { return Value{v}; }
template <typename T>
Value toPropertyValue(const std::shared_ptr<T>& v) {
    return Value{InstancePtr(v)};
}

// The Value alternative a setter argument comes out of.
template <typename A>
using ValueAlternativeOf = std::conditional_t<std::is_same_v<A, std::string_view>, std::string, A>;

// One property row. Getter and Setter are member functions (or free functions taking the object
// first) of the class that declares the row; the row's kind follows from the getter's type.
template <auto Getter, auto Setter = nullptr>
PropertyDescriptor makeProperty(std::string_view name, ScriptAccess access = ScriptAccess::ReadWrite) {
    using Get = AccessorTraits<decltype(Getter)>;
    using Stored = std::remove_cvref_t<typename Get::Result>;
    constexpr ValueKind kind = ValueKindOf<Stored>::value;

    PropertyDescriptor row;
    row.name = name;
    row.kind = kind;
    row.get = [](const Instance& self) -> Value {
        return toPropertyValue(std::invoke(Getter, static_cast<const typename Get::Class&>(self)));
    };
    if constexpr (!std::is_null_pointer_v<decltype(Setter)>) {
        using Set = AccessorTraits<decltype(Setter)>;
        using Arg = std::remove_cvref_t<typename Set::Arg>;
        static_assert(ValueKindOf<Arg>::value == kind, "getter and setter disagree on the kind");
        row.set = [](Instance& self, const Value& value) -> std::string {
            const auto* alternative = std::get_if<ValueAlternativeOf<Arg>>(&value);
            if (alternative == nullptr) return wrongKindText(kind, valueKind(value));
            auto& target = static_cast<typename Set::Class&>(self);
            if constexpr (std::is_void_v<typename Set::Result>) {
                std::invoke(Setter, target, Arg(*alternative));
                return {};
            } else {
                return std::invoke(Setter, target, Arg(*alternative));
            }
        };
    }
    row.scriptReadable = access != ScriptAccess::Hidden;
    row.scriptWritable = access == ScriptAccess::ReadWrite;
    return row;
}

// Gives an enumeration-like string row its allowed names.
inline PropertyDescriptor withOptions(PropertyDescriptor row, std::span<const std::string_view> names) {
    row.options.assign(names.begin(), names.end());
    return row;
}

template <typename F>
struct SignalMemberTraits;
template <typename C>
struct SignalMemberTraits<Signal C::*> {
    using Class = C;
};

// One event row for a Signal member.
template <auto Member>
EventDescriptor makeEvent(std::string_view name) {
    using Class = typename SignalMemberTraits<decltype(Member)>::Class;
    return EventDescriptor{name, [](Instance& self) -> Signal& { return static_cast<Class&>(self).*Member; }};
}

}  // namespace orvane
