/*
 * Answers lookups by name over the class descriptors, following base links from a class towards
 * the root so that inherited rows are found without being copied into each class.
 */
#include "engine/core/reflection.h"

#include <fmt/format.h>

namespace orvane {

const PropertyDescriptor* ClassDescriptor::findProperty(std::string_view propertyName) const {
    for (const ClassDescriptor* d = this; d; d = d->base) {
        for (const PropertyDescriptor& row : d->properties) {
            // The nearest class wins, so a derived row hides a base row of the same name. The
            // pointer refers into the descriptor's own vector, which must not be resized
            // afterwards.
            if (row.name == propertyName) return &row;
        }
    }
    return nullptr;
}

const EventDescriptor* ClassDescriptor::findEvent(std::string_view eventName) const {
    for (const ClassDescriptor* d = this; d; d = d->base) {
        for (const EventDescriptor& row : d->events) {
            if (row.name == eventName) return &row;
        }
    }
    return nullptr;
}

bool ClassDescriptor::isA(std::string_view className) const {
    for (const ClassDescriptor* d = this; d; d = d->base) {
        // The walk starts at the class itself, so a class is also its own kind.
        if (d->name == className) return true;
    }
    return false;
}

const ClassDescriptor* findClass(std::string_view name) {
    for (const ClassDescriptor* d : classRegistry()) {
        if (d->name == name) return d;
    }
    return nullptr;
}

std::string wrongKindText(ValueKind expected, ValueKind got) {
    return fmt::format("{} expected, got {}", valueKindName(expected), valueKindName(got));
}

}  // namespace orvane
