#pragma once
// Small rules the editor's panels and tools share.

#include <algorithm>
#include <memory>

#include "engine/core/datamodel.h"
#include "engine/core/instance.h"
#include "engine/core/math.h"
#include "engine/core/value.h"

namespace orvane::editor {

// The value on the grid of the step: value / step to the nearest whole number (halves away from
// zero), times step; never a negative zero. A step that is not a positive number leaves the value.
float snapValue(float value, float step);
Vec3 snapVector(Vec3 v, float step);

inline float degreesToRadians(float degrees) { return degrees * 0.017453292f; }

// The point (x, y, z, 1) under the column-major matrix.
using orvane::transformPoint;

// True for an instance without a parent or right below the game's root.
bool isTopLevel(const Instance& instance);

// Moves the instances that are not top-level to the front, keeping their order; the new end.
template <typename Iterator>
Iterator removeTopLevel(Iterator first, Iterator last) {
    return std::remove_if(first, last, [](const auto& instance) { return !instance || isTopLevel(*instance); });
}

// Identifier characters of scripts: a letter or "_" to start, then also digits (ASCII only).
bool isIdentifierStart(char c);
bool isIdentifierChar(char c);

}  // namespace orvane::editor
