#pragma once
// The six body parts of a character, with their names. Header-only: the Accessory class of the
// engine core uses the names without linking the file formats.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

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
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < bodyPartNames.size(); ++i) {
        const std::string_view candidate = bodyPartNames[i];
        if (candidate.size() != name.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < name.size() && same; ++k) same = lower(name[k]) == lower(candidate[k]);
        if (same) return static_cast<BodyPart>(i);
    }
    return std::nullopt;
}

// "Head" for a value outside the enumeration.
inline std::string_view bodyPartName(BodyPart part) {
    const auto index = static_cast<std::int32_t>(part);
    return index >= 0 && index < static_cast<std::int32_t>(bodyPartNames.size()) ? bodyPartNames[index]
                                                                                 : bodyPartNames[0];
}

}  // namespace orvane
