#pragma once
// The plain value types every part of the engine exchanges, and Value, the tagged value that
// carries property contents, signal arguments, remote-event arguments and scene-file values.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace orvane {

class Instance;
struct ValueTable;

// Equality of every value type is IEEE comparison component by component, in field order:
// a NaN component is never equal (so assigning it always counts as a change) and -0 equals +0.
struct Vec3 {
    float x = 0, y = 0, z = 0;
    bool operator==(const Vec3&) const = default;
};

struct Vec2 {
    float x = 0, y = 0;
    bool operator==(const Vec2&) const = default;
};

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    bool operator==(const Color&) const = default;
};

struct UDim2 {
    float xScale = 0, xOffset = 0, yScale = 0, yOffset = 0;
    bool operator==(const UDim2&) const = default;
};

// The numbers equal the alternative indexes of Value.
enum class ValueKind : std::int32_t {
    Nil = 0,
    Bool = 1,
    Number = 2,
    String = 3,
    Vec3 = 4,
    Color = 5,
    Instance = 6,
    Table = 7,
    Vec2 = 8,
    UDim2 = 9,
};

using InstancePtr = std::shared_ptr<Instance>;
using TablePtr = std::shared_ptr<const ValueTable>;

// An instance-kind value may hold an empty pointer: that is "no instance", still kind 6.
using Value = std::variant<std::monostate, bool, double, std::string, Vec3, Color, InstancePtr, TablePtr,
                           Vec2, UDim2>;

using ValueList = std::vector<Value>;

// Built once, then only read; always held through a shared pointer to a constant table.
struct ValueTable {
    std::vector<std::pair<Value, Value>> entries;
};

inline ValueKind valueKind(const Value& v) { return static_cast<ValueKind>(v.index()); }

// The name of a kind, for messages ("nil", "boolean", "number", ...).
const char* valueKindName(ValueKind kind);

// Shared helpers on vectors, used by physics, rendering and the tools.
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(float s, Vec3 a) { return a * s; }
inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float length(Vec3 v);
// True when the number, or every component, is a finite number.
inline bool isFinite(double v) { return std::isfinite(v); }
bool isFinite(Vec3 v);
bool isFinite(Vec2 v);
bool isFinite(const Color& c);
bool isFinite(const UDim2& u);

}  // namespace orvane
