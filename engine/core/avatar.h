#pragma once
// A player's look as one plain record: six body colours, three picture references and the worn
// accessories. The engine core keeps it on a Player and copies it onto a character's Humanoid; the
// JSON form that the hub sends is read and written in engine/files/avatar.h.

#include <array>
#include <string>
#include <vector>

#include "engine/core/value.h"

namespace orvane {

// The default skin, shirt and trouser colours of every character.
inline constexpr Color kDefaultSkinColor{0.92f, 0.82f, 0.71f, 1};
inline constexpr Color kDefaultTorsoColor{0.25f, 0.62f, 0.62f, 1};
inline constexpr Color kDefaultLegColor{0.23f, 0.26f, 0.31f, 1};

struct Avatar {
    // Head, torso, left arm, right arm, left leg, right leg.
    std::array<Color, 6> bodyColors = {kDefaultSkinColor, kDefaultTorsoColor, kDefaultSkinColor,
                                       kDefaultSkinColor, kDefaultLegColor,   kDefaultLegColor};
    std::string shirt;
    std::string pants;
    // Empty means the default face.
    std::string face;
    std::vector<std::string> accessories;

    bool operator==(const Avatar&) const = default;
};

}  // namespace orvane
