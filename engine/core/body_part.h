#pragma once
// The six body parts of a character, with their names: the Accessory class and the avatar and
// accessory files share them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/core/setters.h"

namespace orvane {

enum class BodyPart : std::int32_t {
    Head = 0,
    Torso = 1,
    LeftArm = 2,
    RightArm = 3,
    LeftLeg = 4,
    RightLeg = 5,
};

inline constexpr std::array<std::string_view, 6> bodyPartNames = {"Head",     "Torso",   "LeftArm",
                                                                  "RightArm", "LeftLeg", "RightLeg"};

// Any ASCII letter case; nothing is trimmed.
inline std::optional<BodyPart> bodyPartFromName(std::string_view name) {
    if (const auto index = matchName(bodyPartNames, name)) return static_cast<BodyPart>(*index);
    return std::nullopt;
}

// "Head" for a value outside the enumeration.
inline std::string_view bodyPartName(BodyPart part) { return nameAt(bodyPartNames, static_cast<std::int32_t>(part)); }

}  // namespace orvane
