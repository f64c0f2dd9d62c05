#pragma once
// Accessory files: a rigid set of up to 50 primitive parts worn on one body part of a character,
// stored as compact JSON ("format": "orvane-accessory", "version": 1). Part positions and
// orientations are given in the body part's frame: its centre on a standard character, with the
// world axes turned by the root part's yaw.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/body_part.h"
#include "engine/core/part.h"
#include "engine/core/value.h"

namespace orvane {

class Accessory;

// The most parts one accessory holds.
inline constexpr std::size_t kMaxAccessoryParts = 50;

struct AccessoryPart {
    PartShape shape = PartShape::Block;
    Vec3 size;
    Vec3 position;     // in the body part's frame
    Vec3 orientation;  // Euler degrees, R = Ry·Rx·Rz
    Color color;
    double transparency = 0;
};

struct AccessoryModel {
    BodyPart bodyPart = BodyPart::Head;
    std::vector<AccessoryPart> parts;
};

// On failure the error text holds the message; on success it is left as it was.
std::optional<AccessoryModel> readAccessory(std::string_view text, std::string& error);

// Never fails and checks nothing: numbers are rounded to 3 decimals.
std::string writeAccessory(const AccessoryModel& model);

// The limits on one part's size and distance; number is 1-based. Empty when within them.
std::string checkAccessoryPart(const AccessoryPart& part, int number);

// Turns an Accessory worn by a character dummy (its parent holds a Humanoid with a root part) into a
// model: every Part among its descendants, placed in the frame of the accessory's body part. Same
// error convention as readAccessory. Runs on the thread that owns the game.
std::optional<AccessoryModel> buildAccessory(const Accessory& accessory, std::string& error);

}  // namespace orvane
