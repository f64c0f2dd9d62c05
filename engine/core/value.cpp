/*
 * Supplies the kind names shown in messages, the vector length and the finiteness checks for the
 * multi-component value types. The names are not always the enum's own: Bool reads "boolean" and
 * Color reads "Color3".
 */
#include "engine/core/value.h"

#include <cmath>

namespace orvane {

const char* valueKindName(ValueKind kind) {
    switch (kind) {
        case ValueKind::Nil: return "nil";
        case ValueKind::Bool: return "boolean";
        case ValueKind::Number: return "number";
        case ValueKind::String: return "string";
        case ValueKind::Vec3: return "Vector3";
        case ValueKind::Color: return "Color3";
        case ValueKind::Instance: return "Instance";
        case ValueKind::Table: return "table";
        case ValueKind::Vec2: return "Vector2";
        case ValueKind::UDim2: return "UDim2";
    }
    // Reached only by a number outside the enum's listed kinds, such as one cast from an integer.
    return "?";
}

float length(Vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

bool isFinite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool isFinite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
// Alpha counts too, so a colour with finite r, g and b but a NaN alpha is not finite.
bool isFinite(const Color& c) {
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}
bool isFinite(const UDim2& u) {
    return std::isfinite(u.xScale) && std::isfinite(u.xOffset) && std::isfinite(u.yScale) &&
           std::isfinite(u.yOffset);
}

}  // namespace orvane
