/*
 * Snaps numbers and vectors to a grid and tests instances and characters for simple conditions.
 */
#include "editor/editor_functions.h"

#include <cmath>

namespace orvane::editor {

float snapValue(float value, float step) {
    // Negated so that a NaN step returns here too.
    if (!(step > 0) || !std::isfinite(step)) return value;
    // For -0.2 and step 1, round gives -0; adding 0.0f makes it +0.
    return std::round(value / step) * step + 0.0f;
}

Vec3 snapVector(Vec3 v, float step) { return {snapValue(v.x, step), snapValue(v.y, step), snapValue(v.z, step)}; }

bool isTopLevel(const Instance& instance) {
    const InstancePtr parent = instance.parent();
    return !parent || dynamic_cast<const DataModel*>(parent.get()) != nullptr;
}

bool isIdentifierStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

bool isIdentifierChar(char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9'); }

}  // namespace orvane::editor
