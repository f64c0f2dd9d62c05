#pragma once
// Which properties replicate, and the small numbers that name them on the wire. A property travels
// as its index in its class's replicated list, which both ends build from the same class
// descriptors: every property with a setter, root class first and each class's rows in declaration
// order, leaving out Parent (sent as structure), table-valued properties, and the Source of scripts
// that run on the server.

#include <cstdint>
#include <string_view>
#include <vector>

namespace orvane {
struct ClassDescriptor;
struct PropertyDescriptor;
}  // namespace orvane

namespace orvane::net {

// What propertyIndex answers for a name outside the list (negative when read as a signed number).
inline constexpr std::uint32_t noPropertyIndex = 0xFFFFFFFFu;

// Built on the first request for a class and kept for the life of the process; the reference stays
// valid. Game thread only.
const std::vector<const PropertyDescriptor*>& replicatedProperties(const ClassDescriptor& cls);

// The index of the first entry with exactly this name, or noPropertyIndex.
std::uint32_t propertyIndex(const ClassDescriptor& cls, std::string_view name);

// True for the class names of the six services that players see (case-sensitive).
bool isReplicatedService(std::string_view className);

}  // namespace orvane::net
