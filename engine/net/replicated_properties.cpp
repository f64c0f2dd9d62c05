/*
 * Flattens the property rows of a class and its bases into one filtered list, built once per class
 * and cached, so that a property's position in the list can stand for it on the wire.
 */
#include "engine/net/replicated_properties.h"

#include <algorithm>
#include <map>

#include "engine/core/reflection.h"

namespace orvane::net {

namespace {

// Judges a row against the class being listed, not the one that declares it, so an inherited row
// can be kept for one class and dropped for another.
bool replicates(const PropertyDescriptor& property, const ClassDescriptor& cls) {
    if (property.set == nullptr) return false;
    if (property.name == "Parent") return false;
    if (property.kind == ValueKind::Table) return false;
    // Server scripts keep their source on the server; a LocalScript's source is sent.
    if (property.name == "Source" && cls.isA("Script")) return false;
    return true;
}

}  // namespace

const std::vector<const PropertyDescriptor*>& replicatedProperties(const ClassDescriptor& cls) {
    static std::map<const ClassDescriptor*, std::vector<const PropertyDescriptor*>> cache;
    if (auto it = cache.find(&cls); it != cache.end()) return it->second;

    std::vector<const ClassDescriptor*> chain;
    // Collected from the class up to its root, then reversed: if the bases contribute three
    // properties, those take 0 to 2 and the class's own begin at 3.
    for (const ClassDescriptor* c = &cls; c != nullptr; c = c->base) chain.push_back(c);
    std::reverse(chain.begin(), chain.end());

    std::vector<const PropertyDescriptor*> list;
    for (const ClassDescriptor* c : chain)
        for (const PropertyDescriptor& property : c->properties)
            if (replicates(property, cls)) list.push_back(&property);
    // Map nodes do not move when other classes are added, which keeps references handed out
    // earlier valid.
    return cache.emplace(&cls, std::move(list)).first->second;
}

std::uint32_t propertyIndex(const ClassDescriptor& cls, std::string_view name) {
    const auto& list = replicatedProperties(cls);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]->name == name) return static_cast<std::uint32_t>(i);
    return noPropertyIndex;
}

bool isReplicatedService(std::string_view className) {
    static constexpr std::string_view services[] = {"Workspace",         "Players",       "Lighting",
                                                    "ReplicatedStorage", "StarterPlayer", "StarterGui"};
    return std::find(std::begin(services), std::end(services), className) != std::end(services);
}

}  // namespace orvane::net
